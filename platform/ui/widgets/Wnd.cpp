/*
 * Makes a QWidget behave as a message-driven window: WndEvents turns Qt events into calls of
 * CWnd's handlers, and CWnd's methods act on the widget it holds. Drawing goes into a backing
 * image that is redrawn when marked stale and otherwise just copied to the widget, so what a
 * client DC draws lasts until the next redraw. The capture and the clip rectangle are shared by
 * all windows through file-level variables. Create starts a window's life; DestroyWindow and the
 * end of the widget itself both lead to WidgetGone, which does the clean-up once per creation.
 */
#include "platform/ui/widgets/Wnd.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <string>
#include <typeinfo>

#include "platform/ui/widgets/Cursor.h"
#include "platform/ui/widgets/WndWidget.h"

namespace {

// The dynamic property in which Create leaves the CWnd's address and FromWidget finds it again.
const char* const kWndProperty = "orvella.cwnd";

// One window at most holds the capture. WidgetGone and the destructor clear it, so that it does
// not outlive its window.
CWnd* g_pCapture = nullptr;

// Left button with Shift gives MK_LBUTTON | MK_SHIFT. In a release, Qt's buttons no longer include
// the one let go, so its flag is absent.
UINT FlagsOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  UINT flags = 0;
  if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
  if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
  return flags;
}

CPoint ClientPoint(const QMouseEvent& e) {
  const QPoint p = e.position().toPoint();
  return CPoint(p.x(), p.y());
}

// The pointer itself moves freely; only the points handed to handlers are clamped. The rectangle
// is in screen coordinates and counts only while g_bClip is set.
bool g_bClip = false;
CRect g_clip;

// The client point clamped into the clip rectangle while the window holds the capture.
CPoint ClippedPoint(CWnd& wnd, const QMouseEvent& e) {
  CPoint pt = ClientPoint(e);
  // The empty test also protects std::clamp, whose lower bound must not exceed the upper one.
  if (!g_bClip || CWnd::GetCapture() != &wnd || g_clip.IsRectEmpty()) return pt;
  wnd.ClientToScreen(&pt);
  // Right and bottom are exclusive: with left 100 and right 200, an x of 250 becomes 199.
  pt.x = std::clamp<LONG>(pt.x, g_clip.left, g_clip.right - 1);
  pt.y = std::clamp<LONG>(pt.y, g_clip.top, g_clip.bottom - 1);
  wnd.ScreenToClient(&pt);
  return pt;
}

}  // namespace

namespace plat::ui {

// Answers 0 for a key without an entry, and the key handlers are then not called.
UINT VirtualKeyOf(int qtKey) {
  if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
    return static_cast<UINT>(qtKey);  // Qt's codes are the ASCII ones
  // Both code ranges are consecutive, so the offset carries over: F5 is VK_F1 + 4.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return VK_F1 + static_cast<UINT>(qtKey - Qt::Key_F1);
  switch (qtKey) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    // Qt has one code for the main and the keypad key, so both plus keys answer VK_ADD, and both
    // minus keys VK_SUBTRACT.
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return VK_SUBTRACT;
    default: return 0;
  }
}

void WndEvents::Paint(CWnd& wnd, QWidget& widget) {
  // Covers the first paint, when there is no image yet, and an image whose size no longer fits.
  if (wnd.m_backing.size() != widget.size()) {
    wnd.m_backing = QImage(widget.size(), QImage::Format_RGB32);
    wnd.m_backing.fill(Qt::white);
    wnd.m_bNeedsPaint = true;
  }
  if (wnd.m_bNeedsPaint) {
    // Cleared before the handlers run, so an Invalidate made inside OnPaint is not lost.
    wnd.m_bNeedsPaint = false;
    CDC dc(&wnd.m_backing);
    wnd.OnEraseBkgnd(&dc);
    wnd.OnPaint();
  }
  QPainter painter(&widget);
  painter.drawImage(0, 0, wnd.m_backing);
}

void WndEvents::Resize(CWnd& wnd, const QSize& size) {
  // The old picture is dropped with its image, hence the redraw mark. It is replaced before
  // OnSize, so a handler that draws there already has the new size.
  wnd.m_backing = QImage(size, QImage::Format_RGB32);
  wnd.m_backing.fill(Qt::white);
  wnd.m_bNeedsPaint = true;
  UINT type = SIZE_RESTORED;
  if (wnd.m_pWidget && wnd.m_pWidget->isMaximized()) type = SIZE_MAXIMIZED;
  // Tested last, so a window that is both maximised and minimised reports SIZE_MINIMIZED.
  if (wnd.m_pWidget && wnd.m_pWidget->isMinimized()) type = SIZE_MINIMIZED;
  wnd.OnSize(type, size.width(), size.height());
}

