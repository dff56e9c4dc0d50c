// CPasswordDialog: the access password of a packaged export (dialog 185). OK closes it only when
// the typed text equals the expected password exactly (letter case and blanks count; compared in
// constant time); a wrong entry shows the red hint, selects the text and lets the user try again.
// Any change of the text hides the hint. Cancel and Esc end it with Cancel. Neither text is
// logged. UI thread only.
#pragma once
#include <string>

#include "platform/ui/widgets/Dialog.h"

class QLabel;
class QLineEdit;

namespace pellar {

class CPasswordDialog : public CDialog {
 public:
  enum : UINT { IDD = 185, IDC_PASSWORD = 1016, IDC_HINT = 1034 };

  explicit CPasswordDialog(CWnd* pParent = nullptr);

  void SetExpectedPassword(const std::wstring& strPassword) { m_strExpectedPassword = strPassword; }
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  void OnPasswordChanged();

  std::wstring m_strExpectedPassword;
  QLineEdit* m_pPassword = nullptr;
  QLabel* m_pHint = nullptr;
};

}  // namespace pellar
