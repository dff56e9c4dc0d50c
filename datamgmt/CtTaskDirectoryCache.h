// The persistent table task identifier -> task folder ("CtTaskId2Directory.csv" in the CT data
// directory), a system-constant file whose keys are task identifiers and whose values are folders
// (narrow text). Two addenda files of the same form feed it: "CtTaskId2DirectoryAddenda.csv"
// beside the cache file and the same name in a shared addenda folder (written by
// CMovedCtTaskInfo). A lookup returns only a folder whose status file names the same task
// identifier (exact bytes); a stale entry is dropped and searched for again in the local and then
// the shared addenda file, each read at most once per lookup.
//
// Locks: the cache lock, a named mutex shared by every cache object of this user's processes,
// serialises ReadFromFile, Register, UnRegister, GetstrDirectory, LimitSize, Flush and GetSize;
// lookups hold it while they read status and addenda files. Order: cache lock, the table's
// in-process mutex, then a file's named mutex. Nothing is written at destruction; changes reach
// the file through Flush only. Without a cache directory (no ReadFromFile) the cache file is never
// written and the local addenda file never read.
#pragma once
#include <string>

#include "foundation/BinaryStorage/SystemConstantSimple.h"
#include "platform/sync/NamedMutex.h"

class CCtTaskDirectoryCache : public CSystemConstant_Simple {
 public:
  static constexpr const wchar_t* kCacheLockName = L"CCtTaskDirectoryCache_085E25A8-0E8B-4C53-BDA8-EE1C700F098F";
  static constexpr const wchar_t* kCacheFileName = L"CtTaskId2Directory.csv";
  static constexpr const wchar_t* kAddendaFileName = L"CtTaskId2DirectoryAddenda.csv";

  CCtTaskDirectoryCache();
  ~CCtTaskDirectoryCache() override;

  using CSystemConstant_Simple::ReadFromFile;
  // Loads "CtTaskId2Directory.csv" of the directory (which becomes the cache directory); false,
  // with an empty table, when the file is missing or cannot be read.
  virtual bool ReadFromFile(const std::wstring& rwstrDirectory);
  // The directory as CP932 text.
  virtual bool ReadFromFile(const std::string& rstrDirectory);

  void SetCacheAddendaDirectory(const std::wstring& rwstrCacheAddendaDirectory);
  const std::wstring& GetCacheDirectory() const { return m_wstrCacheDirectory; }
  const std::wstring& GetCacheAddendaDirectory() const { return m_wstrCacheAddendaDirectory; }

  // Inserts or replaces the entry (keeping its comment).
  void Register(const std::string& rstrCtTaskId, const std::string& rstrCtTaskDirectory);
  // Removes the entry when present; the table counts as changed either way.
  void UnRegister(const std::string& rstrCtTaskId);
  // The folder of the task, or empty (see the header comment).
  std::string GetstrDirectory(const std::string& rstrCtTaskId);
  // Merges "CtTaskId2DirectoryAddenda.csv" of the folder into the table (its records replace the
  // table's folders) and writes the addenda file back; nothing when it cannot be read. The caller
  // holds the cache lock.
  void MergeAddenda(const std::wstring& rwstrCacheAddendaDirectory);
  // Whether the folder's status file names exactly this task identifier.
  static bool CtTaskDirExists(const std::string& rstrCtTaskId, const std::string& rstrCtTaskDirectoryPath);
  // Removes the entries with the smallest identifiers (byte order) until at most iSize remain.
  void LimitSize(int iSize);
  // Marks the table changed and writes it.
  void Flush();
  // Writes the table to the cache file when it has changes; a failed write keeps them pending.
  // Takes no cache lock.
  void flush();

  // Number of entries, read under the cache lock.
  int GetSize();

 private:
  plat::NamedMutex m_cacheLock;
  std::wstring m_wstrCacheDirectory;
  std::wstring m_wstrCacheAddendaDirectory;
};
