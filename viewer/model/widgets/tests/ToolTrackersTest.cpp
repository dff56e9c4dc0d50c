/*
 * Drives the interactive mouse tools with simulated input and checks their result, their drawing
 * and their clean-up. A test window forwards mouse, key and capture events to whichever stroke or
 * ellipse tracker is attached, and can answer the messages a tracker sends back. The usual path is
 * to attach the tracker, start it, move the pointer, end it, compare the picture with a copy taken
 * earlier and detach it. The magnifier is compared with an enlargement made by ImageMagick, and
 * the annotation row is checked on its own and inside a report control.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/model/widgets/AnnotationRecord.h"
#include "viewer/model/widgets/EllipseTracker.h"
#include "viewer/model/widgets/FreeHandStroke.h"
#include "viewer/model/widgets/MagnifyTool.h"

namespace {

// A window with a textured picture that forwards its events to the running tracker, as the image
// windows do.
class TrackWindow : public CWnd {
 public:
  // Borrowed pointers to the tracker being driven, null when there is none. Trackers live in the
  // tests' local scopes, so the tests reset these before the window could forward an event to a
  // destroyed one.
  CFreeHandStroke* pStroke = nullptr;
  CEllipseTracker* pTracker = nullptr;
  // When set, this replaces the normal handling of the messages that reach it, so it must return 0
  // for those it doesn't care about.
  std::function<LRESULT(UINT, WPARAM, LPARAM)> answer;
  int tooltipRequests = 0;

  // The colour changes from pixel to pixel, so feedback that is erased wrongly or one pixel off
  // changes the picture.
  void OnPaint() override {
    CPaintDC dc(this);
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 80; ++x) dc.SetPixel(x, y, RGB(x * 3, y * 3, (x ^ y) * 2));
  }
  void OnMouseMove(UINT, CPoint p) override {
    if (pStroke) pStroke->MouseMove(p);
    if (pTracker) pTracker->MouseMove(p);
  }
  void OnLButtonDown(UINT, CPoint) override { Down(true); }
  void OnRButtonDown(UINT, CPoint) override { Down(false); }
  void OnLButtonUp(UINT, CPoint p) override { Up(true, p); }
  void OnRButtonUp(UINT, CPoint p) override { Up(false, p); }
  void OnKeyDown(UINT c, UINT, UINT) override {
    if (pStroke) pStroke->KeyDown(c);
    if (pTracker) pTracker->KeyDown(c);
  }
  // Releasing the capture arrives here too, which is how the "capture lost" cases end a running
  // tracker.
  void OnCaptureChanged(CWnd*) override {
    if (pStroke) pStroke->CaptureChanged();
    if (pTracker) pTracker->CaptureChanged();
  }
  // The tooltip request is answered first, so it works even while a test has its own answer
  // installed. Its wParam is the tracker asking for the text.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WMU_UPDATE_TOOLTIP_TEXT) {
      ++tooltipRequests;
      reinterpret_cast<CEllipseTracker*>(wParam)->SetTooltipText(L"AV 1.0");
      return 0;
    }
    if (answer) return answer(message, wParam, lParam);
    return CWnd::WindowProc(message, wParam, lParam);
  }

 private:
  // A press is forwarded without its position; the trackers need just the button, to tell their
  // own from the other one.
  void Down(bool left) {
    if (pStroke) pStroke->ButtonDown(left);
    if (pTracker) pTracker->ButtonDown(left);
  }
  void Up(bool left, CPoint p) {
    if (pStroke) pStroke->ButtonUp(left, p);
    if (pTracker) pTracker->ButtonUp(left, p);
  }
};

// A deep copy, so that later drawing in the window can't change the picture held for comparison.
QImage TrackPicture(CWnd& wnd) { return wnd.BackingImage().copy(); }

// Shows the window with its picture painted and the pointer parked in its corner.
void TrackShow(CWnd& wnd) {
  // The picture has to be painted before a test copies it as its reference. Parking the pointer
  // gives the moves that follow a known starting place.
  QApplication::processEvents();
  wnd.UpdateWindow();
  QTest::mouseMove(wnd.GetWidget(), QPoint(0, 0));
  QApplication::processEvents();
}

}  // namespace

TEST(FreeHandStroke, EndingsUnderTheMouse) {
  orvtest::QtApp();
  struct Case {
    const char* name;
    BOOL left;
    std::function<void(QWidget*)> finish;
    BOOL result;
    std::vector<CPoint> points;
  };
  // Captures button and point by value, because the returned function runs long after this call
  // has ended.
  const auto release = [](Qt::MouseButton b, QPoint p) { return [b, p](QWidget* w) { QTest::mouseRelease(w, b, {}, p); }; };
  // The clip rectangle ends at 60 exclusive, so 59 is the largest coordinate. The moves give
  // (30,12) once although sent twice, (75,70) becomes (59,59) and (40,70) becomes (40,59). A
  // release at (40,70) clamps to that same last point and adds nothing.
  const std::vector<CPoint> stroke{{10, 10}, {30, 12}, {30, 40}, {59, 59}, {40, 59}};
  // Releasing the button that began the stroke, or losing the capture, accepts it. Escape or
  // pressing the other button cancels it and leaves no points. Releasing the other button is
  // ignored.
  const Case cases[] = {
      {"left release", TRUE, release(Qt::LeftButton, QPoint(40, 70)), TRUE, stroke},
      {"right release of a right stroke", FALSE, release(Qt::RightButton, QPoint(40, 70)), TRUE, stroke},
      {"right release of a left stroke goes on", TRUE,
       [](QWidget* w) {
         // The right release must leave the stroke running; the left one at the same place ends
         // it, and (5,5) appears once.
         QTest::mouseRelease(w, Qt::RightButton, {}, QPoint(5, 5));
         QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(5, 5));
       },
       TRUE, {{10, 10}, {30, 12}, {30, 40}, {59, 59}, {40, 59}, {5, 5}}},
      {"escape", TRUE, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, FALSE, {}},
      {"other button", TRUE, [](QWidget* w) { QTest::mousePress(w, Qt::RightButton, {}, QPoint(3, 3)); }, FALSE, {}},
      {"other button of a right stroke", FALSE,
       [](QWidget* w) { QTest::mousePress(w, Qt::LeftButton, {}, QPoint(3, 3)); }, FALSE, {}},
      {"capture lost", TRUE, [](QWidget*) { CWnd::ReleaseCapture(); }, TRUE, stroke},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrackWindow wnd;
    ASSERT_TRUE(wnd.Create(nullptr, RECT{0, 0, 80, 80}));
    TrackShow(wnd);
    QWidget* w = wnd.GetWidget();
    // The reference for both picture checks below: different while the stroke runs, identical
    // again after it ends.
    const QImage before = TrackPicture(wnd);
    CFreeHandLine line;
    line.SetLineThickness(3);
    line.SetLineColor(RGB(200, 30, 30));
    CFreeHandStroke stroke(&wnd, line, RECT{0, 0, 60, 60}, c.left);
    // Attached before Begin, so the window can forward events from the moment the stroke takes the
    // capture.
    wnd.pStroke = &stroke;
    ASSERT_TRUE(stroke.Begin(CPoint(10, 10)));
    EXPECT_EQ(CWnd::GetCapture(), &wnd);
    for (QPoint p : {QPoint(30, 12), QPoint(30, 12), QPoint(30, 40), QPoint(75, 70), QPoint(40, 70)}) QTest::mouseMove(w, p);
    EXPECT_NE(TrackPicture(wnd), before) << "the stroke is drawn while it runs";
    c.finish(w);
    EXPECT_EQ(stroke.Result(), c.result);
    EXPECT_EQ(stroke.Points(), c.points) << "kept in order, repeats dropped, clamped to the clip rectangle";
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_EQ(TrackPicture(wnd), before) << "ending erases the stroke";
    // The stroke is destroyed before the window, which was declared earlier, so the pointer is
    // cleared while both still exist.
    wnd.pStroke = nullptr;
  }
}

TEST(FreeHandStroke, OnePointOrHeldCaptureIsNoStroke) {
  orvtest::QtApp();
  TrackWindow wnd, other;
  ASSERT_TRUE(wnd.Create(nullptr, RECT{0, 0, 80, 80}));
  ASSERT_TRUE(other.Create(nullptr, RECT{0, 0, 20, 20}));
  CFreeHandLine line;
  CFreeHandStroke single(&wnd, line, RECT{0, 0, 80, 80}, TRUE);
  wnd.pStroke = &single;
  // The move and the release repeat the start point and are dropped, which leaves a single point.
  ASSERT_TRUE(single.Begin(CPoint(7, 7)));
  QTest::mouseMove(wnd.GetWidget(), QPoint(7, 7));
  QTest::mouseRelease(wnd.GetWidget(), Qt::LeftButton, {}, QPoint(7, 7));
  // State and result differ here: the tracker ended normally, but one point isn't enough for a
  // line, so Result is false.
  EXPECT_EQ(single.GetState(), plat::ui::CCaptureTracker::State::Accepted);
  EXPECT_FALSE(single.Result());
  wnd.pStroke = nullptr;

  // While another window holds the capture, both kinds of tracker must refuse to start and must
  // not take it away.
  other.SetCapture();
  CFreeHandStroke held(&wnd, line, RECT{0, 0, 80, 80}, TRUE);
  EXPECT_FALSE(held.Begin(CPoint(7, 7)));
  EXPECT_EQ(CWnd::GetCapture(), &other);
  CEllipseTracker tracker(1, nullptr, 0);
  EXPECT_FALSE(tracker.TrackRubberBand(&wnd, CPoint(7, 7)));
  // The capture is shared by all windows, so it is given back before the next test starts.
  CWnd::ReleaseCapture();
}

TEST(EllipseTracker, ButtonsEscapeAndCaptureLoss) {
  orvtest::QtApp();
  struct Case {
    const char* name;
    BOOL button;
    std::function<void(QWidget*)> finish;
    CEllipseTracker::State state;
    bool moved;  // the rectangle is the tracked one, else the saved one
  };
  using State = CEllipseTracker::State;
  // Releasing the tracker's own button or losing the capture keeps the new rectangle. Escape or
  // pressing the opposite button restores the saved one.
  const Case cases[] = {
      {"left release", TRUE, [](QWidget* w) { QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(50, 45)); }, State::Accepted, true},
      {"right tracker, right release", FALSE, [](QWidget* w) { QTest::mouseRelease(w, Qt::RightButton, {}, QPoint(50, 45)); }, State::Accepted, true},
      {"left tracker, right press", TRUE, [](QWidget* w) { QTest::mousePress(w, Qt::RightButton, {}, QPoint(50, 45)); }, State::Cancelled, false},
      {"right tracker, left press", FALSE, [](QWidget* w) { QTest::mousePress(w, Qt::LeftButton, {}, QPoint(50, 45)); }, State::Cancelled, false},
      {"escape", TRUE, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, State::Cancelled, false},
      {"capture lost", FALSE, [](QWidget*) { CWnd::ReleaseCapture(); }, State::Accepted, true},
  };
  // Mode 0 tracks without drawing, while modes 1 and 2 show feedback; the resulting rectangle is
  // the same in all three.
  for (int mode : {0, 1, 2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(mode));
      TrackWindow wnd;
      ASSERT_TRUE(wnd.Create(nullptr, RECT{0, 0, 80, 80}));
      TrackShow(wnd);
      QWidget* w = wnd.GetWidget();
      const QImage before = TrackPicture(wnd);
      CEllipseTracker tracker(mode, &wnd, 3);
      wnd.pTracker = &tracker;
      // The drag starts on the bottom-right corner, so left and top stay fixed while right and
      // bottom follow the pointer from (30,40) to (50,45).
      tracker.m_rect = CRect(10, 10, 30, 40);
      ASSERT_TRUE(tracker.Track(&wnd, CPoint(30, 40), FALSE, nullptr, c.button));  // handle 2
      // The release of the wrong button is not the end.
      QTest::mouseRelease(w, c.button ? Qt::RightButton : Qt::LeftButton, {}, QPoint(60, 60));
      EXPECT_TRUE(tracker.IsTracking());
      // With two moves the second has to erase the feedback of the first, so remains of an older
      // position would show up in the comparison at the end.
      QTest::mouseMove(w, QPoint(44, 50));
      QTest::mouseMove(w, QPoint(50, 45));
      if (mode == 0) {
        EXPECT_EQ(TrackPicture(wnd), before) << "mode 0 draws nothing";
      } else {
        EXPECT_NE(TrackPicture(wnd), before);
      }
      c.finish(w);
      EXPECT_EQ(tracker.GetState(), c.state);
      RECT r;
      tracker.GetTrueRect(&r);
      const CRect expected = c.moved ? CRect(10, 10, 50, 45) : CRect(10, 10, 30, 40);
      EXPECT_EQ(CRect(r.left, r.top, r.right, r.bottom), expected);
      EXPECT_EQ(CWnd::GetCapture(), nullptr);
      EXPECT_EQ(TrackPicture(wnd), before) << "no feedback is left";
      wnd.pTracker = nullptr;
    }
  }
}

TEST(EllipseTracker, RubberBandBodyAndTooltip) {
  orvtest::QtApp();
  TrackWindow wnd;
  ASSERT_TRUE(wnd.Create(nullptr, RECT{0, 0, 80, 80}));
  QWidget* w = wnd.GetWidget();

  // Released without moving: accepted, the rectangle back at the start point.
  CEllipseTracker still(2, &wnd, 3);
  wnd.pTracker = &still;
  // A press and release at one point gives an empty rectangle there, and the state is still
  // Accepted and not Cancelled.
  ASSERT_TRUE(still.TrackRubberBand(&wnd, CPoint(20, 25)));
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(20, 25));
  EXPECT_EQ(still.GetState(), CEllipseTracker::State::Accepted);
  EXPECT_EQ(still.m_rect, CRect(20, 25, 20, 25));

  // A rubber band with the tooltip 20 pixels right of and below the cursor.
  CEllipseTracker band(2, &wnd, 3);
  band.m_nTooltipMode = CEllipseTracker::kTooltipFollows;
  wnd.pTracker = &band;
  ASSERT_TRUE(band.TrackRubberBand(&wnd, CPoint(20, 25)));
  QTest::mouseMove(w, QPoint(35, 30));
  // One request for the single move; starting the band asks for none.
  EXPECT_EQ(wnd.tooltipRequests, 1);
  EXPECT_TRUE(band.IsTooltipActive());
  EXPECT_EQ(band.GetTooltipText(), L"AV 1.0");
  // The cursor at (35,30) plus 20 both ways gives (55,50), converted because the tooltip position
  // is in screen coordinates.
  POINT cursor{55, 50};
  wnd.ClientToScreen(&cursor);
  EXPECT_EQ(band.GetTooltipPos(), CPoint(cursor));
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(35, 30));
  // The tooltip goes away together with the tracking.
  EXPECT_FALSE(band.IsTooltipActive());
  EXPECT_EQ(band.m_rect, CRect(20, 25, 35, 30));

  // The body stays centred on the cursor at its size; the tooltip sits at its bottom-right corner.
  // An image window that adjusts the body keeps its answer.
  for (bool adjust : {false, true}) {
    SCOPED_TRACE(adjust ? "adjusted" : "plain");
    CEllipseTracker body(1, &wnd, 1);
    body.m_nTooltipMode = CEllipseTracker::kTooltipFollows;
    // The body is 20 by 14 and is gripped at its centre (20,17). Moved to (50,40) it begins at 50
    // - 10 = 40 and 40 - 7 = 33 and ends at (60,47).
    body.m_rect = CRect(10, 10, 30, 24);
    wnd.pTracker = &body;
    LPARAM seen = 0;
    // For the adjust message wParam points to the rectangle, which may be changed in place, and
    // returning 1 makes the tracker keep the change. The lambda holds references to locals of this
    // loop pass, so it is removed before the pass ends.
    wnd.answer = [&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      if (message != WMU_ADJUST_TRACKER || !adjust) return 0;
      seen = lParam;
      auto* r = reinterpret_cast<RECT*>(wParam);
      r->right = r->left + 6;
      r->bottom = r->top + 6;
      return 1;
    };
    // Moves the pointer away first, so that going to (50,40) is a real change of position in the
    // second pass as well.
    QTest::mouseMove(w, QPoint(1, 1));
    ASSERT_TRUE(body.Track(&wnd, CPoint(20, 17), FALSE, nullptr, TRUE));
    QTest::mouseMove(w, QPoint(50, 40));
    // The adjusted body keeps its corner at (40,33) and shrinks to 6 by 6.
    const CRect want = adjust ? CRect(40, 33, 46, 39) : CRect(40, 33, 60, 47);
    EXPECT_EQ(body.m_rect, want);
    if (adjust) {
      // The cursor comes packed in client coordinates, y = 40 in the high word and x = 50 in the
      // low word.
      EXPECT_EQ(seen, LPARAM((40 << 16) | 50));
    }
    // The corner is that of the adjusted rectangle, so the tooltip has to be placed after the
    // window has answered.
    POINT corner{want.right, want.bottom};
    wnd.ClientToScreen(&corner);
    EXPECT_EQ(body.GetTooltipPos(), CPoint(corner));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(50, 40));
    EXPECT_EQ(body.GetState(), CEllipseTracker::State::Accepted);
    wnd.answer = nullptr;
  }

  // A point outside every handle and the body starts nothing.
  CEllipseTracker missed(1, &wnd, 0);
  missed.m_rect = CRect(10, 10, 30, 24);
  // A miss returns false without touching the capture, so the caller can go on to treat the click
  // as something else.
  EXPECT_FALSE(missed.Track(&wnd, CPoint(60, 60)));
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
  wnd.pTracker = nullptr;
}

TEST(EllipseTracker, WheelResizesThroughTheImageWindow) {
  orvtest::QtApp();
  TrackWindow wnd;
  ASSERT_TRUE(wnd.Create(nullptr, RECT{0, 0, 80, 80}));
  TrackShow(wnd);
  const QImage before = TrackPicture(wnd);
  CEllipseTracker tracker(1, &wnd, 0);
  tracker.m_rect = CRect(20, 20, 40, 40);
  wnd.pTracker = &tracker;
  // The wheel message passes the rectangle in lParam, unlike the adjust message, which uses
  // wParam. This answer grows it by 5 on each side.
  wnd.answer = [](UINT message, WPARAM, LPARAM lParam) -> LRESULT {
    if (message != WMU_ADJUST_TRACKER_BY_MOUSE_WHEEL) return 0;
    auto* r = reinterpret_cast<RECT*>(lParam);
    *r = RECT{r->left - 5, r->top - 5, r->right + 5, r->bottom + 5};
    return 1;
  };
  ASSERT_TRUE(tracker.Track(&wnd, CPoint(30, 30), FALSE, nullptr, TRUE, 8));
  POINT screen{30, 30};
  wnd.ClientToScreen(&screen);
  // One wheel notch is 120 and sits in the high word. The position is given in screen coordinates,
  // as Windows does for wheel messages.
  EXPECT_TRUE(tracker.MouseWheel(120 << 16, CPoint(screen)));
  EXPECT_EQ(tracker.m_rect, CRect(15, 15, 45, 45));
  QTest::mouseMove(wnd.GetWidget(), QPoint(50, 50));
  // The grown body is 30 by 30, so centred on (50,50) it runs from 35 to 65. Going back to the
  // starting size of 20 would give 40 to 60.
  EXPECT_EQ(tracker.m_rect, CRect(35, 35, 65, 65)) << "the new size is kept";
  QTest::mouseRelease(wnd.GetWidget(), Qt::LeftButton, {}, QPoint(50, 50));
  // The feedback is erased completely even though its size changed during the tracking.
  EXPECT_EQ(TrackPicture(wnd), before);
  wnd.answer = nullptr;
  wnd.pTracker = nullptr;
}

TEST(MagnifyTool, LensDrawsOncePerPositionAndMatchesImageMagick) {
  orvtest::QtApp();
  TrackWindow wnd;
  ASSERT_TRUE(wnd.Create(nullptr, RECT{0, 0, 320, 240}));
  // Smooth waves with a different pattern in each colour channel. The values stay between 7 and
  // 247, so nothing is cut off at the ends of the range.
  QImage picture(320, 240, QImage::Format_RGB32);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      picture.setPixel(x, y,
                       qRgb(int(127 + 120 * std::sin(x / 9.0)), int(127 + 120 * std::cos(y / 7.0)),
                            int(127 + 120 * std::sin((x + y) / 13.0))));
  CMagnifyTool lens(&wnd, 320, 240);
  // The default size is only required to be positive; a fixed size and factor then make the
  // geometry below predictable.
  EXPECT_GT(lens.m_nLensSize, 0);
  lens.m_nLensSize = 172;
  lens.m_nFactor = 2;
  // The lens reads from this snapshot, while the window gets its own copy to be drawn on, so the
  // original stays available for comparison.
  lens.TakeSnapshot(picture);
  wnd.BackingImage() = picture.copy();
  lens.MoveLens(150, 120, FALSE);
  EXPECT_EQ(lens.GetDrawCount(), 1);
  const RECT r = lens.GetLensRect();
  // Half of 172 is 86, so the lens starts at 150 - 86 = 64; its right edge is 171 further on, at
  // 235.
  EXPECT_EQ(r.left, 150 - 86);
  EXPECT_EQ(r.right, 150 - 86 + 171);
  lens.MoveLens(150, 120, FALSE);
  EXPECT_EQ(lens.GetDrawCount(), 1) << "the same position draws once";
  const QImage shown = wnd.BackingImage().copy();
  // The last argument forces a redraw where an unchanged position would otherwise be skipped.
  lens.MoveLens(150, 120, TRUE);
  EXPECT_EQ(lens.GetDrawCount(), 2) << "forced";

  ORVTEST_REQUIRE_PROGRAM("convert");
  const std::filesystem::path dir = orvtest::MakeTempDir("lens");
  // At factor 2 the 172-pixel lens shows 86 source pixels, which begin at 150 - 43 = 107 and 120 -
  // 43 = 77. Those are the crop offsets, and the "!" makes the resize give exactly 172 by 172.
  ASSERT_TRUE(picture.save(QString::fromStdString((dir / "snapshot.png").string())));
  // The source square is 43 pixels either side of the cursor.
  ASSERT_EQ(orvtest::RunCommand("convert " + orvtest::Quote(dir / "snapshot.png") + " -crop 86x86+107+77 +repage -resize 172x172! " +
                                orvtest::Quote(dir / "lens.png")),
            0);
  QImage reference(QString::fromStdString((dir / "lens.png").string()));
  ASSERT_EQ(reference.size(), QSize(172, 172));
  // Brings the reference into the pixel format of the shown picture before the channels are
  // compared.
  reference = reference.convertToFormat(QImage::Format_RGB32);
  double squares = 0;
  int count = 0;
  for (int y = 0; y < 172; ++y) {
    for (int x = 0; x < 172; ++x) {
      // Distances are measured from pixel centres, hence the 0.5. The lens radius is 86, but the
      // comparison stops at 84 and so leaves out the outermost ring.
      const double dx = x + 0.5 - 86, dy = y + 0.5 - 86;
      if (dx * dx + dy * dy > 84.0 * 84.0) continue;
      const QRgb a = shown.pixel(r.left + x, r.top + y), b = reference.pixel(x, y);
      // Shifts 0, 8 and 16 pick blue, green and red; the top byte is skipped.
      for (int shift : {0, 8, 16}) {
        const double d = double((a >> shift) & 0xFF) - double((b >> shift) & 0xFF);
        squares += d * d;
        ++count;
      }
    }
  }
  // Peak signal-to-noise ratio from the mean squared error. The limit of 30 dB allows a mean
  // square of about 65, roughly 8 levels out of 255. Identical pictures give infinity, which also
  // passes.
  const double psnr = 10 * std::log10(255.0 * 255.0 / (squares / count));
  EXPECT_GE(psnr, 30.0);
  // Outside the circle the picture is untouched.
  EXPECT_EQ(shown.pixel(r.left + 2, r.top + 2), picture.pixel(r.left + 2, r.top + 2));

  // Moving on restores the uncovered part of the old lens from the snapshot.
  lens.MoveLens(40, 40, FALSE);
  // The old lens covered x 64 to 235. (230,200) lay in its bounding square outside the circle and
  // (150,180) inside the circle, and the lens at (40,40) reaches neither, so both must show the
  // snapshot again.
  EXPECT_EQ(wnd.BackingImage().pixel(230, 200), picture.pixel(230, 200));
  EXPECT_EQ(wnd.BackingImage().pixel(150, 180), picture.pixel(150, 180));
}

TEST(AnnotationRecord, HiddenLockedRowKeepsItsCommentEditable) {
  orvtest::QtApp();
  const COleDateTime date(2026, 3, 4, 15, 6, 7);
  // A plain pointer, because the report control takes the row over in AddRecord below and deletes
  // it.
  auto* row = new CAnnotationRecord(13, false, true, L"note", date, L"{uid-1}");
  EXPECT_EQ(row->GetItem(CAnnotationRecord::kTypeColumn)->GetIconIndex(), 13);
  EXPECT_TRUE(row->GetItem(CAnnotationRecord::kVisibleColumn)->HasCheckbox());
  EXPECT_FALSE(row->IsVisibleChecked());
  EXPECT_TRUE(row->IsLocked());
  EXPECT_EQ(row->GetItem(CAnnotationRecord::kCommentColumn)->GetCaption(), L"note");
  // The date in the user's locale (not the C locale's 03/04/26).
  const std::wstring shownDate = row->GetItem(CAnnotationRecord::kDateColumn)->GetCaption();
  // The expected text comes from the same locale helper, so the check holds on any machine; the
  // literal text is compared just for a German system.
  EXPECT_EQ(shownDate, CXTPReportRecordItemDateTime::LocaleText(QDateTime(QDate(2026, 3, 4), QTime(15, 6, 7))));
  if (QLocale::system().name() == QStringLiteral("de_DE")) {
    EXPECT_EQ(shownDate, L"04.03.26 - 15:06:07");
  }
  EXPECT_EQ(row->GetUid(), L"{uid-1}");
  // Editing is decided per column and not per row: the function is static, so a locked or hidden
  // row still has an editable comment.
  const bool editable[] = {false, false, false, true, false};
  for (int c = 0; c < CAnnotationRecord::kColumnCount; ++c) EXPECT_EQ(CAnnotationRecord::IsEditable(c), editable[c]) << c;
  const CAnnotationRecord shown(1, true, false, L"", date, L"u");
  EXPECT_TRUE(shown.IsVisibleChecked());
  EXPECT_FALSE(shown.IsLocked());

  // In a report control of the five columns the uid item stays out of sight; the control owns the row.
  CXTPReportControl list;
  // The control gets the five visible columns; the uid is stored in the row as a further item
  // without a column.
  for (const auto& [caption, kind] : {std::pair{L"Type", ReportColumnKind::Icon}, std::pair{L"Visible", ReportColumnKind::Check},
                                      std::pair{L"Lock", ReportColumnKind::Text}, std::pair{L"Comment", ReportColumnKind::Text},
                                      std::pair{L"Date", ReportColumnKind::Text}})
    list.AddColumn(caption, 60, kind);
  ASSERT_TRUE(list.Create(nullptr, RECT{0, 0, 300, 100}));
  list.AddRecord(row);
  list.Populate();
  EXPECT_EQ(list.GetRecordCount(), 1);
  // Adding the row must not copy or convert it: the record in the control is still the annotation
  // class and still carries its uid.
  EXPECT_EQ(static_cast<CAnnotationRecord*>(list.GetRecord(0))->GetUid(), L"{uid-1}");
}
