/*
 * Paints a scale with pins and coloured lines in a child window and lets the user drag the pins.
 * Setters only store values; the picture is built in OnEraseBkgnd, which hands over to
 * DrawVertical or DrawHorizontal, so a change shows after the next erasing Invalidate. Pins are
 * held in ticks and turned into pixels with the spacing and offsets, while PositionFromPoint goes
 * the other way for the mouse. A drag passes through OnLButtonDown, OnMouseMove and OnLButtonUp,
 * which share m_nDragMarker, and NotifyOwner reports it. Temporary lines are made by inverting
 * pixels, so drawing one twice removes it.
 */
#include "packageviewer/windows/RulerWnd.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/text/NumberText.h"
#include "platform/ui/gdi/GdiObjects.h"

namespace pellar {

namespace {

constexpr COLORREF kButtonFace = RGB(240, 240, 240);

// Arial 7 points at the screen's resolution.
LOGFONTW LabelFont(int dpi, LONG escapement) {
  LOGFONTW lf;
  // A negative height asks for the character height, not the cell height. Adding 36, half of 72,
  // rounds to the nearest pixel: at 120 dpi 840 / 72 would be cut to 11, while 876 / 72 gives 12.
  lf.lfHeight = -((7 * dpi + 36) / 72);
  lf.lfWeight = FW_NORMAL;
  // Both angles are in tenths of a degree counter-clockwise, so 900 makes the text read upwards
  // and -900 downwards.
  lf.lfEscapement = lf.lfOrientation = escapement;
  const wchar_t face[] = L"Arial";
  std::copy(std::begin(face), std::end(face), lf.lfFaceName);
  return lf;
}

std::wstring Number(long value) { return plat::FormatText(L"%ld", value); }

void Line(CDC* pDC, int x1, int y1, int x2, int y2) {
  pDC->MoveTo(x1, y1);
  pDC->LineTo(x2, y2);
}

// Tick extents from the edge or centre: major, middle, minor.
int TickKind(int i) { return i % 10 == 0 ? 0 : i % 10 == 5 ? 1 : 2; }

}  // namespace

CRulerWnd::CRulerWnd() : m_crBackground(kButtonFace) {}

CRulerWnd::~CRulerWnd() {
  m_markers.clear();
  m_lines.clear();
  DestroyWindow();
}

// Of dwStyle only WS_VISIBLE is used; the ruler's own style bits live in m_nStyle and are set
// through SetStyle.
BOOL CRulerWnd::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::Create(pParentWnd, rect, nID, (dwStyle & WS_VISIBLE) != 0);
}

// This setter and those below neither check their argument nor repaint, so several can be called
// in a row and followed by one Invalidate.
BOOL CRulerWnd::SetStyle(UINT nStyle) { return m_nStyle = nStyle, TRUE; }
BOOL CRulerWnd::SetBackgroundColor(COLORREF cr) { return m_crBackground = cr, TRUE; }
BOOL CRulerWnd::SetLineColor(COLORREF cr) { return m_crLine = cr, TRUE; }
BOOL CRulerWnd::SetLabelColor(COLORREF cr) { return m_crLabel = cr, TRUE; }
BOOL CRulerWnd::SetTickCount(int nCount) { return m_nTickCount = nCount, TRUE; }
BOOL CRulerWnd::SetTickSpacing(double dSpacing) { return m_dSpacing = dSpacing, TRUE; }
BOOL CRulerWnd::SetScrollOffset(int nOffset) { return m_nScrollOffset = nOffset, TRUE; }
BOOL CRulerWnd::SetOrigin(int nOrigin) { return m_nOrigin = nOrigin, TRUE; }
BOOL CRulerWnd::SetMarkerMargin(int nMargin) { return m_nMarkerMargin = nMargin, TRUE; }
// Only the pointer is kept, and NotifyOwner calls through it at each event, so the window object
// must outlive the ruler or be replaced with null first.
BOOL CRulerWnd::SetNotifyWindow(CWnd* pWnd) { return m_pNotifyWnd = pWnd, TRUE; }

