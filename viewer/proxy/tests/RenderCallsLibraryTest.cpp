#include <gtest/gtest.h>

#include <omp.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "nodetree/Node.h"
#include "platform/testsupport/TestSupport.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/proxy/tests/ProxyArch.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/proxy/tests/ProxyTestTools.h"
#include "viewer/proxy/SellanDoc.h"

namespace {

// Slices and a panorama of the demo task through the real library: requests from the test's
// (user-interface) thread, images back through the event queue and the Qt event loop.

// What the document received, in order.
struct RlSlice {
  std::wstring uid;
  C3DSlicePlane plane;
  CArray2D<unsigned short> image;
  bool hasMask = false;
};

class RlDoc : public CEngineDocument {
 public:
  void OnSliceRendered(const C3DSlicePlane& plane, const CArray2D<unsigned short>& image,
                       const CArray2D<unsigned char>* pMask, const std::wstring& strUID) override {
    slices.push_back({strUID, plane, image, pMask != nullptr});  // copies what it keeps
  }
  // The load's end: the volume ("0") or the failure's view update.
  void OnVolumeLoaded(const CVolumeInfo& info, const std::wstring& strStatusID, const std::wstring& strMetaData,
                      double dHUSlope, double dHUIntercept, int iHUReliability, double dWindowWidth, double dWindowCenter,
                      bool bInformNexa, bool bInitialLutAdopted) override {
    loadResult = "0";
    CEngineDocument::OnVolumeLoaded(info, strStatusID, strMetaData, dHUSlope, dHUIntercept, iHUReliability, dWindowWidth,
                               dWindowCenter, bInformNexa, bInitialLutAdopted);
  }
  void UpdateAllViews(void*, LPARAM lHint, void*) override {
    if (lHint == 0x70) loadResult = "failed";
  }
  std::vector<RlSlice> slices;
  std::string loadResult;
};

C3DSlicePlane RlAxial(const std::wstring& uid) {
  C3DSlicePlane plane;
  plane.vectNormal = {0, 0, 1};
  plane.vectVertical = {0, 1, 0};
  plane.vectCenter = {20, 18, 15};
  plane.iBinning = 0;  // an exponent: 2^0, full size
  plane.fLayerThickness = 0.5;
  plane.iWidthPx = 64;
  plane.iHeightPx = 48;
  plane.fWidthVx = 40;
  plane.fHeightVx = 30;
  plane.szUID = uid;
  plane.bHighResolution = TRUE;
  return plane;
}

long long RlNonZero(const CArray2D<unsigned short>& image) {
  long long n = 0;
  for (int y = image.m_iYMin; y <= image.m_iYMax; ++y)
    for (int x = image.m_iXMin; x <= image.m_iXMax; ++x) n += image(x, y) != 0;
  return n;
}

class RenderCallsLibrary : public ::testing::TestWithParam<DWORD> {
 protected:
  void SetUp() override {
    // Under TSan the test runs again in a child with one OpenMP thread (the runtime is not
    // instrumented); this process only checks the child's result.
    proxytest::App();
    m_engine = std::make_unique<CRenderingEngine>((std::filesystem::path(ORVELLA_BIN_DIR) / "libRavoE.so").wstring());
    m_doc.m_dwNoCNode = GetParam();
    ASSERT_TRUE(m_engine->Initialize_(&m_doc));
    CNode load = m_engine->NewCommandNode("LoadVolume");
    load.GetOrCreatePath("strhexwstrFullPathNameVolume").Attribute("value").AssignValue(
        WStringToHexText(proxytest::DemoVolume().wstring()));
    ASSERT_TRUE(m_engine->SendNode(load).Succeeded());
    ASSERT_TRUE(proxytest::PumpUntil([&] { return !m_doc.loadResult.empty(); }));
    ASSERT_EQ(m_doc.loadResult, "0");
    m_doc.m_dXLen = 40;
    m_doc.m_dYLen = 36;
    m_doc.m_dZLen = 30;
  }
  void TearDown() override {
    if (m_engine) m_engine->Shutdown();
  }