void WndEvents::WindowPosChanged(CWnd& wnd, UINT flags) {
  QWidget* pWidget = wnd.m_pWidget;
  if (!pWidget) return;
  const QRect now = pWidget->geometry();
  WINDOWPOS pos{wnd.GetSafeHwnd(), now.x(), now.y(), now.width(), now.height(), flags};
  wnd.OnWindowPosChanged(&pos);
  // Read again because the handler may have destroyed the window.
  pWidget = wnd.m_pWidget;
  const QRect wanted(pos.x, pos.y, pos.cx, pos.cy);
  // The handler may edit pos to ask for another place. A cx changed from 300 to 200 is applied
  // here, while an untouched pos causes no further geometry change.
  if (pWidget && wanted != pWidget->geometry()) pWidget->setGeometry(wanted);
}

void WndEvents::MousePress(CWnd& wnd, QMouseEvent& e) {
  const CMouseMessageScope scope(wnd.m_pWidget);
  const UINT flags = FlagsOf(e.buttons(), e.modifiers());
  // The cursor is not held in the clip rectangle here: a press outside it, where a held cursor
  // could not be, ends the clip, so that it clamps no drag of another window.
  const QPoint global = e.globalPosition().toPoint();
  if (g_bClip && !g_clip.PtInRect(CPoint(global.x(), global.y()))) g_bClip = false;
  // Presses report the true point; moves and the left and right releases are clamped while this
  // window has the capture.
  switch (e.button()) {
    case Qt::LeftButton: wnd.OnLButtonDown(flags, ClientPoint(e)); break;
    case Qt::RightButton: wnd.OnRButtonDown(flags, ClientPoint(e)); break;
    case Qt::MiddleButton: wnd.OnMButtonDown(flags, ClientPoint(e)); break;
    default: break;
  }
}

void WndEvents::MouseRelease(CWnd& wnd, QMouseEvent& e) {
  const CMouseMessageScope scope(wnd.m_pWidget);
  const UINT flags = FlagsOf(e.buttons(), e.modifiers());
  switch (e.button()) {
    case Qt::LeftButton: wnd.OnLButtonUp(flags, ClippedPoint(wnd, e)); break;
    case Qt::RightButton: {
      // OnRButtonUp may destroy the window. The QPointer then turns null and the context menu call
      // is skipped.
      QPointer<QWidget> alive = wnd.m_pWidget;
      wnd.OnRButtonUp(flags, ClippedPoint(wnd, e));
      if (alive) {
        const QPoint g = e.globalPosition().toPoint();
        wnd.OnContextMenu(&wnd, CPoint(g.x(), g.y()));
      }
      break;
    }
    case Qt::MiddleButton: wnd.OnMButtonUp(flags, ClientPoint(e)); break;
    default: break;
  }
}

void WndEvents::MouseDoubleClick(CWnd& wnd, QMouseEvent& e) {
  const CMouseMessageScope scope(wnd.m_pWidget);
  const UINT flags = FlagsOf(e.buttons(), e.modifiers());
  // A double click replaces the second press, so OnLButtonDown is not called for it. Buttons
  // without a double-click handler fall through to an ordinary press.
  if (e.button() == Qt::LeftButton)
    wnd.OnLButtonDblClk(flags, ClientPoint(e));
  else if (e.button() == Qt::RightButton)
    wnd.OnRButtonDblClk(flags, ClientPoint(e));
  else
    MousePress(wnd, e);
}

void WndEvents::MouseMove(CWnd& wnd, QMouseEvent& e) {
  const CMouseMessageScope scope(wnd.m_pWidget);
  // Each move restarts a running hover timer, so it fires only after the pointer has rested for
  // the full interval. A timer that has fired stays stopped.
  if (wnd.m_pHoverTimer && wnd.m_pHoverTimer->isActive()) wnd.m_pHoverTimer->start();
  wnd.OnMouseMove(FlagsOf(e.buttons(), e.modifiers()), ClippedPoint(wnd, e));
}

