/*
 * Computes and draws a two-arm angle from four points, where points 0-1 and 2-3 are the arms and
 * 1-2 is the connector. The label is worked out from the points' x and y, while drawing uses their
 * sx and sy plus the caller's offset.
 */
#include "packageviewer/model/Angle.h"

#include <cmath>

#include "packageviewer/model/DataSetInfo.h"
#include "platform/text/NumberText.h"

namespace pellar {

void CAngle::UpdateLengthText() {
  if (!IsComplete()) return;
  const double d1x = m_points[1].x - m_points[0].x, d1y = m_points[1].y - m_points[0].y;
  const double d2x = m_points[3].x - m_points[2].x, d2y = m_points[3].y - m_points[2].y;
  const double cross = d2y * d1x - d1y * d2x;
  const double dot = d2y * d1y + d1x * d2x;
  const double theta = std::atan2(cross, dot);
  // An arm that continues straight on has theta 0 and reads 180. Directions (1,0) and (1,1) give
  // cross 1 and dot 1, so theta is 45 degrees and the label shows 135 and 225.
  m_dLength = 180.0 - std::fabs(theta * 180.0 / 3.141592653589793);
  const std::wstring unit = LoadText(61218);
  m_strLabel = plat::FormatText(L" %.3f%ls%.3f%ls", m_dLength, unit.c_str(), 360.0 - m_dLength, unit.c_str());
}

void CAngle::DrawPolyline(int first, int last, int rop, CDC* pDC, BOOL bHandles, const POINT* pOffset,
                          const POINT* pExtra) {
  const int count = GetPointCount();
  if (!m_bVisible || first >= count) return;
  if (first < 0) first = 0;
  if (last >= count) last = count - 1;
  CDCDrawState state(*pDC);
  const auto armPen = [&] { pDC->SetPen(PS_SOLID, m_nLineWidth, m_crLine); };
  const auto connectorPen = [&] { pDC->SetPen(PS_DOT, 1, m_crLine); };
  // Any raster mode other than a plain copy gets the inverted handle colour.
  const COLORREF handle = rop == R2_COPYPEN ? m_crPoint : (m_crPoint ^ 0xFFFFFF);
  if (first == 1)
    connectorPen();
  else
    armPen();
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetROP2(rop);
  const int half = m_nLineWidth + 2;
  const auto squareOf = [&](int i) {
    const int x = m_points[std::size_t(i)].sx + pOffset->x, y = m_points[std::size_t(i)].sy + pOffset->y;
    return CRect(x - half, y - half, x + half, y + half);
  };
  pDC->MoveTo(m_points[std::size_t(first)].sx + pOffset->x, m_points[std::size_t(first)].sy + pOffset->y);
  CRect square = squareOf(first);
  for (int i = first + 1; i <= last; ++i) {
    pDC->LineTo(m_points[std::size_t(i)].sx + pOffset->x, m_points[std::size_t(i)].sy + pOffset->y);
    // The pen is chosen for the segment that leaves point i, so after point 1 the connector is
    // dotted, even when it only runs to pExtra.
    if (i == 1)
      connectorPen();
    else
      armPen();
    // Squares lag one point behind, so each covers the ends of both lines that meet there.
    if (bHandles) {
      pDC->FillSolidRect(square, handle);
      square = squareOf(i);
    }
  }
  if (pExtra) pDC->LineTo(pExtra->x + pOffset->x, pExtra->y + pOffset->y);
  if (bHandles) pDC->FillSolidRect(square, handle);
}

}  // namespace pellar
