// CKorvolink: how a program reaches CT tasks, exported by libKorvolink.so. The mode is chosen once
// by the constructor: with a service address (server mode) every operation is one or two requests
// to the CT data management service under an owner identifier of this object
// ("CKorvolink_<application>_<GUID>"); without one (local mode) the operations go to the local
// task-directory cache service. Server mode needs no per-user setting; local mode needs the key
// "Software\Halvex\zrkd_v1.1\General" of the data roots. Without that key in local mode, or with an
// address that is not a valid HTTP URI, neither is set up: IsReady() is false and every operation
// fails. Failures are reported by the results (false, an empty folder or list) and logged; no
// exception leaves an operation. Task identifiers are narrow text in the thread's ANSI code page,
// folders wide text. Operations block until their request or lookup ends; the object has no lock
// of its own. Not copyable (it owns its client or service).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "datamgmt/KorvolinkExport.h"

class CKORVOClient;
class CCtTaskDirectoryCacheDLL;

class KORVOLINK_API CKorvolink {
 public:
  // An empty application name becomes "MISC"; it names the folder of the facade's log channel.
  CKorvolink(const std::wstring& rtstrUri, const std::wstring& rtstrApplicationName, bool bWriteCacheInDestructor);
  virtual ~CKorvolink();
  CKorvolink(const CKorvolink&) = delete;
  CKorvolink& operator=(const CKorvolink&) = delete;

  // True in server mode only.
  bool IsReady() const;
  // Server: owns the task, then asks for its folder (empty when the own request fails).
  // Local: the cache lookup.
  std::wstring OwnCtTaskData(const std::string& strCtTaskId);
  // Server: releases the task. Local: true, nothing done.
  bool AbandonCtTaskData(const std::string& strCtTaskId);
  // The folder without taking ownership.
  std::wstring GetCtTaskDirectoryPath(const std::string& strCtTaskId);
  // False when bMoveFile is true (files are never moved here); else the service's move, or the
  // cache's registration of the folder in local mode.
  bool MoveCtTaskData(const std::string& strCtTaskId, const std::wstring& strNewFolder);
  bool MoveCtTaskData(const std::string& strCtTaskId, const std::wstring& strNewFolder, bool bMoveFile);
  // False for an empty identifier; server: deletes the task; local: true, nothing done.
  bool DiscardCtTaskData(const std::string& strCtTaskId);
  // Server: registers a new task; local: the cache's registration.
  bool AddToDB(const std::string& strCtTaskId, const std::wstring& strFolder);
  // Server: the service rebuilds its database; local: a cache generator thread is started.
  bool RebuildDB();
  std::vector<std::wstring> GetRootDataDirectoryList();

 protected:
  std::wstring OwnCtTaskData(const std::string& strCtTaskId, const std::wstring& strOwnerId);
  bool AbandonCtTaskData(const std::string& strCtTaskId, const std::wstring& strOwnerId);
  bool MoveCtTaskData(const std::string& strCtTaskId, const std::wstring& strNewFolder, bool bMoveFile,
                      const std::wstring& strOwnerId);

  const std::wstring& GetOwnerId() const { return m_tstrOwnerId; }

 private:
  std::wstring m_tstrOwnerId;
  std::unique_ptr<CKORVOClient> m_pkorvoclientKORVO;
  std::unique_ptr<CCtTaskDirectoryCacheDLL> m_pcttaskdirectorycachedll;
  int m_iLogChannel = -1;
};
