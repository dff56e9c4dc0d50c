/*
 * Exercises polyline shapes, and the angle and arrow that share their interface, through labels,
 * hit tests, drags, drawing, property items and restoring from XML. A shape stays open until
 * CompleteShape, and changing a vertex renews the label only after that. A drag runs from a Begin
 * call through TrackPos to EndTrack, which either commits the movement onto a plane or drops it.
 * Drag feedback inverts pixels, so drawing it a second time must bring the old image back. The
 * fixture supplies the slice plane and the unit scale, and the drawing tests look at the pixels of
 * a Canvas.
 */
#include "viewer/model/Line2D.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "viewer/model/Angle.h"
#include "viewer/model/AnnotationArrow.h"
#include "viewer/model/PropertyItem.h"
#include "viewer/model/tests/LineSupport.h"

using linetest::Canvas;
using linetest::LineFamilyTest;
using linetest::Shape;

namespace {

// Bounding box of the pixels of one colour inside a window of the image.
QRect LineColourBox(const QImage& image, const QRect& window, QRgb colour) {
  // Starts as a null rectangle, which the first match replaces, so a colour that is not found
  // gives an empty box. QRect's bottom() and right() are the last pixels inside, hence the <= in
  // the loops. The mask leaves the alpha byte out of the comparison.
  QRect box;
  for (int y = window.top(); y <= window.bottom(); ++y)
    for (int x = window.left(); x <= window.right(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFFu) == (colour & 0xFFFFFFu)) box |= QRect(x, y, 1, 1);
  return box;
}

}  // namespace

TEST_F(LineFamilyTest, LengthAndLabelOfCompleteChains) {
  struct Case {
    std::vector<C3DVectorD> vertices;
    int precision;
    double length;
    const wchar_t* label;
  };
  // The label is rounded while m_dValue keeps the full length, as 12.3456 and 12.35 show. The
  // third chain adds 5 for the 3-4-5 step and 12 along z. A single vertex gives length 0 and still
  // gets a label.
  const Case cases[] = {
      {{{0, 0, 0}}, 2, 0.0, L" 0.00 mm "},
      {{{0, 0, 0}, {12.3456, 0, 0}}, 2, 12.3456, L" 12.35 mm "},
      {{{0, 0, 0}, {3, 4, 0}, {3, 4, 12}}, 2, 17.0, L" 17.00 mm "},  // 3D length, no plane projection
      {{{1, 1, 1}, {1, 1, 1.5}}, 3, 0.5, L" 0.500 mm "},
  };
  for (const Case& c : cases) {
    CLine2D line(C3DVectorD(0, 0, 1), C3DVectorD(0, 0, 0), L"", L"");
    line.iPrecision = c.precision;
    for (const C3DVectorD& v : c.vertices) {
      const int index = line.AddPoint(v);
      EXPECT_EQ(index, line.GetPointCount() - 1);
    }
    line.CompleteShape();
    EXPECT_DOUBLE_EQ(line.m_dValue, c.length);
    EXPECT_EQ(line.m_strLabel, c.label);
    EXPECT_EQ(line.m_v3DLabelAnchor, c.vertices.back());  // the text box goes to the last vertex
  }
}

TEST_F(LineFamilyTest, OpenShapeKeepsLabelAndCompleteShapeRefusesVertices) {
  auto line = Shape<CLine2D>({{0, 0, 0}, {5, 0, 0}}, false);
  line->m_strLabel = L"previous";
  // Must do nothing while the shape is open: both the old text and the length of 0 stay.
  line->UpdateLabel();
  EXPECT_EQ(line->m_strLabel, L"previous");
  EXPECT_EQ(line->m_dValue, 0.0);
  EXPECT_TRUE(line->SetPointAt(1, C3DVectorD(7, 0, 0)));  // open: no label update
  EXPECT_EQ(line->m_strLabel, L"previous");

  line->CompleteShape();
  EXPECT_EQ(line->m_strLabel, L" 7.00 mm ");
  EXPECT_EQ(line->AddPoint(C3DVectorD(9, 9, 9)), -1);
  EXPECT_EQ(line->GetPointCount(), 2);
  // Only 0 and 1 are valid here. An index equal to the count is refused, so SetPointAt cannot
  // append a vertex.
  EXPECT_FALSE(line->SetPointAt(2, C3DVectorD(1, 1, 1)));
  EXPECT_FALSE(line->SetPointAt(-1, C3DVectorD(1, 1, 1)));
  EXPECT_TRUE(line->SetPointAt(0, C3DVectorD(0, 4, 0)));  // complete: relabelled
  // From (0, 4) to (7, 0) the length is sqrt(49 + 16) = 8.062.
  EXPECT_EQ(line->m_strLabel, L" 8.06 mm ");
}

