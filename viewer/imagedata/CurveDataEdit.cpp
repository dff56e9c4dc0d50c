// CCurveData on the axial image: drags, hit tests, rectangle selection, drawing, the property
// grid, re-projection and the plane lists of the image windows.
#include <QPainter>
#include <QPolygonF>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/SmartLog.h"
#include "platform/text/NumberText.h"
#include "platform/ui/gdi/DC.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/imagedata/CurveDocument.h"
#include "viewer/imagedata/CrossSectionImageData.h"
#include "viewer/imagedata/PanoramaImageData.h"
#include "viewer/model/WinMath.h"

namespace {

// FillPropertyGrid gives its items these ids and OnPropertyGridItemChanged switches on them, so a
// new property needs its id in both. An id without a case there goes on to CAnnotationBase.
constexpr UINT kItemThickness = 340;
constexpr UINT kItemOpacity = 289;
constexpr UINT kItemColor = 338;
constexpr UINT kItemPointsSize = 732;
constexpr UINT kItemPointsColor = 339;
constexpr UINT kItemCurrent = 302;
constexpr UINT kItemSelected = 301;
constexpr UINT kItemSelectionOpacity = 303;
constexpr UINT kItemCoverage = 296;
constexpr UINT kItemVisibleSections = 621;
constexpr LPARAM kHintFixedScale = static_cast<LPARAM>(0x80000000u);

// Keeps the low 32 bits of the address, because the %X in the log formats takes an unsigned int.
// The result is good for log text only, not for turning back into a pointer.
unsigned PointerText(const void* p) { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p)); }

