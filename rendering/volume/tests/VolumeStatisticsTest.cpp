// Grey-value statistics of the tissue region, convolution weights, Hounsfield coefficients.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "rendering/volume/VolumeSettings.h"
#include "platform/testsupport/References.h"
#include "rendering/volume/VolumeShort.h"
#include "rendering/volume/tests/VolumeTestFiles.h"

using voltest::ScopedRegistry;

TEST(VolumeStatistics, BlockMediansOfTheStatisticsRegion) {
  // 0.25 mm voxels, blocks of 2 mm sampled every 0.5 mm (4 voxels a side), a grid of 10 mm,
  // radius 30, z 10..40: 25 columns of the 7 x 7 grid and the z indices 2 and 3, so 50 blocks.
  CVolumeShort<> v;
  v.SetBounds(-122, 121, -122, 121, 0, 121);
  for (long long i = 0; i < v.m_llCount; ++i) v.m_ptData[i] = 30000;  // outside every block
  v.m_tfXGridSize = v.m_tfYGridSize = v.m_tfZGridSize = 0.25f;
  v.m_tfStatSkipLength = 0.5f;
  v.m_tfStatSideLength = 2.0f;
  v.m_tfStatIntervalLength = 10.0f;
  v.m_tfStatRadius = 30.0f;
  v.m_tfStatZMin = 10.0f;
  v.m_tfStatZMax = 40.0f;
  // Block number b holds 100 * b + a permutation of 0..63; its median (33rd smallest) is 100 b + 32.
  std::vector<float> medians;
  for (int j = -3; j <= 3; ++j)
    for (int i = -3; i <= 3; ++i) {
      if (i * i + j * j > 8) continue;
      for (int k : {2, 3}) {
        const int b = static_cast<int>(medians.size());
        int rank = 0;
        for (int y = j * 40 - 2; y <= j * 40 + 1; ++y)
          for (int x = i * 40 - 2; x <= i * 40 + 1; ++x)
            for (int z = k * 40 - 2; z <= k * 40 + 1; ++z) v(x, y, z) = static_cast<short>(100 * b + (rank++ * 37) % 64);
        medians.push_back(static_cast<float>(100 * b + 32));
      }
    }
  ASSERT_EQ(medians.size(), 50u);
  float lo, hi, mean, sd;
  ASSERT_TRUE(v.GetGrayScaleRange(&lo, &hi, &mean, &sd, -1));
  EXPECT_EQ(lo, 32.0f);
  EXPECT_EQ(hi, 4932.0f);
  EXPECT_NEAR(mean, 2482.0f, 0.01f);
  EXPECT_NEAR(sd, 100.0 * std::sqrt((50.0 * 50.0 - 1.0) / 12.0), 0.05);
}

TEST(VolumeStatistics, DegenerateRegions) {
  CVolumeShort<> v;
  v.SetBounds(-1, 1, -1, 1, 0, 3);
  for (long long i = 0; i < v.m_llCount; ++i) v.m_ptData[i] = 50;
  v.m_tfXGridSize = v.m_tfYGridSize = v.m_tfZGridSize = 1.0f;
  v.m_tfStatSkipLength = 1.0f;
  v.m_tfStatSideLength = 4.0f;
  v.m_tfStatIntervalLength = 100.0f;
  v.m_tfStatRadius = 10.0f;
  v.m_tfStatZMin = -2.0f;
  v.m_tfStatZMax = 2.0f;
  // One block at the origin, 18 of its 64 voxels inside the array: the rest take the default.
  float r[4];
  for (short def : {0, 9}) {
    v.m_tDefault = def;
    ASSERT_TRUE(v.GetGrayScaleRange(&r[0], &r[1], &r[2], &r[3], -1));
    EXPECT_EQ(r[0], def);
    EXPECT_EQ(r[1], def);
    EXPECT_EQ(r[3], 0.0f);
  }
  v.m_tDefault = 0;
  // No block inside the region: failure and zeros, never NaN.
  v.m_tfStatZMax = -5.0f;
  EXPECT_FALSE(v.GetGrayScaleRange(&r[0], &r[1], &r[2], &r[3], -1));
  for (float x : r) EXPECT_EQ(x, 0.0f);
  // A voxel size of 0.
  v.m_tfStatZMax = 2.0f;
  v.m_tfZGridSize = 0.0f;
  EXPECT_FALSE(v.GetGrayScaleRange(&r[0], &r[1], &r[2], &r[3], -1));
  for (float x : r) EXPECT_EQ(x, 0.0f);
  // Blocks that round to no voxel.
  v.m_tfZGridSize = 1.0f;
  v.m_tfStatSideLength = 0.4f;
  EXPECT_FALSE(v.GetGrayScaleRange(&r[0], &r[1], &r[2], &r[3], -1));
}

