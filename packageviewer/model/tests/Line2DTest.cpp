// The length polyline and the angle: labels, layout in the window, rubber-band editing with
// R2_NOT, the cursor clip rectangles and the hit tests.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <sstream>

#include "packageviewer/model/Angle.h"
#include "packageviewer/model/Line2D.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"

using namespace pellar;

namespace {

void App() { orvtest::QtApplication<QGuiApplication>(); }

// A 100 × 80 mm slice shown at 5 pixels per mm (500 × 400).
CLine2D Polyline(std::initializer_list<std::pair<double, double>> points, bool bFinish = true) {
  CLine2D line(100.0, 80.0, 0);
  line.SetDisplaySize(500, 400);
  for (const auto& [x, y] : points) EXPECT_GE(line.AppendPoint(x, y), 0);
  if (bFinish) line.Finish(nullptr);
  return line;
}

std::vector<CPoint> Screen(const CLine2D& line) {
  std::vector<CPoint> out;
  for (int i = 0; i < line.GetPointCount(); ++i) out.emplace_back(line.GetPointData()[i].sx, line.GetPointData()[i].sy);
  return out;
}

}  // namespace

TEST(Line2D, LengthLabelAndScreenMapping) {
  App();
  CLine2D line(100.0, 80.0, 0);
  EXPECT_EQ(line.AppendPoint(0, 0), -1);  // no scale yet
  line.SetDisplaySize(500, 400);
  EXPECT_EQ(line.AppendPoint(0, 0), 0);
  EXPECT_EQ(line.AppendPoint(3, 0), 1);
  EXPECT_EQ(line.AppendPoint(3, 4), 2);
  line.Finish(nullptr);
  EXPECT_EQ(line.GetLabelText(), L" 7.000 mm ");
  EXPECT_DOUBLE_EQ(line.GetLength(), 7.0);
  EXPECT_EQ(line.AppendPoint(1, 1), -1);  // finished
  EXPECT_EQ(Screen(line), (std::vector<CPoint>{{250, 200}, {265, 200}, {265, 220}}));
  // Moving a vertex measures again.
  EXPECT_TRUE(line.SetPoint(2, 3, -4));
  EXPECT_EQ(line.GetLabelText(), L" 7.000 mm ");
  EXPECT_EQ(Screen(line)[2], CPoint(265, 180));
  EXPECT_FALSE(line.SetPoint(3, 0, 0));
  // A slice without extent has no scale: nothing converts.
  CLine2D empty;
  empty.SetDisplaySize(500, 400);
  EXPECT_EQ(empty.AppendPoint(0, 0), -1);
  // The label sits at the last vertex plus (5, 5), as high as the text plus a third.
  RECT label;
  line.GetLabelRect(&label);
  EXPECT_EQ(label.left, 265 + 5);
  EXPECT_EQ(label.top, 220 + 5);
}

TEST(Line2D, LabelHeightFollowsTheWindowWidthWithinTwelveAndTwentyPoints) {
  App();
  // 12 and 20 points at the screen's 96 pixels per inch: 16 and 27 pixels.
  for (const auto& [width, height] : {std::pair{100, 16}, {352, 16}, {440, 20}, {594, 27}, {880, 27}}) {
    CLine2D line(100.0, 80.0, 0);
    line.SetDisplaySize(width, 400);
    EXPECT_EQ(line.GetLabelFont().lfHeight, -height) << width;
  }
}

TEST(Line2D, LabelNearTheEdgesMovesToTheOtherSide) {
  App();
  // The last vertex 2 pixels from the right and bottom edges.
  const CLine2D line = Polyline({{0, 0}, {49.6, 39.6}});
  RECT label;
  line.GetLabelRect(&label);
  const CRect box(label);
  EXPECT_EQ(box.left, 498 + 5 - (box.Width() + 10));
  EXPECT_EQ(box.top, 398 + 5 - (box.Height() + 10));
  EXPECT_LE(box.right, 500);
  EXPECT_LE(box.bottom, 400);
}

