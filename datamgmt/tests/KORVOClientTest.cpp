// The REST client against the Python stand-in of the service: what goes over the wire for each
// operation, how replies are judged, connection failures, time-outs and the proxy setting.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "Channel0Log.h"
#include "KorvoTestService.h"
#include "datamgmt/KORVOClient.h"
#include "foundation/SmartLog.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"

namespace {

using klatest::MockRequest;
using klatest::MockService;

using KlaChannel0Log = korvotest::Channel0Log;

class KlaRestClient : public ::testing::Test {
 protected:
  void SetUp() override {
    ORVTEST_REQUIRE_PROGRAM(orvtest::kPython);
    m_mock = std::make_unique<MockService>();
    ASSERT_NE(m_mock->Port(), 0) << "the mock service did not start";
    m_client = std::make_unique<CKORVOClient>(m_mock->BaseUri(), 1);
  }

  // A proxy of the environment the tests run in must not take the requests.
  orvtest::ScopedEnv m_noProxy{"http_proxy", nullptr};
  std::unique_ptr<MockService> m_mock;
  std::unique_ptr<CKORVOClient> m_client;
};

double SecondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(KlaRestClient, EveryOperationSendsItsRequest) {
  const struct {
    const char* name;
    std::function<bool(CKORVOClient&)> call;
    const char* method;
    const char* path;
    const char* body;  // sorted keys; empty: no body
  } cases[] = {
      {"Own", [](CKORVOClient& c) { return c.Own(L"T1", L"O1"); }, "PUT", "/api/korvo/v1/ctDirs/T1",
       R"({"action":"own","owner":"O1"})"},
      {"Abandon", [](CKORVOClient& c) { return c.Abandon(L"T1", L"O1"); }, "PUT", "/api/korvo/v1/ctDirs/T1",
       R"({"action":"abandon","owner":"O1"})"},
      {"PutMove", [](CKORVOClient& c) { return c.PutMove(L"T1", L"/new/T1", L"O1", true); }, "PUT",
       "/api/korvo/v1/ctDirs/T1", R"({"action":"move","owner":"O1","path":"/new/T1"})"},
      {"PostNew", [](CKORVOClient& c) { return c.PostNew(L"T1", L"D:\\zrk_data\\T1", L"O1"); }, "POST",
       "/api/korvo/v1/ctDirs/", R"({"id":"T1","owner":"O1","path":"D:\\zrk_data\\T1"})"},
      {"DeleteCtTask", [](CKORVOClient& c) { return c.DeleteCtTask(L"T1", L"O1"); }, "DELETE",
       "/api/korvo/v1/ctDirs/T1", R"({"action":"delete","owner":"O1"})"},
      {"RebuildDB", [](CKORVOClient& c) { return c.RebuildDB(); }, "PUT", "/api/korvo/v1/status",
       R"({"action":"rebuilddb","owner":"ZRKDFamily"})"},
      {"GetPath", [](CKORVOClient& c) { return c.GetPath(L"T1").empty(); }, "GET",
       "/api/korvo/v1/ctDirs/T1?query=info", ""},
      {"root list", [](CKORVOClient& c) { return c.GetvecwstrRootDataDirectoryList().empty(); }, "GET",
       "/api/korvo/v1/?query=rootDataDirectoryList&=", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = m_mock->Requests().size();
    EXPECT_TRUE(c.call(*m_client));
    const auto requests = m_mock->Requests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().method, c.method);
    EXPECT_EQ(requests.back().path, c.path);
    EXPECT_EQ(requests.back().body, c.body);
  }
}

TEST_F(KlaRestClient, HttpStatusDecidesPutPostAndDelete) {
  // Any body with 200 succeeds; a body claiming success does not rescue another status.
  const struct {
    int status;
    const char* body;
    bool result;
  } cases[] = {{200, "not json at all", true}, {200, "", true}, {201, R"({"code":200})", false},
               {404, R"({"code":200})", false}, {500, R"({"code":200})", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const std::string body = web::json::value::string(c.body).serialize();
    m_mock->SetRules("[" + std::string(R"({"method":"PUT","path":"/","status":)") + std::to_string(c.status) +
                     R"(,"body":)" + body + "}," + R"({"method":"POST","path":"/","status":)" +
                     std::to_string(c.status) + R"(,"body":)" + body + "}," +
                     R"({"method":"DELETE","path":"/","status":)" + std::to_string(c.status) + R"(,"body":)" +
                     body + "}]");
    EXPECT_EQ(m_client->Own(L"T1", L"O"), c.result);
    EXPECT_EQ(m_client->PostNew(L"T1", L"/f", L"O"), c.result);
    EXPECT_EQ(m_client->DeleteCtTask(L"T1", L"O"), c.result);
  }
}

TEST_F(KlaRestClient, JsonCodeDecidesGetWhateverTheStatus) {
  const struct {
    int status;
    const char* body;
    const wchar_t* folder;
  } cases[] = {
      {404, R"({"code": 200, "result": {"path": "X"}})", L"X"},
      {200, R"({"code": 500, "result": {"path": "X"}})", L""},
      {200, R"({"code": 500})", L""},
      {200, R"({"code": 200})", L""},
      {200, R"({"code": 200, "result": {"path": 5}})", L""},
      {200, R"({"code": 200, "result": "X"})", L""},
      {200, "<html>busy</html>", L""},
      {200, R"({"code": 200, "result": {"path": "D:\\\u30c7\u30fc\u30bf\\T1"}})", L"D:\\\u30c7\u30fc\u30bf\\T1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    m_mock->SetRules(R"([{"method":"GET","path":"/","status":)" + std::to_string(c.status) +
                     R"(,"body":)" + web::json::value::string(c.body).serialize() + "}]");
    EXPECT_EQ(m_client->GetPath(L"T1"), c.folder);
  }
}

TEST_F(KlaRestClient, RootListIsTheReplyArrayInOrder) {
  const struct {
    const char* body;
    std::vector<std::wstring> roots;
  } cases[] = {
      {R"({"code":200,"result":{"rootDataDirectoryCount":2,"rootDataDirectory":["/b","/a"]}})", {L"/b", L"/a"}},
      {R"({"code":200,"result":{"rootDataDirectory":[]}})", {}},
      {R"({"code":200,"result":{"rootDataDirectory":["/b",3]}})", {}},
      {R"({"code":200,"result":{"rootDataDirectory":"/b"}})", {}},
      {R"({"code":500,"result":{"rootDataDirectory":["/b"]}})", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    m_mock->SetRules(R"([{"method":"GET","path":"/","status":200,"body":)" +
                     web::json::value::string(c.body).serialize() + "}]");
    EXPECT_EQ(m_client->GetvecwstrRootDataDirectoryList(), c.roots);
  }
}

TEST_F(KlaRestClient, TaskIdentifierArrivesAsOneSegmentAndEmptyIsRefused) {
  EXPECT_TRUE(m_client->Own(L"a/b?c", L"O"));
  EXPECT_TRUE(m_client->GetPath(L"a/b?c").empty());
  auto requests = m_mock->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/api/korvo/v1/ctDirs/a%2Fb%3Fc");
  EXPECT_EQ(requests[1].path, "/api/korvo/v1/ctDirs/a%2Fb%3Fc?query=info");

  EXPECT_FALSE(m_client->Own(L"", L"O"));
  EXPECT_FALSE(m_client->Abandon(L"", L"O"));
  EXPECT_FALSE(m_client->PutMove(L"", L"/d", L"O", false));
  EXPECT_FALSE(m_client->PostNew(L"", L"/d", L"O"));
  EXPECT_FALSE(m_client->DeleteCtTask(L"", L"O"));
  EXPECT_TRUE(m_client->GetPath(L"").empty());
  EXPECT_EQ(m_mock->Requests().size(), 2u);
}

TEST_F(KlaRestClient, SlowReplyEndsAtTheTimeOut) {
  m_mock->SetRules(R"([{"method":"PUT","path":"/","status":200,"body":"{}","delay":4},
                       {"method":"GET","path":"/","status":200,"body":"{\"code\":200,\"result\":{\"path\":\"X\"}}","delay":4}])");
  const KlaChannel0Log log;
  bool bResult = true;
  EXPECT_LT(SecondsOf([&] { bResult = m_client->Own(L"T1", L"O"); }), 1 + klatest::kTimeOutSlack);
  EXPECT_FALSE(bResult);
  std::wstring strPath = L"?";
  EXPECT_LT(SecondsOf([&] { strPath = m_client->GetPath(L"T1"); }), 1 + klatest::kTimeOutSlack);
  EXPECT_EQ(strPath, L"");
  EXPECT_NE(log.NewText().find("Check the KORVO server URI setting if the error is 12029"), std::string::npos);
}

TEST(KlaRestClientOffline, ClosedPortFailsWithinTheTimeOutWithTheHint) {
  const orvtest::ScopedEnv noProxy("http_proxy", nullptr);
  const std::wstring uri = L"http://127.0.0.1:" + std::to_wstring(klatest::ClosedPort());
  CKORVOClient client(uri, 1);
  const struct {
    const char* name;
    std::function<bool()> call;
  } cases[] = {
      {"Own", [&] { return !client.Own(L"T1", L"O"); }},
      {"RebuildDB", [&] { return !client.RebuildDB(); }},
      {"GetPath", [&] { return client.GetPath(L"T1").empty(); }},
      {"root list", [&] { return client.GetvecwstrRootDataDirectoryList().empty(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KlaChannel0Log log;
    bool bFailed = false;
    EXPECT_LT(SecondsOf([&] { bFailed = c.call(); }), 1 + klatest::kTimeOutSlack);
    EXPECT_TRUE(bFailed);
    EXPECT_NE(log.NewText().find("Check the KORVO server URI setting if the error is 12029. Error: "),
              std::string::npos);
  }
}

TEST_F(KlaRestClient, HttpProxyIsUsedWhenSetAndNotWhenEmpty) {
  const MockService proxy;
  ASSERT_NE(proxy.Port(), 0);
  {
    const orvtest::ScopedEnv env("http_proxy", proxy.BaseUriNarrow().c_str());
    CKORVOClient client(m_mock->BaseUri(), 1);
    EXPECT_TRUE(client.Own(L"T1", L"O"));
  }
  const auto proxied = proxy.Requests();
  ASSERT_EQ(proxied.size(), 1u);
  EXPECT_EQ(proxied[0].path, m_mock->BaseUriNarrow() + "/api/korvo/v1/ctDirs/T1");
  EXPECT_EQ(proxied[0].body, R"({"action":"own","owner":"O"})");
  EXPECT_TRUE(m_mock->Requests().empty());
  {
    const orvtest::ScopedEnv env("http_proxy", "");
    CKORVOClient client(m_mock->BaseUri(), 1);
    EXPECT_TRUE(client.Own(L"T2", L"O"));
  }
  EXPECT_EQ(proxy.Requests().size(), 1u);
  ASSERT_EQ(m_mock->Requests().size(), 1u);
  EXPECT_EQ(m_mock->Requests()[0].path, "/api/korvo/v1/ctDirs/T2");
}

// A user name and password in the proxy or the service address never reach the log.
TEST(KlaRestClientOffline, CredentialsInAddressesAreNotLogged) {
  const orvtest::ScopedEnv env("http_proxy", "http://proxyuser:proxysecret@127.0.0.1:3128");
  const KlaChannel0Log log;
  CKORVOClient client(L"http://svcuser:svcsecret@127.0.0.1:8080/", 1);
  const std::string text = log.NewText();
  EXPECT_NE(text.find("proxy = http://127.0.0.1:3128"), std::string::npos) << text;
  EXPECT_NE(text.find("127.0.0.1:8080"), std::string::npos) << text;
  for (const char* secret : {"proxysecret", "proxyuser", "svcsecret", "svcuser"})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

TEST(KlaRestClientOffline, AddressThatIsNoUriIsRefusedByTheConstructor) {
  for (const wchar_t* uri : {L"http://a b/", L"ftp://host", L"not a uri"}) EXPECT_ANY_THROW(CKORVOClient(uri, 1));
}

}  // namespace
