// Plane resampling of a section: images against scipy.ndimage.map_coordinates at the same
// positions (reference in millimetres, so anisotropic volumes are checked in real geometry), the
// slab size from the thickness, the value window, the stop flag, unknown types and thread counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "foundation/SmartLog.h"
#include "platform/text/NumberText.h"
#include "rendering/render/CrossSection.h"
#include "rendering/render/tests/RenderTestTools.h"

namespace {

using namespace rendertest;

// A volume geometry over the given index bounds; XLen etc. are the full extents in millimetres.
void CsShape(CVolumeShort<>& v, int xmin, int xn, int ymin, int yn, int zmin, int zn, float gx, float gy, float gz) {
  v.SetBounds(xmin, xmin + xn - 1, ymin, ymin + yn - 1, zmin, zmin + zn - 1);
  v.m_tfXGridSize = gx;
  v.m_tfYGridSize = gy;
  v.m_tfZGridSize = gz;
  v.m_tfXLen = xn * gx;
  v.m_tfYLen = yn * gy;
  v.m_tfZLen = zn * gz;
}

std::string CsVec(const CVector3D<double>& v) { return plat::FormatText("[%.17g, %.17g, %.17g]", v.x, v.y, v.z); }

// Resamples with the section's thread count and returns the pixels, row after row.
template <class Pixel, class Sample>
std::vector<long long> CsRender(const CCrossSection& cs, const Sample* samples, int type, bool drawOutside,
                                double thickness, const std::atomic<std::int32_t>* stop = nullptr) {
  CArray2D<Pixel> image(0, 2, 0, 2);
  std::fill_n(image.m_ptData, image.m_llCount, static_cast<Pixel>(77));
  cs.CommonRenderCrossSectionDiagram(&image, samples, type, stop, drawOutside, thickness);
  EXPECT_EQ(image.m_iXMin, 0);
  EXPECT_EQ(image.m_iYMin, 0);
  std::vector<long long> out(image.m_ptData, image.m_ptData + image.m_llCount);
  out.push_back(image.XLen());
  out.push_back(image.YLen());
  return out;
}

// What a reference case must show, so that each rule is really exercised.
enum CsShows : unsigned {
  kCsOutsideCylinder = 1,  // pixels outside the cylinder (and some exactly on it)
  kCsOnCircle = 2,
  kCsNoPlane = 4,          // pixels where no plane of the slab counts
  kCsSomePlanesOut = 8,    // pixels averaging only part of the slab
  kCsClampedBoth = 16,     // means below and above the window
};

TEST(CrossSection, EqualsMapCoordinatesInMillimetres) {
  ORVTEST_REQUIRE_PYTHON("numpy, scipy.ndimage");
  // Isotropic 20 x 18 x 16 at 0.25 mm and anisotropic 16 x 14 x 10 at 0.25 x 0.375 x 0.5 mm; index
  // bounds that do not start at 0.
  CVolumeShort<> iso, aniso;
  CsShape(iso, 2, 20, -3, 18, 0, 16, 0.25f, 0.25f, 0.25f);
  CsShape(aniso, -1, 16, 4, 14, 3, 10, 0.25f, 0.375f, 0.5f);
  const CArray3D<short> isoValues = RandomVolume<short>(0, 19, 0, 17, 0, 15, -1500, 4000, 31);
  const CArray3D<short> anisoValues = RandomVolume<short>(0, 15, 0, 13, 0, 9, -1500, 4000, 32);
  const CArray3D<unsigned char> bytes = RandomVolume<unsigned char>(0, 19, 0, 17, 0, 15, 0, 255, 33);
  std::copy_n(isoValues.m_ptData, iso.m_llCount, iso.m_ptData);
  std::copy_n(anisoValues.m_ptData, aniso.m_llCount, aniso.m_ptData);
  const fs::path dir = orvtest::MakeTempDir("crosssection");
  WriteRaw(dir / "iso.raw", iso.m_ptData, iso.m_llCount);
  WriteRaw(dir / "aniso.raw", aniso.m_ptData, aniso.m_llCount);
  WriteRaw(dir / "bytes.raw", bytes.m_ptData, bytes.m_llCount);

  using V = CVector3D<double>;
  const struct {
    const char* name;
    bool anisotropic;
    int bits;
    int type;  // 0 nearest, 1 trilinear
    V centre, horizontal, vertical, step;
    double hlen, vlen, thickness;
    int planeHalf;  // K the thickness gives
    bool drawOutside;
    int lo, hi;  // window
    unsigned shows;
  } cases[] = {
      // Pitch 0.5 from an integer corner: half the positions are ties, some lie exactly on the circle.
      {"axial nearest, ties", false, 16, 0, {10, 16, 7}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 20, 32, 0.0, 0, false,
       -500, 2500, kCsOutsideCylinder | kCsOnCircle | kCsNoPlane},
      {"axial trilinear, five planes", false, 16, 1, {10.2, 8.1, 0.6}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 21, 23,
       1.0, 2, true, -1000, 3000, kCsNoPlane | kCsSomePlanesOut},
      {"coronal trilinear, three planes", false, 16, 1, {9.7, 8.4, 7.9}, {2, 0, 0}, {0, 0, 3}, {0, 0.8, 0}, 22,
       18.5, 0.75, 1, true, -1000, 3000, kCsNoPlane},
      {"oblique nearest, seven planes, half outside", false, 16, 0, {17.3, 4.1, 12.6}, {1, 0.3, -0.2},
       {-0.25, 0.9, 0.35}, {0.3, -0.2, 0.9}, 20, 16, 1.75, 3, false, -1000, 3000,
       kCsOutsideCylinder | kCsSomePlanesOut},
      {"oblique trilinear, narrow window, half outside", false, 16, 1, {3.2, 15.6, 2.4}, {0.8, -0.1, 0.45},
       {0.2, 0.7, -0.6}, {-0.35, 0.15, 0.5}, 19, 17, 1.25, 2, true, 800, 1200,
       kCsNoPlane | kCsSomePlanesOut | kCsClampedBoth},
      {"oblique trilinear, one plane, cylinder", false, 16, 1, {10.4, 8.7, 8.2}, {0.6, 0.55, 0.1},
       {-0.3, 0.2, 0.95}, {0.7, -0.7, 0.1}, 24, 22, 0.3, 0, false, -1000, 3000, kCsOutsideCylinder},
      {"8-bit nearest, three planes", false, 8, 0, {9.1, 9.6, 7.7}, {0.9, 0.2, 0.3}, {0.1, -0.4, 0.9},
       {0.2, 0.9, -0.1}, 23, 19, 0.5, 1, false, 0, 0, kCsOutsideCylinder | kCsNoPlane | kCsSomePlanesOut},
      {"anisotropic trilinear, five planes", true, 16, 1, {8.3, 10.2, 9.6}, {0.9, 0.3, 0.2}, {-0.2, 0.4, 0.9},
       {0.2, 0.4, 0.9}, 18, 22, 1.6, 2, false, -1000, 3000, kCsOutsideCylinder | kCsSomePlanesOut},
      {"anisotropic nearest, coronal", true, 16, 0, {7.7, 10.3, 9.1}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, 19, 22,
       0.0, 0, true, -1000, 3000, kCsNoPlane},
  };
  // One section per case; the reference runs once for all of them.
  const auto section = [&](const auto& c) {
    CCrossSection cs;
    cs.InitCrossSection(c.anisotropic ? &aniso : &iso, 8000);
    if (c.bits == 16) cs.SetSlopeAndIntercept(static_cast<std::int16_t>(c.lo), static_cast<std::int16_t>(c.hi));
    cs.SetPlane(c.centre, c.horizontal, c.vertical);
    cs.m_vec3ddPlaneStep = c.step;
    cs.m_iImagePixelWidth = 80;
    cs.m_iImagePixelHeight = 128;
    cs.m_dBinningDivisor = 2.0;  // 40 x 64 pixels: eight tiles of rows
    cs.m_tfImageWorldHLen = c.hlen;
    cs.m_tfImageWorldVLen = c.vlen;
    return cs;
  };
  std::string args;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const CCrossSection cs = section(c);
    const CVolumeShort<>& volume = *cs.m_pvssVolume;
    const fs::path params = dir / ("p" + std::to_string(i) + ".json");
    std::FILE* f = std::fopen(params.c_str(), "w");
    ASSERT_NE(f, nullptr);
    {
      const plat::ClassicLocaleScope numberText;
      std::fprintf(f,
                   "{\"bits\": %d, \"mode\": \"%s\", \"dims\": [%d, %d, %d], \"grid\": [%.9g, %.9g, %.9g], "
                   "\"xlen_mm\": %.9g, \"pixels\": [%d, %d], \"binning\": %.17g, \"world_size\": [%.17g, %.17g], "
                   "\"centre\": %s, \"horizontal\": %s, \"vertical\": %s, \"plane_step\": %s, \"thickness\": %.17g, "
                   "\"draw_outside\": %s, \"window\": [%d, %d], \"table\": 8000}",
                   c.bits, c.type == 0 ? "nearest" : "trilinear", volume.XLen(), volume.YLen(), volume.ZLen(),
                   volume.m_tfXGridSize, volume.m_tfYGridSize, volume.m_tfZGridSize, volume.m_tfXLen,
                   cs.m_iImagePixelWidth, cs.m_iImagePixelHeight, cs.m_dBinningDivisor, c.hlen, c.vlen,
                   CsVec(c.centre).c_str(), CsVec(c.horizontal).c_str(), CsVec(c.vertical).c_str(),
                   CsVec(c.step).c_str(), c.thickness, c.drawOutside ? "true" : "false", c.lo, c.hi);
    }
    std::fclose(f);
    const char* raw = c.bits == 8 ? "bytes.raw" : c.anisotropic ? "aniso.raw" : "iso.raw";
    args += " " + Quote(params) + " " + Quote(dir / raw) + " " + Quote(dir / ("ref" + std::to_string(i) + ".raw"));
  }
  std::string out;
  ASSERT_EQ(Python("cross_section_reference.py", args, &out), 0) << out;
  const std::vector<double> allStats = Numbers(out);
  ASSERT_EQ(allStats.size(), 7 * std::size(cases)) << out;

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    CCrossSection cs = section(c);
    const std::vector<double> stats(allStats.begin() + 7 * i, allStats.begin() + 7 * (i + 1));
    EXPECT_EQ(stats[0], c.planeHalf);
    const bool shown[] = {stats[1] > 0, stats[2] > 0, stats[3] > 0, stats[4] > 0, stats[5] > 0 && stats[6] > 0};
    for (unsigned bit = 0; bit < 5; ++bit)
      if (c.shows & (1u << bit)) {
        EXPECT_TRUE(shown[bit]) << "the fixture shows property " << (1u << bit);
      }
    const std::vector<long long> expected = ReadRaw<long long>(dir / ("ref" + std::to_string(i) + ".raw"));
    ASSERT_EQ(expected.size(), 40u * 64u);

