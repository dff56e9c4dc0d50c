// Whole-file reads and writes, positioned reads, locked files, moves and stdio opens: contents,
// modes, permissions, locks, and the errors with errno and the last error set.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "platform/error/WinError.h"
#include "platform/fs/FileIO.h"
#include "platform/testsupport/ChildProcess.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"

namespace {
// The one descriptor whose close reports EINTR (after closing it, as Linux does when a signal
// interrupts the close of a file on a network file system); -1: none.
std::atomic<int> g_interruptedClose{-1};
}  // namespace

// Stands in for the C library's close in this test program.
extern "C" int close(int fd) {
  const long rc = ::syscall(SYS_close, fd);
  int interrupted = fd;
  if (rc == 0 && g_interruptedClose.compare_exchange_strong(interrupted, -1)) {
    errno = EINTR;
    return -1;
  }
  return static_cast<int>(rc);
}

using namespace plat;
namespace fs = std::filesystem;

namespace {

using orvtest::W;

void Put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Bytes of every value, with a fixed seed.
std::string RandomBytes(std::size_t n) {
  std::mt19937 gen(7);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(gen() & 0xFF);
  return bytes;
}

}  // namespace

TEST(FileIO, WritesReplaceOrAppendAndReadBack) {
  const fs::path dir = orvtest::MakeTempDir("io");
  const fs::path file = dir / "a.bin";
  const std::string zeros("a\0b\0", 4);  // zero bytes are bytes like any other
  ASSERT_TRUE(WriteAllToFile(W(file), zeros, FileWrite::kTruncate));
  EXPECT_EQ(orvtest::ReadFile(file), zeros);
  ASSERT_TRUE(WriteAllToFile(W(file), "cd", FileWrite::kAppend));
  EXPECT_EQ(orvtest::ReadFile(file), zeros + "cd");
  ASSERT_TRUE(WriteAllToFile(W(file), "x", FileWrite::kTruncate));
  EXPECT_EQ(orvtest::ReadFile(file), "x");
  // Appending creates a missing file; empty bytes still create or empty one.
  ASSERT_TRUE(WriteAllToFile(W(dir / "new.log"), "line\n", FileWrite::kAppend));
  EXPECT_EQ(orvtest::ReadFile(dir / "new.log"), "line\n");
  ASSERT_TRUE(WriteAllToFile(W(dir / "empty"), "", FileWrite::kAppend));
  EXPECT_TRUE(fs::is_regular_file(dir / "empty"));
  ASSERT_TRUE(WriteAllToFile(W(file), "", FileWrite::kTruncate));
  EXPECT_EQ(fs::file_size(file), 0u);

  std::string bytes = "left over";
  ASSERT_TRUE(ReadWholeFile(W(file), bytes));
  EXPECT_EQ(bytes, "");
  // Backslashes are separators; names are UTF-8 on disk.
  const fs::path named = dir / "\xC3\xA4 \xE6\x97\xA5.txt";
  ASSERT_TRUE(WriteAllToFile(W(dir) + L"\\" + W(named.filename()), "\xC3\xA4", FileWrite::kTruncate));
  ASSERT_TRUE(ReadWholeFile(W(named), bytes));
  EXPECT_EQ(bytes, "\xC3\xA4");
}

TEST(FileIO, LargeFilesPassWhole) {
  const fs::path file = orvtest::MakeTempDir("io") / "large.bin";
  const std::string bytes = RandomBytes(24u << 20);  // many times the read buffer
  ASSERT_TRUE(WriteAllToFile(W(file), bytes, FileWrite::kTruncate));
  ASSERT_EQ(fs::file_size(file), bytes.size());
  ASSERT_TRUE(WriteAllToFile(W(file), bytes.substr(0, 100001), FileWrite::kAppend));
  std::string read;
  ASSERT_TRUE(ReadWholeFile(W(file), read));
  ASSERT_EQ(read.size(), bytes.size() + 100001);
  EXPECT_TRUE(read.compare(0, bytes.size(), bytes) == 0);
  EXPECT_TRUE(read.compare(bytes.size(), 100001, bytes, 0, 100001) == 0);
  // A read limit refuses longer files and takes files of exactly that size.
  EXPECT_FALSE(ReadWholeFile(W(file), read, read.size() - 1));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_TRUE(ReadWholeFile(W(file), read, bytes.size() + 100001));
}

