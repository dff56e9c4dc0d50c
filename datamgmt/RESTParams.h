// Request descriptions of the data-management REST service and the reply wrapper. A description
// holds the HTTP method and the relative path (wide text); GetUri gives the relative URI to request
// (UTF-8, as the HTTP library takes it), GetBody the JSON body and HasBody whether one is sent.
// Descriptions live for one request; none of them escapes the path: callers put task identifiers in
// already encoded (korvo::EncodePathSegment).
#pragma once
#include <string>
#include <utility>
#include <vector>

#include <cpprest/http_msg.h>
#include <cpprest/json.h>

class CRESTParams {
 public:
  CRESTParams(web::http::method method, std::wstring strPath)
      : m_method(std::move(method)), m_strPath(std::move(strPath)) {}
  virtual ~CRESTParams() = default;

  virtual utility::string_t GetUri() const = 0;
  // JSON null here.
  virtual web::json::value GetBody() const;
  // False here.
  virtual bool HasBody() const;

  const web::http::method& GetMethod() const { return m_method; }
  const std::wstring& GetPath() const { return m_strPath; }

 protected:
  web::http::method m_method;
  std::wstring m_strPath;
};

// GET: the path with every (name, value) pair appended as "name=value" (both percent-encoded as
// query text), joined by "&" to any query already in the path. No body.
class CKORVOParamsGET : public CRESTParams {
 public:
  CKORVOParamsGET(std::wstring strPath, std::vector<std::pair<std::wstring, std::wstring>> vecQuery)
      : CRESTParams(web::http::methods::GET, std::move(strPath)), m_vecQuery(std::move(vecQuery)) {}
  utility::string_t GetUri() const override;

 private:
  std::vector<std::pair<std::wstring, std::wstring>> m_vecQuery;
};

// PUT with owner and action: body null when both are empty, else {"owner", "action"} with each
// member only when not empty.
class CKORVOParamsPUT : public CRESTParams {
 public:
  CKORVOParamsPUT(std::wstring strPath, std::wstring strOwner, std::wstring strAction)
      : CRESTParams(web::http::methods::PUT, std::move(strPath)),
        m_strOwner(std::move(strOwner)),
        m_strAction(std::move(strAction)) {}
  utility::string_t GetUri() const override;
  web::json::value GetBody() const override;
  bool HasBody() const override { return true; }

 protected:
  std::wstring m_strOwner;
  std::wstring m_strAction;
};

// PUT with the action "move": the PUT body plus "path" when the destination is not empty (and the
// PUT body is not null).
class CKORVOParamsMove : public CKORVOParamsPUT {
 public:
  CKORVOParamsMove(std::wstring strPath, std::wstring strOwner, std::wstring strDestination)
      : CKORVOParamsPUT(std::move(strPath), std::move(strOwner), L"move"),
        m_strDestination(std::move(strDestination)) {}
  web::json::value GetBody() const override;

 private:
  std::wstring m_strDestination;
};

// POST of a new task: body null when owner and identifier are both empty, else {"owner", "id",
// "path"} with each member only when not empty.
class CKORVOParamsPOST : public CRESTParams {
 public:
  CKORVOParamsPOST(std::wstring strPath, std::wstring strOwner, std::wstring strId, std::wstring strFolder)
      : CRESTParams(web::http::methods::POST, std::move(strPath)),
        m_strOwner(std::move(strOwner)),
        m_strId(std::move(strId)),
        m_strFolder(std::move(strFolder)) {}
  utility::string_t GetUri() const override;
  web::json::value GetBody() const override;
  bool HasBody() const override { return true; }

 private:
  std::wstring m_strOwner;
  std::wstring m_strId;
  std::wstring m_strFolder;
};

// DELETE without a body.
class CKORVOParamsDELETE : public CRESTParams {
 public:
  explicit CKORVOParamsDELETE(std::wstring strPath) : CRESTParams(web::http::methods::DEL, std::move(strPath)) {}
  utility::string_t GetUri() const override;
};

// DELETE of a task with owner and action: the body of the PUT description.
class CKORVOParamsDeleteCtTask : public CKORVOParamsDELETE {
 public:
  CKORVOParamsDeleteCtTask(std::wstring strPath, std::wstring strOwner, std::wstring strAction)
      : CKORVOParamsDELETE(std::move(strPath)), m_strOwner(std::move(strOwner)), m_strAction(std::move(strAction)) {}
  web::json::value GetBody() const override;
  bool HasBody() const override { return true; }

 private:
  std::wstring m_strOwner;
  std::wstring m_strAction;
};

// One JSON reply of the service.
class CJsonResult {
 public:
  explicit CJsonResult(web::json::value value) : m_value(std::move(value)) {}
  virtual ~CJsonResult() = default;

  // The value has a member "code" whose integer value is 200.
  bool IsSuccess() const;
  bool HasResult() const;
  // The member "result", else JSON null.
  web::json::value GetResult() const;

 private:
  web::json::value m_value;
};

namespace korvo {

// One path segment: every UTF-8 byte outside the unreserved characters (letters, digits, "-", ".",
// "_", "~") as "%XX", so "a/b?c" stays one segment and usual task identifiers are unchanged; the
// dots of "." and ".." are encoded too.
std::string EncodePathSegment(const std::wstring& strSegment);

}  // namespace korvo
