// CAngleCtrl: the dial of the angle dialog. It shows the chosen half turn as a filled half-disc whose
// straight edge lies the angle (0..180 degrees) clockwise of a fixed reference line (200 degrees),
// and turns it while the left button drags around its centre: a counterclockwise movement lowers the
// angle, a clockwise one raises it, always kept in 0..180 (the last mouse vector follows the mouse
// even while the angle is held at a bound). Directions are counterclockwise from the x axis with y
// up. Every change is posted to the parent as WMU_UPDATE_ANGLE, the angle's float bits in wParam.
// The owner writes m_dAngle directly and repaints. UI thread only.
#pragma once
#include "platform/ui/widgets/OwnerDrawStatic.h"

class CAngleCtrl : public COwnerDrawStatic {
 public:
  CAngleCtrl();

  void DrawItem(CDC& dc, const RECT& rcItem) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;

  COLORREF m_crFill;
  COLORREF m_crLine;
  double m_dAngle = 0.0;
  double m_dReference = 200.0;
  CPoint m_ptLast{0, 0};  // centre to mouse at the last drag step, y up
  int m_iDragging = 0;

 private:
  // The vector from the client centre to the point, y up.
  CPoint VectorTo(CPoint point) const;
};
