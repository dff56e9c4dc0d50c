#include "viewer/shell/MainTabPages.h"

#include <QWidget>

QImage CStandInAirwayFrame::GetAirwayViewHBITMAP() const {
  return GetWidget() ? GetWidget()->grab().toImage() : QImage();
}

CWnd* CMainTabPageFactory::CreateView(const std::string& className) {
  const CRuntimeClass* rc = CRuntimeClass::FromName(className);
  if (!(rc && rc->m_pfnCreateObject)) {
    if (className == "CSellanFrame") return new CStandInSellanFrame;
    if (className == "CAirwayFrame") return new CStandInAirwayFrame;
  }
  return CStandInViewFactory().CreateView(className);
}
