/*
 * Lets the user edit a menu of labelled values, single numbers or width and height pairs, through
 * a list and value fields. OnInitDialog builds the controls and fills the list from m_menu; from
 * then on OnCommand receives the list and field notifications and keeps the entries up to date.
 * While the dialog is open, entries are appended but not removed or reordered, so the index stored
 * in each list item stays valid. OnOK ends that state by rebuilding m_menu in list order, and
 * m_bAccepted then blocks late focus events from writing through old indexes.
 */
#include "viewer/panels/controls/CMEditDialogs.h"

#include <QBoxLayout>
#include <QDialog>
#include <QGridLayout>

#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/ui/core/StringTable.h"
#include "viewer/panels/controls/DialogRows.h"

namespace {

const plat::ui::NeutralTexts kTexts{
    {425, L"Menu Contents"},
    {475, L"This label is already registered.\nPlease set another value."},
    {623, L"Please enter odd numbers only."},
    {624, L"Please enter even numbers only."},
};

// LBS_SORT is left out: the rows must keep the user's order, because TakeListOrder makes the menu
// from it.
constexpr UINT kListStyle = LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS;

void MakeList(CWnd* pDialog, CQVXKEditListBox& list, QBoxLayout* pLayout) {
  list.Create(kListStyle, RECT{0, 0, 200, 180}, pDialog, IDC_CM_LIST);
  list.GetWidget()->setMinimumSize(200, 160);
  // Stretch 1 gives the list the spare height when the dialog grows.
  pLayout->addWidget(list.GetWidget(), 1);
  list.SetListEditStyle(425, LBS_XTP_DEFAULT);
  list.Initialize();
  ApplyEditListThemeIcons(list);
}

// The menu's labels as the list's items, each item's data its entry's index.
template <class Menu>
void FillList(CQVXKEditListBox& list, const Menu& menu) {
  for (int i = 0; i < menu.GetSize(); ++i) {
    // The position AddString returns is used for the data, not i, so the index is attached to the
    // row that was really made.
    const int nItem = list.AddString(menu.GetAt(i).strLabel.c_str());
    list.SetItemData(nItem, static_cast<std::uintptr_t>(i));
  }
}

// New stays enabled while the menu may grow.
void EnableNewButton(CQVXKEditListBox& list) {
  // The count comes from the list, not the menu, since deleted entries remain in the menu until OK
  // and must not use up the limit.
  list.GetToolbar().EnableButton(XTP_IDC_LBOX_NEW, list.GetCount() < GetMaxCustomMenuItems());
}

// The menu's entries put in the list's order (items moved, deleted or added while editing).
template <class Menu>
void TakeListOrder(const CQVXKEditListBox& list, Menu& menu) {
  std::vector<std::decay_t<decltype(menu.ElementAt(0))>> entries;
  // With entries A, B, C, deleting B and moving C to the top leaves rows holding 2 and 0, so the
  // new menu is C, A. The entries are collected apart first because the indexes refer to the old
  // menu until SetEntries replaces it.
  for (int i = 0; i < list.GetCount(); ++i) entries.push_back(menu.ElementAt(static_cast<int>(list.GetItemData(i))));
  menu.SetEntries(std::move(entries));
}

}  // namespace

BOOL CheckOddEvenRule(CNumEdit& edit, int nRule) {
  if (nRule != ODD_NUMBERS_ONLY && nRule != EVEN_NUMBERS_ONLY) return TRUE;
  // The fraction is cut off before the test, so 4.6 counts as 4 and breaks the odd-only rule.
  const int n = static_cast<int>(edit.GetValue());
  const bool odd = n % 2 == 1;
  if (nRule == ODD_NUMBERS_ONLY ? odd : !odd) return TRUE;
  edit.Undo();
  AfxMessageBox(nRule == ODD_NUMBERS_ONLY ? 623u : 624u, MB_OK);
  return FALSE;
}

