// The high-definition enhancement: edge sizes, quadrant shifts, the core against numpy.fft, the
// limiting cases of the blend, thread counts, bad sizes and the external run's work files.
#include <gtest/gtest.h>
#include <omp.h>

#include <numbers>

#include "FilterTestTools.h"
#include "filters/BrqFilter.h"
#include "filters/BrqHDFilter.h"
#include "filters/QuillonApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/text/NumberText.h"

namespace {

using namespace filtertest;

// Exercises the HDBRQ enhancement from its parts up to a complete command. HDImage and Filter
// supply the input and a configured filter, and Apply then works in place on a copy so that the
// source can be reused for the next variant. The quadrant shifts and edge sizes are checked
// against hand-worked values, the core against a Python script. The slope test and the external
// run first write their settings under this registry key and only then start the filter, while a
// ScopedRegistry object lives for the whole test.
constexpr const wchar_t* kHDKey = L"Software\\Halvex\\QVFilter\\SoftwareAE";

// A seeded 12-bit style image: waves between 1100 and 2900, with 700 added on every fourth 9 x 13
// block for hard edges, plus noise. The clamp keeps it within 0 .. 4095.
CArray2D<float> HDImage(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 60.0);
  CArray2D<float> image(0, w - 1, 0, h - 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image(x, y) = static_cast<float>(std::clamp(
          2000 + 900 * std::sin(x * 0.07) * std::cos(y * 0.05) + ((x / 9 + y / 13) % 4 == 0 ? 700 : 0) + noise(rng), 0.0,
          4095.0));
  return image;
}

// Builds a filter for square pixels of size d. The five zeros stand where the external run's list
// has the two HighLp limits, the boost value and its two limits, so only the zero mask, the
// stretch s and the GSRate g vary.
CBrqHDFilter Filter(float d, float zmv, float rx, float ry, float s, float g) {
  return CBrqHDFilter(std::wstring(), d, d, zmv, rx, ry, 0, 0, 0, 0, 0, s, g);
}

TEST(BrqHDFilter, EdgeSizes) {
  // The sizes shrink as pixels grow, are both zero without a stretch, and stop at 20 even for a
  // stretch of 5 with pixels of 0.001.
  const struct {
    float d, s;
    int n, r;
  } cases[] = {{0.1f, 1, 4, 3}, {0.125f, 1, 4, 3}, {0.15f, 1, 3, 2}, {0.1f, 0, 0, 0}, {0.001f, 5, 20, 20}};
  for (const auto& c : cases) {
    // Starting at -1 shows that the outputs are really written, also in the row that expects 0.
    int n = -1, r = -1;
    CBrqHDFilter::EdgeSizes(c.d, c.d, c.s, n, r);
    EXPECT_EQ(n, c.n) << c.d << " " << c.s;
    EXPECT_EQ(r, c.r) << c.d << " " << c.s;
  }
}

TEST(BrqHDFilter, QuadrantShifts) {
  // An odd length is the telling case. Element 0 moves to index 5 / 2 = 2, and the way back is a
  // different rotation: shifting to the centre twice would give 1, 2, 3, 4, 0. For even lengths
  // the two directions coincide.
  std::vector<ComplexF> row(5);
  for (int i = 0; i < 5; ++i) row[i] = ComplexF(float(i), 0);
  QuadrantShiftToCentre(row.data(), 5, 1);
  EXPECT_EQ(row, (std::vector<ComplexF>{3, 4, 0, 1, 2}));
  QuadrantShiftFromCentre(row.data(), 5, 1);
  EXPECT_EQ(row, (std::vector<ComplexF>{0, 1, 2, 3, 4}));
  // 4 x 3: halves of the rows swap, rows move down by one.
  std::vector<ComplexF> grid(12);
  for (int i = 0; i < 12; ++i) grid[i] = ComplexF(float(i), 0);
  QuadrantShiftToCentre(grid.data(), 4, 3);
  // Element 0 ends at column 2 of row 1, which is index 1 * 4 + 2 = 6.
  EXPECT_EQ(grid, (std::vector<ComplexF>{10, 11, 8, 9, 2, 3, 0, 1, 6, 7, 4, 5}));
  QuadrantShiftFromCentre(grid.data(), 4, 3);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(grid[i].real(), float(i));
}

TEST(BrqHDFilter, CoreEqualsNumpyReference) {
  ORVTEST_REQUIRE_PYTHON(kNumpy);
  const orvtest::ScopedRegistry registry;
  const fs::path dir = orvtest::MakeTempDir("hdbrq");
  // All the sides but those of the 300 x 200 case are primes, so the transform has to handle
  // lengths that do not factor, and the shifts have to handle odd ones.
  const struct {
    int w, h;
    float d, zmv, rx, ry, s, g;
  } cases[] = {
      {37, 23, 0.1f, 0.3f, 2, 3, 1, 0.8f},
      {300, 200, 0.125f, 0.2f, 4, 4, 1, 1.5f},
      {1009, 1013, 0.15f, 0.0f, 5, 8, 0.6f, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    CArray2D<float> image = HDImage(c.w, c.h, unsigned(c.w));
    WriteRaw(dir / "in.raw", std::vector<float>(image.m_ptData, image.m_ptData + image.m_llCount));
    CBrqHDFilter filter = Filter(c.d, c.zmv, c.rx, c.ry, c.s, c.g);
    CArray2D<float> ours = image;
    // Moves the index ranges away from zero after the copy. Apply must work from the stored bounds
    // and hand them back unchanged.
    ours.MoveBounds(-5, 7);
    ASSERT_TRUE(filter.Apply(ours));
    EXPECT_EQ(ours.m_iXMin, -5);
    EXPECT_EQ(ours.m_iYMin, 7);
    std::string args = Quote(dir / "in.raw") + " " + std::to_string(c.h) + " " + std::to_string(c.w);
    // The script reads its numbers by position: the pixel size twice, for x and y, then the case's
    // fields, then a fixed 0.15 that no case varies. Nine digits carry each float exactly.
    for (const float v : {c.d, c.d, c.zmv, c.rx, c.ry, c.s, c.g, 0.15f}) args += " " + plat::FormatText("%.9g", double(v));
    ASSERT_EQ(Python("hdbrq_reference.py", args + " " + Quote(dir / "out.raw")), 0);
    const std::vector<float> expected = ReadRaw<float>(dir / "out.raw");
    ASSERT_EQ(expected.size(), std::size_t(ours.m_llCount));
    double worst = 0;
    // The difference is taken in double; the limit of 1 is one grey level on a scale of 0 .. 4095.
    for (std::size_t i = 0; i < expected.size(); ++i) worst = std::max(worst, std::fabs(double(ours.m_ptData[i]) - expected[i]));
    EXPECT_LE(worst, 1.0);
  }
}

TEST(BrqHDFilter, LimitingCasesOfTheBlend) {
  const orvtest::ScopedRegistry registry;
  // All zero: nothing anywhere.
  CArray2D<float> zero(0, 30, 0, 20);
  ASSERT_TRUE(Filter(0.1f, 0.3f, 2, 2, 1, 1).Apply(zero));
  // A division by a zero maximum would show here, since a NaN is never equal to 0.
  for (long long i = 0; i < zero.m_llCount; ++i) EXPECT_EQ(zero.m_ptData[i], 0.0f);
  // With GSRate 0 the YPX image is the zero-mask image, so the slope of the blend does not matter.
  const CArray2D<float> image = HDImage(64, 48, 2);
  std::vector<std::vector<float>> results;
  for (const wchar_t* slope : {L"0.15", L"3"}) {
    // The slope is written before the filters of this round are constructed, so both of them run
    // under it.
    orvtest::SetRegistryString(HKEY_CURRENT_USER, kHDKey, L"dSlopeParamForMetalArtifactReduction", slope);
    CArray2D<float> a = image;
    ASSERT_TRUE(Filter(0.1f, 0.3f, 2, 2, 1, 0).Apply(a));
    // Each round adds GSRate 0 first and GSRate 2 second: indexes 0 and 1 belong to slope 0.15,
    // and 2 and 3 to slope 3.
    results.emplace_back(a.m_ptData, a.m_ptData + a.m_llCount);
    CArray2D<float> b = image;
    ASSERT_TRUE(Filter(0.1f, 0.3f, 2, 2, 1, 2).Apply(b));
    results.emplace_back(b.m_ptData, b.m_ptData + b.m_llCount);
  }
  EXPECT_EQ(results[0], results[2]);  // GSRate 0
  EXPECT_NE(results[1], results[3]);  // the slope matters otherwise
  EXPECT_NE(results[0], results[1]);
  // A negative stretch counts as 0; a zero pixel size is refused with the image left alone.
  CArray2D<float> n1 = image, n2 = image, refused = image;
  ASSERT_TRUE(Filter(0.1f, 0.3f, 2, 2, -3, 1).Apply(n1));
  ASSERT_TRUE(Filter(0.1f, 0.3f, 2, 2, 0, 1).Apply(n2));
  // Compares bytes, so the negative stretch must take exactly the same path as 0, not merely come
  // close.
  EXPECT_EQ(std::memcmp(n1.m_ptData, n2.m_ptData, sizeof(float) * n1.m_llCount), 0);
  EXPECT_FALSE(Filter(0.0f, 0.3f, 2, 2, 1, 1).Apply(refused));
  EXPECT_EQ(std::memcmp(refused.m_ptData, image.m_ptData, sizeof(float) * image.m_llCount), 0);
}

TEST(BrqHDFilter, SameResultOnAnyThreadCountAndBadSizes) {
  const orvtest::ScopedRegistry registry;
  const CArray2D<float> image = HDImage(150, 97, 5);
  const int saved = omp_get_max_threads();
  std::vector<float> first;
  // One thread runs first and sets the result that 2 and 8 threads must reproduce bit for bit.
  for (const int threads : {1, 2, 8}) {
    omp_set_num_threads(threads);
    CArray2D<float> a = image;
    ASSERT_TRUE(Filter(0.1f, 0.3f, 2, 3, 1, 1).Apply(a));
    std::vector<float> v(a.m_ptData, a.m_ptData + a.m_llCount);
    if (first.empty())
      first = v;
    else
      EXPECT_EQ(v, first) << threads << " threads";
  }
  omp_set_num_threads(saved);
  CQuillonApp app;
  // Only the return code is checked here: tiny and one-pixel-wide images must get through the
  // whole command, and nothing is claimed about their pixels.
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{1, 5000}, std::pair{5000, 1}, std::pair{10, 10}}) {
    std::vector<unsigned short> p = RandomPixels<unsigned short>(std::size_t(w) * h, 3, 4000);
    EXPECT_EQ(app.FilterFor16bit(w, h, p.data(),
                                 L"HDBRQ,XPixelSizeInMm=0.1,YPixelSizeInMm=0.1,ZeroMaskValue=0.3,XZeroMaskRadiusInMm=2,"
                                 L"YZeroMaskRadiusInMm=2,YPXStretch=1,YPXGSRate=1"),
              CQuillonApp::kDone);
  }
}

