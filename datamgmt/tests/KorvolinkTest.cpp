// The client facade as a program uses it, through libKorvolink.so: server mode against the Python
// stand-in of the service, local and not-ready facades, the owner identifiers, and what the shared
// library exports.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>

#include "KorvoTestService.h"
#include "datamgmt/Korvolink.h"
#include "datamgmt/KorvolinkSettings.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "platform/version/VersionRecord.h"

namespace {

using klatest::MockService;

// The shared library's channels: one folder for the whole program, so that its channel 0 (the
// first one it registers) stays readable from any test.
std::filesystem::path KlaFacadeLogFolder() {
  // The static is initialised on the first call, so later calls in the same process return the
  // same folder. A process started afresh runs MakeTempDir again and logs to a folder of its own.
  static const std::filesystem::path folder = orvtest::MakeTempDir("kla-facade-logs");
  return folder;
}

// Exposes the owner and the protected overloads.
class KlaFacade : public CKorvolink {
 public:
  using CKorvolink::CKorvolink;
  using CKorvolink::AbandonCtTaskData;
  using CKorvolink::GetOwnerId;
  using CKorvolink::MoveCtTaskData;
  using CKorvolink::OwnCtTaskData;
};

// Fixture that gives a test its own registry content, data root and mock process. Settings have to
// be in the registry before a facade is constructed, so SetUp writes the common ones and a test
// adds its own ahead of its facade. Facades are locals of the test body and are gone before the
// mock is stopped.
class KlaKorvolink : public ::testing::Test {
 protected:
  void SetUp() override {
    ORVTEST_REQUIRE_PROGRAM(orvtest::kPython);
    m_dataRoot = orvtest::MakeTempDir("kla-data");
    // Local mode takes this value as its data root. Server mode works without it, as
    // ServerModeNeedsNoSettings shows.
    orvtest::SetRegistryString(HKEY_CURRENT_USER, korvo::kGeneralKey, L"strDataDirectory", orvtest::W(m_dataRoot));
    // The facade inserts a folder named after the application in front of the file name, so
    // korvo.log ends up below SLNR or MISC in this folder.
    orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, korvo::kClientLogsKey, L"strLogFilePath",
                               orvtest::W(KlaFacadeLogFolder() / "korvo.log"));
    // The constructor blocks until the child has written its port file, polling up to 200 times at
    // 50 ms. BaseUri() can therefore be used as soon as it returns.
    m_mock = std::make_unique<MockService>();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against port
    // 0.
    ASSERT_NE(m_mock->Port(), 0) << "the mock service did not start";
  }

  // Declared first and so destroyed last: the registry scope outlasts the mock and the other
  // members.
  orvtest::ScopedRegistry m_registry;
  // A proxy of the environment the tests run in must not take the requests.
  orvtest::ScopedEnv m_noProxy{"http_proxy", nullptr};
  std::filesystem::path m_dataRoot;
  // A pointer because the child process starts in SetUp rather than with the fixture object. Its
  // destructor sends SIGTERM and waits for the child, so no process is left behind by a finished
  // test.
  std::unique_ptr<MockService> m_mock;
};

// Owning takes two requests: a PUT with the action "own", then a GET whose result.path becomes the
// return value. Abandoning takes a single PUT.
TEST_F(KlaKorvolink, ServerModeOwnsThenAsksForTheFolder) {
  KlaFacade facade(m_mock->BaseUri(), L"SLNR", false);
  EXPECT_TRUE(facade.IsReady());
  // Construction sends nothing, so IsReady() does not tell whether the service can be reached.
  EXPECT_TRUE(m_mock->Requests().empty());
  // The rule's path is a prefix: "ctDirs/T1?" matches the info request with its query, while the
  // PUT differs in method and in lacking the question mark. The reply is JSON text inside JSON,
  // hence the escaped quotes.
  m_mock->SetRules(R"([{"method":"GET","path":"/api/korvo/v1/ctDirs/T1?","status":200,
                        "body":"{\"code\":200,\"result\":{\"path\":\"/data/T1\"}}"}])");
  EXPECT_EQ(facade.OwnCtTaskData("T1"), L"/data/T1");
  EXPECT_TRUE(facade.AbandonCtTaskData("T1"));
  const std::string owner = plat::ToUtf8(facade.GetOwnerId());
  const auto requests = m_mock->Requests();
  // Fatal on purpose: the lines below index the vector and would read past its end if a request
  // were missing.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].path, "/api/korvo/v1/ctDirs/T1");
  // The mock writes bodies back with sorted keys, so a plain string comparison works whatever
  // order the client sent them in.
  EXPECT_EQ(requests[0].body, R"({"action":"own","owner":")" + owner + R"("})");
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].path, "/api/korvo/v1/ctDirs/T1?query=info");
  EXPECT_EQ(requests[2].body, R"({"action":"abandon","owner":")" + owner + R"("})");
}

