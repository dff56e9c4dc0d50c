/*
 * Finds the folder of a task in a persistent table and checks each hit against the folder itself
 * before handing it out. GetstrDirectory drives this: CtTaskDirExists confirms or rejects an
 * entry, and MergeAddenda brings in further entries when the table has none left to offer. Public
 * operations take the cache lock first and the table's mutex inside it. UnRegister, LimitSize and
 * Flush mark the table through m_bTouch, and flush() writes only a marked table. ReadFromFile must
 * have set the cache directory before anything can be written.
 */
#include "datamgmt/CtTaskDirectoryCache.h"

#include <mutex>

#include "foundation/BinaryStorage/CtTaskConstant.h"
#include "foundation/SmartLog.h"
#include "foundation/StringUtil.h"
#include "platform/fs/FileSystem.h"

namespace {

std::wstring WideOf(const std::string& text) { return String2WString(text); }

}  // namespace

CCtTaskDirectoryCache::CCtTaskDirectoryCache() : m_cacheLock(kCacheLockName) {
  CSmartLog_ log(0, L"Kc01| CCtTaskDirectoryCache()");
}

CCtTaskDirectoryCache::~CCtTaskDirectoryCache() = default;

bool CCtTaskDirectoryCache::ReadFromFile(const std::wstring& rwstrDirectory) {
  plat::NamedMutexLock lock(m_cacheLock);
  CSmartLog_ log(0, L"Kc02| ReadFromFile(rwstrDirectory = %ls)", rwstrDirectory.c_str());
  // Set before the load and kept even if the load fails, so a later Flush can create the file in a
  // directory that has none yet.
  m_wstrCacheDirectory = rwstrDirectory;
  return CSystemConstant_Simple::ReadFromFile(plat::JoinPath(rwstrDirectory, kCacheFileName), false);
}

bool CCtTaskDirectoryCache::ReadFromFile(const std::string& rstrDirectory) {
  // Hands over to the wide overload, which takes the cache lock and records the directory.
  return ReadFromFile(static_cast<const std::wstring&>(String2WString(rstrDirectory)));
}

void CCtTaskDirectoryCache::SetCacheAddendaDirectory(const std::wstring& rwstrCacheAddendaDirectory) {
  CSmartLog_ log(0, L"Kc03| CCtTaskDirectoryCache::SetCacheAddendaDirectory(rwstrCacheAddendaDirectory = %ls)",
                 rwstrCacheAddendaDirectory.c_str());
  // No lock is taken here, while GetstrDirectory reads this path under the cache lock; set it
  // before other threads start looking up.
  m_wstrCacheAddendaDirectory = rwstrCacheAddendaDirectory;
}

void CCtTaskDirectoryCache::Register(const std::string& rstrCtTaskId, const std::string& rstrCtTaskDirectory) {
  plat::NamedMutexLock lock(m_cacheLock);
  CSmartLog_ log(0, L"Kc04| Register(rstrCtTaskId = %ls, rstrCtTaskDirectory = %ls)", WideOf(rstrCtTaskId).c_str(),
                 WideOf(rstrCtTaskDirectory).c_str());
  SetstrValue(rstrCtTaskId, rstrCtTaskDirectory);
}

void CCtTaskDirectoryCache::UnRegister(const std::string& rstrCtTaskId) {
  plat::NamedMutexLock lock(m_cacheLock);
  std::lock_guard<std::recursive_mutex> guard(GetMutex());
  CSmartLog_ log(0, L"Kc05| UnRegister(rstrCtTaskId = %ls)", WideOf(rstrCtTaskId).c_str());
  const auto it = find(rstrCtTaskId);
  if (it != end()) erase(it);
  m_bTouch = true;
}

std::string CCtTaskDirectoryCache::GetstrDirectory(const std::string& rstrCtTaskId) {
  plat::NamedMutexLock lock(m_cacheLock);
  const std::wstring wstrId = WideOf(rstrCtTaskId);
  CSmartLog_ log(0, L"Kc06| CCtTaskDirectoryCache::GetstrDirectory(rstrCtTaskId = %ls)", wstrId.c_str());
  std::string strResult;
  // Counts the sources used up: 0 means the table alone, 1 the local addenda too, 2 the shared
  // addenda as well or skipped. It never goes back, and each stale hit removes its entry, so the
  // loop comes to an end.
  int iStage = 0;
  for (;;) {
    std::string strFolder;
    bool bFound = false;
    {
      // The table's mutex is held only while the folder is copied. The check below reads files,
      // and other users of the table need not wait for it.
      std::lock_guard<std::recursive_mutex> guard(GetMutex());
      const auto it = find(rstrCtTaskId);
      if (it != end()) {
        bFound = true;
        strFolder = it->second.first;
      }
    }
    if (bFound) {
      log.LogFormatLineW(L"Kc07| %ls is found in cache", wstrId.c_str());
      if (CtTaskDirExists(rstrCtTaskId, strFolder)) {
        strResult = strFolder;
        break;
      }
      std::lock_guard<std::recursive_mutex> guard(GetMutex());
      // The mutex was released during the check, so the earlier iterator may no longer be valid
      // and the entry is looked up again.
      const auto it = find(rstrCtTaskId);
      if (it != end()) RemoveEntry(it);
      // The stage stays as it is. For example, a table entry naming a deleted folder is dropped,
      // the next round misses at stage 0 and merges the local addenda, and the round after that
      // checks the folder found there.
      continue;
    }
    if (iStage == 0) {
      log.LogFormatLineW(L"Kc08| There is NO %ls in local cache", wstrId.c_str());
      if (!m_wstrCacheDirectory.empty()) MergeAddenda(m_wstrCacheDirectory);
      iStage = 1;
      // With no shared folder, stage 1 is passed over and the next miss ends the search with an
      // empty result.
      if (m_wstrCacheAddendaDirectory.empty()) {
        log.LogFormatLineW(L"Kc09| Skip addenda file because KORVO is used.");
        iStage = 2;
      }
    } else if (iStage == 1) {
      log.LogFormatLineW(L"Kc10| There is NO %ls in %ls addenda", wstrId.c_str(), m_wstrCacheDirectory.c_str());
      MergeAddenda(m_wstrCacheAddendaDirectory);
      iStage = 2;
    } else {
      log.LogFormatLineW(L"Kc11| There is NO %ls in %ls addenda", wstrId.c_str(),
                         m_wstrCacheAddendaDirectory.c_str());
      break;
    }
  }
  return strResult;
}

