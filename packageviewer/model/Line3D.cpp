/*
 * Keeps a measured segment and its label position in millimetres and derives from them what the
 * three windows show: screen points, label boxes, crossing markers and hit regions. Changes to the
 * end points, label position, orientation or display size go through Update, which projects the
 * points, then recomputes the markers, then lays out the label. The hit regions stand outside that
 * chain: UpdateRegion has to run for each window after a change, or HitTestLine and Invalidate go
 * on using the old shape. Label, markers and hit tests wait for the second point.
 */
#include "packageviewer/model/Line3D.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "packageviewer/model/DataSetInfo.h"
#include "platform/text/NumberText.h"
#include "platform/ui/gdi/GdiObjects.h"

namespace pellar {

namespace {

constexpr BYTE kDefaultCharset = 1;
constexpr BYTE kProofQuality = 2;
// Crossing marker colours of the Z, Y and X windows.
constexpr COLORREF kMarkerColours[3] = {0x0000FF, 0xFF0000, 0x00FF00};

bool ValidWindow(int window) { return window >= 0 && window <= 2; }

CRect Inflated(const RECT& r, int d) { return CRect(r.left - d, r.top - d, r.right + d, r.bottom + d); }

}  // namespace

// The scales start at zero, so a point projects to pixel 0 until SetDisplaySize gives the windows
// their sizes.
CLine::CLine(double extentX, double extentY, double extentZ, int textSizeDelta)
    : m_dExtent{extentX, extentY, extentZ}, m_nTextSizeDelta(textSizeDelta) {
  m_labelFont.lfHeight = -12;
  m_labelFont.lfWeight = FW_NORMAL;
  m_labelFont.lfCharSet = kDefaultCharset;
  m_labelFont.lfQuality = kProofQuality;
  const wchar_t face[] = L"Century";
  std::copy(std::begin(face), std::end(face), m_labelFont.lfFaceName);
}

// Shifts the centred coordinate by half the extent, then scales it: with 100 mm at 2 pixels per
// mm, -10 gives (50 - 10) * 2 = 80. Only window 2 can be mirrored across, where the same value
// would give 120. An unknown window returns FALSE and leaves the output alone.
BOOL CLine::ToScreenX(int window, double c, int* pOut) const {
  switch (window) {
    case 0:
    case 1:
      *pOut = static_cast<int>((m_dExtent[0] / 2 + c) * m_dPixelsPerMm[0]);
      return TRUE;
    case 2:
      *pOut = static_cast<int>((m_bReversedX ? m_dExtent[1] / 2 - c : m_dExtent[1] / 2 + c) * m_dPixelsPerMm[1]);
      return TRUE;
    default:
      return FALSE;
  }
}

// Screen y grows downward, so z is subtracted and larger values lie higher in windows 1 and 2. In
// window 0, m_bReversedZ turns the y axis round. While both flags are equal, y runs in opposite
// directions in windows 0 and 2, which UpdateMarker has to undo.
BOOL CLine::ToScreenY(int window, double c, int* pOut) const {
  switch (window) {
    case 0:
      *pOut = static_cast<int>((m_bReversedZ ? m_dExtent[1] / 2 + c : m_dExtent[1] / 2 - c) * m_dPixelsPerMm[1]);
      return TRUE;
    case 1:
    case 2:
      *pOut = static_cast<int>((m_dExtent[2] / 2 - c) * m_dPixelsPerMm[2]);
      return TRUE;
    default:
      return FALSE;
  }
}

int CLine::AddPoint(double x, double y, double z) {
  if (m_nPoints >= 2) return -1;
  m_points[m_nPoints].x = x;
  m_points[m_nPoints].y = y;
  m_points[m_nPoints].z = z;
  ++m_nPoints;
  // The text must exist before Update runs, because LayoutLabel measures it to size the boxes.
  if (m_nPoints == 2) {
    UpdateLengthText();
    m_dLabel[0] = 6.0;
    m_dLabel[1] = 6.0;
    m_dLabel[2] = z;
  }
  Update(TRUE, TRUE);
  return m_nPoints - 1;
}

void CLine::SetOrientation(BOOL bReversedX, BOOL bReversedZ) {
  m_bReversedX = bReversedX;
  m_bReversedZ = bReversedZ;
  Update(TRUE, TRUE);
}

void CLine::SetDisplaySize(int zWidth, int zHeight, int yHeight) {
  // A negative height asks GDI for a character height, not a cell height. A width of 300 gives
  // -13, 440 gives -20, and wider windows are held at -20 by the maximum.
  m_labelFont.lfHeight = -(zWidth / 22);
  if (std::abs(m_labelFont.lfHeight) > m_nMaxLabelHeight) m_labelFont.lfHeight = -m_nMaxLabelHeight;
  // The sizes follow the order of m_dExtent: the Z window's width spans x, its height y, and the Y
  // window's height z. An empty extent gets scale 0 instead of a division by zero.
  const int sizes[3] = {zWidth, zHeight, yHeight};
  for (int i = 0; i < 3; ++i) m_dPixelsPerMm[i] = m_dExtent[i] > 0.0 ? sizes[i] / m_dExtent[i] : 0.0;
  Update(TRUE, TRUE);
}

// Points (0, 0, 0) and (3, 4, 12) give 13.00. The blanks at both ends of the format are measured
// too and keep the text off the box's outline.
void CLine::UpdateLengthText() {
  if (m_nPoints < 2) return;
  const double dx = m_points[1].x - m_points[0].x, dy = m_points[1].y - m_points[0].y,
               dz = m_points[1].z - m_points[0].z;
  m_dLength = std::sqrt(dx * dx + dy * dy + dz * dz);
  m_strLabel = plat::FormatText(L" %.2f %ls ", m_dLength, LoadText(61219).c_str());
}

void CLine::Update(BOOL bScreen, BOOL bLabel) {
  if (m_nPoints < 1) return;
  if (bScreen) {
    for (int i = 0; i < m_nPoints; ++i) {
      LINE3D_POINT& p = m_points[i];
      ToScreenX(0, p.x, reinterpret_cast<int*>(&p.screen[0].x));
      ToScreenY(0, p.y, reinterpret_cast<int*>(&p.screen[0].y));
      ToScreenX(1, p.x, reinterpret_cast<int*>(&p.screen[1].x));
      ToScreenY(1, p.z, reinterpret_cast<int*>(&p.screen[1].y));
      ToScreenX(2, p.y, reinterpret_cast<int*>(&p.screen[2].x));
      ToScreenY(2, p.z, reinterpret_cast<int*>(&p.screen[2].y));
    }
    // The markers are interpolated between the screen points just written, so this has to follow
    // the loop above.
    for (int w = 0; w < 3; ++w) UpdateMarker(w);
  }
  if (bLabel && m_nPoints == 2) LayoutLabel(nullptr);
}

LOGFONTW CLine::DrawingFont() const {
  LOGFONTW font = m_labelFont;
  // The height is negative, so a positive step enlarges the text: -12 with a step of 3 becomes
  // -15.
  font.lfHeight = m_labelFont.lfHeight - m_nTextSizeDelta;
  return font;
}

// Projects the one label position into each window as an anchor and hangs a text-sized box on it.
// Windows 0 and 1 share the anchor's x, windows 1 and 2 its y, since they show the same axis
// there.
void CLine::LayoutLabel(CDC* pDC) {
  if (m_nPoints < 2) return;
  const CSize extent = MeasureLabelText(pDC, DrawingFont(), m_strLabel);
  int v = 0;
  ToScreenX(0, m_dLabel[0], &v);
  m_ptAnchor[0].x = v;
  ToScreenY(0, m_dLabel[1], &v);
  m_ptAnchor[0].y = v;
  m_ptAnchor[1].x = m_ptAnchor[0].x;
  ToScreenY(1, m_dLabel[2], &v);
  m_ptAnchor[1].y = v;
  ToScreenX(2, m_dLabel[1], &v);
  m_ptAnchor[2].x = v;
  m_ptAnchor[2].y = m_ptAnchor[1].y;
  for (int w = 0; w < 3; ++w) {
    const POINT a = m_ptAnchor[w];
    CRect box(a.x, a.y, a.x + extent.cx, a.y + extent.cy);
    box.NormalizeRect();
    const POINT second = m_points[1].screen[w];
    // Flips the box so that the anchor is its corner facing the second point. Anchor (100, 50),
    // text 60 by 16 and point (200, 20) give x 40 to 100 and y 50 to 66: the anchor becomes the
    // top right corner.
    if (a.x < second.x) box = CRect(box.left - box.Width(), box.top, box.right - box.Width(), box.bottom);
    if (a.y < second.y) box = CRect(box.left, box.top - box.Height(), box.right, box.bottom - box.Height());
    m_rcLabel[w] = box;
  }
}

// Finds where the line crosses the window's slice. The slice's axis is not visible in its own
// window, so the crossing is interpolated in the other two, each giving one coordinate. When both
// ends fall on the same pixel along that axis there is no single crossing, and the previous marker
// and front flag stay.
void CLine::UpdateMarker(int window) {
  if (m_nPoints < 2) return;
  // Two thirds of the Z window's label height, made odd so that equal numbers of pixels lie on
  // both sides of the centre: 18 gives 12, then 13.
  long long s = (2LL * CRect(m_rcLabel[0]).Height()) / 3;
  if (s % 2 == 0) ++s;
  const POINT* s0 = m_points[0].screen;
  const POINT* s1 = m_points[1].screen;
  // With equal flags, y runs in opposite directions in windows 0 and 2, and a position in one is
  // span minus the position in the other.
  const bool sameFlags = (m_bReversedX != FALSE) == (m_bReversedZ != FALSE);
  const long long span = static_cast<long long>(m_dPixelsPerMm[1] * m_dExtent[1]);
  long long X = 0, Y = 0;
  BOOL front = TRUE;
  if (window == 0) {
    const long long d = s1[1].y - s0[1].y;
    if (d == 0) return;
    int z1 = 0, z2 = 0;
    ToScreenY(1, m_dSlice[2], &z1);
    ToScreenY(2, m_dSlice[2], &z2);
    // With ends at (100, 40) and (200, 140) in window 1 and the slice at 90, X is 100 + 50 * 100 /
    // 100 = 150.
    X = s0[1].x + ((z1 - s0[1].y) * static_cast<long long>(s1[1].x - s0[1].x)) / d;
    const long long y = s0[2].x + ((z2 - s0[2].y) * static_cast<long long>(s1[2].x - s0[2].x)) / d;
    Y = sameFlags ? span - y : y;
    front = m_points[1].z > m_points[0].z;
    if (m_bReversedZ) front = !front;
  } else if (window == 1) {
    const long long d = s1[2].x - s0[2].x;
    if (d == 0) return;
    int y2 = 0, y0 = 0;
    ToScreenX(2, m_dSlice[1], &y2);
    ToScreenY(0, m_dSlice[1], &y0);
    Y = s0[2].y + ((y2 - s0[2].x) * static_cast<long long>(s1[2].y - s0[2].y)) / d;
    // The numerator measures y in window 0 but d measures it in window 2. With equal flags their
    // signs are opposite, hence the subtraction in the next line.
    const long long q = (static_cast<long long>(s1[0].x - s0[0].x) * (y0 - s0[0].y)) / d;
    X = sameFlags ? s0[0].x - q : s0[0].x + q;
    front = m_points[0].y > m_points[1].y;
  } else if (window == 2) {
    const long long d = s1[1].x - s0[1].x;
    if (d == 0) return;
    int x1 = 0;
    ToScreenX(1, m_dSlice[0], &x1);
    const long long t = x1 - s0[1].x;
    Y = s0[1].y + (static_cast<long long>(s1[1].y - s0[1].y) * t) / d;
    const long long x = s0[0].y + (static_cast<long long>(s1[0].y - s0[0].y) * t) / d;
    X = sameFlags ? span - x : x;
    front = m_points[1].x > m_points[0].x;
    if (m_bReversedX) front = !front;
  } else {
    return;
  }
  m_bFront[window] = front;
  CRect marker(static_cast<int>(X), static_cast<int>(Y), static_cast<int>(X + s), static_cast<int>(Y + s));
  marker.NormalizeRect();
  const int half = static_cast<int>(s / 2);
  m_rcMarker[window] = CRect(marker.left - half, marker.top - half, marker.right - half, marker.bottom - half);
}

// Has no effect before the second point exists, so the position must be given after it. Only this
// window's marker depends on the value, so the others are left as they are.
void CLine::SetSlicePosition(int window, double position) {
  if (m_nPoints < 2 || !ValidWindow(window)) return;
  m_dSlice[2 - window] = position;  // window 0 the slice z, 1 y, 2 x
  UpdateMarker(window);
}

// UpdateMarker extrapolates when the slice lies past an end of the line; this rejects such a
// marker by its centre. A centre level with an end still counts as on the segment.
BOOL CLine::IsMarkerOnSegment(int window) const {
  if (!ValidWindow(window) || m_nPoints < 2) return FALSE;
  const RECT& m = m_rcMarker[window];
  const long cx = (m.left + m.right) / 2, cy = (m.top + m.bottom) / 2;
  const POINT a = m_points[0].screen[window], b = m_points[1].screen[window];
  const bool beyondX = (cx < a.x && cx < b.x) || (cx > a.x && cx > b.x);
  const bool beyondY = (cy < a.y && cy < b.y) || (cy > a.y && cy > b.y);
  return !beyondX && !beyondY;
}

// Index 0 and 1 are the ends, 2 is the label. The axis the window cannot show keeps its old value
// whatever the caller passes: a drag in window 0 leaves z alone.
BOOL CLine::MovePoint(int window, int index, double x, double y, double z) {
  if (m_nPoints < 2 || index < 0 || index > 2) return FALSE;
  double* target = index == 2 ? m_dLabel : nullptr;
  double point[3];
  if (!target) {
    point[0] = m_points[index].x, point[1] = m_points[index].y, point[2] = m_points[index].z;
    target = point;
  }
  const bool setX = window != 2, setY = window != 1, setZ = window != 0;
  if (setX) target[0] = x;
  if (setY) target[1] = y;
  if (setZ) target[2] = z;
  if (index == 2) {
    Update(FALSE, TRUE);
    return TRUE;
  }
  m_points[index].x = point[0], m_points[index].y = point[1], m_points[index].z = point[2];
  UpdateLengthText();
  Update(TRUE, TRUE);
  return TRUE;
}

// Builds the area HitTestLine checks: the segment and its leader, widened with a 13-pixel pen so
// that a thin line is easy to hit. With one point it is a small square and the DC is not used.
void CLine::UpdateRegion(int window, CDC* pDC) {
  if (m_nPoints < 1 || !ValidWindow(window)) return;
  m_rgnHit[window].DeleteObject();
  if (m_nPoints == 1) {
    const POINT p = m_points[0].screen[window];
    const int half = m_nLineWidth + 5;
    m_rgnHit[window].CreateRectRgn(p.x - half, p.y - half, p.x + half, p.y + half);
    return;
  }
  CDCDrawState state(*pDC);
  pDC->SetPen(PS_SOLID, 13, m_crLine);
  const POINT a = m_points[0].screen[window], b = m_points[1].screen[window];
  pDC->BeginPath();
  pDC->MoveTo(a.x, a.y);
  pDC->LineTo(b.x, b.y);
  pDC->EndPath();
  pDC->WidenPath();
  pDC->PathToRegion(&m_rgnHit[window]);
  const POINT anchor = m_ptAnchor[window];
  // The anchor is (-1, -1) until the first layout, and a negative one adds no leader to the
  // region.
  if (anchor.x >= 0 && anchor.y >= 0) {
    CRgn leader;
    pDC->BeginPath();
    pDC->MoveTo(b.x, b.y);
    pDC->LineTo(anchor.x, anchor.y);
    pDC->EndPath();
    pDC->WidenPath();
    pDC->PathToRegion(&leader);
    m_rgnHit[window].CombineRgn(&m_rgnHit[window], &leader, RGN_OR);
  }
}

// Inverting flips each colour's 24 bits. A lone first point gets its handle even when not
// selected, as nothing else would show it.
void CLine::Draw(int window, CDC* pDC, BOOL bInvert) {
  if (!m_bVisible || m_nPoints < 1 || !ValidWindow(window)) return;
  const COLORREF line = bInvert ? (m_crLine ^ 0xFFFFFF) : m_crLine;
  const COLORREF point = bInvert ? (m_crPoint ^ 0xFFFFFF) : m_crPoint;
  const bool handles = m_bSelected || m_nPoints < 2;
  CDCDrawState state(*pDC);
  pDC->SetPen(PS_SOLID, m_nLineWidth, line);
  pDC->SetBkMode(TRANSPARENT);
  if (m_nPoints == 2) {
    DrawLabel(window, pDC, bInvert);
    const POINT a = m_points[0].screen[window], b = m_points[1].screen[window];
    if (IsMarkerOnSegment(window)) {
      const RECT& marker = m_rcMarker[window];
      FrameRect(*pDC, marker, CBrush(kMarkerColours[window]));
      const POINT c{(marker.left + marker.right) / 2, (marker.top + marker.bottom) / 2};
      const POINT frontEnd = m_bFront[window] ? b : a, backEnd = m_bFront[window] ? a : b;
      // The front half runs to the marker's centre. The marker is then cut out of the clip region,
      // so the back half stops at its border and seems to pass behind it.
      pDC->MoveTo(c.x, c.y);
      pDC->LineTo(frontEnd.x, frontEnd.y);
      pDC->ExcludeClipRect(marker);
      pDC->MoveTo(backEnd.x, backEnd.y);
      pDC->LineTo(c.x, c.y);
      CRgn back;
      // ExtSelectClipRgn works in device units, so the marker is converted before it is added
      // back. Without this step the handles drawn below would be cut where they overlap it.
      CRect device(marker);
      pDC->LPtoDP(&device);
      back.CreateRectRgnIndirect(&device);
      pDC->ExtSelectClipRgn(&back, RGN_OR);
    } else {
      pDC->MoveTo(a.x, a.y);
      pDC->LineTo(b.x, b.y);
    }
  }
  if (handles) {
    const int half = m_nLineWidth + 2;
    for (int i = 0; i < m_nPoints; ++i) {
      const POINT p = m_points[i].screen[window];
      pDC->FillSolidRect(CRect(p.x - half, p.y - half, p.x + half, p.y + half), point);
    }
  }
}

void CLine::DrawLabel(int window, CDC* pDC, BOOL bInvert) {
  if (m_nPoints < 2 || !ValidWindow(window) || m_strLabel.empty()) return;
  const COLORREF color = bInvert ? (m_crLine ^ 0xFFFFFF) : m_crLine;
  DrawMeasurementLabel(pDC, m_rcLabel[window], m_points[1].screen[window], m_ptAnchor[window], DrawingFont(), color,
                       m_strLabel);
}

BOOL CLine::HitTestLine(int window, int x, int y) const {
  if (m_nPoints < 2 || !ValidWindow(window)) return FALSE;
  return m_rgnHit[window].PtInRegion(x, y);
}

// The target reaches further than the drawn handle, 8 pixels against 4 at the default width. Where
// both targets overlap, the first point wins.
int CLine::HitTestPoint(int window, int x, int y) const {
  if (m_nPoints < 2 || !ValidWindow(window)) return -1;
  const int half = m_nLineWidth + 6;
  for (int i = 0; i < 2; ++i) {
    const POINT p = m_points[i].screen[window];
    if (CRect(p.x - half, p.y - half, p.x + half, p.y + half).PtInRect(POINT{x, y})) return i;
  }
  return -1;
}

BOOL CLine::HitTestLabel(int window, int x, int y) const {
  if (m_nPoints < 2 || !ValidWindow(window)) return FALSE;
  return Inflated(m_rcLabel[window], 6).PtInRect(POINT{x, y});
}

// Uses the region, label box and marker as last computed, so the old place must be invalidated
// before a change overwrites them, and the new place afterwards.
void CLine::Invalidate(int window, const InvalidateRectFn& invalidateRect, BOOL bErase) const {
  if (!ValidWindow(window)) return;
  RECT box;
  if (m_rgnHit[window].GetSafeHandle() && m_rgnHit[window].GetRgnBox(&box) != NULLREGION) invalidateRect(box, bErase);
  if (!m_strLabel.empty()) invalidateRect(Inflated(m_rcLabel[window], 2), bErase);
  InvalidateMarker(window, invalidateRect, bErase);
}

void CLine::InvalidateMarker(int window, const InvalidateRectFn& invalidateRect, BOOL bErase) const {
  if (IsMarkerOnSegment(window)) invalidateRect(Inflated(m_rcMarker[window], 4), bErase);
}

}  // namespace pellar
