/*
 * Implements a measured polyline: its vertices live in volume coordinates, while drawing, hit
 * tests and drags work on them in plane coordinates. A drag starts in BeginTrackPoint or
 * BeginMoveShape, is shown by TrackPos as inverted lines, and changes the vertices only in
 * EndTrack. Point, shape and text box drags exclude each other, the last being left to
 * CAnnotationBase. m_bFeedbackDrawn links TrackPos with Draw2D, telling whether inverted lines
 * must be taken back first. Closing the line makes UpdateLabel compute the length text.
 */
#include "viewer/model/Line2D.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/text/NumberText.h"
#include "viewer/model/AnnotationElement.h"
#include "viewer/model/PropertyItem.h"
#include "viewer/model/SlicePlane.h"

IMPLEMENT_SERIAL(CLine2D, CProfileBase, 0)

namespace {

// Handle half-size and vertex hit tolerance of a thickness, window points.
int LineHandleHalfSize(int thickness) { return std::max(2, (thickness + 2) / 2); }
// The higher floor makes thin lines easier to grab: thickness 1 draws a handle of half-size 2 but
// hits within 4. From thickness 6 on both values are equal.
int LineHandleTolerance(int thickness) { return std::max(4, (thickness + 2) / 2); }
constexpr double kLineSegmentTolerance = 6.0;

// Cuts each character to a char, which fits ASCII text such as a number format.
std::string LineNarrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

}  // namespace

CLine2D::CLine2D(const C3DVectorD& normal, const C3DVectorD& point, const std::wstring& strVolumeState,
                 const std::wstring& strMeta)
    : CProfileBase(normal, point, strVolumeState, strMeta) {
  version = 2;
}

BOOL CLine2D::IsTracking() const {
  return (m_bMovingPoint || m_bMovingShape || IsMovingTextBox()) ? TRUE : FALSE;
}

// Returns the index of the new vertex, or -1 once the line is complete.
int CLine2D::AddPoint(const C3DVectorD& point) {
  if (IsComplete()) return -1;
  m_vertices.push_back(point);
  return GetPointCount() - 1;
}

BOOL CLine2D::SetPointAt(int nIndex, const C3DVectorD& point) {
  if (nIndex < 0 || nIndex >= GetPointCount()) return FALSE;
  m_vertices[static_cast<std::size_t>(nIndex)] = point;
  if (IsComplete()) UpdateLabel();
  return TRUE;
}

void CLine2D::CompleteShape() {
  // Has to precede UpdateLabel, which does nothing while the line is not complete.
  m_bClosed = TRUE;
  UpdateLabel();
  if (!m_vertices.empty()) m_v3DLabelAnchor = m_vertices.back();
}

void CLine2D::UpdateLabel() {
  if (!IsComplete()) return;
  // Adds up the segment lengths in space: (0,0,0), (3,4,0), (3,4,12) give 5 + 12 = 17. No vertex
  // or a single one gives 0.
  double length = 0;
  for (std::size_t i = 1; i < m_vertices.size(); ++i) length += (m_vertices[i] - m_vertices[i - 1]).Length();
  m_dValue = length;
  const std::string number = plat::FormatDouble(LineNarrow(GetValueFormat()).c_str(), length);
  m_strLabel = L" " + std::wstring(number.begin(), number.end()) + L" mm ";
}

C2DVectorD CLine2D::VertexOnPlane(const C3DSlicePlane& plane, const C3DVectorD& vertex) {
  // Drops the depth, so a vertex off the plane is taken at its foot point on it.
  const C3DVectorD p = plane.VolumeToPlane(vertex);
  return C2DVectorD{p.x, p.y};
}

void CLine2D::MoveVerticesOnPlane(const C3DSlicePlane& plane, const C2DVectorD& step) {
  for (C3DVectorD& vertex : m_vertices) {
    const C2DVectorD p = VertexOnPlane(plane, vertex);
    // Depth 0 puts the moved vertex on the plane itself, even if it lay beside it before.
    vertex = plane.PlaneToVolume(C3DVectorD(p.x + step.x, p.y + step.y, 0.0));
  }
}

