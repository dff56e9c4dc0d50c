// The axial window: the spline tool's messages and its cancel rules, the zoom-region resize and
// its read-out, the wheel step, the empty click and the rubber band, Alt drags, normalised event
// points against Python, the curve flags around an off-screen rendering, and the viewing state
// left alone.
#include <gtest/gtest.h>

#include <QTest>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "platform/testsupport/CommaLocale.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/text/NumberText.h"
#include "platform/ui/widgets/Control.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/slices/AxialBitmapWnd.h"
#include "viewer/slices/tests/SliceTestSupport.h"

namespace axialbitmapwnd_test {
using slicetest::CRecordingParent;

// Serves as the window's control id; the wheel test expects it back as the wParam of the posted
// message.
constexpr int kId = 1001;

// The zoom-region centre given by the fixture; the curve flags seen while drawing.
class CTestAxialWnd : public CAxialBitmapWnd {
 public:
  using CAxialBitmapWnd::CAxialBitmapWnd;
  // With bCentre off the base class answers, so a test can switch between a known centre at (2,
  // -3) mm and the window's own result.
  BOOL GetZoomCenterOnPlane(double& x, double& y) override {
    if (!bCentre) return CAxialBitmapWnd::GetZoomCenterOnPlane(x, y);
    x = 2.0, y = -3.0;
    return TRUE;
  }
  // Notes the flags before the base class draws, because GetHBITMAP changes them only for the time
  // of its rendering and they are back to normal once it returns.
  void Draw(CDC* pDC, const RECT& rect) override {
    for (CCurveData* p : m_listCurves)
      seen.push_back({p->m_bDrawSelection, p->m_bSelected, p->m_bShowMidSagittalLine, p->m_bDrawSelectedSectionsOnly,
                      p->m_bShowCrossSections});
    CAxialBitmapWnd::Draw(pDC, rect);
  }
  bool bCentre = false;
  // One entry per curve and Draw call, in the order full spline, selected, mid-sagittal line,
  // reduced markers, marker switch.
  std::vector<std::array<BOOL, 5>> seen;
};

// Gives each test a window on a fresh document with two curves that have no points yet. Unless a
// test changes the image, the client is 200 x 100 pixels at 0.25 mm per pixel with plane (0, 0) at
// (100, 50), which is where the expected millimetre values come from.
class AxialBitmapWndTest : public slicetest::SliceWndTest<CTestAxialWnd> {
 protected:
  void SetUp() override {
    SliceWndTest::SetUp();
    StartDocument(5);
    ASSERT_NO_FATAL_FAILURE(OpenWindow(std::make_unique<CTestAxialWnd>(kId, L"ZSlice", doc.get()), kId));
    for (auto& c : curves) wnd->m_listCurves.push_back(&c);
    // Messages from opening the window are dropped, so the counts in the tests start from zero.
    ForgetMessages();
  }
  CCurveData curves[2];
};

// Calls the spline handlers directly, from the first press to the closing double click. The first
// curve is filled with two points beforehand, which makes the tool pass over it and draw into the
// second.
TEST_F(AxialBitmapWndTest, SplineToolStartsAddsAndFinishesACurve) {
  curves[0].AddPoint(C3DVectorD(1, 1, 1));
  curves[0].AddPoint(C3DVectorD(2, 2, 1));
  curves[0].UpdateValidity();
  // The first curve with fewer than two points is drawn: the second here.
  wnd->LButtonDownSpline(MK_LBUTTON, CPoint(40, 30));
  ASSERT_EQ(parent.messages.size(), 1u);  // sent, so there at once
  EXPECT_EQ(parent.messages[0].message, WMU_SPLINEDATA_CHANGED_MSG);
  EXPECT_EQ(parent.messages[0].wParam, reinterpret_cast<WPARAM>(&curves[1]));
  EXPECT_EQ(parent.messages[0].lParam, 0x01010002);
  wnd->LButtonUpSpline(0, CPoint(40, 30));
  // One press and release make one point.
  EXPECT_EQ(curves[1].GetPointCount(), 1);
  // The point is the plane point in the volume: 40 px left of 100 = -15 mm, 20 px up = +5 mm.
  const C3DVectorD expected = wnd->m_slicePlane.PlaneToVolume(C3DVectorD(-15, 5, 0));
  EXPECT_NEAR(curves[1].m_arrControlPoints[0].x, expected.x, 1e-9);
  EXPECT_NEAR(curves[1].m_arrControlPoints[0].y, expected.y, 1e-9);
  // One point: a double click does not finish.
  wnd->LButtonDblClkSpline(0, CPoint(40, 30));
  EXPECT_TRUE(parent.Of(WM_COMMAND).empty());
  wnd->MouseMoveSpline(0, CPoint(80, 50));
  // The releases are what add points here: these two come without a press of their own and still
  // take the count from 1 to 3.
  wnd->LButtonUpSpline(0, CPoint(80, 50));
  wnd->LButtonUpSpline(0, CPoint(150, 60));
  EXPECT_EQ(curves[1].GetPointCount(), 3);
  wnd->LButtonDblClkSpline(0, CPoint(150, 60));
  const auto posted = parent.Of(WMU_SPLINEDATA_CHANGED_MSG);
  // The first message is the one from the start of the drawing, the second reports the finished
  // curve with lParam 1.
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1].wParam, reinterpret_cast<WPARAM>(&curves[1]));
  EXPECT_EQ(posted[1].lParam, 1);
  const auto commands = parent.Of(WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].wParam, 32782u);
  EXPECT_FALSE(curves[1].IsTracking());
  // Still three: the closing double click falls on the last point and adds none.
  EXPECT_EQ(curves[1].GetPointCount(), 3);
  EXPECT_TRUE(curves[1].IsSelected());
}

