// CComboBox: a drop-down list (CBS_DROPDOWNLIST) or an editable combo box (CBS_DROPDOWN) over
// QComboBox, with item data per entry. A choice of the user sends CBN_SELCHANGE to the owner.
// Text the user types into the edit part ends the selection (GetCurSel answers CB_ERR until an
// entry is chosen or set again) and never becomes an entry; text set by the program keeps it.
#pragma once
#include "platform/ui/widgets/Control.h"

class QComboBox;

constexpr DWORD CBS_DROPDOWN = 0x2;
constexpr DWORD CBS_DROPDOWNLIST = 0x3;
constexpr int CB_ERR = -1;
constexpr UINT CBN_SELCHANGE = 1;

class CComboBox : public CWnd {
 public:
  CComboBox() = default;
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

  int AddString(const std::wstring& text);  // index of the new entry
  int InsertString(int nIndex, const std::wstring& text);
  int DeleteString(int nIndex);  // entries left; CB_ERR for a bad index
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;  // CB_ERR when none
  int SetCurSel(int nSelect);  // CB_ERR for a bad index (the selection is then removed)
  void GetLBText(int nIndex, std::wstring& text) const;
  LPARAM GetItemData(int nIndex) const;
  int SetItemData(int nIndex, LPARAM data);
  int FindStringExact(int nStartAfter, const std::wstring& text) const;
  void SetWindowText(const std::wstring& text) override;
  std::wstring GetWindowText() const override;
  QComboBox* GetComboBox() const;

 protected:
  QWidget* CreateWidget(QWidget* pParent) override;

 private:
  DWORD m_dwStyle = CBS_DROPDOWNLIST;
  bool m_bTextTyped = false;  // the user typed since the last choice
};
