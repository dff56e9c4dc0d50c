// The image window's SELECT tool and right button: picking and dragging annotations, erasing, the
// context-menu flag, window/level and zoom drags, snapshots and the magnifier lens size.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QToolTip>
#include <cmath>
#include <vector>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/ui/core/MessageBox.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/AnnotationEllipse.h"
#include "viewer/model/AnnotationText.h"
#include "viewer/model/Line2D.h"
#include "viewer/model/ObjectCollection.h"
#include "viewer/model/widgets/MagnifyTool.h"
#include "viewer/model/OverlayCollections.h"
#include "viewer/windows/BitmapWnd.h"

namespace bitmapwnd_select_test {

// The three arguments of one window message, held by value so a test can look at them after the
// call that delivered them has returned.
struct Message {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// The parent view: records the registered messages its image window sends and posts.
class CRecordingParent : public CWnd {
 public:
  // Messages in order of arrival. The list keeps growing until a test clears it, so clear it
  // before a gesture whose messages are to be counted.
  std::vector<Message> messages;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Registered window messages get numbers from 0xC000 up. The check keeps ordinary system
    // messages such as mouse and paint out of the list; recorded messages still go on to the base
    // class.
    if (message >= 0xC000) messages.push_back({message, wParam, lParam});
    return CWnd::WindowProc(message, wParam, lParam);
  }
  // Returns copies in order of arrival, so the result stays usable after the list is cleared.
  std::vector<Message> Of(UINT message) const {
    std::vector<Message> out;
    for (const Message& m : messages)
      if (m.message == message) out.push_back(m);
    return out;
  }
};

// The run-time class the document places pending objects by (the overlay classes' names).
const CRuntimeClass* NamedClass(const char* name) {
  // Both records are static, so the returned pointers stay valid and repeated calls for one name
  // give the same address.
  static const CRuntimeClass tube{"CTubeOverlay", 0, NO_SCHEMA, nullptr, nullptr};
  static const CRuntimeClass implant{"CImplantOverlay", 0, NO_SCHEMA, nullptr, nullptr};
  // A name other than "CTubeOverlay" gives the implant class, so a misspelt name goes unnoticed.
  return std::string_view(name) == "CTubeOverlay" ? &tube : &implant;
}

// A nerve-canal tube whose hit list is scripted; it records what the window does with its parts.
class CFakeTube : public C3DObjectBase, public ITubeOverlayObject {
 public:
  CFakeTube() : C3DObjectBase(L"") {}
  // Part numbers handed to the window whatever point it asks about. In the tests even numbers
  // stand for control points (2 * index) and odd ones for segments.
  std::vector<int> hits;
  // The part last set by the window, or -1 for none. IsTracking is derived from it, so a leftover
  // value makes the tube look as if it were still being dragged.
  int selected = -1;
  std::vector<std::pair<int, C3DVectorD>> moves;
  std::vector<C3DVectorD> hitPoints;
  int inserted = 0;
  void SetDisplayValues(double, double) override {}
  void Render(CRenderContext*, COLORREF, BOOL) override {}
  std::vector<int> GetHitList(const C3DVectorD&) override { return hits; }
  void SetSelectedPart(int part) override { selected = part; }
  void SetHitPoint(const C3DVectorD& point) override { hitPoints.push_back(point); }
  // Only records the call: no geometry changes, and the index comes back as it was given.
  int MovePoint(int index, const C3DVectorD& point) override {
    moves.emplace_back(index, point);
    return index;
  }
  BOOL IsTracking() const override { return selected >= 0 ? TRUE : FALSE; }
  const CRuntimeClass* GetRuntimeClass() const override { return NamedClass("CTubeOverlay"); }
  BOOL IsSelected() const override { return bSelected; }
  void SetSelected(BOOL b) override { bSelected = b; }
  BOOL bSelected = FALSE;
};

// An implant hit on its body or handle as scripted, at a fixed position.
class CFakeImplant : public C3DObjectBase, public IImplantOverlayObject {
 public:
  CFakeImplant() : C3DObjectBase(L"") {}
  // The scripted hit-test answer, returned for every point. With 1 a press grabs the body, which
  // the window then stores as drag part 1.
  int hit = 1;
  // 0 means no drag. The window sets it through SetDragState, and IsTracking reads it.
  int part = 0;
  C3DVectorD offset, position{10, 10, 0}, axis{0, 0, 1};
  std::vector<std::wstring> labels;
  bool HasModelData() const override { return true; }
  std::vector<std::wstring>& GetLinkedLabelUids() override { return labels; }
  void Render(CRenderContext*, COLORREF, BOOL) override {}
  BOOL HitTestBodyAndHandle(const C3DVectorD&, const C3DVectorD&) override { return hit; }
  void SetDragState(int iPart, const C3DVectorD& o) override { part = iPart, offset = o; }
  int GetDragPart() const override { return part; }
  C3DVectorD GetDragOffset() const override { return offset; }
  C3DVectorD GetPlacement() const override { return position; }
  void MoveImplantTo(const C3DVectorD& p) override { position = p; }
  C3DVectorD GetMainAxis() const override { return axis; }
  void SetMainAxis(const C3DVectorD& a) override { axis = a; }
  std::wstring GetLabelText() const override { return L"Implant 4.1 x 10"; }
  BOOL IsTracking() const override { return part != 0 ? TRUE : FALSE; }
  const CRuntimeClass* GetRuntimeClass() const override { return NamedClass("CImplantOverlay"); }
  BOOL IsSelected() const override { return bSelected; }
  void SetSelected(BOOL b) override { bSelected = b; }
  BOOL bSelected = FALSE;
};

// Sets up a visible 200 x 200 pixel window under a recording parent, showing a 100 x 100 voxel
// plane, so one voxel covers 2 pixels. The window gets a raw pointer to the document, which
// therefore has to outlive it.
class BitmapWndSelectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs its application object before the first widget, so this comes ahead of the two
    // Create calls.
    orvtest::QtApp();
    ResetViewerGlobals();
    doc = std::make_unique<CSellanDoc>();
    // The parent has to exist first, since the image window is created as its child and sends its
    // messages there.
    ASSERT_TRUE(parent.Create(nullptr, CRect(0, 0, 220, 220), 0, true));
    wnd = std::make_unique<CBitmapWnd>(1, L"W1", doc.get());
    ASSERT_TRUE(wnd->Create(&parent, CRect(0, 0, 200, 200), 1, true));
    const int n = 100;
    CArray2D<unsigned short> raw(0, n - 1, 0, n - 1);
    C3DSlicePlane plane;
    plane.fWidthVx = n, plane.fHeightVx = n, plane.fMMPerVoxel = 0.25;
    plane.vectNormal = C3DVectorD(0, 0, 1), plane.vectVertical = C3DVectorD(0, 1, 0);
    plane.vectCenter = C3DVectorD(n / 2.0, n / 2.0, 0);
    wnd->AddRawImage(plane, raw, nullptr);
    wnd->m_a2dRGBImage.SetBoundsWithMode(0, n - 1, 0, n - 1, 0);
    // Laid out only after the plane and the image bounds are in place; the client-to-volume
    // conversions in the tests depend on this placement.
    wnd->LayoutImage(200, 200, TRUE);
    doc->m_iToolMode = 1;
    // Handles the events left over from creating and showing the windows, so that they don't mix
    // with the input of the test.
    QApplication::processEvents();
  }
  void TearDown() override {
    // The window goes before the document it points to; the parent is a fixture member and is
    // destroyed after both.
    wnd.reset();
    doc.reset();
    ResetViewerGlobals();
  }

  // A finished length line through the client points, in the collection.
  CLine2D* AddLine(CPoint a, CPoint b) {
    // The points are given in client pixels and converted by the window itself, so a press at the
    // same pixels meets the line. Tests never delete the line; the returned pointer is for
    // inspection while the collection holds it.
    const C3DSlicePlane& plane = wnd->m_slicePlane;
    auto* pLine = new CLine2D(plane.vectNormal, plane.GetCenterMM(), L"", L"");
    pLine->AddPoint(wnd->ClientToVolume(a));
    pLine->AddPoint(wnd->ClientToVolume(b));
    pLine->CompleteShape();
    doc->m_annotations.AddObject(pLine, TRUE, FALSE);
    return pLine;
  }
  QWidget* W() const { return wnd->GetWidget(); }
  // Posted messages reach the parent only when the event loop runs, so call this before counting
  // them.
  void Drain() { QApplication::processEvents(); }

  orvtest::ScopedRegistry registry;
  std::unique_ptr<CSellanDoc> doc;
  CRecordingParent parent;
  std::unique_ptr<CBitmapWnd> wnd;
};

