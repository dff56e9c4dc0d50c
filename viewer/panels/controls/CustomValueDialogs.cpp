/*
 * Runs two modal prompts, one for a number and one for a width and height, each working on its own
 * copy of a custom menu. OnInitDialog builds the controls and then loads them from members the
 * caller has set beforehand; OnOK copies the fields back and ends the dialog. A click on "..."
 * passes through OnCommand to OnEditMenu, which lets a nested dialog edit a second copy of the
 * menu and takes that copy over on OK.
 */
#include "viewer/panels/controls/CustomValueDialogs.h"

#include <QBoxLayout>
#include <QGridLayout>

#include "platform/ui/core/StringTable.h"
#include "viewer/panels/controls/DialogRows.h"

namespace {

// A template because the two menus hold different value types. The gallery pointer travels with
// menu assignment, so refilling the dialog's copy reaches the same gallery items as the menu it
// was copied from.
template <class Menu>
void SaveAndRefill(Menu& menu) {
  if (!menu.m_strResourceName.empty()) menu.Save(menu.GetCustomDataFolderPath());
  menu.FillGallery(FALSE);
}

}  // namespace

CCustomDoubleDialog::CCustomDoubleDialog(CWnd* pParent) : CDialog(IDD, pParent) {}

BOOL CCustomDoubleDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  auto* pLayout = new QVBoxLayout(GetWidget());
  AddValueRow(this, m_label, m_edit, m_unit, 80, pLayout);
  AddButtonRow(this, m_ok, m_cancel, pLayout, &m_editMenu);

  // Minimum and decimals go before the value: SetValue refuses a number below the minimum and
  // prints with the decimals in force at that moment.
  m_edit.SetMin(static_cast<float>(m_dMin));
  m_edit.SetDecimalPlaces(m_nDecimalPlaces);
  m_edit.SetValue(static_cast<float>(m_dValue));
  m_edit.SetFocus();
  m_edit.SetSel(0, -1);
  SetWindowText(m_strTitle);
  m_label.SetWindowText(m_strLabel);
  m_unit.SetWindowText(m_strUnit);
  // FALSE, by the MFC convention, keeps the focus set above instead of letting the dialog choose a
  // control.
  return FALSE;
}

BOOL CCustomDoubleDialog::OnCommand(WPARAM wParam, LPARAM) {
  if (LOWORD(wParam) == IDC_CM_EDIT_MENU && HIWORD(wParam) == BN_CLICKED) {
    OnEditMenu();
    return TRUE;
  }
  return FALSE;
}

void CCustomDoubleDialog::OnEditMenu() {
  // Taken before the nested dialog opens, so the number typed so far stays in m_dValue even if
  // either dialog is cancelled.
  m_dValue = m_edit.GetValue();
  CCMDoubleEditDialog dialog(m_strEditTitle, m_strLabel, m_strUnit, m_nDecimalPlaces, m_dMin, this, m_nOddEven);
  dialog.m_menu = m_menu;
  if (dialog.DoModal() != IDOK) return;
  m_menu = dialog.m_menu;
  SaveAndRefill(m_menu);
  m_edit.SetValue(static_cast<float>(dialog.m_dResult));
}

void CCustomDoubleDialog::OnOK() {
  const float fValue = m_edit.GetValue();
  const int n = static_cast<int>(fValue);
  // The parity test uses the whole part of the value. With odd numbers required, 4 gives 4 % 2 =
  // 0, so string 623 is shown and the return before EndDialog keeps the prompt open.
  if (m_nOddEven == ODD_NUMBERS_ONLY && n % 2 != 1) {
    AfxMessageBox(623u, MB_OK);
    return;
  }
  if (m_nOddEven == EVEN_NUMBERS_ONLY && n % 2 == 1) {
    AfxMessageBox(624u, MB_OK);
    return;
  }
  m_dValue = fValue;
  EndDialog(IDOK);
}

CCustomPointDialog::CCustomPointDialog(CWnd* pParent) : CDialog(IDD, pParent) {}

BOOL CCustomPointDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  auto* pLayout = new QVBoxLayout(GetWidget());
  auto* pGrid = new QGridLayout;
  int row = 0;
  // Row 0 is the width and row 1 the height; label, field and unit take columns 0 to 2.
  for (auto [pEdit, nID, label] :
       {std::tuple{&m_width, IDC_CM_WIDTH, L"Width:"}, std::tuple{&m_height, IDC_CM_HEIGHT, L"Height:"}}) {
    auto pLabel = std::make_unique<CStatic>();
    pLabel->Create(label, SS_RIGHT, RECT{0, 0, 50, 20}, this);
    auto pUnit = std::make_unique<CStatic>();
    pUnit->Create(L"mm", SS_LEFT, RECT{0, 0, 30, 20}, this);
    pEdit->Create(ES_AUTOHSCROLL, RECT{0, 0, 80, 20}, this, nID);
    pGrid->addWidget(pLabel->GetWidget(), row, 0);
    pGrid->addWidget(pEdit->GetWidget(), row, 1);
    pGrid->addWidget(pUnit->GetWidget(), row, 2);
    // The labels are created inside the loop, so ownership moves to m_labels, which keeps them
    // alive as long as the dialog object.
    m_labels.push_back(std::move(pLabel));
    m_labels.push_back(std::move(pUnit));
    ++row;
  }
  pLayout->addLayout(pGrid);
  AddButtonRow(this, m_ok, m_cancel, pLayout, &m_editMenu);
  SetWindowText(L"Custom Dimensions");
  for (CNumEdit* pEdit : {&m_width, &m_height}) {
    pEdit->SetMin(0);
    pEdit->SetDecimalPlaces(3);
  }
  m_width.SetValue(static_cast<float>(m_ptValue.x));
  m_height.SetValue(static_cast<float>(m_ptValue.y));
  m_width.SetFocus();
  m_width.SetSel(0, -1);
  return FALSE;
}

BOOL CCustomPointDialog::OnCommand(WPARAM wParam, LPARAM) {
  if (LOWORD(wParam) == IDC_CM_EDIT_MENU && HIWORD(wParam) == BN_CLICKED) {
    OnEditMenu();
    return TRUE;
  }
  return FALSE;
}

void CCustomPointDialog::OnEditMenu() {
  m_ptValue = {m_width.GetValue(), m_height.GetValue()};
  CCMPointEditDialog dialog(this);
  dialog.m_menu = m_menu;
  if (dialog.DoModal() != IDOK) return;
  m_menu = dialog.m_menu;
  SaveAndRefill(m_menu);
  m_width.SetValue(static_cast<float>(dialog.m_dResultWidth));
  m_height.SetValue(static_cast<float>(dialog.m_dResultHeight));
}

void CCustomPointDialog::OnOK() {
  m_ptValue = {m_width.GetValue(), m_height.GetValue()};
  EndDialog(IDOK);
}
