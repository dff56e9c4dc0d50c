// Transform objects on centred complex images: size checks, the quadrant swap, re-indexing, the
// Hann window, and transforms against numpy.fft with the closure row and column.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "FilterTestTools.h"
#include "filters/Fft2DObjects.h"
#include "filters/FftWindow.h"
#include "platform/text/NumberText.h"

namespace {

using namespace filtertest;

// A random complex image in the transform layout of W x H.
CArray2D<ComplexF> RandomLayout(int w, int h, unsigned seed) {
  // Both ends are inclusive, so an even size gets one closure column or row more than its name
  // says: 8 x 4 gives -4 .. 4 by -2 .. 2, which is 9 x 5 = 45 elements. A size of 1 gives 0 .. 0
  // and has no closure.
  CArray2D<ComplexF> image(-(w / 2), w / 2, -(h / 2), h / 2);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  // The closure gets random values of its own, so it differs from the first row and column until a
  // transform writes it.
  for (long long i = 0; i < image.m_llCount; ++i) image.m_ptData[i] = ComplexF(dist(rng), dist(rng));
  return image;
}

// Only a std::string thrown by value is caught. An exception of another type passes through and
// fails the calling test. The fixed text for the quiet case lets accepted and refused sizes share
// one comparison.
std::string ThrownText(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::string& text) {
    return text;
  }
  return "(nothing thrown)";
}

TEST(FftObjects, SizeChecks) {
  struct Case {
    int w, h;
    bool accepted;
  };
  for (const Case& c : {Case{1, 1, true}, Case{2, 8, true}, Case{1, 4, true}, Case{0, 4, false},
                        Case{4, 0, false}, Case{3, 4, false}, Case{-2, 4, false}}) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    const std::string text = ThrownText([&] { CFft2D<float> f(c.w, c.h, 1.0f, 1.0f, 0); });
    EXPECT_EQ(text, c.accepted ? "(nothing thrown)" : "CFft2D::CFft2D : data count error!");
  }
  // Unlike CFft2D above, this class takes 7 x 5 and even 0 x 0; only a negative size is refused.
  for (const Case& c : {Case{0, 0, true}, Case{7, 5, true}, Case{-1, 5, false}, Case{5, -1, false}}) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    const std::string text = ThrownText([&] { CDft2D<float> f(c.w, c.h, 1.0f, 1.0f, 0); });
    EXPECT_EQ(text, c.accepted ? "(nothing thrown)" : "CDft2D::CDft2D : data count error!");
  }
  const CDft2D<float> dft(7, 5, 2.0f, 0.5f, 1);
  EXPECT_NE(dft.m_pSpec, nullptr);
  // The scale is the product of the two steps, 2.0 x 0.5, which is exactly 1 in float, so no
  // tolerance is needed.
  EXPECT_EQ(dft.m_fScale, 1.0f);
  // An image that is not the object's layout is refused before anything is touched.
  CArray2D<ComplexF> wrong = RandomLayout(8, 4, 1);
  // Transform works in place, so the refusal can only be checked against a copy taken first. The
  // object is 8 x 8 while the image has the 8 x 4 layout.
  const CArray2D<ComplexF> before(wrong);
  EXPECT_NE(ThrownText([&] { CFft2D<float>(8, 8, 1.0f, 1.0f, 0).Transform(wrong); }), "(nothing thrown)");
  EXPECT_EQ(std::memcmp(wrong.m_ptData, before.m_ptData, sizeof(ComplexF) * before.m_llCount), 0);
}