    std::vector<long long> first;
    for (int threads : kThreadCounts) {
      cs.m_iThreadCount = threads;
      std::vector<long long> got =
          c.bits == 8 ? CsRender<unsigned char>(cs, bytes.m_ptData, c.type, c.drawOutside, c.thickness)
                      : CsRender<unsigned short>(cs, cs.m_pvssVolume->m_ptData, c.type, c.drawOutside, c.thickness);
      if (first.empty()) {
        ASSERT_EQ(got.size(), expected.size() + 2);
        EXPECT_EQ(got[expected.size()], 40);
        EXPECT_EQ(got[expected.size() + 1], 64);
        int differing = 0;
        for (std::size_t px = 0; px < expected.size(); ++px)
          if (std::llabs(got[px] - expected[px]) > 1 && ++differing <= 5)
            ADD_FAILURE() << "pixel (" << px % 40 << ", " << px / 40 << "): " << got[px] << " vs " << expected[px];
        EXPECT_EQ(differing, 0);
        first = got;
      } else {
        EXPECT_EQ(got, first) << threads << " threads";
      }
    }
  }
}

// An 8-bit volume whose samples are 10 z + 5 and a one-pixel image at z = 0 with a slab step of one
// Z voxel: the pixel is the mean of planes 0..K (the planes below miss), 5 K + 5.
TEST(CrossSection, PlanesOfTheSlabFollowTheMeanGridSize) {
  const struct {
    float gx, gy, gz;
    double thickness;
    int pixel;
  } cases[] = {
      {0.2f, 0.2f, 0.2f, 1.0, 15},    // K 2: five planes
      {0.2f, 0.2f, 0.2f, 0.39, 5},    // below twice the grid size: the image plane alone
      {0.2f, 0.2f, 0.2f, 0.4, 5},     // twice 0.2 in single precision is a little more than 0.4
      {0.2f, 0.2f, 0.2f, 0.41, 10},
      {0.2f, 0.2f, 0.2f, 1.6, 20},    // 3.99999994: K 3
      {0.25f, 0.25f, 0.5f, 1.5, 15},  // mean grid size 0.354, not the X grid size (K would be 3)
      {0.25f, 0.375f, 0.5f, 1.5, 10},
      {0.2f, 0.2f, 0.2f, -1.0, 0},    // K below 0: no plane at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.gx << " x " << c.gy << " x " << c.gz << " mm, " << c.thickness << " mm");
    CVolumeShort<> geometry;
    CsShape(geometry, 0, 4, 0, 4, 0, 8, c.gx, c.gy, c.gz);
    CArray3D<unsigned char> bytes;
    bytes.SetBounds(0, 3, 0, 3, 0, 7);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        for (int z = 0; z < 8; ++z) bytes(x, y, z) = static_cast<unsigned char>(10 * z + 5);
    CCrossSection cs;
    cs.InitCrossSection(&geometry, 8000);
    cs.SetPlane({2, 2, 0}, {1, 0, 0}, {0, 1, 0});
    cs.m_vec3ddPlaneStep = {0, 0, static_cast<double>(c.gz) / c.gx};
    cs.m_iImagePixelWidth = cs.m_iImagePixelHeight = 1;
    const std::vector<long long> got = CsRender<unsigned char>(cs, bytes.m_ptData, 0, true, c.thickness);
    EXPECT_EQ(got, (std::vector<long long>{c.pixel, 1, 1}));
  }
}

