// Regions, clip regions, paths and blits of the device context.
#include <gtest/gtest.h>

#include <QImage>
#include <QPolygon>
#include <cmath>

#include "platform/ui/gdi/GdiObjects.h"
#include "platform/ui/gdi/tests/GdiTestApp.h"

namespace {

// Format_RGB32 pixels read back with alpha 0xFF, so whole QRgb values can be compared with this
// one directly.
constexpr QRgb kWhite = 0xFFFFFFFFu;

QImage White(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(kWhite);
  return image;
}

// Projects the point on the segment and clamps the position t to 0..1, so beyond an end the
// distance is to that end point, which gives the shape of a round cap. For (20,30)-(90,30) and the
// point (10.5,30.5), t clamps to 0 and the result is about 9.5. The two ends must differ, since
// the squared length is the divisor.
double DistanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

TEST(RegionPath, CombinationsOfRectanglesAndEllipses) {
  CRgn a, b, result;
  a.CreateRectRgn(0, 0, 10, 10);
  b.CreateRectRgn(5, 5, 15, 15);
  // The destination has to exist before CombineRgn can write to it, so it starts as an empty
  // region.
  result.CreateRectRgn(0, 0, 0, 0);
  const struct {
    int mode, kind;
    bool inA, inBoth, inB, outside;  // at (2,2), (7,7), (12,12), (12,2)
  } cases[] = {
      {RGN_AND, SIMPLEREGION, false, true, false, false},  {RGN_OR, COMPLEXREGION, true, true, true, false},
      {RGN_XOR, COMPLEXREGION, true, false, true, false},  {RGN_DIFF, COMPLEXREGION, true, false, false, false},
      {RGN_COPY, SIMPLEREGION, true, true, false, false},
  };
  // One destination serves all modes, so each call must replace the earlier result entirely.
  // RGN_COPY takes only the first region: (7,7) stays in because a holds it, while (12,12) drops
  // out.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(result.CombineRgn(&a, &b, c.mode), c.kind);
    EXPECT_EQ(result.PtInRegion(2, 2), c.inA);
    EXPECT_EQ(result.PtInRegion(7, 7), c.inBoth);
    EXPECT_EQ(result.PtInRegion(12, 12), c.inB);
    EXPECT_EQ(result.PtInRegion(12, 2), c.outside);
  }
  // Right and bottom edges are outside, as for rectangles.
  EXPECT_TRUE(a.PtInRegion(9, 9));
  EXPECT_FALSE(a.PtInRegion(10, 9));
  CRgn ellipse;
  ellipse.CreateEllipticRgn(10, 20, 50, 60);
  RECT box;
  EXPECT_EQ(ellipse.GetRgnBox(&box), COMPLEXREGION);
  EXPECT_EQ(CRect(box), CRect(10, 20, 50, 60));
  EXPECT_TRUE(ellipse.PtInRegion(30, 40));
  EXPECT_TRUE(ellipse.PtInRegion(10, 40));
  // The centre is (30,40) and the radius 20; this point is 18 off on both axes, about 25.5 away.
  EXPECT_FALSE(ellipse.PtInRegion(12, 22));  // a corner of the box
  ellipse.OffsetRgn(100, 0);
  EXPECT_TRUE(ellipse.PtInRegion(130, 40));
  // A region that was never created, or deleted, takes part in nothing.
  CRgn none;
  EXPECT_EQ(result.CombineRgn(&a, &none, RGN_OR), RGN_ERROR);
  EXPECT_TRUE(ellipse.DeleteObject());
  EXPECT_FALSE(ellipse.PtInRegion(130, 40));
}

