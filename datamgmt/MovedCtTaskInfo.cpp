/*
 * Adds or replaces one task's folder in a CSV file that several machines share.
 * SetCacheAddendaDirectory has to name a folder first, because the merge returns at once while it
 * is empty. The merge then creates the file if needed, reads it with retries, makes room in the
 * table, sets the entry and flushes.
 */
#include "datamgmt/MovedCtTaskInfo.h"

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "datamgmt/CtTaskDirectoryCache.h"
#include "foundation/BinaryStorage/CsvStream.h"
#include "foundation/BinaryStorage/SharedSystemConstant.h"
#include "foundation/SmartLog.h"
#include "foundation/StringUtil.h"
#include "platform/fs/FileSystem.h"

namespace {

constexpr int kReadRetries = 5;
constexpr auto kReadRetryPause = std::chrono::milliseconds(100);

}  // namespace

CMovedCtTaskInfo::CMovedCtTaskInfo() { CSmartLog_ log(0, L"Km01| CMovedCtTaskInfo::CMovedCtTaskInfo()"); }

CMovedCtTaskInfo::~CMovedCtTaskInfo() { CSmartLog_ log(0, L"Km02| CMovedCtTaskInfo::~CMovedCtTaskInfo()"); }

void CMovedCtTaskInfo::SetCacheAddendaDirectory(const std::wstring& rstrCacheAddendaDirectory) {
  CSmartLog_ log(0, L"Km03| CMovedCtTaskInfo::SetCacheAddendaDirectory(rstrCacheAddendaDirectory = %ls)",
                 rstrCacheAddendaDirectory.c_str());
  m_wstrCacheAddendaDirectory = rstrCacheAddendaDirectory;
}

void CMovedCtTaskInfo::MergeRemoteDirectoryCacheAddenda(const std::string& rstrMovedCtTaskId,
                                                        const std::string& rstrMovedCtTaskDirectoryNetworkName) {
  CSmartLog_ log(0, L"Km04| CMovedCtTaskInfo::MergeRemoteDirectoryCacheAddenda(rstrMovedCtTaskId = %ls, "
                    L"rstrMovedCtTaskDirectoryNetworkName = %ls)",
                 String2WString(rstrMovedCtTaskId).c_str(), String2WString(rstrMovedCtTaskDirectoryNetworkName).c_str());
  if (m_wstrCacheAddendaDirectory.empty()) return;
  const std::wstring wstrFile = plat::JoinPath(m_wstrCacheAddendaDirectory, CCtTaskDirectoryCache::kAddendaFileName);
  log.LogFormatLineW(L"Km05| wstrAddendaFileName = %ls", wstrFile.c_str());
  if (!plat::PathExists(wstrFile)) {
    log.LogFormatLineW(L"Km06| Addenda file not found. Creating...");
    plat::EnsureFolderOfPath(wstrFile);
    // Append mode creates the file without truncating it, so entries survive if another machine
    // created it after the check above.
    std::ofstream(plat::ToNativePath(wstrFile), std::ios::binary | std::ios::app);
  }

  CSharedSystemConstant ssc;
  bool bRead = false;
  // One first read and up to five retries make six attempts, with at most 500 ms of pauses between
  // them.
  for (int iRetry = 0; iRetry <= kReadRetries; ++iRetry) {
    if (iRetry > 0) std::this_thread::sleep_for(kReadRetryPause);
    bRead = ssc.ReadFromFile(wstrFile);
    if (bRead) break;
    log.LogFormatLineW(L"Km07| Failed CSharedSystemConstant::ReadFromFile(%ls), iRetry = %d", wstrFile.c_str(), iRetry);
  }
  log.LogFormatLineW(L"Km08| bRead = %d", bRead ? 1 : 0);
  // The table is changed only after a successful read, since otherwise it would not hold the
  // entries already in the file. With 100 entries the loop below removes the first key, which
  // leaves 99 and room for the new one.
  if (bRead) {
    // The shared file stores its texts as they are: escape them here as the cache file does.
    const std::wstring wstrKey = String2WString(EscapeCsvField(rstrMovedCtTaskId));
    while (static_cast<int>(ssc.GetTable().size()) >= kMaxEntries) ssc.RemoveEntry(ssc.GetTable().begin());
    plat::NamedMutexLock lock(ssc.GetMutex());
    ssc.SetValue(wstrKey, EscapeCsvField(rstrMovedCtTaskDirectoryNetworkName));
    ssc.MarkTouched();
  }
  ssc.flush();
}
