/*
 * Carries each task operation to one of two back ends that the constructor creates: the REST
 * client when an address was given, else the local cache service. An operation tests the client
 * pointer first and the cache pointer second, and reports failure when both are null. The
 * operations run inside Guarded, so an exception from either back end ends as that same failure
 * value. The public overloads that take no owner pass m_tstrOwnerId, so a task owned through this
 * object is also released, moved and deleted under the same owner.
 */
#include "datamgmt/Korvolink.h"

#include <exception>

#include "datamgmt/CtTaskDirectoryCacheDLL.h"
#include "datamgmt/KORVOClient.h"
#include "datamgmt/KorvolinkLogs.h"
#include "datamgmt/KorvolinkSettings.h"
#include "datamgmt/RegistryGeneral.h"
#include "foundation/GuidString.h"
#include "foundation/Registry/Registry.h"
#include "foundation/SmartLog.h"
#include "platform/registry/WinReg.h"
#include "platform/text/Text.h"

namespace {

// Task identifiers arrive in the thread's ANSI code page.
std::wstring WideId(const std::string& strCtTaskId) { return plat::CodePageToWide(strCtTaskId, plat::CP_THREAD_ACP); }

// The text of a std::exception is read as UTF-8, while thrown std::string texts go through
// CodePageToWide in the handlers below.
std::wstring WideWhat(const std::exception& e) { return plat::FromUtf8(e.what()); }

// Runs an operation so that nothing escapes the export: exceptions are logged and give |failed|.
template <typename Result, typename Operation>
Result Guarded(const wchar_t* name, Result failed, Operation&& operation) {
  try {
    // Result is deduced from |failed| alone and the operation's value is converted to it. A lambda
    // with several returns must give the same type in each, which is why fallbacks below spell out
    // std::wstring() or an empty vector. Capturing by reference is sound because the operation has
    // ended before Guarded returns.
    return operation();
  } catch (const std::exception& e) {
    CSmartLog_ log(0);
    log.Printf(CSmartLog_::kMessagesOn, "");
    log.LogFormatLineW(L"Kf01| %ls failed: %ls", name, WideWhat(e).c_str());
  } catch (const std::string& text) {
    // CRegistry reports errors by throwing a std::string, which is no std::exception. Without this
    // handler such an error would reach the catch-all and its text would be missing from the log.
    CSmartLog_ log(0);
    log.Printf(CSmartLog_::kMessagesOn, "");
    log.LogFormatLineW(L"Kf02| %ls failed: %ls", name, plat::CodePageToWide(text).c_str());
  } catch (...) {
    CSmartLog_ log(0);
    log.Printf(CSmartLog_::kMessagesOn, "");
    log.LogFormatLineW(L"Kf03| %ls failed: Unknown error.", name);
  }
  // Reached only from a handler, since the try block returns the operation's own result.
  return failed;
}

}  // namespace

