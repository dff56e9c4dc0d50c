// CPellarApp: the exported-data viewer's application. Start-up chooses the user-interface language,
// asks for the export's access password when the program file carries one (the record appended to
// it, read with the main viewer's key), settles the data folder (the first argument when it names a
// folder, the program's folder without arguments) and makes sure it holds an export, keeps a second
// viewer off the same folder (a named mutex held for the process's life: the second one ends
// silently), shows the export's notice and creates the document, whose construction loads the
// export; a failed load ends the program with a message. Idle time delivers deferred messages.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/sync/NamedMutex.h"
#include "platform/ui/widgets/Dialog.h"
#include "platform/ui/widgets/WinApp.h"

namespace pellar {

class CPellarApp : public CWinApp {
 public:
  // The program file and the command-line arguments after the program's name.
  CPellarApp(std::wstring strProgramPath, std::vector<std::wstring> arguments);
  ~CPellarApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;
  BOOL OnIdle(LONG lCount) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;

  void OnAppAbout();
  void OnHelpContents();
  void OnUpdateHelpContents(CCmdUI* pCmdUI);

  // The language start-up loads: the thread's, replaced by "dwLocale" of HKCU
  // SOFTWARE\Halvex\Pellar\Debug (native view, then the 32-bit view), replaced by the language of a
  // satellite file beside the program.
  WORD ChooseLanguage() const;
  // The access password of the program file; empty when it carries none.
  std::wstring ReadAccessPassword() const;
  // Whether the folder holds "ver_ctrl.txt" or "ver_ctrl.dat", and "comment.dat" or "comment.bin";
  // an empty folder never does.
  static bool HoldsExport(const std::wstring& strFolder);
  // The single-instance mutex's name for the folder.
  static std::wstring InstanceMutexName(const std::wstring& strFolder);
  const std::wstring& GetProgramPath() const { return m_strProgramPath; }

  std::wstring m_strDataFolder;

 protected:
  // Runs the password dialog; IDOK when the typed text matched.
  virtual INT_PTR AskPassword(const std::wstring& strPassword);

 private:
  bool SettleDataFolder();
  bool Fail();

  std::wstring m_strProgramPath;
  std::vector<std::wstring> m_arguments;
  std::unique_ptr<plat::NamedMutex> m_pInstanceMutex;
};

class CAboutDlg : public CDialog {
 public:
  enum : UINT { IDD = 100, IDC_VERSION = 1003, IDC_COMPANY = 1004, IDC_COPYRIGHT = 1005, IDC_DATA_VERSION = 1006 };
  explicit CAboutDlg(double dDataVersion, const std::wstring& strProgramPath);
  BOOL OnInitDialog() override;

 private:
  double m_dDataVersion;
  std::wstring m_strProgramPath;
};

}  // namespace pellar
