#include "platform/ui/widgets/Dialog.h"

#include <QDialog>

#include "platform/ui/widgets/WndWidget.h"

namespace {

class CDialogWidget : public plat::ui::CWndWidget<QDialog> {
 public:
  CDialogWidget(CDialog* pDialog, QWidget* pParent) : CWndWidget(pDialog, pParent), m_pDialog(pDialog) {}
  void accept() override { m_pDialog->OnOK(); }
  void reject() override { m_pDialog->OnCancel(); }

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
  OnInitDialog();
  // OnInitDialog may end the dialog before it shows.
  if (!m_bEnded && GetWidget()) pDialog->exec();
  const int result = m_nModalResult;
  DestroyWindow();
  return result;
}

void CDialog::EndDialog(int nResult) {
  m_nModalResult = nResult;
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