// Repeats the drawing with real Qt mouse events, so the path from the widget to the spline
// handlers is covered too. Both curves are empty here, so the first one is drawn.
TEST_F(AxialBitmapWndTest, SplineToolUnderTheMouse) {
  parent.ShowWindow(SW_SHOW);
  wnd->ShowWindow(SW_SHOW);
  QApplication::processEvents();
  QWidget* pWidget = wnd->GetWidget();
  QTest::mouseClick(pWidget, Qt::LeftButton, {}, QPoint(40, 30));
  QTest::mouseClick(pWidget, Qt::LeftButton, {}, QPoint(80, 50));
  QTest::mouseDClick(pWidget, Qt::LeftButton, {}, QPoint(150, 60));
  // Lets queued messages reach the parent before they are counted.
  QApplication::processEvents();
  const auto changed = parent.Of(WMU_SPLINEDATA_CHANGED_MSG);
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[0].lParam, 0x01010002);
  EXPECT_EQ(changed[1].lParam, 1);
  EXPECT_EQ(changed[1].wParam, reinterpret_cast<WPARAM>(&curves[0]));
  const auto commands = parent.Of(WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].wParam, 32782u);
  EXPECT_EQ(curves[0].GetPointCount(), 2);  // the double click adds no point of its own
  EXPECT_TRUE(curves[0].IsSelected());
  // A one-point drawing cancelled by the right button loses its point.
  QTest::mouseClick(pWidget, Qt::LeftButton, {}, QPoint(40, 30));
  // The first curve is complete with two points, so the new click went to the second. The check
  // must hold before the right click, or the count of 0 below would prove nothing.
  ASSERT_EQ(curves[1].GetPointCount(), 1);
  QTest::mouseClick(pWidget, Qt::RightButton, {}, QPoint(60, 30));
  QApplication::processEvents();
  EXPECT_EQ(curves[1].GetPointCount(), 0);
}