TEST(FileIO, NewFilesTakeThePermissions) {
  const fs::path dir = orvtest::MakeTempDir("io");
  const mode_t mask = ::umask(022);
  ASSERT_TRUE(WriteAllToFile(W(dir / "private"), "p", FileWrite::kTruncate, 0600));
  ASSERT_TRUE(WriteAllToFile(W(dir / "shared"), "s", FileWrite::kAppend));
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "private").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir / "shared").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // An existing file keeps its permissions.
  ASSERT_TRUE(WriteAllToFile(W(dir / "private"), "q", FileWrite::kTruncate, 0666));
  ASSERT_EQ(::stat((dir / "private").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Each failure returns false with errno and the matching last error; no folder is made for a write.
TEST(FileIO, FailuresSetErrnoAndTheLastError) {
  const fs::path dir = orvtest::MakeTempDir("io");
  Put(dir / "plain", "x");
  const fs::path missing = dir / "no" / "such.bin";
  std::string bytes;
  struct Case {
    const char* what;
    std::function<bool()> call;
    int err;
  };
  const Case cases[] = {
      {"read: missing file", [&] { return ReadWholeFile(W(dir / "none"), bytes); }, ENOENT},
      {"read: missing folder", [&] { return ReadWholeFile(W(missing), bytes); }, ENOENT},
      {"read: a folder", [&] { return ReadWholeFile(W(dir), bytes); }, EISDIR},
      {"read: a file as folder", [&] { return ReadWholeFile(W(dir / "plain" / "x"), bytes); }, ENOTDIR},
      {"read: empty path", [&] { return ReadWholeFile(L"", bytes); }, ENOENT},
      {"write: missing folder", [&] { return WriteAllToFile(W(missing), "x", FileWrite::kTruncate); }, ENOENT},
      {"append: a folder", [&] { return WriteAllToFile(W(dir), "x", FileWrite::kAppend); }, EISDIR},
      {"write: empty path", [&] { return WriteAllToFile(L"", "x", FileWrite::kTruncate); }, ENOENT},
      {"write: a full device", [&] { return WriteAllToFile(L"/dev/full", "x", FileWrite::kAppend); }, ENOSPC},
      {"create new: an existing file", [&] { return WriteAllToFile(W(dir / "plain"), "y", FileWrite::kCreateNew); },
       EEXIST},
      {"flush: missing file", [&] { return FlushFileToDisk(W(dir / "none")); }, ENOENT},
      {"move: missing source", [&] { return MoveFileReplacing(W(dir / "none"), W(dir / "plain")); }, ENOENT},
      {"move: into a missing folder", [&] { return MoveFileReplacing(W(dir / "plain"), W(missing)); }, ENOENT},
      {"positioned read: closed descriptor", [&] { return ReadFileAt(-1, 0, bytes.data(), 1); }, EBADF},
      {"locked file: missing", [&] { return LockedFile(W(dir / "none"), LockedFile::kExisting).IsOpen(); }, ENOENT},
      {"locked file: in a missing folder", [&] { return LockedFile(W(missing), LockedFile::kCreate).IsOpen(); },
       ENOENT},
  };
  bytes.resize(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errno = 0;
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(errno, c.err);
    EXPECT_EQ(GetLastError(), ErrorFromErrno(c.err));
  }
  EXPECT_FALSE(fs::exists(missing.parent_path()));
  EXPECT_EQ(orvtest::ReadFile(dir / "plain"), "x");
}

// Positioned reads take exactly the bytes asked for at any offset, leave a stream's position as it
// was, and fail at the end of the file with the end-of-file error.
TEST(FileIO, PositionedReadsTakeExactlyTheBytesAtTheirOffset) {
  const fs::path file = orvtest::MakeTempDir("io") / "data.bin";
  const std::string bytes = RandomBytes(200000);
  Put(file, bytes);
  std::FILE* stream = OpenFileStream(W(file), "rb");
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(std::fgetc(stream), static_cast<unsigned char>(bytes[0]));
  const struct {
    std::uint64_t offset;
    std::size_t n;
    bool ok;
  } cases[] = {
      {0, 1, true},          {1, 65536, true},      {150000, 50000, true}, {199999, 1, true},
      {12345, 0, true},      {199999, 2, false},    {200000, 1, false},    {1ull << 40, 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + " + " + std::to_string(c.n));
    for (const bool viaStream : {false, true}) {
      std::string read(c.n, '\0');
      errno = 0;
      SetLastError(ERROR_SUCCESS);
      const bool ok = viaStream ? ReadFileAt(stream, c.offset, read.data(), c.n)
                                : ReadFileAt(::fileno(stream), c.offset, read.data(), c.n);
      ASSERT_EQ(ok, c.ok);
      if (ok) {
        EXPECT_EQ(read, bytes.substr(static_cast<std::size_t>(c.offset), c.n));
      } else {
        EXPECT_EQ(errno, ENODATA);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HANDLE_EOF));
      }
    }
  }
  // The stream goes on where it stood.
  EXPECT_EQ(std::fgetc(stream), static_cast<unsigned char>(bytes[1]));
  std::fclose(stream);
}

