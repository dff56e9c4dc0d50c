// The airway slice views' navigation through the windows' messages: line drags, depth steps,
// final images, rotation against scipy, zoom, and the splitter under QTest.
#include <QTest>
#include <bit>
#include <cmath>
#include <sstream>

#include "AirwayFixture.h"
#include "viewer/core/CurveIds.h"
#include "viewer/imagedata/CurveData.h"
#include "platform/text/NumberText.h"
#include "platform/ui/core/HandlerGuard.h"
#include "viewer/core/RegisteredMessages.h"

namespace airwaytest {

namespace {

LPARAM Bits(float f) { return static_cast<LPARAM>(std::bit_cast<std::uint32_t>(f)); }

// A view of the axis that records the hints of its own updates.
template <class Base>
class CRecorded : public Base {
 public:
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override {
    own.push_back(lHint);
    Base::OnUpdate(pSender, lHint, pHint);
  }
  std::vector<LPARAM> TakeOwn() {
    std::vector<LPARAM> out;
    out.swap(own);
    return out;
  }
  std::vector<LPARAM> own;
};

// An arch curve's view: the hints the curve passes on.
class CCurveRecorder : public CCmdTarget {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WMU_UPDATE) hints.push_back(lParam);
    return CCmdTarget::WindowProc(message, wParam, lParam);
  }
  std::vector<LPARAM> Take() {
    std::vector<LPARAM> out;
    out.swap(hints);
    return out;
  }
  std::vector<LPARAM> hints;
};

}  // namespace

class AirwayNavigationTest : public AirwayFixture {
 protected:
  template <class T>
  CRecorded<T>* MakeRecorded() {
    auto* pView = Adopt<CRecorded<T>>();
    pView->TakeOwn();
    proxy.Take();
    TakeHints();
    return pView;
  }
  void ResetAttitude() {
    CAttitude& a = doc->GetAttitude(7);
    a = doc->GetAttitude(1);
  }
  void SetUp() override {
    AirwayFixture::SetUp();
    ASSERT_TRUE(doc->GetCurveData(SLNR_CURVE_ID));
    doc->GetCurveData(SLNR_CURVE_ID)->RegisterView(&curve);
  }
  void TearDown() override {
    doc->GetCurveData(SLNR_CURVE_ID)->UnregisterView(&curve);
    AirwayFixture::TearDown();
  }
  CCurveRecorder curve;
};