TEST(RegionPath, ClipRegionsLimitEveryPrimitive) {
  gditest::App();
  QImage image = White(60, 60);
  CDC dc(&image);
  // A ring: the circle of one square less a smaller one, as the magnifier erases.
  CRgn outer, inner, ring;
  outer.CreateEllipticRgn(0, 0, 60, 60);
  inner.CreateEllipticRgn(20, 20, 40, 40);
  ring.CreateRectRgn(0, 0, 0, 0);
  ASSERT_EQ(ring.CombineRgn(&outer, &inner, RGN_DIFF), COMPLEXREGION);
  EXPECT_EQ(dc.SelectClipRgn(&ring), COMPLEXREGION);
  // The fill covers rows 0 to 29, the line row 56 and the text the lower half, so each primitive
  // meets both the ring and pixels outside it.
  dc.FillSolidRect(RECT{0, 0, 60, 30}, RGB(255, 0, 0));
  dc.SetPen(PS_SOLID, 1, RGB(0, 0, 255));
  dc.MoveTo(0, 56);
  dc.LineTo(60, 56);
  RECT text{0, 30, 60, 60};
  dc.SetTextColor(RGB(0, 0, 0));
  dc.DrawText(L"WWWWWWWWWW", text, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  // The ring itself is the oracle: wherever PtInRegion says no, the pixel must still have its
  // starting colour.
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x)
      if (!ring.PtInRegion(x, y)) {
        ASSERT_EQ(image.pixel(x, y), kWhite) << x << "," << y;
      }
  EXPECT_EQ(image.pixel(30, 10), 0xFFFF0000u);
  // Row 25 is within the red fill and only 5 from the centre, less than the hole's radius of 10,
  // so only the clip can have kept it white.
  EXPECT_EQ(image.pixel(30, 25), kWhite);  // in the hole
  EXPECT_EQ(image.pixel(3, 56), kWhite);  // a corner outside the circle
  EXPECT_EQ(image.pixel(30, 56), 0xFF0000FFu);

  // Taking a rectangle out and putting it back with RGN_OR.
  dc.SelectClipRgn(nullptr);
  // Filling the QImage directly bypasses the context and its clip.
  image.fill(kWhite);
  const RECT marker{20, 10, 30, 20};
  EXPECT_EQ(dc.ExcludeClipRect(marker), COMPLEXREGION);
  dc.MoveTo(0, 15);
  dc.LineTo(60, 15);
  EXPECT_EQ(image.pixel(19, 15), 0xFF0000FFu);
  EXPECT_EQ(image.pixel(25, 15), kWhite);
  CRgn back;
  back.CreateRectRgnIndirect(&marker);
  // The union closes the hole exactly, so the clip is a single rectangle again and the kind
  // returns to SIMPLEREGION.
  EXPECT_EQ(dc.ExtSelectClipRgn(&back, RGN_OR), SIMPLEREGION);
  // A fresh row is used because row 15 already holds the line drawn around the hole.
  dc.MoveTo(0, 16);
  dc.LineTo(60, 16);
  EXPECT_EQ(image.pixel(25, 16), 0xFF0000FFu);
  RECT box;
  EXPECT_EQ(dc.GetClipBox(&box), SIMPLEREGION);
  EXPECT_EQ(CRect(box), CRect(0, 0, 60, 60));
}

