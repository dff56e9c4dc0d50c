// The program started as Voxa starts on the demo task, its document's link opened to the Python
// host (viewer/hostlink/tests/host/kwel_host.py, "program"): the host's feature message reaches the
// document and the frame's DICOM commands, the composites saved from the XYZ and airway layouts
// reach the host with their type text, the host watches the busy event by name while its load runs and asks whether
// printing is possible, and a frame with a length that is not a number ends the link unanswered;
// saves reach the host with each tab's thumbnail, and a calibration changed in the measurement
// window reaches it as SaveV2HuCoefficients; data sets picked by the user keep the host's CT task,
// and the host's own X window holds the main frame.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTreeWidget>
#include <QWindow>
#include <QLineEdit>
#include <QTimer>
#include <QTest>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/ChildProcess.h"
#include "platform/testsupport/QtTestApp.h"
#include "viewer/hostlink/tests/HostScriptChild.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/core/MessageBox.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/airway/AirwayFrame.h"
#include "viewer/app/SellanApp.h"
#include "viewer/app/tests/AcceptCaution.h"
#include "viewer/app/tests/MenusByHand.h"
#include "viewer/app/tests/Pictures.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/app/tests/SettingsByHand.h"
#include "viewer/core/FeatureSet.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/document/SellanDocFiles.h"
#include "viewer/histogram/Histogram.h"
#include "viewer/hostlink/NexaInterface.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/panels/ApplicationSettingsView.h"
#include "viewer/panels/DataView.h"
#include "viewer/panels/HistogramGrayView.h"
#include "viewer/panels/InformationView.h"
#include "viewer/shell/MainFrame.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/slices/AxialBitmapWnd.h"
#include "viewer/slices/AxialView.h"
#include "viewer/slices/MeasurementFrameWnd.h"
#include "viewer/slices/MeasurementView.h"
#include "viewer/slices/PosBitmapWnd.h"
#include "viewer/xyz/XYZView.h"

namespace {

namespace fs = std::filesystem;

const std::string kHpHostScript =
    (fs::path(ORVELLA_TEST_DATA) / ".." / ".." / ".." / "hostlink" / "tests" / "host" / "kwel_host.py")
        .lexically_normal()
        .string();

// Runs the user-interface thread's events until the condition holds; false after two minutes.
bool HpPumpUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 120000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The host script, its lines waited for up to 240 s.
class CHostScript : public orvtest::CHostScriptChild {
 public:
  explicit CHostScript(const std::vector<std::string>& arguments) : CHostScriptChild(kHpHostScript, arguments, 240000) {}
};

// Whether the command is enabled by its update rule, asked through the frame's routing; none when
// no rule answered.
std::optional<bool> HpEnabled(CMainFrame& frame, UINT nID) {
  CCmdUI state(nID);
  state.DoUpdate(&frame, TRUE);
  return state.m_enabled;
}

// A folder only its user may enter, as a runtime folder must be.
void MakeOwnFolder(const fs::path& folder) {
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all);
}

// The test's own registry, folder and runtime folder (the busy event and the lock files are this
// run's), with the task made from the phantom as the data directory.
struct CHostLinkFolder {
  CHostLinkFolder(const char* pszName, const demo::PhantomOptions& options, bool bViewingState)
      : dir(orvtest::MakeTempDir(pszName)), runtime("XDG_RUNTIME_DIR", (dir / "runtime").c_str()) {
    MakeOwnFolder(dir / "runtime");
    apptest::UseProgramFolder(dir, {.pTask = &options, .bViewingState = bViewingState});
    ResetViewerGlobals();
  }
  orvtest::ScopedRegistry registry;
  fs::path dir;
  orvtest::ScopedEnv runtime;
};

// A small noiseless phantom at 1-mm voxels.
demo::PhantomOptions SmallPhantom() {
  demo::PhantomOptions options;
  options.nx = 100, options.ny = 100, options.nz = 75, options.voxel = 1.0, options.noise = 0;
  return options;
}

// The program, its message boxes recorded, and its windows once started.
struct CLinkedProgram {
  CLinkedProgram() : app(plat::FromUtf8((fs::path(ORVELLA_BIN_DIR) / "Voxa").string()), {}) {}
  plat::ui::MessageBoxRecorder boxes;
  CSellanApp app;
  CMainFrame* pFrame = nullptr;
  CSellanDoc* pDoc = nullptr;
  CNexaInterface* pNexa = nullptr;
};

// The program started as the user starts it on the folder's task, its volume loaded, and the
// document's link opened to the host script as the program opens it with both switches (the ports
// from the script's first line, "PORTS <event port> <object port>").
void StartLinkedProgram(CHostScript& host, CLinkedProgram& program) {
  const std::string ports = host.NextLine();
  int iEventPort = 0, iObjectPort = 0;
  const char* pEnd = ports.data() + ports.size();
  const auto first = std::from_chars(ports.data() + std::min<std::size_t>(6, ports.size()), pEnd, iEventPort);
  std::from_chars(std::min(first.ptr + 1, pEnd), pEnd, iObjectPort);
  ASSERT_EQ(ports.rfind("PORTS ", 0), 0u) << host.Output();
  apptest::AcceptCautionDialog();
  ASSERT_TRUE(program.app.InitInstance());
  program.pFrame = dynamic_cast<CMainFrame*>(program.app.m_pMainWnd);
  ASSERT_NE(program.pFrame, nullptr);
  program.pDoc = dynamic_cast<CSellanDoc*>(program.pFrame->GetActiveDocument());
  ASSERT_NE(program.pDoc, nullptr);
  CSellanDoc* pLoaded = program.pDoc;
  ASSERT_TRUE(HpPumpUntil([&] { return apptest::Loaded(*pLoaded); }));
  auto pLink = std::make_unique<CNexaInterface>(
      program.pDoc, std::vector<std::wstring>{L"Voxa", L"-ObjectPort:" + std::to_wstring(iObjectPort),
                                      L"-UserPort:" + std::to_wstring(iEventPort)});
  program.pNexa = pLink.get();
  program.pDoc->SetHostLink(std::move(pLink));
  ASSERT_TRUE(program.pNexa->InitializeKwelInterface(program.pDoc));
}

