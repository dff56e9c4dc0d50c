// A forked child process that takes a named mutex and holds it until Release() or the end of the
// object, so a test can see what its code does while another process has the mutex.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/sync/NamedMutex.h"

class CChildMutexHolder {
 public:
  explicit CChildMutexHolder(const std::wstring& name) {
    int ready[2], release[2];
    if (::pipe(ready) != 0) return;
    if (::pipe(release) != 0) {
      ::close(ready[0]);
      ::close(ready[1]);
      return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
      plat::NamedMutex mutex(name);
      const bool held = mutex.Lock() == plat::WaitResult::Acquired;
      char c = held ? 1 : 0;
      (void)!::write(ready[1], &c, 1);
      (void)!::read(release[0], &c, 1);
      if (held) mutex.Unlock();
      ::_exit(held ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(release[0]);
    m_release = release[1];
    char c = 0;
    m_held = m_pid > 0 && ::read(ready[0], &c, 1) == 1 && c == 1;
    ::close(ready[0]);
  }
  ~CChildMutexHolder() { Release(); }
  CChildMutexHolder(const CChildMutexHolder&) = delete;
  CChildMutexHolder& operator=(const CChildMutexHolder&) = delete;

  // True when the child has the mutex.
  bool Held() const { return m_held; }
  // Lets the child give the mutex back and waits for its end; true when it ended normally.
  bool Release() {
    if (m_release >= 0) {
      char c = 0;
      (void)!::write(m_release, &c, 1);
      ::close(m_release);
      m_release = -1;
    }
    if (m_pid <= 0) return false;
    int status = 0;
    const bool ok = ::waitpid(m_pid, &status, 0) == m_pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    m_pid = -1;
    return ok;
  }

 private:
  pid_t m_pid = -1;
  int m_release = -1;
  bool m_held = false;
};