TEST(Line2D, CursorClipRectanglesOfLabelDragAndMove) {
  App();
  CLine2D line = Polyline({{-10, -10}, {10, 10}});
  RECT label;
  line.GetLabelRect(&label);
  const CRect box(label);
  RECT rc{0, 0, 500, 400};
  EXPECT_FALSE(line.GetCursorClipRect(&rc));  // nothing runs
  ASSERT_TRUE(line.BeginDragLabel(box.left + 3, box.top + 4));
  ASSERT_TRUE(line.GetCursorClipRect(&rc));
  EXPECT_EQ(CRect(rc), CRect(3, 4, 500 + 3 - box.Width(), 400 + 4 - box.Height()));
  // Moving: the grab point keeps the bounding box (200..300, 150..250) inside.
  ASSERT_TRUE(line.BeginMove(260, 170));
  rc = RECT{0, 0, 500, 400};
  ASSERT_TRUE(line.GetCursorClipRect(&rc));
  EXPECT_EQ(CRect(rc), CRect(60, 20, 500 - 300 + 260, 400 - 250 + 170));
  // A grab outside the box inflated by 6 gives no clip.
  ASSERT_TRUE(line.BeginMove(10, 10));
  rc = RECT{0, 0, 500, 400};
  EXPECT_FALSE(line.GetCursorClipRect(&rc));
  // A polyline wider than the window pins the cursor to one column.
  CLine2D wide = Polyline({{-60, 0}, {60, 1}});
  ASSERT_TRUE(wide.BeginMove(250, 202));
  rc = RECT{0, 0, 500, 400};
  ASSERT_TRUE(wide.GetCursorClipRect(&rc));
  EXPECT_EQ(rc.left, 250);
  EXPECT_EQ(rc.right, 251);
  EXPECT_EQ(rc.top, 202 - 200);
}

TEST(Line2D, MovesApplyOnlyWhenAskedAndDirectionsComeBack) {
  App();
  QImage image(500, 400, QImage::Format_RGB32);
  image.fill(0xFF000000u);
  CDC dc(&image);
  CLine2D line = Polyline({{-10, -10}, {10, 0}, {20, 10}});
  const std::vector<CPoint> start = Screen(line);
  ASSERT_TRUE(line.BeginMove(250, 200));
  line.TrackMove(275, 190, &dc);
  EXPECT_FALSE(line.EndDrag(FALSE));
  EXPECT_EQ(Screen(line), start);
  ASSERT_TRUE(line.BeginMove(250, 200));
  line.TrackMove(275, 190, &dc);
  line.EndDrag(TRUE);
  EXPECT_EQ(Screen(line)[0], CPoint(start[0].x + 25, start[0].y - 10));
  EXPECT_DOUBLE_EQ(line.GetPointData()[0].x, -5.0);
  EXPECT_DOUBLE_EQ(line.GetPointData()[0].y, -12.0);
  EXPECT_EQ(line.GetLabelText(), L" 36.503 mm ");  // unchanged by a move

  // Flipping x and back restores every vertex and the label.
  const std::vector<CPoint> before = Screen(line);
  RECT label;
  line.GetLabelRect(&label);
  line.SetDirectionX(FALSE);
  EXPECT_EQ(Screen(line)[0].x, 500 - before[0].x);
  line.SetDirectionX(TRUE);
  line.SetDisplaySize(500, 400);
  EXPECT_EQ(Screen(line), before);
  RECT again;
  line.GetLabelRect(&again);
  EXPECT_EQ(CRect(again), CRect(label));
}

TEST(Line2D, RubberBandsDrawnTwiceLeaveThePictureUnchanged) {
  App();
  QImage image(500, 400, QImage::Format_RGB32);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 500; ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
  const QImage original = image;
  CDC dc(&image);
  // Creation: first vertex, then the rubber band to the mouse.
  CLine2D line = Polyline({{0, 0}}, false);
  ASSERT_TRUE(line.BeginDragPoint(0, 0, 1));
  ASSERT_TRUE(line.TrackDragPoint(10, 5, &dc));
  EXPECT_NE(image, original);
  ASSERT_TRUE(line.TrackDragPoint(12, 8, &dc));  // erases the first, draws the second
  line.DrawDragSegments(R2_NOT, &dc);
  EXPECT_EQ(image, original);
  EXPECT_TRUE(line.EndDrag(TRUE));  // the drag position becomes the second vertex
  ASSERT_EQ(line.GetPointCount(), 2);
  line.Finish(nullptr);
  // Moving the outline and the label frame. A move starts as if its outline were shown in place,
  // so the first track inverts the polyline where it is.
  ASSERT_TRUE(line.BeginMove(250, 200));
  line.TrackMove(260, 210, &dc);
  line.TrackMove(240, 190, &dc);
  const POINT last{-10, -10}, none{0, 0};
  line.DrawPolyline(0, 2, R2_NOT, &dc, FALSE, &last, nullptr);
  line.DrawPolyline(0, 2, R2_NOT, &dc, FALSE, &none, nullptr);
  EXPECT_EQ(image, original);
  RECT label;
  line.GetLabelRect(&label);
  ASSERT_TRUE(line.BeginDragLabel(label.left + 1, label.top + 1));
  line.TrackMove(100, 100, &dc);
  line.TrackMove(120, 90, &dc);
  const RECT dragged{119, 89, 119 + CRect(label).Width(), 89 + CRect(label).Height()};
  line.DrawRubberRect(R2_NOT, &dc, &dragged);
  line.DrawRubberRect(R2_NOT, &dc, &label);
  EXPECT_EQ(image, original);
  EXPECT_TRUE(line.EndDrag(TRUE));
  line.GetLabelRect(&label);
  EXPECT_EQ(CRect(label), CRect(dragged));
}

