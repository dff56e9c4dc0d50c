// CWnd: a window over a QWidget, with the handlers of the Windows messages called from the matching
// Qt events (client coordinates, MK_* flags, virtual-key codes).
// - The CWnd owns its widget: Create makes it (CreateWidget chooses the Qt class), DestroyWindow or
//   the destructor deletes it. When Qt deletes the widget first (its parent went), the CWnd sees
//   it: OnDestroy runs once and GetWidget() becomes null.
// - Drawing: every window has a backing image (RGB32, the client size). A paint event runs
//   OnEraseBkgnd and OnPaint only when the window was invalidated (Invalidate, a new size, first
//   show), then shows the image; GetDC/CClientDC draw into the image between paints and show it
//   without running OnPaint, so XOR feedback stays exact.
// - Capture: SetCapture grabs the mouse; the window that had it gets OnCaptureChanged. ClipCursor
//   clamps the captured window's mouse points into a screen rectangle until the capture ends or a
//   press falls outside the rectangle (the cursor itself is not held). Timers:
//   SetTimer(id, ms) is one QTimer per id (a second call restarts it), OnTimer(id) on expiry.
// - The right button's release is followed by OnContextMenu with screen coordinates, as on Windows.
// - A wheel turn that OnMouseWheel leaves unhandled (FALSE) goes on to the parent window.
// Everything runs on the user-interface thread.
#pragma once
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/core/CmdTarget.h"
#include "platform/ui/core/WinGeometry.h"
#include "platform/ui/gdi/DC.h"

class QTimer;

using UINT_PTR = std::uintptr_t;

constexpr UINT MK_LBUTTON = 0x0001;
constexpr UINT MK_RBUTTON = 0x0002;
constexpr UINT MK_SHIFT = 0x0004;
constexpr UINT MK_CONTROL = 0x0008;
constexpr UINT MK_MBUTTON = 0x0010;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_RESTORE = 9;

constexpr UINT SIZE_RESTORED = 0;
constexpr UINT SIZE_MINIMIZED = 1;
constexpr UINT SIZE_MAXIMIZED = 2;

constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_INSERT = 0x2D;
constexpr UINT VK_DELETE = 0x2E;
constexpr UINT VK_ADD = 0x6B;
constexpr UINT VK_SUBTRACT = 0x6D;
constexpr UINT VK_F1 = 0x70;

namespace plat::ui {
class WndEvents;
// The virtual-key code of a Qt key (letters and digits as their upper-case ASCII); 0 when none.
UINT VirtualKeyOf(int qtKey);
}  // namespace plat::ui

// A close request sent or posted to a window: OnClose runs.
constexpr UINT WM_CLOSE = 0x0010;

// What OnWindowPosChanged is told: the window's place (relative to its parent; for a top-level
// window to the screen or the window that holds it) and size after the change, and what changed.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
struct WINDOWPOS {
  HWND hwnd = nullptr;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
};

class CWnd : public CCmdTarget {
 public:
  CWnd();
  ~CWnd() override;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Makes the widget as a child of the parent (a top-level window without one) at the rectangle,
  // with the control id; runs OnCreate (-1 destroys it again and answers FALSE). FALSE when the
  // window exists already.
  BOOL Create(CWnd* pParentWnd, const RECT& rect, UINT nID = 0, bool bVisible = true);
  BOOL DestroyWindow();

  QWidget* GetWidget() const { return m_pWidget; }
  static CWnd* FromWidget(const QWidget* pWidget);  // the CWnd of one of our widgets, else null
  CWnd* GetParent() const;
  UINT GetDlgCtrlID() const { return m_nID; }
  CWnd* GetDlgItem(UINT nID) const;  // a direct or deeper child window with the id; null if none

  BOOL ShowWindow(int nCmdShow);  // TRUE when the window was visible before
  BOOL IsWindowVisible() const;
  // TRUE when the window was disabled before. Controls that keep parts usable while disabled
  // override both.
  virtual BOOL EnableWindow(BOOL bEnable = TRUE);
  virtual BOOL IsWindowEnabled() const;
  CWnd* SetFocus();
  static CWnd* GetFocus();
  // The title of a top-level window; the text of a control (controls override both).
  virtual void SetWindowText(const std::wstring& text);
  virtual std::wstring GetWindowText() const;
  // Also tells a hidden window (OnWindowPosChanged), whose widget hears of it only when shown.
  void MoveWindow(const RECT& rect, BOOL bRepaint = TRUE);
  void GetClientRect(RECT* pRect) const;
  void GetWindowRect(RECT* pRect) const;  // screen coordinates
  void ClientToScreen(POINT* pPoint) const;
  void ScreenToClient(POINT* pPoint) const;
  void Invalidate(BOOL bErase = TRUE);
  void UpdateWindow();  // paints now when invalidated

