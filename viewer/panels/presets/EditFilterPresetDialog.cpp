/*
 * Runs a modal form for a label and two check boxes. The public members carry the values:
 * OnInitDialog copies them into the controls and OnOK copies them back, so after Cancel they still
 * hold the start values. Edits and clicks arrive in OnCommand, which lets UpdateOK decide anew
 * whether OK is available.
 */
#include "viewer/panels/presets/EditFilterPresetDialog.h"

#include <QBoxLayout>

#include "viewer/panels/controls/DialogRows.h"

CEditFilterPresetDialog::CEditFilterPresetDialog(CWnd* pParent) : CDialog(IDD, pParent) {}

BOOL CEditFilterPresetDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(L"Filter Preset");
  auto* pLayout = new QVBoxLayout(GetWidget());
  auto* pLabelRow = new QHBoxLayout;
  m_labelCaption.Create(L"Label:", SS_LEFT, RECT{0, 0, 40, 20}, this);
  m_label.Create(ES_AUTOHSCROLL, RECT{0, 0, 180, 20}, this, IDC_PRESET_LABEL);
  pLabelRow->addWidget(m_labelCaption.GetWidget());
  pLabelRow->addWidget(m_label.GetWidget(), 1);
  pLayout->addLayout(pLabelRow);
  m_slice.Create(L"Current Slice Settings", BS_AUTOCHECKBOX, RECT{0, 0, 200, 20}, this, IDC_PRESET_SLICE);
  m_ravo.Create(L"Volume Rendering Settings", BS_AUTOCHECKBOX, RECT{0, 0, 200, 20}, this, IDC_PRESET_RAVO);
  pLayout->addWidget(m_slice.GetWidget());
  pLayout->addWidget(m_ravo.GetWidget());
  AddButtonRow(this, m_ok, m_cancel, pLayout);

  m_slice.SetCheck(m_bSlice ? BST_CHECKED : BST_UNCHECKED);
  m_ravo.SetCheck(m_bRavo ? BST_CHECKED : BST_UNCHECKED);
  m_label.SetWindowText(m_strLabel);
  // Fits OK to the start values: an empty label or two clear boxes must disable it before the
  // first edit.
  UpdateOK();
  m_label.SetSel(0, -1);
  m_label.SetFocus();
  // By the MFC convention FALSE says that the focus was set here; TRUE would let the dialog choose
  // a control itself.
  return FALSE;
}

BOOL CEditFilterPresetDialog::OnCommand(WPARAM wParam, LPARAM) {
  const UINT nID = LOWORD(wParam), nCode = HIWORD(wParam);
  if ((nID == IDC_PRESET_LABEL && nCode == EN_CHANGE) ||
      ((nID == IDC_PRESET_SLICE || nID == IDC_PRESET_RAVO) && nCode == BN_CLICKED)) {
    UpdateOK();
    return TRUE;
  }
  return FALSE;
}

void CEditFilterPresetDialog::UpdateOK() {
  // The label is not trimmed, so a single space counts as a name.
  const bool bEnable = !m_label.GetWindowText().empty() && (m_slice.GetCheck() > 0 || m_ravo.GetCheck() > 0);
  m_ok.EnableWindow(bEnable ? TRUE : FALSE);
}

void CEditFilterPresetDialog::OnOK() {
  // The controls are read before EndDialog, while their windows surely exist.
  m_strLabel = m_label.GetWindowText();
  m_bSlice = m_slice.GetCheck() > 0 ? TRUE : FALSE;
  m_bRavo = m_ravo.GetCheck() > 0 ? TRUE : FALSE;
  EndDialog(IDOK);
}

bool CFilterPresetPrompt::AskFilterPreset(std::wstring& strLabel, BOOL& bSlice, BOOL& bRavo, CWnd* pParent) {
  CEditFilterPresetDialog dialog(pParent);
  dialog.m_strLabel = strLabel;
  dialog.m_bSlice = bSlice;
  dialog.m_bRavo = bRavo;
  // Leaving here keeps the caller's label and flags untouched.
  if (dialog.DoModal() != IDOK) return false;
  strLabel = dialog.m_strLabel;
  bSlice = dialog.m_bSlice;
  bRavo = dialog.m_bRavo;
  return true;
}
