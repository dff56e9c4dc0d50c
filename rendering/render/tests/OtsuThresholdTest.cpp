// Two-class threshold against a Python re-implementation (exact threshold and modes) and within
// one bin of skimage's threshold_otsu, plus the degenerate histograms.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "rendering/render/OtsuThreshold.h"
#include "rendering/render/tests/RenderTestTools.h"

namespace {

using namespace rendertest;

struct Result {
  float threshold = 0.0f;
  float modes[2] = {0, 0};
  double means[2] = {0, 0}, variances[2] = {0, 0}, spreads[2] = {0, 0};
  double ratio = 0.0;
};

// Over the smallest to the largest element, as the airway segmentation calls it.
Result Threshold(const CArray3D<float>& a, int n) {
  Result r;
  const float* b = a.m_ptData;
  const float lo = *std::min_element(b, b + a.m_llCount), hi = *std::max_element(b, b + a.m_llCount);
  r.ratio = OtsuThresholdCore(a, lo, hi, n, r.threshold, r.modes, r.means, r.variances, r.spreads);
  return r;
}

CArray3D<float> Samples(const std::vector<float>& values) {
  CArray3D<float> a;
  a.SetBounds(0, static_cast<int>(values.size()) - 1, 0, 0, 0, 0);
  std::copy(values.begin(), values.end(), a.m_ptData);
  return a;
}

std::vector<float> Uniform(int count, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> d(-300.0f, 900.0f);
  std::vector<float> v(static_cast<std::size_t>(count));
  for (float& x : v) x = d(gen);
  return v;
}

// Air around -900, tissue around 40, as in a smoothed region of interest.
std::vector<float> Bimodal(int count, double airShare, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<float> air(-900.0f, 60.0f), tissue(40.0f, 120.0f);
  std::bernoulli_distribution isAir(airShare);
  std::vector<float> v(static_cast<std::size_t>(count));
  for (float& x : v) x = isAir(gen) ? air(gen) : tissue(gen);
  return v;
}

TEST(OtsuThreshold, EqualsReimplementationAndStaysNearSkimage) {
  ORVTEST_REQUIRE_PYTHON("numpy, skimage.filters");
  const struct {
    const char* name;
    std::vector<float> values;
    int n;
    bool nearSkimage;  // a flat histogram in a few coarse bins has no well-defined split to agree on
  } cases[] = {
      {"uniform", Uniform(6000, 1), 128, true},
      {"uniform, 16 bins", Uniform(3000, 2), 16, false},
      {"bimodal", Bimodal(8000, 0.3, 3), 128, true},
      {"bimodal, mostly air", Bimodal(8000, 0.8, 4), 128, true},
      {"bimodal, 64 bins", Bimodal(5000, 0.5, 5), 64, true},
  };
  const fs::path dir = orvtest::MakeTempDir("otsu");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    WriteRaw(dir / (std::to_string(i) + ".raw"), cases[i].values.data(), static_cast<long long>(cases[i].values.size()));
  }
  // One script run for all cases, one line each.
  std::string args;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    args += " " + std::to_string(cases[i].n) + " " + Quote(dir / (std::to_string(i) + ".raw"));
  std::string out;
  ASSERT_EQ(Python("otsu_reference.py", args, &out), 0) << out;
  std::vector<std::vector<double>> refs;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) refs.push_back(Numbers(line));
  ASSERT_EQ(refs.size(), std::size(cases)) << out;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::vector<double>& ref = refs[i];
    ASSERT_EQ(ref.size(), 11u);
    const Result r = Threshold(Samples(c.values), c.n);
    EXPECT_EQ(r.threshold, static_cast<float>(ref[0]));
    EXPECT_EQ(r.modes[0], static_cast<float>(ref[1]));
    EXPECT_EQ(r.modes[1], static_cast<float>(ref[2]));
    const double got[] = {r.means[0], r.means[1], r.variances[0], r.variances[1], r.spreads[0], r.spreads[1], r.ratio};
    for (int k = 0; k < 7; ++k) EXPECT_NEAR(got[k], ref[static_cast<std::size_t>(k + 3)], 1e-9 * (1 + std::fabs(got[k]))) << k;
    const float lo = *std::min_element(c.values.begin(), c.values.end());
    const float hi = *std::max_element(c.values.begin(), c.values.end());
    if (c.nearSkimage) {
      EXPECT_LE(std::fabs(r.threshold - ref[10]), (hi - lo) / c.n) << "skimage " << ref[10];
    }
  }
}

TEST(OtsuThreshold, DegenerateHistograms) {
  // All equal: no candidate, the threshold is the value itself and every element is class 1.
  const Result equal = Threshold(Samples({7.5f, 7.5f, 7.5f}), 128);
  EXPECT_EQ(equal.threshold, 7.5f);
  EXPECT_EQ(equal.means[1], 7.5);
  EXPECT_EQ(equal.means[0], 0.0);

  // One populated bin besides bin 0 (the largest element falls outside every bin): no candidate,
  // yet the largest element counts in the class statistics.
  const Result single = Threshold(Samples({0.0f, 5.0f, 5.0f, 5.0f, 10.0f}), 8);
  EXPECT_EQ(single.threshold, 0.0f);
  EXPECT_EQ(single.means[1], 5.0);
  EXPECT_EQ(single.variances[1], 10.0);
  EXPECT_EQ(single.modes[0], 10.0f / 8);  // bin 1 when there is no lower class
  EXPECT_EQ(single.modes[1], 5.0f);       // the fullest bin of all

  // Two clusters with empty bins between them: every split there scores the same, the first wins.
  const Result two = Threshold(Samples({0.0f, 1.0f, 1.0f, 1.0f, 8.5f, 8.5f, 9.0f, 10.0f}), 10);
  EXPECT_EQ(two.threshold, 2.0f);
  EXPECT_EQ(two.modes[0], 1.0f);
  EXPECT_EQ(two.modes[1], 8.0f);
  EXPECT_DOUBLE_EQ(two.means[0], 3.0 / 4);
  EXPECT_DOUBLE_EQ(two.means[1], 36.0 / 4);
}

}  // namespace
