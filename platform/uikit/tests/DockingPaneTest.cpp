#include <gtest/gtest.h>

#include <QMainWindow>
#include <QTabBar>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "platform/testsupport/TestSupport.h"
#include "platform/uikit/DockingPaneManager.h"
#include "platform/uikit/tests/UikitTestApp.h"

namespace {

// The main frame's arrangement: four panes in one tab group at the bottom, one on the right.
struct DockAppFirst {
  DockAppFirst() { uikittest::App(); }
};

struct DockFrame : DockAppFirst {
  QMainWindow main;
  CXTPDockingPaneManager manager;
  std::vector<std::pair<WPARAM, UINT>> notes;

  DockFrame() {
    main.resize(900, 700);
    manager.InstallDockingPanes(&main);
    manager.SetNotifyHandler([this](WPARAM code, CXTPDockingPane* pane) -> LRESULT {
      notes.emplace_back(code, pane->GetID());
      return code == kDockingPaneShowWindow ? 1 : 0;
    });
    CXTPDockingPane* gray = manager.CreatePane(184, CRect(0, 0, 200, 200), xtpPaneDockBottom);
    for (UINT id : {582u, 583u, 600u}) {
      CXTPDockingPane* pane = manager.CreatePane(id, CRect(0, 0, 50, 50), xtpPaneDockBottom, gray);
      manager.AttachPane(pane, gray);
    }
    manager.CreatePane(445, CRect(0, 0, 50, 50), xtpPaneDockRight);
    for (const auto& pane : manager.GetPaneList()) pane->SetTitle(L"Pane " + std::to_wstring(pane->GetID()));
  }
  std::vector<UINT> NotesOf(WPARAM code) const {
    std::vector<UINT> ids;
    for (const auto& [c, id] : notes) {
      if (c == code) ids.push_back(id);
    }
    return ids;
  }
  void Show() {
    main.show();
    QApplication::processEvents();
  }
};

TEST(DockingPanes, PaneBehindATabCountsAsOpen) {
  DockFrame f;
  EXPECT_EQ(f.manager.CreatePane(184, CRect(0, 0, 1, 1), xtpPaneDockLeft), nullptr);  // id taken
  f.Show();
  CXTPDockingPane* gray = f.manager.FindPane(184);
  CXTPDockingPane* color = f.manager.FindPane(582);
  ASSERT_TRUE(gray && color);
  EXPECT_EQ(f.manager.GetTabGroup(color).size(), 4u);
  EXPECT_EQ(f.manager.GetTabGroup(f.manager.FindPane(445)).size(), 1u);
  // The neighbour's tab stays in front; the others are behind it, invisible to Qt but open.
  EXPECT_FALSE(f.manager.IsPaneClosed(582));
  EXPECT_FALSE(f.manager.IsPaneHidden(582));
  EXPECT_TRUE(gray->IsSelected());
  EXPECT_FALSE(color->IsSelected());
  // Showing the window announced only the panes that came into view.
  std::vector<UINT> shown = f.NotesOf(kDockingPaneShowWindow);
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<UINT>{184, 445}));

  // Bringing a pane forward announces it once, before it shows, so its content can be attached.
  f.notes.clear();
  CWnd* attachedBeforeShow = nullptr;
  f.manager.SetNotifyHandler([&](WPARAM code, CXTPDockingPane* pane) -> LRESULT {
    f.notes.emplace_back(code, pane->GetID());
    if (code == kDockingPaneShowWindow && pane->GetID() == 582 && !pane->GetChild()) {
      EXPECT_FALSE(pane->IsSelected());
      auto* view = new CWnd;  // owned by the site's widget tree through its widget only
      view->Create(pane->GetSite(), RECT{0, 0, 10, 10}, 1);
      pane->Attach(view);
      attachedBeforeShow = view;
    }
    return 0;
  });
  f.manager.ShowPane(582, FALSE);
  QApplication::processEvents();
  EXPECT_EQ(f.NotesOf(kDockingPaneShowWindow), (std::vector<UINT>{582}));
  EXPECT_TRUE(f.NotesOf(kDockingPaneStateChanged).empty());  // it was open already
  ASSERT_NE(attachedBeforeShow, nullptr);
  EXPECT_TRUE(attachedBeforeShow->GetWidget()->isVisible());
  EXPECT_TRUE(color->IsSelected());
  EXPECT_FALSE(gray->IsSelected());
  EXPECT_FALSE(f.manager.IsPaneClosed(184));  // now 184 is the one behind
  delete attachedBeforeShow;

  // A click on a tab brings its pane into view: it is announced too.
  f.notes.clear();
  QTabBar* tabs = nullptr;
  int presets = -1;
  for (QTabBar* bar : f.main.findChildren<QTabBar*>()) {
    for (int i = 0; i < bar->count(); ++i) {
      if (bar->tabText(i) == QStringLiteral("Pane 583")) {
        tabs = bar;
        presets = i;
      }
    }
  }
  ASSERT_NE(tabs, nullptr);
  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(presets).center());
  QApplication::processEvents();
  EXPECT_EQ(f.NotesOf(kDockingPaneShowWindow), (std::vector<UINT>{583}));
  EXPECT_TRUE(f.manager.FindPane(583)->IsSelected());
  EXPECT_FALSE(color->IsSelected());
  EXPECT_FALSE(f.manager.IsPaneClosed(582));
}

