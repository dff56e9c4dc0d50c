#include "viewer/shell/ShellServices.h"

#include <QFont>
#include <QFontMetrics>
#include <QWidget>

#include "platform/ui/gdi/DC.h"

int CStandInView::OnCreate() {
  QFont font(plat::ui::SubstituteFace(L"MS Shell Dlg"));
  font.setPointSize(10);
  GetWidget()->setFont(font);
  GetWidget()->setObjectName(QString::fromStdString(m_className));
  return CView::OnCreate();
}

CWnd* CStandInViewFactory::CreateView(const std::string& className) {
  if (const CRuntimeClass* rc = CRuntimeClass::FromName(className);
      rc && rc->m_pfnCreateObject && rc->IsDerivedFrom(RUNTIME_CLASS(CView))) {
    CObject* obj = rc->CreateObject();
    if (auto* wnd = dynamic_cast<CWnd*>(obj)) return wnd;
    delete obj;
    return nullptr;
  }
  return new CStandInView(className);
}

int DialogUnitsToPixelsY(CWnd* pWnd, int units) {
  const QFont font = pWnd && pWnd->GetWidget() ? pWnd->GetWidget()->font() : QFont();
  const long long h = QFontMetrics(font).height();
  const long long n = static_cast<long long>(units) * h;
  return static_cast<int>((n >= 0 ? n + 4 : n - 4) / 8);
}
