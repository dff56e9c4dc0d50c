/*
 * The control links client pixels to pairs of data value and grey level: SetMapping does so for
 * drawing, ToCurve and HitTest for the mouse, over the same shown range. A press stores HitTest's
 * code in iDragMode and captures the mouse; each move then changes the part of the conversion that
 * the code names, until EndDrag. The conversion is shared and not owned, so it must outlive the
 * control. SetDataRange also finds the bar scale, so it has to be called again when the counts
 * change.
 */
#include "packageviewer/windows/HistogramWnd.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "packageviewer/model/DensityConversion.h"
#include "packageviewer/windows/PellarMessages.h"
#include "platform/ui/widgets/Cursor.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/core/DeferredMessageQueue.h"

namespace pellar {

namespace {


// Sets the curve (or bar) mapping: x from xMin over the span, y from yTop at the top to 0.
void SetMapping(CDC& dc, const RECT& rc, int xMin, int xSpan, int yTop) {
  // The negative y extent makes values grow upwards. With yTop 1000 and 200 pixels of height, 0
  // lies at pixel 200, 500 at 100 and 1000 at 0. Extents of at least 1 keep an empty range from
  // giving a zero scale.
  dc.SetMapMode(MM_ANISOTROPIC);
  dc.SetWindowOrg(xMin, yTop);
  dc.SetWindowExt(std::max(1, xSpan), -std::max(1, yTop));
  dc.SetViewportOrg(0, 0);
  dc.SetViewportExt(rc.right - rc.left, rc.bottom - rc.top);
}

}  // namespace

// The grey limits are copied once, here; everything else is read through the pointer when needed.
CHistogramWnd::CHistogramWnd(CDensityConversion* pConv)
    : iMinGray(pConv->iMinGrayLevel), iMaxGray(pConv->iMaxGrayLevel), pConversion(pConv) {}

void CHistogramWnd::SetColors(COLORREF background, COLORREF bars) {
  crBackground = background;
  crBars = bars;
  if (GetWidget()) Invalidate(TRUE);
}

// Finds the highest count among the bars OnPaint draws: value 0 and iMax itself are left out, and
// nothing above 255 is read. A large count at 0 therefore cannot flatten the other bars. If all
// counts are 0, OnPaint shows the background alone.
void CHistogramWnd::SetDataRange(int iMin, int iMax) {
  iMinShown = iMin;
  iMaxShown = iMax;
  iMaxCount = 0;
  for (int i = std::max(1, iMin); i < std::min(iMax, 256); ++i)
    iMaxCount = std::max(iMaxCount, static_cast<int>(static_cast<std::uint32_t>(pConversion->ullCounts[i])));
  if (GetWidget()) Invalidate(TRUE);
}

// With 0 to 255 shown over 510 pixels, x = 100 gives data value 50. The products are formed in
// long long so they cannot overflow. While the mouse is captured, points outside the client area
// give values outside the shown range: x = -20 gives -10.
QPoint CHistogramWnd::ToCurve(CPoint point) const {
  RECT rc{};
  GetClientRect(&rc);
  const int w = std::max<int>(1, rc.right - rc.left), h = std::max<int>(1, rc.bottom - rc.top);
  const int x = iMinShown + static_cast<int>(static_cast<long long>(point.x) * (iMaxShown - iMinShown) / w);
  const int y = iMaxGray - static_cast<int>(static_cast<long long>(point.y) * iMaxGray / h);
  return QPoint(x, y);
}

// The order of the tests sets the priority where targets overlap: pivot, slope line, grey level,
// data level, then the ends of the data window. The pivot comes first because it lies on all three
// lines.
int CHistogramWnd::HitTest(CPoint point) const {
  RECT rc{};
  GetClientRect(&rc);
  const int w = std::max<int>(1, rc.right - rc.left), h = std::max<int>(1, rc.bottom - rc.top);
  // The reach is one percent of the size but at least 5 pixels: 8 for a width of 800.
  const int tx = std::max(5, w / 100), ty = std::max(5, h / 100);
  const CDensityConversion& c = *pConversion;
  // Data and grey values to pixels.
  const double xScale = static_cast<double>(w) / std::max(1, iMaxShown - iMinShown);
  const double yScale = static_cast<double>(h) / std::max(1, iMaxGray);
  auto px = [&](double data) { return (data - iMinShown) * xScale; };
  auto py = [&](double gray) { return (iMaxGray - gray) * yScale; };
  const double pivotX = px(c.iDataLevel), pivotY = py(c.iGrayLevel);
  if (std::abs(point.x - pivotX) <= tx && std::abs(point.y - pivotY) <= ty) return kPivot;
  // The line through the pivot, from data value 0 to the window's maximum.
  const double x0 = px(0), y0 = py(c.iGrayLevel - c.fSlope * c.iDataLevel);
  const double x1 = px(c.iMaxDataLevel), y1 = py(c.iGrayLevel + c.fSlope * (c.iMaxDataLevel - c.iDataLevel));
  const double dx = x1 - x0, dy = y1 - y0, length2 = dx * dx + dy * dy;
  if (length2 > 0) {
    // Position of the nearest point along the line, 0 at data value 0 and 1 at the window's
    // maximum. Only values below 0 are refused, so the line can also be grabbed beyond its upper
    // end.
    const double t = ((point.x - x0) * dx + (point.y - y0) * dy) / length2;
    if (t >= 0) {
      const double nearestX = x0 + t * dx, nearestY = y0 + t * dy;
      if (std::abs(point.x - nearestX) <= 2 * tx && std::abs(point.y - nearestY) <= 2 * ty) return kSlope;
    }
  }
  if (std::abs(point.y - pivotY) <= ty) return kGrayLevel;
  if (std::abs(point.x - pivotX) <= tx) return kDataLevel;
  // Pixels are turned into data units here: with 510 pixels for 0 to 255, xScale is 2 and tx is 5,
  // so d is 10 data units, or 20 pixels.
  const double d = 2.0 * (2 * tx) / xScale;  // data units
  const QPoint curve = ToCurve(point);
  if (std::abs(curve.x() - c.iMinDataLevel) <= d) return kMinData;
  if (std::abs(curve.x() - c.iMaxDataLevel) <= d) return kMaxData;
  return kNone;
}

void CHistogramWnd::SetCursorFor(int hit) const {
  // Loaded once: each load makes a new handle.
  static const std::array<HCURSOR, 7> cursors = [] {
    // Indexed by hit code, so the order must follow the enum in the class. Codes outside 0 to 6
    // get the arrow.
    const std::uintptr_t shapes[7] = {IDC_ARROW, IDC_SIZEWE, IDC_SIZENS, IDC_CROSS, IDC_SIZEALL, IDC_SIZEWE, IDC_SIZEWE};
    std::array<HCURSOR, 7> loaded{};
    for (std::size_t i = 0; i < loaded.size(); ++i) loaded[i] = LoadCursor(nullptr, shapes[i]);
    return loaded;
  }();
  SetCursor(cursors[hit >= 0 && hit <= 6 ? static_cast<std::size_t>(hit) : 0]);
}

void CHistogramWnd::OnPaint() {
  CPaintDC dc(this);
  RECT rc{};
  GetClientRect(&rc);
  // Drawn off screen, then copied.
  QImage buffer(std::max<int>(1, rc.right - rc.left), std::max<int>(1, rc.bottom - rc.top), QImage::Format_RGB32);
  CDC mem(&buffer);
  mem.FillSolidRect(rc, crBackground);
  const CDensityConversion& c = *pConversion;
  if (IsWindowEnabled() && iMaxCount > 0) {
    SetMapping(mem, rc, iMinShown, iMaxShown - iMinShown, iMaxCount);
    mem.SetPen(PS_SOLID, 2, crBars);
    for (int i = std::max(1, iMinShown); i < iMaxShown && i <= 255; ++i) {
      mem.MoveTo(i, 0);
      mem.LineTo(i, static_cast<int>(static_cast<std::uint32_t>(c.ullCounts[i])));
    }
    // The same x mapping as for the bars, but y now runs over grey levels instead of counts, so
    // curve and bars share the data axis.
    SetMapping(mem, rc, iMinShown, iMaxShown - iMinShown, iMaxGray);
    mem.SetPen(PS_SOLID, 1, RGB(255, 0, 0));
    mem.MoveTo(c.iMaxDataLevel, c.iMinGrayLevel);
    mem.LineTo(c.iMaxDataLevel, c.iMaxGrayLevel);
    mem.SetPen(PS_SOLID, 1, RGB(0, 0, 255));
    mem.MoveTo(c.iMinDataLevel, c.iMinGrayLevel);
    mem.LineTo(c.iMinDataLevel, c.iMaxGrayLevel);
    mem.SetPen(PS_SOLID, 1, RGB(0, 255, 0));
    mem.MoveTo(c.iDataLevel, c.iMinGrayLevel);
    mem.LineTo(c.iDataLevel, c.iMaxGrayLevel);
    mem.MoveTo(c.iMinDataLevel, c.iGrayLevel);
    mem.LineTo(c.iMaxDataLevel, c.iGrayLevel);
    mem.SetPen(PS_SOLID, 1, RGB(0, 0, 255));
    const int s = std::max(iMinShown, c.iMinDataLevel + 1), e = std::min(c.iMaxDataLevel, iMaxShown);
    mem.MoveTo(s, c.DataToGray(s));
    for (int x = s; x < e; ++x) {
      const int y = c.DataToGray(x);
      // A rising curve is drawn up to the point where it reaches the highest grey and ends there.
      // A falling one starts at the top: the pen moves along without drawing until the curve drops
      // below the maximum.
      if (y < c.iMaxGrayLevel) {
        mem.LineTo(x, y);
      } else if (c.fSlope > 0) {
        mem.LineTo(x, y);
        break;
      } else {
        mem.MoveTo(x, y);
      }
    }
  }
  // The first context may still have the curve mapping set; a new one on the same image takes the
  // source coordinates as plain pixels.
  CDC screen(&buffer);
  dc.BitBlt(0, 0, buffer.width(), buffer.height(), &screen, 0, 0, SRCCOPY);
}

// The focus is taken so that losing it can end the drag, and the capture so that moves outside the
// control still arrive.
void CHistogramWnd::OnLButtonDown(UINT, CPoint point) {
  const int hit = HitTest(point);
  SetCursorFor(hit);
  if (hit == kNone) return;
  iDragMode = hit;
  SetFocus();
  SetCapture();
}

void CHistogramWnd::OnMouseMove(UINT, CPoint point) {
  if (!iDragMode) {
    SetCursorFor(HitTest(point));
    return;
  }
  // The point is converted anew at each step, and a drag of one level passes the other one back
  // unchanged.
  const QPoint p = ToCurve(point);
  CDensityConversion& c = *pConversion;
  switch (iDragMode) {
    case kDataLevel: c.SetPivot(p.x(), c.iGrayLevel); break;
    case kGrayLevel: c.SetPivot(c.iDataLevel, p.y()); break;
    case kSlope: c.SetSlopeThroughPoint(p.x(), p.y()); break;
    case kPivot: c.SetPivot(p.x(), p.y()); break;
    case kMinData: c.SetMinDataLevel(p.x()); break;
    case kMaxData: c.SetMaxDataLevel(p.x()); break;
    default: break;
  }
  Invalidate(TRUE);
  // Paints at once, so the curve keeps up with the mouse instead of waiting for the queue to
  // empty.
  UpdateWindow();
  if (CWnd* pParent = GetParent()) pParent->PostMessage(WMU_UPDATE, 0, 0);
  // The main window, also when the pane floats in a window of its own.
  PostDeferredMessage(AfxGetMainWnd(), WMU_UPDATE_HISTOGRAM, 0, reinterpret_cast<LPARAM>(pConversion));
}

// Reached from both button release and focus loss; once iDragMode is 0, a further call only
// restores the arrow.
void CHistogramWnd::EndDrag() {
  if (iDragMode) {
    ReleaseCapture();
    iDragMode = 0;
    Invalidate(TRUE);
  }
  SetCursorFor(kNone);
}

void CHistogramWnd::OnLButtonUp(UINT, CPoint) { EndDrag(); }

void CHistogramWnd::OnKillFocus(CWnd*) { EndDrag(); }

}  // namespace pellar
