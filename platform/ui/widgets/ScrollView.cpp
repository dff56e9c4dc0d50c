/*
 * Keeps a scroll position and moves the view's child widgets to match it. A bar's valueChanged
 * signal runs OnHScroll or OnVScroll, NewPosition turns the code into a target, and
 * ScrollToPosition clamps it, shifts the children and calls UpdateBars. The wheel, a resize and a
 * new content size also go through ScrollToPosition, so m_scrollPos stays the one source from
 * which the bars are set. m_bUpdatingBars stops the bars' own signals from starting another scroll
 * meanwhile.
 */
#include "platform/ui/widgets/ScrollView.h"

#include <QScrollBar>
#include <QWidget>
#include <algorithm>

IMPLEMENT_DYNAMIC(CScrollView, CView)

CScrollView::CScrollView() = default;
CScrollView::~CScrollView() = default;

int CScrollView::OnCreate() {
  QWidget* pWidget = GetWidget();
  // The bars are children of the view's widget, so creation fails without it.
  if (!pWidget) return -1;
  for (int bar = 0; bar < 2; ++bar) {
    auto* pBar = new QScrollBar(bar == 0 ? Qt::Horizontal : Qt::Vertical, pWidget);
    pBar->hide();
    QObject::connect(pBar, &QScrollBar::valueChanged, pWidget, [this, bar](int value) {
      if (m_bUpdatingBars) return;
      if (bar == 0)
        OnHScroll(SB_THUMBPOSITION, static_cast<UINT>(value));
      else
        OnVScroll(SB_THUMBPOSITION, static_cast<UINT>(value));
    });
    m_pBars[bar] = pBar;
  }
  return CView::OnCreate();
}

QScrollBar* CScrollView::GetScrollBar(int bar) const { return bar == 0 || bar == 1 ? m_pBars[bar] : nullptr; }

void CScrollView::SetScrollSizes(int, SIZE sizeTotal) {
  m_totalSize = CSize(std::max(0, static_cast<int>(sizeTotal.cx)), std::max(0, static_cast<int>(sizeTotal.cy)));
  UpdateBars();
  // Scrolling to the current position looks idle but clamps it to the new limit, so shrunken
  // content is pulled back into view.
  ScrollToPosition(m_scrollPos);
}

CSize CScrollView::GetScrollLimit() const {
  RECT client{};
  GetClientRect(&client);
  return CSize(std::max(0, static_cast<int>(m_totalSize.cx - (client.right - client.left))),
               std::max(0, static_cast<int>(m_totalSize.cy - (client.bottom - client.top))));
}

void CScrollView::ScrollToPosition(POINT pt) {
  const CSize limit = GetScrollLimit();
  // With content 1000 high and a client height of 300 the limit is 700: a request for 900 from
  // position 650 ends at 700, dy is 50 and the children move up by 50.
  const CPoint target(std::clamp(static_cast<int>(pt.x), 0, static_cast<int>(limit.cx)),
                      std::clamp(static_cast<int>(pt.y), 0, static_cast<int>(limit.cy)));
  const int dx = target.x - m_scrollPos.x, dy = target.y - m_scrollPos.y;
  m_scrollPos = target;
  if (QWidget* pWidget = GetWidget(); pWidget && (dx || dy)) {
    // The content moves the other way: every child window but the bars.
    for (QObject* pChild : pWidget->children()) {
      auto* pChildWidget = qobject_cast<QWidget*>(pChild);
      // The bars are children too, but must stay at the edges.
      if (!pChildWidget || pChildWidget == m_pBars[0] || pChildWidget == m_pBars[1]) continue;
      pChildWidget->move(pChildWidget->pos() - QPoint(dx, dy));
    }
    Invalidate(TRUE);
  }
  UpdateBars();
}

// The result may lie outside the range, as ScrollToPosition clamps it: at position 10 with a page
// of 300, SB_LINEUP gives 10 - 30 = -20, which ends as 0. For the same reason SB_BOTTOM can return
// the whole content size.
int CScrollView::NewPosition(int bar, UINT nSBCode, UINT nPos) const {
  RECT client{};
  GetClientRect(&client);
  const int page = bar == 0 ? client.right - client.left : client.bottom - client.top;
  const int current = bar == 0 ? m_scrollPos.x : m_scrollPos.y;
  const int line = std::max(1, page / 10);
  switch (nSBCode) {
    case SB_LINEUP: return current - line;
    case SB_LINEDOWN: return current + line;
    case SB_PAGEUP: return current - page;
    case SB_PAGEDOWN: return current + page;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: return static_cast<int>(nPos);
    case SB_TOP: return 0;
    case SB_BOTTOM: return bar == 0 ? m_totalSize.cx : m_totalSize.cy;
    default: return current;
  }
}

void CScrollView::OnHScroll(UINT nSBCode, UINT nPos) {
  ScrollToPosition(POINT{NewPosition(0, nSBCode, nPos), m_scrollPos.y});
}

void CScrollView::OnVScroll(UINT nSBCode, UINT nPos) {
  ScrollToPosition(POINT{m_scrollPos.x, NewPosition(1, nSBCode, nPos)});
}

BOOL CScrollView::OnMouseWheel(UINT, short zDelta, CPoint) {
  if (GetScrollLimit().cy <= 0) return FALSE;
  RECT client{};
  GetClientRect(&client);
  const int line = std::max(1, static_cast<int>(client.bottom - client.top) / 10);
  const CPoint before = m_scrollPos;
  ScrollToPosition(POINT{m_scrollPos.x, m_scrollPos.y - zDelta * line / 120});
  // FALSE at either end of the range, where the wheel moved nothing.
  return before.y != m_scrollPos.y ? TRUE : FALSE;
}

void CScrollView::OnSize(UINT nType, int cx, int cy) {
  CView::OnSize(nType, cx, cy);
  UpdateBars();
  // A larger client lowers the limit: for content 1000 high at position 700, growing from 300 to
  // 500 brings the position back to 500.
  ScrollToPosition(m_scrollPos);
}

void CScrollView::UpdateBars() {
  QWidget* pWidget = GetWidget();
  // Returns quietly when called before OnCreate has made the bars.
  if (!pWidget || !m_pBars[0]) return;
  // Both setRange and setValue can emit valueChanged, so the flag must cover the whole loop.
  m_bUpdatingBars = true;
  const CSize limit = GetScrollLimit();
  const int w = pWidget->width(), h = pWidget->height();
  const int extent = m_pBars[1]->sizeHint().width();
  const int limits[2] = {static_cast<int>(limit.cx), static_cast<int>(limit.cy)};
  const int values[2] = {static_cast<int>(m_scrollPos.x), static_cast<int>(m_scrollPos.y)};
  for (int bar = 0; bar < 2; ++bar) {
    QScrollBar* pBar = m_pBars[bar];
    pBar->setRange(0, limits[bar]);
    pBar->setPageStep(bar == 0 ? w : h);
    pBar->setSingleStep(std::max(1, (bar == 0 ? w : h) / 10));
    pBar->setValue(values[bar]);
    // Each bar gives up the shared corner when the other one is shown: at width 400 and extent 16
    // the horizontal bar is 384 wide.
    if (bar == 0)
      pBar->setGeometry(0, h - extent, w - (limits[1] > 0 ? extent : 0), extent);
    else
      pBar->setGeometry(w - extent, 0, extent, h - (limits[0] > 0 ? extent : 0));
    pBar->setVisible(limits[bar] > 0);
    // Keeps the bar above child windows that overlap the edge.
    if (limits[bar] > 0) pBar->raise();
  }
  m_bUpdatingBars = false;
}