TEST_F(LineFamilyTest, SegmentHitsWithinTheLengthOfTheTolerancePair) {
  // 6 window points per axis reach 8.49 points across: 8 hits, 9 misses; nothing past the ends.
  struct Case {
    // Window points per plane unit: an offset of 4 at scale 2 is 8 window points and hits, 4.5 is
    // 9 and misses.
    C2DVectorD scale;
    C3DVectorD a, b;
    C2DVectorD point;
    BOOL hit;
  };
  // Offsets on each axis that put a point 8 or 9 away from the diagonal at right angles. For 8
  // each axis moves by 5.657, and sqrt(2) * 5.657 = 8.
  const double d8 = 8 / std::sqrt(2.0), d9 = 9 / std::sqrt(2.0);
  const Case cases[] = {
      {{1, 1}, {-20, 0, 0}, {20, 0, 0}, {0, 8}, TRUE},
      {{1, 1}, {-20, 0, 0}, {20, 0, 0}, {3, -8}, TRUE},
      {{1, 1}, {-20, 0, 0}, {20, 0, 0}, {0, 9}, FALSE},
      {{1, 1}, {-20, 0, 0}, {20, 0, 0}, {21, 0}, FALSE},   // past the end
      {{1, 1}, {-20, 0, 0}, {20, 0, 0}, {20, 0}, FALSE},   // the end itself (|u s| < |s|)
      {{1, 1}, {-20, 0, 0}, {20, 0, 0}, {-21, 0}, FALSE},  // before the start
      {{2, 2}, {-20, 0, 0}, {20, 0, 0}, {0, 4}, TRUE},     // 8 window points
      {{2, 2}, {-20, 0, 0}, {20, 0, 0}, {0, 4.5}, FALSE},  // 9 window points
      {{1, 1}, {0, 0, 0}, {30, 30, 0}, {15 - d8, 15 + d8}, TRUE},
      {{1, 1}, {0, 0, 0}, {30, 30, 0}, {15 - d9, 15 + d9}, FALSE},
      {{1, 1}, {5, 5, 0}, {5, 5, 0}, {5, 5}, FALSE},  // a zero-length segment never hits
  };
  for (const Case& c : cases) {
    auto line = Shape<CLine2D>({c.a, c.b});
    EXPECT_EQ(line->HitTestSegments(m_plane, c.scale, c.point), c.hit) << c.point.x << "," << c.point.y;
  }
  auto line = Shape<CLine2D>({{-20, 0, 0}, {20, 0, 0}});
  // 5 points past the end lies outside the handle, and segments do not reach beyond their ends, so
  // nothing is hit. At (23, 3) the point is 3 off on each axis and inside the handle, so HitTest
  // succeeds where the segments alone would fail.
  EXPECT_EQ(line->HitTestHandles(m_plane, m_unit, C2DVectorD{25, 0}, nullptr), -1);
  EXPECT_FALSE(line->HitTest(m_plane, m_unit, C2DVectorD{25, 0}, nullptr));
  EXPECT_TRUE(line->HitTest(m_plane, m_unit, C2DVectorD{23, 3}, nullptr));  // the end's handle
  C3DSlicePlane other = m_plane;
  other.vectCenter = {0, 0, 5};  // a parallel slice 5 mm away
  // Both points would hit on the line's own slice; only the distance between the slices makes them
  // miss.
  EXPECT_FALSE(line->HitTestSegments(other, m_unit, C2DVectorD{0, 0}));
  EXPECT_EQ(line->HitTestHandles(other, m_unit, C2DVectorD{20, 0}, nullptr), -1);
  line->SetVisible(FALSE);
  EXPECT_FALSE(line->HitTest(m_plane, m_unit, C2DVectorD{0, 0}, nullptr));
}

