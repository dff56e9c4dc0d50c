/*
 * Offers Windows-style path, folder and file queries on top of POSIX calls. Wide paths go to the
 * system through ToNativePath, and names come back through FromNativePath. Joining and splitting
 * work on the text alone, while FullPath asks the system for the current folder when the path is
 * relative. Wildcard matching, CompareNoCase and the order of ListDirectory share FoldCase, so
 * they agree on which letters are equal. Failures show as false or an empty result.
 */
#include "platform/fs/FileSystem.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <wctype.h>
#include <vector>

#include "platform/text/NumberText.h"
#include "platform/text/Text.h"

namespace plat {

namespace {

std::wstring EnvPath(const char* name) {
  const char* v = std::getenv(name);
  // A variable that is set but empty counts as unset, so the callers' fallbacks apply.
  return v && *v ? FromNativePath(v) : std::wstring();
}

std::wstring DataHome() {
  std::wstring d = EnvPath("XDG_DATA_HOME");
  if (!d.empty()) return WithoutTrailingSeparator(d);
  const std::wstring home = EnvPath("HOME");
  if (home.empty()) return {};
  return JoinPath(home, L".local/share");
}

// Follows symbolic links: a link to a folder counts as a folder, and a dangling link fails. st is
// filled only when the result is true.
bool Stat(std::wstring_view path, struct stat& st) {
  if (path.empty()) return false;
  return ::stat(ToNativePath(path).c_str(), &st) == 0;
}

// Upper-casing for name comparison, whatever the process locale: Unicode rules as NTFS has them.
wchar_t FoldCase(wchar_t c) {
  return static_cast<wchar_t>(::towupper_l(static_cast<wint_t>(c), ClassicLocale()));
}

bool MatchFrom(std::wstring_view p, std::wstring_view s) {
  // Iterative match with backtracking to the last '*'.
  std::size_t pi = 0, si = 0, starP = std::wstring_view::npos, starS = 0;
  // Pattern "a*bc" on "abbc": 'a' matches, '*' is noted with an empty run, 'b' matches, then 'c'
  // meets the second 'b' and fails. The star takes one character more, and "bc" then matches the
  // rest.
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == L'?' || FoldCase(p[pi]) == FoldCase(s[si]))) {
      ++pi;
      ++si;
    } else if (pi < p.size() && p[pi] == L'*') {
      // The star first stands for nothing; starP and starS record where to resume if that fails.
      starP = pi++;
      starS = si;
    } else if (starP != std::wstring_view::npos) {
      // Lets the last star swallow one more character and retries the pattern behind it. Earlier
      // stars need no retry, since their shortest match leaves the most text for the rest.
      pi = starP + 1;
      si = ++starS;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == L'*') ++pi;
  // Leftover stars match an empty run. Anything else left means the name was too short, as with
  // "abc" on "ab".
  return pi == p.size();
}

}  // namespace

std::wstring GetSpecialFolderPath(int csidl) {
  switch (csidl) {
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
      return DataHome();
    case CSIDL_COMMON_APPDATA: {
      const std::wstring d = DataHome();
      // Without this check an unknown data folder would yield the relative path "halvex/common",
      // because JoinPath returns the name alone for an empty folder.
      return d.empty() ? d : JoinPath(d, L"halvex/common");
    }
    case CSIDL_PERSONAL:
      return WithoutTrailingSeparator(EnvPath("HOME"));
    default:
      return {};
  }
}

std::wstring GetTempPath() {
  std::wstring t = EnvPath("TMPDIR");
  if (t.empty()) t = L"/tmp";
  return WithTrailingSeparator(t);
}

std::wstring NormalizeSeparators(std::wstring_view path) {
  std::wstring out(path);
  std::replace(out.begin(), out.end(), L'\\', L'/');
  return out;
}

std::string ToNativePath(std::wstring_view path) { return ToUtf8(NormalizeSeparators(path)); }

std::wstring FromNativePath(std::string_view path) { return FromUtf8(path); }

