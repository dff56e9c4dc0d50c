/*
 * Checks that an owner-drawn static and a slider, both built on Qt widgets, keep the Windows rules
 * for scrolling. CStrip records what it is asked to draw and which scroll codes it gets, and
 * CSliderOwner records the scroll messages a child slider sends. The tests drive the Qt widgets as
 * a user would, through triggerAction or the slider's down state, then compare the recorded codes
 * with the position the control reports. A position set from code is meant to stay silent, while a
 * user step must reach the window.
 */
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <vector>

#include "platform/ui/widgets/OwnerDrawStatic.h"
#include "platform/ui/widgets/SliderCtrl.h"
#include "platform/ui/widgets/tests/WidgetsTestApp.h"

namespace {

// It takes over the position for SB_THUMBTRACK alone. Line and page codes are recorded and
// otherwise ignored, which lets a test see that the bar does not move by itself.
class CStrip : public COwnerDrawStatic {
 public:
  std::vector<RECT> drawn;
  std::vector<std::pair<UINT, UINT>> scrolls;
  void DrawItem(CDC& dc, const RECT& rc) override {
    drawn.push_back(rc);
    dc.FillSolidRect(rc, RGB(10, 20, 30));
  }
  void OnHScroll(UINT nSBCode, UINT nPos) override {
    scrolls.push_back({nSBCode, nPos});
    if (nSBCode == SB_THUMBTRACK) SetScrollPos(SB_HORZ, static_cast<int>(nPos));
  }
};

}  // namespace

TEST(OwnerDrawStatic, ItemRectangleLeavesTheBarOut) {
  widgetstest::App();
  CStrip strip;
  ASSERT_TRUE(strip.Create(nullptr, RECT{0, 0, 200, 80}));
  RECT rc;
  strip.GetItemRect(&rc);
  EXPECT_EQ(rc.bottom, 80) << "no bar without WS_HSCROLL";
  EXPECT_EQ(strip.GetScrollBarWidget(), nullptr);
  // Adding the style to a window that already exists must create the bar at once, and the item
  // rectangle must shrink with it.
  strip.ModifyStyle(0, WS_HSCROLL);
  ASSERT_NE(strip.GetScrollBarWidget(), nullptr);
  strip.GetItemRect(&rc);
  // The bar's height depends on the Qt style, so it is asked for and not written as a number. With
  // a bar of 15 the item would end at 65.
  const int bar = strip.GetScrollBarWidget()->sizeHint().height();
  EXPECT_EQ(rc.bottom, 80 - bar);
  // Grabbing the widget renders it, which is what runs DrawItem and fills the drawn list checked
  // next.
  const QImage shot = strip.GetWidget()->grab().toImage();
  ASSERT_FALSE(strip.drawn.empty());
  EXPECT_EQ(strip.drawn.back().bottom, 80 - bar);
  EXPECT_EQ(shot.pixelColor(5, 5), QColor(10, 20, 30));
  strip.DestroyWindow();
}

