/*
 * Runs mouse drags that hold the capture, from Begin to an accepted or cancelled end. The base
 * class keeps the state and calls OnBegin, OnMove and EraseFeedback, with which the rubber-band
 * and free-hand trackers record points and draw. Their feedback inverts pixels, so drawing the
 * same shape a second time removes it.
 */
#include "platform/ui/widgets/Tracker.h"

namespace plat::ui {

CCaptureTracker::CCaptureTracker(CWnd* pWnd, CaptureLost lost) : m_pWnd(pWnd), m_lost(lost) {}

CCaptureTracker::~CCaptureTracker() = default;

bool CCaptureTracker::Begin(CPoint start) {
  // Only a running drag refuses a new start; a finished tracker can be used again.
  if (m_state == State::Tracking) return false;
  m_state = State::Tracking;
  m_pWnd->SetCapture();
  OnBegin(start);
  return true;
}

bool CCaptureTracker::MouseMove(CPoint point) {
  if (m_state != State::Tracking) return false;
  OnMove(point);
  return true;
}

bool CCaptureTracker::ButtonUp(CPoint point) {
  if (m_state != State::Tracking) return false;
  // Takes in the release point, so the result ends there even if no move came before.
  OnMove(point);
  End(State::Accepted);
  return true;
}

bool CCaptureTracker::OtherButtonDown() {
  if (m_state != State::Tracking) return false;
  End(State::Cancelled);
  return true;
}

bool CCaptureTracker::KeyDown(UINT nChar) {
  if (m_state != State::Tracking || nChar != VK_ESCAPE) return false;
  End(State::Cancelled);
  return true;
}

bool CCaptureTracker::CaptureChanged() {
  if (m_state != State::Tracking) return false;
  End(m_lost == CaptureLost::Accept ? State::Accepted : State::Cancelled);
  return true;
}

void CCaptureTracker::End(State state) {
  // The state changes first: releasing the capture calls back into CaptureChanged.
  m_state = state;
  EraseFeedback();
  // When the capture has already passed to another window, it must not be taken from that one.
  if (CWnd::GetCapture() == m_pWnd) CWnd::ReleaseCapture();
}

CRect CRubberBandTracker::Result() const {
  if (GetState() != State::Accepted) return CRect();
  CRect r(m_start.x, m_start.y, m_end.x, m_end.y);
  // A drag from (50, 80) to (20, 30) gives the rectangle (20, 30, 50, 80).
  r.NormalizeRect();
  return r;
}

void CRubberBandTracker::Draw() {
  CClientDC dc(Window());
  dc.SetROP2(R2_NOT);
  dc.SetNullBrush();
  dc.Rectangle(m_start.x, m_start.y, m_end.x, m_end.y);
}

void CRubberBandTracker::OnBegin(CPoint start) {
  m_start = m_end = start;
  m_bShown = false;
}

void CRubberBandTracker::OnMove(CPoint point) {
  if (m_bShown && point == m_end) return;
  // Must run before m_end changes, because it has to invert exactly the old rectangle.
  if (m_bShown) Draw();  // erase
  m_end = point;
  Draw();
  m_bShown = true;
}

void CRubberBandTracker::EraseFeedback() {
  if (m_bShown) Draw();
  m_bShown = false;
}

void CFreeHandTracker::OnBegin(CPoint start) {
  m_points.assign(1, start);
  m_drawn = 1;
}

void CFreeHandTracker::OnMove(CPoint point) {
  // OnBegin has stored the start point, so back() always has an element during a drag.
  if (point == m_points.back()) return;
  m_points.push_back(point);
  CClientDC dc(Window());
  dc.SetROP2(R2_NOT);
  dc.Polyline(&m_points[m_points.size() - 2], 2);
  m_drawn = m_points.size();
}

void CFreeHandTracker::EraseFeedback() {
  CClientDC dc(Window());
  dc.SetROP2(R2_NOT);
  // Repeats the two-point pieces that OnMove drew: three points mean two pieces, i = 1 and 2. The
  // points stay stored, and m_drawn = 1 makes a second call draw nothing.
  for (size_t i = 1; i < m_drawn; ++i) dc.Polyline(&m_points[i - 1], 2);
  m_drawn = 1;
}

}  // namespace plat::ui
