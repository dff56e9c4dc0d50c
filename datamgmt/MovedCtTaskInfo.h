// Records a task that was added or moved in the shared addenda file
// "<addenda folder>/CtTaskId2DirectoryAddenda.csv", from which the task-directory caches of other
// machines learn its folder. The file holds at most 100 entries after every write here: the
// entries with the first keys give way to a new one. Key and folder are written with the CSV
// escapes of CsvStream.h (a plain text stays as it is), so the cache's merge reads back exactly
// what was recorded. Reads and writes go through CSharedSystemConstant (its named lock and file
// lock); a file that stays busy after the retries is left unchanged.
#pragma once
#include <string>

class CMovedCtTaskInfo {
 public:
  static constexpr int kMaxEntries = 100;

  CMovedCtTaskInfo();
  ~CMovedCtTaskInfo();
  CMovedCtTaskInfo(const CMovedCtTaskInfo&) = delete;
  CMovedCtTaskInfo& operator=(const CMovedCtTaskInfo&) = delete;

  // The folder of the shared addenda file; empty: nothing is recorded.
  void SetCacheAddendaDirectory(const std::wstring& rstrCacheAddendaDirectory);
  const std::wstring& GetCacheAddendaDirectory() const { return m_wstrCacheAddendaDirectory; }
  // Adds or replaces the task's entry (narrow CP932 texts); creates the file and its folders when
  // missing.
  void MergeRemoteDirectoryCacheAddenda(const std::string& rstrMovedCtTaskId,
                                        const std::string& rstrMovedCtTaskDirectoryNetworkName);

 private:
  std::wstring m_wstrCacheAddendaDirectory;
};
