// CPanePropertyGrid: the window of the Information pane: a toolbar (identifier 59392) with the
// Categorized (32833) and Alphabetic (32834) orders as 16 by 16 images (bitmap 177), checked as
// the grid shows them, and the patient-information property grid (identifier 1000) over the
// client area below it. UI thread only.
#pragma once
#include <QAction>
#include <QPointer>
#include <QToolBar>

#include "platform/uikit/PropertyGrid.h"

namespace pellar {

class CPanePropertyGrid : public CWnd {
 public:
  enum : UINT {
    IDC_PROPERTY_GRID = 1000,
    IDW_TOOLBAR = 59392,
    IDR_PANE_TOOLBAR = 177,
    ID_CATEGORIZED = 32833,
    ID_ALPHABETIC = 32834
  };

  int OnCreate() override;
  void OnSize(UINT nType, int cx, int cy) override;
  CXTPPropertyGrid& GetGrid() { return m_wndPropertyGrid; }
  void OnCategorized();
  void OnAlphabetic();
  // The toolbar's action of a command (for the check marks); null when none.
  QAction* GetAction(UINT nID) const;

 private:
  void UpdateChecks();

  CXTPPropertyGrid m_wndPropertyGrid;
  QPointer<QToolBar> m_pToolBar;
};

}  // namespace pellar