// A header whose statistics region reaches far beyond a 20 x 20 x 20 volume of 1 mm voxels,
// one-voxel blocks on a 1 mm grid: every voxel is one block and every block of the region outside
// the volume counts with the default value 0, without being walked. A region of more grid rows than
// any volume could need, or whose blocks would read the volume many times over, gives no statistics.
TEST(VolumeStatistics, ARegionBeyondTheVolumeCountsItsOutsideBlocksWithoutWalkingThem) {
  CVolumeShort<> v;
  v.SetBounds(-10, 9, -10, 9, 0, 19);
  double sum = 0, squares = 0;
  float hi = -1e9f;
  for (int y = -10; y <= 9; ++y)
    for (int x = -10; x <= 9; ++x)
      for (int z = 0; z <= 19; ++z) {
        const short value = static_cast<short>(100 + ((x + 10) * 7 + (y + 10) * 13 + z * 3) % 1000);
        v(x, y, z) = value;
        sum += value;
        squares += static_cast<double>(value) * value;
        hi = std::max(hi, static_cast<float>(value));
      }
  v.m_tfXGridSize = v.m_tfYGridSize = v.m_tfZGridSize = 1.0f;
  v.m_tfStatSkipLength = 1.0f;
  v.m_tfStatIntervalLength = 1.0f;
  const struct {
    float radius, side;
    bool statistics;
  } cases[] = {{100.0f, 1.0f, true}, {1.0e6f, 1.0f, true}, {1.0e7f, 1.0f, false}, {1.0e6f, 1.0e4f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radius);
    SCOPED_TRACE(c.side);
    v.m_tfStatRadius = c.radius;
    v.m_tfStatZMin = -c.radius;
    v.m_tfStatZMax = c.radius;
    v.m_tfStatSideLength = c.side;
    float r[4] = {-1, -1, -1, -1};
    EXPECT_EQ(v.GetGrayScaleRange(&r[0], &r[1], &r[2], &r[3], -1), c.statistics);
    if (!c.statistics) {
      for (float x : r) EXPECT_EQ(x, 0.0f);
      continue;
    }
    // The region: a cylinder of radius R - sqrt(2) / 2 and 2 R - 1 layers of one-voxel blocks,
    // about pi R^2 (2 R - 1) of them, the 8000 of the volume among them.
    const double radius = c.radius - std::sqrt(0.5);
    const double blocks = std::numbers::pi * radius * radius * (2.0 * c.radius - 1.0);
    const double mean = sum / blocks;
    EXPECT_EQ(r[0], 0.0f);
    EXPECT_EQ(r[1], hi);
    EXPECT_NEAR(r[2], mean, mean * 1e-3);
    const double sd = std::sqrt(squares / blocks - mean * mean);
    EXPECT_NEAR(r[3], sd, sd * 1e-3);
  }
}

