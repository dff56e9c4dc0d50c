/*
 * Derives both splitter bars from positions stored as fractions of the client rectangle, and bases
 * painting, hit testing and pane layout on that one calculation. No pixel position is kept, so a
 * resized view keeps its proportions as long as the caller passes the current rectangle. A drag
 * runs through BeginDrag, DragTo and EndDrag, with m_iDragMode holding the hit code in between; at
 * zero, the latter two do nothing. Hit codes are bit masks, so the crossing moves both bars
 * through the same two tests.
 */
#include "viewer/panels/controls/QuadSplitter.h"

#include <algorithm>

#include "platform/ui/widgets/Wnd.h"

namespace {

constexpr COLORREF kButtonFace = RGB(240, 240, 240);  // the system's button face colour

// Left (or top) edge of a bar of the given width at a position in the span lo..hi.
int BarEdge(int lo, int hi, double dPos, int width) {
  // Half the span times the position is added to the middle, then half the bar width is taken off.
  // For a span 0..200, width 6 and position 0.5 this gives 100 + 50 - 3 = 147; position -1 gives
  // -3, which is clamped to 0.
  const int a = (lo + hi) / 2 - static_cast<int>((hi - lo) * dPos * -0.5) - width / 2;
  return std::max(std::min(a, hi), lo);
}

// Right and bottom edges are outside, so rectangles that share an edge never both claim a point.
bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

RECT Inflated(const RECT& r, int d) { return RECT{r.left - d, r.top - d, r.right + d, r.bottom + d}; }

// A 3D frame whose two colours are the same: the rectangle's one-pixel outline.
void Frame(CDC* pDC, const RECT& r, COLORREF cr) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  pDC->FillSolidRect(RECT{r.left, r.top, r.right, r.top + 1}, cr);
  pDC->FillSolidRect(RECT{r.left, r.bottom - 1, r.right, r.bottom}, cr);
  pDC->FillSolidRect(RECT{r.left, r.top, r.left + 1, r.bottom}, cr);
  pDC->FillSolidRect(RECT{r.right - 1, r.top, r.right, r.bottom}, cr);
}

void DrawBar(CDC* pDC, RECT r, COLORREF cr) {
  Frame(pDC, r, cr);
  r = Inflated(r, -1);
  Frame(pDC, r, cr);
  r = Inflated(r, -1);
  // A 6-pixel bar has a 2-pixel core left after the two outlines; a bar of 4 pixels or less has
  // none.
  if (r.right > r.left && r.bottom > r.top) pDC->FillSolidRect(r, cr);
}

}  // namespace

CQuadSplitter::CQuadSplitter()
    : m_hArrowCursor(LoadCursor(nullptr, IDC_ARROW)),
      m_hWECursor(LoadCursor(nullptr, IDC_SIZEWE)),
      m_hNSCursor(LoadCursor(nullptr, IDC_SIZENS)),
      m_hAllCursor(LoadCursor(nullptr, IDC_SIZEALL)),
      m_crBar(kButtonFace) {}

CQuadSplitter::~CQuadSplitter() {
  DestroyCursor(m_hArrowCursor);
  DestroyCursor(m_hWECursor);
  DestroyCursor(m_hNSCursor);
  DestroyCursor(m_hAllCursor);
}

RECT CQuadSplitter::GetVertBarRect(const RECT& rc) const {
  const int left = BarEdge(rc.left, rc.right, m_dVertBarPos, m_iVertBarWidth);
  return RECT{left, rc.top, left + m_iVertBarWidth, rc.bottom};
}

RECT CQuadSplitter::GetHorzBarRect(const RECT& rc) const {
  const int top = BarEdge(rc.top, rc.bottom, m_dHorzBarPos, m_iHorzBarHeight);
  return RECT{rc.left, top, rc.right, top + m_iHorzBarHeight};
}

void CQuadSplitter::DrawBars(CDC* pDC, const RECT& rc) const {
  if (!m_bEnabled) return;
  DrawBar(pDC, GetVertBarRect(rc), m_crBar);
  DrawBar(pDC, GetHorzBarRect(rc), m_crBar);
}

int CQuadSplitter::HitTest(POINT point, const RECT& rc) const {
  if (!m_bEnabled) return HIT_NONE;
  const RECT vert = GetVertBarRect(rc);
  const RECT horz = GetHorzBarRect(rc);
  const RECT cross{std::max(vert.left, horz.left), std::max(vert.top, horz.top), std::min(vert.right, horz.right),
                   std::min(vert.bottom, horz.bottom)};
  // The crossing is tested first because its points lie in both bars and would otherwise count as
  // vertical. With the slack, a bar at 97..103 is hit from 94 to 105.
  if (cross.left < cross.right && cross.top < cross.bottom && Contains(Inflated(cross, 3), point)) return HIT_BOTH;
  if (Contains(Inflated(vert, 3), point)) return HIT_VERTICAL;
  if (Contains(Inflated(horz, 3), point)) return HIT_HORIZONTAL;
  return HIT_NONE;
}