// A drawing with a single point is discarded as a whole: the point goes, tracking ends, and the
// tool is ready for a new start.
TEST_F(AxialBitmapWndTest, RightClickAbandonsADrawingOfFewerThanTwoPoints) {
  wnd->LButtonDownSpline(MK_LBUTTON, CPoint(40, 30));
  wnd->LButtonUpSpline(0, CPoint(40, 30));
  ASSERT_EQ(curves[0].GetPointCount(), 1);
  wnd->RButtonDownSpline(MK_RBUTTON, CPoint(60, 30));
  EXPECT_EQ(curves[0].GetPointCount(), 0);
  EXPECT_FALSE(curves[0].IsTracking());
  // Nothing is pending any more: the next press starts a new drawing.
  parent.messages.clear();
  wnd->LButtonDownSpline(MK_LBUTTON, CPoint(40, 30));
  // A start message shows that this press began a drawing instead of continuing the abandoned one.
  EXPECT_EQ(parent.messages.size(), 1u);
  // Outside the image nothing starts.
  wnd->RButtonDownSpline(MK_RBUTTON, CPoint(60, 30));
  parent.messages.clear();
  // Column 250 lies beyond the 200 pixel wide client.
  wnd->LButtonDownSpline(MK_LBUTTON, CPoint(250, 30));
  EXPECT_TRUE(parent.messages.empty());
}

// The diameter is twice the distance from the centre to the mouse, and the tool mode picks the
// distance: straight-line for mode 8, the larger of the two axis distances for mode 1. For the
// offset (3, 6) that gives 2 * sqrt(45), about 13.42 mm, against 2 * 6 = 12 mm.
TEST_F(AxialBitmapWndTest, ZoomRegionResizeFollowsTheToolModesDistance) {
  // The read-out must keep its decimal point even where the locale writes a comma, which the
  // search for a comma below checks.
  ORVTEST_UNDER_COMMA_LOCALE(comma);
  wnd->bCentre = true;  // centre at plane (2, -3) mm
  doc->m_dmmZoomPosition = 0;
  wnd->m_bRegionDrag = TRUE;  // the ZRKD press on the frame started a resize
  slicetest::FillZoomRecord(*doc);
  struct Case {
    int tool;
    CPoint point;  // plane mm = ((x - 100) / 4, (50 - y) / 4)
    double diameter;
  } cases[] = {
      {8, CPoint(120, 38), 2 * std::sqrt(45.0)},  // (5, 3) - (2, -3) = (3, 6)
      {1, CPoint(120, 38), 2 * 6.0},
      {8, CPoint(108, 62), 0.1},                   // on the centre: one voxel at least
      {1, CPoint(60, 70), 2 * 12.0},               // (-10, -5) - (2, -3) = (-12, -2)
  };
  for (const Case& c : cases) {
    doc->SetToolMode(c.tool, 0);
    wnd->MouseMoveZRKD(MK_LBUTTON, c.point);
    EXPECT_NEAR(doc->GetZoomFOVDiameterMM(), c.diameter, 1e-9) << c.tool;
    EXPECT_TRUE(wnd->m_trackingTip.bActive);
    EXPECT_EQ(wnd->m_trackingTip.strText, plat::FormatText(L"%.2f mm", doc->GetZoomFOVDiameterMM()));
    EXPECT_EQ(wnd->m_trackingTip.strText.find(L','), std::wstring::npos);
  }
  // Without a centre nothing is resized.
  wnd->bCentre = false;
  const double kept = doc->GetZoomFOVDiameterMM();
  wnd->MouseMoveZRKD(MK_LBUTTON, CPoint(10, 10));
  // Compared exactly, since the diameter must not be written at all, not even with a nearly equal
  // value.
  EXPECT_EQ(doc->GetZoomFOVDiameterMM(), kept);
  doc->GetZRKDData(TRUE).Clear();
}

// The posted value is the step times delta / 120, one notch being 120: step 2 with -240 gives -4,
// and step 3 with 40, a third of a notch, gives 1. The value travels as a float in lParam.
TEST_F(AxialBitmapWndTest, WheelPostsTheStepTimesNotches) {
  struct Case {
    int step;
    short delta;
    float expected;  // 0: nothing
  } cases[] = {{0, 120, 0}, {0, -360, 0}, {2, 120, 2}, {2, -240, -4}, {3, 40, 1.0f}};
  for (const Case& c : cases) {
    parent.messages.clear();
    wnd->m_ivxWheelStep = c.step;
    // The handler answers TRUE even with step 0, where it posts nothing.
    EXPECT_TRUE(wnd->MouseWheelSelect(0, c.delta, CPoint(0, 0)));
    const auto posted = parent.Of(WMU_UPDATE_VX_DEPTH);
    if (c.expected == 0) {
      EXPECT_TRUE(posted.empty());
    } else {
      ASSERT_EQ(posted.size(), 1u);
      EXPECT_EQ(posted[0].wParam, static_cast<WPARAM>(kId));
      EXPECT_FLOAT_EQ(slicetest::FloatOf(posted[0].lParam), c.expected);
    }
  }
}

