/*
 * Draws text through the display lists GlUseFontOutlines fills and checks the result against
 * independent sources. The fixture makes an offscreen context current, fills 256 lists and sets a
 * projection of one unit per pixel. Draw calls the lists and returns the ink, with the pen
 * position taken from the modelview matrix. The tests compare these with FreeType's bitmaps, the
 * face's advances and lists holding known moves. The last test needs no context: it compares the
 * code table with Python's codec.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/font/Font.h"
#include "platform/gl/Gl.h"
#include "platform/gl/GlFontOutlines.h"
#include "platform/gl/GlOffscreen.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"

namespace {

// Set during static initialization, before a test creates a context. The final 0 keeps a value
// already in the environment, which also counts as success.
const bool g_outlineSoftware = [] { return ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0) == 0; }();

constexpr int kOutlineWidth = 160;
constexpr int kOutlineHeight = 72;

// Ink of the colour buffer, indexed [y * width + x] with y = 0 the bottom row.
using InkMask = std::vector<unsigned char>;

class FontOutlineListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_outlineSoftware);
    ASSERT_TRUE(m_target.Create(kOutlineWidth, kOutlineHeight)) << m_target.LastError();
    ASSERT_TRUE(m_target.MakeCurrent()) << m_target.LastError();
    ASSERT_TRUE(m_face.Open(plat::FindFontFile(plat::kBoldSansFontFile))) << "font missing";
    // One list per byte value: code c is drawn by list m_base + c, so 'A' (65) uses m_base + 65.
    m_base = glGenLists(256);
    ASSERT_NE(m_base, 0u);
    ASSERT_TRUE(plat::GlUseFontOutlines(plat::kBoldSansFontFile, m_base, 256));
    glViewport(0, 0, kOutlineWidth, kOutlineHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kOutlineWidth, 0, kOutlineHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_LIGHTING);
    // Triangles that faced away from +z would vanish.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after a failed SetUp, when m_base may still be 0. The lists
    // go first, while their context still exists.
    if (m_base) glDeleteLists(m_base, 256);
    m_target.Release();
  }

  // Draws the codes through the lists with the pen at (x, y) pixels and an em of `em` pixels;
  // returns the ink and the pen's x position afterwards.
  InkMask Draw(const std::string& codes, double x, double y, double em, double* penAfter = nullptr) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3f(1, 1, 1);
    glLoadIdentity();
    glTranslated(x, y, 0);
    glScaled(em, em, 1);
    glListBase(m_base);
    // Unsigned bytes keep codes from 0x80 up positive; as signed values they would select lists
    // below m_base.
    glCallLists(static_cast<GLsizei>(codes.size()), GL_UNSIGNED_BYTE, codes.data());
    GLdouble matrix[16] = {};
    glGetDoublev(GL_MODELVIEW_MATRIX, matrix);
    // Element 12 of the column-major matrix is the x translation. Moves inside a list are scaled
    // by em, so an advance of 0.5 at em 40 adds 20 pixels.
    if (penAfter) *penAfter = matrix[12];
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    std::vector<std::uint32_t> pixels(kOutlineWidth * kOutlineHeight);
    EXPECT_TRUE(m_target.ReadPixels(pixels.data()));
    InkMask ink(pixels.size());
    // The mask drops the alpha byte. Storing exactly 0 or 1 lets InkCount add the values and the
    // tests combine masks with & and |.
    for (std::size_t i = 0; i < pixels.size(); ++i) ink[i] = (pixels[i] & 0xFFFFFFu) != 0 ? 1 : 0;
    return ink;
  }

  double Advance(char32_t ch) {
    plat::GlyphOutline outline;
    EXPECT_TRUE(m_face.GetOutline(ch, outline));
    return outline.advance;
  }

  plat::GlOffscreenTarget m_target;
  plat::CFontFace m_face;
  GLuint m_base = 0;
};

std::size_t InkCount(const InkMask& ink) {
  std::size_t n = 0;
  for (unsigned char v : ink) n += v;
  return n;
}

TEST_F(FontOutlineListTest, LetterMatchesFreeTypesOwnRasterAndFacesTheViewer) {
  const double em = 48, penX = 20, penY = 14;
  ASSERT_TRUE(m_face.SetPixelSize(static_cast<int>(em)));
  for (const char letter : {'A', 'W', 'g', 'O'}) {
    SCOPED_TRACE(std::string(1, letter));
    const InkMask ink = Draw(std::string(1, letter), penX, penY, em);
    plat::GlyphBitmap reference;
    ASSERT_TRUE(m_face.RenderMono(static_cast<char32_t>(letter), reference));
    InkMask expected(ink.size(), 0);
    for (int r = 0; r < reference.height; ++r) {
      for (int c = 0; c < reference.width; ++c) {
        const int x = static_cast<int>(penX) + reference.left + c;
        // Bitmap rows run downwards from the top, the mask's rows upwards: with penY 14 and top
        // 35, row 0 lands on y = 14 + 35 - 1 = 48.
        const int y = static_cast<int>(penY) + reference.top - 1 - r;
        ASSERT_TRUE(x >= 0 && x < kOutlineWidth && y >= 0 && y < kOutlineHeight);
        expected[static_cast<std::size_t>(y) * kOutlineWidth + x] =
            reference.ink[static_cast<std::size_t>(r) * reference.width + c];
      }
    }
    // Hinting moves FreeType's edges by up to a pixel: the shapes agree but for a thin rim.
    std::size_t both = 0, either = 0;
    // Shared ink divided by the ink of either: 900 common pixels out of 1000 give 0.9 and pass the
    // bound of 0.85.
    for (std::size_t i = 0; i < ink.size(); ++i) {
      both += ink[i] & expected[i];
      either += ink[i] | expected[i];
    }
    EXPECT_GT(InkCount(ink), 200u);
    EXPECT_GT(static_cast<double>(both) / static_cast<double>(either), 0.85)
        << "drawn " << InkCount(ink) << ", FreeType " << InkCount(expected);
  }
}

TEST_F(FontOutlineListTest, EachCodeDrawsItsCharacterAndAdvancesByIt) {
  struct Case {
    unsigned char code;
    char32_t character;  // 0: an empty list, no advance
    bool ink;
  };
  // Windows-1252 places the euro sign at 0x80 and S with caron at 0x8A, while 0xA0, 0xE9 and 0xFF
  // equal their code points. The last five codes have no character and must neither draw nor move
  // the pen.
  const Case cases[] = {
      {'A', U'A', true},         {' ', U' ', false},          {0xA0, 0xA0, false},
      {0x80, 0x20AC, true},      {0x8A, 0x0160, true},        {0xE9, 0xE9, true},
      {0xFF, 0xFF, true},        {0x01, 0, false},            {0x0D, 0, false},
      {0x7F, 0, false},          {0x81, 0, false},            {0x9D, 0, false},
  };
  const double em = 40, penX = 10, penY = 16;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    // Codes without a character still need a list: an empty one, not an undefined name.
    EXPECT_TRUE(glIsList(m_base + c.code));
    double penAfter = 0;
    const InkMask ink = Draw(std::string(1, static_cast<char>(c.code)), penX, penY, em, &penAfter);
    EXPECT_EQ(InkCount(ink) > 0, c.ink);
    const double advance = c.character ? Advance(c.character) : 0.0;
    EXPECT_NEAR(penAfter, penX + em * advance, 1e-3);
    // Without this, a space whose advance was 0 in both the face and the list would pass.
    if (c.character == U' ') {
      EXPECT_GT(advance, 0.2);
    }
  }
}

TEST_F(FontOutlineListTest, StringThroughCallListsShowsSeparatedStrokes) {
  const double em = 40, penX = 8, penY = 12;
  double penAfter = 0;
  const InkMask ink = Draw("II", penX, penY, em, &penAfter);
  const double advance = Advance(U'I');
  EXPECT_NEAR(penAfter, penX + 2 * em * advance, 1e-3);
  // Ink runs along the row at mid cap height.
  const int y = static_cast<int>(penY + 0.35 * em);
  // A run starts where an inked pixel follows a blank one or the left border; two upright strokes
  // must give two starts.
  std::vector<int> runStarts;
  for (int x = 0; x < kOutlineWidth; ++x) {
    const bool on = ink[static_cast<std::size_t>(y) * kOutlineWidth + x] != 0;
    const bool before = x > 0 && ink[static_cast<std::size_t>(y) * kOutlineWidth + x - 1] != 0;
    if (on && !before) runStarts.push_back(x);
  }
  ASSERT_EQ(runStarts.size(), 2u);
  EXPECT_NEAR(runStarts[1] - runStarts[0], em * advance, 1.5);
  EXPECT_GE(runStarts[0], static_cast<int>(penX));
}

TEST_F(FontOutlineListTest, RefusesWithoutFontContextOrValidRangeAndBuildsNothing) {
  // Four lists that each move the pen by 100 until something replaces them.
  const GLuint fresh = glGenLists(4);
  ASSERT_NE(fresh, 0u);
  for (GLuint i = 0; i < 4; ++i) {
    glNewList(fresh + i, GL_COMPILE);
    glTranslatef(100.0f, 0.0f, 0.0f);
    glEndList();
  }
  // Adds up the moves of all four lists: 400 while none has been replaced, 300 if one had been
  // emptied.
  auto penAfterFresh = [&] {
    glLoadIdentity();
    for (GLuint i = 0; i < 4; ++i) glCallList(fresh + i);
    GLdouble matrix[16] = {};
    glGetDoublev(GL_MODELVIEW_MATRIX, matrix);
    return matrix[12];
  };
  ASSERT_EQ(penAfterFresh(), 400.0);

  const std::filesystem::path notAFont = orvtest::MakeTempDir("font") / "plain.ttf";
  { std::ofstream(notAFont) << "not a font"; }
  struct Case {
    const char* what;
    std::string font;
    GLuint first;
    GLsizei count;
  };
  // Each case spoils one argument and keeps the others valid.
  const Case cases[] = {
      {"unknown font", "NoSuchFace-Bold.ttf", fresh, 4},
      {"file that is no font", notAFont.string(), fresh, 4},
      {"missing path", "/nonexistent/DejaVuSans-Bold.ttf", fresh, 4},
      {"list name 0", plat::kBoldSansFontFile, 0, 4},
      {"no lists", plat::kBoldSansFontFile, fresh, 0},
      {"more than 256 codes", plat::kBoldSansFontFile, fresh, 257},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(plat::GlUseFontOutlines(c.font, c.first, c.count)) << c.what;
    EXPECT_EQ(penAfterFresh(), 400.0) << c.what;
  }
  // A new thread has no current context. The flag starts as true, so only a returned false can
  // pass.
  bool builtWithoutContext = true;
  std::thread([&] { builtWithoutContext = plat::GlUseFontOutlines(plat::kBoldSansFontFile, fresh, 4); }).join();
  EXPECT_FALSE(builtWithoutContext);
  EXPECT_EQ(penAfterFresh(), 400.0);
  // A full path works as well as a file name; codes 0 to 3 are control codes: empty lists.
  ASSERT_TRUE(plat::GlUseFontOutlines(plat::FindFontFile(plat::kBoldSansFontFile), fresh, 4));
  EXPECT_EQ(penAfterFresh(), 0.0);
  glDeleteLists(fresh, 4);
}

TEST_F(FontOutlineListTest, CoarseDeviationFlattensCurvesVisibly) {
  // Taken first, since the next call refills the same lists.
  const InkMask fine = Draw("O", 10, 10, 56);
  ASSERT_TRUE(plat::GlUseFontOutlines(plat::kBoldSansFontFile, m_base, 256, 0.04));
  const InkMask coarse = Draw("O", 10, 10, 56);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < fine.size(); ++i) differing += fine[i] != coarse[i] ? 1 : 0;
  // The bounds ask for a visible change that leaves the letter mostly intact: with 1000 inked
  // pixels, between 21 and 199 may differ.
  EXPECT_GT(differing, 20u);
  EXPECT_LT(differing, InkCount(fine) / 5);
}

TEST(FontListCharacterTest, MatchesPythonsWindows1252Codec) {
  ORVTEST_REQUIRE_PYTHON("codecs");
  // One line per code: the code point, or 0 for a control code or an undefined code.
  const std::string script =
      "import sys\n"
      "for b in range(256):\n"
      "    try:\n"
      "        c = ord(bytes([b]).decode('cp1252'))\n"
      "    except UnicodeDecodeError:\n"
      "        c = 0\n"
      "    print(0 if c < 0x20 or c == 0x7F else c)\n";
  std::string output;
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " -c " + orvtest::Quote(script), &output), 0);
  std::istringstream lines(output);
  std::string line;
  int code = 0;
  for (; std::getline(lines, line) && code < 256; ++code) {
    unsigned value = 0;
    ASSERT_EQ(std::from_chars(line.data(), line.data() + line.size(), value).ec, std::errc()) << line;
    EXPECT_EQ(static_cast<unsigned>(plat::FontListCharacter(static_cast<unsigned char>(code))), value)
        << "code " << code;
  }
  // Output of fewer than 256 lines would otherwise leave codes unchecked without a failure.
  EXPECT_EQ(code, 256);
}

}  // namespace