TEST_F(LineFamilyTest, HandleToleranceAndSizeFollowThickness) {
  struct Case {
    int thickness;
    int reach;  // window points on each axis, bounds included
  };
  for (const Case c : {Case{1, 4}, Case{10, 6}}) {
    auto line = Shape<CLine2D>({{-20, -10, 0}, {10, -10, 0}, {10, 10, 0}});
    line->SetLineThickness(c.thickness);
    for (const C2DVectorD scale : {C2DVectorD{1, 1}, C2DVectorD{2, -2}}) {
      // The reach is in window points, so it is divided by the scale: 6 points at scale 2 are 3
      // plane units. The corner (10 + r, 10 - r) still hits, which makes the tolerance a square
      // and not a circle.
      const double r = c.reach / std::fabs(scale.x);
      EXPECT_EQ(line->HitTestHandles(m_plane, scale, C2DVectorD{10 + r, 10 - r}, nullptr), 2);
      // Half a window point too far on a single axis is already a miss.
      const double miss = (c.reach + 0.5) / std::fabs(scale.x);
      EXPECT_EQ(line->HitTestHandles(m_plane, scale, C2DVectorD{10 + miss, 10}, nullptr), -1);
      EXPECT_EQ(line->HitTestHandles(m_plane, scale, C2DVectorD{10, 10 - miss}, nullptr), -1);
    }
    // A selected line draws squares of half-size max(2, (thickness + 2) / 2) in the point colour.
    Canvas canvas;
    line->SetSelected(TRUE);
    line->Draw2D(m_plane, m_unit, &canvas.dc, 0);
    // The division is an integer one: thickness 1 gives 1, raised to 2, and thickness 10 gives 6.
    const int h = std::max(2, (c.thickness + 2) / 2);
    // The plane's origin is at pixel (32, 32), so the last vertex (10, 10) is drawn at (42, 42).
    // The window covers pixels 32 to 51 and leaves out the handles at (12, 22) and (42, 22). With
    // h = 2 the square runs from 40 to 43, so its right and bottom edges are exclusive.
    const QRect box = LineColourBox(canvas.image, QRect(32, 32, 20, 20), qRgb(249, 47, 0));
    EXPECT_EQ(box, QRect(42 - h, 42 - h, 2 * h, 2 * h)) << c.thickness;
    line->SetSelected(FALSE);
    Canvas plain;
    line->Draw2D(m_plane, m_unit, &plain.dc, 0);
    EXPECT_TRUE(LineColourBox(plain.image, QRect(0, 0, 64, 64), qRgb(249, 47, 0)).isEmpty());
  }
  // Two vertices at one place: the lower index wins.
  auto twin = Shape<CLine2D>({{0, 0, 0}, {10, 0, 0}, {10, 0, 0}});
  EXPECT_EQ(twin->HitTestHandles(m_plane, m_unit, C2DVectorD{11, 1}, nullptr), 1);
}

TEST_F(LineFamilyTest, RubberBandsDrawnTwiceLeaveTheImageUnchanged) {
  auto line = Shape<CLine2D>({{-20, -10, 0}, {0, 10, 0}, {20, -5, 0}});
  line->SetLineThickness(3);
  Canvas canvas;
  // R2_NOT inverts whatever lies below it, so over a varied background a stroke that is not undone
  // exactly leaves a difference.
  canvas.Noise(7);
  const QImage before = canvas.image.copy();

  // Vertex drag of the middle vertex: the feedback is on screen from the start.
  ASSERT_TRUE(line->BeginTrackPoint(0, 10, 1));
  // TrackPos removes the band at the old position before it draws the new one. The band must
  // therefore be on the canvas before the first TrackPos, or that call would draw where it should
  // erase. The same call after the last TrackPos takes the band away.
  line->DrawMovePointFeedback(m_plane, m_unit, R2_NOT, &canvas.dc);
  EXPECT_TRUE(line->TrackPos(m_plane, m_unit, 5, 5, &canvas.dc));
  EXPECT_TRUE(line->TrackPos(m_plane, m_unit, -7, 12, &canvas.dc));
  // Without this check the comparison below would also pass if nothing had ever been drawn.
  EXPECT_NE(canvas.image, before);
  EXPECT_EQ(line->GetDragPoint(), (C2DVectorD{-7, 12}));
  line->DrawMovePointFeedback(m_plane, m_unit, R2_NOT, &canvas.dc);
  EXPECT_EQ(canvas.image, before);
  EXPECT_TRUE(line->EndTrack(&m_plane, FALSE));

  // Shape drag.
  ASSERT_TRUE(line->BeginMoveShape(0, 0));
  // Vertices 0 to 2 are the whole chain, as 0 to 3 are for the angle below. Passing the shape's
  // own offset makes the band match the one that TrackPos draws or erases.
  line->DrawShape(0, 2, R2_NOT, m_plane, m_unit, &canvas.dc, FALSE, &line->GetShapeOffset());
  EXPECT_TRUE(line->TrackPos(m_plane, m_unit, 3, 4, &canvas.dc));
  EXPECT_TRUE(line->TrackPos(m_plane, m_unit, -6, 2, &canvas.dc));
  EXPECT_EQ(line->GetShapeOffset(), (C2DVectorD{-6, 2}));
  EXPECT_NE(canvas.image, before);
  line->DrawShape(0, 2, R2_NOT, m_plane, m_unit, &canvas.dc, FALSE, &line->GetShapeOffset());
  EXPECT_EQ(canvas.image, before);

  // The angle's dotted connector is undone the same way.
  auto angle = Shape<CAngle>({{-20, -20, 0}, {0, 0, 0}, {10, 0, 0}, {20, -10, 0}});
  ASSERT_TRUE(angle->BeginMoveShape(0, 0));
  // A dotted line cancels only if the second pass inverts exactly the same dots as the first.
  angle->DrawShape(0, 3, R2_NOT, m_plane, m_unit, &canvas.dc, FALSE, &angle->GetShapeOffset());
  EXPECT_TRUE(angle->TrackPos(m_plane, m_unit, 9, -3, &canvas.dc));
  angle->DrawShape(0, 3, R2_NOT, m_plane, m_unit, &canvas.dc, FALSE, &angle->GetShapeOffset());
  EXPECT_EQ(canvas.image, before);
}