// A used nID is not refused: FindMarker and RemoveMarker then reach the marker added first. An nID
// of -1 reads as "no marker" in the mouse code, so such a marker cannot be dragged. The returned
// index shifts when an earlier marker is removed; the other methods take the ID.
int CRulerWnd::AddMarker(double dPosition, int nID, int nFlags, int nUser, COLORREF crPen, COLORREF crFill, int nMin,
                         int nMax) {
  auto marker = std::make_unique<RULER_MARKER>();
  *marker = RULER_MARKER{dPosition, nFlags, nID, crPen, crFill, nMin, nMax, nUser, 0};
  m_markers.push_back(std::move(marker));
  return static_cast<int>(m_markers.size()) - 1;
}

// Returns the index the marker had, or -1 for an unknown ID. Markers behind it move down by one.
int CRulerWnd::RemoveMarker(int nID) {
  for (std::size_t i = 0; i < m_markers.size(); ++i)
    if (m_markers[i]->nID == nID) {
      m_markers.erase(m_markers.begin() + static_cast<std::ptrdiff_t>(i));
      return static_cast<int>(i);
    }
  return -1;
}

int CRulerWnd::RemoveAllMarkers() {
  m_markers.clear();
  return 0;
}

// The marker stays owned by the ruler. The pointer survives further AddMarker calls, because the
// vector holds pointers and not the markers themselves, but ends with the marker's removal.
RULER_MARKER* CRulerWnd::FindMarker(int nID) {
  for (const auto& marker : m_markers)
    if (marker->nID == nID) return marker.get();
  return nullptr;
}

// Returns the previous position, or -1.0 for an unknown ID. Unlike MoveLine it does not repaint,
// so the caller invalidates.
double CRulerWnd::MoveMarker(int nID, double dPosition) {
  RULER_MARKER* pMarker = FindMarker(nID);
  if (!pMarker) return -1.0;
  return std::exchange(pMarker->dPosition, dPosition);
}

int CRulerWnd::AddLine(int nID, int nPosition, COLORREF cr) {
  m_lines.push_back(std::make_unique<RULER_LINE>(RULER_LINE{nPosition, nID, cr}));
  return static_cast<int>(m_lines.size()) - 1;
}

// Takes the index returned by AddLine, not the line's ID, and nPosition in pixels where markers
// use ticks.
int CRulerWnd::MoveLine(int nIndex, int nPosition) {
  if (nIndex < 0 || std::size_t(nIndex) >= m_lines.size()) throw std::invalid_argument("ruler line index");
  RULER_LINE* pLine = m_lines[std::size_t(nIndex)].get();
  const int old = pLine ? std::exchange(pLine->nPosition, nPosition) : -1;
  Invalidate(TRUE);
  return old;
}

int CRulerWnd::RemoveAllLines() {
  m_lines.clear();
  return 0;
}

// Folds "neither edge" into "both edges", so callers have just three cases to handle: 4, 8 and 12.
UINT CRulerWnd::TickSide() const {
  const UINT side = m_nStyle & 12;
  return side == 0 ? 12 : side;
}

// The middle along the scale's direction, not across it: x for a horizontal ruler, y for a
// vertical one.
int CRulerWnd::Centre(const CRect& rc) const {
  return Horizontal() ? (rc.right - rc.left) / 2 + rc.left : (rc.bottom - rc.top) / 2 + rc.top;
}

// The product is cut towards zero before the offsets are added. The window's centre is not
// included: with a spacing of 4.0 and no offsets, tick 10 gives 40 whatever the window's size.
int CRulerWnd::TickToPixel(int nTick) const {
  return static_cast<int>(nTick * m_dSpacing) - m_nScrollOffset + m_nOrigin;
}

int CRulerWnd::PositionFromPoint(int x, int y) const {
  const int step = static_cast<int>(m_dSpacing);
  // A spacing below 1 makes step 0, which would divide by zero below.
  if (step < 1) return -1;
  CRect rc;
  GetClientRect(&rc);
  // The distance in pixels from tick 0, found by taking the centre and origin off the point and
  // adding the scroll offset back.
  const int d = Horizontal() ? m_nScrollOffset - rc.Width() / 2 - m_nOrigin - rc.left + x
                             : m_nScrollOffset - rc.Height() / 2 - m_nOrigin - rc.top + y;
  int n = d / step;
  const double q = d / m_dSpacing;
  // The division above drops the fraction; this rounds it up from a half. With a spacing of 4.0 in
  // a window 200 wide, x = 111 gives d = 11, n = 2 and q = 2.75, so the tick is 3.
  if (q - std::trunc(q) >= 0.5) ++n;
  return n > m_nTickCount ? -1 : n;
}

