/*
 * Keeps a polyline measured on a slice, draws it with a label showing its length, and lets the
 * user drag a vertex, the whole line or the label. Each vertex is held in millimetres from the
 * slice centre and also in pixels, which are derived from scale, direction and offset. Points are
 * appended until Finish, which computes the length and places the label. A drag runs from a Begin
 * method through tracking calls, which draw by inverting the screen, to EndDrag, which applies or
 * drops it. Starting a drag cancels the one in progress.
 */
#include "packageviewer/model/Line2D.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/text/NumberText.h"
#include "platform/ui/gdi/GdiObjects.h"

namespace pellar {

namespace {

CRect Inflated(const RECT& r, int dx, int dy) { return CRect(r.left - dx, r.top - dy, r.right + dx, r.bottom + dy); }
CRect Moved(const RECT& r, int dx, int dy) { return CRect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy); }
CRect Normalized(const RECT& r) {
  CRect n(r);
  n.NormalizeRect();
  return n;
}
bool Inside(const RECT& r, int x, int y) { return CRect(r).PtInRect(POINT{x, y}); }

// Points of a size in pixels of a device of the resolution (MulDiv, rounded).
int PointsToPixels(int points, int dpi) { return (points * dpi + 36) / 72; }

// The LOGFONT of the stock GUI font.
LOGFONTW DefaultGuiFont() {
  LOGFONTW lf;
  lf.lfHeight = -11;
  lf.lfWeight = FW_NORMAL;
  const wchar_t face[] = L"MS Shell Dlg";
  std::copy(std::begin(face), std::end(face), lf.lfFaceName);
  return lf;
}

}  // namespace

// Without a device context the text is measured on a screen-compatible one, so a layout can be
// made outside painting.
CSize MeasureLabelText(CDC* pDC, const LOGFONTW& font, const std::wstring& text) {
  CScreenCompatibleDC screen;
  CDC* dc = pDC ? pDC : &screen;
  CSelFont selected(dc, font);
  return dc->GetTextExtent(text);
}

