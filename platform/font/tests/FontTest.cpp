/*
 * Checks font lookup, rendering into fixed cells, and glyph outlines. InkRows and InkCount take a
 * column range of a rendered bitmap, so a test can render several characters at once and judge
 * each cell alone. The tests that open a face need kFixedPitchFontFile to be found, and fail
 * rather than skip without it.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/font/Font.h"

using namespace plat;

namespace {

// Rows and columns of a bitmap that hold ink: [first, last], or {-1, -1} when none.
struct Span {
  int first = -1;
  int last = -1;
};
// Takes columns x0 up to but excluding x1. Rows are scanned from the top, so the first hit fixes
// first and later ones push last down; blank rows in between do not show.
Span InkRows(const TextBitmap& b, int x0, int x1) {
  Span s;
  for (int y = 0; y < b.height; ++y)
    for (int x = x0; x < x1; ++x)
      if (b.ink[y * b.width + x]) {
        if (s.first < 0) s.first = y;
        s.last = y;
      }
  return s;
}
int InkCount(const TextBitmap& b, int x0, int x1) {
  int n = 0;
  for (int y = 0; y < b.height; ++y)
    for (int x = x0; x < x1; ++x) n += b.ink[y * b.width + x];
  return n;
}

}  // namespace

TEST(Font, FixedPitchFaceIsInstalled) {
  const std::string path = FindFontFile(kFixedPitchFontFile);
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(FindFontFile("no-such-font.ttf").empty());
  CFontFace face;
  ASSERT_TRUE(face.Open(path));
  EXPECT_FALSE(CFontFace().Open("/nonexistent.ttf"));
  EXPECT_TRUE(face.HasGlyph(U'A'));
}

TEST(Font, FixedTextTakesOneCellPerByteOfTheCodePage) {
  struct Case {
    std::wstring text;
    int cells;
  };
  const Case cases[] = {
      {L"", 0}, {L"A", 1}, {L"SN: 12", 6}, {L"\u65e5\u672c", 4}, {L"\uff76x", 2},  // half-width kana is one byte
  };
  for (const auto& c : cases) {
    TextBitmap b;
    EXPECT_TRUE(RenderFixedText(c.text, b));
    EXPECT_EQ(b.width, c.cells * kFixedCellWidth);
    EXPECT_EQ(b.height, kFixedCellHeight);
    EXPECT_EQ(b.ink.size(), static_cast<std::size_t>(b.width * b.height));
  }
}

TEST(Font, GlyphShapesSitInTheirCells) {
  TextBitmap b;
  ASSERT_TRUE(RenderFixedText(L"_- |'", b));
  const int w = kFixedCellWidth;
  // The character at index k covers columns k * w to (k + 1) * w, so '|' at index 3 starts at 3 *
  // w.
  const Span under = InkRows(b, 0, w), dash = InkRows(b, w, 2 * w), bar = InkRows(b, 3 * w, 4 * w),
             tick = InkRows(b, 4 * w, 5 * w);
  EXPECT_EQ(InkCount(b, 2 * w, 3 * w), 0);  // the blank
  // An empty cell leaves -1, and a dash without ink would let under.first > dash.last pass, so ink
  // is required first.
  ASSERT_GE(under.first, 0);
  ASSERT_GE(dash.first, 0);
  // Underscore low, dash in the middle, apostrophe high; the bar spans most of the cell.
  EXPECT_GT(under.first, dash.last);
  EXPECT_GT(dash.first, tick.last);
  EXPECT_GE(bar.last - bar.first + 1, kFixedCellHeight / 2);
  EXPECT_GE(under.last, kFixedCellHeight * 3 / 4);
  EXPECT_LE(tick.first, kFixedCellHeight / 4);
}

TEST(Font, OutlinesComeInEmUnits) {
  CFontFace face;
  ASSERT_TRUE(face.Open(FindFontFile(kFixedPitchFontFile)));
  GlyphOutline o;
  ASSERT_TRUE(face.GetOutline(U'O', o));
  int contours = 0;
  double maxY = 0;
  for (const auto& s : o.segments) {
    contours += s.verb == OutlineVerb::MoveTo;
    for (int i = 0; i < s.points; ++i) maxY = std::max(maxY, s.y[i]);
  }
  EXPECT_EQ(contours, 2);  // outer and inner ring
  EXPECT_GT(maxY, 0.5);
  EXPECT_LT(maxY, 1.0);
  EXPECT_NEAR(o.advance, 0.6, 0.05);  // fixed pitch
  // o still holds the segments of 'O', so this also checks that GetOutline clears earlier content.
  ASSERT_TRUE(face.GetOutline(U' ', o));
  EXPECT_TRUE(o.segments.empty());
}
