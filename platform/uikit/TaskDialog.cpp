/*
 * Builds a message dialog's widgets from the texts, icon and button flags stored beforehand. The
 * setters only store values and OnInitDialog reads them once, so they must be called before the
 * dialog is started. A button click ends the dialog with that button's id, while the check box
 * writes each change straight to m_bVerification, where it can be read after the end.
 */
#include "platform/uikit/TaskDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

CXTPTaskDialog::CXTPTaskDialog(CWnd* pParentWnd) : CDialog(0, pParentWnd) {}

BOOL CXTPTaskDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  QWidget* pDialog = GetWidget();
  if (!m_strTitle.empty()) pDialog->setWindowTitle(QString::fromStdWString(m_strTitle));
  auto* pLayout = new QVBoxLayout(pDialog);
  auto* pTop = new QHBoxLayout;
  pLayout->addLayout(pTop);
  // Indexed by XTPTaskDialogIcon, so the order must follow the enum: TD_ERROR_ICON is 2 and picks
  // SP_MessageBoxCritical. Slot 0 only fills the place of TD_NO_ICON, which is skipped below.
  const QStyle::StandardPixmap icons[] = {QStyle::SP_CustomBase, QStyle::SP_MessageBoxWarning,
                                          QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxInformation};
  if (m_icon != TD_NO_ICON) {
    auto* pIcon = new QLabel(pDialog);
    pIcon->setPixmap(pDialog->style()->standardIcon(icons[m_icon], nullptr, pDialog).pixmap(32, 32));
    pIcon->setAlignment(Qt::AlignTop);
    pTop->addWidget(pIcon);
  }
  auto* pTexts = new QVBoxLayout;
  pTop->addLayout(pTexts, 1);
  if (!m_strMainInstruction.empty()) {
    auto* pMain = new QLabel(QString::fromStdWString(m_strMainInstruction), pDialog);
    QFont font = pMain->font();
    // Scales the label's own font, so a 10 point font becomes 13 point.
    font.setPointSizeF(font.pointSizeF() * 1.3);
    pMain->setFont(font);
    pMain->setStyleSheet(QStringLiteral("color: #003399"));
    pMain->setWordWrap(true);
    pTexts->addWidget(pMain);
  }
  if (!m_strContent.empty()) {
    auto* pContent = new QLabel(QString::fromStdWString(m_strContent), pDialog);
    pContent->setWordWrap(true);
    pTexts->addWidget(pContent);
  }
  auto* pBottom = new QHBoxLayout;
  pLayout->addLayout(pBottom);
  if (!m_strVerification.empty()) {
    auto* pCheck = new QCheckBox(QString::fromStdWString(m_strVerification), pDialog);
    // Set before connecting; this stays the answer if the user leaves the box alone.
    pCheck->setChecked(m_bVerification);
    QObject::connect(pCheck, &QCheckBox::toggled, pDialog, [this](bool bChecked) { m_bVerification = bChecked; });
    pBottom->addWidget(pCheck);
  }
  // Pushes the buttons to the right and leaves the check box at the left.
  pBottom->addStretch(1);
  struct Button {
    UINT flag;
    const char* text;
    int result;
  };
  // The table's order is the order on screen, whatever way the flags were combined.
  static const Button buttons[] = {{TDCBF_OK_BUTTON, "OK", IDOK},
                                   {TDCBF_YES_BUTTON, "&Yes", IDYES},
                                   {TDCBF_NO_BUTTON, "&No", IDNO},
                                   {TDCBF_CANCEL_BUTTON, "Cancel", IDCANCEL}};
  const UINT dwButtons = m_dwButtons ? m_dwButtons : TDCBF_OK_BUTTON;
  bool bFirst = true;
  for (const Button& b : buttons) {
    if (!(dwButtons & b.flag)) continue;
    auto* pButton = new QPushButton(QString::fromLatin1(b.text), pDialog);
    pButton->setObjectName(QString::number(b.result));
    // The first button shown becomes the default: flags 0x2 and 0x8 give Yes and Cancel, with Yes
    // as default.
    if (bFirst) pButton->setDefault(true);
    bFirst = false;
    const int result = b.result;
    QObject::connect(pButton, &QPushButton::clicked, pDialog, [this, result] { EndDialog(result); });
    pBottom->addWidget(pButton);
  }
  // Wrapped texts take the height they need at the dialog's width.
  pLayout->setSizeConstraint(QLayout::SetMinimumSize);
  // Comes before adjustSize so that the computed size already respects this width.
  pDialog->setMinimumWidth(420);
  pDialog->adjustSize();
  return TRUE;
}
