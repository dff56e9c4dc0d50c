#include "platform/sync/NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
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
  bool fileHeld = false;  // the lock file is locked by this process
  bool bShared = false;   // in the shared folder of "Global\" names
  pid_t pid = 0;  // the process that opened fd; a forked child opens its own
  NamedMutex::Folder folder;  // the folder of the lock file, held open; invalid: nothing to share
  std::string file;           // the lock file's name in it
};

namespace {

std::mutex g_statesLock;
std::map<std::wstring, std::weak_ptr<NamedMutex::State>>& States() {
  static auto* states = new std::map<std::wstring, std::weak_ptr<NamedMutex::State>>;
  return *states;
}

// A line on standard error, told once per process.
void TellOnce(const std::string& line) {
  static std::mutex lock;
  static auto* told = new std::set<std::string>;
  std::lock_guard<std::mutex> g(lock);
  if (told->insert(line).second) std::fprintf(stderr, "halvex: %s\n", line.c_str());
}

// Why what stands at the path, which could not be opened as a folder, is refused.
const char* WhyNotAFolder(const std::string& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return "it cannot be made";
  if (S_ISLNK(st.st_mode)) return "it is a link";
  if (!S_ISDIR(st.st_mode)) return "it is not a folder";
  return "it cannot be opened";
}

NamedMutex::Folder Refused(const std::string& dir, int fd, const char* why) {
  if (fd >= 0) ::close(fd);
  TellOnce("the folder of named objects " + dir + " is not used: " + why);
  return {};
}

// The folder at the path, made with mode 0700 when missing (bMade then says so), opened without
// following a link; -1 with the reason otherwise.
int OpenFolder(const std::string& dir, bool* pMade, const char** pWhy) {
  *pMade = ::mkdir(dir.c_str(), 0700) == 0;
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd < 0)
    *pWhy = WhyNotAFolder(dir);
  else if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode))
    *pWhy = "it is not a folder";
  return fd;
}

// The user's folder of named objects, made when missing; refused when what stands there is a
// link, not a folder, another user's, or open to group or others.
NamedMutex::Folder UsersOwnFolder(const std::string& dir) {
  bool bMade = false;
  const char* why = nullptr;
  const int fd = OpenFolder(dir, &bMade, &why);
  struct stat st {};
  if (!why && ::fstat(fd, &st) != 0)
    why = "it cannot be opened";
  else if (!why && st.st_uid != ::geteuid())
    why = "another user owns it";
  else if (!why && (st.st_mode & 077) != 0)
    why = "group or others have access to it";
  return why ? Refused(dir, fd, why) : NamedMutex::Folder(fd, dir);
}

// The folder shared by every user, made open to all and sticky when missing (bOpen) or for this
// user alone; used when root or this user owns it and either no other may write in it or it is
// sticky, so that no other user can remove or replace our files.
NamedMutex::Folder SharedFolder(const std::string& dir, bool bOpen) {
  bool bMade = false;
  const char* why = nullptr;
  const int fd = OpenFolder(dir, &bMade, &why);
  if (!why && bMade && bOpen) ::fchmod(fd, 01777);
  struct stat st {};
  if (!why && ::fstat(fd, &st) != 0)
    why = "it cannot be opened";
  else if (!why && st.st_uid != 0 && st.st_uid != ::geteuid())
    why = "another user owns it";
  else if (!why && (st.st_mode & S_ISVTX) == 0 && (st.st_mode & 022) != 0)
    why = "others may replace its files";
  return why ? Refused(dir, fd, why) : NamedMutex::Folder(fd, dir);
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

NamedMutex::Folder::~Folder() {
  if (m_fd >= 0) ::close(m_fd);
}

NamedMutex::Folder::Folder(Folder&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)) {
  other.m_path.clear();
}

NamedMutex::Folder& NamedMutex::Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = std::exchange(other.m_fd, -1);
    m_path = std::move(other.m_path);
    other.m_path.clear();
  }
  return *this;
}

NamedMutex::Folder NamedMutex::OpenRuntimeFolder() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg) {
    ::mkdir(xdg, 0700);
    return UsersOwnFolder(std::string(xdg) + "/halvex");
  }
  return UsersOwnFolder("/tmp/halvex-" + std::to_string(::getuid()));
}

NamedMutex::Folder NamedMutex::OpenGlobalFolder() {
  const char* folder = std::getenv("HALVEX_GLOBAL_LOCK_DIR");
  if (folder && *folder) return SharedFolder(folder, false);
  return SharedFolder("/tmp/halvex-global", true);
}