TEST(DockingPanes, ClosedAndHiddenStatesAreKeptByTheManager) {
  DockFrame f;
  f.Show();
  f.notes.clear();
  f.manager.HidePane(445);
  EXPECT_TRUE(f.manager.IsPaneHidden(445));
  EXPECT_FALSE(f.manager.IsPaneClosed(445));
  f.manager.ClosePane(600);
  EXPECT_TRUE(f.manager.IsPaneClosed(600));
  EXPECT_FALSE(f.manager.IsPaneHidden(600));
  // Closing the front pane of a group leaves the others open.
  f.manager.ClosePane(184);
  QApplication::processEvents();
  EXPECT_TRUE(f.manager.IsPaneClosed(184));
  EXPECT_FALSE(f.manager.IsPaneClosed(582));
  EXPECT_EQ(f.NotesOf(kDockingPaneStateChanged), (std::vector<UINT>{445, 600, 184}));
  // Closing again changes nothing; the user's close button closes.
  f.notes.clear();
  f.manager.ClosePane(184);
  EXPECT_TRUE(f.NotesOf(kDockingPaneStateChanged).empty());
  f.manager.ShowPane(445);
  f.manager.FindPane(445)->GetDockWidget()->close();
  EXPECT_TRUE(f.manager.IsPaneClosed(445));
  EXPECT_EQ(f.NotesOf(kDockingPaneStateChanged), (std::vector<UINT>{445, 445}));
  EXPECT_TRUE(f.manager.IsPaneClosed(9999));
  EXPECT_FALSE(f.manager.IsPaneHidden(9999));
}

TEST(DockingPanes, MinimumSizeHoldsAgainstAShrinkingDock) {
  DockFrame f;
  CXTPDockingPane* tools = f.manager.FindPane(445);
  tools->SetMinTrackSize(CSize(315, 315));
  f.Show();
  f.main.resizeDocks({tools->GetDockWidget()}, {20}, Qt::Horizontal);
  QApplication::processEvents();
  EXPECT_GE(tools->GetSite()->GetWidget()->width(), 315);
  EXPECT_GE(tools->GetSite()->GetWidget()->height(), 315);
}

TEST(DockingPanes, StateRoundTripsThroughTheRegistry) {
  const auto dir = orvtest::MakeTempDir("dockreg");
  orvtest::ScopedEnv env("HALVEX_REGISTRY_DIR", dir.string().c_str());
  const std::wstring key = L"SOFTWARE\\Halvex\\Orvella\\DockingPaneLayout";
  {
    DockFrame f;
    f.Show();
    f.manager.ShowPane(583, FALSE);   // front of the group
    f.manager.ClosePane(600);
    f.manager.HidePane(445);
    QApplication::processEvents();
    ASSERT_TRUE(f.manager.SaveState(key));
  }
  // A frame whose panes start apart and all open takes the saved arrangement.
  QMainWindow main;
  main.resize(900, 700);
  CXTPDockingPaneManager manager;
  manager.InstallDockingPanes(&main);
  for (UINT id : {184u, 582u, 583u, 600u, 445u}) manager.CreatePane(id, CRect(0, 0, 80, 80), xtpPaneDockLeft);
  EXPECT_FALSE(manager.LoadState(L"SOFTWARE\\Halvex\\Orvella\\NoSuchLayout"));
  ASSERT_TRUE(manager.LoadState(key));
  main.show();
  QApplication::processEvents();
  EXPECT_EQ(manager.GetTabGroup(manager.FindPane(184)).size(), 4u);
  EXPECT_EQ(main.dockWidgetArea(manager.FindPane(582)->GetDockWidget()), Qt::BottomDockWidgetArea);
  EXPECT_EQ(main.dockWidgetArea(manager.FindPane(445)->GetDockWidget()), Qt::RightDockWidgetArea);
  EXPECT_TRUE(manager.FindPane(583)->IsSelected());
  EXPECT_FALSE(manager.FindPane(184)->IsSelected());
  EXPECT_FALSE(manager.IsPaneClosed(184));
  EXPECT_TRUE(manager.IsPaneClosed(600));
  EXPECT_TRUE(manager.IsPaneHidden(445));
  EXPECT_FALSE(manager.FindPane(445)->GetDockWidget()->isVisible());
  // The closed pane comes back into its tab group.
  manager.ShowPane(600, FALSE);
  QApplication::processEvents();
  EXPECT_EQ(main.tabifiedDockWidgets(manager.FindPane(600)->GetDockWidget()).size(), 3);
  EXPECT_TRUE(manager.FindPane(600)->IsSelected());
}

}  // namespace