// The statistics against a numpy computation of every block of the region, block by block: grid
// steps of 1 to 5 voxels, blocks of 1 to 4 voxels a side, voxels of other sizes on each axis, and
// volumes off the region's centre, so that the region reaches past them on some sides and not on
// others. Blocks wholly outside the volume count with the default value, on every side alike.
TEST(VolumeStatistics, EqualsNumpyBlockByBlock) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  const auto dir = orvtest::MakeTempDir("greyrange");
  struct Case {
    const char* name;
    int bounds[6];
    short def;
    float g[3], skip, side, interval, radius, zlo, zhi;
    int values;  // 0: every sample 500; otherwise samples 100 .. 100 + values
  };
  const Case kCases[] = {
      {"inside_step3", {-20, 19, -20, 19, 0, 29}, 0, {1, 1, 1}, 1, 2, 3, 12, 5, 25, 0},
      {"inside_step1", {-20, 19, -20, 19, 0, 29}, 0, {1, 1, 1}, 1, 2, 1, 12, 5, 25, 0},
      {"inside_step2_side3", {-15, 16, -17, 14, -3, 22}, 0, {1, 1, 1}, 1, 3, 2, 10, 0, 18, 0},
      {"beyond_step3", {-20, 19, -20, 19, 0, 29}, 0, {1, 1, 1}, 1, 2, 3, 30, -8, 40, 0},
      {"off_centre_x", {4, 30, -12, 11, 0, 20}, 0, {1, 1, 1}, 1, 3, 2, 14, 2, 18, 2500},
      {"off_centre_y_default", {-9, 12, -26, 3, -5, 12}, 37, {1, 1, 1}, 1, 4, 5, 18, -10, 20, 2500},
      {"off_centre_z_step4", {-11, 13, -10, 14, 9, 30}, 0, {1, 1, 1}, 1, 1, 4, 11, 0, 26, 3000},
      {"anisotropic", {-13, 17, -22, 25, -4, 19}, 5, {1.0f, 0.5f, 0.75f}, 1, 2, 3, 9, -2, 14, 1500},
      {"sampled_blocks", {-24, 20, -18, 26, 0, 31}, 0, {0.5f, 0.5f, 0.5f}, 1, 2, 5, 10, 1, 14, 2000},
      {"all_outside_in_z", {-10, 9, -10, 9, 0, 9}, 11, {1, 1, 1}, 1, 2, 3, 8, 20, 30, 1000},
  };
  std::ofstream cases(dir / "cases.txt");
  for (const Case& c : kCases) {
    CVolumeShort<> v;
    v.SetBounds(c.bounds[0], c.bounds[1], c.bounds[2], c.bounds[3], c.bounds[4], c.bounds[5]);
    unsigned seed = 12345;
    for (long long i = 0; i < v.m_llCount; ++i) {
      seed = seed * 1103515245u + 12345u;
      v.m_ptData[i] = static_cast<short>(c.values ? 100 + (seed >> 8) % static_cast<unsigned>(c.values) : 500);
    }
    const std::filesystem::path samples = dir / (std::string(c.name) + ".raw");
    std::ofstream(samples, std::ios::binary)
        .write(reinterpret_cast<const char*>(v.m_ptData), static_cast<std::streamsize>(v.m_llCount * 2));
    cases << c.name;
    for (int b : c.bounds) cases << " " << b;
    cases << " " << c.def << " " << c.g[0] << " " << c.g[1] << " " << c.g[2] << " " << c.skip << " " << c.side << " "
          << c.interval << " " << c.radius << " " << c.zlo << " " << c.zhi << " " << samples.string() << "\n";
  }
  cases.close();
  std::string out;
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Quote(orvtest::Script("grey_range_reference.py")) +
                                    " " + orvtest::Quote(dir / "cases.txt") + " " + orvtest::Quote(dir / "out.txt") +
                                    " 2>&1",
                                &out),
            0)
      << out;
  std::ifstream results(dir / "out.txt");
  int outsideSeen = 0;
  for (const Case& c : kCases) {
    std::string line;
    ASSERT_TRUE(std::getline(results, line)) << c.name;
    SCOPED_TRACE(line);
    std::istringstream words(line);
    std::string name;
    long long blocks = 0, outside = 0;
    double lo = 0, hi = 0, mean = 0, sd = 0;
    words >> name >> blocks >> outside >> lo >> hi >> mean >> sd;
    ASSERT_EQ(name, c.name);
    ASSERT_TRUE(words) << "the reference found no block";
    outsideSeen += outside > 0;

    CVolumeShort<> v;
    v.SetBounds(c.bounds[0], c.bounds[1], c.bounds[2], c.bounds[3], c.bounds[4], c.bounds[5]);
    const std::string bytes = voltest::ReadFile(dir / (std::string(c.name) + ".raw"));
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(v.m_llCount) * 2);
    std::memcpy(v.m_ptData, bytes.data(), bytes.size());
    v.m_tDefault = c.def;
    v.m_tfXGridSize = c.g[0], v.m_tfYGridSize = c.g[1], v.m_tfZGridSize = c.g[2];
    v.m_tfStatSkipLength = c.skip, v.m_tfStatSideLength = c.side, v.m_tfStatIntervalLength = c.interval;
    v.m_tfStatRadius = c.radius, v.m_tfStatZMin = c.zlo, v.m_tfStatZMax = c.zhi;
    float r[4];
    ASSERT_TRUE(v.GetGrayScaleRange(&r[0], &r[1], &r[2], &r[3], -1));
    EXPECT_EQ(r[0], lo);
    EXPECT_EQ(r[1], hi);
    EXPECT_NEAR(r[2], mean, 1e-5 * std::max(1.0, mean));
    EXPECT_NEAR(r[3], sd, 1e-4 * std::max(1.0, sd));
  }
  EXPECT_GE(outsideSeen, 5) << "cases whose region reaches past the volume";
}