// The same press and move is made twice, with and without Alt, and must produce one kind of
// message and none of the other each time.
TEST_F(AxialBitmapWndTest, AltDragStartsDragAndDropAndNoTilt) {
  doc->SetToolMode(1, 0);
  wnd->SetAltDown(TRUE);
  wnd->LButtonDownSelect(MK_LBUTTON, CPoint(50, 50));
  wnd->MouseMoveSelect(MK_LBUTTON, CPoint(60, 52));
  EXPECT_TRUE(parent.Of(WMU_ADVANCED_MOUSE_EVENT).empty());
  const auto drops = parent.Of(WMU_DODRAGNDROP);
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].wParam, 0u);
  // Without Alt the same drag goes to the view as advanced mouse events.
  wnd->LButtonUpSelect(0, CPoint(60, 52));
  // Alt is let go only after the button release has ended the first drag, so the second one starts
  // from a clean state.
  wnd->SetAltDown(FALSE);
  parent.messages.clear();
  wnd->LButtonDownSelect(MK_LBUTTON, CPoint(50, 50));
  wnd->MouseMoveSelect(MK_LBUTTON, CPoint(60, 52));
  // Two events for one press and one move.
  EXPECT_EQ(parent.Of(WMU_ADVANCED_MOUSE_EVENT).size(), 2u);
  EXPECT_TRUE(parent.Of(WMU_DODRAGNDROP).empty());
}

// Checks the mapping from client pixels to image fractions against an independent calculation. x
// runs from 0 at the left edge of the image rectangle to 1 at the right; y runs from 0 at the
// bottom to 1 at the top, the reverse of client rows.
TEST_F(AxialBitmapWndTest, NormalisedEventPointsEqualThePythonReference) {
  ORVTEST_REQUIRE_REFERENCE(orvtest::HavePythonModules("numpy"), orvtest::PythonReference("numpy"));
  // An image of another aspect, laid with an offset: 160 x 60 pixels in a 200 x 100 client.
  slicetest::SetImage(*wnd, 160, 60, 0.25, 200, 100);
  const CRect r = wnd->GetImageRect();
  std::mt19937 rng(3);
  // The range reaches 10 pixels beyond the client on every side, so fractions below 0 and above 1
  // occur and must come through unclamped.
  std::uniform_int_distribution<int> px(-10, 210), py(-10, 110);
  std::ostringstream input;
  // The script takes the first input line as the rectangle and the remaining ones as points.
  input << r.left << " " << r.top << " " << r.Width() << " " << r.Height() << "\n";
  for (int i = 0; i < 50; ++i) {
    const CPoint p(px(rng), py(rng));
    wnd->SendAdvancedMouseEvent(0, p, 0);
    input << p.x << " " << p.y << "\n";
  }
  const auto events = parent.Of(WMU_ADVANCED_MOUSE_EVENT);
  ASSERT_EQ(events.size(), 50u);
  // repr prints enough digits to read the same double back, so the tolerance of 1e-12 is not spent
  // on text conversion.
  const std::string script = R"(
import sys, numpy as np
rows = [list(map(int, l.split())) for l in sys.stdin if l.strip()]
l, t, w, h = rows[0]
p = np.array(rows[1:], float)
x = (p[:, 0] - l) / w; y = (t + h - p[:, 1]) / h
for a, b in zip(x, y): print(repr(float(a)), repr(float(b)))
)";
  std::istringstream out(slicetest::RunPython(script, input.str()));
  // Events and output lines are paired by order, so the window must report the points in the order
  // they were sent.
  for (const auto& e : events) {
    double x = 0, y = 0;
    ASSERT_TRUE(out >> x >> y);
    EXPECT_NEAR(e.x, x, 1e-12);
    EXPECT_NEAR(e.y, y, 1e-12);
  }
}