// The lines meet at (40, 100), which is 60 and 70 pixels from the ends of the vertical line but
// exactly on an end of the horizontal one. The same press therefore means "move the whole shape"
// for one and "move a vertex" for the other, and the selection decides.
TEST_F(BitmapWndSelectTest, HandleOfTheSelectedObjectWinsOverAnObjectOnTop) {
  // The first vertex of the horizontal line lies on the vertical line's body (labels sit at the
  // last vertices, away from the press).
  CLine2D* pTop = AddLine(CPoint(40, 160), CPoint(40, 30));  // the hit test meets it first
  CLine2D* pBelow = AddLine(CPoint(40, 100), CPoint(160, 100));
  // Makes sure that the plain hit test prefers the vertical line, so the horizontal one can win
  // below only because it is selected.
  ASSERT_EQ(wnd->HitTestObjects(CPoint(40, 100)), pTop);
  QTest::mousePress(W(), Qt::LeftButton, {}, QPoint(40, 100));
  EXPECT_EQ(doc->GetPendingObject(), pTop);
  EXPECT_TRUE(pTop->IsMovingShape());
  // Ends the first drag, so the second press starts with no pending object.
  QTest::mouseRelease(W(), Qt::LeftButton, {}, QPoint(40, 100));
  doc->SelectObject(pBelow);
  QTest::mousePress(W(), Qt::LeftButton, {}, QPoint(40, 100));
  EXPECT_EQ(doc->GetPendingObject(), pBelow);
  EXPECT_TRUE(pBelow->IsMovingPoint());
  EXPECT_FALSE(pTop->IsTracking());
  QTest::mouseRelease(W(), Qt::LeftButton, {}, QPoint(40, 100));
}