// A block partly outside the volume: its outside samples take the default value in the median,
// below, among or above the samples inside.
TEST(VolumeStatistics, OutsideSamplesOfABlockTakeTheDefaultValue) {
  CVolumeShort<> v;
  v.SetBounds(0, 1, 0, 1, 0, 1);  // the block of 4 x 4 x 4 around the origin holds these 8 samples
  const short values[8] = {10, 20, 30, 40, 50, 60, 70, 80};
  for (int i = 0; i < 8; ++i) v.m_ptData[i] = values[i];
  v.m_tfXGridSize = v.m_tfYGridSize = v.m_tfZGridSize = 1.0f;
  v.m_tfStatSkipLength = 1.0f;
  v.m_tfStatSideLength = 4.0f;
  v.m_tfStatIntervalLength = 100.0f;
  v.m_tfStatRadius = 10.0f;
  v.m_tfStatZMin = -2.0f;
  v.m_tfStatZMax = 2.0f;
  // 64 samples, 56 of them the default; index 32 of the sorted samples.
  for (const auto& [def, median] : {std::pair<short, float>{0, 0}, {45, 45}, {100, 100}, {-5, -5}}) {
    SCOPED_TRACE(def);
    v.m_tDefault = def;
    float r[4];
    ASSERT_TRUE(v.GetGrayScaleRange(&r[0], &r[1], &r[2], &r[3], -1));
    EXPECT_EQ(r[0], median);
  }
  // Half of the block inside: 32 samples of 1000 and 32 of the default 0; index 32 is 1000.
  v.SetBounds(-2, 1, -2, 1, -2, -1);
  for (long long i = 0; i < v.m_llCount; ++i) v.m_ptData[i] = 1000;
  v.m_tDefault = 0;
  float r[4];
  ASSERT_TRUE(v.GetGrayScaleRange(&r[0], &r[1], &r[2], &r[3], -1));
  EXPECT_EQ(r[0], 1000.0f);
}

