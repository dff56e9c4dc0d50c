/*
 * Pins down how CImageList cuts a bitmap strip into images and what decides a pixel's
 * transparency: a mask colour, the bitmap's own alpha, and the colour depth given to Create. A
 * list has to be created before it takes images; until then, and again after DeleteImageList, Add
 * answers -1. Pixels are read back through GetImage, so storing and retrieving are checked
 * together.
 */
#include "platform/uikit/ImageList.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "platform/testsupport/QtTestApp.h"

namespace {

// A strip of two 4 x 4 images: a magenta frame around a coloured centre (red, then green).
QImage ImlStrip() {
  QImage strip(8, 4, QImage::Format_RGB32);
  strip.fill(QColor(255, 0, 255));
  strip.setPixelColor(1, 1, QColor(200, 0, 0));
  strip.setPixelColor(2, 2, QColor(200, 0, 0));
  strip.setPixelColor(5, 1, QColor(0, 200, 0));
  return strip;
}

TEST(ImageListTest, MaskColourBecomesTransparentAndAStripSplitsByWidth) {
  orvtest::QtApp();
  CImageList list;
  ASSERT_TRUE(list.Create(4, 4, ILC_COLOR24 | ILC_MASK, 2, 1));
  // Add answers the index of the first image added: 0, though the strip of 8 pixels brings in two
  // images of width 4.
  EXPECT_EQ(list.Add(ImlStrip(), RGB(255, 0, 255)), 0);
  ASSERT_EQ(list.GetImageCount(), 2);
  const QImage first = list.GetImage(0);
  const QImage second = list.GetImage(1);
  EXPECT_EQ(first.size(), QSize(4, 4));
  EXPECT_EQ(qAlpha(first.pixel(0, 0)), 0);
  EXPECT_EQ(first.pixelColor(1, 1), QColor(200, 0, 0));
  EXPECT_EQ(first.pixelColor(2, 2), QColor(200, 0, 0));
  EXPECT_EQ(qAlpha(first.pixel(3, 3)), 0);
  // Pixel (1, 1) of the second image is (5, 1) in the strip, because the second cell starts at x =
  // 4.
  EXPECT_EQ(second.pixelColor(1, 1), QColor(0, 200, 0));
  EXPECT_EQ(qAlpha(second.pixel(2, 2)), 0);
  // Another mask colour keeps the magenta.
  CImageList plain;
  ASSERT_TRUE(plain.Create(4, 4, ILC_COLOR24 | ILC_MASK, 0, 1));
  plain.Add(ImlStrip(), RGB(0, 0, 0));
  EXPECT_EQ(plain.GetImage(0).pixelColor(0, 0), QColor(255, 0, 255));
}

TEST(ImageListTest, ThirtyTwoBitListKeepsAlphaAndTwentyFourBitMakesItOpaque) {
  orvtest::QtApp();
  QImage half(2, 2, QImage::Format_ARGB32);
  half.fill(qRgba(10, 20, 30, 128));
  half.setPixel(0, 0, qRgba(0, 0, 0, 0));
  CImageList list32;
  ASSERT_TRUE(list32.Create(2, 2, ILC_COLOR32 | ILC_MASK, 1, 1));
  ASSERT_EQ(list32.Add(half), 0);
  EXPECT_EQ(qAlpha(list32.GetImage(0).pixel(1, 1)), 128);
  EXPECT_EQ(qAlpha(list32.GetImage(0).pixel(0, 0)), 0);
  CImageList list24;
  ASSERT_TRUE(list24.Create(2, 2, ILC_COLOR24 | ILC_MASK, 1, 1));
  ASSERT_EQ(list24.Add(half), 0);
  // Alpha 128 becomes 255 in a 24-bit list while alpha 0 stays 0: partial transparency is lost,
  // full transparency is kept.
  EXPECT_EQ(qAlpha(list24.GetImage(0).pixel(1, 1)), 255);
  EXPECT_EQ(qAlpha(list24.GetImage(0).pixel(0, 0)), 0);
}

TEST(ImageListTest, ListThatIsNotCreatedOrNullImagesAddNothing) {
  orvtest::QtApp();
  CImageList list;
  EXPECT_EQ(list.Add(ImlStrip(), RGB(255, 0, 255)), -1);
  EXPECT_FALSE(list.DeleteImageList());
  EXPECT_FALSE(list.Create(0, 16, ILC_COLOR32, 0, 0));
  EXPECT_FALSE(list.GetSafeHandle());
  ASSERT_TRUE(list.Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 4));
  EXPECT_EQ(list.Add(QIcon()), -1);
  EXPECT_EQ(list.Add(QImage()), -1);
  EXPECT_TRUE(list.GetImage(0).isNull());
  QPixmap pm(32, 32);
  pm.fill(Qt::blue);
  // Index 0 shows that the refused null images took no place; the 32-pixel icon comes back at the
  // list's own 16 x 16.
  EXPECT_EQ(list.Add(QIcon(pm)), 0);
  EXPECT_EQ(list.GetImage(0).size(), QSize(16, 16));
  EXPECT_TRUE(list.DeleteImageList());
  EXPECT_EQ(list.GetImageCount(), 0);
  EXPECT_EQ(list.Add(QIcon(pm)), -1);
}

}  // namespace
