#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "foundation/SmartLog.h"
#include "platform/registry/WinReg.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/uikit/ResourceManager.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/app/SellanApp.h"
#include "viewer/app/tests/AcceptCaution.h"
#include "viewer/app/SellanSettings.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/hostlink/NexaInterface.h"
#include "viewer/histogram/Histogram.h"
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

// How long a load may take before the test gives up: the library's memory probes run many times
// slower under a sanitizer.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr std::chrono::minutes kLoadPatience{8};
#else
constexpr std::chrono::minutes kLoadPatience{2};
#endif

// Runs the user-interface thread's events until the condition holds (false after kLoadPatience).
bool PumpUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kLoadPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// A small demo task (40 x 36 x 30 voxels of 0.5 mm, without noise unless asked) in the folder.
demo::PhantomOptions MakeDemoTask(const fs::path& folder, double dNoise = 0) {
  demo::PhantomOptions options;
  options.nx = 40, options.ny = 36, options.nz = 30;
  options.voxel = 0.5;
  options.noise = dNoise;
  fs::create_directories(folder);
  demo::WriteDemoTask(plat::FromUtf8(folder.string()), options, false);
  return options;
}

// The real program's folder and the template's own classes: the main frame, the layout tab view
// and the viewer's document.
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

// The program started as the user starts it: the caution accepted, the main frame and its document
// made. `started` says whether start-up went through.
struct StartedViewer {
  explicit StartedViewer(const fs::path& program = fs::path(ORVELLA_BIN_DIR) / "Voxa")
      : app((apptest::AcceptCautionDialog(), plat::FromUtf8(program.string())), {}) {
    started = app.InitInstance() != FALSE;
    pFrame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    pDoc = pFrame ? dynamic_cast<CSellanDoc*>(pFrame->GetActiveDocument()) : nullptr;
  }
  plat::ui::MessageBoxRecorder boxes;
  CSellanApp app;
  bool started = false;
  CMainFrame* pFrame = nullptr;
  CSellanDoc* pDoc = nullptr;
};

