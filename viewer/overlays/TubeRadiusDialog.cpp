/*
 * Builds the prompt, edit and OK button in code when the dialog opens, then carries m_dValue into
 * the edit and back.
 */
#include "viewer/overlays/TubeRadiusDialog.h"

#include <QBoxLayout>
#include <QLabel>

#include "viewer/imagedata/widgets/DecimalEdit.h"

CTubeRadiusDialog::CTubeRadiusDialog(CWnd* pParent) : CDialog(IDD, pParent) {}

BOOL CTubeRadiusDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  QWidget* pDialog = GetWidget();
  auto* pLayout = new QVBoxLayout(pDialog);
  pLayout->addWidget(new QLabel(QStringLiteral("Set the diameter of the control point in mm:"), pDialog));
  auto* pRow = new QHBoxLayout;
  m_pEdit = new CDecimalEdit(pDialog);
  m_pEdit->setObjectName(QString::number(IDC_DIAMETER));
  pRow->addWidget(m_pEdit);
  pRow->addWidget(new QLabel(QStringLiteral("mm"), pDialog), 1);
  pLayout->addLayout(pRow);
  m_ok.Create(L"OK", BS_DEFPUSHBUTTON, RECT{0, 0, 75, 23}, this, IDOK);
  pLayout->addWidget(m_ok.GetWidget());

  m_pEdit->SetDecimals(2);
  m_pEdit->SetValue(m_dValue);
  m_pEdit->selectAll();
  m_pEdit->setFocus();
  // FALSE keeps the focus set above; TRUE would let the dialog choose the focused control.
  return FALSE;
}

void CTubeRadiusDialog::OnOK() {
  // Starting at the minimum gives a defined result even without an edit.
  double value = m_dMin;
  if (m_pEdit) m_pEdit->GetValue(value);
  // With the default limits 55 becomes 40 and 0.01 becomes 0.08.
  if (value > m_dMax) value = m_dMax;
  if (value < m_dMin) value = m_dMin;
  m_dValue = value;
  EndDialog(IDOK);
}
