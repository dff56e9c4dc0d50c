// CMouseEventInfo: what an image window keeps about the mouse, updated from each mouse message's key
// and button flags (MK_* bits, 0x0020 the first extra button), position and wheel delta.
// - A left press is confirmed when the button is down in two messages in a row: it is reported at
//   the second with the first message's position. A release needs the button down in at least two
//   messages before it goes up, and is reported with the position of the last message that had it
//   down. A click lasting one message gives neither.
// - Shift and Control edges: pressed is set by the message that puts the key down, held lasts until
//   it goes up, released is set when it goes up and cleared only by Reset.
// - A wheel gesture starts with the first nonzero delta after a zero one and ends, setting wheel
//   moved, at the first movement with dx² + dy² above 0.001.
// All fields are zero or false after construction and Reset.
#pragma once
#include <cstdint>

#include "platform/wintypes.h"

class CMouseEventInfo {
 public:
  static constexpr UINT kLeftButton = 0x0001;
  static constexpr UINT kRightButton = 0x0002;
  static constexpr UINT kShift = 0x0004;
  static constexpr UINT kControl = 0x0008;
  static constexpr UINT kMiddleButton = 0x0010;
  static constexpr UINT kExtraButton1 = 0x0020;

  CMouseEventInfo() { Reset(); }
  void Reset();
  void SetFromFlags(UINT nFlags, double x, double y, std::int16_t nWheelDelta);
  // Moves the position back by the latest movement and returns the new x.
  double TakeDelta();

  bool m_bLeftDrag;
  double m_dX, m_dY;
  double m_dDX, m_dDY;
  double m_dPressX, m_dPressY;
  double m_dReleaseX, m_dReleaseY;
  bool m_bLeftNow, m_bLeftBefore, m_bLeftBeforeThat;
  bool m_bLeftPressed;
  bool m_bLeftReleased;
  std::int16_t m_nWheelDelta;
  bool m_bWheelStarted;
  bool m_bWheelMoved;
  bool m_bWheelActive;
  bool m_bLButton, m_bRButton, m_bMButton, m_bShift, m_bControl, m_bXButton1;
  bool m_bShiftBefore;
  bool m_bShiftPressed, m_bShiftHeld, m_bShiftReleased;
  bool m_bControlBefore;
  bool m_bControlPressed, m_bControlHeld, m_bControlReleased;
  bool m_bDragWithShift, m_bDragWithControl;
  bool m_bWheelWithShift, m_bWheelWithControl;
};
