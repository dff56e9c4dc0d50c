// Histogram analysis: both dual-peak tests against a numpy re-implementation on a bimodal and a
// unimodal random volume; the cleaned table (cylinder, minimum count, band, isolated bins); the
// threshold search on small tables; modes on ties; degenerate volumes; the separation limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/WinReg.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "rendering/engine/HistogramAnalysis.h"

namespace histogramanalysistest {

namespace fs = std::filesystem;

constexpr const wchar_t* kHaLutKey = L"Software\\Halvex\\RavoE\\LUT";

// A volume over -r..r in X and Y and 0..nz-1 in Z, every voxel set by value(x, y, z).
template <class Value>
std::unique_ptr<CVolumeShort<>> HaVolume(int r, int nz, Value value) {
  auto pVolume = std::make_unique<CVolumeShort<>>();
  pVolume->SetBounds(-r, r, -r, r, 0, nz - 1);
  for (int y = -r; y <= r; ++y)
    for (int x = -r; x <= r; ++x)
      for (int z = 0; z < nz; ++z) (*pVolume)(x, y, z) = value(x, y, z);
  return pVolume;
}

// Every column holds the same values along Z.
std::unique_ptr<CVolumeShort<>> HaColumnVolume(int r, const std::vector<short>& column) {
  return HaVolume(r, static_cast<int>(column.size()), [&](int, int, int z) { return column[z]; });
}

// A cumulative table from frequencies of single levels.
CArray1D<std::uint64_t> HaTable(const std::map<int, std::uint64_t>& frequencies) {
  CArray1D<std::uint64_t> table(0, 7999);
  for (const auto& [level, count] : frequencies) table(level) = count;
  for (int i = 1; i < 8000; ++i) table(i) += table(i - 1);
  return table;
}

std::uint64_t HaFrequency(const CArray1D<std::uint64_t>& table, int i) {
  return i == 0 ? table(0) : table(i) - table(i - 1);
}

struct HaOutcome {
  bool bDual = false;
  short sThreshold = -1;
  short asMode[2] = {-1, -1};
  double adMean[2] = {-1, -1};
  double adVariance[2] = {-1, -1};
};

HaOutcome HaRunTest(bool bSecond, const CVolumeShort<>& volume, short sMin, short sMax) {
  HaOutcome o;
  o.bDual = bSecond ? IsDualPeak2(volume, sMin, sMax, o.sThreshold, o.asMode, o.adMean, o.adVariance)
                    : IsDualPeak(volume, sMin, sMax, o.sThreshold, o.asMode, o.adMean, o.adVariance);
  return o;
}

// Each test runs on an empty registry, so the separation limits are the defaults.
class HaDualPeakTest : public ::testing::Test {
 protected:
  orvtest::ScopedRegistry m_registry;
};

TEST_F(HaDualPeakTest, ThresholdModesAndClassStatisticsEqualNumpy) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  struct Case {
    const char* name;
    bool bBimodal;
    short sMin, sMax;
  };
  const Case cases[] = {
      {"bimodal, full range", true, 0, 7999},
      {"bimodal, band", true, 700, 3200},
      {"unimodal, full range", false, 0, 7999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 41 x 41 x 24 voxels: a minimum count of 5 in the second test. Two normal peaks, or one sharp
    // (Laplace) peak; a few outliers below 0, above 7999 and scattered over the levels.
    std::mt19937 rng(c.bBimodal ? 11u : 23u);
    std::normal_distribution<double> low(1200.0, 110.0), high(2600.0, 180.0);
    std::exponential_distribution<double> tail(1.0 / 180.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0), scatter(-400.0, 9000.0);
    auto pVolume = HaVolume(20, 24, [&](int, int, int) {
      const double u = unit(rng);
      double v = 0;
      if (u < 0.005)
        v = scatter(rng);
      else if (!c.bBimodal)
        v = 1800.0 + (u < 0.5 ? -tail(rng) : tail(rng));
      else
        v = u < 0.45 ? low(rng) : high(rng);
      return static_cast<short>(v);
    });
    const fs::path dir = orvtest::MakeTempDir("dualpeak");
    {
      std::ofstream samples(dir / "samples.i16", std::ios::binary);
      samples.write(reinterpret_cast<const char*>(pVolume->m_ptData),
                    static_cast<std::streamsize>(pVolume->m_llCount * 2));
      std::ofstream params(dir / "params.txt");
      params << "-20 20 -20 20 0 23 " << c.sMin << " " << c.sMax << "\n";
    }
    ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " +
                                  orvtest::Quote(orvtest::Script("dual_peak_reference.py")) + " " + orvtest::Quote(dir)),
              0);
    std::istringstream result(orvtest::ReadFile(dir / "result.txt"));
    for (bool bSecond : {false, true}) {
      SCOPED_TRACE(bSecond ? "IsDualPeak2" : "IsDualPeak");
      std::string line;
      ASSERT_TRUE(std::getline(result, line));
      std::istringstream fields(line);
      std::vector<double> expected;
      for (std::string field; fields >> field;) expected.push_back(plat::ParseDouble(field));
      ASSERT_EQ(expected.size(), 8u);
      const HaOutcome o = HaRunTest(bSecond, *pVolume, c.sMin, c.sMax);
      EXPECT_EQ(o.bDual, expected[0] != 0);
      EXPECT_EQ(o.bDual, c.bBimodal);
      EXPECT_EQ(o.sThreshold, expected[1]);
      EXPECT_EQ(o.asMode[0], expected[2]);
      EXPECT_EQ(o.asMode[1], expected[3]);
      EXPECT_DOUBLE_EQ(o.adMean[0], expected[4]);
      EXPECT_DOUBLE_EQ(o.adMean[1], expected[5]);
      EXPECT_DOUBLE_EQ(o.adVariance[0], expected[6]);
      EXPECT_DOUBLE_EQ(o.adVariance[1], expected[7]);
    }
  }
}

