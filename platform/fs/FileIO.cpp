/*
 * Reads, writes, locks, flushes and renames files through POSIX calls, and reports failures both
 * as errno and as the thread's last error. Descriptors come from OpenNative, which leaves only
 * errno behind; its callers then pass that to Fail, or to CloseAfter when a descriptor must be
 * released first. LockedFile uses the same helpers but also keeps the error code in the object. It
 * takes its lock in the constructor and holds it until the destructor closes the descriptor.
 */
#include "platform/fs/FileIO.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/error/WinError.h"
#include "platform/fs/FileSystem.h"

namespace plat {

namespace {

// Sets errno and the last error to err; false.
bool Fail(int err) {
  SetLastErrorFromErrno(err);
  // Assigned after the call above, so callers see err whatever that call does to errno.
  errno = err;
  return false;
}

// Closes the descriptor; the first failure (err) wins over the close's own.
bool CloseAfter(int fd, int err) {
  const bool closed = ::close(fd) == 0 || errno == EINTR;  // EINTR: closed all the same
  // err was copied from errno when the arguments were evaluated, before close could change it.
  if (err != 0) return Fail(err);
  return closed ? true : Fail(errno);
}

int OpenNative(std::wstring_view path, int flags, unsigned permissions) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  int fd;
  do {
    fd = ::open(ToNativePath(path).c_str(), flags | O_CLOEXEC, static_cast<mode_t>(permissions));
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Writes every byte, from the offset (pwrite) or, for a negative offset, at the descriptor's
// position; continues after partial writes and interrupted calls. 0, else the error number (EIO
// when a write makes no progress).
int WriteEvery(int fd, const char* p, std::size_t n, long long offset) {
  // After a short write the rest follows from where it stopped: with n = 10 and 6 bytes taken, the
  // next call passes p + 6 and 4 bytes, for pwrite at offset + 6.
  std::size_t done = 0;
  while (done < n) {
    const ssize_t written = offset < 0 ? ::write(fd, p + done, n - done)
                                       : ::pwrite(fd, p + done, n - done, static_cast<off_t>(offset + done));
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;  // no progress: never loop forever
    done += static_cast<std::size_t>(written);
  }
  return 0;
}

}  // namespace

bool ReadWholeFile(std::wstring_view path, std::string& bytes, std::size_t maxBytes) {
  bytes.clear();
  const int fd = OpenNative(path, O_RDONLY, 0);
  if (fd < 0) return Fail(errno);
  struct stat st {};
  // The reported size serves only to refuse early and to reserve memory. A file may grow meanwhile
  // or report 0 though it has content (as in /proc), so the loop below reads to the real end and
  // checks the limit again.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) return CloseAfter(fd, EFBIG);
    bytes.reserve(static_cast<std::size_t>(st.st_size));
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return CloseAfter(fd, errno);
    }
    if (n == 0) break;
    // Comparing with the room left cannot overflow, even when maxBytes is npos, and bytes.size()
    // never exceeds maxBytes. With a limit of 100 and 90 bytes held, a block of 11 gives EFBIG.
    if (static_cast<std::size_t>(n) > maxBytes - bytes.size()) return CloseAfter(fd, EFBIG);
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);  // read-only: nothing is lost when closing fails
  return true;
}

bool WriteAllToFile(std::wstring_view path, std::string_view bytes, FileWrite mode, unsigned permissions) {
  // O_EXCL together with O_CREAT makes the check and the creation one step, so of two callers
  // racing with kCreateNew only one gets the file.
  const int flags = O_WRONLY | O_CREAT |
                    (mode == FileWrite::kAppend ? O_APPEND : mode == FileWrite::kCreateNew ? O_EXCL : O_TRUNC);
  const int fd = OpenNative(path, flags, permissions);
  if (fd < 0) return Fail(errno);
  if (!WriteToDescriptor(fd, bytes.data(), bytes.size())) return CloseAfter(fd, errno);
  // The 0 lets an error from close itself count as a failure, since a late write error may first
  // show there.
  return CloseAfter(fd, 0);
}

int OpenFileDescriptor(std::wstring_view path, FileWrite mode, unsigned permissions) {
  // Opened for reading too, so the caller can read back through the same descriptor, which it owns
  // and must close.
  const int flags = O_RDWR | O_CREAT |
                    (mode == FileWrite::kAppend ? O_APPEND : mode == FileWrite::kCreateNew ? O_EXCL : O_TRUNC);
  const int fd = OpenNative(path, flags, permissions);
  if (fd < 0) Fail(errno);
  return fd;
}

bool WriteToDescriptor(int fd, const void* data, std::size_t n) {
  // The offset -1 selects plain write, which moves the descriptor's position and honours O_APPEND.
  const int err = WriteEvery(fd, static_cast<const char*>(data), n, -1);
  return err == 0 || Fail(err);
}

// EINTR from close: the descriptor is closed all the same (Linux), and nothing written is lost.
bool CloseDescriptor(int fd) { return ::close(fd) == 0 || errno == EINTR || Fail(errno); }

