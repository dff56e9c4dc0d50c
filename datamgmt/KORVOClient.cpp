/*
 * Sends commands and queries about CT tasks to a REST server and turns the answers into plain
 * values. Commands go through SimplePostPut, which reduces the answer to a bool, while queries go
 * through GetJson, which passes the result part of the JSON to a callback. Both build on the
 * asynchronous SendRequest but wait for its task, so the caller's thread blocks until the answer
 * or an error arrives. Methods that address a task refuse an empty identifier before anything is
 * sent. A failed query shows up as an empty string or an empty list, with the details only in the
 * log.
 */
#include "datamgmt/KORVOClient.h"

#include <cstdint>
#include <cstdlib>
#include <exception>

#include <cpprest/containerstream.h>
#include <cpprest/uri_builder.h>

#include "foundation/SmartLog.h"
#include "platform/text/Text.h"

namespace {

constexpr int kErrorEnvVarNotFound = 203;  // ERROR_ENVVAR_NOT_FOUND

std::wstring Wide(const utility::string_t& text) { return plat::FromUtf8(text); }
// Null becomes empty text, because a string cannot be built from a null pointer.
std::wstring Wide(const char* text) { return plat::FromUtf8(text == nullptr ? "" : text); }

// A URI for the log: a user name and password in it are left out.
std::wstring LoggedUri(const web::uri& uri) {
  // Only the text for the log is altered; the URI passed in, and so the client's own, keeps its
  // user information.
  if (uri.user_info().empty()) return Wide(uri.to_string());
  web::uri_builder builder(uri);
  builder.set_user_info(utility::string_t());
  return Wide(builder.to_uri().to_string());
}

// The path of one task: the identifier as one encoded segment.
std::wstring TaskPath(const std::wstring& strCtTaskId) {
  // Encoding keeps a separator inside an identifier from splitting it into further path segments
  // and so addressing something else on the server.
  return korvo::kCtDirsPath + plat::FromUtf8(korvo::EncodePathSegment(strCtTaskId));
}

// Returns true when the call must be given up. With an empty identifier TaskPath would yield just
// korvo::kCtDirsPath, so a move or delete would be addressed to the path of the whole collection
// instead of one task.
bool RefuseEmptyId(const std::wstring& strCtTaskId, CSmartLog_& log) {
  if (!strCtTaskId.empty()) return false;
  log.LogFormatLineW(L"Kc01| The CT task identifier is empty: nothing is sent.");
  return true;
}

}  // namespace

web::http::client::http_client_config client_config_for_proxy(int iTimeoutSeconds) {
  CSmartLog_ log(0, L"Kc02| client_config_for_proxy(iTimeoutSeconds = %d)", iTimeoutSeconds);
  web::http::client::http_client_config config;
  // Set before the proxy is looked at, so that every return below carries the timeout.
  config.set_timeout(std::chrono::seconds(iTimeoutSeconds));
  const char* proxy = std::getenv("http_proxy");
  if (proxy == nullptr) {
    log.LogFormatLineW(L"Kc03| err = %d", kErrorEnvVarNotFound);
    return config;
  }
  const std::wstring strProxy = Wide(proxy);
  log.LogFormatLineW(L"Kc04| http_proxy length = %d", static_cast<int>(strProxy.size()));
  // An empty variable counts like an unset one: no proxy is set and the library's default applies.
  if (strProxy.empty()) return config;
  // web::uri throws on malformed text. Catching it here matters because this function runs in the
  // initializer list of CKORVOClient, where the exception would prevent the client from being
  // constructed.
  try {
    const web::uri uriProxy(plat::ToUtf8(strProxy));
    config.set_proxy(web::web_proxy(uriProxy));
    log.LogFormatLineW(L"Kc05| proxy = %ls", LoggedUri(uriProxy).c_str());
  } catch (const std::exception& e) {
    log.LogFormatLineW(L"Kc06| http_proxy is not a URI, the default proxy applies: %ls", Wide(e.what()).c_str());
  }
  return config;
}