// First drags vertex 0 from (40, 100) to (170, 120), then locks the line and checks that a press
// still selects it but starts no drag.
TEST_F(BitmapWndSelectTest, DragMovesTheVertexLockedObjectsAreOnlySelected) {
  CLine2D* pLine = AddLine(CPoint(40, 100), CPoint(160, 100));
  QTest::mousePress(W(), Qt::LeftButton, {}, QPoint(40, 100));
  EXPECT_TRUE(wnd->m_bDragging);
  // Handed straight to the handler with the button flag set, so the drag does not depend on how
  // the platform delivers pointer moves.
  wnd->OnMouseMove(MK_LBUTTON, CPoint(170, 120));
  QTest::mouseRelease(W(), Qt::LeftButton, {}, QPoint(170, 120));
  const C3DVectorD moved = wnd->ClientToVolume(CPoint(170, 120));
  EXPECT_NEAR(pLine->GetVertices()[0].x, moved.x, 1e-9);
  EXPECT_NEAR(pLine->GetVertices()[0].y, moved.y, 1e-9);
  EXPECT_EQ(doc->GetPendingObject(), nullptr);
  EXPECT_FALSE(wnd->m_bDragging);

  pLine->SetLocked(TRUE);
  // Clears the selection, so that the active object checked below can only come from the press on
  // the locked line.
  doc->SelectObject(nullptr);
  // The line now runs from (170, 120) to (160, 100), which puts its middle at (165, 110), away
  // from both vertices.
  QTest::mousePress(W(), Qt::LeftButton, {}, QPoint(165, 110));  // the moved line's middle
  EXPECT_EQ(doc->GetActiveObject(), pLine);
  EXPECT_EQ(doc->GetPendingObject(), nullptr);
  EXPECT_FALSE(wnd->m_bDragging);
  wnd->OnMouseMove(MK_LBUTTON, CPoint(130, 140));
  QTest::mouseRelease(W(), Qt::LeftButton, {}, QPoint(130, 140));
  // The move and release over the locked line must leave the vertex where the first drag put it.
  EXPECT_NEAR(pLine->GetVertices()[0].x, moved.x, 1e-9);
}

// Both endings must drop the pending object and leave the vertex at its position before the press.
TEST_F(BitmapWndSelectTest, EscOrFocusLossEndsADragUncommitted) {
  for (const char* ending : {"esc", "focus"}) {
    // Removes the line of the previous round, which would otherwise lie under the same press
    // point.
    doc->m_annotations.RemoveAll();
    CLine2D* pLine = AddLine(CPoint(40, 100), CPoint(160, 100));
    // A copy, not a reference: it must keep the old position whatever the drag does to the line.
    const C3DVectorD before = pLine->GetVertices()[0];
    QTest::mousePress(W(), Qt::LeftButton, {}, QPoint(40, 100));
    ASSERT_TRUE(pLine->IsMovingPoint()) << ending;
    wnd->OnMouseMove(MK_LBUTTON, CPoint(170, 150));
    if (std::string(ending) == "esc")
      QTest::keyClick(W(), Qt::Key_Escape);
    else
      wnd->OnKillFocus(nullptr);
    EXPECT_EQ(doc->GetPendingObject(), nullptr) << ending;
    EXPECT_FALSE(pLine->IsTracking()) << ending;
    // The physical button is still down when a drag is broken off, so a release follows later. It
    // must not commit the abandoned position.
    wnd->OnLButtonUp(0, CPoint(170, 150));
    EXPECT_NEAR(pLine->GetVertices()[0].x, before.x, 1e-9) << ending;
    EXPECT_NEAR(pLine->GetVertices()[0].y, before.y, 1e-9) << ending;
  }
}

