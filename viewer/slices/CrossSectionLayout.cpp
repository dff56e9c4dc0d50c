// The cross-section view's layouts (grid, fitted strip, 1:1 strip), window positioning and
// scrolling. The view scrolls by moving its windows; scroll sizes and positions are its own.
#include <algorithm>

#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/CrossSectionImageData.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/shell/ProgressCtrlX.h"
#include "viewer/slices/CrossSectionView.h"

// ---- scroll state ----

void CCrossSectionView::SetScrollSizes(CSize sizeTotal) {
  // The total is stored first because GetScrollLimit reads it. The old position is then clamped to
  // the new limits, so content that has shrunk cannot stay scrolled past its end.
  m_sizeTotal = CSize(std::max<int>(sizeTotal.cx, 0), std::max<int>(sizeTotal.cy, 0));
  m_ptScroll.x = std::clamp<int>(m_ptScroll.x, 0, GetScrollLimit(SB_HORZ));
  m_ptScroll.y = std::clamp<int>(m_ptScroll.y, 0, GetScrollLimit(SB_VERT));
  SyncScrollBars();
}

// Changes the stored position and the bars only; the windows stay where they are until
// PositionImages runs.
void CCrossSectionView::SetScrollPos(int nBar, int nPos) {
  (nBar == SB_HORZ ? m_ptScroll.x : m_ptScroll.y) = std::clamp(nPos, 0, GetScrollLimit(nBar));
  SyncScrollBars();
}

void CCrossSectionView::ShowScrollBar(int nBar, BOOL bShow) {
  m_bScrollBar[nBar == SB_HORZ ? 0 : 1] = bShow;
  SyncScrollBars();
}

void CCrossSectionView::SyncScrollBars() { m_bars.Sync(m_sizeTotal, m_ptScroll, m_bScrollBar[0], m_bScrollBar[1]); }

LRESULT CCrossSectionView::OnScrollMessage(UINT message, WPARAM wParam) {
  // OnScroll expects the horizontal code in the low byte and the vertical one in the high byte.
  // SB_LINEDOWN (1) on the vertical bar therefore becomes 0x1FF.
  const int nBar = message == WM_HSCROLL ? SB_HORZ : SB_VERT;
  const UINT code = wParam & 0xFF;
  if (code == SB_ENDSCROLL) return 0;
  // The message carries the thumb position in 16 bits only, so the bar's full position is stored
  // before OnScroll runs.
  if (const CScrollBar* pBar = GetScrollBarCtrl(nBar)) SetScrollTrackPos(nBar, pBar->GetTrackPos());
  // The other direction's code is none.
  OnScroll(nBar == SB_HORZ ? (0xFF00u | code) : (0xFFu | (code << 8)), (wParam >> 16) & 0xFFFF, TRUE);
  SyncScrollBars();
  return 0;
}

// The highest scroll position: content of 1000 pixels in a client of 300 gives 700, and content
// that fits gives 0.
int CCrossSectionView::GetScrollLimit(int nBar) const {
  CRect client;
  GetClientRect(&client);
  const int extent = nBar == SB_HORZ ? m_sizeTotal.cx : m_sizeTotal.cy;
  const int page = nBar == SB_HORZ ? client.Width() : client.Height();
  return std::max(0, extent - page);
}

// The maximum is the last pixel, not the limit: 1000 pixels of content give 0 to 999. This is why
// OnScrollStrip adds 1 in some of its differences.
void CCrossSectionView::GetScrollRange(int nBar, int* pMin, int* pMax) const {
  *pMin = 0;
  *pMax = std::max(0, (nBar == SB_HORZ ? m_sizeTotal.cx : m_sizeTotal.cy) - 1);
}

// ---- layouts ----

void CCrossSectionView::RecalcLayout() {
  if (IsStrip()) {
    if (Doc() && Doc()->m_bFixedScale)
      LayoutStrip1to1();
    else
      LayoutStripFitted();
  } else {
    LayoutGrid();
  }
}

