// The stencil helpers: outline and dilation of byte masks against scipy.ndimage, and the
// write-back, read-back and fill passes on Mesa's off-screen stencil buffer.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/GeometricObject.h"
#include "platform/gl/Gl.h"
#include "platform/gl/GlOffscreen.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"

namespace {

// Builds a w x h mask whose listed pixels hold 1. Every (x, y) must lie inside the image, and the
// expected results below rely on the remaining pixels starting at 0.
CStencilImage Mask(int w, int h, const std::vector<std::pair<int, int>>& set) {
  CStencilImage m(w, h);
  for (const auto& [x, y] : set) m.At(x, y) = 1;
  return m;
}

// Lists the nonzero pixels row by row, left to right, so an expected list must stand in that
// order. Only set or unset counts here: a pixel of 7 and a pixel of 1 give the same entry.
std::vector<std::pair<int, int>> SetPixels(const CStencilImage& m) {
  std::vector<std::pair<int, int>> out;
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x)
      if (m.At(x, y)) out.emplace_back(x, y);
  return out;
}

TEST(StencilMasks, OutlineAndDilationOfSmallFixtures) {
  // A full 3 x 3 block inside a 5 x 5 image: the eight pixels around the centre.
  CStencilImage outline;
  // Only the centre (2, 2) has no unset neighbour, so it is the one pixel that drops out.
  COpenGLStencilUtil::ExtractOutline(
      Mask(5, 5, {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}}), outline);
  EXPECT_EQ(SetPixels(outline), (std::vector<std::pair<int, int>>{
                                    {1, 1}, {2, 1}, {3, 1}, {1, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}}));
  // A single set pixel is its own outline; pixels outside the image are no unset neighbours.
  COpenGLStencilUtil::ExtractOutline(Mask(4, 3, {{2, 1}}), outline);
  EXPECT_EQ(SetPixels(outline), (std::vector<std::pair<int, int>>{{2, 1}}));
  CStencilImage full(3, 2);
  // Six pixels of 7 fill the 3 x 2 image. With no unset pixel inside the image, nothing is
  // outline, even along the edges.
  full.pixels.assign(6, 7);
  COpenGLStencilUtil::ExtractOutline(full, outline);
  // The same outline object held a 4 x 3 result before, so these sizes show that the call sets
  // them anew.
  EXPECT_EQ(outline.width, 3);
  EXPECT_EQ(outline.height, 2);
  EXPECT_TRUE(SetPixels(outline).empty());

  // Radius 1 grows a centre pixel of 5 x 5 into the 3 x 3 block around it.
  CStencilImage d = Mask(5, 5, {{2, 2}});
  // The mask is both input and output, so the pixels grown are read from d itself.
  COpenGLStencilUtil::DilateMask(d, 1);
  EXPECT_EQ(SetPixels(d), (std::vector<std::pair<int, int>>{
                              {1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}}));
  // The border band keeps its values: a corner pixel neither grows nor is lost.
  d = Mask(5, 5, {{0, 0}});
  // Of the neighbours of (0, 0) only (1, 1) lies off the border. (1, 0) and (0, 1) are border
  // pixels and stay 0.
  COpenGLStencilUtil::DilateMask(d, 1);
  EXPECT_EQ(SetPixels(d), (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}}));

  CStencilImage target = Mask(3, 1, {{0, 0}, {1, 0}, {2, 0}});
  // Clears in the target what is set in the second mask: of pixels 0, 1 and 2 only pixel 1 goes.
  COpenGLStencilUtil::SubtractMask(3, 1, target, Mask(3, 1, {{1, 0}}));
  EXPECT_EQ(SetPixels(target), (std::vector<std::pair<int, int>>{{0, 0}, {2, 0}}));
}

