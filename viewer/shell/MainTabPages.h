// The pages of the layout tab view are made by class name ("CXYZView", "CSellanFrame", "CTMJFrame",
// "CAirwayFrame") through a view factory; by default the class list's view classes of those names
// (CViewClassFactory). What the tab view asks of the SLNR and airway pages is an interface each; a
// page without it counts as absent for those calls.
#pragma once
#include <QImage>

#include "viewer/shell/ShellServices.h"

class ISellanFramePage {
 public:
  virtual ~ISellanFramePage() = default;
  // Whether an area of the layout (0 axial, 2 panorama, 3 cross sections) is hidden.
  virtual BOOL IsViewHidden(int nView) const = 0;
};

class IAirwayFramePage {
 public:
  virtual ~IAirwayFramePage() = default;
  // 1 the drawing layout, 2 the results layout.
  virtual int GetPaneLayout() const = 0;
  virtual void SetPaneLayout(int nLayout) = 0;
  // A picture of the airway window's views.
  virtual QImage GetAirwayViewHBITMAP() const = 0;
};