void CRulerWnd::Invalidate(BOOL bErase) {
  // The last call before the erase decides: an erasing Invalidate cancels an earlier one that
  // asked to keep the picture.
  m_bSkipErase = !bErase;
  CWnd::Invalidate(bErase);
}

void CRulerWnd::OnSize(UINT nType, int cx, int cy) {
  m_bSkipErase = false;  // a new size starts a new picture
  CWnd::OnSize(nType, cx, cy);
}

BOOL CRulerWnd::OnEraseBkgnd(CDC* pDC) {
  // The flag is good for one erase and is cleared as it is read. Returning TRUE unpainted leaves
  // the old pixels in place.
  if (std::exchange(m_bSkipErase, false)) return TRUE;
  CRect rc;
  GetClientRect(&rc);
  CMemDC dc(pDC);
  dc.FillSolidRect(rc, m_crBackground);
  if (m_nStyle & 0x10) dc.Draw3dRect(rc, RGB(0xE6, 0xE6, 0xE6), RGB(0x64, 0x64, 0x64));
  if (m_nStyle & 0x20) dc.Draw3dRect(rc, RGB(0x64, 0x64, 0x64), RGB(0xE6, 0xE6, 0xE6));
  // The vertical bit wins when both direction bits are set, as it does in Horizontal(). With
  // neither, just the background and frame appear.
  if (m_nStyle & 1)
    DrawVertical(&dc, rc);
  else if (m_nStyle & 2)
    DrawHorizontal(&dc, rc);
  // The new picture no longer holds the inverted cursor line. Keeping its old position would make
  // ShowCursorLine invert clean pixels there and leave a stray line.
  m_nCursorLine = -1;
  return TRUE;
}

