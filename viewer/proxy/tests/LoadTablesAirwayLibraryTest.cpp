// The volume load, table and airway calls against the real library with the demo task: requests
// from the test's (user-interface) thread, events back through the queue and the Qt event loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/testsupport/TestSupport.h"
#include "viewer/proxy/LutForMarking.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/proxy/SellanDoc.h"
#include "viewer/proxy/tests/ProxyTestTools.h"

namespace {

// Records what the load, histogram and airway handlers hand over; ends the busy state where the
// document does (frequency table, airway marked).
class LlDoc : public CEngineDocument {
 public:
  void SetBusy(bool bBusy) override {
    CEngineDocument::SetBusy(bBusy);
    if (!bBusy) ++busyEnds;
  }
  void AbandonCurrentCTTaskData() override { ++abandoned; }
  void OnVolumeLoaded(const CVolumeInfo& rinfo, const std::wstring& strStatusID, const std::wstring& strMetaData,
                      double dHUSlope, double dHUIntercept, int iHUReliability, double dWindowWidth, double dWindowCenter,
                      bool bInformNexa, bool bInitialLutAdopted) override {
    ++loaded;
    info = rinfo;
    status = strStatusID;
    meta = strMetaData;
    width = dWindowWidth;
    center = dWindowCenter;
    huSlope = dHUSlope;
    adopted = bInitialLutAdopted;
    CEngineDocument::OnVolumeLoaded(rinfo, strStatusID, strMetaData, dHUSlope, dHUIntercept, iHUReliability, dWindowWidth,
                               dWindowCenter, bInformNexa, bInitialLutAdopted);
  }
  void OnHistogramLoaded(const std::uint64_t* pCounts, std::size_t nBytes, short sMinLevel, short sMaxLevel) override {
    ++histograms;
    counts.assign(pCounts, pCounts + nBytes / 8);
    minLevel = sMinLevel;
    maxLevel = sMaxLevel;
    SetBusy(false);
  }
  void OnAirwayMarked(const C3DVectorD&, const short*, int) override {
    ++marked;
    SetBusy(false);
  }
  void OnAirwayMarkingFailed() override { ++failed; }

  int busyEnds = 0, abandoned = 0, loaded = 0, histograms = 0, marked = 0, failed = 0;
  CVolumeInfo info;
  std::wstring status, meta;
  double width = 0, center = 0, huSlope = 0;
  bool adopted = false;
  std::vector<std::uint64_t> counts;
  short minLevel = 0, maxLevel = 0;
};

class LoadTablesAirwayLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    proxytest::App();
    m_engine = std::make_unique<CRenderingEngine>((std::filesystem::path(ORVELLA_BIN_DIR) / "libRavoE.so").wstring());
    ASSERT_TRUE(m_engine->Initialize_(&m_doc));
  }
  void TearDown() override {
    if (m_engine) m_engine->Shutdown();
  }
  bool LoadDemo() {
    m_doc.SetBusy(true);
    if (!m_engine->LoadVolume(proxytest::DemoVolume().wstring().c_str(), L"Status-7", 1800, 900, L"meta")) return false;
    return proxytest::PumpUntil([&] { return m_doc.loaded > 0; });
  }
  std::vector<CVector3D<double>> Box() const {
    return {{-6, 0, 0}, {6, 0, 0}, {0, -6, 0}, {0, 6, 0}, {0, 0, -5}, {0, 0, 5}};
  }

  orvtest::ScopedEnv m_registry{"HALVEX_REGISTRY_DIR", orvtest::MakeTempDir("llreg").c_str()};
  LlDoc m_doc;
  std::unique_ptr<CRenderingEngine> m_engine;
};

