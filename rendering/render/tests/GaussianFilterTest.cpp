// Gaussian smoothing against a Python reference of the kernel, passes and truncation; both
// variants and every thread count give the same voxels.
#include <gtest/gtest.h>

#include "platform/text/NumberText.h"
#include "rendering/render/GaussianFilter3D.h"
#include "rendering/render/tests/RenderTestTools.h"

namespace {

using namespace rendertest;
using Volume = CArray3D<short>;
using Gauss = CGaussianFilter3D<short, 1>;

std::vector<short> Reference(const Volume& v, int r, float sigma) {
  const fs::path dir = orvtest::MakeTempDir("gauss");
  WriteRaw(dir / "in.raw", v.m_ptData, v.m_llCount);
  const std::string sig = plat::FormatText("%.9g", static_cast<double>(sigma));
  std::string out;
  const std::string args = Quote(dir / "in.raw") + " " + std::to_string(v.YLen()) + " " + std::to_string(v.XLen()) +
                           " " + std::to_string(v.ZLen()) + " " + std::to_string(r) + " " + sig + " " +
                           Quote(dir / "out.raw");
  EXPECT_EQ(Python("gaussian_reference.py", args, &out), 0) << out;
  return ReadRaw<short>(dir / "out.raw");
}

Volume Smoothed(const Volume& input, int r, float sigma, int threads, bool wholeCopy = false) {
  Volume v(input);
  Gauss g;
  g.m_iRadius = r;
  g.m_fSigmaLoc = sigma;
  int count = threads;
  EXPECT_TRUE(wholeCopy ? g.Apply0(v, count) : g.Apply(v, count));
  return v;
}

TEST(GaussianFilter, EqualsReferenceForRadiiSigmasAndThreadCounts) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  const struct {
    int r;
    float sigma;
    int xlen, ylen, zlen;
  } cases[] = {
      {0, 1.0f, 6, 5, 7},     // every voxel rewritten with its own value
      {1, 0.6f, 9, 11, 10},
      {2, 1.5f, 13, 12, 15},
      {3, 3.0f, 15, 14, 16},
      {5, 3.0f, 17, 11, 13},  // the airway defaults; exactly 2r + 1 planes along y
      {2, 0.35f, 4, 9, 9},    // no inner x: nothing changes
      {2, 1.5f, 9, 61, 11},   // many runs of planes along y, each reading its neighbours' planes
      {1, 0.8f, 7, 26, 8},    // runs of three planes
  };
  unsigned seed = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "r " << c.r << " sigma " << c.sigma);
    const Volume input = RandomVolume<short>(-4, c.xlen - 5, 3, c.ylen + 2, -1, c.zlen - 2, -2000, 3000, ++seed);
    const std::vector<short> expected = Reference(input, c.r, c.sigma);
    for (int threads : {1, 8, 3}) {
      SCOPED_TRACE(threads);
      EXPECT_EQ(Elements(Smoothed(input, c.r, c.sigma, threads)), expected);
      EXPECT_EQ(Elements(Smoothed(input, c.r, c.sigma, threads, true)), expected);
    }
    // A count of 0 takes the team size, whatever it is.
    for (int team : kThreadCounts) {
      ThreadCount guard(team);
      EXPECT_EQ(Elements(Smoothed(input, c.r, c.sigma, 0)), expected);
    }
  }
}

TEST(GaussianFilter, ResultsStayInsideTheBlockRange) {
  // Extreme values next to each other: truncation never leaves the short range.
  Volume v;
  v.SetBounds(0, 8, 0, 8, 0, 8);
  for (long long i = 0; i < v.m_llCount; ++i) v.m_ptData[i] = i % 2 ? 32767 : -32768;
  const Volume s = Smoothed(v, 2, 5.0f, 2);
  for (long long i = 0; i < s.m_llCount; ++i) {
    EXPECT_GE(s.m_ptData[i], -32768);
    EXPECT_LE(s.m_ptData[i], 32767);
  }
  EXPECT_NE(s(4, 4, 4), v(4, 4, 4));
}

TEST(GaussianFilter, RefusalsLeaveTheArray) {
  const Volume input = RandomVolume<short>(0, 6, 0, 7, 0, 8, -100, 100, 3);
  const struct {
    const char* what;
    int r;
    float sigma;
    int threads;
  } cases[] = {
      {"negative radius", -1, 1.0f, 1},
      {"radius equal to the x extent", 7, 1.0f, 1},
      {"negative thread count", 1, 1.0f, -2},
      {"sigma 0", 1, 0.0f, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Volume v(input);
    Gauss g;
    g.m_iRadius = c.r;
    g.m_fSigmaLoc = c.sigma;
    int threads = c.threads;
    EXPECT_FALSE(g.Apply(v, threads));
    EXPECT_EQ(Elements(v), Elements(input));
  }
  // Radius 4 below every extent but without inner voxels along x: true, nothing changes.
  Volume v(input);
  Gauss g;
  g.m_iRadius = 4;
  EXPECT_TRUE(g.Apply(v));
  EXPECT_EQ(Elements(v), Elements(input));
}

TEST(GaussianFilter, ThreadCountZeroBecomesTheTeamSize) {
  ThreadCount guard(3);
  Volume v = RandomVolume<short>(0, 6, 0, 6, 0, 6, 0, 10, 4);
  Gauss g;
  g.m_iRadius = 1;
  int threads = 0;
  EXPECT_TRUE(g.Apply(v, threads));
  EXPECT_EQ(threads, 3);
}

}  // namespace