CCMDoubleEditDialog::CCMDoubleEditDialog(const std::wstring& strTitle, const std::wstring& strLabel,
                                         const std::wstring& strUnit, int nDecimalPlaces, double dMin, CWnd* pParent,
                                         int nOddEven)
    : CDialog(IDD, pParent),
      m_strTitle(strTitle),
      m_strLabel(strLabel),
      m_strUnit(strUnit),
      m_nDecimalPlaces(nDecimalPlaces),
      m_dMin(dMin),
      m_nOddEven(nOddEven) {}

BOOL CCMDoubleEditDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // Cleared for each run, so that a dialog object shown a second time accepts field changes again.
  m_bAccepted = false;
  auto* pLayout = new QVBoxLayout(GetWidget());
  MakeList(this, m_list, pLayout);
  AddValueRow(this, m_label, m_edit, m_unit, 60, pLayout);
  AddButtonRow(this, m_ok, m_cancel, pLayout);

  SetWindowText(m_strTitle);
  m_label.SetWindowText(m_strLabel);
  m_unit.SetWindowText(m_strUnit);
  m_edit.SetMin(static_cast<float>(m_dMin));
  m_edit.SetDecimalPlaces(m_nDecimalPlaces);
  m_edit.SetValue(0);
  FillList(m_list, m_menu);
  EnableNewButton(m_list);
  // By the dialog convention TRUE lets the framework choose the first focus, while FALSE below
  // says that FocusField has already set it.
  if (m_list.GetCount() == 0) return TRUE;
  m_list.SetCurSel(0);
  ShowSelected();
  FocusField();
  return FALSE;
}

void CCMDoubleEditDialog::ShowSelected() {
  const int nSel = m_list.GetCurSel();
  if (nSel < 0) return;
  // The row number cannot be used as the entry index: after a move or a deletion the two differ,
  // and only the item data still names the entry.
  m_edit.SetValue(static_cast<float>(m_menu.GetAt(static_cast<int>(m_list.GetItemData(nSel))).value));
}

void CCMDoubleEditDialog::FocusField() {
  m_edit.SetFocus();
  // Selects the whole text, so typing replaces the old value.
  m_edit.SetSel(0, -1);
}

std::wstring CCMDoubleEditDialog::UniqueLabel(int nItem) {
  std::wstring typed;
  m_list.GetText(nItem, typed);
  std::wstring label = typed;
  int n = 0;
  for (int i = 0; i < m_list.GetCount(); ++i) {
    if (i == nItem) continue;
    std::wstring other;
    m_list.GetText(i, other);
    if (other == label) {
      // The suffix is put on the typed text, not on the last attempt. With "5mm" and "5mm(1)"
      // already in the list, a new "5mm" becomes "5mm(1)", collides again and ends as "5mm(2)". A
      // new candidate may equal a row passed earlier, hence the restart.
      label = typed + L"(" + std::to_wstring(++n) + L")";
      i = -1;  // compare again from the first item
    }
  }
  // The row is rewritten and the message shown just when the label had to change.
  if (n > 0) {
    m_list.SetItemText(nItem, label);
    AfxMessageBox(475u, MB_OK);
  }
  return label;
}

