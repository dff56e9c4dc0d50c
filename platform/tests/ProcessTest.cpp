// Child programs from an argument vector: how each one ended, the time-out, the working folder and
// process group, the start errors; ending and reaping by id; this process's and thread's ids.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/Process.h"
#include "platform/testsupport/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Whether a process of that id still exists (a zombie counts): /proc lists it.
bool ProcessExists(plat::ProcessId pid) { return fs::exists("/proc/" + std::to_string(pid)); }

plat::ProcessId StartChild(const std::vector<std::string>& arguments, const plat::ProcessOptions& options = {}) {
  plat::ProcessId pid = 0;
  EXPECT_EQ(plat::StartProcess(arguments, options, pid), 0);
  EXPECT_GT(pid, 0);
  return pid;
}

}  // namespace

TEST(Process, WaitsAndTellsHowTheChildEnded) {
  struct Case {
    const char* script;
    int timeoutMs;
    plat::ProcessEnd::State state;
    int exitCode;
  };
  const Case cases[] = {
      {"exit 0", 10000, plat::ProcessEnd::kExited, 0},
      {"exit 3", 10000, plat::ProcessEnd::kExited, 3},
      {"kill -TERM $$", 10000, plat::ProcessEnd::kSignalled, -SIGTERM},
      {"exec sleep 20", 100, plat::ProcessEnd::kTimedOut, -SIGKILL},  // exec: nothing outlives the kill
  };
  for (const Case& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    const plat::ProcessId pid = StartChild({"/bin/sh", "-c", c.script});
    const plat::ProcessEnd end = plat::WaitForProcess(pid, c.timeoutMs);
    EXPECT_EQ(end.state, c.state) << c.script;
    EXPECT_EQ(end.exitCode, c.exitCode) << c.script;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << c.script;
    EXPECT_FALSE(ProcessExists(pid)) << c.script << ": reaped";
  }
  // Not a child of this process.
  const plat::ProcessEnd lost = plat::WaitForProcess(1, 1000);
  EXPECT_EQ(lost.state, plat::ProcessEnd::kLost);
  EXPECT_EQ(lost.exitCode, -1);
}

TEST(Process, PassesArgumentsAsTheyStandInTheWorkingFolderAndGroupAsked) {
  const fs::path dir = orvtest::MakeTempDir("proc");
  fs::create_directory(dir / "work");
  // Arguments with spaces, quotes and shell characters reach the program unchanged.
  const std::string script =
      "printf '%s\\n' \"$@\" > \"$0.out\"; pwd -P >> \"$0.out\"; "
      "echo \"$$ $(cut -d' ' -f5 /proc/$$/stat)\" >> \"$0.out\"";
  const std::string stem = (dir / "run").string();
  plat::ProcessOptions options;
  options.workFolder = (dir / "work").string();
  options.ownProcessGroup = true;
  const plat::ProcessId pid = StartChild({"/bin/sh", "-c", script, stem, "a b", "'q'", "$HOME;*"}, options);
  EXPECT_EQ(plat::WaitForProcess(pid, 10000).state, plat::ProcessEnd::kExited);
  const std::string group = std::to_string(pid) + " " + std::to_string(pid);
  EXPECT_EQ(orvtest::ReadFile(stem + ".out"), "a b\n'q'\n$HOME;*\n" + fs::canonical(dir / "work").string() + "\n" + group + "\n");

  // Without options: the caller's folder and process group.
  const plat::ProcessId plain = StartChild({"/bin/sh", "-c", script, stem});
  EXPECT_EQ(plat::WaitForProcess(plain, 10000).state, plat::ProcessEnd::kExited);
  EXPECT_EQ(orvtest::ReadFile(stem + ".out"), "\n" + fs::current_path().string() + "\n" + std::to_string(plain) + " " +
                                                  std::to_string(::getpgrp()) + "\n");
}

TEST(Process, StartErrorsNameTheirCause) {
  const fs::path dir = orvtest::MakeTempDir("proc");
  std::ofstream(dir / "plain") << "#!/bin/sh\n";
  fs::permissions(dir / "plain", fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    std::vector<std::string> arguments;
    int error;
  };
  const Case cases[] = {
      {{}, EINVAL},
      {{""}, EINVAL},
      {{(dir / "missing").string()}, ENOENT},
      {{"sh"}, ENOENT},  // a bare name is not searched for
  };
  for (const Case& c : cases) {
    plat::ProcessId pid = 77;
    EXPECT_EQ(plat::StartProcess(c.arguments, {}, pid), c.error) << (c.arguments.empty() ? "" : c.arguments[0]);
    EXPECT_EQ(pid, 77);
  }
  if (::geteuid() != 0) {  // root may run a file without execute bits only when some bit is set
    plat::ProcessId pid = 77;
    EXPECT_EQ(plat::StartProcess({(dir / "plain").string()}, {}, pid), EACCES);
  }
  plat::ProcessId pid = 0;
  plat::ProcessOptions options;
  options.workFolder = (dir / "nowhere").string();
  const int error = plat::StartProcess({"/bin/true"}, options, pid);
  // glibc reports the failed change of folder from the child: as an error, or as exit code 127.
  if (error == 0) {
    EXPECT_EQ(plat::WaitForProcess(pid, 10000).exitCode, 127);
  } else {
    EXPECT_EQ(error, ENOENT);
  }
}

