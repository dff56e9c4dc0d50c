/*
 * Answers task folder lookups from a CCtTaskDirectoryCache and, on a miss, has a background thread
 * scan the data roots before asking again. The constructor collects the roots, the version text,
 * the size limit and the directories, and loads the table; no thread runs yet. StartGenerator
 * starts the scans, and a named mutex lets only one of them work at a time. AddToDB enters a known
 * folder directly. The threads use this object's members, so the destructor joins them all before
 * it releases anything, then optionally trims and writes the table.
 */
#include "datamgmt/CtTaskDirectoryCacheDLL.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cwctype>
#include <mutex>
#include <system_error>
#include <thread>

#include "datamgmt/CtTaskDirectoryCache.h"
#include "datamgmt/CtTaskRootDirectory.h"
#include "datamgmt/KorvolinkLogs.h"
#include "datamgmt/KorvolinkSettings.h"
#include "datamgmt/MovedCtTaskInfo.h"
#include "foundation/BinaryStorage/StopWatch.h"
#include "foundation/Registry/Registry.h"
#include "foundation/SmartLog.h"
#include "foundation/StringUtil.h"
#include "platform/fs/FileSystem.h"
#include "platform/registry/WinReg.h"
#include "platform/sync/NamedMutex.h"
#include "platform/version/WinVer.h"

// One generator thread and whether its body has returned.
struct SCacheGeneratorThread {
  std::thread thread;
  // Guards bEnded, which the thread sets as its last step. Once WaitFor has returned true, Join
  // has next to nothing left to wait for.
  std::mutex mutex;
  std::condition_variable ended;
  bool bEnded = false;

  // True when the body has returned within the time.
  bool WaitFor(std::chrono::milliseconds time) {
    // The predicate covers a body that ended before the wait began as well as spurious wake-ups. A
    // time of zero merely polls.
    std::unique_lock<std::mutex> lock(mutex);
    return ended.wait_for(lock, time, [this] { return bEnded; });
  }
  void Join() {
    // A thread that was joined before, or never started, is not joinable, so a repeated call does
    // nothing.
    if (thread.joinable()) thread.join();
  }
};

namespace {

// Thirty rounds of 1000 ms: the destructor gives running scans about 30 seconds before it asks
// them to stop.
constexpr int kDestructorWaits = 30;
constexpr auto kDestructorWait = std::chrono::milliseconds(1000);
// Searched for in the folder of the module that contains ReadUserDword. A function's address
// identifies the library this code was loaded from, not the main executable.
constexpr const wchar_t* kModuleFileName = L"libKorvolink.so";
constexpr const wchar_t* kGeneratorMutexName = L"MutexCacheGeneratorThread_945B9F38-FDEB-494D-AD72-224CD9C39C67";

// Per-user values; a wrong type counts as missing.
DWORD ReadUserDword(const wchar_t* key, const wchar_t* name, DWORD dwDefault) {
  try {
    return CRegistry(HKEY_CURRENT_USER, key, 0, 2).ReadDword(std::wstring(name), dwDefault);
  } catch (const std::string&) {
    return dwDefault;
  }
}

std::wstring ReadUserString(const wchar_t* key, const wchar_t* name) {
  try {
    return CRegistry(HKEY_CURRENT_USER, key, 0, 2).ReadString(std::wstring(name), std::wstring());
  } catch (const std::string&) {
    return std::wstring();
  }
}

// A string value of the version block: the first translation, then the fallback code pages and
// languages in their order.
std::wstring QueryVersionString(const std::vector<unsigned char>& block, const std::wstring& name) {
  auto query = [&](unsigned language, unsigned codePage) -> std::wstring {
    void* pValue = nullptr;
    UINT uLength = 0;
    // Language and code page become eight hex digits: 0x0409 and 1200 give
    // "\StringFileInfo\040904b0\FileVersion".
    const std::wstring path = FormatWString(L"\\StringFileInfo\\%04x%04x\\%ls", language, codePage, name.c_str());
    if (!plat::VerQueryValueW(block.data(), path.c_str(), &pValue, &uLength) || !pValue) return {};
    return std::wstring(static_cast<const wchar_t*>(pValue));
  };
  void* pTranslation = nullptr;
  UINT uLength = 0;
  // One translation is two WORDs, language then code page, hence at least 4 bytes. Only the first
  // pair is used.
  if (plat::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &pTranslation, &uLength) && uLength >= 4) {
    const auto* words = static_cast<const WORD*>(pTranslation);
    const std::wstring value = query(words[0], words[1]);
    if (!value.empty()) return value;
  }
  // Each code page is tried with all languages before the next one. With 33 + 12 languages and 12
  // code pages, a name that is absent costs 540 queries.
  static const unsigned kCodePages[] = {0, 932, 949, 950, 1200, 1250, 1251, 1252, 1253, 1254, 1255, 1256};
  std::vector<unsigned> languages;
  for (unsigned language = 0x401; language <= 0x421; ++language) languages.push_back(language);
  for (unsigned language : {0x804u, 0x807u, 0x809u, 0x80Au, 0x80Cu, 0x810u, 0x813u, 0x814u, 0x816u, 0x81Au, 0xC0Cu,
                            0x100Cu})
    languages.push_back(language);
  for (unsigned codePage : kCodePages)
    for (unsigned language : languages) {
      const std::wstring value = query(language, codePage);
      if (!value.empty()) return value;
    }
  return {};
}