// Sets up at most one back end and lets no failure of the set-up out: a handler logs it and leaves
// the object without a usable back end, so the caller learns of it through the results of the
// operations. The log channel is opened first because the lines that follow, those of the handlers
// included, go to it; if opening it throws, m_iLogChannel is still -1.
CKorvolink::CKorvolink(const std::wstring& rtstrUri, const std::wstring& rtstrApplicationName,
                       bool bWriteCacheInDestructor) {
  const std::wstring strApplicationName = korvo::ApplicationNameOrDefault(rtstrApplicationName);
  try {
    m_iLogChannel = korvo::OpenFacadeLogChannel(strApplicationName);
    CSmartLog_ log(m_iLogChannel, L"Kf04| CKorvolink::CKorvolink(rtstrUri = %ls, %ls, bWriteCacheInDestructor = %d)",
                   rtstrUri.c_str(), strApplicationName.c_str(), bWriteCacheInDestructor ? 1 : 0);
    // Server mode needs nothing of the per-user settings.
    if (!rtstrUri.empty()) {
      // A missing key or value gives the default of 1 second. A value of the wrong type throws
      // here, before the client exists, and so leaves both pointers null.
      const DWORD dwTimeOut =
          CRegistry(HKEY_LOCAL_MACHINE, korvo::kClientDebugKey, 2, 2).ReadDword(std::wstring(korvo::kTimeOut),
                                                                                korvo::kTimeOutDefault);
      m_pkorvoclientKORVO = std::make_unique<CKORVOClient>(rtstrUri, static_cast<int>(dwTimeOut));
      // The GUID keeps two objects of the same application apart as owners. With an empty
      // application name the identifier starts with "CKorvolink_MISC_".
      m_tstrOwnerId = L"CKorvolink_" + strApplicationName + L"_" + plat::FromUtf8(MakeGuidString());
      log.LogFormatLineW(L"Kf05| m_tstrOwnerId = %ls", m_tstrOwnerId.c_str());
      log.LogFormatLineW(L"Kf06| m_pkorvoclientKORVO = %ls", m_pkorvoclientKORVO->GetBaseUri().c_str());
    } else {
      // The cache service lists its data roots from the general settings of the CT device
      // family: without their key there is nothing to serve (the key check throws).
      const CRegistryGeneral_ZRKD general;
      // Built only for the check in its constructor and not used afterwards. It must come before
      // the cache service, so that a missing key leaves the service uncreated.
      m_pcttaskdirectorycachedll = std::make_unique<CCtTaskDirectoryCacheDLL>(false, bWriteCacheInDestructor);
      log.LogFormatLineW(L"Kf07| m_pcttaskdirectorycachedll = %p",
                         static_cast<const void*>(m_pcttaskdirectorycachedll.get()));
    }
  } catch (const std::exception& e) {
    CSmartLog_ log(m_iLogChannel);
    log.Printf(CSmartLog_::kMessagesOn, "");
    log.LogFormatLineW(L"Kf08| The facade is not set up: %ls", WideWhat(e).c_str());
  } catch (const std::string& text) {
    CSmartLog_ log(m_iLogChannel);
    log.Printf(CSmartLog_::kMessagesOn, "");
    log.LogFormatLineW(L"Kf09| The facade is not set up: %ls", plat::CodePageToWide(text).c_str());
  } catch (...) {
    CSmartLog_ log(m_iLogChannel);
    log.Printf(CSmartLog_::kMessagesOn, "");
    log.LogFormatLineW(L"Kf10| The facade is not set up: Unknown error.");
  }
  // Keeps the rule that an owner identifier exists only together with a client; it is empty in
  // local mode and after a failed set-up.
  if (m_pkorvoclientKORVO == nullptr) m_tstrOwnerId.clear();
}

CKorvolink::~CKorvolink() {
  try {
    // At most one of the two pointers is set, so at least one of the two resets does nothing.
    if (m_pkorvoclientKORVO != nullptr) {
      CSmartLog_ log(0);
      log.Printf(CSmartLog_::kMessagesOn, "");
      log.LogFormatLineW(L"Kf11| CKORVOClient::~CKORVOClient()");
      m_pkorvoclientKORVO.reset();
    }
    m_pcttaskdirectorycachedll.reset();
  } catch (...) {
    CSmartLog_ log(0);
    log.Printf(CSmartLog_::kMessagesOn, "");
    log.LogFormatLineW(L"Kf12| CKorvolink::~CKorvolink(): Unknown error.");
  }
}

// Local mode gives false even when it works, so a false result alone does not show that the set-up
// failed.
bool CKorvolink::IsReady() const { return m_pkorvoclientKORVO != nullptr; }

std::wstring CKorvolink::OwnCtTaskData(const std::string& strCtTaskId) {
  return OwnCtTaskData(strCtTaskId, m_tstrOwnerId);
}