double Length(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

// The colour of a COLORREF (0x00BBGGRR) with the alpha.
QColor AlphaColor(COLORREF color, int alpha) {
  return QColor(GetRValue(color), GetGValue(color), GetBValue(color), std::clamp(alpha, 0, 255));
}

// Logical units of the context to pixels of its image, as the context maps them.
QTransform LogicalToImage(const CDC& dc) {
  // The mapping is pixel = (logical - window origin) * scale + viewport origin, with the constant
  // part folded into the translation. With a window origin of 10, a viewport origin of 100 and a
  // scale of 2 the translation is 80, so logical 10 lands on pixel 100.
  const CPoint wOrg = dc.GetWindowOrg(), vOrg = dc.GetViewportOrg();
  double sx = 1, sy = 1;
  // In MM_TEXT one logical unit is one pixel, so the extents are not consulted and the scale stays
  // 1.
  if (dc.GetMapMode() != MM_TEXT) {
    const CSize wExt = dc.GetWindowExt(), vExt = dc.GetViewportExt();
    sx = double(vExt.cx) / wExt.cx;
    sy = double(vExt.cy) / wExt.cy;
  }
  return QTransform(sx, 0, 0, sy, vOrg.x - wOrg.x * sx, vOrg.y - wOrg.y * sy);
}

// The image in logical units (the context's clip box), normalised.
QRectF LogicalClipBox(const CDC& dc) {
  const QImage* pImage = dc.GetImage();
  if (!pImage) return QRectF();
  // mapRect returns a rectangle of positive size even when the vertical scale is negative, so the
  // contains() tests on labels work on a mirrored axis too.
  return LogicalToImage(dc).inverted().mapRect(QRectF(0, 0, pImage->width(), pImage->height()));
}

// A line with an arrow-anchor end cap: the shaft ends where the filled triangle starts.
void DrawArrowLine(QPainter& painter, const QPointF& from, const QPointF& to, const QColor& color, int width) {
  const double length = Length(to.x() - from.x(), to.y() - from.y());
  // The arrow head grows with the pen: a width of 3 gives a head 5 long and 10 across. A line
  // shorter than the head has its base at the start point and is all triangle.
  const double head = width + 2.0;
  painter.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  // A line of no length has no direction, and the division below would fail.
  if (length <= 0) return;
  const QPointF u((to.x() - from.x()) / length, (to.y() - from.y()) / length);
  const QPointF n(-u.y(), u.x());
  const QPointF base = to - u * std::min(head, length);
  painter.drawLine(from, base);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawPolygon(QPolygonF({to, base + n * head, base - n * head}));
  // The brush is cleared because callers go on using the same painter, and later shapes would
  // otherwise be filled.
  painter.setBrush(Qt::NoBrush);
}

void DrawPlainLine(QPainter& painter, const QPointF& from, const QPointF& to, const QColor& color, int width) {
  painter.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  painter.drawLine(from, to);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Drags

BOOL CCurveData::IsTracking() const {
  // Each kind of drag has its own mark: a point index of zero or more, the drawn flag of the line
  // record, or a positive width. At most one is set, because each Begin method ends a running drag
  // before it starts its own.
  return m_trackPoint.dA >= 0 || m_trackLine.bDrawn || GetTrackWidth() > 0 ? TRUE : FALSE;
}

BOOL CCurveData::BeginTrackPoint(double fXmm, double fYmm, int nPoint) {
  CSmartLog_ log(m_iLogChannel, L"CCurveData::BeginTrackPoint(fXmm = %f, fYmm = %f, nPoint = %d)", fXmm, fYmm,
                 nPoint);
  // A running drag is dropped without being stored. This happens before the index check, so a call
  // with a bad index still ends the old drag.
  if (IsTracking()) EndTrack(nullptr, FALSE);
  // An index equal to the point count is allowed: it stands for the point being added to a curve
  // that is still being made. TrackPos then appends the mouse position instead of replacing a
  // point.
  if (nPoint < 0 || nPoint > GetPointCount()) return FALSE;
  m_trackPoint.Reset();
  // dA and dB hold the index of the point, dC and dD its latest position in plane millimetres.
  // EndTrack stores from these four fields, not from the drawn polyline.
  m_trackPoint.dA = m_trackPoint.dB = nPoint;
  m_trackPoint.dC = fXmm;
  m_trackPoint.dD = fYmm;
  return TRUE;
}

BOOL CCurveData::SetTrackPoint(double fXmm, double fYmm, int nPoint) {
  CSmartLog_ log(m_iLogChannel, L"CCurveData::SetTrackPoint(fXmm = %f, fYmm = %f, nPoint = %d)", fXmm, fYmm, nPoint);
  // Moves the drag to another point or position without drawing. The recorded polyline and its
  // drawn flag stay as they are, so the next TrackPos can still erase what is on the screen.
  if (m_trackPoint.dA < 0 || nPoint < 0 || nPoint > GetPointCount()) return FALSE;
  m_trackPoint.dA = m_trackPoint.dB = nPoint;
  m_trackPoint.dC = fXmm;
  m_trackPoint.dD = fYmm;
  return TRUE;
}

BOOL CCurveData::BeginTrackLine(double fX, double fY, const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC) {
  CSmartLog_ log(m_iLogChannel, L"CCurveData::BeginTrackLine(fX = %f, fY = %f, pDC = %X)", fX, fY, PointerText(pDC));
  if (!m_bCalculated) return FALSE;
  if (IsTracking()) EndTrack(nullptr, FALSE);
  m_trackLine.Reset();
  // dA and dB keep the start of the drag for EndTrack, while dC and dD follow the mouse in
  // TrackPos.
  m_trackLine.dA = m_trackLine.dC = fX;
  m_trackLine.dB = m_trackLine.dD = fY;
  for (const QPointF& p : BuildScreenPolyline(ScreenPoints(plane, scale, pDC)))
    m_trackLine.points.emplace_back(static_cast<float>(p.x()), static_cast<float>(p.y()));
  m_trackLine.nCount = static_cast<int>(m_trackLine.points.size());
  // For a line drag this flag also says that the drag is running. Nothing is inverted here; the
  // first TrackPos inverts the curve where it stands.
  m_trackLine.bDrawn = TRUE;
  return TRUE;
}

BOOL CCurveData::BeginTrackEndPoint(int nPoint, CDC* pDC, double dmmMax) {
  CSmartLog_ log(m_iLogChannel, L"CCurveData::BeginTrackEndPoint(nPoint = %d, pDC = %X)", nPoint, PointerText(pDC));
  if (!m_bCalculated) return FALSE;
  if (IsTracking()) EndTrack(nullptr, FALSE);
  // The width starts at the grabbed marker's length: there must be such a marker.
  if (nPoint < 0 || nPoint >= static_cast<int>(m_vecXSecDrawingPoints.size())) return FALSE;
  const XSecMarker& m = m_vecXSecDrawingPoints[static_cast<std::size_t>(nPoint)];
  m_dmmTrackWidthMax = dmmMax;
  // The width may shrink to a tenth of the maximum: with dmmMax = 20 it stays between 2 and 20.
  m_dmmTrackWidthMin = dmmMax * 0.1;
  m_iTrackMarker = nPoint;
  m_dmmTrackWidth = Length(double(m.fX1) - m.fX0, double(m.fY1) - m.fY0);
  // No width picture is on the screen yet, so the first TrackPos must not try to erase one.
  m_bTrackWidthDrawn = FALSE;
  return TRUE;
}

// Each step erases the old picture by drawing it again in inverting mode, updates the record and
// draws the new picture. Between two steps the record must therefore match the pixels on the
// screen exactly; a record changed without redrawing leaves a stale line behind.
BOOL CCurveData::TrackPos(const C3DSlicePlane& plane, const C2DVectorD& scale, double fXmm, double fYmm, CDC* pDC) {
  CSmartLog_ log(m_iLogChannel, L"CCurveData::TrackPos(fXmm = %f, fYmm = %f, pDC = %X)", fXmm, fYmm,
                 PointerText(pDC));
  if (m_trackPoint.dA >= 0) {
    TrackRecord& r = m_trackPoint;
    if (r.bDrawn)
      DrawTrackPolyline(r, pDC);
    else
      r.bDrawn = TRUE;
    r.points.clear();
    std::vector<POINT> points = ScreenPoints(plane, scale, pDC);
    const POINT mouse = PlaneToDevice(scale, fXmm, fYmm, pDC);
    const std::size_t index = static_cast<std::size_t>(r.dA);
    // An existing point is replaced by the mouse position. For the point after the last one the
    // position is appended, so the curve stretches to the mouse while it is being made.
    if (index < points.size())
      points[index] = mouse;
    else
      points.push_back(mouse);
    for (const QPointF& p : BuildScreenPolyline(points))
      r.points.emplace_back(static_cast<float>(p.x()), static_cast<float>(p.y()));
    r.nCount = static_cast<int>(r.points.size());
    r.dC = fXmm;
    r.dD = fYmm;
    DrawTrackPolyline(r, pDC);
    return TRUE;
  }
  if (m_trackLine.bDrawn) {
    // The record is drawn from its start (the curve as shown): erase it.
    TrackRecord& r = m_trackLine;
    DrawTrackPolyline(r, pDC);
    // Both positions are mapped to device points first and then subtracted, so the origin of the
    // context drops out. As each step starts where the last one ended, the whole-pixel steps add
    // up to last minus first without rounding drift, as long as the mapping stays the same.
    const POINT from = PlaneToDevice(scale, r.dC, r.dD, pDC), to = PlaneToDevice(scale, fXmm, fYmm, pDC);
    const float dx = static_cast<float>(to.x - from.x), dy = static_cast<float>(to.y - from.y);
    for (auto& [x, y] : r.points) x += dx, y += dy;
    r.dC = fXmm;
    r.dD = fYmm;
    DrawTrackPolyline(r, pDC);
    return TRUE;
  }
  if (GetTrackWidth() > 0) {
    if (m_bTrackWidthDrawn)
      DrawTrackWidth(plane, scale, pDC);
    else
      m_bTrackWidthDrawn = TRUE;
    // The index was checked in BeginTrackEndPoint and is not checked again, so the marker list
    // must not shrink while the drag runs.
    const XSecMarker& m = m_vecXSecDrawingPoints[static_cast<std::size_t>(m_iTrackMarker)];
    const double cx = (double(m.fX0) + m.fX1) / 2, cy = (double(m.fY0) + m.fY1) / 2;
    const double half = Length(m.fX1 - cx, m.fY1 - cy);
    // A marker of no length gives no direction to measure along, so the width stays as it was.
    if (half > 0) {
      const double ux = (m.fX1 - cx) / half, uy = (m.fY1 - cy) / half;
      // The marker grows evenly about its middle, so the width is twice the mouse's distance from
      // the middle along the marker. For a marker from x = 0 to x = 10 and the mouse at x = 9 that
      // is 2 * 4 = 8. Sideways movement does not count, and the absolute value makes both sides of
      // the middle work alike.
      const double w = std::fabs(2 * ((fXmm - cx) * ux + (fYmm - cy) * uy));
      m_dmmTrackWidth = std::max(m_dmmTrackWidthMin, std::min(w, m_dmmTrackWidthMax));
    }
    DrawTrackWidth(plane, scale, pDC);
    return TRUE;
  }
  return FALSE;
}

// Ends whichever drag is running. With bSet false, or for the two curve drags without a plane, the
// drag is discarded and the control points stay as they were. A point or width drag returns TRUE
// even when discarded, while a line drag returns TRUE only if the curve was moved.
BOOL CCurveData::EndTrack(const C3DSlicePlane* pPlane, BOOL bSet) {
  CSmartLog_ log(m_iLogChannel, L"CCurveData::EndTrack(bSet = %d)", bSet);
  if (m_trackPoint.dA >= 0) {
    if (bSet && pPlane) {
      const C3DVectorD point = pPlane->PlaneToVolume(C3DVectorD(m_trackPoint.dC, m_trackPoint.dD, 0.0));
      const std::size_t index = static_cast<std::size_t>(m_trackPoint.dA);
      // A finished curve has the dragged point replaced and its sections updated. A curve still
      // being made gets the position as a new point through AddPoint, and the index plays no part.
      if (m_bCalculated) {
        if (index < m_arrControlPoints.size()) {
          m_arrControlPoints[index] = point;
          m_bCalculated = FALSE;
        }
        UpdateXSections(*pPlane, TRUE);
      } else {
        AddPoint(point);
      }
    }
    m_trackPoint.Reset();
    return TRUE;
  }
  if (m_trackLine.bDrawn) {
    BOOL bResult = FALSE;
    if (bSet && pPlane && m_bCalculated && m_pAttitude) {
      const double v = VoxelSize();
      // The drag is in millimetres and the shift in voxels: from 10 to 13 mm with 0.5 mm voxels
      // gives 6.
      const double sx = (m_trackLine.dC - m_trackLine.dA) / v, sy = (m_trackLine.dD - m_trackLine.dB) / v;
      m_bCalculated = FALSE;
      for (C3DVectorD& p : m_arrControlPoints) {
        // Each point is taken into the attitude frame in voxels, shifted in x and y only, and
        // brought back to millimetres. Its z in that frame stays the same, so the curve slides
        // without changing depth.
        C3DVectorD q = ToAttitude(p / v);
        q.x += sx;
        q.y += sy;
        p = FromAttitude(q) * v;
      }
      UpdateXSections(*pPlane, TRUE);
      bResult = TRUE;
    }
    m_trackLine.Reset();
    return bResult;
  }
  if (GetTrackWidth() > 0) {
    // The width has to be handed to the document before the fields are reset below. The markers
    // themselves are not changed here.
    if (bSet && m_pDocument) m_pDocument->SetCrossSectionDimensions(GetTrackWidth(), 0, uid);
    m_dmmTrackWidthMax = m_dmmTrackWidthMin = m_dmmTrackWidth = -1;
    m_iTrackMarker = -1;
    m_bTrackWidthDrawn = FALSE;
    return TRUE;
  }
  return FALSE;
}

// Puts the inverted drag picture back after the image has been repainted. Without it the next
// TrackPos would try to erase a picture that is gone and would draw it instead.
void CCurveData::DrawTrackAgain(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC) const {
  if (m_trackPoint.dA >= 0) {
    if (m_trackPoint.bDrawn) DrawTrackPolyline(m_trackPoint, pDC);
    return;
  }
  if (m_trackLine.bDrawn) {
    // The drag began on the curve as shown: its first step inverts the curve where it stands.
    TrackRecord shown;
    for (const QPointF& p : BuildScreenPolyline(ScreenPoints(plane, scale, pDC)))
      shown.points.emplace_back(static_cast<float>(p.x()), static_cast<float>(p.y()));
    DrawTrackPolyline(shown, pDC);
    // Before the first mouse move both polylines are the same and the two inversions cancel out.
    // That is right, because nothing had been inverted at that stage.
    DrawTrackPolyline(m_trackLine, pDC);
    return;
  }
  if (GetTrackWidth() > 0 && m_bTrackWidthDrawn) DrawTrackWidth(plane, scale, pDC);
}

void CCurveData::DrawTrackPolyline(const TrackRecord& record, CDC* pDC) const {
  if (!pDC || record.points.size() < 2) return;
  std::vector<POINT> points;
  points.reserve(record.points.size());
  // The record keeps floats, and the same rounding on each call makes the erasing pass cover the
  // same pixels as the drawing pass.
  for (const auto& [x, y] : record.points) points.push_back({model::RoundTo<LONG>(x), model::RoundTo<LONG>(y)});
  const CDCDrawState state(*pDC);
  // R2_NOT inverts the pixels under the pen, so a second identical call restores them. The pen
  // colour has no effect in this mode, but the thickness must not change between the two calls.
  pDC->SetROP2(R2_NOT);
  pDC->SetPen(PS_SOLID, GetLineThickness(), crLine);
  pDC->Polyline(points.data(), static_cast<int>(points.size()));
}

void CCurveData::DrawTrackWidth(const C3DSlicePlane&, const C2DVectorD& scale, CDC* pDC) const {
  const double width = GetTrackWidth();
  // Written as a negated comparison so that a width that is not a number is refused as well.
  if (!pDC || !(width > 0)) return;
  const CDCDrawState state(*pDC);
  pDC->SetROP2(R2_NOT);
  pDC->SetPen(PS_SOLID, GetLineThickness(), crLine);
  // Every marker is drawn at the dragged width, centred on its own middle, not only the one that
  // was grabbed. This previews the width for the whole curve.
  for (const XSecMarker& m : m_vecXSecDrawingPoints) {
    const double cx = (double(m.fX0) + m.fX1) / 2, cy = (double(m.fY0) + m.fY1) / 2;
    const double half = Length(m.fX1 - cx, m.fY1 - cy);
    if (!(half > 0)) continue;
    const double dx = (m.fX1 - cx) / half * width / 2, dy = (m.fY1 - cy) / half * width / 2;
    const POINT ends[2] = {PlaneToDevice(scale, cx - dx, cy - dy, pDC), PlaneToDevice(scale, cx + dx, cy + dy, pDC)};
    pDC->Polyline(ends, 2);
  }
}

std::vector<POINT> CCurveData::ScreenPoints(const C3DSlicePlane& plane, const C2DVectorD& scale, const CDC* pDC) const {
  std::vector<POINT> points;
  GetControlPointsOnScreen(points, plane, scale, pDC);
  return points;
}

// ---------------------------------------------------------------------------------------------
// Hit tests and selection

int CCurveData::HitTestPoint(const C3DSlicePlane& plane, const C2DVectorD& scale, const C2DVectorD& position) const {
  if (!m_bCalculated || m_arrControlPoints.empty()) return -1;
  const int thickness = GetLineThickness();
  // The tolerance is a little more than the line: a thickness of 3 gives 5 pixels, and thicknesses
  // of 1 and 2 both give 4.
  const int pixels = thickness >= 2 ? thickness + 2 : 4;
  const C2DVectorD t = DeviceOffsetToPlane(scale, pixels, pixels);
  for (std::size_t i = 0; i < m_arrControlPoints.size(); ++i) {
    const C3DVectorD p = plane.VolumeToPlane(m_arrControlPoints[i]);
    // The test is a box in plane coordinates, and the depth p.z is ignored, so points off the
    // plane can be hit too. The first point in index order wins, even if a later one is nearer.
    if (std::fabs(p.x - position.x) <= t.x && std::fabs(p.y - position.y) <= t.y) return static_cast<int>(i);
  }
  return -1;
}

int CCurveData::HitTestMarkerEnd(const C3DSlicePlane&, const C2DVectorD& scale, const C2DVectorD& position) const {
  if (!m_bCalculated || m_vecXSecDrawingPoints.empty()) return -1;
  const int pixels = GetLineThickness() + 6;
  const C2DVectorD t = DeviceOffsetToPlane(scale, pixels, pixels);
  auto near = [&](float x, float y) { return std::fabs(x - position.x) <= t.x && std::fabs(y - position.y) <= t.y; };
  // The first ends of all markers are tried before any second end, so the first end of marker 7
  // wins over the second end of marker 2. The result is the marker's index alone and does not tell
  // which end was hit.
  for (std::size_t i = 0; i < m_vecXSecDrawingPoints.size(); ++i)
    if (near(m_vecXSecDrawingPoints[i].fX0, m_vecXSecDrawingPoints[i].fY0)) return static_cast<int>(i);
  for (std::size_t i = 0; i < m_vecXSecDrawingPoints.size(); ++i)
    if (near(m_vecXSecDrawingPoints[i].fX1, m_vecXSecDrawingPoints[i].fY1)) return static_cast<int>(i);
  return -1;
}

BOOL CCurveData::HitTest(const C3DSlicePlane& plane, const C2DVectorD& scale, const C2DVectorD& point, CDC* pDC) {
  // Control points are tested first, then the line, then the marker ends. A curve that is not
  // calculated cannot be hit, as HitTestPoint refuses it as well.
  if (HitTestPoint(plane, scale, point) >= 0) return TRUE;
  if (!m_bCalculated) return FALSE;
  // The polyline and the position are both device points: the region is built without mapping.
  QRegion region;
  BuildHitRegion(ScreenPoints(plane, scale, pDC), nullptr, region, GetLineThickness() + 13);
  const POINT p = PlaneToDevice(scale, point.x, point.y, pDC);
  if (region.contains(QPoint(p.x, p.y))) return TRUE;
  return HitTestMarkerEnd(plane, scale, point) >= 0 ? TRUE : FALSE;
}

BOOL CCurveData::SelectRegion(const RECT& rect, int mode, const C3DSlicePlane& plane, const C2DVectorD& scale,
                              CDC* pDC) {
  CSmartLog_ log(m_iLogChannel, L"CCurveData::SelectRegion()");
  if (!m_bCalculated) return FALSE;
  CRect r(rect);
  // The user may drag the rectangle in any direction, while the overlap and PtInRect tests need
  // left below right and top below bottom.
  r.NormalizeRect();
  // The box of the polyline widened by a pen of the line thickness.
  const std::vector<QPointF> polyline = BuildScreenPolyline(ScreenPoints(plane, scale, pDC));
  if (polyline.empty()) return FALSE;
  double left = polyline[0].x(), right = left, top = polyline[0].y(), bottom = top;
  for (const QPointF& p : polyline) {
    left = std::min(left, p.x()), right = std::max(right, p.x());
    top = std::min(top, p.y()), bottom = std::max(bottom, p.y());
  }
  const double half = std::max(1, GetLineThickness()) / 2.0;
  // The extra 1 is there because the right and bottom edges of a CRect are exclusive. A polyline
  // from x = 10 to 20 with thickness 3 gives a box from 8 to 23.
  const CRect curveBox(static_cast<int>(std::floor(left - half)), static_cast<int>(std::floor(top - half)),
                       static_cast<int>(std::ceil(right + half)) + 1, static_cast<int>(std::ceil(bottom + half)) + 1);
  // The overlap must have some area: rectangles that only share an edge do not count, and neither
  // does an empty rectangle.
  const bool bIntersect = !r.IsRectEmpty() && !curveBox.IsRectEmpty() && std::max(r.left, curveBox.left) <
                          std::min(r.right, curveBox.right) && std::max(r.top, curveBox.top) < std::min(r.bottom, curveBox.bottom);
  // A rectangle that misses the curve clears the selection whatever the mode, even one that adds
  // or toggles. The result tells whether there was anything to clear.
  if (!bIntersect) {
    if (m_setSelectedCrossSections.empty()) return FALSE;
    m_setSelectedCrossSections.clear();
    return TRUE;
  }
  if (mode < 0 || mode > 2) return FALSE;
  std::set<int> inside;
  for (std::size_t i = 0; i < m_vecXSecDrawingPoints.size(); ++i) {
    const XSecMarker& m = m_vecXSecDrawingPoints[i];
    const POINT a = PlaneToDevice(scale, m.fX0, m.fY0, pDC), b = PlaneToDevice(scale, m.fX1, m.fY1, pDC);
    // A marker counts as inside when its middle is in the rectangle; its ends do not matter.
    const POINT mid{a.x + (b.x - a.x) / 2, a.y + (b.y - a.y) / 2};
    if (r.PtInRect(mid)) inside.insert(static_cast<int>(i));
  }
  // Mode 0 replaces the selection, 1 adds to it and 2 toggles. With 2 and 3 selected and 3 and 4
  // inside, the results are 3 and 4, then 2, 3 and 4, then 2 and 4. Each returns TRUE even if the
  // selection ends up the same.
  if (mode == 0) {
    m_setSelectedCrossSections = inside;
  } else if (mode == 1) {
    m_setSelectedCrossSections.insert(inside.begin(), inside.end());
  } else {
    for (int i : inside)
      if (!m_setSelectedCrossSections.erase(i)) m_setSelectedCrossSections.insert(i);
  }
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void CCurveData::Draw2D(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC, DWORD) {
  if (!pDC) return;
  // A curve being made has no up vector yet: it shows while its flag is set.
  if (m_bCalculated ? !IsVisible() : !bVisible) return;
  const CDCDrawState state(*pDC);
  pDC->SetBkMode(TRANSPARENT);
  const std::vector<POINT> points = ScreenPoints(plane, scale, pDC);
  std::vector<POINT> polyline;
  for (const QPointF& p : BuildScreenPolyline(points))
    polyline.push_back({model::RoundTo<LONG>(p.x()), model::RoundTo<LONG>(p.y())});
  pDC->SetPen(PS_SOLID, GetLineThickness(), crLine);
  // A curve still being made is shown as an inverted line only, without markers or point squares.
  if (!m_bCalculated) {
    pDC->SetROP2(R2_NOT);
    pDC->Polyline(polyline.data(), static_cast<int>(polyline.size()));
    return;
  }
  pDC->SetROP2(R2_COPYPEN);
  pDC->Polyline(polyline.data(), static_cast<int>(polyline.size()));
  // Everything from here on is painted by Qt straight into the image of the context, so a context
  // without one gets the polyline alone.
  if (!pDC->GetImage()) return;
  // A negative window extent means that y grows upwards, and label text would come out upside down
  // without a second flip.
  const bool bMirroredY = pDC->GetWindowExt().cy < 0;
  // DrawMarkers opens its own painter on the same image. It has to finish before the painter below
  // is created, because an image takes only one active QPainter at a time.
  if (m_bShowCrossSections) DrawMarkers(plane, scale, pDC, bMirroredY, m_bDrawSelectedSectionsOnly, m_bDrawSelection);
  QPainter painter(pDC->GetImage());
  painter.setTransform(LogicalToImage(*pDC));
  if (m_bSelected) {
    const int size = m_iSplinePointSize;
    for (const POINT& p : points)
      painter.fillRect(QRect(p.x - size / 2, p.y - size / 2, size, size), AlphaColor(crPoints, m_iOpacity));
  }
  // A position of 0 is valid and only negative ones switch the line off. The line also depends on
  // the markers being shown.
  if (m_bShowMidSagittalLine && m_dmmMidSagittalLinePos >= 0 && m_bMidSagittalLineEnabled && m_bShowCrossSections) {
    const XSecMarker line = GetMidSagittalLine(plane);
    const POINT a = PlaneToDevice(scale, line.fX0, line.fY0, pDC), b = PlaneToDevice(scale, line.fX1, line.fY1, pDC);
    DrawPlainLine(painter, QPointF(a.x, a.y), QPointF(b.x, b.y), AlphaColor(RGB(255, 255, 255), m_iOpacity), 3);
  }
}

void CCurveData::DrawMarkers(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC, bool bMirroredY,
                             bool bSelectedOnly, bool bSelection) const {
  const std::vector<XSecMarker>& markers = m_vecXSecDrawingPoints;
  if (markers.empty()) return;
  const int thickness = GetLineThickness();
  const QColor color = AlphaColor(crLine, m_iOpacity);

  double labelScale = 1;
  // Labels grow with the zoom: 1024 pixels for 512 voxels at a binning of 1 gives a scale of 2, so
  // a font height of 12 becomes 24. A binning of 2 brings it back to 12.
  if (plane.fHeightVx > 0) labelScale = double(plane.iHeightPx) / plane.fHeightVx / std::max(1, GetSliceBinning());
  LOGFONTW font = logFont;
  const LONG height = -model::RoundTo<LONG>(std::fabs(double(logFont.lfHeight)) * labelScale);
  // A negative lfHeight asks for a character height, while 0 would select a default size. A label
  // scaled down to nothing therefore gets -1.
  font.lfHeight = height < 0 ? height : -1;
  const QFont qfont = plat::ui::FontFromLogFont(font);

  std::vector<std::pair<QPointF, QPointF>> ends;
  ends.reserve(markers.size());
  for (const XSecMarker& m : markers) {
    const POINT a = PlaneToDevice(scale, m.fX0, m.fY0, pDC), b = PlaneToDevice(scale, m.fX1, m.fY1, pDC);
    ends.emplace_back(QPointF(a.x, a.y), QPointF(b.x, b.y));
  }

  const int coverage = m_iCrossSectionCoveragePercent;
  double stub = 0;
  bool bOnlySelected = bSelectedOnly;
  // Coverage says how much of each marker is drawn. At 0 only selected and current markers remain,
  // at 100 or more the markers are whole, and in between a stub is drawn at each end.
  if (coverage <= 0) {
    bOnlySelected = true;  // the selected and current markers, whole
  } else if (coverage < 100) {
    const QPointF d = ends.front().second - ends.front().first;
    const double first = Length(d.x(), d.y());
    // Each stub is half of the covered part, hence the 200: a coverage of 40 on a first marker 100
    // long gives 20 at either end. The length of the first marker sets the stub for all the
    // others.
    stub = std::max(1.0, coverage * first / 200.0);
    // A marker no longer than its stub is drawn whole; a stub of 0 means whole markers in the loop
    // below.
    if (first <= stub) stub = 0;
  }

  QPainter painter(pDC->GetImage());
  const QTransform toImage = LogicalToImage(*pDC);
  painter.setTransform(toImage);
  painter.setFont(qfont);
  const QRectF clip = LogicalClipBox(*pDC);
  const int interval = m_iLabelInterval > 0 ? m_iLabelInterval : 1;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const int index = static_cast<int>(i), number = index + 1;
    if (bOnlySelected && index != m_iCurrentCrossSection && !m_setSelectedCrossSections.count(index)) continue;
    const auto& [a, b] = ends[i];
    // Markers are numbered from 1, so an interval of 5 labels markers 5, 10 and so on. A labelled
    // marker is drawn whole even when the others are reduced to stubs.
    const bool bLabel = number % interval == 0;
    if (stub != 0 && !bLabel) {
      const double length = Length(b.x() - a.x(), b.y() - a.y());
      if (!(length > 0)) continue;
      const QPointF s(model::RoundHalfAway(stub * (b.x() - a.x()) / length),
                      model::RoundHalfAway(stub * (b.y() - a.y()) / length));
      DrawPlainLine(painter, a, a + s, color, thickness);
      // Only the second stub carries the arrow head, so the direction of the marker can still be
      // read.
      DrawArrowLine(painter, b - s, b, color, thickness);
      continue;
    }
    DrawArrowLine(painter, a, b, color, thickness);
    if (!bLabel) continue;
    const std::wstring text = plat::FormatText(L"%d", number);
    const bool bReversed = markers[i].bReversed != FALSE;
    // The label goes to the start of the marker, or to its end when the marker is reversed.
    const QPointF& anchor = bReversed ? b : a;
    const QPointF& other = bReversed ? a : b;
    QRectF rect = PlaceLabelRect(text, anchor, other, qfont);
    // A label that would leave the image is tried at the other end. If it does not fit there
    // either, the first place is kept and the text may be cut off.
    if (!clip.contains(rect)) {
      const QRectF second = PlaceLabelRect(text, other, anchor, qfont);
      if (clip.contains(second)) rect = second;
    }
    painter.setPen(color);
    if (bMirroredY) {
      // The left factor is applied first, so y is negated before the mapping to pixels and the two
      // flips leave the text upright. The rectangle is negated to match: a top of 30 with a height
      // of 10 becomes a top of -40.
      painter.setTransform(QTransform(1, 0, 0, -1, 0, 0) * toImage);
      painter.drawText(QRectF(rect.left(), -rect.top() - rect.height(), rect.width(), rect.height()),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, QString::fromStdWString(text));
      // The next markers need the plain mapping again.
      painter.setTransform(toImage);
    } else {
      painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, QString::fromStdWString(text));
    }
  }
  if (!bSelection) return;
  // The highlights come after the whole marker loop so that no ordinary marker covers them. They
  // are drawn whole whatever the coverage, and an index beyond the present markers is skipped.
  for (int index : m_setSelectedCrossSections) {
    if (index < 0 || index >= static_cast<int>(ends.size())) continue;
    const auto& [a, b] = ends[static_cast<std::size_t>(index)];
    DrawArrowLine(painter, a, b, AlphaColor(m_crCrossSectionSelection, m_iOpacity), thickness);
  }
  // The current marker comes last, opaque and one unit wider, so it stays visible even when it is
  // selected as well.
  if (m_iCurrentCrossSection >= 0 && m_iCurrentCrossSection < static_cast<int>(ends.size())) {
    const auto& [a, b] = ends[static_cast<std::size_t>(m_iCurrentCrossSection)];
    DrawArrowLine(painter, a, b, AlphaColor(m_crCurrentCrossSection, 255), thickness + 1);
  }
}

// ---------------------------------------------------------------------------------------------
// Property grid

void CCurveData::FillPropertyGrid(CPropertyGridItem* pCategory) {
  if (!pCategory) return;
  CAnnotationBase::FillPropertyGrid(pCategory);
  // A locked curve still lists its values, but the items added here are read-only.
  // OnPropertyGridItemChanged checks the lock again for itself.
  const BOOL bLock = IsLocked();
  auto number = [&](UINT id, const wchar_t* caption, long value, long lo, long hi) {
    auto item = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Number, id, caption);
    item->SetNumber(value);
    item->SetRange(lo, hi);
    item->SetReadOnly(bLock);
    pCategory->AddChildItem(std::move(item));
  };
  auto colour = [&](UINT id, const wchar_t* caption, COLORREF value) {
    auto item = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Color, id, caption);
    item->SetColor(value);
    item->SetReadOnly(bLock);
    pCategory->AddChildItem(std::move(item));
  };
  number(kItemThickness, L"Thickness", GetLineThickness(), 1, GetMaxLineThickness());
  // Opacity is stored as 0 to 255 and shown as a percentage, cut to a whole number: 128 shows as
  // 50. PercentToAlpha makes the way back.
  number(kItemOpacity, L"Opacity", m_iOpacity * 100 / 255, 0, 100);
  colour(kItemColor, L"Color", crLine);
  number(kItemPointsSize, L"Points Size", m_iSplinePointSize, 1, 72);
  colour(kItemPointsColor, L"Points Color", crPoints);
  colour(kItemCurrent, L"Current", m_crCurrentCrossSection);
  colour(kItemSelected, L"Selected", m_crCrossSectionSelection);
  number(kItemSelectionOpacity, L"Selection Opacity", m_iPanoramaSelectionOpacity * 100 / 255, 0, 100);
  number(kItemCoverage, L"Cross Section Coverage %", m_iCrossSectionCoveragePercent, 0, 100);
  number(kItemVisibleSections, L"Visible Cross Sections", m_iCrossSectionNum, 1, 0x7FFFFFFF);
}