// Lower case, '/' separators, no trailing separator: the form in which roots are compared.
std::wstring RootKey(const std::wstring& path) {
  // Comparison only, not for opening files, since case is lost: "/Data/CT/" becomes "/data/ct".
  // The length test in the loop keeps a lone "/" from turning into an empty key.
  std::wstring key = plat::NormalizeSeparators(path);
  while (key.size() > 1 && key.back() == L'/') key.pop_back();
  for (wchar_t& c : key) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return key;
}

}  // namespace

CCtTaskDirectoryCacheDLL::CCtTaskDirectoryCacheDLL(bool bUseOnlyLocalPath, bool bWriteCacheInDestructor)
    : m_wstrMutexNameCacheGenerator(kGeneratorMutexName),
      m_wstrModuleFileName(kModuleFileName),
      m_bWriteCacheInDestructor(bWriteCacheInDestructor) {
  m_iLogChannel = korvo::OpenCacheServiceLogChannel();
  CSmartLog_ log(m_iLogChannel, L"Kd01| CCtTaskDirectoryCacheDLL::CCtTaskDirectoryCacheDLL(bUseOnlyLocalPath = %d)",
                 bUseOnlyLocalPath ? 1 : 0);
  // Created before the root directory object, whose Init receives a plain pointer to it; the
  // destructor releases the two in the opposite order.
  m_pcttaskdirectorycache = std::make_unique<CCtTaskDirectoryCache>();
  m_pMovedCtTaskInfo = std::make_unique<CMovedCtTaskInfo>();
  m_pCtTaskRootDirectory = std::make_unique<CCtTaskRootDirectory>();
  // A failure to set up the roots does not stop construction. If the root list is empty
  // afterwards, SetDirectories is not called below and the cache works without a file.
  try {
    m_pCtTaskRootDirectory->Init(m_pcttaskdirectorycache.get(), bUseOnlyLocalPath);
  } catch (const std::string& rstrError) {
    log.LogFormatLineErrorW(L"Kd02| strError = %ls: no data roots", String2WString(rstrError).c_str());
  }

  // The version record of the library beside this code.
  const std::wstring wstrModule = plat::JoinPath(
      plat::FolderOf(plat::GetModuleFileNameOf(reinterpret_cast<const void*>(&ReadUserDword))), m_wstrModuleFileName);
  DWORD dwHandle = 0;
  // Without the library file or its version block the size is 0, and GetVersion later returns an
  // empty string.
  const DWORD dwSize = plat::IsRegularFile(wstrModule) ? plat::GetFileVersionInfoSizeW(wstrModule.c_str(), &dwHandle) : 0;
  if (dwSize > 0) {
    std::vector<unsigned char> block(dwSize);
    if (plat::GetFileVersionInfoW(wstrModule.c_str(), dwHandle, dwSize, block.data())) {
      log.LogFormatLineW(L"Kd03| %ls", wstrModule.c_str());
      for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName",
                                  L"LegalCopyright", L"OriginalFilename", L"ProductName", L"ProductVersion"})
        log.LogFormatLineW(L"Kd04| %ls = %ls", name, QueryVersionString(block, name).c_str());
      log.LogFormatLineW(L"Kd05| Build: %s %s", __DATE__, __TIME__);
      m_wstrVersion = QueryVersionString(block, L"FileVersion");
    }
  }

  // Stored as a signed number: 0xFFFFFFFF in the registry becomes -1, and LimitSize then removes
  // all entries.
  m_iLimitSize = static_cast<int>(ReadUserDword(korvo::kCacheGeneralKey, korvo::kLimitSize, korvo::kLimitSizeDefault));
  log.LogFormatLineW(L"Kd06| m_iLimitSize = %d, m_bWriteCacheInDestructor = %d", m_iLimitSize,
                     m_bWriteCacheInDestructor ? 1 : 0);
  log.LogFormatLineW(L"Kd07| Read CtTask directory cache.");
  const std::vector<std::wstring>& roots = m_pCtTaskRootDirectory->GetRootDirectories();
  // The first root is also where the cache file and the local addenda live.
  const std::wstring wstrDataDirectory = roots.empty() ? std::wstring() : roots.front();
  std::wstring wstrAddenda;
  // In local-only use the addenda path stays empty, which makes lookups skip the shared stage.
  // Otherwise the second registry value serves when the first is missing or empty.
  if (!bUseOnlyLocalPath) {
    wstrAddenda = ReadUserString(korvo::kGeneralKey, korvo::kCtDataDirectoryOnServer);
    if (wstrAddenda.empty()) wstrAddenda = ReadUserString(korvo::kGeneralKey, korvo::kDataDirectory2);
  }
  if (!wstrDataDirectory.empty()) SetDirectories(wstrDataDirectory, wstrAddenda);
}

