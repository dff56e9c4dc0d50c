// What handlers throw stops at the UI layer's event entry (reported to the sink), hover
// notifications after the hover time, and the right button's double click.
#include <gtest/gtest.h>

#include <QTest>
#include <stdexcept>
#include <string>
#include <vector>

#include "WidgetsTestApp.h"
#include "platform/ui/core/HandlerGuard.h"
#include "platform/ui/widgets/Wnd.h"

namespace handlerguard_test {

// Filled by Record while it is the sink. SetUp empties it, so the indexes used in a test count
// from that test's first report.
std::vector<std::string> g_reports;
void Record(const std::string& handler, const std::string& error) { g_reports.push_back(handler + " | " + error); }

class CThrowingWnd : public CWnd {
 public:
  void OnLButtonDown(UINT, CPoint) override { throw std::invalid_argument("attitude index 9"); }
  // Stops its own timer before throwing. Otherwise the 1 ms timer would go on firing during the 50
  // ms wait and add more reports than the test expects.
  void OnTimer(UINT_PTR) override {
    KillTimer(1);
    throw std::runtime_error("timer");
  }
  LRESULT WindowProc(UINT message, WPARAM, LPARAM) override {
    if (message == WM_USER + 1) throw std::runtime_error("posted");
    return 0;
  }
  void OnMouseHover(UINT, CPoint point) override { hovers.push_back(point); }
  void OnRButtonDown(UINT, CPoint) override { ++rightPresses; }
  void OnRButtonDblClk(UINT, CPoint) override { ++rightDoubleClicks; }
  std::vector<CPoint> hovers;
  int rightPresses = 0, rightDoubleClicks = 0;
};

class HandlerGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    widgetstest::App();
    g_reports.clear();
    plat::ui::SetHandlerErrorSink(&Record);
    // A failed creation ends the test here, before a body that needs the widget.
    ASSERT_TRUE(wnd.Create(nullptr, CRect(0, 0, 100, 80)));
  }
  void TearDown() override {
    wnd.DestroyWindow();
    plat::ui::SetHandlerErrorSink(nullptr);
  }
  CThrowingWnd wnd;
};

TEST_F(HandlerGuard, ExceptionsOfHandlersAreReportedAndStop) {
  QTest::mousePress(wnd.GetWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_NE(g_reports[0].find("CThrowingWnd"), std::string::npos) << g_reports[0];
  EXPECT_NE(g_reports[0].find("| attitude index 9"), std::string::npos) << g_reports[0];
  // The posted message and the timer are delivered once qWait runs the event loop, so both reports
  // are there only after the wait, the posted one first.
  wnd.PostMessage(WM_USER + 1);
  wnd.SetTimer(1, 1);
  QTest::qWait(50);
  ASSERT_EQ(g_reports.size(), 3u);
  // WM_USER is 0x0400, so the message posted above is reported as 0x0401.
  EXPECT_EQ(g_reports[1], "WindowProc(message 0x0401) | posted");
  EXPECT_NE(g_reports[2].find("OnTimer | timer"), std::string::npos) << g_reports[2];
}

TEST_F(HandlerGuard, HoverComesOnceAfterTheHoverTime) {
  EXPECT_TRUE(wnd.TrackMouseHover(60));
  // 20 ms lie within the 60 ms hover time, so nothing may have come yet; the next 200 ms go well
  // past it.
  QTest::qWait(20);
  EXPECT_TRUE(wnd.hovers.empty());
  QTest::qWait(200);
  EXPECT_EQ(wnd.hovers.size(), 1u);
  QTest::qWait(150);
  EXPECT_EQ(wnd.hovers.size(), 1u) << "one notification per request";
  // A CWnd without a window refuses the request.
  CWnd unmade;
  EXPECT_FALSE(unmade.TrackMouseHover());
}

TEST_F(HandlerGuard, RightDoubleClickReachesItsHandler) {
  QTest::mouseDClick(wnd.GetWidget(), Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_EQ(wnd.rightDoubleClicks, 1);
  QTest::mouseRelease(wnd.GetWidget(), Qt::RightButton, Qt::NoModifier, QPoint(10, 10));  // QTest's button state
}

}  // namespace handlerguard_test