void CCurveData::OnPropertyGridItemChanged(CPropertyGridItem* pItem) {
  if (!pItem || IsLocked()) return;
  const long value = pItem->GetNumber();
  switch (pItem->GetID()) {
    case kItemOpacity: m_iOpacity = PercentToAlpha(value); break;
    case kItemSelectionOpacity: m_iPanoramaSelectionOpacity = PercentToAlpha(value); break;
    case kItemCoverage: m_iCrossSectionCoveragePercent = static_cast<int>(std::clamp(value, 0L, 100L)); break;
    case kItemSelected: m_crCrossSectionSelection = pItem->GetColor(); break;
    case kItemCurrent: m_crCurrentCrossSection = pItem->GetColor(); break;
    case kItemPointsSize: m_iSplinePointSize = static_cast<int>(value); break;
    case kItemVisibleSections: {
      // The upper limit is one below the largest int, which leaves room for the step to an odd
      // number without overflow.
      int number = static_cast<int>(std::clamp(value, 1L, 0x7FFFFFFEL));
      // The number of visible sections is kept odd, so that one section can stand in the middle
      // with as many on either side: 4 becomes 5.
      if (number % 2 == 0) ++number;
      m_iCrossSectionNum = number;
      // The number is written back so that the grid shows the value in use, not the one typed.
      pItem->SetNumber(number);
      NotifyViews(nullptr, kHintFixedScale, WPARAM(0));
      break;
    }
    // Thickness, line colour and points colour have no case above and are left to the base class.
    default: CAnnotationBase::OnPropertyGridItemChanged(pItem); break;
  }
}

