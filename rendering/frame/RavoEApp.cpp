#include "rendering/frame/RavoEApp.h"

#include <climits>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "foundation/LogHousekeeping.h"
#include "foundation/SmartLog.h"
#include "foundation/StringUtil.h"
#include "platform/fs/FileSystem.h"
#include "rendering/frame/FileVersionInfo.h"
#include "rendering/frame/LibraryUtil.h"
#include "rendering/frame/RavoESettings.h"

std::atomic<CRavoCommandTable*> g_pCommandTable{nullptr};
std::atomic<RavoEBackwardProxyFunc> g_BackwardProxyFunc{nullptr};

namespace {

// The file of the module that holds this code (the shared library when linked into it).
std::wstring OwnModulePath() { return plat::GetModuleFileNameOf(reinterpret_cast<const void*>(&StartRavoEApp)); }

}  // namespace

CRavoEApp::CRavoEApp() {
  m_console.m_bAttachToParentFirst = true;
  const DWORD dwShowConsole = ReadRavoESettingDword(HKEY_CURRENT_USER, kRavoEDebugKey, "iShowConsole", 0);
  if (dwShowConsole == 1) {
    OpenDebugConsole(m_console, nullptr, nullptr, nullptr);
  } else if (dwShowConsole == 2) {
    const std::wstring out = ReadRavoESettingString(HKEY_CURRENT_USER, kRavoEDebugKey, "strFilenameConsoleOut", L"");
    OpenDebugConsole(m_console, out.c_str(), nullptr, nullptr);
  }
  g_pCommandTable = &m_mapCommand;
}

CRavoEApp::~CRavoEApp() {
  CRavoCommandTable* self = &m_mapCommand;
  g_pCommandTable.compare_exchange_strong(self, nullptr);
  m_console.Close();
}

BOOL CRavoEApp::InitInstance() {
  std::wstring path = ReadRavoESettingString(HKEY_LOCAL_MACHINE, kRavoELogsKey, "strFullPathNameLogFile", L"");
  path = ReadRavoESettingString(HKEY_CURRENT_USER, kRavoELogsKey, "strFullPathNameLogFile", path);
  m_strLogFilePath = ExpandSpecialFolderPath(path);
  const DWORD dwForceCreate = ReadRavoESettingDword(HKEY_LOCAL_MACHINE, kRavoELogsKey, "bForceCreateFolders", 1);
  if (!m_strLogFilePath.empty() && (dwForceCreate & 0xFF) != 0) CreateFolderForPath(m_strLogFilePath);
  const std::wstring keyword = ReadRavoESettingString(HKEY_CURRENT_USER, kRavoEDebugKey, "strLogKeyword", L"RavoD");
  m_iLogChannel =
      CSmartLog_::GetiLogFileAccessKey(m_strLogFilePath, WString2String(keyword), L"_%Y%m%d", false, false, false);
  SetRavoESettingLogChannel(m_iLogChannel);
  const DWORD dwLogDays = ReadRavoESettingDword(HKEY_LOCAL_MACHINE, kRavoELogsKey, "iLogDays", 60);
  PurgeOldLogs(m_iLogChannel, dwLogDays > INT_MAX ? INT_MAX : static_cast<int>(dwLogDays));

  CSmartLog_ log(m_iLogChannel, L"Rv0a| CRavoEApp::CRavoEApp::()");
  log.PrintfToWide("Rv0b| Build Date: %s, %s", __DATE__, __TIME__);
  FlushRavoESettingErrors(m_iLogChannel);

  const std::wstring modulePath = OwnModulePath();
  const CFileVersionInfo version(modulePath);
  log.LogFormatLineW(L"Rv0c| File Path    : %ls", modulePath.c_str());
  log.PrintfToWide("Rv0d| FileVersion  : %s", version.GetValue("FileVersion").c_str());
  log.PrintfToWide("Rv0e| Special Build: %s", version.GetValue("SpecialBuild").c_str());
  log.PrintfToWide("Rv0f| Platform     : x64");

  m_functions.m_iLogChannel = m_iLogChannel;

  m_pMainWnd = CreateRavoEMainWnd();

  m_mapCommand.SetTarget(&m_functions);
  FillRavoCommandTable(m_mapCommand);

  m_pKwelEventGenerator = new CKwelEventGenerator;

  log.LogFormatLineW(L"Rv0g| wstrAppPath = %ls", plat::GetModuleFileName().c_str());
  return TRUE;
}