TEST(RegionPath, WidenedPathsBecomeRegionsAroundTheStroke) {
  gditest::App();
  QImage image = White(120, 100);
  CDC dc(&image);
  dc.SetPen(PS_SOLID, 13, RGB(255, 0, 255));
  struct Segment {
    int x0, y0, x1, y1;
  };
  for (const Segment& s : {Segment{20, 30, 90, 30}, Segment{15, 10, 100, 80}, Segment{60, 90, 58, 12}}) {
    SCOPED_TRACE(s.x0);
    // The order matters: record between BeginPath and EndPath, widen with the pen selected above,
    // then convert to a region.
    ASSERT_TRUE(dc.BeginPath());
    dc.MoveTo(s.x0, s.y0);
    dc.LineTo(s.x1, s.y1);
    ASSERT_TRUE(dc.EndPath());
    ASSERT_TRUE(dc.WidenPath());
    CRgn region;
    ASSERT_TRUE(dc.PathToRegion(&region));
    // Pixels (centres) nearer than the half width lie inside, farther ones outside; round caps.
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 120; ++x) {
        // Half of the 13-wide pen is 6.5; the limits 5.5 and 7.5 leave a pixel of slack either way
        // for rasterising. On the first segment, pixel (15,30) is about 4.5 from the start and so
        // inside the cap, while (12,30) is about 7.52 away and outside.
        const double d = DistanceToSegment(x + 0.5, y + 0.5, s.x0, s.y0, s.x1, s.y1);
        if (d < 5.5) {
          EXPECT_TRUE(region.PtInRegion(x, y)) << x << "," << y;
        } else if (d > 7.5) {
          EXPECT_FALSE(region.PtInRegion(x, y)) << x << "," << y;
        }
      }
  }
  // Recording a path draws nothing; the path is used up by the region.
  EXPECT_TRUE(image.allGray() && image.pixel(50, 30) == kWhite);
  CRgn again;
  // With no path left the conversion fails and the region stays without a handle.
  EXPECT_FALSE(dc.PathToRegion(&again));
  EXPECT_FALSE(again.GetSafeHandle());
}

TEST(RegionPath, StrokeAndFillPathFillsTheInsideAndStrokesTheClosedOutline) {
  gditest::App();
  // A marker pin's outline, left open: the stroke closes it.
  const POINT pin[] = {{20, 5}, {23, 8}, {23, 9}, {22, 10}, {22, 13}, {21, 14},
                       {19, 14}, {18, 13}, {18, 10}, {17, 9}, {17, 8}};
  QImage image = White(40, 20);
  CDC dc(&image);
  dc.SetPen(PS_SOLID, 1, RGB(255, 0, 0));
  dc.SetBrush(RGB(0, 255, 0));
  dc.BeginPath();
  dc.MoveTo(pin[0].x, pin[0].y);
  // The last point is (17,8), so the edge back to (20,5) is never recorded.
  for (const POINT& p : pin) dc.LineTo(p.x, p.y);
  dc.EndPath();
  EXPECT_EQ(image.pixel(20, 10), kWhite);
  ASSERT_TRUE(dc.StrokeAndFillPath());

  // The expected outline is drawn separately as a polyline that returns to its first point
  // explicitly.
  QImage outline = White(40, 20);
  CDC reference(&outline);
  reference.SetPen(PS_SOLID, 1, RGB(255, 0, 0));
  std::vector<POINT> closed(std::begin(pin), std::end(pin));
  closed.push_back(pin[0]);
  reference.Polyline(closed.data(), int(closed.size()));
  QPolygon polygon;
  for (const POINT& p : pin) polygon << QPoint(p.x, p.y);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) {
      // Outline pixels must be red. Others may stay white or be green, but green is accepted only
      // inside the polygon.
      const QRgb p = image.pixel(x, y);
      if (outline.pixel(x, y) != kWhite) {
        EXPECT_EQ(p, 0xFFFF0000u) << x << "," << y;
      } else if (p != kWhite) {
        EXPECT_EQ(p, 0xFF00FF00u) << x << "," << y;
        EXPECT_TRUE(polygon.containsPoint(QPoint(x, y), Qt::OddEvenFill)) << x << "," << y;
      }
    }
  EXPECT_EQ(image.pixel(20, 11), 0xFF00FF00u);
  // R2_NOT twice leaves the picture as it was.
  const QImage before = image;
  // R2_NOT inverts what is already there, so red turns cyan and then red again, provided both
  // passes touch the same pixels equally often.
  dc.SetROP2(R2_NOT);
  for (int i = 0; i < 2; ++i) {
    dc.BeginPath();
    dc.Polyline(pin, 11);
    dc.EndPath();
    dc.StrokeAndFillPath();
  }
  EXPECT_EQ(image, before);
}

