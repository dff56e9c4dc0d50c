/*
 * Drags or resizes one rectangle with the mouse while showing it as self-inverting feedback,
 * driven by events that a window passes in. The start calls meet in TrackHandle, which takes the
 * capture and has FindModifiers choose the coordinates to move. Moves and the release then go
 * through OnPoint, which updates m_rect and repaints through Draw and DrawTrackerRect. Finish
 * closes a tracking, whatever ended it. Erasing means inverting again exactly what was drawn last,
 * so m_rectLast, m_sizeLast, m_bErase, m_bFinalErase and m_bShown must stay in step with the
 * pixels on the surface.
 */
#include "viewer/model/widgets/EllipseTracker.h"

#include <QToolTip>
#include <algorithm>

#include "viewer/core/RegisteredMessages.h"

namespace {

// The boundary pixels of the ellipse of a normalised rectangle (right and bottom excluded): pixels
// whose centres lie inside with a 4-neighbour outside.
template <class Visit>
void TrackerEllipsePixels(const CRect& rect, Visit visit) {
  const double cx = (rect.left + rect.right) / 2.0, cy = (rect.top + rect.bottom) / 2.0;
  const double rx = rect.Width() / 2.0, ry = rect.Height() / 2.0;
  if (!(rx > 0) || !(ry > 0)) return;
  // Tests the pixel centre, hence the 0.5. For the rectangle 0,0,4,4 the centre is 2 and the
  // radius 2: pixel (0,0) gives 0.5625 + 0.5625 = 1.125 and is outside, (1,0) gives 0.0625 +
  // 0.5625 = 0.625 and is inside.
  auto inside = [&](LONG x, LONG y) {
    const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
  };
  // Visits a pixel at most once, which the inverting caller relies on: a second visit would cancel
  // the first.
  for (LONG y = rect.top; y < rect.bottom; ++y)
    for (LONG x = rect.left; x < rect.right; ++x)
      if (inside(x, y) && (!inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1)))
        visit(x, y);
}

// A dotted 1-pixel black pen with R2_NOTXORPEN inverts every other pixel of the outline.
void TrackerDottedEllipse(CDC* pDC, const CRect& rect) {
  TrackerEllipsePixels(rect, [pDC](LONG x, LONG y) {
    // The dot pattern hangs on absolute coordinates, not on the rectangle, so drawing the same
    // rectangle again hits the same pixels and restores them.
    if (((x + y) & 1) != 0) return;
    const COLORREF c = pDC->GetPixel(x, y);
    // With a black pen the operation is a plain complement, masked to the 24 colour bits: 0x102030
    // becomes 0xEFDFCF, and a second pass brings 0x102030 back.
    if (c != CDC::CLR_INVALID) pDC->SetPixel(x, y, plat::ui::ApplyRop2(R2_NOTXORPEN, 0, c) & 0xFFFFFFu);
  });
}

// The frame of a rectangle, size.cx wide at the sides and size.cy at top and bottom, inverted.
void TrackerInvertFrame(CDC* pDC, const CRect& r, const CSize& size) {
  if (r.IsRectEmpty() || (size.cx <= 0 && size.cy <= 0)) return;
  const LONG cx = std::min<LONG>(size.cx, r.Width()), cy = std::min<LONG>(size.cy, r.Height());
  pDC->InvertRect(RECT{r.left, r.top, r.right, r.top + cy});
  // The strips must not overlap, since a pixel inverted twice would show no frame. A rectangle one
  // pixel high is covered by its top strip, so the bottom and side strips are left out.
  if (r.bottom - cy > r.top + cy) pDC->InvertRect(RECT{r.left, r.bottom - cy, r.right, r.bottom});
  if (r.bottom - cy > r.top + cy) {
    pDC->InvertRect(RECT{r.left, r.top + cy, r.left + cx, r.bottom - cy});
    if (r.right - cx > r.left + cx) pDC->InvertRect(RECT{r.right - cx, r.top + cy, r.right, r.bottom - cy});
  }
}

CRect TrackerNormal(const RECT& r) {
  CRect n(r.left, r.top, r.right, r.bottom);
  n.NormalizeRect();
  return n;
}

// Packs y into the high and x into the low 16 bits. The cast through 16 unsigned bits keeps the
// sign of a negative x out of the y half: (-1, 2) becomes 0x0002FFFF.
LPARAM TrackerPointParam(CPoint p) {
  return static_cast<LPARAM>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(p.y)) << 16) |
                             static_cast<std::uint16_t>(p.x));
}

}  // namespace