TEST(HostLinkProgram, TheHostsFeaturesBusyEventPrintQueryAndImageTypesReachTheProgram) {
  ORVTEST_REQUIRE_PYTHON("ctypes, mmap, struct, socket");
  orvtest::QtApp();
  demo::PhantomOptions options;
  // Large enough for the airway analysis (98 mm across, 72 mm high).
  options.nx = 200, options.ny = 200, options.nz = 150;
  options.voxel = 0.5;
  options.noise = 0;
  const CHostLinkFolder folder("hostprogram", options, false);
  const fs::path& dir = folder.dir;
  const fs::path task = dir / "task", steps = dir / "steps";
  fs::create_directories(steps);

  CHostScript host({"program", task.string(), steps.string()});
  CLinkedProgram program;
  ASSERT_NO_FATAL_FAILURE(StartLinkedProgram(host, program));
  CMainFrame* const pFrame = program.pFrame;
  CSellanDoc* const pDoc = program.pDoc;

  // Every feature at start: the slice layout's DICOM commands (axial, to disk and to the server).
  auto* pTabView = dynamic_cast<CMainTabView*>(pFrame->GetActiveView());
  ASSERT_NE(pTabView, nullptr);
  pTabView->ShowLayout(CMainTabView::LAYOUT_SLNR);
  QCoreApplication::processEvents();
  EXPECT_EQ(pDoc->GetFeatureSet(), static_cast<DWORD>(FEATURE_ALL));
  EXPECT_EQ(HpEnabled(*pFrame, 33381), true);
  EXPECT_EQ(HpEnabled(*pFrame, 33388), true);
  std::ofstream(steps / "features").close();
  ASSERT_EQ(host.NextLine(), "FEATURES SENT") << host.Output();
  ASSERT_TRUE(HpPumpUntil([&] { return (pDoc->GetFeatureSet() & (FEATURE_DICOM_STORAGE | FEATURE_DICOM_EXPORT)) == 0; }));
  EXPECT_EQ(pDoc->GetFeatureSet(), static_cast<DWORD>(FEATURE_ALL & ~(FEATURE_DICOM_STORAGE | FEATURE_DICOM_EXPORT)));
  EXPECT_EQ(HpEnabled(*pFrame, 33381), false);
  EXPECT_EQ(HpEnabled(*pFrame, 33388), false);

  // The composites of the XYZ and the airway layouts saved for the host by their "save all"
  // commands (the host takes the events when they come): both are typed "CT_OTHER".
  constexpr UINT kSaveXYZView = 33223;
  pTabView->ShowLayout(CMainTabView::LAYOUT_XYZ);
  ASSERT_TRUE(HpPumpUntil([&] { return HpEnabled(*pFrame, kSaveXYZView) == true; }));
  EXPECT_TRUE(pFrame->OnCmdMsg(kSaveXYZView, CN_COMMAND, nullptr));
  CAirwayFrame* pAirway = nullptr;
  for (plat::ui::IDocumentView* pView : pDoc->GetViews())
    if (!pAirway) pAirway = dynamic_cast<CAirwayFrame*>(pView);
  ASSERT_NE(pAirway, nullptr);
  pTabView->ShowLayout(CMainTabView::LAYOUT_AIRWAY);
  ASSERT_EQ(pTabView->GetCurrentLayout(), CMainTabView::LAYOUT_AIRWAY);
  ASSERT_TRUE(HpPumpUntil([&] { return HpEnabled(*pFrame, CAirwayFrame::ID_SAVE_ALL) == true; }));
  EXPECT_TRUE(pFrame->OnCmdMsg(CAirwayFrame::ID_SAVE_ALL, CN_COMMAND, nullptr));

  // The host's load with a patient, the busy event and the print query.
  std::ofstream(steps / "load").close();
  ASSERT_EQ(host.NextLine(), "LOADED") << host.Output();
  ASSERT_TRUE(HpPumpUntil([&] { return apptest::Loaded(*pDoc); }));
  EXPECT_EQ(host.Wait(), 0) << host.Output();
  for (const auto& box : program.boxes.Boxes()) ADD_FAILURE() << "message box: " << plat::ToUtf8(box.text);
  program.app.ExitInstance();
  ResetViewerGlobals();
}