// ---------------------------------------------------------------------------------------------
// Re-projection and the plane lists

void CCurveData::ReprojectToPlane(const C3DSlicePlane& oldPlane, const C3DSlicePlane& newPlane, BOOL bUpdate) {
  if (!oldPlane.HasUID() || !newPlane.HasUID()) return;
  // Each point keeps its coordinates relative to the plane: they are read off in the old plane and
  // placed at the same values in the new one. The curve thus moves and turns with the plane, and
  // its offset from the plane is kept too.
  for (C3DVectorD& p : m_arrControlPoints) p = newPlane.PlaneToVolume(oldPlane.VolumeToPlane(p));
  v3DdPlaneNormal = newPlane.vectNormal;
  m_v3DFore = newPlane.vectVertical;
  v3DdPlanePoint = newPlane.GetCenterMM();
  // The control points and the plane vectors must be in place before the sections are updated from
  // them. Without bUpdate the sections stay as they were.
  if (bUpdate) UpdateXSections(newPlane, TRUE);
}

BOOL CCurveData::GetCrossSectionPlanes(std::vector<C3DSlicePlane>& out, const CCrossSectionImageData& params) {
  if (!m_bCalculated) return FALSE;
  out = m_arrCrossSections;
  // The preparation for the image window is applied to the copies in out, so the curve's own
  // section planes are not passed to it.
  for (std::size_t i = 0; i < out.size(); ++i) PrepareCrossSectionPlane(static_cast<int>(i), out[i], params);
  return out.size() == m_arrCrossSections.size() ? TRUE : FALSE;
}