void WndEvents::Wheel(CWnd& wnd, QWheelEvent& e) {
  const CMouseMessageScope scope(wnd.m_pWidget);
  const QPoint g = e.globalPosition().toPoint();
  const UINT flags = FlagsOf(e.buttons(), e.modifiers());
  // Qt counts in eighths of a degree, 120 for a usual wheel notch, which is also the Windows unit.
  const auto delta = static_cast<short>(e.angleDelta().y());
  QPointer<QWidget> pWidget = wnd.m_pWidget;
  if (wnd.OnMouseWheel(flags, delta, CPoint(g.x(), g.y()))) return;
  // A wheel the window leaves unhandled goes on to its parent windows, as the default window
  // procedure does (up to the top-level window).
  for (QPointer<QWidget> p = pWidget ? pWidget->parentWidget() : nullptr; p; p = p->parentWidget()) {
    // Asked before the handler runs, since the handler may destroy p; the QPointer test below
    // covers that case.
    const bool bTop = p->isWindow();
    if (CWnd* pParent = CWnd::FromWidget(p); pParent && pParent->OnMouseWheel(flags, delta, CPoint(g.x(), g.y())))
      return;
    if (bTop || !p) return;
  }
}

void WndEvents::Leave(CWnd& wnd) {
  if (wnd.m_pHoverTimer) wnd.m_pHoverTimer->stop();
  wnd.OnMouseLeave();
}

void WndEvents::KeyPress(CWnd& wnd, QKeyEvent& e) {
  // Bit 14 of the flags: the key was down before (auto-repeat).
  const UINT flags = e.isAutoRepeat() ? 0x4000 : 0;
  if (const UINT vk = VirtualKeyOf(e.key())) wnd.OnKeyDown(vk, 1, flags);
  // One key press can yield several characters. Control characters are dropped except Enter,
  // Backspace, Tab and Esc: 0x01 is held back, 0x0D goes through.
  for (const QChar c : e.text())
    if (c.unicode() >= 0x20 || c == u'\r' || c == u'\b' || c == u'\t' || c == u'\x1b') wnd.OnChar(c.unicode(), 1, flags);
}

void WndEvents::KeyRelease(CWnd& wnd, QKeyEvent& e) {
  // Qt sends a release for each auto-repeat, whereas Windows reports only the real one.
  if (e.isAutoRepeat()) return;
  // Bits 14 and 15 of the flags: the key was down and is now being released.
  if (const UINT vk = VirtualKeyOf(e.key())) wnd.OnKeyUp(vk, 1, 0xC000);
}

void WndEvents::FocusIn(CWnd& wnd) { wnd.OnSetFocus(nullptr); }
void WndEvents::FocusOut(CWnd& wnd) { wnd.OnKillFocus(nullptr); }

bool WndEvents::Close(CWnd& wnd) {
  wnd.OnClose();
  return true;
}

void WndEvents::Gone(CWnd& wnd) { wnd.WidgetGone(); }

std::string WndEvents::HandlerName(const CWnd* pWnd, int iEventType) {
  // typeid on the object gives its dynamic class, so the name is the subclass's.
  const char* pszClass = pWnd ? typeid(*pWnd).name() : "a window that is gone";
  return std::string(pszClass) + ": Qt event " + std::to_string(iEventType);
}

}  // namespace plat::ui

CWnd::CWnd() = default;

CWnd::~CWnd() {
  // The subclass part is already gone at this point, so virtual calls made from here reach no
  // override of it. A subclass that needs its own clean-up must destroy the window earlier.
  DestroyWindow();
  if (g_pCapture == this) g_pCapture = nullptr;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // This is where the WM_CLOSE posted by CWinApp::OnAppExit arrives.
  if (message == WM_CLOSE) {
    OnClose();
    return 0;
  }
  return CCmdTarget::WindowProc(message, wParam, lParam);
}

// The factory Create uses; a control such as CTreeCtrl overrides it to supply its own kind of
// widget.
QWidget* CWnd::CreateWidget(QWidget* pParent) { return new plat::ui::CWndWidget<QWidget>(this, pParent); }

