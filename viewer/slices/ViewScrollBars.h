// CViewScrollBars: the scroll bars of a slice view that places its image windows itself instead of
// scrolling its client area. Two scroll-bar controls along the view's right and bottom edges show
// the view's total size and scroll position; their user actions come to the view as WM_HSCROLL /
// WM_VSCROLL, and NextScrollPos turns a scroll code into the position it asks for. UI thread only.
#pragma once
#include <memory>

#include "platform/ui/widgets/ScrollBar.h"

class CViewScrollBars {
 public:
  explicit CViewScrollBars(CWnd& view) : m_view(view) {}
  CViewScrollBars(const CViewScrollBars&) = delete;
  CViewScrollBars& operator=(const CViewScrollBars&) = delete;

  // Makes the bars when first shown, places them along the client's edges and sets their range
  // (0 .. total - 1, page the client) and position.
  void Sync(CSize sizeTotal, CPoint ptScroll, BOOL bShowHorz, BOOL bShowVert);
  CScrollBar* Get(int nBar) const { return m_pBar[nBar == SB_HORZ ? 0 : 1].get(); }
  // The width of a vertical bar (the system's metric).
  static int GetWidth() { return CScrollBar::GetSystemWidth(); }

  // The position the scroll code asks for from current: a line is a tenth of the page, a page the
  // client's extent, the thumb the bar's 32-bit track position; unclamped.
  static int NextScrollPos(UINT nCode, int current, int page, int trackPos, UINT nPos);
  // The scroll view's rules for a view without its own: a bar shows where the total size exceeds
  // the client, the position is clamped to 0 .. total - client and the bars are synced.
  void Layout(CSize sizeTotal, CPoint& ptScroll);
  // A view's WM_HSCROLL / WM_VSCROLL: the position the code asks for, clamped as Layout does (the
  // total of the last Sync); FALSE when the message is none of these or the position stays.
  BOOL OnScrollMessage(UINT message, WPARAM wParam, CPoint& ptScroll) const;

 private:
  CWnd& m_view;
  CSize m_sizeTotal{0, 0};
  std::unique_ptr<CScrollBar> m_pBar[2];
};
