/*
 * Carries the viewer from program start through idle time to exit. InitInstance is one long
 * sequence in which later steps rely on earlier ones: services and logging, language, checks of
 * the machine, operating mode, caution dialog, main window and document, rendering engine, host
 * link and finally the data. A step that fails ends the start by returning FALSE. The document is
 * reached through the main window's frame and driven through IStartupDocument, both here and when
 * OpenDocumentFile loads another folder later. ExitInstance gives back the message queue and the
 * libraries, and the destructor withdraws the services this object installed.
 */
#include "viewer/app/SellanApp.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSessionManager>
#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "foundation/LogSetup.h"
#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "foundation/TempFolder.h"
#include "foundation/Version/FileVersion.h"
#include "foundation/ui/LanguageResources.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/FileDialog.h"
#include "rendering/render/CheckMemorySize.h"
#include "viewer/core/DeferredMessageQueue.h"
#include "viewer/app/ObjectCommandDialogs.h"
#include "viewer/app/PrintTemplateDialogs.h"
#include "viewer/app/RegistryPathExpanded.h"
#include "platform/uikit/ResourceManager.h"
#include "viewer/app/SellanSettings.h"
#include "viewer/app/ViewerClasses.h"
#include "viewer/app/ViewerStatics.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/FilterLibrary.h"
#include "viewer/overlays/ImplantDialogPlacement.h"
#include "viewer/panels/DataSetDialogs.h"
#include "viewer/panels/controls/CustomMenu.h"
#include "viewer/panels/VolumeFilterDialog.h"
#include "viewer/print/VarnelImageList.h"
#include "viewer/panels/presets/EditFilterPresetDialog.h"
#include "viewer/app/PasswordDialog.h"
#include "viewer/shell/MainFrame.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/shell/ThemeResources.h"
#include "viewer/xyz/LegacyRavoXmlImport.h"

namespace {

// The main frame entry holds newline-separated fields in the order of an MFC document template
// string; its fourth and fifth fields, the file filter's name and extension, are empty. The %1 in
// the temporary folder text is filled in by EnsureTempFolder.
const plat::ui::NeutralTexts kStartupTexts{
    {IDR_MAINFRAME, L"Sellan\nUntitled\nSellan\n\n\nSellan.Document\nSellan Package"},
    {IDS_CPU_NOT_SUPPORTED,
     L"Your computer's processor is not supported.\n\nSellan requires a processor with streaming SIMD "
     L"extensions\navailable on Intel Pentium III processors and above.\n\nProgram will terminate."},
    {IDS_MISSING_FILES, L"Could not find necessary files in the specified folder.\n\nProgram will terminate."},
    {IDS_NO_DATA_CLASSES, L"Unable to access the internal data classes.\nProgram will terminate."},
    {IDS_APP_NAME, L"Orvella"},
    {IDS_TEMP_FOLDER_FAILED, L"Unable to access the temporary folder:\n%1\n\nContact your local administrator."},
    {IDS_NO_RENDERING_LIBRARY, L"Unable to locate the external rendering engine.\nProgram will terminate."},
    {IDS_ENGINE_FAILED, L"Unable to start the rendering engine.\nProgram will terminate."},
    {IDS_HOST_LINK_FAILED, L"Unable to start communication with Stennic. \nProgram will terminate."},
    {IDS_PATH_TOO_LONG,
     L"Failed to open the Orvella because the file path is too long. Please move the folder and try again."},
    {IDS_NOT_ENOUGH_MEMORY,
     L"There is not enough memory to perform this action. Please close other applications and try again."},
    {IDS_CAUTION_TEXT,
     L"Warning, CT data does not accurately represent biological data and therefore caution and sufficient time "
     L"must be taken for observation. Ensuring proper use of this software is your responsibility."},
};

// The settings key is read under both the machine and the user root, while the debug and GUI state
// keys are read for the user only.
constexpr const wchar_t* kAppSettingsKey = L"SOFTWARE\\Halvex\\Orvella\\Settings";
constexpr const wchar_t* kAppDebugKey = L"SOFTWARE\\Halvex\\Orvella\\Debug";
constexpr const wchar_t* kGuiStateKey = L"SOFTWARE\\Halvex\\Orvella\\GUIState";

std::string Utf8(const std::wstring& text) { return plat::ToUtf8(text); }

// The filter library as the frame's panes see it: both 16-bit entries bound.
class CFilterLibraryPresence : public IFilterLibraryInfo {
 public:
  // The leading :: picks the free function; without it the method would call itself without end.
  bool IsFilterLibraryAvailable() const override { return ::IsFilterLibraryAvailable(); }
};
// The main frame's program context receives the address of this object, so it has to outlive
// InitInstance.
const CFilterLibraryPresence g_filterLibraryPresence;

std::wstring LoadText(UINT nID) {
  std::wstring text;
  plat::ui::LoadString(nID, text);
  return text;
}

}  // namespace