void CRulerWnd::DrawHorizontal(CDC* pDC, const CRect& rc) {
  const int L = rc.left, T = rc.top, R = rc.right, B = rc.bottom;
  const int cx = (R - L) / 2 + L, cy = (B - T) / 2 + T;
  CDCDrawState state(*pDC);
  pDC->SetPen(PS_SOLID, 1, m_crLine);
  CSelFont font(pDC, LabelFont(pDC->GetDeviceCaps(LOGPIXELSY), 0));
  CSelBkMode mode(pDC, TRANSPARENT);
  CSelTextColor text(pDC, m_crLabel);
  Line(pDC, cx, T, cx, B);
  const UINT side = TickSide();
  // Indexed by TickKind. Centred ticks reach this far to both sides of the middle; edge ticks have
  // their far end this far from the edge, so a major tick at the bottom runs from B - 13 to B - 2.
  static constexpr int kCentred[3] = {6, 4, 2}, kFromEdge[3] = {13, 10, 6};
  // Numbers below or above the ticks need a ruler of about 26 pixels; a thinner one writes them
  // beside their major ticks, clear of the minor ticks (after all ticks are drawn).
  const int labelTop = side == 12 ? cy + 7 : side == 8 ? B - 25 : T + 14;
  const int labelBottom = side == 12 ? cy + 20 : side == 8 ? B - 13 : T + 26;
  // A centred ruler needs more height than one with edge ticks: at 40 pixels its numbers take 27
  // to 40 and just fit, at 30 they would end at 35 and go beside the ticks.
  const bool bBeside = labelTop < T || labelBottom > B;
  std::vector<std::pair<int, long>> beside;
  int plus = cx, minus = cx;
  // Runs outwards on both sides at once and stops when both have left the window, since scrolling
  // can push one side out long before the other.
  for (int i = 0; i < m_nTickCount && (plus < R || minus > L); ++i) {
    // Each tick is worked out from its index instead of adding a rounded step, so errors do not
    // build up: a spacing of 2.5 gives 0, 2, 5, 7, 10.
    const int step = static_cast<int>(i * m_dSpacing);
    plus = step - m_nScrollOffset + cx;
    minus = cx - m_nScrollOffset - step;
    const int kind = TickKind(i);
    int y1, y2;
    if (side == 12) {
      y1 = cy - kCentred[kind], y2 = cy + kCentred[kind];
    } else if (side == 8) {
      y1 = B - kFromEdge[kind], y2 = B - 2;
    } else {
      y1 = T + 2, y2 = T + kFromEdge[kind];
    }
    const bool bLabel = m_bShowLabels && kind == 0;
    if (plus < R) {
      Line(pDC, plus, y1, plus, y2);
      if (bLabel && bBeside) {
        beside.emplace_back(plus, i / 10);
      } else if (bLabel) {
        RECT box{plus - 20, labelTop, plus + 22, labelBottom};
        pDC->DrawText(Number(i / 10), box, DT_CENTER);
      }
    }
    // Tick 0 falls on the same pixel on both sides, so i > 0 keeps its number from being written
    // twice. Numbers count major ticks: tick 30 on this side reads -3.
    if (minus > L) {
      Line(pDC, minus, y1, minus, y2);
      if (bLabel && i > 0 && bBeside) {
        beside.emplace_back(minus, -(i / 10));
      } else if (bLabel && i > 0) {
        RECT box{minus - 22, labelTop, minus + 20, labelBottom};
        pDC->DrawText(Number(-(i / 10)), box, DT_CENTER);
      }
    }
  }
  for (const auto& [x, value] : beside) {
    const std::wstring number = Number(value);
    const CSize extent = pDC->GetTextExtent(number);
    // Across the ruler: in the band the short ticks leave free.
    const int top = side == 12 ? cy - extent.cy / 2 : side == 8 ? std::max(T, B - 7 - extent.cy) : std::min(T + 7, B - extent.cy);
    // Starts two pixels past the major tick so that clearing the box leaves that tick standing;
    // the minor ticks under the number are wiped.
    RECT box{x + 2, top, x + 3 + extent.cx, top + extent.cy};
    pDC->FillSolidRect(box, m_crBackground);
    pDC->DrawText(number, box, DT_LEFT);
  }
  for (const auto& marker : m_markers) {
    const int x = static_cast<int>(m_dSpacing * marker->dPosition) - m_nScrollOffset + cx;
    // The margin lets a pin whose centre lies just outside the window still show the part that
    // reaches in.
    if (x >= L - m_nMarkerMargin && x <= R + m_nMarkerMargin) DrawMarker(pDC, rc, *marker);
  }
  for (const auto& line : m_lines) {
    // Line positions are pixels from the window's left edge, not ticks from its centre. Lines come
    // last and so lie over ticks and pins.
    const int x = line->nPosition - m_nScrollOffset;
    if (x < L || x > R) continue;
    pDC->SetPen(PS_SOLID, 1, line->crColor);
    Line(pDC, x, T, x, B);
  }
}

