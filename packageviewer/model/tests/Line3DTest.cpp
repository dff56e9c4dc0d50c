// The Length 3D line: its label and boxes in the three windows, the crossing markers against a
// reference evaluation, the hit region and what it draws.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <random>
#include <sstream>

#include "packageviewer/model/Line3D.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"

using namespace pellar;

namespace {

void LineApp() { orvtest::QtApplication<QGuiApplication>(); }

// A 100 × 80 × 60 mm volume; the Z window 440 × 352, the Y window 264 high (4.4 pixels per mm).
CLine Line(double x0, double y0, double z0, double x1, double y1, double z1, BOOL rx = FALSE, BOOL rz = FALSE) {
  CLine line(100.0, 80.0, 60.0, 0);
  line.SetOrientation(rx, rz);
  line.SetDisplaySize(440, 352, 264);
  EXPECT_EQ(line.AddPoint(x0, y0, z0), 0);
  EXPECT_EQ(line.AddPoint(x1, y1, z1), 1);
  return line;
}

int Count(const QImage& image, QRgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == colour;
  return n;
}

}  // namespace

TEST(Line3D, OnePointIsAHandleOnly) {
  LineApp();
  CLine line(100.0, 80.0, 60.0, 0);
  line.SetDisplaySize(440, 352, 264);
  EXPECT_EQ(line.AddPoint(1, 2, 3), 0);
  QImage image(440, 352, QImage::Format_RGB32);
  for (int w = 0; w < 3; ++w) {
    image.fill(0xFF000000u);
    CDC dc(&image);
    line.Draw(w, &dc, FALSE);
    EXPECT_EQ(Count(image, qRgb(6, 208, 255)), 8 * 8) << w;  // the handle square of half-size 4
    EXPECT_EQ(Count(image, 0xFF000000u), 440 * 352 - 64) << w;
    line.UpdateRegion(w, &dc);
    const POINT p = line.GetPoint(0).screen[w];
    EXPECT_FALSE(line.HitTestLine(w, p.x, p.y));
    EXPECT_EQ(line.HitTestPoint(w, p.x, p.y), -1);
    EXPECT_FALSE(line.HitTestLabel(w, p.x, p.y));
  }
  EXPECT_EQ(line.GetLabelText(), L"");
  EXPECT_EQ(line.AddPoint(4, 5, 6), 1);
  EXPECT_EQ(line.AddPoint(7, 8, 9), -1);
}

TEST(Line3D, LengthLabelAndItsBoxesOnTheFarSide) {
  LineApp();
  const CLine line = Line(0, 0, 5, 3, 0, 5);
  EXPECT_EQ(line.GetLabelText(), L" 3.00 mm ");
  const double* label = line.GetLabelPosition();
  EXPECT_EQ(label[0], 6.0);
  EXPECT_EQ(label[1], 6.0);
  EXPECT_EQ(label[2], 5.0);
  for (int w = 0; w < 3; ++w) {
    SCOPED_TRACE(w);
    const POINT anchor = line.GetLabelAnchor(w), second = line.GetPoint(1).screen[w];
    const CRect box(line.GetLabelRect(w));
    EXPECT_GT(box.Width(), 0);
    EXPECT_EQ(anchor.x < second.x ? box.right : box.left, anchor.x);
    EXPECT_EQ(anchor.y < second.y ? box.bottom : box.top, anchor.y);
  }
  // Anchors: window 0 (6, 6) in x and y; window 1 shares its x; window 2 its y with window 1.
  EXPECT_EQ(line.GetLabelAnchor(0).x, static_cast<int>(56 * 4.4));
  EXPECT_EQ(line.GetLabelAnchor(0).y, static_cast<int>(34 * 4.4));
  EXPECT_EQ(line.GetLabelAnchor(1).x, line.GetLabelAnchor(0).x);
  EXPECT_EQ(line.GetLabelAnchor(2).y, line.GetLabelAnchor(1).y);

  // The label height follows the Z window's width, never above 20 pixels.
  for (const auto& [width, height] : {std::pair{220, 10}, {440, 20}, {660, 20}}) {
    CLine sized(100.0, 80.0, 60.0, 0);
    sized.SetDisplaySize(width, 352, 264);
    EXPECT_EQ(sized.GetLabelFont().lfHeight, -height) << width;
  }
  EXPECT_EQ(std::wstring(line.GetLabelFont().lfFaceName), L"Century");
}

