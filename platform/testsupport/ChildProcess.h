// Runs a test body in a forked child that exits afterwards; the test fails when a check in the
// child failed or the child ended otherwise (a sanitizer report, a crash). A library loaded in the
// child ends with it, and OpenGL started there never meets a parent's driver threads.
// RunThisTestAgain runs the current test in a new process of the test program instead.
#pragma once
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testsupport/TestSupport.h"

extern char** environ;

namespace orvtest {

inline int& ChildExitCode() {
  static int code = 0;
  return code;
}

inline void InChild(const std::function<void()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
#if defined(__SANITIZE_THREAD__)
    // LLVM's OpenMP race-detection tool cannot shut down in a forked child of a process whose
    // OpenMP runtime had started: the child runs the exit handlers registered since the fork (those
    // of the libraries it loaded) and leaves before the older ones. The sanitizer still ends it
    // (its _exit sets the status of a child with a report).
    std::atexit([] { ::_exit(ChildExitCode()); });
#endif
    body();
    std::fflush(nullptr);
    ChildExitCode() = ::testing::Test::HasFailure() ? 1 : 0;
    std::exit(ChildExitCode());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child ended with status " << status;
}

// Runs the current test again in a new process of this program, with the environment's variables
// ("NAME=value") set over the process's, and through the shell command `wrapper` when one is given
// (for example a virtual display's); its exit status, or -1 when it has not ended within the time
// (then it is killed with everything it started). A new process rather than a fork: a fork of a Qt
// process can block on a lock one of its threads held.
inline int RunThisTestAgain(const std::vector<std::string>& variables, std::chrono::seconds patience,
                            const std::string& wrapper = "") {
  const ::testing::TestInfo* pTest = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + pTest->test_suite_name() + "." + pTest->name();
  std::string self(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (n <= 0) return -1;
  self.resize(static_cast<std::size_t>(n));
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool bReplaced = false;
    for (const std::string& variable : variables)
      bReplaced = bReplaced || entry.compare(0, variable.find('=') + 1, variable, 0, variable.find('=') + 1) == 0;
    if (!bReplaced) env.push_back(entry);
  }
  env.insert(env.end(), variables.begin(), variables.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string shell = "/bin/sh", dashC = "-c", command = wrapper + " " + Quote(self) + " " + Quote(filter);
  std::vector<char*> argv = wrapper.empty() ? std::vector<char*>{self.data(), const_cast<char*>(filter.c_str()), nullptr}
                                            : std::vector<char*>{shell.data(), dashC.data(), command.data(), nullptr};
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::fflush(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace orvtest