TEST_F(LoadTablesAirwayLibrary, EachCallRoundTripsWithTheDemoTask) {
  ASSERT_TRUE(LoadDemo());
  // The volume description the document will use (40 x 36 x 30 voxels of 0.5 mm, unbinned).
  EXPECT_EQ(m_doc.abandoned, 1);
  EXPECT_EQ((std::vector<double>{m_doc.info.m_dXLen, m_doc.info.m_dYLen, m_doc.info.m_dZLen}), (std::vector<double>{40, 36, 30}));
  EXPECT_EQ((std::vector<double>{m_doc.info.m_dOriginalXLen, m_doc.info.m_dOriginalYLen, m_doc.info.m_dOriginalZLen}),
            (std::vector<double>{40, 36, 30}));
  EXPECT_EQ(m_doc.info.m_dVoxelSizeX, 0.5);
  EXPECT_EQ(m_doc.info.m_dVoxelSizeZ, 0.5);
  EXPECT_EQ(m_doc.info.m_iBinning, 1);
  EXPECT_FALSE(m_doc.info.m_bIsTomosynthesis);
  EXPECT_NE(m_doc.huSlope, 0);
  EXPECT_EQ(m_doc.status, L"Status-7");
  EXPECT_EQ(m_doc.meta, L"meta");
  EXPECT_EQ(m_doc.width, 1800);
  EXPECT_EQ(m_doc.center, 900);
  EXPECT_TRUE(m_doc.adopted);
  EXPECT_NE(m_doc.m_strInitialLut.find(L"CVOI2"), std::wstring::npos);
  EXPECT_TRUE(m_doc.m_bBusy);  // the frequency table ends the load

  m_engine->GetCumulativeFrequencyTable();
  ASSERT_TRUE(proxytest::PumpUntil([&] { return m_doc.histograms > 0; }));
  ASSERT_FALSE(m_doc.counts.empty());
  EXPECT_LE(m_doc.minLevel, m_doc.maxLevel);
  for (std::size_t i = 1; i < m_doc.counts.size(); ++i) ASSERT_LE(m_doc.counts[i - 1], m_doc.counts[i]) << i;
  EXPECT_GT(m_doc.counts.back(), 0u);
  EXPECT_FALSE(m_doc.m_bBusy);

  // The small phantom's grey statistics are flat: the library answers a width of 0, which keeps the
  // caller's window.
  double center = 7, width = 8;
  EXPECT_FALSE(m_engine->GetAutoGrayScaleAdjustmentParams(center, width));
  EXPECT_EQ(center, 7);
  EXPECT_EQ(width, 8);

  std::vector<std::uint32_t> colours(8000, 0x00FFFFFF);
  std::vector<double> alphas(8000, 0.5);
  m_engine->SetLUT(colours.data(), alphas.data(), 8000);
  CLutForMarking marking;
  marking.iLevelCountMarked = 200;
  m_engine->SetLUTForMarking(marking, 0);

  // The airway marking comes back as one finished event, whichever its result, and ends the busy state.
  m_doc.SetBusy(true);
  ASSERT_TRUE(m_engine->MakeAirwayMarking({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, Box(), 200, 20, 0.5, false));
  EXPECT_EQ(m_doc.m_byAirwayMarking, 1);
  ASSERT_TRUE(proxytest::PumpUntil([&] { return m_doc.marked + m_doc.failed > 0; }));
  EXPECT_EQ(m_doc.marked + m_doc.failed, 1);
  EXPECT_FALSE(m_doc.m_bBusy);
  if (m_doc.marked) { EXPECT_GT(m_doc.m_fAirwayVolume, 0); }
  EXPECT_TRUE(m_engine->RemoveAirwayMarking());
  EXPECT_EQ(m_doc.m_byAirwayMarking, 0);
}

// Refusals of the library (unknown instance, no volume) end the busy state in every path.
TEST_F(LoadTablesAirwayLibrary, RefusalsEndTheBusyState) {
  const std::filesystem::path notAVolume = orvtest::MakeTempDir("llbad") / "CT_0.vol";
  std::ofstream(notAVolume) << "not a volume";
  struct Case {
    const char* name;
    bool bFinalized;  // the engine instance is gone: the library no longer knows the proxy's id
    std::function<void(CRenderingEngine&)> call;
  };
  const std::vector<CVector3D<double>> box = Box();
  const Case cases[] = {
      {"load, unknown instance", true,
       [&](CRenderingEngine& e) { e.LoadVolume(proxytest::DemoVolume().wstring().c_str(), L"S", 1, 2, nullptr); }},
      {"load, not a volume", false, [&](CRenderingEngine& e) { e.LoadVolume(notAVolume.wstring().c_str(), L"S", 1, 2, nullptr); }},
      {"frequency table, unknown instance", true, [](CRenderingEngine& e) { e.GetCumulativeFrequencyTable(); }},
      {"frequency table, no volume", false, [](CRenderingEngine& e) { e.GetCumulativeFrequencyTable(); }},
      {"airway, unknown instance", true,
       [&](CRenderingEngine& e) { e.MakeAirwayMarking({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, box, 200, 20, 3, false); }},
      {"airway, no volume", false,
       [&](CRenderingEngine& e) { e.MakeAirwayMarking({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, box, 200, 20, 3, false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_engine.reset();  // one proxy at a time: the handler map is the process's
    m_engine = std::make_unique<CRenderingEngine>((std::filesystem::path(ORVELLA_BIN_DIR) / "libRavoE.so").wstring());
    ASSERT_TRUE(m_engine->Initialize_(&m_doc));
    if (c.bFinalized) { ASSERT_TRUE(m_engine->FinalizeEngine()); }
    m_doc.SetBusy(true);
    c.call(*m_engine);
    EXPECT_TRUE(proxytest::PumpUntil([&] { return !m_doc.m_bBusy; }));
    EXPECT_EQ(m_doc.loaded, 0);
    EXPECT_EQ(m_doc.marked, 0);
  }
}

}  // namespace
