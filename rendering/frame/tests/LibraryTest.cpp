// libRavoE.so and the probe library (the same frame with test commands) loaded with dlopen and
// driven only through their three exports, as the viewer drives the library. Each test runs in a
// forked child that loads the library afresh and ends with exit(), where the library ends too: a
// library whose calls left thread-local objects stays mapped after dlclose (glibc keeps it until
// the thread ends), so only a new process gives a new library.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <set>

#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"
#include "rendering/frame/tests/FrameTestTools.h"

using namespace frametest;

// Counting of operator new, to see that a call allocates nothing (sanitizer builds keep theirs).
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define FRAME_COUNT_ALLOCATIONS 1
namespace {
// Counting is on just around the call under test, because the replaced operator new also serves
// gtest and the test's own strings. Both values are atomic since operator new can be entered from
// several threads at once.
std::atomic<bool> g_bCounting{false};
std::atomic<long> g_lNews{0};
}  // namespace
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// A request for 0 bytes becomes 1, because malloc(0) may return null, which would then be taken
// for exhausted memory, while operator new must give a valid pointer for any size.
void* operator new(std::size_t n) {
  if (g_bCounting) ++g_lNews;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// The memory came from malloc, so both forms of delete must give it back with free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif

namespace {

const std::wstring kLogs = L"Software\\Halvex\\RavoE\\Logs";
const std::wstring kDebug = L"Software\\Halvex\\RavoE\\Debug";

// The name is part of the answer, so a test sees which callback ran and also which name the
// library passed to it.
std::string CallbackA(const std::string& name, const std::string& text) { return "A:" + name + ":" + text; }
std::string CallbackB(const std::string&, const std::string& text) { return "B:" + text; }

// "name=value" lines of the probe's State reply.
std::map<std::string, std::string> ParseState(const std::string& text) {
  std::map<std::string, std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line needs no line end: start then becomes size + 1 and the loop stops.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    // The split is at the first '=', so a value may itself hold one. "log=" gives the key with an
    // empty value, a line without '=' is dropped, and a repeated key keeps its last value.
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    start = end + 1;
  }
  return out;
}

class RavoELibrary : public ::testing::Test {
 protected:
  // An ASSERT cannot be used in a function that returns a value, so a failed load is only recorded
  // here. The caller must test IsLoaded itself before it uses the library.
  std::unique_ptr<CLoadedLibrary> Load(const char* name) {
    auto lib = std::make_unique<CLoadedLibrary>(BinFile(name));
    EXPECT_TRUE(lib->IsLoaded()) << ::dlerror();
    return lib;
  }
  // Works straight after Load, without Init: commands are answered before g_InitFunc, so the reply
  // shows what loading alone has set up.
  std::map<std::string, std::string> State(CLoadedLibrary& lib) {
    std::string reply;
    lib.Call("State", "", &reply);
    return ParseState(reply);
  }

  // Both members are made in the parent for each test. Settings and folders therefore stand before
  // the child is forked, and the parent can still read the child's files after it has ended.
  CFreshRegistry m_registry;
  fs::path m_root = orvtest::MakeTempDir("ravoe");
};

TEST_F(RavoELibrary, ExportsExactlyTheThreeFunctions) {
  ORVTEST_REQUIRE_PROGRAM("nm");
  std::string out;
  ASSERT_EQ(RunCommand("nm -D --defined-only " + Quote(BinFile("libRavoE.so")), &out), 0);
  std::set<std::string> names;
  std::istringstream lines(out);
  // Each line of nm must have exactly three columns for this loop. --defined-only sees to that,
  // since undefined symbols are printed without an address and would shift the reading by one
  // word.
  for (std::string address, type, name; lines >> address >> type >> name;) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"g_CallForwardProxyFunc", "g_DeleteCharArrayOnDll", "g_InitFunc"}));
}

