// Tests that start the real program: the program as the user starts it, its windows found by class,
// and the event loop run until something holds.
#pragma once
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/widgets/QtMessageBoxService.h"
#include "platform/uikit/PropertyGrid.h"
#include "platform/uikit/ShortcutBar.h"
#include "tools/demo/DemoViewingState.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/app/SellanApp.h"
#include "viewer/app/tests/AcceptCaution.h"
#include "viewer/app/tests/Pictures.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/histogram/Histogram.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/shell/MainFrame.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/windows/BitmapWnd.h"

namespace apptest {

// The window of exactly the class (derived classes are other windows).
template <class T>
T* FindWindowOf() {
  for (QWidget* pWidget : QApplication::allWidgets())
    if (auto* p = dynamic_cast<T*>(CWnd::FromWidget(pWidget)); p && typeid(*p) == typeid(T)) return p;
  return nullptr;
}

// Runs the user-interface thread's events until the condition holds; false after the patience.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds patience = std::chrono::minutes(2)) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Runs the event loop itself until the condition holds, looking every 20 ms: between the looks the
// loop waits, so the program's idle processing (RunIdleWhenTheLoopWaits) runs as it does for the
// user. False after the patience.
inline bool LoopUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds patience = std::chrono::minutes(2)) {
  if (done()) return true;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  bool bHeld = false;
  QEventLoop loop;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (done())
      bHeld = true, loop.quit();
    else if (std::chrono::steady_clock::now() > deadline)
      loop.quit();
  });
  look.start(20);
  loop.exec();
  return bHeld;
}

// Runs the event loop until everything posted before the call has been handled (a call posted
// behind it has run), with the idle processing the loop's waits bring; false after the patience.
inline bool PostedEventsRun(std::chrono::milliseconds patience = std::chrono::seconds(20)) {
  bool bRun = false;
  QObject scope;
  QMetaObject::invokeMethod(&scope, [&bRun] { bRun = true; }, Qt::QueuedConnection);
  return LoopUntil([&] { return bRun; }, patience);
}

// Every render the document asked for has come: no job's result still out, the last volume
// rendering handed over.
inline bool RendersAreIn(CSellanDoc& doc) {
  IDocumentEngine* pEngine = doc.GetDocumentEngine();
  CRenderingEngine* pRenderer = pEngine ? pEngine->GetRenderingEngine() : nullptr;
  return pRenderer && !pRenderer->IsAwaitingRenderResults() && doc.m_bRavoImageArrived;
}

// Whether the renders are in and each of the windows shows its full-quality picture.
inline bool ShowsFullPictures(CSellanDoc& doc, std::initializer_list<const CBitmapWnd*> windows) {
  return RendersAreIn(doc) && std::all_of(windows.begin(), windows.end(), [](const CBitmapWnd* p) {
           return p && p->HasImage() && p->m_slicePlane.bHighResolution;
         });
}

// Until the condition holds, and still holds once the events that came meanwhile have run. The
// waits pump the events, or with bRunLoop run the event loop itself (the idle processing with it).
inline bool HoldsAfterTheEvents(const std::function<bool()>& holds, std::chrono::milliseconds patience,
                                bool bRunLoop) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  do {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!(bRunLoop ? LoopUntil(holds, left) : PumpUntil(holds, left))) return false;
    QCoreApplication::processEvents();
  } while (!holds());
  return true;
}

// Until the renders are in and the windows show their full-quality pictures, and still so once the
// events that came meanwhile have run (the event loop run, the idle processing with it).
inline bool FullPicturesIn(CSellanDoc& doc, std::initializer_list<const CBitmapWnd*> windows,
                           std::chrono::milliseconds patience = std::chrono::seconds(90)) {
  return HoldsAfterTheEvents([&] { return ShowsFullPictures(doc, windows); }, patience, true);
}

// Until the renders are in, and still so once the events that came meanwhile have run.
inline bool RendersIn(CSellanDoc& doc, std::chrono::milliseconds patience = std::chrono::seconds(90)) {
  return HoldsAfterTheEvents([&] { return RendersAreIn(doc); }, patience, false);
}

// Whether the document's volume is loaded and the program idle: the load's end, the volume's
// histogram made, no job holding the busy event.
inline bool Loaded(const CSellanDoc& doc) {
  return doc.m_bVolumeLoaded && VolumeHistogram().IsValid() && !doc.IsBusyEventSet();
}