// Installs a callback rather than a number, so the height is read from whichever screen is primary
// at the time of the call. Without a screen it yields 0.
void UsePrimaryScreenHeight() {
  CSellanSettings::SetScreenHeightSource([] {
    const QScreen* pScreen = QGuiApplication::primaryScreen();
    return pScreen ? pScreen->geometry().height() : 0;
  });
}

CSellanApp::CSellanApp(std::wstring strProgramPath, std::vector<std::wstring> arguments)
    : CSellanAppDataLocation(std::move(strProgramPath), std::move(arguments)),
      m_pMemoryProbe(std::make_unique<CCheckMemorySize>()) {
  m_console.m_bAttachToParentFirst = true;
  // Stored objects are made by class name: keep every serialisable class in the program.
  static_cast<void>(ViewerSerialClasses());
}

CSellanApp::~CSellanApp() {
  // A service is withdrawn only if it is still the one this object installed; one that was set
  // later by other code stays. The global pointer has to be cleared here because the owned dialog
  // services are destroyed right after this body.
  if (m_pFileDialogs && plat::ui::GetFileDialogService() == m_pFileDialogs.get()) plat::ui::SetFileDialogService(nullptr);
  if (m_pOwnMessageBoxes && plat::ui::GetMessageBoxService() == m_pOwnMessageBoxes)
    plat::ui::SetMessageBoxService(nullptr);
  if (m_pColorDialogs && GetColorDialogService() == m_pColorDialogs.get()) SetColorDialogService(nullptr);
  m_console.Close();
}

void CSellanApp::OnNewCommand() { OnFileNew(); }

BOOL CSellanApp::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
  static const plat::ui::CommandMap<CSellanApp> map{{ID_FILE_NEW, &CSellanApp::OnNewCommand}};
  // The base class sees a command only when the map has not routed it.
  return map.Route(*this, nID, nCode, pExtra) || CWinApp::OnCmdMsg(nID, nCode, pExtra);
}

// The compiler built-in asks the processor the program is running on, not the one it was built
// for.
bool CSellanApp::HasSse2() const { return __builtin_cpu_supports("sse2"); }

bool CSellanApp::IsRenderingLibraryPresent() const {
  // With an error code the file test answers false for a path that cannot be examined instead of
  // throwing.
  std::error_code ec;
  const std::filesystem::path program(Utf8(GetProgramPath()));
  return std::filesystem::is_regular_file(program.parent_path() / "libRavoE.so", ec);
}

bool CSellanApp::ReadMemoryStatus(plat::MemoryStatus& status) const { return plat::GetMemoryStatus(status); }

_CCheckMemorySize& CSellanApp::MemoryProbe() { return *m_pMemoryProbe; }

int CSellanApp::ShowCautionDialog(const std::wstring& strExpectedPassword) {
  CPasswordDialog dialog(strExpectedPassword);
  return static_cast<int>(dialog.DoModal());
}

std::unique_ptr<CSingleDocTemplate> CSellanApp::CreateDocTemplate() {
  return std::make_unique<CSingleDocTemplate>(RUNTIME_CLASS(CSellanDoc), RUNTIME_CLASS(CMainFrame),
                                              RUNTIME_CLASS(CMainTabView));
}