// A base URI that cannot be parsed throws out of the constructor, unlike a malformed proxy, since
// there is no default to fall back on.
CKORVOClient::CKORVOClient(const std::wstring& strBaseUri, int iTimeoutSeconds)
    : m_client(web::uri(plat::ToUtf8(strBaseUri)), client_config_for_proxy(iTimeoutSeconds)) {
  CSmartLog_ log(0, L"Kc07| CKORVOClient::CKORVOClient()");
  log.LogFormatLineW(L"Kc08| m_clinet.base_uri = %ls", LoggedUri(m_client.base_uri()).c_str());
}

CKORVOClient::~CKORVOClient() { CSmartLog_ log(0, L"Kc09| CKORVOClient::~CKORVOClient()"); }

// Gives the complete base URI, including user information that LoggedUri would leave out.
std::wstring CKORVOClient::GetBaseUri() const { return Wide(m_client.base_uri().to_string()); }

// Returns at once with a task; network errors appear only when that task, or one chained to it, is
// waited for.
pplx::task<web::http::http_response> CKORVOClient::SendRequest(const CRESTParams& params) {
  web::http::http_request request(params.GetMethod());
  request.set_request_uri(params.GetUri());
  if (params.HasBody()) {
    // The body as a byte buffer of its own: the library's text bodies read a char container through
    // an unsigned char stream.
    const std::string text = params.GetBody().serialize();
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    // Must be taken before the move below, which leaves the vector without its content. Passing
    // the size lets the library announce the content length instead of sending the body in chunks.
    const std::size_t size = bytes.size();
    concurrency::streams::container_buffer<std::vector<std::uint8_t>> buffer(std::move(bytes), std::ios_base::in);
    request.set_body(buffer.create_istream(), size, U("application/json"));
  }
  return m_client.request(request);
}

bool CKORVOClient::SimplePostPut(const CRESTParams& params) {
  CSmartLog_ log(0, L"Kc10| CKORVOClient::SimplePostPut(%ls %ls)", Wide(params.GetMethod()).c_str(),
                 params.GetPath().c_str());
  // The continuation takes the response itself, not its task, so it is skipped when sending fails.
  // It opens its own log object because it may run on a library thread.
  auto task = SendRequest(params).then([](const web::http::http_response& response) {
    CSmartLog_ inner(0, L"Kc11| Waiting for response");
    try {
      // The argument true makes the library accept any content type. The body is read before the
      // status is tested, so the text of an error answer is logged too.
      const utility::string_t body = response.extract_string(true).get();
      inner.LogFormatLineW(L"Kc12| response: %d %ls %ls", static_cast<int>(response.status_code()),
                           Wide(response.reason_phrase()).c_str(), Wide(body).c_str());
      // Only 200 counts as success; a 201 or 204 gives false.
      if (response.status_code() == web::http::status_codes::OK) {
        inner.LogFormatLineW(L"Kc13| OK.");
        return true;
      }
      inner.LogFormatLineW(L"Kc14| Server error returned: %d", static_cast<int>(response.status_code()));
      return false;
    } catch (const web::http::http_exception& e) {
      inner.LogFormatLineW(L"Kc15| Error. %ls", Wide(e.what()).c_str());
      return false;
    } catch (...) {
      inner.LogFormatLineW(L"Kc16| Unknown error.");
      return false;
    }
  });
  // A refused connection or a timeout surfaces here as http_exception, since the continuation did
  // not run.
  try {
    return task.get();
  } catch (const web::http::http_exception& e) {
    log.LogFormatLineW(L"Kc17| Check the KORVO server URI setting if the error is 12029. Error: %ls",
                       Wide(e.what()).c_str());
    return false;
  }
}

bool CKORVOClient::Own(const std::wstring& strCtTaskId, const std::wstring& strOwnerId) {
  CSmartLog_ log(0, L"Kc18| CKORVOClient::Own(%ls, %ls)", strCtTaskId.c_str(), strOwnerId.c_str());
  return OwnAbandon(L"own", strCtTaskId, strOwnerId);
}

bool CKORVOClient::Abandon(const std::wstring& strCtTaskId, const std::wstring& strOwnerId) {
  CSmartLog_ log(0, L"Kc19| CKORVOClient::Abandon(%ls, %ls)", strCtTaskId.c_str(), strOwnerId.c_str());
  return OwnAbandon(L"abandon", strCtTaskId, strOwnerId);
}