// What a test's program reads of the test's folder `dir`: the temporary folder "temp" there, the
// memory-size check off, with `bSystemLog` the system log "logs/Orvella.log", and with `pTask` the
// demo task of those options written into "task" (with its viewing state when `bViewingState`) as
// the data directory.
struct ProgramFolder {
  const demo::PhantomOptions* pTask = nullptr;
  bool bViewingState = false;
  bool bSystemLog = false;
};
inline void UseProgramFolder(const std::filesystem::path& dir, const ProgramFolder& use = {}) {
  orvtest::SetRegistryString(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings", L"strTempFolder",
                             plat::FromUtf8((dir / "temp").string()));
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Debug", L"bDisableMemorySizeChecking", 1);
  if (use.bSystemLog)
    orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvex\\Orvella\\Logs", L"strSystemLogPath",
                               plat::FromUtf8((dir / "logs" / "Orvella.log").string()));
  if (!use.pTask) return;
  const std::wstring task = plat::FromUtf8((dir / "task").string());
  demo::WriteDemoTask(task, *use.pTask, false);
  if (use.bViewingState) demo::WriteDemoViewingState(task, *use.pTask);
  orvtest::SetRegistryString(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\zrkd_v1.1\\General", L"strDataDirectory", task);
}

// The program started as the user starts it: the caution accepted, the main frame and its document
// made. `started` says whether start-up went through.
struct StartedViewer {
  explicit StartedViewer(const std::filesystem::path& program = std::filesystem::path(ORVELLA_BIN_DIR) / "Voxa",
                         std::vector<std::wstring> args = {})
      : app((AcceptCautionDialog(), plat::FromUtf8(program.string())), std::move(args)) {
    started = app.InitInstance() != FALSE;
    pFrame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    pDoc = pFrame ? dynamic_cast<CSellanDoc*>(pFrame->GetActiveDocument()) : nullptr;
  }
  // Waits for the end of the task's load.
  bool Loaded() {
    return started && pDoc && PumpUntil([this] { return apptest::Loaded(*pDoc); });
  }
  // Runs a command as a menu item or a button does: through the frame's routing, once its update
  // rule said it is enabled.
  bool RunCommand(UINT nID) {
    CCmdUI state(nID);
    state.DoUpdate(pFrame, TRUE);
    if (state.m_enabled && !*state.m_enabled) return false;
    return pFrame->OnCmdMsg(nID, CN_COMMAND, nullptr) != FALSE;
  }
  // Ends the program without asking to save the task.
  void Close() {
    if (pDoc) pDoc->SetModifiedFlag(FALSE);
    app.ExitInstance();
  }
  plat::ui::MessageBoxRecorder boxes;
  CSellanApp app;
  bool started = false;
  CMainFrame* pFrame = nullptr;
  CSellanDoc* pDoc = nullptr;
};

// The program's idle processing (the commands' states, the deferred messages), run whenever the
// event loop is about to wait, as the program's message loop runs it. Disconnect it before the
// program ends.
inline QMetaObject::Connection RunIdleWhenTheLoopWaits(CSellanApp& app) {
  CSellanApp* pApp = &app;
  return QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, qApp, [pApp] {
    for (LONG n = 0; n < 16 && pApp->OnIdle(n); ++n) {
    }
  });
}

// The demo's saved state "Demo arch" opened in the task's folder, awaited until its arch curve is
// loaded; false when it did not open.
inline constexpr const wchar_t* kDemoArch = L"SLNR_AAD0DCB2-0987-4228-B129-8B47C11592C2";
inline bool OpenDemoState(CSellanDoc& doc, const std::filesystem::path& task) {
  if (!doc.LoadData(plat::FromUtf8(task.string()), L"", demo::kDemoStateUid, L"", FALSE, 0.0, 0.0)) return false;
  return PumpUntil([&] {
    const CCurveData* pCurve = doc.GetCurveData(kDemoArch);
    return Loaded(doc) && pCurve && pCurve->GetPointCount() > 1;
  });
}

