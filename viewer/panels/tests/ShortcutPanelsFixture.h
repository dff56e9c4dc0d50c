// The shortcut panels' test setting: the viewer's document with a main tab view whose pages are
// plain recording windows (so the layout tab is the real one), a main window that records the
// commands and registered messages it is sent (answering the view-state query from a table), and
// the panels attached to the document as the main frame attaches them.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "platform/testsupport/RegistryValues.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/core/FeatureSet.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/panels/controls/tests/ControlsTestApp.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/shell/ShellServices.h"
#include "viewer/shell/tests/ShellTestViews.h"

namespace panelstest {

// A layout page that records the partial-slice messages; it reports a cube open while told so.
class RecordingPage : public shelltest::CTestView {
 public:
  using CTestView::CTestView;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WMU_OPEN_PARTIAL_SLICE_CUBE || message == WMU_CLOSE_PARTIAL_SLICE_CUBE) {
      messages.push_back({message, lParam});
      return 1;
    }
    if (message == WMU_QUERY_IS_PARTIAL_SLICE) return cubeOpen ? static_cast<LRESULT>(WMU_OPEN_PARTIAL_SLICE_CUBE) : 0;
    return CTestView::WindowProc(message, wParam, lParam);
  }
  struct Message {
    UINT id;
    LPARAM lParam;
  };
  std::vector<Message> messages;
  bool cubeOpen = false;
};

class PageFactory : public IViewFactory {
 public:
  CWnd* CreateView(const std::string& className) override {
    auto* p = new RecordingPage(className);
    pages[className] = p;
    return p;
  }
  std::map<std::string, RecordingPage*> pages;
};

// The application's main window: records WM_COMMAND and answers the view-state query.
class MainWindow : public CWnd {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WMU_QUERY_VIEW_STATE) return shown.count(static_cast<int>(wParam)) ? 101 : 100;
    if (message == WM_COMMAND) {
      commands.push_back(static_cast<UINT>(wParam & 0xFFFF));
      if (pRouteTo) pRouteTo->OnCmdMsg(static_cast<UINT>(wParam & 0xFFFF), CN_COMMAND, nullptr);
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
  std::vector<UINT> commands;
  std::map<int, bool> shown;
  CCmdTarget* pRouteTo = nullptr;  // where commands go on (the document), or nowhere
};

class PanelsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ctltest::App();
    SetEnabledFeatures(FEATURE_ALL);
    app.m_pMainWnd = &mainWnd;
    ASSERT_TRUE(mainWnd.Create(nullptr, RECT{0, 0, 900, 700}, 0, true));
    CMainTabView::SetPageFactory(&factory);
    doc.AddView(&tabView);
    ASSERT_TRUE(tabView.Create(&mainWnd, RECT{0, 0, 600, 600}, 0xE900));
    tabView.OnInitialUpdate();
  }
  void TearDown() override {
    for (const auto& p : attached) doc.RemoveView(p.get());
    attached.clear();
    doc.RemoveView(&tabView);
    CMainTabView::SetPageFactory(nullptr);
    SetEnabledFeatures(FEATURE_ALL);
    app.m_pMainWnd = nullptr;
  }
  // The panel as a shown child of the main window, joined to the document with its first update.
  template <class View>
  View& Attach(int cx = 360, int cy = 160) {
    auto* pView = new View;
    attached.emplace_back(pView);
    EXPECT_TRUE(pView->Create(&mainWnd, RECT{0, 0, cx, cy}, 59659, true));
    doc.AddView(pView);
    pView->OnInitialUpdate();
    pView->GetWidget()->show();
    return *pView;
  }
  // A loaded volume in the layout (0 XYZ, 1 SLNR, 2 TMJ, 3 airway).
  void Loaded(int nLayout) {
    doc.m_bVolumeLoaded = TRUE;
    tabView.ShowLayout(nLayout);
    doc.UpdateAllViews(nullptr, 0x10004000, nullptr);
  }

  orvtest::ScopedRegistry registry;
  CWinApp app;
  MainWindow mainWnd;
  PageFactory factory;
  CSellanDoc doc;
  CMainTabView tabView;
  std::vector<std::unique_ptr<CView>> attached;
};

}  // namespace panelstest