// A constant volume through the window (lo, hi): values at or below lo give 0, from hi + 1 on
// 65535, between them (value - lo) * 65535 / (hi - lo + 1).
TEST(CrossSection, WindowMapsOntoTheFullRange) {
  const struct {
    int lo, hi, value;
    int pixel;
  } cases[] = {
      {-200, 1799, -200, 0},   {-200, 1799, -201, 0},     {-200, 1799, 1801, 65535},
      {-200, 1799, 1800, 65535}, {-200, 1799, 800, 32767}, {0, 7999, 4000, 32767},
      {100, 100, 100, 0},      {100, 100, 101, 65535},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "window " << c.lo << ".." << c.hi << ", value " << c.value);
    CVolumeShort<> volume;
    CsShape(volume, 0, 4, 0, 4, 0, 4, 0.25f, 0.25f, 0.25f);
    std::fill_n(volume.m_ptData, volume.m_llCount, static_cast<short>(c.value));
    CCrossSection cs;
    cs.InitCrossSection(&volume, 8000);
    cs.SetSlopeAndIntercept(static_cast<std::int16_t>(c.lo), static_cast<std::int16_t>(c.hi));
    cs.SetPlane({1.7, 2.2, 1.4}, {1, 0, 0}, {0, 1, 0});
    cs.m_vec3ddPlaneStep = {0, 0, 1};
    cs.m_iImagePixelWidth = cs.m_iImagePixelHeight = 1;
    for (int type : {0, 1}) {
      const std::vector<long long> got = CsRender<unsigned short>(cs, volume.m_ptData, type, false, 0.6);
      ASSERT_EQ(got.size(), 3u);
      EXPECT_LE(std::llabs(got[0] - c.pixel), 1) << "type " << type << ": " << got[0];
    }
  }
}