TEST_F(SellanAppMainFrame, TemplateMakesTheMainFrameWithTheHistogramStateOfTheRegistry) {
  for (const DWORD stored : {0u, 1u}) {
    orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\GUIState", L"iHistogramVisible", stored);
    plat::ui::MessageBoxRecorder boxes;
    apptest::AcceptCautionDialog();  // the caution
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

TEST_F(SellanAppMainFrame, LoadOfATaskShowsTheLayoutTabsWhenItEnds) {
  StartedViewer viewer;
  ASSERT_TRUE(viewer.started);
  ASSERT_NE(viewer.pDoc, nullptr);
  auto& [boxes, app, started, pFrame, pDoc] = viewer;
  auto* pTabView = dynamic_cast<CMainTabView*>(pFrame->GetActiveView());
  ASSERT_NE(pTabView, nullptr);
  CXTPTabControl& tabs = pTabView->GetTabControl();
  ASSERT_GT(tabs.GetItemCount(), 0);
  const auto visibleTabs = [&] {
    int visible = 0;
    for (int i = 0; i < tabs.GetItemCount(); ++i) visible += tabs.GetItem(i)->IsVisible() ? 1 : 0;
    return visible;
  };
  EXPECT_EQ(visibleTabs(), 0);

  // A folder without a volume announces nothing.
  EXPECT_FALSE(pDoc->LoadData(plat::FromUtf8(m_dir.string()), L"", L"", L"", FALSE, 0.0, 0.0));
  QCoreApplication::processEvents();
  EXPECT_EQ(visibleTabs(), 0);

  // A task's load ends with its frequency table. All features on, no airway analysis ready:
  // XYZ, SLNR and Dual-SLNR.
  MakeDemoTask(m_dir / "task");
  ASSERT_TRUE(pDoc->LoadData(plat::FromUtf8((m_dir / "task").string()), L"", L"", L"", FALSE, 0.0, 0.0));
  ASSERT_TRUE(PumpUntil([&] { return visibleTabs() > 0; }));
  EXPECT_EQ(visibleTabs(), 3);
  EXPECT_EQ(pTabView->GetCurrentLayout(), CMainTabView::LAYOUT_XYZ);
  EXPECT_TRUE(pDoc->m_bVolumeLoaded);
  EXPECT_FALSE(pDoc->IsBusyEventSet());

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

  // The histogram updates changed the document: closing through the frame asks, and after No it
  // shuts the stand-alone host link down.
  EXPECT_TRUE(pDoc->IsModified());
  boxes.Expect(L"Do you want to save the changes to the current data set?", MB_ICONQUESTION, MB_YESNOCANCEL, IDNO);
  pFrame->OnClose();
  EXPECT_TRUE(boxes.Failures().empty()) << ::testing::PrintToString(boxes.Failures());
  EXPECT_TRUE(dynamic_cast<CNexaInterface&>(*pDoc->GetHostLink()).m_bShutdown);
  app.ExitInstance();
}

// The README run: the program starts in standard operation on the registry's data folder, the demo
// task, and the task is loaded once its engine events have come.
TEST_F(SellanAppMainFrame, StartsOnTheDemoTaskLoaded) {
  // With the demo's noise the grey levels spread, as the automatic window needs.
  const demo::PhantomOptions options = MakeDemoTask(m_dir / "task", demo::PhantomOptions().noise);
  orvtest::SetRegistryString(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\zrkd_v1.1\\General", L"strDataDirectory",
                             plat::FromUtf8((m_dir / "task").string()));
  orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvex\\Orvella\\Logs", L"strSystemLogPath",
                             plat::FromUtf8((m_dir / "logs" / "Orvella.log").string()));
  ResetViewerGlobals();
  StartedViewer viewer;
  ASSERT_TRUE(viewer.started);
  ASSERT_NE(viewer.pDoc, nullptr);
  auto& [boxes, app, started, pFrame, pDoc] = viewer;
  // The load ends with the engine's frequency table.
  ASSERT_TRUE(PumpUntil(
      [&] { return pDoc->m_bVolumeLoaded && VolumeHistogram().IsValid() && !pDoc->IsBusyEventSet(); }));
  EXPECT_FALSE(pDoc->m_bBusy);
  EXPECT_FALSE(pDoc->IsModified());
  EXPECT_EQ(pDoc->m_szVolumeFolder, plat::FromUtf8((m_dir / "task").string()));
  EXPECT_TRUE(boxes.Boxes().empty());  // the caution is a dialog of its own

  // The published description is the one of the engine's load event: the task's voxels, unbinned.
  const CVolumeInfo& volume = ViewerGlobals().volume;
  EXPECT_EQ((std::vector<double>{volume.m_dXLen, volume.m_dYLen, volume.m_dZLen}),
            (std::vector<double>{double(options.nx), double(options.ny), double(options.nz)}));
  EXPECT_EQ((std::vector<double>{volume.m_dVoxelSizeX, volume.m_dVoxelSizeY, volume.m_dVoxelSizeZ}),
            (std::vector<double>(3, options.voxel)));
  EXPECT_EQ(volume.m_iBinning, 1);
  EXPECT_DOUBLE_EQ(ViewerGlobals().dVoxelsPerMM, 1.0 / options.voxel);
  EXPECT_DOUBLE_EQ(ViewerGlobals().dLargestExtentMM, options.nx * options.voxel);

  // The log holds the load's road, in order.
  const std::string log = orvtest::ReadFile(orvtest::Narrow(CSmartLog_::GetFilePath(app.m_iLogChannel)));
  std::size_t at = 0;
  for (const char* line : {"CSellanDoc::LoadData(", "CSellanDoc::LoadVolume(", "CSellanDoc::OnVolumeLoaded(",
                           "CSellanDoc::LoadDataSet()", "CSellanDoc::AutoAdjustContrast()",
                           "CSellanDoc::OnHistogramLoaded("}) {
    at = log.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << log;
  }

  // The histogram covers the task's levels, and the slices' window is the engine's automatic one:
  // its centre on the middle grey, its width over the grey range.
  const CHistogram& histogram = VolumeHistogram();
  EXPECT_GT(histogram.sMaxLevel, 0);
  EXPECT_GT(histogram.GetCounts().XLen(), 2);
  double dCenter = 0, dWidth = 0;
  ASSERT_TRUE(pDoc->GetDocumentEngine()->GetAutoGrayScaleAdjustmentParams(dCenter, dWidth));
  const CDensityConversion& window = pDoc->GetCurrentDensityConversion();
  EXPECT_EQ(window.iDataLevel, static_cast<int>(dCenter));
  EXPECT_EQ(window.iGrayLevel, 127);
  EXPECT_DOUBLE_EQ(window.fSlope, 255 / dWidth);
  EXPECT_NE(window.fSlope, DefaultRenderConversion().fSlope);
  app.ExitInstance();
  ResetViewerGlobals();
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
  StartedViewer viewer;
  ASSERT_TRUE(viewer.started);
  ASSERT_NE(viewer.pDoc, nullptr);
  auto& [boxes, app, started, pFrame, pDoc] = viewer;
  const fs::path task = m_dir / "task 1";
  fs::create_directories(task);
  std::ofstream(m_dir / "note.txt") << "x";

  // A plain file is taken by the frame but opens nothing.
  EXPECT_TRUE(DropPaths(pFrame->GetWidget(), {m_dir / "note.txt"}));
  EXPECT_EQ(pDoc->m_szVolumeFolder, L"");

  // With changes the document asks first; Cancel keeps what is shown.
  const std::wstring question = L"Do you want to save the changes to the current data set?";
  pDoc->SetModifiedFlag(TRUE);
  boxes.Expect(question, MB_ICONQUESTION, MB_YESNOCANCEL, IDCANCEL);
  EXPECT_TRUE(DropPaths(pFrame->GetWidget(), {task}));
  EXPECT_EQ(pDoc->m_szVolumeFolder, L"");
  boxes.Expect(question, MB_ICONQUESTION, MB_YESNOCANCEL, IDNO);
  EXPECT_TRUE(DropPaths(pFrame->GetWidget(), {task}));
  EXPECT_EQ(pDoc->m_szVolumeFolder, plat::FromUtf8(task.string()));
  EXPECT_EQ(pDoc->m_szVolumeID, L"");
  EXPECT_FALSE(pDoc->m_bVolumeLoaded);  // the folder holds no volume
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
  StartedViewer viewer;
  ASSERT_TRUE(viewer.started);
  ASSERT_NE(viewer.pDoc, nullptr);
  auto& [boxes, app, started, pFrame, pDoc] = viewer;
  auto* pHost = dynamic_cast<CNexaInterface*>(pDoc->GetHostLink());
  ASSERT_NE(pHost, nullptr);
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
  apptest::AcceptCautionDialog();  // the caution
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

// Without a data set Yes has nowhere to save: the changes stay and the caller does not go on.
TEST(SellanAppDocument, SaveModifiedAsksOnlyWhenModifiedAndOnlyNoGoesOnWithChanges) {
  orvtest::QtApp();
  orvtest::ScopedRegistry registry;
  const std::wstring question = L"Do you want to save the changes to the current data set?";
  struct Case {
    bool modified;
    int answer;  // 0: no box
    BOOL result;
    bool modifiedAfter;
  };
  for (const Case& c : {Case{false, 0, TRUE, false}, Case{true, IDCANCEL, FALSE, true}, Case{true, IDNO, TRUE, false},
                        Case{true, IDYES, FALSE, true}}) {
    plat::ui::MessageBoxRecorder boxes;
    if (c.answer) boxes.Expect(question, MB_ICONQUESTION, MB_YESNOCANCEL, c.answer);
    CSellanDoc doc;
    doc.SetModifiedFlag(c.modified ? TRUE : FALSE);
    EXPECT_EQ(doc.SaveModified(), c.result) << c.answer;
    EXPECT_EQ(doc.IsModified() != FALSE, c.modifiedAfter) << c.answer;
    EXPECT_EQ(boxes.Boxes().size(), c.answer ? 1u : 0u);
    EXPECT_TRUE(boxes.Failures().empty()) << ::testing::PrintToString(boxes.Failures());
    EXPECT_FALSE(fs::exists("DVStatus.xml")) << "a state file in the working folder";
  }
}

}  // namespace
