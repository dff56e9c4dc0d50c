/*
 * Builds a modal dialog around one number. OnInitDialog creates the widgets and fills both edits
 * from m_dValue, so the caller must set it before running the dialog. The buttons lead to OnReset,
 * OnOK and OnCancel, and UpdateData carries the edited text back into m_dValue. The edit pointers
 * are null until OnInitDialog has run.
 */
#include "viewer/imagedata/widgets/HUCalibrationDialog.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "viewer/imagedata/widgets/DecimalEdit.h"

CHUCalibrationDialog::CHUCalibrationDialog(CWnd* pParent) : CDialog(IDD, pParent) {}

BOOL CHUCalibrationDialog::OnInitDialog() {
  auto* pDialog = static_cast<QDialog*>(GetWidget());
  pDialog->setWindowTitle(QStringLiteral("Hounsfield Unit Offset Setting"));
  QFont font(QStringLiteral("MS Shell Dlg"));
  font.setPointSize(10);
  pDialog->setFont(font);

  auto* pLayout = new QVBoxLayout(pDialog);
  pLayout->addWidget(new QLabel(QStringLiteral("HU average for the selected region:"), pDialog));
  auto* pValues = new QGridLayout;
  m_pCurrent = new CDecimalEdit(pDialog);
  m_pCurrent->setObjectName(QString::number(IDC_CURRENT));
  m_pNew = new CDecimalEdit(pDialog);
  m_pNew->setObjectName(QString::number(IDC_NEW));
  pValues->addWidget(new QLabel(QStringLiteral("Current:"), pDialog), 0, 0);
  pValues->addWidget(m_pCurrent, 0, 1);
  pValues->addWidget(new QLabel(QStringLiteral("New:"), pDialog), 1, 0);
  pValues->addWidget(m_pNew, 1, 1);
  pLayout->addLayout(pValues);

  auto* pButtons = new QHBoxLayout;
  auto* pReset = new QPushButton(QStringLiteral("Reset"), pDialog);
  pReset->setObjectName(QString::number(IDC_RESET));
  // Push buttons in a QDialog are auto-default, so a focused Reset would otherwise take the Enter
  // key from OK.
  pReset->setAutoDefault(false);
  auto* pOK = new QPushButton(QStringLiteral("OK"), pDialog);
  pOK->setObjectName(QString::number(IDOK));
  pOK->setDefault(true);
  auto* pCancel = new QPushButton(QStringLiteral("Cancel"), pDialog);
  pCancel->setObjectName(QString::number(IDCANCEL));
  pCancel->setAutoDefault(false);
  pButtons->addWidget(pReset);
  pButtons->addStretch(1);
  pButtons->addWidget(pOK);
  pButtons->addWidget(pCancel);
  pLayout->addLayout(pButtons);
  QObject::connect(pReset, &QPushButton::clicked, pDialog, [this] { OnReset(); });
  QObject::connect(pOK, &QPushButton::clicked, pDialog, [this] { OnOK(); });
  QObject::connect(pCancel, &QPushButton::clicked, pDialog, [this] { OnCancel(); });
  pDialog->resize(320, 160);

  // The decimals come first because SetValue formats with the current count: -123.45678 gives
  // -123.457 here, but -123.46 with the default of 2.
  m_pCurrent->SetDecimals(3);
  m_pNew->SetDecimals(3);
  m_pCurrent->SetValue(static_cast<float>(m_dValue));
  m_pNew->SetValue(static_cast<float>(m_dValue));
  m_pCurrent->setReadOnly(true);
  m_pNew->selectAll();
  m_pNew->setFocus();
  return FALSE;  // the focus is set
}

BOOL CHUCalibrationDialog::UpdateData(BOOL bSaveAndValidate) {
  // Works in the saving direction only; before the edits exist it succeeds and leaves m_dValue
  // alone.
  if (!bSaveAndValidate || !m_pNew) return TRUE;
  double dValue = 0;
  if (!m_pNew->GetValue(dValue)) return FALSE;
  m_dValue = dValue;
  return TRUE;
}

// Ends without reading the new edit, so m_dValue keeps the caller's number whatever was typed.
void CHUCalibrationDialog::OnReset() {
  m_bResetRequested = 1;
  EndDialog(IDC_RESET);
}
