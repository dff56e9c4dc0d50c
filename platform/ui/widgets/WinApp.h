// CWinApp: the application object over QApplication, one per process (AfxGetApp).
// AfxWinMain makes the QApplication when there is none, runs InitInstance, then Run when it
// succeeded; ExitInstance runs either way and its answer is the exit code. Run is the Qt event loop
// with idle processing: whenever the loop is about to wait, OnIdle(count) runs, and runs again with
// count + 1 as long as it answers TRUE (each further round after the events that arrived
// meanwhile); after FALSE the count starts from 0 the next time. The default OnIdle updates the main
// frame's command states at count 0 and answers FALSE. AfxPostQuitMessage ends Run.
// Commands the frame does not handle come here: the framework's Exit (ID_APP_EXIT) sends WM_CLOSE
// to the main window, which asks its document and closes (or stays).
#pragma once
#include <QObject>
#include <memory>
#include <string>

#include "platform/ui/widgets/DocTemplate.h"

// The framework's command ids.
constexpr UINT ID_FILE_NEW = 57600;
constexpr UINT ID_APP_EXIT = 57665;

class CWinApp : public CCmdTarget {
 public:
  explicit CWinApp(const wchar_t* lpszAppName = nullptr);
  ~CWinApp() override;

  virtual BOOL InitInstance();
  virtual int Run();
  virtual BOOL OnIdle(LONG lCount);
  virtual int ExitInstance();  // the default answers the code given to AfxPostQuitMessage

  void AddDocTemplate(std::unique_ptr<CSingleDocTemplate> pTemplate);
  CSingleDocTemplate* GetDocTemplate() const { return m_pDocTemplate.get(); }
  // Starts a new document through the template; FALSE without one or when it fails.
  BOOL OnFileNew();
  // Opens a file as the document (files dropped on the main frame come here); the default hands it
  // to the template, which opens new documents only, so it answers null.
  virtual CDocument* OpenDocumentFile(const wchar_t* lpszFileName);
  // Exit: WM_CLOSE posted to the main window (nothing without one); it arrives once the command's
  // handler has returned.
  void OnAppExit();

  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;

  CWnd* m_pMainWnd = nullptr;
  std::wstring m_pszAppName;
  std::wstring m_pszExeName;
  // The per-user settings go under HKCU\Software\<registry key>\<profile name>.
  std::wstring m_pszRegistryKey;
  std::wstring m_pszProfileName;
  // How OnFileNew shows the frame it makes first (SW_HIDE: not at all).
  int m_nCmdShow = SW_SHOWNORMAL;
  int m_nExitCode = 0;

 private:
  void Idle();

  std::unique_ptr<CSingleDocTemplate> m_pDocTemplate;
  LONG m_lIdleCount = 0;
  bool m_bInIdle = false;
  bool m_bIdleScheduled = false;
  std::unique_ptr<QObject> m_pIdleContext;  // the scheduled idle round goes with the application
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
void AfxPostQuitMessage(int nExitCode);
int AfxWinMain(int argc, char** argv);
