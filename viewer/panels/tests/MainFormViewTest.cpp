// The main form view's buttons (scout image beside the program, states from the document and the
// main window) and the panel switcher's first update.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>
#include <fstream>

#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/widgets/WinApp.h"
#include "platform/uikit/ShortcutBar.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/panels/MainFormView.h"
#include "viewer/panels/controls/tests/ControlsTestApp.h"

namespace main_form_view {

namespace fs = std::filesystem;

// The main window: answers the view-state query with the histogram pane's state and records
// the commands it is sent.
struct MainWindow : CWnd {
  // Only the query with wParam 4 is answered here, 101 for shown and 100 for hidden. A command is
  // noted and still passed on to CWnd, and its whole wParam is kept, so a notification code in the
  // high word would show up in a comparison.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WMU_QUERY_VIEW_STATE && wParam == 4) return histogramShown ? 101 : 100;
    if (message == WM_COMMAND) commands.push_back(static_cast<UINT>(wParam));
    return CWnd::WindowProc(message, wParam, lParam);
  }
  bool histogramShown = false;
  std::vector<UINT> commands;
};

class MainFormViewTest : public ::testing::Test {
 protected:
  // The program folder is set two levels below root, while the scout images go into root itself,
  // so the lookup has to find them from bin/sub. The main window is registered with the app before
  // a test makes its views, because the buttons' states and commands go through it.
  void SetUp() override {
    ctltest::App();
    app.m_pMainWnd = &mainWnd;
    root = orvtest::MakeTempDir("program");
    fs::create_directories(root / "bin/sub");
    CMainFormView::SetProgramFolderForTest(orvtest::W(root / "bin/sub"));
  }
  // The folder is static state of the view class, so it is replaced here to keep this test's
  // temporary path from reaching the next test.
  void TearDown() override { CMainFormView::SetProgramFolderForTest(L""); }
  bool Pressed(CButton& b) { return b.GetButton()->isChecked(); }
  // The left edge in screen coordinates. Values from two views can be compared only because both
  // views are created at the same rectangle.
  int Left(CButton& b) {
    RECT r;
    b.GetWindowRect(&r);
    return r.left;
  }

  orvtest::ScopedRegistry registry;
  CWinApp app;
  MainWindow mainWnd;
  fs::path root;
};

TEST_F(MainFormViewTest, ScoutButtonOnlyWithAnImageAndTheOthersMoveRight) {
  // Index 0 holds the position with the scout image, index 1 the one without.
  int cursorsLeft[2] = {0, 0};
  for (const bool bImage : {true, false}) {
    if (bImage) {
      fs::create_directories(root / "ScoutImage");
      // b.bmp is written first, so expecting a.bmp below shows that the choice does not simply
      // follow the order of creation.
      std::ofstream(root / "ScoutImage/b.bmp") << "x";
      std::ofstream(root / "ScoutImage/a.bmp") << "x";
    } else {
      fs::remove_all(root / "ScoutImage");
    }
    CMainFormView::SetProgramFolderForTest(orvtest::W(root / "bin/sub"));
    CSellanDoc doc;
    CMainFormView view;
    ASSERT_TRUE(view.Create(nullptr, CRect(0, 0, 400, 80), 1, true));
    doc.AddView(&view);
    view.OnInitialUpdate();
    view.GetWidget()->show();
    EXPECT_EQ(view.m_btnScout.IsWindowVisible() != FALSE, bImage);
    if (bImage) {
      EXPECT_EQ(fs::path(orvtest::Narrow(CMainFormView::FindScoutImage())).filename(), "a.bmp");
    }
    cursorsLeft[bImage ? 0 : 1] = Left(view.m_btnCursors);
    // The view is detached while both objects still exist; it is declared after the document and
    // so is destroyed before it.
    doc.RemoveView(&view);
  }
  EXPECT_GT(cursorsLeft[1], cursorsLeft[0]) << "without the scout button the others move right";
}

TEST_F(MainFormViewTest, ButtonsFollowTheVolumeTheToolAndTheHistogramPane) {
  CSellanDoc doc;
  CMainFormView view;
  ASSERT_TRUE(view.Create(nullptr, CRect(0, 0, 400, 80), 1, true));
  doc.AddView(&view);
  view.OnInitialUpdate();
  for (CButton* b : {&view.m_btnCursors, &view.m_btnHistogram, &view.m_btnScale, &view.m_btnMagnify})
    EXPECT_FALSE(b->GetButton()->isEnabled()) << "no volume";
  // Writing these fields does not touch the buttons by itself. The update that follows makes the
  // view read the document again and ask the main window about the histogram pane. Tool mode 6
  // presses the magnify button, mode 1 releases it.
  doc.m_bVolumeLoaded = TRUE;
  doc.m_iToolMode = 6;
  mainWnd.histogramShown = true;
  doc.UpdateAllViews(nullptr, 0x8000, nullptr);
  EXPECT_TRUE(view.m_btnCursors.GetButton()->isEnabled());
  EXPECT_TRUE(Pressed(view.m_btnHistogram));
  EXPECT_TRUE(Pressed(view.m_btnMagnify));
  mainWnd.histogramShown = false;
  doc.m_iToolMode = 1;
  doc.UpdateAllViews(nullptr, 0x8000, nullptr);
  EXPECT_FALSE(Pressed(view.m_btnHistogram));
  EXPECT_FALSE(Pressed(view.m_btnMagnify));
  view.m_btnScale.Click();
  view.m_btnCursors.Click();
  // The whole list is compared in order, Scale before Cursors, so this also shows that the two
  // updates above sent no command of their own.
  EXPECT_EQ(mainWnd.commands, (std::vector<UINT>{33029, 32775}));
  doc.RemoveView(&view);
}

