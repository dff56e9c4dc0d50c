#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>

#include "platform/registry/WinReg.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/core/MessageBox.h"
#include "viewer/app/SellanApp.h"
#include "viewer/app/StartupDocument.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/shell/MainFrame.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/shell/ThemeResources.h"

namespace {

namespace fs = std::filesystem;

// Records the hints the document's views get.
class SellanFrameHintView : public CView {
 public:
  void OnUpdate(CView*, LPARAM lHint, CObject*) override { hints.push_back(lHint); }
  std::vector<LPARAM> hints;
};

// The real program's folder and the template's own classes: the main frame, the layout tab view
// and the stand-in document.
class SellanAppMainFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    orvtest::QtApp();
    orvtest::SetRegistryString(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings", L"strTempFolder",
                               plat::FromUtf8((m_dir / "temp").string()));
    orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Debug", L"bDisableMemorySizeChecking",
                              1);
  }
  orvtest::ScopedRegistry m_registry;
  fs::path m_dir = orvtest::MakeTempDir("sellanframe");
};

TEST_F(SellanAppMainFrame, TemplateMakesTheMainFrameWithTheHistogramStateOfTheRegistry) {
  for (const DWORD stored : {0u, 1u}) {
    orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\GUIState", L"iHistogramVisible", stored);
    plat::ui::MessageBoxRecorder boxes;
    boxes.Answer(IDOK);  // the caution
    CSellanApp app(plat::FromUtf8((fs::path(ORVELLA_BIN_DIR) / "Voxa").string()), {});
    ASSERT_TRUE(app.InitInstance());
    auto* pFrame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    ASSERT_NE(pFrame, nullptr);
    EXPECT_NE(dynamic_cast<CMainTabView*>(pFrame->GetActiveView()), nullptr);
    EXPECT_EQ(pFrame->IsHistogramVisible(), stored == 1) << stored;
    EXPECT_TRUE(pFrame->IsWindowVisible());
    // The theme shipped beside the program is loaded by the frame and freed at exit.
    EXPECT_TRUE(IsThemeLoaded());
    app.ExitInstance();
    EXPECT_FALSE(IsThemeLoaded());
  }
}

TEST_F(SellanAppMainFrame, StandInLoadAnnouncesItsProgressSoTheLayoutTabsAppear) {
  plat::ui::MessageBoxRecorder boxes;
  boxes.Answer(IDOK);
  CSellanApp app(plat::FromUtf8((fs::path(ORVELLA_BIN_DIR) / "Voxa").string()), {});
  ASSERT_TRUE(app.InitInstance());
  auto* pFrame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
  ASSERT_NE(pFrame, nullptr);
  auto* pTabView = dynamic_cast<CMainTabView*>(pFrame->GetActiveView());
  auto* pDoc = dynamic_cast<CPlainViewerDoc*>(pFrame->GetActiveDocument());
  ASSERT_NE(pTabView, nullptr);
  ASSERT_NE(pDoc, nullptr);
  CXTPTabControl& tabs = pTabView->GetTabControl();
  ASSERT_GT(tabs.GetItemCount(), 0);
  for (int i = 0; i < tabs.GetItemCount(); ++i) EXPECT_FALSE(tabs.GetItem(i)->IsVisible()) << i;

  ASSERT_TRUE(pDoc->LoadData(plat::FromUtf8(m_dir.string()), L"V1", L"S1", L"", FALSE, 0.0, 0.0));
  QCoreApplication::processEvents();
  // All features on, no airway analysis ready: XYZ, SLNR and Dual-SLNR.
  int visible = 0;
  for (int i = 0; i < tabs.GetItemCount(); ++i) visible += tabs.GetItem(i)->IsVisible() ? 1 : 0;
  EXPECT_EQ(visible, 3);
  EXPECT_EQ(pTabView->GetCurrentLayout(), CMainTabView::LAYOUT_XYZ);

  // Histogram updates: deselection, then the image filters' views, every one or the visible ones.
  SellanFrameHintView recorder;
  pDoc->AddView(&recorder);
  using HistogramCase = std::pair<WPARAM, LPARAM>;
  for (const auto& [wParam, hint] : {HistogramCase{1, 0x40008000}, HistogramCase{0, 0x40018100}}) {
    recorder.hints.clear();
    EXPECT_EQ(pFrame->SendMessage(WMU_UPDATE_HISTOGRAM, wParam, 0), 1);
    EXPECT_EQ(recorder.hints, (std::vector<LPARAM>{0x2000, hint}));
  }
  pDoc->RemoveView(&recorder);

  // Closing through the frame shuts the stand-in host link down.
  pFrame->OnClose();
  EXPECT_TRUE(static_cast<CStandAloneHostLink*>(pDoc->GetHostLink())->m_bShutdown);
  app.ExitInstance();
}

TEST(SellanAppStandInDocument, SaveModifiedAsksOnlyWhenModifiedAndCancelRefuses) {
  orvtest::QtApp();
  const std::wstring question = L"Do you want to save the changes to the current data set?";
  struct Case {
    bool modified;
    int answer;  // 0: no box
    BOOL result;
    bool modifiedAfter;
  };
  for (const Case& c : {Case{false, 0, TRUE, false}, Case{true, IDCANCEL, FALSE, true}, Case{true, IDNO, TRUE, false},
                        Case{true, IDYES, TRUE, false}}) {
    plat::ui::MessageBoxRecorder boxes;
    if (c.answer) boxes.Expect(question, MB_ICONQUESTION, MB_YESNOCANCEL, c.answer);
    CPlainViewerDoc doc;
    doc.SetModifiedFlag(c.modified ? TRUE : FALSE);
    EXPECT_EQ(doc.SaveModified(), c.result) << c.answer;
    EXPECT_EQ(doc.IsModified() != FALSE, c.modifiedAfter) << c.answer;
    EXPECT_EQ(boxes.Boxes().size(), c.answer ? 1u : 0u);
    EXPECT_TRUE(boxes.Failures().empty()) << ::testing::PrintToString(boxes.Failures());
  }
}

}  // namespace