TEST_F(LineFamilyTest, EndTrackCommitsOnlyWhenAsked) {
  // The vertices lie at z = 0.25, off the plane at z = 0, so a commit that projects onto the plane
  // can be told from one that only moves x and y.
  const std::vector<C3DVectorD> start{{-20, -10, 0.25}, {0, 10, 0.25}, {20, -5, 0.25}};
  auto line = Shape<CLine2D>({start[0], start[1], start[2]});
  Canvas canvas;

  // Without commit nothing moves; a vertex drag reports TRUE, a shape drag FALSE.
  ASSERT_TRUE(line->BeginTrackPoint(0, 10, 1));
  line->TrackPos(m_plane, m_unit, 5, 7, &canvas.dc);
  EXPECT_TRUE(line->EndTrack(&m_plane, FALSE));
  ASSERT_TRUE(line->BeginMoveShape(0, 0));
  line->TrackPos(m_plane, m_unit, 3, 4, &canvas.dc);
  EXPECT_FALSE(line->EndTrack(&m_plane, FALSE));
  EXPECT_EQ(line->GetVertices(), start);
  EXPECT_FALSE(line->IsTracking());
  // A commit without a plane takes no position either.
  ASSERT_TRUE(line->BeginTrackPoint(0, 10, 1));
  line->TrackPos(m_plane, m_unit, 5, 7, &canvas.dc);
  EXPECT_TRUE(line->EndTrack(nullptr, TRUE));
  EXPECT_EQ(line->GetVertices(), start);

  // Committed vertex drag: the vertex after the previous index takes the point on the plane.
  ASSERT_TRUE(line->BeginTrackPoint(0, 10, 1));
  line->TrackPos(m_plane, m_unit, 5, 7, &canvas.dc);
  EXPECT_TRUE(line->EndTrack(&m_plane, TRUE));
  // Only the dragged vertex drops to z = 0; its neighbour keeps 0.25.
  EXPECT_EQ(line->GetVertices()[1], C3DVectorD(5, 7, 0));
  EXPECT_EQ(line->GetVertices()[0], start[0]);
  // -1 in both neighbour indices is the state after a drag has ended.
  EXPECT_EQ(line->GetPreviousIndex(), -1);
  EXPECT_EQ(line->GetNextIndex(), -1);
  const C3DVectorD dragged(5, 7, 0);
  // The neighbours are still at z = 0.25, so the renewed length includes the step of 0.25 in z on
  // both segments.
  EXPECT_DOUBLE_EQ(line->m_dValue, (dragged - start[0]).Length() + (start[2] - dragged).Length());

  // Committed shape drag: every vertex moves by the offset and onto the plane.
  ASSERT_TRUE(line->BeginMoveShape(1, 1));
  line->TrackPos(m_plane, m_unit, 4, -1, &canvas.dc);
  EXPECT_FALSE(line->EndTrack(&m_plane, TRUE));
  // The drag went from (1, 1) to (4, -1), an offset of (3, -2), so (-20, -10, 0.25) becomes (-17,
  // -12, 0).
  const std::vector<C3DVectorD> moved{{-17, -12, 0}, {8, 5, 0}, {23, -7, 0}};
  EXPECT_EQ(line->GetVertices(), moved);
  EXPECT_EQ(line->GetShapeOffset(), (C2DVectorD{0, 0}));

  // Refusals.
  EXPECT_FALSE(line->BeginTrackPoint(0, 0, -1));
  // The line has three vertices. Index 3 would be accepted as a new last vertex, but 4 lies beyond
  // that.
  EXPECT_FALSE(line->BeginTrackPoint(0, 0, 4));
  EXPECT_FALSE(line->SetTrackPoint(0, 0, 1));  // no drag running
  auto open = Shape<CLine2D>({{0, 0, 0}}, false);
  // An open shape cannot be moved as a whole, though single points can still be dragged.
  EXPECT_FALSE(open->BeginMoveShape(0, 0));

  // Drawing a new shape: a drag at index count rubber-bands a new last vertex, appended on commit.
  ASSERT_TRUE(open->BeginTrackPoint(0, 0, open->GetPointCount()));
  EXPECT_EQ(open->GetPreviousIndex(), 0);
  // The neighbours are the index minus one and plus one, without regard to the count: index 1
  // gives 0 and 2 although no vertex 2 exists. Code that uses them has to compare them with the
  // count first.
  EXPECT_EQ(open->GetNextIndex(), 2);
  open->TrackPos(m_plane, m_unit, 12, -3, &canvas.dc);
  EXPECT_TRUE(open->EndTrack(&m_plane, TRUE));
  EXPECT_EQ(open->GetVertices(), (std::vector<C3DVectorD>{{0, 0, 0}, {12, -3, 0}}));
}