// Nothing sampled: the image still takes the full (binned) size and is all 0.
TEST(CrossSection, StoppedOrUnknownTypeGivesZerosOfFullSize) {
  CVolumeShort<> volume;
  CsShape(volume, 0, 8, 0, 8, 0, 8, 0.25f, 0.25f, 0.25f);
  std::fill_n(volume.m_ptData, volume.m_llCount, static_cast<short>(1000));
  CArray3D<unsigned char> bytes;
  bytes.SetBounds(0, 7, 0, 7, 0, 7);
  std::fill_n(bytes.m_ptData, bytes.m_llCount, static_cast<unsigned char>(100));
  CCrossSection cs;
  cs.InitCrossSection(&volume, 8000);
  cs.SetPlane({4, 4, 4}, {1, 0, 0}, {0, 1, 0});
  cs.m_vec3ddPlaneStep = {0, 0, 1};
  cs.m_iImagePixelWidth = 21;
  cs.m_iImagePixelHeight = 15;
  cs.m_dBinningDivisor = 2.0;  // 10 x 7
  cs.m_tfImageWorldHLen = cs.m_tfImageWorldVLen = 4;
  cs.m_iThreadCount = 4;
  std::vector<long long> zeros(70, 0);
  zeros.push_back(10);
  zeros.push_back(7);

  std::atomic<std::int32_t> stop{1};
  EXPECT_EQ(CsRender<unsigned short>(cs, volume.m_ptData, 1, true, 1.0, &stop), zeros);
  EXPECT_EQ(CsRender<unsigned short>(cs, volume.m_ptData, 0, true, 1.0, &stop), zeros);
  EXPECT_EQ(CsRender<unsigned char>(cs, bytes.m_ptData, 0, true, 1.0, &stop), zeros);
  for (int type : {2, -1}) EXPECT_EQ(CsRender<unsigned short>(cs, volume.m_ptData, type, true, 1.0), zeros) << type;
  CArray2D<unsigned short> sized(0, 9, 0, 6);  // already of the size: zero-filled all the same
  std::fill_n(sized.m_ptData, sized.m_llCount, static_cast<unsigned short>(77));
  cs.CommonRenderCrossSectionDiagram(&sized, volume.m_ptData, 2, nullptr, true, 1.0);
  EXPECT_EQ(std::count(sized.m_ptData, sized.m_ptData + sized.m_llCount, 0), 70);

  // The same call without a stop: the centre pixels are drawn (1000 in the default window).
  stop = 0;
  const std::vector<long long> drawn = CsRender<unsigned short>(cs, volume.m_ptData, 1, true, 1.0, &stop);
  EXPECT_EQ(drawn[3 * 10 + 5], 1000 * 65535 / 8000);
  EXPECT_EQ(CsRender<unsigned char>(cs, bytes.m_ptData, 0, true, 1.0, &stop)[3 * 10 + 5], 100);
}

