// CPasswordDialog: the start-up caution (dialog 445). It shows the caution picture and text and,
// when an expected password is set, asks for it: OK closes the dialog only when the typed text
// equals the expected one exactly (letter case counts; compared in constant time); otherwise the
// error line shows and the text is selected for a new try. Any change of the text hides the error
// line. Without an expected password the password row is hidden and the dialog is shorter by the
// manual line and twice the edit's height. Esc and the close button answer Cancel. Neither the
// typed nor the expected text is logged. UI thread only.
#pragma once
#include <QImage>
#include <string>

#include "platform/ui/widgets/Dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

class CPasswordDialog : public CDialog {
 public:
  enum : UINT {
    IDD = 445,
    IDB_CAUTION = 449,
    IDC_PASSWORD = 1120,
    IDC_ERROR_TEXT = 1121,
    IDC_PROMPT = 1123,
    IDC_CAUTION_TEXT = 1124,
    IDC_MANUAL_LINE = 1128,
    IDC_MANUAL_LINK = 1129,
    IDC_MANUAL_ICON = 1130,
  };

  explicit CPasswordDialog(std::wstring strExpectedPassword = {});

  BOOL OnInitDialog() override;
  void OnOK() override;

  // Bitmap 449: the caution picture, 458 x 222 pixels, 24 bits per pixel.
  static QImage CautionPicture();
  // Whether the two texts are equal, in a time that depends on their lengths only.
  static bool SamePassword(const std::wstring& strTyped, const std::wstring& strExpected);

 private:
  void OnPasswordChanged();

  QLabel* m_pCautionText = nullptr;
  QLabel* m_pErrorText = nullptr;
  QLineEdit* m_pPassword = nullptr;
  QLabel* m_pPrompt = nullptr;
  QLabel* m_pManualLine = nullptr;
  QLabel* m_pManualIcon = nullptr;
  QLabel* m_pManualLink = nullptr;
  std::wstring m_strExpectedPassword;
};
