/*
 * Runs a splitter of two panes, side by side or stacked, where each pane has a list of views with
 * one shown at a time and may instead hold a nested splitter. A pane is found by its window id,
 * made from row and column, so switching and hiding work by changing ids: 0 takes a view out of
 * the grid, and a hidden pane is parked one row or column past it. RecalcLayout must follow such
 * changes to place the panes anew.
 */
#include "viewer/shell/ST_SplitterWnd.h"

#include <QWidget>

ST_SplitterWnd::ST_SplitterWnd(int nLevel) : m_nLevel(nLevel) {}

ST_SplitterWnd::~ST_SplitterWnd() = default;

bool ST_SplitterWnd::CreateStaticPanes(CWnd* pParent, const CRuntimeClass* pView0, const CRuntimeClass* pView1,
                                       CCreateContext* pContext, bool bHorizontal, UINT nID) {
  m_bHorizontal = bHorizontal;
  CreateStatic(pParent, bHorizontal ? 1 : 2, bHorizontal ? 2 : 1, nID);
  // A null class leaves the cell empty, so that CreatePane can put a nested splitter there.
  if (pView0 && CreateView(0, 0, pView0, SIZE{100, 100}, pContext)) m_views[0].push_back(GetPane(0, 0));
  if (pView1) {
    const int row = bHorizontal ? 0 : 1;
    const int col = bHorizontal ? 1 : 0;
    if (CreateView(row, col, pView1, SIZE{100, 100}, pContext)) m_views[1].push_back(GetPane(row, col));
  }
  return true;
}

ST_SplitterWnd* ST_SplitterWnd::CreatePane(int nPane, const CRuntimeClass* pView0, const CRuntimeClass* pView1,
                                           CCreateContext* pContext, bool bHorizontal) {
  if (nPane < 0 || nPane > 1) return nullptr;
  auto* pSub = new ST_SplitterWnd(m_nLevel + 1);
  m_pSubSplitter[nPane] = pSub;
  // The nested splitter takes the id of its cell in this one: for pane 1, column 1 when side by
  // side, row 1 when stacked.
  const UINT nID = m_bHorizontal ? IdFromRowCol(0, nPane) : IdFromRowCol(nPane, 0);
  pSub->CreateStaticPanes(this, pView0, pView1, pContext, bHorizontal, nID);
  return pSub;
}

void ST_SplitterWnd::PanePosition(int nSet, int& row, int& col) const {
  row = m_bHorizontal ? 0 : nSet;
  col = m_bHorizontal ? nSet : 0;
}

void ST_SplitterWnd::Redraw() {
  UpdateWindow();
  Invalidate(TRUE);
}

// Adds a view to the set and shows it, returning its index or -1. The earlier view stays in the
// list, hidden, for SwitchView.
int ST_SplitterWnd::AddView(int nSet, const CRuntimeClass* pViewClass, CCreateContext* pContext) {
  if (nSet < 0 || nSet > 1) return -1;
  int row = 0;
  int col = 0;
  PanePosition(nSet, row, col);
  CWnd* pOld = GetPane(row, col);
  // The old view gives up the cell's id before the new one is made with it; if that fails, it gets
  // the id back and is shown again.
  if (pOld) {
    SetPaneID(pOld, 0);
    pOld->ShowWindow(SW_HIDE);
  }
  int cxIdeal = 0;
  int cyIdeal = 0;
  if (col < static_cast<int>(m_pColInfo.size())) cxIdeal = m_pColInfo[static_cast<size_t>(col)].nIdealSize;
  if (row < static_cast<int>(m_pRowInfo.size())) cyIdeal = m_pRowInfo[static_cast<size_t>(row)].nIdealSize;
  if (!CreateView(row, col, pViewClass, SIZE{10, 10}, pContext)) {
    if (pOld) {
      SetPaneID(pOld, IdFromRowCol(row, col));
      pOld->ShowWindow(SW_SHOW);
    }
    return -1;
  }
  // The new view's 10 × 10 is no ideal size of the pane.
  m_pColInfo[static_cast<size_t>(col)].nIdealSize = cxIdeal;
  m_pRowInfo[static_cast<size_t>(row)].nIdealSize = cyIdeal;
  CWnd* pNew = GetPane(row, col);
  auto& views = m_views[nSet];
  views.push_back(pNew);
  m_nCurrentView[nSet] = static_cast<int>(views.size()) - 1;
  if (auto* pView = dynamic_cast<CView*>(pNew)) pView->OnInitialUpdate();
  SetPaneID(pNew, IdFromRowCol(row, col));
  pNew->ShowWindow(SW_SHOW);
  RecalcLayout();
  Redraw();
  return m_nCurrentView[nSet];
}

