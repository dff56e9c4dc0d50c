// CXTPTaskDialog: the kit's task dialog: a main instruction in large type beside the main icon,
// the content text under it, an optional verification check box and the common buttons (OK when
// none are chosen). DoModal answers the button's id (IDOK, IDYES ...; IDCANCEL for Esc and the
// close button); IsVerificationChecked says whether the check box was ticked when it ended.
// User-interface thread only.
#pragma once
#include <string>

#include "platform/ui/widgets/Dialog.h"

// Main icons and common buttons, as the kit numbers them.
enum XTPTaskDialogIcon { TD_NO_ICON = 0, TD_WARNING_ICON, TD_ERROR_ICON, TD_INFORMATION_ICON };
constexpr UINT TDCBF_OK_BUTTON = 0x1;
constexpr UINT TDCBF_YES_BUTTON = 0x2;
constexpr UINT TDCBF_NO_BUTTON = 0x4;
constexpr UINT TDCBF_CANCEL_BUTTON = 0x8;

class CXTPTaskDialog : public CDialog {
 public:
  explicit CXTPTaskDialog(CWnd* pParentWnd = nullptr);

  void SetWindowTitle(const std::wstring& text) { m_strTitle = text; }
  void SetMainInstruction(const std::wstring& text) { m_strMainInstruction = text; }
  void SetContent(const std::wstring& text) { m_strContent = text; }
  void SetMainIcon(XTPTaskDialogIcon icon) { m_icon = icon; }
  // An empty text shows no check box.
  void SetVerificationText(const std::wstring& text) { m_strVerification = text; }
  void SetVerifyCheckState(bool bChecked) { m_bVerification = bChecked; }
  void SetCommonButtons(UINT dwButtons) { m_dwButtons = dwButtons; }
  bool IsVerificationChecked() const { return m_bVerification; }

  BOOL OnInitDialog() override;

 private:
  std::wstring m_strTitle, m_strMainInstruction, m_strContent, m_strVerification;
  XTPTaskDialogIcon m_icon = TD_NO_ICON;
  UINT m_dwButtons = TDCBF_OK_BUTTON;
  bool m_bVerification = false;
};