// Runs the user-interface thread's events for a while (rendered images, posted messages).
inline void PumpFor(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Runs the event loop itself for a while: renders come in, and the idle handler drains the
// deferred messages whenever the loop is about to wait.
inline void RunEventLoopFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Whether the window shows its full-quality image, and that image holds more than air.
inline bool ShowsItsImage(const CBitmapWnd& wnd) {
  const CArray2D<unsigned short>& raw = wnd.m_a2dRawImage;
  return wnd.HasImage() && wnd.m_slicePlane.bHighResolution &&
         std::any_of(raw.m_ptData, raw.m_ptData + raw.m_llCount, [](unsigned short v) { return v != 0; });
}

// Every row of the property grid (captions and values), category by category, each row before its
// children.
inline std::vector<std::pair<std::wstring, std::wstring>> GridRows(const CXTPPropertyGrid& grid) {
  std::vector<std::pair<std::wstring, std::wstring>> rows;
  for (int i = 0; i < grid.GetCategoryCount(); ++i) {
    std::vector<CXTPPropertyGridItem*> stack{grid.GetCategory(i)};
    while (!stack.empty()) {
      CXTPPropertyGridItem* p = stack.back();
      stack.pop_back();
      rows.emplace_back(p->GetCaption(), p->GetValue());
      for (int c = p->GetChildCount() - 1; c >= 0; --c) stack.push_back(p->GetChild(c));
    }
  }
  return rows;
}

// What a window shows now.
inline QImage Shown(const QWidget& widget) {
  return const_cast<QWidget&>(widget).grab().toImage().convertToFormat(QImage::Format_RGB32);
}
inline QImage Shown(const CWnd& wnd) { return Shown(*wnd.GetWidget()); }
// Where a window's picture lies in the window (its image rectangle).
inline QRect PictureRect(const CBitmapWnd& wnd) {
  const CRect r = wnd.GetImageRect();
  return QRect(r.left, r.top, r.Width(), r.Height());
}

// The cursor shown over the window's point: that of the widget there, or of the nearest widget
// above it that has one set, as the window system takes it (the arrow when none has one).
inline QCursor ShownCursor(QWidget* pWindow, QPoint local) {
  QWidget* pWidget = pWindow->childAt(local);
  for (QWidget* p = pWidget ? pWidget : pWindow; p; p = p->parentWidget())
    if (p->testAttribute(Qt::WA_SetCursor)) return p->cursor();
  return QCursor(Qt::ArrowCursor);
}
// Whether the cursor is the program's drawn image (not a shape of the system's).
inline bool ShowsImage(const QCursor& cursor, const QImage& image) {
  return cursor.shape() == Qt::BitmapCursor &&
         cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32) ==
             image.convertToFormat(QImage::Format_ARGB32);
}

// While it lives, looks every 20 ms (for up to ten seconds) for the program's modal dialog of the
// class and runs the action on it once it is up. `Answered` tells whether it was.
template <class Dialog>
class ModalAnswer {
 public:
  explicit ModalAnswer(std::function<void(Dialog&)> action) : m_action(std::move(action)) { Look(500); }
  bool Answered() const { return m_bAnswered; }

 private:
  void Look(int attempts) {
    QTimer::singleShot(20, &m_scope, [this, attempts] {
      auto* pDialog = dynamic_cast<Dialog*>(CWnd::FromWidget(QApplication::activeModalWidget()));
      if (!pDialog) {
        if (attempts > 0) Look(attempts - 1);
        return;
      }
      m_bAnswered = true;
      m_action(*pDialog);
    });
  }
  QObject m_scope;  // pending looks end with the answer
  std::function<void(Dialog&)> m_action;
  bool m_bAnswered = false;
};

// While it lives, chooses the command's item in the next pop-up menu that holds it, once that is
// up (with the keys, as a user does); other pop-ups are left alone. `Done` tells whether it was
// found.
class PopupChoice : public QObject {
 public:
  explicit PopupChoice(UINT nID) : m_nID(nID) { QCoreApplication::instance()->installEventFilter(this); }
  ~PopupChoice() override { QCoreApplication::instance()->removeEventFilter(this); }
  bool Done() const { return m_bDone; }

 protected:
  bool eventFilter(QObject* pObject, QEvent* pEvent) override {
    auto* pMenu = pEvent->type() == QEvent::Show && !m_bDone ? qobject_cast<QMenu*>(pObject) : nullptr;
    if (!pMenu) return false;
    for (QAction* pAction : pMenu->actions())
      if (pAction->data().toUInt() == m_nID) {
        m_bDone = true;
        QPointer<QAction> pChosen(pAction);
        QTimer::singleShot(0, pMenu, [pMenu, pChosen] {
          if (!pChosen) return;
          pMenu->setActiveAction(pChosen);
          QTest::keyClick(pMenu, Qt::Key_Return);
        });
        break;
      }
    return false;
  }

 private:
  UINT m_nID;
  bool m_bDone = false;
};

// How ProgramTest::Start starts the program: the command line after the program's name, the
// program's idle processing run whenever the event loop waits (RunIdleWhenTheLoopWaits), the main
// frame's size and activation, the program's message boxes shown on the screen for the test to
// answer (instead of recorded in StartedViewer::boxes), and once the task is loaded the demo's saved
// state opened (OpenDemoState) and a layout of the tab view shown.
struct StartOptions {
  std::vector<std::wstring> args = {};
  bool bIdle = false;
  bool bBoxesShown = false;
  QSize size = {};
  bool bActivate = false;
  bool bDemoState = false;
  int nLayout = -1;
};