void ST_SplitterWnd::JoinDocument(CDocument* pDoc) {
  for (const auto& views : m_views)
    for (std::size_t i = 0; i < views.size(); ++i) {
      auto* pView = dynamic_cast<CView*>(views[i]);
      if (!pView) continue;
      const bool bJoins = !pView->GetDocument() && pDoc;
      if (bJoins) pDoc->AddView(pView);
      // The first view of a set comes from CreateStaticPanes, which does not call OnInitialUpdate,
      // so it gets the call here in either case. Later ones had it in AddView and get it again
      // only on joining the document.
      if (bJoins || i == 0) pView->OnInitialUpdate();
    }
}

// Searches hidden views too, set 0 before set 1, but not the nested splitters.
CWnd* ST_SplitterWnd::FindView(const CRuntimeClass* pClass) const {
  for (const auto& views : m_views)
    for (CWnd* pView : views)
      if (pView && pView->IsKindOf(pClass)) return pView;
  return nullptr;
}

void ST_SplitterWnd::SwitchView(int nSet, int nView) {
  if (nSet < 0 || nSet > 1) return;
  const auto& views = m_views[nSet];
  // -1 means the next view, going round: with three views, index 2 is followed by 0.
  if (nView == -1) {
    nView = m_nCurrentView[nSet] + 1;
    if (nView >= static_cast<int>(views.size())) nView = 0;
  }
  if (nView < 0 || nView >= static_cast<int>(views.size())) return;
  int row = 0;
  int col = 0;
  // While pane 0 is hidden, pane 1 has moved into its cell, so set 1 is looked for at index 0.
  if (m_bHorizontal) {
    col = m_nHiddenCol == 0 ? 0 : nSet;
  } else {
    row = m_nHiddenRow == 0 ? 0 : nSet;
  }
  // The old view is cleared before the new one is set, so choosing the view already shown ends
  // with its id restored and the view visible.
  if (CWnd* pOld = GetPane(row, col)) {
    SetPaneID(pOld, 0);
    pOld->ShowWindow(SW_HIDE);
  }
  CWnd* pNew = views[static_cast<size_t>(nView)];
  SetPaneID(pNew, IdFromRowCol(row, col));
  pNew->ShowWindow(SW_SHOW);
  m_nCurrentView[nSet] = nView;
  RecalcLayout();
  Redraw();
}

// Returns the hidden pane after the call, -1 for none; nHidden is a reference that the hide and
// show methods change. With pane 1 hidden, toggling 0 does nothing and returns 1, while toggling 1
// returns -1.
int ST_SplitterWnd::TogglePane(int nPane) {
  int& nHidden = m_bHorizontal ? m_nHiddenCol : m_nHiddenRow;
  if (nHidden == -1) {
    if (m_bHorizontal)
      HideColumn(nPane);
    else
      HideRow(nPane);
  } else if (nHidden == nPane) {
    if (m_bHorizontal)
      ShowColumn();
    else
      ShowRow();
  }
  return nHidden;
}

bool ST_SplitterWnd::IsPaneHidden(int nPane) const {
  return nPane == (m_bHorizontal ? m_nHiddenCol : m_nHiddenRow);
}

int ST_SplitterWnd::GetCurrentViewIndex(int nSet) const { return nSet >= 0 && nSet <= 1 ? m_nCurrentView[nSet] : -1; }

void ST_SplitterWnd::SaveSizes() {
  for (ST_SplitterWnd* pSub : m_pSubSplitter)
    if (pSub) pSub->SaveSizes();
  // With a pane hidden the grid has one cell fewer, so the sizes saved before hiding are kept. The
  // nested splitters have been saved by then.
  if (m_nHiddenCol != -1 || m_nHiddenRow != -1) return;
  for (int i = 0; i < 2; ++i) {
    if (m_bHorizontal)
      GetColumnInfo(i, m_nPaneSize[i], m_nPaneMinSize[i]);
    else
      GetRowInfo(i, m_nPaneSize[i], m_nPaneMinSize[i]);
  }
}

// Gives both panes the same size and hands it down to the nested splitters, after this level is
// laid out. Sizes of 1 or less are ignored.
void ST_SplitterWnd::RestoreLayout(int nSize) {
  if (nSize <= 1) return;
  m_nPaneSize[0] = m_nPaneSize[1] = nSize;
  for (int i = 0; i < 2; ++i) {
    if (m_bHorizontal)
      SetColumnInfo(i, m_nPaneSize[i], m_nPaneMinSize[i]);
    else
      SetRowInfo(i, m_nPaneSize[i], m_nPaneMinSize[i]);
  }
  RecalcLayout();
  for (ST_SplitterWnd* pSub : m_pSubSplitter)
    if (pSub) pSub->RestoreLayout(nSize);
}