CEllipseTracker::CEllipseTracker(int nMode, CWnd* pImageWnd, int nTooltipKind)
    : m_nMode(nMode), m_pImageWnd(pImageWnd), m_nTooltipKind(nTooltipKind) {}

// Gives back the capture and removes feedback if destroyed in mid-tracking, so the tracked window
// must still exist. Virtual calls made from here reach this class's own versions, not those of a
// derived class.
CEllipseTracker::~CEllipseTracker() {
  if (m_state == State::Tracking) Finish(State::Cancelled);
}

void CEllipseTracker::GetTrueRect(RECT* pRect) const {
  if (pRect) *pRect = TrackerNormal(m_rect);
}

int CEllipseTracker::HitTestHandles(CPoint point) const {
  const CRect r = TrackerNormal(m_rect);
  const LONG mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
  const CPoint centres[8] = {{r.left, r.top},  {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom},
                             {mx, r.top},      {r.right, my},    {mx, r.bottom},      {r.left, my}};
  // With handle size 4 the half is 2, so a handle centred at 10 covers 8 to 11. Corners are tested
  // before edges, and handles before the body, so the earlier one wins where they overlap.
  const int h = std::max(1, m_nHandleSize) / 2;
  for (int i = 0; i < 8; ++i) {
    const CRect handle(centres[i].x - h, centres[i].y - h, centres[i].x - h + m_nHandleSize,
                       centres[i].y - h + m_nHandleSize);
    if (handle.PtInRect(point)) return i;
  }
  return r.PtInRect(point) ? 8 : -1;
}

BOOL CEllipseTracker::Track(CWnd* pWnd, CPoint point, BOOL bAllowInvert, CWnd* pClipWnd, BOOL bButton, int nHandle) {
  m_bButton = bButton;
  if (nHandle < 0) nHandle = HitTestHandles(point);
  if (nHandle < 0) return FALSE;
  m_bAllowInvert = bAllowInvert;
  return TrackHandle(nHandle, pWnd, point, pClipWnd);
}

BOOL CEllipseTracker::TrackRubberBand(CWnd* pWnd, CPoint point, BOOL bAllowInvert, BOOL bButton) {
  m_bButton = bButton;
  m_bAllowInvert = bAllowInvert;
  // Starts with an empty rectangle and drags its bottom-right corner. Dragging up or left makes
  // width or height negative, which GetTrueRect puts right for the caller.
  m_rect = CRect(point.x, point.y, point.x, point.y);
  return TrackHandle(2, pWnd, point, nullptr);
}

// Points m_pX and m_pY at the members of m_rect that the handle moves; null means that coordinate
// stays. The offsets keep the grip under the cursor: left 10 pressed at 12 gives offset 2, so a
// move to 20 sets left to 18.
void CEllipseTracker::FindModifiers(int nHandle, CPoint point) {
  m_pX[0] = m_pX[1] = m_pY[0] = m_pY[1] = nullptr;
  switch (nHandle) {
    case 0: m_pX[0] = &m_rect.left; m_pY[0] = &m_rect.top; break;
    case 1: m_pX[0] = &m_rect.right; m_pY[0] = &m_rect.top; break;
    case 2: m_pX[0] = &m_rect.right; m_pY[0] = &m_rect.bottom; break;
    case 3: m_pX[0] = &m_rect.left; m_pY[0] = &m_rect.bottom; break;
    case 4: m_pY[0] = &m_rect.top; break;
    case 5: m_pX[0] = &m_rect.right; break;
    case 6: m_pY[0] = &m_rect.bottom; break;
    case 7: m_pX[0] = &m_rect.left; break;
    default:
      m_pX[0] = &m_rect.left;
      m_pX[1] = &m_rect.right;
      m_pY[0] = &m_rect.top;
      m_pY[1] = &m_rect.bottom;
      break;
  }
  for (int i = 0; i < 2; ++i) {
    m_xOffset[i] = m_pX[i] ? point.x - *m_pX[i] : 0;
    m_yOffset[i] = m_pY[i] ? point.y - *m_pY[i] : 0;
  }
}

