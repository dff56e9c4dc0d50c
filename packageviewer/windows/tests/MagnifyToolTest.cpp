// The magnifying glass on a window whose picture is a ramp: red = x, green = y.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "packageviewer/windows/MagnifyTool.h"
#include "platform/testsupport/QtTestApp.h"

using pellar::CMagnifyTool;

namespace {

struct Ramp {
  CWnd wnd;
  Ramp() {
    orvtest::QtApp();
    EXPECT_TRUE(wnd.Create(nullptr, RECT{0, 0, 250, 200}));
    wnd.GetWidget()->grab();  // first paint
    Fill();
  }
  void Fill() {
    QImage& image = wnd.BackingImage();
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x, y, 0));
  }
  QRgb At(int x, int y) { return wnd.BackingImage().pixel(x, y); }
};

// The lens pixel (x, y) of a lens centred at (cx, cy) shows the snapshot at half the distance.
void ExpectMagnified(Ramp& ramp, const CMagnifyTool& glass, int cx, int cy, int x, int y) {
  const RECT& lens = glass.GetLensRect();
  const int a = glass.GetLensSize() / 2;
  const double sx = cx - a / 2 + (x - lens.left) / 2.0, sy = cy - a / 2 + (y - lens.top) / 2.0;
  EXPECT_NEAR(qRed(ramp.At(x, y)), sx, 2.0) << x << "," << y;
  EXPECT_NEAR(qGreen(ramp.At(x, y)), sy, 2.0) << x << "," << y;
}

}  // namespace

TEST(MagnifyTool, LensOfTheScreenHeightEnlargesTwice) {
  Ramp ramp;
  CMagnifyTool glass(&ramp.wnd, 250, 200, 1080);
  EXPECT_EQ(glass.GetLensSize(), 172);  // 1080 / 6.25 = 172.8, an 86-pixel square of the snapshot
  glass.Show();
  {
    CClientDC dc(&ramp.wnd);
    glass.Capture(&dc);
  }
  glass.MoveTo(120, 100, FALSE);
  EXPECT_EQ(CRect(glass.GetLensRect()), CRect(34, 14, 205, 185));
  for (const auto& [x, y] : {std::pair{120, 100}, {60, 100}, {120, 30}, {180, 150}}) ExpectMagnified(ramp, glass, 120, 100, x, y);
  // Outside the circle the picture is untouched.
  EXPECT_EQ(ramp.At(36, 16), qRgb(36, 16, 0));

  // The same square draws nothing; moving on restores what the old lens covered.
  ramp.wnd.BackingImage().setPixel(120, 100, qRgb(1, 2, 3));
  glass.MoveTo(120, 100, FALSE);
  EXPECT_EQ(ramp.At(120, 100), qRgb(1, 2, 3));
  glass.MoveTo(150, 100, FALSE);
  EXPECT_EQ(ramp.At(40, 100), qRgb(40, 100, 0));
  ExpectMagnified(ramp, glass, 150, 100, 150, 100);
  // Forced, the lens is drawn again where it is and the old one stays.
  glass.MoveTo(100, 100, TRUE);
  ExpectMagnified(ramp, glass, 100, 100, 100, 100);
  EXPECT_NE(ramp.At(230, 100), qRgb(230, 100, 0));  // part of the lens at 150 was left
  glass.ReleaseSnapshot();
  EXPECT_FALSE(glass.HasSnapshot());
}

TEST(MagnifyTool, CutAtTheRightAndBottomEdgesOnly) {
  Ramp ramp;
  CMagnifyTool glass(&ramp.wnd, 250, 200, 1080);
  {
    CClientDC dc(&ramp.wnd);
    glass.Capture(&dc);
  }
  // Near the bottom-right corner the last column and row keep the same enlargement.
  glass.MoveTo(230, 185, FALSE);
  ExpectMagnified(ramp, glass, 230, 185, 249, 185);
  ExpectMagnified(ramp, glass, 230, 185, 230, 199);
  // Near the top-left corner the lens runs past the edge: the scale and position hold too.
  ramp.Fill();
  {
    CClientDC dc(&ramp.wnd);
    glass.Capture(&dc);
  }
  glass.MoveTo(20, 15, TRUE);
  EXPECT_LT(glass.GetLensRect().left, 0);
  ExpectMagnified(ramp, glass, 20, 15, 20, 15);
  ExpectMagnified(ramp, glass, 20, 15, 1, 15);
  ExpectMagnified(ramp, glass, 20, 15, 20, 1);
}