TEST(RegionPath, StretchBltHalftoneAveragesAndCopiesThroughTheClip) {
  gditest::App();
  QImage checker(8, 8, QImage::Format_RGB32);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) checker.setPixel(x, y, (x + y) % 2 ? qRgb(200, 200, 200) : qRgb(0, 0, 0));
  CDC source(&checker);
  QImage image = White(20, 20);
  CDC dc(&image);
  EXPECT_EQ(dc.SetStretchBltMode(HALFTONE), BLACKONWHITE);
  ASSERT_TRUE(dc.StretchBlt(0, 0, 4, 4, &source, 0, 0, 8, 8, SRCCOPY));
  // Each target pixel covers a 2 by 2 block with two values of 0 and two of 200, hence the mean of
  // 100.
  EXPECT_NEAR(qRed(image.pixel(1, 1)), 100, 3);
  dc.SetStretchBltMode(COLORONCOLOR);
  dc.StretchBlt(10, 0, 4, 4, &source, 0, 0, 8, 8, SRCCOPY);
  // COLORONCOLOR drops pixels instead of mixing them, so only an original value may appear; which
  // one is left open.
  const int red = qRed(image.pixel(11, 1));
  EXPECT_TRUE(red == 0 || red == 200) << red;
  // Twice as large: the lens of the magnifier, inside a circle only.
  CRgn circle;
  circle.CreateEllipticRgn(0, 0, 16, 16);
  dc.SelectClipRgn(&circle);
  image.fill(kWhite);
  // Target x maps to source 2 + x / 2, so 8 gives 6 and 10 gives 7. COLORONCOLOR is still set,
  // which keeps the colours exact.
  dc.StretchBlt(0, 0, 16, 16, &source, 2, 2, 8, 8, SRCCOPY);
  EXPECT_EQ(image.pixel(0, 0), kWhite);
  EXPECT_EQ(image.pixel(8, 8), qRgb(0, 0, 0));  // source (6, 6)
  EXPECT_EQ(image.pixel(8, 10), qRgb(200, 200, 200));  // source (6, 7)
  EXPECT_FALSE(dc.StretchBlt(0, 0, 4, 4, &source, 0, 0, 8, 8, 0x00660046));  // only SRCCOPY
  // BitBlt copies one to one, in logical units of each side.
  dc.SelectClipRgn(nullptr);
  // Logical 0 now lands on device 0 - (-5) = 5 in the target, while the source context keeps its
  // own origin.
  dc.SetWindowOrg(-5, -5);
  dc.BitBlt(0, 0, 2, 1, &source, 0, 0, SRCCOPY);
  EXPECT_EQ(image.pixel(5, 5), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(6, 5), qRgb(200, 200, 200));
}

TEST(RegionPath, ThreeDimensionalFrameAndResolution) {
  QImage image = White(10, 8);
  CDC dc(&image);
  // Right and bottom are exclusive, so the frame runs over columns 1 to 8 and rows 1 to 6. The
  // second colour takes the top right and bottom left corners, and the inside is not filled.
  dc.Draw3dRect(RECT{1, 1, 9, 7}, RGB(230, 230, 230), RGB(100, 100, 100));
  EXPECT_EQ(image.pixel(1, 1), qRgb(230, 230, 230));
  EXPECT_EQ(image.pixel(7, 1), qRgb(230, 230, 230));
  EXPECT_EQ(image.pixel(8, 1), qRgb(100, 100, 100));
  EXPECT_EQ(image.pixel(1, 5), qRgb(230, 230, 230));
  EXPECT_EQ(image.pixel(1, 6), qRgb(100, 100, 100));
  EXPECT_EQ(image.pixel(4, 4), kWhite);
  EXPECT_EQ(image.pixel(9, 7), kWhite);
  EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), 96);
}

}  // namespace