// A save with each tab in front, the link open to the host: the host receives OnStatusSaved with
// the saved entry's uid and a thumbnail of the tab in front (its size that of the tab's picture):
// the XYZ views, the arch-curve layout's composite and the airway frame's four views.
TEST(HostLinkProgram, SavingWithEachTabInFrontSendsThatTabsThumbnail) {
  ORVTEST_REQUIRE_PYTHON("struct, socket");
  orvtest::QtApp();
  const CHostLinkFolder folder("hostsaves", SmallPhantom(), true);
  const fs::path& dir = folder.dir;

  const int kLayouts[] = {CMainTabView::LAYOUT_XYZ, CMainTabView::LAYOUT_SLNR, CMainTabView::LAYOUT_AIRWAY};
  const fs::path kept = dir / "kept";
  fs::create_directories(kept);
  CHostScript host({"saves", std::to_string(std::size(kLayouts)), kept.string()});
  CLinkedProgram program;
  ASSERT_NO_FATAL_FAILURE(StartLinkedProgram(host, program));
  CMainFrame* const pFrame = program.pFrame;
  CSellanDoc* const pDoc = program.pDoc;
  // The demo's state with its arch curve, whose sections the arch-curve composite shows.
  ASSERT_TRUE(apptest::OpenDemoState(*pDoc, dir / "task"));
  const CCurveData* pCurve = pDoc->GetCurveData(apptest::kDemoArch);
  ASSERT_NE(pCurve, nullptr);
  // "Region of interest" sections: the arch-curve layout's thumbnail is its composite (with all
  // sections shown it is the XYZ views' picture).
  apptest::ChooseCategory(*pFrame, L"Settings");
  auto* pSettings = apptest::FindWindowOf<CApplicationSettingsView>();
  ASSERT_NE(pSettings, nullptr);
  apptest::ChooseInListRow(pSettings->m_wndGrid, pSettings->m_wndGrid.FindItem(733), QStringLiteral("Region of interest"));
  ASSERT_TRUE(HpPumpUntil([&] { return pCurve->m_iCrossSectionVersion == 1; }));

  auto* pTabView = dynamic_cast<CMainTabView*>(pFrame->GetActiveView());
  ASSERT_NE(pTabView, nullptr);
  CXYZView* pXYZ = apptest::FindWindowOf<CXYZView>();
  ASSERT_NE(pXYZ, nullptr);
  // The tab's own picture as the program makes it now.
  const auto picture = [&](int iLayout) {
    if (iLayout == CMainTabView::LAYOUT_SLNR) return pXYZ->GetSellanViewBitmap();
    if (iLayout == CMainTabView::LAYOUT_AIRWAY) return pTabView->GetAirwayViewHBITMAP();
    return pXYZ->GetXYZViewBitmap();
  };
  std::vector<QImage> pictures;
  for (std::size_t n = 0; n < std::size(kLayouts); ++n) {
    const int iLayout = kLayouts[n];
    SCOPED_TRACE(iLayout);
    pTabView->ShowLayout(iLayout);
    ASSERT_EQ(pTabView->GetCurrentLayout(), iLayout);
    // The tab's windows show their images: its picture stays the same for a while.
    QImage expected;
    int steady = 0;
    ASSERT_TRUE(HpPumpUntil([&] {
      const QImage now = picture(iLayout).convertToFormat(QImage::Format_RGB32);
      steady = !now.isNull() && now == expected ? steady + 1 : 0;
      expected = now;
      return steady >= 20 && !pDoc->IsBusyEventSet();
    }));
    const QSize size = expected.size();
    pictures.push_back(expected);
    ASSERT_EQ(HpEnabled(*pFrame, 33731), true) << "quick save";
    ASSERT_TRUE(pFrame->OnCmdMsg(33731, CN_COMMAND, nullptr));
    const std::string line = host.NextLine();
    int width = 0, height = 0;
    char uid[128] = {}, path[1024] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "SAVED %d %d %127s %1023s", &width, &height, uid, path), 4)
        << line << host.Output();
    EXPECT_EQ(QSize(width, height), size) << "the thumbnail of the tab in front";
    EXPECT_EQ(plat::FromUtf8(uid), pDoc->GetCurrentStatusUID()) << "the entry just saved";
    EXPECT_EQ(fs::path(path).parent_path(), dir / "temp") << "in the program's temporary folder";
    // The file as the host took it holds the tab's picture.
    const QImage thumbnail(QString::fromStdString((kept / (std::to_string(n) + ".bmp")).string()));
    EXPECT_TRUE(thumbnail.convertToFormat(QImage::Format_RGB32) == expected) << "the thumbnail shows the tab in front";
  }
  // The tabs' pictures differ, so each thumbnail is its own tab's.
  EXPECT_TRUE(pictures[0] != pictures[1] && pictures[0] != pictures[2] && pictures[1] != pictures[2]);
  EXPECT_EQ(host.Wait(), 0) << host.Output();
  for (const auto& box : program.boxes.Boxes()) ADD_FAILURE() << "message box: " << plat::ToUtf8(box.text);
  pDoc->SetModifiedFlag(FALSE);
  program.app.ExitInstance();
  ResetViewerGlobals();
}