BOOL CSellanApp::InitInstance() {
  // Comes before everything else because the checks below report through message boxes, and the
  // message box service is installed here if none exists yet.
  InstallProgramPartners();
  m_iLogChannel = RegisterLogFromRegistry(kOrvellaLogKey, kOrvellaLogChannel);
  CSmartLog_ log(m_iLogChannel, L"2Ycu| CSellanApp::InitInstance()");
  log.PrintfToWide("2Ycv| ==================== program start ====================");
  log.PrintfToWide("JMjM| Build Date         : %s, %s", __DATE__, __TIME__);
  log.PrintfToWide("9e3h| Platform build for : x64");
  log.PrintfToWide("MntS| File Path          : %s", Utf8(GetProgramPath()).c_str());
  log.PrintfToWide("kN3h| FileVersion        : %s", Utf8(GetFileVersionText(GetProgramPath())).c_str());

  // Dates follow the user's locale; numbers keep the point (text encoding stays the environment's).
  std::setlocale(LC_TIME, "");
  // On Unix, Qt takes over the whole locale of the environment when its application object is
  // created, so the number format is set back here. Under a German locale printf would otherwise
  // write 1,5 for 1.5.
  std::setlocale(LC_NUMERIC, "C");

  // The name also becomes the last part of the profile registry key set further down: "Orvella"
  // gives Halvex\Orvella. A different name therefore moves the profile settings to another key.
  m_pszAppName = m_pszExeName = LoadText(IDS_APP_NAME);
  if (QCoreApplication::instance()) QCoreApplication::setApplicationName(QString::fromStdWString(m_pszAppName));

  LoadStartupLanguageResources(GetProgramPath());

  // A path of exactly kMaxPathLength characters is still accepted. The test stands after the
  // language resources are loaded, so that they are in place for its message.
  if (GetProgramPath().size() > kMaxPathLength || GetCommandLineFolder().size() > kMaxPathLength) {
    AfxMessageBox(IDS_PATH_TOO_LONG, MB_ICONERROR);
    return FALSE;
  }

  LoadFilterLibrary();  // its users check the entries
  // OnIdle posts from this queue and ExitInstance destroys it.
  CreateDeferredMessageQueue(5);
  if (!EnsureTempFolder()) return FALSE;

  if (CRegistryEx(HKEY_CURRENT_USER, kAppDebugKey).ReadInt(L"bShowConsole", 0) != 0)
    OpenDebugConsole(m_console, nullptr, nullptr, nullptr);

  // The kit's own texts in the language chosen above.
  if (ResourceModulePtr pKitLanguage = GetKitLanguageModule()) XTPResourceManager()->SetResourceModule(pKitLanguage);

  if (!HasSse2()) {
    log.PrintfToWide("oArJ| SSE2 CPU not found. Terminating");
    AfxMessageBox(IDS_CPU_NOT_SUPPORTED, MB_ICONERROR);
    return FALSE;
  }
  // Only the presence of the file is tested here. A library that exists but does not start is
  // reported by the InitializeEngine step below.
  if (!IsRenderingLibraryPresent()) {
    log.PrintfToWide("wN3b| Unable to locate KWEL_Manager. No rendering engine available. Terminating.");
    AfxMessageBox(IDS_NO_RENDERING_LIBRARY, MB_ICONERROR);
    return FALSE;
  }

  // The mode has to be known first, since the data folder and the identifiers below are all looked
  // up by it; the status identifier also needs the folder and the volume identifier.
  DetermineOpMode();
  log.PrintfToWide("d2qK| Operating Mode: %d", m_iOpMode);
  if (m_iOpMode == E_INVALID) {
    AfxMessageBox(IDS_MISSING_FILES, MB_OK);
    return FALSE;
  }
  const std::wstring strDataFolder = GetDataFolder(m_iOpMode);
  const std::wstring strVolumeId = GetVolumeId(m_iOpMode);
  const std::wstring strStatusId = GetStatusId(strDataFolder, strVolumeId, m_iOpMode);

  const std::wstring strPassword = plat::FromUtf8(DecipherTrailerText(ReadTrailerBlock()));
  // Without a password the notice comes before the caution dialog. With one it waits until the
  // dialog has been answered correctly, so cancelling the password request never shows the notice.
  if (strPassword.empty()) ShowNoticeFile();
  if (ShowCautionDialog(strPassword) != IDOK) return FALSE;
  if (!strPassword.empty()) ShowNoticeFile();

  if (!CheckPageFile()) return FALSE;
  // The registry value switches the check off, hence the comparison with 0: an absent value reads
  // as 0 and leaves the check on.
  m_bMemoryCheck = CRegistryEx(HKEY_CURRENT_USER, kAppDebugKey).ReadInt(L"bDisableMemorySizeChecking", 0) == 0;
  // Both pointers start as null so that FreeReservedMemory can run even when the check is off and
  // nothing was reserved.
  void* pvBlock1 = nullptr;
  void* pvBlock2 = nullptr;
  // The blocks stay reserved while the frame and the document are created, so allocations made in
  // that time cannot settle inside these large address ranges.
  if (m_bMemoryCheck) ReserveMemory(pvBlock1, pvBlock2);

  log.PrintfToWide("cBIY| Loading data for \"%s\" with ID \"%s\"", Utf8(strDataFolder).c_str(),
                   Utf8(strVolumeId).c_str());

  m_pszRegistryKey = L"Halvex";
  m_pszProfileName = L"CodeJock";
  m_pszRegistryKey = L"Halvex\\" + m_pszAppName;

  // The primary screen is available only with a GUI application object; under a plain core
  // application the source is not installed.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) UsePrimaryScreenHeight();
  const CViewerStaticSettings& statics = CViewerStaticSettings::Get();
  // The context, the menu limit and the implant path are set before OnFileNew, which creates the
  // document and the frame.
  CMainFrame::SetProgramContext({statics.bAllowChangeRootFolder, statics.iMaxCustomMenuItems, &g_filterLibraryPresence});
  SetMaxCustomMenuItems(statics.iMaxCustomMenuItems);
  CSellanDoc::SetImplantDatabasePath(statics.strImplantDatabasePath);
  AddDocTemplate(CreateDocTemplate());
  // Keeps the frame hidden while OnFileNew creates it; it appears maximised further down, once the
  // histogram pane has its start state.
  m_nCmdShow = SW_HIDE;
  if (!OnFileNew()) {
    // This is the only return between the reservation and its regular release, so it has to free
    // the blocks itself.
    FreeReservedMemory(pvBlock1, pvBlock2);
    return FALSE;
  }

  // 0 and 2 start with the histogram pane hidden.
  const int iHistogramVisible = CRegistryEx(HKEY_CURRENT_USER, kGuiStateKey).ReadInt(L"iHistogramVisible", 0x7FFFFFFF);
  // An absent value reads as 0x7FFFFFFF, which is neither 0 nor 2, so the pane is visible on a
  // first start.
  m_bHistogramVisibleAtStart = iHistogramVisible != 0 && iHistogramVisible != 2;
  if (auto* pMainFrame = dynamic_cast<CMainFrame*>(m_pMainWnd))
    pMainFrame->SetHistogramVisible(m_bHistogramVisibleAtStart);

  // The main window's widget is the context of the connection, so the lambda is no longer called
  // once that widget is gone.
  if (auto* pGuiApp = qobject_cast<QGuiApplication*>(QCoreApplication::instance()); pGuiApp && m_pMainWnd)
    QObject::connect(pGuiApp, &QGuiApplication::commitDataRequest, m_pMainWnd->GetWidget(),
                     [this](QSessionManager& manager) {
                       // Qt wants interaction requested before the program may show dialogs during
                       // a session end. If the frame then refuses to close, cancel asks the
                       // session manager to stop the logout.
                       manager.allowsInteraction();
                       if (!OnDesktopSessionEnding()) manager.cancel();
                     });

  // Stays null when there is no frame window; the IStartupDocument test further down then ends the
  // start with a message.
  CDocument* pDocument = nullptr;
  if (auto* pFrame = dynamic_cast<CFrameWnd*>(m_pMainWnd)) {
    pFrame->ShowWindow(SW_SHOWMAXIMIZED);
    pFrame->UpdateWindow();
    pDocument = pFrame->GetActiveDocument();
    if (auto* pDoc = dynamic_cast<CSellanDoc*>(pDocument)) {
      pDoc->SetMainWindow(pFrame);
      pDoc->SetCommandLineFolder(GetCommandLineFolder());
      pDoc->UpdateSyncCommands();
      // The document is given only the address, so this object is static: a local one would be
      // gone when InitInstance returns. The print template dialogs and the filter preset prompt
      // below follow the same rule, whereas the implant placement is handed over with its
      // ownership.
      static CDataSetDialogs dataSetDialogs;
      dataSetDialogs.SetParent(pFrame);
      pDoc->SetDataSetDialogs(&dataSetDialogs);
      pDoc->SetImplantPlacement(std::make_unique<CImplantDialogPlacement>(pFrame));
      ObjectCommandDialogs().SetParent(pFrame);
      pDoc->SetObjectCommandServices(&ObjectCommandDialogs());
      static CPrintTemplateDialogs printTemplateDialogs;
      printTemplateDialogs.SetParent(pFrame);
      pDoc->SetPrintTemplateDialog(&printTemplateDialogs);
      // Each call makes a new job that belongs to the caller. The window handle is fetched when
      // the job is made, not when the factory is installed.
      pDoc->SetVarnelJobFactory([pFrame](const CPatientInformation& patient, const std::wstring& strBase,
                                         const std::wstring& strTemplate) -> std::unique_ptr<IVarnelJob> {
        auto pJob = std::make_unique<CVarnelImageList>(patient, strBase, strTemplate);
        pJob->SetMainWindow(pFrame->GetSafeHwnd());
        return pJob;
      });
      pDoc->SetLegacyFilterSettingsSource(LoadLegacyRavoFilterSettings);
      pDoc->SetLegacyImportFactory(MakeLegacyRavoImport);  // states of the older renderer
      static CFilterPresetPrompt filterPresetPrompt;
      pDoc->SetFilterPresetPrompt(&filterPresetPrompt);
      if (auto* pMainFrame = dynamic_cast<CMainFrame*>(pFrame)) pMainFrame->AttachCategoryViews(pDoc);
    }
  }

  // Released before the probe below measures the available memory and before the engine starts, so
  // that both find this room free.
  FreeReservedMemory(pvBlock1, pvBlock2);
  if (m_bMemoryCheck)
    log.PrintfToWide("6OHI| ui64MemoryAvailable = %lld",
                     static_cast<long long>(MemoryProbe().GetibyteMemorySize(kMemoryProbeSize, kMemoryReserve)));

  // The cast gives null both for a missing document and for one that does not implement the
  // start-up interface.
  auto* pStartupDocument = dynamic_cast<IStartupDocument*>(pDocument);
  if (!pStartupDocument) {
    AfxMessageBox(IDS_NO_DATA_CLASSES, MB_ICONERROR);
    return FALSE;
  }
  // Engine first, then the host link, then the data: LoadData is reached only when both have
  // started.
  if (!pStartupDocument->InitializeEngine()) {
    log.PrintfToWide("D8go| Unable to start the rendering engine. Terminating.");
    AfxMessageBox(IDS_ENGINE_FAILED, MB_ICONERROR);
    return FALSE;
  }
  if (!pStartupDocument->InitializeNexaInterface()) {
    log.PrintfToWide("IDGL| Unable to start NEXA interface. Terminating.");
    AfxMessageBox(IDS_HOST_LINK_FAILED, MB_ICONERROR);
    return FALSE;
  }
  // A missing data folder is no error: the program then starts without data and InitInstance still
  // returns TRUE.
  if (plat::IsDirectory(strDataFolder))
    pStartupDocument->LoadData(strDataFolder, strVolumeId, strStatusId, L"", FALSE, 0.0, 0.0);
  return TRUE;
}