// Dragging a control point must report the curve only if the point has moved. The first control
// point is at plane (-10, 0) mm, which is client (100 - 40, 50) = (60, 50), so a press there grabs
// it.
TEST_F(AxialBitmapWndTest, ControlPointDragReportsOnlyAMove) {
  doc->SetToolMode(1, 0);
  wnd->m_dwFlags |= WF_ARCH_CURVE;
  for (const C2DVectorD& p : {C2DVectorD(-10, 0), C2DVectorD(0, 5), C2DVectorD(10, 0)})
    curves[0].AddPoint(wnd->m_slicePlane.PlaneToVolume(C3DVectorD(p.x, p.y, 0)));
  curves[0].UpdateValidity();
  // A press and release on the same spot keeps nothing and reports nothing.
  wnd->LButtonDownSelect(MK_LBUTTON, CPoint(60, 50));  // plane (-10, 0)
  EXPECT_TRUE(curves[0].IsTracking());
  EXPECT_EQ(doc->GetPendingObject(), &curves[0]);  // the document's commands wait for the drag
  // A press that grabs a control point is not passed on to the view as a mouse event.
  EXPECT_TRUE(parent.Of(WMU_ADVANCED_MOUSE_EVENT).empty());
  wnd->LButtonUpSelect(0, CPoint(60, 50));
  EXPECT_FALSE(curves[0].IsTracking());
  EXPECT_EQ(doc->GetPendingObject(), nullptr);
  EXPECT_TRUE(parent.Of(WMU_SPLINEDATA_CHANGED_MSG).empty());
  // Taken after the click without a move, as the position the real drag starts from.
  const C3DVectorD before = curves[0].m_arrControlPoints[0];
  // A moved control point: the curve is reported with code 0.
  wnd->LButtonDownSelect(MK_LBUTTON, CPoint(60, 50));
  wnd->MouseMoveSelect(MK_LBUTTON, CPoint(70, 46));
  wnd->LButtonUpSelect(0, CPoint(70, 46));
  const auto changed = parent.Of(WMU_SPLINEDATA_CHANGED_MSG);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].wParam, reinterpret_cast<WPARAM>(&curves[0]));
  EXPECT_EQ(changed[0].lParam, 0);
  // Client (70, 46) is plane ((70 - 100) / 4, (50 - 46) / 4) = (-7.5, 1) mm.
  const C3DVectorD moved = wnd->m_slicePlane.PlaneToVolume(C3DVectorD(-7.5, 1, 0));
  EXPECT_NEAR(curves[0].m_arrControlPoints[0].x, moved.x, 1e-6);
  EXPECT_NEAR(curves[0].m_arrControlPoints[0].y, moved.y, 1e-6);
  // Makes sure the drag really changed the point, so that the comparison with the target cannot
  // pass on an unmoved one.
  EXPECT_NE(curves[0].m_arrControlPoints[0].x, before.x);
}

// A click away from the curves empties the selected cross sections of both, but only on release,
// since the press might still become a rubber band.
TEST_F(AxialBitmapWndTest, EmptyClickClearsTheCurvesRegionSelection) {
  doc->SetToolMode(1, 0);
  wnd->m_bAdvancedMouseEvents = 0;
  for (auto& c : curves) {
    c.AddPoint(C3DVectorD(5, 5, 1));
    c.AddPoint(C3DVectorD(15, 8, 1));
    c.UpdateValidity();
    c.m_setSelectedCrossSections = {1, 2};
  }
  wnd->LButtonDownSelect(MK_LBUTTON, CPoint(190, 5));
  for (auto& c : curves) EXPECT_EQ(c.m_setSelectedCrossSections, (std::set<int>{1, 2}));  // until the release
  wnd->LButtonUpSelect(0, CPoint(190, 5));
  for (auto& c : curves) EXPECT_TRUE(c.m_setSelectedCrossSections.empty());
}

