/*
 * Carries the program from launch to a loaded document and answers the About and Help commands.
 * InitInstance is a fixed chain: language, password, data folder, instance lock, then the
 * document; a refused password, an unsettled folder or a taken lock ends it early. The document's
 * constructor reads the folder settled here, so m_strDataFolder has to be final before OnFileNew.
 * Idle turns pass deferred messages on, and ExitInstance takes down the queue and the language
 * libraries.
 */
#include "packageviewer/windows/PellarApp.h"

#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <clocale>

#include "foundation/TempFolder.h"
#include "foundation/Version/FileVersion.h"
#include "foundation/ui/LanguageResources.h"
#include "packageviewer/model/DataSetInfo.h"
#include "packageviewer/windows/MainFrame.h"
#include "packageviewer/windows/PasswordDialog.h"
#include "packageviewer/windows/PellarDoc.h"
#include "packageviewer/windows/PellarResources.h"
#include "packageviewer/windows/PellarView.h"
#include "platform/error/WinError.h"
#include "platform/fs/FileSystem.h"
#include "platform/registry/WinReg.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/FileDialog.h"
#include "viewer/core/DeferredMessageQueue.h"
#include "viewer/core/ProgramFileRecords.h"

namespace pellar {

namespace {

constexpr const wchar_t* kDebugKey = L"SOFTWARE\\Halvex\\Pellar\\Debug";
constexpr int kIdleDeliveries = 10;

// "dwLocale" of the key in the view; false when the key or the value cannot be read.
bool ReadLocaleValue(plat::REGSAM view, DWORD& value) {
  plat::HKEY key = nullptr;
  if (plat::RegOpenKeyExW(HKEY_CURRENT_USER, kDebugKey, 0, plat::KEY_READ | view, &key) != plat::ERROR_SUCCESS)
    return false;
  DWORD size = sizeof value;
  // The size test turns down a value shorter than a DWORD, which would leave part of the number
  // unset.
  const bool bRead =
      plat::RegQueryValueExW(key, L"dwLocale", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) ==
          plat::ERROR_SUCCESS &&
      size == sizeof value;
  plat::RegCloseKey(key);
  return bRead;
}

}  // namespace

CPellarApp::CPellarApp(std::wstring strProgramPath, std::vector<std::wstring> arguments)
    : CWinApp(L"Pellar"), m_strProgramPath(std::move(strProgramPath)), m_arguments(std::move(arguments)) {}

CPellarApp::~CPellarApp() = default;

WORD CPellarApp::ChooseLanguage() const {
  LANGID language = GetThreadUILanguageDynamic();
  DWORD value = 0;
  // The 32-bit view is tried only when the native one gives nothing. The language is the low word:
  // 0x00010409 gives 0x0409.
  if (ReadLocaleValue(0, value) || ReadLocaleValue(plat::KEY_WOW64_32KEY, value))
    language = static_cast<LANGID>(value & 0xFFFF);
  const std::wstring satellite = FindLanguageDll(m_strProgramPath);
  if (!satellite.empty()) language = GetModuleLanguageId(satellite, language);
  return language;
}

std::wstring CPellarApp::ReadAccessPassword() const {
  // The record holds narrow text, so it is deciphered first and then converted by the thread's
  // code page. An empty result makes InitInstance skip the prompt.
  const std::string text = app::DecipherTrailerText(app::ReadAppendedRecord(m_strProgramPath, false));
  return plat::CodePageToWide(text, plat::CP_THREAD_ACP);
}

bool CPellarApp::HoldsExport(const std::wstring& strFolder) {
  if (strFolder.empty()) return false;
  const auto has = [&strFolder](const wchar_t* name) { return plat::IsRegularFile(plat::JoinPath(strFolder, name)); };
  return (has(L"ver_ctrl.txt") || has(L"ver_ctrl.dat")) && (has(L"comment.dat") || has(L"comment.bin"));
}

std::wstring CPellarApp::InstanceMutexName(const std::wstring& strFolder) {
  std::wstring name = plat::FormatText(L"Pelv_F11EB8D7_3067_4df9_B097_B863A8AE7255_%ls", strFolder.c_str());
  // A backslash in a Windows mutex name marks off a namespace such as Global, so a path cannot go
  // in unchanged: C:\My Data ends the name as C:_My_Data.
  for (wchar_t& c : name)
    if (c == L'\\' || c == L'/' || c == L' ') c = L'_';
  return name;
}

INT_PTR CPellarApp::AskPassword(const std::wstring& strPassword) {
  CPasswordDialog dialog;
  dialog.SetExpectedPassword(strPassword);
  return dialog.DoModal();
}

// Only the first argument counts. One that is not a folder leaves the name empty, which
// HoldsExport turns down, so the user is asked. The loop tests each chosen folder again and ends
// with one that holds an export, or with false after the closing message.
bool CPellarApp::SettleDataFolder() {
  if (m_arguments.empty())
    m_strDataFolder = plat::FolderOf(m_strProgramPath);
  else
    m_strDataFolder = plat::IsDirectory(m_arguments.front()) ? m_arguments.front() : std::wstring();
  while (!HoldsExport(m_strDataFolder)) {
    std::wstring message;
    AfxFormatString2(message, IDP_FILES_MISSING, L"ver_ctrl.txt(ver_ctrl.dat)", L"comment.dat(comment.bin)");
    if (AfxMessageBox(message, MB_YESNO) != IDYES) {
      AfxMessageBox(IDP_TERMINATE, MB_OK);
      return false;
    }
    const std::optional<std::wstring> chosen = plat::ui::BrowseForFolder(LoadText(IDS_SELECT_FOLDER), m_strDataFolder);
    if (!chosen || chosen->empty()) {
      AfxMessageBox(IDP_TERMINATE, MB_OK);
      return false;
    }
    m_strDataFolder = *chosen;
  }
  return true;
}

bool CPellarApp::Fail() {
  // A failed start-up leaves no window behind.
  if (CSingleDocTemplate* pTemplate = GetDocTemplate()) pTemplate->CloseAllDocuments();
  // The pointer would otherwise still name a frame that was closed with its document.
  m_pMainWnd = nullptr;
  return false;
}

BOOL CPellarApp::InitInstance() {
  // Dates follow the user's settings; numbers keep the point.
  std::setlocale(LC_TIME, "");
  std::setlocale(LC_NUMERIC, "C");
  // The folder prompts and the load error below take their text from resources, so the language is
  // loaded before them.
  LoadLanguageResources(m_strProgramPath, ChooseLanguage(), nullptr);
  SetTempFolderProgramName(L"Pellar");
  SetTempFolder(L"");

  const std::wstring strPassword = ReadAccessPassword();
  if (!strPassword.empty() && AskPassword(strPassword) != IDOK) return FALSE;
  if (!SettleDataFolder()) return FALSE;

  auto pMutex = std::make_unique<plat::NamedMutex>(InstanceMutexName(m_strDataFolder));
  // A wait of 0 only tries the lock, so a second viewer of the folder leaves at once. Abandoned
  // also means ownership: an earlier viewer ended without releasing the mutex.
  const plat::WaitResult held = pMutex->Lock(0);
  if (held != plat::WaitResult::Acquired && held != plat::WaitResult::Abandoned) return FALSE;
  m_pInstanceMutex = std::move(pMutex);  // held until the process ends

  app::ShowNotice(app::ReadNoticeFile(m_strProgramPath));
  CreateDeferredMessageQueue(5);
  AddDocTemplate(std::make_unique<CSingleDocTemplate>(RUNTIME_CLASS(CPellarDoc), RUNTIME_CLASS(CMainFrame),
                                                      RUNTIME_CLASS(CPellarView)));
  const BOOL bOpened = OnFileNew();
  if (m_pMainWnd) m_pMainWnd->ShowWindow(SW_HIDE);  // the view shows it when the slices are in place
  if (!bOpened) return Fail();
  // A failed load still leaves a document object behind, so its existence proves nothing; the flag
  // set during its construction tells.
  auto* pDoc = dynamic_cast<CPellarDoc*>(GetDocTemplate()->GetDocument());
  if (!pDoc || !pDoc->m_bDataSetLoaded) {
    AfxMessageBox(IDP_LOAD_FAILED, MB_ICONERROR);
    return Fail();
  }
  return TRUE;
}

int CPellarApp::ExitInstance() {
  DestroyDeferredMessageQueue();
  FreeLanguageLibraries();
  return CWinApp::ExitInstance();
}

BOOL CPellarApp::OnIdle(LONG lCount) {
  PostDeferredMessages(kIdleDeliveries);
  // The base's answer alone goes back to the caller; deferred messages do not ask for further idle
  // turns.
  return CWinApp::OnIdle(lCount);
}

BOOL CPellarApp::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
  static const plat::ui::CommandMap<CPellarApp> map{
      {ID_APP_ABOUT, &CPellarApp::OnAppAbout},
      {ID_HELP_CONTENTS, &CPellarApp::OnHelpContents, &CPellarApp::OnUpdateHelpContents},
  };
  return map.Route(*this, nID, nCode, pExtra) ? TRUE : CWinApp::OnCmdMsg(nID, nCode, pExtra);
}

