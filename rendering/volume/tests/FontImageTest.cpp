#include <gtest/gtest.h>

#include <string>

#include "platform/font/Font.h"
#include "rendering/volume/FontImage.h"

namespace {

// Rows (y) of the array that hold ink between columns x0 and x1.
std::pair<int, int> InkRows(const CArray2D<unsigned char>& a, int x0, int x1) {
  int lo = 1 << 30, hi = -1;
  for (int y = a.m_iYMin; y <= a.m_iYMax; ++y)
    for (int x = x0; x <= x1; ++x)
      if (a(x, y)) {
        lo = std::min(lo, y);
        hi = std::max(hi, y);
      }
  return {lo, hi};
}

}  // namespace

TEST(FontImage, TextAtTwiceTheFontSizeUpright) {
  const int cw = plat::kFixedCellWidth, ch = plat::kFixedCellHeight;
  CFontImage<unsigned char> t;
  t.SetText("_'");
  ASSERT_EQ(t.m_iXMin, 0);
  ASSERT_EQ(t.m_iXMax, 2 * 2 * cw - 1);
  ASSERT_EQ(t.m_iYMin, 0);
  ASSERT_EQ(t.m_iYMax, 2 * ch - 1);
  // Only ink or 0, in 2 x 2 blocks.
  for (int y = 0; y < 2 * ch; y += 2)
    for (int x = 0; x < 4 * cw; x += 2) {
      const unsigned char v = t(x, y);
      EXPECT_TRUE(v == 0 || v == 0xFF);
      EXPECT_EQ(t(x + 1, y), v);
      EXPECT_EQ(t(x, y + 1), v);
      EXPECT_EQ(t(x + 1, y + 1), v);
    }
  // y grows upward: the underscore lies low, the apostrophe high.
  const auto under = InkRows(t, 0, 2 * cw - 1), tick = InkRows(t, 2 * cw, 4 * cw - 1);
  ASSERT_GE(under.second, 0);
  ASSERT_GE(tick.second, 0);
  EXPECT_LT(under.second, tick.first);
  EXPECT_LT(under.first, ch / 2);
  EXPECT_GT(tick.second, ch * 3 / 2);

  CFontImage<unsigned short> w;
  w.SetText("\x93\xfa");  // one double-byte character takes two cells
  EXPECT_EQ(w.XLen(), 2 * 2 * cw);
  bool any = false;
  for (long long i = 0; i < w.m_llCount; ++i) {
    EXPECT_TRUE(w.m_ptData[i] == 0 || w.m_ptData[i] == 0x8000);
    any |= w.m_ptData[i] != 0;
  }
  EXPECT_TRUE(any);  // drawn (the face's missing-glyph box when it has no such glyph)
  w.SetText("");
  EXPECT_EQ(w.m_llCount, 1);
}

TEST(FontImage, PenStampsBelowRowYOntoLowPixelsOnly) {
  const int Y = 2 * plat::kFixedCellHeight, X = 2 * plat::kFixedCellWidth;
  CFontImage<unsigned char> glyph;
  glyph.SetText("#");
  CArray2D<unsigned char> target(0, 99, 0, 99);
  for (int x = 0; x < 100; ++x) target(x, 40) = 3;  // a line above the pen's level
  CPenA2d<unsigned char> pen(&target, 2);
  pen.DrawText(10, 50, "#");
  int written = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      if (!target(x, y) || target(x, y) == 3) continue;
      ++written;
      EXPECT_GE(x, 10);
      EXPECT_LT(x, 10 + X);
      EXPECT_GE(y, 50 - Y);
      EXPECT_LT(y, 50);
      EXPECT_EQ(target(x, y), glyph(x - 10, y - (50 - Y)));  // the text image, moved
    }
  EXPECT_GT(written, 0);
  for (int x = 0; x < 100; ++x) EXPECT_EQ(target(x, 40), 3);  // above the level: kept

  // Partly outside the target, an empty text, no target: nothing outside, no failure.
  CArray2D<unsigned short> small(0, 3, 0, 3);
  CPenA2d<unsigned short> pen16(&small, 0);
  pen16.DrawText(-5, 2, "WW");
  pen16.DrawText(2147483600, -2147483600, "W");
  CArray2D<unsigned short> untouched(0, 3, 0, 3);
  CPenA2d<unsigned short>(&untouched, 0).DrawText(0, 3, "");
  for (long long i = 0; i < untouched.m_llCount; ++i) EXPECT_EQ(untouched.m_ptData[i], 0);
  CPenA2d<unsigned short>().DrawText(0, 0, "x");
}