CCtTaskDirectoryCacheDLL::~CCtTaskDirectoryCacheDLL() {
  CSmartLog_ log(m_iLogChannel, L"Kd10| CCtTaskDirectoryCacheDLL::~CCtTaskDirectoryCacheDLL()");
  if (!m_vecGenerators.empty()) {
    log.LogFormatLineW(L"Kd11| Waiting for the thread to end...");
    bool bEnded = false;
    for (int iTimeout = 0; iTimeout < kDestructorWaits && !bEnded;) {
      // All generators share one deadline per round, so a round takes about a second however many
      // threads there are. bEnded starts as true and the first thread still running clears it.
      const auto deadline = std::chrono::steady_clock::now() + kDestructorWait;
      bEnded = true;
      for (const auto& generator : m_vecGenerators) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!generator->WaitFor(std::max(left, std::chrono::milliseconds(0)))) {
          bEnded = false;
          break;
        }
      }
      if (!bEnded) {
        // The wait was cut to whole milliseconds; this sleeps through any remaining fraction so
        // that rounds keep their full length.
        std::this_thread::sleep_until(deadline);
        ++iTimeout;
        log.LogFormatLineW(L"Kd12| Timeout %d / %d", iTimeout, kDestructorWaits);
      }
    }
    if (bEnded) {
      log.LogFormatLineW(L"Kd13| The thread has ended.");
    } else {
      // No forced stop: the scan ends before its next folder.
      log.LogFormatLineW(L"Kd14| Timed out. Terminating the thread.");
      m_pCtTaskRootDirectory->RequestStop();
    }
    // Joined after a timeout too. The threads use this object, and destroying a std::thread that
    // is still joinable would terminate the process.
    for (const auto& generator : m_vecGenerators) generator->Join();
    if (!bEnded) log.LogFormatLineW(L"Kd15| bResult = %d", 1);
    log.LogFormatLineW(L"Kd16| Destructing the thread object.");
    m_vecGenerators.clear();
    m_pThread.reset();
  }
  // Goes before the cache, because it was given a pointer to it.
  m_pCtTaskRootDirectory.reset();
  if (m_bWriteCacheInDestructor) {
    log.LogFormatLineW(L"Kd17| Try to shrink m_cttaskdirectorycache down to %d. Current size = %d", m_iLimitSize,
                       m_pcttaskdirectorycache->GetSize());
    // Trimmed before the write, so the file holds no more than the limit. The threads have been
    // joined by now, so this object's scans add nothing in between.
    m_pcttaskdirectorycache->LimitSize(m_iLimitSize);
    m_pcttaskdirectorycache->Flush();
  }
  log.LogFormatLineW(L"Kd18| Destructing the cache-object");
  try {
    m_pcttaskdirectorycache.reset();
  } catch (...) {
    log.LogFormatLineW(L"Kd19| delete m_pcttaskdirectorycache failed");
  }
  m_pMovedCtTaskInfo.reset();
}

