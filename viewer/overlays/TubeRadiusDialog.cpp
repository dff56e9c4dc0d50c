#include "viewer/overlays/TubeRadiusDialog.h"

#include <QBoxLayout>
#include <QLineEdit>

#include "platform/text/NumberText.h"

CTubeRadiusDialog::CTubeRadiusDialog(CWnd* pParent) : CDialog(IDD, pParent) {}

BOOL CTubeRadiusDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  auto* pLayout = new QVBoxLayout(GetWidget());
  m_prompt.Create(L"Set the diameter of the control point in mm:", SS_LEFT, RECT{0, 0, 220, 20}, this);
  pLayout->addWidget(m_prompt.GetWidget());
  auto* pRow = new QHBoxLayout;
  m_edit.Create(ES_AUTOHSCROLL, RECT{0, 0, 80, 20}, this, IDC_DIAMETER);
  m_unit.Create(L"mm", SS_LEFT, RECT{0, 0, 30, 20}, this);
  pRow->addWidget(m_edit.GetWidget());
  pRow->addWidget(m_unit.GetWidget(), 1);
  pLayout->addLayout(pRow);
  m_ok.Create(L"OK", BS_DEFPUSHBUTTON, RECT{0, 0, 75, 23}, this, IDOK);
  pLayout->addWidget(m_ok.GetWidget());

  m_edit.SetDecimalPlaces(2);
  m_edit.SetWindowText(plat::FormatText(L"%.2f", m_dValue));
  m_edit.SetSel(0, -1);
  m_edit.SetFocus();
  return FALSE;
}

void CTubeRadiusDialog::OnOK() {
  double value = plat::ParseDouble(m_edit.GetWindowText());
  if (value > m_dMax) value = m_dMax;
  if (value < m_dMin) value = m_dMin;
  m_dValue = value;
  EndDialog(IDOK);
}
