/*
 * Records a mouse drag as a list of points and shows it with an inverting pen, so drawing a
 * segment a second time takes it off again. Positions are clamped before they reach the base
 * tracker; the OnBegin, OnMove and EraseFeedback overrides start, extend and undo the stroke.
 */
#include "viewer/model/widgets/FreeHandStroke.h"

#include <algorithm>

CFreeHandStroke::CFreeHandStroke(CWnd* pWnd, const CFreeHandLine& line, const RECT& clip, BOOL bLeftButton)
    : CCaptureTracker(pWnd, CaptureLost::Accept),
      m_nThickness(line.GetLineThickness()),
      m_color(line.GetLineColor()),
      m_clip(clip),
      m_bLeft(bLeftButton) {}

BOOL CFreeHandStroke::Begin(CPoint start) {
  if (CWnd::GetCapture()) return FALSE;
  return CCaptureTracker::Begin(Clamp(start)) ? TRUE : FALSE;
}

bool CFreeHandStroke::ButtonDown(bool bLeft) {
  if (GetState() != State::Tracking || bLeft == (m_bLeft != FALSE)) return false;
  return OtherButtonDown();
}

bool CFreeHandStroke::ButtonUp(bool bLeft, CPoint point) {
  if (bLeft != (m_bLeft != FALSE)) return false;
  return CCaptureTracker::ButtonUp(Clamp(point));
}

CPoint CFreeHandStroke::Clamp(CPoint point) const {
  // An empty clip passes the point through, since std::clamp needs a low bound not above the high
  // one. With left 0 and right 100, x = 100 becomes 99.
  if (m_clip.right <= m_clip.left || m_clip.bottom <= m_clip.top) return point;
  return CPoint(std::clamp<LONG>(point.x, m_clip.left, m_clip.right - 1),
                std::clamp<LONG>(point.y, m_clip.top, m_clip.bottom - 1));
}

void CFreeHandStroke::DrawSegment(std::size_t i) {
  CClientDC dc(Window());
  dc.SetROP2(R2_NOTXORPEN);
  dc.SetPen(PS_SOLID, m_nThickness, m_color);
  dc.MoveTo(m_points[i - 1].x, m_points[i - 1].y);
  dc.LineTo(m_points[i].x, m_points[i].y);
}

void CFreeHandStroke::OnBegin(CPoint start) {
  m_points.assign(1, start);
  m_drawn = 0;
}

void CFreeHandStroke::OnMove(CPoint point) {
  if (m_points.empty() || point == m_points.back()) return;
  m_points.push_back(point);
  DrawSegment(m_points.size() - 1);
  m_drawn = m_points.size() - 1;
}

void CFreeHandStroke::EraseFeedback() {
  for (std::size_t i = 1; i <= m_drawn && i < m_points.size(); ++i) DrawSegment(i);
  m_drawn = 0;
  // Points are dropped last, because the loop above needs them.
  if (GetState() == State::Cancelled) m_points.clear();
}
