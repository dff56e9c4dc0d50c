#include "platform/sync/NamedEvent.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <thread>

#include "platform/sync/NamedMutex.h"
#include "platform/text/Text.h"

namespace plat {

struct NamedEvent::Shared {
  std::atomic<std::uint32_t> ready;
  std::uint32_t state;
  std::uint32_t setCount;
  std::uint32_t handles;
  pthread_mutex_t mutex;
  alignas(64) pthread_cond_t cond;
};

namespace {

constexpr std::uint32_t kReady = 0x56455648u;
constexpr std::size_t kSize = 128;
static_assert(offsetof(NamedEvent::Shared, state) == 4 && offsetof(NamedEvent::Shared, setCount) == 8 &&
              offsetof(NamedEvent::Shared, handles) == 12 && offsetof(NamedEvent::Shared, mutex) == 16 &&
              offsetof(NamedEvent::Shared, cond) == 64 && sizeof(NamedEvent::Shared) <= kSize,
              "the shared layout that other programs read");

constexpr auto kLockTimeout = std::chrono::seconds(5);

// Locks the shared mutex, giving up after a while; a holder that died leaves the words as it
// wrote them, whole.
bool Lock(NamedEvent::Shared& s) {
  timespec until{};
  ::clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += std::chrono::duration_cast<std::chrono::seconds>(kLockTimeout).count();
  const int rc = pthread_mutex_clocklock(&s.mutex, CLOCK_MONOTONIC, &until);
  if (rc == EOWNERDEAD) pthread_mutex_consistent(&s.mutex);
  return rc == 0 || rc == EOWNERDEAD;
}

bool InitShared(NamedEvent::Shared& s, bool bInitialState) {
  pthread_mutexattr_t ma;
  pthread_mutexattr_init(&ma);
  pthread_mutexattr_setpshared(&ma, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&ma, PTHREAD_MUTEX_ROBUST);
  const bool bMutex = pthread_mutex_init(&s.mutex, &ma) == 0;
  pthread_mutexattr_destroy(&ma);
  pthread_condattr_t ca;
  pthread_condattr_init(&ca);
  pthread_condattr_setpshared(&ca, PTHREAD_PROCESS_SHARED);
  pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
  const bool bCond = pthread_cond_init(&s.cond, &ca) == 0;
  pthread_condattr_destroy(&ca);
  s.state = bInitialState ? 1 : 0;
  s.setCount = 0;
  s.handles = 0;
  return bMutex && bCond;
}

// The state of an event whose holders all ended, with the mutex held: the initial state and no
// handles; the count of changes goes on, so a waiter still sees a set as one.
void Restart(NamedEvent::Shared& s, bool bInitialState) {
  s.handles = 0;
  if (bInitialState && s.state == 0) ++s.setCount;
  s.state = bInitialState ? 1 : 0;
  if (bInitialState) pthread_cond_broadcast(&s.cond);
}

// Byte locks of the file, owned by the open file (so the system drops them when the holder dies):
// the setup byte, held alone while a handle opens or closes, and the holder byte, shared by every
// open handle.
constexpr off_t kSetupByte = 0;
constexpr off_t kHolderByte = 1;

bool LockByte(int fd, off_t at, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// The setup byte, waited for with a time-out.
bool LockSetup(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + kLockTimeout;
  auto pause = std::chrono::microseconds(100);
  while (!LockByte(fd, kSetupByte, F_WRLCK)) {
    if ((errno != EAGAIN && errno != EACCES && errno != EINTR) || std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(5000));
  }
  return true;
}

// True while the open file is the one that stands under the name in the folder.
bool StandsUnder(int fd, const NamedMutex::Folder& folder, const std::string& file) {
  struct stat mine {}, named {};
  return ::fstat(fd, &mine) == 0 && ::fstatat(folder.Fd(), file.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         mine.st_ino == named.st_ino && mine.st_dev == named.st_dev;
}

// The folder of the name's file, and the file's name in it.
NamedMutex::Folder FolderOf(const std::wstring& name, std::string* pFile) {
  std::wstring bare = name;
  const bool bGlobal = bare.rfind(L"Global\\", 0) == 0;
  if (bGlobal) {
    bare.erase(0, 7);
  } else if (bare.rfind(L"Local\\", 0) == 0) {
    bare.erase(0, 6);
  }
  std::string file;
  for (char c : ToUtf8(bare)) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                       c == '_' || c == '.';
    file += plain ? c : '_';
  }
  if (file.empty() || file[0] == '.') file.insert(file.begin(), '_');
  *pFile = file.substr(0, 200) + ".event";
  return bGlobal ? NamedMutex::OpenGlobalFolder() : NamedMutex::OpenRuntimeFolder();
}

}  // namespace

std::string NamedEvent::ObjectName(const std::wstring& name) {
  std::string file;
  const NamedMutex::Folder folder = FolderOf(name, &file);
  return folder.IsValid() ? folder.Path() + "/" + file : std::string();
}

NamedEvent::NamedEvent(const std::wstring& name, bool bInitialState)
    : m_folder(FolderOf(name, &m_file)) {
  const bool bGlobal = name.rfind(L"Global\\", 0) == 0;
  const NamedMutex::Folder& folder = m_folder;
  if (!folder.IsValid()) return;
  // Opened here or made; one whose last holder closed it (its file removed) meanwhile is opened again.
  for (int attempt = 0; attempt < 5 && m_fd < 0; ++attempt) {
    const int fd = NamedMutex::OpenObjectFile(folder, m_file, bGlobal, bGlobal ? 0666 : 0600);
    if (fd < 0) return;
    struct stat st {};
    if (!LockSetup(fd)) {
      ::close(fd);
      return;
    }
    if (!StandsUnder(fd, folder, m_file) || ::fstat(fd, &st) != 0) {
      ::close(fd);  // removed by its last holder meanwhile
      continue;
    }
    // No live holder (none, or all died): the event starts anew in the initial state.
    const bool bFirst = LockByte(fd, kHolderByte, F_WRLCK);
    Shared* pShared = nullptr;
    if ((bFirst || st.st_size >= static_cast<off_t>(kSize)) && (!bFirst || ::ftruncate(fd, kSize) == 0)) {
      void* p = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (p != MAP_FAILED) pShared = static_cast<Shared*>(p);
    }
    bool bReady = pShared != nullptr;
    // A file made ready before may still be mapped by a program waiting on it (a host holds no
    // lock): its mutex and condition stay, only the state starts anew, under the mutex.
    const bool bMade = bReady && pShared->ready.load(std::memory_order_acquire) == kReady;
    if (bReady && bFirst && !bMade) {
      bReady = InitShared(*pShared, bInitialState);
      if (bReady) pShared->ready.store(kReady, std::memory_order_release);
    }
    bReady = bReady && pShared->ready.load(std::memory_order_acquire) == kReady && Lock(*pShared);
    if (bReady) {
      if (bFirst && bMade) Restart(*pShared, bInitialState);
      ++pShared->handles;
      pthread_mutex_unlock(&pShared->mutex);
    }
    // A shared lock of the holder byte marks this handle live (from a lone one it is a change).
    bReady = bReady && LockByte(fd, kHolderByte, F_RDLCK);
    if (!bReady) {
      if (pShared) ::munmap(pShared, kSize);
      if (bFirst) ::unlinkat(folder.Fd(), m_file.c_str(), 0);
      ::close(fd);
      return;
    }
    LockByte(fd, kSetupByte, F_UNLCK);
    m_fd = fd;
    m_pShared = pShared;
  }
}

NamedEvent::~NamedEvent() {
  if (!m_pShared) return;
  const bool bSetup = LockSetup(m_fd);
  if (Lock(*m_pShared)) {
    if (m_pShared->handles > 0) --m_pShared->handles;
    pthread_mutex_unlock(&m_pShared->mutex);
  }
  // The last live holder removes the name.
  if (bSetup && LockByte(m_fd, kHolderByte, F_WRLCK) && StandsUnder(m_fd, m_folder, m_file))
    ::unlinkat(m_folder.Fd(), m_file.c_str(), 0);
  ::munmap(m_pShared, kSize);
  ::close(m_fd);
}

void NamedEvent::Set() {
  if (!m_pShared || !Lock(*m_pShared)) return;
  if (m_pShared->state == 0) {
    m_pShared->state = 1;
    ++m_pShared->setCount;
  }
  pthread_cond_broadcast(&m_pShared->cond);
  pthread_mutex_unlock(&m_pShared->mutex);
}

void NamedEvent::Reset() {
  if (!m_pShared || !Lock(*m_pShared)) return;
  m_pShared->state = 0;
  pthread_mutex_unlock(&m_pShared->mutex);
}

bool NamedEvent::IsSet() const {
  if (!m_pShared || !Lock(*m_pShared)) return false;
  const bool bSet = m_pShared->state != 0;
  pthread_mutex_unlock(&m_pShared->mutex);
  return bSet;
}

bool NamedEvent::Wait(DWORD timeoutMs) const {
  if (!m_pShared) return false;
  timespec deadline{};
  ::clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(timeoutMs / 1000);
  deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    ++deadline.tv_sec;
    deadline.tv_nsec -= 1000000000L;
  }
  Shared& s = *m_pShared;
  if (!Lock(s)) return false;
  const std::uint32_t uiSeen = s.setCount;
  bool bSet = s.state != 0;
  while (!bSet) {
    const int rc = timeoutMs == INFINITE ? pthread_cond_wait(&s.cond, &s.mutex)
                                         : pthread_cond_timedwait(&s.cond, &s.mutex, &deadline);
    if (rc == EOWNERDEAD) pthread_mutex_consistent(&s.mutex);
    bSet = s.state != 0 || s.setCount != uiSeen;
    if (rc == ETIMEDOUT) break;
  }
  pthread_mutex_unlock(&s.mutex);
  return bSet;
}

}  // namespace plat
