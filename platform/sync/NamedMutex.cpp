#include "platform/sync/NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "platform/text/Text.h"

namespace plat {

// One state per name in the process, shared by every NamedMutex object of that name.
struct NamedMutex::State {
  std::mutex m;
  std::condition_variable cv;
  std::thread::id owner;
  int count = 0;
  int fd = -1;
  pid_t pid = 0;  // the process that opened fd; a forked child opens its own
  std::string path;
};

namespace {

std::mutex g_statesLock;
std::map<std::wstring, std::weak_ptr<NamedMutex::State>>& States() {
  static auto* states = new std::map<std::wstring, std::weak_ptr<NamedMutex::State>>;
  return *states;
}

std::string EnsureFolder(const std::string& dir, mode_t mode) {
  ::mkdir(dir.c_str(), mode);
  return dir;
}

// The user's folder of named objects, made when missing; empty (with a line on standard error)
// when what stands there is a link, not a folder, another user's, or open to group or others.
std::string UsersOwnFolder(const std::string& dir) {
  ::mkdir(dir.c_str(), 0700);
  struct stat st {};
  const char* why = nullptr;
  if (::lstat(dir.c_str(), &st) != 0)
    why = "it cannot be made";
  else if (S_ISLNK(st.st_mode))
    why = "it is a link";
  else if (!S_ISDIR(st.st_mode))
    why = "it is not a folder";
  else if (st.st_uid != ::geteuid())
    why = "another user owns it";
  else if ((st.st_mode & 077) != 0)
    why = "group or others have access to it";
  if (!why) return dir;
  std::fprintf(stderr, "halvex: the folder of named objects %s is not used: %s\n", dir.c_str(), why);
  return {};
}

std::string LockFileName(std::wstring name) {
  std::string out;
  for (char c : ToUtf8(name)) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       c == '-' || c == '_' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
    out += plain ? c : '_';
  }
  if (out.empty() || out[0] == '.') out.insert(out.begin(), '_');
  // A file name has at most 255 bytes: a long name keeps its start and gets a hash of the whole.
  constexpr std::size_t kKeep = 160;
  if (out.size() > kKeep + 40) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a over the name's UTF-8 bytes
    for (unsigned char c : ToUtf8(name)) hash = (hash ^ c) * 1099511628211ull;
    char tail[24];
    std::snprintf(tail, sizeof tail, "_%016llx", static_cast<unsigned long long>(hash));
    out = out.substr(0, kKeep) + tail;
  }
  return out + ".lock";
}

bool StartsWith(const std::wstring& s, const wchar_t* prefix) {
  return s.rfind(prefix, 0) == 0;
}

}  // namespace

std::string NamedMutex::RuntimeFolder() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg) {
    EnsureFolder(xdg, 0700);
    return UsersOwnFolder(std::string(xdg) + "/halvex");
  }
  return UsersOwnFolder("/tmp/halvex-" + std::to_string(::getuid()));
}

std::string NamedMutex::GlobalFolder() {
  const char* folder = std::getenv("HALVEX_GLOBAL_LOCK_DIR");
  if (folder && *folder) return EnsureFolder(folder, 0700);
  const std::string dir = EnsureFolder("/tmp/halvex-global", 01777);
  ::chmod(dir.c_str(), 01777);
  return dir;
}

NamedMutex::NamedMutex(const std::wstring& name) : m_name(name) {
  std::lock_guard<std::mutex> g(g_statesLock);
  auto& slot = States()[name];
  m_state = slot.lock();
  if (m_state) return;
  m_state = std::make_shared<State>();
  slot = m_state;

  std::wstring bare = name;
  std::string dir;
  if (StartsWith(bare, L"Global\\")) {
    bare.erase(0, 7);
    dir = GlobalFolder();
  } else {
    if (StartsWith(bare, L"Local\\")) bare.erase(0, 6);
    dir = RuntimeFolder();
  }
  m_state->pid = ::getpid();
  if (dir.empty()) return;  // no usable folder: this process only
  m_state->path = dir + "/" + LockFileName(bare);
  m_state->fd = ::open(m_state->path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
}

NamedMutex::~NamedMutex() {
  std::lock_guard<std::mutex> g(g_statesLock);
  auto it = States().find(m_name);
  std::shared_ptr<State> st = std::move(m_state);
  if (st.use_count() == 1) {
    if (st->fd >= 0) ::close(st->fd);
    if (it != States().end()) States().erase(it);
  }
}

WaitResult NamedMutex::Lock(DWORD timeoutMs) {
  State& s = *m_state;
  const auto me = std::this_thread::get_id();
  const bool forever = timeoutMs == INFINITE;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  {
    std::unique_lock<std::mutex> lk(s.m);
    if (s.owner == me) {
      ++s.count;
      return WaitResult::Acquired;
    }
    auto freeNow = [&] { return s.count == 0; };
    if (forever) {
      s.cv.wait(lk, freeNow);
    } else if (!s.cv.wait_until(lk, deadline, freeNow)) {
      return WaitResult::Timeout;
    }
    s.owner = me;
    s.count = 1;
    if (s.pid != ::getpid() && !s.path.empty()) {
      // After fork the lock file description is shared with the parent: open our own.
      if (s.fd >= 0) ::close(s.fd);
      s.fd = ::open(s.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      s.pid = ::getpid();
    }
  }
  if (s.fd < 0) return WaitResult::Acquired;  // no lock file: this process only

  // Across processes: the lock file, polled when a time-out applies.
  auto giveBack = [&] {
    std::lock_guard<std::mutex> lk(s.m);
    s.owner = {};
    s.count = 0;
    s.cv.notify_one();
  };
  if (forever) {
    while (::flock(s.fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        giveBack();
        return WaitResult::Failed;
      }
    }
  } else {
    auto pause = std::chrono::microseconds(200);
    while (::flock(s.fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) {
        giveBack();
        return WaitResult::Failed;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        giveBack();
        return WaitResult::Timeout;
      }
      std::this_thread::sleep_for(pause);
      if (pause < std::chrono::milliseconds(5)) pause *= 2;
    }
  }
  // A held mark left in the file means the last holder died holding it.
  char mark = 0;
  const bool abandoned = ::pread(s.fd, &mark, 1, 0) == 1 && mark == 1;
  mark = 1;
  (void)!::pwrite(s.fd, &mark, 1, 0);
  return abandoned ? WaitResult::Abandoned : WaitResult::Acquired;
}

void NamedMutex::Unlock() {
  State& s = *m_state;
  std::lock_guard<std::mutex> lk(s.m);
  if (s.owner != std::this_thread::get_id() || s.count == 0) return;
  if (--s.count > 0) return;
  if (s.fd >= 0) {
    char mark = 0;
    (void)!::pwrite(s.fd, &mark, 1, 0);
    ::flock(s.fd, LOCK_UN);
  }
  s.owner = {};
  s.cv.notify_one();
}

}  // namespace plat