TEST_F(RavoELibrary, UnknownCommandsAnswerWithNothing) {
  InChild([&] {
    auto lib = Load("libRavoE.so");
    ASSERT_TRUE(lib->IsLoaded());
    const RavoEForwardProxyFunc forward = lib->Init(nullptr);
    ASSERT_NE(forward, nullptr);
    // Near misses of a real name (case, blanks, a byte outside ASCII), a command that the probe
    // library answers but this one does not, and a name of 300 characters.
    const std::string kNames[] = {"", "initengine", "INITENGINE", " InitEngine", "InitEngine ", "Init\xff", "Echo",
                                  std::string(300, 'x')};
    // The length is given because the text starts with a zero byte: 1 + 7 + 1 = 9 bytes. Without
    // it the string would be empty.
    const std::string param("\0<param>\0", 9);
    for (const std::string& name : kNames) {
      // The pointer starts at a local variable, so even a library that merely set it to null would
      // be noticed.
      char sentinel = 0;
      char* reply = &sentinel;
#ifdef FRAME_COUNT_ALLOCATIONS
      g_lNews = 0;
      g_bCounting = true;
#endif
      // The raw export is called instead of the Call helper, and with strings built beforehand, so
      // that nothing on the test's side allocates while the counter runs.
      const std::int64_t n = lib->m_call(name.c_str(), param.data(), param.size(), &reply);
#ifdef FRAME_COUNT_ALLOCATIONS
      g_bCounting = false;
      EXPECT_EQ(g_lNews.load(), 0) << name;
#endif
      EXPECT_EQ(n, 0) << name;
      EXPECT_EQ(reply, &sentinel) << name;
      // The forward function hands back a std::string, so it is tried after the counter has been
      // switched off.
      EXPECT_EQ(forward(name, param), "") << name;
    }
  });
}

TEST_F(RavoELibrary, RepliesAreArraysThatTheLibraryFrees) {
  InChild([&] {
    auto lib = Load("libRavoEProbe.so");
    ASSERT_TRUE(lib->IsLoaded());
    std::string reply;
    // A command before g_InitFunc is answered.
    EXPECT_EQ(lib->Call("Echo", "first", &reply), 5);
    EXPECT_EQ(reply, "first");

    // The comma after \xff also ends the escape; a 'c' directly behind it would be read as one
    // more hex digit.
    const std::string bytes("a\0b\0\xff,c\0", 8);  // zero bytes pass both ways; no terminator added
    // Starts with the opposite of the expected value, so the check proves that Call has set it.
    bool untouched = true;
    EXPECT_EQ(lib->Call("Echo", bytes, &reply, &untouched), 8);
    EXPECT_FALSE(untouched);
    EXPECT_EQ(reply, bytes);

    // Empty replies and a name differing only in case leave the pointer alone.
    const std::pair<const char*, std::string> kNothing[] = {{"Empty", "x"}, {"Echo", ""}, {"echo", "x"}};
    for (const auto& [name, param] : kNothing) {
      EXPECT_EQ(lib->Call(name, param, &reply, &untouched), 0) << name;
      EXPECT_TRUE(untouched) << name;
    }
    // So do unusable arguments.
    char sentinel = 0;
    char* array = &sentinel;
    // Null data with a length of 5, then a null name, then no place for the reply. In the last
    // case the return value is all that can be checked.
    EXPECT_EQ(lib->m_call("Echo", nullptr, 5, &array), 0);
    EXPECT_EQ(lib->m_call(nullptr, "x", 1, &array), 0);
    EXPECT_EQ(lib->m_call("Echo", "x", 1, nullptr), 0);
    EXPECT_EQ(array, &sentinel);

    const RavoEForwardProxyFunc forward = lib->Init(nullptr);
    EXPECT_EQ(forward("Echo", bytes), bytes);
    EXPECT_EQ(forward("Unknown", bytes), "");
#ifdef FRAME_COUNT_ALLOCATIONS
    // The counter sees the library's allocations: the reply array of a known command.
    g_lNews = 0;
    g_bCounting = true;
    lib->Call("Echo", std::string(100, 'e'));
    g_bCounting = false;
    EXPECT_GT(g_lNews.load(), 0);
#endif
  });
}

