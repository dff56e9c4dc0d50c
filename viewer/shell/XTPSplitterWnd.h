// CXTPSplitterWnd: a static splitter, the kit's splitter as the layout frames need it. A grid of at
// most nMaxRows × nMaxCols panes whose windows are children of the splitter; the pane in row r,
// column c is the child with the pane id 59648 + 16·r + c (IdFromRowCol). The splitter keeps the
// pane ids of its children itself (a pane id changes when panes are hidden, swapped or shown
// again); a child it has not renumbered keeps its control id as its pane id.
// Layout (RecalcLayout): the first m_nRows rows and m_nCols columns are laid out with a gap of
// kSplitterGap pixels between neighbours; each row or column but the last takes its ideal size
// (clamped to what is left), the last takes the rest; one below its minimum size gets 0 pixels.
// The current sizes are kept for GetRowInfo and GetColumnInfo. The gaps can be dragged with the
// left button, which sets the ideal size of the row or column before the gap: with full dragging
// (the default) the panes follow the mouse; without it a tracker line follows the mouse over the
// panes and the panes are resized once, on release.
// Looks: without a theme the gaps take the window colour, with one (SetTheme; 0 is the kit's
// default) the face colour; with borders (the default) each pane is framed by a sunken 3D edge in
// the gap, without them the gap is plain.
// User-interface thread only.
#pragma once
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/widgets/View.h"

constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;

// What a view's creation is told: the document it shows (may be null).
struct CCreateContext {
  CDocument* m_pCurrentDoc = nullptr;
};

class CXTPSplitterWnd : public CWnd {
 public:
  static constexpr int kSplitterGap = 6;

  CXTPSplitterWnd();
  ~CXTPSplitterWnd() override;

  // Makes the splitter window as a child of the parent with the control id; FALSE when the window
  // cannot be made or the counts are not 1 or 2.
  BOOL CreateStatic(CWnd* pParentWnd, int nRows, int nCols, UINT nID);
  // Makes a view of the class (which must be creatable and a window) in the pane, owned by the
  // splitter; the size is the row's and column's ideal size. FALSE when it cannot be made.
  BOOL CreateView(int row, int col, const CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext);

  static UINT IdFromRowCol(int row, int col) { return AFX_IDW_PANE_FIRST + static_cast<UINT>(row * 16 + col); }
  CWnd* GetPane(int row, int col) const;  // the child with that pane id; null when none
  UINT GetPaneID(const CWnd* pWnd) const;
  void SetPaneID(CWnd* pWnd, UINT nID);
  // A child window with the pane id (GetPane by id); null when none.
  CWnd* FindPaneWindow(UINT nID) const;

  int GetRowCount() const { return m_nRows; }
  int GetColumnCount() const { return m_nCols; }
  void SetRowInfo(int row, int cyIdeal, int cyMin);
  void GetRowInfo(int row, int& cyCur, int& cyMin) const;
  void SetColumnInfo(int col, int cxIdeal, int cxMin);
  void GetColumnInfo(int col, int& cxCur, int& cxMin) const;

  // The active pane, as the owner set it (SetActivePane); null when none.
  CWnd* GetActivePane(int* pRow = nullptr, int* pCol = nullptr) const;
  void SetActivePane(int row, int col, CWnd* pWnd = nullptr);

  virtual void RecalcLayout();

  void SetTheme(int nTheme);
  int GetTheme() const { return m_nTheme; }
  void SetFullDrag(BOOL bFullDrag) { m_bFullDrag = bFullDrag; }
  BOOL IsFullDrag() const { return m_bFullDrag; }
  void ShowBorder(BOOL bShow);
  BOOL IsBorderShown() const { return m_bBorder; }
  // The layout frames' look: the kit's default theme, bars dragged as a tracker line, no borders;
  // redrawn at once.
  void SetFlatLook();
  // The tracker line of a drag without full dragging (client coordinates); empty when none shows.
  CRect GetTrackerRect() const;

  void OnSize(UINT nType, int cx, int cy) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;

 protected:
  struct CRowColInfo {
    int nMinSize = 0;
    int nIdealSize = 0;
    int nCurSize = 0;
  };
  // Children of the splitter, in creation order.
  std::vector<CWnd*> GetChildPanes() const;

  int m_nMaxRows = 0;
  int m_nMaxCols = 0;
  int m_nRows = 0;
  int m_nCols = 0;
  std::vector<CRowColInfo> m_pRowInfo;
  std::vector<CRowColInfo> m_pColInfo;

 private:
  // A gap under the point: the row or column before it, and whether it is a column gap.
  bool HitGap(CPoint point, int& nIndex, bool& bColumn) const;
  // Start of the tracked row or column, and the ideal size a gap at nPos gives it.
  int TrackStart() const;
  void MoveTracker(int nPos);
  static void LayoutRowCol(std::vector<CRowColInfo>& info, int nCount, int nSize);

  std::map<const CWnd*, UINT> m_paneIds;
  std::vector<std::unique_ptr<CWnd>> m_views;
  CWnd* m_pActivePane = nullptr;
  int m_nTrackIndex = -1;
  bool m_bTrackColumn = false;
  int m_nTrackOffset = 0;
  int m_nTheme = -1;  // none
  BOOL m_bFullDrag = TRUE;
  BOOL m_bBorder = TRUE;
  int m_nTrackerPos = -1;          // the tracker line's left (top) edge; -1 none
  QWidget* m_pTracker = nullptr;  // child of the splitter's widget, made on the first drag
};