// In server mode the folder is asked for only after Own has succeeded. An empty result therefore
// means either that Own failed or that the folder could not be learned afterwards; the log lines
// tell the two apart.
std::wstring CKorvolink::OwnCtTaskData(const std::string& strCtTaskId, const std::wstring& strOwnerId) {
  return Guarded(L"OwnCtTaskData", std::wstring(), [&] {
    const std::wstring strId = WideId(strCtTaskId);
    // This operation logs to the facade's own channel, whereas the other operations open their log
    // on channel 0.
    CSmartLog_ log(m_iLogChannel, L"Kf13| CKorvolink::OwnCtTaskData(strCtTaskId = %ls, strOwnerId = %ls)",
                   strId.c_str(), strOwnerId.c_str());
    std::wstring wstrCtTaskDirectory;
    if (m_pkorvoclientKORVO != nullptr) {
      const bool bResult = m_pkorvoclientKORVO->Own(strId, strOwnerId);
      log.LogFormatLineW(L"Kf14| bResult = %d", bResult ? 1 : 0);
      if (bResult)
        wstrCtTaskDirectory = m_pkorvoclientKORVO->GetPath(strId);
      else
        log.LogFormatLineW(L"Kf15| Lock failed.");
    } else if (m_pcttaskdirectorycachedll != nullptr) {
      // The cache service takes the narrow identifier as it came; the widened one serves the REST
      // client and the log.
      wstrCtTaskDirectory = m_pcttaskdirectorycachedll->GetCtTaskDirectoryPath(strCtTaskId);
    } else {
      log.LogFormatLineW(L"Kf16| Neither the REST client nor the cache service exists.");
    }
    log.LogFormatLineW(L"Kf17|  wstrCtTaskDirectory = %ls", wstrCtTaskDirectory.c_str());
    return wstrCtTaskDirectory;
  });
}

bool CKorvolink::AbandonCtTaskData(const std::string& strCtTaskId) {
  return AbandonCtTaskData(strCtTaskId, m_tstrOwnerId);
}

bool CKorvolink::AbandonCtTaskData(const std::string& strCtTaskId, const std::wstring& strOwnerId) {
  return Guarded(L"AbandonCtTaskData", false, [&] {
    const std::wstring strId = WideId(strCtTaskId);
    CSmartLog_ log(0, L"Kf18| CKorvolink::AbandonCtTaskData(strCtTaskId = %ls, strOwnerId = %ls)", strId.c_str(),
                   strOwnerId.c_str());
    if (m_pkorvoclientKORVO != nullptr) return m_pkorvoclientKORVO->Abandon(strId, strOwnerId);
    // Local mode has no ownership to release, so the result only tells whether the cache service
    // exists.
    return m_pcttaskdirectorycachedll != nullptr;
  });
}

std::wstring CKorvolink::GetCtTaskDirectoryPath(const std::string& strCtTaskId) {
  return Guarded(L"GetCtTaskDirectoryPath", std::wstring(), [&] {
    const std::wstring strId = WideId(strCtTaskId);
    CSmartLog_ log(0, L"Kf19| CKorvolink::GetCtTaskDirectoryPath(strCtTaskId = %ls)", strId.c_str());
    if (m_pkorvoclientKORVO != nullptr) return m_pkorvoclientKORVO->GetPath(strId);
    if (m_pcttaskdirectorycachedll != nullptr) return m_pcttaskdirectorycachedll->GetCtTaskDirectoryPath(strCtTaskId);
    return std::wstring();
  });
}

// Without the flag bMoveFile is false, the one value with which a move can succeed.
bool CKorvolink::MoveCtTaskData(const std::string& strCtTaskId, const std::wstring& strNewFolder) {
  return MoveCtTaskData(strCtTaskId, strNewFolder, false, m_tstrOwnerId);
}

bool CKorvolink::MoveCtTaskData(const std::string& strCtTaskId, const std::wstring& strNewFolder, bool bMoveFile) {
  return MoveCtTaskData(strCtTaskId, strNewFolder, bMoveFile, m_tstrOwnerId);
}