// Own and Abandon differ only in the command word, which travels in a PUT to the path of the task.
bool CKORVOClient::OwnAbandon(const std::wstring& strCommand, const std::wstring& strCtTaskId,
                              const std::wstring& strOwnerId) {
  CSmartLog_ log(0, L"Kc20| CKORVOClient::OwnAbandon(%ls)", strCommand.c_str());
  if (RefuseEmptyId(strCtTaskId, log)) return false;
  return SimplePostPut(CKORVOParamsPUT(TaskPath(strCtTaskId), strOwnerId, strCommand));
}

bool CKORVOClient::PostNew(const std::wstring& strCtTaskId, const std::wstring& strFolder,
                           const std::wstring& strOwnerId) {
  CSmartLog_ log(0, L"Kc21| CKORVOClient::PostNew(%ls, %ls, %ls)", strCtTaskId.c_str(), strFolder.c_str(),
                 strOwnerId.c_str());
  if (RefuseEmptyId(strCtTaskId, log)) return false;
  // The new task has no path of its own yet, so the request goes to the collection path and the
  // identifier travels in the parameters.
  return SimplePostPut(CKORVOParamsPOST(korvo::kCtDirsPath, strOwnerId, strCtTaskId, strFolder));
}

bool CKORVOClient::PutMove(const std::wstring& strCtTaskId, const std::wstring& strDestination,
                           const std::wstring& strOwnerId, bool bMoveFile) {
  CSmartLog_ log(0, L"Kc22| CKORVOClient::PutMove(%ls, %ls, %ls, bMoveFile = %d)", strCtTaskId.c_str(),
                 strDestination.c_str(), strOwnerId.c_str(), bMoveFile ? 1 : 0);
  if (RefuseEmptyId(strCtTaskId, log)) return false;
  return SimplePostPut(CKORVOParamsMove(TaskPath(strCtTaskId), strOwnerId, strDestination));
}

bool CKORVOClient::DeleteCtTask(const std::wstring& strCtTaskId, const std::wstring& strOwnerId) {
  CSmartLog_ log(0, L"Kc23| CKORVOClient::DeleteCtTask(%ls, %ls)", strCtTaskId.c_str(), strOwnerId.c_str());
  if (RefuseEmptyId(strCtTaskId, log)) return false;
  return SimplePostPut(CKORVOParamsDeleteCtTask(TaskPath(strCtTaskId), strOwnerId, L"delete"));
}

// Addresses the status path, not a task, so there is no identifier to check, and a fixed text
// stands where other commands send the caller's owner. True means that the server answered 200.
bool CKORVOClient::RebuildDB() {
  CSmartLog_ log(0, L"Kc24| CKORVOClient::RebuildDB()");
  return SimplePostPut(CKORVOParamsPUT(korvo::kStatusPath, L"ZRKDFamily", L"rebuilddb"));
}