void CCtTaskDirectoryCacheDLL::StartGenerator() {
  // Generators that have ended are joined here; the newest becomes m_pThread.
  std::erase_if(m_vecGenerators, [this](const std::shared_ptr<SCacheGeneratorThread>& generator) {
    // The m_pThread generator is kept even if it has ended, because GetCtTaskDirectoryPath polls
    // it and joins it itself. It becomes removable here once a newer one has taken its place.
    if (generator == m_pThread || !generator->WaitFor(std::chrono::milliseconds(0))) return false;
    generator->Join();
    return true;
  });
  auto generator = std::make_shared<SCacheGeneratorThread>();
  try {
    // A plain pointer is enough: m_vecGenerators keeps the record until the thread has been
    // joined.
    generator->thread = std::thread([this, raw = generator.get()] {
      UpdateCtTaskFolderCacheThread();
      // Setting the flag under the mutex keeps a waiter from missing the signal between its test
      // and its sleep.
      std::lock_guard<std::mutex> lock(raw->mutex);
      raw->bEnded = true;
      raw->ended.notify_all();
    });
  } catch (const std::system_error& e) {
    CSmartLog_ log(m_iLogChannel);
    log.Printf(CSmartLog_::kMessagesOn, "");
    log.LogFormatLineErrorW(L"Kd27| The generator thread was not started: %s", e.what());
    // m_pThread is left unchanged, so it may still be null; callers test it before they wait.
    return;
  }
  m_pThread = generator;
  m_vecGenerators.push_back(std::move(generator));
}

bool CCtTaskDirectoryCacheDLL::UpdateCtTaskFolderCache() {
  CSmartLog_ log(m_iLogChannel, L"Kd20| CCtTaskDirectoryCacheDLL::UpdateCtTaskFolderCache()");
  // Returns without waiting for the scan. A thread that could not be started shows up only in the
  // log.
  StartGenerator();
  return true;
}

unsigned CCtTaskDirectoryCacheDLL::UpdateCtTaskFolderCacheThread() {
  CSmartLog_ log(m_iLogChannel, L"Kd21| CCtTaskDirectoryCacheDLL::UpdateCtTaskFolderCacheThread()");
  // An exception leaving a thread's body would terminate the process. Catching everything here
  // also makes sure that the caller goes on to set bEnded.
  try {
    plat::NamedMutex mutex(m_wstrMutexNameCacheGenerator);
    // No waiting: if another holder is scanning, this thread ends at once. A finished generator
    // therefore does not prove that a scan was completed.
    plat::NamedMutexLock lock(mutex, 0);
    if (!lock.Holds()) {
      log.LogFormatLineW(L"Kd22| Other thread exists.");
      return 0;
    }
    const CStopWatch watch;
    m_pCtTaskRootDirectory->ListupCtTaskDirectoryUnderAllRoot();
    log.LogFormatLineW(L"Kd23| Consumed time to get CtTaskFolderCache = %.3f(sec)",
                       static_cast<double>(watch.GetElapsedMilliseconds()) / 1000.0);
  } catch (const std::string& rstrError) {
    log.LogFormatLineErrorW(L"Kd24| strError = %ls", String2WString(rstrError).c_str());
  } catch (const std::exception& e) {
    log.LogFormatLineErrorW(L"Kd25| Exception: %s", e.what());
  } catch (...) {
    log.LogFormatLineErrorW(L"Kd26| Exception: unknown");
  }
  return 0;
}

std::wstring CCtTaskDirectoryCacheDLL::GetCtTaskDirectoryPath(const std::string& rstrCtTaskId) {
  CSmartLog_ log(m_iLogChannel, L"Kd30| CCtTaskDirectoryCacheDLL::GetCtTaskDirectoryPath(rstrCtTaskId = %ls)",
                 String2WString(rstrCtTaskId).c_str());
  // Read anew on each call, so a changed registry value applies to the next lookup.
  const DWORD dwWait = ReadUserDword(korvo::kGeneralKey, korvo::kWaitTimeForCacheUpdate,
                                     korvo::kWaitTimeForCacheUpdateDefault);
  std::string strDirectory = m_pcttaskdirectorycache->GetstrDirectory(rstrCtTaskId);
  if (strDirectory.empty()) {
    // Three cases on a miss: a finished scan is replaced by a new one, a running scan is left to
    // go on, and with none at all the first is started.
    if (m_pThread) {
      if (m_pThread->WaitFor(std::chrono::milliseconds(0))) {
        log.LogFormatLineW(L"Kd31| Run new thread");
        std::printf("Run new thread\n");
        std::fflush(stdout);
        // Joined before the last references are dropped, since the record must not be destroyed
        // with a joinable thread. m_pThread is cleared so that a failed start leaves null and not
        // the old generator.
        m_pThread->Join();
        std::erase(m_vecGenerators, m_pThread);
        m_pThread.reset();
        StartGenerator();
      }
    } else {
      log.LogFormatLineW(L"Kd32| Run new thread");
      std::printf("+++++++++Run new thread\n");
      std::fflush(stdout);
      StartGenerator();
    }
    // Waits dwWait milliseconds at most and asks again only if the thread ended in time. Otherwise
    // this call returns empty while the scan runs on for later lookups.
    if (m_pThread && m_pThread->WaitFor(std::chrono::milliseconds(dwWait)))
      strDirectory = m_pcttaskdirectorycache->GetstrDirectory(rstrCtTaskId);
  }
  const std::wstring wstrDirectory = String2WString(strDirectory);
  log.LogFormatLineW(L"Kd33| strCtTaskDirectory = %ls", wstrDirectory.c_str());
  return wstrDirectory;
}

