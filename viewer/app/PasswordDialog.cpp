/*
 * Builds the start-up dialog in code and decides when it may close. OnInitDialog places the
 * controls for the full layout, then hides the rows that are not needed and moves the others up,
 * so one set of coordinates serves the form with a password and the one without. The expected text
 * given to the constructor selects the form. OnOK compares it with the typed text, and
 * OnPasswordChanged removes the error line at the next edit. Pixel positions come from the dialog
 * font, so the font must be chosen before the first control is placed.
 */
#include "viewer/app/PasswordDialog.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/DialogUnits.h"
#include "viewer/core/ProgramFileRecords.h"

namespace {

constexpr int kDialogWidth = 262, kDialogHeight = 208;  // dialog units

using plat::ui::AddDialogControl;

}  // namespace

CPasswordDialog::CPasswordDialog(std::wstring strExpectedPassword)
    : CDialog(IDD), m_strExpectedPassword(std::move(strExpectedPassword)) {}

QImage CPasswordDialog::CautionPicture() {
  QImage image(458, 222, QImage::Format_RGB888);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 222);
  sky.setColorAt(0, QColor(18, 44, 78));
  sky.setColorAt(1, QColor(70, 130, 170));
  painter.fillRect(image.rect(), sky);
  // The fan of a cone beam over a stylised jaw arch.
  const QPointF source(229, 18);
  // Nine rays end at x = 70, 110 and so on up to 390, while their alpha climbs from 40 to 120, so
  // the fan brightens from left to right.
  for (int i = 0; i < 9; ++i) {
    painter.setPen(QPen(QColor(255, 255, 255, 40 + 10 * i), 1.5));
    painter.drawLine(source, QPointF(70 + 40 * i, 200));
  }
  QPainterPath arch;
  arch.moveTo(120, 190);
  arch.cubicTo(140, 80, 318, 80, 338, 190);
  painter.setPen(QPen(QColor(240, 236, 220), 14, Qt::SolidLine, Qt::RoundCap));
  painter.drawPath(arch);
  painter.setPen(QPen(QColor(20, 40, 60), 2));
  // Counting from 1 to 11 keeps the dots off both ends of the arch: they lie at the fractions 1/12
  // to 11/12 of the path.
  for (int i = 1; i < 12; ++i) painter.drawPoint(arch.pointAtPercent(i / 12.0));
  painter.setBrush(QColor(255, 200, 60));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(source, 9, 9);
  return image;
}

bool CPasswordDialog::SamePassword(const std::wstring& strTyped, const std::wstring& strExpected) {
  return app::SamePassword(strTyped, strExpected);
}