BOOL CWnd::Create(CWnd* pParentWnd, const RECT& rect, UINT nID, bool bVisible) {
  // One widget at a time. After DestroyWindow the object can be created again, which is why the
  // two flags are reset.
  if (m_pWidget) return FALSE;
  m_bDestroyed = false;
  m_bNeedsPaint = true;
  QWidget* pWidget = CreateWidget(pParentWnd ? pParentWnd->GetWidget() : nullptr);
  m_pWidget = pWidget;
  m_nID = nID;
  // Set before OnCreate, so that children made there can find this window as their parent.
  pWidget->setProperty(kWndProperty, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
  pWidget->setContextMenuPolicy(Qt::PreventContextMenu);  // OnContextMenu follows the button's release
  pWidget->setMouseTracking(true);                      // moves arrive without a button, as on Windows
  pWidget->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  // An answer of -1 refuses the creation: the window is destroyed before it was ever shown.
  if (OnCreate() == -1) {
    DestroyWindow();
    return FALSE;
  }
  if (bVisible) pWidget->show();
  return TRUE;
}

void CWnd::WidgetGone() {
  // Reached through both DestroyWindow and WndEvents::Gone; the flag lets OnDestroy run once per
  // creation.
  if (m_bDestroyed) return;
  m_bDestroyed = true;
  // Runs while m_pWidget is still set, so the handler can still use the window.
  OnDestroy();
  for (auto& [id, pTimer] : m_timers) pTimer->stop();
  m_timers.clear();  // the timers are the widget's children
  if (m_pHoverTimer) m_pHoverTimer->stop();
  m_pHoverTimer = nullptr;
  if (g_pCapture == this) g_pCapture = nullptr;
  m_pWidget = nullptr;
}

BOOL CWnd::DestroyWindow() {
  QWidget* pWidget = m_pWidget;
  if (!pWidget) return FALSE;
  if (pWidget->mouseGrabber() == pWidget) pWidget->releaseMouse();
  // Before the delete, so that the timers are stopped and forgotten while they still exist.
  WidgetGone();
  delete pWidget;
  return TRUE;
}

CWnd* CWnd::FromWidget(const QWidget* pWidget) {
  if (!pWidget) return nullptr;
  const QVariant v = pWidget->property(kWndProperty);
  return v.isValid() ? reinterpret_cast<CWnd*>(v.value<quintptr>()) : nullptr;
}

CWnd* CWnd::GetParent() const {
  // Looks at the direct parent only, and answers null if that widget carries no CWnd.
  return m_pWidget ? FromWidget(m_pWidget->parentWidget()) : nullptr;
}

CWnd* CWnd::GetDlgItem(UINT nID) const {
  if (!m_pWidget) return nullptr;
  // findChildren searches all levels, so a grandchild with the id is found too.
  for (QWidget* pChild : m_pWidget->findChildren<QWidget*>())
    if (CWnd* pWnd = FromWidget(pChild); pWnd && pWnd->m_nID == nID) return pWnd;
  return nullptr;
}

// The answer is whether the window was visible before, not whether the call worked.
BOOL CWnd::ShowWindow(int nCmdShow) {
  if (!m_pWidget) return FALSE;
  const BOOL wasVisible = m_pWidget->isVisible();
  switch (nCmdShow) {
    case SW_HIDE: m_pWidget->hide(); break;
    case SW_SHOWMAXIMIZED: m_pWidget->showMaximized(); break;
    case SW_SHOWMINIMIZED: m_pWidget->showMinimized(); break;
    case SW_RESTORE:
    case SW_SHOWNORMAL: m_pWidget->showNormal(); break;
    default: m_pWidget->show(); break;
  }
  return wasVisible;
}

BOOL CWnd::IsWindowVisible() const { return m_pWidget && m_pWidget->isVisible(); }

BOOL CWnd::EnableWindow(BOOL bEnable) {
  if (!m_pWidget) return FALSE;
  // As on Windows, the answer tells whether the window was disabled before the call.
  const BOOL wasDisabled = !m_pWidget->isEnabled();
  m_pWidget->setEnabled(bEnable != FALSE);
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return m_pWidget && m_pWidget->isEnabled(); }

CWnd* CWnd::SetFocus() {
  CWnd* pOld = GetFocus();
  if (m_pWidget) {
    // Raises the policy to at least ClickFocus and never lowers it: NoFocus (0) becomes ClickFocus
    // (2), StrongFocus (11) stays.
    m_pWidget->setFocusPolicy(std::max(m_pWidget->focusPolicy(), Qt::ClickFocus));
    m_pWidget->setFocus(Qt::OtherFocusReason);
  }
  return pOld;
}

CWnd* CWnd::GetFocus() { return FromWidget(QApplication::focusWidget()); }

void CWnd::SetWindowText(const std::wstring& text) {
  if (m_pWidget) m_pWidget->setWindowTitle(QString::fromStdWString(text));
}

std::wstring CWnd::GetWindowText() const {
  return m_pWidget ? m_pWidget->windowTitle().toStdWString() : std::wstring();
}

void CWnd::MoveWindow(const RECT& rect, BOOL bRepaint) {
  if (!m_pWidget) return;
  m_pWidget->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  // A hidden widget hears of its new place only when shown: the window is told now.
  if (m_pWidget && !m_pWidget->isVisible()) plat::ui::WndEvents::WindowPosChanged(*this, 0);
  if (bRepaint) Invalidate();
}

void CWnd::GetClientRect(RECT* pRect) const {
  const QSize s = m_pWidget ? m_pWidget->size() : QSize();
  *pRect = RECT{0, 0, s.width(), s.height()};
}

void CWnd::GetWindowRect(RECT* pRect) const {
  if (!m_pWidget) {
    *pRect = RECT{};
    return;
  }
  const QPoint tl = m_pWidget->mapToGlobal(QPoint(0, 0));
  *pRect = RECT{tl.x(), tl.y(), tl.x() + m_pWidget->width(), tl.y() + m_pWidget->height()};
}

void CWnd::ClientToScreen(POINT* pPoint) const {
  if (!m_pWidget) return;
  const QPoint p = m_pWidget->mapToGlobal(QPoint(pPoint->x, pPoint->y));
  *pPoint = POINT{p.x(), p.y()};
}

void CWnd::ScreenToClient(POINT* pPoint) const {
  if (!m_pWidget) return;
  const QPoint p = m_pWidget->mapFromGlobal(QPoint(pPoint->x, pPoint->y));
  *pPoint = POINT{p.x(), p.y()};
}

void CWnd::Invalidate(BOOL) {
  m_bNeedsPaint = true;
  // update only queues a paint, so several calls in a row end in one redraw.
  if (m_pWidget) m_pWidget->update();
}

void CWnd::UpdateWindow() {
  // Paints at once instead of waiting for the event loop, but only when something is stale.
  if (m_pWidget && m_bNeedsPaint) m_pWidget->repaint();
}

CWnd* CWnd::SetCapture() {
  CWnd* pOld = g_pCapture;
  if (!m_pWidget) return pOld;
  if (pOld && pOld != this) {
    if (pOld->m_pWidget) pOld->m_pWidget->releaseMouse();
    // Cleared before the old holder is told, so a ReleaseCapture from its handler finds nothing to
    // release and does not disturb the change-over.
    g_pCapture = nullptr;
    pOld->OnCaptureChanged(this);
  }
  g_pCapture = this;
  m_pWidget->grabMouse();
  return pOld;
}

CWnd* CWnd::GetCapture() { return g_pCapture; }

BOOL CWnd::ClipCursor(const RECT* pRect) {
  // Null ends the clip. The rectangle is copied, so the caller's need not outlive the call.
  g_bClip = pRect != nullptr;
  if (pRect) g_clip = CRect(*pRect);
  return TRUE;
}

BOOL CWnd::GetClipCursor(RECT* pRect) {
  if (!g_bClip) return FALSE;
  if (pRect) *pRect = g_clip;
  return TRUE;
}

BOOL CWnd::ReleaseCapture() {
  // The clip ends with the capture, and also when no window holds one.
  g_bClip = false;
  CWnd* pOld = g_pCapture;
  if (!pOld) return TRUE;
  // Cleared before OnCaptureChanged, so a handler that calls ReleaseCapture again returns at once
  // instead of recursing.
  g_pCapture = nullptr;
  if (pOld->m_pWidget) pOld->m_pWidget->releaseMouse();
  pOld->OnCaptureChanged(nullptr);
  return TRUE;
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse) {
  if (nIDEvent == 0 || !m_pWidget) return 0;
  // A new id gets a null entry here and its timer below; a known id keeps its timer, which start
  // then restarts with the new interval.
  QTimer*& pTimer = m_timers[nIDEvent];
  if (!pTimer) {
    pTimer = new QTimer(m_pWidget);
    QObject::connect(pTimer, &QTimer::timeout, m_pWidget, [this, nIDEvent] {
      plat::ui::RunHandlerGuarded([&] { OnTimer(nIDEvent); },
                                  [&] { return std::string(typeid(*this).name()) + ": OnTimer"; });
    });
  }
  // QTimer takes an int, so larger values are cut: 0xFFFFFFFF becomes 0x7FFFFFFF milliseconds.
  pTimer->start(static_cast<int>(std::min<UINT>(nElapse, 0x7FFFFFFF)));
  return nIDEvent;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
  const auto it = m_timers.find(nIDEvent);
  if (it == m_timers.end()) return FALSE;
  delete it->second;
  m_timers.erase(it);
  return TRUE;
}

// The caller owns the DC and must give it back through ReleaseDC, which deletes it.
CDC* CWnd::GetDC() { return new CClientDC(this); }

int CWnd::ReleaseDC(CDC* pDC) {
  // The cast relies on the DC coming from GetDC; no other kind of CDC may be passed.
  delete static_cast<CClientDC*>(pDC);
  return 1;
}

BOOL CWnd::OnEraseBkgnd(CDC* pDC) {
  RECT r;
  GetClientRect(&r);
  pDC->FillSolidRect(r, RGB(255, 255, 255));
  return TRUE;
}

void CWnd::OnSize(UINT, int, int) {}
void CWnd::OnLButtonDown(UINT, CPoint) {}
void CWnd::OnLButtonUp(UINT, CPoint) {}
void CWnd::OnLButtonDblClk(UINT, CPoint) {}
void CWnd::OnRButtonDown(UINT, CPoint) {}
void CWnd::OnRButtonUp(UINT, CPoint) {}
void CWnd::OnMButtonDown(UINT, CPoint) {}
void CWnd::OnMButtonUp(UINT, CPoint) {}
void CWnd::OnMouseMove(UINT, CPoint) {}
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return FALSE; }
void CWnd::OnKeyDown(UINT, UINT, UINT) {}
void CWnd::OnKeyUp(UINT, UINT, UINT) {}
void CWnd::OnChar(UINT, UINT, UINT) {}
void CWnd::OnTimer(UINT_PTR) {}

