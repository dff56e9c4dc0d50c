/*
 * Starts and runs the application: AfxWinMain picks up the CWinApp object that registered itself
 * on construction, initialises it and enters Qt's event loop. The object must therefore exist
 * before AfxWinMain is called, or the answer is -1. Idle rounds start from the dispatcher's signal
 * that it is about to wait, and continue through a zero timer while OnIdle asks for more.
 */
#include "platform/ui/widgets/WinApp.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTimer>

#include "platform/ui/core/CmdUI.h"
#include "platform/ui/widgets/HostWindow.h"

namespace {
CWinApp* g_pApp = nullptr;
}

CWinApp::CWinApp(const wchar_t* lpszAppName)
    : m_pszAppName(lpszAppName ? lpszAppName : L""), m_pIdleContext(std::make_unique<QObject>()) {
  g_pApp = this;
  plat::ui::KnowDisplayWindows();  // a host program's window on the display is a window too
}

CWinApp::~CWinApp() {
  // The template goes first, while AfxGetApp still answers this object.
  m_pDocTemplate.reset();
  if (g_pApp == this) g_pApp = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return m_nExitCode; }

void CWinApp::AddDocTemplate(std::unique_ptr<CSingleDocTemplate> pTemplate) {
  m_pDocTemplate = std::move(pTemplate);
}

BOOL CWinApp::OnFileNew() {
  if (!m_pDocTemplate) return FALSE;
  if (!m_pDocTemplate->OpenDocumentFile(nullptr, m_nCmdShow != SW_HIDE)) return FALSE;
  // A main window set earlier is kept; otherwise the template's frame takes the part.
  if (!m_pMainWnd) m_pMainWnd = m_pDocTemplate->GetFrame();
  return TRUE;
}

CDocument* CWinApp::OpenDocumentFile(const wchar_t* lpszFileName) {
  return m_pDocTemplate && lpszFileName ? m_pDocTemplate->OpenDocumentFile(lpszFileName) : nullptr;
}

void CWinApp::OnAppExit() {
  // Posted: the window closes after the menu or key that chose Exit is done with its item.
  if (m_pMainWnd) m_pMainWnd->PostMessage(WM_CLOSE);
}

BOOL CWinApp::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
  static const plat::ui::CommandMap<CWinApp> map{{ID_APP_EXIT, &CWinApp::OnAppExit}};
  return map.Route(*this, nID, nCode, pExtra) || CCmdTarget::OnCmdMsg(nID, nCode, pExtra);
}

BOOL CWinApp::OnIdle(LONG lCount) {
  if (lCount == 0)
    if (auto* pFrame = dynamic_cast<CFrameWnd*>(m_pMainWnd)) pFrame->UpdateCommandUI();
  return FALSE;
}

void CWinApp::Idle() {
  // A nested event loop inside OnIdle would signal again and re-enter it without this test.
  if (m_bInIdle) return;
  m_bInIdle = true;
  const BOOL bMore = OnIdle(m_lIdleCount);
  m_bInIdle = false;
  if (bMore) {
    ++m_lIdleCount;
    // The next round runs once the events that came meanwhile are handled.
    if (!m_bIdleScheduled) {
      // The dispatcher can call Idle again before the timer fires; the flag keeps a single round
      // queued.
      m_bIdleScheduled = true;
      QTimer::singleShot(0, m_pIdleContext.get(), [this] {
        m_bIdleScheduled = false;
        Idle();
      });
    }
  } else {
    m_lIdleCount = 0;
  }
}

int CWinApp::Run() {
  m_lIdleCount = 0;
  QMetaObject::Connection idle;
  if (auto* pDispatcher = QAbstractEventDispatcher::instance())
    idle = QObject::connect(pDispatcher, &QAbstractEventDispatcher::aboutToBlock, qApp, [this] { Idle(); });
  m_nExitCode = QApplication::exec();
  // Without this, a second Run would call Idle twice for each wait.
  QObject::disconnect(idle);
  return ExitInstance();
}

CWinApp* AfxGetApp() { return g_pApp; }

CWnd* AfxGetMainWnd() { return g_pApp ? g_pApp->m_pMainWnd : nullptr; }

void AfxPostQuitMessage(int nExitCode) {
  // Stored as well as passed to Qt, so that ExitInstance has the code when InitInstance fails and
  // no loop runs.
  if (g_pApp) g_pApp->m_nExitCode = nExitCode;
  QCoreApplication::exit(nExitCode);
}

int AfxWinMain(int argc, char** argv) {
  std::unique_ptr<QApplication> pOwned;
  // A host program may already have its QApplication, and Qt allows just one.
  if (!QCoreApplication::instance()) pOwned = std::make_unique<QApplication>(argc, argv);
  CWinApp* pApp = AfxGetApp();
  if (!pApp) return -1;
  QApplication::setQuitOnLastWindowClosed(false);  // the main frame's closing ends the loop
  if (!pApp->InitInstance()) return pApp->ExitInstance();
  return pApp->Run();
}