// The user's folder takes precedence over the machine's, which serves as the default of the second
// read. A machine value used this way has already been expanded once and passes through the
// expansion again. If neither is set, SetTempFolder receives an empty text.
bool CSellanApp::EnsureTempFolder() {
  const std::wstring strMachine = ReadRegistryPathExpanded(CRegistryEx(HKEY_LOCAL_MACHINE, kAppSettingsKey),
                                                           L"strTempFolder", L"");
  const std::wstring strFolder =
      ReadRegistryPathExpanded(CRegistryEx(HKEY_CURRENT_USER, kAppSettingsKey), L"strTempFolder", strMachine);
  if (SetTempFolder(strFolder)) return true;
  const std::wstring strDefault = GetAppTempFolder();
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.PrintfToWide("brFo| Unable to create temporary folder: %s", Utf8(strDefault).c_str());
  std::wstring strText;
  AfxFormatString1(strText, IDS_TEMP_FOLDER_FAILED, strDefault.c_str());
  AfxMessageBox(strText, MB_ICONERROR);
  return false;
}

bool CSellanApp::CheckPageFile() {
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  // Retry reads the status again, so memory freed by closing other programs counts at the next
  // round. Exactly kMemoryReserve bytes are enough; Cancel returns false, which ends the start.
  for (;;) {
    plat::MemoryStatus status;
    // A status that cannot be read cannot show a shortage.
    if (!ReadMemoryStatus(status) || status.ullAvailPageFile >= kMemoryReserve) return true;
    log.PrintfToWide("bWpF| ullAvailPageFile = %lld", static_cast<long long>(status.ullAvailPageFile));
    if (AfxMessageBox(IDS_NOT_ENOUGH_MEMORY, MB_ICONWARNING | MB_RETRYCANCEL) != IDRETRY) {
      log.PrintfToWide("WGiw| Cancel selected");
      return false;
    }
  }
}