// Index i becomes count - 1 - i, so indices taken before the call no longer fit.
void CLine2D::ReverseVertices() { std::reverse(m_vertices.begin(), m_vertices.end()); }

// Forgets a point or shape drag without touching the vertices. The text box drag belongs to the
// base, so the callers here also run its EndTrack.
void CLine2D::DiscardShapeDrags() {
  m_nPrevious = m_nNext = -1;
  m_dragPoint = C2DVectorD{};
  m_bMovingPoint = FALSE;
  m_shapeOffset = m_shapeStart = C2DVectorD{};
  m_bMovingShape = FALSE;
  m_bFeedbackDrawn = FALSE;
}

BOOL CLine2D::BeginTrackPoint(double fXmm, double fYmm, int nPoint) {
  if (IsTracking()) {
    DiscardShapeDrags();
    CAnnotationBase::EndTrack(nullptr, FALSE);
  }
  // An index equal to the count is allowed and stands for a vertex still to be added: with 3
  // vertices, index 3 has neighbours 2 and 4, and drawing skips 4. A running drag has been dropped
  // by now even if the index is refused.
  if (nPoint < 0 || nPoint > GetPointCount()) return FALSE;
  m_dragPoint = C2DVectorD{fXmm, fYmm};
  m_nPrevious = nPoint - 1;
  m_nNext = nPoint + 1;
  m_bMovingPoint = TRUE;
  m_bFeedbackDrawn = TRUE;
  return TRUE;
}

BOOL CLine2D::SetTrackPoint(double fXmm, double fYmm, int nPoint) {
  if (!m_bMovingPoint || nPoint < 0 || nPoint > GetPointCount()) return FALSE;
  m_dragPoint = C2DVectorD{fXmm, fYmm};
  m_nPrevious = nPoint - 1;
  m_nNext = nPoint + 1;
  return TRUE;
}

BOOL CLine2D::BeginMoveShape(double fXmm, double fYmm) {
  if (IsOpen()) return FALSE;
  if (IsTracking()) {
    DiscardShapeDrags();
    CAnnotationBase::EndTrack(nullptr, FALSE);
  }
  m_shapeStart = C2DVectorD{fXmm, fYmm};
  m_shapeOffset = C2DVectorD{};
  m_bMovingShape = TRUE;
  m_bFeedbackDrawn = TRUE;
  return TRUE;
}

BOOL CLine2D::SetTrackPoint(const C3DSlicePlane&, const C2DVectorD&, double fXmm, double fYmm, CDC*) {
  // Tracks the vertex that would follow the last one, as needed while a line is being drawn;
  // without a point drag in progress the call fails.
  return SetTrackPoint(fXmm, fYmm, GetPointCount());
}

BOOL CLine2D::BeginTrackPoint(const C3DSlicePlane& plane, const C2DVectorD& scale, double fXmm, double fYmm,
                              CDC* pDC) {
  const int index = HitTestHandles(plane, scale, C2DVectorD{fXmm, fYmm}, pDC);
  return index < 0 ? FALSE : BeginTrackPoint(fXmm, fYmm, index);
}

BOOL CLine2D::BeginMoveShape(const C3DSlicePlane&, const C2DVectorD&, double fXmm, double fYmm, CDC*) {
  return BeginMoveShape(fXmm, fYmm);
}

