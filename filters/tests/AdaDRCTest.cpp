// Adaptive dynamic-range compression: grid step, decimation and window margins, the output window
// of the weight, constant images, a numpy reference on three phantoms, thread counts, bad sizes.
#include <gtest/gtest.h>
#include <omp.h>

#include <cfenv>
#include <cmath>
#include <numbers>

#include "FilterTestTools.h"
#include "filters/AdaDRC.h"
#include "filters/QuillonApp.h"
#include "platform/text/NumberText.h"

namespace {

using namespace filtertest;

// Checks the AdaDRC filter at two levels: its helper steps on small arrays with hand-worked
// results, and the whole filter run in place on packed pixels. AdaCommand turns a command text
// into the parsed settings handed to the filter. Phantom supplies seeded images; the comparisons
// write an image to a temporary folder, run a Python script on it and allow a difference of one
// grey level. The tests that change the rounding mode or the OpenMP thread count save the old
// value and put it back at the end, because both outlive a single test.
CAnalysisFilterCommand AdaCommand(const wchar_t* text) {
  CAnalysisFilterCommand c;
  c.Parse(text);
  return c;
}

// Phantoms over 0 .. max, w x h packed rows.
// 0: a smooth field with a bright disc, noise and a dark band along the left and top edges.
// 1: sharp random blocks over a ramp.
// 2: a panorama-like rendering: a dark exposure border, the bright arch of the teeth along a
//    curve, bright crowns, darker roots and soft tissue, a low-contrast airway band, noise.
std::vector<unsigned short> Phantom(int kind, int w, int h, int max, unsigned seed) {
  // A generator seeded per call makes the image depend on the arguments alone, so a failing case
  // can be repeated. The noise has a deviation of 2 % of full scale.
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 0.02);
  std::vector<unsigned short> out(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double u = double(x) / w, v = double(y) / h;
      double f = 0.0;
      if (kind == 0) {
        // The disc has radius 0.2 (0.04 is its square) in coordinates scaled by width and height,
        // so it is an ellipse unless w equals h.
        f = 0.3 + 0.3 * u + 0.2 * std::sin(6 * v) + ((u - 0.6) * (u - 0.6) + (v - 0.5) * (v - 0.5) < 0.04 ? 0.3 : 0.0);
        // Replaces the field instead of adding to it. At 120 x 90 the band is 10 columns and 6
        // rows wide.
        if (x < w / 12 || y < h / 15) f = 0.02;
      } else if (kind == 1) {
        // Integer division makes blocks of 7 x 5 pixels, and every third block along a row or
        // column is raised by 0.3, which gives hard edges.
        f = 0.2 + 0.4 * v + 0.3 * ((x / 7 + y / 5) % 3 == 0);
      } else {
        // The curve falls from v = 0.25 at the left edge through 0.5 in the middle to 0.75 at the
        // right edge.
        const double arch = 0.5 - 0.25 * std::cos(std::numbers::pi * u);
        const double d = std::fabs(v - arch);
        // Sixteen full periods across the width, each swinging between 0 and 1.
        const double tooth = 0.5 + 0.5 * std::cos(2 * std::numbers::pi * u * 16);
        // The crowns fade linearly to nothing at a distance of 0.12 from the curve, so there is no
        // step at the edge of that band; the 0.2 core within 0.03 does end in a step.
        f = 0.25 + 0.15 * std::exp(-std::pow((v - 0.9) / 0.05, 2)) + (d < 0.12 ? 0.45 * tooth * (1 - d / 0.12) : 0.0) +
            (d < 0.03 ? 0.2 : 0.0) - 0.12 * std::exp(-std::pow((v - 0.15) / 0.04, 2));
        // Comes after the sum so that the border overrides whatever lies under it. Noise is still
        // added afterwards.
        if (u < 0.05 || u > 0.95 || v < 0.04) f = 0.0;
      }
      f += noise(rng);
      // Noise can push f outside 0 .. 1. Without the clamp a negative value would be converted to
      // an unsigned type, which C++ leaves undefined. The product is truncated, not rounded.
      out[static_cast<std::size_t>(y) * w + x] = static_cast<unsigned short>(std::clamp(f, 0.0, 1.0) * max);
    }
  return out;
}

template <class T>
std::vector<T> Narrowed(const std::vector<unsigned short>& v) {
  // Converts pixel by pixel without clamping, so the values must already fit T; the 8-bit case
  // therefore asks Phantom for a maximum of 255.
  return std::vector<T>(v.begin(), v.end());
}

