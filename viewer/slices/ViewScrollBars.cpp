/*
 * Runs two scroll-bar controls laid over a view's client area and does the arithmetic of
 * scrolling. A view calls Layout with its total size and position, which clamps the position and
 * passes both to Sync to place and set the bars. When a scroll message arrives, OnScrollMessage
 * computes the new position from the total that Sync stored, but moves neither bars nor images;
 * that is left to the caller when it answers TRUE.
 */
#include "viewer/slices/ViewScrollBars.h"

#include <QWidget>
#include <algorithm>
#include <climits>

void CViewScrollBars::Sync(CSize sizeTotal, CPoint ptScroll, BOOL bShowHorz, BOOL bShowVert) {
  m_sizeTotal = sizeTotal;
  if (!m_view.GetWidget()) return;
  CRect client;
  m_view.GetClientRect(&client);
  const int width = GetWidth();
  const BOOL bShow[2] = {bShowHorz, bShowVert};
  for (int i = 0; i < 2; ++i) {
    std::unique_ptr<CScrollBar>& pBar = m_pBar[i];
    if (!pBar) {
      if (!bShow[i]) continue;
      pBar = std::make_unique<CScrollBar>();
      if (!pBar->Create(i == 0 ? SBS_HORZ : SBS_VERT, CRect(0, 0, 1, 1), &m_view, 0)) {
        // Dropping the failed bar lets the next Sync try to create it again.
        pBar.reset();
        continue;
      }
    }
    // When both bars show, each stops short of the corner: in a 200 x 100 client with 16 pixel
    // bars the horizontal one spans columns 0 to 184.
    const int other = bShow[1 - i] ? width : 0;
    pBar->MoveWindow(i == 0 ? CRect(0, client.Height() - width, client.Width() - other, client.Height())
                            : CRect(client.Width() - width, 0, client.Width(), client.Height() - other),
                     FALSE);
    pBar->SetScrollInfo(0, std::max(0, (i == 0 ? sizeTotal.cx : sizeTotal.cy) - 1),
                        i == 0 ? client.Width() : client.Height());
    pBar->SetScrollPos(i == 0 ? ptScroll.x : ptScroll.y);
    pBar->ShowWindow(bShow[i] ? SW_SHOW : SW_HIDE);
    if (bShow[i]) pBar->GetWidget()->raise();
  }
}

int CViewScrollBars::NextScrollPos(UINT nCode, int current, int page, int trackPos, UINT nPos) {
  // At least 1, so that a client under 10 pixels still scrolls by line.
  const int line = std::max(1, page / 10);
  switch (nCode) {
    case SB_TOP: return 0;
    // The total is unknown here, so a huge value stands for the end and the caller's clamp brings
    // it back.
    case SB_BOTTOM: return INT_MAX / 2;
    case SB_LINEUP: return current - line;
    case SB_LINEDOWN: return current + line;
    case SB_PAGEUP: return current - page;
    case SB_PAGEDOWN: return current + page;
    case SB_THUMBTRACK: return trackPos;
    case SB_THUMBPOSITION: return static_cast<int>(nPos);
    default: return current;
  }
}

void CViewScrollBars::Layout(CSize sizeTotal, CPoint& ptScroll) {
  CRect client;
  m_view.GetClientRect(&client);
  // A total of 500 in a client of 200 allows 0 to 300; the inner max keeps the upper bound from
  // falling below 0 when everything fits.
  ptScroll.x = std::clamp<int>(ptScroll.x, 0, std::max<int>(0, sizeTotal.cx - client.Width()));
  ptScroll.y = std::clamp<int>(ptScroll.y, 0, std::max<int>(0, sizeTotal.cy - client.Height()));
  Sync(sizeTotal, ptScroll, sizeTotal.cx > client.Width(), sizeTotal.cy > client.Height());
}

BOOL CViewScrollBars::OnScrollMessage(UINT message, WPARAM wParam, CPoint& ptScroll) const {
  if (message != WM_HSCROLL && message != WM_VSCROLL) return FALSE;
  const bool bHorz = message == WM_HSCROLL;
  CRect client;
  m_view.GetClientRect(&client);
  const int page = bHorz ? client.Width() : client.Height();
  const int limit = std::max(0, (bHorz ? m_sizeTotal.cx : m_sizeTotal.cy) - page);
  const CScrollBar* pBar = Get(bHorz ? SB_HORZ : SB_VERT);
  int& pos = bHorz ? ptScroll.x : ptScroll.y;
  const int next = std::clamp(NextScrollPos(wParam & 0xFFFF, pos, page, pBar ? pBar->GetTrackPos() : pos,
                                            (wParam >> 16) & 0xFFFF),
                              0, limit);
  if (next == pos) return FALSE;
  pos = next;
  return TRUE;
}