int NamedMutex::OpenObjectFile(const Folder& folder, const std::string& name, bool bShared, unsigned mode) {
  if (!folder.IsValid()) return -1;
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = -1;
  // Opened when it stands, else made anew (never through O_CREAT on another's file: a sticky
  // folder may refuse that).
  for (int attempt = 0; attempt < 5 && fd < 0; ++attempt) {
    fd = ::openat(folder.Fd(), name.c_str(), kFlags);
    if (fd >= 0 || errno != ENOENT) break;
    fd = ::openat(folder.Fd(), name.c_str(), kFlags | O_CREAT | O_EXCL, static_cast<mode_t>(mode));
    if (fd >= 0) {
      ::fchmod(fd, static_cast<mode_t>(mode));
    } else if (errno != EEXIST) {
      break;
    }
  }
  const char* why = nullptr;
  struct stat st {};
  if (fd < 0)
    why = errno == ELOOP ? "it is a link" : errno == EISDIR ? "it is not a file" : std::strerror(errno);
  else if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    why = "it is not a file";
  else if (st.st_nlink != 1)
    why = "it has other links";
  else if (!bShared && st.st_uid != ::geteuid())
    why = "another user owns it";
  if (!why) return fd;
  if (fd >= 0) ::close(fd);
  TellOnce("the file of named objects " + folder.Path() + "/" + name + " is not used: " + why);
  return -1;
}

NamedMutex::NamedMutex(const std::wstring& name) : m_name(name) {
  std::lock_guard<std::mutex> g(g_statesLock);
  auto& slot = States()[name];
  m_state = slot.lock();
  if (m_state) return;
  m_state = std::make_shared<State>();
  slot = m_state;

  std::wstring bare = name;
  m_state->bShared = StartsWith(bare, L"Global\\");
  if (m_state->bShared) {
    bare.erase(0, 7);
    m_state->folder = OpenGlobalFolder();
  } else {
    if (StartsWith(bare, L"Local\\")) bare.erase(0, 6);
    m_state->folder = OpenRuntimeFolder();
  }
  m_state->pid = ::getpid();
  if (!m_state->folder.IsValid()) return;  // no usable folder: Lock fails
  m_state->file = LockFileName(bare);
  m_state->fd = OpenObjectFile(m_state->folder, m_state->file, m_state->bShared, m_state->bShared ? 0666 : 0600);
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

WaitResult NamedMutex::LockThreads(DWORD timeoutMs) {
  State& s = *m_state;
  const auto me = std::this_thread::get_id();
  std::unique_lock<std::mutex> lk(s.m);
  if (s.owner == me) {
    ++s.count;
    return WaitResult::Acquired;
  }
  auto freeNow = [&] { return s.count == 0; };
  if (timeoutMs == INFINITE) {
    s.cv.wait(lk, freeNow);
  } else if (!s.cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), freeNow)) {
    return WaitResult::Timeout;
  }
  s.owner = me;
  s.count = 1;
  return WaitResult::Acquired;
}

WaitResult NamedMutex::Lock(DWORD timeoutMs) {
  State& s = *m_state;
  const auto me = std::this_thread::get_id();
  const bool forever = timeoutMs == INFINITE;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  {
    std::unique_lock<std::mutex> lk(s.m);
    if (s.owner == me) {
      if (!s.fileHeld) return WaitResult::Failed;  // held for the threads alone
      ++s.count;
      return WaitResult::Acquired;
    }
    if (!s.folder.IsValid()) return WaitResult::Failed;  // no usable folder: nothing to share
    auto freeNow = [&] { return s.count == 0; };
    if (forever) {
      s.cv.wait(lk, freeNow);
    } else if (!s.cv.wait_until(lk, deadline, freeNow)) {
      return WaitResult::Timeout;
    }
    s.owner = me;
    s.count = 1;
    if (s.pid != ::getpid()) {
      // After fork the lock file description is shared with the parent: open our own.
      if (s.fd >= 0) ::close(s.fd);
      s.fd = OpenObjectFile(s.folder, s.file, s.bShared, s.bShared ? 0666 : 0600);
      s.fileHeld = false;
      s.pid = ::getpid();
    }
  }
  // Across processes: the lock file, polled when a time-out applies.
  auto giveBack = [&] {
    std::lock_guard<std::mutex> lk(s.m);
    s.owner = {};
    s.count = 0;
    s.cv.notify_one();
  };
  if (s.fd < 0) {  // the lock file refused: nothing to share
    giveBack();
    return WaitResult::Failed;
  }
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
  {
    std::lock_guard<std::mutex> lk(s.m);
    s.fileHeld = true;
  }
  return abandoned ? WaitResult::Abandoned : WaitResult::Acquired;
}

void NamedMutex::Unlock() {
  State& s = *m_state;
  std::lock_guard<std::mutex> lk(s.m);
  if (s.owner != std::this_thread::get_id() || s.count == 0) return;
  if (--s.count > 0) return;
  if (s.fileHeld) {
    char mark = 0;
    (void)!::pwrite(s.fd, &mark, 1, 0);
    ::flock(s.fd, LOCK_UN);
    s.fileHeld = false;
  }
  s.owner = {};
  s.cv.notify_one();
}

}  // namespace plat
