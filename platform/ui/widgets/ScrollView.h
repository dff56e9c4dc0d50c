// CScrollView: a view whose content (the total size, in pixels: text mapping mode only) may be
// larger than its client area. Scroll bars appear along the right and bottom edges while the
// content does not fit, over the client area (which keeps the widget's size); scrolling moves the
// view's child windows by the change, as ScrollWindow does, and runs OnHScroll or OnVScroll.
// The wheel scrolls vertically by a tenth of the client height per notch. UI thread only.
#pragma once
#include "platform/ui/core/WindowStyles.h"
#include "platform/ui/widgets/View.h"

class QScrollBar;


class CScrollView : public CView {
  DECLARE_DYNAMIC(CScrollView)

 public:
  CScrollView();
  ~CScrollView() override;

  // Sets the content size; the position is kept within the new range.
  void SetScrollSizes(int nMapMode, SIZE sizeTotal);
  CSize GetTotalSize() const { return m_totalSize; }
  CPoint GetScrollPosition() const { return m_scrollPos; }
  // Scrolls to the point (clamped to the range), moving the child windows.
  void ScrollToPosition(POINT pt);
  // The largest position in each direction for the current client size (0 when the content fits).
  CSize GetScrollLimit() const;
  // The scroll bar's widget (0 horizontal, 1 vertical); null before the window exists.
  QScrollBar* GetScrollBar(int bar) const;

  // Scroll-bar notifications; the defaults scroll to the new position.
  virtual void OnHScroll(UINT nSBCode, UINT nPos);
  virtual void OnVScroll(UINT nSBCode, UINT nPos);
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
  void OnSize(UINT nType, int cx, int cy) override;
  int OnCreate() override;

 private:
  void UpdateBars();
  int NewPosition(int bar, UINT nSBCode, UINT nPos) const;

  CSize m_totalSize{0, 0};
  CPoint m_scrollPos{0, 0};
  QScrollBar* m_pBars[2] = {nullptr, nullptr};
  bool m_bUpdatingBars = false;
};