std::wstring JoinPath(std::wstring_view folder, std::wstring_view name) {
  if (folder.empty() || (!name.empty() && IsPathSeparator(name.front())))
    return NormalizeSeparators(name);
  std::wstring out = NormalizeSeparators(folder);
  std::size_t skip = 0;
  while (skip < name.size() && IsPathSeparator(name[skip])) ++skip;
  // out is not empty here, as an empty folder returned above, so back() is valid. An empty name
  // leaves the separator at the end: "/a" and "" give "/a/".
  if (out.back() != L'/') out += L'/';
  out += NormalizeSeparators(name.substr(skip));
  return out;
}

std::wstring FullPath(std::wstring_view path) {
  if (path.empty()) return {};
  std::wstring p = NormalizeSeparators(path);
  if (p.front() != L'/') {
    std::string cwd(PATH_MAX, '\0');
    if (!::getcwd(cwd.data(), cwd.size())) return {};
    // Cuts the buffer at the terminator getcwd wrote; otherwise the padding zeros would become
    // part of the path.
    cwd.resize(std::char_traits<char>::length(cwd.c_str()));
    p = JoinPath(FromNativePath(cwd), p);
  }
  // Noted before the split, which drops empty parts and with them the trailing separator.
  const bool trailing = p.size() > 1 && p.back() == L'/';
  std::vector<std::wstring> parts;
  std::size_t i = 0;
  // Works on the text only, so links are not resolved and nothing needs to exist. "/a/./b/../c/"
  // collects a and b, drops b at "..", adds c, and ends as "/a/c/".
  while (i <= p.size()) {
    std::size_t j = p.find(L'/', i);
    if (j == std::wstring::npos) j = p.size();
    std::wstring part = p.substr(i, j - i);
    if (part == L"..") {
      // A ".." at the root has nothing to remove and is ignored: "/../x" gives "/x".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != L".") {
      parts.push_back(std::move(part));
    }
    i = j + 1;
  }
  std::wstring out;
  for (const auto& part : parts) out += L"/" + part;
  if (out.empty()) return L"/";
  if (trailing) out += L'/';
  return out;
}

std::wstring FolderOf(std::wstring_view path) {
  const std::size_t pos = path.find_last_of(L"/\\");
  // A trailing separator counts as the last one: "/a/b/" gives "/a/b" here and an empty name from
  // FileNameOf.
  if (pos == std::wstring_view::npos) return {};
  if (pos == 0) return L"/";
  return NormalizeSeparators(path.substr(0, pos));
}

std::wstring FileNameOf(std::wstring_view path) {
  const std::size_t pos = path.find_last_of(L"/\\");
  return std::wstring(pos == std::wstring_view::npos ? path : path.substr(pos + 1));
}

std::wstring WithTrailingSeparator(std::wstring_view path) {
  std::wstring out = NormalizeSeparators(path);
  if (out.empty() || out.back() != L'/') out += L'/';
  return out;
}

std::wstring WithoutTrailingSeparator(std::wstring_view path) {
  std::wstring out = NormalizeSeparators(path);
  if (out.size() > 1 && out.back() == L'/') out.pop_back();
  return out;
}

std::wstring InsertBeforeExtension(std::wstring_view path, std::wstring_view text,
                                   std::wstring_view extensionWhenNone) {
  const std::wstring full = FullPath(path);
  const std::wstring folder = FolderOf(full);
  std::wstring name = FileNameOf(full);
  // Searched in the file name alone, so a dot in a folder name does not count. With the text "_2",
  // "/d/a.tar.gz" becomes "/d/a.tar_2.gz", and "/d.1/a" becomes "/d.1/a_2" plus extensionWhenNone.
  const std::size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) {
    name.insert(dot, text);
  } else {
    name += text;
    name += extensionWhenNone;
  }
  return JoinPath(folder.empty() ? std::wstring(L"/") : folder, name);
}

bool PathExists(std::wstring_view path) { return !path.empty() && NativePathExists(ToNativePath(path)); }

bool IsDirectory(std::wstring_view path) {
  struct stat st;
  return Stat(path, st) && S_ISDIR(st.st_mode);
}

bool IsRegularFile(std::wstring_view path) {
  struct stat st;
  return Stat(path, st) && S_ISREG(st.st_mode);
}