TEST_F(LineFamilyTest, ImagePointsInPixelsOfThePlane) {
  C3DSlicePlane plane = m_plane;
  plane.fMMPerVoxel = 0.5;
  plane.fWidthVx = 200;
  plane.fHeightVx = 100;
  plane.iHeightPx = 50;  // 0.5 pixels per voxel
  auto line = Shape<CLine2D>({{10, -5, 0}, {-4, 6, 0}}, false);
  std::vector<C2DVectorD> points;
  line->GetImagePoints(plane, points);
  EXPECT_TRUE(points.empty());  // unfinished
  line->CompleteShape();
  // Mirroring flips the plane position and the image formula back: the pixels stay put.
  for (const BOOL h : {FALSE, TRUE})
    for (const BOOL v : {FALSE, TRUE}) {
      plane.bReverseHorizontal = h;
      plane.bReverseVertical = v;
      // Emptied in each round, so the comparison holds one set of points whether the call appends
      // or replaces.
      points.clear();
      line->GetImagePoints(plane, points);
      // 0.5 pixels per voxel and 0.5 mm per voxel make 1 pixel per mm. The image is 100 by 50
      // pixels with its centre at (50, 25), so (10, -5) falls on (60, 20) and (-4, 6) on (46, 31).
      EXPECT_EQ(points, (std::vector<C2DVectorD>{{60, 20}, {46, 31}})) << h << v;
    }
}

TEST_F(LineFamilyTest, PropertyGridItemsAndLock) {
  auto line = Shape<CLine2D>({{0, 0, 0}, {1, 0, 0}});
  line->SetLineThickness(9);
  for (const BOOL locked : {FALSE, TRUE}) {
    line->SetLocked(locked);
    // A new category for each lock state keeps the items of the first round out of the ids of the
    // second.
    CPropertyGridItem category(CPropertyGridItem::Kind::Category, 0);
    line->FillPropertyGrid(&category);
    std::vector<UINT> ids;
    for (int i = 0; i < category.GetChildCount(); ++i) {
      ids.push_back(category.GetChild(i)->GetID());
      // Item 337 is left out, so this test does not settle whether it follows the lock.
      if (category.GetChild(i)->GetID() != 337) {
        EXPECT_EQ(category.GetChild(i)->GetReadOnly(), locked);
      }
    }
    // The order counts too: an item that is moved, missing or added fails here.
    EXPECT_EQ(ids, (std::vector<UINT>{337, 336, 340, 338, 339, 290, 548}));
    const CPropertyGridItem* thickness = category.FindItem(340);
    EXPECT_EQ(thickness->GetNumber(), 9);
    EXPECT_EQ(thickness->GetMin(), 1);
    EXPECT_EQ(thickness->GetMax(), 72);
  }
  line->FillPropertyGrid(nullptr);  // nothing without a category
}

