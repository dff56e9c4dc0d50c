/*
 * Takes one status bar through creation on a main window, pane setup, text updates and visibility.
 * Panes are reached by index or by indicator id, and a command target supplies text during
 * OnUpdateCmdUI. The steps share the same bar and build on each other, so their order matters.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMainWindow>
#include <string>

#include "platform/uikit/StatusBar.h"
#include "platform/uikit/tests/UikitTestApp.h"

namespace {

// Answers the update rule of the selection pane only.
class CStatusTestTarget : public CCmdTarget {
 public:
  int selected = 0;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override {
    if (nID == 255 && nCode == CN_UPDATE_COMMAND_UI) {
      static_cast<CCmdUI*>(pExtra)->SetText(L"Selected: " + std::to_wstring(selected));
      return TRUE;
    }
    // FALSE reports the command as unhandled, which leaves the text of pane 0 alone.
    return FALSE;
  }
};

TEST(StatusBar, PanesByIndicatorAndUpdateRules) {
  uikittest::App();
  QMainWindow main;
  CXTPStatusBar bar;
  EXPECT_FALSE(bar.SetIndicators(nullptr, 0));  // no bar yet
  EXPECT_FALSE(bar.Create(static_cast<QWidget*>(nullptr), 59393));
  ASSERT_TRUE(bar.Create(&main, 59393));
  EXPECT_FALSE(bar.Create(&main, 59393));
  EXPECT_EQ(main.statusBar(), bar.GetWidget());
  const UINT indicators[] = {0, 255};
  ASSERT_TRUE(bar.SetIndicators(indicators, 2));
  EXPECT_EQ(bar.GetCount(), 2);
  EXPECT_EQ(bar.CommandToIndex(255), 1);
  EXPECT_EQ(bar.CommandToIndex(7), -1);
  EXPECT_EQ(bar.GetItemID(1), 255u);
  // An index past the end gives 0, which is also the id of pane 0, so the result alone does not
  // prove a pane exists.
  EXPECT_EQ(bar.GetItemID(2), 0u);

  ASSERT_TRUE(bar.SetPaneText(0, L"Ready"));
  EXPECT_FALSE(bar.SetPaneText(2, L"x"));
  CStatusTestTarget target;
  target.selected = 3;
  bar.OnUpdateCmdUI(&target);
  EXPECT_EQ(bar.GetPaneText(0), L"Ready");  // no rule: unchanged
  EXPECT_EQ(bar.GetPaneText(1), L"Selected: 3");
  target.selected = 0;
  bar.OnUpdateCmdUI(&target);
  EXPECT_EQ(bar.GetPaneText(1), L"Selected: 0");

  QFont font(QStringLiteral("DejaVu Sans"), 10);
  bar.SetFont(font);
  EXPECT_EQ(bar.GetWidget()->findChildren<QLabel*>().value(1)->font().pointSize(), 10);
  // A child widget counts as visible only once its window is shown.
  main.show();
  EXPECT_TRUE(bar.IsWindowVisible());
  bar.ShowWindow(FALSE);
  EXPECT_FALSE(bar.IsWindowVisible());
}

}  // namespace
