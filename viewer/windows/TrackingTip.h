// CTrackingTip: the tracking tooltip of an image window: its text, the screen point it is shown at
// and whether it is active. Over a window that exists it shows on the screen as well.
#pragma once
#include <string>

#include "platform/ui/core/WinGeometry.h"

class CWnd;

// The tooltip text at the screen point over the window (empty text hides it); nothing without the
// window's widget.
void ShowTrackingText(const CWnd* pWnd, const std::wstring& text, CPoint screen);

struct CTrackingTip {
  explicit CTrackingTip(const CWnd* pOwner = nullptr) : pWnd(pOwner) {}
  std::wstring strText;
  CPoint ptScreen{0, 0};
  bool bActive = false;
  const CWnd* pWnd = nullptr;  // the window it shows over

  void Show(const std::wstring& text, CPoint screen) {
    strText = text, ptScreen = screen, bActive = true;
    ShowTrackingText(pWnd, text, screen);
  }
  void Hide() {
    if (bActive) ShowTrackingText(pWnd, std::wstring(), ptScreen);
    bActive = false;
  }
};