// Server mode reads no per-user setting: with nothing at all in the registry the facade is ready
// and its requests reach the service.
TEST_F(KlaKorvolink, ServerModeNeedsNoSettings) {
  // Hides the values SetUp wrote for the rest of this test, including the log path, so the facade
  // also has to work without a log file.
  const orvtest::ScopedRegistry empty;
  KlaFacade facade(m_mock->BaseUri(), L"SLNR", false);
  ASSERT_TRUE(facade.IsReady());
  EXPECT_TRUE(facade.GetOwnerId().starts_with(L"CKorvolink_SLNR_"));
  m_mock->SetRules(R"([{"method":"GET","path":"/api/korvo/v1/ctDirs/T1?","status":200,
                        "body":"{\"code\":200,\"result\":{\"path\":\"/data/T1\"}}"}])");
  EXPECT_EQ(facade.OwnCtTaskData("T1"), L"/data/T1");
  EXPECT_TRUE(facade.AbandonCtTaskData("T1"));
  const auto requests = m_mock->Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].path, "/api/korvo/v1/ctDirs/T1");
  EXPECT_EQ(requests[1].path, "/api/korvo/v1/ctDirs/T1?query=info");
  EXPECT_EQ(requests[2].body, R"({"action":"abandon","owner":")" + plat::ToUtf8(facade.GetOwnerId()) + R"("})");
}

// The PUT fails by its HTTP status 404 although its body claims code 200. The GET rule would
// deliver "/x", so a facade that asked for the folder in spite of the failed lock would show up in
// the result as well as in the request count.
TEST_F(KlaKorvolink, FailedOwnGivesNoFolderAndNoInfoRequest) {
  KlaFacade facade(m_mock->BaseUri(), L"SLNR", false);
  m_mock->SetRules(R"([{"method":"PUT","path":"/","status":404,"body":"{\"code\":200}"},
                       {"method":"GET","path":"/","status":200,"body":"{\"code\":200,\"result\":{\"path\":\"/x\"}}"}])");
  // The log folder is shared by the whole program and may already contain "Lock failed." from
  // another test. Marking it right before the call limits the search to what this call appends.
  const klatest::LogMark log(KlaFacadeLogFolder());
  EXPECT_EQ(facade.OwnCtTaskData("T1"), L"");
  const auto requests = m_mock->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_NE(log.NewText().find("Lock failed."), std::string::npos);
}