BOOL CPasswordDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  auto* pDialog = static_cast<QDialog*>(GetWidget());
  std::wstring caption;
  plat::ui::LoadString(240, caption);
  pDialog->setWindowTitle(QString::fromStdWString(caption.empty() ? L"Orvella" : caption));
  QFont font(QStringLiteral("MS Shell Dlg"));
  font.setPointSize(10);
  pDialog->setFont(font);
  const plat::ui::CDialogUnits units(font);
  const auto place = [&units](QWidget* pControl, int x, int y, int cx, int cy) { units.Place(pControl, x, y, cx, cy); };

  auto* pPicture = new QLabel(pDialog);
  pPicture->setObjectName(QString::number(IDB_CAUTION));
  place(pPicture, 0, 0, kDialogWidth, 111);
  pPicture->setPixmap(QPixmap::fromImage(CautionPicture()));
  pPicture->setScaledContents(true);
  m_pCautionText = AddDialogControl<QLabel>(pDialog, IDC_CAUTION_TEXT, {});
  m_pCautionText->setWordWrap(true);
  place(m_pCautionText, 8, 115, 235, 25);
  m_pManualLine = AddDialogControl<QLabel>(pDialog, IDC_MANUAL_LINE, QStringLiteral("For further details, see the"));
  place(m_pManualLine, 8, 140, 88, 8);
  m_pManualLink = AddDialogControl<QLabel>(pDialog, IDC_MANUAL_LINK, QStringLiteral("<a href=\"manual\">Orvella manual.</a>"));
  place(m_pManualLink, 98, 140, 101, 8);
  m_pManualIcon = AddDialogControl<QLabel>(pDialog, IDC_MANUAL_ICON, {});
  place(m_pManualIcon, 193, 140, 13, 8);
  m_pPrompt = AddDialogControl<QLabel>(pDialog, IDC_PROMPT, QStringLiteral("Enter password to proceed:"));
  place(m_pPrompt, 13, 158, 92, 8);
  m_pPassword = AddDialogControl<QLineEdit>(pDialog, IDC_PASSWORD, {});
  m_pPassword->setEchoMode(QLineEdit::Password);
  place(m_pPassword, 110, 155, 144, 14);
  m_pErrorText = AddDialogControl<QLabel>(
      pDialog, IDC_ERROR_TEXT,
      QStringLiteral("* The password is incorrect. Please try again. Passwords are case-sensitive."));
  place(m_pErrorText, 4, 173, 252, 8);
  auto* pOK = AddDialogControl<QPushButton>(pDialog, IDOK, QStringLiteral("OK"));
  pOK->setDefault(true);
  place(pOK, 78, 190, 50, 14);
  auto* pCancel = AddDialogControl<QPushButton>(pDialog, IDCANCEL, QStringLiteral("Cancel"));
  place(pCancel, 135, 190, 50, 14);
  QObject::connect(pOK, &QPushButton::clicked, pDialog, [this] { OnOK(); });
  QObject::connect(pCancel, &QPushButton::clicked, pDialog, [this] { OnCancel(); });
  // textEdited fires for the user's own edits only, so selectAll in OnOK does not hide the error
  // line it has just shown.
  QObject::connect(m_pPassword, &QLineEdit::textEdited, pDialog, [this] { OnPasswordChanged(); });
  pDialog->setFixedSize(units.X(kDialogWidth), units.Y(kDialogHeight));

  // The manual line is never shown: the rows below it move up by its height.
  m_pErrorText->hide();
  // Measured in pixels, as the controls are already placed. In dialog units the manual line is 8
  // high, so the password edit goes from y = 155 to about 147.
  int shrink = m_pManualLine->height();
  for (QWidget* pControl : {static_cast<QWidget*>(m_pPassword), static_cast<QWidget*>(m_pPrompt),
                            static_cast<QWidget*>(m_pErrorText)})
    pControl->move(pControl->x(), pControl->y() - shrink);
  for (QWidget* pControl : {m_pManualLine, m_pManualLink, m_pManualIcon}) pControl->hide();
  std::wstring text;
  plat::ui::LoadString(IDC_CAUTION_TEXT, text);
  m_pCautionText->setText(QString::fromStdWString(text));
  // Twice the edit's height makes up for the password row and the error row. In dialog units the
  // shift becomes about 8 + 2 * 14 = 36, which puts the buttons at 154 instead of 190 and cuts the
  // height from 208 to 172.
  if (m_strExpectedPassword.empty()) {
    m_pPassword->hide();
    m_pPrompt->hide();
    shrink += 2 * m_pPassword->height();
  }
  for (QWidget* pButton : {static_cast<QWidget*>(pOK), static_cast<QWidget*>(pCancel)})
    pButton->move(pButton->x(), pButton->y() - shrink);
  pDialog->setFixedSize(pDialog->width(), pDialog->height() - shrink);
  if (m_strExpectedPassword.empty())
    pOK->setFocus();
  else
    m_pPassword->setFocus();
  // By the MFC convention FALSE tells the framework to leave the focus where this method put it,
  // here in the password edit.
  return m_strExpectedPassword.empty() ? TRUE : FALSE;
}

void CPasswordDialog::OnPasswordChanged() { m_pErrorText->hide(); }

void CPasswordDialog::OnOK() {
  // Without an expected password the hidden edit is empty as well, so the texts are equal and OK
  // closes the dialog at once.
  if (SamePassword(m_pPassword->text().toStdWString(), m_strExpectedPassword)) {
    EndDialog(IDOK);
    return;
  }
  m_pErrorText->show();
  m_pPassword->setFocus();
  m_pPassword->selectAll();
}