// A locked file is one reader-changer-writer at a time: a second locker, of this process or
// another, fails at once until the first is gone; the content is replaced whole, shorter or
// longer, and a new file is made only when asked for.
TEST(FileIO, LockedFilesReadChangeAndWriteBackAlone) {
  const fs::path dir = orvtest::MakeTempDir("io");
  const fs::path file = dir / "table.csv";
  {
    LockedFile created(W(file), LockedFile::kCreate);
    ASSERT_TRUE(created.IsOpen()) << created.Error();
    std::string bytes = "left over";
    ASSERT_TRUE(created.ReadAll(bytes));
    EXPECT_EQ(bytes, "");
    ASSERT_TRUE(created.ReplaceContent("a,1\r\nb,2\r\n"));
    ASSERT_TRUE(created.FlushToDisk());

    // Held: neither this process nor another one can lock it.
    errno = 0;
    LockedFile second(W(file), LockedFile::kExisting);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(second.Error(), EWOULDBLOCK);
    EXPECT_EQ(errno, EWOULDBLOCK);
    orvtest::InChild([&] { EXPECT_FALSE(LockedFile(W(file), LockedFile::kExisting).IsOpen()); });
  }
  EXPECT_EQ(orvtest::ReadFile(file), "a,1\r\nb,2\r\n");

  const struct {
    const char* what;
    std::string next;
  } steps[] = {{"shorter", "a,1\r\n"}, {"longer", RandomBytes(100000)}, {"empty", ""}};
  std::string expected = "a,1\r\nb,2\r\n";
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    LockedFile file2(W(file), LockedFile::kExisting);
    ASSERT_TRUE(file2.IsOpen()) << file2.Error();
    std::string bytes;
    ASSERT_TRUE(file2.ReadAll(bytes));
    EXPECT_EQ(bytes, expected);
    ASSERT_TRUE(file2.ReplaceContent(step.next));
    expected = step.next;
    EXPECT_EQ(orvtest::ReadFile(file), expected);
  }
  EXPECT_FALSE(fs::exists(dir / "other.csv"));
  EXPECT_FALSE(LockedFile(W(dir / "other.csv"), LockedFile::kExisting).IsOpen());
  EXPECT_FALSE(fs::exists(dir / "other.csv"));
}

// A new file is written only by the call that made it; a move replaces its target with the
// source's bytes and leaves no source behind.
TEST(FileIO, NewFilesAndMovesOntoATarget) {
  const fs::path dir = orvtest::MakeTempDir("io");
  ASSERT_TRUE(WriteAllToFile(W(dir / "new.tmp"), "", FileWrite::kCreateNew));
  EXPECT_FALSE(WriteAllToFile(W(dir / "new.tmp"), "other", FileWrite::kCreateNew));
  EXPECT_EQ(fs::file_size(dir / "new.tmp"), 0u);
  ASSERT_TRUE(WriteAllToFile(W(dir / "new.tmp"), "movie", FileWrite::kTruncate));
  Put(dir / "target.avi", "old movie, longer");
  EXPECT_TRUE(FlushFileToDisk(W(dir / "new.tmp")));
  ASSERT_TRUE(MoveFileReplacing(W(dir / "new.tmp"), W(dir) + L"\\target.avi"));
  EXPECT_FALSE(fs::exists(dir / "new.tmp"));
  EXPECT_EQ(orvtest::ReadFile(dir / "target.avi"), "movie");
}