TEST_F(RavoELibrary, ExceptionsNeverLeaveTheExports) {
  // The log is named by a setting written before the fork. The library puts the date into the file
  // name, hence DatedLog when the file is read back.
  const fs::path log = m_root / "RavoE.log";
  SetString(HKEY_CURRENT_USER, kLogs, L"strFullPathNameLogFile", plat::FromUtf8(log.string()));
  InChild([&] {
    auto lib = Load("libRavoEProbe.so");
    ASSERT_TRUE(lib->IsLoaded());
    const RavoEForwardProxyFunc forward = lib->Init(nullptr);
    // Three kinds of exception go through the export and through the forward function, six throws
    // in all. Every one must end as an empty answer.
    for (const char* kind : {"text", "std", "int"}) {
      bool untouched = false;
      EXPECT_EQ(lib->Call("Throw", kind, nullptr, &untouched), 0) << kind;
      EXPECT_TRUE(untouched);
      EXPECT_EQ(forward("Throw", kind), "") << kind;
    }
    std::string reply;
    // The library still works after the six throws; "still here" is 10 bytes long.
    EXPECT_EQ(lib->Call("Echo", "still here", &reply), 10);
  });
  // Read after the child has ended. The three searches each start at the beginning of the text, so
  // the order of the messages is not tested.
  const std::string text = ReadFile(DatedLog(log));
  EXPECT_NE(text.find("g_CallForwardProxyFunc(Throw): Error: probe failure"), std::string::npos) << text;
  EXPECT_NE(text.find("g_ForwardProxyFunc(Throw): Exception: probe failure"), std::string::npos);
  EXPECT_NE(text.find("g_CallForwardProxyFunc(Throw): Unknown error."), std::string::npos);
}

TEST_F(RavoELibrary, InitFuncStoresAndReplacesTheCallback) {
  InChild([&] {
    auto lib = Load("libRavoEProbe.so");
    ASSERT_TRUE(lib->IsLoaded());
    std::string reply;
    lib->Call("Callback", "x", &reply);
    EXPECT_EQ(reply, "no callback");
    EXPECT_NE(lib->Init(&CallbackA), nullptr);
    lib->Call("Callback", "x", &reply);
    EXPECT_EQ(reply, "A:OnKwelEvent:x");
    // A second callback takes the place of the first. The name is missing from its answer, so the
    // two cannot be confused.
    lib->Init(&CallbackB);
    lib->Call("Callback", "y", &reply);
    EXPECT_EQ(reply, "B:y");
    lib->m_init(&CallbackA, nullptr);  // no place for the forward function: the callback is still stored
    lib->Call("Callback", "z", &reply);
    EXPECT_EQ(reply, "A:OnKwelEvent:z");
    // A null callback clears the stored one, and the command answers as it did before the first
    // Init.
    lib->Init(nullptr);
    lib->Call("Callback", "x", &reply);
    EXPECT_EQ(reply, "no callback");
  });
}

TEST_F(RavoELibrary, StartUpWritesTheBanner) {
  const fs::path log = m_root / "logs" / "deep" / "RavoE.log";  // folders made at start-up
  SetString(HKEY_CURRENT_USER, kLogs, L"strFullPathNameLogFile", plat::FromUtf8(log.string()));
  InChild([&] {
    auto lib = Load("libRavoE.so");
    ASSERT_TRUE(lib->IsLoaded());
    lib->Init(nullptr);
  });
  const std::string text = ReadFile(DatedLog(log));
  // Only the label of the build date is listed, since its value changes with each build. Where a
  // line is given with its CR LF, nothing may follow the value.
  const std::string kLines[] = {
      "CRavoEApp::CRavoEApp::()",
      "Build Date: ",
      "File Path    : " + BinFile("libRavoE.so").string() + "\r\n",
      "FileVersion  : 3, 3, 2, 3396\r\n",
      "Special Build: \r\n",
      "Platform     : x64\r\n",
      "wstrAppPath = " + fs::read_symlink("/proc/self/exe").string() + "\r\n",
  };
  // Each search starts behind the previous hit, so the lines must come in this order, though other
  // text may stand between them.
  std::size_t at = 0;
  for (const std::string& line : kLines) {
    const std::size_t found = text.find(line, at);
    // ASSERT rather than EXPECT: with npos the next start position would wrap around and be
    // meaningless.
    ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << text;
    at = found + line.size();
  }
}

