// CScrollBar: a scroll-bar control (SBS_VERT for a vertical one). Range, page and position follow
// the Windows rules: the position runs from the minimum to maximum - page + 1. A user action does
// not move the position itself; it notifies the owner with WM_HSCROLL (WM_VSCROLL when vertical):
// wParam holds the scroll code (SB_LINEUP .. SB_ENDSCROLL) in its low word and, for SB_THUMBTRACK
// and SB_THUMBPOSITION, the thumb's position in its high word; lParam the bar's handle. The owner
// sets the new position (SetScrollPos). While the thumb is dragged GetTrackPos gives its full
// position; releasing it sends SB_THUMBPOSITION, then SB_ENDSCROLL.
#pragma once
#include "platform/ui/core/WindowStyles.h"
#include "platform/ui/widgets/Control.h"

constexpr DWORD SBS_HORZ = 0x0000;
constexpr DWORD SBS_VERT = 0x0001;

class QScrollBar;

class CScrollBar : public CWnd {
 public:
  CScrollBar() = default;
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

  // Range nMin .. nMax with the page size; the position is clamped into the new range.
  void SetScrollInfo(int nMin, int nMax, int nPage);
  void GetScrollRange(int* pMin, int* pMax) const;
  int GetPage() const { return m_nPage; }
  int SetScrollPos(int nPos);  // the former position
  int GetScrollPos() const;
  int GetTrackPos() const;  // the dragged thumb's position; the position when not dragged
  // The code of a user action on the bar; sends it to the owner as above.
  void Notify(UINT nCode);
  QScrollBar* GetScrollBarWidget() const;

  // The width of a vertical bar and the height of a horizontal one.
  static int GetSystemWidth();

 protected:
  QWidget* CreateWidget(QWidget* pParent) override;

 private:
  DWORD m_dwStyle = 0;
  int m_nMin = 0, m_nMax = 0, m_nPage = 0;
};