BOOL CLine2D::TrackPos(const C3DSlicePlane& plane, const C2DVectorD& scale, double fXmm, double fYmm, CDC* pDC) {
  // The text box drag comes first; if the base handles the move, the vertices are left alone.
  if (CAnnotationBase::TrackPos(plane, scale, fXmm, fYmm, pDC)) return TRUE;
  // R2_NOT inverts pixels, so drawing the same lines twice restores them. The old feedback must
  // therefore be redrawn before m_dragPoint changes; after a repaint there is nothing to take back
  // and the flag is only set.
  if (m_bMovingPoint) {
    if (m_bFeedbackDrawn)
      DrawMovePointFeedback(plane, scale, R2_NOT, pDC);
    else
      m_bFeedbackDrawn = TRUE;
    m_dragPoint = C2DVectorD{fXmm, fYmm};
    DrawMovePointFeedback(plane, scale, R2_NOT, pDC);
    return TRUE;
  }
  if (m_bMovingShape) {
    const int last = GetPointCount() - 1;
    if (m_bFeedbackDrawn)
      DrawShape(0, last, R2_NOT, plane, scale, pDC, FALSE, &m_shapeOffset);
    else
      m_bFeedbackDrawn = TRUE;
    // Measured from the start of the drag, not from the last move: start (10,10) and mouse (13,8)
    // give (3,-2). The vertices stay put until EndTrack, so the offset is applied just once.
    m_shapeOffset = C2DVectorD{fXmm - m_shapeStart.x, fYmm - m_shapeStart.y};
    DrawShape(0, last, R2_NOT, plane, scale, pDC, FALSE, &m_shapeOffset);
    return TRUE;
  }
  return FALSE;
}

// Ends the drag in progress; without bSet or a plane, point and shape drags are dropped with no
// change to the vertices. The result is TRUE after a point drag but FALSE after a shape drag, even
// one that moved the line.
BOOL CLine2D::EndTrack(const C3DSlicePlane* pPlane, BOOL bSet) {
  if (m_bMovingPoint) {
    if (bSet && pPlane) {
      // An open line gains this point as a new vertex. A complete one has vertex m_nPrevious + 1
      // replaced, which is the dragged index, and SetPointAt then renews the label.
      const C3DVectorD point = pPlane->PlaneToVolume(C3DVectorD(m_dragPoint.x, m_dragPoint.y, 0.0));
      if (IsOpen())
        AddPoint(point);
      else if (IsComplete())
        SetPointAt(m_nPrevious + 1, point);
    }
    m_nPrevious = m_nNext = -1;
    m_dragPoint = C2DVectorD{};
    m_bMovingPoint = FALSE;
    m_bFeedbackDrawn = FALSE;
    return TRUE;
  }
  if (m_bMovingShape) {
    if (bSet && pPlane && IsComplete()) MoveVerticesOnPlane(*pPlane, m_shapeOffset);
    m_shapeOffset = m_shapeStart = C2DVectorD{};
    m_bMovingShape = FALSE;
    m_bFeedbackDrawn = FALSE;
    return FALSE;
  }
  return CAnnotationBase::EndTrack(pPlane, bSet);
}

void CLine2D::DrawMovePointFeedback(const C3DSlicePlane& plane, const C2DVectorD& scale, int rop2, CDC* pDC) {
  if (!pDC || !m_bMovingPoint || (m_nPrevious < 0 && m_nNext < 0)) return;
  const int count = GetPointCount();
  const CDCDrawState state(*pDC);
  pDC->SetROP2(rop2);
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetPen(PS_SOLID, GetLineThickness(), GetLineColor());
  const POINT drag = PlaneToDevice(scale, m_dragPoint.x, m_dragPoint.y, pDC);
  // Draws a line from each existing neighbour to the drag point. Dragging vertex 0 of 3 has
  // neighbours -1 and 1, so a single line appears.
  for (int neighbour : {m_nPrevious, m_nNext}) {
    if (neighbour < 0 || neighbour >= count) continue;
    const C2DVectorD p = VertexOnPlane(plane, m_vertices[static_cast<std::size_t>(neighbour)]);
    const POINT from = PlaneToDevice(scale, p.x, p.y, pDC);
    pDC->MoveTo(from.x, from.y);
    pDC->LineTo(drag.x, drag.y);
  }
}