TEST_F(KlaKorvolink, ServerModeOperationsSendTheirRequests) {
  KlaFacade facade(m_mock->BaseUri(), L"SLNR", false);
  const std::string owner = plat::ToUtf8(facade.GetOwnerId());
  // This prefix covers the root list request alone: in the ctDirs paths a "c" follows "v1/" where
  // the rule has "?". The info requests below therefore get no path from the mock, and the folders
  // come back empty.
  m_mock->SetRules(R"([{"method":"GET","path":"/api/korvo/v1/?","status":200,
                        "body":"{\"code\":200,\"result\":{\"rootDataDirectory\":[\"/r1\",\"/r2\"]}}"}])");
  // Nothing is sent for a move of files or the discard of an empty identifier.
  EXPECT_FALSE(facade.MoveCtTaskData("T1", L"/new/T1", true));
  EXPECT_FALSE(facade.DiscardCtTaskData(""));
  EXPECT_TRUE(m_mock->Requests().empty());

  EXPECT_TRUE(facade.MoveCtTaskData("T1", L"/new/T1"));
  // The overload with an owner argument sends that owner in place of the facade's own identifier.
  EXPECT_TRUE(facade.MoveCtTaskData("T1", L"/new/T2", false, L"other-owner"));
  // The lock itself is granted here; the result is empty because the info request that follows
  // brings no folder. This one call accounts for two rows of the table.
  EXPECT_EQ(facade.OwnCtTaskData("T1", L"other-owner"), L"");
  EXPECT_TRUE(facade.DiscardCtTaskData("T1"));
  EXPECT_TRUE(facade.AddToDB("T1", L"/data/T1"));
  // Rebuilding goes to the status address under the fixed owner "ZRKDFamily", not under the
  // facade's identifier.
  EXPECT_TRUE(facade.RebuildDB());
  EXPECT_EQ(facade.GetCtTaskDirectoryPath("T1"), L"");
  EXPECT_EQ(facade.GetRootDataDirectoryList(), (std::vector<std::wstring>{L"/r1", L"/r2"}));

  // Nine requests from the eight calls above, in call order, since the comparison goes by index. A
  // call inserted above needs its row at the same place. The "&=" at the end of the last path is
  // an empty name and value pair appended to an address that already has a query.
  const struct {
    const char* method;
    std::string path;
    std::string body;
  } expected[] = {
      {"PUT", "/api/korvo/v1/ctDirs/T1", R"({"action":"move","owner":")" + owner + R"(","path":"/new/T1"})"},
      {"PUT", "/api/korvo/v1/ctDirs/T1", R"({"action":"move","owner":"other-owner","path":"/new/T2"})"},
      {"PUT", "/api/korvo/v1/ctDirs/T1", R"({"action":"own","owner":"other-owner"})"},
      {"GET", "/api/korvo/v1/ctDirs/T1?query=info", ""},
      {"DELETE", "/api/korvo/v1/ctDirs/T1", R"({"action":"delete","owner":")" + owner + R"("})"},
      {"POST", "/api/korvo/v1/ctDirs/", R"({"id":"T1","owner":")" + owner + R"(","path":"/data/T1"})"},
      {"PUT", "/api/korvo/v1/status", R"({"action":"rebuilddb","owner":"ZRKDFamily"})"},
      {"GET", "/api/korvo/v1/ctDirs/T1?query=info", ""},
      {"GET", "/api/korvo/v1/?query=rootDataDirectoryList&=", ""},
  };
  const auto requests = m_mock->Requests();
  // Guards the loop, which uses the index of one list for both.
  ASSERT_EQ(requests.size(), std::size(expected));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(requests[i].method, expected[i].method);
    EXPECT_EQ(requests[i].path, expected[i].path);
    EXPECT_EQ(requests[i].body, expected[i].body);
  }
}

TEST_F(KlaKorvolink, TaskIdentifierInTheAnsiCodePageArrivesAsUtf8Segment) {
  CKorvolink facade(m_mock->BaseUri(), L"SLNR", false);
  // "検査/1" in CP932.
  const std::string id = plat::WideToCodePage(L"\u691c\u67fb/1", plat::CP_SJIS);
  // Checks the input before the facade sees it: two bytes for each of the two characters, then a
  // plain slash. If the conversion went wrong, the path check below would fail for a misleading
  // reason.
  ASSERT_EQ(id, "\x8c\x9f\x8d\xb8/1");
  EXPECT_TRUE(facade.AbandonCtTaskData(id));
  ASSERT_EQ(m_mock->Requests().size(), 1u);
  // The identifier goes from code page bytes to wide text to UTF-8, three bytes per character
  // here. Its slash becomes %2F, otherwise it would split the identifier into two path segments.
  EXPECT_EQ(m_mock->Requests()[0].path, "/api/korvo/v1/ctDirs/%E6%A4%9C%E6%9F%BB%2F1");
}