// A window without its own handler sees the second right press as a plain press. The left button
// has no such fallback.
void CWnd::OnRButtonDblClk(UINT nFlags, CPoint point) { OnRButtonDown(nFlags, point); }

BOOL CWnd::TrackMouseHover(UINT nHoverTimeMs) {
  if (!m_pWidget) return FALSE;
  if (!m_pHoverTimer) {
    m_pHoverTimer = new QTimer(m_pWidget);
    // One OnMouseHover per call: the caller must call again to wait for another.
    m_pHoverTimer->setSingleShot(true);
    QObject::connect(m_pHoverTimer, &QTimer::timeout, m_pWidget, [this] {
      // The point and the flags are read when the timer fires, not when it was started.
      const QPoint local = m_pWidget->mapFromGlobal(QCursor::pos());
      const UINT flags = FlagsOf(QApplication::mouseButtons(), QApplication::keyboardModifiers());
      plat::ui::RunHandlerGuarded([&] { OnMouseHover(flags, CPoint(local.x(), local.y())); },
                                  [&] { return std::string(typeid(*this).name()) + ": OnMouseHover"; });
    });
  }
  m_pHoverTimer->start(static_cast<int>(nHoverTimeMs));
  return TRUE;
}
void CWnd::OnSetFocus(CWnd*) {}
void CWnd::OnKillFocus(CWnd*) {}
void CWnd::OnCaptureChanged(CWnd*) {}
void CWnd::OnContextMenu(CWnd*, CPoint) {}
// An override that does not call DestroyWindow keeps the window open.
void CWnd::OnClose() { DestroyWindow(); }

CClientDC::CClientDC(CWnd* pWnd) : CDC(&pWnd->BackingImage()), m_pWnd(pWnd) {}

CClientDC::~CClientDC() {
  // Only copies the image to the widget. The stale mark is left alone, because a redraw through
  // OnPaint would erase what was just drawn.
  if (QWidget* pWidget = m_pWnd->GetWidget()) pWidget->update();
}

// Needs no update of its own, since WndEvents::Paint copies the image once OnPaint has returned.
CPaintDC::CPaintDC(CWnd* pWnd) : CDC(&pWnd->BackingImage()) {}