bool CreateDirectories(std::wstring_view path) {
  if (path.empty()) return false;
  const std::string p = ToNativePath(path);
  // Create each level in turn; a level made by someone else meanwhile is fine.
  for (std::size_t i = 1; i <= p.size(); ++i) {
    // A level ends before each separator and at the end of the path: "/a/b" makes "/a" at i = 2
    // and "/a/b" at i = 4. Starting at 1 skips the root.
    if (i == p.size() || p[i] == '/') {
      const std::string level = p.substr(0, i);
      if (::mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) {
        struct stat st;
        // Another error is accepted when the level exists anyway, since that is enough to go on to
        // the next one.
        if (::stat(level.c_str(), &st) != 0) return false;
      }
    }
  }
  // EEXIST is also reported for a plain file of that name, so the final check is for a folder.
  return IsDirectory(path);
}

bool EnsureFolderOfPath(std::wstring_view path) {
  if (path.empty()) return false;
  // The trailing separator decides: "/a/b/" ensures "/a/b", while "/a/b" ensures only "/a".
  const std::wstring folder = IsPathSeparator(path.back()) ? WithoutTrailingSeparator(path) : FolderOf(path);
  if (folder.empty()) return false;
  return IsDirectory(folder) || CreateDirectories(folder);
}

bool DeleteFile(std::wstring_view path) {
  // unlink removes a symbolic link itself, not its target, and fails for a folder.
  return !path.empty() && ::unlink(ToNativePath(path).c_str()) == 0;
}

bool RemoveDirectory(std::wstring_view path) {
  // rmdir takes only an empty folder.
  return !path.empty() && ::rmdir(ToNativePath(path).c_str()) == 0;
}

bool CreateNewDirectory(std::wstring_view path, unsigned permissions) {
  return !path.empty() && ::mkdir(ToNativePath(path).c_str(), static_cast<mode_t>(permissions)) == 0;
}

bool GetPermissions(std::wstring_view path, unsigned& permissions) {
  struct stat st;
  if (!Stat(path, st)) return false;
  // The mask drops the file type bits: mode 0100644 gives 0644.
  permissions = static_cast<unsigned>(st.st_mode & 07777);
  return true;
}

bool SetPermissions(std::wstring_view path, unsigned permissions) {
  // Unlike the permissions given at creation, chmod is not reduced by the umask.
  return !path.empty() && ::chmod(ToNativePath(path).c_str(), static_cast<mode_t>(permissions)) == 0;
}

bool CanWrite(std::wstring_view path) { return !path.empty() && ::access(ToNativePath(path).c_str(), W_OK) == 0; }

bool CanExecute(std::wstring_view path) { return !path.empty() && ::access(ToNativePath(path).c_str(), X_OK) == 0; }

