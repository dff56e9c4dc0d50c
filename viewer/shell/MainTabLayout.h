// The layout switch of the layout tab view as others reach it without linking widgets: the
// document finds the tab view among its views and casts it to this interface. Layout numbers are
// those of CMainTabView (0 XYZ, 1 SLNR, 2 Dual-SLNR, 3 Airway). User-interface thread only.
#pragma once

class IMainTabLayout {
 public:
  virtual ~IMainTabLayout() = default;
  virtual void ShowLayout(int nLayout) = 0;
};