// The second probe must follow the first allocation. It then measures the largest block that
// remains beside the first one; probing twice beforehand would find the same block both times.
void CSellanApp::ReserveMemory(void*& pvBlock1, void*& pvBlock2) {
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  // The blocks are only reserved: their pages are never touched.
  std::uint64_t ui64Size = MemoryProbe().GetibyteMemorySize(kMemoryProbeSize, kMemoryReserve);
  log.PrintfToWide("kbh6| ui64MemoryAvailable(maximum block size)        = %lld", static_cast<long long>(ui64Size));
  // A size of 0 is kept away from malloc, which may return a non-null pointer for it. A failed
  // allocation also leaves null, and the start goes on without that block.
  pvBlock1 = ui64Size ? std::malloc(ui64Size) : nullptr;
  if (pvBlock1) log.PrintfToWide("sMfd| pvReservedBlock1 = %p(%llX)", pvBlock1, static_cast<unsigned long long>(ui64Size));
  ui64Size = MemoryProbe().GetibyteMemorySize(kMemoryProbeSize, kMemoryReserve);
  log.PrintfToWide("wyBm| ui64MemoryAvailable(second maximum block size) = %lld", static_cast<long long>(ui64Size));
  pvBlock2 = ui64Size ? std::malloc(ui64Size) : nullptr;
  if (pvBlock2) log.PrintfToWide("Fdrj| pvReservedBlock2 = %p(%llX)", pvBlock2, static_cast<unsigned long long>(ui64Size));
}