bool GetFileSize(std::wstring_view path, std::uint64_t& size) {
  struct stat st;
  if (!Stat(path, st) || !S_ISREG(st.st_mode)) return false;
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool GetFileTime(std::wstring_view path, FileTimeKind kind, std::uint64_t& fileTime) {
  if (path.empty()) return false;
  struct statx stx;
  if (::statx(AT_FDCWD, ToNativePath(path).c_str(), 0, STATX_BTIME | STATX_MTIME | STATX_ATIME, &stx) != 0)
    return false;
  // stx_mask tells which fields the kernel really filled in, so the birth time is used only when
  // its bit is set.
  const statx_timestamp& t = kind == FileTimeKind::kLastAccess                          ? stx.stx_atime
                             : kind == FileTimeKind::kCreation && (stx.stx_mask & STATX_BTIME) ? stx.stx_btime
                                                                                          : stx.stx_mtime;
  // Seconds from 1601-01-01 to 1970-01-01.
  constexpr std::int64_t kEpochDifference = 11644473600LL;
  // One and a half seconds after the 1970 epoch give (1 + 11644473600) * 10000000 + 500000000 /
  // 100 = 116444736015000000.
  const std::int64_t ticks = (t.tv_sec + kEpochDifference) * 10000000LL + t.tv_nsec / 100;
  fileTime = ticks > 0 ? static_cast<std::uint64_t>(ticks) : 0;
  return true;
}

bool GetDiskFreeSpace(std::wstring_view path, std::uint64_t& bytes) {
  struct statvfs info {};
  if (path.empty() || ::statvfs(ToNativePath(path).c_str(), &info) != 0) return false;
  // f_bavail leaves out blocks reserved for root and counts in units of f_frsize, not f_bsize:
  // 1000 blocks of 4096 give 4096000. Both are widened first so the product is formed in 64 bits.
  bytes = static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
  return true;
}

bool IsOnNetworkMount(std::wstring_view path) {
  // Magic numbers of SMB mounts that <linux/magic.h> lacks.
  constexpr unsigned long kCifsMagic = 0xFF534D42ul;
  constexpr unsigned long kSmb2Magic = 0xFE534D42ul;
  struct statfs info {};
  if (path.empty() || ::statfs(ToNativePath(path).c_str(), &info) != 0) return false;
  // Two of the magic numbers have bit 31 set, so the comparison is done unsigned to keep a sign
  // from getting in the way.
  const auto type = static_cast<unsigned long>(info.f_type);
  return type == NFS_SUPER_MAGIC || type == kCifsMagic || type == SMB_SUPER_MAGIC || type == kSmb2Magic;
}

bool WildcardMatch(std::wstring_view pattern, std::wstring_view name) {
  // The pattern is tried as written first. "*.*" fails on "readme", which has no dot; the second
  // try with "*" then matches.
  if (MatchFrom(pattern, name)) return true;
  // "name.*" also stands for "name" without an extension.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == L".*")
    return MatchFrom(pattern.substr(0, pattern.size() - 2), name);
  return false;
}

int CompareNoCase(std::wstring_view a, std::wstring_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const wchar_t x = FoldCase(a[i]);
    const wchar_t y = FoldCase(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // With equal beginnings the shorter name comes first: "ab" before "ABC".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::vector<FindEntry> ListDirectory(std::wstring_view folder, std::wstring_view pattern) {
  std::vector<FindEntry> out;
  const std::string dir = folder.empty() ? std::string(".") : ToNativePath(folder);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    FindEntry entry;
    entry.name = FromNativePath(e->d_name);
    if (!WildcardMatch(pattern, entry.name)) continue;
    struct stat st;
    // Built from the entry's own bytes rather than the converted name, so stat gets exactly what
    // the folder holds.
    const std::string full = dir + "/" + e->d_name;
    if (::stat(full.c_str(), &st) == 0) {
      entry.isDirectory = S_ISDIR(st.st_mode);
      entry.size = static_cast<std::uint64_t>(st.st_size);
      entry.lastWrite = st.st_mtime;
    } else {
      // stat fails for a dangling link or an entry removed meanwhile. It is still listed, with
      // size and time 0 and the type readdir gave.
      entry.isDirectory = e->d_type == DT_DIR;
    }
    out.push_back(std::move(entry));
  }
  ::closedir(d);
  // readdir promises no order. Names that differ only in case are ordered by their characters, so
  // "A" comes before "a" on each run.
  std::sort(out.begin(), out.end(), [](const FindEntry& a, const FindEntry& b) {
    const int c = CompareNoCase(a.name, b.name);
    return c != 0 ? c < 0 : a.name < b.name;
  });
  return out;
}

std::string GetNativeModuleFileName() {
  std::string buf(PATH_MAX, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  // readlink adds no terminator, so its count is what sets the length.
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

std::wstring GetModuleFileName() {
  const std::string path = GetNativeModuleFileName();
  return path.empty() ? std::wstring() : FromNativePath(path);
}

bool NativePathExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::wstring GetModuleFileNameOf(const void* address) {
  Dl_info info{};
  // dladdr returns 0 on failure, the reverse of most calls here.
  if (!address || ::dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) return {};
  std::wstring path = FromNativePath(info.dli_fname);
  // The main program may be reported by its invocation name.
  if (path.find(L'/') == std::wstring::npos) return GetModuleFileName();
  // The loader may know a library by a relative name; this makes it absolute against the current
  // folder.
  return FullPath(path);
}

}  // namespace plat