BOOL CCMDoubleEditDialog::OnCommand(WPARAM wParam, LPARAM) {
  const UINT nID = LOWORD(wParam);
  const UINT nCode = HIWORD(wParam);
  if (nID == IDC_CM_LIST) {
    switch (nCode) {
      case LBN_XTP_ONNEWITEM: {
        // The format is built in two steps: with 2 decimal places it becomes "%.2f", so the value
        // 1.5 with the unit "mm" proposes "1.50mm" as the new label.
        const std::string format = plat::FormatText("%%.%df", m_nDecimalPlaces);
        m_list.SetNewItemText(plat::FromUtf8(plat::FormatDouble(format.c_str(), m_edit.GetValue())) + m_strUnit);
        return TRUE;
      }
      case LBN_XTP_NEWITEM: {
        const int nItem = m_list.GetCurrentIndex();
        if (nItem < 0) return TRUE;
        const std::wstring label = UniqueLabel(nItem);
        // AddItem appends, so the new entry's index is the size minus 1. The indexes held by the
        // other rows are not disturbed.
        m_menu.AddItem(label, m_edit.GetValue());
        m_list.SetItemData(nItem, static_cast<std::uintptr_t>(m_menu.GetSize() - 1));
        EnableNewButton(m_list);
        return TRUE;
      }
      case LBN_XTP_LABELEDITEND: {
        const int nItem = m_list.GetCurrentIndex();
        if (nItem < 0) return TRUE;
        const std::wstring label = UniqueLabel(nItem);
        auto& entry = m_menu.ElementAt(static_cast<int>(m_list.GetItemData(nItem)));
        entry.strLabel = label;
        // The field may hold another entry's value after the rename, so it is loaded from the
        // renamed entry before it gets the focus.
        m_edit.SetValue(static_cast<float>(entry.value));
        FocusField();
        return TRUE;
      }
      case LBN_XTP_DELETEITEM:
        // The deleted row's entry stays in m_menu until OK, because removing it now would shift
        // the indexes the other rows hold.
        EnableNewButton(m_list);
        if (m_list.GetCount() > 0) ShowSelected();
        return TRUE;
      case LBN_SELCHANGE: ShowSelected(); return TRUE;
      default: return FALSE;
    }
  }
  if (nID == IDC_CM_VALUE && nCode == EN_KILLFOCUS) {
    if (m_bAccepted) return TRUE;
    // A refused edit is undone here, so the value stored below is read after the undo.
    CheckOddEvenRule(m_edit, m_nOddEven);
    // Focus gone to New, or to the editor of the item New made: the new entry takes the value.
    if (CWnd::GetFocus() == m_list.GetToolbar().GetButton(XTP_IDC_LBOX_NEW) || m_list.GetCurrentIndex() >= 0)
      return TRUE;
    if (const int nSel = m_list.GetCurSel(); nSel >= 0)
      m_menu.ElementAt(static_cast<int>(m_list.GetItemData(nSel))).value = m_edit.GetValue();
    return TRUE;
  }
  return FALSE;
}

void CCMDoubleEditDialog::OnOK() {
  if (!CheckOddEvenRule(m_edit, m_nOddEven)) return;
  // Set before the menu is rebuilt. After three entries shrink to two, a row may still hold index
  // 2, and a focus loss during closing would otherwise use it on the new menu.
  m_bAccepted = true;
  TakeListOrder(m_list, m_menu);
  m_dResult = m_edit.GetValue();
  EndDialog(IDOK);
}

CCMPointEditDialog::CCMPointEditDialog(CWnd* pParent) : CDialog(IDD, pParent) {}

BOOL CCMPointEditDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  m_bAccepted = false;
  auto* pLayout = new QVBoxLayout(GetWidget());
  MakeList(this, m_list, pLayout);
  auto* pGrid = new QGridLayout;
  int row = 0;
  for (auto [pEdit, nID, label] : {std::tuple{&m_width, IDC_CM_WIDTH, L"Width:"}, std::tuple{&m_height, IDC_CM_HEIGHT, L"Height:"}}) {
    auto* pLabel = new CStatic;
    pLabel->Create(label, SS_RIGHT, RECT{0, 0, 50, 20}, this);
    auto* pUnit = new CStatic;
    pUnit->Create(L"mm", SS_LEFT, RECT{0, 0, 30, 20}, this);
    pEdit->Create(ES_AUTOHSCROLL, RECT{0, 0, 80, 20}, this, nID);
    pGrid->addWidget(pLabel->GetWidget(), row, 0);
    pGrid->addWidget(pEdit->GetWidget(), row, 1);
    pGrid->addWidget(pUnit->GetWidget(), row, 2);
    // m_labels takes ownership of the two statics; the grid only arranges their widgets, so
    // without this the wrapper objects would leak.
    m_labels.emplace_back(pLabel);
    m_labels.emplace_back(pUnit);
    ++row;
  }
  pLayout->addLayout(pGrid);
  AddButtonRow(this, m_ok, m_cancel, pLayout);
  SetWindowText(L"Customize Dimensions Menu");
  for (CNumEdit* pEdit : {&m_width, &m_height}) {
    pEdit->SetMin(0);
    pEdit->SetDecimalPlaces(3);
    pEdit->SetValue(0);
  }
  FillList(m_list, m_menu);
  EnableNewButton(m_list);
  if (m_list.GetCount() == 0) return TRUE;
  m_list.SetCurSel(0);
  ShowSelected();
  m_width.SetFocus();
  m_width.SetSel(0, -1);
  return FALSE;
}