BOOL CCurveData::GetPanoramaPlanes(std::vector<C3DSlicePlane>& out, double dScale, double dThickness, int iIndex) {
  if (!m_bCalculated || iIndex < 0 || iIndex >= static_cast<int>(m_vecPanoramaPlanes.size())) return FALSE;
  std::vector<C3DSlicePlane>& planes = m_vecPanoramaPlanes[static_cast<std::size_t>(iIndex)];
  out.clear();
  out.reserve(planes.size());
  // Unlike the cross sections, these planes are changed in place before being copied, so the
  // stored ones keep the size and thickness of the latest call.
  for (C3DSlicePlane& plane : planes) {
    plane.iBinning = GetSliceBinning();
    plane.fMMPerVoxel = VoxelSize();
    plane.fLayerThickness = dThickness;
    // Sizes are rounded up so that a part of a pixel still gets a whole one: 101 voxels at a scale
    // of 1.5 give 152 pixels.
    plane.iHeightPx = static_cast<int>(std::ceil(dScale * plane.fHeightVx));
    plane.iWidthPx = static_cast<int>(std::ceil(dScale * plane.fWidthVx));
    out.push_back(plane);
  }
  return out.size() == planes.size() ? TRUE : FALSE;
}

std::vector<std::pair<int, int>> CCurveData::GetScaledPanoramaStrips(double dScale) const {
  std::vector<std::pair<int, int>> strips;
  strips.reserve(m_vecPanoramaStrips.size());
  for (const auto& [left, width] : m_vecPanoramaStrips)
    strips.emplace_back(static_cast<int>(left * dScale), static_cast<int>(width * dScale));
  return strips;
}
