// CDialog: a modal dialog over QDialog. DoModal makes the dialog (a QDialog whose children the
// subclass builds in OnInitDialog, keeping the control ids of its template), runs it modally and
// returns the EndDialog code: IDOK from OnOK, IDCANCEL from OnCancel (Esc, the close button), -1 when
// the dialog cannot be made. OnOK ends the dialog only when UpdateData(TRUE) succeeds.
#pragma once
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/widgets/Wnd.h"

using INT_PTR = std::intptr_t;

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT nIDTemplate = 0, CWnd* pParentWnd = nullptr);

  virtual INT_PTR DoModal();
  void EndDialog(int nResult);
  UINT GetTemplateId() const { return m_nIDTemplate; }

  // The default loads the controls (UpdateData(FALSE)) and answers TRUE.
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  // Data exchange between members and controls; TRUE when it succeeded. The default does nothing.
  virtual BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
  void OnClose() override;

 protected:
  QWidget* CreateWidget(QWidget* pParent) override;

 private:
  UINT m_nIDTemplate;
  CWnd* m_pParentWnd;
  int m_nModalResult = -1;
  bool m_bEnded = false;
};
