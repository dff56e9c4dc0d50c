// The engine's off-screen target: sizes and its pixel memory, the pixels it reads back, and text
// through character lists. OpenGL runs in a forked child, so no driver thread meets the parent.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "foundation/SmartLog.h"
#include "platform/gl/Gl.h"
#include "platform/testsupport/ChildProcess.h"
#include "platform/testsupport/TestSupport.h"
#include "rendering/render/OpenGLDib.h"

namespace {


// Pixel (x, y) of BGRA memory, y counted from the bottom row, as the bytes B, G, R, A.
std::uint32_t OglDibPixel(const unsigned char* pixels, int width, int x, int y) {
  const unsigned char* p = pixels + 4 * (static_cast<std::size_t>(y) * width + x);
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

TEST(OpenGLDib, SizesKeepOrReplaceThePixelMemory) {
  orvtest::InChild([] {
    COpenGLDib dib;
    EXPECT_FALSE(dib.Resize(4, 4));  // nothing created yet
    EXPECT_EQ(dib.PixelMemory(), nullptr);
    ASSERT_TRUE(dib.Create()) << dib.Target().LastError();
    EXPECT_EQ(dib.Width(), 1);
    EXPECT_EQ(dib.Height(), 1);
    ASSERT_NE(dib.PixelMemory(), nullptr);

    ASSERT_TRUE(dib.Resize(8, 4));
    unsigned char* memory = dib.PixelMemory();
    ASSERT_TRUE(dib.Resize(8, 4));
    EXPECT_EQ(dib.PixelMemory(), memory) << "the same size keeps the memory";
    // A refused size keeps buffer, memory and size.
    EXPECT_FALSE(dib.Resize(0, 4));
    EXPECT_EQ(dib.PixelMemory(), memory);
    EXPECT_EQ(dib.Width(), 8);

    ASSERT_TRUE(dib.Resize(3, 5));
    ASSERT_TRUE(dib.MakeCurrent());
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const unsigned char* pixels = dib.Pixels();
    ASSERT_NE(pixels, nullptr);
    // Every pixel of the new size is read (the last one included).
    EXPECT_EQ(OglDibPixel(pixels, 3, 2, 4), 0xFF0000FFu);

    dib.Release();
    EXPECT_FALSE(dib.IsCreated());
    EXPECT_EQ(dib.PixelMemory(), nullptr);
    EXPECT_EQ(dib.Width(), 0);
    EXPECT_FALSE(dib.Resize(8, 4));
    dib.Release();  // twice is harmless
    ASSERT_TRUE(dib.Create());
    EXPECT_EQ(dib.Width(), 1);
  });
}

TEST(OpenGLDib, PixelsComeBackBottomUpAsBgraWithOpaqueAlpha) {
  orvtest::InChild([] {
    COpenGLDib dib;
    ASSERT_TRUE(dib.Create());
    ASSERT_TRUE(dib.Resize(5, 3));
    EXPECT_EQ(dib.Pixels(), nullptr) << "not current: nothing read";
    ASSERT_TRUE(dib.MakeCurrent());
    // Red 0x40, green 0x80, blue 0xC0 with alpha 0 everywhere; the bottom row and the left
    // column white.
    glClearColor(0x40 / 255.0f, 0x80 / 255.0f, 0xC0 / 255.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
    glScissor(0, 0, 5, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, 0, 1, 3);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    const unsigned char* pixels = dib.Pixels();
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels, dib.PixelMemory());
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        const std::uint32_t want = (y == 0 || x == 0) ? 0xFFFFFFFFu : 0xC08040FFu;
        EXPECT_EQ(OglDibPixel(pixels, 5, x, y), want) << x << ", " << y;
      }
    dib.ReleaseCurrent();
  });
}

// Each byte of the text calls list base + byte, bytes above 127 included; base 0 or an empty text
// only logs.
TEST(OpenGLDib, PrintTextCallsOneListPerByteOrOnlyLogs) {
  orvtest::InChild([] {
    if (CSmartLog_::GetChannelCount() == 0)
      CSmartLog_::GetiLogFileAccessKey((orvtest::MakeTempDir("log") / "Dib").wstring(), "", L"_%Y%m%d", false,
                                       false, false);
    ASSERT_GT(CSmartLog_::GetChannelCount(), 0);
    COpenGLDib dib;
    dib.m_iLogChannel = 0;
    ASSERT_TRUE(dib.Create());
    ASSERT_TRUE(dib.Resize(4, 2));
    ASSERT_TRUE(dib.MakeCurrent());
    const GLuint base = glGenLists(256);
    ASSERT_NE(base, 0u);
    // 'A' fills the left half red, 0xC8 the right half green; the other lists draw nothing.
    glNewList(base + 'A', GL_COMPILE);
    glColor3f(1, 0, 0);
    glRectd(-1, -1, 0, 1);
    glEndList();
    glNewList(base + 0xC8, GL_COMPILE);
    glColor3f(0, 1, 0);
    glRectd(0, -1, 1, 1);
    glEndList();
    auto print = [&](unsigned listBase, const std::string& text) {
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      dib.PrintText(listBase, text);
      const unsigned char* pixels = dib.Pixels();
      return std::make_pair(OglDibPixel(pixels, 4, 0, 1), OglDibPixel(pixels, 4, 3, 0));
    };
    EXPECT_EQ(print(base, "A\xC8"), std::make_pair(0x0000FFFFu, 0x00FF00FFu));
    EXPECT_EQ(print(base, "\xC8"), std::make_pair(0x000000FFu, 0x00FF00FFu));
    EXPECT_EQ(print(0, "A\xC8"), std::make_pair(0x000000FFu, 0x000000FFu));
    EXPECT_EQ(print(base, ""), std::make_pair(0x000000FFu, 0x000000FFu));
    glDeleteLists(base, 256);
    dib.ReleaseCurrent();

    const std::string log = orvtest::ReadFile(std::filesystem::path(CSmartLog_::GetFilePath(0)));
    EXPECT_NE(log.find("COpenGLDib::PrintText(uiDisplayListIdBase = 0, rstrString = A"), std::string::npos);
    std::size_t cannot = 0;
    for (std::size_t at = log.find("Can do nothing."); at != std::string::npos; at = log.find("Can do nothing.", at + 1))
      ++cannot;
    EXPECT_EQ(cannot, 2u) << log;
  });
}

}  // namespace
