/*
 * Gives the rectangle annotation an ellipse's area, pixel test and drawing, with the label painted
 * before the outline.
 */
#include "viewer/model/AnnotationEllipse.h"

#include <algorithm>
#include <cmath>

#include "viewer/model/SlicePlane.h"

IMPLEMENT_SERIAL(CAnnotationEllipse, CAnnotationRectangle, 0)

void CAnnotationEllipse::UpdateLabel() {
  constexpr double kPi = 3.141592653589793;
  SetAreaLabel(std::fabs((m_dWidth * 0.5) * kPi * (m_dHeight * 0.5)));
}

BOOL CAnnotationEllipse::IsPointInShape(const RECT& R, int x, int y) const {
  const double a = (R.right - R.left) * 0.5, b = (R.bottom - R.top) * 0.5;
  const double major = std::max(a, b), minor = std::min(a, b);
  // c is the distance from the centre to a focus: a 10 by 6 rectangle gives a = 5, b = 3 and c =
  // 4. The right end of the long axis is then 9 and 1 away from the foci; the sum 10 equals 2 *
  // major, so it counts as inside.
  const double c = std::sqrt(major * major - minor * minor);
  const double cx = (R.left + R.right) / 2, cy = (R.top + R.bottom) / 2;
  const double fx = a >= b ? c : 0, fy = a >= b ? 0 : c;
  const double dx = x - cx, dy = y - cy;
  const double d1 = std::hypot(dx + fx, dy + fy), d2 = std::hypot(dx - fx, dy - fy);
  return 2 * major >= d1 + d2 ? TRUE : FALSE;
}

void CAnnotationEllipse::Draw2D(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC, DWORD dwFlags) {
  if (!pDC || !IsVisible() || !plane.ContainsPlane(v3DdPlaneNormal, v3DdPlanePoint)) return;
  DrawAreaLabel(plane, scale, pDC, dwFlags ? TRUE : FALSE);
  DrawOutline(plane, scale, pDC, TRUE, GetLineThickness(), GetPointColor());
}