// A save while another user holds the CT task (the host's data management service refuses the
// viewer's request to own it): the user is told the data file is in use, the state file stays as
// it was and the document keeps the drawn length; once the task is free the next save writes the
// length and the host receives OnStatusSaved for it.
TEST(HostLinkProgram, SavingWhileTheTaskIsHeldElsewhereKeepsTheChangesForTheNextSave) {
  ORVTEST_REQUIRE_PYTHON("struct, socket, json, http.server");
  orvtest::QtApp();
  const CHostLinkFolder folder("hostheld", SmallPhantom(), true);
  const fs::path& dir = folder.dir;
  const fs::path task = dir / "task", steps = dir / "steps";
  fs::create_directories(steps);

  CHostScript host({"held", task.string(), "T-held", steps.string()});
  CLinkedProgram program;
  ASSERT_NO_FATAL_FAILURE(StartLinkedProgram(host, program));
  CMainFrame* const pFrame = program.pFrame;
  CSellanDoc* const pDoc = program.pDoc;
  ASSERT_EQ(host.NextLine(), "HELD") << host.Output();
  ASSERT_TRUE(HpPumpUntil([&] { return pDoc->m_szCTTaskID == L"T-held" && pDoc->m_bVolumeLoaded && !pDoc->IsBusyEventSet(); }));
  const fs::path stateFile = plat::ToUtf8(DataSetStateFilePath(pDoc->m_szVolumeFolder, pDoc->m_szVolumeID));
  EXPECT_EQ(stateFile.parent_path(), task) << "the task's folder as the service gave it";
  const std::string before = orvtest::ReadFile(stateFile);

  // A length drawn across the XYZ tab's axial slice with the length tool, as the user draws it.
  auto* pTabView = dynamic_cast<CMainTabView*>(pFrame->GetActiveView());
  ASSERT_NE(pTabView, nullptr);
  pTabView->ShowLayout(CMainTabView::LAYOUT_XYZ);
  CXYZView* pXYZ = apptest::FindWindowOf<CXYZView>();
  ASSERT_NE(pXYZ, nullptr);
  CPosBitmapWnd* pZ = pXYZ->m_pWndZ;
  ASSERT_TRUE(HpPumpUntil([&] { return pZ->HasImage(); }));
  ASSERT_TRUE(pFrame->OnCmdMsg(32791, CN_COMMAND, nullptr)) << "the length tool";
  const CRect image = pZ->GetImageRect();
  const QPoint a(image.left + image.Width() / 4, image.top + image.Height() / 3), b(image.left + image.Width() * 2 / 3, a.y());
  QWidget* pWidget = pZ->GetWidget();
  QTest::mouseClick(pWidget, Qt::LeftButton, {}, a);
  QTest::mouseMove(pWidget, b);
  QTest::mouseClick(pWidget, Qt::LeftButton, {}, b);
  QTest::mouseDClick(pWidget, Qt::LeftButton, {}, b);
  ASSERT_TRUE(HpPumpUntil([&] { return pDoc->m_annotations.GetCount() == 1 && pDoc->IsModified(); }));
  const std::string length = plat::ToUtf8(pDoc->m_annotations.GetObjects().front()->uid);

  // Saved while held: the message that the file is in use, then the quick save's own failure; the
  // file untouched, the length and the unsaved mark kept.
  program.boxes.Expect(L"Unable to save data at this time.\nThe Voxa data file is currently in use by another user.", 0, MB_OK,
               IDOK);
  program.boxes.Expect(L"Failed to save the current state.", MB_ICONERROR, MB_OK, IDOK);
  ASSERT_EQ(HpEnabled(*pFrame, 33731), true) << "quick save";
  ASSERT_TRUE(pFrame->OnCmdMsg(33731, CN_COMMAND, nullptr));
  for (const std::string& failure : program.boxes.Failures()) ADD_FAILURE() << failure;
  ASSERT_EQ(program.boxes.Boxes().size(), 2u);
  EXPECT_EQ(orvtest::ReadFile(stateFile), before) << "the state file of the task held elsewhere";
  EXPECT_TRUE(pDoc->IsModified());
  EXPECT_EQ(pDoc->m_annotations.GetCount(), 1u);

  // The task free again: the next save writes the length and tells the host.
  std::ofstream(steps / "release").close();
  ASSERT_EQ(host.NextLine(), "RELEASED") << host.Output();
  ASSERT_TRUE(pFrame->OnCmdMsg(33731, CN_COMMAND, nullptr));
  const std::string saved = host.NextLine();
  ASSERT_EQ(saved.rfind("SAVED ", 0), 0u) << saved << host.Output();
  EXPECT_EQ(plat::FromUtf8(saved.substr(6)), pDoc->GetCurrentStatusUID());
  const std::string after = orvtest::ReadFile(stateFile);
  EXPECT_NE(after.find(plat::ToUtf8(pDoc->GetCurrentStatusUID())), std::string::npos) << "the new entry";
  EXPECT_NE(after.find(length), std::string::npos) << "the length in the saved state";
  EXPECT_EQ(before.find(length), std::string::npos);
  EXPECT_FALSE(pDoc->IsModified());
  EXPECT_EQ(host.Wait(), 0) << host.Output();
  EXPECT_EQ(program.boxes.Boxes().size(), 2u) << "no further message";
  pDoc->SetModifiedFlag(FALSE);
  program.app.ExitInstance();
  ResetViewerGlobals();
}

// While it lives, acts on the "Hounsfield Unit Offset Setting" dialog once it is up, its new value's
// field in focus: the current value as shown is kept and the action given the new value's field.
class CCalibrationAnswer {
 public:
  explicit CCalibrationAnswer(std::function<void(QLineEdit* pNew)> act) {
    QObject::connect(&m_timer, &QTimer::timeout, [this, act] {
      QWidget* pDialog = QApplication::activeModalWidget();
      if (m_bAnswered || !pDialog || !pDialog->isVisible() || pDialog->windowTitle() != "Hounsfield Unit Offset Setting")
        return;
      auto* pCurrent = pDialog->findChild<QLineEdit*>(QStringLiteral("1383"));
      auto* pNew = pDialog->findChild<QLineEdit*>(QStringLiteral("1384"));
      if (!pCurrent || !pNew || !pNew->hasFocus()) return;
      m_bAnswered = true;
      m_current = pCurrent->text();
      act(pNew);
    });
    m_timer.start(5);
  }
  bool Answered() const { return m_bAnswered; }
  const QString& Current() const { return m_current; }

 private:
  QTimer m_timer;
  bool m_bAnswered = false;
  QString m_current;
};

