// ST_SplitterWnd: the two-pane splitter the layout frames build their pane trees from. A splitter
// is horizontal (one row, panes side by side) or vertical (one column, panes stacked). Each pane
// holds a nested splitter or one of a set of alternative views, one shown at a time; either pane
// can be hidden so that the other fills the splitter, one pane at a time.
// - Building: CreateStaticPanes on the top splitter, CreatePane for each pane that holds a nested
//   splitter (depth first), AddView for each further view, RestoreLayout on the top splitter.
// - Nested splitters are not owned: the window that built the tree deletes every splitter of it.
//   Views are owned by the splitter whose pane holds them and go with it.
// - Hiding column (row) c renumbers the panes: the hidden pane takes the pane id of the column past
//   the end and the panes right of it move one column left; showing reverses that.
// - Pane sets only grow. A pane must be visible before its view is switched.
// User-interface thread only.
#pragma once
#include <vector>

#include "viewer/shell/XTPSplitterWnd.h"

class ST_SplitterWnd : public CXTPSplitterWnd {
 public:
  explicit ST_SplitterWnd(int nLevel = 0);
  ~ST_SplitterWnd() override;

  // Makes the splitter (1 × 2 when horizontal, else 2 × 1) under the parent with the control id,
  // and the given views (null: none; a nested splitter goes there) in pane 0 and pane 1 at 100 ×
  // 100. Always true.
  bool CreateStaticPanes(CWnd* pParent, const CRuntimeClass* pView0, const CRuntimeClass* pView1,
                         CCreateContext* pContext, bool bHorizontal, UINT nID);
  // A nested splitter of the next level in the pane, remembered in m_pSubSplitter.
  ST_SplitterWnd* CreatePane(int nPane, const CRuntimeClass* pView0, const CRuntimeClass* pView1,
                             CCreateContext* pContext, bool bHorizontal);
  // A further view of the set, shown at once in its pane; its index, or -1 when it cannot be made
  // (the set and the pane stay as they were).
  int AddView(int nSet, const CRuntimeClass* pViewClass, CCreateContext* pContext);
  // The first view of set 0, then of set 1, of the class or a class derived from it; null when none.
  CWnd* FindView(const CRuntimeClass* pClass) const;
  // The frame's document for the views: a view made without one joins it and has its initial update
  // again; the first view of each set (which CreateStaticPanes and CreatePane made) has its first.
  // The frame that owns the splitter calls it once, from its own initial update.
  void JoinDocument(CDocument* pDoc);
  // Shows view nView of the set in its pane; -1 the view after the current one (wrapping to 0).
  // An index outside the set does nothing.
  void SwitchView(int nSet, int nView);
  // Hides the pane when none is hidden, shows it when it is the hidden one, otherwise nothing.
  // Returns the index of the hidden pane afterwards (-1 when none).
  int TogglePane(int nPane);
  bool IsPaneHidden(int nPane) const;
  int GetCurrentViewIndex(int nSet) const;
  // Gives both panes of this splitter and of every nested one the ideal size; nothing when nSize
  // is 1 or less.
  void RestoreLayout(int nSize);
  // Records the current and minimum sizes of both panes (nested splitters first); a splitter with
  // a hidden pane keeps its records.
  void SaveSizes();

  virtual void HideColumn(int nColHide);
  virtual void ShowColumn();
  virtual void HideRow(int nRowHide);
  virtual void ShowRow();

  ST_SplitterWnd* m_pSubSplitter[2] = {nullptr, nullptr};
  int m_nHiddenCol = -1;
  int m_nHiddenRow = -1;
  int m_nPaneSize[2] = {100, 100};
  int m_nPaneMinSize[2] = {10, 10};
  bool m_bHorizontal = true;
  int m_nLevel = 0;
  std::vector<CWnd*> m_views[2];
  int m_nCurrentView[2] = {0, 0};

 private:
  // The pane position of a set: (0, set) when horizontal, else (set, 0).
  void PanePosition(int nSet, int& row, int& col) const;
  void Redraw();
};
