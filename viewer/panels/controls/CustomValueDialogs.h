// The "Custom..." dialogs: CCustomDoubleDialog asks for one number (thickness, interval, number of
// visible cross sections), CCustomPointDialog for a width and a height. Each carries a copy of its
// custom menu; "..." opens the menu's edit dialog, and an accepted edit becomes the copy, is saved to
// the per-user file (when the menu has a resource name), refills the gallery and puts the edit
// dialog's result into the field(s). The caller sets the members, runs DoModal and reads m_dValue /
// m_ptValue and the menu copy back after OK and after Cancel alike.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/widgets/Button.h"
#include "platform/ui/widgets/Dialog.h"
#include "viewer/panels/controls/CMEditDialogs.h"

constexpr UINT IDC_CM_EDIT_MENU = 3;

class CCustomDoubleDialog : public CDialog {
 public:
  enum { IDD = 425 };
  explicit CCustomDoubleDialog(CWnd* pParent);

  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  CNumEdit m_edit;
  double m_dValue = 0;
  int m_nDecimalPlaces = 3;
  double m_dMin = 0;
  CCustomMenuDouble m_menu;
  std::wstring m_strTitle;
  std::wstring m_strEditTitle;
  std::wstring m_strLabel;
  std::wstring m_strUnit = L"mm";
  int m_nOddEven = ODD_EVEN_NONE;
  CButton m_editMenu;
  CButton m_ok;
  CButton m_cancel;
  CStatic m_label;
  CStatic m_unit;

 private:
  void OnEditMenu();
};

class CCustomPointDialog : public CDialog {
 public:
  enum { IDD = 547 };
  explicit CCustomPointDialog(CWnd* pParent);

  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  CNumEdit m_width;
  CNumEdit m_height;
  TPOINT<double> m_ptValue;
  CCustomMenuPointF m_menu;
  CButton m_editMenu;
  CButton m_ok;
  CButton m_cancel;

 private:
  void OnEditMenu();
  std::vector<std::unique_ptr<CStatic>> m_labels;
};
