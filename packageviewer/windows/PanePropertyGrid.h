// CPanePropertyGrid: the window of the Information pane, holding the patient-information property
// grid (identifier 1000) over its whole client area. UI thread only.
#pragma once
#include "platform/uikit/PropertyGrid.h"

namespace pellar {

class CPanePropertyGrid : public CWnd {
 public:
  enum : UINT { IDC_PROPERTY_GRID = 1000 };

  int OnCreate() override;
  void OnSize(UINT nType, int cx, int cy) override;
  CXTPPropertyGrid& GetGrid() { return m_wndPropertyGrid; }

 private:
  CXTPPropertyGrid m_wndPropertyGrid;
};

}  // namespace pellar