TEST(VolumeStatistics, ConvolutionWeights) {
  struct Case {
    int n;
    int result;
    float sum;
    float centre, face, edge, corner;
  };
  const Case cases[] = {
      {0, 0, 1.0f, 1, 1, 1, 1},
      {1, 0, 64.0f, 8, 4, 2, 1},
      {2, 0, 512.0f, 8, 8, 8, 1},  // faces and edges of the outer shell: (2, 0, 0) -> 1*2*2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    CVolumeShort<> v;
    ASSERT_EQ(v.PrepareConvolutionMatrix(c.n), c.result);
    const CArray3D<float>& m = *v.m_pConvolutionMatrix;
    EXPECT_EQ(m.m_iXMin, -c.n);
    EXPECT_EQ(m.m_iZMax, c.n);
    EXPECT_EQ(v.m_tfConvolutionWeightSum, c.sum);
    EXPECT_EQ(m(0, 0, 0), c.centre);
    EXPECT_EQ(m(c.n, c.n, c.n), c.corner);
    EXPECT_EQ(m(-c.n, -c.n, c.n), c.corner);
    if (c.n == 1) {
      EXPECT_EQ(m(1, 0, 0), c.face);
      EXPECT_EQ(m(0, -1, 1), c.edge);
    }
    if (c.n == 2) {
      EXPECT_EQ(m(2, 0, 0), 4.0f);
      EXPECT_EQ(m(2, 2, 0), 2.0f);
      EXPECT_EQ(m(1, 1, 1), 8.0f);
    }
  }
  CVolumeShort<> v;
  ASSERT_EQ(v.PrepareConvolutionMatrix(1), 0);
  const CArray3D<float>* before = v.m_pConvolutionMatrix.get();
  EXPECT_EQ(v.PrepareConvolutionMatrix(-1), 1);
  EXPECT_EQ(v.PrepareConvolutionMatrix(1 << 30), 1);  // ranges no array can hold
  EXPECT_EQ(v.m_pConvolutionMatrix.get(), before);
  EXPECT_EQ(v.m_tfConvolutionWeightSum, 64.0f);
}

TEST(VolumeStatistics, HounsfieldCoefficients) {
  struct Case {
    const char* what;
    bool available, userDefined;
    const wchar_t* dA;  // registry dAForDICOM, nullptr: none
    unsigned reliability;
    double materialSlope, materialIntercept;
  };
  const Case cases[] = {
      {"no calibration: registry defaults", false, false, nullptr, 0, 100.0, 0.0},
      {"no calibration: registry values", false, false, L"50", 0, 50.0, -7.0},
      {"system calibration", true, false, L"50", 2, 1000.0, -1000.0},
      {"user calibration", true, true, nullptr, 1, 3.0, 4.0},
      {"user calibration without a system one", false, true, nullptr, 0, 3.0, 4.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedRegistry registry;
    if (c.dA) {
      orvtest::SetRegistryString(HKEY_CURRENT_USER, voltest::kDicomDebug, L"dAForDICOM", c.dA);
      orvtest::SetRegistryString(HKEY_CURRENT_USER, voltest::kDicomDebug, L"dBForDICOM", L"-7");
    }
    CVolumeShort<> v(ReadVolumeSettings());
    v.m_bIsHuAvailable = c.available;
    v.m_bIsUserDefinedV2Hu = c.userDefined;
    v.m_tfSystemV2HuSlope = 1000.0;
    v.m_tfSystemV2HuIntercept = -1000.0;
    v.m_tfUserV2HuSlope = 3.0;
    v.m_tfUserV2HuIntercept = 4.0;
    v.m_tfF2SSlope = 1.75f;
    v.m_tfF2SIntercept = 1750.0f;
    EXPECT_EQ(v.GetHuValueReliability(), c.reliability);
    const double slope = c.materialSlope / 1.75;
    EXPECT_DOUBLE_EQ(v.GetHuSlope(), slope);
    EXPECT_DOUBLE_EQ(v.GetHuIntercept(), c.materialIntercept - slope * 1750.0);
  }
  // The system example: 1000 / 1.75 ~ 571.43.
  CVolumeShort<> v;
  v.m_bIsHuAvailable = true;
  v.m_tfSystemV2HuSlope = 1000.0;
  v.m_tfF2SSlope = 1.75f;
  EXPECT_NEAR(v.GetHuSlope(), 571.43, 0.01);
  // A registry value of another type reads as its default; a zero slope is never divided by.
  ScopedRegistry registry;
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, voltest::kDicomDebug, L"dAForDICOM", 5);
  v.SetSettings(ReadVolumeSettings());
  v.m_bIsHuAvailable = false;
  EXPECT_DOUBLE_EQ(v.GetHuSlope(), 100.0 / 1.75);
  v.m_tfF2SSlope = 0.0f;
  EXPECT_EQ(v.GetHuSlope(), 0.0);
}
