/*
 * Checks the offscreen target by drawing known colours and reading the pixels back. The
 * parameterized fixture creates a 64 by 32 target for each backing, makes it current and releases
 * it afterwards, so one set of tests holds for both kinds. The remaining tests manage targets
 * themselves to check which thread holds a context and what is refused. Drawing and reading need
 * the target current, so the order of MakeCurrent and ReleaseCurrent calls matters throughout.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "platform/gl/Gl.h"
#include "platform/gl/GlOffscreen.h"

using plat::GlOffscreenTarget;

namespace {

// Software rendering gives the same pixels on every machine.
const bool g_software = [] { return ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0) == 0; }();

using Backing = GlOffscreenTarget::Backing;

class GlOffscreenBackingTest : public ::testing::TestWithParam<Backing> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_software);
    ASSERT_TRUE(m_target.Create(64, 32, GetParam())) << m_target.LastError();
    // A target that used another backing would make the run prove nothing about this one.
    ASSERT_EQ(m_target.UsedBacking(), GetParam());
    ASSERT_TRUE(m_target.MakeCurrent()) << m_target.LastError();
  }
  void TearDown() override { m_target.Release(); }

  // Sized from the target at each call, so it still fits after a Resize.
  std::vector<std::uint32_t> Read(GlOffscreenTarget::PixelOrder order =
                                       GlOffscreenTarget::PixelOrder::Bgra) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(m_target.Width()) *
                                      static_cast<std::size_t>(m_target.Height()));
    EXPECT_TRUE(m_target.ReadPixels(pixels.data(), order)) << m_target.LastError();
    return pixels;
  }

  GlOffscreenTarget m_target;
};

TEST_P(GlOffscreenBackingTest, OffersCompatibilityContextWithDepthAndStencil) {
  GLint red = 0, alpha = 0, depth = 0, stencil = 0;
  glGetIntegerv(GL_RED_BITS, &red);
  glGetIntegerv(GL_ALPHA_BITS, &alpha);
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  glGetIntegerv(GL_STENCIL_BITS, &stencil);
  EXPECT_EQ(red, 8);
  EXPECT_EQ(alpha, 8);
  EXPECT_EQ(depth, 24);
  EXPECT_EQ(stencil, 8);
  // Fixed-function calls of the compatibility profile are accepted.
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glPopMatrix();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_FALSE(m_target.Renderer().empty());
}

TEST_P(GlOffscreenBackingTest, ReadsPixelsInBothByteOrdersWithRowsBottomUp) {
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // Blue in the bottom row only (window row 0).
  glEnable(GL_SCISSOR_TEST);
  // glClear respects the scissor box, so the second clear touches row 0 alone. Its alpha of 0
  // differs from the red's 1, which makes the alpha byte's place visible.
  glScissor(0, 0, 64, 1);
  glClearColor(0.0f, 0.0f, 1.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);

  const std::vector<std::uint32_t> bgra = Read();
  // Bytes B, G, R, A in memory: 0xAARRGGBB as a little-endian word.
  EXPECT_EQ(bgra[0], 0x000000FFu);
  // Rows are 64 wide: indices 0 to 63 are the blue bottom row, 64 begins the red above it.
  EXPECT_EQ(bgra[63], 0x000000FFu);
  EXPECT_EQ(bgra[64], 0xFFFF0000u);
  EXPECT_EQ(bgra.back(), 0xFFFF0000u);
  const std::vector<std::uint32_t> rgba = Read(GlOffscreenTarget::PixelOrder::Rgba);
  // Blue with alpha 0 is stored as bytes 00 00 FF 00, read as the little-endian word 0x00FF0000.
  EXPECT_EQ(rgba[0], 0x00FF0000u);
  EXPECT_EQ(rgba.back(), 0xFF0000FFu);
}

TEST_P(GlOffscreenBackingTest, DrawsDisplayListsQuadricsAndStencilMasks) {
  glViewport(0, 0, 64, 32);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 64, 0, 32, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 0);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

  // The stencil marks the left half; the disk below is drawn only there.
  glEnable(GL_STENCIL_TEST);
  // With GL_ALWAYS and GL_REPLACE the rectangle writes 1 wherever it covers; the closed colour
  // mask keeps it out of the image.
  glStencilFunc(GL_ALWAYS, 1, 0xFF);
  glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glRectd(0, 0, 32, 32);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // From here on drawing passes only where the stencil is 1, and GL_KEEP leaves the marks as they
  // are.
  glStencilFunc(GL_EQUAL, 1, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);

  const GLuint list = glGenLists(1);
  ASSERT_NE(list, 0u);
  GLUquadric* quadric = gluNewQuadric();
  glNewList(list, GL_COMPILE);
  glColor3ub(0, 255, 0);
  gluDisk(quadric, 0.0, 12.0, 32, 1);
  glEndList();
  // The list has recorded the disk's vertices, so the quadric is not needed when the list is
  // called.
  gluDeleteQuadric(quadric);
  // Moves the disk's centre to (32, 16): with radius 12 it spans x from 20 to 44, half of it
  // beyond the stencil's edge at 32.
  glTranslated(32, 16, 0);
  glCallList(list);
  glDeleteLists(list, 1);
  glDisable(GL_STENCIL_TEST);

  const std::vector<std::uint32_t> px = Read();
  auto at = [&](int x, int y) { return px[static_cast<std::size_t>(y) * 64 + x] & 0xFFFFFFu; };
  EXPECT_EQ(at(26, 16), 0x00FF00u);  // inside the disk, left half
  EXPECT_EQ(at(38, 16), 0u);         // inside the disk, masked by the stencil
  EXPECT_EQ(at(2, 2), 0u);           // outside the disk
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(GlOffscreenBackingTest, ResizeKeepsContextAndLists) {
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  // Recorded, not executed: the clear colour turns green only when the list is called after the
  // resize, which shows that its content survived.
  glClearColor(0, 1, 0, 1);
  glEndList();

  ASSERT_TRUE(m_target.Resize(16, 8)) << m_target.LastError();
  EXPECT_TRUE(m_target.IsCurrent());
  EXPECT_EQ(m_target.Width(), 16);
  EXPECT_EQ(m_target.Height(), 8);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 16);
  EXPECT_EQ(viewport[3], 8);
  EXPECT_TRUE(glIsList(list));
  glCallList(list);
  glClear(GL_COLOR_BUFFER_BIT);
  const std::vector<std::uint32_t> px = Read();
  ASSERT_EQ(px.size(), 128u);
  EXPECT_EQ(px[0], 0xFF00FF00u);
  EXPECT_EQ(px[127], 0xFF00FF00u);
  // Resizing to the same size is a no-op.
  EXPECT_TRUE(m_target.Resize(16, 8));
  EXPECT_FALSE(m_target.Resize(0, 8));
  EXPECT_EQ(m_target.Width(), 16);
}

// GoogleTest expands the suite when it is initialized, so fixture tests defined further down run
// with both backings too. The generated names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backings, GlOffscreenBackingTest,
                         ::testing::Values(Backing::Pbuffer, Backing::Framebuffer),
                         [](const auto& info) {
                           return info.param == Backing::Pbuffer ? "Pbuffer" : "Framebuffer";
                         });

TEST(GlOffscreenTest, TwoTargetsKeepTheirOwnPixelsAndThreads) {
  GlOffscreenTarget a, b;
  ASSERT_TRUE(a.Create(4, 4)) << a.LastError();
  ASSERT_TRUE(b.Create(4, 4, Backing::Framebuffer)) << b.LastError();
  EXPECT_FALSE(a.IsCurrent());  // Create leaves the thread's binding as it was
  ASSERT_TRUE(a.MakeCurrent());
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(b.MakeCurrent());
  // A thread has one current context, so binding b has displaced a.
  EXPECT_FALSE(a.IsCurrent());
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  std::uint32_t pixels[16] = {};
  EXPECT_FALSE(a.ReadPixels(pixels));  // not current
  b.ReleaseCurrent();
  EXPECT_FALSE(b.IsCurrent());

  // Another thread may use a target while no other thread has it current.
  std::uint32_t fromThread[16] = {};
  bool ok = false;
  // The worker can take a because b displaced it on this thread. It releases a before ending, and
  // ok and the pixels are read only after the join.
  std::thread worker([&] {
    ok = a.MakeCurrent() && a.ReadPixels(fromThread);
    a.ReleaseCurrent();
  });
  worker.join();
  ASSERT_TRUE(ok) << a.LastError();
  EXPECT_EQ(fromThread[5], 0xFFFF0000u);
  ASSERT_TRUE(b.MakeCurrent());
  // The pixels of b have to outlast its release and the other thread's work.
  ASSERT_TRUE(b.ReadPixels(pixels));
  EXPECT_EQ(pixels[5], 0xFF0000FFu);
  b.Release();
  EXPECT_FALSE(b.IsCreated());
  EXPECT_FALSE(b.MakeCurrent());
}

TEST(GlOffscreenTest, RefusesEmptySizes) {
  GlOffscreenTarget target;
  EXPECT_FALSE(target.Create(0, 10));
  EXPECT_FALSE(target.LastError().empty());
  EXPECT_FALSE(target.IsCreated());
  EXPECT_FALSE(target.Resize(4, 4));
}

// Framebuffers of different sizes on one context keep their own pixels, share the context's
// display lists, survive each other's resizing, and give the target its own buffer back.
TEST_P(GlOffscreenBackingTest, FramebuffersOfOneContextKeepTheirPixelsAndShareLists) {
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  glBegin(GL_QUADS);  // the left half of the viewport
  // The matrices are still the identity, so coordinates run from -1 to 1 across whatever viewport
  // is set; one list fits every buffer size.
  glVertex2f(-1, -1);
  glVertex2f(0, -1);
  glVertex2f(0, 1);
  glVertex2f(-1, 1);
  glEnd();
  glEndList();
  glClearColor(0, 1, 0, 1);  // the target's own buffer: green
  glClear(GL_COLOR_BUFFER_BIT);

  // Both are destroyed at the end of the test body, before TearDown releases the target they were
  // made with.
  plat::GlFramebuffer a(m_target), b(m_target);
  auto paint = [&](plat::GlFramebuffer& fb, int w, int h, float red, float blue) {
    ASSERT_TRUE(fb.Bind(w, h)) << fb.LastError();
    glViewport(0, 0, w, h);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glColor3f(red, 0, blue);
    glCallList(list);
  };
  auto read = [](plat::GlFramebuffer& fb) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(fb.Width()) * fb.Height());
    EXPECT_TRUE(fb.ReadPixels(pixels.data())) << fb.LastError();
    return pixels;
  };
  paint(a, 40, 20, 1, 0);
  paint(b, 8, 6, 0, 1);
  ASSERT_TRUE(a.Bind(40, 20));  // same size: the content stays
  std::vector<std::uint32_t> pa = read(a);
  ASSERT_EQ(pa.size(), 800u);
  // Width 40 puts the quad on columns 0 to 19: column 3 of row 5 is red, column 30 keeps the black
  // clear colour.
  EXPECT_EQ(pa[5 * 40 + 3], 0xFFFF0000u);
  EXPECT_EQ(pa[5 * 40 + 30], 0xFF000000u);
  GLint stencil = 0;
  glGetIntegerv(GL_STENCIL_BITS, &stencil);
  EXPECT_EQ(stencil, 8);
  ASSERT_TRUE(b.Bind(8, 6));
  std::vector<std::uint32_t> pb = read(b);
  ASSERT_EQ(pb.size(), 48u);
  EXPECT_EQ(pb[2 * 8 + 1], 0xFF0000FFu);
  EXPECT_EQ(pb[2 * 8 + 6], 0xFF000000u);

  paint(b, 16, 4, 0, 1);  // a new size of b leaves a alone
  EXPECT_EQ(b.Width(), 16);
  ASSERT_TRUE(a.Bind(40, 20));
  EXPECT_EQ(read(a), pa);
  a.Unbind();
  std::vector<std::uint32_t> own = Read();
  EXPECT_EQ(own[0], 0xFF00FF00u);
  EXPECT_EQ(m_target.Width(), 64);

  EXPECT_FALSE(a.Bind(0, 4));
  EXPECT_FALSE(a.LastError().empty());
  m_target.ReleaseCurrent();
  EXPECT_FALSE(a.Bind(4, 4));  // the context must be current
  // Makes the context current again for the end of the test, where a and b are destroyed.
  ASSERT_TRUE(m_target.MakeCurrent());
}

}  // namespace