TEST(FftObjects, CentreOriginSwapAndWindow) {
  CArray2D<float> a(3, 7, 10, 13);  // 5 x 4
  a(5, 12) = 42.0f;
  // Only the bounds move, by the start plus half the size: x by 3 + 5 / 2 = 5 and y by 10 + 4 / 2
  // = 12. The marked element (5, 12) therefore ends at (0, 0), and the even height leaves -2 .. 1.
  CentreOrigin(a);
  EXPECT_EQ(a.m_iXMin, -2);
  EXPECT_EQ(a.m_iXMax, 2);
  EXPECT_EQ(a.m_iYMin, -2);
  EXPECT_EQ(a.m_iYMax, 1);
  EXPECT_EQ(a(0, 0), 42.0f);

  for (const auto& [w, h] : {std::pair{8, 4}, std::pair{16, 1}, std::pair{1, 8}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    CArray2D<ComplexF> image = RandomLayout(w, h, 7);
    const CArray2D<ComplexF> original(image);
    CFft2D<float>::SwapQuadrants(image);
    EXPECT_EQ(image(-(w / 2), -(h / 2)), original(0, 0));  // the centre moves to the block's start
    // A second swap undoes the first. The comparison covers the whole array, so the closure has to
    // come back too.
    CFft2D<float>::SwapQuadrants(image);
    EXPECT_EQ(std::memcmp(image.m_ptData, original.m_ptData, sizeof(ComplexF) * image.m_llCount), 0);
  }

  CFftWindow2D<float> window;
  window.Create(-4, 4, -4, 4, 0);
  for (int i = -4; i <= 4; ++i)
    for (int edge : {-4, 4}) {
      EXPECT_EQ(window(i, edge), 0.0f);
      EXPECT_EQ(window(edge, i), 0.0f);
    }
  EXPECT_FLOAT_EQ(window(0, 0), 1.0f);
  // Halfway to the edge the Hann value is 0.5 (1 + cos(pi / 2)) = 0.5, and the window holds its
  // square root, about 0.707.
  EXPECT_FLOAT_EQ(window(2, 0), std::sqrt(0.5f));
  EXPECT_FLOAT_EQ(window(-2, 0), std::sqrt(0.5f));
  window.Create(-4, 4, -4, 4, 3);  // no such 2D window
  // The centre was 1 after the first Create, so a zero here also shows that the old values do not
  // survive.
  EXPECT_EQ(window(0, 0), 0.0f);
}

TEST(FftObjects, ScaleOfExactlyOneIsNotApplied) {
  // A scale of 1 + 1 ulp multiplies every element, the closure included; 1 multiplies nothing.
  const float nextUp = std::nextafter(1.0f, 2.0f);
  CArray2D<ComplexF> image(0, 0, 0, 0);
  image(0, 0) = ComplexF(3.0f, -3.0f);  // 3 x nextUp rounds to the next float above 3
  const ComplexF start = image(0, 0);
  // A single element is its own transform, so a change of the value can come only from the scale.
  CFft2D<float>(1, 1, 1.0f, 1.0f, 0).Transform(image);
  EXPECT_EQ(image(0, 0), start);
  CFft2D<float>(1, 1, nextUp, 1.0f, 0).Transform(image);
  EXPECT_NE(image(0, 0), start);
}

TEST(FftObjects, TransformsEqualNumpyAndRoundTrip) {
  ORVTEST_REQUIRE_PYTHON(kNumpy);
  const fs::path dir = orvtest::MakeTempDir("fft2d");
  for (const auto& [w, h] : {std::pair{16, 8}, std::pair{64, 32}, std::pair{1, 4}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    const float dx = 0.2f, dy = 0.3f;
    CArray2D<ComplexF> image = RandomLayout(w, h, static_cast<unsigned>(w * h));
    const CArray2D<ComplexF> original(image);
    std::vector<ComplexF> block;
    // The upper limit (h + 1) / 2 leaves out the closure of even sizes and still keeps the one row
    // of size 1: 8 gives -4 .. 3 and 1 gives 0 .. 0. With h / 2 the size 1 would give an empty
    // block.
    for (int y = -(h / 2); y < (h + 1) / 2; ++y)
      for (int x = -(w / 2); x < (w + 1) / 2; ++x) block.push_back(image(x, y));
    WriteRaw(dir / "in.raw", block);

    CFft2D<float>(w, h, dx, dy, 0).Transform(image);
    // Height goes before width, as the block is stored row by row. Nine significant digits are
    // enough to carry the float product dx * dy over without loss.
    ASSERT_EQ(Python("fft_reference.py", Quote(dir / "in.raw") + " " + std::to_string(h) + " " + std::to_string(w) +
                                            " " + plat::FormatText("%.9g", double(dx * dy)) + " forward " +
                                            Quote(dir / "out.raw")),
              0);
    const std::vector<ComplexF> expected = ReadRaw<ComplexF>(dir / "out.raw");
    ASSERT_EQ(expected.size(), block.size());
    // The error of an FFT follows the largest outputs, so the tolerance is relative to the peak; a
    // limit relative to each element would fail on the small ones.
    double peak = 0;
    for (const ComplexF& e : expected) peak = std::max(peak, double(std::abs(e)));
    std::size_t k = 0;
    for (int y = -(h / 2); y < (h + 1) / 2; ++y)
      for (int x = -(w / 2); x < (w + 1) / 2; ++x, ++k)
        ASSERT_LT(std::abs(image(x, y) - expected[k]), 1e-5 * peak) << x << ", " << y;
    // The closure column and row repeat the first ones.
    for (int y = image.m_iYMin; y <= image.m_iYMax; ++y) EXPECT_EQ(image(image.m_iXMax, y), image(image.m_iXMin, y));
    for (int x = image.m_iXMin; x <= image.m_iXMax; ++x) EXPECT_EQ(image(x, image.m_iYMax), image(x, image.m_iYMin));

    // The two scales multiply to 1 / (w h), which cancels the factor w h left by an unscaled
    // forward and inverse pair. For 16 x 8: 0.06 / (3.2 x 2.4) = 1 / 128.
    CFft2D<float>(w, h, 1.0f / dx / float(w), 1.0f / dy / float(h), 1).Transform(image);
    for (int y = -(h / 2); y < (h + 1) / 2; ++y)
      for (int x = -(w / 2); x < (w + 1) / 2; ++x) ASSERT_LT(std::abs(image(x, y) - original(x, y)), 1e-5f);
  }
}

}  // namespace
