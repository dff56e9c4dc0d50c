#include "platform/fs/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error/WinError.h"
#include "platform/fs/FileSystem.h"

namespace plat {

namespace {

// Sets errno and the last error to err; false.
bool Fail(int err) {
  SetLastErrorFromErrno(err);
  errno = err;
  return false;
}

// Closes the descriptor; the first failure (err) wins over the close's own.
bool CloseAfter(int fd, int err) {
  const bool closed = ::close(fd) == 0 || errno == EINTR;  // EINTR: closed all the same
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

}  // namespace

bool ReadWholeFile(std::wstring_view path, std::string& bytes, std::size_t maxBytes) {
  bytes.clear();
  const int fd = OpenNative(path, O_RDONLY, 0);
  if (fd < 0) return Fail(errno);
  struct stat st {};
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
    if (static_cast<std::size_t>(n) > maxBytes - bytes.size()) return CloseAfter(fd, EFBIG);
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);  // read-only: nothing is lost when closing fails
  return true;
}

bool WriteAllToFile(std::wstring_view path, std::string_view bytes, FileWrite mode, unsigned permissions) {
  const int flags = O_WRONLY | O_CREAT | (mode == FileWrite::kAppend ? O_APPEND : O_TRUNC);
  const int fd = OpenNative(path, flags, permissions);
  if (fd < 0) return Fail(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return CloseAfter(fd, errno);
    }
    if (n == 0) return CloseAfter(fd, EIO);  // no progress: never loop forever
    done += static_cast<std::size_t>(n);
  }
  return CloseAfter(fd, 0);
}

std::FILE* OpenFileStream(std::wstring_view path, const char* mode) {
  if (path.empty() || !mode) {
    Fail(path.empty() ? ENOENT : EINVAL);
    return nullptr;
  }
  std::FILE* file = std::fopen(ToNativePath(path).c_str(), mode);
  if (!file) {
    Fail(errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(::fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(file);
    Fail(EISDIR);
    return nullptr;
  }
  return file;
}

}  // namespace plat
