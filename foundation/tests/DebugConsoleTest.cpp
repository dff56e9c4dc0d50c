#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/DebugConsole.h"
#include "platform/console/Console.h"
#include "platform/sync/NamedMutex.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"

namespace fs = std::filesystem;

namespace {
using orvtest::ReadFile;

// Runs body in a forked child (the standard streams are changed there only); its exit code.
template <class F>
int InChild(F body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}
}  // namespace

TEST(DebugConsole, ClosingAConsoleThatWasNeverOpenedDoesNothing) {
  CConsole console;
  console.Close();
  EXPECT_FALSE(console.IsOpen());
}

// Named files are emptied when the streams are reopened on them: only this run's text is left.
TEST(DebugConsole, StandardStreamsGoToTheGivenDevices) {
  const fs::path dir = orvtest::MakeTempDir("console");
  const fs::path out = dir / "out.txt", err = dir / "err.txt";
  std::ofstream(out) << "output of an earlier run\n";
  std::ofstream(err) << "errors of an earlier run\n";
  const int rc = InChild([&] {
    CConsole console;
    if (!OpenDebugConsole(console, plat::FromUtf8(out.string()).c_str(), L"/dev/null",
                          plat::FromUtf8(err.string()).c_str()))
      return 1;
    std::printf("to stdout");
    std::fprintf(stderr, "to stderr");
    console.Close();
    if (console.IsOpen()) return 2;
    // Releasing a console that the system no longer has fails and keeps the flag.
    CConsole stale;
    stale.m_bOpen = true;
    stale.Close();
    return stale.IsOpen() ? 0 : 3;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(ReadFile(err), "to stderr");
  const std::string text = ReadFile(out);
  EXPECT_EQ(text.rfind("to stdoutCConsole::Close Error: ", 0), 0u) << text;
}

TEST(DebugConsole, EmptyDeviceNamesMeanTheConsole) {
  const std::string runtime = plat::NamedMutex::RuntimeFolder();
  pid_t child = 0;
  std::fflush(nullptr);
  child = ::fork();
  if (child == 0) {
    CConsole console;
    if (!OpenDebugConsole(console, nullptr, L"", L"CON")) ::_exit(1);
    std::printf("hello console\n");
    std::fprintf(stderr, "and errors\n");
    ::_exit(plat::ConsoleDevice().empty() ? 2 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const fs::path file = fs::path(runtime) / ("console-" + std::to_string(child) + ".txt");
  EXPECT_EQ(ReadFile(file), "hello console\nand errors\n");
  fs::remove(file);
}