TEST(Process, EndsAndReapsByProcessId) {
  const plat::ProcessId pid = StartChild({"/bin/sleep", "20"});
  EXPECT_TRUE(plat::EndProcess(pid));
  EXPECT_FALSE(ProcessExists(pid));
  EXPECT_FALSE(plat::EndProcess(pid));
  EXPECT_FALSE(plat::EndProcess(0));

  // Left running, then reaped by the library once it ends: no zombie stays.
  const plat::ProcessId left = StartChild({"/bin/sh", "-c", "sleep 0.2"});
  plat::ReapWhenEnded(left);
  for (int i = 0; i < 500 && ProcessExists(left); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(ProcessExists(left));
}

// A signal that interrupts the reaping thread's wait: the child is reaped all the same.
TEST(Process, ReapingGoesOnThroughSignals) {
  // A handler without SA_RESTART: a wait it interrupts fails with EINTR.
  struct sigaction caught {}, previous {};
  caught.sa_handler = [](int) {};
  sigemptyset(&caught.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &caught, &previous), 0);
  const plat::ProcessId pid = StartChild({"/bin/sh", "-c", "sleep 0.6"});
  plat::ReapWhenEnded(pid);  // its thread takes this thread's mask, SIGUSR1 open
  // Only the reaping thread takes the signal now.
  sigset_t usr1, before;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &usr1, &before), 0);
  std::string stat;
  for (int i = 0; i < 30; ++i) {
    ::kill(::getpid(), SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A zombie stays in /proc until reaped.
  for (int i = 0; i < 250 && ProcessExists(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (ProcessExists(pid)) stat = orvtest::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  EXPECT_FALSE(ProcessExists(pid)) << stat;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::sigaction(SIGUSR1, &previous, nullptr);
  if (ProcessExists(pid)) plat::WaitForProcess(pid, 1000);
}

// Whatever descriptors, blocked signals and ignored signals this process has, a child starts with
// standard input, output and error only, nothing blocked and nothing ignored.
TEST(Process, ChildrenInheritNoDescriptorSignalMaskOrIgnoredSignal) {
  const fs::path dir = orvtest::MakeTempDir("inherit");
  const int held = ::open((dir / "held").c_str(), O_RDWR | O_CREAT, 0600);  // no close-on-exec
  ASSERT_GE(held, 3);
  sigset_t usr2, before;
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &usr2, &before), 0);
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);
  const fs::path fds = dir / "fds.txt", status = dir / "status.txt";
  // Each program reads its own state once started (the shell blocks signals around its own forks).
  const plat::ProcessId lister = StartChild({"/bin/sh", "-c", "exec ls /proc/self/fd > \"$1\"", "sh", fds.string()});
  const plat::ProcessId reader = StartChild({"/bin/sh", "-c", "exec cp /proc/self/status \"$1\"", "sh", status.string()});
  const plat::ProcessEnd listed = plat::WaitForProcess(lister, 20000);
  const plat::ProcessEnd read = plat::WaitForProcess(reader, 20000);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::sigaction(SIGPIPE, &previous, nullptr);
  ::close(held);
  EXPECT_EQ(listed.state, plat::ProcessEnd::kExited);
  EXPECT_EQ(read.state, plat::ProcessEnd::kExited);
  EXPECT_EQ(orvtest::ReadFile(fds), "0\n1\n2\n3\n");  // 3: the listing's own folder
  // Signals 1 to 31 (the C library keeps two of its own above them ignored in a started child).
  std::istringstream lines(orvtest::ReadFile(status));
  std::map<std::string, unsigned long long> masks;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos && line.rfind("Sig", 0) == 0)
      masks[line.substr(0, colon)] = std::stoull(line.substr(colon + 1), nullptr, 16);
  }
  ASSERT_EQ(masks.count("SigBlk") + masks.count("SigIgn"), 2u);
  EXPECT_EQ(masks["SigBlk"] & 0x7FFFFFFFull, 0u);
  EXPECT_EQ(masks["SigIgn"] & 0x7FFFFFFFull, 0u);
}

TEST(Process, IdsOfThisProcessAndThread) {
  EXPECT_EQ(plat::GetCurrentProcessId(), ::getpid());
  EXPECT_EQ(plat::GetCurrentThreadId(), ::gettid());
  int other = 0;
  std::thread([&] { other = plat::GetCurrentThreadId(); }).join();
  EXPECT_NE(other, plat::GetCurrentThreadId());
  EXPECT_GT(other, 0);
}