// Checks which part of a tube a press picks from the hit list. A segment as first hit stores the
// press point, but a control point later in the list still takes over the selection and the drag.
TEST_F(BitmapWndSelectTest, TubeSegmentKeepsThePressPointAndControlPointsAreDragged) {
  wnd->m_dwFlags |= WF_NERVE_CANALS;
  auto* pTube = new CFakeTube;
  doc->m_tubes.AddObject(pTube, TRUE, FALSE);
  struct Case {
    const char* name;
    std::vector<int> hits;
    int selected;
    // How many SetHitPoint calls the press should cause: one if the first hit is a segment, none
    // if it is a control point.
    std::size_t hitPoints;
    bool dragged;
  };
  // For {1, 2} the segment 1 stores the press point, then control point 2 is selected and dragged
  // as index 2 / 2 = 1. For {4, 5} part 4 is taken at once, as index 2, and segment 5 is ignored.
  // For {3} there is nothing to drag.
  const Case cases[] = {{"segment only", {3}, 3, 1, false},
                        {"segment, then control point", {1, 2}, 2, 1, true},
                        {"control point first", {4, 5}, 4, 0, true}};
  for (const Case& c : cases) {
    pTube->hits = c.hits;
    pTube->hitPoints.clear();
    pTube->moves.clear();
    // Each case starts without a selection, so the previous one cannot influence which part is
    // picked.
    doc->SelectObject(nullptr);
    QTest::mousePress(W(), Qt::LeftButton, {}, QPoint(80, 90));
    EXPECT_EQ(pTube->selected, c.selected) << c.name;
    EXPECT_EQ(pTube->hitPoints.size(), c.hitPoints) << c.name;
    EXPECT_EQ(doc->GetActiveObject(), pTube) << c.name;
    EXPECT_EQ(doc->GetPendingObject() == pTube, c.dragged) << c.name;
    if (c.hitPoints) {
      const C3DVectorD v = wnd->ClientToVolume(CPoint(80, 90));
      EXPECT_NEAR(pTube->hitPoints[0].x, v.x, 1e-9) << c.name;
      EXPECT_NEAR(pTube->hitPoints[0].y, v.y, 1e-9) << c.name;
    }
    wnd->OnMouseMove(MK_LBUTTON, CPoint(90, 100));
    QTest::mouseRelease(W(), Qt::LeftButton, {}, QPoint(90, 100));
    // Only a control point moves; a segment press inserts nothing.
    ASSERT_EQ(pTube->moves.size(), c.dragged ? 1u : 0u) << c.name;
    if (c.dragged) {
      EXPECT_EQ(pTube->moves[0].first, c.selected / 2) << c.name;
    }
    EXPECT_EQ(doc->GetPendingObject(), nullptr) << c.name;
    // The fake keeps its selected part after the release, and IsTracking reads it; without the
    // reset the next case would start with a tube that seems to be tracking.
    pTube->selected = -1;
  }
}