void CLine2D::DrawShape(int nFirst, int nLast, int rop2, const C3DSlicePlane& plane, const C2DVectorD& scale,
                        CDC* pDC, BOOL bHandles, const C2DVectorD* pOffset) {
  DrawChain(nFirst, nLast, rop2, plane, scale, pDC, bHandles, pOffset, -1);
}

// Draws the vertices nFirst to nLast as connected segments. nDottedFrom is the index at which a
// dotted segment starts; -1 matches none.
void CLine2D::DrawChain(int nFirst, int nLast, int rop2, const C3DSlicePlane& plane, const C2DVectorD& scale,
                        CDC* pDC, BOOL bHandles, const C2DVectorD* pOffset, int nDottedFrom) {
  if (!pDC || !IsVisible()) return;
  const int count = GetPointCount();
  // The clamping lets callers pass neighbours beyond the ends: -1 to 1 becomes 0 to 1, while 0 to
  // -1 is empty and draws nothing.
  nLast = std::min(nLast, count - 1);
  nFirst = std::max(nFirst, 0);
  if (nFirst >= count || nLast < nFirst) return;
  const C2DVectorD offset = pOffset ? *pOffset : C2DVectorD{};
  auto windowPoint = [&](int i) {
    const C2DVectorD p = VertexOnPlane(plane, m_vertices[static_cast<std::size_t>(i)]);
    return PlaneToDevice(scale, p.x + offset.x, p.y + offset.y, pDC);
  };
  const int h = LineHandleHalfSize(GetLineThickness());
  auto fillHandle = [&](const POINT& p) {
    pDC->FillSolidRect(RECT{p.x - h, p.y - h, p.x + h, p.y + h}, GetPointColor());
  };
  // The pen depends on the vertex where the segment starts, so it has to be chosen before that
  // segment's LineTo.
  auto selectPen = [&](int segmentStart) {
    if (segmentStart == nDottedFrom)
      pDC->SetPen(PS_DOT, 1, GetLineColor());
    else
      pDC->SetPen(PS_SOLID, GetLineThickness(), GetLineColor());
  };

  const CDCDrawState state(*pDC);
  pDC->SetROP2(rop2);
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetBrush(GetPointColor());
  selectPen(nFirst);
  POINT previous = windowPoint(nFirst);
  pDC->MoveTo(previous.x, previous.y);
  for (int i = nFirst + 1; i <= nLast; ++i) {
    const POINT p = windowPoint(i);
    pDC->LineTo(p.x, p.y);
    // Vertex i has just been reached, so this pen is for the segment that leaves it.
    selectPen(i);
    // The handle follows one vertex behind, when both segments touching it are drawn, so no later
    // segment of this chain's neighbours crosses over it.
    if (bHandles) fillHandle(previous);
    previous = p;
  }
  // The loop leaves the last vertex without its handle.
  if (bHandles) fillHandle(previous);
}