long CCtTaskDirectoryCacheDLL::AddToDB(const std::string& rstrCtTaskId, const std::wstring& rwstrCtTaskDirectory) {
  CSmartLog_ log(m_iLogChannel, L"Kd40| CCtTaskDirectoryCacheDLL::AddToDB(rstrCtTaskId = %ls, rwstrCtTaskDirectory = %ls)",
                 String2WString(rstrCtTaskId).c_str(), rwstrCtTaskDirectory.c_str());
  std::wstring wstrFolder = plat::NormalizeSeparators(rwstrCtTaskDirectory);
  // Without this, the parent of "/data/T1/" would come out as "/data/T1"; with it, it is "/data".
  if (!wstrFolder.empty() && wstrFolder.back() == L'/') wstrFolder.pop_back();
  const std::wstring wstrRoot = plat::FolderOf(wstrFolder);
  log.LogFormatLineW(L"Kd41| wstrParentDirectory = %ls", wstrRoot.c_str());
  bool bIsParentDirectoryManged = false;
  // Only folders directly below a root qualify: with the root "/data", "/data/T1" does and
  // "/data/a/T1" does not. RootKey makes the comparison ignore case and trailing separators.
  if (!wstrRoot.empty())
    for (const std::wstring& root : m_pCtTaskRootDirectory->GetRootDirectories())
      if (!root.empty() && RootKey(root) == RootKey(wstrRoot)) bIsParentDirectoryManged = true;
  log.LogFormatLineW(L"Kd42| bIsParentDirectoryManged = %d", bIsParentDirectoryManged ? 1 : 0);
  const std::string strFolder = WString2String(rwstrCtTaskDirectory);
  if (bIsParentDirectoryManged) {
    // Register alone would keep the comment of an existing entry; removing the entry first makes
    // it a fresh one.
    m_pcttaskdirectorycache->UnRegister(rstrCtTaskId);
    m_pcttaskdirectorycache->Register(rstrCtTaskId, strFolder);
    m_pcttaskdirectorycache->Flush();
  }
  // Done for folders outside the roots as well, which do not enter the local table here.
  m_pMovedCtTaskInfo->MergeRemoteDirectoryCacheAddenda(rstrCtTaskId, strFolder);
  return 0;
}

void CCtTaskDirectoryCacheDLL::SetDirectories(const std::wstring& rwstrCtDataDirectory,
                                              const std::wstring& rwstrAddendaDirectory) {
  CSmartLog_ log(m_iLogChannel, L"Kd50| SetDirectories(rwstrCtDataDirectory = %ls, rwstrAddendaDirectory = %ls)",
                 rwstrCtDataDirectory.c_str(), rwstrAddendaDirectory.c_str());
  m_wstrCtDataDirectory = rwstrCtDataDirectory;
  // The result is not checked: a missing file leaves an empty table, and the directory is set all
  // the same, so later flushes have a target.
  m_pcttaskdirectorycache->ReadFromFile(rwstrCtDataDirectory);
  m_pcttaskdirectorycache->SetCacheAddendaDirectory(rwstrAddendaDirectory);
  m_pMovedCtTaskInfo->SetCacheAddendaDirectory(rwstrAddendaDirectory);
}

// Takes effect only in the destructor, and there only if the cache is to be written; the table is
// not trimmed now.
void CCtTaskDirectoryCacheDLL::SetCacheTableSize(int iLimitSize) { m_iLimitSize = iLimitSize; }

std::vector<std::wstring> CCtTaskDirectoryCacheDLL::GetvecwstrRootDataDirectoryList() {
  return m_pCtTaskRootDirectory->GetRootDirectories();
}

std::wstring CCtTaskDirectoryCacheDLL::GetVersion() {
  CSmartLog_ log(m_iLogChannel, L"Kd60| CCtTaskDirectoryCacheDLL::GetVersion() = %ls", m_wstrVersion.c_str());
  return m_wstrVersion;
}

// This object keeps ownership, and the pointer is invalid once it has been destroyed.
CCtTaskDirectoryCache* CCtTaskDirectoryCacheDLL::GetpCtTaskDirectoryCache() { return m_pcttaskdirectorycache.get(); }

std::wstring CCtTaskDirectoryCacheDLL::GetwstrMutexNameCacheGenerator() { return m_wstrMutexNameCacheGenerator; }