TEST(BrqHDFilter, ExternalRunExchangesTheWorkFiles) {
  const orvtest::ScopedRegistry registry;
  // The blank in the folder name tests that the path reaches the external program in one piece.
  const fs::path root = orvtest::MakeTempDir("hdext") / "work root";
  // Kept apart from the work root, because the root has to be empty at the end while the recorded
  // files must survive.
  const fs::path record = orvtest::MakeTempDir("hdrecord");
  fs::create_directories(root);
  orvtest::SetRegistryString(HKEY_CURRENT_USER, kHDKey, L"strBrqHDProcessExe",
                             plat::FromUtf8(std::string(ORVELLA_BIN_DIR) + "/brq_test_filter"));
  orvtest::SetRegistryString(HKEY_CURRENT_USER, kHDKey, L"strWorkDirectory", orvtest::W(root) + L"/");
  orvtest::SetRegistryDword(HKEY_LOCAL_MACHINE, kHDKey, L"dwBrqHDUsesExternalExe", 1);
  // Tells the test executable where to leave the copies examined below.
  orvtest::ScopedEnv recordEnv{"ORVELLA_BRQ_TEST_RECORD", record.c_str()};

  // Unequal sides, so a swap of width and height would change the result.
  const int w = 96, h = 80;
  const std::vector<unsigned short> input = RandomPixels<unsigned short>(std::size_t(w) * h, 12, 4000);
  std::vector<unsigned short> ours = input;
  CQuillonApp app;
  ASSERT_EQ(app.FilterFor16bit(w, h, ours.data(),
                               L"HDBRQ,XPixelSizeInMm=0.1,YPixelSizeInMm=0.12,ZeroMaskValue=0.25,"
                               L"XZeroMaskRadiusInMm=4,YZeroMaskRadiusInMm=6,HighLpPerMmMin=2,HighLpPerMmMax=4,"
                               L"HighBoostValue=1.5,HighBoostLpPerMmMin=0.5,HighBoostLpPerMmMax=1.5,YPXStretch=1.25,"
                               L"YPXGSRate=0.7"),
            CQuillonApp::kDone);
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(record)) files.push_back(e.path());
  // Directory iteration has no fixed order; sorting by name makes files[0] the parameter file each
  // time.
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 2u);
  // One number per line in short decimal form. The values were parsed as floats, so plain
  // nine-digit output would show 0.1 as 0.100000001.
  EXPECT_EQ(orvtest::ReadFile(files[0]), "0.1\n0.12\n0.25\n4\n6\n2\n4\n1.5\n0.5\n1.5\n1.25\n0.7\n");
  // The run has to clear its work files away again.
  EXPECT_TRUE(fs::is_empty(root));

  // The test executable reads the 12 numbers as the enhancement's first 12 and runs it: the
  // image read back is its result, then stretched.
  CBrqFilterParams p;
  const float numbers[12] = {0.1f, 0.12f, 0.25f, 4, 6, 2, 4, 1.5f, 0.5f, 1.5f, 1.25f, 0.7f};
  // kNumbers is a table of pointers to members, so position alone decides which field a number
  // lands in. Reordering its first 12 entries would break the match with the parameter file.
  for (int i = 0; i < 12; ++i) p.*CBrqFilterParams::kNumbers[i] = numbers[i];
  CArray2D<float> expected(0, w - 1, 0, h - 1);
  for (long long i = 0; i < expected.m_llCount; ++i) expected.m_ptData[i] = input[std::size_t(i)];
  ApplyBrqFrequencyFilter(p, expected, std::string());
  CQuillonApp::StretchToBlockMeanRange(16, expected);
  CArray2D<unsigned short> expected16;
  // Uses the array's own conversion to 16 bits.
  expected16 = expected;
  EXPECT_EQ(std::memcmp(ours.data(), expected16.m_ptData, ours.size() * 2), 0);
  // Rules out a run that left the input untouched.
  EXPECT_NE(ours, input);
}

}  // namespace
