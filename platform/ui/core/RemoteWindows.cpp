/*
 * Finds windows that other programs publish as sockets in a folder, and exchanges one message and
 * one answer with such a window. A handle and its file name stand for each other: SocketPath
 * writes the name and HandleFromName reads it back. SendRemoteMessage checks the socket file,
 * connects, checks the peer's user, sends the frame and reads four bytes, with one deadline across
 * its waits.
 */
#include "platform/ui/core/RemoteWindows.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/sync/NamedMutex.h"

namespace plat::ui {
namespace {

constexpr std::uint64_t kFirstRemoteHandle = 1ull << 32;

std::string SocketPath(HWND hWnd) {
  char name[32];
  std::snprintf(name, sizeof name, "/%016llx.sock",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(hWnd)));
  const std::string folder = RemoteWindowFolder();
  return folder.empty() ? folder : folder + name;
}

// A handle from a file name of 16 lower-case hex digits and ".sock".
std::optional<std::uint64_t> HandleFromName(const std::string& name) {
  // 16 digits and the 5 characters of ".sock" make 21. Upper-case digits are refused below,
  // because SocketPath writes lower case and would not find such a file again.
  if (name.size() != 21 || name.compare(16, 5, ".sock") != 0) return std::nullopt;
  std::uint64_t value = 0;
  for (int i = 0; i < 16; ++i) {
    const char c = name[i];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  if (value < kFirstRemoteHandle) return std::nullopt;
  return value;
}

// Uses lstat, so a symbolic link is judged as a link and refused even when it leads to a socket.
bool IsUsersSocket(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::getuid();
}

// Appends the lowest byte first, whatever the machine's byte order: 300 (0x12C) becomes 2C 01 00
// 00.
void PutU32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

// Owns one descriptor and closes it on each early return of SendRemoteMessage. Copying is deleted
// because two owners would close the same number twice.
class CFd {
 public:
  explicit CFd(int fd) : m_fd(fd) {}
  ~CFd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  CFd(const CFd&) = delete;
  CFd& operator=(const CFd&) = delete;
  int get() const { return m_fd; }

 private:
  int m_fd;
};

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative time-out as waiting without end.
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd entry{fd, events, 0};
    const int n = ::poll(&entry, 1, RemainingMs(deadline));
    // A hang-up or an error counts as ready too, so that the caller's next socket call reports it
    // instead of the wait running to the deadline.
    if (n > 0) return (entry.revents & (events | POLLHUP | POLLERR)) != 0;
    if (n == 0) return false;
    // A signal only interrupts the wait; the loop polls again with the time that is left.
    if (errno != EINTR) return false;
  }
}

}  // namespace

std::string RemoteWindowFolder() {
  const std::string runtime = NamedMutex::RuntimeFolder();
  if (runtime.empty()) return {};
  const std::string folder = runtime + "/windows";
  // A folder that is already there goes on to the chmod, which sets its mode to 0700 as well.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return folder;
  ::chmod(folder.c_str(), 0700);
  return folder;
}

bool IsRemoteWindow(HWND hWnd) {
  if (reinterpret_cast<std::uintptr_t>(hWnd) < kFirstRemoteHandle) return false;
  return IsUsersSocket(SocketPath(hWnd));
}

std::vector<HWND> EnumRemoteWindows() {
  std::vector<std::pair<std::string, HWND>> found;
  std::error_code error;
  const std::string folder = RemoteWindowFolder();
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    const auto handle = HandleFromName(name);
    if (handle && IsUsersSocket(folder + "/" + name))
      found.emplace_back(name, reinterpret_cast<HWND>(static_cast<std::uintptr_t>(*handle)));
  }
  // The names have a fixed width, so their text order is also the numeric order of the handles.
  std::sort(found.begin(), found.end());
  std::vector<HWND> windows;
  for (const auto& f : found) windows.push_back(f.second);
  return windows;
}

std::optional<std::int32_t> SendRemoteMessage(HWND hWnd, const RemoteMessage& message, unsigned timeoutMs) {
  if (!IsRemoteWindow(hWnd)) return std::nullopt;
  const std::string path = SocketPath(hWnd);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its terminating zero, which the copy below includes.
  if (path.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  CFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (socket.get() < 0) return std::nullopt;
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS && errno != EAGAIN) return std::nullopt;
    if (!WaitFor(socket.get(), POLLOUT, deadline)) return std::nullopt;
    // After a connect in progress, POLLOUT tells only that the attempt has ended; SO_ERROR tells
    // whether it succeeded.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return std::nullopt;
  }
  // IsRemoteWindow looked at the owner of the file; this asks the kernel for the user at the other
  // end, before a byte of the message is sent.
  ucred peer{};
  socklen_t peerLength = sizeof peer;
  if (::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) != 0 || peer.uid != ::getuid())
    return std::nullopt;

  // The fixed fields take 28 bytes, so the name "WM_COPYDATA" (11) with 8 payload bytes gives a
  // frame of 47.
  std::string frame = "ORVW";
  PutU32(frame, 1);
  PutU32(frame, static_cast<std::uint32_t>(message.name.size()));
  frame += message.name;
  PutU32(frame, message.number);
  PutU32(frame, message.wParam);
  PutU32(frame, message.lParam);
  PutU32(frame, static_cast<std::uint32_t>(message.bytes.size()));
  frame += message.bytes;
  std::size_t sent = 0;
  while (sent < frame.size()) {
    // The call may take only part of the frame, so sent marks where to go on. MSG_NOSIGNAL turns a
    // closed peer into an error return; otherwise SIGPIPE could end the process.
    const ssize_t n = ::send(socket.get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!WaitFor(socket.get(), POLLOUT, deadline)) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  unsigned char answer[4];
  std::size_t got = 0;
  while (got < sizeof answer) {
    const ssize_t n = ::recv(socket.get(), answer + got, sizeof answer - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!WaitFor(socket.get(), POLLIN, deadline)) return std::nullopt;
    } else {
      // Also reached when recv returns 0: the peer closed before the four bytes were complete, and
      // a partial answer is dropped.
      return std::nullopt;
    }
  }
  // The bytes FE FF FF FF make 0xFFFFFFFE, which is returned as -2.
  const std::uint32_t value = static_cast<std::uint32_t>(answer[0]) | static_cast<std::uint32_t>(answer[1]) << 8 |
                              static_cast<std::uint32_t>(answer[2]) << 16 | static_cast<std::uint32_t>(answer[3]) << 24;
  return static_cast<std::int32_t>(value);
}

}  // namespace plat::ui