TEST_F(KlaKorvolink, TwoFacadesAreTwoOwners) {
  const KlaFacade first(m_mock->BaseUri(), L"SLNR", false);
  const KlaFacade second(m_mock->BaseUri(), L"SLNR", false);
  const KlaFacade unnamed(m_mock->BaseUri(), L"", false);
  // The application name, or MISC for an empty one, followed by a GUID in braces. The third group
  // is matched in lower case and the others in upper case, so a change in how the identifier is
  // formatted fails here.
  const std::wregex form(LR"(CKorvolink_(SLNR|MISC)_\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})");
  for (const KlaFacade* facade : {&first, &second, &unnamed})
    EXPECT_TRUE(std::regex_match(facade->GetOwnerId(), form)) << plat::ToUtf8(facade->GetOwnerId());
  // Both facades have the same application name, so the GUID alone tells the two owners apart.
  EXPECT_NE(first.GetOwnerId(), second.GetOwnerId());
  // Each sends its own.
  EXPECT_TRUE(const_cast<KlaFacade&>(first).AbandonCtTaskData("T1"));
  EXPECT_TRUE(const_cast<KlaFacade&>(second).AbandonCtTaskData("T1"));
  const auto requests = m_mock->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body, R"({"action":"abandon","owner":")" + plat::ToUtf8(first.GetOwnerId()) + R"("})");
  EXPECT_EQ(requests[1].body, R"({"action":"abandon","owner":")" + plat::ToUtf8(second.GetOwnerId()) + R"("})");
  EXPECT_TRUE(unnamed.GetOwnerId().starts_with(L"CKorvolink_MISC_"));
  // Constructing the facades has opened their log channels, which creates one folder per
  // application name.
  EXPECT_TRUE(std::filesystem::is_directory(KlaFacadeLogFolder() / "SLNR"));
  EXPECT_TRUE(std::filesystem::is_directory(KlaFacadeLogFolder() / "MISC"));
}

