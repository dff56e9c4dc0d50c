/*
 * Starts child programs with posix_spawn and sees them to their end with waitpid. A pid that
 * StartProcess hands out is the caller's to pass on to a waiting or ending function; once the
 * child is reaped, the kernel may give the same number to another process. No state is kept
 * between calls, so the caller has to know which children still need reaping.
 */
#include "platform/process/Process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace plat {

ProcessId GetCurrentProcessId() { return static_cast<ProcessId>(::getpid()); }

int GetCurrentThreadId() { return static_cast<int>(::gettid()); }

int StartProcess(const std::vector<std::string>& arguments, const ProcessOptions& options, ProcessId& pid) {
  if (arguments.empty() || arguments[0].empty()) return EINVAL;
  // posix_spawn takes the arguments as writable strings; these copies belong to this call alone.
  std::vector<std::string> copies(arguments);
  std::vector<char*> argv;
  argv.reserve(copies.size() + 1);
  // The pointers aim into copies, so that vector must not change or go away before posix_spawn
  // returns; the null pointer added next ends the list.
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (const int error = posix_spawn_file_actions_init(&actions); error != 0) return error;
  posix_spawnattr_t attributes;
  if (const int error = posix_spawnattr_init(&attributes); error != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return error;
  }
  if (!options.workFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.workFolder.c_str());
  // The child gets standard input, output and error only, no blocked signal and every signal's
  // default action, whatever this process holds, blocks or ignores.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  if (options.ownProcessGroup) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  posix_spawnattr_setflags(&attributes, flags);
  pid_t child = 0;
  const int error = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error == 0) pid = static_cast<ProcessId>(child);
  return error;
}

ProcessEnd WaitForProcess(ProcessId pid, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // The pauses run 200, 400, 800 and so on to 12800 microseconds; the next doubling, 25600, is cut
  // to 20000.
  auto pause = std::chrono::microseconds(200);
  ProcessEnd end;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return end;  // not ours to wait for any more
    // Checked after waitpid, so even a time-out of 0 polls once and reports a child that has
    // already ended.
    if (Clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      end.state = ProcessEnd::kTimedOut;
      end.exitCode = -SIGKILL;
      return end;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
  if (WIFEXITED(status)) {
    end.state = ProcessEnd::kExited;
    end.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.state = ProcessEnd::kSignalled;
    // A child ended by signal 11 gives -11, which cannot be mixed up with an exit status of 0 to
    // 255.
    end.exitCode = -WTERMSIG(status);
  }
  return end;
}

bool EndProcess(ProcessId pid) {
  // kill takes 0 and negative numbers as process groups or all processes, so they are turned away
  // first.
  if (pid <= 0 || ::kill(pid, SIGKILL) != 0) return false;
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return true;
}

void ReapWhenEnded(ProcessId pid) {
  std::thread([pid] {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace plat
