/*
 * Runs Windows-style dialogs on top of QDialog. Button commands arrive in WindowProc, and Qt's own
 * accept and reject in CDialogWidget; both lead to OnOK or OnCancel, and from there by default to
 * EndDialog. EndDialog stores the result and calls done, which lets the exec call in DoModal
 * return. For a modal run, a filter on the application offers key presses to PreTranslateMessage
 * first.
 */
#include "platform/ui/widgets/Dialog.h"

#include <QApplication>
#include <QDialog>

#include "platform/ui/widgets/WndWidget.h"

namespace {

constexpr WORD BN_CLICKED_CODE = 0;  // BN_CLICKED

// Hands the key presses of the dialog and its controls to PreTranslateMessage.
class CKeyFilter : public QObject {
 public:
  CKeyFilter(CDialog* pDialog, QWidget* pDialogWidget) : m_pDialog(pDialog), m_pDialogWidget(pDialogWidget) {}
  bool eventFilter(QObject* pObject, QEvent* pEvent) override {
    // An application-wide filter sees events for objects that are no widgets, such as windows, so
    // the type must be checked before the cast below.
    if (pEvent->type() != QEvent::KeyPress || !pObject->isWidgetType()) return false;
    auto* pWidget = static_cast<QWidget*>(pObject);
    // isAncestorOf stays within one window, so keys for another dialog opened above this one are
    // not taken.
    if (pWidget != m_pDialogWidget && !m_pDialogWidget->isAncestorOf(pWidget)) return false;
    auto* pKey = static_cast<QKeyEvent*>(pEvent);
    MSG msg;
    for (QWidget* p = pWidget; p; p = p->parentWidget())
      if (CWnd* pWnd = CWnd::FromWidget(p)) {
        msg.hwnd = pWnd->GetSafeHwnd();
        break;
      }
    msg.message = WM_KEYDOWN;
    msg.wParam = plat::ui::VirtualKeyOf(pKey->key());
    // Other modifiers are masked out, such as the keypad one, so handlers can compare for an exact
    // combination.
    msg.nQtModifiers = static_cast<int>(pKey->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    return m_pDialog->PreTranslateMessage(&msg) != FALSE;
  }

 private:
  CDialog* m_pDialog;
  QWidget* m_pDialogWidget;
};

class CDialogWidget : public plat::ui::CWndWidget<QDialog> {
 public:
  CDialogWidget(CDialog* pDialog, QWidget* pParent) : CWndWidget(pDialog, pParent), m_pDialog(pDialog) {}
  // EndDialog must go on using done: calling accept or reject there would come back through these
  // overrides.
  void accept() override { m_pDialog->OnOK(); }
  void reject() override { m_pDialog->OnCancel(); }
  bool event(QEvent* e) override {
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate) {
      // The pointer and the flag are copied first, so nothing after the base call reads this
      // widget's members or the event.
      CDialog* pDialog = m_pDialog;
      const BOOL bActive = e->type() == QEvent::WindowActivate ? TRUE : FALSE;
      const bool bResult = CWndWidget::event(e);
      pDialog->OnNcActivate(bActive);
      return bResult;
    }
    return CWndWidget::event(e);
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override { QDialog::keyPressEvent(e); }  // Esc and Enter as Qt does

 private:
  CDialog* m_pDialog;
};

}  // namespace

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

QWidget* CDialog::CreateWidget(QWidget* pParent) { return new CDialogWidget(this, pParent); }

INT_PTR CDialog::DoModal() {
  m_nModalResult = -1;
  m_bEnded = false;
  if (!Create(m_pParentWnd, RECT{0, 0, 200, 100}, 0, false)) return -1;
  auto* pDialog = static_cast<QDialog*>(GetWidget());
  pDialog->setModal(true);
  m_nModalResult = IDCANCEL;  // a dialog that goes without EndDialog answers Cancel
  // The result is set before this call so that an EndDialog made inside it is not overwritten.
  OnInitDialog();
  // OnInitDialog may end the dialog before it shows.
  if (!m_bEnded && GetWidget()) {
    CKeyFilter filter(this, pDialog);
    // Key presses go to the focused control, not to the dialog, so the filter sits on the
    // application. It lives on this stack frame and is removed as soon as exec returns.
    qApp->installEventFilter(&filter);
    pDialog->exec();
    qApp->removeEventFilter(&filter);
  }
  // Copied before the teardown, so handlers that run during DestroyWindow cannot alter the answer.
  const int result = m_nModalResult;
  DestroyWindow();
  return result;
}

BOOL CDialog::CreateModeless() {
  if (!Create(m_pParentWnd, RECT{0, 0, 200, 100}, 0, false)) return FALSE;
  auto* pDialog = static_cast<QDialog*>(GetWidget());
  pDialog->setModal(false);
  OnInitDialog();
  // OnInitDialog may have destroyed the window, so the widget is asked for again.
  if (GetWidget()) pDialog->show();
  return GetWidget() ? TRUE : FALSE;
}

void CDialog::EndDialog(int nResult) {
  m_nModalResult = nResult;
  // Calling done before exec would not keep exec from running, so DoModal looks at this flag after
  // OnInitDialog.
  m_bEnded = true;
  if (auto* pDialog = static_cast<QDialog*>(GetWidget())) pDialog->done(nResult);
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (UpdateData(TRUE)) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::UpdateData(BOOL) { return TRUE; }

void CDialog::OnClose() { OnCancel(); }

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    // A subclass that answers TRUE here also keeps IDOK and IDCANCEL from their default handling.
    if (OnCommand(wParam, lParam)) return 0;
    // The code matters as well as the id: CBN_SELCHANGE from a control with id 2 arrives as
    // 0x00010002, whose high word is 1, so it is not taken for a click.
    if (HIWORD(wParam) == BN_CLICKED_CODE) {
      if (LOWORD(wParam) == IDOK) {
        OnOK();
        return 0;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        OnCancel();
        return 0;
      }
    }
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CDialog::OnCommand(WPARAM, LPARAM) { return FALSE; }

BOOL CDialog::PreTranslateMessage(MSG*) { return FALSE; }