  CWnd* SetCapture();  // the window that had the capture
  static CWnd* GetCapture();
  static BOOL ReleaseCapture();
  // Cursor clipping as clamping: while a window holds the capture, the points of its mouse events
  // are clamped into the rectangle (screen coordinates, right and bottom excluded). Null clears it;
  // releasing the capture clears it too.
  static BOOL ClipCursor(const RECT* pRect);
  static BOOL GetClipCursor(RECT* pRect);  // FALSE when no clipping is set

  UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse);  // 0 for id 0
  BOOL KillTimer(UINT_PTR nIDEvent);

  CDC* GetDC();  // draws into the backing image; give it back with ReleaseDC
  int ReleaseDC(CDC* pDC);
  QImage& BackingImage() { return m_backing; }

  // Handlers, called from Qt events. Defaults do nothing (OnEraseBkgnd fills white, TRUE).
  virtual int OnCreate() { return 0; }
  virtual void OnDestroy() {}
  virtual void OnPaint() {}
  virtual BOOL OnEraseBkgnd(CDC* pDC);
  virtual void OnSize(UINT nType, int cx, int cy);
  virtual void OnLButtonDown(UINT nFlags, CPoint point);
  virtual void OnLButtonUp(UINT nFlags, CPoint point);
  virtual void OnLButtonDblClk(UINT nFlags, CPoint point);
  virtual void OnRButtonDown(UINT nFlags, CPoint point);
  virtual void OnRButtonUp(UINT nFlags, CPoint point);
  // The second press of a right double click; the default handles it as a press.
  virtual void OnMButtonDown(UINT nFlags, CPoint point);
  virtual void OnMButtonUp(UINT nFlags, CPoint point);
  virtual void OnMouseMove(UINT nFlags, CPoint point);
  virtual BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);  // pt in screen coordinates
  virtual void OnMouseLeave() {}
  // The right button's second press of a double click; the default handles it as a press.
  virtual void OnRButtonDblClk(UINT nFlags, CPoint point);
  // Hover (TrackMouseEvent with TME_HOVER): asks for one OnMouseHover when the mouse rests over the
  // window for the hover time; a move over the window restarts the wait, leaving it cancels it.
  BOOL TrackMouseHover(UINT nHoverTimeMs = kHoverTimeMs);
  virtual void OnMouseHover(UINT nFlags, CPoint point) { (void)nFlags, (void)point; }
  static constexpr UINT kHoverTimeMs = 400;  // the system's default hover time
  virtual void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  virtual void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
  virtual void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
  virtual void OnTimer(UINT_PTR nIDEvent);
  virtual void OnSetFocus(CWnd* pOldWnd);
  virtual void OnKillFocus(CWnd* pNewWnd);
  virtual void OnCaptureChanged(CWnd* pWnd);
  virtual void OnContextMenu(CWnd* pWnd, CPoint pos);
  // A close request (window close button); the default destroys the window.
  virtual void OnClose();
  // The window moved, changed its size, showed or hid. A handler may change the place and size:
  // the window then moves there (the default processing of the changed notification).
  virtual void OnWindowPosChanged(WINDOWPOS* lpwndpos) { (void)lpwndpos; }

 protected:
  // The Qt widget of the window; the default is a plain widget. Subclasses make main windows and
  // dialogs (see WndWidget.h).
  virtual QWidget* CreateWidget(QWidget* pParent);

 private:
  friend class plat::ui::WndEvents;
  void WidgetGone();

  QPointer<QWidget> m_pWidget;
  UINT m_nID = 0;
  QImage m_backing;
  bool m_bNeedsPaint = true;
  bool m_bDestroyed = false;
  std::map<UINT_PTR, QTimer*> m_timers;
  // Hover notification: the pending wait (single shot), null when none was asked for.
  QTimer* m_pHoverTimer = nullptr;
};

// Draws into the window's backing image; shows it when it ends.
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* pWnd);
  ~CClientDC();
  CClientDC(const CClientDC&) = delete;
  CClientDC& operator=(const CClientDC&) = delete;

 private:
  CWnd* m_pWnd;
};

// The DC of a paint handler: the backing image, shown when the paint event ends.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* pWnd);
};