void CLine2D::Draw2D(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC, DWORD dwFlags) {
  if (!pDC || !IsVisible() || !plane.ContainsPlane(v3DdPlaneNormal, v3DdPlanePoint)) return;
  const BOOL bHighlight = dwFlags ? TRUE : FALSE;
  const double zoom = GetSliceZoom(plane);
  const C2DVectorD anchor = VertexOnPlane(plane, m_v3DLabelAnchor);
  const RECT rect = DrawTextBox(m_strLabel, anchor, zoom, scale, pDC);
  const int count = GetPointCount();
  if (IsComplete()) {
    POINT leader{};
    if (count > 0) {
      // The leader runs to the last vertex; with no vertices a null pointer is passed instead.
      const C2DVectorD p = VertexOnPlane(plane, m_vertices.back());
      leader = PlaneToDevice(scale, p.x, p.y, pDC);
    }
    DrawLabel(m_strLabel, rect, zoom, pDC, bHighlight, IsShowTextOutline(), count > 0 ? &leader : nullptr,
              kLineLabelFormat);
  }
  if (IsMovingTextBox()) DrawTrackerRect(R2_NOT, pDC, m_rectLabel);
  const BOOL bHandles = IsSelected();
  if (IsOpen()) {
    // An open line is drawn inverted and without handles, whether selected or not.
    DrawShape(0, count - 1, R2_NOT, plane, scale, pDC, FALSE, nullptr);
  } else if (m_bMovingShape) {
    DrawShape(0, count - 1, R2_NOTCOPYPEN, plane, scale, pDC, FALSE, nullptr);
  } else if (m_bMovingPoint) {
    // Splits the line around the dragged vertex: with 5 vertices and index 2 dragged, 0 to 1 and 3
    // to 4 keep the pen colour, while 1 to 3 gets its inverse. At either end of the line one part
    // is empty and DrawChain skips it.
    DrawShape(0, m_nPrevious, R2_COPYPEN, plane, scale, pDC, bHandles, nullptr);
    DrawShape(m_nPrevious, m_nNext, R2_NOTCOPYPEN, plane, scale, pDC, bHandles, nullptr);
    DrawShape(m_nNext, count - 1, R2_COPYPEN, plane, scale, pDC, bHandles, nullptr);
  } else {
    DrawShape(0, count - 1, bHighlight ? R2_NOTCOPYPEN : R2_COPYPEN, plane, scale, pDC, bHandles, nullptr);
  }
  // A repaint replaces earlier feedback, so the next TrackPos must not invert it again; that would
  // leave stray lines.
  m_bFeedbackDrawn = FALSE;
}

int CLine2D::HitTestHandles(const C3DSlicePlane& plane, const C2DVectorD& scale, const C2DVectorD& point, CDC*) {
  if (!IsVisible() || !plane.ContainsPlane(v3DdPlaneNormal, v3DdPlanePoint)) return -1;
  const int a = LineHandleTolerance(GetLineThickness());
  // The tolerance is set in window points and converted to plane units, so the grab area does not
  // shrink or grow with the scale.
  const C2DVectorD tolerance = DeviceOffsetToPlane(scale, a, a);
  for (int i = 0; i < GetPointCount(); ++i) {
    const C2DVectorD p = VertexOnPlane(plane, m_vertices[static_cast<std::size_t>(i)]);
    // Tests a box rather than a circle; where vertices overlap, the lowest index wins.
    if (std::fabs(p.x - point.x) <= tolerance.x && std::fabs(p.y - point.y) <= tolerance.y) return i;
  }
  return -1;
}

// Both p and s are relative to the segment's start. With s = (10,0), t = (3,4) and p = (4,3), u is
// 0.4 and the distance 3 is within the reach 5, so it hits. For p = (12,0) the foot lies past the
// end and it misses.
BOOL CLine2D::ProjectPointOnSegment(const C2DVectorD& p, const C2DVectorD& s, const C2DVectorD& t) const {
  const double s2 = s.x * s.x + s.y * s.y;
  // Two equal neighbouring vertices give a segment of no length, which would divide by zero below.
  if (s2 <= 0) return FALSE;
  const double u = (p.x * s.x + p.y * s.y) / s2;
  const double dx = p.x - u * s.x, dy = p.y - u * s.y;
  const double distance = std::sqrt(dx * dx + dy * dy);
  const double reach = std::sqrt(t.x * t.x + t.y * t.y);
  const double along = std::fabs(u) * std::sqrt(s2);
  // The start counts and the end does not; within a chain, the end is the start of the next
  // segment.
  return (distance <= reach && u >= 0 && along < std::sqrt(s2)) ? TRUE : FALSE;
}