// The density calibration changed in the measurement window of the axial slice (a region of soft
// tissue dragged with the right button, 1000 typed as its new value) and the window closed with Yes
// to the question: the host receives SaveV2HuCoefficients with the volume file's values mapped to
// the new densities, the demo's slope 5000 and its intercept -1000 moved by 1000 less the region's
// shown value. The host's load of the task comes after the program's own: the test goes on once
// that second load has ended, which would otherwise close the measurement window under the drag.
TEST(HostLinkProgram, ClosingTheMeasurementWindowWithANewCalibrationSendsItsCoefficientsToTheHost) {
  ORVTEST_REQUIRE_PYTHON("struct, socket");
  orvtest::QtApp();
  const CHostLinkFolder folder("hostcalibration", SmallPhantom(), false);
  const fs::path& dir = folder.dir;

  const fs::path steps = dir / "steps";
  fs::create_directories(steps);
  CHostScript host({"calibration", (dir / "task").string(), steps.string()});
  CLinkedProgram program;
  ASSERT_NO_FATAL_FAILURE(StartLinkedProgram(host, program));
  CMainFrame* const pFrame = program.pFrame;
  CSellanDoc* const pDoc = program.pDoc;
  ASSERT_EQ(host.NextLine(), "LOADED") << host.Output();
  ASSERT_TRUE(HpPumpUntil([&] { return pDoc->m_szCTTaskID == L"T-cal" && pDoc->m_bVolumeLoaded && !pDoc->IsBusyEventSet(); }));
  ASSERT_TRUE(pDoc->m_hounsfieldUnits.bEnabled);
  // The program's idle processing (the deferred messages that bring the measurement window its
  // picture) runs whenever the loop waits, as in the program's own message loop.
  const QMetaObject::Connection idle = apptest::RunIdleWhenTheLoopWaits(program.app);

  // The axial slice of the arch-curve tab, shown at full resolution; the select tool.
  auto* pTabView = dynamic_cast<CMainTabView*>(pFrame->GetActiveView());
  ASSERT_NE(pTabView, nullptr);
  pTabView->ShowLayout(CMainTabView::LAYOUT_SLNR);
  // A new picture of the slice closes its measurement window: the slice holds still first.
  CAxialBitmapWnd* pWnd = nullptr;
  QImage slice;
  int still = 0;
  ASSERT_TRUE(HpPumpUntil([&] {
    for (plat::ui::IDocumentView* pView : pDoc->GetViews())
      if (auto* pAx = dynamic_cast<CAxialView*>(pView); pAx && typeid(*pAx) == typeid(CAxialView) && pAx->GetWindow() &&
                                                        pAx->GetWindow()->IsWindowVisible())
        pWnd = pAx->GetWindow();
    if (!pWnd || !pWnd->HasImage() || !pWnd->m_slicePlane.bHighResolution || pDoc->IsBusyEventSet()) return false;
    const QImage now = apptest::Shown(*pWnd);
    still = now == slice ? still + 1 : 0;
    slice = now;
    return still >= 10;
  }));
  ASSERT_TRUE(pFrame->OnCmdMsg(32782, CN_COMMAND, nullptr));
  ASSERT_EQ(pDoc->m_iToolMode, 1);

  // Its measurement window, opened with a double click, once its copy shows the slice and holds
  // still; a region of soft tissue inside the arch, off the copy's centre to its lower right,
  // dragged there with the right button.
  const CRect image = pWnd->GetImageRect();
  CMeasurementFrameWnd* pMeasurement = nullptr;
  CBitmapWnd* pCopy = nullptr;
  const auto openAndDrag = [&] {
    QTest::mouseDClick(pWnd->GetWidget(), Qt::LeftButton, {}, QPoint(image.left + 3, image.top + 3));
    QImage shown;
    int steady = 0;
    ASSERT_TRUE(HpPumpUntil([&] {
      pMeasurement = dynamic_cast<CMeasurementFrameWnd*>(pWnd->m_pMeasurementWnd);
      pCopy = pMeasurement && pMeasurement->GetView() ? pMeasurement->GetView()->m_pImageWnd.get() : nullptr;
      if (!pCopy || !pCopy->GetWidget() || !pCopy->GetWidget()->isVisible() || !pCopy->HasImage()) return false;
      const QImage now = apptest::Shown(*pCopy);
      steady = now == shown ? steady + 1 : 0;
      shown = now;
      return steady >= 10 && CWnd::GetCapture() == nullptr;
    })) << "window " << pMeasurement << ", copy " << pCopy << ", steady " << steady << ", capture " << CWnd::GetCapture();
    ASSERT_EQ(pDoc->GetActiveObject(), nullptr);
    const CRect copied = pCopy->GetImageRect();
    const QPoint from((copied.left + copied.right) / 2 + copied.Width() / 30,
                      (copied.top + copied.bottom) / 2 + copied.Height() / 30);
    const QPoint to(from.x() + copied.Width() / 12, from.y() + copied.Height() / 12);
    QWidget* pImage = pCopy->GetWidget();
    QTest::mousePress(pImage, Qt::RightButton, {}, from);
    QTest::mouseMove(pImage, (from + to) / 2);
    QTest::mouseMove(pImage, to);
    QTest::mouseRelease(pImage, Qt::RightButton, {}, to);
  };
  const CHounsfieldUnits loaded = pDoc->m_hounsfieldUnits;

  // The dialog offers the region's mean density and takes 1000.
  CCalibrationAnswer answer([](QLineEdit* pNew) {
    QTest::keyClicks(pNew, QStringLiteral("1000"));
    QTest::keyClick(pNew, Qt::Key_Return);
  });
  ASSERT_NO_FATAL_FAILURE(openAndDrag());
  ASSERT_TRUE(HpPumpUntil([&] { return answer.Answered() && !QApplication::activeModalWidget(); }));
  bool bNumber = false;
  const double tissue = answer.Current().toDouble(&bNumber);
  ASSERT_TRUE(bNumber) << answer.Current().toStdString();
  EXPECT_NEAR(tissue, demo::hu::kSoftTissue, 10.0) << "the soft tissue's density";
  EXPECT_EQ(pDoc->m_hounsfieldUnits.iReliability, 1) << "the user's calibration";

  // Closed: Yes to the question, and after the program's pause the host has the coefficients.
  program.boxes.Expect(L"Create a new volume with the modified hounsfield unit offset?", MB_ICONQUESTION, MB_YESNOCANCEL, IDYES);
  pMeasurement->GetWidget()->close();
  const std::string line = host.NextLine();
  for (const std::string& failure : program.boxes.Failures()) ADD_FAILURE() << failure;
  double slope = 0, intercept = 0;
  int reset = -1;
  ASSERT_EQ(std::sscanf(line.c_str(), "CALIBRATION %lf %lf %d", &slope, &intercept, &reset), 3) << line << host.Output();
  EXPECT_NEAR(slope, demo::kV2HuSlope, 1e-5 * demo::kV2HuSlope);
  EXPECT_NEAR(intercept, demo::kV2HuIntercept + 1000 - tissue, 0.05) << "moved by the typed value less the shown one";
  EXPECT_EQ(reset, 0);
  EXPECT_EQ(pWnd->m_pMeasurementWnd, nullptr) << "the window closed";
  EXPECT_EQ(program.boxes.Boxes().size(), 1u);

  // Opened again and a region dragged: while the dialog is up the host loads the task again. The
  // new slice closes the measurement window and its dialog; the program goes on with the task
  // loaded again, asks nothing and sends nothing further.
  CCalibrationAnswer reload([&](QLineEdit*) { std::ofstream(steps / "reload").close(); });
  ASSERT_NO_FATAL_FAILURE(openAndDrag());
  ASSERT_EQ(host.NextLine(), "RELOADED") << host.Output();
  ASSERT_TRUE(HpPumpUntil([&] {
    return reload.Answered() && !QApplication::activeModalWidget() && !pWnd->m_pMeasurementWnd &&
           pDoc->m_bVolumeLoaded && !pDoc->IsBusyEventSet();
  }));
  EXPECT_EQ(pDoc->m_szCTTaskID, L"T-cal2");
  EXPECT_EQ(pDoc->m_hounsfieldUnits.dSlope, loaded.dSlope);
  EXPECT_EQ(host.Wait(), 0) << host.Output();
  EXPECT_EQ(program.boxes.Boxes().size(), 1u) << "no further question";
  QObject::disconnect(idle);
  pDoc->SetModifiedFlag(FALSE);
  program.app.ExitInstance();
  ResetViewerGlobals();
}