TEST_F(LineFamilyTest, LengthAngleAndArrowRenderLikeTheReferencePictures) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  ORVTEST_REQUIRE_PROGRAM("compare");
  const auto dir = orvtest::MakeTempDir("line-render");
  const std::string script = orvtest::Quote(orvtest::Script("line_render_reference.py"));
  // The script writes one reference picture per shape into the directory, and the loop below saves
  // its own pictures beside them under names ending in "-ours".
  ASSERT_EQ(orvtest::RunCommand(orvtest::kPython + std::string(" ") + script + " " + orvtest::Quote(dir)), 0);

  auto length = Shape<CLine2D>({{-20, -10, 0}, {10, -10, 0}, {10, 20, 0}});
  // With the label off, font rendering has no part in the comparison.
  length->SetShowText(FALSE);
  length->SetSelected(TRUE);
  auto angle = Shape<CAngle>({{-20, -20, 0}, {0, 0, 0}, {10, 0, 0}, {20, -10, 0}});
  angle->SetShowText(FALSE);
  auto arrow = Shape<CAnnotationArrow>({{-20, 0, 0}, {20, 0, 0}});
  arrow->SetLineThickness(4);
  arrow->SetSelected(TRUE);  // the arrow never draws handles
  struct Case {
    const char* name;
    CLine2D* shape;
    int allowed;  // pixels where the outline passes exactly through a pixel centre
  };
  const Case cases[] = {{"length", length.get(), 0}, {"angle", angle.get(), 0}, {"arrow", arrow.get(), 4}};
  for (const Case& c : cases) {
    Canvas canvas;
    c.shape->Draw2D(m_plane, m_unit, &canvas.dc, 0);
    const auto ours = dir / (std::string(c.name) + "-ours.png");
    // RGB888 has no alpha channel, so only colours are compared.
    ASSERT_TRUE(canvas.image.convertToFormat(QImage::Format_RGB888).save(QString::fromStdString(ours.string()), "PNG"));
    std::string out;
    // AE counts the differing pixels, -fuzz lets small colour differences pass and null: discards
    // the difference image. The count is printed on stderr, hence the redirection. The exit status
    // is not tested because compare also reports a failure for pictures that merely differ, which
    // the arrow is allowed to do in up to 4 pixels.
    orvtest::RunCommand("compare -metric AE -fuzz 2% " + orvtest::Quote(ours) + " " +
                            orvtest::Quote(dir / (std::string(c.name) + ".png")) + " null: 2>&1",
                        &out);
    char* end = nullptr;
    const double differing = plat::ParseDouble(out.c_str(), &end);
    // An end pointer still at the start means that no number was read, for instance because
    // compare printed an error message.
    ASSERT_NE(end, out.c_str()) << c.name << ": " << out;
    EXPECT_LE(differing, c.allowed) << c.name << ": " << out;
  }
}