// Each case starts the probe library with its settings and compares what the start-up made of
// them (the probe's State command).
TEST_F(RavoELibrary, StartUpFollowsTheSettings) {
  // The test run must have set XDG_DATA_HOME, since a std::string cannot be made from a null
  // pointer.
  const std::string dataHome = ::getenv("XDG_DATA_HOME");
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> setup;
    // Holds just the keys that matter to the case; other keys in the reply are not compared.
    std::map<std::string, std::string> expected;
  };
  const auto machine = [](const fs::path& r) {
    SetString(HKEY_LOCAL_MACHINE, kLogs, L"strFullPathNameLogFile", plat::FromUtf8((r / "m" / "RavoE.log").string()));
  };
  // A channel of -1 goes with a log that is not open, 0 with an open one. Note that "folders not
  // created" still reports its path while the channel stays -1. For dwLogXmlArgs, 2 switches on
  // reply and wndEvents, and 3 adds incoming and wndArgs.
  const Case kCases[] = {
      {"nothing set", [](const fs::path&) {},
       {{"channel", "-1"}, {"handlerChannel", "-1"}, {"wndChannel", "-1"}, {"incoming", "0"}, {"reply", "0"},
        {"wndArgs", "0"}, {"wndEvents", "0"}, {"console", "0"}, {"generator", "1"}, {"target", "1"}, {"log", ""}}},
      {"machine path", machine, {{"channel", "0"}, {"handlerChannel", "0"}, {"wndChannel", "0"}, {"log", "m/RavoE.log"}}},
      {"user path wins",
       [&](const fs::path& r) {
         machine(r);
         // Both keys now hold a path, in different folders, so the reported path tells which of
         // them was used.
         SetString(HKEY_CURRENT_USER, kLogs, L"strFullPathNameLogFile", plat::FromUtf8((r / "u" / "RavoE.log").string()));
       },
       {{"channel", "0"}, {"log", "u/RavoE.log"}}},
      {"special folder",
       [](const fs::path&) {
         SetString(HKEY_CURRENT_USER, kLogs, L"strFullPathNameLogFile", L"<CSIDL_LOCAL_APPDATA>\\ravo\\RavoE.log");
       },
       {{"channel", "0"}, {"log", dataHome + "\\ravo\\RavoE.log"}}},
      {"folders not created",
       [&](const fs::path& r) {
         machine(r);
         // 0x100 is 256, not zero as a whole. A reader that tested the full DWORD would create the
         // folders and the case would fail.
         SetDword(HKEY_LOCAL_MACHINE, kLogs, L"bForceCreateFolders", 0x100);  // lowest byte 0
       },
       {{"channel", "-1"}, {"log", "m/RavoE.log"}}},
      {"other keyword",
       [&](const fs::path& r) {
         machine(r);
         // A keyword other than the default one switches off the window's channel alone; the log
         // itself stays open.
         SetString(HKEY_CURRENT_USER, kDebug, L"strLogKeyword", L"Other");
       },
       {{"channel", "0"}, {"handlerChannel", "0"}, {"wndChannel", "-1"}}},
      {"replies and events logged", [](const fs::path&) { SetDword(HKEY_CURRENT_USER, kDebug, L"dwLogXmlArgs", 2); },
       {{"incoming", "0"}, {"reply", "1"}, {"wndArgs", "0"}, {"wndEvents", "1"}}},
      {"everything logged", [](const fs::path&) { SetDword(HKEY_CURRENT_USER, kDebug, L"dwLogXmlArgs", 3); },
       {{"incoming", "1"}, {"reply", "1"}, {"wndArgs", "1"}, {"wndEvents", "1"}}},
      {"no such console", [](const fs::path&) { SetDword(HKEY_CURRENT_USER, kDebug, L"iShowConsole", 3); },
       {{"console", "0"}}},
      {"wrong types read as defaults",
       [&](const fs::path& r) {
         machine(r);
         // A number where a path belongs counts as not set, so the machine path is used instead.
         SetDword(HKEY_CURRENT_USER, kLogs, L"strFullPathNameLogFile", 5);
         // One character and its terminator, at two bytes each, fill a DWORD exactly, so the size
         // alone does not give the wrong type away.
         SetString(HKEY_CURRENT_USER, kDebug, L"dwLogXmlArgs", L"3");  // 4 bytes: read, then refused by type
       },
       {{"channel", "0"}, {"log", "m/RavoE.log"}, {"incoming", "0"}, {"wndEvents", "0"}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A registry for each case, hiding nothing of what an earlier case has written from that case
    // alone: values must not carry over to the next.
    CFreshRegistry registry;
    const fs::path root = orvtest::MakeTempDir("settings");
    c.setup(root);
    InChild([&] {
      auto lib = Load("libRavoEProbe.so");
      ASSERT_TRUE(lib->IsLoaded());
      const auto state = State(*lib);
      for (const auto& [key, value] : c.expected) {
        ASSERT_TRUE(state.count(key)) << key;
        // "m/RavoE.log" is compared as root/m/RavoE.log. An empty value, or one that starts with
        // '/' such as the data folder's path, is compared as it stands.
        const bool below = key == "log" && !value.empty() && value[0] != '/';  // a path below the case's folder
        EXPECT_EQ(state.at(key), below ? (root / value).string() : value) << key;
      }
    });
    // The reported channel is not enough here: the disk must show that the folder was really not
    // made.
    if (std::string(c.name) == "folders not created") {
      EXPECT_FALSE(fs::exists(root / "m"));
    }
    if (std::string(c.name) == "wrong types read as defaults") {
      const std::string text = ReadFile(DatedLog(root / "m" / "RavoE.log"));
      EXPECT_NE(text.find("Setting ignored: Software\\Halvex\\RavoE\\Logs\\strFullPathNameLogFile"), std::string::npos)
          << text;
      EXPECT_NE(text.find("Setting ignored: Software\\Halvex\\RavoE\\Debug\\dwLogXmlArgs"), std::string::npos);
    }
  }
}

// The debug console takes over the process's standard streams.
TEST_F(RavoELibrary, DebugConsoleTakesTheStandardStreams) {
  struct Case {
    DWORD show;
    bool toFile;
  };
  for (const Case c : {Case{2, true}, Case{2, false}, Case{1, false}}) {
    // The trace number joins both members: 21, 20 and 10 for the three cases.
    SCOPED_TRACE(c.show * 10 + c.toFile);
    CFreshRegistry registry;
    const fs::path out = m_root / ("console" + std::to_string(c.show) + ".txt");
    SetDword(HKEY_CURRENT_USER, kDebug, L"iShowConsole", c.show);
    if (c.toFile) SetString(HKEY_CURRENT_USER, kDebug, L"strFilenameConsoleOut", plat::FromUtf8(out.string()));
    InChild([&] {
      // Standard output must be saved before the load, because the library's start-up already
      // redirects it.
      const int saved = ::dup(1);
      auto lib = Load("libRavoEProbe.so");
      const auto state = State(*lib);
      std::printf("through the console\n");
      // Flushed while the console still holds descriptor 1. Text left in the buffer would
      // otherwise come out on the restored stream and be missing from the file.
      std::fflush(stdout);
      ::dup2(saved, 1);  // gtest's messages to the test's output again
      EXPECT_EQ(state.at("console"), "1");
    });
    if (c.toFile) {
      EXPECT_EQ(ReadFile(out), "through the console\n");
    }
  }
}

// The library ends with the process: at exit the application object, the command table and the
// main window are gone and no thread of the library is left (the probe writes what it sees after
// the library's end).
TEST_F(RavoELibrary, ProcessExitEndsTheLibrary) {
  // The probe learns this path from the environment, which the child inherits at the fork, so the
  // variable is set before InChild.
  const fs::path endFile = m_root / "end.txt";
  ::setenv("RAVOE_PROBE_END_FILE", endFile.c_str(), 1);
  InChild([&] {
    auto lib = Load("libRavoEProbe.so");
    ASSERT_TRUE(lib->IsLoaded());
    lib->Init(&CallbackA);
    // Shows that the library was running before its end, so that the zeros in the end file mean
    // something was taken down. Init also replaces the callback stored just before.
    EXPECT_EQ(ParseState(lib->Init(nullptr)("State", ""))["generator"], "1");
  });
  ::unsetenv("RAVOE_PROBE_END_FILE");
#if defined(__SANITIZE_THREAD__)
  const char* expected = "app=0 table=0 wnd=0 threads=2\n";  // the sanitizer's own background thread
#else
  // The one thread left is the process's own main thread.
  const char* expected = "app=0 table=0 wnd=0 threads=1\n";
#endif
  EXPECT_EQ(ReadFile(endFile), expected);
}

}  // namespace