// A body drag shifts the implant by the travel of the pointer instead of centring it on the
// pointer; with popups disabled the same press starts no drag.
TEST_F(BitmapWndSelectTest, ImplantBodyDragKeepsTheGrabOffsetAndPopupLessWindowsLeaveIt) {
  auto* pImplant = new CFakeImplant;
  doc->m_implants.AddObject(pImplant, TRUE, FALSE);
  wnd->m_dwFlags |= WF_IMPLANTS;
  QTest::mousePress(W(), Qt::LeftButton, {}, QPoint(100, 100));
  ASSERT_EQ(pImplant->part, 1);
  const C3DVectorD press = wnd->ClientToVolume(CPoint(100, 100)), to = wnd->ClientToVolume(CPoint(120, 90));
  wnd->OnMouseMove(MK_LBUTTON, CPoint(120, 90));
  // The start position is 10 in x and y, so the expected value is 10 plus the difference between
  // the two converted pointer positions.
  EXPECT_NEAR(pImplant->position.x, 10 + to.x - press.x, 1e-9);
  EXPECT_NEAR(pImplant->position.y, 10 + to.y - press.y, 1e-9);
  QTest::mouseRelease(W(), Qt::LeftButton, {}, QPoint(120, 90));
  EXPECT_EQ(pImplant->part, 0);
  // In a measurement window (no popups) implants take the press without a drag.
  wnd->m_bEnablePopups = FALSE;
  doc->SelectObject(nullptr);
  QTest::mousePress(W(), Qt::LeftButton, {}, QPoint(100, 100));
  EXPECT_EQ(pImplant->part, 0);
  EXPECT_EQ(doc->GetPendingObject(), nullptr);
  QTest::mouseRelease(W(), Qt::LeftButton, {}, QPoint(100, 100));
}

// The steps build on each other: outside, onto the line, along it one pixel off its centre, and
// away again. The last step shows that cursor, text and tooltip are all taken back.
TEST_F(BitmapWndSelectTest, HoverShowsTheHandOverObjectsAndTheArrowAway) {
  CLine2D* pLine = AddLine(CPoint(40, 100), CPoint(160, 100));
  // The comment text of the object is what the tooltip shows.
  pLine->szComments = L"7";
  const struct {
    CPoint point;
    bool over;
  } moves[] = {{CPoint(30, 30), false}, {CPoint(100, 100), true}, {CPoint(110, 101), true}, {CPoint(100, 150), false}};
  for (const auto& m : moves) {
    wnd->OnMouseMove(0, m.point);
    EXPECT_EQ(wnd->m_hCursor, m.over ? wnd->m_hCursorHand : wnd->m_hCursorArrow) << m.point.x << "," << m.point.y;
    EXPECT_EQ(wnd->m_strTooltip, m.over ? L"7" : L"") << m.point.x << "," << m.point.y;
    // The tooltip is on the screen, 25 pixels right of and below the pointer; away it goes (after
    // the toolkit's fade).
    const bool bShown = m.over || !QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000);
    // Over the line the wait is skipped. Away from it, bShown is true only if the tooltip is still
    // visible after 2 seconds.
    EXPECT_EQ(bShown, m.over) << m.point.x << "," << m.point.y;
    EXPECT_EQ(QToolTip::isVisible(), m.over) << m.point.x << "," << m.point.y;
    if (m.over) {
      EXPECT_EQ(QToolTip::text(), QStringLiteral("7"));
      EXPECT_EQ(wnd->m_ptTooltip, CPoint(W()->mapToGlobal(QPoint(m.point.x + 25, m.point.y + 25)).x(),
                                         W()->mapToGlobal(QPoint(m.point.x + 25, m.point.y + 25)).y()));
    }
  }
  // A drag cursor (window/level) keeps the hover off.
  wnd->m_hCursor = wnd->m_hCursor520;
  // This point lies on the line, where a hover would switch to the hand, so an unchanged cursor
  // shows that the hover was skipped.
  wnd->OnMouseMove(0, CPoint(100, 100));
  EXPECT_EQ(wnd->m_hCursor, wnd->m_hCursor520);
}

// The command adds nothing without a selection. With an implant selected it creates one text that
// takes over the label, colour and position of the implant and becomes the selection itself.
TEST_F(BitmapWndSelectTest, ShowTextLabelsTheSelectedImplantOnly) {
  wnd->OnCmdMsg(33606, CN_COMMAND, nullptr);
  EXPECT_TRUE(doc->m_annotations.IsEmpty());
  auto* pImplant = new CFakeImplant;
  pImplant->SetLineColor(RGB(10, 200, 30));
  doc->m_implants.AddObject(pImplant, TRUE, FALSE);
  doc->SelectObject(pImplant);
  ASSERT_EQ(doc->GetActiveObject(), pImplant);
  wnd->OnCmdMsg(33606, CN_COMMAND, nullptr);
  ASSERT_EQ(doc->m_annotations.GetCount(), 1u);
  auto* pText = dynamic_cast<CAnnotationText*>(doc->m_annotations.GetObjects().front());
  ASSERT_NE(pText, nullptr);
  EXPECT_EQ(pText->szComments, L"Implant 4.1 x 10");
  EXPECT_EQ(pText->GetLineColor(), RGB(10, 200, 30));
  // The implant keeps the uid of its new label, which is the link between the two objects.
  EXPECT_EQ(pImplant->labels, std::vector<std::wstring>{pText->uid});
  EXPECT_NEAR(pText->GetCenter().x, 10, 1e-9);
  EXPECT_GT(pText->GetWidth(), 0);
  EXPECT_EQ(doc->GetActiveObject(), pText);
}