namespace {

// The common start of the layouts: the client size (less a vertical bar's width when the content
// is not higher than the client), or FALSE when there is nothing to lay out.
bool LayoutClient(CCrossSectionView& view, CSize& client) {
  CSellanDoc* pDoc = view.Doc();
  CCSBitmapWnd* pFirst = view.GetWindow(0);
  if (!pDoc || !pFirst || !pFirst->HasImage() || pDoc->isRenderingCrossSections) return false;
  CRect r;
  view.GetClientRect(&r);
  if (r.IsRectEmpty()) {
    // Remembered so that OnSize lays out once there is an area, even if the first window is not
    // visible yet.
    view.m_bLayoutPending = TRUE;
    return false;
  }
  view.m_bLayoutPending = FALSE;
  client = CSize(r.Width(), r.Height());
  // The new total is not known yet, so this compares with the size left by the previous layout.
  if (client.cy >= view.GetTotalSize().cy) client.cx -= CCrossSectionView::GetScrollBarWidth();
  // While the progress control exists the image windows stay hidden, though they are still sized
  // and placed.
  for (const CCrossSectionView::CImageEntry& e : view.m_vImage)
    if (e.pWnd) e.pWnd->ShowWindow(view.m_pProgress ? SW_HIDE : SW_SHOW);
  return true;
}

}  // namespace

// Each visible section gets an equal share of the client: 1000 pixels for 3 sections give 333. At
// fixed scale the share is not allowed below the first image's original width, so 400-pixel images
// get 400 and the strip overflows. 0 means no window or no curve.
int CCrossSectionView::GetImageWidth() const {
  const CCurveData* pCurve = GetCurve();
  CCSBitmapWnd* pFirst = GetWindow(0);
  if (!pFirst || !pCurve) return 0;
  CRect client;
  GetClientRect(&client);
  const int n = std::max(1, pCurve->m_iCrossSectionNum);
  const int w = client.Width() / n;
  return Doc() && Doc()->m_bFixedScale ? std::max<int>(w, pFirst->GetOriginalImageSize().cx) : w;
}

void CCrossSectionView::LayoutGrid() {
  CSize client;
  if (!LayoutClient(*this, client)) return;
  CCSBitmapWnd* pFirst = GetWindow(0);
  CCrossSectionImageData* pData = GetCrossSectionImageData();
  const CSize orig = pFirst->GetOriginalImageSize();
  int h = orig.cy;
  // The 12 pixels are the three gaps of 4 around two rows: a client height of 612 with 2 rows
  // gives 300 each. The original height is the upper bound, so the fitted grid does not enlarge
  // images.
  if (!Doc()->m_bFixedScale && pData) h = std::min<int>(orig.cy, (client.cy - 12) / std::max(1, pData->GetRows()));
  // The width keeps the image's proportions and adds room for ruler text on both sides.
  const int w = 2 * pFirst->GetRulerTextWidth() + (orig.cy > 0 ? h * orig.cx / orig.cy : 0);
  const int n = GetWindowCount();
  // First as many columns as fit bare, then one less if the 4-pixel gaps do not fit. A client of
  // 1000 with w = 250 gives 4, but 4 * 254 + 4 = 1020 is too wide, so 3 remain. The gap g is then
  // 250 / 4 = 62, and 10 windows need (10 + 2) / 3 = 4 rows.
  int c = w > 0 ? client.cx / w : 1;
  if (c <= 1)
    c = 1;
  else if (client.cx < c * (w + 4) + 4)
    c -= 1;
  const int g = std::max(0, (client.cx - c * w) / (c + 1));
  const int rows = (n + c - 1) / c;
  for (int k = 0; k < n; ++k) {
    CImageEntry& e = m_vImage[static_cast<std::size_t>(k)];
    const int row = k / c, column = k % c;
    if (e.pWnd) e.pWnd->ResizeWindow(w, h, TRUE);
    e.rect = CRect(g + column * (w + g), 4 + row * (h + 4), g + column * (w + g) + w, 4 + row * (h + 4) + h);
  }
  m_nColumns = c;
  SetScrollSizes(CSize(c * w + (c + 1) * g, rows * (h + 4) + 4));
  // The bars are decided after SetScrollSizes, since they compare the client with the new total.
  ShowScrollBar(SB_VERT, client.cy < m_sizeTotal.cy);
  ShowScrollBar(SB_HORZ, client.cx < m_sizeTotal.cx);
  PositionImages(m_ptScroll.x, m_ptScroll.y);
}

// Keeps the current section far enough from both ends for N / 2 neighbours on each side. With N =
// 5 and n = 20, section 1 becomes 2 and section 19 becomes 17. With fewer windows than N the first
// section becomes current. The curve is only called when the index really changes.
void CCrossSectionView::ClampCurrent() {
  CCurveData* pCurve = GetCurve();
  if (!pCurve) return;
  const int N = std::max(1, pCurve->m_iCrossSectionNum), n = GetWindowCount();
  const int d = pCurve->m_iCurrentCrossSection;
  int target = d;
  if (n < N)
    target = 0;
  else if (d <= N / 2)
    target = N / 2;
  else if (d >= n - N / 2)
    target = n - N / 2 - 1;
  if (target != d) pCurve->SetCurrentCrossSection(target, TRUE);
}