TEST(AdaDRC, GridStepDecimationAndWindowMargins) {
  // The shorter side decides the step: each row is tried in both orientations with the other side
  // four times as long. 112 and 113 sit on either side of the change from 1 to 2.
  const struct {
    int side, step;
  } steps[] = {{100, 1}, {112, 1}, {113, 2}, {150, 2}, {11, 1}};
  for (const auto& c : steps) {
    EXPECT_EQ(CAdaDRC::GridStep(c.side, 4 * c.side), c.step) << c.side;
    EXPECT_EQ(CAdaDRC::GridStep(4 * c.side, c.side), c.step) << c.side;
  }
  // 100 x 100, step 1: 101 x 101 cells, the last column and row repeat image column and row 99.
  CArray2D<double> image(0, 99, 0, 99);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) image(x, y) = x + 1000.0 * y;
  // Bounds are inclusive: 0 .. 100 makes 101 cells, one more than the image has columns.
  CArray2D<double> grid(0, 100 / CAdaDRC::GridStep(100, 100), 0, 100);
  CAdaDRC::Decimate(1, image, grid);
  EXPECT_EQ(grid.XLen(), 101);
  EXPECT_EQ(grid(100, 5), image(99, 5));
  EXPECT_EQ(grid(99, 5), image(99, 5));
  EXPECT_EQ(grid(7, 100), image(7, 99));
  EXPECT_EQ(grid(42, 17), image(42, 17));
  // Step 3 samples the middle pixel of each cell.
  CArray2D<double> coarse(0, 33, 0, 33);
  CAdaDRC::Decimate(3, image, coarse);
  EXPECT_EQ(coarse(0, 0), image(1, 1));
  // Cell 5 covers columns 15 to 17 and cell 2 rows 6 to 8, so the middle is (16, 7).
  EXPECT_EQ(coarse(5, 2), image(16, 7));
  // The middle of cell 33 would be 3 * 33 + 1 = 100, beyond the image, so it is held at 99.
  EXPECT_EQ(coarse(33, 33), image(99, 99));

  // 50 and 51 lie on either side of a change, which catches an off-by-one in the division.
  EXPECT_EQ(CAdaDRC::WindowMargin(50), 4);
  EXPECT_EQ(CAdaDRC::WindowMargin(51), 5);
  EXPECT_EQ(CAdaDRC::WindowMargin(9), 0);
}

TEST(AdaDRC, RoundNearestHalvesToEvenWhateverTheThreadsMode) {
  // The rounding mode belongs to the thread and would leak into later tests if it were not
  // restored.
  const int saved = std::fegetround();
  for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    const struct {
      double x;
      // Exact halves go to the even neighbour, values close to a half go to the nearer integer,
      // and 3e9, which does not fit an int, gives INT_MIN.
      int r;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-2.5, -2}, {1.493, 1}, {1.507, 2}, {-0.7, -1}, {3e9, INT_MIN}};
    for (const auto& c : cases) EXPECT_EQ(RoundNearest(c.x), c.r) << c.x << " mode " << mode;
    // RoundNearest may not leave a changed mode behind for its caller.
    EXPECT_EQ(std::fegetround(), mode);
  }
  std::fesetround(saved);
}

TEST(AdaDRC, OutputWindowOfTheWeight) {
  const double mC = 1000.0, sC = 40.0;
  const struct {
    // Weight 0 gives 860 .. 1200 and weight 0.5 gives 720 .. 1400: the centre stays at mC and both
    // arms double, as a factor of 1 + 2 * weight would do.
    double weight, low, high;
  } windows[] = {{0.0, mC - 3.5 * sC, mC + 5.0 * sC}, {0.5, mC - 7.0 * sC, mC + 10.0 * sC}};
  for (const auto& c : windows) {
    double lo = 0, scale = 0;
    CAdaDRC::OutputWindow(c.weight, mC, sC, lo, scale);
    EXPECT_NEAR(lo, c.low, 1e-9) << c.weight;
    // The scale stretches the window over the 16-bit range: 65535 / 340 = 192.75 for weight 0 and
    // 65535 / 680 = 96.375 for weight 0.5.
    EXPECT_NEAR((c.high - lo) * scale, 65535.0, 1e-6) << c.weight;
  }
  double lo = 0, scale = 0;
  // At -0.5 both arms shrink to zero. The window collapses onto mC and the scale becomes infinite,
  // a value that callers have to cope with.
  CAdaDRC::OutputWindow(-0.5, mC, sC, lo, scale);
  EXPECT_EQ(lo, mC);
  EXPECT_TRUE(std::isinf(scale));
}

