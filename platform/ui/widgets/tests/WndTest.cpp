/*
 * Drives CWnd windows with synthetic Qt input and checks what their handlers receive, along with
 * creation, destruction, capture, cursor clipping and drawing outside the paint handler. The
 * window classes override handlers to append to a log or list, which a test usually clears after
 * setup and compares as a whole, so a missing, extra or misplaced message fails it. The capture
 * and the clip rectangle are reached through static CWnd calls and are shared between windows, so
 * a test that sets them must end with both given up. Tests that create windows call App() first,
 * because Qt widgets need a QApplication.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <string>
#include <vector>

#include "platform/ui/widgets/Wnd.h"
#include "platform/ui/widgets/tests/WidgetsTestApp.h"

namespace {

// Records its handlers as text.
class CLogWnd : public CWnd {
 public:
  std::vector<std::string> log;
  void Add(const std::string& what, UINT flags, CPoint p) {
    log.push_back(what + " " + std::to_string(flags) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
  }
  void OnLButtonDown(UINT f, CPoint p) override { Add("LDown", f, p); }
  void OnLButtonUp(UINT f, CPoint p) override { Add("LUp", f, p); }
  void OnLButtonDblClk(UINT f, CPoint p) override { Add("LDbl", f, p); }
  void OnRButtonDown(UINT f, CPoint p) override { Add("RDown", f, p); }
  void OnRButtonUp(UINT f, CPoint p) override { Add("RUp", f, p); }
  void OnMouseMove(UINT f, CPoint p) override { Add("Move", f, p); }
  // The menu's point comes in screen pixels, so it is turned into client pixels to be comparable
  // with the mouse entries. "Menu?" would show that the call named another window.
  void OnContextMenu(CWnd* pWnd, CPoint p) override {
    POINT client = p;
    ScreenToClient(&client);
    Add(pWnd == this ? "Menu" : "Menu?", 0, client);
  }
  void OnKeyDown(UINT c, UINT n, UINT f) override { log.push_back("KeyDown " + std::to_string(c) + " " + std::to_string(n) + " " + std::to_string(f)); }
  void OnChar(UINT c, UINT, UINT) override { log.push_back("Char " + std::to_string(c)); }
  void OnTimer(UINT_PTR id) override { log.push_back("Timer " + std::to_string(id)); }
  // The argument is the window that takes the capture, or null when the capture is simply
  // released.
  void OnCaptureChanged(CWnd* pWnd) override { log.push_back(pWnd ? "CaptureTo" : "CaptureLost"); }
  void OnDestroy() override { log.push_back("Destroy"); }
  void OnSize(UINT type, int cx, int cy) override {
    log.push_back("Size " + std::to_string(type) + " " + std::to_string(cx) + "x" + std::to_string(cy));
  }
  // Counts its runs and leaves a blue 4 x 4 square in the corner, so a test can tell from a
  // grabbed image whether the paint handler's output is there.
  void OnPaint() override {
    ++paints;
    CPaintDC dc(this);
    dc.FillSolidRect(RECT{0, 0, 4, 4}, RGB(0, 0, 255));
  }
  int paints = 0;
};

TEST(Wnd, MouseAndKeyEventsReachTheHandlersWithWindowsFlags) {
  widgetstest::App();
  CLogWnd wnd;
  // The rectangle holds edges, not a size: 10 to 110 by 10 to 90 gives the 100 x 80 client area
  // checked below.
  ASSERT_TRUE(wnd.Create(nullptr, RECT{10, 10, 110, 90}, 7));
  EXPECT_FALSE(wnd.Create(nullptr, RECT{0, 0, 1, 1}));  // exists already
  QWidget* w = wnd.GetWidget();
  EXPECT_EQ(CWnd::FromWidget(w), &wnd);
  RECT client;
  wnd.GetClientRect(&client);
  EXPECT_EQ(CRect(client), CRect(0, 0, 100, 80));
  // Creating the window may already have logged entries, such as its size, so the expected list
  // starts from an empty log.
  wnd.log.clear();

  QTest::mousePress(w, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 6));
  QTest::mouseRelease(w, Qt::LeftButton, Qt::ControlModifier, QPoint(7, 8));
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(1, 2));
  QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(1, 2));
  QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(1, 2));  // the second press
  QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(1, 2));
  QTest::mousePress(w, Qt::RightButton, Qt::NoModifier, QPoint(30, 40));
  QTest::mouseRelease(w, Qt::RightButton, Qt::NoModifier, QPoint(31, 41));
  // Each key click shows up as a key-down with the virtual key, then a character. For Key_A
  // without Shift these are 65 ('A') and 97 ('a'); for Escape both are 27.
  QTest::keyClick(w, Qt::Key_Escape);
  QTest::keyClick(w, Qt::Key_A);
  const std::vector<std::string> expected = {
      "LDown 5 5,6",  // MK_LBUTTON | MK_SHIFT
      "LUp 8 7,8",    // MK_CONTROL, the button is up already
      // A double click: the second press arrives as the double-click message.
      "LDown 1 1,2", "LUp 0 1,2", "LDbl 1 1,2", "LUp 0 1,2",
      "RDown 2 30,40", "RUp 0 31,41", "Menu 0 31,41",
      "KeyDown 27 1 0", "Char 27", "KeyDown 65 1 0", "Char 97",
  };
  EXPECT_EQ(wnd.log, expected);
}

TEST(Wnd, TimersCaptureAndDestroyFollowWindowsRules) {
  widgetstest::App();
  CLogWnd a, b;
  ASSERT_TRUE(a.Create(nullptr, RECT{0, 0, 50, 50}));
  ASSERT_TRUE(b.Create(nullptr, RECT{60, 0, 110, 50}));
  a.log.clear();
  b.log.clear();

  // Identifier 0 is refused, and 0 is also the failure result; a successful call gives back the
  // identifier passed in.
  EXPECT_EQ(a.SetTimer(0, 1), 0u);
  EXPECT_EQ(a.SetTimer(3, 1), 3u);
  EXPECT_EQ(a.SetTimer(3, 1), 3u);  // restarts the same timer, never a second one
  // Polls with the event loop running for up to five seconds, so a slow machine does not fail the
  // test as a short fixed wait could.
  QTRY_VERIFY_WITH_TIMEOUT(!a.log.empty(), 5000);
  EXPECT_EQ(a.log.front(), "Timer 3");
  EXPECT_TRUE(a.KillTimer(3));
  // The timer is gone after the first call, so the second finds nothing to stop.
  EXPECT_FALSE(a.KillTimer(3));
  a.log.clear();
  // Twenty times the timer's interval passes without an entry, which shows that the timer really
  // stopped.
  QTest::qWait(20);
  EXPECT_TRUE(a.log.empty());

  // SetCapture gives back the previous holder: null at first, then a when b takes over. The loser
  // is told in OnCaptureChanged, with the new holder when b takes the capture from a and with null
  // when b releases it.
  EXPECT_EQ(a.SetCapture(), nullptr);
  EXPECT_EQ(CWnd::GetCapture(), &a);
  EXPECT_EQ(b.SetCapture(), &a);
  EXPECT_EQ(a.log, std::vector<std::string>{"CaptureTo"});
  EXPECT_TRUE(CWnd::ReleaseCapture());
  EXPECT_EQ(b.log, std::vector<std::string>{"CaptureLost"});
  EXPECT_EQ(CWnd::GetCapture(), nullptr);

  // A destroyed window drops its capture and timers and says so once.
  b.SetCapture();
  // Started so that the wait after the destruction would catch a timer that outlived its window.
  b.SetTimer(1, 1);
  b.log.clear();
  EXPECT_TRUE(b.DestroyWindow());
  EXPECT_FALSE(b.DestroyWindow());
  // The capture is dropped without a "CaptureLost" entry, and the second DestroyWindow adds no
  // second "Destroy".
  EXPECT_EQ(b.log, std::vector<std::string>{"Destroy"});
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
  EXPECT_EQ(b.GetWidget(), nullptr);
  QTest::qWait(10);
  EXPECT_EQ(b.log.size(), 1u);
}

TEST(Wnd, ChildWindowsKeepIdsAndNoticeTheirParentGoing) {
  widgetstest::App();
  // Held on the heap so that the parent can be destroyed while the C++ objects of the child and
  // grandchild live on.
  auto parent = std::make_unique<CLogWnd>();
  CLogWnd child, grandchild;
  ASSERT_TRUE(parent->Create(nullptr, RECT{0, 0, 80, 80}));
  ASSERT_TRUE(child.Create(parent.get(), RECT{5, 5, 40, 40}, 101));
  ASSERT_TRUE(grandchild.Create(&child, RECT{1, 1, 10, 10}, 102));
  EXPECT_EQ(parent->GetDlgItem(101), &child);
  // The search goes below the direct children: 102 belongs to the grandchild.
  EXPECT_EQ(parent->GetDlgItem(102), &grandchild);
  EXPECT_EQ(parent->GetDlgItem(103), nullptr);
  EXPECT_EQ(grandchild.GetParent(), &child);
  EXPECT_EQ(grandchild.GetDlgCtrlID(), 102u);
  child.log.clear();
  // Destroying the parent takes the widgets of its descendants along. Each CWnd must then give a
  // null widget instead of a dangling pointer, and the child hears OnDestroy exactly once.
  parent.reset();
  EXPECT_EQ(child.GetWidget(), nullptr);
  EXPECT_EQ(grandchild.GetWidget(), nullptr);
  EXPECT_EQ(child.log, std::vector<std::string>{"Destroy"});
}

TEST(Wnd, ClientDcDrawingSurvivesUntilTheWindowIsInvalidated) {
  widgetstest::App();
  CLogWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, RECT{0, 0, 20, 20}));
  // Grabbing renders the widget, which runs OnPaint for the first time: blue in the corner, white
  // elsewhere.
  QImage shown = wnd.GetWidget()->grab().toImage();
  EXPECT_EQ(wnd.paints, 1);
  EXPECT_EQ(shown.pixel(1, 1) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(shown.pixel(10, 10) & 0xFFFFFF, 0xFFFFFFu);

  {
    CClientDC dc(&wnd);
    // R2_NOT inverts what is already there, so the white pixel at (10, 10) turns black.
    dc.SetROP2(R2_NOT);
    dc.Rectangle(8, 8, 12, 12);  // inverts a ring and its inside
  }
  shown = wnd.GetWidget()->grab().toImage();
  EXPECT_EQ(wnd.paints, 1) << "feedback must not run the paint handler";
  EXPECT_EQ(shown.pixel(10, 10) & 0xFFFFFF, 0x000000u);
  // Draws the same rectangle through GetDC. Inverting twice restores the white, which works only
  // if the first drawing was kept.
  CDC* pDC = wnd.GetDC();
  pDC->SetROP2(R2_NOT);
  pDC->Rectangle(8, 8, 12, 12);
  wnd.ReleaseDC(pDC);
  shown = wnd.GetWidget()->grab().toImage();
  EXPECT_EQ(shown.pixel(10, 10) & 0xFFFFFF, 0xFFFFFFu);

  // Invalidating makes the next grab run OnPaint again, so the count goes from 1 to 2.
  wnd.Invalidate();
  shown = wnd.GetWidget()->grab().toImage();
  EXPECT_EQ(wnd.paints, 2);
  EXPECT_EQ(shown.pixel(1, 1) & 0xFFFFFF, 0x0000FFu);
}

TEST(Wnd, VirtualKeysOfQtKeys) {
  // Letters and digits map to their upper-case character codes, F12 is reached as VK_F1 + 11
  // because the function keys are consecutive, and an unknown key gives 0.
  const struct {
    int qt;
    UINT vk;
  } keys[] = {{Qt::Key_A, 'A'},         {Qt::Key_Z, 'Z'},           {Qt::Key_0, '0'},       {Qt::Key_F1, VK_F1},
              {Qt::Key_F12, VK_F1 + 11}, {Qt::Key_Enter, VK_RETURN}, {Qt::Key_Delete, VK_DELETE},
              {Qt::Key_PageDown, VK_NEXT}, {Qt::Key_Left, VK_LEFT}, {Qt::Key_unknown, 0}};
  for (const auto& k : keys) EXPECT_EQ(plat::ui::VirtualKeyOf(k.qt), k.vk) << k.qt;
}

}  // namespace

namespace {

// Records the points of its moves, releases and right double clicks.
class CPointWnd : public CWnd {
 public:
  std::vector<std::string> log;
  void Add(const char* what, CPoint p) {
    log.push_back(std::string(what) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
  }
  void OnMouseMove(UINT, CPoint p) override { Add("Move", p); }
  void OnLButtonUp(UINT, CPoint p) override { Add("LUp", p); }
  void OnRButtonDown(UINT, CPoint p) override { Add("RDown", p); }
  void OnRButtonDblClk(UINT, CPoint p) override { Add("RDbl", p); }
};

// Wheel turns a child leaves unhandled reach its parent; handled ones stop there.
class CWheelWnd : public CWnd {
 public:
  BOOL bHandle = FALSE;
  std::vector<int> deltas;
  // Records the turn before answering, so a turn that the window leaves unhandled is listed too.
  BOOL OnMouseWheel(UINT, short zDelta, CPoint) override {
    deltas.push_back(zDelta);
    return bHandle;
  }
};

TEST(Wnd, UnhandledWheelGoesOnToTheParentWindow) {
  widgetstest::App();
  CWheelWnd parent, child;
  ASSERT_TRUE(parent.Create(nullptr, RECT{0, 0, 200, 200}));
  ASSERT_TRUE(child.Create(&parent, RECT{10, 10, 110, 110}));
  parent.GetWidget()->show();
  // Sends the event straight to the child at its point (50, 50) and returns after delivery, so the
  // lists can be checked without waiting. The turn is the vertical angle delta; 120 is one notch
  // of a usual wheel.
  const auto turn = [&](int delta) {
    const QPoint at(50, 50);
    QWheelEvent wheel(QPointF(at), QPointF(child.GetWidget()->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(child.GetWidget(), &wheel);
  };
  turn(-120);
  EXPECT_EQ(child.deltas, std::vector<int>{-120});
  EXPECT_EQ(parent.deltas, std::vector<int>{-120});
  child.bHandle = TRUE;
  turn(240);
  // Two notches in one event arrive as a single call with 240, and the parent's list stays at the
  // first turn because the child now returns TRUE.
  EXPECT_EQ(child.deltas, (std::vector<int>{-120, 240}));
  EXPECT_EQ(parent.deltas, std::vector<int>{-120});
}

}  // namespace

TEST(Wnd, CursorClippingClampsTheCapturedWindowsPointsUntilTheCaptureEndsOrAPressFallsOutside) {
  widgetstest::App();
  CPointWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, RECT{0, 0, 100, 80}));
  QWidget* w = wnd.GetWidget();
  // ClipCursor takes screen pixels, so the corners are chosen in client pixels and converted.
  CPoint topLeft(10, 20), bottomRight(60, 50);
  wnd.ClientToScreen(&topLeft);
  wnd.ClientToScreen(&bottomRight);
  const CRect clip(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
  RECT kept;
  EXPECT_FALSE(CWnd::GetClipCursor(&kept));
  EXPECT_TRUE(CWnd::ClipCursor(&clip));
  ASSERT_TRUE(CWnd::GetClipCursor(&kept));
  EXPECT_EQ(CRect(kept), clip);
  // Without the capture the points stay as they are.
  QTest::mouseMove(w, QPoint(90, 5));
  wnd.SetCapture();
  // The right and bottom edges lie outside the clip rectangle: (95, 70) is clamped to (59, 49),
  // while (2, 3) becomes the top left corner (10, 20). The point (30, 30) lies inside and passes
  // unchanged.
  QTest::mouseMove(w, QPoint(95, 70));
  QTest::mouseMove(w, QPoint(2, 3));
  QTest::mouseMove(w, QPoint(30, 30));
  // A press inside the rectangle keeps the clipping, so the release at (99, 79) is still reported
  // as (59, 49). Left presses are not logged by this class.
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
  QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(99, 79));
  // Releasing the capture ends the clipping.
  CWnd::ReleaseCapture();
  EXPECT_FALSE(CWnd::GetClipCursor(&kept));
  QTest::mouseMove(w, QPoint(95, 70));
  // So does a press outside the rectangle, where a held cursor could not be.
  EXPECT_TRUE(CWnd::ClipCursor(&clip));
  wnd.SetCapture();
  // The press at (95, 70) is outside the rectangle and ends the clipping though the window still
  // holds the capture, so the release arrives unclamped at (97, 75).
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(95, 70));
  EXPECT_FALSE(CWnd::GetClipCursor(&kept));
  QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(97, 75));
  CWnd::ReleaseCapture();
  const std::vector<std::string> expected = {"Move 90,5", "Move 59,49", "Move 10,20", "Move 30,30",
                                             "LUp 59,49", "Move 95,70", "LUp 97,75"};
  EXPECT_EQ(wnd.log, expected);
  // The second press of a right double click arrives as the double-click message.
  wnd.log.clear();
  QTest::mouseDClick(w, Qt::RightButton, Qt::NoModifier, QPoint(4, 5));
  EXPECT_EQ(wnd.log, std::vector<std::string>{"RDbl 4,5"});
}
