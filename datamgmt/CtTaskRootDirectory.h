// The CT data roots (registry order, primary first) and the scan that registers every task folder
// below them in the task-directory cache. A task folder is a subfolder of a root named "CT_*.*"
// or "PA_*.*" that holds "Constants.csv" or "Constants*.xml"; its task identifier comes from its
// status file, and a folder whose status gives no task identifier is skipped. Roots are scanned
// last to first, "CT_*.*" before "PA_*.*", folders of one pattern in reverse listing order, and a
// later registration replaces an earlier one: for an identifier found several times the folder
// under the root nearest the front wins, then "PA_" over "CT_", then the first listed.
//
// Threads: Init and the destructor run on the owner's thread; a scan runs on one thread at a time
// (the cache service's generator mutex) and registers through the cache's own lock. RequestStop
// may be called from any thread: a running scan ends before its next folder. The folder and
// description lists are only appended to by scans.
#pragma once
#include <atomic>
#include <string>
#include <vector>

class CCtTaskDirectoryCache;

class CCtTaskRootDirectory {
 public:
  CCtTaskRootDirectory();
  ~CCtTaskRootDirectory();
  CCtTaskRootDirectory(const CCtTaskRootDirectory&) = delete;
  CCtTaskRootDirectory& operator=(const CCtTaskRootDirectory&) = delete;

  // Keeps the cache (null: scans register nothing) and reads the roots from the registry: the
  // primary root, then strDataDirectory2, 3, ... With bUseOnlyLocalPath, roots that start with two
  // separators or lie on an NFS, CIFS, SMB or SMB2 mount are dropped. Throws the registry's text
  // exception when the per-user general key is missing (the roots are then empty).
  void Init(CCtTaskDirectoryCache* pCache, bool bUseOnlyLocalPath);
  // Scans every root, last to first, with the patterns "CT_*.*" and "PA_*.*".
  void ListupCtTaskDirectoryUnderAllRoot();
  // Scans one root with the patterns in order.
  void ListupCtTaskDirectoryUnderARoot(const std::wstring& rstrRootDirectory,
                                       const std::vector<std::wstring>& vecwstrPatterns);

  // Asks a running scan (and every later one) to end before its next folder.
  void RequestStop() { m_bStopRequested = true; }

  const std::vector<std::wstring>& GetRootDirectories() const { return m_vecstrRootDirectory; }
  // Whether a root counts as a network path (two leading separators, or a network file system).
  static bool IsNetworkPath(const std::wstring& rwstrPath);
  // The patient name of the status record's nine name fields: kanji (family, middle, given) when
  // any is set, else kana in the same order, else alphabet given, middle, family; set parts joined
  // by single blanks.
  static std::string ComposePatientName(const std::string (&kanji)[3], const std::string (&kana)[3],
                                        const std::string (&alphabet)[3]);

 private:
  std::vector<std::wstring> m_vecstrRootDirectory;
  std::vector<std::wstring> m_vecwstrCtTaskDirectory;
  std::vector<std::wstring> m_vecwstrCtTaskDescription;
  CCtTaskDirectoryCache* m_pCache = nullptr;
  std::atomic<bool> m_bStopRequested{false};
};
