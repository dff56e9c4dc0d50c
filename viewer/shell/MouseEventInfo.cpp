/*
 * Turns successive mouse messages into press, drag, release, modifier and wheel state.
 * SetFromFlags compares each message with what the previous one left behind, so messages must
 * arrive in order, and Reset clears that history.
 */
#include "viewer/shell/MouseEventInfo.h"

namespace {

// One modifier key's edges from its state in the previous message and now.
void MouseKeyEdges(bool bNow, bool& bBefore, bool& bPressed, bool& bHeld, bool& bReleased) {
  if (!bBefore && bNow) {
    bPressed = true;
    bHeld = true;
  } else if (bBefore && bNow) {
    bPressed = false;
  } else if (bBefore && !bNow) {
    bHeld = false;
    bReleased = true;
  }
  bBefore = bNow;
}

}  // namespace

void CMouseEventInfo::Reset() {
  m_bLeftDrag = false;
  m_dX = m_dY = m_dDX = m_dDY = 0.0;
  m_dPressX = m_dPressY = m_dReleaseX = m_dReleaseY = 0.0;
  m_bLeftNow = m_bLeftBefore = m_bLeftBeforeThat = false;
  m_bLeftPressed = m_bLeftReleased = false;
  m_nWheelDelta = 0;
  m_bWheelStarted = m_bWheelMoved = m_bWheelActive = false;
  m_bLButton = m_bRButton = m_bMButton = m_bShift = m_bControl = m_bXButton1 = false;
  m_bShiftBefore = m_bShiftPressed = m_bShiftHeld = m_bShiftReleased = false;
  m_bControlBefore = m_bControlPressed = m_bControlHeld = m_bControlReleased = false;
  m_bDragWithShift = m_bDragWithControl = false;
  m_bWheelWithShift = m_bWheelWithControl = false;
}

void CMouseEventInfo::SetFromFlags(UINT nFlags, double x, double y, std::int16_t nWheelDelta) {
  m_bLButton = (nFlags & kLeftButton) != 0;
  m_bRButton = (nFlags & kRightButton) != 0;
  m_bShift = (nFlags & kShift) != 0;
  m_bControl = (nFlags & kControl) != 0;
  m_bMButton = (nFlags & kMiddleButton) != 0;
  m_bXButton1 = (nFlags & kExtraButton1) != 0;

  MouseKeyEdges(m_bShift, m_bShiftBefore, m_bShiftPressed, m_bShiftHeld, m_bShiftReleased);
  MouseKeyEdges(m_bControl, m_bControlBefore, m_bControlPressed, m_bControlHeld, m_bControlReleased);

  // Uses the previous position, so m_dX and m_dY must not be updated before the button logic below
  // has read them.
  m_dDX = x - m_dX;
  m_dDY = y - m_dY;

  m_bLeftBeforeThat = m_bLeftBefore;
  m_bLeftBefore = m_bLeftNow;
  m_bLeftNow = m_bLButton;

  // A press counts once two messages in a row have the button down, and takes the first one's
  // position: down at (10, 10), then (12, 11), records (10, 10).
  if (m_bLeftBefore && m_bLeftNow && !m_bLeftBeforeThat) {
    m_dPressX = m_dX;
    m_dPressY = m_dY;
    m_bLeftPressed = true;
    m_bLeftDrag = true;
  } else if (m_bLeftBefore && !m_bLeftNow && m_bLeftBeforeThat) {
    m_dReleaseX = m_dX;
    m_dReleaseY = m_dY;
    m_bLeftDrag = false;
    m_bLeftReleased = true;
  } else {
    m_bLeftPressed = false;
    m_bLeftReleased = false;
  }
  m_dX = x;
  m_dY = y;

  m_bDragWithShift = m_bLeftDrag && m_bShiftHeld;
  m_bDragWithControl = m_bLeftDrag && m_bControlHeld;

  if (m_nWheelDelta == 0 && nWheelDelta != 0) {
    m_bWheelStarted = true;
    m_bWheelActive = true;
  } else if (m_bWheelActive && m_dDX * m_dDX + m_dDY * m_dDY > 0.001) {
    m_bWheelMoved = true;
    m_bWheelActive = false;
  } else {
    m_bWheelStarted = false;
    m_bWheelMoved = false;
  }
  m_nWheelDelta = nWheelDelta;

  m_bWheelWithShift = m_bWheelActive && m_bShiftHeld;
  m_bWheelWithControl = m_bWheelActive && m_bControlHeld;
}

// Steps back to the position before the last movement and returns its x: after moving from 10 to
// 14 it returns 10. A second call would subtract 4 again.
double CMouseEventInfo::TakeDelta() {
  m_dX -= m_dDX;
  m_dY -= m_dDY;
  return m_dX;
}
