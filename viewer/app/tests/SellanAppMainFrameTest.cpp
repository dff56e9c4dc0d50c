#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "platform/registry/WinReg.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/uikit/ResourceManager.h"
#include "viewer/app/SellanApp.h"
#include "viewer/app/SellanSettings.h"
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

// Drops a list of local paths on the frame's window as the desktop does.
bool DropPaths(QWidget* pWidget, const std::vector<fs::path>& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const fs::path& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path.string()));
  data.setUrls(urls);
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(pWidget, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(pWidget, &drop);
  return drop.isAccepted();
}

TEST_F(SellanAppMainFrame, DroppedTaskFolderLoadsAfterTheDocumentAgreedToSave) {
  plat::ui::MessageBoxRecorder boxes;
  boxes.Answer(IDOK);
  CSellanApp app(plat::FromUtf8((fs::path(ORVELLA_BIN_DIR) / "Voxa").string()), {});
  ASSERT_TRUE(app.InitInstance());
  auto* pFrame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
  ASSERT_NE(pFrame, nullptr);
  auto* pDoc = dynamic_cast<CPlainViewerDoc*>(pFrame->GetActiveDocument());
  ASSERT_NE(pDoc, nullptr);
  const fs::path task = m_dir / "task 1";
  fs::create_directories(task);
  std::ofstream(m_dir / "note.txt") << "x";

  // A plain file is taken by the frame but opens nothing.
  EXPECT_TRUE(DropPaths(pFrame->GetWidget(), {m_dir / "note.txt"}));
  EXPECT_EQ(pDoc->m_strVolumeFolder, L"");

  // With changes the document asks first; Cancel keeps what is shown.
  const std::wstring question = L"Do you want to save the changes to the current data set?";
  pDoc->SetModifiedFlag(TRUE);
  boxes.Expect(question, MB_ICONQUESTION, MB_YESNOCANCEL, IDCANCEL);
  EXPECT_TRUE(DropPaths(pFrame->GetWidget(), {task}));
  EXPECT_EQ(pDoc->m_strVolumeFolder, L"");
  boxes.Expect(question, MB_ICONQUESTION, MB_YESNOCANCEL, IDNO);
  EXPECT_TRUE(DropPaths(pFrame->GetWidget(), {task}));
  EXPECT_EQ(pDoc->m_strVolumeFolder, plat::FromUtf8(task.string()));
  EXPECT_EQ(pDoc->m_strVolumeID, L"");
  EXPECT_EQ(pDoc->m_strStatusID, L"");
  EXPECT_TRUE(boxes.Failures().empty()) << ::testing::PrintToString(boxes.Failures());
  // Something that is not a local file is not taken.
  QMimeData text;
  text.setText(QStringLiteral("hello"));
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(pFrame->GetWidget(), &enter);
  EXPECT_FALSE(enter.isAccepted());
  app.ExitInstance();
}

TEST_F(SellanAppMainFrame, EndingTheDesktopSessionClosesAsTheWindowDoesUnlessTheDocumentRefuses) {
  plat::ui::MessageBoxRecorder boxes;
  boxes.Answer(IDOK);
  CSellanApp app(plat::FromUtf8((fs::path(ORVELLA_BIN_DIR) / "Voxa").string()), {});
  ASSERT_TRUE(app.InitInstance());
  auto* pFrame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
  auto* pDoc = dynamic_cast<CPlainViewerDoc*>(pFrame->GetActiveDocument());
  ASSERT_NE(pDoc, nullptr);
  auto* pHost = static_cast<CStandAloneHostLink*>(pDoc->GetHostLink());
  const std::wstring question = L"Do you want to save the changes to the current data set?";
  pDoc->SetModifiedFlag(TRUE);
  boxes.Expect(question, MB_ICONQUESTION, MB_YESNOCANCEL, IDCANCEL);
  EXPECT_FALSE(app.OnDesktopSessionEnding());
  EXPECT_FALSE(pHost->m_bShutdown);
  EXPECT_TRUE(pFrame->IsWindowVisible());
  boxes.Expect(question, MB_ICONQUESTION, MB_YESNOCANCEL, IDNO);
  EXPECT_TRUE(app.OnDesktopSessionEnding());
  EXPECT_TRUE(pHost->m_bShutdown);
  EXPECT_TRUE(boxes.Failures().empty()) << ::testing::PrintToString(boxes.Failures());
  app.ExitInstance();
}

// Start-up hands the frame the settings read once, the filter library's presence and the kit's
// language texts, and measures the magnifier on the real screen.
TEST_F(SellanAppMainFrame, StartupHandsOverSettingsKitLanguageAndScreen) {
  const fs::path program = m_dir / "prog" / "Voxa";
  fs::create_directories(program.parent_path());
  fs::copy_file(fs::path(ORVELLA_BIN_DIR) / "Voxa", program);
  fs::copy_file(fs::path(ORVELLA_BIN_DIR) / "libRavoE.so", program.parent_path() / "libRavoE.so");
  std::ofstream(program.parent_path() / "ToolkitPro.ResourceEn.res") << "[Strings]\n9169=Every Command\n";
  CSellanSettings::SetScreenHeightSource(nullptr);
  plat::ui::MessageBoxRecorder boxes;
  boxes.Answer(IDOK);
  CSellanApp app(plat::FromUtf8(program.string()), {});
  ASSERT_TRUE(app.InitInstance());
  EXPECT_EQ(XTPResourceManager()->LoadString(XTP_IDS_ALLCOMMANDS), L"Every Command");
  EXPECT_EQ(XTPResourceManager()->LoadString(XTP_IDS_NEWMENU), L"New Menu");
  const MainFrameProgramContext& context = CMainFrame::GetProgramContext();
  ASSERT_NE(context.pFilterLibrary, nullptr);
  EXPECT_FALSE(context.bAllowChangeRootFolder);
  EXPECT_EQ(context.iMaxCustomMenuItems, 15);
  const int height = QGuiApplication::primaryScreen()->geometry().height();
  ASSERT_GT(height, 0);
  EXPECT_EQ(CSellanSettings::GetScreenHeight(), height);
  CSellanSettings settings;
  settings.LoadRegistrySettings();
  EXPECT_EQ(settings.m_iMagnifyRadius, static_cast<int>(height / 6.25));
  app.ExitInstance();
  EXPECT_EQ(XTPResourceManager()->LoadString(XTP_IDS_ALLCOMMANDS), L"All Commands");
  CSellanSettings::SetScreenHeightSource(nullptr);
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
