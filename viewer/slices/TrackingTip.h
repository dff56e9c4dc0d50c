// CTrackingTip: the tracking tooltip of a slice window: its text, the screen point it is shown at
// and whether it is active. The widget layer shows it; the windows only set it.
#pragma once
#include <string>

#include "platform/ui/core/WinGeometry.h"

struct CTrackingTip {
  std::wstring strText;
  CPoint ptScreen{0, 0};
  bool bActive = false;

  void Show(const std::wstring& text, CPoint screen) { strText = text, ptScreen = screen, bActive = true; }
  void Hide() { bActive = false; }
};