BOOL CLine2D::HitTestSegments(const C3DSlicePlane& plane, const C2DVectorD& scale, const C2DVectorD& point) {
  if (!IsVisible() || !plane.ContainsPlane(v3DdPlaneNormal, v3DdPlanePoint) || GetPointCount() < 2) return FALSE;
  const C2DVectorD tolerance = DeviceOffsetToPlane(scale, kLineSegmentTolerance, kLineSegmentTolerance);
  for (int i = 1; i < GetPointCount(); ++i) {
    const C2DVectorD a = VertexOnPlane(plane, m_vertices[static_cast<std::size_t>(i - 1)]);
    const C2DVectorD b = VertexOnPlane(plane, m_vertices[static_cast<std::size_t>(i)]);
    if (ProjectPointOnSegment(C2DVectorD{point.x - a.x, point.y - a.y}, C2DVectorD{b.x - a.x, b.y - a.y}, tolerance))
      return TRUE;
  }
  return FALSE;
}

BOOL CLine2D::HitTest(const C3DSlicePlane& plane, const C2DVectorD& scale, const C2DVectorD& point, CDC* pDC) {
  if (!IsVisible()) return FALSE;
  if (HitTestHandles(plane, scale, point, pDC) >= 0) return TRUE;
  if (HitTestTextBox(plane, scale, point, pDC)) return TRUE;
  return HitTestSegments(plane, scale, point);
}

void CLine2D::GetImagePoints(const C3DSlicePlane& plane, std::vector<C2DVectorD>& out) {
  if (!IsComplete()) return;
  // Converts millimetres to voxels from the image centre, then to pixels. With 0.5 mm per voxel,
  // width 200 and k = 2, x = 10 mm gives (20 + 100) * 2 = 240, or (100 - 20) * 2 = 160 when
  // reversed. The scale from the height serves both axes, and points are appended to what out
  // already holds.
  const double m = plane.fMMPerVoxel;
  const double k = double(plane.iHeightPx) / plane.fHeightVx;
  for (const C3DVectorD& vertex : m_vertices) {
    const C2DVectorD p = VertexOnPlane(plane, vertex);
    const double x = plane.bReverseHorizontal ? plane.fWidthVx / 2 - p.x / m : p.x / m + plane.fWidthVx / 2;
    const double y = plane.bReverseVertical ? plane.fHeightVx / 2 - p.y / m : p.y / m + plane.fHeightVx / 2;
    out.push_back(C2DVectorD{x * k, y * k});
  }
}

void CLine2D::FillPropertyGrid(CPropertyGridItem* pCategory) {
  if (!pCategory) return;
  CAnnotationBase::FillPropertyGrid(pCategory);
  AddLinePropertyItems(pCategory);
  const BOOL bLock = IsLocked();
  for (const auto& [id, flag] :
       {std::pair{IDS_PROP_SHOW_TEXT, IsShowText()}, std::pair{IDS_PROP_TEXTBOX_OUTLINE, IsShowTextOutline()}}) {
    auto item = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Check, id);
    item->SetBool(flag);
    // A locked line still shows its values but does not let them be edited.
    item->SetReadOnly(bLock);
    pCategory->AddChildItem(std::move(item));
  }
}

std::wstring CLine2D::GetXML() const { return WriteAnnotationElement(*this, m_vertices); }

void CLine2D::SetFromXML(const std::wstring& strText) {
  ReadAnnotationElement(*this, strText, [this](const C3DVectorD& point) { AddPoint(point); });
  // Closing has to wait until the points are in, because AddPoint refuses them on a complete line.
  // CompleteShape is not used, as it would also set the label anchor to the last vertex.
  m_bClosed = TRUE;
  UpdateLabel();
}

void CLine2D::SetFromPlaneXML(const std::wstring& strText, const C3DSlicePlane& plane) {
  ReadAnnotationPlaneElement(*this, strText, plane, [this](const C3DVectorD& point) { AddPoint(point); });
  // Follows the same order as SetFromXML: points first, then closing, then the label computed from
  // them.
  m_bClosed = TRUE;
  UpdateLabel();
}