TEST(Line3D, MarkersMatchTheReferenceForEveryOrientation) {
  LineApp();
  ORVTEST_REQUIRE_PYTHON("random");
  std::mt19937 random(130);
  std::uniform_real_distribution<double> x(-45, 45), y(-35, 35), z(-25, 25);
  for (int flags = 0; flags < 4; ++flags) {
    const BOOL rx = flags & 1, rz = (flags >> 1) & 1;
    for (int round = 0; round < 6; ++round) {
      const double p[6] = {x(random), y(random), z(random), x(random), y(random), z(random)};
      const double slice[3] = {x(random) / 2, y(random) / 2, z(random) / 2};
      CLine line = Line(p[0], p[1], p[2], p[3], p[4], p[5], rx, rz);
      line.SetSlicePosition(0, slice[2]);
      line.SetSlicePosition(1, slice[1]);
      line.SetSlicePosition(2, slice[0]);
      long s = (2 * CRect(line.GetLabelRect(0)).Height()) / 3;
      if (s % 2 == 0) ++s;
      std::string command = std::string(orvtest::kPython) + " " + orvtest::Quote(PELLAR_SCRIPTS "/measure_ref.py") +
                            " marker 100 80 60 440 352 264 " + std::to_string(rx) + " " + std::to_string(rz);
      for (const double v : p) command += " " + plat::FormatText("%.17g", v);
      for (const double v : slice) command += " " + plat::FormatText("%.17g", v);
      std::string out;
      ASSERT_EQ(orvtest::RunCommand(command, &out), 0);
      std::istringstream in(out);
      for (int w = 0; w < 3; ++w) {
        SCOPED_TRACE(std::to_string(flags) + "/" + std::to_string(round) + " window " + std::to_string(w));
        long X = 0, Y = 0;
        int front = 0;
        ASSERT_TRUE(in >> X >> Y >> front);
        const RECT& marker = line.GetMarker(w);
        EXPECT_EQ(marker.left, X - s / 2);
        EXPECT_EQ(marker.top, Y - s / 2);
        EXPECT_EQ(marker.right - marker.left, s);
        EXPECT_EQ(line.GetFront(w), front);
      }
    }
  }
}

TEST(Line3D, SegmentAwayFromTheSliceDrawsPlainAndTheRegionHitsNearTheLine) {
  LineApp();
  // Along x at z = 5: the Z window's slice at z = 0 is never reached.
  CLine line = Line(-20, 0, 5, 20, 10, 6);
  line.SetSlicePosition(0, -20.0);
  EXPECT_FALSE(line.IsMarkerOnSegment(0));
  QImage image(440, 352, QImage::Format_RGB32);
  image.fill(0xFF000000u);
  CDC dc(&image);
  line.Draw(0, &dc, FALSE);
  EXPECT_EQ(Count(image, qRgb(255, 0, 0)), 0);  // no red marker frame
  const POINT a = line.GetPoint(0).screen[0], b = line.GetPoint(1).screen[0];
  EXPECT_EQ(image.pixel((a.x + b.x) / 2, (a.y + b.y) / 2), qRgb(255, 0, 255));

  // At the slice through the middle the marker sits on the segment, framed in the window's
  // colour, and the clip comes back whole.
  line.SetSlicePosition(0, 5.5);
  ASSERT_TRUE(line.IsMarkerOnSegment(0));
  image.fill(0xFF000000u);
  line.Draw(0, &dc, FALSE);
  const RECT& marker = line.GetMarker(0);
  EXPECT_EQ(image.pixel(marker.left, marker.top), qRgb(255, 0, 0));
  RECT clip;
  dc.GetClipBox(&clip);
  EXPECT_EQ(CRect(clip), CRect(0, 0, 440, 352));

  line.UpdateRegion(0, &dc);
  const int mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
  EXPECT_TRUE(line.HitTestLine(0, mx, my + 5));
  EXPECT_FALSE(line.HitTestLine(0, mx, my + 12));
  // The leader to the label's anchor belongs to the region too.
  const POINT anchor = line.GetLabelAnchor(0);
  EXPECT_TRUE(line.HitTestLine(0, (b.x + anchor.x) / 2, (b.y + anchor.y) / 2));
  EXPECT_EQ(line.HitTestPoint(0, b.x + 7, b.y - 7), 1);
  const CRect box(line.GetLabelRect(0));
  EXPECT_TRUE(line.HitTestLabel(0, box.left - 6, box.top));
  EXPECT_FALSE(line.HitTestLabel(0, box.left - 7, box.top));
  EXPECT_FALSE(line.HitTestLine(3, mx, my));
  // Moving the second point in the Y window changes x and z only.
  EXPECT_TRUE(line.MovePoint(1, 1, 30, 99, 7));
  EXPECT_EQ(line.GetPoint(1).y, 10.0);
  EXPECT_EQ(line.GetPoint(1).x, 30.0);
  EXPECT_FALSE(line.MovePoint(0, 3, 0, 0, 0));
}