// A test of the running program on a task in a folder of its own: the fixture's SetUp makes the
// folder's settings with UseFolder before the test starts the program; the program is closed
// without saving after the test.
class ProgramTest : public ::testing::Test {
 protected:
  explicit ProgramTest(const char* folder) : m_dir(orvtest::MakeTempDir(folder)) {}
  void UseFolder(const ProgramFolder& use) {
    orvtest::QtApp();
    UseProgramFolder(m_dir, use);
    ResetViewerGlobals();
  }
  void TearDown() override { Stop(); }
  // Ends the program without saving; the test may start it again.
  void Stop() {
    QObject::disconnect(m_idle);
    if (m_bBoxesShown) plat::ui::SetMessageBoxService(m_pBoxesBefore);
    m_bBoxesShown = false;
    if (m_pVoxa) m_pVoxa->Close();
    m_pVoxa.reset();
    ResetViewerGlobals();
  }
  // Starts the program and waits for the end of the task's load.
  bool Start() {
    m_pVoxa = std::make_unique<StartedViewer>();
    return m_pVoxa->Loaded();
  }
  // Starts the program as the options say and waits for the end of the task's load, then for the
  // demo state and the layout they ask for.
  bool Start(const StartOptions& how) {
    m_pBoxesBefore = plat::ui::GetMessageBoxService();
    m_pVoxa = std::make_unique<StartedViewer>(std::filesystem::path(ORVELLA_BIN_DIR) / "Voxa", how.args);
    // The boxes the program shows when nobody records them.
    m_bBoxesShown = how.bBoxesShown;
    if (m_bBoxesShown) plat::ui::InstallQtMessageBoxService();
    if (!m_pVoxa->started || !m_pVoxa->pFrame || !m_pVoxa->pDoc) return false;
    if (how.bIdle) m_idle = RunIdleWhenTheLoopWaits(m_pVoxa->app);
    if (how.size.isValid()) Frame().GetWidget()->resize(how.size);
    if (how.bActivate) Frame().GetWidget()->activateWindow();
    if (!m_pVoxa->Loaded()) return false;
    if (how.bDemoState && !OpenDemoState(Doc(), m_dir / "task")) return false;
    if (how.nLayout < 0) return true;
    auto* pTabs = dynamic_cast<CMainTabView*>(Frame().GetActiveView());
    if (!pTabs) return false;
    pTabs->ShowLayout(how.nLayout);
    return true;
  }
  // The task's folder, as the program's command line names it.
  std::wstring Task() const { return plat::FromUtf8((m_dir / "task").string()); }
  CSellanDoc& Doc() { return *m_pVoxa->pDoc; }
  CMainFrame& Frame() { return *m_pVoxa->pFrame; }
  bool RunCommand(UINT nID) { return m_pVoxa->RunCommand(nID); }
  CXTPShortcutBar& Bar() { return *Frame().GetShortcutBar(); }
  // Chooses the shortcut bar's category with a click on its button.
  void ChooseCategory(int nID) {
    CXTPShortcutBarItem* pItem = Bar().FindItem(nID);
    ASSERT_NE(pItem, nullptr);
    const QPoint at = pItem->GetItemRect().center();
    QTest::mousePress(Bar().GetWidget(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(Bar().GetWidget(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(PumpUntil([&] { return Bar().GetSelectedItem() == pItem; }, std::chrono::seconds(20)));
    PumpFor(std::chrono::milliseconds(200));
  }
  // The document's view of class T itself (not of a class derived from it), or null.
  template <class T>
  T* View() {
    for (plat::ui::IDocumentView* pView : Doc().GetViews())
      if (auto* p = dynamic_cast<T*>(pView); p && typeid(*p) == typeid(T)) return p;
    return nullptr;
  }
  // All the document's views of class T itself.
  template <class T>
  std::vector<T*> Views() {
    std::vector<T*> views;
    for (plat::ui::IDocumentView* pView : Doc().GetViews())
      if (auto* p = dynamic_cast<T*>(pView); p && typeid(*p) == typeid(T)) views.push_back(p);
    return views;
  }
  // A picture kept for a look, in the folder ORVELLA_SCREENSHOT_DIR names when it names one.
  static void Save(const QImage& picture, const std::string& name) { KeepPicture(picture, name); }

  orvtest::ScopedRegistry m_registry;
  std::filesystem::path m_dir;
  std::unique_ptr<StartedViewer> m_pVoxa;
  QMetaObject::Connection m_idle;
  bool m_bBoxesShown = false;
  plat::ui::IMessageBoxService* m_pBoxesBefore = nullptr;
};

}  // namespace apptest