TEST(StencilMasks, EqualScipyOnRandomMasks) {
  ORVTEST_REQUIRE_PYTHON("numpy, scipy.ndimage");
  const auto dir = orvtest::MakeTempDir("stencil");
  // The fixed seed repeats the same masks on each run. One generator serves all cases in turn, so
  // a case put in the middle changes the masks of those after it.
  std::mt19937 random(63);
  // The last rows are tight: in 5 x 5 with radius 2 only the centre has two pixels on every side,
  // and in 6 x 4 with radius 2 or 1 x 7 with radius 1 no pixel has its full radius.
  const struct {
    int w, h, radius;
    double density;
  } cases[] = {{17, 11, 1, 0.5}, {40, 33, 2, 0.1}, {64, 48, 3, 0.02}, {9, 23, 1, 0.9},
               {5, 5, 2, 0.3},   {6, 4, 2, 0.5},   {1, 7, 1, 0.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ", radius " << c.radius);
    CStencilImage mask(c.w, c.h);
    std::bernoulli_distribution set(c.density);
    std::uniform_int_distribution<int> value(1, 255);
    // Set pixels get values from 1 to 255, so the byte comparisons below also check which value a
    // result pixel holds, not just whether it is set.
    for (auto& p : mask.pixels) p = set(random) ? static_cast<std::uint8_t>(value(random)) : 0;
    const std::string in = (dir / "mask.raw").string(), outlinePath = (dir / "outline.raw").string(),
                      dilatedPath = (dir / "dilated.raw").string();
    {
      std::FILE* f = std::fopen(in.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(mask.pixels.data(), 1, mask.pixels.size(), f);
      // Closing flushes the buffered bytes, which must be on disk before the script opens the
      // file.
      std::fclose(f);
    }
    // The raw file is bare pixels without a size, so width and height go on the command line with
    // the radius.
    std::ostringstream command;
    command << orvtest::kPython << ' ' << orvtest::Script("stencil_reference.py") << ' ' << c.w << ' '
            << c.h << ' ' << c.radius << ' ' << orvtest::Quote(in) << ' '
            << orvtest::Quote(outlinePath) << ' ' << orvtest::Quote(dilatedPath);
    ASSERT_EQ(orvtest::RunCommand(command.str()), 0) << command.str();
    const std::string refOutline = orvtest::ReadFile(outlinePath);
    const std::string refDilated = orvtest::ReadFile(dilatedPath);

    CStencilImage outline;
    COpenGLStencilUtil::ExtractOutline(mask, outline);
    EXPECT_EQ(std::string(outline.pixels.begin(), outline.pixels.end()), refOutline);
    // DilateMask overwrites its argument, so it works on a copy.
    CStencilImage dilated = mask;
    COpenGLStencilUtil::DilateMask(dilated, c.radius);
    EXPECT_EQ(std::string(dilated.pixels.begin(), dilated.pixels.end()), refDilated);
  }
}

class StencilPassTest : public ::testing::Test {
 protected:
  static constexpr int kW = 24, kH = 16;
  // The software setting comes before Create because Mesa reads it while the context is made. Its
  // last argument 0 keeps a value the environment already has. A failed ASSERT here skips the test
  // body, but TearDown still runs.
  void SetUp() override {
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    ASSERT_TRUE(m_target.Create(kW, kH)) << m_target.LastError();
    ASSERT_TRUE(m_target.MakeCurrent());
    glViewport(0, 0, kW, kH);
    glClearColor(0, 0, 0, 0);
    // This clear value stays in force, so the later glClear in the test also resets the stencil to
    // 0.
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
  void TearDown() override { m_target.Release(); }

  plat::GlOffscreenTarget m_target;
};

TEST_F(StencilPassTest, WrittenMaskReadsBackAndFillsOnlyItsPixels) {
  CStencilImage mask(kW, kH);
  std::mt19937 random(7);
  std::bernoulli_distribution set(0.3);
  std::uniform_int_distribution<int> value(1, 255);
  for (auto& p : mask.pixels) p = set(random) ? static_cast<std::uint8_t>(value(random)) : 0;
  // Matrices and attributes the passes must leave as they were.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // A shift of 3 tells this matrix from the identity, so a pass that resets the matrix without
  // restoring it is noticed.
  glTranslated(3, 0, 0);
  glEnable(GL_DEPTH_TEST);

  // Stencil-index pixels land in the stencil as they are.
  COpenGLStencilUtil::WriteStencilImage(kW, kH, mask, 1);
  CStencilImage back;
  COpenGLStencilUtil::ReadStencilImage(kW, kH, back);
  EXPECT_EQ(back.width, kW);
  EXPECT_EQ(back.height, kH);
  EXPECT_EQ(back.pixels, mask.pixels);

  COpenGLStencilUtil::FillStencilArea(0x80FF0000u);  // blue at half alpha
  // One 32-bit word per pixel, in the same order as mask.pixels, so index i means the same pixel
  // in both.
  std::vector<std::uint32_t> pixels(kW * kH);
  ASSERT_TRUE(m_target.ReadPixels(pixels.data(), plat::GlOffscreenTarget::PixelOrder::Rgba));
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // In RGBA byte order blue is the third byte, bits 16 to 23 on a little-endian machine. Full
    // blue at alpha 0x80 over black gives 255 x 128 / 255 = 128, with 1 allowed for rounding.
    const unsigned blue = (pixels[i] >> 16) & 0xFF;
    if (mask.pixels[i])
      EXPECT_NEAR(blue, 128u, 1u) << "pixel " << i;
    else
      EXPECT_EQ(pixels[i] & 0xFFFFFFu, 0u) << "pixel " << i;
  }

  GLdouble m[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, m);
  // The matrix is stored by columns, so element 12 is the x shift set above.
  EXPECT_EQ(m[12], 3.0);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], kW);

  // The masked drawing writes its mask without marking and draws only through it.
  glClear(GL_STENCIL_BUFFER_BIT | GL_COLOR_BUFFER_BIT);
  // The stencil was just cleared, so a match below comes from this call and not from the first
  // write.
  COpenGLStencilUtil::WriteStencilImage(kW, kH, mask, false, 0);
  COpenGLStencilUtil::ReadStencilImage(kW, kH, back);
  EXPECT_EQ(back.pixels, mask.pixels);
}

}  // namespace
