#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <string>
#include <vector>

#include "platform/ui/widgets/ScrollBar.h"
#include "platform/ui/widgets/tests/WidgetsTestApp.h"

namespace {

// Records the scroll messages it gets as "H|V code pos", with the bar's position at that time.
class CScrollOwner : public CWnd {
 public:
  std::vector<std::string> log;
  CScrollBar* pBar = nullptr;
  int nTakeThumb = -1;  // SB_THUMBPOSITION: the owner sets the position when this is not -1
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != WM_HSCROLL && message != WM_VSCROLL) return CWnd::WindowProc(message, wParam, lParam);
    EXPECT_EQ(lParam, reinterpret_cast<LPARAM>(pBar->GetSafeHwnd()));
    log.push_back(std::string(message == WM_HSCROLL ? "H " : "V ") + std::to_string(LOWORD(wParam)) + " " +
                  std::to_string(HIWORD(wParam)) + " at " + std::to_string(pBar->GetScrollPos()));
    if (LOWORD(wParam) == SB_THUMBPOSITION && nTakeThumb >= 0) pBar->SetScrollPos(nTakeThumb);
    return 0;
  }
};

TEST(ScrollBar, RangeAndPageFollowWindowsAndUserActionsOnlyNotifyTheOwner) {
  widgetstest::App();
  CScrollOwner owner;
  ASSERT_TRUE(owner.Create(nullptr, RECT{0, 0, 200, 300}));
  CScrollBar bar;
  owner.pBar = &bar;
  ASSERT_TRUE(bar.Create(SBS_VERT, RECT{180, 0, 200, 300}, &owner, 5));
  owner.GetWidget()->show();
  // Range 0..99 with a page of 20: positions 0..80.
  bar.SetScrollInfo(0, 99, 20);
  EXPECT_EQ(bar.SetScrollPos(500), 0);
  EXPECT_EQ(bar.GetScrollPos(), 80);
  bar.SetScrollPos(10);
  int nMin = -1, nMax = -1;
  bar.GetScrollRange(&nMin, &nMax);
  EXPECT_EQ(nMin, 0);
  EXPECT_EQ(nMax, 99);
  EXPECT_TRUE(owner.log.empty()) << "positions set from code notify nobody";

  // A click into the groove below the thumb asks for a page down; the position stays.
  QTest::mouseClick(bar.GetWidget(), Qt::LeftButton, {}, QPoint(10, 200));
  ASSERT_EQ(owner.log.size(), 1u);
  EXPECT_EQ(owner.log[0], "V 3 0 at 10");
  EXPECT_EQ(bar.GetScrollPos(), 10);

  // A thumb drag: track codes with the dragged position, the position unmoved, then the release.
  owner.log.clear();
  QScrollBar* q = bar.GetScrollBarWidget();
  q->setSliderDown(true);
  q->setSliderPosition(37);
  EXPECT_EQ(bar.GetTrackPos(), 37);
  owner.nTakeThumb = 37;
  q->setSliderDown(false);
  const std::vector<std::string> drag = {"V 5 37 at 10", "V 4 37 at 10", "V 8 0 at 37"};
  EXPECT_EQ(owner.log, drag);
  EXPECT_EQ(bar.GetScrollPos(), 37);

  // A drag the owner does not take puts the thumb back at the position.
  owner.nTakeThumb = -1;
  q->setSliderDown(true);
  q->setSliderPosition(60);
  q->setSliderDown(false);
  EXPECT_EQ(bar.GetScrollPos(), 37);
  EXPECT_EQ(bar.GetTrackPos(), 37);
}

}  // namespace