void ST_SplitterWnd::HideColumn(int nColHide) {
  if (m_nHiddenCol != -1 || nColHide < 0 || nColHide >= m_nCols || m_nCols < 2) return;
  // Must come before m_nHiddenCol is set, or SaveSizes would return without saving this level.
  SaveSizes();
  m_nHiddenCol = nColHide;
  int nActiveRow = 0;
  int nActiveCol = 0;
  // Moves the activation off the column while the ids still match the old grid.
  if (GetActivePane(&nActiveRow, &nActiveCol) && nActiveCol == nColHide)
    SetActivePane(nActiveRow, nColHide + 1 < m_nCols ? nColHide + 1 : 0);
  for (int row = 0; row < m_nRows; ++row) {
    CWnd* pHidden = GetPane(row, nColHide);
    if (pHidden) {
      pHidden->ShowWindow(SW_HIDE);
      // Parked one column past the grid. Hiding column 0 of two gives its pane the id of column 2,
      // which frees column 0 for the pane from column 1.
      SetPaneID(pHidden, IdFromRowCol(row, m_nCols));
    }
    for (int col = nColHide + 1; col < m_nCols; ++col)
      if (CWnd* pPane = GetPane(row, col)) SetPaneID(pPane, IdFromRowCol(row, col - 1));
  }
  --m_nCols;
  // m_nCols is already reduced, so this keeps the hidden column's width in the slot just past the
  // grid.
  m_pColInfo[static_cast<size_t>(m_nCols)].nCurSize = m_pColInfo[static_cast<size_t>(nColHide)].nCurSize;
  RecalcLayout();
}

void ST_SplitterWnd::ShowColumn() {
  if (m_nHiddenCol == -1) return;
  ++m_nCols;
  const int nShowCol = m_nHiddenCol;
  m_nHiddenCol = -1;
  for (int row = 0; row < m_nRows; ++row) {
    // With the count raised again, m_nCols is the column where HideColumn parked the pane.
    CWnd* pShow = GetPane(row, m_nCols);
    if (pShow && pShow->GetWidget()) pShow->GetWidget()->show();
    // Goes from the last column down, so each pane moves to an id that is already free.
    for (int col = m_nCols - 2; col >= nShowCol; --col)
      if (CWnd* pPane = GetPane(row, col)) SetPaneID(pPane, IdFromRowCol(row, col + 1));
    if (pShow) SetPaneID(pShow, IdFromRowCol(row, nShowCol));
  }
  RecalcLayout();
}

// The same steps as HideColumn, for rows. Hiding row 1 of two parks its pane at row 2 and shifts
// nothing.
void ST_SplitterWnd::HideRow(int nRowHide) {
  if (m_nHiddenRow != -1 || nRowHide < 0 || nRowHide >= m_nRows || m_nRows < 2) return;
  SaveSizes();
  m_nHiddenRow = nRowHide;
  int nActiveRow = 0;
  int nActiveCol = 0;
  if (GetActivePane(&nActiveRow, &nActiveCol) && nActiveRow == nRowHide)
    SetActivePane(nRowHide + 1 < m_nRows ? nRowHide + 1 : 0, nActiveCol);
  for (int col = 0; col < m_nCols; ++col) {
    CWnd* pHidden = GetPane(nRowHide, col);
    if (pHidden) {
      pHidden->ShowWindow(SW_HIDE);
      SetPaneID(pHidden, IdFromRowCol(m_nRows, col));
    }
    for (int row = nRowHide + 1; row < m_nRows; ++row)
      if (CWnd* pPane = GetPane(row, col)) SetPaneID(pPane, IdFromRowCol(row - 1, col));
  }
  --m_nRows;
  m_pRowInfo[static_cast<size_t>(m_nRows)].nCurSize = m_pRowInfo[static_cast<size_t>(nRowHide)].nCurSize;
  RecalcLayout();
}

// Undoes HideRow. For a hidden row 0 of two, the pane at row 0 moves back to row 1 before the
// parked one takes row 0.
void ST_SplitterWnd::ShowRow() {
  if (m_nHiddenRow == -1) return;
  ++m_nRows;
  const int nShowRow = m_nHiddenRow;
  m_nHiddenRow = -1;
  for (int col = 0; col < m_nCols; ++col) {
    CWnd* pShow = GetPane(m_nRows, col);
    if (pShow && pShow->GetWidget()) pShow->GetWidget()->show();
    for (int row = m_nRows - 2; row >= nShowRow; --row)
      if (CWnd* pPane = GetPane(row, col)) SetPaneID(pPane, IdFromRowCol(row + 1, col));
    if (pShow) SetPaneID(pShow, IdFromRowCol(nShowRow, col));
  }
  RecalcLayout();
}