// A line dragged in the Y window: the crossing (plane centre plus the line positions, right = x,
// up = y) becomes the point of interest unless a voxel coordinate turns negative. Either way the
// lines of the target, one of the view's hidden windows, cross at that point of its own plane.
TEST_F(AirwayNavigationTest, LineDragsMoveThePointOfInterestOrOnlyTheTargetLines) {
  auto* pView = MakeRecorded<CAirwayYView>();
  Deliver(pView, L"ViewF");
  Deliver(pView, L"ViewU");  // the Z window's plane: that of the Y window
  // The X window's plane: across the Y window's, its centre 2.5 mm before the crossing's.
  C3DSlicePlane& planeX = pView->m_pWndX->GetSlicePlane();
  planeX.vectCenter = C3DVectorD(200, 140, 100), planeX.fMMPerVoxel = 0.25;
  planeX.vectNormal = C3DVectorD(1, 0, 0), planeX.vectVertical = C3DVectorD(0, 0, 1);
  struct Case { WPARAM code; double x, y; bool sync, overlay; int cut; LRESULT result; LPARAM own; };
  const Case cases[] = {
      {1, -10, 5, true, true, 0, 1, 0x10198},       // line 1 while dragging: X, RAVO kept
      {0x102, 0, 0, true, true, 0, 1, 0xC8},        // line 2 at the end: Z
      {1, -10, 5, false, false, 0, 1, 0x10190},     // the 3D view does not follow: no RAVO
      {1, -10, 5, false, false, 2, 1, 0x10198},     // cut mode 2 keeps it
      {1, -60, 0, true, true, 0, 2, 0},             // x below the volume: only the lines move
      {2, 0, -30, true, true, 0, 2, 0}};            // z below the volume
  for (const Case& c : cases) {
    ResetAttitude();
    doc->m_bSyncRavo = c.sync ? TRUE : FALSE;
    doc->m_ravoImageData.bShowOverlay = c.overlay ? TRUE : FALSE;
    doc->m_ravoImageData.eCutMode = c.cut;
    pView->m_pWndY->m_LineCursor[0].dmmPos = c.x;
    pView->m_pWndY->m_LineCursor[1].dmmPos = c.y;
    CPosBitmapWnd* pTarget = (c.code & 2) ? pView->m_pWndX : pView->m_pWndZ;
    pTarget->GetSlicePlane().bHighResolution = TRUE;
    EXPECT_EQ(pView->SendMessage(WMU_UPDATE_VX_POS, (WPARAM(130) << 16) | c.code, 0), c.result) << c.x;
    EXPECT_FALSE(pTarget->GetSlicePlane().bHighResolution) << "the target shows a low-resolution image";
    EXPECT_DOUBLE_EQ(pTarget->m_LineCursor[0].dmmPos, (c.code & 2) ? 2.5 : c.x) << c.x;
    EXPECT_DOUBLE_EQ(pTarget->m_LineCursor[1].dmmPos, c.y) << c.x;
    const C3DVectorD expected = c.result == 1 ? C3DVectorD((50 + c.x) / 0.25, 150, (25 + c.y) / 0.25)
                                              : C3DVectorD(200, 150, 100);
    EXPECT_EQ(doc->GetAttitude(7).v3dpoi, expected) << c.x;
    EXPECT_EQ(pView->TakeOwn(), c.own ? std::vector<LPARAM>{c.own} : std::vector<LPARAM>{}) << c.x;
    EXPECT_EQ(TakeHints(), c.own ? std::vector<LPARAM>{c.own | 0xD0} : std::vector<LPARAM>{}) << c.x;
    EXPECT_TRUE(proxy.Take().empty()) << "no Y bit: the Y view asks nothing";
  }
  // An id of no window changes nothing.
  EXPECT_EQ(pView->SendMessage(WMU_UPDATE_VX_POS, (WPARAM(140) << 16) | 1, 0), 1);
  EXPECT_TRUE(pView->TakeOwn().empty());
}

// Depth steps larger than the cuboid clamp to its sides; the Depth mouse mode of the XYZ layout
// asks for low quality.
TEST_F(AirwayNavigationTest, DepthStepsClampToTheCuboid) {
  auto* pZ = MakeRecorded<CAirwayZView>();
  auto* pY = MakeRecorded<CAirwayYView>();
  auto* pX = MakeRecorded<CAirwayXView>();
  struct Case { CRecorded<CAirwayZView>* z; CRecorded<CAirwayYView>* y; CRecorded<CAirwayXView>* x; UINT wnd;
                float step; C3DVectorD poi; LPARAM own, others; };
  const Case cases[] = {{pZ, nullptr, nullptr, 129, -1000, {200, 150, 0}, 0xC8, 0xF8},
                        {nullptr, pY, nullptr, 130, 1000, {200, 250, 100}, 0xA8, 0xF8},
                        {nullptr, nullptr, pX, 131, 1000, {300, 150, 100}, 0x98, 0xF8},
                        {nullptr, pY, nullptr, 130, -30, {200, 120, 100}, 0xA8, 0xF8}};
  // The Y view's hidden windows span the cuboid of 0.25 mm voxels.
  for (CPosBitmapWnd* pHidden : {pY->m_pWndZ, pY->m_pWndX}) {
    C3DSlicePlane& plane = pHidden->GetSlicePlane();
    plane.fWidthVx = plane.fHeightVx = 200, plane.fMMPerVoxel = 0.25;
  }
  for (const Case& c : cases) {
    ResetAttitude();
    CAirwaySliceView* pView = c.z ? static_cast<CAirwaySliceView*>(c.z) : c.y ? static_cast<CAirwaySliceView*>(c.y) : c.x;
    pView->SendMessage(WMU_UPDATE_VX_DEPTH, c.wnd, Bits(c.step));
    EXPECT_EQ(doc->GetAttitude(7).v3dpoi, c.poi) << c.wnd;
    const std::vector<LPARAM> own = c.z ? c.z->TakeOwn() : c.y ? c.y->TakeOwn() : c.x->TakeOwn();
    EXPECT_EQ(own, std::vector<LPARAM>{c.own}) << c.wnd;
    // The other airway views get the hint and the extra bits of the sender's axis.
    const std::vector<LPARAM> seen = TakeHints();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], c.others) << c.wnd;
    EXPECT_EQ(curve.Take(), std::vector<LPARAM>{c.own | 0x4}) << c.wnd;
    pZ->TakeOwn(), pY->TakeOwn(), pX->TakeOwn();
  }
  // The last step left the Y depth 30 voxels before the centre: the lines of the hidden windows
  // that cross the Y slice stand there in their planes.
  EXPECT_DOUBLE_EQ(pY->m_pWndZ->m_LineCursor[1].dmmPos, -7.5);
  EXPECT_DOUBLE_EQ(pY->m_pWndX->m_LineCursor[0].dmmPos, -7.5);
  proxy.Take();
  // Depth mode of the XYZ layout: low quality.
  ResetAttitude();
  tabs.layout = 0;
  doc->m_xyzImageData.SetLayoutMode(3);
  pY->SendMessage(WMU_UPDATE_VX_DEPTH, 130, Bits(4));
  EXPECT_EQ(pY->TakeOwn(), std::vector<LPARAM>{0x101A8});
  const Calls calls = proxy.Take();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0], Slice(pY, "ViewF", "low", 3));
}

