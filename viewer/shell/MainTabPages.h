// The pages of the layout tab view are made by class name ("CXYZView", "CSellanFrame", "CTMJFrame",
// "CAirwayFrame") through a view factory. What the tab view asks of the SLNR and airway pages is
// an interface each; a page without it counts as absent for those calls. Until the layout frames
// are built, the default factory makes stand-ins: a plain page, an SLNR page with every area shown
// and an airway page that keeps its pane layout.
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

class CStandInSellanFrame : public CStandInView, public ISellanFramePage {
 public:
  CStandInSellanFrame() : CStandInView("CSellanFrame") {}
  BOOL IsViewHidden(int) const override { return FALSE; }
};

class CStandInAirwayFrame : public CStandInView, public IAirwayFramePage {
 public:
  CStandInAirwayFrame() : CStandInView("CAirwayFrame") {}
  int GetPaneLayout() const override { return m_nPaneLayout; }
  void SetPaneLayout(int nLayout) override { m_nPaneLayout = nLayout; }
  QImage GetAirwayViewHBITMAP() const override;

 private:
  int m_nPaneLayout = 1;
};

// The class list's view class of the name when there is one, else the stand-in of the name.
class CMainTabPageFactory : public IViewFactory {
 public:
  CWnd* CreateView(const std::string& className) override;
};