// All public overloads end here. The test of bMoveFile stands left of the && in both modes, so a
// request to move files gives false before PutMove or AddToDB is called.
bool CKorvolink::MoveCtTaskData(const std::string& strCtTaskId, const std::wstring& strNewFolder, bool bMoveFile,
                                const std::wstring& strOwnerId) {
  return Guarded(L"MoveCtTaskData", false, [&] {
    const std::wstring strId = WideId(strCtTaskId);
    CSmartLog_ log(0, L"Kf20| CKorvolink::MoveCtTaskData(bMoveFile = %d, strCtTaskId = %ls, %ls, strOwnerId = %ls)",
                   bMoveFile ? 1 : 0, strId.c_str(), strNewFolder.c_str(), strOwnerId.c_str());
    if (m_pkorvoclientKORVO != nullptr)
      return !bMoveFile && m_pkorvoclientKORVO->PutMove(strId, strNewFolder, strOwnerId, false);
    // In local mode a move is a registration of the same identifier with the new folder. AddToDB
    // returns a number, and 0 means success.
    if (m_pcttaskdirectorycachedll != nullptr)
      return !bMoveFile && m_pcttaskdirectorycachedll->AddToDB(strCtTaskId, strNewFolder) == 0;
    return false;
  });
}

bool CKorvolink::DiscardCtTaskData(const std::string& strCtTaskId) {
  return Guarded(L"DiscardCtTaskData", false, [&] {
    const std::wstring strId = WideId(strCtTaskId);
    CSmartLog_ log(0, L"Kf21| CKorvolink::DiscardCtTaskData(strCtTaskId = %ls, strOwnerId = %ls)", strId.c_str(),
                   m_tstrOwnerId.c_str());
    // Stands before the mode tests so that local mode, which otherwise reports true without doing
    // anything, refuses an empty identifier too.
    if (strCtTaskId.empty()) return false;
    if (m_pkorvoclientKORVO != nullptr) return m_pkorvoclientKORVO->DeleteCtTask(strId, m_tstrOwnerId);
    return m_pcttaskdirectorycachedll != nullptr;
  });
}

bool CKorvolink::AddToDB(const std::string& strCtTaskId, const std::wstring& strFolder) {
  return Guarded(L"AddToDB", false, [&] {
    const std::wstring strId = WideId(strCtTaskId);
    CSmartLog_ log(0, L"Kf22| CKorvolink::AddToDB(strCtTaskId = %ls, %ls)", strId.c_str(), strFolder.c_str());
    if (m_pkorvoclientKORVO != nullptr) return m_pkorvoclientKORVO->PostNew(strId, strFolder, m_tstrOwnerId);
    if (m_pcttaskdirectorycachedll != nullptr) return m_pcttaskdirectorycachedll->AddToDB(strCtTaskId, strFolder) == 0;
    return false;
  });
}

bool CKorvolink::RebuildDB() {
  return Guarded(L"RebuildDB", false, [&] {
    CSmartLog_ log(0, L"Kf23| CKorvolink::RebuildDB()");
    if (m_pkorvoclientKORVO != nullptr) return m_pkorvoclientKORVO->RebuildDB();
    if (m_pcttaskdirectorycachedll != nullptr) return m_pcttaskdirectorycachedll->UpdateCtTaskFolderCache();
    return false;
  });
}

// An empty list stands for a failure as well as for a reply without roots, so callers cannot tell
// the two apart by the result.
std::vector<std::wstring> CKorvolink::GetRootDataDirectoryList() {
  return Guarded(L"GetRootDataDirectoryList", std::vector<std::wstring>(), [&] {
    CSmartLog_ log(0, L"Kf24| CKorvolink::GetRootDataDirectoryList()");
    if (m_pkorvoclientKORVO != nullptr) return m_pkorvoclientKORVO->GetvecwstrRootDataDirectoryList();
    if (m_pcttaskdirectorycachedll != nullptr) return m_pcttaskdirectorycachedll->GetvecwstrRootDataDirectoryList();
    return std::vector<std::wstring>();
  });
}