  orvtest::ScopedEnv m_registry{"HALVEX_REGISTRY_DIR", orvtest::MakeTempDir("reg").c_str()};
  RlDoc m_doc;
  std::unique_ptr<CRenderingEngine> m_engine;
};

TEST_P(RenderCallsLibrary, SlicesAndPanoramaArriveInOrderWithTheirPlanes) {
  // Synchronous: the pixels come with the reply.
  CArray2D<unsigned short> sync;
  ASSERT_TRUE(m_engine->RenderSlice(RlAxial(L"Sync"), L"test", FALSE, &sync));
  EXPECT_EQ(sync.m_iXMax, 63);
  EXPECT_EQ(sync.m_iYMax, 47);
  EXPECT_GT(RlNonZero(sync), 64 * 48 / 10);  // the phantom's tissue, not an empty image
  EXPECT_TRUE(m_doc.slices.empty());

  // Asynchronous: two planes (one named with non-ASCII characters), then a panorama.
  const std::wstring kJapanese = L"\u65E5\u672C-\U0001F600";
  ASSERT_TRUE(m_engine->RenderSlice(RlAxial(L"First"), L"test", TRUE, nullptr));
  ASSERT_TRUE(m_engine->RenderSlice(RlAxial(kJapanese), L"test", TRUE, nullptr));
  C3DSlicePlane pano = RlAxial(L"Pano");
  pano.vectVertical = {0, 0, 1};
  pano.fMMPerVoxel = 0.5;
  pano.fHeightVx = 24;
  pano.iWidthPx = 96;
  pano.fLayerThickness = 2;
  // A U of the lower jaw, offsets from the volume centre in voxels.
  const proxytest::Arch arch(0.5, {m_doc.m_dXLen, m_doc.m_dYLen, m_doc.m_dZLen},
                             {{-14, -8, -4}, {-9, 4, -4}, {0, 9, -4}, {9, 4, -4}, {14, -8, -4}});
  ASSERT_TRUE(m_engine->RenderPanorama(pano, arch.curve));

  ASSERT_TRUE(proxytest::PumpUntil([&] { return m_doc.slices.size() >= 3; }));
  ASSERT_EQ(m_doc.slices.size(), 3u);
  // In the order requested, each back with the plane that asked for it.
  EXPECT_EQ(m_doc.slices[0].uid, L"First");
  EXPECT_EQ(m_doc.slices[1].uid, kJapanese);
  EXPECT_EQ(m_doc.slices[1].plane.vectCenter, (C3DVectorD{20, 18, 15}));
  EXPECT_EQ(m_doc.slices[2].uid, L"Pano");
  // Each job's image is the synchronous one of the same plane; the plane handed over has its size.
  for (int i = 0; i < 2; ++i) {
    const CArray2D<unsigned short>& image = m_doc.slices[i].image;
    ASSERT_EQ(image.m_iXMax, 63) << i;
    ASSERT_EQ(image.m_iYMax, 47) << i;
    EXPECT_EQ(std::memcmp(image.m_ptData, sync.m_ptData, 64 * 48 * 2), 0) << i;
    EXPECT_EQ(m_doc.slices[i].plane.iWidthPx, 64) << i;
  }
  const CArray2D<unsigned short>& panorama = m_doc.slices[2].image;
  EXPECT_EQ(panorama.m_iXMax, 95);
  EXPECT_GT(RlNonZero(panorama), 0);
  // High-resolution requests leave nothing pending; nothing is awaited any more.
  EXPECT_EQ(m_engine->GetPendingRenders().PlaneCount(), 0u);
}

// 15: the record forms "RenderSlice2" / "RenderPanorama2"; 1: the node forms.
INSTANTIATE_TEST_SUITE_P(Forms, RenderCallsLibrary, ::testing::Values(DWORD{15}, DWORD{1}));

}  // namespace