void CRulerWnd::DrawVertical(CDC* pDC, const CRect& rc) {
  const int L = rc.left, T = rc.top, R = rc.right, B = rc.bottom;
  const int cx = (R - L) / 2 + L, cy = (B - T) / 2 + T;
  const UINT side = TickSide();
  CDCDrawState state(*pDC);
  pDC->SetPen(PS_SOLID, 1, m_crLine);
  // Numbers of a ruler with ticks on the left read clockwise, the others counter-clockwise.
  CSelFont font(pDC, LabelFont(pDC->GetDeviceCaps(LOGPIXELSY), side == 4 ? -900 : 900));
  CSelBkMode mode(pDC, TRANSPARENT);
  CSelTextColor text(pDC, m_crLabel);
  Line(pDC, L, cy, R, cy);
  static constexpr int kCentred[3] = {6, 4, 2}, kFromEdge[3] = {13, 10, 6};
  const int labelX = side == 12 ? cx - 18 : side == 8 ? R - 25 : L + 25;
  // The text's height runs across the ruler: to the right of labelX when it reads upwards, to
  // the left when it reads downwards. A ruler too thin for it writes the numbers beside their
  // major ticks, clear of the minor ticks (after all ticks are drawn).
  const int textHeight = pDC->GetTextExtent(L"0").cy;
  const bool bDownwards = side == 4;
  const int across = bDownwards ? labelX - textHeight : labelX;
  // On a left-edge ruler 20 pixels wide with a text height of 10, labelX is 25 and the number
  // would cover 15 to 25, past the right edge, so it goes beside its tick. A width of 25 is
  // enough.
  const bool bBeside = across < L || across + textHeight > R;
  std::vector<std::pair<int, long>> beside;
  int plus = cy, minus = cy;
  for (int i = 0; i < m_nTickCount && (plus < B || minus > T); ++i) {
    const int step = static_cast<int>(i * m_dSpacing);
    plus = step - m_nScrollOffset + cy;
    minus = cy - m_nScrollOffset - step;
    const int kind = TickKind(i);
    int x1, x2;
    if (side == 12)
      x1 = cx - kCentred[kind], x2 = cx + kCentred[kind];
    else if (side == 8)
      x1 = R - kFromEdge[kind], x2 = R - 2;
    else
      x1 = L + 2, x2 = L + kFromEdge[kind];
    const bool bLabel = m_bShowLabels && kind == 0;
    if (plus < B) {
      Line(pDC, x1, plus, x2, plus);
      if (bLabel && bBeside)
        beside.emplace_back(plus, i / 10);
      else if (bLabel)
        pDC->TextOut(labelX, (m_nStyle & 8) ? plus + 3 : plus - 2, Number(i / 10));
    }
    if (minus > T) {
      Line(pDC, x1, minus, x2, minus);
      if (bLabel && i > 0 && bBeside)
        beside.emplace_back(minus, -(i / 10));
      else if (bLabel && i > 0)
        pDC->TextOut(labelX, (m_nStyle & 8) ? minus + 6 : minus, Number(-(i / 10)));
    }
  }
  for (const auto& [y, value] : beside) {
    const std::wstring number = Number(value);
    const int length = pDC->GetTextExtent(number).cx;
    // Across the ruler: in the band the short ticks leave free; along it: just below the tick.
    const int left = side == 12 ? cx - textHeight / 2 : side == 8 ? std::max(L, R - 7 - textHeight) : std::min(L + 7, R - textHeight);
    pDC->FillSolidRect(RECT{left, y + 2, left + textHeight, y + 3 + length}, m_crBackground);
    // Turned text grows away from its starting point, so downward text starts at the top right of
    // the cleared box and upward text at the bottom left. Both then fill the same box.
    if (bDownwards)
      pDC->TextOut(left + textHeight, y + 2, number);
    else
      pDC->TextOut(left, y + 2 + length, number);
  }
  for (const auto& marker : m_markers) {
    const int y = static_cast<int>(m_dSpacing * marker->dPosition) - m_nScrollOffset + cy;
    if (y >= T - m_nMarkerMargin && y <= B + m_nMarkerMargin) DrawMarker(pDC, rc, *marker);
  }
  for (const auto& line : m_lines) {
    // As on the horizontal ruler, the position is in pixels from the window's edge, here the top.
    const int y = line->nPosition - m_nScrollOffset;
    if (y < T || y > B) continue;
    pDC->SetPen(PS_SOLID, 1, line->crColor);
    Line(pDC, L, y, R, y);
  }
}

