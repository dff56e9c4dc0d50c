// Windows of other programs: a published socket answered by a thread of the test, as another
// program of the user's would answer it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/ui/core/RemoteWindows.h"

namespace {

HWND Handle(std::uint64_t value) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value)); }

// The file name is the handle as 16 hex digits with leading zeros; with slash, suffix and end mark
// that takes 23 of the 32 bytes.
std::string PathOf(std::uint64_t handle) {
  char name[32];
  std::snprintf(name, sizeof name, "/%016llx.sock", static_cast<unsigned long long>(handle));
  return plat::ui::RemoteWindowFolder() + name;
}

// One published window answering every call from its thread: it records the last frame and
// answers `answer`, or never when `silent`.
class CPublishedWindow {
 public:
  // The socket listens before the constructor returns, so a test can send at once. A file left at
  // the path is removed first, since bind fails on an existing one.
  CPublishedWindow(std::uint64_t handle, std::int32_t answer, bool silent = false)
      : m_path(PathOf(handle)), m_answer(answer), m_bSilent(silent) {
    ::unlink(m_path.c_str());
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(m_fd, 4), 0);
    m_thread = std::thread([this] { Serve(); });
  }
  ~CPublishedWindow() {
    ::shutdown(m_fd, SHUT_RDWR);
    ::close(m_fd);
    // The shutdown above makes the blocked accept fail, which ends Serve; a silent window may have
    // to finish its sleep first, so this can take up to 600 ms.
    m_thread.join();
    ::unlink(m_path.c_str());
  }
  // Written by the server thread before it answers, so a test reads it after SendRemoteMessage has
  // returned an answer.
  std::string frame;

 private:
  void Serve() {
    for (;;) {
      const int client = ::accept(m_fd, nullptr, nullptr);
      if (client < 0) return;
      std::string got;
      char buffer[4096];
      // The frame's end: its byte count is the last field before the bytes.
      for (;;) {
        // A stream may deliver the frame in pieces, so reading goes on until the counts inside it
        // are satisfied or the sender closes.
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
        if (Complete(got)) break;
      }
      frame = got;
      // The silence outlasts the 550 ms limit of the test below, so a sender that waited for the
      // close would be caught.
      if (m_bSilent) {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
      } else {
        // Sent low byte first from an unsigned copy: -7 goes out as F9 FF FF FF.
        const auto value = static_cast<std::uint32_t>(m_answer);
        const unsigned char answer[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                         static_cast<unsigned char>(value >> 16),
                                         static_cast<unsigned char>(value >> 24)};
        ::send(client, answer, 4, MSG_NOSIGNAL);
      }
      ::close(client);
    }
  }
  static std::uint32_t U32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    // The low byte comes first, so the loop runs from the last byte down; the cast keeps bytes
    // above 7F from being sign-extended.
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
  }
  // A frame is 12 bytes ending in the name length, the name, 16 bytes ending in the data length,
  // then the data. An 11-letter name and 3 data bytes make 12 + 11 + 16 + 3 = 42 bytes. The size
  // is checked before each length is read, because U32 does not check it.
  static bool Complete(const std::string& s) {
    if (s.size() < 12) return false;
    const std::size_t afterName = 12 + U32(s, 8);
    if (s.size() < afterName + 16) return false;
    return s.size() >= afterName + 16 + U32(s, afterName + 12);
  }

  std::string m_path;
  std::int32_t m_answer;
  bool m_bSilent;
  int m_fd = -1;
  std::thread m_thread;
};

std::string U32Text(std::uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
  return out;
}

TEST(RemoteWindows, PublishedWindowsAreFoundAndAnswer) {
  // The process id in the upper half keeps apart the handles of test processes that run side by
  // side.
  const std::uint64_t first = (static_cast<std::uint64_t>(::getpid()) << 32) | 1;
  CPublishedWindow window(first, -7), other(first + 1, 1);
  // Neither a file of another form nor a plain file named like a window counts.
  std::ofstream(plat::ui::RemoteWindowFolder() + "/notes.txt") << "x";
  const std::uint64_t plain = first + 2;
  std::ofstream(PathOf(plain)) << "x";
  struct stat info {};
  ASSERT_EQ(::stat(plat::ui::RemoteWindowFolder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  const std::vector<HWND> windows = plat::ui::EnumRemoteWindows();
  EXPECT_EQ(windows, (std::vector<HWND>{Handle(first), Handle(first + 1)}));
  EXPECT_TRUE(plat::ui::IsRemoteWindow(Handle(first)));
  EXPECT_FALSE(plat::ui::IsRemoteWindow(Handle(plain)));
  EXPECT_FALSE(plat::ui::IsRemoteWindow(Handle(first + 3)));  // not published
  EXPECT_FALSE(plat::ui::IsRemoteWindow(Handle(5)));          // a handle of this process's kind

  plat::ui::RemoteMessage message;
  message.name = "WM_COPYDATA";
  message.number = 0x4A;
  message.wParam = 0x12345678;
  message.lParam = 1;
  // The explicit length keeps the zero byte, which shows that the data is counted and not ended by
  // a zero.
  message.bytes = std::string("a\0b", 3);
  EXPECT_EQ(plat::ui::SendRemoteMessage(Handle(first), message, 2000), -7);
  EXPECT_EQ(window.frame, "ORVW" + U32Text(1) + U32Text(11) + "WM_COPYDATA" + U32Text(0x4A) + U32Text(0x12345678) +
                              U32Text(1) + U32Text(3) + std::string("a\0b", 3));
  EXPECT_EQ(plat::ui::SendRemoteMessage(Handle(first + 1), message, 2000), 1);
  EXPECT_EQ(plat::ui::SendRemoteMessage(Handle(plain), message, 2000), std::nullopt);
  ::unlink(PathOf(plain).c_str());
}

TEST(RemoteWindows, SilentOrGoneWindowsGiveNoAnswer) {
  const std::uint64_t handle = (static_cast<std::uint64_t>(::getpid()) << 32) | 9;
  plat::ui::RemoteMessage message;
  message.name = "WMU_PING";
  {
    CPublishedWindow silent(handle, 1, true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(plat::ui::SendRemoteMessage(Handle(handle), message, 200), std::nullopt);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(150));
    EXPECT_LT(waited, std::chrono::milliseconds(550));  // gave up before the window closed
  }
  EXPECT_EQ(plat::ui::SendRemoteMessage(Handle(handle), message, 200), std::nullopt);
  EXPECT_FALSE(plat::ui::IsRemoteWindow(Handle(handle)));
}

}  // namespace