TEST(OwnerDrawStatic, ScrollBarFollowsTheWindowsModel) {
  widgetstest::App();
  CStrip strip;
  // Here the style is set before Create, the other order from the test above; the bar must exist
  // either way.
  strip.ModifyStyle(0, WS_HSCROLL);
  ASSERT_TRUE(strip.Create(nullptr, RECT{0, 0, 200, 80}));
  QScrollBar* pBar = strip.GetScrollBarWidget();
  ASSERT_NE(pBar, nullptr);
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  // The highest position is 99 - 10 + 1 = 90, so the requested 200 is cut to 90. Qt's maximum is
  // that same 90, not nMax.
  si.nMin = 0, si.nMax = 99, si.nPage = 10, si.nPos = 200;
  ASSERT_TRUE(strip.SetScrollInfo(SB_HORZ, si));
  SCROLLINFO out;
  ASSERT_TRUE(strip.GetScrollInfo(SB_HORZ, &out));
  EXPECT_EQ(out.nPos, 90) << "the position stays within min .. max - page + 1";
  EXPECT_EQ(out.nPage, 10u);
  EXPECT_TRUE(pBar->isEnabled());
  EXPECT_EQ(pBar->maximum(), 90);
  EXPECT_FALSE(strip.SetScrollInfo(SB_VERT, si));

  // A user step reaches OnHScroll; the bar stays until the window moves it.
  strip.SetScrollPos(SB_HORZ, 40);
  // Both steps start from 40 and CStrip does not act on them, so the value must still be 40 after
  // a line right and a page left.
  pBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  pBar->triggerAction(QAbstractSlider::SliderPageStepSub);
  ASSERT_EQ(strip.scrolls.size(), 2u);
  EXPECT_EQ(strip.scrolls[0].first, SB_LINERIGHT);
  EXPECT_EQ(strip.scrolls[1].first, SB_PAGELEFT);
  EXPECT_EQ(pBar->value(), 40);
  strip.GetScrollInfo(SB_HORZ, &out);
  EXPECT_EQ(out.nPos, 40);
  // Qt reports a move as a drag only while the slider is down. The strip answers the track code
  // with SetScrollPos(70), so the position stays at 70 after the release, and no later code may
  // follow the track code in the list.
  pBar->setSliderDown(true);
  pBar->setSliderPosition(70);
  pBar->setSliderDown(false);
  ASSERT_FALSE(strip.scrolls.empty());
  EXPECT_EQ(strip.scrolls.back(), (std::pair<UINT, UINT>{SB_THUMBTRACK, 70}));
  strip.GetScrollInfo(SB_HORZ, &out);
  EXPECT_EQ(out.nPos, 70);

  // An empty range leaves nothing to scroll.
  si.fMask = SIF_RANGE | SIF_PAGE;
  // SIF_POS is not in the mask, so the 200 still held in nPos is not applied. With a single
  // position left, 70 is pulled to 99, while the page reads back as the 100 that was given.
  si.nMin = 99, si.nMax = 99, si.nPage = 100;
  strip.SetScrollInfo(SB_HORZ, si);
  EXPECT_FALSE(pBar->isEnabled());
  strip.GetScrollInfo(SB_HORZ, &out);
  EXPECT_EQ(out.nPos, 99);
  EXPECT_EQ(out.nPage, 100u);
  strip.DestroyWindow();
}

namespace {

// Notes horizontal and vertical scroll messages before passing them on, so default handling still
// runs.
class CSliderOwner : public CWnd {
 public:
  std::vector<std::pair<UINT, WPARAM>> messages;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_VSCROLL || message == WM_HSCROLL) messages.push_back({message, wParam});
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

}  // namespace

TEST(SliderCtrl, UserMovesNotifyTheOwnerWithCodeAndPosition) {
  widgetstest::App();
  CSliderOwner owner;
  ASSERT_TRUE(owner.Create(nullptr, RECT{0, 0, 100, 300}));
  CSliderCtrl slider;
  ASSERT_TRUE(slider.Create(TBS_VERT, RECT{0, 0, 20, 280}, &owner, 1364));
  slider.SetRange(0, 1000);
  slider.SetPageSize(100);
  slider.SetPos(300);
  EXPECT_TRUE(owner.messages.empty()) << "setting from code tells nobody";
  // One page of 100 from 300 gives 400. The message carries the code in the low word and the new
  // position in the high word.
  slider.GetSlider()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  ASSERT_EQ(owner.messages.size(), 1u);
  EXPECT_EQ(owner.messages[0].first, WM_VSCROLL);
  EXPECT_EQ(LOWORD(owner.messages[0].second), TB_PAGEDOWN);
  EXPECT_EQ(HIWORD(owner.messages[0].second), 400);
  EXPECT_EQ(slider.GetPos(), 400);
  // A press and release without a move still sends two messages, the final thumb position and then
  // the end of the track, which makes three with the page step.
  slider.GetSlider()->setSliderDown(true);
  slider.GetSlider()->setSliderDown(false);
  ASSERT_EQ(owner.messages.size(), 3u);
  EXPECT_EQ(LOWORD(owner.messages[1].second), TB_THUMBPOSITION);
  EXPECT_EQ(LOWORD(owner.messages[2].second), TB_ENDTRACK);
  slider.DestroyWindow();
  owner.DestroyWindow();
}
