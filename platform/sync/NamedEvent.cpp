#include "platform/sync/NamedEvent.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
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

// Locks the shared mutex; a holder that died leaves the words as it wrote them, whole.
void Lock(NamedEvent::Shared& s) {
  if (pthread_mutex_lock(&s.mutex) == EOWNERDEAD) pthread_mutex_consistent(&s.mutex);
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

// Maps the object; a new one (zero-filled by the system) is made ready first.
NamedEvent::Shared* MapObject(int fd, bool bCreated, bool bInitialState) {
  if (bCreated && ::ftruncate(fd, kSize) != 0) return nullptr;
  if (!bCreated) {
    // Another process made it and may still be sizing it.
    struct stat st {};
    for (int i = 0; i < 1000 && (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kSize)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (st.st_size < static_cast<off_t>(kSize)) return nullptr;
  }
  void* p = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return nullptr;
  auto* pShared = static_cast<NamedEvent::Shared*>(p);
  if (bCreated) {
    if (!InitShared(*pShared, bInitialState)) {
      ::munmap(p, kSize);
      return nullptr;
    }
    pShared->ready.store(kReady, std::memory_order_release);
    return pShared;
  }
  for (int i = 0; i < 1000 && pShared->ready.load(std::memory_order_acquire) != kReady; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (pShared->ready.load(std::memory_order_acquire) != kReady) {
    ::munmap(p, kSize);
    return nullptr;
  }
  return pShared;
}

}  // namespace

std::string NamedEvent::ObjectName(const std::wstring& name) {
  std::wstring bare = name;
  std::string dir;
  if (bare.rfind(L"Global\\", 0) == 0) {
    bare.erase(0, 7);
    dir = NamedMutex::GlobalFolder();
  } else {
    if (bare.rfind(L"Local\\", 0) == 0) bare.erase(0, 6);
    dir = NamedMutex::RuntimeFolder();
  }
  std::string file;
  for (char c : ToUtf8(bare)) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                       c == '_' || c == '.';
    file += plain ? c : '_';
  }
  if (file.empty() || file[0] == '.') file.insert(file.begin(), '_');
  return dir + "/" + file.substr(0, 200) + ".event";
}

NamedEvent::NamedEvent(const std::wstring& name, bool bInitialState) : m_objectName(ObjectName(name)) {
  const bool bGlobal = name.rfind(L"Global\\", 0) == 0;
  const mode_t mode = bGlobal ? 0666 : 0600;
  // Made here, or opened; one whose last handle closed (its file removed) meanwhile is made again.
  for (int attempt = 0; attempt < 5 && !m_pShared; ++attempt) {
    bool bCreated = true;
    int fd = ::open(m_objectName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST) {
      bCreated = false;
      fd = ::open(m_objectName.c_str(), O_RDWR | O_CLOEXEC);
    }
    if (fd < 0) {
      if (errno == ENOENT) continue;
      return;
    }
    if (bCreated && bGlobal) ::fchmod(fd, mode);
    Shared* pShared = MapObject(fd, bCreated, bInitialState);
    if (!pShared) {
      if (bCreated) ::unlink(m_objectName.c_str());
      ::close(fd);
      return;
    }
    // Counted in while the file still stands under the name (the last closer removes it holding
    // the lock).
    Lock(*pShared);
    struct stat mine {}, named {};
    const bool bCurrent = ::fstat(fd, &mine) == 0 && ::stat(m_objectName.c_str(), &named) == 0 &&
                          mine.st_ino == named.st_ino && mine.st_dev == named.st_dev;
    if (bCurrent) ++pShared->handles;
    pthread_mutex_unlock(&pShared->mutex);
    ::close(fd);
    if (bCurrent)
      m_pShared = pShared;
    else
      ::munmap(pShared, kSize);
  }
}

NamedEvent::~NamedEvent() {
  if (!m_pShared) return;
  Lock(*m_pShared);
  const bool bLast = --m_pShared->handles == 0;
  if (bLast) ::unlink(m_objectName.c_str());
  pthread_mutex_unlock(&m_pShared->mutex);
  ::munmap(m_pShared, kSize);
}

void NamedEvent::Set() {
  if (!m_pShared) return;
  Lock(*m_pShared);
  if (m_pShared->state == 0) {
    m_pShared->state = 1;
    ++m_pShared->setCount;
  }
  pthread_cond_broadcast(&m_pShared->cond);
  pthread_mutex_unlock(&m_pShared->mutex);
}

void NamedEvent::Reset() {
  if (!m_pShared) return;
  Lock(*m_pShared);
  m_pShared->state = 0;
  pthread_mutex_unlock(&m_pShared->mutex);
}

bool NamedEvent::IsSet() const {
  if (!m_pShared) return false;
  Lock(*m_pShared);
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
  Lock(s);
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