void CQuadSplitter::SetHitCursor(int nHitCode) const {
  if (!m_bEnabled) return;
  switch (nHitCode) {
    case HIT_VERTICAL: SetCursor(m_hWECursor); break;
    case HIT_HORIZONTAL: SetCursor(m_hNSCursor); break;
    case HIT_BOTH: SetCursor(m_hAllCursor); break;
    default: SetCursor(m_hArrowCursor); break;
  }
}

void CQuadSplitter::GetPaneRect(RECT* pOut, BOOL bBottom, BOOL bRight, const RECT& rc) const {
  // Both bars are computed before pOut is written, so pOut may point at rc itself. With rc 200
  // wide and a centred 6-pixel bar, the panes span 0..97 and 103..200.
  const RECT vert = GetVertBarRect(rc);
  const RECT horz = GetHorzBarRect(rc);
  *pOut = rc;
  if (bBottom)
    pOut->top = horz.bottom;
  else
    pOut->bottom = horz.top;
  if (bRight)
    pOut->left = vert.right;
  else
    pOut->right = vert.left;
}

void CQuadSplitter::FitImageInPane(RECT* pOut, BOOL bBottom, BOOL bRight, const RECT& image, const RECT& rc) const {
  RECT pane;
  GetPaneRect(&pane, bBottom, bRight, rc);
  const int paneWidth = pane.right - pane.left;
  const int paneHeight = pane.bottom - pane.top;
  const int cx = (pane.left + pane.right) / 2;
  const int cy = (pane.top + pane.bottom) / 2;
  if (image.right <= image.left || image.bottom <= image.top) {
    // Nothing to fit: an empty rectangle at the pane's centre.
    *pOut = RECT{cx, cy, cx, cy};
    return;
  }
  // Height over width. The full pane width is tried first, and the pane height takes over when the
  // result is too tall: in a 97 x 97 pane a 200 x 100 image becomes 97 x 48, a 100 x 200 image 48
  // x 97.
  const double aspect = static_cast<double>(image.bottom - image.top) / static_cast<double>(image.right - image.left);
  RECT r{0, 0, paneWidth, static_cast<int>(paneWidth * aspect)};
  if (r.bottom > paneHeight) r = RECT{0, 0, static_cast<int>(paneHeight / aspect), paneHeight};
  const int dx = cx - r.right / 2;
  const int dy = cy - r.bottom / 2;
  *pOut = RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

int CQuadSplitter::BeginDrag(CWnd& view, POINT point, const RECT& rc) {
  // HitTest answers HIT_NONE while disabled, so no drag can start then.
  const int hit = HitTest(point, rc);
  if (hit == HIT_NONE) return hit;
  view.SetCapture();
  view.SetFocus();
  SetHitCursor(hit);
  m_iDragMode = hit;
  return hit;
}

BOOL CQuadSplitter::DragTo(POINT point, const RECT& rc) {
  if (!m_iDragMode) return FALSE;
  const auto split = [](long p, long centre, long extent) {
    // The inverse of BarEdge: x = 150 in 0..200 gives (150 - 100) * 2 / 200 = 0.5. An empty extent
    // gives the middle instead of a division by zero.
    return extent > 0 ? std::clamp((p - centre) * 2.0 / extent, -1.0, 1.0) : 0.0;
  };
  if (m_iDragMode & HIT_VERTICAL) m_dVertBarPos = split(point.x, (rc.left + rc.right) / 2, rc.right - rc.left);
  if (m_iDragMode & HIT_HORIZONTAL) m_dHorzBarPos = split(point.y, (rc.top + rc.bottom) / 2, rc.bottom - rc.top);
  return TRUE;
}

BOOL CQuadSplitter::EndDrag(CWnd& view) {
  if (!m_iDragMode) return FALSE;
  view.ReleaseCapture();
  // Needs the drag's hit code, so it must run before m_iDragMode is cleared.
  SetHitCursor(m_iDragMode);
  m_iDragMode = 0;
  return TRUE;
}

int CQuadSplitter::ResetAt(CWnd& view, POINT point, const RECT& rc, double x, double y) {
  const int hit = HitTest(point, rc);
  if (hit == HIT_NONE) return hit;
  if (hit & HIT_VERTICAL) m_dVertBarPos = x;
  if (hit & HIT_HORIZONTAL) m_dHorzBarPos = y;
  // The first press of a double click may have begun a drag; ending it keeps later moves from
  // pulling the bars off the reset position.
  if (m_iDragMode) {
    view.ReleaseCapture();
    m_iDragMode = 0;
  }
  return hit;
}