// The client's hint goes to channel 0, the first channel the process registers: the facade's own
// only in a program of its own, so the case runs in the test program started afresh.
TEST_F(KlaKorvolink, ClosedPortFailsWithinTheTimeOut) {
  // In this style GoogleTest starts the test binary again for the child and runs just this test
  // there, SetUp included. With the default style the child would be a fork that inherits the
  // channels registered so far.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in the child, whose EXPECT failures the parent does not see; they are turned
  // into exit code 1, which fails the check for code 0. std::_Exit does not flush stdio, hence the
  // fflush before it. With a time-out of 2 s the call may take up to 2.5 s, or 4.5 s in sanitizer
  // builds.
  EXPECT_EXIT(
      {
        orvtest::SetRegistryDword(HKEY_LOCAL_MACHINE, korvo::kClientDebugKey, L"isecTimeOut", 2);
        CKorvolink facade(L"http://127.0.0.1:" + std::to_wstring(klatest::ClosedPort()), L"SLNR", false);
        EXPECT_TRUE(facade.IsReady());
        const klatest::LogMark log(KlaFacadeLogFolder());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(facade.OwnCtTaskData("T1"), L"");
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  2 + klatest::kTimeOutSlack);
        const std::string text = log.NewText();
        EXPECT_NE(text.find("Check the KORVO server URI setting if the error is 12029"), std::string::npos) << text;
        EXPECT_NE(text.find("Lock failed."), std::string::npos);
        std::fflush(nullptr);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(KlaKorvolink, RequestsWaitAsLongAsTheTimeOutSetting) {
  // The service answers after 2 s: the default of 1 s gives up, 4 s waits for the answer.
  m_mock->SetRules(R"([{"method":"PUT","path":"/","status":200,"body":"{}","delay":2}])");
  // The default case has to come first: the value written for the second case stays in the
  // registry until the test ends. That second case also shows that status 200 is enough for an
  // abandon, as the body "{}" carries no code.
  const struct {
    std::optional<DWORD> timeOut;
    bool result;
  } cases[] = {{std::nullopt, false}, {4, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timeOut.value_or(0));
    if (c.timeOut) orvtest::SetRegistryDword(HKEY_LOCAL_MACHINE, korvo::kClientDebugKey, L"isecTimeOut", *c.timeOut);
    // Made anew in each pass, after the setting was written, so that it starts with the time-out
    // of its case.
    CKorvolink facade(m_mock->BaseUri(), L"SLNR", false);
    EXPECT_EQ(facade.AbandonCtTaskData("T1"), c.result);
  }
}

TEST_F(KlaKorvolink, NotReadyFacadesFailWithoutRequests) {
  // Four ways to end up not ready. The address "?" is a marker, replaced in the loop by the mock's
  // address, which is not known when the table is written.
  const struct {
    const char* name;
    bool removeGeneralKey;
    std::wstring uri;
  } cases[] = {
      {"local mode without the general key", true, L""},
      {"address that is no URI", false, L"http://a b/"},
      {"address that is not HTTP", false, L"ftp://127.0.0.1/"},
      {"isecTimeOut of the wrong type", false, L"?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from an empty registry, so the wrongly typed time-out or the general key of
    // one case cannot decide another.
    const orvtest::ScopedRegistry registry;
    if (!c.removeGeneralKey)
      orvtest::SetRegistryString(HKEY_CURRENT_USER, korvo::kGeneralKey, L"strDataDirectory", orvtest::W(m_dataRoot));
    std::wstring uri = c.uri;
    if (uri == L"?") {
      // Written as a string where the other tests store a DWORD. The address is a working one
      // here, so the type of this value is the sole reason for the failure.
      orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, korvo::kClientDebugKey, L"isecTimeOut", L"1");
      uri = m_mock->BaseUri();
    }
    // A bad setting does not escape the constructor as an exception. It shows as IsReady() being
    // false and an empty owner identifier, and the operations below then return false or nothing.
    KlaFacade facade(uri, L"SLNR", false);
    EXPECT_FALSE(facade.IsReady());
    EXPECT_EQ(facade.GetOwnerId(), L"");
    EXPECT_EQ(facade.OwnCtTaskData("T1"), L"");
    EXPECT_FALSE(facade.AbandonCtTaskData("T1"));
    EXPECT_FALSE(facade.MoveCtTaskData("T1", L"/x"));
    EXPECT_FALSE(facade.DiscardCtTaskData("T1"));
    EXPECT_FALSE(facade.AddToDB("T1", L"/x"));
    EXPECT_FALSE(facade.RebuildDB());
    EXPECT_TRUE(facade.GetRootDataDirectoryList().empty());
  }
  // Matters most for the last case, the one whose address leads to the running mock.
  EXPECT_TRUE(m_mock->Requests().empty());
}

TEST_F(KlaKorvolink, LocalModeDefaultRootLiesInTheDataHome) {
  const auto dataHome = orvtest::MakeTempDir("kla-data-home");
  const orvtest::ScopedEnv xdg("XDG_DATA_HOME", dataHome.c_str());
  const orvtest::ScopedRegistry registry;
  // Creates the general key without a data root in it. A missing key would make the facade fail,
  // whereas a missing strDataDirectory falls back to the default folder.
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, korvo::kGeneralKey, L"imsWaitTimeForCtTaskId2DirectoryCacheUpdate", 10);
  CKorvolink facade(L"", L"SLNR", false);
  EXPECT_EQ(facade.GetRootDataDirectoryList(), (std::vector<std::wstring>{orvtest::W(dataHome / "halvex" / "zrk_data")}));
}

TEST_F(KlaKorvolink, LocalModeLocksNothing) {
  CKorvolink facade(L"", L"SLNR", false);
  // False here too, although this facade works: IsReady() alone does not tell local mode from a
  // facade that failed to start.
  EXPECT_FALSE(facade.IsReady());
  // With no service to hold a lock, abandoning and discarding report success without sending
  // anything. An empty identifier is still refused, and so is a move of files.
  EXPECT_TRUE(facade.AbandonCtTaskData("T1"));
  EXPECT_TRUE(facade.DiscardCtTaskData("T1"));
  EXPECT_FALSE(facade.DiscardCtTaskData(""));
  EXPECT_FALSE(facade.MoveCtTaskData("T1", orvtest::W(m_dataRoot / "T1"), true));
  EXPECT_EQ(facade.GetRootDataDirectoryList(), (std::vector<std::wstring>{orvtest::W(m_dataRoot)}));
  EXPECT_TRUE(m_mock->Requests().empty());
}

// A CT task folder below the data root: a constants file and the status file naming the task.
void KlaMakeTaskFolder(const std::filesystem::path& folder, const std::string& strCtTaskId) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "Constants.csv", std::ios::binary) << "";
  // For T9 the line reads "CtTaskId,T9," and ends in CR LF. The name in this file can differ from
  // the folder's, which the next test uses.
  std::ofstream(folder / "CtStatus.csv", std::ios::binary) << "CtTaskId," << strCtTaskId << ",\r\n";
}