void CPellarApp::OnAppAbout() {
  const CSingleDocTemplate* pTemplate = GetDocTemplate();
  const auto* pDoc = pTemplate ? dynamic_cast<const CPellarDoc*>(pTemplate->GetDocument()) : nullptr;
  // Without a document the data version shows as 0.00; a version of 1.2 shows as 1.20.
  CAboutDlg dialog(pDoc ? pDoc->m_dVersion : 0.0, m_strProgramPath);
  dialog.DoModal();
}

void CPellarApp::OnHelpContents() {
  const std::wstring strHelp = app::FindHelpFile(m_strProgramPath);
  if (strHelp.empty()) return;
  // The file is looked up afresh, since it may have gone since the menu was last updated. When it
  // cannot be opened, its folder is opened instead.
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdWString(strHelp))))
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdWString(plat::FolderOf(strHelp))));
}

void CPellarApp::OnUpdateHelpContents(CCmdUI* pCmdUI) { pCmdUI->Enable(!app::FindHelpFile(m_strProgramPath).empty()); }

CAboutDlg::CAboutDlg(double dDataVersion, const std::wstring& strProgramPath)
    : CDialog(IDD), m_dDataVersion(dDataVersion), m_strProgramPath(strProgramPath) {}

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  auto* pDialog = static_cast<QDialog*>(GetWidget());
  pDialog->setWindowTitle(QStringLiteral("About Pellar"));
  const auto label = [pDialog](UINT nID, const std::wstring& text, int x, int y) {
    auto* pLabel = new QLabel(QString::fromStdWString(text), pDialog);
    // Captions pass 0 and get no object name; the value labels carry their control number, by
    // which they can be found.
    if (nID) pLabel->setObjectName(QString::number(nID));
    pLabel->setGeometry(x, y, 300, 20);
  };
  label(0, L"Pellar", 60, 12);
  label(0, L"Version:", 60, 36);
  label(IDC_VERSION, GetFileVersionText(m_strProgramPath), 160, 36);
  label(IDC_COMPANY, GetFileVersionInfoString(m_strProgramPath, L"CompanyName"), 60, 60);
  label(IDC_COPYRIGHT, GetFileVersionInfoString(m_strProgramPath, L"LegalCopyright"), 60, 84);
  label(0, L"Database Version:", 60, 108);
  label(IDC_DATA_VERSION, plat::FormatText(L"%.2f", m_dDataVersion), 200, 108);
  auto* pOK = new QPushButton(QStringLiteral("OK"), pDialog);
  pOK->setObjectName(QString::number(IDOK));
  pOK->setDefault(true);
  pOK->setGeometry(300, 140, 80, 26);
  QObject::connect(pOK, &QPushButton::clicked, pDialog, [this] { OnOK(); });
  pDialog->setFixedSize(400, 180);
  return TRUE;
}

}  // namespace pellar
