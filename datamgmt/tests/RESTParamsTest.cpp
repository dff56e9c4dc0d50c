// Request descriptions: method, relative URI and JSON body of each kind, the reply wrapper and the
// path-segment encoding of task identifiers.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "datamgmt/RESTParams.h"

namespace {

// One row of the table below. The descriptions are of different classes, so a row holds a function
// that builds its object and returns it through the base class; the checks then go through the
// base interface.
struct RestParamsCase {
  const char* name;
  std::function<std::unique_ptr<CRESTParams>()> make;
  const char* method;
  const char* uri;
  const char* body;  // serialized (keys sorted); "null" for JSON null
  bool hasBody;
};

// Empty arguments are left out of the body, and a body with no members is JSON null rather than an
// empty object. A POST with a folder but neither owner nor identifier gives null too, so the
// folder is dropped.
TEST(RESTParams, EachDescriptionGivesItsMethodUriAndBody) {
  const RestParamsCase cases[] = {
      {"PUT owner and action", [] { return std::make_unique<CKORVOParamsPUT>(L"/p/T1", L"O", L"own"); }, "PUT", "/p/T1",
       R"({"action":"own","owner":"O"})", true},
      {"PUT owner only", [] { return std::make_unique<CKORVOParamsPUT>(L"/p", L"O", L""); }, "PUT", "/p",
       R"({"owner":"O"})", true},
      {"PUT nothing", [] { return std::make_unique<CKORVOParamsPUT>(L"/p", L"", L""); }, "PUT", "/p", "null", true},
      {"move with destination", [] { return std::make_unique<CKORVOParamsMove>(L"/p/T1", L"O", L"/d/T1"); }, "PUT",
       "/p/T1", R"({"action":"move","owner":"O","path":"/d/T1"})", true},
      {"move without owner", [] { return std::make_unique<CKORVOParamsMove>(L"/p", L"", L"/d"); }, "PUT", "/p",
       R"({"action":"move","path":"/d"})", true},
      {"move without destination", [] { return std::make_unique<CKORVOParamsMove>(L"/p", L"O", L""); }, "PUT", "/p",
       R"({"action":"move","owner":"O"})", true},
      {"POST all", [] { return std::make_unique<CKORVOParamsPOST>(L"/p/", L"O", L"T1", L"C:\\r\\T1"); }, "POST", "/p/",
       R"({"id":"T1","owner":"O","path":"C:\\r\\T1"})", true},
      {"POST id only", [] { return std::make_unique<CKORVOParamsPOST>(L"/p/", L"", L"T1", L""); }, "POST", "/p/",
       R"({"id":"T1"})", true},
      {"POST folder without owner and id", [] { return std::make_unique<CKORVOParamsPOST>(L"/p/", L"", L"", L"/f"); },
       "POST", "/p/", "null", true},
      {"DELETE", [] { return std::make_unique<CKORVOParamsDELETE>(L"/p/T1"); }, "DELETE", "/p/T1", "null", false},
      {"DELETE task", [] { return std::make_unique<CKORVOParamsDeleteCtTask>(L"/p/T1", L"O", L"delete"); }, "DELETE",
       "/p/T1", R"({"action":"delete","owner":"O"})", true},
      {"GET one pair", [] { return std::make_unique<CKORVOParamsGET>(L"/p/T1", std::vector<std::pair<std::wstring, std::wstring>>{{L"query", L"info"}}); },
       "GET", "/p/T1?query=info", "null", false},
      {"GET empty pair after a query", [] { return std::make_unique<CKORVOParamsGET>(L"/a/?query=list", std::vector<std::pair<std::wstring, std::wstring>>{{L"", L""}}); },
       "GET", "/a/?query=list&=", "null", false},
      {"GET pair needing encoding", [] { return std::make_unique<CKORVOParamsGET>(L"/a", std::vector<std::pair<std::wstring, std::wstring>>{{L"a b", L"x&y=z"}, {L"k", L"\u00e9"}}); },
       "GET", "/a?a%20b=x%26y%3Dz&k=%C3%A9", "null", false},
  };
  for (const auto& c : cases) {
    // Set before the object is built, so that a failure while building also names its row.
    SCOPED_TRACE(c.name);
    const auto params = c.make();
    EXPECT_EQ(params->GetMethod(), c.method);
    EXPECT_EQ(params->GetUri(), c.uri);
    EXPECT_EQ(params->GetBody().serialize(), c.body);
    // Not the same as a null body: "PUT nothing" serializes to null and still counts as having a
    // body, while the plain DELETE and the GETs do not.
    EXPECT_EQ(params->HasBody(), c.hasBody);
  }
}

TEST(RESTParams, JsonResultSucceedsOnlyOnIntegerCode200) {
  // The code has to be the number 200: the string "200" and 200.5 both fail. The result is handed
  // out even when the code is 500, so a caller has to ask IsSuccess() first. Replies that are no
  // object, such as [200] or null, count as failures with a null result and do not throw.
  const struct {
    const char* reply;
    bool success;
    const char* result;
  } cases[] = {
      {R"({"code":200,"result":{"path":"X"}})", true, R"({"path":"X"})"},
      {R"({"code":200})", true, "null"},
      {R"({"code":500,"result":{"path":"X"}})", false, R"({"path":"X"})"},
      {R"({"code":"200"})", false, "null"},
      {R"({"code":200.5})", false, "null"},
      {R"([200])", false, "null"},
      {"null", false, "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    const CJsonResult result(web::json::value::parse(c.reply));
    EXPECT_EQ(result.IsSuccess(), c.success);
    EXPECT_EQ(result.GetResult().serialize(), c.result);
  }
}

TEST(RESTParams, TaskIdentifierIsOnePathSegment) {
  // Letters, digits and "-._~" pass unchanged and other characters become percent-encoded UTF-8
  // bytes. A percent sign is encoded as well, so encoding a segment twice would change it. "." and
  // ".." are special because a URI reads them as the current and the parent folder; "..." has no
  // such meaning and stays. An empty identifier gives an empty segment, which callers have to
  // handle themselves.
  const struct {
    const wchar_t* id;
    const char* segment;
  } cases[] = {
      {L"20240101_123456-CT.01~x", "20240101_123456-CT.01~x"},  // usual identifiers unchanged
      {L"a/b?c", "a%2Fb%3Fc"},
      {L"a b#%", "a%20b%23%25"},
      {L"\\x;y", "%5Cx%3By"},
      {L"\u691c\u67fb", "%E6%A4%9C%E6%9F%BB"},  // UTF-8 bytes
      {L".", "%2E"},
      {L"..", "%2E%2E"},
      {L"...", "..."},
      {L"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.segment);
    EXPECT_EQ(korvo::EncodePathSegment(c.id), c.segment);
  }
}

}  // namespace
