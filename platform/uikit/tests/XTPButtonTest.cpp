#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QTest>
#include <QToolButton>
#include <utility>
#include <vector>

#include "platform/uikit/XTPButton.h"
#include "platform/uikit/tests/UikitTestApp.h"

namespace {

// Records the notifications its buttons send.
class COwnerWnd : public CWnd {
 public:
  std::vector<std::pair<UINT, UINT>> commands;  // (id, code)
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND) commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

TEST(XTPButton, ClickAndDropDownPartsByStyle) {
  uikittest::App();
  COwnerWnd owner;
  ASSERT_TRUE(owner.Create(nullptr, RECT{0, 0, 200, 100}));
  CXTPButton button;
  ASSERT_TRUE(button.Create(L"Sharpen", BS_PUSHBUTTON, RECT{10, 10, 90, 60}, &owner, 1416));
  auto* p = qobject_cast<QToolButton*>(button.GetWidget());
  ASSERT_NE(p, nullptr);
  const QPoint left(5, 25), right(76, 25);  // the drop-down strip is the last 12 pixels
  struct Case {
    XTPPushButtonStyle style;
    UINT leftCode, rightCode;
  };
  for (const Case& c : {Case{xtpButtonNormal, BN_CLICKED, BN_CLICKED},
                        Case{xtpButtonSplitDropDown, BN_CLICKED, XTP_BN_DROPDOWN},
                        Case{xtpButtonDropDown, XTP_BN_DROPDOWN, XTP_BN_DROPDOWN}}) {
    SCOPED_TRACE(c.style);
    button.SetPushButtonStyle(c.style);
    owner.commands.clear();
    QTest::mouseClick(p, Qt::LeftButton, {}, left);
    QTest::mouseClick(p, Qt::LeftButton, {}, right);
    ASSERT_EQ(owner.commands.size(), 2u);
    EXPECT_EQ(owner.commands[0], std::make_pair(1416u, c.leftCode));
    EXPECT_EQ(owner.commands[1], std::make_pair(1416u, c.rightCode));
  }
  // A release outside the button is no click; a disabled button sends nothing.
  owner.commands.clear();
  QTest::mousePress(p, Qt::LeftButton, {}, left);
  QTest::mouseRelease(p, Qt::LeftButton, {}, QPoint(150, 25));
  button.EnableWindow(FALSE);
  QTest::mouseClick(p, Qt::LeftButton, {}, left);
  EXPECT_TRUE(owner.commands.empty());
}

TEST(XTPButton, CheckedStateIsTheOwnersNotTheClicks) {
  uikittest::App();
  COwnerWnd owner;
  ASSERT_TRUE(owner.Create(nullptr, RECT{0, 0, 200, 100}));
  CXTPButton button;
  ASSERT_TRUE(button.Create(L"Gamma", BS_PUSHBUTTON, RECT{0, 0, 60, 40}, &owner, 1417));
  auto* p = qobject_cast<QToolButton*>(button.GetWidget());
  ASSERT_NE(p, nullptr);
  QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(p->isChecked());
  button.SetChecked(TRUE);
  EXPECT_TRUE(p->isChecked());
  EXPECT_TRUE(button.GetChecked());
  p->setFocus();
  QTest::keyClick(p, Qt::Key_Space);  // the keyboard's click notifies but does not toggle
  EXPECT_TRUE(p->isChecked());
  ASSERT_FALSE(owner.commands.empty());
  EXPECT_EQ(owner.commands.back(), std::make_pair(1417u, BN_CLICKED));
}

// A caption wider than the label's room shows whole in a smaller font (the split style's strip
// taken off the room), again after the button is narrowed; one that fits keeps the owner's font.
TEST(XTPButton, CaptionTooWideForTheButtonShowsWholeInASmallerFont) {
  uikittest::App();
  COwnerWnd owner;
  ASSERT_TRUE(owner.Create(nullptr, RECT{0, 0, 300, 100}));
  owner.GetWidget()->show();
  const QFont font = owner.GetWidget()->font();
  const int wide = QFontMetrics(font).horizontalAdvance(QStringLiteral("Reorient"));
  CXTPButton button, small;
  ASSERT_TRUE(button.Create(L"Reorient", BS_PUSHBUTTON, RECT{0, 0, wide + 20, 50}, &owner, 1));
  ASSERT_TRUE(small.Create(L"Go", BS_PUSHBUTTON, RECT{0, 60, 40, 100}, &owner, 2));
  auto* p = qobject_cast<QToolButton*>(button.GetWidget());
  const auto shown = [&](int room) {
    p->grab();  // painted as the screen paints it
    return p->fontMetrics().horizontalAdvance(p->text()) + 4 <= room;
  };
  EXPECT_TRUE(shown(wide + 20));
  EXPECT_EQ(p->font(), font);
  button.SetPushButtonStyle(xtpButtonSplitDropDown);
  button.MoveWindow(CRect(0, 0, wide, 50));
  EXPECT_TRUE(shown(wide - CXTPButton::DropDownWidth()));
  EXPECT_LT(p->font().pointSizeF(), font.pointSizeF());
  button.SetPushButtonStyle(xtpButtonNormal);
  button.MoveWindow(CRect(0, 0, wide + 20, 50));
  EXPECT_EQ(p->font(), font);
  small.GetWidget()->grab();
  EXPECT_EQ(small.GetWidget()->font(), font);
}

}  // namespace
