/*
 * Offers the Windows registry calls on top of one text file per predefined root, which several
 * processes may use at once. A call resolves its key to a copy of hive, path and access rights,
 * then runs a function on the tree through the hive's Read or Modify. These take the mutex, then
 * the file lock, and re-read the file if its stamp differs; Modify also writes the tree back when
 * it changed. Handles hold paths instead of node pointers because a re-read rebuilds the tree. The
 * last part expands %NAME% references and finds the folder of the hive files.
 */
#include "platform/registry/WinReg.h"

#include <fcntl.h>
#include <locale.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/fs/FileSystem.h"
#include "platform/registry/RegFile.h"
#include "platform/text/Text.h"

extern char** environ;

namespace plat {

namespace {

// ---------------------------------------------------------------------------------------------
// Hive files

struct Stamp {
  bool exists = false;
  std::uint64_t generation = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::int64_t mtimeNs = 0;

  bool operator==(const Stamp&) const = default;
};

void FillStamp(Stamp& s, const struct stat& st) {
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  // Seconds and nanoseconds are joined into one number: 2 s and 5 ns give 2000000005.
  s.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

LONG ErrnoToReg(int err) { return static_cast<LONG>(ErrorFromErrno(err)); }

// write may take only part of the data, so the loop goes on with the rest; an interrupted call is
// repeated.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, std::string& out) {
  out.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

// One hive file with its parsed tree. The lock file beside it serialises writers across
// processes (flock) and carries a generation number that every write increments, so a reader
// notices a change even when size, time stamp and inode number happen to repeat.
class Hive {
 public:
  Hive(std::string folder, std::string fileName, std::wstring rootName)
      : m_folder(std::move(folder)),
        m_path(m_folder + "/" + fileName),
        m_lockPath(m_path + ".lock"),
        m_newPath(m_path + ".new"),
        m_rootName(std::move(rootName)) {}

  const std::wstring& RootName() const { return m_rootName; }

  // Runs a read-only function on the current tree.
  template <typename F>
  LONG Read(F&& f) {
    // All threads share one lock descriptor, and flock does not hold them apart from each other;
    // the mutex does. It is taken first and also guards the tree and the stamp.
    std::lock_guard<std::mutex> guard(m_mutex);
    // The outcome is not checked: without a folder or lock file, reading goes on unlocked. Store
    // replaces the hive by a rename, so an opened file is still a complete old or new one.
    FileLock lock(*this, LOCK_SH, false);
    Refresh();
    return f(static_cast<const RegKeyNode&>(m_root));
  }

  // Runs a changing function on the current tree and stores the result. f returns an error code
  // and sets its bool argument when it changed the tree.
  template <typename F>
  LONG Modify(F&& f) {
    std::lock_guard<std::mutex> guard(m_mutex);
    FileLock lock(*this, LOCK_EX, true);
    if (!lock.locked) return lock.error;
    // Done under the exclusive lock, so the change is applied to what other processes last wrote
    // and does not undo their work.
    Refresh();
    if (!m_valid) return ERROR_BADDB;
    bool changed = false;
    const LONG rc = f(m_root, changed);
    // A function that returns an error must leave the tree as it found it, since nothing is stored
    // or re-read on this path.
    if (rc != ERROR_SUCCESS || !changed) return rc;
    const LONG wrc = Store(lock.fd);
    if (wrc != ERROR_SUCCESS) m_stamp = Stamp{};  // the tree no longer matches the file
    return wrc;
  }

 private:
  // Holds the lock for the object's lifetime. The descriptor belongs to the hive and stays open;
  // the destructor only unlocks.
  struct FileLock {
    FileLock(Hive& hive, int op, bool create) {
      fd = hive.LockFd(create);
      if (fd < 0) {
        // A reader without a lock file is no failure, a writer without one is.
        error = create ? ErrnoToReg(errno) : ERROR_SUCCESS;
        return;
      }
      while (::flock(fd, op) != 0) {
        if (errno != EINTR) {
          error = ErrnoToReg(errno);
          fd = -1;
          return;
        }
      }
      locked = true;
    }
    ~FileLock() {
      if (locked) ::flock(fd, LOCK_UN);
    }
    int fd = -1;
    bool locked = false;
    LONG error = ERROR_ACCESS_DENIED;
  };

  // The lock file, opened once per process (again in a forked child, which must not share the
  // parent's open file description and with it the parent's lock).
  int LockFd(bool create) {
    if (m_lockFd >= 0 && m_lockPid == ::getpid()) return m_lockFd;
    // Closing drops only the child's reference. The parent still has the open file description, so
    // a lock it holds stays in force.
    if (m_lockFd >= 0) ::close(m_lockFd);
    m_lockFd = -1;
    if (create) {
      if (!CreateDirectories(FromUtf8(m_folder))) return -1;
    } else {
      struct stat st;
      // A reader does not create the registry folder; only a change does.
      if (::stat(m_folder.c_str(), &st) != 0) return -1;
    }
    int fd = ::open(m_lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 && !create) fd = ::open(m_lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    m_lockFd = fd;
    m_lockPid = ::getpid();
    return fd;
  }

  std::uint64_t ReadGeneration() const {
    std::uint64_t gen = 0;
    // A lock file that is new, and so too short, counts as generation 0. The number is stored in
    // the machine's own byte order.
    if (m_lockFd >= 0 && ::pread(m_lockFd, &gen, sizeof(gen), 0) != sizeof(gen)) gen = 0;
    return gen;
  }

  // Re-reads the hive file when it changed since it was last read or written.
  void Refresh() {
    Stamp now;
    now.generation = ReadGeneration();
    struct stat st;
    if (::stat(m_path.c_str(), &st) == 0) FillStamp(now, st);
    if (m_loaded && now == m_stamp) return;
    // All node pointers taken earlier die here, which is why no function may keep one beyond its
    // Read or Modify.
    m_root = RegKeyNode();
    m_valid = true;
    m_loaded = true;
    m_stamp = now;
    if (!now.exists) return;
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::string bytes;
    const bool ok = ReadAll(fd, bytes) && ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!ok) {
      m_stamp = Stamp{};
      return;
    }
    // Taken from the open descriptor, so the stamp describes the file that was read even if the
    // path was replaced after the first stat.
    FillStamp(m_stamp, st);
    // For a text without a registry header the tree stays empty: reads find no keys, and Modify
    // answers ERROR_BADDB.
    m_valid = ParseRegFile(bytes, m_rootName, m_root);
  }

  // Writes the tree to a new file and renames it over the hive.
  LONG Store(int lockFd) {
    const std::string text = FormatRegFile(m_root, m_rootName);
    // The new file lies in the same folder, so the rename stays within one file system and
    // replaces the hive in one step. Leftovers of an interrupted write are truncated.
    const int fd = ::open(m_newPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return ErrnoToReg(errno);
    struct stat st;
    // Carries over the permissions of the hive being replaced, which the rename would otherwise
    // lose.
    if (::stat(m_path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    // The data must reach the disk before the rename; otherwise a power failure could leave the
    // hive's name on an incomplete file.
    bool ok = WriteAll(fd, text.data(), text.size()) && ::fdatasync(fd) == 0;
    // Saved before close, which may set errno itself.
    const int err = errno;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(m_newPath.c_str(), m_path.c_str()) != 0) {
      const int renameErr = ok ? errno : err;
      ::unlink(m_newPath.c_str());
      return ErrnoToReg(renameErr);
    }
    // Reading and adding 1 is not a race, because the caller holds the exclusive lock.
    const std::uint64_t gen = ReadGeneration() + 1;
    if (::pwrite(lockFd, &gen, sizeof(gen), 0) != sizeof(gen)) return ErrnoToReg(errno);
    // The stamp of this process's own write is remembered, so the next call does not parse the
    // file again.
    m_stamp = Stamp{};
    m_stamp.generation = gen;
    if (::stat(m_path.c_str(), &st) == 0) FillStamp(m_stamp, st);
    return ERROR_SUCCESS;
  }

  std::mutex m_mutex;
  const std::string m_folder;
  const std::string m_path;
  const std::string m_lockPath;
  const std::string m_newPath;
  const std::wstring m_rootName;
  int m_lockFd = -1;
  pid_t m_lockPid = 0;
  RegKeyNode m_root;
  bool m_loaded = false;
  bool m_valid = true;  // false: the file is not a registry file and is never overwritten
  Stamp m_stamp;
};

std::string EnvOr(const char* name, const std::string& fallback) {
  // A variable that is set but empty counts as not set.
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : fallback;
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// The hive of a predefined root in the current registry folder. Hive objects live as long as the
// process, so handles and static objects may use them at any time.
std::shared_ptr<Hive> HiveOf(HKEY root) {
  static std::mutex* mutex = new std::mutex;
  static auto* hives = new std::map<std::string, std::shared_ptr<Hive>>;
  const bool machine = root == HKEY_LOCAL_MACHINE;
  const std::string folder = RegistryFolder();
  const std::string file = machine ? "HKLM.reg" : "HKCU.reg";
  std::lock_guard<std::mutex> guard(*mutex);
  // The full path is the key, so a registry folder changed through the environment leads to
  // another hive, while open handles keep the one they were opened in.
  auto& slot = (*hives)[folder + "/" + file];
  if (!slot)
    slot = std::make_shared<Hive>(folder, file,
                                  machine ? L"HKEY_LOCAL_MACHINE" : L"HKEY_CURRENT_USER");
  return slot;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Handles

struct RegKeyHandle {
  std::shared_ptr<Hive> hive;
  std::vector<std::wstring> path;  // components below the root
  // Checked by the calls that query, set or create; the bits for the 32-bit and 64-bit view are
  // removed before it is stored.
  REGSAM access = 0;
};

namespace {

std::mutex& HandleMutex() {
  static auto* m = new std::mutex;
  return *m;
}
// Holds the handles given out and not yet closed. Use it only with HandleMutex held.
std::unordered_set<RegKeyHandle*>& LiveHandles() {
  static auto* s = new std::unordered_set<RegKeyHandle*>;
  return *s;
}

bool IsPredefined(HKEY key) { return key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER; }

// A copy of what a handle names (predefined roots included); false for an invalid handle.
bool Resolve(HKEY key, RegKeyHandle& out) {
  if (IsPredefined(key)) {
    out.hive = HiveOf(key);
    out.path.clear();
    out.access = KEY_ALL_ACCESS;
    return true;
  }
  std::lock_guard<std::mutex> guard(HandleMutex());
  // The pointer is looked up before it is followed, so an unknown or closed handle is refused
  // without touching its memory.
  if (!key || !LiveHandles().count(key)) return false;
  // Working on a copy lets the mutex go before any file access, and another thread may close the
  // handle meanwhile.
  out = *key;
  return true;
}

HKEY NewHandle(const RegKeyHandle& h) {
  auto* handle = new RegKeyHandle(h);
  std::lock_guard<std::mutex> guard(HandleMutex());
  LiveHandles().insert(handle);
  return handle;
}

// The full path of a subkey of a handle in the view sam asks for.
std::vector<std::wstring> SubkeyPath(const RegKeyHandle& base, const wchar_t* subKey, REGSAM sam) {
  std::vector<std::wstring> path = base.path;
  if (subKey) {
    std::wstring part;
    for (const wchar_t* p = subKey;; ++p) {
      // The terminating NUL is handled like a separator, so the last part is added too. Empty
      // parts are dropped: "\A\\B\" gives A and B.
      if (*p == L'\\' || *p == 0) {
        if (!part.empty()) path.push_back(part);
        part.clear();
        if (*p == 0) break;
      } else {
        part += *p;
      }
    }
  }
  // In the 32-bit view SOFTWARE\X becomes SOFTWARE\Wow6432Node\X. SOFTWARE alone stays as it is,
  // and so does a path that already leads through the node, so nothing is inserted twice.
  if ((sam & KEY_WOW64_32KEY) && path.size() >= 2 && RegNameEquals(path[0], L"SOFTWARE") &&
      !RegNameEquals(path[1], L"Wow6432Node"))
    path.insert(path.begin() + 1, L"Wow6432Node");
  return path;
}

// Names with a line break are refused when keys are created or values set, because the line-based
// hive text could not be read back.
bool HasLineBreak(std::wstring_view s) {
  return s.find_first_of(L"\r\n") != std::wstring_view::npos;
}

}  // namespace

LONG RegOpenKeyExW(HKEY key, const wchar_t* subKey, DWORD /*options*/, REGSAM sam, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  RegKeyHandle base;
  if (!Resolve(key, base)) return ERROR_INVALID_HANDLE;
  RegKeyHandle opened;
  opened.hive = base.hive;
  opened.path = SubkeyPath(base, subKey, sam);
  opened.access = sam & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
  const LONG rc = base.hive->Read([&](const RegKeyNode& root) -> LONG {
    const RegKeyNode* node = FindRegKey(root, opened.path);
    if (!node) return ERROR_FILE_NOT_FOUND;
    // The handle keeps the stored spelling, whatever case the caller used.
    opened.path = RegKeyPathNames(root, opened.path);
    return ERROR_SUCCESS;
  });
  if (rc == ERROR_SUCCESS) *result = NewHandle(opened);
  return rc;
}

LONG RegCreateKeyExW(HKEY key, const wchar_t* subKey, DWORD /*options*/, REGSAM sam, HKEY* result,
                     DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  RegKeyHandle base;
  if (!Resolve(key, base)) return ERROR_INVALID_HANDLE;
  RegKeyHandle created;
  created.hive = base.hive;
  created.path = SubkeyPath(base, subKey, sam);
  created.access = sam & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
  for (const auto& part : created.path)
    if (HasLineBreak(part)) return ERROR_INVALID_PARAMETER;
  DWORD disp = REG_OPENED_EXISTING_KEY;
  // An existing key is only opened: no write, and no write access needed.
  LONG rc = base.hive->Read([&](const RegKeyNode& root) -> LONG {
    if (!FindRegKey(root, created.path)) return ERROR_FILE_NOT_FOUND;
    created.path = RegKeyPathNames(root, created.path);
    return ERROR_SUCCESS;
  });
  if (rc == ERROR_FILE_NOT_FOUND) {
    if (!(base.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    // The lock is released between Read and Modify, so another process may have created the key by
    // now. CreateRegKey then answers false, and the disposition says that an existing key was
    // opened.
    rc = base.hive->Modify([&](RegKeyNode& root, bool& changed) -> LONG {
      changed = CreateRegKey(root, created.path);
      disp = changed ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
      created.path = RegKeyPathNames(root, created.path);
      return ERROR_SUCCESS;
    });
  }
  if (rc != ERROR_SUCCESS) return rc;
  if (disposition) *disposition = disp;
  *result = NewHandle(created);
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (IsPredefined(key)) return ERROR_SUCCESS;
  {
    std::lock_guard<std::mutex> guard(HandleMutex());
    // Erasing under the mutex decides who owns the object: of two threads closing the same handle,
    // one goes on to delete it and the other gets an error.
    if (!key || LiveHandles().erase(key) == 0) return ERROR_INVALID_HANDLE;
  }
  delete key;
  return ERROR_SUCCESS;
}

namespace {

// Finds a value and hands its type and bytes to the caller's copy.
LONG QueryValue(HKEY key, std::wstring_view name, DWORD& type, std::string& data) {
  RegKeyHandle h;
  if (!Resolve(key, h)) return ERROR_INVALID_HANDLE;
  if (!(h.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  return h.hive->Read([&](const RegKeyNode& root) -> LONG {
    const RegKeyNode* node = FindRegKey(root, h.path);
    // The handle outlives its key: it may have been open when the key vanished from the file.
    if (!node) return ERROR_KEY_DELETED;
    const RegValue* v = node->FindValue(name);
    if (!v) return ERROR_FILE_NOT_FOUND;
    // Copied while the hive is locked, since v points into the tree.
    type = v->type;
    data = v->data;
    return ERROR_SUCCESS;
  });
}

// Follows the usual two-step query: without a buffer only the size is reported. For 10 bytes and a
// buffer of 4, cbData becomes 10, nothing is copied and the answer is ERROR_MORE_DATA; the type is
// set in either case.
LONG CopyOut(DWORD valueType, const std::string& value, DWORD* type, BYTE* data, DWORD* cbData) {
  if (type) *type = valueType;
  if (!cbData) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  const auto size = static_cast<DWORD>(value.size());
  if (data) {
    if (*cbData < size) {
      *cbData = size;
      return ERROR_MORE_DATA;
    }
    if (size) std::memcpy(data, value.data(), size);
  }
  *cbData = size;
  return ERROR_SUCCESS;
}

bool IsStringType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

}  // namespace

LONG RegQueryValueExW(HKEY key, const wchar_t* valueName, DWORD* reserved, DWORD* type,
                      BYTE* data, DWORD* cbData) {
  if (reserved) return ERROR_INVALID_PARAMETER;
  DWORD valueType = 0;
  std::string value;
  const LONG rc = QueryValue(key, valueName ? valueName : L"", valueType, value);
  if (rc != ERROR_SUCCESS) return rc;
  return CopyOut(valueType, value, type, data, cbData);
}

LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* cbData) {
  if (reserved) return ERROR_INVALID_PARAMETER;
  DWORD valueType = 0;
  std::string value;
  const std::wstring name = valueName ? CodePageToWide(valueName, CP_ACP) : std::wstring();
  const LONG rc = QueryValue(key, name, valueType, value);
  if (rc != ERROR_SUCCESS) return rc;
  // Converted before CopyOut, so the size reported is that of the narrow text. Other types pass
  // through unchanged.
  if (IsStringType(valueType))
    value = WideToCodePage(FromUtf16LEBytes(value.data(), value.size()), CP_ACP);
  return CopyOut(valueType, value, type, data, cbData);
}

LONG RegSetValueExW(HKEY key, const wchar_t* valueName, DWORD reserved, DWORD type,
                    const BYTE* data, DWORD cbData) {
  if (reserved != 0 || (!data && cbData != 0)) return ERROR_INVALID_PARAMETER;
  const std::wstring name = valueName ? valueName : L"";
  if (HasLineBreak(name)) return ERROR_INVALID_PARAMETER;
  RegKeyHandle h;
  if (!Resolve(key, h)) return ERROR_INVALID_HANDLE;
  if (!(h.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  // The bytes are stored as given; no terminating NUL is added to a string that lacks one.
  const std::string bytes(reinterpret_cast<const char*>(data), cbData);
  return h.hive->Modify([&](RegKeyNode& root, bool& changed) -> LONG {
    RegKeyNode* node = FindRegKey(root, h.path);
    if (!node) return ERROR_KEY_DELETED;
    // Setting the same type and data again leaves changed false, and the file is not written.
    changed = node->SetValue(name, type, bytes);
    return ERROR_SUCCESS;
  });
}

// ---------------------------------------------------------------------------------------------
// Environment expansion

namespace {

// Tries the exact name first, then any case, so %Path% finds PATH. The length test keeps PATH from
// matching a longer name such as PATHEXT.
bool LookupEnvironment(const std::string& name, std::string& value) {
  if (const char* v = std::getenv(name.c_str())) {
    value = v;
    return true;
  }
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (!eq || static_cast<std::size_t>(eq - *e) != name.size()) continue;
    if (::strncasecmp(*e, name.c_str(), name.size()) == 0) {
      value = eq + 1;
      return true;
    }
  }
  return false;
}

bool LookupWindowsName(const std::wstring& name, std::wstring& value) {
  static const struct {
    const wchar_t* name;
    int csidl;
  } kFolders[] = {{L"APPDATA", CSIDL_APPDATA},
                  {L"LOCALAPPDATA", CSIDL_LOCAL_APPDATA},
                  {L"PROGRAMDATA", CSIDL_COMMON_APPDATA},
                  {L"ALLUSERSPROFILE", CSIDL_COMMON_APPDATA},
                  {L"USERPROFILE", CSIDL_PERSONAL}};
  for (const auto& f : kFolders) {
    if (RegNameEquals(name, f.name)) {
      value = GetSpecialFolderPath(f.csidl);
      // With no folder known the lookup fails, and the reference stays in the text as written.
      return !value.empty();
    }
  }
  if (RegNameEquals(name, L"TEMP") || RegNameEquals(name, L"TMP")) {
    value = WithoutTrailingSeparator(GetTempPath());
    return !value.empty();
  }
  return false;
}

}  // namespace

std::wstring ExpandEnvironmentStrings(std::wstring_view text) {
  std::wstring out;
  std::size_t i = 0;
  while (i < text.size()) {
    // In "50%% of %HOME%" the first two percent signs enclose nothing and the second and third
    // enclose " of ", so both are kept singly; the third then opens %HOME%, which is replaced.
    const std::size_t open = text.find(L'%', i);
    if (open == std::wstring_view::npos) break;
    out.append(text.substr(i, open - i));
    const std::size_t close = text.find(L'%', open + 1);
    if (close == std::wstring_view::npos) {
      i = open;
      break;
    }
    const std::wstring name(text.substr(open + 1, close - open - 1));
    std::string narrow;
    std::wstring value;
    if (!name.empty() && LookupEnvironment(ToUtf8(name), narrow)) {
      // The inserted value is not scanned again, so percent signs in it stay as they are.
      out += FromUtf8(narrow);
      i = close + 1;
    } else if (!name.empty() && LookupWindowsName(name, value)) {
      out += value;
      i = close + 1;
    } else {
      // Not a variable: keep the percent sign; the closing one may open the next reference.
      out += L'%';
      i = open + 1;
    }
  }
  // Adds what follows the last reference, including a percent sign that has no partner.
  out.append(text.substr(std::min(i, text.size())));
  return out;
}

DWORD ExpandEnvironmentStringsW(const wchar_t* src, wchar_t* dst, DWORD nSize) {
  if (!src) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::wstring expanded = ExpandEnvironmentStrings(src);
  const auto needed = static_cast<DWORD>(expanded.size() + 1);
  // The needed size counts the terminating NUL. A buffer that is too small is left untouched, and
  // the caller sees this from a result greater than nSize.
  if (dst && nSize >= needed) std::wmemcpy(dst, expanded.c_str(), needed);
  return needed;
}

std::string RegistryFolder() {
  if (const char* dir = std::getenv("HALVEX_REGISTRY_DIR"); dir && *dir) return dir;
  std::string config = EnvOr("XDG_CONFIG_HOME", "");
  // A relative path is ignored, as it would tie the registry's place to the current working
  // folder.
  if (config.empty() || config[0] != '/') config = HomeFolder() + "/.config";
  return config + "/halvex/registry";
}

}  // namespace plat