void CCMPointEditDialog::ShowSelected() {
  const int nSel = m_list.GetCurSel();
  if (nSel < 0) return;
  const auto& entry = m_menu.GetAt(static_cast<int>(m_list.GetItemData(nSel)));
  m_width.SetValue(static_cast<float>(entry.value.x));
  m_height.SetValue(static_cast<float>(entry.value.y));
}

BOOL CCMPointEditDialog::OnCommand(WPARAM wParam, LPARAM) {
  const UINT nID = LOWORD(wParam);
  const UINT nCode = HIWORD(wParam);
  if (nID == IDC_CM_LIST) {
    switch (nCode) {
      case LBN_XTP_ONNEWITEM:
        // The proposed label rounds to one decimal while the entry keeps the field values: 12.345
        // by 8 is labelled "12.3 x 8.0mm".
        m_list.SetNewItemText(plat::FromUtf8(plat::FormatText("%.1f x %.1fmm", static_cast<double>(m_width.GetValue()),
                                                             static_cast<double>(m_height.GetValue()))));
        return TRUE;
      case LBN_XTP_NEWITEM: {
        const int nItem = m_list.GetCurrentIndex();
        if (nItem < 0) return TRUE;
        std::wstring label;
        m_list.GetText(nItem, label);
        // Labels are taken as typed; unlike the number dialog, two sizes may carry the same one.
        m_menu.AddItem(label, TPOINT<double>{m_width.GetValue(), m_height.GetValue()});
        m_list.SetItemData(nItem, static_cast<std::uintptr_t>(m_menu.GetSize() - 1));
        EnableNewButton(m_list);
        return TRUE;
      }
      case LBN_XTP_LABELEDITEND: {
        const int nItem = m_list.GetCurrentIndex();
        if (nItem < 0) return TRUE;
        std::wstring label;
        m_list.GetText(nItem, label);
        m_menu.ElementAt(static_cast<int>(m_list.GetItemData(nItem))).strLabel = label;
        ShowSelected();
        m_width.SetFocus();
        m_width.SetSel(0, -1);
        return TRUE;
      }
      case LBN_XTP_DELETEITEM:
        EnableNewButton(m_list);
        if (m_list.GetCount() > 0) ShowSelected();
        return TRUE;
      case LBN_SELCHANGE: ShowSelected(); return TRUE;
      default: return FALSE;
    }
  }
  if ((nID == IDC_CM_WIDTH || nID == IDC_CM_HEIGHT) && nCode == EN_KILLFOCUS) {
    if (m_bAccepted) return TRUE;
    // While New has the focus or a label is being edited, the fields belong to the entry being
    // made, so the selected entry must not take their values.
    if (CWnd::GetFocus() == m_list.GetToolbar().GetButton(XTP_IDC_LBOX_NEW) || m_list.GetCurrentIndex() >= 0)
      return TRUE;
    if (const int nSel = m_list.GetCurSel(); nSel >= 0) {
      auto& entry = m_menu.ElementAt(static_cast<int>(m_list.GetItemData(nSel)));
      // Each field writes its own coordinate, so leaving the width field does not touch the stored
      // height.
      if (nID == IDC_CM_WIDTH)
        entry.value.x = m_width.GetValue();
      else
        entry.value.y = m_height.GetValue();
    }
    return TRUE;
  }
  return FALSE;
}

void CCMPointEditDialog::OnOK() {
  // The flag goes first for the same reason as in the number dialog: the row indexes are stale
  // once the menu is rebuilt.
  m_bAccepted = true;
  TakeListOrder(m_list, m_menu);
  m_dResultWidth = m_width.GetValue();
  m_dResultHeight = m_height.GetValue();
  EndDialog(IDOK);
}