void CCrossSectionView::LayoutStripFitted() {
  CSize client;
  if (!LayoutClient(*this, client)) return;
  CCurveData* pCurve = GetCurve();
  // 4 pixels stay free above and below; adding the 8 back for the total makes it as high as the
  // client, so nothing scrolls vertically.
  const int w = GetImageWidth(), h = client.cy - 8;
  for (int i = 0; i < GetWindowCount(); ++i) {
    CImageEntry& e = m_vImage[static_cast<std::size_t>(i)];
    if (e.pWnd) e.pWnd->ResizeWindow(w, h, TRUE);
    e.rect = CRect(i * w, 4, i * w + w, 4 + h);
  }
  // Must precede ScrollToCurrent, which derives the first visible section from the current one.
  ClampCurrent();
  // The total covers the N visible sections, not all windows; the others come into view when the
  // current section changes.
  SetScrollSizes(CSize(std::max(1, pCurve->m_iCrossSectionNum) * w, h + 8));
  ScrollToCurrent(0, 0);
}

void CCrossSectionView::LayoutStrip1to1() {
  CSize client;
  if (!LayoutClient(*this, client)) return;
  CCurveData* pCurve = GetCurve();
  const CSize orig = GetWindow(0)->GetOriginalImageSize();
  const int w = GetImageWidth();
  CRect r;
  GetClientRect(&r);
  // A lower image is centred, so 400 pixels in a client of 600 start at 100; otherwise it starts
  // at 4.
  const int dy = orig.cy + 4 < r.Height() ? (r.Height() - orig.cy) / 2 : 4;
  for (int i = 0; i < GetWindowCount(); ++i) {
    CImageEntry& e = m_vImage[static_cast<std::size_t>(i)];
    if (e.pWnd) {
      // Each window keeps its own original size, while the cells below are spaced evenly by w.
      const CSize own = e.pWnd->GetOriginalImageSize();
      e.pWnd->ResizeWindow(own.cx, own.cy, TRUE);
    }
    e.rect = CRect(i * w, dy, i * w + w, dy + r.Height());
  }
  ClampCurrent();
  const int N = std::max(1, pCurve->m_iCrossSectionNum);
  SetScrollSizes(CSize((GetWindowCount() + 1) * w, orig.cy));
  ShowScrollBar(SB_VERT, r.Height() < orig.cy);
  // The same comparison chooses the overflowing branch in ScrollToCurrent, so the two should
  // change together.
  ShowScrollBar(SB_HORZ, r.Width() < N * orig.cx);
  ScrollToCurrent(0, 0);
}

// ---- positioning ----

void CCrossSectionView::PositionImages(int x, int y) {
  // The windows are left in place during rendering; the layouts stop on the same flag.
  if (Doc() && Doc()->isRenderingCrossSections) return;
  const bool bStrip = IsStrip();
  const int w = bStrip ? GetImageWidth() : 0;
  for (int i = 0; i < GetWindowCount(); ++i) {
    const CImageEntry& e = m_vImage[static_cast<std::size_t>(i)];
    if (!e.pWnd || !e.pWnd->GetWidget()) continue;
    // The stored rectangles are in content coordinates, so the scroll offset is subtracted at each
    // move. The strip takes its horizontal place from the present width instead of the rectangle.
    const QPoint at = bStrip ? QPoint(i * w - x, e.rect.top - y) : QPoint(e.rect.left - x, e.rect.top - y);
    e.pWnd->GetWidget()->move(at);
  }
  Invalidate();
}

