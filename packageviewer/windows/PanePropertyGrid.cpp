#include "packageviewer/windows/PanePropertyGrid.h"

namespace pellar {

int CPanePropertyGrid::OnCreate() {
  if (CWnd::OnCreate() == -1) return -1;
  if (!m_wndPropertyGrid.Create(this, RECT{0, 0, 0, 0}, IDC_PROPERTY_GRID)) return -1;
  return 0;
}

void CPanePropertyGrid::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  if (!m_wndPropertyGrid.GetWidget()) return;
  m_wndPropertyGrid.MoveWindow(RECT{0, 0, cx, cy});
  m_wndPropertyGrid.Invalidate(FALSE);
}

}  // namespace pellar