TEST(HaCleanedTable, CountsTheCylinderAndClearsSmallOutOfBandAndIsolatedBins) {
  // Radius 2 over -2..2: 13 columns; the corners (x^2 + y^2 = 8) hold 6000 and are not counted.
  // Along Z: -5 (level 0), 100 alone, the pair 200 and 201 (201 twice), 300 and 302 with an empty
  // level between, 5000 alone, 9000 (level 7999).
  const std::vector<short> column = {-5, 100, 200, 201, 201, 300, 302, 5000, 9000};
  auto pVolume = HaVolume(2, static_cast<int>(column.size()), [&](int x, int y, int z) {
    return x * x + y * y == 8 ? short{6000} : column[z];
  });
  struct Case {
    const char* name;
    short sMin, sMax;
    long long llMinCount;
    std::map<int, std::uint64_t> expected;
  };
  const Case cases[] = {
      {"no limits", 0, 7999, 0, {{0, 13}, {200, 13}, {201, 26}, {7999, 13}}},
      // 201 outlives the minimum count alone and is then isolated.
      {"minimum count", 0, 7999, 14, {}},
      {"band", 150, 250, 0, {{200, 13}, {201, 26}}},
      {"band at its edges", 200, 201, 0, {{200, 13}, {201, 26}}},
      {"band around a pair that loses a level", 201, 7999, 0, {{7999, 13}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pTable = GetpNewCumulativeFrequencyTable2(c.sMin, c.sMax, pVolume.get(), 2, c.llMinCount);
    ASSERT_TRUE(pTable);
    ASSERT_EQ(pTable->m_iXMin, 0);
    ASSERT_EQ(pTable->m_iXMax, 7999);
    for (int i = 0; i < 8000; ++i) {
      const auto it = c.expected.find(i);
      ASSERT_EQ(HaFrequency(*pTable, i), it == c.expected.end() ? 0u : it->second) << "level " << i;
    }
  }
  // Five voxels of a column stay (levels 0, 200, 201, 201, 7999). Radius 1 counts the 5 columns of
  // the cross; radius 3 all 25 columns, but 6000 of the corners is isolated.
  EXPECT_EQ((*GetpNewCumulativeFrequencyTable2(0, 7999, pVolume.get(), 1, 0))(7999), 5u * 5u);
  EXPECT_EQ((*GetpNewCumulativeFrequencyTable2(0, 7999, pVolume.get(), 3, 0))(7999), 21u * 5u);
  EXPECT_EQ(GetpNewCumulativeFrequencyTable2(0, 7999, nullptr, 2, 0), nullptr);
}

TEST(HaThreshold, FirstMaximumOfTheBetweenClassScoreInsideTheBand) {
  struct Case {
    const char* name;
    std::map<int, std::uint64_t> frequencies;
    short a, b;
    short expected;
  };
  const Case cases[] = {
      // Every t of 101..200 splits the same way: the first wins.
      {"two levels", {{100, 10}, {200, 10}}, 0, 7999, 101},
      // The lower band limit itself belongs to neither class.
      {"lower limit excluded", {{0, 50}, {100, 10}, {200, 10}}, 0, 7999, 101},
      {"upper limit included", {{100, 10}, {200, 10}, {300, 1000}}, 0, 200, 101},
      {"three levels", {{100, 10}, {110, 10}, {400, 30}}, 0, 7999, 111},
      {"one level", {{500, 10}}, 0, 7999, 0},
      {"no level inside the band", {{100, 10}, {200, 10}}, 300, 7999, 0},
      {"empty band", {{100, 10}, {200, 10}}, 200, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetDualPeakThreshold(HaTable(c.frequencies), c.a, c.b), c.expected);
  }
}

TEST_F(HaDualPeakTest, TiedModesGoToTheHigherLevelInTheFirstTestAndTheLowerInTheSecond) {
  // Lower class: 100 and 104 three times each; upper class: 3000 and 3001 four times each.
  const std::vector<short> column = {100, 100, 100, 101, 103, 104, 104, 104, 3000, 3000, 3000, 3000,
                                     3001, 3001, 3001, 3001};
  const auto pVolume = HaColumnVolume(1, column);
  const HaOutcome first = HaRunTest(false, *pVolume, 0, 7999);
  const HaOutcome second = HaRunTest(true, *pVolume, 0, 7999);
  EXPECT_EQ(first.sThreshold, 105);
  EXPECT_EQ(second.sThreshold, 105);
  EXPECT_EQ(first.asMode[0], 104);
  EXPECT_EQ(first.asMode[1], 3001);
  EXPECT_EQ(second.asMode[0], 100);
  EXPECT_EQ(second.asMode[1], 3000);
  for (const HaOutcome& o : {first, second}) {
    EXPECT_TRUE(o.bDual);  // no spread within the classes to speak of
    EXPECT_DOUBLE_EQ(o.adMean[0], (300.0 + 101 + 103 + 312) / 8);
    EXPECT_DOUBLE_EQ(o.adMean[1], 3000.5);
    EXPECT_DOUBLE_EQ(o.adVariance[1], 0.25);
  }
}

TEST_F(HaDualPeakTest, ConstantVolumeIsOnePeakWithAnEmptyLowerClass) {
  const auto pVolume = HaVolume(2, 6, [](int, int, int) { return short{1500}; });
  const HaOutcome first = HaRunTest(false, *pVolume, 0, 7999);
  EXPECT_FALSE(first.bDual);
  EXPECT_EQ(first.sThreshold, 0);
  EXPECT_EQ(first.asMode[0], 1);  // the empty range 1..-1 keeps its start
  EXPECT_EQ(first.asMode[1], 1500);
  EXPECT_EQ(first.adMean[0], 0.0);
  EXPECT_EQ(first.adVariance[0], 0.0);
  EXPECT_EQ(first.adMean[1], 1500.0);
  EXPECT_EQ(first.adVariance[1], 0.0);
  // The single level is isolated in the cleaned table, which is then empty from level 1 up.
  const HaOutcome second = HaRunTest(true, *pVolume, 0, 7999);
  EXPECT_FALSE(second.bDual);
  EXPECT_EQ(second.sThreshold, 1);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(second.asMode[k], 0);
    EXPECT_EQ(second.adMean[k], 0.0);
    EXPECT_EQ(second.adVariance[k], 0.0);
  }
}

TEST_F(HaDualPeakTest, SeparationLimitFromTheRegistry) {
  // Two overlapping triangles of levels along Z: the same distribution in every column, so both
  // tests find the same classes, with a separation metric of about 1.88.
  std::vector<short> column;
  for (int shift : {0, 2})
    for (int k = 1; k <= 5; ++k)
      for (int n = 0; n < k; ++n) {
        column.push_back(static_cast<short>(995 + k + shift));
        column.push_back(static_cast<short>(1005 - k + shift));
      }
  const auto pVolume = HaColumnVolume(1, column);
  struct Case {
    const char* name;
    const wchar_t* text;  // null: no value
    bool bFirst, bSecond;
  };
  const Case cases[] = {
      {"no value: 1.8 and 2.0", nullptr, true, false},
      {"1.9 in the C locale", L"1.9", false, false},
      {"no number: 0", L"none", true, true},
      {"1.85", L"1.85", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    orvtest::ScopedRegistry registry;
    if (c.text) orvtest::SetRegistryString(HKEY_CURRENT_USER, kHaLutKey, L"dSeparationMetricsThreshold", c.text);
    const HaOutcome first = HaRunTest(false, *pVolume, 0, 7999);
    const HaOutcome second = HaRunTest(true, *pVolume, 0, 7999);
    EXPECT_EQ(first.bDual, c.bFirst);
    EXPECT_EQ(second.bDual, c.bSecond);
    EXPECT_EQ(first.sThreshold, second.sThreshold);
  }
  // A value of another type is reported and the default used.
  orvtest::ScopedRegistry registry;
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kHaLutKey, L"dSeparationMetricsThreshold", 0);
  EXPECT_TRUE(HaRunTest(false, *pVolume, 0, 7999).bDual);
  EXPECT_FALSE(HaRunTest(true, *pVolume, 0, 7999).bDual);
}

}  // namespace histogramanalysistest