void CCtTaskDirectoryCache::MergeAddenda(const std::wstring& rwstrCacheAddendaDirectory) {
  CSmartLog_ log(0, L"Kc12| CCtTaskDirectoryCache::MergeAddenda(rwstrCacheAddendaDirectory = %ls)",
                 rwstrCacheAddendaDirectory.c_str());
  const std::wstring wstrFile = plat::JoinPath(rwstrCacheAddendaDirectory, kAddendaFileName);
  log.LogFormatLineW(L"Kc13| strAddendaFileName = %ls", wstrFile.c_str());
  // The records are read into a table of their own, so a failed read leaves the cache as it was.
  CSystemConstant_Simple syscon;
  if (!syscon.ReadFromFile(wstrFile, false)) return;
  log.LogFormatLineW(L"Kc14| syscon.size() = %d", static_cast<int>(syscon.size()));
  for (const auto& [strCtTaskId, entry] : syscon) {
    log.LogFormatLineW(L"Kc15| strCtTaskId  = %ls", WideOf(strCtTaskId).c_str());
    log.LogFormatLineW(L"Kc16| strDirectory = %ls", WideOf(entry.first).c_str());
    SetstrValue(strCtTaskId, entry.first);
  }
  syscon.WriteToFile(wstrFile);
}

bool CCtTaskDirectoryCache::CtTaskDirExists(const std::string& rstrCtTaskId,
                                            const std::string& rstrCtTaskDirectoryPath) {
  CSmartLog_ log(0, L"Kc17| CCtTaskDirectoryCache::CtTaskDirExists(rstrCtTaskId = %ls, rstrCtTaskDirectoryPath = %ls)",
                 WideOf(rstrCtTaskId).c_str(), WideOf(rstrCtTaskDirectoryPath).c_str());
  // Errors from reading the folder count as "not this task". A missing or broken folder thus makes
  // its entry stale and does not abort the lookup.
  try {
    CCtTaskConstant ctc(false);
    ctc.ReadFromDirectory(WideOf(rstrCtTaskDirectoryPath));
    log.LogFormatLineW(L"Kc18| strCtTaskId = %ls", WideOf(ctc.CtTaskId).c_str());
    // A folder without a readable task identifier is no task, whatever was asked.
    const bool bIsFound = !rstrCtTaskId.empty() && ctc.CtTaskId == rstrCtTaskId;
    log.LogFormatLineW(L"Kc19| bIsFound = %d", bIsFound ? 1 : 0);
    if (bIsFound) log.LogFormatLineW(L"Kc20| Found");
    return bIsFound;
  } catch (const std::string& rstrError) {
    log.LogFormatLineW(L"Kc21| Exception occured : rstrError = %ls", WideOf(rstrError).c_str());
  } catch (...) {
    log.LogFormatLineW(L"Kc22| Exception occured : unknown");
  }
  return false;
}

void CCtTaskDirectoryCache::LimitSize(int iSize) {
  plat::NamedMutexLock lock(m_cacheLock);
  std::lock_guard<std::recursive_mutex> guard(GetMutex());
  CSmartLog_ log(0, L"Kc23| LimitSize(iSize = %d)", iSize);
  bool bRemoved = false;
  // The signed comparison matters for a negative iSize: against the unsigned size(), -1 would
  // become a huge limit and nothing would go. As written, a limit of zero or less empties the
  // table, and the empty() test stops the loop there.
  while (!empty() && static_cast<long long>(size()) > iSize) {
    erase(begin());
    bRemoved = true;
  }
  if (bRemoved) m_bTouch = true;
}

void CCtTaskDirectoryCache::Flush() {
  plat::NamedMutexLock lock(m_cacheLock);
  CSmartLog_ log(0, L"Kc24| Flush()");
  {
    std::lock_guard<std::recursive_mutex> guard(GetMutex());
    // Forces a write even when no change is pending, since flush() returns early on an unmarked
    // table.
    m_bTouch = true;
  }
  flush();
}

void CCtTaskDirectoryCache::flush() {
  // Held through the write, so no change made under this mutex can slip in between writing the
  // table and clearing m_bTouch, which would lose it.
  std::lock_guard<std::recursive_mutex> guard(GetMutex());
  CSmartLog_ log(0, L"Kc25| CCtTaskDirectoryCache::flush() size = %d", static_cast<int>(size()));
  if (!m_bTouch) return;
  if (m_wstrCacheDirectory.empty()) {
    log.LogFormatLineW(L"Kc26| No cache directory: nothing written.");
    return;
  }
  bool bWritten = false;
  {
    const CLogLineHold hold;
    bWritten = WriteToFile(plat::JoinPath(m_wstrCacheDirectory, kCacheFileName));
  }
  m_bTouch = !bWritten;
}

int CCtTaskDirectoryCache::GetSize() {
  plat::NamedMutexLock lock(m_cacheLock);
  std::lock_guard<std::recursive_mutex> guard(GetMutex());
  return static_cast<int>(size());
}
