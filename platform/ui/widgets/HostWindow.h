// A window that holds one of this program's top-level windows as its child, as SetParent makes a
// window the child of another on Windows. The host is named by a handle: a window of this process
// (a CWnd's handle) or a window that another program shows on the same X display (its X window id,
// which IsWindow knows once KnowDisplayWindows ran).
// - Hold makes the window a child of the host (a child window has no caption); its geometry is then
//   relative to the host, and its own minimum size is lifted: the host decides its size. Release makes it a top-level window again; so does the host's end, before
//   the owner hears of it, so that the host never takes the window with it (an X window destroyed
//   by its program destroys its children: the held window gets a new native window).
// - The owner hears of the host's size changes and of the host's end on the user-interface thread,
//   as the window system reports them (the host's own events, no polling).
// User-interface thread only, except IsDisplayWindow.
#pragma once
#include <QSize>
#include <functional>
#include <memory>

#include "platform/ui/core/CmdTarget.h"

class QWidget;

namespace plat::ui {

// TRUE when the handle names a window of the X display that the program shows its windows on;
// FALSE on any other display (off-screen) and for this process's targets. Any thread.
BOOL IsDisplayWindow(HWND hWnd);
// Lets IsWindow know the display's windows (SetDisplayWindowCheck); the application does this once.
void KnowDisplayWindows();

class CHostWindow {
 public:
  // The host that the handle names for the window; null when the handle names no window, names the
  // window itself or a window inside it, or the window is not a top-level window.
  static std::unique_ptr<CHostWindow> Open(HWND hWnd, QWidget* pWindow);
  ~CHostWindow();  // releases the window
  CHostWindow(const CHostWindow&) = delete;
  CHostWindow& operator=(const CHostWindow&) = delete;

  HWND GetHandle() const;
  // The host's client size; empty once the host has gone.
  QSize GetSize() const;
  bool IsGone() const;
  void Hold();
  // A top-level window again at its place in the host, hidden when the host had gone.
  void Release();
  // Called after each change of the host's size.
  void SetOnResized(std::function<void()> onResized);
  // Called once when the host has gone, after the window was released.
  void SetOnGone(std::function<void()> onGone);

  struct Impl;

 private:
  explicit CHostWindow(std::unique_ptr<Impl> pImpl);
  std::unique_ptr<Impl> m_pImpl;
};

}  // namespace plat::ui