BOOL CEllipseTracker::TrackHandle(int nHandle, CWnd* pWnd, CPoint point, CWnd* pClipWnd) {
  if (!pWnd || CWnd::GetCapture() || m_state == State::Tracking) return FALSE;
  m_pWnd = pWnd;
  m_pClipWnd = pClipWnd;
  m_nHandle = nHandle;
  m_nWidth = m_rect.Width();
  m_nHeight = m_rect.Height();
  m_state = State::Tracking;
  pWnd->SetCapture();
  // Pending painting is done now, before the first feedback is inverted onto the surface.
  pWnd->UpdateWindow();
  if (pClipWnd) pClipWnd->UpdateWindow();
  m_rectSave = m_rect;
  if (m_nTooltipMode) m_bTooltipActive = false;
  FindModifiers(nHandle, point);
  m_bMoved = false;
  m_bErase = m_bFinalErase = FALSE;
  Draw(m_rect);
  return TRUE;
}

void CEllipseTracker::Draw(const CRect& rect) {
  CWnd* pTarget = m_pClipWnd ? m_pClipWnd : m_pWnd;
  CClientDC dc(pTarget);
  DrawTrackerRect(&rect, m_pClipWnd, &dc, m_pWnd);
}

void CEllipseTracker::DrawTrackerRect(const RECT* pRect, CWnd* pClipWnd, CDC* pDC, CWnd* pWnd) {
  if (m_nMode == 0 || !pRect || !pDC) return;
  CRect rect = TrackerNormal(*pRect);
  if (pClipWnd && pWnd && pClipWnd != pWnd) {
    // The rectangle is in the tracked window's client coordinates, but drawing happens in the clip
    // window, so both corners go by way of the screen.
    POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    for (POINT& p : corners) {
      pWnd->ClientToScreen(&p);
      pClipWnd->ScreenToClient(&p);
    }
    rect = CRect(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
  }
  CSize size(0, 0);
  if (!m_bFinalErase) {
    if (m_nStyle & hatchedBorder) {
      // Handle size 4 gives a border of 3, so 10,10,20,20 is drawn as 7,7,23,23 with sides 3
      // thick.
      const int inflate = std::max(1, m_nHandleSize - 1);
      rect = CRect(rect.left - inflate, rect.top - inflate, rect.right + inflate, rect.bottom + inflate);
      size = CSize(inflate, inflate);
    } else {
      size = CSize(1, 1);
    }
  }
  // Three cases: a final erase only removes the last feedback, a normal draw removes it and draws
  // the new one, and an erase that isn't final paints nothing and just records the rectangle
  // below.
  if (m_bFinalErase || !m_bErase) {
    if (m_nMode == 1) {
      if (!m_rectLast.IsRectEmpty()) TrackerDottedEllipse(pDC, m_rectLast);
      if (!m_bFinalErase) TrackerDottedEllipse(pDC, rect);
    } else if (m_nMode == 2) {
      TrackerInvertFrame(pDC, m_rectLast, m_sizeLast);
      TrackerInvertFrame(pDC, rect, size);
    }
  }
  if (m_bFinalErase || !m_bErase) m_bShown = !m_bFinalErase;
  m_rectLast = rect;
  m_sizeLast = size;
}

void CEllipseTracker::ShowTooltip(CPoint point) {
  if (!m_bMoved || m_nTooltipMode != kTooltipFollows) return;
  // Sent before the tip is shown, so that the window can set the text during the call.
  m_pWnd->SendMessage(WMU_UPDATE_TOOLTIP_TEXT, reinterpret_cast<WPARAM>(this), 0);
  POINT at = m_nHandle == 8 ? POINT{m_rect.right, m_rect.bottom} : POINT{point.x + 20, point.y + 20};
  m_pWnd->ClientToScreen(&at);
  m_tooltipPos = at;
  m_bTooltipActive = true;
  QToolTip::showText(QPoint(at.x, at.y), QString::fromStdWString(m_strTooltip), m_pWnd->GetWidget());
}

void CEllipseTracker::OnPoint(CPoint point, bool bEnd) {
  const CRect old = m_rect;
  if (m_nHandle == 8) {
    // Centres the body on the cursor: width 40 at x 100 gives left 80. The image window is then
    // asked with the new left and top but the previous right and bottom; if it answers zero, the
    // size saved in m_nWidth and m_nHeight is applied.
    m_rect.left = point.x - (m_rect.right - m_rect.left) / 2;
    m_rect.top = point.y - (m_rect.bottom - m_rect.top) / 2;
    const bool adjusted = m_pImageWnd && m_pImageWnd->SendMessage(WMU_ADJUST_TRACKER, reinterpret_cast<WPARAM>(&m_rect),
                                                                  TrackerPointParam(point)) != 0;
    if (!adjusted) {
      m_rect.right = m_rect.left + m_nWidth;
      m_rect.bottom = m_rect.top + m_nHeight;
    }
  } else {
    for (int i = 0; i < 2; ++i) {
      if (m_pX[i]) *m_pX[i] = point.x - m_xOffset[i];
      if (m_pY[i]) *m_pY[i] = point.y - m_yOffset[i];
    }
  }
  // Runs before the comparison with the old rectangle, so a derived class that undoes the change
  // also prevents the redraw.
  AdjustRect(m_nHandle, &m_rect);
  m_bFinalErase = bEnd ? TRUE : FALSE;
  if (!(m_rect == old) || m_bFinalErase) {
    if (m_bMoved) {
      m_bErase = TRUE;
      Draw(old);
    }
    OnChangedRect(old);
    // Left unset on release, so a press and release without a move between them makes Finish put
    // the starting rectangle back.
    if (!bEnd) m_bMoved = true;
    if (m_bFinalErase) {
      Finish(State::Accepted);
      return;
    }
  }
  if (!(m_rect == old)) {
    m_bErase = FALSE;
    Draw(m_rect);
  }
  ShowTooltip(point);
}

bool CEllipseTracker::MouseMove(CPoint point) {
  if (m_state != State::Tracking) return false;
  OnPoint(point, false);
  return true;
}

bool CEllipseTracker::ButtonUp(bool bLeft, CPoint point) {
  if (m_state != State::Tracking || bLeft != (m_bButton != FALSE)) return false;
  OnPoint(point, true);
  return true;
}

bool CEllipseTracker::ButtonDown(bool bLeft) {
  if (m_state != State::Tracking || bLeft == (m_bButton != FALSE)) return false;
  KeyDown(VK_ESCAPE);
  return true;
}

bool CEllipseTracker::KeyDown(UINT nChar) {
  if (m_state != State::Tracking || nChar != VK_ESCAPE) return false;
  // Erases before m_rect is restored; without a move, Finish does the erasing because m_bShown is
  // still set.
  if (m_bMoved) {
    m_bErase = m_bFinalErase = TRUE;
    Draw(m_rect);
  }
  m_rect = m_rectSave;
  Finish(State::Cancelled);
  return true;
}

bool CEllipseTracker::MouseWheel(WPARAM wParam, CPoint screenPoint) {
  if (m_state != State::Tracking || !m_pImageWnd) return false;
  const CRect old = m_rect;
  if (m_pImageWnd->SendMessage(WMU_ADJUST_TRACKER_BY_MOUSE_WHEEL, wParam, reinterpret_cast<LPARAM>(&m_rect)) == 0 ||
      m_rect == old)
    return true;
  m_bErase = TRUE;
  Draw(old);
  m_bErase = FALSE;
  Draw(m_rect);
  // Later body moves use the saved size, and the grip offsets were measured on the old rectangle,
  // so both are taken afresh after the wheel changes it.
  m_nWidth = m_rect.Width();
  m_nHeight = m_rect.Height();
  POINT client = screenPoint;
  m_pWnd->ScreenToClient(&client);
  FindModifiers(m_nHandle, client);
  return true;
}

bool CEllipseTracker::CaptureChanged() {
  // While the window still holds the capture, the notification doesn't end the tracking.
  if (m_state != State::Tracking || CWnd::GetCapture() == m_pWnd) return false;
  Finish(State::Accepted);
  return true;
}

void CEllipseTracker::Finish(State state) {
  m_state = state;  // first: releasing the capture calls back into CaptureChanged
  if (CWnd::GetCapture() == m_pWnd) CWnd::ReleaseCapture();
  // Skipped when the feedback is already erased, since a second inversion would draw it again. In
  // mode 0 m_bShown is never set.
  if (m_bShown) {
    m_bFinalErase = TRUE;
    Draw(m_rect);
  }
  if (!m_bMoved) m_rect = m_rectSave;
  m_bErase = m_bFinalErase = FALSE;
  if (m_nTooltipMode) {
    m_bTooltipActive = false;
    QToolTip::hideText();
  }
}