bool ReadFileAt(int fd, std::uint64_t offset, void* data, std::size_t n) {
  char* p = static_cast<char*>(data);
  while (n > 0) {
    // At most 1 GiB a call: larger counts are cut short by the kernel anyway.
    const ssize_t got = ::pread(fd, p, std::min<std::size_t>(n, std::size_t{1} << 30), static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    // The file ended early. What was read stays in data: 100 bytes asked at offset 950 of a
    // 1000-byte file fill 50, then pread gives 0.
    if (got == 0) {
      errno = ENODATA;
      SetLastError(static_cast<DWORD>(ERROR_HANDLE_EOF));
      return false;
    }
    p += got;
    offset += static_cast<std::uint64_t>(got);
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

bool ReadFileAt(std::FILE* file, std::uint64_t offset, void* data, std::size_t n) {
  if (!file) return Fail(EBADF);
  // Goes past the stdio buffer, so data written to the stream but not yet flushed is not seen.
  return ReadFileAt(::fileno(file), offset, data, n);
}

bool GetOpenFileSize(std::FILE* file, std::uint64_t& size) {
  if (!file) return Fail(EBADF);
  struct stat st {};
  if (::fstat(::fileno(file), &st) != 0) return Fail(errno);
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool FlushFileToDisk(std::wstring_view path) {
  // fdatasync works on a read-only descriptor and flushes the file's data whichever descriptor
  // wrote it.
  const int fd = OpenNative(path, O_RDONLY, 0);
  if (fd < 0) return Fail(errno);
  int err = 0;
  while (::fdatasync(fd) != 0) {
    if (errno == EINTR) continue;
    err = errno;
    break;
  }
  return CloseAfter(fd, err);
}

bool MoveFileReplacing(std::wstring_view from, std::wstring_view to) {
  // The flush must come before the rename; otherwise a crash could leave the target name on a file
  // whose data never reached the disk.
  if (!FlushFileToDisk(from)) return false;
  if (to.empty()) return Fail(ENOENT);
  // rename replaces the target in one step, but only within one file system; across two it fails
  // with EXDEV.
  if (std::rename(ToNativePath(from).c_str(), ToNativePath(to).c_str()) != 0) return Fail(errno);
  return true;
}

LockedFile::LockedFile(std::wstring_view path, OpenMode mode, unsigned permissions) {
  // O_TRUNC must not be added: the lock is not held yet, and it would wipe content that another
  // holder is working on.
  m_fd = OpenNative(path, O_RDWR | (mode == kCreate ? O_CREAT : 0), permissions);
  if (m_fd < 0) {
    Failed(errno);
    return;
  }
  int rc;
  do {
    rc = ::flock(m_fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    ::close(m_fd);
    // Makes IsOpen false and keeps the destructor from closing the descriptor a second time.
    m_fd = -1;
    Failed(err);
  }
}

LockedFile::~LockedFile() {
  if (m_fd >= 0) ::close(m_fd);  // gives the lock back too
}

bool LockedFile::Failed(int err) {
  // A later success does not reset m_error; it keeps the last failure.
  m_error = err;
  return Fail(err);
}

bool LockedFile::ReadAll(std::string& bytes) {
  bytes.clear();
  if (m_fd < 0) return Failed(EBADF);
  char buffer[65536];
  // Reads at its own offset and leaves the descriptor's position alone, so repeated calls each
  // start at byte 0.
  for (std::uint64_t offset = 0;;) {
    const ssize_t n = ::pread(m_fd, buffer, sizeof buffer, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failed(errno);
    }
    if (n == 0) return true;
    bytes.append(buffer, static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
}

bool LockedFile::ReplaceContent(std::string_view bytes) {
  if (m_fd < 0) return Failed(EBADF);
  if (const int err = WriteEvery(m_fd, bytes.data(), bytes.size(), 0); err != 0) return Failed(err);
  int rc;
  do {
    // Cuts off what is left of a longer old content: 3 bytes written over 10 leave 7 old ones
    // until this call. Empty bytes write nothing and just empty the file.
    rc = ::ftruncate(m_fd, static_cast<off_t>(bytes.size()));
  } while (rc != 0 && errno == EINTR);
  return rc == 0 || Failed(errno);
}

bool LockedFile::FlushToDisk() {
  if (m_fd < 0) return Failed(EBADF);
  while (::fdatasync(m_fd) != 0) {
    if (errno != EINTR) return Failed(errno);
  }
  return true;
}

std::FILE* OpenFileStream(std::wstring_view path, const char* mode) {
  if (path.empty() || !mode) {
    Fail(path.empty() ? ENOENT : EINVAL);
    return nullptr;
  }
  // "e": close-on-exec, so no program started meanwhile inherits the stream.
  const std::string_view given(mode);
  // The flag goes before the first comma, where glibc's options begin: "r,ccs=UTF-8" becomes
  // "re,ccs=UTF-8". Without a comma find gives npos, and min turns that into the full length.
  const std::size_t flagsEnd = std::min(given.find(','), given.size());
  const std::string modeCloexec = std::string(given.substr(0, flagsEnd)) + "e" + std::string(given.substr(flagsEnd));
  std::FILE* file = std::fopen(ToNativePath(path).c_str(), modeCloexec.c_str());
  if (!file) {
    Fail(errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(::fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(file);
    // Comes after fclose, which could change errno.
    Fail(EISDIR);
    return nullptr;
  }
  return file;
}

}  // namespace plat