void CCrossSectionView::ScrollToCurrent(int x, int y) {
  const CCurveData* pCurve = GetCurve();
  if (m_vImage.empty() || !pCurve) return;
  const int n = GetWindowCount(), N = std::max(1, pCurve->m_iCrossSectionNum);
  const int w = GetImageWidth(), d = pCurve->m_iCurrentCrossSection;
  // The leftmost visible section. With n = 20 and N = 5, section 10 gives 8, and section 19 gives
  // 15 so that the last five fill the view.
  const int first = d > n - N / 2 - 1 ? n - N : d - N / 2;
  CRect client;
  GetClientRect(&client);
  const CSize orig = GetWindow(0)->GetOriginalImageSize();
  const bool bFixed = Doc() && Doc()->m_bFixedScale;
  if (bFixed && client.Width() < N * orig.cx) {
    // The thumb is put halfway along its travel, to match a strip whose middle is centred in the
    // client.
    const int hPos = std::max<int>(0, m_sizeTotal.cx - client.Width()) / 2;
    const int vPos = client.Height() < orig.cy ? std::max<int>(0, m_sizeTotal.cy - client.Height()) / 2 : 0;
    m_ptScroll = CPoint(hPos, vPos);
    if (N < n) {
      // Half of the overflow: three sections of 400 in a client of 1000 shift by 100, cutting both
      // ends equally.
      x += (N * w - client.Width()) / 2;
      if (d >= N / 2) x += first * w;
    }
    PositionImages(x, vPos);
  } else if (bFixed) {
    if (N < n) {
      // An image narrower than its cell is moved to the middle: w = 333 and an original width of
      // 233 make x smaller by 50, which places the windows 50 pixels further right.
      x -= (w - orig.cx) / 2;
      if (d >= N / 2) x += first * w;
    }
    PositionImages(x, y);
    m_ptScroll = CPoint(0, 0);
  } else {
    if (N < n && d >= N / 2) x += first * w;
    PositionImages(x, y);
  }
  SyncScrollBars();
}

void CCrossSectionView::ScrollIntoView(int index) {
  if ((Doc() && Doc()->isRenderingCrossSections) || !GetWindow(index)) return;
  CRect client;
  GetClientRect(&client);
  if (m_sizeTotal.cy <= client.Height()) return;
  const CRect& r = m_vImage[static_cast<std::size_t>(index)].rect;
  // A window that is already fully visible causes no movement.
  if (r.top - m_ptScroll.y >= 0 && r.bottom - m_ptScroll.y <= client.Height()) return;
  // Brings the window's top 4 pixels below the client's top, keeping the layout's gap, unless the
  // content ends first.
  m_ptScroll.y = std::min(GetScrollLimit(SB_VERT), std::max(0, r.top - 4));
  if (!IsStrip()) PositionImages(m_ptScroll.x, m_ptScroll.y);
  SyncScrollBars();
}

// ---- scrolling ----

BOOL CCrossSectionView::OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll) {
  return IsStrip() ? OnScrollStrip(nScrollCode, nPos, bDoScroll) : OnScrollGrid(nScrollCode, nPos, bDoScroll);
}

BOOL CCrossSectionView::OnScrollBy(CSize sizeScroll, BOOL bDoScroll) {
  CPoint pos = m_ptScroll;
  // A direction without a shown bar does not move. With bDoScroll FALSE the method only answers
  // whether a move is possible.
  if (IsScrollBarShown(SB_HORZ)) pos.x = std::clamp<int>(pos.x + sizeScroll.cx, 0, GetScrollLimit(SB_HORZ));
  if (IsScrollBarShown(SB_VERT)) pos.y = std::clamp<int>(pos.y + sizeScroll.cy, 0, GetScrollLimit(SB_VERT));
  if (pos == m_ptScroll) return FALSE;
  if (!bDoScroll) return TRUE;
  m_ptScroll = pos;
  PositionImages(pos.x, pos.y);
  SyncScrollBars();
  return TRUE;
}

BOOL CCrossSectionView::OnScrollGrid(UINT nScrollCode, UINT nPos, BOOL bDoScroll) {
  CRect client;
  GetClientRect(&client);
  // One bar's new position by the standard rules; the thumb takes the 32-bit track position.
  auto newPos = [&](UINT code, int nBar, int current) {
    return CViewScrollBars::NextScrollPos(code, current, nBar == SB_HORZ ? client.Width() : client.Height(),
                                          m_nTrackPos[nBar == SB_HORZ ? 0 : 1], nPos);
  };
  const int x = newPos(nScrollCode & 0xFF, SB_HORZ, m_ptScroll.x);
  const int y = newPos((nScrollCode >> 8) & 0xFF, SB_VERT, m_ptScroll.y);
  // The new positions become distances, so that the clamping and the window moves stay in
  // OnScrollBy.
  return OnScrollBy(CSize(x - m_ptScroll.x, y - m_ptScroll.y), bDoScroll);
}