TEST(AdaDRC, ConstantAndEmptyImages) {
  for (const wchar_t* command : {L"AdaDRC", L"AdaDRC,", L"AdaDRC,5", L"AdaDRC,-3"}) {
    SCOPED_TRACE(orvtest::Narrow(command));
    // A constant image has no spread to stretch. Whatever the weight, a level above zero ends at
    // full scale and zero stays zero.
    std::vector<unsigned short> flat16(40 * 30, 1234), zero16(40 * 30, 0);
    std::vector<unsigned char> flat8(40 * 30, 77);
    CQuillonApp::AdaDRC(40, 30, 16, flat16.data(), AdaCommand(command));
    CQuillonApp::AdaDRC(40, 30, 16, zero16.data(), AdaCommand(command));
    CQuillonApp::AdaDRC(40, 30, 8, flat8.data(), AdaCommand(command));
    EXPECT_EQ(flat16, std::vector<unsigned short>(40 * 30, 65535));
    EXPECT_EQ(zero16, std::vector<unsigned short>(40 * 30, 0));
    EXPECT_EQ(flat8, std::vector<unsigned char>(40 * 30, 255));
  }
  // Through the 8-bit export path too.
  std::vector<unsigned char> flat(20 * 20, 9);
  CQuillonApp app;
  ASSERT_EQ(app.FilterFor8bit(20, 20, 20, flat.data(), L"AdaDRC,"), CQuillonApp::kDone);
  EXPECT_EQ(flat, std::vector<unsigned char>(20 * 20, 255));
}

TEST(AdaDRC, EqualsNumpyReference) {
  ORVTEST_REQUIRE_PYTHON(kNumpy);
  const fs::path dir = orvtest::MakeTempDir("adadrc");
  // The command gives the weight in tenths, so "5" pairs with "0.5" for the script. The 300 x 150
  // cases have a shorter side above 112 and so run on a decimated grid.
  const struct {
    int kind, w, h, bits;
    const wchar_t* command;
    const char* weight;
  } cases[] = {
      {0, 120, 90, 16, L"AdaDRC,", "0"},     {0, 120, 90, 16, L"AdaDRC,5", "0.5"},
      {1, 100, 100, 8, L"AdaDRC,5", "0.5"},  {1, 100, 100, 16, L"AdaDRC,-5", "-0.5"},
      {2, 300, 150, 16, L"AdaDRC,5", "0.5"}, {2, 300, 150, 8, L"AdaDRC,3", "0.3"},
      {2, 260, 230, 16, L"AdaDRC,", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.w) + " x " + std::to_string(c.h) + " " +
                 orvtest::Narrow(c.command) + " bits " + std::to_string(c.bits));
    const std::vector<unsigned short> input = Phantom(c.kind, c.w, c.h, c.bits == 8 ? 255 : 40000, 7u + c.kind);
    // The script gets 16-bit samples even in the 8-bit cases; only the filter's own copy is
    // narrowed.
    WriteRaw(dir / "in.raw", input);
    std::vector<int> ours;
    if (c.bits == 8) {
      std::vector<unsigned char> p = Narrowed<unsigned char>(input);
      CQuillonApp::AdaDRC(c.w, c.h, 8, p.data(), AdaCommand(c.command));
      ours.assign(p.begin(), p.end());
    } else {
      std::vector<unsigned short> p = input;
      CQuillonApp::AdaDRC(c.w, c.h, 16, p.data(), AdaCommand(c.command));
      ours.assign(p.begin(), p.end());
    }
    // The raw file carries no dimensions, so they go on the command line, height before width.
    ASSERT_EQ(Python("adadrc_reference.py", Quote(dir / "in.raw") + " " + std::to_string(c.h) + " " +
                                                std::to_string(c.w) + " " + std::to_string(c.bits) + " " + c.weight +
                                                " " + Quote(dir / "out.raw")),
              0);
    const std::vector<unsigned short> expected = ReadRaw<unsigned short>(dir / "out.raw");
    ASSERT_EQ(expected.size(), ours.size());
    int worst = 0, spread = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
      worst = std::max(worst, std::abs(ours[i] - int(expected[i])));
      spread = std::max(spread, ours[i]);
    }
    EXPECT_LE(worst, 1);
    EXPECT_GT(spread, c.bits == 8 ? 128 : 32768);  // not a trivial (dark) result
  }
}