// The steps run on one curve and build on each other: the selection left by one is the starting
// point of the next. A marker counts as hit when its middle lies inside the band, whichever corner
// the drag began at.
TEST_F(AxialBitmapWndTest, RubberBandReplacesAddsTogglesAndACancelledOneClears) {
  doc->SetToolMode(1, 0);
  wnd->m_bAdvancedMouseEvents = 0;
  // One curve across the lower left of the image with five marker lines, their middles at plane
  // (-16 + 4k, -5) mm: client columns 36, 52, 68, 84, 100 on row 70.
  CCurveData& curve = curves[0];
  for (const auto& [x, y] : {std::pair{-20.0, -7.5}, {-10.0, -4.5}, {10.0, 5.0}})
    curve.AddPoint(wnd->m_slicePlane.PlaneToVolume(C3DVectorD(x, y, 0)));
  curve.UpdateValidity();
  for (int k = 0; k < 5; ++k) {
    const float x = static_cast<float>(-16 + 4 * k);
    // The markers are set by hand, from y = -6 to -4 mm, so their middles are at -5 and do not
    // depend on how the curve computes its own.
    curve.m_vecXSecDrawingPoints.push_back(XSecMarker{x, -6, x, -4});
  }
  // Confirms the pixel positions that the bands below are built on; if the mapping changed, the
  // test stops here instead of failing in each step.
  for (int k = 0; k < 5; ++k) ASSERT_EQ(wnd->PlaneMMToClient(C2DVectorD(-16 + 4 * k, -5)), CPoint(36 + 16 * k, 70));
  enum class End { Release, RightPress, Esc };
  // The bands span these columns: 30 to 60 takes markers 0 and 1 (36, 52); 80 to 90 adds 3 (84);
  // 45 to 75 covers 1 and 2 (52, 68), so Ctrl removes 1 and adds 2, leaving 0, 2 and 3; 20 to 30
  // meets none and empties the selection.
  const struct {
    const char* what;
    UINT keys;
    CPoint from, to;  // the band's corners, any way round
    End end;
    std::set<int> selected;
  } steps[] = {
      {"replace", 0, {30, 60}, {60, 80}, End::Release, {0, 1}},
      {"add (Shift)", MK_SHIFT, {90, 75}, {80, 65}, End::Release, {0, 1, 3}},
      {"toggle (Ctrl)", MK_CONTROL, {45, 62}, {75, 78}, End::Release, {0, 2, 3}},
      {"replace, off the markers", 0, {20, 60}, {30, 80}, End::Release, {}},
      {"right press", MK_SHIFT, {30, 60}, {110, 80}, End::RightPress, {}},
      {"Esc", MK_SHIFT, {30, 60}, {110, 80}, End::Esc, {}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    // A cancelled band starts from a selection of its own, to show that cancelling clears what was
    // selected before as well, even with Shift held.
    if (s.end != End::Release) curve.m_setSelectedCrossSections = {4};
    wnd->LButtonDownSelect(MK_LBUTTON | s.keys, s.from);
    // A halfway move first, so the band grows in two stages as in a real drag.
    wnd->MouseMoveSelect(MK_LBUTTON | s.keys, CPoint((s.from.x + s.to.x) / 2, s.to.y));
    wnd->MouseMoveSelect(MK_LBUTTON | s.keys, s.to);
    switch (s.end) {
      case End::Release: wnd->LButtonUpSelect(s.keys, s.to); break;
      case End::RightPress: wnd->RButtonDownSelect(MK_LBUTTON | MK_RBUTTON | s.keys, s.to); break;
      case End::Esc: wnd->OnKeyDown(VK_ESCAPE, 1, 0); break;
    }
    EXPECT_EQ(curve.m_setSelectedCrossSections, s.selected);
    // The press point stays where the drag began, also after a cancel.
    EXPECT_EQ(wnd->m_ptPress, s.from);
    // The band is over: a move selects nothing more.
    wnd->MouseMoveSelect(MK_LBUTTON, CPoint(100, 70));
    // The move above went to (100, 70), the middle of marker 4, which would be selected if the
    // band were still active.
    EXPECT_EQ(curve.m_setSelectedCrossSections, s.selected);
  }
}

// Rendering to a picture switches the drawing flags of the curves for its duration: on for a full
// picture, off for a reduced one, whatever they were before. The two curves start with different
// settings, so a restore to fixed values would be noticed.
TEST_F(AxialBitmapWndTest, GetHbitmapShowsCurvesWholeAndRestoresEveryFlag) {
  struct Flags {
    BOOL selected, midSagittal, markers;
    double midSagittalPos;
  } flags[2] = {{TRUE, TRUE, FALSE, 12.0}, {FALSE, TRUE, TRUE, -1.0}};
  for (int i = 0; i < 2; ++i) {
    curves[i].m_bSelected = flags[i].selected;
    curves[i].m_bShowMidSagittalLine = flags[i].midSagittal;
    curves[i].m_dmmMidSagittalLinePos = flags[i].midSagittalPos;
    curves[i].m_bShowCrossSections = flags[i].markers;
  }
  for (const BOOL full : {TRUE, FALSE}) {
    wnd->seen.clear();
    const QImage picture = wnd->GetHBITMAP(CRect(0, 0, 200, 100), TRUE, full);
    EXPECT_FALSE(picture.isNull());
    // Two entries mean one Draw call over two curves.
    ASSERT_EQ(wnd->seen.size(), 2u);
    for (const auto& s : wnd->seen) {
      EXPECT_EQ(s[0], full);   // full spline
      EXPECT_EQ(s[1], full);   // selection
      EXPECT_EQ(s[2], full);   // mid-sagittal line
      EXPECT_EQ(s[3], !full);  // reduced markers
      EXPECT_EQ(s[4], full);   // marker switch
    }
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(curves[i].m_bSelected, flags[i].selected);
      EXPECT_EQ(curves[i].m_bShowCrossSections, flags[i].markers);
      EXPECT_TRUE(curves[i].m_bDrawSelection);
      EXPECT_FALSE(curves[i].m_bDrawSelectedSectionsOnly);
    }
    EXPECT_TRUE(curves[0].m_bShowMidSagittalLine);
    // Shown without a position: it comes back cleared.
    EXPECT_FALSE(curves[1].m_bShowMidSagittalLine);
    // Sets the flag again, so the second pass starts from the same state as the first.
    curves[1].m_bShowMidSagittalLine = TRUE;
  }
}