// True means that the exchange ended without an exception, not that onResult was called: an answer
// without a successful result also gives true. The HTTP status is only logged, and CJsonResult
// decides whether there is a result to pass on.
bool CKORVOClient::GetJson(const CKORVOParamsGET& params,
                           const std::function<void(const web::json::value&)>& onResult) {
  CSmartLog_ log(0, L"Kc25| CKORVOClient::GetJson(%ls)", Wide(params.GetUri()).c_str());
  try {
    auto task = SendRequest(params)
                    .then([](const web::http::http_response& response) {
                      CSmartLog_ inner(0, L"Kc26| Waiting for response");
                      if (response.status_code() == web::http::status_codes::OK)
                        inner.LogFormatLineW(L"Kc27| OK.");
                      else
                        inner.LogFormatLineW(L"Kc28| Server error returned: %d",
                                             static_cast<int>(response.status_code()));
                      // An http_exception while reading the body becomes a JSON null for the next
                      // continuation. A json_exception from a malformed body is not caught here;
                      // it skips that continuation and makes GetJson return false through the
                      // std::exception handler below.
                      try {
                        return response.extract_json(true).get();
                      } catch (const web::http::http_exception& e) {
                        inner.LogFormatLineW(L"Kc29| Error. %ls", Wide(e.what()).c_str());
                        return web::json::value::null();
                      }
                    })
                    .then([&onResult](const web::json::value& value) {
                      CSmartLog_ inner(0, L"Kc30| Parsing response.");
                      const CJsonResult result(value);
                      if (result.IsSuccess() && result.HasResult()) {
                        inner.LogFormatLineW(L"Kc31| jsonResult = %ls", Wide(result.GetResult().serialize()).c_str());
                        // An exception thrown by the callback is stored in the task and comes out
                        // of get() below, so it also ends as false.
                        onResult(result.GetResult());
                      } else {
                        inner.LogFormatLineW(L"Kc32| No successful result: %ls", Wide(value.serialize()).c_str());
                      }
                    });
    // This wait also keeps the references valid: the continuation refers to onResult, and the
    // callbacks of GetPath and GetvecwstrRootDataDirectoryList write to locals of those methods.
    // Returning earlier would leave them dangling.
    task.get();
    return true;
  } catch (const web::http::http_exception& e) {
    log.LogFormatLineW(L"Kc33| Check the KORVO server URI setting if the error is 12029. Error: %ls",
                       Wide(e.what()).c_str());
  } catch (const std::exception& e) {
    log.LogFormatLineW(L"Kc34| Error exception:%ls", Wide(e.what()).c_str());
  } catch (...) {
    log.LogFormatLineW(L"Kc35| Unknown error.");
  }
  return false;
}

// Empty stands for a refused identifier, a failed request and an answer without a path alike; only
// the log tells them apart.
std::wstring CKORVOClient::GetPath(const std::wstring& strCtTaskId) {
  CSmartLog_ log(0, L"Kc36| CKORVOClient::GetPath(%ls)", strCtTaskId.c_str());
  if (RefuseEmptyId(strCtTaskId, log)) return std::wstring();
  std::wstring strPath;
  GetJson(CKORVOParamsGET(TaskPath(strCtTaskId), {{L"query", L"info"}}),
          [&strPath](const web::json::value& result) { strPath = korvo::PathOfTaskInfo(result); });
  log.LogFormatLineW(L"Kc37| wstrPath = %ls", strPath.c_str());
  return strPath;
}

// GetJson's return value is not needed, because the list stays empty unless the callback fills it.
// A failed request therefore looks the same as a server without roots.
std::vector<std::wstring> CKORVOClient::GetvecwstrRootDataDirectoryList() {
  CSmartLog_ log(0, L"Kc38| CKORVOClient::GetvecwstrRootDataDirectoryList()");
  std::vector<std::wstring> roots;
  GetJson(CKORVOParamsGET(korvo::kRootListPath, {{L"", L""}}),
          [&roots](const web::json::value& result) { roots = korvo::RootsOfRootList(result); });
  for (const auto& root : roots) log.LogFormatLineW(L"Kc39| rootDataDirectory = %ls", root.c_str());
  return roots;
}

namespace korvo {

std::wstring PathOfTaskInfo(const web::json::value& result) {
  // The tests run from the outside in, because the library throws when a missing field is accessed
  // or a value is read as the wrong type. An unexpected shape thus gives an empty path instead of
  // an exception.
  if (result.is_object() && result.has_field(U("path")) && result.at(U("path")).is_string())
    return Wide(result.at(U("path")).as_string());
  return std::wstring();
}

std::vector<std::wstring> RootsOfRootList(const web::json::value& result) {
  std::vector<std::wstring> roots;
  if (!result.is_object() || !result.has_field(U("rootDataDirectory"))) return roots;
  const web::json::value& list = result.at(U("rootDataDirectory"));
  if (!list.is_array()) return roots;
  for (const auto& item : list.as_array()) {
    // One wrong member rejects the whole list: "a", 5, "b" gives no roots, not "a" and "b", so
    // that a caller does not take a partial list for the complete one.
    if (!item.is_string()) {
      CSmartLog_ log(0);
      log.Printf(CSmartLog_::kMessagesOn, "");
      log.LogFormatLineW(L"Kc40| rootDataDirectory holds a member that is not a string.");
      return {};
    }
    roots.push_back(Wide(item.as_string()));
  }
  return roots;
}

}  // namespace korvo