TEST_F(LineFamilyTest, DrawingFollowsTheShapeAndDragState) {
  // Chain (12,22) → (32,22) → (32,42) → (52,42) in pixels; probes on the first and the last segment.
  const QPoint first(20, 22), last(42, 42);
  // The inverse of the background 0x202020 is 0xDFDFDF, and the inverse of yellow 0xFFFF00 is
  // 0x0000FF. Blue in the two drag cases is thus the yellow line with the band inverted on top of
  // it, while an open shape has only the band on the bare background.
  const QRgb yellow = 0xFFFF00u, blue = 0x0000FFu, inverted = 0xDFDFDFu, background = 0x202020u;
  enum class State { Idle, Highlight, Open, VertexDrag, ShapeDrag, OtherPlane, Hidden };
  struct Case {
    State state;
    QRgb first, last;
  };
  const Case cases[] = {
      {State::Idle, yellow, yellow},       {State::Highlight, blue, blue},
      {State::Open, inverted, inverted},   {State::VertexDrag, blue, yellow},  // vertices 0 .. 2 inverted
      {State::ShapeDrag, blue, blue},      {State::OtherPlane, background, background},
      {State::Hidden, background, background},
  };
  for (const Case& c : cases) {
    auto line = Shape<CLine2D>({{-20, -10, 0}, {0, -10, 0}, {0, 10, 0}, {20, 10, 0}}, c.state != State::Open);
    line->SetShowText(FALSE);
    C3DSlicePlane plane = m_plane;
    DWORD flags = 0;
    switch (c.state) {
      case State::Highlight: flags = 1; break;
      // The drag starts at the vertex's own place, so the band falls exactly on the line already
      // drawn. Moving vertex 1 touches only the segments on either side of it, and the last one
      // stays yellow.
      case State::VertexDrag: ASSERT_TRUE(line->BeginTrackPoint(0, -10, 1)); break;
      case State::ShapeDrag: ASSERT_TRUE(line->BeginMoveShape(0, 0)); break;
      case State::OtherPlane: plane.vectCenter = {0, 0, 2}; break;
      case State::Hidden: line->SetVisible(FALSE); break;
      default: break;
    }
    Canvas canvas;
    line->Draw2D(plane, m_unit, &canvas.dc, flags);
    EXPECT_EQ(canvas.image.pixel(first) & 0xFFFFFFu, c.first) << int(c.state);
    EXPECT_EQ(canvas.image.pixel(last) & 0xFFFFFFu, c.last) << int(c.state);
    EXPECT_FALSE(line->IsFeedbackDrawn());  // a full redraw removes any rubber band
  }
}

TEST_F(LineFamilyTest, WindowFormsOfTheDragsAndThePlaneElement) {
  auto line = Shape<CLine2D>({{-20, -10, 0}, {0, -10, 0}, {0, 10, 0}});
  // BeginTrackPoint in the window's form drags the vertex under the point, or refuses.
  EXPECT_FALSE(line->BeginTrackPoint(m_plane, m_unit, 10, 0, nullptr));
  // (1, -9) is one unit off vertex 1 at (0, -10), so the neighbours are 0 and 2. At (10, 0) above
  // there is no vertex within reach.
  ASSERT_TRUE(line->BeginTrackPoint(m_plane, m_unit, 1, -9, nullptr));
  EXPECT_EQ(line->GetPreviousIndex(), 0);
  EXPECT_EQ(line->GetNextIndex(), 2);
  // SetTrackPoint continues the rubber band after the last vertex.
  EXPECT_TRUE(line->SetTrackPoint(m_plane, m_unit, 4, 4, nullptr));
  EXPECT_EQ(line->GetPreviousIndex(), 2);
  EXPECT_EQ(line->GetNextIndex(), 4);
  line->EndTrack(&m_plane, FALSE);
  // (0, 0) lies on the second segment, which runs along x = 0 from y = -10 to 10.
  EXPECT_TRUE(line->BeginMoveShape(m_plane, m_unit, 0, 0, nullptr));
  EXPECT_TRUE(line->IsMovingShape());
  // Beginning another drag ends the running one without moving anything.
  EXPECT_TRUE(line->BeginTrackPoint(0, 0, 3));
  EXPECT_FALSE(line->IsMovingShape());
  EXPECT_TRUE(line->IsMovingPoint());
  line->EndTrack(&m_plane, FALSE);

  // The plane form: Vector y axes point the other way; the element closes the shape and labels it.
  C3DSlicePlane plane = m_plane;
  plane.vectCenter = {0, 0, 3};
  CLine2D restored(C3DVectorD(0, 0, 1), C3DVectorD(0, 0, 3), L"", L"");
  restored.SetFromPlaneXML(L"<ANNOTATION value=\"CLine2D\" uid=\"p\" version=\"2\"><POINTS><Vector>3,4,0</Vector>"
                           L"<Vector>6,8,0</Vector></POINTS></ANNOTATION>",
                           plane);
  // Each y changes sign, so 3,4 becomes (3, -4), and z comes from the plane's centre instead of
  // the stored 0. The length is sqrt(9 + 16) = 5.
  EXPECT_EQ(restored.GetVertices(), (std::vector<C3DVectorD>{{3, -4, 3}, {6, -8, 3}}));
  EXPECT_FALSE(restored.IsOpen());
  EXPECT_EQ(restored.m_strLabel, L" 5.00 mm ");
}
