// Windows of other programs. A program publishes a window as a Unix-domain stream socket named
// "<handle as 16 hex digits>.sock" in the user's private runtime folder ("windows" under the
// lock folder, mode 0700). Remote handles are at least 2^32 (the publisher's process id in the high
// half), so they never meet this process's own handles.
//
// One call is one connection: the caller checks that the peer runs as the same user, sends
//   "ORVW", u32 version 1, u32 name length, name (UTF-8: the message's registered name, or
//   "WM_COPYDATA"), u32 message number in the caller, u32 wParam, u32 lParam, u32 byte count, bytes
// (all little-endian) and reads a 32-bit answer. A window that cannot be reached, is not the
// user's, or does not answer within the time-out reads as no window / no answer.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/core/CmdTarget.h"

namespace plat::ui {

// The folder of published windows (made 0700 when missing); empty without a runtime folder.
std::string RemoteWindowFolder();
// True when the handle is a remote handle whose socket is in the folder and is the user's.
bool IsRemoteWindow(HWND hWnd);
// The published windows, in file-name order.
std::vector<HWND> EnumRemoteWindows();

struct RemoteMessage {
  std::string name;
  UINT number = 0;
  std::uint32_t wParam = 0;
  std::uint32_t lParam = 0;
  std::string bytes;
};
// Sends the message and waits at most timeoutMs in all for the answer; nothing on any failure.
std::optional<std::int32_t> SendRemoteMessage(HWND hWnd, const RemoteMessage& message, unsigned timeoutMs);

}  // namespace plat::ui