TEST(FileIO, StreamsOpenFilesButNeverFolders) {
  const fs::path dir = orvtest::MakeTempDir("io");
  Put(dir / "in.txt", "text");
  std::FILE* f = OpenFileStream(W(dir / "in.txt"), "rb");
  ASSERT_NE(f, nullptr);
  char buffer[8] = {};
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, f), 4u);
  EXPECT_NE(::fcntl(::fileno(f), F_GETFD) & FD_CLOEXEC, 0);  // no started program inherits it
  std::fclose(f);
  EXPECT_EQ(std::string(buffer), "text");

  errno = 0;
  EXPECT_EQ(OpenFileStream(W(dir), "rb"), nullptr);  // a folder opens for reading on Linux
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(GetLastError(), ErrorFromErrno(EISDIR));
  EXPECT_EQ(OpenFileStream(W(dir / "none"), "rb"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(OpenFileStream(L"", "rb"), nullptr);
}

TEST(FileIO, DescriptorsOpenWriteAndClose) {
  const fs::path dir = orvtest::MakeTempDir("fd");
  const std::string bytes = RandomBytes(200000);
  const int fd = OpenFileDescriptor(W(dir / "out"), FileWrite::kTruncate, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_TRUE(WriteToDescriptor(fd, bytes.data(), bytes.size()));
  EXPECT_TRUE(WriteToDescriptor(fd, "", 0));
  EXPECT_TRUE(CloseDescriptor(fd));
  EXPECT_EQ(orvtest::ReadFile(dir / "out"), bytes);
  EXPECT_EQ(fs::status(dir / "out").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // Modes as WriteAllToFile has them.
  int again = OpenFileDescriptor(W(dir / "out"), FileWrite::kAppend);
  ASSERT_GE(again, 0);
  EXPECT_TRUE(WriteToDescriptor(again, "tail", 4));
  EXPECT_TRUE(CloseDescriptor(again));
  EXPECT_EQ(orvtest::ReadFile(dir / "out"), bytes + "tail");
  again = OpenFileDescriptor(W(dir / "out"), FileWrite::kTruncate);
  ASSERT_GE(again, 0);
  EXPECT_TRUE(CloseDescriptor(again));
  EXPECT_EQ(fs::file_size(dir / "out"), 0u);
  EXPECT_EQ(OpenFileDescriptor(W(dir / "out"), FileWrite::kCreateNew), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

  // Errors.
  EXPECT_EQ(OpenFileDescriptor(W(dir / "no" / "out"), FileWrite::kTruncate), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(OpenFileDescriptor(L"", FileWrite::kTruncate), -1);
  EXPECT_EQ(errno, ENOENT);
  const int readOnly = ::open((dir / "out").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(readOnly, 0);
  EXPECT_FALSE(WriteToDescriptor(readOnly, "x", 1));
  EXPECT_EQ(errno, EBADF);
  ::close(readOnly);
  EXPECT_FALSE(CloseDescriptor(readOnly));
  EXPECT_EQ(errno, EBADF);
  // A full device.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full >= 0) {
    EXPECT_FALSE(WriteToDescriptor(full, bytes.data(), 10));
    EXPECT_EQ(errno, ENOSPC);
    ::close(full);
  }
}

// A close interrupted by a signal has closed the descriptor and kept what was written: success,
// so that no caller deletes a whole file for it.
TEST(FileIO, AnInterruptedCloseIsASuccess) {
  const fs::path dir = orvtest::MakeTempDir("eintr");
  const int fd = OpenFileDescriptor(W(dir / "out"), FileWrite::kTruncate, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(WriteToDescriptor(fd, "whole", 5));
  g_interruptedClose = fd;
  EXPECT_TRUE(CloseDescriptor(fd));
  EXPECT_EQ(g_interruptedClose, -1);  // the close was interrupted
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(orvtest::ReadFile(dir / "out"), "whole");
}

TEST(FileIO, SizeOfAnOpenStream) {
  const fs::path dir = orvtest::MakeTempDir("fsize");
  Put(dir / "f", std::string(5000, 'a'));
  std::FILE* file = OpenFileStream(W(dir / "f"), "rb+");
  ASSERT_NE(file, nullptr);
  std::uint64_t size = 0;
  EXPECT_TRUE(GetOpenFileSize(file, size));
  EXPECT_EQ(size, 5000u);
  // Written data counts once it left the stream's buffer.
  std::fseek(file, 0, SEEK_END);
  std::fputs("more", file);
  std::fflush(file);
  EXPECT_TRUE(GetOpenFileSize(file, size));
  EXPECT_EQ(size, 5004u);
  std::fclose(file);
  size = 3;
  EXPECT_FALSE(GetOpenFileSize(nullptr, size));
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(size, 3u);
}
