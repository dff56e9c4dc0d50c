// Off-screen drawing over a clipped target, the clip rectangle itself, and the scoped selections
// putting back exactly what they changed.
#include <gtest/gtest.h>

#include <QImage>

#include "platform/ui/gdi/GdiObjects.h"
#include "platform/ui/gdi/tests/GdiTestApp.h"

namespace {

TEST(GdiObjects, MemDCDrawsInTheTargetsCoordinatesAndCopiesOnlyItsClipBox) {
  gditest::App();
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(0xFF0000FFu);
  CDC target(&image);
  const RECT clip{10, 5, 30, 25};
  ASSERT_EQ(target.SelectClipRgn(&clip), SIMPLEREGION);
  RECT box;
  ASSERT_EQ(target.GetClipBox(&box), SIMPLEREGION);
  EXPECT_EQ(CRect(box), CRect(10, 5, 30, 25));
  {
    CMemDC mem(&target);
    EXPECT_EQ(mem.GetClipRect(), CRect(10, 5, 30, 25));
    EXPECT_EQ(mem.GetImage()->size(), QSize(20, 20));
    // Drawing in the target's coordinates; nothing reaches the target before the end.
    mem.FillSolidRect(RECT{0, 0, 20, 15}, RGB(255, 0, 0));
    EXPECT_EQ(image.pixel(12, 7), 0xFF0000FFu);
  }
  EXPECT_EQ(image.pixel(10, 5), 0xFFFF0000u);   // filled
  EXPECT_EQ(image.pixel(19, 14), 0xFFFF0000u);
  EXPECT_EQ(image.pixel(20, 14), 0xFF000000u);  // the memory picture starts black
  EXPECT_EQ(image.pixel(9, 5), 0xFF0000FFu);    // outside the clip box: untouched
  EXPECT_EQ(image.pixel(30, 24), 0xFF0000FFu);

  // The clip rectangle limits fills and text; removing it gives the whole image back.
  target.FillSolidRect(RECT{0, 0, 40, 30}, RGB(0, 255, 0));
  EXPECT_EQ(image.pixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(image.pixel(29, 24), 0xFF00FF00u);
  target.SelectClipRgn(nullptr);
  ASSERT_EQ(target.GetClipBox(&box), SIMPLEREGION);
  EXPECT_EQ(CRect(box), CRect(0, 0, 40, 30));
  const RECT empty{5, 5, 5, 9};
  EXPECT_EQ(target.SelectClipRgn(&empty), NULLREGION);
}

TEST(GdiObjects, SelectionsRestoreTheFirstPreviousValueOnce) {
  gditest::App();
  QImage image(4, 4, QImage::Format_RGB32);
  CDC dc(&image);
  dc.SetTextColor(RGB(1, 2, 3));
  dc.SetBkMode(OPAQUE);
  dc.SetTextAlign(TA_LEFT | TA_TOP);
  LOGFONTW before;
  before.lfHeight = -11;
  dc.SelectFont(before);
  {
    CSelTextColor color(&dc, RGB(9, 9, 9));
    color.Select(RGB(8, 8, 8));
    CSelBkMode mode(&dc, TRANSPARENT);
    CSelTextAlign align(&dc, TA_BOTTOM | TA_CENTER);
    LOGFONTW big;
    big.lfHeight = -30;
    CSelFont font(&dc, big);
    EXPECT_EQ(dc.GetTextColor(), RGB(8, 8, 8));
    EXPECT_EQ(dc.GetBkMode(), TRANSPARENT);
    EXPECT_EQ(dc.GetFont().lfHeight, -30);
    // Restored early, a selection leaves the context alone when it goes.
    color.Restore();
    EXPECT_EQ(dc.GetTextColor(), RGB(1, 2, 3));
    dc.SetTextColor(RGB(7, 7, 7));
  }
  EXPECT_EQ(dc.GetTextColor(), RGB(7, 7, 7));
  EXPECT_EQ(dc.GetBkMode(), OPAQUE);
  EXPECT_EQ(dc.SetTextAlign(TA_LEFT), static_cast<UINT>(TA_LEFT | TA_TOP));
  EXPECT_EQ(dc.GetFont().lfHeight, -11);
}

}  // namespace