TEST_F(AirwayNavigationTest, FinalImagesAskForTheHintsOfTheirLines) {
  auto* pView = MakeRecorded<CAirwayYView>();
  struct Case { UINT wnd; LPARAM flags; bool own; LPARAM hint; int high; };
  const Case cases[] = {{130, 0, false, 0xFC, -1}, {129, 1, false, 0x98, 1}, {129, 3, false, 0xB8, 2},
                        {130, 1, false, 0x98, 0},  {130, 2, false, 0xCC, 2}, {131, 1, false, 0xA8, 0},
                        {131, 3, false, 0xEC, 1},  {140, 1, false, 0x88, -1}, {130, 0, true, 0xF8, -1},
                        {130, 2, true, 0xC8, 2}};
  for (const Case& c : cases) {
    pView->m_attitude.v3dcuboid = c.own ? C3DVectorD(50, 50, 50) : C3DVectorD(0, 0, 0);
    CPosBitmapWnd* const windows[] = {pView->m_pWndZ, pView->m_pWndY, pView->m_pWndX};
    for (CPosBitmapWnd* pWnd : windows) pWnd->GetSlicePlane().bHighResolution = FALSE;
    pView->SendMessage(WMU_RENDER_FINAL_IMAGE, c.wnd, c.flags);
    EXPECT_EQ(pView->TakeOwn(), std::vector<LPARAM>{c.hint}) << c.wnd << " " << c.flags;
    EXPECT_EQ(TakeHints(), std::vector<LPARAM>{0x88}) << c.wnd << " " << c.flags;
    EXPECT_EQ(curve.Take(), (c.hint & 0x4) ? std::vector<LPARAM>{c.hint} : std::vector<LPARAM>{}) << c.wnd;
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(windows[i]->GetSlicePlane().bHighResolution != FALSE, i == c.high) << c.wnd << " " << c.flags << " " << i;
  }
}

// Zooming: equal bounds do nothing; steps clamp to the attitude's side limits; the final step
// always goes.
TEST_F(AirwayNavigationTest, ZoomStepsTheCuboidWithinTheAttitudesBounds) {
  auto* pView = MakeRecorded<CAirwayYView>();
  struct Case { double lo, hi; WPARAM wParam; LPARAM step; double side; std::vector<LPARAM> own; };
  const Case cases[] = {{100, 100, 1, 10, 200, {}},           // equal bounds
                        {100, 100, 0, 0, 200, {}},
                        {16, 400, 1, 10, 210, {0x101F0}},
                        {16, 400, 1, 0, 200, {}},              // no change while dragging
                        {16, 400, 0, 0, 200, {0xF0}},          // the final step
                        {16, 400, 1, 5000, 400, {0x101F0}},
                        {150, 300, 1, -5000, 150, {0x101F0}}};
  for (const Case& c : cases) {
    doc->GetAttitude(7).v3dcuboid = C3DVectorD(200, 200, 200);
    doc->GetAttitude(7).dMinCuboidSize = c.lo, doc->GetAttitude(7).dMaxCuboidSize = c.hi;
    pView->SendMessage(WMU_UPDATE_ZOOM_LEVEL, c.wParam, c.step);
    EXPECT_EQ(doc->GetAttitude(7).v3dcuboid, C3DVectorD(c.side, c.side, c.side)) << c.step;
    EXPECT_EQ(pView->TakeOwn(), c.own) << c.step;
    // The arch curves hear of the final step only.
    EXPECT_EQ(curve.Take(), c.own == std::vector<LPARAM>{0xF0} ? std::vector<LPARAM>{0xF4} : std::vector<LPARAM>{})
        << c.step;
  }
  // With the view's own attitude the curves are not told.
  pView->m_attitude = doc->GetAttitude(7);
  pView->SendMessage(WMU_UPDATE_ZOOM_LEVEL, 0, 0);
  EXPECT_EQ(pView->TakeOwn(), std::vector<LPARAM>{0xF0});
  EXPECT_TRUE(curve.Take().empty());
}

