/*
 * Splits a window into a grid of one or two rows and columns of panes, separated by gaps the user
 * can drag. Panes are found through the splitter widget's children and matched by an ID that
 * encodes row and column. The row and column records hold an ideal, a minimum and a current size;
 * a layout pass turns ideals and minimums into current sizes, which both pane placement and mouse
 * hit testing read. A drag therefore changes an ideal size and lays out again, either on each move
 * or once at button release.
 */
#include "viewer/shell/XTPSplitterWnd.h"

#include <QCursor>
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "platform/ui/gdi/DC.h"

CXTPSplitterWnd::CXTPSplitterWnd() = default;

CXTPSplitterWnd::~CXTPSplitterWnd() {
  // The views go before the splitter's window.
  m_views.clear();
}

BOOL CXTPSplitterWnd::CreateStatic(CWnd* pParentWnd, int nRows, int nCols, UINT nID) {
  if (nRows < 1 || nRows > 2 || nCols < 1 || nCols > 2) return FALSE;
  m_nMaxRows = m_nRows = nRows;
  m_nMaxCols = m_nCols = nCols;
  // One record more than the count is allocated. The arrays are filled before Create so that a
  // size event arriving during creation finds valid records to lay out.
  m_pRowInfo.assign(static_cast<size_t>(nRows) + 1, CRowColInfo{});
  m_pColInfo.assign(static_cast<size_t>(nCols) + 1, CRowColInfo{});
  if (!Create(pParentWnd, RECT{0, 0, 200, 200}, nID)) return FALSE;
  // A nested splitter registers itself with its parent splitter, so the parent's GetPane finds it
  // under the ID given here.
  if (auto* pParentSplitter = dynamic_cast<CXTPSplitterWnd*>(pParentWnd)) pParentSplitter->SetPaneID(this, nID);
  return TRUE;
}

BOOL CXTPSplitterWnd::CreateView(int row, int col, const CRuntimeClass* pViewClass, SIZE sizeInit,
                                 CCreateContext* pContext) {
  if (!GetWidget() || row < 0 || row >= m_nMaxRows || col < 0 || col >= m_nMaxCols || !pViewClass) return FALSE;
  std::unique_ptr<CObject> pObject(pViewClass->CreateObject());
  auto* pWnd = dynamic_cast<CWnd*>(pObject.get());
  if (!pWnd) return FALSE;
  // Ownership moves from the CObject pointer to a CWnd pointer only after the cast succeeds; an
  // object that is not a window is deleted by the early return.
  pObject.release();
  std::unique_ptr<CWnd> pView(pWnd);
  auto* pDocView = dynamic_cast<CView*>(pWnd);
  if (pDocView && pContext && pContext->m_pCurrentDoc) pContext->m_pCurrentDoc->AddView(pDocView);
  const UINT nID = IdFromRowCol(row, col);
  if (!pView->Create(this, RECT{0, 0, sizeInit.cx, sizeInit.cy}, nID)) return FALSE;
  m_paneIds[pWnd] = nID;
  // The initial size becomes the ideal size of the whole column and row, so the view created last
  // in a column or row decides it.
  m_pColInfo[static_cast<size_t>(col)].nIdealSize = sizeInit.cx;
  m_pRowInfo[static_cast<size_t>(row)].nIdealSize = sizeInit.cy;
  m_views.push_back(std::move(pView));
  return TRUE;
}

std::vector<CWnd*> CXTPSplitterWnd::GetChildPanes() const {
  std::vector<CWnd*> panes;
  if (!GetWidget()) return panes;
  for (QObject* pChild : GetWidget()->children()) {
    auto* pWidget = qobject_cast<QWidget*>(pChild);
    if (CWnd* pWnd = pWidget ? CWnd::FromWidget(pWidget) : nullptr) panes.push_back(pWnd);
  }
  return panes;
}

// A registered ID takes precedence over the window's own control ID; a null window that was never
// registered gives 0.
UINT CXTPSplitterWnd::GetPaneID(const CWnd* pWnd) const {
  const auto it = m_paneIds.find(pWnd);
  if (it != m_paneIds.end()) return it->second;
  return pWnd ? pWnd->GetDlgCtrlID() : 0;
}