// The test's steps for the host script: the files 0, 1, ... of the folder, each written whole.
class CHostSteps {
 public:
  explicit CHostSteps(fs::path folder) : m_folder(std::move(folder)) { fs::create_directories(m_folder); }
  void Next(const std::string& command) {
    const fs::path written = m_folder / "writing";
    std::ofstream(written) << command << "\n";
    fs::rename(written, m_folder / std::to_string(m_nNext++));
  }

 private:
  fs::path m_folder;
  int m_nNext = 0;
};

// The Information pane's value of the row, or "(none)" without such a row.
std::wstring HpInformationRow(const std::wstring& caption) {
  auto* pInfo = apptest::FindWindowOf<CInformationView>();
  if (!pInfo) return L"(no pane)";
  for (const auto& [name, value] : apptest::GridRows(pInfo->GetGrid()))
    if (name == caption) return value;
  return L"(none)";
}

// Data sets picked as the user picks them, the link open to the host with its CT data management
// service: the demo state chosen in File > Data Sets, then "<Create a new data set>" double-clicked
// in the Data tree. Each opens again from the task's folder as the service gives it for the host's
// CT task (the service sees no request for another task), the Information pane keeps the CT Task
// ID and the host's GetCurrentStateInfo names the task.
TEST(HostLinkProgram, DataSetsPickedInTheGalleryAndTheDataTreeKeepTheHostsTask) {
  ORVTEST_REQUIRE_PYTHON("struct, socket, json, http.server");
  orvtest::QtApp();
  const CHostLinkFolder folder("hostpicks", SmallPhantom(), true);
  const fs::path& dir = folder.dir;
  CHostSteps steps(dir / "steps");
  // The host's task: a folder of its own, so that its load is a new data set that fills the panes.
  fs::copy(dir / "task", dir / "hosttask", fs::copy_options::recursive);
  CHostScript host({"picks", (dir / "hosttask").string(), "T-pick", (dir / "steps").string()});
  CLinkedProgram program;
  ASSERT_NO_FATAL_FAILURE(StartLinkedProgram(host, program));
  CMainFrame* const pFrame = program.pFrame;
  CSellanDoc* const pDoc = program.pDoc;
  ASSERT_EQ(host.NextLine(), "LOADED") << host.Output();
  ASSERT_TRUE(HpPumpUntil([&] { return pDoc->m_szCTTaskID == L"T-pick" && apptest::Loaded(*pDoc); }));
  EXPECT_EQ(HpInformationRow(L"CT Task ID"), L"T-pick");
  const std::wstring volumeFolder = pDoc->m_szVolumeFolder;
  EXPECT_EQ(volumeFolder, orvtest::W(dir / "hosttask"));
  const auto hostState = [&] {
    steps.Next("state");
    return host.NextLine();
  };

  // File > Data Sets: "Demo arch".
  QMenu* pFile = apptest::OpenMenuBarMenu(*pFrame, QStringLiteral("File"));
  ASSERT_NE(pFile, nullptr);
  QMenu* pSets = apptest::OpenSubMenu(pFile, QStringLiteral("Data Sets"));
  ASSERT_NE(pSets, nullptr);
  CXTPControlGallery* pGallery = apptest::GalleryIn(pSets);
  ASSERT_NE(pGallery, nullptr);
  ASSERT_TRUE(HpPumpUntil([&] { return pGallery->GetItems()->GetItemCount() == 1; }));
  ASSERT_TRUE(QString::fromStdWString(pGallery->GetItems()->GetItem(0)->GetCaption()).endsWith(" - Demo arch"));
  const QPoint at = pGallery->GetItemRect(0).center();
  QTest::mouseMove(pGallery, at);
  QTest::mouseClick(pGallery, Qt::LeftButton, {}, at);
  ASSERT_TRUE(HpPumpUntil([&] { return !apptest::AnyMenuOpen(); }));
  ASSERT_TRUE(HpPumpUntil([&] { return apptest::Loaded(*pDoc) && pDoc->GetCurrentStatusUID() == demo::kDemoStateUid; }))
      << "the demo state opened: loaded " << pDoc->m_bVolumeLoaded << ", folder " << plat::ToUtf8(pDoc->m_szVolumeFolder);
  EXPECT_EQ(pDoc->m_szCTTaskID, L"T-pick");
  EXPECT_EQ(pDoc->m_szVolumeFolder, volumeFolder);
  EXPECT_EQ(HpInformationRow(L"CT Task ID"), L"T-pick");
  EXPECT_EQ(hostState(), "STATE T-pick 0 " + plat::ToUtf8(demo::kDemoStateUid)) << host.Output();

  // The Data tree: a double click on "<Create a new data set>" of the volume.
  apptest::ChooseCategory(*pFrame, L"Data");
  auto* pData = apptest::FindWindowOf<CDataView>();
  ASSERT_NE(pData, nullptr);
  CTreeCtrl& tree = pData->GetTreeCtrl();
  HTREEITEM hNew = nullptr;
  ASSERT_TRUE(HpPumpUntil([&] {
    for (HTREEITEM h = tree.GetRootItem(); h && !hNew; h = tree.GetNextItem(h))
      if (tree.GetItemText(h) == L"<Create a new data set>") hNew = h;
    return hNew != nullptr;
  }));
  tree.GetTree()->scrollToItem(hNew);
  const QRect rect = tree.GetTree()->visualItemRect(hNew);
  ASSERT_FALSE(rect.isEmpty());
  QTest::mouseClick(tree.GetTree()->viewport(), Qt::LeftButton, {}, rect.center());
  QTest::mouseDClick(tree.GetTree()->viewport(), Qt::LeftButton, {}, rect.center());
  ASSERT_TRUE(HpPumpUntil([&] { return apptest::Loaded(*pDoc) && pDoc->GetCurrentStatusUID().empty(); }))
      << "a new data set opened: loaded " << pDoc->m_bVolumeLoaded << ", folder " << plat::ToUtf8(pDoc->m_szVolumeFolder);
  EXPECT_EQ(pDoc->m_szCTTaskID, L"T-pick");
  EXPECT_EQ(pDoc->m_szVolumeFolder, volumeFolder);
  EXPECT_EQ(HpInformationRow(L"CT Task ID"), L"T-pick");
  EXPECT_EQ(hostState(), "STATE T-pick 0 -") << host.Output();

  steps.Next("end");
  EXPECT_EQ(host.Wait(), 0) << host.Output();
  for (const auto& box : program.boxes.Boxes()) ADD_FAILURE() << "message box: " << plat::ToUtf8(box.text);
  pDoc->SetModifiedFlag(FALSE);
  program.app.ExitInstance();
  ResetViewerGlobals();
}

