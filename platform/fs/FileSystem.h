// File system layer: special folders, path joining and splitting (both separators read, '/'
// written), recursive folder creation, wildcard listings in case-insensitive name order, and the
// path of the running module. Paths are wide text; on disk they are UTF-8.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Special folders (Windows CSIDL numbers).
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;

// APPDATA and LOCAL_APPDATA: $XDG_DATA_HOME (~/.local/share); COMMON_APPDATA:
// $XDG_DATA_HOME/halvex/common; PERSONAL: $HOME. No trailing separator; empty when unknown.
std::wstring GetSpecialFolderPath(int csidl);
// $TMPDIR or /tmp, with a trailing '/'.
std::wstring GetTempPath();

constexpr wchar_t kPathSeparator = L'/';
inline bool IsPathSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// Every '\' turned into '/'.
std::wstring NormalizeSeparators(std::wstring_view path);
// On-disk form of a path: separators normalised, UTF-8.
std::string ToNativePath(std::wstring_view path);
std::wstring FromNativePath(std::string_view path);

// Joins a folder and a name with one '/' (either separator at the seam is accepted).
// An absolute name, or an empty folder, gives the name itself.
std::wstring JoinPath(std::wstring_view folder, std::wstring_view name);
// The absolute form of a path against the current folder, '/' separators, "." and ".." removed
// (GetFullPathName). Empty for an empty path.
std::wstring FullPath(std::wstring_view path);
// The part before the last separator, without it ("/" for a file in the root); empty when the
// path has no separator.
std::wstring FolderOf(std::wstring_view path);
// The part after the last separator.
std::wstring FileNameOf(std::wstring_view path);
// Appends '/' unless the path already ends in a separator.
std::wstring WithTrailingSeparator(std::wstring_view path);
// Removes one trailing separator (not from the root "/").
std::wstring WithoutTrailingSeparator(std::wstring_view path);
// The full path (FullPath) with the text inserted before the file name's last "."; a name
// without "." gets the text and then extensionWhenNone appended.
std::wstring InsertBeforeExtension(std::wstring_view path, std::wstring_view text,
                                   std::wstring_view extensionWhenNone = {});
inline std::wstring InsertFileNameSuffix(std::wstring_view path, std::wstring_view suffix,
                                         std::wstring_view extensionWhenNone = {}) {
  return InsertBeforeExtension(path, suffix, extensionWhenNone);
}

bool PathExists(std::wstring_view path);
bool IsDirectory(std::wstring_view path);
bool IsRegularFile(std::wstring_view path);
// Creates the folder with all missing levels; true when it is a folder afterwards.
bool CreateDirectories(std::wstring_view path);
// Creates the folder of the path (the path itself when it ends in a separator) with all missing
// levels; true when it is a folder afterwards. False for an empty path or one without a folder.
bool EnsureFolderOfPath(std::wstring_view path);
inline bool CreateFolderOfPath(std::wstring_view path) { return EnsureFolderOfPath(path); }
bool DeleteFile(std::wstring_view path);
bool RemoveDirectory(std::wstring_view path);

// Creates one folder with the permissions (less the umask); false when it already exists (a
// folder there is never taken over) or its parent is missing.
bool CreateNewDirectory(std::wstring_view path, unsigned permissions);

// The permission bits (mode & 07777) of a file or folder; false when it cannot be read.
bool GetPermissions(std::wstring_view path, unsigned& permissions);
// Sets the permission bits (chmod); false on failure.
bool SetPermissions(std::wstring_view path, unsigned permissions);
// Whether this process may write to, or run, the path (access W_OK, X_OK): the user's rights,
// which for root hold whatever the permission bits say.
bool CanWrite(std::wstring_view path);
bool CanExecute(std::wstring_view path);

// The size in bytes of a regular file; false for a missing path or anything else than a file.
bool GetFileSize(std::wstring_view path, std::uint64_t& size);

// File times as Windows file times (100 ns units since 1601-01-01; a time before it gives 0).
// The creation time is the file's birth time where the file system records one, else its last
// write time. False when the path cannot be read.
enum class FileTimeKind { kCreation, kLastAccess, kLastWrite };
bool GetFileTime(std::wstring_view path, FileTimeKind kind, std::uint64_t& fileTime);

// The bytes an unprivileged user may still write on the file system that holds the path (as
// GetDiskFreeSpaceEx's free bytes available to the caller); false when it cannot be told.
bool GetDiskFreeSpace(std::wstring_view path, std::uint64_t& bytes);
// Whether the path lies on a network mount (NFS, SMB or CIFS); false when it cannot be told.
bool IsOnNetworkMount(std::wstring_view path);

// One entry of a folder listing (FindFirstFile data).
struct FindEntry {
  std::wstring name;        // the entry's name, no folder
  bool isDirectory = false;
  std::uint64_t size = 0;
  std::time_t lastWrite = 0;
};

// Windows wildcard match ('*' any run, '?' one character), case-insensitive; a pattern ending in
// ".*" also matches names without that extension, so "*.*" matches every name.
bool WildcardMatch(std::wstring_view pattern, std::wstring_view name);
// Entries of the folder whose names match the pattern, "." and ".." included when they match,
// in case-insensitive name order. Empty when the folder cannot be read.
std::vector<FindEntry> ListDirectory(std::wstring_view folder, std::wstring_view pattern = L"*");
// Case-insensitive comparison of names (the order of ListDirectory).
int CompareNoCase(std::wstring_view a, std::wstring_view b);

// Full path of the running program (/proc/self/exe).
std::wstring GetModuleFileName();
// The same as the system gives it (native bytes); empty when it cannot be read.
std::string GetNativeModuleFileName();
// Whether something exists at a native path (bytes as the system takes them, separators as they
// stand).
bool NativePathExists(const std::string& path);
// Full path of the executable or shared library that holds the address (dladdr).
std::wstring GetModuleFileNameOf(const void* address);

}  // namespace plat
