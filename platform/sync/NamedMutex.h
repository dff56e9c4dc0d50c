// Named mutex shared by threads and processes: re-entrant per thread like a Windows mutex; across
// processes a lock file that the system releases when its holder dies (then reported as abandoned).
// A name whose folder or lock file is refused (see below) cannot be shared: `Lock` answers Failed.
#pragma once
#include <memory>
#include <string>
#include <utility>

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

  // A folder of named objects, opened once without following a link and checked on that
  // descriptor; its files are opened through the descriptor, so a folder swapped for a link after
  // the check is never reached. Invalid (no descriptor, no path) when refused. Move-only.
  class Folder {
   public:
    Folder() = default;
    Folder(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
    ~Folder();
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    bool IsValid() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    const std::string& Path() const { return m_path; }

   private:
    int m_fd = -1;
    std::string m_path;
  };

  // This user's folder of lock files ($XDG_RUNTIME_DIR/halvex or /tmp/halvex-<uid>), made when
  // missing; refused when what stands there is not a folder of this user alone (a link, another
  // owner, group or other access). A refusal is told once on standard error.
  static Folder OpenRuntimeFolder();
  // The folder of "Global\" lock files: $HALVEX_GLOBAL_LOCK_DIR when set (tests), else the shared
  // /tmp/halvex-global (made open to all and sticky). Refused, and told once, unless it is a folder,
  // not a link, that root or this user owns and that no other may write in unless it is sticky
  // (where others cannot remove or rename our files).
  static Folder OpenGlobalFolder();
  // Their paths; empty when refused.
  static std::string RuntimeFolder() { return OpenRuntimeFolder().Path(); }
  static std::string GlobalFolder() { return OpenGlobalFolder().Path(); }
  // Opens, or makes with the mode, the file of that name in the folder without following a link
  // and without blocking; -1 (the reason told once on standard error) unless it is a regular file
  // with no other link, owned by this user or, in the shared folder (bShared), by any user.
  static int OpenObjectFile(const Folder& folder, const std::string& name, bool bShared, unsigned mode);

  struct State;

 private:
  friend class NamedMutexLock;
  // This process's threads only, for a name that cannot be shared.
  WaitResult LockThreads(DWORD timeoutMs);

  std::wstring m_name;
  std::shared_ptr<State> m_state;
};

// Holds a NamedMutex for a scope. A name that cannot be shared fails (Failed, not owned) but
// still keeps this process's threads apart for the scope: a section it guards tests Holds, a
// question about other processes tests Owns.
class NamedMutexLock {
 public:
  explicit NamedMutexLock(NamedMutex& m, DWORD timeoutMs = INFINITE)
      : m_mutex(m), m_result(m.Lock(timeoutMs)) {
    if (m_result == WaitResult::Failed) m_bThreadsOnly = m.LockThreads(timeoutMs) == WaitResult::Acquired;
  }
  ~NamedMutexLock() {
    if (Holds()) m_mutex.Unlock();
  }
  NamedMutexLock(const NamedMutexLock&) = delete;
  NamedMutexLock& operator=(const NamedMutexLock&) = delete;
  bool Owns() const { return m_result == WaitResult::Acquired || m_result == WaitResult::Abandoned; }
  // Owned, or held for this process's threads alone.
  bool Holds() const { return Owns() || m_bThreadsOnly; }
  WaitResult Result() const { return m_result; }

 private:
  NamedMutex& m_mutex;
  WaitResult m_result;
  bool m_bThreadsOnly = false;
};

}  // namespace plat
