// Message targets. A CCmdTarget belongs to the thread that constructs it (normally the
// user-interface thread) and receives messages in WindowProc on that thread:
// - SendMessage calls WindowProc at once on the owning thread; from another thread it hands the call
//   to the owning thread's event loop and waits for the result (0 when the target goes first).
// - PostMessage queues the message for the owning thread's event loop and returns at once; safe from
//   any thread. Posted messages arrive in posting order.
// Each target has a handle (HWND) that stays unique for the process's life: the handle functions
// below return FALSE or 0 once the target is destroyed, and messages still queued for a destroyed
// target are dropped, never delivered. Handles of three kinds never meet: the targets' own from
// 2^29 up (below 2^32), windows of the X display below 2^29 (an X window id has its top three bits
// clear), windows published by other programs from 2^32 up (RemoteWindows.h).
#pragma once
#include <memory>

#include "platform/ui/core/RuntimeClass.h"
#include "platform/wintypes.h"

struct HWND__;
using HWND = HWND__*;

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_PARENTNOTIFY = 0x0210;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// Commands: OnCmdMsg(id, CN_COMMAND, nullptr) runs the command's handler;
// OnCmdMsg(id, CN_COMMAND, &bHandled) only says whether a handler exists (sets bHandled, runs
// nothing); OnCmdMsg(id, CN_UPDATE_COMMAND_UI, pCmdUI) runs the update rule. Each answers TRUE when
// handled. Classes route further (view, document, frame, application) by overriding it.
class CCmdTarget : public CObject {
 public:
  CCmdTarget();
  virtual ~CCmdTarget();
  CCmdTarget(const CCmdTarget&) = delete;
  CCmdTarget& operator=(const CCmdTarget&) = delete;

  HWND GetSafeHwnd() const;
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  // Messages are dispatched here; the default answers 0.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The default handles nothing.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra);

  struct Impl;

 private:
  std::unique_ptr<Impl> m_pImpl;
};

// Command notification codes of OnCmdMsg.
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;

class CCmdUI;
// FALSE when the handle names no living target.
BOOL PostMessageW(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// 0 when the handle names no living target, or it is destroyed before the message is handled.
LRESULT SendMessageW(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// TRUE for a living target, and for a window of the display that the installed check knows.
BOOL IsWindow(HWND hWnd);
// The check IsWindow asks about handles that name no target of this process: the user-interface
// layer installs one for the windows of the X display (another program's window named by its id);
// null removes it. It may be asked from any thread.
void SetDisplayWindowCheck(BOOL (*pfnIsDisplayWindow)(HWND));
// The living target of a handle; null when none. Only for the target's own thread.
CCmdTarget* TargetFromHandle(HWND hWnd);