void CRulerWnd::DrawMarker(CDC* pDC, const CRect& rc, const RULER_MARKER& marker) {
  // HitTestMarker makes the same test, so a pin that is not drawn for this reason cannot be
  // grabbed either.
  if (marker.dPosition > m_nTickCount) return;
  const int L = rc.left, T = rc.top, R = rc.right, B = rc.bottom;
  const bool horizontal = Horizontal();
  const int at = horizontal ? static_cast<int>(m_dSpacing * marker.dPosition) + (R - L) / 2 - m_nScrollOffset + m_nOrigin + L
                            : static_cast<int>(m_dSpacing * marker.dPosition) + (B - T) / 2 - m_nScrollOffset + m_nOrigin + T;
  std::vector<POINT> outline;
  const UINT side = TickSide();
  if (horizontal) {
    const int x = at;
    // An edge pin is an 11-point outline with its tip towards the edge: here the tip is at B - 3,
    // the widest part 3 pixels to each side, and the blunt end at B - 12.
    if (side == 8) {
      outline = {{x, B - 3}, {x + 3, B - 6}, {x + 3, B - 7}, {x + 2, B - 8}, {x + 2, B - 11}, {x + 1, B - 12},
                 {x - 1, B - 12}, {x - 2, B - 11}, {x - 2, B - 8}, {x - 3, B - 7}, {x - 3, B - 6}};
    } else if (side == 4) {
      outline = {{x, T + 2}, {x + 3, T + 5}, {x + 3, T + 6}, {x + 2, T + 7}, {x + 2, T + 10}, {x + 1, T + 11},
                 {x - 1, T + 11}, {x - 2, T + 10}, {x - 2, T + 7}, {x - 3, T + 6}, {x - 3, T + 5}};
    } else {
      // Centred ticks get a 14-point double arrow across the middle line, from c - 6 to c + 5.
      const int c = T + (B - T) / 2;
      outline = {{x, c - 6},     {x + 3, c - 3}, {x + 2, c - 2}, {x + 1, c - 2}, {x + 1, c + 1},
                 {x + 2, c + 1}, {x + 3, c + 2}, {x, c + 5},     {x - 3, c + 2}, {x - 2, c + 1},
                 {x - 1, c + 1}, {x - 1, c - 2}, {x - 2, c - 2}, {x - 3, c - 3}};
    }
  } else {
    const int y = at;
    if (side == 8) {
      outline = {{R - 2, y}, {R - 5, y - 3}, {R - 6, y - 3}, {R - 7, y - 2}, {R - 10, y - 2}, {R - 11, y - 1},
                 {R - 11, y + 1}, {R - 10, y + 2}, {R - 7, y + 2}, {R - 6, y + 3}, {R - 5, y + 3}};
    } else if (side == 4) {
      outline = {{L + 2, y}, {L + 5, y - 3}, {L + 6, y - 3}, {L + 7, y - 2}, {L + 10, y - 2}, {L + 11, y - 1},
                 {L + 11, y + 1}, {L + 10, y + 2}, {L + 7, y + 2}, {L + 6, y + 3}, {L + 5, y + 3}};
    } else {
      const int m = L + (R - L) / 2;
      outline = {{m - 6, y},     {m - 3, y - 3}, {m - 2, y - 2}, {m - 2, y - 1}, {m + 1, y - 1},
                 {m + 1, y - 2}, {m + 2, y - 3}, {m + 5, y},     {m + 2, y + 3}, {m + 1, y + 2},
                 {m + 1, y + 1}, {m - 2, y + 1}, {m - 2, y + 2}, {m - 3, y + 3}};
    }
  }
  CDCDrawState state(*pDC);
  pDC->SetPen(PS_SOLID, 1, marker.crPen);
  pDC->SetBrush(marker.crFill);
  // Between BeginPath and EndPath the lines are only collected. CloseFigure joins the last point
  // to the first, and StrokeAndFillPath then paints border and inside together.
  pDC->BeginPath();
  pDC->MoveTo(outline[0].x, outline[0].y);
  for (std::size_t i = 1; i < outline.size(); ++i) pDC->LineTo(outline[i].x, outline[i].y);
  pDC->CloseFigure();
  pDC->EndPath();
  pDC->StrokeAndFillPath();
}

