// The local task-directory cache service: tells in which folder a CT task lives without the data
// management service. It owns the persistent cache (CtTaskDirectoryCache.h) of the data directory
// (the first CT data root), the root lister (CtTaskRootDirectory.h) and the moved-task recorder
// (MovedCtTaskInfo.h), and starts cache generator threads that rescan every root.
//
// A lookup that misses starts a generator unless the last one started is still running, waits for
// it up to imsWaitTimeForCtTaskId2DirectoryCacheUpdate ms (registry, read at every lookup) and asks
// the cache again. One scan runs at a time among all threads and this user's processes (the named
// generator mutex); a generator that finds it held ends at once. Every generator started is joined
// by the destructor, which waits up to 30 x 1 s and then asks a running scan to stop before its
// next folder. Without the per-user general key the service has no roots and no cache file.
//
// Threads: the owner's thread calls every operation; generators run beside it and reach the cache
// through its own lock. Nothing throws out of an operation. Not copyable.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "datamgmt/KorvolinkExport.h"

class CCtTaskDirectoryCache;
class CMovedCtTaskInfo;
class CCtTaskRootDirectory;
struct SCacheGeneratorThread;

class KORVOLINK_API CCtTaskDirectoryCacheDLL {
 public:
  // With bUseOnlyLocalPath, network roots are not scanned and no shared addenda folder is used;
  // with bWriteCacheInDestructor, the destructor shrinks the cache to the table size and writes it.
  CCtTaskDirectoryCacheDLL(bool bUseOnlyLocalPath, bool bWriteCacheInDestructor);
  ~CCtTaskDirectoryCacheDLL();
  CCtTaskDirectoryCacheDLL(const CCtTaskDirectoryCacheDLL&) = delete;
  CCtTaskDirectoryCacheDLL& operator=(const CCtTaskDirectoryCacheDLL&) = delete;

  // Starts a cache generator thread; always true.
  bool UpdateCtTaskFolderCache();
  // The generator's body: one scan of every root unless another scan holds the generator mutex.
  // Always 0.
  unsigned UpdateCtTaskFolderCacheThread();
  // The task's folder, or empty (see the header comment).
  std::wstring GetCtTaskDirectoryPath(const std::string& rstrCtTaskId);
  // Registers a folder that lies directly below a root (root compared without letter case) in the
  // cache and writes it; records the task in the shared addenda file in every case. Always 0.
  long AddToDB(const std::string& rstrCtTaskId, const std::wstring& rwstrCtTaskDirectory);
  // Loads the cache of the data directory and sets the shared addenda folder.
  void SetDirectories(const std::wstring& rwstrCtDataDirectory, const std::wstring& rwstrAddendaDirectory);
  // The number of entries kept when the destructor writes the cache.
  void SetCacheTableSize(int iLimitSize);
  std::vector<std::wstring> GetvecwstrRootDataDirectoryList();
  // The FileVersion text of libKorvolink.so's version record; empty without one.
  std::wstring GetVersion();

 private:
  CCtTaskDirectoryCache* GetpCtTaskDirectoryCache();
  std::wstring GetwstrMutexNameCacheGenerator();
  void StartGenerator();

  int m_iLogChannel = -1;
  std::unique_ptr<CCtTaskDirectoryCache> m_pcttaskdirectorycache;
  std::unique_ptr<CMovedCtTaskInfo> m_pMovedCtTaskInfo;
  std::wstring m_wstrMutexNameCacheGenerator;
  std::wstring m_wstrCtDataDirectory;
  std::wstring m_wstrVersion;
  std::wstring m_wstrModuleFileName;
  // The last generator started; every generator not yet joined, the last one included.
  std::shared_ptr<SCacheGeneratorThread> m_pThread;
  std::vector<std::shared_ptr<SCacheGeneratorThread>> m_vecGenerators;
  int m_iLimitSize = 10000;
  std::unique_ptr<CCtTaskRootDirectory> m_pCtTaskRootDirectory;
  bool m_bWriteCacheInDestructor = false;
};
