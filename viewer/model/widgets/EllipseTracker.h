// CEllipseTracker: the rectangle tracker of the image windows (rubber band, moved ellipse outline,
// nerve-canal drag), as a capture state machine on the window's events instead of a message loop.
// Track / TrackRubberBand / TrackHandle start it (FALSE when some window holds the capture, or when
// Track's point hits no handle) and take the capture; the window then forwards its mouse moves,
// button presses and releases, key presses, wheel turns and capture changes while IsTracking. The
// tracking button is the left one (button flag 1) or the right one (0): its release accepts at its
// point, a press of the other button or Escape cancels and restores the rectangle, losing the capture
// accepts the rectangle as it stands. GetState tells how it ended; GetTrueRect is the normalised
// result. A tracking that never moved keeps the rectangle it started with. However it ends, feedback
// still shown is drawn again, so the backing image is left as it was.
//   Handles: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left, 4 top, 5 right, 6 bottom, 7 left
//   (squares of the handle size about the points), 8 the body. The body (8) stays centred on the
//   cursor at its size unless the image window answers WMU_ADJUST_TRACKER (wParam = the rectangle,
//   lParam = the event's point) with non-zero; a wheel turn asks WMU_ADJUST_TRACKER_BY_MOUSE_WHEEL
//   (wParam = the wheel's wParam, lParam = the rectangle).
//   Feedback (into the window's backing image; every drawing is undone by drawing it again): mode 0
//   draws nothing, mode 1 a dotted black ellipse with R2_NOTXORPEN, mode 2 the inverted drag frame.
//   Tooltip mode 512: after each move the window gets WMU_UPDATE_TOOLTIP_TEXT (wParam = the tracker)
//   and sets the text with SetTooltipText; the tip shows at the rectangle's bottom-right corner for
//   the body, else 20 pixels right of and below the cursor (screen coordinates).
// UI thread only.
#pragma once
#include <string>

#include "platform/ui/widgets/Wnd.h"

class CEllipseTracker {
 public:
  enum class State { Idle, Tracking, Accepted, Cancelled };
  enum { hatchedBorder = 4 };  // style bit of the tracker's hatched border
  static constexpr int kTooltipFollows = 512;

  CEllipseTracker(int nMode, CWnd* pImageWnd, int nTooltipKind);
  virtual ~CEllipseTracker();
  CEllipseTracker(const CEllipseTracker&) = delete;
  CEllipseTracker& operator=(const CEllipseTracker&) = delete;

  virtual void DrawTrackerRect(const RECT* pRect, CWnd* pClipWnd, CDC* pDC, CWnd* pWnd);
  virtual void AdjustRect(int, RECT*) {}
  virtual void OnChangedRect(const CRect&) {}
  int HitTestHandles(CPoint point) const;  // -1 when no handle is hit
  void GetTrueRect(RECT* pRect) const;

  BOOL Track(CWnd* pWnd, CPoint point, BOOL bAllowInvert = FALSE, CWnd* pClipWnd = nullptr, BOOL bButton = TRUE,
             int nHandle = -1);
  BOOL TrackRubberBand(CWnd* pWnd, CPoint point, BOOL bAllowInvert = TRUE, BOOL bButton = TRUE);
  BOOL TrackHandle(int nHandle, CWnd* pWnd, CPoint point, CWnd* pClipWnd);

  // The window's forwards; each answers true when the tracker used the event.
  bool MouseMove(CPoint point);
  bool ButtonDown(bool bLeft);
  bool ButtonUp(bool bLeft, CPoint point);
  bool KeyDown(UINT nChar);
  bool MouseWheel(WPARAM wParam, CPoint screenPoint);
  bool CaptureChanged();

  State GetState() const { return m_state; }
  bool IsTracking() const { return m_state == State::Tracking; }
  void SetTooltipText(const std::wstring& text) { m_strTooltip = text; }
  const std::wstring& GetTooltipText() const { return m_strTooltip; }
  bool IsTooltipActive() const { return m_bTooltipActive; }
  CPoint GetTooltipPos() const { return m_tooltipPos; }  // screen
  int GetTooltipKind() const { return m_nTooltipKind; }

  // The rectangle tracker's members.
  UINT m_nStyle = 0;
  CRect m_rect;
  CSize m_sizeMin;
  int m_nHandleSize = 4;
  BOOL m_bAllowInvert = FALSE;
  CRect m_rectLast;
  CSize m_sizeLast;
  BOOL m_bErase = FALSE;
  BOOL m_bFinalErase = FALSE;
  // Added.
  BOOL m_bButton = TRUE;
  int m_nMode;
  CWnd* m_pImageWnd;
  int m_nTooltipMode = 0;

 private:
  void FindModifiers(int nHandle, CPoint point);
  void OnPoint(CPoint point, bool bEnd);
  void Draw(const CRect& rect);
  void Finish(State state);
  void ShowTooltip(CPoint point);

  int m_nTooltipKind;
  State m_state = State::Idle;
  int m_nHandle = -1;
  CWnd* m_pWnd = nullptr;
  CWnd* m_pClipWnd = nullptr;
  CRect m_rectSave;
  int m_nWidth = 0, m_nHeight = 0;
  bool m_bMoved = false;
  bool m_bShown = false;  // feedback on screen
  LONG* m_pX[2] = {nullptr, nullptr};  // coordinates the handle moves
  LONG* m_pY[2] = {nullptr, nullptr};
  LONG m_xOffset[2] = {0, 0};
  LONG m_yOffset[2] = {0, 0};
  std::wstring m_strTooltip;
  bool m_bTooltipActive = false;
  CPoint m_tooltipPos;
};