void CXTPSplitterWnd::SetPaneID(CWnd* pWnd, UINT nID) {
  if (pWnd) m_paneIds[pWnd] = nID;
}

CWnd* CXTPSplitterWnd::FindPaneWindow(UINT nID) const {
  for (CWnd* pWnd : GetChildPanes())
    if (GetPaneID(pWnd) == nID) return pWnd;
  return nullptr;
}

CWnd* CXTPSplitterWnd::GetPane(int row, int col) const { return FindPaneWindow(IdFromRowCol(row, col)); }

// Only stores the sizes; they show after the next RecalcLayout.
void CXTPSplitterWnd::SetRowInfo(int row, int cyIdeal, int cyMin) {
  if (row < 0 || row >= m_nMaxRows) return;
  m_pRowInfo[static_cast<size_t>(row)].nIdealSize = cyIdeal;
  m_pRowInfo[static_cast<size_t>(row)].nMinSize = cyMin;
}

// The current size is the result of the last layout, not the ideal size. An index out of range
// leaves both outputs untouched.
void CXTPSplitterWnd::GetRowInfo(int row, int& cyCur, int& cyMin) const {
  if (row < 0 || row >= m_nMaxRows) return;
  cyCur = m_pRowInfo[static_cast<size_t>(row)].nCurSize;
  cyMin = m_pRowInfo[static_cast<size_t>(row)].nMinSize;
}

void CXTPSplitterWnd::SetColumnInfo(int col, int cxIdeal, int cxMin) {
  if (col < 0 || col >= m_nMaxCols) return;
  m_pColInfo[static_cast<size_t>(col)].nIdealSize = cxIdeal;
  m_pColInfo[static_cast<size_t>(col)].nMinSize = cxMin;
}

void CXTPSplitterWnd::GetColumnInfo(int col, int& cxCur, int& cxMin) const {
  if (col < 0 || col >= m_nMaxCols) return;
  cxCur = m_pColInfo[static_cast<size_t>(col)].nCurSize;
  cxMin = m_pColInfo[static_cast<size_t>(col)].nMinSize;
}

CWnd* CXTPSplitterWnd::GetActivePane(int* pRow, int* pCol) const {
  if (!m_pActivePane) return nullptr;
  // Undoes the ID encoding, which steps by 16 per row: an offset of 17 gives row 1, column 1.
  const int nOffset = static_cast<int>(GetPaneID(m_pActivePane)) - static_cast<int>(AFX_IDW_PANE_FIRST);
  if (pRow) *pRow = nOffset / 16;
  if (pCol) *pCol = nOffset % 16;
  return m_pActivePane;
}

// An explicit window wins over the row and column. This only records the pane; if neither yields a
// window, there is no active pane.
void CXTPSplitterWnd::SetActivePane(int row, int col, CWnd* pWnd) {
  m_pActivePane = pWnd ? pWnd : GetPane(row, col);
}

// Hands out nSize from first to last. Each entry gets its ideal size, capped by what is left, and
// the last one takes the whole remainder. An entry that would fall below its minimum collapses to
// 0 but still uses up a gap. With 200 available, an ideal of 80 gives 80 and leaves 120 less one
// gap for the second; with a minimum of 100 the first becomes 0 and the second gets 200 less one
// gap.
void CXTPSplitterWnd::LayoutRowCol(std::vector<CRowColInfo>& info, int nCount, int nSize) {
  int nLeft = nSize;
  for (int i = 0; i < nCount; ++i) {
    CRowColInfo& rc = info[static_cast<size_t>(i)];
    if (nLeft <= 0) {
      rc.nCurSize = 0;
      continue;
    }
    int nCur = i == nCount - 1 ? nLeft : std::min(rc.nIdealSize, nLeft);
    if (nCur < rc.nMinSize) nCur = 0;
    rc.nCurSize = std::max(0, nCur);
    nLeft -= rc.nCurSize + kSplitterGap;
  }
}