// Turns of each window against scipy's Rotation (negated by the flips of Z and X); a disabled
// rotation and a zero axis change nothing.
TEST_F(AirwayNavigationTest, RotationsMatchScipy) {
  auto* pView = MakeRecorded<CAirwayYView>();
  std::ostringstream in;
  struct Case { UINT wnd; float angle; bool zf, xf; };
  const Case cases[] = {{129, 0.3f, false, false}, {129, 0.3f, true, false}, {130, -0.7f, false, false},
                        {131, 0.45f, false, false}, {131, 0.45f, false, true}, {130, 1.2f, true, true}};
  for (const Case& c : cases) {
    CAttitude& a = doc->GetAttitude(7);
    a.v3dup = C3DVectorD(0.2, -0.1, 1).Normalized();
    a.v3dfore = (C3DVectorD(0, 1, 0) - a.v3dup * a.v3dup.y).Normalized();
    a.UpdateRight();
    a.bZFlipped = c.zf, a.bXFlipped = c.xf;
    const CAttitude before = a;
    pView->SendMessage(WMU_ROTATE_SLICE, c.wnd, Bits(c.angle));
    const double angle = c.angle;
    const auto row = [&in](const C3DVectorD& axis, double t, const C3DVectorD& v0, const C3DVectorD& v1) {
      in << plat::FormatText("%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", axis.x, axis.y, axis.z,
                             t, v0.x, v0.y, v0.z, v1.x, v1.y, v1.z);
    };
    if (c.wnd == 129) {
      row(before.v3dup, c.zf ? -angle : angle, before.v3dfore, a.v3dfore);
      EXPECT_EQ(a.v3dup, before.v3dup);
    } else if (c.wnd == 130) {
      row(before.v3dfore, -angle, before.v3dup, a.v3dup);
      EXPECT_EQ(a.v3dfore, before.v3dfore);
    } else {
      row(before.v3dright, c.xf ? -angle : angle, before.v3dup, a.v3dup);
      row(before.v3dright, c.xf ? -angle : angle, before.v3dfore, a.v3dfore);
    }
    EXPECT_NEAR(a.v3dright.Dot(a.v3dup), 0, 1e-9) << c.wnd;
    EXPECT_EQ(pView->TakeOwn(), std::vector<LPARAM>{0xA0}) << c.wnd;
    EXPECT_EQ(TakeHints(), std::vector<LPARAM>{0xF0}) << c.wnd;
  }
  // Disabled: nothing turns, the Y window's turn ends.
  pView->SetRotationEnabled(0);
  EXPECT_EQ(pView->m_pWndY->m_bRotationEnabled, 0);
  pView->m_pWndY->m_bRotating = 1;
  const CAttitude kept = doc->GetAttitude(7);
  pView->SendMessage(WMU_ROTATE_SLICE, 130, Bits(0.5f));
  EXPECT_EQ(doc->GetAttitude(7).v3dup, kept.v3dup);
  EXPECT_EQ(pView->m_pWndY->m_bRotating, 0);
  EXPECT_TRUE(pView->TakeOwn().empty());
  EXPECT_TRUE(TakeHints().empty());
  // A zero axis leaves the vector as it is.
  pView->SetRotationEnabled(1);
  doc->GetAttitude(7).v3dfore = C3DVectorD(0, 0, 0);
  EXPECT_EQ(pView->SendMessage(WMU_ROTATE_SLICE, 130, Bits(0.5f)), 1);
  EXPECT_EQ(doc->GetAttitude(7).v3dup, kept.v3dup);
  ORVTEST_REQUIRE_PYTHON("numpy, scipy");
  const double worst =
      plat::ParseDouble(RunPython(std::string(ORVELLA_AIRWAY_TEST_DIR) + "/scripts/rotation_reference.py", in.str()));
  EXPECT_LT(worst, 1e-12);
}

