#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <vector>

#include "platform/registry/WinReg.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "rendering/render/AirwayRecords.h"
#include "rendering/render/tests/RenderTestTools.h"

namespace {

using namespace rendertest;

// --- Thresholds ---

CArray3D<float> AwmSamples(const std::vector<float>& values) {
  CArray3D<float> a;
  a.SetBounds(0, static_cast<int>(values.size()) - 1, 0, 0, 0, 0);
  for (std::size_t i = 0; i < values.size(); ++i) a(static_cast<int>(i), 0, 0) = values[i];
  return a;
}

// Two normal classes: counts, means and deviations.
std::vector<float> AwmTwoClasses(int n0, float mu0, float sd0, int n1, float mu1, float sd1, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<float> v;
  std::normal_distribution<float> a(mu0, sd0), b(mu1, sd1);
  for (int i = 0; i < n0; ++i) v.push_back(std::round(a(gen)));
  for (int i = 0; i < n1; ++i) v.push_back(std::round(b(gen)));
  return v;
}

TEST(AirwayMarkingThresholds, MatchReferenceAndSkimage) {
  ORVTEST_REQUIRE_PYTHON("numpy, skimage.filters");
  const struct {
    const char* name;
    std::vector<float> values;
  } cases[] = {
      {"air and tissue, equal shares", AwmTwoClasses(4000, -1000, 60, 4000, 0, 60, 1)},
      {"small dark class", AwmTwoClasses(600, -900, 40, 9000, 40, 80, 2)},
      {"unequal spreads", AwmTwoClasses(3000, -700, 150, 5000, 100, 30, 3)},
      {"three classes", [] {
         auto v = AwmTwoClasses(2000, -1000, 30, 3000, 0, 30, 4);
         auto w = AwmTwoClasses(0, 0, 1, 1500, 900, 50, 5);
         v.insert(v.end(), w.begin(), w.end());
         return v;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CArray3D<float> samples = AwmSamples(c.values);
    const fs::path dir = orvtest::MakeTempDir("awthr");
    WriteRaw(dir / "v.raw", samples.m_ptData, samples.m_llCount);
    std::string minErrOut, otsuOut;
    ASSERT_EQ(Python("airway_threshold_reference.py", "128 " + Quote(dir / "v.raw"), &minErrOut), 0) << minErrOut;
    ASSERT_EQ(Python("otsu_reference.py", "128 " + Quote(dir / "v.raw"), &otsuOut), 0) << otsuOut;
    const std::vector<double> minErr = Numbers(minErrOut), otsu = Numbers(otsuOut);
    ASSERT_EQ(minErr.size(), 2u) << minErrOut;
    ASSERT_GE(otsu.size(), 2u) << otsuOut;

    CAirwayMarking marking(0.0f, 1.0f);
    float tMinErr = -10.0f, tOtsu = -10.0f;
    EXPECT_TRUE(marking.GetThreshold_MinimumError(128, samples, tMinErr));
    marking.GetThreshold_Otsu(128, samples, tOtsu);
    EXPECT_EQ(minErr[0], 1.0);
    EXPECT_EQ(tMinErr, static_cast<float>(minErr[1]));
    EXPECT_EQ(tOtsu, static_cast<float>(otsu.front()));
    const auto [lo, hi] = std::minmax_element(c.values.begin(), c.values.end());
    const double bin = (static_cast<double>(*hi) - *lo) / 128.0;
    EXPECT_LE(std::abs(tOtsu - otsu.back()), bin + 1e-3);
    EXPECT_GT(tMinErr, *lo);
    EXPECT_LT(tMinErr, *hi);
  }
}

TEST(AirwayMarkingThresholds, NoSeparableSplitFails) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  // One value: empty histogram. Two values: the larger is not counted. Three levels: every split
  // leaves the bin-0 class without spread.
  const struct {
    const char* name;
    std::vector<float> values;
  } cases[] = {
      {"one value", std::vector<float>(50, 7.0f)},
      {"two values", {0, 0, 1, 1, 0, 1}},
      {"three levels", {0, 0, 0, 64, 64, 64, 128, 128}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CArray3D<float> samples = AwmSamples(c.values);
    const fs::path dir = orvtest::MakeTempDir("awthr");
    WriteRaw(dir / "v.raw", samples.m_ptData, samples.m_llCount);
    std::string out;
    ASSERT_EQ(Python("airway_threshold_reference.py", "128 " + Quote(dir / "v.raw"), &out), 0) << out;
    EXPECT_EQ(Numbers(out).at(0), 0.0);
    CAirwayMarking marking(0.0f, 1.0f);
    float t = -10.0f;
    EXPECT_FALSE(marking.GetThreshold_MinimumError(128, samples, t));
    EXPECT_EQ(t, -10.0f);
  }
}

// --- Segmentation of phantoms ---

struct AwmCylinder {
  double cx, cy, r;  // mm, axis along z
};
struct AwmBlock {
  double x0, x1, y0, y1, z0, z1;  // mm
  bool Holds(double x, double y, double z) const {
    return x >= x0 && x <= x1 && y >= y0 && y <= y1 && z >= z0 && z <= z1;
  }
};

struct AwmPhantom {
  double s;                       // voxel size, mm
  int n;                          // voxels per axis
  std::vector<AwmCylinder> cylinders;
  std::vector<AwmBlock> cavities;  // further air, expected to be dropped
};

// Tissue 0 and air -1000 with noise; voxel v sits at s v mm (the rotation is carried by the
// attitude, so the box stays axis-parallel in voxel space). x bounds start at -3.
// Bone blocks rise from 1500 to 2500 along x.
CArray3D<short> AwmVolume(const AwmPhantom& p, unsigned seed, const std::vector<AwmBlock>& bones = {}) {
  CArray3D<short> v;
  v.SetBounds(-3, p.n - 4, 0, p.n - 1, 0, p.n - 1);
  std::mt19937 gen(seed);
  std::normal_distribution<double> noise(0.0, 100.0);
  for (int y = v.m_iYMin; y <= v.m_iYMax; ++y)
    for (int x = v.m_iXMin; x <= v.m_iXMax; ++x)
      for (int z = v.m_iZMin; z <= v.m_iZMax; ++z) {
        const double mx = x * p.s, my = y * p.s, mz = z * p.s;
        bool air = mx < 3.0;  // outside the box
        for (const auto& c : p.cylinders) air |= std::hypot(mx - c.cx, my - c.cy) < c.r;
        for (const auto& b : p.cavities) air |= b.Holds(mx, my, mz);
        double value = air ? -1000.0 : 0.0;
        for (const auto& b : bones)
          if (!air && b.Holds(mx, my, mz)) value = 1500.0 + 1000.0 * (mx - b.x0) / (b.x1 - b.x0);
        v(x, y, z) = static_cast<short>(std::lround(value + noise(gen)));
      }
  return v;
}

CVector3D<double> AwmTurned(double x, double y, double theta) {
  return {x * std::cos(theta) - y * std::sin(theta), x * std::sin(theta) + y * std::cos(theta), 0.0};
}

class AirwayMarkingPhantom : public ::testing::Test {
 protected:
  // The box (mm): x 5.3 .. 58.7, y 8.3 .. y1, z 10.3 .. z1.
  bool Segment(CArray3D<short>& volume, double s, double theta, double y1, double z1,
               std::size_t pointCount = 6) {
    CAirwayMarking marking(static_cast<float>(theta), static_cast<float>(s));
    marking.SetAttitude({1, 2, 3}, AwmTurned(1, 0, theta), AwmTurned(0, 1, theta), {0, 0, 1});
    std::vector<CVector3D<double>> points = {{5.3, 0, 0}, {58.7, 0, 0}, {0, 8.3, 0},
                                             {0, y1, 0},  {0, 0, 10.3}, {0, 0, z1}};
    points.resize(pointCount, CVector3D<double>(0, 0, 70));
    if (!marking.SetBoundingPlanes(points)) return false;
    return marking.Apply(volume);
  }
  // Smoothing radius and sigma of the segmentation's debug settings.
  static void SetSmoothing(DWORD dwRadius, DWORD dwSigma) {
    plat::HKEY key = nullptr;
    ASSERT_EQ(plat::RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\AirwayMarking\\Debug", 0,
                                    plat::KEY_ALL_ACCESS, &key, nullptr),
              plat::ERROR_SUCCESS);
    const std::pair<const wchar_t*, DWORD> values[] = {{L"iRadius", dwRadius}, {L"iSigma", dwSigma}};
    for (const auto& [name, value] : values)
      plat::RegSetValueExW(key, name, 0, plat::REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    plat::RegCloseKey(key);
  }
  fs::path m_dir = orvtest::MakeTempDir("awreg");
  orvtest::ScopedEnv m_registry{"HALVEX_REGISTRY_DIR", m_dir.c_str()};
};

TEST_F(AirwayMarkingPhantom, KeepsCylindersCrossingTheMiddleOnly) {
  // A side pocket within 10 mm of the left plane makes the side set (a box without one keeps its
  // middle's air all the same); in the second phantom it
  // reaches across the middle and still goes, a 6 mm bubble is below 1 cm^3, and two cylinders
  // both stay. The third box runs past the volume in y and z.
  const AwmBlock pocket{6, 12, 12, 50, 12, 50};
  const AwmBlock bar{6, 40, 51, 55.5, 12, 50};
  const AwmBlock bubble{29, 33, 26, 30, 27, 31};
  const struct {
    const char* name;
    AwmPhantom phantom;
    double theta, y1, z1;
    int radius, sigma;  // smoothing; -1 for the defaults
  } cases[] = {
      {"one cylinder, default smoothing", {1.0, 64, {{32, 32, 8}}, {pocket}}, 0.0, 55.7, 53.7, -1, -1},
      {"two cylinders, default smoothing", {0.8, 80, {{32, 17, 7.0}, {32, 39, 6.5}}, {bar}}, 0.4, 55.7, 53.7, -1, -1},
      {"one cylinder", {1.0, 64, {{32, 32, 8.2}}, {pocket}}, 0.0, 55.7, 53.7, 0, 1},
      {"no air near the sides", {1.0, 64, {{32, 32, 8}}, {}}, 0.2, 55.7, 53.7, 0, 1},
      {"rotated, two cylinders", {0.8, 80, {{32, 17, 7.0}, {32, 39, 6.5}}, {bar, bubble}}, 0.4, 55.7, 53.7, 0, 1},
      {"box beyond the volume", {1.0, 64, {{30, 30, 7.5}}, {pocket}}, -0.3, 80.0, 90.0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Radius 0 keeps the noisy walls sharp. The default smoothing (sigma 3 voxels) blurs them and
    // the mean threshold sits nearer tissue than air, so the cut comes out wider than the cylinder
    // by up to 2 sigma, evenly along the axis.
    const bool sharp = c.radius >= 0;
    if (sharp) SetSmoothing(static_cast<DWORD>(c.radius), static_cast<DWORD>(c.sigma));
    const double margin = sharp ? 1.5 * c.phantom.s : 6.0 * c.phantom.s;
    const AwmPhantom& p = c.phantom;
    CArray3D<short> volume = AwmVolume(p, 11);
    ASSERT_TRUE(Segment(volume, p.s, c.theta, c.y1, c.z1));
    ASSERT_EQ(volume.m_iXMin, -3);
    ASSERT_EQ(volume.m_iZMax, p.n - 1);

    double area = 0.0;
    for (const auto& cyl : p.cylinders) area += std::numbers::pi * cyl.r * cyl.r;
    long long total = 0;
    std::vector<double> planeAreas;
    bool outsideShape = false;
    for (int z = volume.m_iZMin; z <= volume.m_iZMax; ++z) {
      const double mz = z * p.s;
      const bool inBox = mz >= 10.3 && mz <= c.z1;
      long long plane = 0;
      for (int y = volume.m_iYMin; y <= volume.m_iYMax; ++y)
        for (int x = volume.m_iXMin; x <= volume.m_iXMax; ++x) {
          const short v = volume(x, y, z);
          ASSERT_TRUE(v == 0 || v == 1) << v;
          if (v == 0) continue;
          ++plane;
          bool inCylinder = false;
          for (const auto& cyl : p.cylinders)
            inCylinder |= std::hypot(x * p.s - cyl.cx, y * p.s - cyl.cy) < cyl.r + margin;
          if (!(inCylinder && inBox) && !outsideShape) {
            ADD_FAILURE() << "marked outside the cylinders at " << x << " " << y << " " << z;
            outsideShape = true;
          }
        }
      if (inBox) planeAreas.push_back(static_cast<double>(plane) * p.s * p.s);
      total += plane;
    }
    ASSERT_FALSE(planeAreas.empty());
    const double h = static_cast<double>(planeAreas.size()) * p.s;
    const double volumeMm3 = static_cast<double>(total) * p.s * p.s * p.s;
    if (sharp) {
      EXPECT_NEAR(volumeMm3, area * h, 0.05 * area * h);
      for (std::size_t i = 0; i < planeAreas.size(); ++i) EXPECT_NEAR(planeAreas[i], area, 0.05 * area) << "plane " << i;
    } else {
      const double mean = volumeMm3 / h;
      EXPECT_GT(mean, area);
      for (std::size_t i = 0; i < planeAreas.size(); ++i) EXPECT_NEAR(planeAreas[i], mean, 0.05 * mean) << "plane " << i;
    }
  }
}

TEST_F(AirwayMarkingPhantom, FailuresLeaveTheVolumeUnchanged) {
  const AwmBlock pocket{6, 12, 12, 50, 12, 50};
  const AwmBlock tooSmall{29, 35, 29, 35, 27, 33};
  const struct {
    const char* name;
    AwmPhantom phantom;
    bool noise;
    std::size_t points;
  } cases[] = {
      {"uniform tissue", {1.0, 48, {}, {}}, false, 6},                      // no threshold
      {"cylinder touches the side", {1.0, 64, {{16, 32, 8}}, {}}, true, 6},  // no airway label
      {"only a small bubble", {1.0, 64, {}, {pocket, tooSmall}}, true, 6},   // no central label
      {"five points", {1.0, 48, {{32, 32, 8}}, {pocket}}, true, 5},
      {"seven points", {1.0, 48, {{32, 32, 8}}, {pocket}}, true, 7},
  };
  SetSmoothing(0, 1);  // sharp walls: the bubble keeps its 343 voxels
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CArray3D<short> volume = AwmVolume(c.phantom, 5);
    if (!c.noise)
      for (long long i = 0; i < volume.m_llCount; ++i) volume.m_ptData[i] = 40;
    const CArray3D<short> before(volume);
    EXPECT_FALSE(Segment(volume, c.phantom.s, 0.2, 55.7, 53.7, c.points));
    ASSERT_EQ(volume.m_llCount, before.m_llCount);
    EXPECT_TRUE(std::equal(volume.m_ptData, volume.m_ptData + volume.m_llCount, before.m_ptData));
  }
}

TEST(AirwayMarkingSetup, SmallLabelsGoBelowOneCubicCentimetre) {
  // Labels 1..3 of 999, 1000 and 1001 voxels; at 0.5 mm the limit is 8000 voxels.
  const struct {
    float s;
    std::vector<int> kept;
  } cases[] = {{1.0f, {0, 2, 3}}, {0.5f, {0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s);
    CArray3D<unsigned short> field;
    field.SetBounds(-2, 3002, 0, 0, 0, 0);
    int x = -2;
    for (unsigned short label = 1; label <= 3; ++label)
      for (int i = 0; i < 998 + label; ++i) field(x++, 0, 0) = label;
    CAirwayMarking marking(0.0f, c.s);
    EXPECT_TRUE(marking.RemoveSmallLabels(field, 4, 10.0));
    std::set<int> left;
    for (long long i = 0; i < field.m_llCount; ++i) left.insert(field.m_ptData[i]);
    EXPECT_EQ(left, std::set<int>(c.kept.begin(), c.kept.end()));
  }
}

TEST(AirwayMarkingSetup, BoundingPointsNeedSixAndGiveTheCuboid) {
  // Right and fore turned by theta, so the box is axis-parallel in voxel space: the circumscribed
  // cuboid is the points over the voxel size.
  const double theta = 0.5, s = 0.5;
  CAirwayMarking marking(static_cast<float>(theta), static_cast<float>(s));
  marking.SetAttitude({}, AwmTurned(1, 0, theta), AwmTurned(0, 1, theta), {0, 0, 1});
  const std::vector<CVector3D<double>> six = {{-4, 9, 9}, {6, 9, 9}, {9, 1, 9}, {9, 7, 9}, {9, 9, -2}, {9, 9, 3}};
  EXPECT_FALSE(marking.SetBoundingPlanes(std::vector<CVector3D<double>>(six.begin(), six.begin() + 5)));
  EXPECT_TRUE(marking.m_vecv3ddmmBoundingPoints.empty());
  ASSERT_TRUE(marking.SetBoundingPlanes(six));
  const CVector3D<float>& lo = marking.m_v3dfCircumscribedCuboidOfBoundingBoxMin;
  const CVector3D<float>& hi = marking.m_v3dfCircumscribedCuboidOfBoundingBoxMax;
  EXPECT_NEAR(lo.x, -8, 1e-4);
  EXPECT_NEAR(hi.x, 12, 1e-4);
  EXPECT_NEAR(lo.y, 2, 1e-4);
  EXPECT_NEAR(hi.y, 14, 1e-4);
  EXPECT_NEAR(lo.z, -4, 1e-4);
  EXPECT_NEAR(hi.z, 6, 1e-4);
  // Voxel-frame points keep all three components of each point.
  const CVector3D<double>& v1 = marking.m_vecv3ddvoxBoundingPoints[1];
  EXPECT_NEAR(v1.x, 12, 1e-9);
  EXPECT_NEAR(v1.y, 18, 1e-9);
  EXPECT_NEAR(v1.z, 18, 1e-9);
  std::vector<CVector3D<double>> seven = six;
  seven.push_back({});
  EXPECT_FALSE(marking.SetBoundingPlanes(seven));
  EXPECT_EQ(marking.m_vecv3ddmmBoundingPoints.size(), 6u);
  EXPECT_NEAR(hi.x, 12, 1e-4);
}

// Bone filling a quarter of the box beside the airway pulls the Otsu split up between tissue and
// bone; the air threshold still lies between air and tissue, so the tissue is not marked.
TEST_F(AirwayMarkingPhantom, BoneInTheBoxLeavesTheTissueOut) {
  const AwmPhantom p{1.0, 64, {{32, 30, 8}}, {{6, 12, 12, 40, 12, 50}}};
  const std::vector<AwmBlock> bones = {{8, 56, 43, 56, 8, 56}};
  const double area = std::numbers::pi * 8 * 8, h = 53.7 - 10.3;
  for (const int radius : {-1, 0}) {  // the defaults first: the setting stays
    SCOPED_TRACE(radius < 0 ? "default smoothing" : "no smoothing");
    if (radius >= 0) SetSmoothing(static_cast<DWORD>(radius), 1);
    CArray3D<short> volume = AwmVolume(p, 5, bones);
    ASSERT_TRUE(Segment(volume, p.s, 0.0, 55.7, 53.7));
    long long total = 0, outside = 0;
    for (int y = volume.m_iYMin; y <= volume.m_iYMax; ++y)
      for (int x = volume.m_iXMin; x <= volume.m_iXMax; ++x)
        for (int z = volume.m_iZMin; z <= volume.m_iZMax; ++z) {
          if (volume(x, y, z) == 0) continue;
          ++total;
          // The smoothing (sigma 3 voxels) widens the cut by up to 2 sigma; the pocket goes too.
          outside += std::hypot(x - 32.0, y - 30.0) > 8 + (radius < 0 ? 6 : 1.5);
        }
    EXPECT_EQ(outside, 0) << total;
    if (radius < 0)
      EXPECT_GT(static_cast<double>(total), area * h);
    else
      EXPECT_NEAR(static_cast<double>(total), area * h, 0.05 * area * h);
  }
}

}  // namespace
