// Processes and threads: this process's and this thread's ids, and child programs started from an
// argument vector (no shell, this process's environment), waited for with a time-out, ended by id.
// - StartProcess runs arguments[0] (a path; no search of PATH) with the arguments as they stand
//   (native text). It answers 0 and sets pid when the program started, else the error number
//   (ENOENT, EACCES, ...; also EINVAL for no arguments or an empty program path).
//   Options: a working folder (empty: the caller's) and a process group of the child's own.
//   The child inherits no descriptor but 0, 1 and 2, no signal mask and no signal disposition.
// - WaitForProcess waits up to timeoutMs for the child to end, polling without blocking (pauses
//   from 0.2 ms doubling to 20 ms); a child still running then is killed (SIGKILL) and reaped.
// - EndProcess kills a child and reaps it; ReapWhenEnded leaves a child running and reaps it from a
//   detached thread when it ends, so that no zombie stays behind.
// Every function may be called from any thread.
#pragma once
#include <string>
#include <vector>

namespace plat {

using ProcessId = int;

ProcessId GetCurrentProcessId();
// The kernel's id of the calling thread (gettid).
int GetCurrentThreadId();

struct ProcessOptions {
  std::string workFolder;           // native path; empty: the caller's folder
  bool ownProcessGroup = false;     // a process group of its own (group id: the child's id)
};

int StartProcess(const std::vector<std::string>& arguments, const ProcessOptions& options, ProcessId& pid);

struct ProcessEnd {
  enum State {
    kExited,     // ended by itself: exitCode is its exit status
    kSignalled,  // ended by a signal: exitCode is -signal
    kTimedOut,   // still running at the time-out: killed and reaped, exitCode is -SIGKILL
    kLost        // not a child of this process (or already reaped): exitCode is -1
  };
  State state = kLost;
  int exitCode = -1;
};

ProcessEnd WaitForProcess(ProcessId pid, int timeoutMs);
// Kills the child (SIGKILL) and waits for it; false when it could not be signalled.
bool EndProcess(ProcessId pid);
void ReapWhenEnded(ProcessId pid);

}  // namespace plat
