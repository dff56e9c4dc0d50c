// The program as Voxa starts it makes the pages of its layout tabs and the views of its panes from
// the class list: each is an object of the listed class of the name it is made by, and the log holds
// no class that could not be made.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <string>
#include <vector>

#include "foundation/SmartLog.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "platform/ui/core/RuntimeClass.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/shell/MainFrame.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/shell/ShortcutPaneMain.h"
#include "viewer/shell/ThemeResources.h"

namespace program_view_classes {

class ProgramViewClasses : public apptest::ProgramTest {
 protected:
  ProgramViewClasses() : ProgramTest("viewclasses") {}
  void SetUp() override { UseFolder({.pTask = &m_options, .bSystemLog = true}); }
  demo::PhantomOptions m_options = [] {
    demo::PhantomOptions options;
    options.nx = 40, options.ny = 36, options.nz = 30, options.voxel = 0.5, options.noise = 0;
    return options;
  }();
};

// The class name of a window when the class list holds its class under that name; "" otherwise.
std::string ListedClassName(const CWnd* pWnd) {
  if (!pWnd) return "";
  const CRuntimeClass* pClass = pWnd->GetRuntimeClass();
  return CRuntimeClass::FromName(pClass->m_lpszClassName) == pClass ? pClass->m_lpszClassName : "";
}

TEST_F(ProgramViewClasses, TabPagesAndPaneViewsAreTheClassListsClassesOfTheirNames) {
  ASSERT_TRUE(Start());
  auto* pTabs = dynamic_cast<CMainTabView*>(Frame().GetActiveView());
  ASSERT_NE(pTabs, nullptr);
  // The tab pages, in layout order.
  std::vector<std::string> pages;
  for (int i = 0; i < pTabs->GetTabControl().GetItemCount(); ++i)
    pages.push_back(ListedClassName(pTabs->GetTabControl().GetItem(i)->GetHandle()));
  EXPECT_EQ(pages, (std::vector<std::string>{"CXYZView", "CSellanFrame", "CTMJFrame", "CAirwayFrame"}));

  // The docking panes' views, made when each pane first shows.
  struct Pane {
    UINT nID;
    const char* pszClass;
  };
  for (const Pane& pane : {Pane{ID_PANE_HISTOGRAM_GRAY, "CHistogramGrayView"},
                           Pane{ID_PANE_HISTOGRAM_COLOR, "CHistogramColorView"},
                           Pane{ID_PANE_HISTOGRAM_PRESETS, "CFilterPresetsView"},
                           Pane{ID_PANE_IMAGE_PROFILE, "CImageProfileView"}}) {
    Frame().GetDockingPaneManager()->ShowPane(pane.nID);
    QCoreApplication::processEvents();
    EXPECT_EQ(ListedClassName(Frame().GetPaneView(pane.nID)), pane.pszClass) << pane.nID;
  }

  // The shortcut bar's categories, each view in the order its pane made it.
  const MainFrameProgramContext& program = CMainFrame::GetProgramContext();
  const bool bFilters = program.pFilterLibrary && program.pFilterLibrary->IsFilterLibraryAvailable();
  std::vector<std::string> main = {"CAnnotationToolsView", "CSLNRLayoutView", "CXYZLayoutView",
                                   "CAnnotationReportView", "CMainFormView",  "CFileView", "COverlayView"};
  if (bFilters) main.push_back("CFiltersView");
  struct Category {
    int nID;
    std::vector<std::string> views;
  };
  const Category categories[] = {{ID_CATEGORY_MAIN, main},
                                 {ID_CATEGORY_SETTINGS, {"CRavoSettingsView", "CApplicationSettingsView"}},
                                 {ID_CATEGORY_DATA, {"CDataView", "CInformationView"}}};
  for (const Category& category : categories) {
    SCOPED_TRACE(category.nID);
    CXTPShortcutBarItem* pItem = Bar().FindItem(category.nID);
    ASSERT_NE(pItem, nullptr);
    auto* pPane = dynamic_cast<CQVXKShortcutBarPane*>(pItem->GetClientWindow());
    ASSERT_NE(pPane, nullptr);
    std::vector<std::string> expected = category.views;
    if (IsThemeLoaded()) expected.insert(expected.begin(), "CPanelSwitcherView");
    std::vector<std::string> views;
    for (const auto& pView : pPane->GetPaneViews()) views.push_back(ListedClassName(pView.get()));
    EXPECT_EQ(views, expected);
  }

  const std::string log =
      orvtest::ReadFile(plat::ToUtf8(CSmartLog_::GetFilePath(m_pVoxa->app.m_iLogChannel)));
  EXPECT_FALSE(log.empty());
  EXPECT_EQ(log.find("is not a view class of the class list"), std::string::npos);
}

}  // namespace program_view_classes
