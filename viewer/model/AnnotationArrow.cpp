/*
 * Draws and drags an arrow whose head sits on the first vertex, filling its pixels row by row
 * instead of using pens or polygons. DrawShape turns the two end vertices into window points,
 * builds a triangle and, if there is room, a shaft quadrilateral, and passes each to
 * ArrowFillConvex, which asks ArrowRowSpan for the covered range of every row. TrackPos writes
 * drag positions straight into the vertices. SetFromXML brings older elements to the same
 * head-first order that drawing relies on.
 */
#include "viewer/model/AnnotationArrow.h"

#include <algorithm>
#include <cmath>

#include "viewer/model/SlicePlane.h"

IMPLEMENT_SERIAL(CAnnotationArrow, CAnnotationLine, 0)

namespace {

struct ArrowPoint {
  double x, y;
};

// The x range [x0, x1] where the row at height y crosses a convex outline; false when it misses.
bool ArrowRowSpan(const std::vector<ArrowPoint>& outline, double y, double& x0, double& x1) {
  bool hit = false;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const ArrowPoint& p = outline[i];
    const ArrowPoint& q = outline[(i + 1) % outline.size()];
    // Each edge includes its upper end and excludes its lower one, so a vertex shared by two edges
    // of one side counts once. Horizontal edges match neither test, which keeps the division below
    // from dividing by zero.
    if ((p.y <= y && y < q.y) || (q.y <= y && y < p.y)) {
      const double x = p.x + (y - p.y) * (q.x - p.x) / (q.y - p.y);
      x0 = hit ? std::min(x0, x) : x;
      x1 = hit ? std::max(x1, x) : x;
      hit = true;
    }
  }
  return hit;
}

// Fills the pixels whose centres lie inside a convex outline (logical units, one unit per pixel).
void ArrowFillConvex(CDC* pDC, const std::vector<ArrowPoint>& outline, COLORREF color) {
  // The outline must hold at least one point, since the first seeds the range.
  double top = outline[0].y, bottom = outline[0].y;
  for (const ArrowPoint& p : outline) {
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  // Rows are chosen by their centres: a top of 2.3 gives ceil(1.8) = 2, whose centre 2.5 lies
  // inside.
  for (long y = std::lround(std::ceil(top - 0.5)); y + 0.5 <= bottom; ++y) {
    double x0 = 0, x1 = 0;
    if (!ArrowRowSpan(outline, double(y) + 0.5, x0, x1)) continue;
    // A span from 1.2 to 4.6 gives first = ceil(0.7) = 1 and last = floor(4.1) = 4; the rectangle
    // ends at 5 because its right edge is exclusive. A span that holds no pixel centre gives last
    // < first and is skipped.
    const long first = std::lround(std::ceil(x0 - 0.5)), last = std::lround(std::floor(x1 - 0.5));
    if (last < first) continue;
    pDC->FillSolidRect(RECT{static_cast<LONG>(first), static_cast<LONG>(y), static_cast<LONG>(last + 1),
                            static_cast<LONG>(y + 1)},
                       color);
  }
}

}  // namespace

CAnnotationArrow::CAnnotationArrow(const C3DVectorD& normal, const C3DVectorD& point,
                                   const std::wstring& strVolumeState, const std::wstring& strMeta)
    : CAnnotationLine(normal, point, strVolumeState, strMeta) {
  iLineThickness = 16;
  bShowText = FALSE;
  version = 2;
}

void CAnnotationArrow::SetFromXML(const std::wstring& strText) {
  CLine2D::SetFromXML(strText);
  if (version == 1) {
    ReverseVertices();
    UpdateLabel();
  }
  // Set for every element read, so an arrow that was reversed here is saved as version 2 and not
  // reversed again on the next load.
  version = 2;
}

BOOL CAnnotationArrow::TrackPos(const C3DSlicePlane& plane, const C2DVectorD& scale, double fXmm, double fYmm,
                                CDC* pDC) {
  if (m_bMovingPoint) {
    SetPointAt(m_nPrevious + 1, plane.PlaneToVolume(C3DVectorD(fXmm, fYmm, 0.0)));
    m_dragPoint = C2DVectorD{fXmm, fYmm};
    DrawShape(0, 1, R2_COPYPEN, plane, scale, pDC, FALSE, nullptr);
    return TRUE;
  }
  if (m_bMovingShape) {
    MoveVerticesOnPlane(plane, C2DVectorD{fXmm - m_shapeStart.x, fYmm - m_shapeStart.y});
    // The start moves along with the pointer, so each step applies only the new difference: from
    // 10 to 12 to 15 moves the shape by 2, then 3.
    m_shapeStart = C2DVectorD{fXmm, fYmm};
    return TRUE;
  }
  return FALSE;
}

void CAnnotationArrow::DrawShape(int nFirst, int nLast, int, const C3DSlicePlane& plane, const C2DVectorD& scale,
                                 CDC* pDC, BOOL, const C2DVectorD* pOffset) {
  const int count = GetPointCount();
  if (!pDC || !IsVisible() || nFirst >= count) return;
  nFirst = std::max(nFirst, 0);
  nLast = std::min(nLast, count - 1);
  if (nLast < nFirst) return;
  const C2DVectorD offset = pOffset ? *pOffset : C2DVectorD{};
  auto windowPoint = [&](int i) {
    const C2DVectorD p = VertexOnPlane(plane, m_vertices[static_cast<std::size_t>(i)]);
    const POINT w = PlaneToDevice(scale, p.x + offset.x, p.y + offset.y, pDC);
    return ArrowPoint{double(w.x), double(w.y)};
  };
  const ArrowPoint tip = windowPoint(nFirst), tail = windowPoint(nLast);
  const double dx = tail.x - tip.x, dy = tail.y - tip.y, length = std::sqrt(dx * dx + dy * dy);
  // Coinciding ends have no direction and would divide by zero below.
  if (!(length > 0)) return;
  const double width = std::max(1.0, GetLineThickness() * GetSliceZoom(plane));
  const double ux = dx / length, uy = dy / length;  // along the arrow, from the head
  const double nx = -uy, ny = ux;                   // across
  // A short arrow becomes all head: with width 8 the head is 16 long, but a length of 10 cuts it
  // to 10 and the shaft is left out.
  const double head = std::min(2.0 * width, length);
  const ArrowPoint base{tip.x + ux * head, tip.y + uy * head};
  const COLORREF color = RGB(GetRValue(GetLineColor()), GetGValue(GetLineColor()), GetBValue(GetLineColor()));
  const int oldBk = pDC->SetBkMode(TRANSPARENT);
  ArrowFillConvex(pDC,
                  {tip, {base.x + nx * width, base.y + ny * width}, {base.x - nx * width, base.y - ny * width}},
                  color);
  if (head < length) {
    const double h = width / 2;
    ArrowFillConvex(pDC,
                    {{base.x + nx * h, base.y + ny * h},
                     {tail.x + nx * h, tail.y + ny * h},
                     {tail.x - nx * h, tail.y - ny * h},
                     {base.x - nx * h, base.y - ny * h}},
                    color);
  }
  pDC->SetBkMode(oldBk);
}
