// Runs a test body in a forked child that exits afterwards; the test fails when a check in the
// child failed or the child ended otherwise (a sanitizer report, a crash). A library loaded in the
// child ends with it, and OpenGL started there never meets a parent's driver threads.
#pragma once
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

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

}  // namespace orvtest
