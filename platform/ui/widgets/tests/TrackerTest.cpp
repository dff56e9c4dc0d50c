/*
 * Runs the rubber-band and free-hand trackers inside a small window and checks how a drag starts,
 * shows feedback and ends. CTrackWnd turns its mouse, key and capture handlers into calls on the
 * current tracker, so the first test can drive everything with Qt events and compare screen images
 * before, during and after. The second test calls the trackers directly and looks at their
 * results. A track runs from Begin to one ending, accepted or cancelled, after which the capture
 * must be free.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <functional>
#include <memory>

#include "platform/ui/widgets/Tracker.h"
#include "platform/ui/widgets/tests/WidgetsTestApp.h"

namespace {

// Starts its tracker on a left press and hands it the moves, the release, another button's press,
// the keys and the capture's loss, as the image windows do while a tool drags.
class CTrackWnd : public CWnd {
 public:
  // Not owned, and used without a null check, so it must be set before mouse or key events reach
  // the window.
  plat::ui::CCaptureTracker* pTracker = nullptr;
  void OnPaint() override {
    CPaintDC dc(this);
    // Neighbouring pixels differ, so feedback that is not fully erased shows up in the image
    // comparison. With coordinates up to 39, x ^ y is at most 63, and 63 * 4 = 252 still fits a
    // colour byte.
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) dc.SetPixel(x, y, RGB(x * 6, y * 6, (x ^ y) * 4));
  }
  void OnLButtonDown(UINT, CPoint p) override { pTracker->Begin(p); }
  void OnMouseMove(UINT, CPoint p) override { pTracker->MouseMove(p); }
  void OnLButtonUp(UINT, CPoint p) override { pTracker->ButtonUp(p); }
  void OnRButtonDown(UINT, CPoint) override { pTracker->OtherButtonDown(); }
  void OnKeyDown(UINT c, UINT, UINT) override { pTracker->KeyDown(c); }
  void OnCaptureChanged(CWnd*) override { pTracker->CaptureChanged(); }
};

// One way to end a track. The lost policy should decide the outcome only when the capture is taken
// away, and finish performs the ending on the window.
struct TrackerCase {
  const char* name;
  bool freeHand;
  plat::ui::CCaptureTracker::CaptureLost lost;
  std::function<void(CTrackWnd&)> finish;
  plat::ui::CCaptureTracker::State expected;
};

TEST(Tracker, EveryEndingErasesTheFeedbackAndReleasesTheCapture) {
  widgetstest::App();
  using State = plat::ui::CCaptureTracker::State;
  using Lost = plat::ui::CCaptureTracker::CaptureLost;
  // In the rows that end by release, Esc or the other button, the policy is the opposite of the
  // expected state. A tracker that wrongly took its own release of the capture for a loss would
  // fail them.
  const TrackerCase cases[] = {
      {"release", false, Lost::Cancel, [](CTrackWnd& w) { QTest::mouseRelease(w.GetWidget(), Qt::LeftButton, {}, QPoint(2, 30)); }, State::Accepted},
      {"escape", false, Lost::Accept, [](CTrackWnd& w) { QTest::keyClick(w.GetWidget(), Qt::Key_Escape); }, State::Cancelled},
      {"other button", true, Lost::Accept, [](CTrackWnd& w) { QTest::mousePress(w.GetWidget(), Qt::RightButton, {}, QPoint(9, 9)); }, State::Cancelled},
      {"capture lost, accept", true, Lost::Accept, [](CTrackWnd&) { CWnd::ReleaseCapture(); }, State::Accepted},
      {"capture lost, cancel", false, Lost::Cancel, [](CTrackWnd&) { CWnd::ReleaseCapture(); }, State::Cancelled},
      {"free-hand release", true, Lost::Cancel, [](CTrackWnd& w) { QTest::mouseRelease(w.GetWidget(), Qt::LeftButton, {}, QPoint(2, 30)); }, State::Accepted},
  };
  for (const TrackerCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTrackWnd wnd;
    // Declared after the window, so it is destroyed first and its window pointer stays valid for
    // its whole life.
    std::unique_ptr<plat::ui::CCaptureTracker> tracker;
    if (c.freeHand)
      tracker = std::make_unique<plat::ui::CFreeHandTracker>(&wnd, c.lost);
    else
      tracker = std::make_unique<plat::ui::CRubberBandTracker>(&wnd, c.lost);
    wnd.pTracker = tracker.get();
    ASSERT_TRUE(wnd.Create(nullptr, RECT{0, 0, 40, 40}));
    // Taken before the press, this is the picture the window must return to, pixel for pixel.
    const QImage before = wnd.GetWidget()->grab().toImage();
    QWidget* w = wnd.GetWidget();
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(25, 5));
    EXPECT_EQ(CWnd::GetCapture(), &wnd);
    // A second Begin during a track is refused; the running track goes on.
    EXPECT_FALSE(tracker->Begin(CPoint(0, 0)));
    // The repeated point tests a move that changes nothing. The others take the band from the
    // right of its start at x = 25 to the left and back, so the old feedback has to be erased on
    // both sides.
    for (QPoint p : {QPoint(30, 20), QPoint(30, 20), QPoint(12, 33), QPoint(28, 10)}) QTest::mouseMove(w, p);
    EXPECT_NE(w->grab().toImage(), before) << "feedback is shown while tracking";
    c.finish(wnd);
    EXPECT_EQ(tracker->GetState(), c.expected);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_EQ(w->grab().toImage(), before);
    EXPECT_FALSE(tracker->MouseMove(CPoint(1, 1)));  // events after the end are not the tracker's
  }
}

TEST(Tracker, ResultsOfAcceptedTracks) {
  widgetstest::App();
  CTrackWnd wnd;
  plat::ui::CRubberBandTracker band(&wnd);
  wnd.pTracker = &band;
  ASSERT_TRUE(wnd.Create(nullptr, RECT{0, 0, 40, 40}));
  band.Begin(CPoint(25, 5));
  EXPECT_EQ(band.Result(), CRect());  // nothing until accepted
  band.MouseMove(CPoint(3, 9));
  // The corners are put in order: from (25, 5) to (2, 30) gives left 2, top 5, right 25, bottom
  // 30. The earlier move to (3, 9) leaves no trace.
  band.ButtonUp(CPoint(2, 30));  // the release point counts
  EXPECT_EQ(band.Result(), CRect(2, 5, 25, 30));
  // The same tracker can be started again, and a cancelled track must not leave the previous
  // rectangle as its result.
  band.Begin(CPoint(1, 1));
  band.KeyDown(VK_ESCAPE);
  EXPECT_EQ(band.Result(), CRect());

  // A second tracker can use the same window because the first one has ended.
  plat::ui::CFreeHandTracker stroke(&wnd);
  wnd.pTracker = &stroke;
  stroke.Begin(CPoint(1, 1));
  stroke.MouseMove(CPoint(1, 1));
  stroke.MouseMove(CPoint(4, 2));
  stroke.MouseMove(CPoint(4, 2));
  EXPECT_FALSE(stroke.KeyDown(VK_RETURN));  // only Esc ends a track
  stroke.ButtonUp(CPoint(6, 8));
  // A point equal to the one before it is dropped, the start included, so six calls that carry or
  // end the stroke leave three points, the release point last.
  EXPECT_EQ(stroke.Points(), (std::vector<CPoint>{{1, 1}, {4, 2}, {6, 8}}));
}

}  // namespace
