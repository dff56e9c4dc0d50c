/*
 * Lays out a modal password prompt in dialog units and decides whether it may close. OnInitDialog
 * builds the controls, connects their signals and hides the hint; after that the OK button runs
 * the comparison and a change of the text hides the hint again. The expected text is read when OK
 * is pressed, so the caller sets it before running the dialog.
 */
#include "packageviewer/windows/PasswordDialog.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include "packageviewer/windows/PellarResources.h"
#include "platform/ui/widgets/DialogUnits.h"
#include "viewer/core/ProgramFileRecords.h"

namespace pellar {

namespace {

constexpr int kPasswordWidth = 274, kPasswordHeight = 137;  // dialog units

using plat::ui::AddDialogControl;

}  // namespace

CPasswordDialog::CPasswordDialog(CWnd* pParent) : CDialog(IDD, pParent) {}

BOOL CPasswordDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  auto* pDialog = static_cast<QDialog*>(GetWidget());
  pDialog->setWindowTitle(QStringLiteral("Password"));
  QFont font(QStringLiteral("MS Shell Dlg"));
  font.setPointSize(9);
  pDialog->setFont(font);
  // Every control on white; the hint in pure red.
  QPalette palette = pDialog->palette();
  palette.setColor(QPalette::Window, Qt::white);
  pDialog->setPalette(palette);
  pDialog->setAutoFillBackground(true);
  // The units are worked out from the font, so the font is chosen first; another font size
  // rescales the positions below and the fixed size at the end together.
  const plat::ui::CDialogUnits units(font);
  const auto place = [&units](QWidget* pControl, int x, int y, int cx, int cy) { units.Place(pControl, x, y, cx, cy); };

  auto* pBanner = new QLabel(pDialog);
  pBanner->setObjectName(QString::number(IDB_PASSWORD_BANNER));
  pBanner->setPixmap(QPixmap::fromImage(LoadBitmapResource(IDB_PASSWORD_BANNER)));
  pBanner->setScaledContents(true);
  place(pBanner, 0, 0, kPasswordWidth, 71);
  place(AddDialogControl<QLabel>(pDialog, 0xFFFF, QStringLiteral("Enter password to proceed:")), 14, 80, 100, 8);
  m_pPassword = AddDialogControl<QLineEdit>(pDialog, IDC_PASSWORD, {});
  m_pPassword->setEchoMode(QLineEdit::Password);
  place(m_pPassword, 116, 78, 144, 13);
  m_pHint = AddDialogControl<QLabel>(pDialog, IDC_HINT,
                               QStringLiteral("* The password is incorrect. Please try again. Passwords are case-sensitive."));
  QPalette red = m_pHint->palette();
  red.setColor(QPalette::WindowText, QColor(255, 0, 0));
  m_pHint->setPalette(red);
  m_pHint->setWordWrap(true);
  place(m_pHint, 8, 95, 262, 17);
  auto* pOK = AddDialogControl<QPushButton>(pDialog, IDOK, QStringLiteral("OK"));
  pOK->setDefault(true);
  place(pOK, 156, 117, 50, 14);
  auto* pCancel = AddDialogControl<QPushButton>(pDialog, IDCANCEL, QStringLiteral("Cancel"));
  place(pCancel, 212, 117, 50, 14);
  // The dialog widget is the context object of these connections, so Qt drops them with it and no
  // handler runs after it is gone.
  QObject::connect(pOK, &QPushButton::clicked, pDialog, [this] { OnOK(); });
  QObject::connect(pCancel, &QPushButton::clicked, pDialog, [this] { OnCancel(); });
  QObject::connect(m_pPassword, &QLineEdit::textChanged, pDialog, [this] { OnPasswordChanged(); });
  pDialog->setFixedSize(units.X(kPasswordWidth), units.Y(kPasswordHeight));

  m_pHint->hide();
  m_pPassword->setFocus();
  return FALSE;  // the focus is set
}

void CPasswordDialog::OnPasswordChanged() { m_pHint->hide(); }

void CPasswordDialog::OnOK() {
  if (app::SamePassword(m_pPassword->text().toStdWString(), m_strExpectedPassword)) {
    EndDialog(IDOK);
    return;
  }
  // Nothing here changes the text, so textChanged does not fire and the hint stays up. The first
  // character typed replaces the selected text, and that change hides the hint.
  m_pHint->show();
  m_pPassword->setFocus();
  m_pPassword->selectAll();  // the whole text, the caret at its end in view
}

}  // namespace pellar