BOOL CCrossSectionView::OnScrollStrip(UINT nScrollCode, UINT nPos, BOOL bDoScroll) {
  (void)nPos, (void)bDoScroll;
  ClampCurrent();
  const CCurveData* pCurve = GetCurve();
  if (!pCurve || m_vImage.empty()) return FALSE;
  const int N = std::max(1, pCurve->m_iCrossSectionNum), d = pCurve->m_iCurrentCrossSection;
  const int w = GetImageWidth();
  CRect client;
  GetClientRect(&client);
  const int W = client.Width(), H = client.Height();
  int hMin = 0, hMax = 0, vMin = 0, vMax = 0;
  GetScrollRange(SB_HORZ, &hMin, &hMax);
  GetScrollRange(SB_VERT, &vMin, &vMax);
  const int origW = GetWindow(0)->GetOriginalImageSize().cx;
  // Content offset of the leftmost visible section: w = 333, d = 10 and N = 5 give 2664.
  // Horizontal scrolling only adds to this, so it pans within the visible sections and does not
  // change the current one.
  const int base = w * (d - N / 2);
  // Guards the scaling below when the content leaves no room to scroll.
  auto ratio = [](double numerator, double divisor) { return divisor > 0 ? numerator / divisor : 0.0; };

  const UINT vCode = (nScrollCode >> 8) & 0xFF;
  if (vCode == SB_THUMBTRACK || vCode == SB_LINEUP || vCode == SB_PAGEUP || vCode == SB_LINEDOWN ||
      vCode == SB_PAGEDOWN) {
    int v = 0;
    double q = 0;
    if (vCode == SB_THUMBTRACK) {
      v = m_nTrackPos[1];
      q = ratio(N * w - W + 1, hMax - hMin + 1 - W);
    } else if (vCode == SB_LINEUP || vCode == SB_PAGEUP) {
      // Line and page steps go straight to the top, and their counterparts below straight to the
      // bottom; there are no partial steps.
      v = vMin;
      q = ratio(N * w - W, hMax - hMin - W);
    } else {
      v = vMax - vMin + 1 - H;
      q = ratio(N * w - W, hMax - hMin + 1 - W);
    }
    int x = base + static_cast<int>(m_ptScroll.x * q);
    // The same centring within the cell as in ScrollToCurrent, for when the visible images fit the
    // client.
    if (W >= N * origW) x -= (w - origW) / 2;
    PositionImages(x, v);
    m_ptScroll.y = v;
    return TRUE;
  }
  const int divisor = hMax - hMin - W;
  // Scales the bar's travel to the overflow of the visible sections. With N = 3, w = 400, W = 1000
  // and a total of 4400, a travel of 3399 maps to an overflow of 200 pixels.
  const double r = divisor == 0 ? 1.0 : static_cast<double>(N * w - W) / divisor;
  switch (nScrollCode & 0xFF) {
    case SB_THUMBTRACK:
      // When the visible images fit, a dragged thumb moves nothing, but the message still counts
      // as handled.
      if (N * origW > W) {
        PositionImages(base + static_cast<int>(m_nTrackPos[0] * r), m_ptScroll.y);
        m_ptScroll.x = m_nTrackPos[0];
      }
      return TRUE;
    case SB_LINELEFT:
    case SB_PAGELEFT:
      PositionImages(base + static_cast<int>(hMin * r), m_ptScroll.y);
      m_ptScroll.x = hMin;
      return TRUE;
    case SB_LINERIGHT:
    case SB_PAGERIGHT: {
      // The right end of the travel, used for line and page steps alike.
      const int h = hMax - hMin - W;
      PositionImages(base + static_cast<int>(h * r), m_ptScroll.y);
      m_ptScroll.x = h;
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void CCrossSectionView::OnSize(UINT nType, int cx, int cy) {
  CBaseView::OnSize(nType, cx, cy);
  CCSBitmapWnd* pFirst = GetWindow(0);
  if (pFirst) {
    if (IsStrip()) {
      if (Doc() && Doc()->m_bFixedScale) {
        const CCurveData* pCurve = GetCurve();
        ShowScrollBar(SB_HORZ, cx < std::max(1, pCurve->m_iCrossSectionNum) * pFirst->GetOriginalImageSize().cx);
      } else {
        ShowScrollBar(SB_HORZ, FALSE);
        ShowScrollBar(SB_VERT, FALSE);
      }
    }
    // Hidden windows are not laid out on every resize, except when an earlier layout was put off
    // for lack of an area.
    if (pFirst->HasImage() && (m_bLayoutPending || pFirst->IsWindowVisible())) RecalcLayout();
  }
  if (m_pProgress && m_pProgress->GetWidget()) {
    // A band 30 pixels high across the middle: a height of 630 puts its top at 300.
    m_pProgress->MoveWindow(CRect(0, (cy - 30) / 2, cx, (cy - 30) / 2 + 30), TRUE);
    if (!IsStrip()) ShowScrollBar(SB_HORZ, FALSE);
  }
  SyncScrollBars();
}