void CXTPSplitterWnd::RecalcLayout() {
  if (!GetWidget()) return;
  RECT client{};
  GetClientRect(&client);
  LayoutRowCol(m_pColInfo, m_nCols, client.right);
  LayoutRowCol(m_pRowInfo, m_nRows, client.bottom);
  int y = 0;
  for (int r = 0; r < m_nRows; ++r) {
    const int cy = m_pRowInfo[static_cast<size_t>(r)].nCurSize;
    int x = 0;
    for (int c = 0; c < m_nCols; ++c) {
      const int cx = m_pColInfo[static_cast<size_t>(c)].nCurSize;
      // A cell without a pane keeps its space, so its neighbours do not move into it.
      if (CWnd* pPane = GetPane(r, c)) pPane->MoveWindow(RECT{x, y, x + cx, y + cy});
      x += cx + kSplitterGap;
    }
    y += cy + kSplitterGap;
  }
  Invalidate();
}

void CXTPSplitterWnd::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  RecalcLayout();
}

BOOL CXTPSplitterWnd::OnEraseBkgnd(CDC*) {
  QImage& image = BackingImage();
  if (image.isNull() || !GetWidget()) return TRUE;
  const QPalette palette = GetWidget()->palette();
  // A negative theme number selects the plain window colour, zero and above the button colour.
  image.fill(palette.color(m_nTheme >= 0 ? QPalette::Button : QPalette::Window));
  if (!m_bBorder) return TRUE;
  // A sunken edge just outside each shown pane.
  CDC dc(&image);
  const auto ref = [&palette](QPalette::ColorRole role) {
    const QColor c = palette.color(role);
    return RGB(static_cast<unsigned>(c.red()), static_cast<unsigned>(c.green()), static_cast<unsigned>(c.blue()));
  };
  for (int r = 0; r < m_nRows; ++r)
    for (int c = 0; c < m_nCols; ++c)
      if (CWnd* pPane = GetPane(r, c); pPane && pPane->GetWidget()) {
        const QRect g = pPane->GetWidget()->geometry();
        // QRect's right and bottom are the last pixels inside, while RECT's are exclusive, hence 2
        // rather than 1. A pane covering x 0 to 99 gets its edges at x -1 and 100.
        dc.Draw3dRect(RECT{g.left() - 1, g.top() - 1, g.right() + 2, g.bottom() + 2}, ref(QPalette::Dark), ref(QPalette::Light));
      }
  return TRUE;
}

void CXTPSplitterWnd::SetTheme(int nTheme) {
  m_nTheme = nTheme;
  Invalidate();
}

void CXTPSplitterWnd::SetFlatLook() {
  SetTheme(0);
  SetFullDrag(FALSE);
  ShowBorder(FALSE);
  if (GetWidget()) UpdateWindow();
}

void CXTPSplitterWnd::ShowBorder(BOOL bShow) {
  m_bBorder = bShow;
  Invalidate();
}

CRect CXTPSplitterWnd::GetTrackerRect() const {
  if (m_nTrackerPos < 0 || !GetWidget()) return CRect();
  const QSize size = GetWidget()->size();
  return m_bTrackColumn ? CRect(m_nTrackerPos, 0, m_nTrackerPos + kSplitterGap, size.height())
                        : CRect(0, m_nTrackerPos, size.width(), m_nTrackerPos + kSplitterGap);
}

// Start of the entry being dragged: the current sizes and gaps before it. Subtracting it from a
// gap position gives that entry's new size.
int CXTPSplitterWnd::TrackStart() const {
  const auto& info = m_bTrackColumn ? m_pColInfo : m_pRowInfo;
  int nStart = 0;
  for (int i = 0; i < m_nTrackIndex; ++i) nStart += info[static_cast<size_t>(i)].nCurSize + kSplitterGap;
  return nStart;
}

