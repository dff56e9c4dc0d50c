/*
 * Checks the platform's path, listing, attribute, time and disk functions against what
 * std::filesystem and the POSIX calls report on the same files. The wide-string functions take
 * either separator and give paths back with forward slashes, so the expected values are written
 * that way. Tests that create files do so in a folder from MakeTempDir and build paths with
 * std::filesystem, turning them wide with W. Several tests preload an output variable with a
 * marker, so a failing call that still writes to it is caught. The environment and the umask
 * belong to the whole process, so a test that alters them does so for a limited stretch.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/fs/FileSystem.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {
using orvtest::W;
// An unset variable reads as an empty string, so a null pointer never reaches FromUtf8.
std::wstring Env(const char* name) { return FromUtf8(::getenv(name) ? ::getenv(name) : ""); }

using orvtest::ScopedEnv;

// Writes exactly one byte, which the listing test relies on for its size check. The temporary
// stream closes at the end of the statement, so the file is complete on return.
void Touch(const fs::path& p) { std::ofstream(p) << "x"; }
}  // namespace

TEST(FileSystem, SpecialFoldersFollowXdgAndHome) {
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_LOCAL_APPDATA), Env("XDG_DATA_HOME"));
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA), Env("XDG_DATA_HOME"));
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_COMMON_APPDATA), Env("XDG_DATA_HOME") + L"/halvex/common");
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_PERSONAL), Env("HOME"));
  // An unknown folder number gives an empty string.
  EXPECT_EQ(GetSpecialFolderPath(0x7777), L"");
  EXPECT_EQ(GetTempPath(), Env("TMPDIR") + L"/");
  {
    ScopedEnv noXdg("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_LOCAL_APPDATA), Env("HOME") + L"/.local/share");
    // A TMPDIR that is set but empty counts as missing, so the result is /tmp/ and not a bare
    // slash.
    ScopedEnv noTmp("TMPDIR", "");
    EXPECT_EQ(GetTempPath(), L"/tmp/");
  }
}

TEST(FileSystem, PathJoiningAndSplittingAcceptBothSeparators) {
  struct Case { const wchar_t* folder; const wchar_t* name; const wchar_t* joined; };
  // One slash ends up between folder and name whether or not the folder already ends in a
  // separator. An empty folder adds none, otherwise the relative x\y would turn into the rooted
  // /x/y.
  const Case joins[] = {
      {L"/a/b", L"c.txt", L"/a/b/c.txt"},
      {L"/a/b/", L"c.txt", L"/a/b/c.txt"},
      {L"C:\\Logs\\", L"Viewer.log", L"C:/Logs/Viewer.log"},
      {L"/a", L"\\b\\c", L"/b/c"},        // a rooted name stands alone
      {L"", L"x\\y", L"x/y"},
      {L"rel", L"sub\\x.txt", L"rel/sub/x.txt"},
  };
  for (const auto& c : joins) EXPECT_EQ(JoinPath(c.folder, c.name), c.joined) << c.folder << " + " << c.name;

  struct Split { const wchar_t* path; const wchar_t* folder; const wchar_t* name; };
  // The split is at the last separator. The root keeps its slash as the folder of /top, which
  // tells it apart from bare.txt, whose folder is empty. A path that ends in a separator has an
  // empty name.
  const Split splits[] = {
      {L"/a/b/c.txt", L"/a/b", L"c.txt"},
      {L"D:\\Logs\\Viewer", L"D:/Logs", L"Viewer"},
      {L"/top", L"/", L"top"},
      {L"bare.txt", L"", L"bare.txt"},
      {L"/a/b/", L"/a/b", L""},
  };
  for (const auto& c : splits) {
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
  }
  EXPECT_EQ(WithTrailingSeparator(L"a\\b"), L"a/b/");
  EXPECT_EQ(WithTrailingSeparator(L"a/b/"), L"a/b/");
  EXPECT_EQ(WithoutTrailingSeparator(L"a\\b\\"), L"a/b");
  // The root is the exception to stripping: without its slash nothing would be left of the path.
  EXPECT_EQ(WithoutTrailingSeparator(L"/"), L"/");
}

TEST(FileSystem, FullPathResolvesAgainstTheCurrentFolder) {
  // The "." is dropped, ".." cancels b, and the backslash counts as a separator, which leaves
  // /a/c/d.txt.
  EXPECT_EQ(FullPath(L"/a/./b/../c\\d.txt"), L"/a/c/d.txt");
  EXPECT_EQ(FullPath(L"/a/b/"), L"/a/b/");
  // Going up from the root stays at the root.
  EXPECT_EQ(FullPath(L"/.."), L"/");
  // An empty path stays empty and does not become the current folder.
  EXPECT_EQ(FullPath(L""), L"");
  EXPECT_EQ(FullPath(L"x\\y.log"), W(fs::current_path() / "x" / "y.log"));
}

TEST(FileSystem, WildcardsMatchLikeWindows) {
  struct Case { const wchar_t* pattern; const wchar_t* name; bool match; };
  // The pattern has to cover the whole name: Orvella*.log refuses both a .bak tail and a My
  // prefix. A "?" takes exactly one character, so a?c refuses ac, while the ".*" of data.* may
  // match nothing at all. The last row shows that case is ignored beyond ASCII too.
  const Case cases[] = {
      {L"*.*", L"a.b", true},
      {L"*.*", L"noext", true},            // "*.*" also takes names without a dot
      {L"*", L".hidden", true},
      {L"*.log", L"VIEWER_20221115.LOG", true},
      {L"Orvella*.log", L"orvella_20221115.log", true},
      {L"Orvella*.log", L"Orvella_20221115.log.bak", false},
      {L"Orvella*.log", L"MyOrvella.log", false},
      {L"a?c", L"abc", true},
      {L"a?c", L"ac", false},
      {L"*a*b*", L"xxaxxbxx", true},
      {L"*a*b", L"xxaxxbxxc", false},
      {L"data.*", L"data", true},
      {L"\u00c9t\u00e9*", L"\u00e9T\u00c9.txt", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

TEST(FileSystem, ListingIsInCaseInsensitiveNameOrder) {
  const fs::path dir = orvtest::MakeTempDir("list");
  // The names are created out of order and in mixed case, so a listing in creation or byte order
  // would not pass by intent of the expected lists below.
  for (const char* n : {"b.txt", "A.txt", "c.TXT", "noext", "a.log"}) Touch(dir / n);
  fs::create_directory(dir / "Sub.txt");

  std::vector<std::wstring> names;
  std::vector<bool> dirs;
  for (const auto& e : ListDirectory(W(dir), L"*.txt")) {
    names.push_back(e.name);
    dirs.push_back(e.isDirectory);
  }
  // Plain byte order would put Sub.txt before b.txt, because capitals sort first; ignoring case
  // puts it last. The folder is listed among the files, with only its flag to tell it apart.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"A.txt", L"b.txt", L"c.TXT", L"Sub.txt"}));
  EXPECT_EQ(dirs, (std::vector<bool>{false, false, false, true}));

  names.clear();
  for (const auto& e : ListDirectory(W(dir), L"*.*")) names.push_back(e.name);
  // The "." and ".." entries are listed as well when the pattern matches them, so code that
  // descends into subfolders has to skip them.
  EXPECT_EQ(names, (std::vector<std::wstring>{L".", L"..", L"a.log", L"A.txt", L"b.txt", L"c.TXT",
                                              L"noext", L"Sub.txt"}));
  // A pattern without wildcards finds the one entry of that name, still ignoring case.
  const auto one = ListDirectory(W(dir), L"NOEXT");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].size, 1u);
  EXPECT_GT(one[0].lastWrite, 0);
  EXPECT_TRUE(ListDirectory(W(dir / "missing"), L"*").empty());
}

TEST(FileSystem, CreateDirectoriesMakesEveryLevel) {
  const fs::path dir = orvtest::MakeTempDir("mk");
  EXPECT_TRUE(CreateDirectories(W(dir) + L"\\a\\b\\c"));
  EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
  EXPECT_TRUE(CreateDirectories(W(dir / "a/b")));  // existing is fine
  Touch(dir / "file");
  // A plain file standing where a folder level is needed makes the call fail.
  EXPECT_FALSE(CreateDirectories(W(dir / "file/sub")));
  EXPECT_FALSE(CreateDirectories(L""));
  EXPECT_TRUE(IsDirectory(W(dir / "a")));
  EXPECT_FALSE(IsDirectory(W(dir / "file")));
  EXPECT_TRUE(IsRegularFile(W(dir / "file")));
  EXPECT_TRUE(DeleteFile(W(dir / "file")));
  EXPECT_FALSE(PathExists(W(dir / "file")));
  EXPECT_TRUE(RemoveDirectory(W(dir / "a/b/c")));
}

// The log writer's and the log housekeeping's names: the dated file and the purge pattern.
TEST(FileSystem, InsertBeforeExtension) {
  struct Case { const wchar_t* path; const wchar_t* text; const wchar_t* result; };
  // The text goes before the last dot of the file name, so x.tar.gz with _1 becomes x.tar_1.gz. A
  // name without an extension gets the third argument, .log, after the text. The path is
  // normalised as well: "." and "old/.." vanish from the last row.
  const Case cases[] = {
      {L"/Logs/Viewer", L"_20221115", L"/Logs/Viewer_20221115.log"},
      {L"/Logs/Viewer.txt", L"_20221115", L"/Logs/Viewer_20221115.txt"},
      {L"\\Logs\\Orvella.log", L"*", L"/Logs/Orvella*.log"},
      {L"/Logs/a.b/viewer", L"*", L"/Logs/a.b/viewer*.log"},  // a dot in a folder is no extension
      {L"/Logs/x.tar.gz", L"_1", L"/Logs/x.tar_1.gz"},
      {L"/Logs/./old/../Viewer", L"_2", L"/Logs/Viewer_2.log"},
  };
  for (const auto& c : cases) EXPECT_EQ(InsertBeforeExtension(c.path, c.text, L".log"), c.result) << c.path;
  // A relative path comes back absolute, based on the current folder.
  EXPECT_EQ(InsertBeforeExtension(L"rel/v.log", L"_3", L".log"), W(fs::current_path() / "rel" / "v_3.log"));
}

TEST(FileSystem, EnsureFolderOfPath) {
  const fs::path dir = orvtest::MakeTempDir("ensure");
  // The trailing separator makes the whole path a folder, so both a and b are made. Without one,
  // as in the next call, the last part is taken as a file name and only the folders before it are
  // made.
  EXPECT_TRUE(EnsureFolderOfPath(W(dir) + L"\\a\\b\\"));
  EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));
  EXPECT_TRUE(EnsureFolderOfPath(W(dir / "c" / "d" / "file.txt")));
  EXPECT_TRUE(fs::is_directory(dir / "c" / "d"));
  EXPECT_FALSE(fs::exists(dir / "c" / "d" / "file.txt"));
  EXPECT_TRUE(EnsureFolderOfPath(W(dir / "c" / "d" / "file.txt")));  // existing
  EXPECT_FALSE(EnsureFolderOfPath(L""));
  EXPECT_FALSE(EnsureFolderOfPath(L"file.txt"));  // no folder part
  Touch(dir / "plain");
  EXPECT_FALSE(EnsureFolderOfPath(W(dir / "plain" / "sub" / "f.txt")));
}

TEST(FileSystem, ModulePathNamesTheRunningProgramAndLibraries) {
  const std::wstring exe = GetModuleFileName();
  // Ties the test to the program's file name: renaming the test binary breaks this line.
  EXPECT_EQ(FileNameOf(exe), L"platform_tests");
  EXPECT_EQ(GetModuleFileNameOf(reinterpret_cast<const void*>(&GetModuleFileName)), exe);
  // A function of the C library lies in another module.
  const std::wstring libm = GetModuleFileNameOf(reinterpret_cast<const void*>(static_cast<double (*)(double, double)>(&::nextafter)));
  // Holds while the maths library is linked dynamically; linked statically, the function's address
  // would lie in the program itself.
  EXPECT_NE(libm, exe);
  EXPECT_NE(libm.find(L"libm"), std::wstring::npos) << libm;
  EXPECT_EQ(GetModuleFileNameOf(nullptr), L"");
}

TEST(FileSystem, SizesPermissionsAndRights) {
  const fs::path dir = orvtest::MakeTempDir("attr");
  std::ofstream(dir / "f.bin") << std::string(1234, 'x');
  Touch(dir / "empty");
  // Truncating removes the byte that Touch wrote, leaving a file of size zero.
  std::ofstream(dir / "empty", std::ios::trunc).close();
  std::uint64_t size = 7;
  EXPECT_TRUE(GetFileSize(W(dir / "f.bin"), size));
  EXPECT_EQ(size, 1234u);
  EXPECT_TRUE(GetFileSize(W(dir / "empty"), size));
  EXPECT_EQ(size, 0u);
  // The marker has to survive the three failing calls that follow, for a folder, a missing file
  // and an empty path.
  size = 7;
  EXPECT_FALSE(GetFileSize(W(dir), size)) << "a folder";
  EXPECT_FALSE(GetFileSize(W(dir / "missing"), size));
  EXPECT_FALSE(GetFileSize(L"", size));
  EXPECT_EQ(size, 7u);
  // Either separator.
  EXPECT_TRUE(GetFileSize(W(dir) + L"\\f.bin", size));

  unsigned permissions = 0;
  // 04711 carries the set-user-ID bit, so bits above 0777 must make the round trip too. Passing
  // through 0444 does not block the next round, since changing a mode depends on owning the file
  // and not on its write bit.
  for (unsigned mode : {0600u, 0444u, 0751u, 04711u}) {
    EXPECT_TRUE(SetPermissions(W(dir / "f.bin"), mode));
    EXPECT_TRUE(GetPermissions(W(dir / "f.bin"), permissions));
    EXPECT_EQ(permissions, mode);
  }
  EXPECT_FALSE(GetPermissions(W(dir / "missing"), permissions));
  EXPECT_FALSE(SetPermissions(W(dir / "missing"), 0600));
  EXPECT_FALSE(SetPermissions(L"", 0600));

  // The rights follow access(): root may write whatever the bits say.
  EXPECT_TRUE(SetPermissions(W(dir / "f.bin"), 0500));
  EXPECT_EQ(CanWrite(W(dir / "f.bin")), ::access((dir / "f.bin").c_str(), W_OK) == 0);
  EXPECT_TRUE(CanExecute(W(dir / "f.bin")));
  EXPECT_TRUE(SetPermissions(W(dir / "f.bin"), 0600));
  EXPECT_TRUE(CanWrite(W(dir / "f.bin")));
  // With no execute bit set at all, Linux refuses even root, so this result can be fixed where the
  // write check under 0500 cannot.
  EXPECT_FALSE(CanExecute(W(dir / "f.bin")));
  EXPECT_TRUE(CanWrite(W(dir)));
  EXPECT_FALSE(CanWrite(W(dir / "missing")));
  EXPECT_FALSE(CanExecute(W(dir / "missing")));
  EXPECT_FALSE(CanWrite(L""));
}

TEST(FileSystem, CreatesANewFolderOnlyWhenNoneIsThere) {
  const fs::path dir = orvtest::MakeTempDir("newdir");
  // A known mask makes the result predictable: 0777 less 022 is 0755, while 0700 loses nothing.
  // The checks before the old mask is put back are EXPECT ones, which carry on after a failure, so
  // the restoring call is still reached.
  const ::mode_t mask = ::umask(022);
  EXPECT_TRUE(CreateNewDirectory(W(dir / "a"), 0777));
  unsigned permissions = 0;
  EXPECT_TRUE(GetPermissions(W(dir / "a"), permissions));
  EXPECT_EQ(permissions, 0755u) << "less the umask";
  EXPECT_TRUE(CreateNewDirectory(W(dir / "b"), 0700));
  EXPECT_TRUE(GetPermissions(W(dir / "b"), permissions));
  EXPECT_EQ(permissions, 0700u);
  ::umask(mask);
  EXPECT_FALSE(CreateNewDirectory(W(dir / "a"), 0700)) << "an existing folder is not taken over";
  // The refused call must not have applied its 0700 to the folder already there.
  EXPECT_TRUE(GetPermissions(W(dir / "a"), permissions));
  EXPECT_EQ(permissions, 0755u);
  Touch(dir / "file");
  EXPECT_FALSE(CreateNewDirectory(W(dir / "file"), 0700));
  // Only the last level is made; unlike CreateDirectories, a missing parent is a failure.
  EXPECT_FALSE(CreateNewDirectory(W(dir / "no" / "parent"), 0700));
  EXPECT_FALSE(CreateNewDirectory(L"", 0700));
}

TEST(FileSystem, FileTimesAsWindowsFileTimes) {
  const fs::path dir = orvtest::MakeTempDir("times");
  Touch(dir / "f");
  // Access 2001-02-03 04:05:06.7890123 UTC, write 2010-01-01 00:00:00 UTC.
  const timespec times[2] = {{981173106, 789012300}, {1262304000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "f").c_str(), times, 0), 0);
  // Windows file times count 100 ns ticks from 1601, and 11644473600 is the number of seconds from
  // there to 1970. The 789012300 ns become 7890123 ticks with nothing lost, giving
  // 126256467067890123.
  constexpr std::uint64_t kAccess = (981173106ull + 11644473600ull) * 10000000ull + 7890123ull;
  constexpr std::uint64_t kWrite = (1262304000ull + 11644473600ull) * 10000000ull;
  std::uint64_t t = 0;
  EXPECT_TRUE(GetFileTime(W(dir / "f"), FileTimeKind::kLastAccess, t));
  EXPECT_EQ(t, kAccess);
  EXPECT_TRUE(GetFileTime(W(dir / "f"), FileTimeKind::kLastWrite, t));
  EXPECT_EQ(t, kWrite);
  // The birth time where the file system keeps one (just now), else the last write.
  EXPECT_TRUE(GetFileTime(W(dir / "f"), FileTimeKind::kCreation, t));
  // time() drops the fraction of the second, so a birth time in the current second may lie above
  // this value; the check below allows one second over it and 600 seconds under.
  const std::uint64_t now = (static_cast<std::uint64_t>(::time(nullptr)) + 11644473600ull) * 10000000ull;
  EXPECT_TRUE(t == kWrite || (t > now - 600 * 10000000ull && t <= now + 10000000ull)) << t;

  t = 5;
  EXPECT_FALSE(GetFileTime(W(dir / "missing"), FileTimeKind::kLastWrite, t));
  EXPECT_FALSE(GetFileTime(L"", FileTimeKind::kCreation, t));
  EXPECT_EQ(t, 5u);
}

TEST(FileSystem, FreeSpaceAndNetworkMounts) {
  const fs::path dir = orvtest::MakeTempDir("space");
  struct statvfs info {};
  ASSERT_EQ(::statvfs(dir.c_str(), &info), 0);
  std::uint64_t bytes = 0;
  EXPECT_TRUE(GetDiskFreeSpace(W(dir), bytes));
  // The figure moves with other writers on the disk: within 64 MiB of the system's.
  const double expected = static_cast<double>(info.f_bavail) * static_cast<double>(info.f_frsize);
  // f_bavail counts the blocks open to ordinary users, leaving out those reserved for root, in
  // units of f_frsize: 1000 blocks of 4096 bytes would be 4096000.
  EXPECT_NEAR(static_cast<double>(bytes), expected, 64.0 * 1024 * 1024);
  bytes = 9;
  EXPECT_FALSE(GetDiskFreeSpace(W(dir / "missing"), bytes));
  EXPECT_FALSE(GetDiskFreeSpace(L"", bytes));
  EXPECT_EQ(bytes, 9u);

  // Expects the temporary folder to lie on a local file system.
  EXPECT_FALSE(IsOnNetworkMount(W(dir)));
  EXPECT_FALSE(IsOnNetworkMount(L"/proc"));
  // A path that does not exist also answers false, so false alone does not show that a path is
  // local.
  EXPECT_FALSE(IsOnNetworkMount(W(dir / "missing")));
  EXPECT_FALSE(IsOnNetworkMount(L""));
}

TEST(FileSystem, NativePathsAndTheModule) {
  const fs::path dir = orvtest::MakeTempDir("native");
  Touch(dir / "a\\b");  // a backslash in a name: a native path keeps it
  EXPECT_TRUE(NativePathExists((dir / "a\\b").string()));
  // Here the same text means a file b inside a folder a, and no such folder exists.
  EXPECT_FALSE(PathExists(W(dir / "a\\b"))) << "the wide form reads it as a separator";
  EXPECT_FALSE(NativePathExists((dir / "missing").string()));
  EXPECT_FALSE(NativePathExists(""));
  const std::string module = GetNativeModuleFileName();
  EXPECT_EQ(module, fs::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(GetModuleFileName(), FromNativePath(module));
}
