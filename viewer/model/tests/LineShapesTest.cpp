/*
 * Builds line, angle, annotation line and arrow shapes and checks their constants, geometry,
 * labels, XML, property grid, drawing and dragging. The fixture supplies an axial plane and a unit
 * scale. Shape adds the vertices in order and calls CompleteShape unless told not to, which
 * matters in the tests of unfinished shapes. Drawing tests paint into a 64 x 64 Canvas and read
 * the pixels back, so at scale 1 a vertex at (-20, 0) is looked for at pixel (12, 32).
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <string>
#include <vector>

#include "viewer/model/Angle.h"
#include "viewer/model/AnnotationArrow.h"
#include "viewer/model/AnnotationLine.h"
#include "viewer/model/PropertyItem.h"
#include "viewer/model/tests/LineSupport.h"

using linetest::Canvas;
using linetest::LineFamilyTest;
using linetest::Shape;

namespace {

// Rows of the line colour in one column of the image.
int ShapeColumnRows(const QImage& image, int x, QRgb colour) {
  int rows = 0;
  // The mask drops the alpha byte, so a colour matches whatever its alpha. Matching rows need not
  // be adjacent: the result is a total for the whole column.
  for (int y = 0; y < image.height(); ++y) rows += (image.pixel(x, y) & 0xFFFFFFu) == (colour & 0xFFFFFFu) ? 1 : 0;
  return rows;
}

// An ANNOTATION element of two vertices with an optional version attribute.
std::wstring ShapeArrowElement(const wchar_t* versionAttribute) {
  // The attribute is spliced in as raw text directly after the uid, so it must bring its own
  // leading space or be empty. The two vertices differ in x and in y, which makes a swap visible.
  return std::wstring(L"<ANNOTATION value=\"CAnnotationArrow\" uid=\"u-1\"") + versionAttribute +
         L"><POINTS><Vector>1,2,0</Vector><Vector>7,-3,0</Vector></POINTS></ANNOTATION>";
}

}  // namespace

TEST_F(LineFamilyTest, ClassesByNameWithTheirConstants) {
  struct Case {
    const char* name;
    int menu;
    int icon;
    int version;
    BOOL showText;
    int thickness;
  };
  // Text is on by default for the first two classes and off for the two annotation shapes. The
  // arrow starts at thickness 16, the others at 1.
  const Case cases[] = {
      {"CLine2D", 0, 1, 2, TRUE, 1},
      {"CAngle", 1, 2, 2, TRUE, 1},
      {"CAnnotationLine", 6, 8, 2, FALSE, 1},
      {"CAnnotationArrow", 2, 3, 2, FALSE, 16},
  };
  for (const Case& c : cases) {
    const CRuntimeClass* pClass = CRuntimeClass::FromName(c.name);
    ASSERT_NE(pClass, nullptr) << c.name;
    EXPECT_EQ(pClass->m_wSchema, 0u);
    EXPECT_TRUE(pClass->IsDerivedFrom(RUNTIME_CLASS(CProfileBase)));
    // CreateObject hands over a new object, which the unique_ptr frees. The cast below gives only
    // a view of it and must succeed before any line member is read.
    std::unique_ptr<CObject> object(CRuntimeClass::CreateObject(c.name));
    ASSERT_NE(object, nullptr);
    auto* line = dynamic_cast<CLine2D*>(object.get());
    ASSERT_NE(line, nullptr);
    // The name is widened character by character, which is enough because class names are plain
    // ASCII.
    EXPECT_EQ(line->GetTypeName(), std::wstring(c.name, c.name + std::strlen(c.name)));
    EXPECT_EQ(line->GetContextMenuIndex(), c.menu);
    EXPECT_EQ(line->GetIconIndex(), c.icon);
    EXPECT_EQ(line->version, c.version);
    EXPECT_EQ(line->IsShowText(), c.showText);
    EXPECT_EQ(line->GetLineThickness(), c.thickness);
    EXPECT_EQ(line->GetPreviousIndex(), -1);
    EXPECT_EQ(line->GetNextIndex(), -1);
    EXPECT_TRUE(line->IsOpen());
    EXPECT_FALSE(line->HasProfile());
  }
}

TEST_F(LineFamilyTest, AngleValueAndLabel) {
  struct Case {
    // The two segments run from v0 to v1 and from v2 to v3 and need not touch. The value is 180
    // degrees minus the angle between their directions, so equal directions give 180 and opposite
    // ones 0. The label's second number is 360 minus the value.
    C3DVectorD v0, v1, v2, v3;
    double value;
    const wchar_t* label;
  };
  // Cosine and sine of 60 degrees. The fourth case turns its second segment 60 degrees away from
  // the z axis, and 180 - 60 gives the expected 120.
  const double c60 = 0.5, s60 = std::sqrt(3.0) / 2;
  const Case cases[] = {
      {{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {10, 10, 0}, 90, L" 90.00deg. 270.00deg. "},
      {{0, 0, 0}, {1, 0, 0}, {5, 5, 5}, {9, 5, 5}, 180, L" 180.00deg. 180.00deg. "},   // same direction
      {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {-4, 0, 0}, 0, L" 0.00deg. 360.00deg. "},      // opposite
      {{0, 0, 0}, {0, 0, 2}, {0, 0, 2}, {2 * s60, 0, 2 + 2 * c60}, 120, L" 120.00deg. 240.00deg. "},
      {{3, 3, 3}, {3, 3, 3}, {0, 0, 0}, {1, 0, 0}, 0, L""},  // zero-length first segment
      {{0, 0, 0}, {1, 0, 0}, {2, 2, 0}, {2, 2, 0}, 0, L""},  // zero-length second segment
  };
  for (const Case& c : cases) {
    auto angle = Shape<CAngle>({c.v0, c.v1, c.v2, c.v3});
    EXPECT_NEAR(angle->m_dValue, c.value, 1e-9);
    EXPECT_EQ(angle->m_strLabel, c.label);
  }
  // Three vertices are not complete: no value and the previous label; a fifth vertex is refused.
  auto angle = Shape<CAngle>({{0, 0, 0}, {10, 0, 0}, {10, 0, 0}}, false);
  // A planted text shows whether CompleteShape writes the label of an unfinished angle.
  angle->m_strLabel = L"previous";
  angle->CompleteShape();
  EXPECT_FALSE(angle->IsComplete());
  EXPECT_EQ(angle->m_strLabel, L"previous");
  // AddPoint returns the index of the new vertex, here 3, and -1 once the shape is full.
  EXPECT_EQ(angle->AddPoint(C3DVectorD(10, 10, 0)), 3);
  angle->UpdateLabel();
  EXPECT_EQ(angle->m_strLabel, L" 90.00deg. 270.00deg. ");
  EXPECT_EQ(angle->AddPoint(C3DVectorD(1, 1, 1)), -1);
  EXPECT_EQ(angle->GetPointCount(), 4);
}

TEST_F(LineFamilyTest, AngleConnectorIsDottedAndHitLikeASegment) {
  auto angle = Shape<CAngle>({{-20, -20, 0}, {0, 0, 0}, {20, 0, 0}, {20, 20, 0}});
  // The point lies 7 from the connector and 10 from the nearest other segment, so only the
  // connector can account for the hit. At (10, 10) both are 10 away and the test must miss.
  EXPECT_TRUE(angle->HitTestSegments(m_plane, m_unit, C2DVectorD{10, 7}));
  EXPECT_FALSE(angle->HitTestSegments(m_plane, m_unit, C2DVectorD{10, 10}));
  // Row 32 carries the connector from (32, 32) to (52, 32): every other pixel, from the first.
  Canvas canvas;
  angle->Draw2D(m_plane, m_unit, &canvas.dc, 0);
  // The end columns 32 and 52 are left out because the neighbouring segments meet the connector
  // there.
  for (int x = 33; x < 52; ++x)
    EXPECT_EQ((canvas.image.pixel(x, 32) & 0xFFFFFFu) == 0xFFFF00u, x % 2 == 0) << x;
  // A range starting at vertex 1 starts with the dotted pen.
  Canvas part;
  // The pen therefore has to follow the vertex index, not the number of segments already drawn.
  // Pixel 33 keeps the canvas fill and pixel 34 has the line colour.
  angle->DrawShape(1, 2, R2_COPYPEN, m_plane, m_unit, &part.dc, FALSE, nullptr);
  EXPECT_EQ(part.image.pixel(33, 32) & 0xFFFFFFu, 0x202020u);
  EXPECT_EQ(part.image.pixel(34, 32) & 0xFFFFFFu, 0xFFFF00u);
}

TEST_F(LineFamilyTest, LineAndArrowTakeTwoVerticesAndNoText) {
  // Completion is left out here so that IsComplete is seen to depend on the vertex count alone.
  // The vertices form a 3-4-5 triangle, hence the 5.00 mm label further down.
  auto line = Shape<CAnnotationLine>({{0, 0, 0}, {3, 4, 0}}, false);
  auto arrow = Shape<CAnnotationArrow>({{0, 0, 0}, {3, 4, 0}}, false);
  for (CAnnotationLine* shape : {line.get(), static_cast<CAnnotationLine*>(arrow.get())}) {
    EXPECT_TRUE(shape->IsComplete());  // complete at two vertices, before CompleteShape
    EXPECT_EQ(shape->AddPoint(C3DVectorD(1, 1, 1)), -1);
    shape->SetShowText(TRUE);
    EXPECT_FALSE(shape->IsShowText());
    shape->CompleteShape();
    EXPECT_EQ(shape->m_strLabel, L" 5.00 mm ");  // computed, never shown
    EXPECT_FALSE(shape->HitTestTextBox(m_plane, m_unit, C2DVectorD{3, 4}, nullptr));
  }
}

TEST_F(LineFamilyTest, LineSizeStepsBySevenWithinLimits) {
  struct Case {
    bool arrow;
    int thickness;
    bool increase;
    int expected;
  };
  // A step is 7 and the result is held within 1 to 72: 70 + 7 = 77 becomes 72, 5 - 7 = -2 becomes
  // 1, and 16 - 7 = 9 passes unchanged.
  const Case cases[] = {
      {true, 70, true, 72}, {false, 5, false, 1}, {false, 1, true, 8}, {true, 16, false, 9}, {false, 72, true, 72},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CAnnotationLine> shape;
    if (c.arrow)
      shape = std::make_unique<CAnnotationArrow>();
    else
      shape = std::make_unique<CAnnotationLine>();
    shape->SetLineThickness(c.thickness);
    if (c.increase)
      shape->IncreaseSize();
    else
      shape->DecreaseSize();
    EXPECT_EQ(shape->GetLineThickness(), c.expected) << c.thickness;
  }
}

TEST_F(LineFamilyTest, LinePropertyGridHasNoFont) {
  for (const BOOL locked : {FALSE, TRUE}) {
    CAnnotationArrow arrow;
    arrow.SetLocked(locked);
    CPropertyGridItem category(CPropertyGridItem::Kind::Category, 0);
    arrow.FillPropertyGrid(&category);
    std::vector<UINT> ids;
    for (int i = 0; i < category.GetChildCount(); ++i) {
      ids.push_back(category.GetChild(i)->GetID());
      // The first child is exempt from this check; the others must follow the lock state in both
      // rounds.
      if (i > 0) {
        EXPECT_EQ(category.GetChild(i)->GetReadOnly(), locked);
      }
    }
    // Comparing whole vectors fixes the order as well as the set of items, so an added font row
    // would fail here.
    EXPECT_EQ(ids, (std::vector<UINT>{337, 340, 338, 339}));
    EXPECT_EQ(category.FindItem(340)->GetMax(), 72);
  }
}

TEST_F(LineFamilyTest, ArrowElementOfVersionOneIsReversed) {
  struct Case {
    const wchar_t* version;
    C3DVectorD first, second;
  };
  const Case cases[] = {
      {L"", {7, -3, 0}, {1, 2, 0}},
      {L" version=\"1\"", {7, -3, 0}, {1, 2, 0}},
      {L" version=\"2\"", {1, 2, 0}, {7, -3, 0}},
  };
  for (const Case& c : cases) {
    CAnnotationArrow arrow;
    arrow.SetFromXML(ShapeArrowElement(c.version));
    ASSERT_EQ(arrow.GetPointCount(), 2);
    EXPECT_EQ(arrow.GetVertices()[0], c.first);
    EXPECT_EQ(arrow.GetVertices()[1], c.second);
    // The version is raised once the vertices are turned. If it stayed at 1, writing and reading
    // the arrow again would turn it a second time.
    EXPECT_EQ(arrow.version, 2);
    EXPECT_FALSE(arrow.IsOpen());
    EXPECT_EQ(arrow.uid, L"u-1");
  }
}

TEST_F(LineFamilyTest, ArrowWidthFollowsZoomAndNeverDrawsHandles) {
  struct Case {
    int thickness;
    int requestedHeight;  // zoom = requested height / 64
    int rows;             // shaft rows in one column
  };
  // Expected rows are thickness times zoom, with at least one row: 1 x 0.5 still gives 1, 4 x 0.5
  // gives 2, and 3 x 2 gives 6.
  const Case cases[] = {{1, 32, 1}, {4, 32, 2}, {4, 64, 4}, {3, 128, 6}};
  for (const Case& c : cases) {
    const C3DSlicePlane plane = linetest::AxialPlane(c.requestedHeight);
    auto arrow = Shape<CAnnotationArrow>({{-20, 0, 0}, {20, 0, 0}});
    arrow->SetLineThickness(c.thickness);
    // Selected on purpose, so that the missing handles can't be explained by an unselected shape.
    arrow->SetSelected(TRUE);
    EXPECT_TRUE(arrow->IsSelected());
    Canvas canvas;
    arrow->Draw2D(plane, m_unit, &canvas.dc, 0);
    // Column 46 is plane x = 14, well away from the head at -20. The zoom changes only the width
    // here: positions still use the unit scale, so the same columns serve every case.
    EXPECT_EQ(ShapeColumnRows(canvas.image, 46, qRgb(255, 255, 0)), c.rows) << c.thickness << " " << c.requestedHeight;
    // The head sits on vertex 0: wider than the shaft near (12, 32), nothing past the tail.
    EXPECT_GT(ShapeColumnRows(canvas.image, 12 + c.rows * 2 - 1, qRgb(255, 255, 0)), c.rows / 2);
    EXPECT_EQ(ShapeColumnRows(canvas.image, 53, qRgb(255, 255, 0)), 0);
    // ASSERT stops at the first matching pixel, where EXPECT could report up to 4096 failures.
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) ASSERT_NE(canvas.image.pixel(x, y) & 0xFFFFFFu, 0xF92F00u);
    EXPECT_EQ(arrow->HitTestHandles(plane, m_unit, C2DVectorD{-20, 1}, nullptr), 0);
  }
}

TEST_F(LineFamilyTest, ArrowDragsMoveVerticesAtOnce) {
  auto arrow = Shape<CAnnotationArrow>({{-20, 0, 0}, {20, 0, 0}});
  Canvas canvas;
  ASSERT_TRUE(arrow->BeginTrackPoint(-20, 0, 0));
  EXPECT_TRUE(arrow->TrackPos(m_plane, m_unit, -15, 5, &canvas.dc));
  EXPECT_EQ(arrow->GetVertices()[0], C3DVectorD(-15, 5, 0));
  // Column 30 is plane x = -2, between the dragged vertex at -15 and the fixed one at 20.
  EXPECT_EQ(ShapeColumnRows(canvas.image, 30, qRgb(255, 255, 0)) > 0, true);  // drawn at once
  EXPECT_TRUE(arrow->EndTrack(&m_plane, TRUE));
  EXPECT_EQ(arrow->GetVertices()[0], C3DVectorD(-15, 5, 0));
  EXPECT_EQ(arrow->GetPointCount(), 2);

  ASSERT_TRUE(arrow->BeginMoveShape(0, 0));
  // Each step moves the shape by the difference from the previous position: (2, 1), then (3, -2),
  // together (5, -1). Adding full offsets from the start would give (7, 0) and miss the expected
  // vertices.
  EXPECT_TRUE(arrow->TrackPos(m_plane, m_unit, 2, 1, &canvas.dc));
  EXPECT_TRUE(arrow->TrackPos(m_plane, m_unit, 5, -1, &canvas.dc));
  EXPECT_EQ(arrow->GetVertices(), (std::vector<C3DVectorD>{{-10, 4, 0}, {25, -1, 0}}));
  EXPECT_FALSE(arrow->EndTrack(&m_plane, TRUE));  // no further offset on ending
  EXPECT_EQ(arrow->GetVertices(), (std::vector<C3DVectorD>{{-10, 4, 0}, {25, -1, 0}}));
  // The refused call must come after EndTrack, which closes the move.
  EXPECT_FALSE(arrow->TrackPos(m_plane, m_unit, 9, 9, &canvas.dc));  // no drag running
}