// The panels are made empty and sized by their pane afterwards, as the shortcut bar does: at every
// width the buttons keep their size and their template's right margin (7 dialog units in the main
// view, 5 in the switcher, whose "Main" button took the hidden "Recon" button's place).
TEST_F(MainFormViewTest, ButtonsStayAnchoredTopRightWhenTheViewIsResized) {
  CSellanDoc doc;
  CMainFormView view;
  ASSERT_TRUE(view.Create(nullptr, CRect(0, 0, 0, 0), 1, true));
  doc.AddView(&view);
  view.OnInitialUpdate();
  CXTPShortcutBar bar;
  ASSERT_TRUE(bar.Create(nullptr, CRect(0, 0, 200, 400), 2, true));
  CPanelSwitcherView switcher;
  // The switcher gets its bar before it is created and initialised, so the bar is known by the
  // time of its first update.
  switcher.m_pShortcutBar = &bar;
  ASSERT_TRUE(switcher.Create(nullptr, CRect(0, 0, 0, 0), 3, true));
  doc.AddView(&switcher);
  switcher.OnInitialUpdate();
  view.GetWidget()->show();
  switcher.GetWidget()->show();
  std::vector<CButton*> mainButtons = {&view.m_btnCursors, &view.m_btnHistogram, &view.m_btnScale,
                                       &view.m_btnMagnify, &view.m_btnScout};
  std::vector<CButton*> switchButtons;
  for (CButton& b : switcher.m_buttons) switchButtons.push_back(&b);
  // The gap between the rightmost button and the view's right edge. QRect::right() is the last
  // pixel inside, hence the + 1: a button at 200 with width 80 has right() 279 and ends at 280,
  // which leaves 20 in a view 300 wide.
  const auto rightMargin = [](const std::vector<CButton*>& buttons, int width) {
    int right = 0;
    for (const CButton* b : buttons) right = std::max(right, b->GetWidget()->geometry().right() + 1);
    return width - right;
  };
  std::vector<QRect> before;
  for (const int width : {300, 430, 260}) {
    SCOPED_TRACE(width);
    view.MoveWindow(CRect(0, 0, width, 95));
    switcher.MoveWindow(CRect(0, 0, width, 75));
    // The template's margin is in dialog units, which depend on the font, so it is converted to
    // pixels; one pixel is allowed for rounding.
    EXPECT_NEAR(rightMargin(mainButtons, width), view.MapDialogRect(0, 0, 7, 0).Width(), 1);
    EXPECT_NEAR(rightMargin(switchButtons, width), switcher.MapDialogRect(0, 0, 5, 0).Width(), 1);
    std::vector<QRect> now;
    for (const auto* list : {&mainButtons, &switchButtons})
      for (const CButton* b : *list) now.push_back(b->GetWidget()->geometry());
    // The layout at width 300 is the baseline. At 430 every button must have moved right by 130,
    // at 260 left by 40, with its height on the panel and its size unchanged.
    if (!before.empty()) {
      const int dx = width - 300;
      for (std::size_t i = 0; i < now.size(); ++i) EXPECT_EQ(now[i], before[i].translated(dx, 0)) << i;
    } else {
      before = now;
    }
  }
  doc.RemoveView(&switcher);
  doc.RemoveView(&view);
}

TEST_F(MainFormViewTest, SwitcherHidesReconAndShowsTheSelectedCategory) {
  CSellanDoc doc;
  CXTPShortcutBar bar;
  ASSERT_TRUE(bar.Create(nullptr, CRect(0, 0, 200, 400), 2, true));
  CWnd mainPane, dataPane;
  // The same id serves as the pane's window id and its item id in the bar, which is what the
  // selection is checked against below.
  for (auto [id, pWnd] : {std::pair{266u, &mainPane}, std::pair{431u, &dataPane}}) {
    ASSERT_TRUE(pWnd->Create(&bar, CRect(0, 0, 10, 10), id, true));
    bar.AddItem(id, pWnd);
  }
  CPanelSwitcherView view;
  view.m_pShortcutBar = &bar;
  ASSERT_TRUE(view.Create(nullptr, CRect(0, 0, 400, 60), 3, true));
  doc.AddView(&view);
  view.OnInitialUpdate();
  view.GetWidget()->show();
  EXPECT_FALSE(view.m_buttons[1].IsWindowVisible()) << "Recon hidden";
  // The initial update has used up the flag, so what the switcher does on its first update is over
  // before the click.
  EXPECT_FALSE(view.m_bFirstUpdate);
  // The click has to reach the bar, which selects item 431, and then come back to the switcher,
  // which checks this button and leaves the first one unchecked.
  view.m_buttons[2].Click();  // Data
  ASSERT_NE(bar.GetSelectedItem(), nullptr);
  EXPECT_EQ(bar.GetSelectedItem()->GetID(), 431);
  EXPECT_TRUE(view.m_buttons[2].GetButton()->isChecked()) << "the views were told";
  EXPECT_FALSE(view.m_buttons[0].GetButton()->isChecked());
  doc.RemoveView(&view);
}

}  // namespace main_form_view