// Returns the ID of the first marker hit, in the order they were added, or -1. Where pins overlap,
// the earliest one is taken although later ones are painted over it.
int CRulerWnd::HitTestMarker(POINT point) const {
  CRect rc;
  GetClientRect(&rc);
  const bool horizontal = Horizontal();
  const UINT side = TickSide();
  for (const auto& marker : m_markers) {
    // Bit 0 of nFlags locks a marker against dragging.
    if ((marker->nFlags & 1) || marker->dPosition > m_nTickCount) continue;
    // The reverse of PositionFromPoint: with a spacing of 4.0, a window 200 wide and no offsets,
    // tick 10 lies at 140, and 140 maps back to tick 10.
    const int p = static_cast<int>(m_dSpacing * marker->dPosition) - m_nScrollOffset + m_nOrigin + Centre(rc);
    const int lo = horizontal ? rc.left : rc.top, hi = horizontal ? rc.right : rc.bottom;
    if (p < lo - m_nMarkerMargin || p > hi + m_nMarkerMargin) continue;
    const int along = horizontal ? point.x : point.y, across = horizontal ? point.y : point.x;
    int from, to;
    if (side == 12) {
      const int centre = horizontal ? (rc.bottom - rc.top) / 2 + rc.top : (rc.right - rc.left) / 2 + rc.left;
      from = centre - 6, to = centre + 6;
    } else if (side == 8) {
      const int edge = horizontal ? rc.bottom : rc.right;
      // With the default margin of 5 this band runs from edge - 12 to edge - 2 and covers the
      // drawn pin. A different margin changes the band but not the pin's size.
      from = edge - (2 * m_nMarkerMargin + 2), to = edge - 2;
    } else {
      const int edge = horizontal ? rc.top : rc.left;
      from = edge + 2, to = edge + 2 * (m_nMarkerMargin + 1);
    }
    if (along >= p - m_nMarkerMargin && along <= p + m_nMarkerMargin && across >= from && across <= to)
      return marker->nID;
  }
  return -1;
}

// Only notes which marker was pressed; the drag starts with the first mouse move, so a plain click
// moves nothing and sends no event.
void CRulerWnd::OnLButtonDown(UINT, CPoint point) {
  m_bButtonDown = TRUE;
  m_nDragMarker = HitTestMarker(point);
  if (m_nDragMarker != -1) {
    CRect rc;
    GetClientRect(&rc);
    m_nDragStart = Centre(rc) + static_cast<int>(FindMarker(m_nDragMarker)->dPosition);
  }
}

