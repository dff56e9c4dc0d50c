// Named mutex shared by threads and processes: re-entrant per thread like a Windows mutex; across
// processes a lock file that the system releases when its holder dies (then reported as abandoned).
#pragma once
#include <memory>
#include <string>

#include "platform/wintypes.h"

namespace plat {

enum class WaitResult { Acquired, Abandoned, Timeout, Failed };

class NamedMutex {
 public:
  // "Global\" names are shared by every user; "Local\" and plain names by this user's processes.
  explicit NamedMutex(const std::wstring& name);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  WaitResult Lock(DWORD timeoutMs = INFINITE);
  void Unlock();
  const std::wstring& Name() const { return m_name; }

  // The folder that holds this user's lock files ($XDG_RUNTIME_DIR/halvex or /tmp/halvex-<uid>);
  // empty when what stands there is not a folder of this user alone (a link, another owner, group
  // or other access), which is then not used.
  static std::string RuntimeFolder();
  // The folder of "Global\" lock files: $HALVEX_GLOBAL_LOCK_DIR when set (tests), else the shared
  // /tmp/halvex-global.
  static std::string GlobalFolder();

  struct State;

 private:
  std::wstring m_name;
  std::shared_ptr<State> m_state;
};

// Holds a NamedMutex for a scope.
class NamedMutexLock {
 public:
  explicit NamedMutexLock(NamedMutex& m, DWORD timeoutMs = INFINITE)
      : m_mutex(m), m_result(m.Lock(timeoutMs)) {}
  ~NamedMutexLock() {
    if (Owns()) m_mutex.Unlock();
  }
  NamedMutexLock(const NamedMutexLock&) = delete;
  NamedMutexLock& operator=(const NamedMutexLock&) = delete;
  bool Owns() const { return m_result == WaitResult::Acquired || m_result == WaitResult::Abandoned; }
  WaitResult Result() const { return m_result; }

 private:
  NamedMutex& m_mutex;
  WaitResult m_result;
};

}  // namespace plat
