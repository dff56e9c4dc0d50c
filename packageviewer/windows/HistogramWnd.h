// CHistogramWnd: the histogram control of the Histogram pane. It draws the bars of the loaded
// slices' histogram over the shown data range and the curve of the shared density conversion
// (data window in red and blue, pivot lines in green, the curve in blue), and lets the mouse drag
// the pivot, its data or grey level alone, the slope and the ends of the data window. Each drag
// step posts WMU_UPDATE_... to its parent (the labels) and the histogram message to the main
// window through the deferred queue (the grey look-up table). UI thread only.
#pragma once
#include <QPoint>

#include "platform/ui/widgets/Wnd.h"

namespace pellar {

class CDensityConversion;

class CHistogramWnd : public CWnd {
 public:
  // Hit codes.
  enum : int { kNone = 0, kDataLevel = 1, kGrayLevel = 2, kSlope = 3, kPivot = 4, kMinData = 5, kMaxData = 6 };

  explicit CHistogramWnd(CDensityConversion* pConversion);

  void SetDataRange(int iMin, int iMax);
  int HitTest(CPoint point) const;
  // A client point in the curve mapping (data value, grey level), truncated toward zero.
  QPoint ToCurve(CPoint point) const;
  void SetColors(COLORREF background, COLORREF bars);

  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnKillFocus(CWnd* pNewWnd) override;

  int iMaxCount = 0;
  int iMinShown = 0;
  int iMaxShown = 255;
  int iMinGray;
  int iMaxGray;
  CDensityConversion* pConversion;
  int iDragMode = 0;
  COLORREF crBackground = 0xFFFFFF;
  COLORREF crBars = 0x000000;

 private:
  void SetCursorFor(int hit) const;
  void EndDrag();
};

}  // namespace pellar