TEST(AdaDRC, SameResultOnAnyThreadCount) {
  const std::vector<unsigned short> input = Phantom(2, 400, 240, 30000, 3);
  // The thread count is process-wide state, so it is saved here and restored after the loop.
  const int saved = omp_get_max_threads();
  std::vector<unsigned short> first;
  for (const int threads : {1, 2, 8}) {
    omp_set_num_threads(threads);
    std::vector<unsigned short> p = input;
    CQuillonApp::AdaDRC(400, 240, 16, p.data(), AdaCommand(L"AdaDRC,5"));
    // The single-thread run comes first and becomes the yardstick. The others must match it
    // exactly, without the one-level allowance of the numpy comparison.
    if (first.empty())
      first = p;
    else
      EXPECT_EQ(p, first) << threads << " threads";
  }
  omp_set_num_threads(saved);
}

TEST(AdaDRC, BadSizesAndWeights) {
  // Under 11 pixels on a side: unchanged.
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{1, 5000}, std::pair{5000, 1}, std::pair{10, 10},
                             std::pair{10, 300}}) {
    std::vector<unsigned short> p = RandomPixels<unsigned short>(std::size_t(w) * h, 5, 60000);
    const std::vector<unsigned short> before = p;
    CQuillonApp::AdaDRC(w, h, 16, p.data(), AdaCommand(L"AdaDRC,5"));
    EXPECT_EQ(p, before) << w << " x " << h;
  }
  // The smallest accepted size and extreme weights give the numpy reference's results (the 16-bit
  // phantom ends at about 7/17 of the range, the bottom of the output window seven of its
  // seventeen steps below the centre; the random 8-bit image all 255, or all 0 for -2^31).
  ORVTEST_REQUIRE_PYTHON(kNumpy);
  const fs::path dir = orvtest::MakeTempDir("adadrcweights");
  // A failed ASSERT inside the lambda leaves only the lambda, so the remaining weights are still
  // tried; the trace names the case.
  const auto compare = [&](int w, int h, int bits, const std::vector<unsigned short>& input, const std::vector<int>& ours,
                           float weight) {
    SCOPED_TRACE(testing::Message() << w << " x " << h << ", " << bits << " bits, weight " << weight);
    WriteRaw(dir / "in.raw", input);
    // Nine significant digits are enough to bring a float back exactly, so both sides work with
    // the same weight.
    ASSERT_EQ(Python("adadrc_reference.py", Quote(dir / "in.raw") + " " + std::to_string(h) + " " + std::to_string(w) +
                                                " " + std::to_string(bits) + " " + plat::FormatDouble("%.9g", weight) +
                                                " " + Quote(dir / "out.raw")),
              0);
    const std::vector<unsigned short> expected = ReadRaw<unsigned short>(dir / "out.raw");
    ASSERT_EQ(expected.size(), ours.size());
    int worst = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(ours[i] - int(expected[i])));
    EXPECT_LE(worst, 1);
  };
  for (const float weight : {2147483648.0f, -2147483648.0f, 1e30f}) {
    CAnalysisFilterCommand c = AdaCommand(L"AdaDRC,");
    // Set directly because text cannot reach these values: its integer is taken in tenths, so even
    // 2147483647 gives only about 2.1e8.
    c.m_fAdaDRCWeight = weight;
    const std::vector<unsigned char> input8 = RandomPixels<unsigned char>(11 * 11, 9, 255);
    std::vector<unsigned char> p = input8;
    CQuillonApp::AdaDRC(11, 11, 8, p.data(), c);
    compare(11, 11, 8, std::vector<unsigned short>(input8.begin(), input8.end()), std::vector<int>(p.begin(), p.end()), weight);
    const std::vector<unsigned short> input16 = Narrowed<unsigned short>(Phantom(0, 64, 11, 50000, 1));
    std::vector<unsigned short> q = input16;
    CQuillonApp::AdaDRC(64, 11, 16, q.data(), c);
    compare(64, 11, 16, input16, std::vector<int>(q.begin(), q.end()), weight);
  }
  const std::vector<unsigned short> input = RandomPixels<unsigned short>(11 * 11, 2, 65535);
  std::vector<unsigned short> big = input;
  // The largest integer the text can carry; the parsed weight is read back from the command so
  // that the script sees the same float.
  const CAnalysisFilterCommand largest = AdaCommand(L"AdaDRC,2147483647");
  CQuillonApp::AdaDRC(11, 11, 16, big.data(), largest);
  compare(11, 11, 16, input, std::vector<int>(big.begin(), big.end()), largest.m_fAdaDRCWeight);
}

}  // namespace