void CXTPSplitterWnd::MoveTracker(int nPos) {
  m_nTrackerPos = std::max(0, nPos);
  QWidget* pWidget = GetWidget();
  if (!pWidget) return;
  if (!m_pTracker) {
    m_pTracker = new QWidget(pWidget);
    m_pTracker->setObjectName(QStringLiteral("SplitterTracker"));
    // The bar lies under the pointer during a drag, so it must let mouse events through.
    m_pTracker->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pTracker->setAutoFillBackground(true);
    QPalette palette = m_pTracker->palette();
    palette.setColor(QPalette::Window, QColor(64, 64, 64));
    m_pTracker->setPalette(palette);
  }
  const CRect r = GetTrackerRect();
  m_pTracker->setGeometry(r.left, r.top, r.Width(), r.Height());
  m_pTracker->raise();
  m_pTracker->show();
}

// Reports the entry before the gap that was hit. The last column and row have no gap after them,
// and where a column gap crosses a row gap the column wins.
bool CXTPSplitterWnd::HitGap(CPoint point, int& nIndex, bool& bColumn) const {
  int x = 0;
  for (int c = 0; c + 1 < m_nCols; ++c) {
    x += m_pColInfo[static_cast<size_t>(c)].nCurSize;
    if (point.x >= x && point.x < x + kSplitterGap) {
      nIndex = c;
      bColumn = true;
      return true;
    }
    x += kSplitterGap;
  }
  int y = 0;
  for (int r = 0; r + 1 < m_nRows; ++r) {
    y += m_pRowInfo[static_cast<size_t>(r)].nCurSize;
    if (point.y >= y && point.y < y + kSplitterGap) {
      nIndex = r;
      bColumn = false;
      return true;
    }
    y += kSplitterGap;
  }
  return false;
}

void CXTPSplitterWnd::OnLButtonDown(UINT, CPoint point) {
  int nIndex = -1;
  bool bColumn = false;
  if (!HitGap(point, nIndex, bColumn)) return;
  m_nTrackIndex = nIndex;
  m_bTrackColumn = bColumn;
  const auto& info = bColumn ? m_pColInfo : m_pRowInfo;
  int nStart = 0;
  for (int i = 0; i < nIndex; ++i) nStart += info[static_cast<size_t>(i)].nCurSize + kSplitterGap;
  // Remembers where inside the gap the press fell, so the gap does not jump to the pointer. With a
  // first column of 80 and a press at 82 the offset is 2; moving to 102 then gives a width of 100.
  m_nTrackOffset = (bColumn ? point.x : point.y) - (nStart + info[static_cast<size_t>(nIndex)].nCurSize);
  SetCapture();
}

void CXTPSplitterWnd::OnMouseMove(UINT, CPoint point) {
  // No drag is running, so the move only updates the cursor shape.
  if (m_nTrackIndex < 0) {
    int nIndex = -1;
    bool bColumn = false;
    if (GetWidget()) {
      if (HitGap(point, nIndex, bColumn))
        GetWidget()->setCursor(bColumn ? Qt::SplitHCursor : Qt::SplitVCursor);
      else
        GetWidget()->unsetCursor();
    }
    return;
  }
  auto& info = m_bTrackColumn ? m_pColInfo : m_pRowInfo;
  const int nPos = (m_bTrackColumn ? point.x : point.y) - m_nTrackOffset;
  if (!m_bFullDrag) {
    MoveTracker(nPos);
    return;
  }
  // The ideal size has no upper limit here; LayoutRowCol caps it to the space available.
  info[static_cast<size_t>(m_nTrackIndex)].nIdealSize = std::max(0, nPos - TrackStart());
  RecalcLayout();
}

void CXTPSplitterWnd::OnLButtonUp(UINT, CPoint) {
  if (m_nTrackIndex < 0) return;
  // A tracker position exists only if the bar was moved, so a plain click leaves the sizes alone.
  // With full drag the sizes were already applied during the moves.
  if (m_nTrackerPos >= 0) {
    auto& info = m_bTrackColumn ? m_pColInfo : m_pRowInfo;
    // TrackStart depends on the track index, so the size is computed before the index is reset.
    info[static_cast<size_t>(m_nTrackIndex)].nIdealSize = std::max(0, m_nTrackerPos - TrackStart());
    m_nTrackerPos = -1;
    if (m_pTracker) m_pTracker->hide();
    m_nTrackIndex = -1;
    RecalcLayout();
  }
  m_nTrackIndex = -1;
  ReleaseCapture();
}