namespace {

// FireOnKwelEvent calls of this thread still inside the callback (a callback that ends the
// library must not wait for itself).
thread_local int t_iEventsInFlightHere = 0;

}  // namespace

int CRavoEApp::ExitInstance() {
  // The event generator first: from here on no event reaches the caller. Events whose callback
  // is already running end before anything else goes.
  delete m_pKwelEventGenerator.exchange(nullptr);
  for (int n = m_iEventsInFlight.load(); n > t_iEventsInFlightHere; n = m_iEventsInFlight.load())
    m_iEventsInFlight.wait(n);
  // Then the engines: their jobs stop, and what they raise while stopping is dropped.
  std::vector<CRavoEngine*> engines;
  {
    std::lock_guard<std::mutex> lock(m_lockEngines);
    for (auto& entry : m_mapEngine) {
      if (entry.second) engines.push_back(entry.second);
      entry.second = nullptr;
    }
  }
  for (CRavoEngine* pEngine : engines) m_pfnDeleteEngine(pEngine);
  m_pMainWnd.reset();
  return 0;
}

int CRavoEApp::FireOnKwelEvent(const std::string& rstrParameters, bool* pbDelivered) {
  if (pbDelivered) *pbDelivered = false;
  // Counted before the generator is looked at, so ExitInstance either finds the count raised or
  // this call finds the generator gone.
  m_iEventsInFlight.fetch_add(1);
  ++t_iEventsInFlightHere;
  struct CInFlight {
    std::atomic<int>& count;
    ~CInFlight() {
      --t_iEventsInFlightHere;
      count.fetch_sub(1);
      count.notify_all();
    }
  } inFlight{m_iEventsInFlight};
  if (m_pKwelEventGenerator.load() == nullptr) return -1;
  const std::string strName = "OnKwelEvent";
  if (const RavoEBackwardProxyFunc pfnCallback = g_BackwardProxyFunc.load()) {
    pfnCallback(strName, rstrParameters);
    if (pbDelivered) *pbDelivered = true;
  }
  return 0;
}

__attribute__((weak)) std::unique_ptr<CWndObject> CreateRavoEMainWnd() { return nullptr; }

// ---- lifetime -------------------------------------------------------------------------------

namespace {

std::mutex g_lockApp;
std::atomic<CRavoEApp*> g_pApp{nullptr};
bool g_bEnded = false;      // under g_lockApp
bool g_bEndHooked = false;  // under g_lockApp

// Runs when the library is unloaded or the process exits, before the objects that the start
// used are destroyed (they were made before this was registered).
void EndRavoEApp() {
  std::lock_guard<std::mutex> lock(g_lockApp);
  g_bEnded = true;
  // The application stays reachable while it ends: jobs that stop now find it without an event
  // generator, and commands find no engine.
  CRavoEApp* app = g_pApp.load();
  if (!app) return;
  app->ExitInstance();
  g_pApp = nullptr;
  delete app;
  SetRavoESettingLogChannel(-1);
}

}  // namespace

CRavoEApp* StartRavoEApp() {
  if (CRavoEApp* app = g_pApp.load()) return app;
  std::lock_guard<std::mutex> lock(g_lockApp);
  if (g_bEnded) return nullptr;
  if (CRavoEApp* app = g_pApp.load()) return app;
  auto app = std::make_unique<CRavoEApp>();
  try {
    app->InitInstance();
  } catch (...) {
    app->ExitInstance();
    throw;
  }
  g_pApp = app.release();
  if (!g_bEndHooked) g_bEndHooked = std::atexit(&EndRavoEApp) == 0;
  return g_pApp.load();
}

CRavoEApp* GetRavoEApp() { return g_pApp.load(); }
