// Sharpening, emboss, shadow, median and edge emphasis: the small images whose results are known,
// and random 8- and 16-bit images of odd sizes against scipy.ndimage (the border untouched).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "filters/MedianFilter.h"
#include "filters/QuillonApp.h"
#include "filters/tests/FilterTestTools.h"

namespace {

using namespace filtertest;

template <class T>
CArray2D<T> ArrayOf(int width, int height, const std::vector<T>& values) {
  CArray2D<T> a(0, width - 1, 0, height - 1);
  std::copy(values.begin(), values.end(), a.m_ptData);
  return a;
}

template <class T>
std::vector<T> Elements(const CArray2D<T>& a) {
  return std::vector<T>(a.m_ptData, a.m_ptData + a.m_llCount);
}

TEST(SpatialFilter, KnownThreeByThreeResults) {
  using V = std::vector<unsigned char>;
  // Upper right 100, centre 100, lower left 60.
  const V relief = {0, 0, 100, 0, 100, 0, 60, 0, 0};
  V image = relief;
  CQuillonApp::Emboss(3, 3, 8, image.data());
  EXPECT_EQ(image, (V{0, 0, 100, 0, 167, 0, 60, 0, 0}));
  image = relief;
  CQuillonApp::Shadow(3, 3, 8, image.data());
  EXPECT_EQ(image, (V{0, 0, 100, 0, 180, 0, 60, 0, 0}));
  const V tens = {10, 10, 10, 10, 100, 10, 10, 10, 10};
  for (int level : {3, 4}) {
    image = tens;
    CQuillonApp::RapidSharp(3, 3, 8, image.data(), level);
    EXPECT_EQ(image[4], level == 3 ? 180 : 100) << "level " << level;  // 4 exceeds the 3-pixel width
  }
  for (int level : {0, 1, 2, -5}) {
    image = tens;
    CQuillonApp::RapidSharp(3, 3, 8, image.data(), level);
    EXPECT_EQ(image, tens) << "level " << level;
  }

  // Clamping at both ends, and the 16-bit offset.
  image = {0, 0, 255, 0, 9, 0, 0, 0, 0};
  CQuillonApp::Emboss(3, 3, 8, image.data());
  EXPECT_EQ(image[4], 255);
  image = {0, 0, 0, 0, 100, 0, 200, 0, 0};
  CQuillonApp::Shadow(3, 3, 8, image.data());
  EXPECT_EQ(image[4], 0);
  std::vector<unsigned short> flat(9, 1000);
  CQuillonApp::Emboss(3, 3, 16, flat.data());
  EXPECT_EQ(flat[4], 32767);
  EXPECT_EQ(flat[0], 1000);

  // Images under 3 pixels wide or high stay as they are.
  V thin = {1, 200, 3, 4, 5, 6};
  CQuillonApp::Emboss(2, 3, 8, thin.data());
  CQuillonApp::Shadow(3, 2, 8, thin.data());
  EXPECT_EQ(thin, (V{1, 200, 3, 4, 5, 6}));
}

TEST(SpatialFilter, UniformImages) {
  std::vector<unsigned char> image(7 * 5, 40);
  CQuillonApp::Shadow(7, 5, 8, image.data());
  CQuillonApp::RapidSharp(7, 5, 8, image.data(), 5);
  EXPECT_EQ(image, std::vector<unsigned char>(35, 40));
  CQuillonApp::Emboss(7, 5, 8, image.data());
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      EXPECT_EQ(image[y * 7 + x], (x == 0 || y == 0 || x == 6 || y == 4) ? 40 : 127) << x << "," << y;
}

TEST(SpatialFilter, MedianSmallImages) {
  using V = std::vector<unsigned short>;
  // 3 x 3: only the centre, to the median of all nine.
  CArray2D<unsigned short> a = ArrayOf<unsigned short>(3, 3, V{9, 1, 8, 2, 7, 3, 6, 4, 5});
  MedianFilter(a, 1);
  EXPECT_EQ(Elements(a), (V{9, 1, 8, 2, 5, 3, 6, 4, 5}));
  // Salt in a flat area goes; a straight edge stays.
  V salt(25, 10);
  salt[12] = 60000;
  a = ArrayOf<unsigned short>(5, 5, salt);
  MedianFilter(a, 1);
  EXPECT_EQ(Elements(a), V(25, 10));
  V edge(30);
  for (int i = 0; i < 30; ++i) edge[i] = (i % 6) < 3 ? 5 : 900;
  a = ArrayOf<unsigned short>(6, 5, edge);
  MedianFilter(a, 1);
  EXPECT_EQ(Elements(a), edge);
  // Radius 2 on 5 x 5: only the centre, with the 13th smallest of the 25.
  V values(25);
  for (int i = 0; i < 25; ++i) values[i] = static_cast<unsigned short>((i * 7) % 25 + 100);
  a = ArrayOf<unsigned short>(5, 5, values);
  MedianFilter(a, 2);
  V expected = values;
  expected[12] = 112;
  EXPECT_EQ(Elements(a), expected);
  // Radius 0 and images smaller than the window change nothing; other index ranges work alike.
  a = ArrayOf<unsigned short>(5, 5, values);
  MedianFilter(a, 0);
  MedianFilter(a, 3);
  EXPECT_EQ(Elements(a), values);
  CArray2D<unsigned char> shifted(-4, -2, 10, 12);
  const std::vector<unsigned char> nine = {9, 1, 8, 2, 7, 3, 6, 4, 5};
  std::copy(nine.begin(), nine.end(), shifted.m_ptData);
  MedianFilter(shifted, 1);
  EXPECT_EQ(shifted(-3, 11), 5);
}

TEST(SpatialFilter, EdgeEmphasisAndStretch) {
  CArray2D<unsigned char> nines = ArrayOf<unsigned char>(5, 5, std::vector<unsigned char>(25, 9));
  CQuillonApp::EdgeEmphasis(8, nines);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(nines(x, y), (x == 0 || y == 0 || x == 4 || y == 4) ? 159 : 70) << x << "," << y;
  for (int bits : {8, 16}) {
    CArray2D<unsigned short> zeros(0, 3, 0, 2);
    CQuillonApp::EdgeEmphasis(bits, zeros);
    EXPECT_EQ(Elements(zeros), std::vector<unsigned short>(12, bits == 8 ? 127 : 32767));
  }
  // Too thin for a gradient: the stretch alone.
  CArray2D<unsigned char> column = ArrayOf<unsigned char>(1, 4, {0, 0, 6, 6});
  CQuillonApp::EdgeEmphasis(8, column);
  EXPECT_EQ(Elements(column), (std::vector<unsigned char>{85, 85, 170, 170}));

  struct Case {
    std::vector<float> in;
    int bits;
    std::vector<float> out;
  };
  const float nan = std::nanf("");
  const Case kCases[] = {
      {{0, 0, 6, 6}, 8, {85, 85, 170, 170}},
      {{0, 0, 6, 6}, 16, {21845, 21845, 43690, 43690}},
      {{3, 3, 3}, 8, {127.5f, 127.5f, 127.5f}},
      {{3, 3, 3}, 16, {32767.5f, 32767.5f, 32767.5f}},
  };
  for (const Case& c : kCases) {
    CArray2D<float> a = ArrayOf<float>(static_cast<int>(c.in.size()), 1, c.in);
    CQuillonApp::StretchToThreeSigma(c.bits, a);
    for (std::size_t i = 0; i < c.in.size(); ++i) EXPECT_NEAR(a.m_ptData[i], c.out[i], 1e-3) << c.bits << " " << i;
  }
  // An outlier beyond three sigma is clamped to the top.
  std::vector<float> spike(20, 0.0f);
  spike[19] = 100;
  CArray2D<float> clamped = ArrayOf<float>(20, 1, spike);
  CQuillonApp::StretchToThreeSigma(8, clamped);
  EXPECT_EQ(clamped(19, 0), 255.0f);
  EXPECT_NEAR(clamped(0, 0), 117.75f, 0.01f);
  // One to nine: the middle comes out just below 127.5 from the two single-precision passes.
  std::vector<float> ramp = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  CArray2D<float> a = ArrayOf<float>(3, 3, ramp);
  CQuillonApp::StretchToThreeSigma(8, a);
  EXPECT_FLOAT_EQ(a(1, 1), 127.49998f);
  EXPECT_LT(a(1, 1), 127.5f);
  // A NaN stays NaN, counts in the centre and not in sigma: 0, 0, 6, 6, NaN has centre 12 / 5.
  a = ArrayOf<float>(5, 1, {0, 0, 6, 6, nan});
  CQuillonApp::StretchToThreeSigma(8, a);
  EXPECT_TRUE(std::isnan(a(4, 0)));
  const float lo = static_cast<float>(2.4 - 9.0), hi = static_cast<float>(2.4 + 9.0);
  const float scale = 255.0f / (hi - lo);
  EXPECT_FLOAT_EQ(a(0, 0), -lo * scale);
}

// Random images of odd sizes against scipy.ndimage.correlate, an integer box sum and
// scipy.ndimage.median_filter.
template <class T>
void ExpectLikeScipy(int width, int height, unsigned seed, int max) {
  const char* dtype = sizeof(T) == 1 ? "uint8" : "uint16";
  const int bits = sizeof(T) == 1 ? 8 : 16;
  const std::vector<T> input = RandomPixels<T>(static_cast<std::size_t>(width) * height, seed, max);
  const fs::path dir = orvtest::MakeTempDir("spatial");
  WriteRaw(dir / "in.raw", input);
  struct Op {
    const char* name;
    int param;
  };
  const Op kOps[] = {{"emboss", 0}, {"shadow", 0}, {"sharp", 3}, {"sharp", 6}, {"sharp", 9}, {"median", 1},
                     {"median", 2}};
  for (const Op& op : kOps) {
    SCOPED_TRACE(::testing::Message() << dtype << " " << width << " x " << height << " " << op.name << " " << op.param);
    std::string log;
    ASSERT_EQ(Python("spatial_reference.py", Quote(dir / "in.raw") + " " + dtype + " " + std::to_string(height) + " " +
                                                 std::to_string(width) + " " + op.name + " " + std::to_string(op.param) +
                                                 " " + Quote(dir / "out.raw"),
                     &log),
              0)
        << log;
    std::vector<T> image = input;
    const std::string name = op.name;
    if (name == "emboss") {
      CQuillonApp::Emboss(width, height, bits, image.data());
    } else if (name == "shadow") {
      CQuillonApp::Shadow(width, height, bits, image.data());
    } else if (name == "sharp") {
      CQuillonApp::RapidSharp(width, height, bits, image.data(), op.param);
    } else {
      CArray2D<T> a = ArrayOf<T>(width, height, input);
      MedianFilter(a, op.param);
      image = Elements(a);
    }
    const std::vector<T> expected = ReadRaw<T>(dir / "out.raw");
    ASSERT_EQ(expected.size(), image.size());
    std::size_t wrong = 0, first = 0;
    for (std::size_t i = 0; i < image.size(); ++i)
      if (image[i] != expected[i] && wrong++ == 0) first = i;
    EXPECT_EQ(wrong, 0u) << "first at x " << first % width << " y " << first / width << ": "
                         << +image[first] << " instead of " << +expected[first];
  }
}

TEST(SpatialFilter, RandomImagesEqualScipy) {
  ORVTEST_REQUIRE_PYTHON(kScipy);
  ExpectLikeScipy<unsigned char>(31, 17, 1, 255);
  ExpectLikeScipy<unsigned char>(9, 23, 2, 255);
  ExpectLikeScipy<unsigned short>(27, 19, 3, 65535);
  ExpectLikeScipy<unsigned short>(13, 11, 4, 4095);
}

// The largest window the level allows on a 16-bit image of full values: the box sum passes 2^31.
TEST(SpatialFilter, RapidSharpWideSumsOnLargeWindows) {
  const int side = 201;
  std::vector<unsigned short> image(static_cast<std::size_t>(side) * side, 65535);
  image[static_cast<std::size_t>(side / 2) * side + side / 2] = 0;
  CQuillonApp::RapidSharp(side, side, 16, image.data(), side);
  // Centre: 2 x 0 - floor((201^2 - 1) x 65535 / 201^2) = negative, so 0; the sum is 2.6e9.
  EXPECT_EQ(image[static_cast<std::size_t>(side / 2) * side + side / 2], 0);
  EXPECT_EQ(image[0], 65535);
}

}  // namespace