// Freeing null does nothing, and resetting both pointers keeps a repeated call from freeing a
// block twice.
void CSellanApp::FreeReservedMemory(void*& pvBlock1, void*& pvBlock2) {
  std::free(pvBlock1);
  std::free(pvBlock2);
  pvBlock1 = pvBlock2 = nullptr;
}

void CSellanApp::ShowNoticeFile() { ShowNotice(ReadNoticeFile()); }

BOOL CSellanApp::OnIdle(LONG lCount) {
  // Deferred messages are posted only when the message loop has nothing else to do; the base class
  // then decides whether more idle calls follow.
  PostDeferredMessages(10);
  return CWinApp::OnIdle(lCount);
}

// True lets the session end. Without a main frame there is nobody to ask, so the answer is true; a
// FALSE from the frame makes the session handler in InitInstance cancel the logout.
bool CSellanApp::OnDesktopSessionEnding() {
  auto* pFrame = dynamic_cast<CMainFrame*>(m_pMainWnd);
  return !pFrame || pFrame->OnEndSession(TRUE) != FALSE;
}

// Takes a folder, not a file, and loads it into the document that is already open, so the returned
// pointer is that same document. Null means that the name is no folder, that no suitable document
// exists or that SaveModified refused.
CDocument* CSellanApp::OpenDocumentFile(const wchar_t* lpszFileName) {
  if (!lpszFileName || !plat::IsDirectory(lpszFileName)) return nullptr;
  auto* pFrame = dynamic_cast<CFrameWnd*>(m_pMainWnd);
  CDocument* pDocument = pFrame ? pFrame->GetActiveDocument() : nullptr;
  auto* pStartupDocument = dynamic_cast<IStartupDocument*>(pDocument);
  if (!pStartupDocument) return nullptr;
  // Asked before LoadData, while the present changes can still be saved. A document without this
  // interface is loaded over without a question.
  if (auto* pFrameDocument = dynamic_cast<IMainFrameDocument*>(pDocument); pFrameDocument && !pFrameDocument->SaveModified())
    return nullptr;
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.PrintfToWide("cBIY| Loading data for \"%s\" with ID \"%s\"", Utf8(lpszFileName).c_str(), "");
  // A folder opened while running is a folder of standard operation: no volume or status
  // identifier of its own; the CT task stays the document's, as for the Open command.
  pStartupDocument->LoadData(lpszFileName, L"", L"");
  return pDocument;
}

int CSellanApp::ExitInstance() {
  CSmartLog_ log(m_iLogChannel, L"FHlT| CSellanApp::ExitInstance()");
  DestroyDeferredMessageQueue();
  // The kit's manager may still hold the language module set in InitInstance, so it lets go of it
  // before the language libraries are freed.
  XTPResourceManager()->SetResourceModule(nullptr);
  FreeLanguageLibraries();
  FreeThemeLibraries();
  FreeFilterLibrary();
  return CWinApp::ExitInstance();
}