TEST(CrossSection, LogLines) {
  if (CSmartLog_::GetChannelCount() == 0)
    CSmartLog_::GetiLogFileAccessKey((orvtest::MakeTempDir("log") / "Probe").wstring(), "", L"_%Y%m%d", false,
                                     false, false);
  ASSERT_GT(CSmartLog_::GetChannelCount(), 0);
  CVolumeShort<> volume;
  CsShape(volume, 0, 8, 0, 6, 0, 4, 0.25f, 0.25f, 0.5f);
  CCrossSection cs;
  cs.m_iLogChannel = 0;
  cs.InitCrossSection(&volume, 4000);
  cs.SetSlopeAndIntercept(-100, 299);
  cs.SetPlane({4, 3, 4}, {0, 2, 0}, {0, 0, 1});
  cs.m_iImagePixelWidth = 10;
  cs.m_iImagePixelHeight = 6;
  cs.m_tfImageWorldHLen = 5;
  cs.m_tfImageWorldVLen = 3;
  CArray2D<unsigned short> image;
  cs.CommonRenderCrossSectionDiagram(&image, volume.m_ptData, 1, nullptr, true, 1.5);
  const std::string log = orvtest::ReadFile(std::filesystem::path(CSmartLog_::GetFilePath(0)));
  for (const char* text : {
           "|ZGJ3<| ",
           "CCrossSection::InitCrossSection(pvssVolume = ",
           "|DYL1 |     m_dAspect                      = 2.000000",
           "|dEWb |     m_pvssVolume->GettfXGridSize() = 0.250000",
           "|VYE0 |     m_pvssVolume->GettfYLen()      = 1.500000",
           "|9yy3 |     m_tfRadius2                    = 16.000000",
           "|eTtc<| CCrossSection::SetSlopeAndIntercept(tfSlope = 9.997500, tfIntercept = 999.750000)",
           "|XRlR<| CommonRenderCrossSectionDiagram(pa2dusImage, einterpolateType = 1, piStopFlag = 0X0, "
           "bDrawOutsideCylinder = 1, tfmmLayerThickness = 1.500000)",
           "|umbA |     iImagePixelHLen = 10",
           "|cS8B |     tfRatioH = 0.500000",
           "|YvWR |     VolumeSize (8, 6, 4) [voxel]",
           "|5M57 |     VolumeSize (2.000000, 1.500000, 2.000000) [mm]",
           "|SyrC |     dPeriodH = 0.353553",
           "|jPjQ |     iPlaneNumberHalf = 2",
           "|u8EB |     m_vec3ddProjectH = (0.000000, 1.000000, 0.000000)",
           "|Hkr3 |     (tfImageWorldHLen, tfImageWorldVLen = (5.000000, 3.000000)",
           "|0nw9 |     v3dtfWorldImageLeftBottom = (4.000000, 0.500000, 2.500000)",
       })
    EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
}

}  // namespace
