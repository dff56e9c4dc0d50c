// The 3D window: request planes against numpy, the attitude in use, renders and the flag, mouse
// turning, rolling, panning and zooming (QTest events, the turn against scipy), the VOI drag, the
// sculpt tool, and the drawn synchronisation cross.
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <random>
#include <sstream>

#include "XYZFixture.h"
#include "platform/text/NumberText.h"
#include "platform/ui/widgets/Control.h"
#include "viewer/core/ImageFilterSetNames.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/xyz/RavoCarverCollection.h"
#include "viewer/xyz/RavoWnd.h"
#include "viewer/xyz/XYZView.h"

namespace ravownd_test {

using xyztest::CParentRecorder;

// Sets up one 3D window under a parent that records messages. Mouse and wheel events go in through
// Qt; the outcome is read from the document's attitudes, the parent's messages and the proxy's
// engine calls. Tests set the image-arrived flag by hand, because no engine answers the requests
// here.
class RavoWndTest : public xyztest::XYZFixture {
 protected:
  void SetUp() override {
    XYZFixture::SetUp();
    parent.Create(nullptr, CRect(0, 0, 240, 240), 0, true);
    wnd = std::make_unique<CRavoWnd>(221, L"VolumeRenderer", doc.get(), L"7.ViewRavo", 0);
    wnd->Create(&parent, CRect(0, 0, 200, 200), 221);
    wnd->SetCarverCollection(&carvers);
    // A black 200 x 200 image filling the window.
    CArray2D<unsigned short> raw(0, 0, 0, 0);
    // The raw image is handed over together with a plane, so a request of the window itself
    // supplies a matching one.
    C3DSlicePlane plane = wnd->BuildRenderRequest(0, true, false);
    wnd->AddRawImage(plane, raw, nullptr);
    // Bounds are inclusive: 0 to 199 gives 200 pixels, the size of the window. The image rectangle
    // then equals the client area, on which the pixel positions in the tests rely.
    wnd->m_a2dRGBImage.SetBoundsWithMode(0, 199, 0, 199, 0);
    wnd->OnImageChanged();
    // A drag step is held back while this flag is clear, so without it the first move of a test
    // would turn nothing.
    doc->m_bRavoImageArrived = true;
  }
  void TearDown() override {
    // The window was given the parent and the document's address, so it goes before both.
    wnd.reset();
    parent.DestroyWindow();
    XYZFixture::TearDown();
  }
  QWidget* W() const { return wnd->GetWidget(); }
  // Turns normalised image coordinates, -1 to 1 with y upwards, into client pixels. In the
  // 200-pixel image (0, 0) is (100, 100), (0.5, 0) is (150, 100) and (0, 0.5) is (100, 50).
  CPoint ClientOfNorm(double x, double y) const {
    const CRect r = wnd->GetImageRect();
    return CPoint(static_cast<int>(std::lround(r.left + (x + 1) / 2 * r.Width())),
                  static_cast<int>(std::lround(r.top + r.Height() - (y + 1) / 2 * r.Height())));
  }
  // Returns the hints since the last call and empties the whole message list, other messages
  // included. A test that looks for another message must do so before calling this.
  std::vector<LPARAM> UpdateHints() {
    std::vector<LPARAM> hints;
    for (const auto& [message, params] : parent.messages)
      if (message == WMU_UPDATE) hints.push_back(params.second);
    parent.messages.clear();
    return hints;
  }
  // One notch is 120. The event is delivered synchronously, so its effect can be checked right
  // after the call.
  void Wheel(int delta, Qt::MouseButtons buttons = Qt::NoButton, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const QPoint local(100, 100);
    QWheelEvent event(QPointF(local), QPointF(W()->mapToGlobal(local)), QPoint(), QPoint(0, delta), buttons, mods,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(W(), &event);
  }
  static QPoint Q(CPoint p) { return QPoint(p.x, p.y); }
  // A move with the buttons and keys held (QTest's moves carry no keys).
  void Move(CPoint p, Qt::MouseButtons buttons = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The changed button is NoButton, since a move presses nothing; what is held down goes in the
    // next argument.
    QMouseEvent move(QEvent::MouseMove, QPointF(Q(p)), QPointF(W()->mapToGlobal(Q(p))), Qt::NoButton, buttons, mods);
    QApplication::sendEvent(W(), &move);
  }

  CParentRecorder parent;
  // No document is attached to this collection, so a sculpt shows in the proxy's calls and the
  // record count, not in the document.
  CRavoCarverCollection carvers{nullptr};
  std::unique_ptr<CRavoWnd> wnd;
};

TEST_F(RavoWndTest, RequestPlanesMatchNumpy) {
  // A fixed seed repeats the same attitudes on each run, so a failure can be reproduced.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1, 1), pos(0, 400), size(1, 300), ratio(0.5, 2);
  std::ostringstream in;
  for (int i = 0; i < 40; ++i) {
    CAttitude& a = doc->GetAttitude(2);
    // The vectors are neither of unit length nor perpendicular to each other, so the request is
    // tested on unadjusted input too.
    a.v3dup = C3DVectorD(u(rng), u(rng), u(rng)) * 3;
    a.v3dfore = C3DVectorD(u(rng), u(rng), u(rng)) * 2;
    a.v3dpoi = C3DVectorD(pos(rng), pos(rng), pos(rng));
    // The first round has ratio and scale 1 and a cuboid just below whole numbers: 199.9 and 99.99
    // must become 199 and 99 pixels. Rounding would give 200 and 100.
    a.v3dcuboid = i == 0 ? C3DVectorD(199.9, 99.99, 5) : C3DVectorD(size(rng), size(rng), size(rng));
    // Odd rounds place the eye at a negative distance, so both signs are compared.
    a.fDistanceToEye = i % 2 ? -pos(rng) : pos(rng);
    a.fVoxelRatio = i == 0 ? 1 : ratio(rng);
    doc->m_xyzImageData.SetScale(i == 0 ? 1 : ratio(rng));
    // Decoupled, the window takes attitude 2, the one filled above. Synchronised it would build
    // the plane from attitude 1 and the random values would not be used.
    doc->m_bSyncRavo = FALSE;
    const C3DSlicePlane p = wnd->BuildRenderRequest(3, i % 3 == 0, false);
    if (i == 0) {
      EXPECT_EQ(p.iWidthPx, 199);
      EXPECT_EQ(p.iHeightPx, 99);
    }
    EXPECT_EQ(p.szUID, L"7.ViewRavo");
    EXPECT_EQ(p.iBinning, 3);
    EXPECT_EQ(p.fLayerThickness, 0);
    // The voxel size in the request stays 0.25 whatever ratio and scale the round has drawn.
    EXPECT_EQ(p.fMMPerVoxel, 0.25);
    EXPECT_EQ(p.bHighResolution, i % 3 == 0 ? TRUE : FALSE);
    in << plat::FormatText("R %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g",
                           a.v3dup.x, a.v3dup.y, a.v3dup.z, a.v3dfore.x, a.v3dfore.y, a.v3dfore.z, a.v3dpoi.x,
                           a.v3dpoi.y, a.v3dpoi.z, a.v3dcuboid.x, a.v3dcuboid.y, a.v3dcuboid.z, a.fDistanceToEye,
                           a.fVoxelRatio, doc->m_xyzImageData.GetScale())
       << plat::FormatText(" | %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %d %d %.17g %.17g\n",
                           p.vectNormal.x, p.vectNormal.y, p.vectNormal.z, p.dDistanceFromEye, p.vectVertical.x,
                           p.vectVertical.y, p.vectVertical.z, p.vectCenter.x, p.vectCenter.y, p.vectCenter.z,
                           p.iWidthPx, p.iHeightPx, p.fWidthVx, p.fHeightVx);
  }
  // Placed after the loop, so the checks inside it run before Python is asked for.
  ORVTEST_REQUIRE_PYTHON("numpy");
  // The script has to report as many planes as the loop wrote, so lost lines would fail as well.
  EXPECT_EQ(RunPython(Script("planes_reference.py"), in.str()), "checked 40\n");
}

TEST_F(RavoWndTest, AttitudeInUseFollowsViewModeSyncAndPick) {
  struct Case { int viewMode; BOOL sync; bool pick; int expected; };
  // In view mode 0 the window shares attitude 1 while synchronised and uses its own, 2, when
  // decoupled; a pick takes 2 in both cases. In view mode 3 it is 8 regardless of the other two.
  const Case cases[] = {{0, TRUE, false, 1}, {0, TRUE, true, 2}, {0, FALSE, false, 2},
                        {0, FALSE, true, 2}, {3, TRUE, false, 8}, {3, FALSE, true, 8}};
  for (const Case& c : cases) {
    wnd->m_eViewMode = c.viewMode;
    doc->m_bSyncRavo = c.sync;
    // Addresses are compared, not values: a copy with equal content would not do, because drags
    // change the attitude through this reference.
    EXPECT_EQ(&wnd->GetRavoAttitude(c.pick), &doc->GetAttitude(c.expected))
        << c.viewMode << ' ' << c.sync << ' ' << c.pick;
  }
  // A pick in synchronised mode turns with attitude 2.
  wnd->m_eViewMode = 0;
  doc->m_bSyncRavo = TRUE;
  doc->GetAttitude(2).v3dpoi = C3DVectorD(7, 8, 9);
  // The centre of the recorded request identifies the attitude behind it: (7, 8, 9) was written to
  // attitude 2 alone. Picks go out unbinned and in high resolution.
  wnd->ClientToVolume(CPoint(100, 100));
  ASSERT_EQ(proxy.picks.size(), 1u);
  EXPECT_EQ(proxy.picks[0].vectCenter, C3DVectorD(7, 8, 9));
  EXPECT_EQ(proxy.picks[0].iBinning, 0);
  EXPECT_TRUE(proxy.picks[0].bHighResolution);
}

TEST_F(RavoWndTest, UpdateClearsTheFlagOnlyWhenSentAndMovesTheDynamicCut) {
  doc->m_bRavoImageArrived = true;
  // The proxy notes the request but reports it as not sent. Were the flag cleared here, the window
  // would wait for an image that never comes.
  proxy.bSendResult = FALSE;
  wnd->Update(2, false);
  EXPECT_TRUE(doc->m_bRavoImageArrived) << "a request that was not sent keeps the flag";
  proxy.bSendResult = TRUE;
  wnd->Update(2, false);
  EXPECT_FALSE(doc->m_bRavoImageArrived);
  // Both attempts are in the list, the refused one too. The 2 is the binning passed to Update, and
  // "low" comes from its false argument.
  EXPECT_EQ(proxy.Take(), (std::vector<std::string>{"ravo 0 low 2", "ravo 0 low 2"}));

  doc->m_bSyncRavo = FALSE;
  CAttitude& a = doc->GetAttitude(2);
  // A unit vector with easy numbers: the expected shift of (-90, -120, 0) is this vector times
  // -150, starting from the point of interest (10, 20, 30).
  a.v3dfore = C3DVectorD(0.6, 0.8, 0);
  a.v3dpoi = C3DVectorD(10, 20, 30);
  doc->m_cutPlanes.AddTail(CCutPlane{C3DVectorD(1, 1, 1), C3DVectorD(0, 0, 1)});
  doc->m_cutPlanes.AddTail(CCutPlane{C3DVectorD(2, 2, 2), C3DVectorD(0, 1, 0)});
  // In this mode Update places the last plane of the collection from the attitude in use, with the
  // reversed fore vector as its normal.
  doc->m_ravoImageData.eCutMode = 4;
  wnd->Update(0, true);
  const CCutPlane& last = doc->m_cutPlanes[1];
  EXPECT_NEAR(last.vPosition.x, 10 - 90, 1e-9);
  EXPECT_NEAR(last.vPosition.y, 20 - 120, 1e-9);
  EXPECT_NEAR(last.vPosition.z, 30, 1e-9);
  EXPECT_EQ(last.vNormal, C3DVectorD(-0.6, -0.8, -0.0));
  EXPECT_EQ(doc->m_cutPlanes[0].vPosition, C3DVectorD(1, 1, 1)) << "only the last plane moves";
}

TEST_F(RavoWndTest, CutCommandsAddPlanesThroughTheSlicesPoint) {
  // The limit equals the number of commands tried below, so the command after the loop meets a
  // full collection.
  g_nMaxCutPlanes = 6;
  CAttitude& a = doc->GetAttitude(1);
  a.v3dpoi = C3DVectorD(11, 12, 13);
  struct Case { UINT id; C3DVectorD normal; };
  // The planes take their axes and point from attitude 1, the slices' one. Note the signs for Y:
  // plus uses the reversed fore vector, minus the vector itself.
  const Case cases[] = {{ID_CUT_X_PLUS, a.v3dright}, {ID_CUT_X_MINUS, -a.v3dright}, {ID_CUT_Y_PLUS, -a.v3dfore},
                        {ID_CUT_Y_MINUS, a.v3dfore},  {ID_CUT_Z_PLUS, a.v3dup},      {ID_CUT_Z_MINUS, -a.v3dup}};
  for (const Case& c : cases) {
    bool bHandled = false;
    EXPECT_TRUE(wnd->OnCmdMsg(c.id, CN_COMMAND, &bHandled));
    EXPECT_TRUE(bHandled);
    // Two calls per case leave one plane in the end: the six cases finish with exactly six planes,
    // and each one's normal is found last in the list.
    EXPECT_TRUE(wnd->OnCmdMsg(c.id, CN_COMMAND, nullptr));
    ASSERT_FALSE(doc->m_cutPlanes.empty());
    const CCutPlane& last = doc->m_cutPlanes[doc->m_cutPlanes.size() - 1];
    EXPECT_EQ(last.vPosition, C3DVectorD(11, 12, 13));
    EXPECT_EQ(last.vNormal, c.normal) << c.id;
  }
  EXPECT_EQ(doc->m_cutPlanes.size(), 6u);
  wnd->OnCmdMsg(ID_CUT_X_PLUS, CN_COMMAND, nullptr);
  EXPECT_EQ(doc->m_cutPlanes.size(), 6u) << "the collection is full";
  EXPECT_FALSE(wnd->OnCmdMsg(1, CN_COMMAND, nullptr));
  // The limit is a global and outlives this test, so it is put back to 0.
  g_nMaxCutPlanes = 0;
}

TEST_F(RavoWndTest, ClickNeitherTurnsNorRenders) {
  // A copy, not a reference; otherwise the comparison below would hold the attitude against
  // itself.
  const CAttitude before = doc->GetAttitude(1);
  QTest::mousePress(W(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  QTest::mouseRelease(W(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  EXPECT_TRUE(CAttitude::IsEqual(before, doc->GetAttitude(1)));
  EXPECT_TRUE(proxy.Take().empty());
  EXPECT_TRUE(UpdateHints().empty());
  EXPECT_FALSE(wnd->m_bMoving);
}

// The scale is 2 radians per normalised unit: the image is 2 units wide, hence 4 radians from edge
// to edge.
TEST_F(RavoWndTest, FullWidthDragTurnsFourRadiansAboutTheScreenVertical) {
  // Synchronised, the drag turns attitude 1, which is why that one is watched.
  doc->m_bSyncRavo = TRUE;
  CAttitude& a = doc->GetAttitude(1);
  const CAttitude start = a;
  const CPoint left = ClientOfNorm(-1, 0), right = ClientOfNorm(1, 0);
  QTest::mousePress(W(), Qt::LeftButton, Qt::NoModifier, Q(left));
  Move(left);  // the drag starts here, without turning
  EXPECT_TRUE(CAttitude::IsEqual(start, a));
  Move(right);
  EXPECT_EQ(UpdateHints(), (std::vector<LPARAM>{RavoHint::DRAG_SYNCED}));
  // The end of the wide move is the start of the vertical one, so each turn can be checked by
  // itself.
  const CAttitude afterWide = a;
  // A vertical drag turns about the screen horizontal.
  Move(ClientOfNorm(1, 0.5));
  QTest::mouseRelease(W(), Qt::LeftButton, Qt::NoModifier, Q(ClientOfNorm(1, 0.5)));
  EXPECT_TRUE(proxy.Take().empty()) << "synchronised: the document's attitude update renders";
  EXPECT_FALSE(wnd->m_bMoving);

  ORVTEST_REQUIRE_PYTHON("numpy, scipy");
  std::ostringstream in;
  // Writes one row of 17 numbers: up, fore and right before the turn, the movement in normalised
  // units, then up and fore after it. With %.17g the doubles survive the trip through text
  // unchanged.
  const auto row = [&in](const CAttitude& b, double dx, double dy, const CAttitude& e) {
    in << plat::FormatText("%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g "
                           "%.17g %.17g\n",
                           b.v3dup.x, b.v3dup.y, b.v3dup.z, b.v3dfore.x, b.v3dfore.y, b.v3dfore.z, b.v3dright.x,
                           b.v3dright.y, b.v3dright.z, dx, dy, e.v3dup.x, e.v3dup.y, e.v3dup.z, e.v3dfore.x,
                           e.v3dfore.y, e.v3dfore.z);
  };
  row(start, 2, 0, afterWide);
  row(afterWide, 0, 0.5, a);
  // The script answers with a single number, the largest deviation over both rows.
  const double worst = plat::ParseDouble(RunPython(Script("rotation_reference.py"), in.str()));
  EXPECT_LT(worst, 1e-12);
}

TEST_F(RavoWndTest, CtrlAndCtrlShiftRollShiftPans) {
  struct Case { Qt::KeyboardModifiers mods; const char* kind; };
  const Case cases[] = {{Qt::ControlModifier, "roll"}, {Qt::ControlModifier | Qt::ShiftModifier, "roll"},
                        {Qt::ShiftModifier, "pan"}};
  doc->m_bSyncRavo = FALSE;
  for (const Case& c : cases) {
    CAttitude& a = doc->GetAttitude(2);
    // Each case starts from the plain axes, since the previous drag has turned or moved this
    // attitude. The right vector is derived from the other two and must be renewed after they are
    // set.
    a.v3dup = C3DVectorD(0, 0, 1), a.v3dfore = C3DVectorD(0, 1, 0), a.UpdateRight();
    a.v3dpoi = C3DVectorD(200, 150, 100);
    doc->m_bRavoImageArrived = true;  // the image of the last drag's end has come
    // Client points (150, 100) and (100, 50): seen from the image centre, a quarter turn for the
    // roll, and for the pan a movement of -0.5 across and +0.5 up.
    const CPoint p0 = ClientOfNorm(0.5, 0), p1 = ClientOfNorm(0, 0.5);
    QTest::mousePress(W(), Qt::LeftButton, c.mods, Q(p0));
    Move(p0, Qt::LeftButton, c.mods);
    Move(p1, Qt::LeftButton, c.mods);
    if (std::string(c.kind) == "roll") {
      // A quarter turn about the fore vector: the fore vector stays, up turns in the screen plane.
      EXPECT_NEAR(a.v3dfore.y, 1, 1e-12) << c.kind;
      // The absolute value accepts either direction of roll; the test fixes the angle of 90
      // degrees, not its sign.
      EXPECT_NEAR(std::fabs(a.v3dup.x), 1, 1e-9) << c.kind;
      EXPECT_EQ(a.v3dpoi, C3DVectorD(200, 150, 100));
    } else {
      // Half the cuboid per normalised unit against the movement.
      EXPECT_NEAR(a.v3dpoi.x, 200 + 100 * 0.5, 1e-9);
      // With half the cuboid being 100, moving 0.5 to the left takes x from 200 to 250, and moving
      // 0.5 up takes z from 100 to 50.
      EXPECT_NEAR(a.v3dpoi.z, 100 - 100 * 0.5, 1e-9);
      EXPECT_EQ(a.v3dup, C3DVectorD(0, 0, 1));
    }
    QTest::mouseRelease(W(), Qt::LeftButton, c.mods, Q(p1));
    // Reading the hints also empties the parent's list, so the next case starts with none.
    EXPECT_EQ(UpdateHints(), (std::vector<LPARAM>{RavoHint::DRAG_OWN})) << c.kind;
    EXPECT_EQ(proxy.Take(), (std::vector<std::string>{"ravo 0 full 0"})) << "decoupled: the drag end renders";
  }
}

TEST_F(RavoWndTest, StepsWhileTheFlagIsClearKeepTheirMovement) {
  doc->m_bSyncRavo = FALSE;
  CAttitude& a = doc->GetAttitude(2);
  // At 2 radians per unit these points lie 0, 0.5 and 1 radian into the drag.
  const CPoint p0 = ClientOfNorm(0, 0), p1 = ClientOfNorm(0.25, 0), p2 = ClientOfNorm(0.5, 0);
  QTest::mousePress(W(), Qt::LeftButton, Qt::NoModifier, Q(p0));
  Move(p0);
  // From here on the window takes an image to be still on its way, so the next step must be held
  // back.
  doc->m_bRavoImageArrived = false;
  const CAttitude held = a;
  Move(p1);
  EXPECT_TRUE(CAttitude::IsEqual(held, a)) << "nothing turns while the image is out";
  EXPECT_TRUE(UpdateHints().empty());
  doc->m_bRavoImageArrived = true;
  Move(p2);
  // The held step and this one merge into a single update instead of being sent one after the
  // other.
  EXPECT_EQ(UpdateHints().size(), 1u);
  // One turn over the whole movement: 0.5 normalised units, 1 radian about -up.
  EXPECT_NEAR(a.v3dfore.x, std::sin(1.0), 1e-9);
  // Fore started as (0, 1, 0), so one radian gives (sin 1, cos 1, 0). Had the step to p1 been
  // lost, the angle would be 0.5.
  EXPECT_NEAR(a.v3dfore.y, std::cos(1.0), 1e-9);

  // A step held back while the image is out is rendered when the image comes, even if the mouse
  // stops there: the newest position shows without another move.
  doc->m_bRavoImageArrived = false;
  const CPoint p3 = ClientOfNorm(0.75, 0);
  Move(p3);
  EXPECT_TRUE(wnd->HasHeldStep());
  // The notification is worked off through a posted event, so nothing has happened until the queue
  // is delivered in the next line.
  wnd->OnRavoImageArrived();
  QCoreApplication::sendPostedEvents();
  // An arrival notice alone is not enough: the flag is checked again, and the step stays held
  // until it is set.
  EXPECT_TRUE(UpdateHints().empty()) << "the flag is still clear";
  doc->m_bRavoImageArrived = true;
  wnd->OnRavoImageArrived();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(UpdateHints().size(), 1u);
  EXPECT_FALSE(wnd->HasHeldStep());
  // The position 0.75 stands for 1.5 radians from the start of the drag, so the held part is added
  // to what was turned before.
  EXPECT_NEAR(a.v3dfore.x, std::sin(1.5), 1e-9);
  EXPECT_NEAR(a.v3dfore.y, std::cos(1.5), 1e-9);
  QTest::mouseRelease(W(), Qt::LeftButton, Qt::NoModifier, Q(p3));
  // Drops the render sent at the drag's end; the check below wants to see no further one.
  proxy.Take();
  // After the drag's end nothing is held.
  doc->m_bRavoImageArrived = true;
  wnd->OnRavoImageArrived();
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(UpdateHints().empty());
  EXPECT_TRUE(proxy.Take().empty());
}

// The layout tab view as the document asks it whether a partial-slice cube is open.
class CMainTabView : public CCmdTarget, public plat::ui::IDocumentView {
  DECLARE_DYNAMIC(CMainTabView)

 public:
  // Answers the cube query with the message number that stands for an open cube, and with 0
  // otherwise. Any other message also gets 0.
  LRESULT WindowProc(UINT message, WPARAM, LPARAM) override {
    return message == WMU_QUERY_IS_PARTIAL_SLICE && bCubeOpen ? static_cast<LRESULT>(WMU_OPEN_PARTIAL_SLICE_CUBE) : 0;
  }
  void OnDocumentUpdate(plat::ui::IDocumentView*, LPARAM, ::CObject*) override {}
  void OnDocumentAttached(CDocument*) override {}
  bool bCubeOpen = false;
};
IMPLEMENT_DYNAMIC(CMainTabView, CObject)

TEST_F(RavoWndTest, SynchronisedDragsTurnTheSlicesUnlessACubeIsOpen) {
  CMainTabView tabView;
  doc->AddView(&tabView);
  doc->m_bSyncRavo = TRUE;
  for (bool bCubeOpen : {false, true}) {
    tabView.bCubeOpen = bCubeOpen;
    // Set again in each round, as no engine reports an image after the previous drag.
    doc->m_bRavoImageArrived = true;
    const CPoint p0 = ClientOfNorm(0, 0), p1 = ClientOfNorm(0.2, 0.1);
    QTest::mousePress(W(), Qt::LeftButton, Qt::NoModifier, Q(p0));
    Move(p0);
    Move(p1);
    QTest::mouseRelease(W(), Qt::LeftButton, Qt::NoModifier, Q(p1));
    // Synchronisation is on in both rounds; an open cube alone makes the window report a drag of
    // its own instead of a shared one.
    EXPECT_EQ(UpdateHints(), (std::vector<LPARAM>{bCubeOpen ? RavoHint::DRAG_OWN : RavoHint::DRAG_SYNCED}));
  }
  // The tab view is a local object and the document outlives it, so it has to be detached before
  // it goes out of scope.
  doc->RemoveView(&tabView);
}

TEST_F(RavoWndTest, WheelZoomsByTheStepAndHoverRendersFull) {
  // The step is in percent of the present distance: one notch takes 500 to 450, and the opposite
  // one takes 450 to 495, not back to 500.
  XYZSettings().ivxRavoZoom = 10;
  doc->m_bSyncRavo = FALSE;
  CAttitude& a = doc->GetAttitude(2);
  a.fDistanceToEye = 500;
  Wheel(-120);
  EXPECT_NEAR(a.fDistanceToEye, 450, 1e-9);
  // Wheel notches have no release to mark their end. The pending hover takes that part, and until
  // it comes the window counts as moving and renders coarsely.
  EXPECT_TRUE(wnd->m_bHoverArmed);
  EXPECT_TRUE(wnd->m_bMoving);
  EXPECT_EQ(proxy.Take(), (std::vector<std::string>{"ravo 0 low 2"}));
  // The image is out: the next notch zooms but sends nothing.
  Wheel(120);
  EXPECT_NEAR(a.fDistanceToEye, 450 * 1.1, 1e-9);
  EXPECT_TRUE(proxy.Take().empty());
  // Three hover periods leave room for a slow machine; the notification needs the event loop,
  // which runs during this wait.
  QTest::qWait(3 * CWnd::kHoverTimeMs);  // the hover notification comes
  // The full render goes out although the flag is still clear from the first notch.
  EXPECT_EQ(proxy.Take(), (std::vector<std::string>{"ravo 0 full 0"}));
  EXPECT_FALSE(wnd->m_bMoving);
  EXPECT_FALSE(wnd->m_bHoverArmed);
}

TEST_F(RavoWndTest, VOIDragKeepsLevelAndWidthInRange) {
  // Level 3999 and width 199 lie well inside the range 0 to 7999, so a drag can overshoot on
  // either side.
  doc->m_vois.Add(CVOI2(3999, 199, 0.5f, CVOI2::Trapezoid, 1.0f, 0x00FF00, 0x00FF00, L"bone", 0, 7999));
  doc->m_vois.SetSelectedIndex(0);
  XYZSettings().dVOISensitivity = 1.0;
  // One pixel is 40 levels. Dragging 300 pixels up adds 12000 and stops at 7999, the same way down
  // stops at 0. To the right the width ends at 7999; 400 pixels to the left it ends at 1, so it
  // does not reach zero.
  struct Case { QPoint to; int level, width; };
  // 200 pixels of the 200-pixel window are 8000 levels.
  const Case cases[] = {{QPoint(100, -200), 7999, 199}, {QPoint(100, 400), 0, 199},
                        {QPoint(400, 100), 3999, 7999}, {QPoint(-300, 100), 3999, 1}};
  for (const Case& c : cases) {
    // Restored for each case, because the drag before has left its limits in the VOI.
    doc->m_vois[0].iWindowLevel = 3999, doc->m_vois[0].iWindowWidth = 199;
    QTest::mousePress(W(), Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
    // The targets lie outside the 200-pixel window; the event is sent to the widget directly, so
    // it arrives there all the same.
    QMouseEvent move(QEvent::MouseMove, QPointF(c.to), QPointF(W()->mapToGlobal(c.to)), Qt::NoButton,
                     Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(W(), &move);
    EXPECT_EQ(doc->m_vois[0].iWindowLevel, c.level);
    EXPECT_EQ(doc->m_vois[0].iWindowWidth, c.width);
    EXPECT_TRUE(wnd->m_bVOIDragging);
    // Takes away what the drag itself requested, so that the list below holds the release's full
    // render alone.
    proxy.Take();
    QTest::mouseRelease(W(), Qt::RightButton, Qt::NoModifier, c.to);
    EXPECT_FALSE(wnd->m_bVOIDragging);
    EXPECT_EQ(proxy.Take(), (std::vector<std::string>{"ravo 0 full 0"}));
  }
}

TEST_F(RavoWndTest, CursorsFollowTheDragKindAndTheTool) {
  struct Case { Qt::KeyboardModifiers mods; std::uintptr_t cursor; };
  const Case cases[] = {{Qt::NoModifier, 440}, {Qt::ShiftModifier, 475}, {Qt::ControlModifier, 140}};
  for (const Case& c : cases) {
    // No move is sent: the press by itself must already show the cursor of the drag kind, and the
    // release brings the arrow back.
    QTest::mousePress(W(), Qt::LeftButton, c.mods, QPoint(100, 100));
    EXPECT_EQ(GetCursorId(wnd->GetCurrentCursor()), c.cursor);
    QTest::mouseRelease(W(), Qt::LeftButton, c.mods, QPoint(100, 100));
    EXPECT_EQ(GetCursorId(wnd->GetCurrentCursor()), static_cast<std::uintptr_t>(IDC_ARROW));
  }
  struct Tool { int mode; std::uintptr_t cursor; };
  for (const Tool& t : {Tool{RavoTool::CARVE, 515}, Tool{RavoTool::MAGNIFY, 148}, Tool{17, 522}}) {
    doc->m_iToolMode = t.mode;
    EXPECT_EQ(GetCursorId(wnd->GetToolCursor()), t.cursor);
  }
  doc->m_iToolMode = RavoTool::SELECT;
  Wheel(-120);
  // The wheel sets a cursor of its own, even with the select tool.
  EXPECT_EQ(GetCursorId(wnd->GetCurrentCursor()), 518u);
}

// Maximum-intensity projection: a right drag on the XYZ view's 3D window beyond the context-menu
// threshold moves the current chain's window, and the view, a listener of that chain, renders the
// 3D image again at low quality while the drag lasts; the release ends the interaction with a full
// render. A right click without a drag asks the parent for the menu.
TEST_F(RavoWndTest, MipRightDragMovesTheWindowAndAClickAsksForTheMenu) {
  doc->m_ravoImageData.uiRenderingMethod = 2;
  CXYZView view;
  doc->AddView(&view);
  view.Create(nullptr, CRect(0, 0, 400, 300), 0, true);
  view.OnInitialUpdate();
  view.OnUpdate(nullptr, 0x10000000 | 0x4000, nullptr);
  ASSERT_NE(view.m_pRavoWnd, nullptr);
  QWidget* p3D = view.m_pRavoWnd->GetWidget();
  // The drag acts on the current filter chain, so the projection's chain has to be selected before
  // its state is remembered.
  doc->m_imageFilterCollection.SelectByName(RAVO_MIPS_IMAGE_FILTERS, FALSE);
  CImageFilters* pMip = doc->m_imageFilterCollection.GetCurrent();
  ASSERT_NE(pMip, nullptr);
  // The conversion is compared as text, which catches a change in whatever it writes without
  // naming single fields.
  const std::wstring before = pMip->m_densityConversion.WriteXML();
  doc->SetContextMenuArmed(TRUE);
  // Creating and updating the view may have sent requests; they are removed before the drag.
  proxy.Take();
  const auto drag = [p3D](QPoint to) {
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(p3D->mapToGlobal(to)), Qt::NoButton, Qt::RightButton,
                     Qt::NoModifier);
    QApplication::sendEvent(p3D, &move);
  };
  QTest::mousePress(p3D, Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
  // Five pixels across and four down still count as a click, so neither the window nor the picture
  // may change.
  drag(QPoint(105, 104));
  EXPECT_EQ(pMip->m_densityConversion.WriteXML(), before) << "within the threshold";
  EXPECT_TRUE(proxy.Take().empty());
  // Now 40 pixels away from the press in both directions, past the threshold.
  drag(QPoint(140, 60));
  EXPECT_NE(pMip->m_densityConversion.WriteXML(), before);
  EXPECT_EQ(proxy.Take(), std::vector<std::string>{"ravo 0 low 2"});
  // The interaction lasts beyond the single step and is ended by the release, which also asks for
  // the full render.
  EXPECT_TRUE(doc->m_bInteracting);
  QTest::mouseRelease(p3D, Qt::RightButton, Qt::NoModifier, QPoint(140, 60));
  EXPECT_EQ(proxy.Take(), (std::vector<std::string>{"ravo 0 full 0"}));
  EXPECT_FALSE(doc->m_bInteracting);
  // The view is a local object, so the document must let go of it before the test ends.
  doc->RemoveView(&view);

  // On a window whose parent keeps what it is sent: a right drag beyond the threshold asks for no
  // menu when it ends, a right click without a drag asks for one.
  const auto menus = [this] {
    QCoreApplication::processEvents();
    return std::count_if(parent.messages.begin(), parent.messages.end(),
                         [](const auto& m) { return m.first == WMU_SHOW_CONTEXT_MENU; });
  };
  doc->SetContextMenuArmed(TRUE);
  QTest::mousePress(W(), Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
  QMouseEvent far(QEvent::MouseMove, QPointF(140, 60), QPointF(W()->mapToGlobal(QPoint(140, 60))), Qt::NoButton,
                  Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(W(), &far);
  QTest::mouseRelease(W(), Qt::RightButton, Qt::NoModifier, QPoint(140, 60));
  EXPECT_EQ(menus(), 0) << "a menu after a drag";
  // Armed again so that the drag before cannot decide what the click does.
  doc->SetContextMenuArmed(TRUE);
  QTest::mouseClick(W(), Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
  EXPECT_EQ(menus(), 1);
}

// Every tool reaches the window through the base's dispatch: Alt + left drag hands the image to
// the parent's drag and drop, and the drawing and measuring tools leave the rendering alone.
TEST_F(RavoWndTest, DrawingToolsRestAndAltDragHandsTheImageOver) {
  // The window's own flag is set by hand, because no key press is sent; the modifier on the mouse
  // events is given in addition.
  wnd->m_bAltDown = TRUE;
  const CAttitude before = doc->GetAttitude(1);
  QTest::mousePress(W(), Qt::LeftButton, Qt::AltModifier, QPoint(100, 100));
  Move(CPoint(120, 100), Qt::LeftButton, Qt::AltModifier);
  QTest::mouseRelease(W(), Qt::LeftButton, Qt::AltModifier, QPoint(120, 100));
  QCoreApplication::processEvents();
  const auto drops = std::count_if(parent.messages.begin(), parent.messages.end(), [](const auto& m) {
    // The first message parameter is the control id given at creation, so the parent can tell
    // which window's picture is dragged.
    return m.first == WMU_DODRAGNDROP && m.second.first == 221;
  });
  EXPECT_EQ(drops, 1);
  EXPECT_TRUE(CAttitude::IsEqual(before, doc->GetAttitude(1))) << "the drag does not turn";
  wnd->m_bAltDown = FALSE;

  // The same 50 by 20 pixel drag with each of these tools must neither leave an annotation nor
  // turn the attitude.
  for (const int tool : {3, 10, 11, 13, 14, 15, 19, 20}) {
    doc->m_iToolMode = tool;
    QTest::mousePress(W(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    Move(CPoint(150, 120));
    QTest::mouseRelease(W(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 120));
    EXPECT_TRUE(doc->m_annotations.GetObjects().empty()) << tool;
    EXPECT_TRUE(CAttitude::IsEqual(before, doc->GetAttitude(1))) << tool;
  }

}

class SculptToolTest : public RavoWndTest {
 protected:
  void SetUp() override {
    RavoWndTest::SetUp();
    doc->m_iToolMode = RavoTool::CARVE;
    // The proxy answers picks with this point in millimetres; at 0.25 mm per voxel it is voxel
    // (40, 80, 120).
    proxy.pickResult = C3DVectorD(10, 20, 30);
  }
  // Empties the proxy's list and keeps the entries that begin with "sculpt", so renders noted in
  // between do not disturb the comparison.
  std::vector<std::string> Sculpts() {
    std::vector<std::string> out;
    for (const std::string& call : proxy.Take())
      if (call.rfind("sculpt", 0) == 0) out.push_back(call);
    return out;
  }
};

TEST_F(SculptToolTest, KeyBindingDecidesReleaseOrDoubleClick) {
  // The radius 5 is half the diameter of 10 mm in force, and the centre is the picked point in
  // millimetres.
  const std::string sculpt = "sculpt 10.000000,20.000000,30.000000 r=5.000000 t=1";
  // With binding 1 the release of the right button sculpts.
  XYZSettings().iSculptKeyBind = 1;
  QTest::mouseClick(W(), Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
  EXPECT_EQ(Sculpts(), (std::vector<std::string>{sculpt}));
  QTest::mouseClick(W(), Qt::RightButton, Qt::ShiftModifier, QPoint(100, 100));
  EXPECT_TRUE(Sculpts().empty()) << "Shift: no sculpt";
  // A pick that meets no surface is answered with this marker in the coordinates, which must not
  // be taken for a position.
  proxy.pickResult = C3DVectorD(kPickMiss, kPickMiss, kPickMiss);
  QTest::mouseClick(W(), Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
  EXPECT_TRUE(Sculpts().empty()) << "a miss: no sculpt";
  proxy.pickResult = C3DVectorD(10, 20, 30);

  XYZSettings().iSculptKeyBind = 0;
  QTest::mouseClick(W(), Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
  EXPECT_TRUE(Sculpts().empty()) << "binding 0: a plain release does not sculpt";
  // The simulated double click contains plain presses as well; exactly one sculpt may come out of
  // the whole sequence.
  QTest::mouseDClick(W(), Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
  EXPECT_EQ(Sculpts(), (std::vector<std::string>{sculpt}));
  QTest::mouseRelease(W(), Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
  EXPECT_TRUE(Sculpts().empty()) << "binding 0: the release after it does not sculpt";
  // The handler is called directly with the Ctrl flag, which rules out a sculpt just as Shift does
  // above.
  wnd->OnRButtonDblClk(MK_CONTROL, CPoint(100, 100));
  EXPECT_TRUE(Sculpts().empty());
  // One record from each binding: the refused attempts have left none behind.
  EXPECT_EQ(carvers.GetCount(), 2u);
}

TEST_F(SculptToolTest, SlicesReturnAfterThePressAndCtrlUndoes) {
  // Both states are run because the slices use attitude 1 either way; it must follow and return
  // whether or not the 3D window shares it.
  for (BOOL sync : {TRUE, FALSE}) {
    doc->m_bSyncRavo = sync;
    doc->GetAttitude(1).v3dpoi = C3DVectorD(1, 2, 3);
    QTest::mousePress(W(), Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
    QMouseEvent move(QEvent::MouseMove, QPointF(120, 110), QPointF(W()->mapToGlobal(QPoint(120, 110))), Qt::NoButton,
                     Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(W(), &move);
    // The pick (10, 20, 30) mm divided by 0.25 mm per voxel.
    EXPECT_EQ(doc->GetAttitude(1).v3dpoi, C3DVectorD(40, 80, 120)) << "the slices follow the surface";
    EXPECT_EQ(UpdateHints(), (std::vector<LPARAM>{RavoHint::SCULPT_FOLLOW}));
    QTest::mouseRelease(W(), Qt::RightButton, Qt::NoModifier, QPoint(120, 110));
    // The position from before the press is restored, so sculpting does not lose the slice the
    // user was looking at.
    EXPECT_EQ(doc->GetAttitude(1).v3dpoi, C3DVectorD(1, 2, 3)) << "sync " << sync;
    EXPECT_EQ(UpdateHints(), (std::vector<LPARAM>{RavoHint::SCULPT_RELEASE}));
  }
  QTest::mousePress(W(), Qt::RightButton, Qt::ControlModifier, QPoint(100, 100));
  bool bUndo = false;
  // The undo is not carried out by the window but sent to the parent as a command, so it is
  // searched among the messages.
  for (const auto& [message, params] : parent.messages)
    bUndo = bUndo || (message == WM_COMMAND && params.first == ID_UNDO_LAST_CARVE);
  EXPECT_TRUE(bUndo);
  QTest::mouseRelease(W(), Qt::RightButton, Qt::ControlModifier, QPoint(100, 100));
}

TEST_F(SculptToolTest, RightWheelKeepsTheDiameterInRange) {
  // The step is a radius, so one notch changes the diameter by twice as much: 10 becomes 11.
  XYZSettings().dmmSculptRadius = 0.5;
  XYZSettings().fRavoCarverDiameterMM = 10;
  Wheel(120, Qt::RightButton);
  EXPECT_DOUBLE_EQ(XYZSettings().fRavoCarverDiameterMM, 11);
  EXPECT_EQ(wnd->GetTooltipText(), L"11.000mm");
  // Unlimited, 200 notches would lead to 211 mm, and the same number down from 100 to -100. Both
  // runs go far past the limits they test.
  for (int i = 0; i < 200; ++i) Wheel(120, Qt::RightButton);
  EXPECT_DOUBLE_EQ(XYZSettings().fRavoCarverDiameterMM, 100) << "400 voxels of 0.25 mm";
  for (int i = 0; i < 200; ++i) Wheel(-120, Qt::RightButton);
  EXPECT_DOUBLE_EQ(XYZSettings().fRavoCarverDiameterMM, 1) << "twice the step";
  EXPECT_EQ(wnd->GetTooltipText(), L"1.000mm");
}

TEST_F(SculptToolTest, SculptRadiusMatchesNumpyAndTheBrushFallsBack) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1, 1), dist(50, 900), fov(10, 80), dia(1, 30), pos(0, 100);
  std::ostringstream in;
  doc->m_bSyncRavo = FALSE;
  for (int i = 0; i < 30; ++i) {
    // The attitude is changed in place; with synchronisation off this is the one the window
    // computes from.
    CAttitude& a = doc->GetAttitude(2);
    a.v3dfore = C3DVectorD(u(rng), u(rng), u(rng)).Normalized();
    a.v3dpoi = C3DVectorD(pos(rng), pos(rng), pos(rng));
    a.fDistanceToEye = dist(rng);
    doc->m_ravoImageData.dFOVAngleDegrees = fov(rng);
    // The two projection methods take turns, 15 rounds each.
    doc->m_ravoImageData.iProjectionMethod = i % 2;
    XYZSettings().fRavoCarverDiameterMM = dia(rng);
    proxy.pickResult = C3DVectorD(pos(rng), pos(rng), pos(rng));
    const double r = wnd->GetSculptRadius(CPoint(50, 60));
    in << plat::FormatText("%d %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n",
                           i % 2, doc->m_ravoImageData.dFOVAngleDegrees, XYZSettings().fRavoCarverDiameterMM,
                           a.fDistanceToEye, 0.25, a.v3dpoi.x, a.v3dpoi.y, a.v3dpoi.z, a.v3dfore.x, a.v3dfore.y,
                           a.v3dfore.z, proxy.pickResult.x, proxy.pickResult.y, proxy.pickResult.z, r);
  }
  // For a projection method it does not know the radius is 0, and the brush then falls back to a
  // square of 5 pixels on each side of the mouse.
  doc->m_ravoImageData.iProjectionMethod = 5;
  EXPECT_EQ(wnd->GetSculptRadius(CPoint(1, 1)), 0);
  EXPECT_EQ(wnd->GetBrushRect(CPoint(50, 50)), CRect(45, 45, 55, 55));
  // A picked point at the eye's depth gives an infinite radius: the brush falls back too.
  doc->m_ravoImageData.iProjectionMethod = 0;
  const CAttitude& a = doc->GetAttitude(2);
  // Going back from the point of interest along fore by the eye distance gives the eye itself; the
  // factor 0.25 turns voxels into the millimetres of a pick.
  proxy.pickResult = (a.v3dpoi - a.v3dfore * a.fDistanceToEye) * 0.25;
  EXPECT_EQ(wnd->GetBrushRect(CPoint(50, 50)), CRect(45, 45, 55, 55));
  ORVTEST_REQUIRE_PYTHON("numpy");
  EXPECT_LT(plat::ParseDouble(RunPython(Script("sculpt_radius_reference.py"), in.str())), 1e-12);
}

class CrossTest : public RavoWndTest {
 protected:
  // Draws the window on a black picture, so a pixel that is not black was painted by the cross.
  QImage Picture(int style) {
    wnd->SetCursorViewStyle(style, false);
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(Qt::black);
    CDC dc(&image);
    wnd->Draw(&dc, CRect(0, 0, 200, 200));
    return image;
  }
};

TEST_F(CrossTest, StylesDrawTicksOrTheEllipseAndSnapshotsNone) {
  doc->m_bSyncRavo = TRUE;
  const CRect image = wnd->GetImageRect();
  // The window's own image is black and fills it, so the expected marks can be given in client
  // pixels.
  ASSERT_EQ(image, CRect(0, 0, 200, 200));
  const int cx = 100, cy = 100, h = 200;
  // Style 6: ticks h * 0.1 long from the edges.
  QImage ticks = Picture(6);
  const int m = static_cast<int>(h * 0.1);
  EXPECT_EQ(ticks.pixel(cx, 0) & 0xFFFFFF, 0x00FF00u);
  // The tick is 20 pixels long: pixel 19 is still green and 21 is black. Pixel 20 is left out, as
  // the exact end depends on how the line is drawn.
  EXPECT_EQ(ticks.pixel(cx, m - 1) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(ticks.pixel(cx, m + 1) & 0xFFFFFF, 0u);
  EXPECT_EQ(ticks.pixel(0, cy) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(ticks.pixel(m + 1, cy) & 0xFFFFFF, 0u);
  // Ticks stay at the edges and leave the centre, the spot being looked at, uncovered.
  EXPECT_EQ(ticks.pixel(cx, cy) & 0xFFFFFF, 0u);
  // Style 2: the white ellipse in the inner rectangle and lines up to it.
  QImage ellipse = Picture(2);
  // The inner rectangle starts at 60, so the ellipse touches (100, 60) and (60, 100); at 55 the
  // line leading up to it is still green.
  const int m3 = static_cast<int>(h * 0.3);
  EXPECT_EQ(ellipse.pixel(cx, m3) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(ellipse.pixel(m3, cy) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(ellipse.pixel(cx, m3 - 5) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(ellipse.pixel(cx, cy) & 0xFFFFFF, 0u);
  // Without bit 2 nothing, and never in a snapshot.
  const QImage none = Picture(4);
  // Style 4 lacks the bit of value 2 that styles 2 and 6 share, so nothing is drawn.
  EXPECT_EQ(none.pixel(cx, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(none.pixel(0, cy) & 0xFFFFFF, 0u);
  // Style 6 has just been seen to draw ticks, so a black snapshot means that the cross was left
  // out on purpose and not for want of a style.
  wnd->SetCursorViewStyle(6, false);
  const QImage snapshot = wnd->RenderToBitmap(CRect(0, 0, 200, 200), FALSE);
  ASSERT_FALSE(snapshot.isNull());
  for (int y = 0; y < snapshot.height(); ++y)
    for (int x = 0; x < snapshot.width(); ++x) ASSERT_EQ(snapshot.pixel(x, y) & 0xFFFFFF, 0u) << x << ',' << y;
  // Taking a snapshot must not change what the screen shows afterwards.
  EXPECT_EQ(wnd->GetCursorViewStyle(), 6) << "the style comes back";
}

}  // namespace ravownd_test
