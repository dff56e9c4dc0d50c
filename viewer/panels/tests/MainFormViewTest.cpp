// The main form view's buttons (scout image beside the program, states from the document and the
// main window) and the panel switcher's first update.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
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
  void SetUp() override {
    ctltest::App();
    app.m_pMainWnd = &mainWnd;
    root = orvtest::MakeTempDir("program");
    fs::create_directories(root / "bin/sub");
    CMainFormView::SetProgramFolderForTest(orvtest::W(root / "bin/sub"));
  }
  void TearDown() override { CMainFormView::SetProgramFolderForTest(L""); }
  bool Pressed(CButton& b) { return b.GetButton()->isChecked(); }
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
  int cursorsLeft[2] = {0, 0};
  for (const bool bImage : {true, false}) {
    if (bImage) {
      fs::create_directories(root / "ScoutImage");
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
  EXPECT_EQ(mainWnd.commands, (std::vector<UINT>{33029, 32775}));
  doc.RemoveView(&view);
}

// A wider or narrower view keeps every button's size and its distance to the top-right corner, in
// the main view and in the switcher (whose "Main" button took the hidden "Recon" button's place).
TEST_F(MainFormViewTest, ButtonsStayAnchoredTopRightWhenTheViewIsResized) {
  CSellanDoc doc;
  CMainFormView view;
  ASSERT_TRUE(view.Create(nullptr, CRect(0, 0, 400, 80), 1, true));
  doc.AddView(&view);
  view.OnInitialUpdate();
  CXTPShortcutBar bar;
  ASSERT_TRUE(bar.Create(nullptr, CRect(0, 0, 200, 400), 2, true));
  CPanelSwitcherView switcher;
  switcher.m_pShortcutBar = &bar;
  ASSERT_TRUE(switcher.Create(nullptr, CRect(0, 0, 400, 60), 3, true));
  doc.AddView(&switcher);
  switcher.OnInitialUpdate();
  view.GetWidget()->show();
  switcher.GetWidget()->show();
  std::vector<std::pair<QWidget*, QRect>> buttons;
  for (CButton* b : {&view.m_btnCursors, &view.m_btnHistogram, &view.m_btnScale, &view.m_btnMagnify, &view.m_btnScout})
    buttons.emplace_back(b->GetWidget(), b->GetWidget()->geometry());
  for (CButton& b : switcher.m_buttons) buttons.emplace_back(b.GetWidget(), b.GetWidget()->geometry());
  for (const int dx : {130, -70}) {
    SCOPED_TRACE(dx);
    view.MoveWindow(CRect(0, 0, 400 + dx, 95));
    switcher.MoveWindow(CRect(0, 0, 400 + dx, 75));
    for (const auto& [pWidget, before] : buttons) EXPECT_EQ(pWidget->geometry(), before.translated(dx, 0));
  }
  doc.RemoveView(&switcher);
  doc.RemoveView(&view);
}

TEST_F(MainFormViewTest, SwitcherHidesReconAndShowsTheSelectedCategory) {
  CSellanDoc doc;
  CXTPShortcutBar bar;
  ASSERT_TRUE(bar.Create(nullptr, CRect(0, 0, 200, 400), 2, true));
  CWnd mainPane, dataPane;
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
  EXPECT_FALSE(view.m_bFirstUpdate);
  view.m_buttons[2].Click();  // Data
  ASSERT_NE(bar.GetSelectedItem(), nullptr);
  EXPECT_EQ(bar.GetSelectedItem()->GetID(), 431);
  EXPECT_TRUE(view.m_buttons[2].GetButton()->isChecked()) << "the views were told";
  EXPECT_FALSE(view.m_buttons[0].GetButton()->isChecked());
  doc.RemoveView(&view);
}

}  // namespace main_form_view