void CRulerWnd::ClipCursorToMarkerRange(const RULER_MARKER& marker) {
  CRect rc;
  GetClientRect(&rc);
  const int lo = static_cast<int>(m_dSpacing * marker.nMin) - m_nScrollOffset + m_nOrigin;
  const int hi = static_cast<int>(m_dSpacing * marker.nMax) - m_nScrollOffset + m_nOrigin;
  if (Horizontal()) {
    rc.left = std::max<LONG>(rc.left, lo);
    rc.right = std::min<LONG>(rc.right, hi);
  } else {
    const int end = static_cast<int>(m_nTickCount * m_dSpacing) - m_nScrollOffset + m_nOrigin;
    rc.top = std::max<LONG>(rc.top, lo);
    rc.bottom = std::min<LONG>({rc.bottom, hi, end});
  }
  // ClipCursor works in screen coordinates, hence the conversion of both corners.
  POINT corners[2] = {{rc.left, rc.top}, {rc.right, rc.bottom}};
  ClientToScreen(&corners[0]);
  ClientToScreen(&corners[1]);
  // Capture brings the button's release here even if it happens outside the window. OnLButtonUp
  // must undo both this and the clip, which otherwise would go on confining the pointer.
  SetCapture();
  const RECT screen{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  ClipCursor(&screen);
}

void CRulerWnd::OnMouseMove(UINT, CPoint point) {
  if (m_bButtonDown && !m_bDragging && m_nDragMarker != -1) {
    // Looked up again because the marker may have been removed since the button went down.
    if (const RULER_MARKER* pMarker = FindMarker(m_nDragMarker)) {
      m_bDragging = TRUE;
      ClipCursorToMarkerRange(*pMarker);
      // No drag line is on the screen yet; a tick left from the last drag would make TrackMarker
      // invert a line that is not there.
      m_nLastDragTick = -1;
    }
  }
  if (m_bDragging)
    TrackMarker(point);
  else if (m_bShowCursorLine)
    ShowCursorLine(point.x, point.y);
}

// Inverting the same one-pixel line a second time restores the picture, so calls must come in
// pairs unless a repaint follows.
void CRulerWnd::InvertTickLine(int nTick) {
  CRect rc;
  GetClientRect(&rc);
  const int p = static_cast<int>(nTick * m_dSpacing) - m_nScrollOffset + m_nOrigin + Centre(rc);
  CClientDC dc(this);
  dc.InvertRect(Horizontal() ? CRect(p, rc.top, p + 1, rc.bottom) : CRect(rc.left, p, rc.right, p + 1));
}

void CRulerWnd::TrackMarker(CPoint point) {
  const int tick = PositionFromPoint(point.x, point.y);
  // Moves within one tick are dropped here, so the owner gets one event per tick and the line does
  // not flicker.
  if (tick == m_nLastDragTick) return;
  if (m_nLastDragTick != -1) {
    InvertTickLine(m_nLastDragTick);
    m_nLastDragTick = -1;
  }
  if (tick != -1) {
    // SendMessage returns after the owner has handled the event, so no drag line is on the screen
    // meanwhile: the old one is gone and the new one comes next. The marker's own dPosition is
    // left alone until release.
    NotifyOwner(RULER_EVENT_MARKER_DRAGGED, m_nDragMarker, tick, m_nDragStart);
    InvertTickLine(tick);
    m_nLastDragTick = tick;
  }
}

void CRulerWnd::OnLButtonUp(UINT, CPoint point) {
  ClipCursor(nullptr);
  // Releases the capture only if this window holds it, so that another window's capture is not
  // taken away.
  if (GetCapture() == this) ReleaseCapture();
  if (m_bDragging && m_nDragMarker != -1) {
    if (RULER_MARKER* pMarker = FindMarker(m_nDragMarker)) {
      const int tick = PositionFromPoint(point.x, point.y);
      if (tick != static_cast<int>(pMarker->dPosition)) {
        // Sent before dPosition is changed, so an owner that looks the marker up in its handler
        // still finds the old position.
        NotifyOwner(RULER_EVENT_MARKER_MOVED, pMarker->nID, tick, static_cast<int>(pMarker->dPosition));
        pMarker->dPosition = tick;
      }
    }
    // The full repaint removes the last inverted drag line and shows the pin in its new place.
    Invalidate(TRUE);
  }
  m_bButtonDown = FALSE;
  m_bDragging = FALSE;
  m_nDragMarker = -1;
  m_nDragStart = -1;
}

void CRulerWnd::ShowCursorLine(int x, int y) {
  CRect rc;
  GetClientRect(&rc);
  if (rc.PtInRect(POINT{x, y})) return;
  POINT p{x, y};
  ScreenToClient(&p);
  CClientDC dc(this);
  const bool horizontal = Horizontal();
  // Takes the previous line away by inverting it again; -1 means none is on the screen.
  if (m_nCursorLine != -1)
    dc.InvertRect(horizontal ? CRect(m_nCursorLine, rc.top, m_nCursorLine + 1, rc.bottom)
                             : CRect(rc.left, m_nCursorLine, rc.right, m_nCursorLine + 1));
  m_nCursorLine = horizontal ? p.x : p.y;
  dc.InvertRect(horizontal ? CRect(m_nCursorLine, rc.top, m_nCursorLine + 1, rc.bottom)
                           : CRect(rc.left, m_nCursorLine, rc.right, m_nCursorLine + 1));
}

LRESULT CRulerWnd::NotifyOwner(int nEvent, int nID, int nNew, int nOld) {
  // A member holds the data, and each event overwrites it, so the owner must copy what it wants to
  // keep before returning.
  m_notify = NMRULER{{GetSafeHwnd(), GetDlgCtrlID(), RULER_NOTIFY_CODE}, nEvent, m_nStyle, nID, nNew, nOld, 0, 0};
  // A notify window without a widget is passed over for the parent. With no target at all the
  // result is -1.
  CWnd* pTarget = m_pNotifyWnd && m_pNotifyWnd->GetWidget() ? m_pNotifyWnd : GetParent();
  if (!pTarget) return -1;
  return pTarget->SendMessage(WM_NOTIFY, GetDlgCtrlID(), reinterpret_cast<LPARAM>(&m_notify));
}

}  // namespace pellar