// The axial window must leave a measurement stored under its own name alone: it answers FALSE,
// adds no annotation and does not alter the text.
TEST_F(AxialBitmapWndTest, ViewingStateMeasurementsOfZSliceStayInTheText) {
  const std::wstring state =
      L"<DV_STATUS name=\"SLNRMetadata_2024/03/05(Tue)10:20:30\"><ANNOTATION_SERIES>"
      L"<WINDOW_NAME value=\"ZSlice\"><ANNOTATION value=\"CLine2D\" uid=\"axial-line\" version=\"2\">"
      L"<POINTS><Vector>0,0,0</Vector><Vector>1,1,0</Vector></POINTS></ANNOTATION></WINDOW_NAME>"
      L"</ANNOTATION_SERIES></DV_STATUS>";
  doc->m_strCurrentStatusXML = state;
  EXPECT_FALSE(wnd->ApplyStateXML(doc->m_strCurrentStatusXML));
  EXPECT_EQ(doc->m_strCurrentStatusXML, state);
  EXPECT_EQ(doc->m_annotations.GetCount(), 0u);
  // The image window itself would have taken it.
  CBitmapWnd plain(1, L"ZSlice", doc.get());
  slicetest::SetImage(plain, 20, 10, 0.5, 20, 10);
  plain.ApplyStateXML(doc->m_strCurrentStatusXML);
  EXPECT_EQ(doc->m_annotations.GetCount(), 1u);
}

}  // namespace axialbitmapwnd_test
