// Whole-file reads and writes, positioned reads, locked read-modify-write, flushes to disk and
// stdio opens for paths in wide text (either separator, UTF-8 on disk). Every descriptor is opened close-on-exec; reads and writes continue after partial
// transfers and interrupted calls. Failures return false (null) with errno and the thread's last
// error (ErrorFromErrno) set, so callers report them as the Windows calls would.
//
//   std::string bytes;
//   if (!plat::ReadWholeFile(path, bytes)) return ReportError(errno);
//   plat::WriteAllToFile(logPath, line, plat::FileWrite::kAppend);
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace plat {

// How WriteAllToFile opens an existing file: kTruncate empties it first; kAppend writes after its
// end (each call's bytes go to the end at the time of each write, whoever else appends);
// kCreateNew refuses it (EEXIST), so only the caller that created the file writes it.
enum class FileWrite { kTruncate, kAppend, kCreateNew };

// Replaces bytes with the whole content of the file. False when the file cannot be opened or read
// (a folder: EISDIR) or holds more than maxBytes (EFBIG); bytes then holds nothing useful.
bool ReadWholeFile(std::wstring_view path, std::string& bytes, std::size_t maxBytes = std::string::npos);

// Writes every byte to the file, creating it with the permissions (less the process's umask) when
// it is missing; empty bytes still create or truncate it. False when the file cannot be opened,
// written or closed; after a failed write it may hold a part of the bytes.
bool WriteAllToFile(std::wstring_view path, std::string_view bytes, FileWrite mode, unsigned permissions = 0666);

// A descriptor of the file opened for reading and writing as the mode says (created with the
// permissions less the umask when missing), close-on-exec; -1 with errno and the last error set.
int OpenFileDescriptor(std::wstring_view path, FileWrite mode, unsigned permissions = 0666);
// Writes every byte at the descriptor's position, continuing after partial writes and interrupted
// calls. False on an error, and with EIO when a write makes no progress.
bool WriteToDescriptor(int fd, const void* data, std::size_t n);
// Closes the descriptor; false (errno and the last error set) when the close reports an error,
// written data may then be lost. An interrupted close (EINTR) has closed it: true. The descriptor
// is gone either way.
bool CloseDescriptor(int fd);

// Reads exactly n bytes at the byte offset of an open descriptor without moving its position
// (safe beside other readers of the same descriptor). False on an error, and at the file's end
// (errno ENODATA, last error ERROR_HANDLE_EOF) when fewer than n bytes are there.
bool ReadFileAt(int fd, std::uint64_t offset, void* data, std::size_t n);
// The same on the descriptor of an open stream: the stream's buffer and position stay untouched.
bool ReadFileAt(std::FILE* file, std::uint64_t offset, void* data, std::size_t n);

// The size in bytes of the file open on the stream; false (errno set) when it cannot be told.
bool GetOpenFileSize(std::FILE* file, std::uint64_t& size);

// The file's data and size on disk (fdatasync) before it returns. False when it cannot be opened
// or flushed.
bool FlushFileToDisk(std::wstring_view path);

// Flushes the file to disk, then renames it onto the target, replacing an existing file. False,
// with nothing moved, when either step fails.
bool MoveFileReplacing(std::wstring_view from, std::wstring_view to);

// A file opened for reading and writing under an exclusive advisory lock (flock) that another
// locker of the same file, in this or another process, fails to take at once (EWOULDBLOCK); the
// lock lasts until the object is destroyed, so a read, a change and the write back are one step
// for every locker. kExisting needs the file; kCreate makes a missing one (permissions less the
// umask). Not thread-safe itself.
//
//   plat::LockedFile file(path, plat::LockedFile::kCreate);
//   std::string bytes;
//   if (!file.IsOpen() || !file.ReadAll(bytes)) return ReportError(file.Error());
//   Change(bytes);
//   if (!file.ReplaceContent(bytes) || !file.FlushToDisk()) return ReportError(file.Error());
class LockedFile {
 public:
  enum OpenMode { kExisting, kCreate };
  LockedFile(std::wstring_view path, OpenMode mode, unsigned permissions = 0666);
  ~LockedFile();
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  bool IsOpen() const { return m_fd >= 0; }
  // errno of the last failure (open, lock, read, write), 0 when none.
  int Error() const { return m_error; }
  // Replaces bytes with the whole content, read from the start.
  bool ReadAll(std::string& bytes);
  // Writes bytes from the start and cuts the file to their length.
  bool ReplaceContent(std::string_view bytes);
  // The written data on disk before it returns.
  bool FlushToDisk();

 private:
  bool Failed(int err);
  int m_fd = -1;
  int m_error = 0;
};

// std::fopen with a stdio mode, close-on-exec; null for a folder (EISDIR), which Linux opens for
// reading but Windows never opens as a file.
std::FILE* OpenFileStream(std::wstring_view path, const char* mode);

}  // namespace plat
