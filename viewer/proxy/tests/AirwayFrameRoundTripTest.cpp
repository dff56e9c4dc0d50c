// The airway marking through the proxy and the real library on a volume that does not start at
// index 0 nor centre on it, and that the library turns by 30 degrees: an air column off the centre
// in x, y and z, narrowest at one height, and beside it a pocket that touches the box's right side
// (which the segmentation leaves out). The box goes out about the viewer's centre; the start point
// comes back at the height of the column's narrowest section, the volume is the column's air in
// the box, and the marking of an axial slice there lies on the column's air in that slice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "tools/demo/DentalPhantom.h"
#include "tools/demo/VolumeFileWriter.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/proxy/SellanDoc.h"
#include "viewer/proxy/tests/ProxyTestTools.h"

namespace {

namespace fs = std::filesystem;

constexpr double kVoxel = 0.5;
const demo::VolumeBounds kBounds{-25, 54, -55, 24, 3, 62};  // 80 x 80 x 60 voxels
constexpr double kTurnDegrees = 30.0;
// Index of the viewer's centre (half the counts from the first voxel).
const CVector3D<double> kCentreIndex(kBounds.xmin + kBounds.NX() / 2.0, kBounds.ymin + kBounds.NY() / 2.0,
                                     kBounds.zmin + kBounds.NZ() / 2.0);
// The air, in the viewer's millimetres about its centre: the column's axis, its narrowest height
// and its extent in height; the pocket beside it.
constexpr double kAxisX = -6.0, kAxisY = 5.0, kNarrowZ = 3.5, kAirLow = -10.0, kAirHigh = 12.0;
constexpr double kPocketX0 = kAxisX + 12.5, kPocketX1 = kAxisX + 17.5, kPocketHalfY = 8.0;
// The box along x, y, z about the centre: its right face 18 mm from the axis.
constexpr double kBox[6] = {kAxisX - 18, kAxisX + 18, kAxisY - 12, kAxisY + 12, -7, 9};
constexpr std::int16_t kAir = -20000, kTissue = 10000;

double ColumnRadius(double z) { return 4.0 + 0.25 * std::abs(z - kNarrowZ); }

// Where the library shows index (i, j, k) to the viewer: turned about index 0, in millimetres about
// the viewer's centre.
CVector3D<double> ViewerPoint(int i, int j, int k) {
  const double a = kTurnDegrees * std::numbers::pi / 180.0;
  return CVector3D<double>(i * std::cos(a) - j * std::sin(a) - kCentreIndex.x,
                           i * std::sin(a) + j * std::cos(a) - kCentreIndex.y, k - kCentreIndex.z) *
         kVoxel;
}

bool InColumn(const CVector3D<double>& p) {
  return p.z >= kAirLow && p.z <= kAirHigh && std::hypot(p.x - kAxisX, p.y - kAxisY) < ColumnRadius(p.z);
}

bool IsAir(const CVector3D<double>& p) {
  const bool pocket = p.x >= kPocketX0 && p.x <= kPocketX1 && std::abs(p.y - kAxisY) <= kPocketHalfY &&
                      p.z >= kAirLow && p.z <= kAirHigh;
  return pocket || InColumn(p);
}

fs::path WriteVolume(const fs::path& dir) {
  demo::PhantomOptions options;
  options.nx = kBounds.NX(), options.ny = kBounds.NY(), options.nz = kBounds.NZ(), options.voxel = kVoxel;
  demo::VolumeHeader header = demo::MakeDemoHeader(options);
  header.Set("tfAntiAliasAngleInDegree", kTurnDegrees);
  const fs::path volume = dir / "CT_0.vol";
  demo::WriteVolumeFile(volume.wstring(), header, kBounds, [](int j, std::int16_t* samples) {
    const int y = kBounds.ymin + j;
    for (int x = kBounds.xmin; x <= kBounds.xmax; ++x)
      for (int z = kBounds.zmin; z <= kBounds.zmax; ++z) {
        // A little texture from the index, so that the thresholds see two spread classes.
        const unsigned h = static_cast<unsigned>(x) * 73856093u ^ static_cast<unsigned>(y) * 19349663u ^
                           static_cast<unsigned>(z) * 83492791u;
        const int noise = static_cast<int>((h >> 8) % 2001) - 1000;
        *samples++ = static_cast<std::int16_t>((IsAir(ViewerPoint(x, y, z)) ? kAir : kTissue) + noise);
      }
  });
  return volume;
}

class RoundTripDoc : public CEngineDocument {
 public:
  void OnVolumeLoaded(const CVolumeInfo& info, const std::wstring& strStatusID, const std::wstring& strMetaData,
                      double dHUSlope, double dHUIntercept, int iHUReliability, double dWindowWidth,
                      double dWindowCenter, bool bInformNexa, bool bInitialLutAdopted) override {
    ++loaded;
    CEngineDocument::OnVolumeLoaded(info, strStatusID, strMetaData, dHUSlope, dHUIntercept, iHUReliability,
                                    dWindowWidth, dWindowCenter, bInformNexa, bInitialLutAdopted);
  }
  void OnAirwayMarked(const C3DVectorD& v3dfvoxPointInitial, const short*, int) override {
    ++marked;
    start = v3dfvoxPointInitial;
  }
  void OnAirwayMarkingFailed() override { ++failed; }
  void OnSliceRendered(const C3DSlicePlane&, const CArray2D<unsigned short>& rImage,
                       const CArray2D<unsigned char>* pMask, const std::wstring&) override {
    // Copies of the pixels: the buffers are the proxy's for the call only.
    width = rImage.XLen(), height = rImage.YLen();
    image.assign(rImage.m_ptData, rImage.m_ptData + rImage.m_llCount);
    if (pMask) mask.assign(pMask->m_ptData, pMask->m_ptData + pMask->m_llCount);
    ++slices;
  }
  int loaded = 0, marked = 0, failed = 0, slices = 0;
  C3DVectorD start;
  int width = 0, height = 0;
  std::vector<unsigned short> image;
  std::vector<unsigned char> mask;
};

TEST(AirwayFrameRoundTrip, BoxOutStartPointAndMarkingBackLieOnTheColumn) {
  proxytest::App();
  orvtest::ScopedRegistry registry;
  // No smoothing before the segmentation: the walls stay where the count below puts them.
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\AirwayMarking\\Debug", L"iRadius", 0);
  const fs::path volume = WriteVolume(orvtest::MakeTempDir("awframe"));
  RoundTripDoc doc;
  auto pEngine = std::make_unique<CRenderingEngine>((fs::path(ORVELLA_BIN_DIR) / "libRavoE.so").wstring());
  ASSERT_TRUE(pEngine->Initialize_(&doc));
  doc.SetBusy(true);
  ASSERT_TRUE(pEngine->LoadVolume(volume.wstring().c_str(), L"", 1000, 0, L""));
  ASSERT_TRUE(proxytest::PumpUntil([&] { return doc.loaded > 0; }));
  ASSERT_EQ(doc.m_dXLen, kBounds.NX());

  const std::vector<CVector3D<double>> box = {{kBox[0], 0, 0}, {kBox[1], 0, 0}, {0, kBox[2], 0},
                                              {0, kBox[3], 0}, {0, 0, kBox[4]}, {0, 0, kBox[5]}};
  ASSERT_TRUE(pEngine->MakeAirwayMarking({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, box, 200, 2, 2, false));
  ASSERT_TRUE(proxytest::PumpUntil([&] { return doc.marked + doc.failed > 0; }));
  ASSERT_EQ(doc.marked, 1) << "the segmentation found no airway in the box";

  // The start point: on the narrowest section's plane, in the viewer's voxels from the first voxel
  // (the views take its height; the section's point is the plane's nearest to the library's origin).
  const C3DVectorD half(kBounds.NX() / 2.0, kBounds.NY() / 2.0, kBounds.NZ() / 2.0);
  EXPECT_NEAR(doc.start.z, kNarrowZ / kVoxel + half.z, 2.0);

  // The volume: the column's air voxels inside the box (the pocket is left out).
  long long llColumn = 0;
  for (int i = kBounds.xmin; i <= kBounds.xmax; ++i)
    for (int j = kBounds.ymin; j <= kBounds.ymax; ++j)
      for (int k = kBounds.zmin; k <= kBounds.zmax; ++k) {
        const CVector3D<double> p = ViewerPoint(i, j, k);
        llColumn += InColumn(p) && p.x >= kBox[0] && p.x <= kBox[1] && p.y >= kBox[2] && p.y <= kBox[3] &&
                    p.z >= kBox[4] && p.z <= kBox[5];
      }
  const double dExpected = static_cast<double>(llColumn) * kVoxel * kVoxel * kVoxel;
  EXPECT_NEAR(doc.m_fAirwayVolume, dExpected, 0.15 * dExpected);

  // The marking back: an axial slice at the narrowest height over the whole volume, one pixel a
  // voxel. Its marked pixels are the column's air in that slice: dark in the same image, as many
  // as the column's section holds, and none on the pocket's or the tissue's side.
  C3DSlicePlane plane;
  plane.vectCenter = C3DVectorD(half.x, half.y, doc.start.z);
  plane.vectNormal = C3DVectorD(0, 0, 1);
  plane.vectVertical = C3DVectorD(0, 1, 0);
  plane.fWidthVx = plane.fHeightVx = kBounds.NX();
  plane.iWidthPx = plane.iHeightPx = kBounds.NX();
  plane.fMMPerVoxel = kVoxel;
  plane.iBinning = 1;
  plane.fLayerThickness = 0;
  plane.szUID = L"7.ViewU";
  ASSERT_TRUE(pEngine->RenderSlice(plane, L"round trip", TRUE, nullptr));
  ASSERT_TRUE(proxytest::PumpUntil([&] { return doc.slices > 0; }));
  ASSERT_FALSE(doc.mask.empty()) << "the slice came without its marking";
  ASSERT_EQ(doc.mask.size(), doc.image.size());
  const auto grey = [&](int x, int y) { return doc.image[static_cast<std::size_t>(y * doc.width + x)]; };
  // The tissue's grey level: the image's centre (the volume's centre lies in tissue).
  const unsigned short usTissue = grey(doc.width / 2, doc.height / 2);
  long long llMarked = 0, llMarkedDark = 0;
  for (std::size_t n = 0; n < doc.mask.size(); ++n) {
    if (doc.mask[n] == 0) continue;
    ++llMarked;
    llMarkedDark += doc.image[n] < usTissue / 2;  // air lies far below the tissue
  }
  // One pixel holds 2 x 2 voxels (binning 1).
  const double r = ColumnRadius(doc.start.z * kVoxel - half.z * kVoxel);
  const double dSection = std::numbers::pi * r * r / (4 * kVoxel * kVoxel);
  EXPECT_NEAR(static_cast<double>(llMarked), dSection, 0.3 * dSection);
  EXPECT_GT(llMarkedDark, llMarked * 9 / 10) << llMarkedDark << " of " << llMarked << " marked pixels are air";
  pEngine->Shutdown();
}

}  // namespace
