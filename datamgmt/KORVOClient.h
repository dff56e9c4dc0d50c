// REST client of the CT data management service, over cpprestsdk's HTTP client. Every operation
// sends one request (the table of the service's interface below), waits for it and reports by its
// result: PUT, POST and DELETE succeed on HTTP status 200; GET replies count by their JSON member
// "code" = 200 whatever the HTTP status. Every request is bounded by the time-out given at
// construction. A task identifier goes into the path percent-encoded as one segment
// (korvo::EncodePathSegment); an empty identifier is refused without a request. Connection failures
// are logged with the hint to check the service address (error 12029) and give false or an empty
// result. Lines go to log channel 0. One client may be used from several threads; it keeps no state
// between requests beyond the HTTP client.
//
//   Own / Abandon   PUT    /api/korvo/v1/ctDirs/{id}   {"owner", "action": "own" | "abandon"}
//   PutMove         PUT    /api/korvo/v1/ctDirs/{id}   {"owner", "action": "move", "path"}
//   GetPath         GET    /api/korvo/v1/ctDirs/{id}?query=info        -> result.path
//   PostNew         POST   /api/korvo/v1/ctDirs/       {"owner", "id", "path"}
//   DeleteCtTask    DELETE /api/korvo/v1/ctDirs/{id}   {"owner", "action": "delete"}
//   RebuildDB       PUT    /api/korvo/v1/status        {"owner": "ZRKDFamily", "action": "rebuilddb"}
//   root list       GET    /api/korvo/v1/?query=rootDataDirectoryList&=  -> result.rootDataDirectory
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <cpprest/http_client.h>

#include "datamgmt/RESTParams.h"

// Time-out of every request in seconds; the proxy is the environment variable "http_proxy" when it
// is set and not empty (read now), else the HTTP library's default.
web::http::client::http_client_config client_config_for_proxy(int iTimeoutSeconds);

class CKORVOClient {
 public:
  // Throws the HTTP library's URI exception when the address is not a valid URI.
  CKORVOClient(const std::wstring& strBaseUri, int iTimeoutSeconds);
  ~CKORVOClient();
  CKORVOClient(const CKORVOClient&) = delete;
  CKORVOClient& operator=(const CKORVOClient&) = delete;

  pplx::task<web::http::http_response> SendRequest(const CRESTParams& params);
  bool SimplePostPut(const CRESTParams& params);

  bool Own(const std::wstring& strCtTaskId, const std::wstring& strOwnerId);
  bool Abandon(const std::wstring& strCtTaskId, const std::wstring& strOwnerId);
  bool OwnAbandon(const std::wstring& strCommand, const std::wstring& strCtTaskId, const std::wstring& strOwnerId);
  std::wstring GetPath(const std::wstring& strCtTaskId);
  bool PostNew(const std::wstring& strCtTaskId, const std::wstring& strFolder, const std::wstring& strOwnerId);
  // bMoveFile is only logged.
  bool PutMove(const std::wstring& strCtTaskId, const std::wstring& strDestination, const std::wstring& strOwnerId,
               bool bMoveFile);
  bool DeleteCtTask(const std::wstring& strCtTaskId, const std::wstring& strOwnerId);
  bool RebuildDB();
  std::vector<std::wstring> GetvecwstrRootDataDirectoryList();

  std::wstring GetBaseUri() const;

 private:
  // The two continuations of a GET: the reply read as JSON, then handed to onSuccess when its
  // "code" is 200 and it has a "result". Exceptions are logged; false when the chain failed.
  bool GetJson(const CKORVOParamsGET& params, const std::function<void(const web::json::value&)>& onResult);

  web::http::client::http_client m_client;
};

namespace korvo {

inline constexpr const wchar_t* kCtDirsPath = L"/api/korvo/v1/ctDirs/";
inline constexpr const wchar_t* kStatusPath = L"/api/korvo/v1/status";
inline constexpr const wchar_t* kRootListPath = L"/api/korvo/v1/?query=rootDataDirectoryList";

// The folder in the result of a task-info reply: its member "path" when that is a string, else empty.
std::wstring PathOfTaskInfo(const web::json::value& result);
// The roots in the result of a root-list reply: the strings of its array "rootDataDirectory" in
// order; empty when the member is missing, is no array or holds anything but strings.
std::vector<std::wstring> RootsOfRootList(const web::json::value& result);

}  // namespace korvo