void DrawMeasurementLabel(CDC* pDC, const RECT& box, POINT leaderFrom, POINT leaderTo, const LOGFONTW& font,
                          COLORREF color, const std::wstring& text) {
  CDCDrawState state(*pDC);
  pDC->SetPen(PS_DOT, 1, color);
  pDC->SetBkMode(TRANSPARENT);
  // The fifth point repeats the first because Polyline does not close its figure. Unlike Rectangle
  // it also fills nothing, so the image stays visible inside the box.
  const POINT outline[5] = {{box.left, box.top}, {box.right, box.top}, {box.right, box.bottom},
                            {box.left, box.bottom}, {box.left, box.top}};
  pDC->Polyline(outline, 5);
  pDC->MoveTo(leaderFrom.x, leaderFrom.y);
  pDC->LineTo(leaderTo.x, leaderTo.y);
  CSelFont selected(pDC, font);
  CSelTextColor textColor(pDC, color);
  RECT r = box;
  pDC->DrawText(text, r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
}

CLine2D::CLine2D(double sliceWidth, double sliceHeight, int textSizeDelta)
    : m_nTextSizeDelta(textSizeDelta),
      m_labelFont(DefaultGuiFont()),
      m_dSliceWidth(sliceWidth),
      m_dSliceHeight(sliceHeight) {
  ResetModelBoundingBox();
  const int dpi = CScreenCompatibleDC().GetDeviceCaps(LOGPIXELSY);
  m_nMinLabelHeight = PointsToPixels(12, dpi);
  m_nMaxLabelHeight = PointsToPixels(20, dpi);
}

// The box starts inside out, so the first point added sets all four sides: (3, -7) gives 3, -7, 3,
// -7. This holds for coordinates within 65536 of the centre.
void CLine2D::ResetModelBoundingBox() {
  m_bounds[0] = m_bounds[1] = 65536.0;
  m_bounds[2] = m_bounds[3] = -65536.0;
}

void CLine2D::AddToModelBoundingBox(double x, double y) {
  if (x < m_bounds[0]) m_bounds[0] = x;
  if (y < m_bounds[1]) m_bounds[1] = y;
  if (x > m_bounds[2]) m_bounds[2] = x;
  if (y > m_bounds[3]) m_bounds[3] = y;
}

// With a width of 200, 2 pixels per mm and offset 10, x = 30 lands at (100 + 30) * 2 + 10 = 270,
// or at (100 - 30) * 2 + 10 = 150 with the direction reversed. On failure the output keeps its
// former value, which several callers rely on.
BOOL CLine2D::ToScreenX(double x, int* pX) const {
  if (!(m_dPixelsPerMmX > 0.0)) return FALSE;
  const double u = m_bDirectionX ? m_dSliceWidth / 2 + x : m_dSliceWidth / 2 - x;
  *pX = static_cast<int>(m_dPixelsPerMmX * u) + m_ptOffset.x;
  return TRUE;
}

BOOL CLine2D::ToScreenY(double y, int* pY) const {
  if (!(m_dPixelsPerMmY > 0.0)) return FALSE;
  const double v = m_bDirectionY ? m_dSliceHeight / 2 + y : m_dSliceHeight / 2 - y;
  *pY = static_cast<int>(m_dPixelsPerMmY * v) + m_ptOffset.y;
  return TRUE;
}

// The inverse of ToScreenX and ToScreenY. It needs both scales and writes neither output when one
// is absent.
BOOL CLine2D::ToModel(int sx, int sy, double* pX, double* pY) const {
  if (!(m_dPixelsPerMmX > 0.0) || !(m_dPixelsPerMmY > 0.0)) return FALSE;
  const double u = (sx - m_ptOffset.x) / m_dPixelsPerMmX, v = (sy - m_ptOffset.y) / m_dPixelsPerMmY;
  *pX = m_bDirectionX ? u - m_dSliceWidth / 2 : m_dSliceWidth / 2 - u;
  *pY = m_bDirectionY ? v - m_dSliceHeight / 2 : m_dSliceHeight / 2 - v;
  return TRUE;
}

void CLine2D::SetDisplaySize(int cx, int cy) {
  // A slice without extent gives no scale: every conversion then fails.
  m_dPixelsPerMmX = m_dSliceWidth > 0.0 ? cx / m_dSliceWidth : 0.0;
  m_dPixelsPerMmY = m_dSliceHeight > 0.0 ? cy / m_dSliceHeight : 0.0;
  // The label height follows the display width between 12 and 20 points. At 96 dpi these are 16
  // and 27 pixels, so a width of 512 gives 512 / 22 = 23.
  const int h = std::clamp(cx / 22, m_nMinLabelHeight, m_nMaxLabelHeight);
  // A negative height asks for the character height without internal leading.
  m_labelFont.lfHeight = -h;
  m_nClientWidth = cx;
  m_nClientHeight = cy;
  const RECT client{0, 0, cx, cy};
  // Has to follow the scale and font changes, as the vertices are converted and the label is
  // measured with them.
  UpdateScreenPositions(&client);
}

void CLine2D::SetDirectionX(BOOL bDirection) {
  if (bDirection == m_bDirectionX) return;
  m_bDirectionX = bDirection;
  for (LINE2D_POINT& p : m_points) ToScreenX(p.x, &p.sx);
  // Negating the label's model position cancels the reversed axis, so the label stays where it is
  // on the screen while the vertices are mirrored.
  if (m_bFinished) m_dLabelX = -m_dLabelX;
}

void CLine2D::SetDirectionY(BOOL bDirection) {
  if (bDirection == m_bDirectionY) return;
  m_bDirectionY = bDirection;
  for (LINE2D_POINT& p : m_points) ToScreenY(p.y, &p.sy);
  if (m_bFinished) m_dLabelY = -m_dLabelY;
}

// The offset is added after scaling, so shifting the pixels by its change gives the same result as
// a new conversion and works without a scale.
void CLine2D::SetOffset(int ox, int oy) {
  for (LINE2D_POINT& p : m_points) {
    p.sx += ox - m_ptOffset.x;
    p.sy += oy - m_ptOffset.y;
  }
  m_ptOffset = POINT{ox, oy};
}

int CLine2D::AppendPoint(double x, double y) {
  LINE2D_POINT p{x, y, 0, 0};
  // Both conversions are tried before anything is stored, so a refused point leaves the list and
  // the bounds as they were. A finished line takes no more points.
  if (m_bFinished || !ToScreenX(x, &p.sx) || !ToScreenY(y, &p.sy)) return -1;
  AddToModelBoundingBox(x, y);
  m_points.push_back(p);
  return static_cast<int>(m_points.size()) - 1;
}

BOOL CLine2D::SetPoint(int index, double x, double y) {
  if (index < 0 || index >= GetPointCount()) return FALSE;
  LINE2D_POINT p{x, y, 0, 0};
  if (!ToScreenX(x, &p.sx) || !ToScreenY(y, &p.sy)) return FALSE;
  m_points[std::size_t(index)] = p;
  // The box is rebuilt from all vertices because it can only grow by adding, and the replaced
  // vertex may have been the one that set a side.
  ResetModelBoundingBox();
  for (const LINE2D_POINT& q : m_points) AddToModelBoundingBox(q.x, q.y);
  if (m_bFinished) {
    UpdateScreenBoundingRect();
    UpdateLengthText();
    // Without a position the label keeps its top left corner and only takes the size of the new
    // text.
    LayoutLabel(nullptr, nullptr);
  }
  return TRUE;
}

// Adds up the segment lengths: (0, 0), (3, 4), (3, 10) gives 5 + 6, shown as 11.000 mm. A single
// point gives 0.
void CLine2D::UpdateLengthText() {
  if (!m_bFinished) return;
  double length = 0.0;
  for (std::size_t i = 1; i < m_points.size(); ++i)
    length += std::sqrt(std::pow(m_points[i].x - m_points[i - 1].x, 2) + std::pow(m_points[i].y - m_points[i - 1].y, 2));
  m_dLength = length;
  m_strLabel = plat::FormatText(L" %.3f mm ", length);
}

LOGFONTW CLine2D::DrawingFont() const {
  LOGFONTW font = m_labelFont;
  // The height is negative, so subtracting a positive delta enlarges the text: -16 with a delta of
  // 3 becomes -19.
  font.lfHeight = m_labelFont.lfHeight - m_nTextSizeDelta;
  return font;
}

void CLine2D::LayoutLabel(const POINT* pTopLeft, CDC* pDC) {
  if (!m_bFinished) return;
  const CSize extent = MeasureLabelText(pDC, DrawingFont(), m_strLabel);
  const POINT at = pTopLeft ? *pTopLeft : POINT{m_rcLabel.left, m_rcLabel.top};
  // The box is a third taller than the text: an extent of 60 by 18 gives a box of 60 by 24.
  m_rcLabel = CRect(at.x, at.y, at.x + extent.cx, at.y + extent.cy + extent.cy / 3);
}

// Converts the two model corners separately, so on a reversed axis left exceeds right, or top
// exceeds bottom. Code that needs an ordered rectangle has to normalize it first.
void CLine2D::UpdateScreenBoundingRect() {
  m_rcScreenBounds = CRect(0, 0, 0, 0);
  ToScreenX(m_bounds[0], reinterpret_cast<int*>(&m_rcScreenBounds.left));
  ToScreenY(m_bounds[1], reinterpret_cast<int*>(&m_rcScreenBounds.top));
  ToScreenX(m_bounds[2], reinterpret_cast<int*>(&m_rcScreenBounds.right));
  ToScreenY(m_bounds[3], reinterpret_cast<int*>(&m_rcScreenBounds.bottom));
}

void CLine2D::Finish(CDC* pDC) {
  if (m_bFinished || m_points.empty()) return;
  // Set before the calls below, since the length, the label layout and the label drawing do
  // nothing on an unfinished line.
  m_bFinished = TRUE;
  UpdateScreenBoundingRect();
  UpdateLengthText();
  const POINT last{m_points.back().sx, m_points.back().sy};
  LayoutLabel(&last, pDC);
  m_rcLabel = Moved(m_rcLabel, 5, 5);
  const CRect box(m_rcLabel);
  // Flips the label to the other side of the last vertex with the same gap of 5. For a vertex at
  // 500, a width of 60 and a client width of 512, 505 to 565 becomes 435 to 495.
  if (box.right > m_nClientWidth) m_rcLabel = Moved(m_rcLabel, -(box.Width() + 10), 0);
  if (box.bottom > m_nClientHeight) m_rcLabel = Moved(m_rcLabel, 0, -(box.Height() + 10));
  // The model position is what later scale changes start from; the pixel rectangle is derived from
  // it again.
  ToModel(m_rcLabel.left, m_rcLabel.top, &m_dLabelX, &m_dLabelY);
  if (pDC) DrawLabel(pDC, FALSE);
}

void CLine2D::UpdateScreenPositions(const RECT* pClient) {
  for (LINE2D_POINT& p : m_points) {
    int sx = 0, sy = 0;
    // A vertex takes its new pixels only when both axes convert, so it never mixes an old and a
    // new coordinate.
    if (ToScreenX(p.x, &sx) && ToScreenY(p.y, &sy)) p.sx = sx, p.sy = sy;
  }
  ToScreenX(m_dDragX, reinterpret_cast<int*>(&m_ptDrag.x));
  ToScreenY(m_dDragY, reinterpret_cast<int*>(&m_ptDrag.y));
  if (!m_bFinished) return;
  UpdateScreenBoundingRect();
  POINT at{0, 0};
  if (!ToScreenX(m_dLabelX, reinterpret_cast<int*>(&at.x)) || !ToScreenY(m_dLabelY, reinterpret_cast<int*>(&at.y))) return;
  LayoutLabel(&at, nullptr);
  // Pushes the label back into view, looking at the right or bottom edge only if the left or top
  // one needs no shift. The model position is not touched, so the label returns to its place when
  // there is room again.
  int dx = m_rcLabel.left < 0 ? -m_rcLabel.left : 0;
  int dy = m_rcLabel.top < 0 ? -m_rcLabel.top : 0;
  if (pClient) {
    if (dx == 0 && m_rcLabel.right > pClient->right) dx = pClient->right - m_rcLabel.right;
    if (dy == 0 && m_rcLabel.bottom > pClient->bottom) dy = pClient->bottom - m_rcLabel.bottom;
  }
  m_rcLabel = Moved(m_rcLabel, dx, dy);
}

BOOL CLine2D::GetBoundingRect(RECT* pRect) {
  if (m_points.empty()) return FALSE;
  // A reversed, horizontal or vertical box counts as empty and is computed again. A null pointer
  // only refreshes the stored rectangle.
  if (CRect(m_rcScreenBounds).IsRectEmpty() || !pRect) UpdateScreenBoundingRect();
  if (pRect) *pRect = m_rcScreenBounds;
  return TRUE;
}

BOOL CLine2D::GetLabelRect(RECT* pRect) const {
  if (!pRect) return FALSE;
  *pRect = m_rcLabel;
  return TRUE;
}

BOOL CLine2D::BeginDragPoint(double x, double y, int index) {
  EndDrag(FALSE);
  POINT screen{0, 0};
  // An index equal to the count is allowed and stands for a vertex not yet in the list; its next
  // neighbour is then out of range and only one segment is drawn.
  if (index < 0 || index > GetPointCount() || !ToScreenX(x, reinterpret_cast<int*>(&screen.x)) ||
      !ToScreenY(y, reinterpret_cast<int*>(&screen.y)))
    return FALSE;
  m_nPrevIndex = index - 1;
  m_nNextIndex = index + 1;
  m_dDragX = x;
  m_dDragY = y;
  m_ptDrag = screen;
  m_bDraggingPoint = TRUE;
  m_bRubberShown = TRUE;
  return TRUE;
}

BOOL CLine2D::SetDragPoint(double x, double y, int index) {
  POINT screen{0, 0};
  if (!m_bDraggingPoint || index < 0 || index > GetPointCount() ||
      !ToScreenX(x, reinterpret_cast<int*>(&screen.x)) || !ToScreenY(y, reinterpret_cast<int*>(&screen.y)))
    return FALSE;
  m_nPrevIndex = index - 1;
  m_nNextIndex = index + 1;
  m_dDragX = x;
  m_dDragY = y;
  m_ptDrag = screen;
  return TRUE;
}

BOOL CLine2D::TrackDragPoint(double x, double y, CDC* pDC) {
  if (!m_bDraggingPoint) return FALSE;
  // Inverting the same pixels twice restores them, so the old segments must be drawn again before
  // the drag position changes. The flag is off when a full redraw has already removed them.
  if (m_bRubberShown)
    DrawDragSegments(R2_NOT, pDC);
  else
    m_bRubberShown = TRUE;
  POINT screen{0, 0};
  if (!ToScreenX(x, reinterpret_cast<int*>(&screen.x)) || !ToScreenY(y, reinterpret_cast<int*>(&screen.y))) return FALSE;
  m_dDragX = x;
  m_dDragY = y;
  m_ptDrag = screen;
  DrawDragSegments(R2_NOT, pDC);
  return TRUE;
}

void CLine2D::DrawDragSegments(int rop, CDC* pDC) {
  if (!m_bDraggingPoint || (m_nPrevIndex < 0 && m_nNextIndex < 0)) return;
  CDCDrawState state(*pDC);
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetPen(PS_SOLID, m_nLineWidth + 1, m_crLine);
  pDC->SetROP2(rop);
  for (const int neighbour : {m_nPrevIndex, m_nNextIndex}) {
    // The first vertex has no neighbour before it and the last none after it, so either may lie
    // outside the list.
    if (neighbour < 0 || neighbour >= GetPointCount()) continue;
    const LINE2D_POINT& p = m_points[std::size_t(neighbour)];
    pDC->MoveTo(p.sx, p.sy);
    pDC->LineTo(m_ptDrag.x, m_ptDrag.y);
  }
}

BOOL CLine2D::BeginMove(int sx, int sy) {
  if (!m_bFinished) return FALSE;
  EndDrag(FALSE);
  m_ptMoveStart = POINT{sx, sy};
  m_ptMoveOffset = POINT{0, 0};
  m_bMoving = TRUE;
  m_bRubberShown = TRUE;
  return TRUE;
}

BOOL CLine2D::BeginDragLabel(int sx, int sy) {
  if (!m_bFinished) return FALSE;
  EndDrag(FALSE);
  m_rcDragLabel = m_rcLabel;
  // Remembers where inside the label it was taken, so that it does not jump to the pointer. The
  // drag works on a copy, and a cancelled drag leaves the label in place.
  m_ptLabelGrab = POINT{sx - m_rcLabel.left, sy - m_rcLabel.top};
  m_bDraggingLabel = TRUE;
  m_bRubberShown = TRUE;
  return TRUE;
}

BOOL CLine2D::TrackMove(int sx, int sy, CDC* pDC) {
  if (m_bMoving) {
    if (m_bRubberShown)
      DrawPolyline(0, GetPointCount(), R2_NOT, pDC, FALSE, &m_ptMoveOffset, nullptr);
    else
      m_bRubberShown = TRUE;
    // Measured from the start of the move, not from the previous position, so the steps cannot
    // accumulate an error.
    m_ptMoveOffset = POINT{sx - m_ptMoveStart.x, sy - m_ptMoveStart.y};
    DrawPolyline(0, GetPointCount(), R2_NOT, pDC, FALSE, &m_ptMoveOffset, nullptr);
    return TRUE;
  }
  if (m_bDraggingLabel) {
    if (m_bRubberShown)
      DrawRubberRect(R2_NOT, pDC, &m_rcDragLabel);
    else
      m_bRubberShown = TRUE;
    const CRect box(m_rcDragLabel);
    // With the label taken 5 right of and 3 below its corner, a pointer at (105, 53) puts the
    // corner at (100, 50).
    const int left = sx - m_ptLabelGrab.x, top = sy - m_ptLabelGrab.y;
    m_rcDragLabel = CRect(left, top, left + box.Width(), top + box.Height());
    DrawRubberRect(R2_NOT, pDC, &m_rcDragLabel);
    return TRUE;
  }
  return FALSE;
}

// Ends whichever drag is active and applies it only on request. The result is TRUE after a vertex
// or label drag, and FALSE after a move or when nothing was being dragged.
BOOL CLine2D::EndDrag(BOOL bApply) {
  if (m_bDraggingPoint) {
    if (bApply) {
      // An unfinished line gains the dragged point as a new vertex; a finished one has the vertex
      // between the two neighbours replaced.
      if (!m_bFinished)
        AppendPoint(m_dDragX, m_dDragY);
      else
        SetPoint(m_nPrevIndex + 1, m_dDragX, m_dDragY);
    }
    UpdateScreenBoundingRect();
    m_bDraggingPoint = FALSE;
    m_bRubberShown = FALSE;
    return TRUE;
  }
  if (m_bMoving) {
    if (bApply && m_bFinished) {
      for (LINE2D_POINT& p : m_points) {
        p.sx += m_ptMoveOffset.x;
        p.sy += m_ptMoveOffset.y;
        ToModel(p.sx, p.sy, &p.x, &p.y);
      }
      // The box moves by the difference of two converted points, which gives the right sign on a
      // reversed axis: at 2 pixels per mm, 20 pixels to the right are then -10 mm. Without a scale
      // the difference is 0.
      double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      ToModel(m_ptMoveStart.x, m_ptMoveStart.y, &x0, &y0);
      ToModel(m_ptMoveStart.x + m_ptMoveOffset.x, m_ptMoveStart.y + m_ptMoveOffset.y, &x1, &y1);
      m_bounds[0] += x1 - x0;
      m_bounds[2] += x1 - x0;
      m_bounds[1] += y1 - y0;
      m_bounds[3] += y1 - y0;
      UpdateScreenBoundingRect();
    }
    m_bMoving = FALSE;
    m_bRubberShown = FALSE;
    return FALSE;
  }
  if (m_bDraggingLabel) {
    if (bApply && m_bFinished) {
      m_rcLabel = m_rcDragLabel;
      ToModel(m_rcLabel.left, m_rcLabel.top, &m_dLabelX, &m_dLabelY);
    }
    m_bDraggingLabel = FALSE;
    m_bRubberShown = FALSE;
    return TRUE;
  }
  return FALSE;
}

// Narrows the given rectangle to where the pointer may go so that the dragged item stays inside
// it. A vertex drag leaves the rectangle unchanged.
BOOL CLine2D::GetCursorClipRect(RECT* pRect) const {
  if (!m_bFinished) return FALSE;
  if (m_bDraggingPoint) return TRUE;
  if (m_bMoving) {
    const CRect b = Normalized(m_rcScreenBounds);
    if (!Inflated(b, 6, 6).PtInRect(m_ptMoveStart)) return FALSE;
    const CRect rc(*pRect);
    // A line wider than the area gets a single pixel column, which stops sideways movement.
    // Otherwise, for an area 0 to 500, a line from 100 to 200 and a start at 130, the pointer may
    // go from 30 to 430.
    if (b.Width() > rc.Width()) {
      pRect->left += m_ptMoveStart.x - m_ptOffset.x;
      pRect->right = pRect->left + 1;
    } else {
      pRect->left += m_ptMoveStart.x - b.left;
      pRect->right = pRect->right - b.right + m_ptMoveStart.x;
    }
    if (b.Height() > rc.Height()) {
      pRect->top += m_ptMoveStart.y - m_ptOffset.y;
      pRect->bottom = pRect->top + 1;
    } else {
      pRect->top += m_ptMoveStart.y - b.top;
      pRect->bottom = pRect->bottom - b.bottom + m_ptMoveStart.y;
    }
    return TRUE;
  }
  if (m_bDraggingLabel) {
    const CRect box(m_rcDragLabel);
    // The pointer keeps its distance to the label's edges: in an area 0 to 500, a label 60 wide
    // taken at 10 allows 10 to 450.
    pRect->left += m_ptLabelGrab.x;
    pRect->top += m_ptLabelGrab.y;
    pRect->right += m_ptLabelGrab.x - box.Width();
    pRect->bottom += m_ptLabelGrab.y - box.Height();
    return TRUE;
  }
  return FALSE;
}

void CLine2D::Draw(CDC* pDC, BOOL bInvert) {
  if (!m_bVisible) return;
  DrawLabel(pDC, bInvert);
  if (m_bDraggingLabel) {
    CDCDrawState state(*pDC);
    pDC->SetNullBrush();
    pDC->SetPen(PS_SOLID, 1, 0);
    pDC->SetROP2(R2_NOT);
    pDC->Rectangle(m_rcLabel.left, m_rcLabel.top, m_rcLabel.right, m_rcLabel.bottom);
  }
  const POINT origin{0, 0};
  const int count = GetPointCount();
  if (!m_bFinished) {
    DrawPolyline(0, count, R2_NOT, pDC, FALSE, &origin, nullptr);
  } else if (m_bMoving) {
    DrawPolyline(0, count, R2_NOTCOPYPEN, pDC, FALSE, &origin, nullptr);
  } else if (m_bDraggingPoint) {
    // The segments on both sides of the dragged vertex are drawn in the inverse colour and the
    // rest normally. For the first vertex the leading part is an empty range and draws nothing.
    DrawPolyline(0, m_nPrevIndex, R2_COPYPEN, pDC, m_bSelected, &origin, nullptr);
    DrawPolyline(m_nPrevIndex, m_nNextIndex, R2_NOTCOPYPEN, pDC, m_bSelected, &origin, nullptr);
    DrawPolyline(m_nNextIndex, count, R2_COPYPEN, pDC, m_bSelected, &origin, nullptr);
  } else {
    DrawPolyline(0, count, bInvert ? R2_NOTCOPYPEN : R2_COPYPEN, pDC, m_bSelected, &origin, nullptr);
  }
  // The next tracking call then draws its figure without first trying to erase one.
  m_bRubberShown = FALSE;
}

void CLine2D::DrawPolyline(int first, int last, int rop, CDC* pDC, BOOL bHandles, const POINT* pOffset,
                           const POINT* pExtra) {
  if (!m_bVisible) return;
  const int count = GetPointCount();
  if (first < 0) first = 0;
  // Callers may pass the vertex count as the end; it is cut to the last index. An empty line
  // leaves at the next test.
  if (last >= count) last = count - 1;
  if (first >= count) return;
  CDCDrawState state(*pDC);
  pDC->SetPen(PS_SOLID, m_nLineWidth, m_crLine);
  // The handles are filled, not drawn with the pen, so their inverse colour is computed here:
  // 0x0000FF becomes 0xFFFF00.
  const COLORREF handle = rop == R2_COPYPEN ? m_crPoint : (m_crPoint ^ 0xFFFFFF);
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetROP2(rop);
  const int half = m_nLineWidth + 2;
  auto square = [&](const LINE2D_POINT& p) {
    const int x = p.sx + pOffset->x, y = p.sy + pOffset->y;
    pDC->FillSolidRect(CRect(x - half, y - half, x + half, y + half), handle);
  };
  pDC->MoveTo(m_points[std::size_t(first)].sx + pOffset->x, m_points[std::size_t(first)].sy + pOffset->y);
  for (int i = first + 1; i <= last; ++i) {
    const LINE2D_POINT& p = m_points[std::size_t(i)];
    pDC->LineTo(p.sx + pOffset->x, p.sy + pOffset->y);
    // Each handle follows the segment that leaves its vertex, so that the line does not run across
    // it. The final vertex gets its handle after the loop.
    if (bHandles) square(m_points[std::size_t(i - 1)]);
  }
  if (pExtra) pDC->LineTo(pExtra->x + pOffset->x, pExtra->y + pOffset->y);
  if (bHandles && last >= first) square(m_points[std::size_t(last)]);
}

// Picks the label corner facing the last vertex by comparing the box centre with it: a box from
// 435 to 495 and a vertex at 500 give the right edge. The line must have at least one vertex.
POINT CLine2D::LeaderCorner() const {
  const CRect box(m_rcLabel);
  const LINE2D_POINT& last = m_points.back();
  const int x = box.left <= last.sx - box.Width() / 2 ? box.right : box.left;
  const int y = box.bottom <= box.Height() / 2 + last.sy ? box.bottom : box.top;
  return POINT{x, y};
}

void CLine2D::DrawLabel(CDC* pDC, BOOL bInvert) {
  const CRect box(m_rcLabel);
  if (!m_bFinished || !m_bShowLabel || m_points.empty() || box.Height() > m_nClientHeight) return;
  const COLORREF color = bInvert ? (m_crLine ^ 0xFFFFFF) : m_crLine;
  const POINT last{m_points.back().sx, m_points.back().sy};
  DrawMeasurementLabel(pDC, box, last, LeaderCorner(), DrawingFont(), color, m_strLabel);
}

void CLine2D::DrawRubberRect(int rop, CDC* pDC, const RECT* pRect) {
  if (!m_bFinished) return;
  CDCDrawState state(*pDC);
  pDC->SetPen(PS_SOLID, 1, m_crLine);
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetROP2(rop);
  // Without the null brush the interior would be inverted along with the frame.
  pDC->SetNullBrush();
  pDC->Rectangle(pRect->left, pRect->top, pRect->right, pRect->bottom);
}

int CLine2D::HitTestPoint(int x, int y) const {
  // The reach grows with the line width: 7 pixels at width 1. Where vertices overlap, the lowest
  // index is returned.
  const int half = m_nLineWidth + 6;
  for (int i = 0; i < GetPointCount(); ++i) {
    const LINE2D_POINT& p = m_points[std::size_t(i)];
    if (Inside(CRect(p.sx - half, p.sy - half, p.sx + half, p.sy + half), x, y)) return i;
  }
  return -1;
}

BOOL CLine2D::HitTestLine(int x, int y) const {
  for (std::size_t i = 1; i < m_points.size(); ++i) {
    const LINE2D_POINT& a = m_points[i - 1];
    const LINE2D_POINT& b = m_points[i];
    if (IsNearSegment(POINT{x - a.sx, y - a.sy}, POINT{b.sx - a.sx, b.sy - a.sy})) return TRUE;
  }
  return FALSE;
}

// Repeats the height test of DrawLabel, so a label too tall to be drawn cannot be hit.
BOOL CLine2D::HitTestLabel(int x, int y) const {
  return m_bFinished && m_bShowLabel && CRect(m_rcLabel).Height() <= m_nClientHeight && Inside(m_rcLabel, x, y);
}

// Projects a onto the segment from the origin to b and accepts up to 6 pixels of distance. For b =
// (10, 0), a = (4, 3) projects to (4, 0) at distance 3 and is near; a = (-2, 0) falls before the
// start and is not. A segment without length is never near.
BOOL CLine2D::IsNearSegment(POINT a, POINT b) {
  const double bb = double(b.x) * b.x + double(b.y) * b.y;
  if (bb == 0.0) return FALSE;
  const double t = (double(a.x) * b.x + double(a.y) * b.y) / bb;
  const double px = t * b.x, py = t * b.y;
  return std::hypot(a.x - px, a.y - py) <= 6.0 && std::hypot(px, py) < std::sqrt(bb) && px * b.x >= 0 &&
         py * b.y >= 0;
}

void CLine2D::Invalidate(const InvalidateRectFn& invalidateRect, BOOL bErase) {
  if (!m_bFinished || m_points.empty()) return;
  // The margin exceeds the handles' half size of line width + 2. The stored pixels are used, so
  // the old and the new position of a changed line each need their own call.
  invalidateRect(Inflated(Normalized(m_rcScreenBounds), m_nLineWidth + 4, m_nLineWidth + 4), bErase);
  const POINT corner = LeaderCorner();
  // The margin of 1 keeps a horizontal or vertical leader from giving an empty rectangle.
  invalidateRect(Inflated(Normalized(CRect(m_points.back().sx, m_points.back().sy, corner.x, corner.y)), 1, 1), bErase);
  invalidateRect(Inflated(m_rcLabel, 1, 1), bErase);
}

void CLine2D::InvalidateLabel(const InvalidateRectFn& invalidateRect, BOOL bErase) const {
  invalidateRect(m_rcLabel, bErase);
}

}  // namespace pellar