// The picture of a window of the display as the screen holds it (its children's too).
QImage HpScreenPicture(WId window) {
  QScreen* pScreen = QGuiApplication::primaryScreen();
  return pScreen ? pScreen->grabWindow(window).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

// Whether the screen shows the widget (at the place in the picture) as the widget draws itself:
// at most one pixel in a hundred differs.
bool HpScreenShows(const QImage& screen, QPoint at, QWidget& widget) {
  const QImage own = apptest::Shown(widget);
  const QImage part = screen.copy(QRect(at, own.size()));
  return !own.isNull() && part.size() == own.size() &&
         apptest::ChangedPixels(part, own, own.rect(), 24) <= own.width() * own.height() / 100;
}

// The program on an X display, its link open to the host: the host makes an X window of its own
// (900 x 640 at (37, 23)) and names it in Initialize. The main frame appears inside it at (0, 0)
// with its size, without menu bar and status bar, exit and the status-bar toggle hidden; the
// screen shows the frame's panes there. The frame follows the host window's size as it grows and
// shrinks. When the host destroys its window, the link ends and the frame is a window of its own
// again, with the data set as it was, its menu bar, its commands and its status bar, shown on the
// screen. The test runs again in a process of its own on a virtual display.
TEST(HostLinkProgram, TheHostsWindowHoldsTheFrameWhichFollowsItsSizeAndOutlivesIt) {
  constexpr const char* kOnDisplay = "ORVELLA_HOST_WINDOW_ON_DISPLAY";
  if (!std::getenv(kOnDisplay)) {
    ORVTEST_REQUIRE_PROGRAM("Xvfb");
    ORVTEST_REQUIRE_PYTHON("ctypes, struct, socket");
    EXPECT_EQ(orvtest::RunThisTestAgain({std::string(kOnDisplay) + "=1", "QT_QPA_PLATFORM=xcb"}, std::chrono::minutes(8),
                                        std::string(orvtest::kXvfbRun) + " -s '-screen 0 1600x1000x24'"),
              0);
    return;
  }
  orvtest::QtApp();
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  const CHostLinkFolder folder("hostwindow", SmallPhantom(), false);
  const fs::path& dir = folder.dir;
  CHostSteps steps(dir / "steps");
  CHostScript host({"embed", (dir / "steps").string()});
  CLinkedProgram program;
  ASSERT_NO_FATAL_FAILURE(StartLinkedProgram(host, program));
  CMainFrame* const pFrame = program.pFrame;
  CSellanDoc* const pDoc = program.pDoc;
  CNexaInterface* const pLink = program.pNexa;
  QWidget* const pWidget = pFrame->GetWidget();
  const std::string line = host.NextLine();
  unsigned long ulHost = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "HOST %lu", &ulHost), 1) << line << host.Output();
  const HWND hHost = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(ulHost));
  const std::wstring volumeFolder = pDoc->m_szVolumeFolder, volumeID = pDoc->m_szVolumeID;

  // Held at (0, 0) with the host's size, the native window inside the host's.
  const auto heldAt = [&](QSize size) {
    return pFrame->GetHostWindow() == hHost && pWidget->isVisible() && pWidget->geometry() == QRect(QPoint(), size) &&
           pWidget->windowHandle() && pWidget->windowHandle()->parent();
  };
  const auto where = [&] {
    std::ostringstream out;
    const QRect r = pWidget->geometry();
    out << "host " << pFrame->GetHostWindow() << ", shown " << pWidget->isVisible() << ", at " << r.x() << "," << r.y()
        << " " << r.width() << "x" << r.height();
    return out.str();
  };
  const auto children = [&](QSize size) {
    steps.Next("children");
    EXPECT_EQ(host.NextLine(), "CHILDREN " + std::to_string(pWidget->winId()) + ",0,0," + std::to_string(size.width()) +
                                   "," + std::to_string(size.height()))
        << host.Output();
  };
  ASSERT_TRUE(HpPumpUntil([&] { return heldAt(QSize(900, 640)); })) << where();
  children(QSize(900, 640));
  EXPECT_TRUE(pFrame->GetCommandBars()->GetMenuBar()->isHidden());
  EXPECT_TRUE(pFrame->GetCommandBars()->IsCommandHidden(57665)) << "exit";
  EXPECT_TRUE(pFrame->GetCommandBars()->IsCommandHidden(59393)) << "the status-bar toggle";
  EXPECT_FALSE(pFrame->GetStatusBar()->IsWindowVisible());

  // The screen shows the frame in the host's window: the shortcut bar and the grey-scale pane too.
  auto* pGray = apptest::FindWindowOf<CHistogramGrayView>();
  ASSERT_NE(pGray, nullptr);
  QWidget* const pBar = pFrame->GetShortcutBar()->GetWidget();
  QImage frame;
  int steady = 0;
  ASSERT_TRUE(HpPumpUntil([&] {
    const QImage now = apptest::Shown(*pWidget);
    steady = now == frame ? steady + 1 : 0;
    frame = now;
    return steady >= 10 && !pDoc->IsBusyEventSet();
  }));
  ASSERT_TRUE(HpPumpUntil([&] {
    const QImage screen = HpScreenPicture(static_cast<WId>(ulHost));
    return screen.size() == QSize(900, 640) && HpScreenShows(screen, QPoint(), *pWidget);
  })) << "the screen shows the frame in the host's window";
  const QImage screen = HpScreenPicture(static_cast<WId>(ulHost));
  apptest::KeepPicture(screen, "host-window.png");
  for (QWidget* pPane : {pBar, pGray->GetWidget()}) {
    ASSERT_TRUE(pPane->isVisible());
    EXPECT_TRUE(HpScreenShows(screen, pPane->mapTo(pWidget, QPoint()), *pPane)) << pPane->objectName().toStdString();
  }

  // The host's window grows, then shrinks: the frame follows.
  for (const QSize size : {QSize(1000, 700), QSize(640, 480)}) {
    const std::string w = std::to_string(size.width()), h = std::to_string(size.height());
    steps.Next("resize " + w + " " + h);
    ASSERT_EQ(host.NextLine(), "RESIZED " + w + " " + h) << host.Output();
    ASSERT_TRUE(HpPumpUntil([&] { return heldAt(size); })) << where();
    children(size);
  }

  // The host destroys its window: the link ends, the frame is a window of its own again.
  steps.Next("destroy");
  ASSERT_EQ(host.NextLine(), "DESTROYED") << host.Output();
  ASSERT_TRUE(HpPumpUntil([&] {
    return pLink->m_bShutdown == 1 && !pFrame->GetHostWindow() && pWidget->isVisible() && pWidget->windowHandle() &&
           !pWidget->windowHandle()->parent();
  })) << where() << ", link shut down " << pLink->m_bShutdown;
  EXPECT_EQ(host.NextLine(), "LINK ENDED") << host.Output();
  EXPECT_TRUE(pLink->IsStandAlone());
  EXPECT_FALSE(pFrame->GetCommandBars()->GetMenuBar()->isHidden());
  EXPECT_FALSE(pFrame->GetCommandBars()->IsCommandHidden(57665));
  EXPECT_FALSE(pFrame->GetCommandBars()->IsCommandHidden(59393));
  EXPECT_TRUE(pFrame->GetStatusBar()->IsWindowVisible());
  EXPECT_TRUE(pDoc->m_bVolumeLoaded);
  EXPECT_EQ(pDoc->m_szVolumeFolder, volumeFolder);
  EXPECT_EQ(pDoc->m_szVolumeID, volumeID);
  ASSERT_TRUE(HpPumpUntil([&] {
    const QImage own = HpScreenPicture(pWidget->winId());
    return own.size() == pWidget->size() && HpScreenShows(own, QPoint(), *pWidget);
  })) << "the screen shows the frame on its own";
  apptest::KeepPicture(HpScreenPicture(pWidget->winId()), "host-window-gone.png");
  EXPECT_EQ(host.Wait(), 0) << host.Output();
  for (const auto& box : program.boxes.Boxes()) ADD_FAILURE() << "message box: " << plat::ToUtf8(box.text);
  pDoc->SetModifiedFlag(FALSE);
  program.app.ExitInstance();
  ResetViewerGlobals();
}

}  // namespace