// The recorder stands in for the message boxes and supplies the answers, so no real dialog stops
// the test. It has to exist before the first click.
TEST_F(BitmapWndSelectTest, ErasingARectangleFamilyObjectAsksTheSaveQuestion) {
  plat::ui::MessageBoxRecorder boxes;
  const C3DSlicePlane& plane = wnd->m_slicePlane;
  auto* pEllipse = new CAnnotationEllipse(plane.vectNormal, plane.GetCenterMM(), L"", L"");
  pEllipse->SetGeometry(wnd->ClientToVolume(CPoint(100, 100)), C2DVectorD{10, 10});
  pEllipse->CompleteShape();
  doc->m_annotations.AddObject(pEllipse, TRUE, FALSE);
  CLine2D* pLine = AddLine(CPoint(20, 180), CPoint(60, 180));
  doc->m_iToolMode = 2;
  // The document is marked as modified, so there is something to ask about when the object is
  // erased.
  doc->SetModifiedFlag(TRUE);
  // Cancel keeps it, No erases it.
  boxes.Answer(IDCANCEL);
  QTest::mouseClick(W(), Qt::LeftButton, {}, QPoint(100, 100));
  EXPECT_EQ(doc->m_annotations.GetCount(), 2u);
  boxes.Answer(IDNO);
  QTest::mouseClick(W(), Qt::LeftButton, {}, QPoint(100, 100));
  EXPECT_EQ(doc->m_annotations.GetCount(), 1u);
  // One box for the cancelled click and one for the click answered No.
  EXPECT_EQ(boxes.Boxes().size(), 2u);
  // A length line goes without a question.
  doc->SetModifiedFlag(TRUE);
  // The modified flag has just been set again, so a missing question is due to the kind of object
  // and not to an unmodified document.
  QTest::mouseClick(W(), Qt::LeftButton, {}, QPoint(40, 180));
  EXPECT_TRUE(doc->m_annotations.IsEmpty());
  EXPECT_EQ(boxes.Boxes().size(), 2u);
  (void)pLine;
}

// The first right click only arms the menu and the second one posts it. After that, drags on
// either side of the threshold separate the menu from a window/level change.
TEST_F(BitmapWndSelectTest, RightReleaseArmsThenShowsTheMenuAndLongDragsChangeWindowLevel) {
  doc->SetContextMenuArmed(FALSE);
  QTest::mouseClick(W(), Qt::RightButton, {}, QPoint(50, 50));
  Drain();
  EXPECT_TRUE(parent.Of(WMU_SHOW_CONTEXT_MENU).empty());
  EXPECT_TRUE(doc->IsContextMenuArmed());
  QTest::mouseClick(W(), Qt::RightButton, {}, QPoint(50, 50));
  Drain();
  EXPECT_EQ(parent.Of(WMU_SHOW_CONTEXT_MENU).size(), 1u);

  // A drag of up to the threshold still shows the menu; one pixel more changes window/level.
  // The document's current chain over the data range 0..3999.
  ASSERT_NE(doc->m_imageFilterCollection.GetCurrent(), nullptr);
  // A reference to the conversion in the document, so the later reads see what the drag changed.
  CDensityConversion& conversion = doc->m_imageFilterCollection.GetCurrent()->m_densityConversion;
  conversion.iLowerDataLimit = 0, conversion.iUpperDataLimit = 3999;
  conversion.SetWindowLevel(1000);
  conversion.SetWindowWidth(2000);
  // Read back rather than taken as 2000 and 1000, because the stored slope may not return exactly
  // the width that was set.
  const int width = conversion.GetWindowWidth(), level = conversion.GetWindowLevelUnlimited();
  parent.messages.clear();
  QTest::mousePress(W(), Qt::RightButton, {}, QPoint(50, 50));
  // Moves 12 pixels on each axis and still counts as a click. The drag further down, 13 by 10, is
  // shorter in a straight line (16.4 against 17.0 pixels) but changes the window, so the threshold
  // applies to the larger axis and not to the distance.
  wnd->OnMouseMove(MK_RBUTTON, CPoint(62, 38));
  QTest::mouseRelease(W(), Qt::RightButton, {}, QPoint(62, 38));
  Drain();
  EXPECT_EQ(parent.Of(WMU_SHOW_CONTEXT_MENU).size(), 1u);
  EXPECT_EQ(conversion.GetWindowWidth(), width);
  EXPECT_EQ(conversion.GetWindowLevelUnlimited(), level);

  parent.messages.clear();
  doc->m_dContrastSensitivity = 2.0;
  QTest::mousePress(W(), Qt::RightButton, {}, QPoint(50, 50));
  wnd->OnMouseMove(MK_RBUTTON, CPoint(63, 40));
  QTest::mouseRelease(W(), Qt::RightButton, {}, QPoint(63, 40));
  Drain();
  EXPECT_TRUE(parent.Of(WMU_SHOW_CONTEXT_MENU).empty());
  // a = dx s / w, b = -dy s / h over the data range 4000 (the conversion keeps the window as a
  // slope: its width comes back within a level).
  const double a = 13 * 2.0 / 200, b = 10 * 2.0 / 200;
  // The factor passes through float and the result is truncated, which can shift it by one; the
  // tolerance of 1 allows for that.
  EXPECT_NEAR(conversion.GetWindowWidthLimited(), static_cast<int>(width - 4000.0 * static_cast<float>(a)), 1);
  EXPECT_NEAR(conversion.GetWindowLevelUnlimited(), static_cast<int>(level - 4000.0 * static_cast<float>(b)), 1);
  EXPECT_FALSE(doc->CEngineDocument::m_bInteracting);
  EXPECT_FALSE(wnd->m_bContrastDrag);
}