TEST_F(KlaKorvolink, LocalModeFindsWhatItRegistered) {
  KlaMakeTaskFolder(m_dataRoot / "T9", "T9");
  // The destination of the move exists beforehand and its status file names T9 as well. The move
  // without files then just has to change which folder the task is found in.
  KlaMakeTaskFolder(m_dataRoot / "T10", "T9");
  CKorvolink facade(L"", L"SLNR", false);
  EXPECT_TRUE(facade.AddToDB("T9", orvtest::W(m_dataRoot / "T9")));
  // Local mode answers from what AddToDB registered, with no lock or request in between.
  EXPECT_EQ(facade.OwnCtTaskData("T9"), orvtest::W(m_dataRoot / "T9"));
  EXPECT_TRUE(facade.MoveCtTaskData("T9", orvtest::W(m_dataRoot / "T10")));
  EXPECT_EQ(facade.GetCtTaskDirectoryPath("T9"), orvtest::W(m_dataRoot / "T10"));
  EXPECT_TRUE(facade.RebuildDB());
}

TEST(KlaKorvolinkLibrary, ExportsOnlyTheTwoClasses) {
  ORVTEST_REQUIRE_PROGRAM("nm");
  const std::string library = std::string(ORVELLA_BIN_DIR) + "/libKorvolink.so";
  std::string output;
  // Lists the dynamic symbols the library defines itself, with C++ names made readable. Imported
  // symbols are left out by --defined-only.
  ASSERT_EQ(orvtest::RunCommand("nm -D -C --defined-only " + orvtest::Quote(library), &output), 0);
  // An address, a one-letter symbol type, then a member of one of the two classes or its typeinfo,
  // typeinfo name or vtable. A helper function or template that becomes visible fails the match
  // and is named in the message.
  const std::regex allowed(
      R"(^[0-9a-f]+ [A-Za-z] ((CKorvolink|CCtTaskDirectoryCacheDLL)::.*|(typeinfo|typeinfo name|vtable) for (CKorvolink|CCtTaskDirectoryCacheDLL))$)");
  std::istringstream lines(output);
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" A ") != std::string::npos) continue;  // the version node of the script
    EXPECT_TRUE(std::regex_match(line, allowed)) << line;
    ++count;
  }
  // The opposite check: these have to be present. They are cut off within the signature, and the
  // first one also pins the string ABI that callers have to be built with.
  for (const char* name : {"CKorvolink::OwnCtTaskData(std::__cxx11::basic_string<char",
                           "CKorvolink::CKorvolink(", "CCtTaskDirectoryCacheDLL::GetCtTaskDirectoryPath(",
                           "CKorvolink::MoveCtTaskData(", "vtable for CKorvolink"})
    EXPECT_NE(output.find(name), std::string::npos) << name;
  EXPECT_GT(count, 0);
}

TEST(KlaKorvolinkLibrary, CarriesItsOwnVersionRecord) {
  plat::VersionRecordData record;
  ASSERT_TRUE(plat::ReadVersionRecord(plat::FromUtf8(std::string(ORVELLA_BIN_DIR) + "/libKorvolink.so"), record));
  ASSERT_EQ(record.tables.size(), 1u);
  // Copied into a map for lookup by name. A missing name yields an empty string there and fails
  // the comparison.
  std::map<std::u16string, std::u16string> strings(record.tables[0].strings.begin(), record.tables[0].strings.end());
  EXPECT_EQ(strings[u"OriginalFilename"], u"libKorvolink.so");
  EXPECT_EQ(strings[u"ProductName"], u"Korvolink");
  EXPECT_EQ(record.fixed.dwSignature, plat::VS_FFI_SIGNATURE);
  // The high 16 bits hold the major and the low 16 bits the minor number, so 0x00010001 is version
  // 1.1.
  EXPECT_EQ(record.fixed.dwFileVersionMS, (1u << 16) | 1u);
}

}  // namespace