class AirwaySplitterTest : public AirwayFixture {
 protected:
  AirwaySplitterTest() { bTomosynthesis = true; }
  QWidget* W(CWnd* pWnd) { return pWnd->GetWidget(); }
  void Move(QWidget* pWidget, QPoint p) {
    QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(pWidget->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(pWidget, &move);
  }
};

// Dragging the crossing moves both bars; a double click puts them back at the tomosynthesis layout
// position, negated by the flips.
TEST_F(AirwaySplitterTest, TheCrossingDragsAndResetsWithTheFlips) {
  CAirwaySliceView* pView = Make("CAirwayYView");
  pView->OnUpdate(nullptr, kVolumeSet, nullptr);
  ASSERT_TRUE(pView->m_Splitter.m_bEnabled);
  EXPECT_DOUBLE_EQ(pView->m_Splitter.m_dVertBarPos, 0.5);
  EXPECT_DOUBLE_EQ(pView->m_Splitter.m_dHorzBarPos, -0.5);
  CRect client;
  pView->GetClientRect(&client);
  const auto crossing = [&]() {
    const RECT v = pView->m_Splitter.GetVertBarRect(client), h = pView->m_Splitter.GetHorzBarRect(client);
    return QPoint((v.left + v.right) / 2, (h.top + h.bottom) / 2);
  };
  QTest::mousePress(W(pView), Qt::LeftButton, Qt::NoModifier, crossing());
  EXPECT_EQ(pView->m_Splitter.m_iDragMode, 3);
  Move(W(pView), QPoint(100, 200));
  QTest::mouseRelease(W(pView), Qt::LeftButton, Qt::NoModifier, QPoint(100, 200));
  EXPECT_EQ(pView->m_Splitter.m_iDragMode, 0);
  EXPECT_NEAR(pView->m_Splitter.m_dVertBarPos, (100 - 203) * 2.0 / 406, 1e-12);
  EXPECT_NEAR(pView->m_Splitter.m_dHorzBarPos, (200 - 153) * 2.0 / 306, 1e-12);
  struct Case { bool x, z; double vert, horz; };
  const Case cases[] = {{false, false, 0.5, -0.5}, {true, false, -0.5, -0.5}, {true, true, -0.5, 0.5}};
  for (const Case& c : cases) {
    doc->GetAttitude(7).bXFlipped = c.x, doc->GetAttitude(7).bZFlipped = c.z;
    pView->m_Splitter.m_dVertBarPos = 0.1, pView->m_Splitter.m_dHorzBarPos = 0.2;
    QTest::mouseDClick(W(pView), Qt::LeftButton, Qt::NoModifier, crossing());
    EXPECT_DOUBLE_EQ(pView->m_Splitter.m_dVertBarPos, c.vert) << c.x << c.z;
    EXPECT_DOUBLE_EQ(pView->m_Splitter.m_dHorzBarPos, c.horz) << c.x << c.z;
    EXPECT_EQ(pView->m_Splitter.m_iDragMode, 0);
  }
}

}  // namespace airwaytest

namespace airwaytest {

namespace {
std::vector<std::string> g_handlerErrors;
void RecordHandlerError(const std::string&, const std::string& strError) { g_handlerErrors.push_back(strError); }
}  // namespace

// An attitude index outside the document's attitudes throws in the handler; the posted message's
// entry point reports it and the program goes on.
TEST_F(AirwayNavigationTest, AHandlerThrowStopsAtTheUserInterfaceLayer) {
  auto* pView = MakeRecorded<CAirwayYView>();
  plat::ui::SetHandlerErrorSink(&RecordHandlerError);
  g_handlerErrors.clear();
  pView->m_iAttitudeIndex = 12;
  pView->PostMessage(WMU_UPDATE_VX_DEPTH, 130, Bits(2.0f));
  QApplication::processEvents();
  plat::ui::SetHandlerErrorSink(nullptr);
  EXPECT_EQ(g_handlerErrors.size(), 1u);
  EXPECT_TRUE(pView->TakeOwn().empty());
  EXPECT_TRUE(TakeHints().empty());
}

}  // namespace airwaytest