// In the table the longer axis gives the steps: dy / q when vertical, -dx / q when horizontal,
// with halves rounded away from zero, so (0, -5) at q = 2 is -2.5 and becomes -3. On the diagonals
// (3, 3) and (-3, -3), where the axes disagree in sign, the negative result is expected.
TEST_F(BitmapWndSelectTest, CtrlRightDragPostsZoomSteps) {
  struct Case {
    int dx, dy;
    double q;
    long steps;
  };
  const Case cases[] = {
      {0, -10, 2, -5}, {0, 10, 2, 5},  {10, 0, 2, -5}, {-10, 0, 2, 5}, {0, -5, 2, -3}, {0, 5, 2, 3},
      {3, 3, 2, -2},   {-3, -3, 2, -2}, {-3, 3, 2, 2},  {3, -3, 2, -2}, {0, 0, 2, 0},   {7, 1, 3.5, -2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CBitmapWnd::ZoomDragSteps(c.dx, c.dy, c.q), c.steps) << c.dx << "," << c.dy;
  // A drag in the window: q = (200 px / 100 voxels) / divisor 1 = 2.
  QTest::mousePress(W(), Qt::RightButton, Qt::ControlModifier, QPoint(100, 100));
  EXPECT_TRUE(wnd->m_bRightDragZoom);
  // Steps count from the previous move and not from the press: 100 to 80 is -20 / 2 = -10, and
  // then 80 to 91 is 11 / 2, rounded to 6.
  wnd->OnMouseMove(MK_RBUTTON | MK_CONTROL, CPoint(100, 80));
  wnd->OnMouseMove(MK_RBUTTON | MK_CONTROL, CPoint(100, 91));
  QTest::mouseRelease(W(), Qt::RightButton, Qt::ControlModifier, QPoint(100, 91));
  Drain();
  const std::vector<Message> zoom = parent.Of(WMU_UPDATE_ZOOM_LEVEL);
  // Two moves, each with wParam 1, and the release, which posts a closing message with wParam 0.
  ASSERT_EQ(zoom.size(), 3u);
  EXPECT_EQ(zoom[0].wParam, 1u);
  EXPECT_EQ(zoom[0].lParam, -10);
  EXPECT_EQ(zoom[1].lParam, 6);  // 11 / 2 = 5.5, away from zero
  EXPECT_EQ(zoom[2].wParam, 0u);
  EXPECT_FALSE(wnd->m_bRightDragZoom);
}

// Each snapshot mode must post its own message once per click, naming the window that was clicked.
TEST_F(BitmapWndSelectTest, SnapshotModesPostTheirMessages) {
  const std::pair<int, UINT> modes[] = {{16, WMU_IMAGE_SNAPSHOT}, {17, WMU_DICOM_SNAPSHOT}, {18, WMU_PRINT_SNAPSHOT}};
  for (const auto& [mode, message] : modes) {
    parent.messages.clear();
    doc->m_iToolMode = mode;
    QTest::mouseClick(W(), Qt::LeftButton, {}, QPoint(30, 40));
    Drain();
    const std::vector<Message> posted = parent.Of(message);
    ASSERT_EQ(posted.size(), 1u) << mode;
    // The message carries the handle of the image window, so the parent can tell which one was
    // clicked.
    EXPECT_EQ(posted[0].lParam, reinterpret_cast<LPARAM>(wnd->GetSafeHwnd())) << mode;
  }
  // The right button leaves the snapshot tool.
  QTest::mouseClick(W(), Qt::RightButton, {}, QPoint(30, 40));
  EXPECT_EQ(doc->m_iToolMode, 1);
}

// A radius of 0 or less is replaced by 16 percent of the screen size, cut to whole pixels: 1080
// gives 172.8 and so 172, 768 gives 122.88 and so 122. A positive setting is used unchanged, even
// 1.
TEST_F(BitmapWndSelectTest, MagnifierRadiusFollowsTheScreenWithoutASetting) {
  struct Case {
    int radius, screen, expected;
  };
  const Case cases[] = {{0, 1080, 172}, {-4, 1000, 160}, {1, 1080, 1}, {90, 1080, 90}, {0, 768, 122}};
  for (const Case& c : cases) {
    CMagnifySettings settings;
    settings.iMagnifyRadius = c.radius;
    EXPECT_EQ(CBitmapWnd::MagnifierRadius(settings, c.screen), c.expected) << c.radius << " " << c.screen;
  }
  // The lens takes the settings the program's loader gave the windows and closes on the release.
  CBitmapWnd::SetSettingsLoader([](CBitmapWnd::CDrawSettings& record) {
    record.magnify.iToolMagnificationFactor = 3;
    record.magnify.bRoundMagnifyTool = TRUE;
    record.dwChangeContrastThreshold = 20;
  });
  // The settings loader runs while a window is built, so it has to be set before this line; the
  // fixture's window already existed and did not get these values.
  CBitmapWnd loaded(2, L"W2", doc.get());
  // The loader is shared by the whole class, so it is removed at once to keep it from reaching
  // windows of later tests.
  CBitmapWnd::SetSettingsLoader(nullptr);
  EXPECT_EQ(loaded.m_dwChangeContrastThreshold, 20u);
  wnd->m_pMagnifySettings = loaded.m_pMagnifySettings;
  doc->m_iToolMode = 6;
  QTest::mousePress(W(), Qt::LeftButton, {}, QPoint(50, 50));
  // The lens exists only between press and release; the assertion stops the test before a null
  // pointer is read.
  ASSERT_NE(wnd->m_pMagnifier, nullptr);
  EXPECT_EQ(wnd->m_pMagnifier->m_nFactor, 3);
  EXPECT_TRUE(wnd->m_pMagnifier->m_bCircular);
  QTest::mouseRelease(W(), Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_EQ(wnd->m_pMagnifier, nullptr);
  // The draw settings are shared by all windows and this fixture does not restore them itself, so
  // the values loaded above are put back to their defaults here.
  CBitmapWnd::DrawSettings() = CBitmapWnd::CDrawSettings();
}

// Esc in SELECT ends a right-button zoom drag and the selection, and the tool stays SELECT.
TEST_F(BitmapWndSelectTest, EscInSelectEndsTheZoomDragAndTheSelection) {
  CLine2D* pLine = AddLine(CPoint(40, 100), CPoint(160, 100));
  doc->SelectObject(pLine);
  // Control together with the right button starts the zoom drag; no release follows, so the
  // command below has to end it.
  wnd->OnRButtonDown(MK_RBUTTON | MK_CONTROL, CPoint(50, 50));
  ASSERT_TRUE(wnd->m_bRightDragZoom);
  // Drops what was recorded up to here, so that the count below covers only the end of the drag.
  parent.messages.clear();
  wnd->OnCmdMsg(32851, CN_COMMAND, nullptr);
  EXPECT_FALSE(wnd->m_bRightDragZoom);
  Drain();
  EXPECT_EQ(parent.Of(WMU_UPDATE_ZOOM_LEVEL).size(), 1u);
  EXPECT_EQ(doc->GetActiveObject(), nullptr);
  EXPECT_EQ(doc->m_iToolMode, 1);
}

}  // namespace bitmapwnd_select_test
