/*
 * Makes a pane's view from its run-time class name, logging names that yield none, and converts
 * dialog units to pixels.
 */
#include "viewer/shell/ShellServices.h"

#include <QFont>
#include <QFontMetrics>
#include <QWidget>

#include "foundation/LogSetup.h"
#include "foundation/SmartLog.h"
#include "platform/text/Text.h"

CWnd* CViewClassFactory::CreateView(const std::string& className) {
  if (const CRuntimeClass* rc = CRuntimeClass::FromName(className);
      rc && rc->m_pfnCreateObject && rc->IsDerivedFrom(RUNTIME_CLASS(CView))) {
    CObject* obj = rc->CreateObject();
    // An object that is no CWnd is deleted, and the call ends in the log and null.
    if (auto* wnd = dynamic_cast<CWnd*>(obj)) return wnd;
    delete obj;
  }
  CSmartLog_ log(kOrvellaLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.LogFormatLineErrorW(L"Error: \"%ls\" is not a view class of the class list; no view is made.",
                          plat::FromUtf8(className).c_str());
  return nullptr;
}

int DialogUnitsToPixelsY(CWnd* pWnd, int units) {
  const QFont font = pWnd && pWnd->GetWidget() ? pWnd->GetWidget()->font() : QFont();
  const long long h = QFontMetrics(font).height();
  const long long n = static_cast<long long>(units) * h;
  // The 4 rounds halves away from zero: 41 units at height 15 give 615, then 619 / 8 = 77.
  return static_cast<int>((n >= 0 ? n + 4 : n - 4) / 8);
}
