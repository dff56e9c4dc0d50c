// The edit dialogs of the custom value menus: CCMDoubleEditDialog for the number menus and
// CCMPointEditDialog for the size menu. Each lists the entries' labels in an edit list box (New,
// Delete, Move Up, Move Down, in-place renaming) above the selected entry's value. Each list item's
// value is the index of its entry in the dialog's working menu; deleting an item leaves the entry
// unreferenced and moving items changes only the list, so OK makes the menu from the list's order.
// New entries take the value in the fields. The number dialog keeps labels unique ("label(n)",
// message 475) and can ask for odd or even numbers only (messages 623, 624; the field's last edit
// is undone and OK keeps the dialog open). A field's value reaches the selected entry when the field
// loses the focus before OK; the focus it loses as the dialog closes changes no entry. The caller
// assigns its menu to m_menu before DoModal and takes it back with the result value(s) after OK.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/widgets/Button.h"
#include "platform/ui/widgets/Dialog.h"
#include "viewer/panels/controls/CustomMenu.h"
#include "viewer/panels/controls/NumEdit.h"
#include "viewer/panels/controls/QVXKEditListBox.h"

constexpr UINT IDC_CM_LIST = 1131;
constexpr UINT IDC_CM_VALUE = 1397;
constexpr UINT IDC_CM_LABEL = 1396;
constexpr UINT IDC_CM_UNIT = 1237;
constexpr UINT IDC_CM_WIDTH = 1391;
constexpr UINT IDC_CM_HEIGHT = 1392;

// Odd/even rules of the number dialogs.
constexpr int ODD_EVEN_NONE = 0;
constexpr int ODD_NUMBERS_ONLY = 1;
constexpr int EVEN_NUMBERS_ONLY = 2;

// TRUE when the value keeps the rule; otherwise the field's last edit is undone and the rule's
// message shown.
BOOL CheckOddEvenRule(CNumEdit& edit, int nRule);

class CCMDoubleEditDialog : public CDialog {
 public:
  enum { IDD = 545 };
  CCMDoubleEditDialog(const std::wstring& strTitle, const std::wstring& strLabel, const std::wstring& strUnit,
                      int nDecimalPlaces, double dMin, CWnd* pParent, int nOddEven = ODD_EVEN_NONE);

  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  CCustomMenuDouble m_menu;
  CNumEdit m_edit;
  CStatic m_label;
  CStatic m_unit;
  CQVXKEditListBox m_list;
  CButton m_ok;
  CButton m_cancel;
  std::wstring m_strTitle;
  std::wstring m_strLabel;
  std::wstring m_strUnit;
  int m_nDecimalPlaces;
  double m_dMin;
  int m_nOddEven;
  double m_dResult = 0;

 private:
  bool m_bAccepted = false;  // OK has built the menu: the items' indexes no longer name its entries
  void ShowSelected();
  void FocusField();
  // The item's text made unique among the other items (message 475 when it changed).
  std::wstring UniqueLabel(int nItem);
};

class CCMPointEditDialog : public CDialog {
 public:
  enum { IDD = 546 };
  explicit CCMPointEditDialog(CWnd* pParent);

  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  CCustomMenuPointF m_menu;
  CNumEdit m_width;
  CNumEdit m_height;
  CQVXKEditListBox m_list;
  CButton m_ok;
  CButton m_cancel;
  double m_dResultWidth = 0;
  double m_dResultHeight = 0;

 private:
  bool m_bAccepted = false;  // as in the number dialog
  std::vector<std::unique_ptr<CStatic>> m_labels;
  void ShowSelected();
};