TEST(Line2D, NearSegmentMatchesTheReferenceTable) {
  App();
  ORVTEST_REQUIRE_PYTHON("random");
  std::string out;
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Quote(PELLAR_SCRIPTS "/measure_ref.py") +
                                    " near 400 93",
                                &out),
            0);
  std::istringstream in(out);
  int ax, ay, bx, by, expected, rows = 0, hits = 0;
  while (in >> ax >> ay >> bx >> by >> expected) {
    ++rows;
    hits += expected;
    EXPECT_EQ(CLine2D::IsNearSegment(POINT{ax, ay}, POINT{bx, by}), expected) << ax << " " << ay << " " << bx << " " << by;
  }
  ASSERT_EQ(rows, 400);
  EXPECT_GT(hits, 40);  // both answers occur
  EXPECT_LT(hits, 360);
  // The line hit test walks the polyline's segments; the vertex test its squares of half-size 8.
  const CLine2D line = Polyline({{0, 0}, {10, 0}, {10, 10}});
  EXPECT_TRUE(line.HitTestLine(275, 204));
  EXPECT_TRUE(line.HitTestLine(296, 230));
  EXPECT_FALSE(line.HitTestLine(275, 215));
  EXPECT_EQ(line.HitTestPoint(307, 207), 1);
  EXPECT_EQ(line.HitTestPoint(308, 200), -1);
}

TEST(Angle, AnglesBetweenTheArmsAndTheirComplement) {
  App();
  struct Case {
    double p[4][2];
    const wchar_t* label;
  } cases[] = {
      {{{0, 0}, {10, 0}, {0, 0}, {0, 10}}, L" 90.000deg. 270.000deg. "},
      {{{0, 0}, {10, 0}, {0, 5}, {10, 5}}, L" 180.000deg. 180.000deg. "},
      {{{0, 0}, {10, 0}, {10, 5}, {0, 5}}, L" 0.000deg. 360.000deg. "},
      {{{0, 0}, {10, 0}, {0, 0}, {10, 10}}, L" 135.000deg. 225.000deg. "},
  };
  for (const Case& c : cases) {
    CAngle angle(100.0, 80.0, 0);
    angle.SetDisplaySize(500, 400);
    for (const auto& p : c.p) EXPECT_GE(angle.AppendPoint(p[0], p[1]), 0);
    angle.Finish(nullptr);
    EXPECT_EQ(angle.GetLabelText(), c.label);
  }
  // Three points keep the previous label; a fifth point is refused.
  CAngle angle(100.0, 80.0, 0);
  angle.SetDisplaySize(500, 400);
  for (const auto& p : cases[0].p) angle.AppendPoint(p[0], p[1]);
  angle.Finish(nullptr);
  EXPECT_EQ(angle.AppendPoint(1, 1), -1);
  CAngle open(100.0, 80.0, 0);
  open.SetDisplaySize(500, 400);
  for (int i = 0; i < 3; ++i) open.AppendPoint(cases[0].p[i][0], cases[0].p[i][1]);
  open.UpdateLengthText();
  EXPECT_EQ(open.GetLabelText(), L"");
  EXPECT_FALSE(open.IsComplete());
}

TEST(Angle, ConnectorDottedArmsSolidAndInvertingTwiceRestores) {
  App();
  QImage image(500, 400, QImage::Format_RGB32);
  image.fill(0xFF000000u);
  CDC dc(&image);
  CAngle angle(100.0, 80.0, 0);
  angle.m_crLine = RGB(0, 255, 255);
  angle.SetDisplaySize(500, 400);
  // Arms along y = 0 (x 0..10 mm) and y = 10; the connector runs down x = 10 mm.
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}}) angle.AppendPoint(x, y);
  const POINT origin{0, 0};
  angle.DrawPolyline(0, 3, R2_COPYPEN, &dc, FALSE, &origin, nullptr);
  const QRgb cyan = qRgb(0, 255, 255);
  EXPECT_EQ(image.pixel(270, 200), cyan);  // arm
  int lit = 0;
  for (int y = 206; y < 244; ++y) lit += image.pixel(300, y) == cyan;
  EXPECT_NEAR(lit, 19, 1);  // every other pixel of the connector
  // Inverted twice, the picture comes back; from index 1 the connector pen starts.
  image.fill(0xFF000000u);
  const QImage black = image;
  const POINT mouse{100, 100};
  for (int i = 0; i < 2; ++i) angle.DrawPolyline(0, 3, R2_NOT, &dc, FALSE, &origin, &mouse);
  EXPECT_EQ(image, black);
  angle.DrawPolyline(1, 2, R2_COPYPEN, &dc, FALSE, &origin, nullptr);
  EXPECT_EQ(image.pixel(300, 206), cyan);
  EXPECT_EQ(image.pixel(300, 207), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(270, 200), qRgb(0, 0, 0));
}
