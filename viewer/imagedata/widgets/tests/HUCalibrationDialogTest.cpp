// The calibration dialog offscreen: three decimals in both edits, OK takes the new number, Reset
// ends with 3 and asks for the reset. ORVELLA_DIALOG_PNG names a file for a picture of the dialog.
#include "viewer/imagedata/widgets/HUCalibrationDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>

#include "platform/testsupport/QtTestApp.h"
#include "viewer/imagedata/widgets/DecimalEdit.h"

namespace hucalibrationdialogtest {

// DoModal blocks until the dialog ends, so the action is queued first and runs inside the modal
// event loop. The action must close the dialog, or DoModal does not return. Capturing by reference
// works because RunWith is still waiting while the action runs.
template <class Action>
INT_PTR RunWith(CHUCalibrationDialog& dlg, Action action) {
  QTimer::singleShot(0, [&] { action(); });
  return dlg.DoModal();
}

TEST(HUCalibrationDialog, ShowsThreeDecimalsAndTakesTheNewValue) {
  orvtest::QtApp();
  CHUCalibrationDialog dlg;
  dlg.m_dValue = -123.45678;
  const INT_PTR result = RunWith(dlg, [&] {
    // -123.45678 rounds to -123.457 at three decimals.
    EXPECT_EQ(dlg.GetCurrentEdit()->text(), QStringLiteral("-123.457"));
    EXPECT_EQ(dlg.GetNewEdit()->text(), QStringLiteral("-123.457"));
    EXPECT_TRUE(dlg.GetCurrentEdit()->isReadOnly());
    EXPECT_EQ(dlg.GetNewEdit()->selectedText(), dlg.GetNewEdit()->text());
    EXPECT_EQ(static_cast<QDialog*>(dlg.GetWidget())->windowTitle(), QStringLiteral("Hounsfield Unit Offset Setting"));
    if (const char* png = std::getenv("ORVELLA_DIALOG_PNG")) dlg.GetWidget()->grab().save(QString::fromLocal8Bit(png));
    // setText bypasses the validator, which restricts typing only, so this reaches the parse check
    // in GetValue.
    dlg.GetNewEdit()->setText(QStringLiteral("abc"));
    dlg.OnOK();  // not a number: stays open
    EXPECT_TRUE(dlg.GetWidget()->isVisible());
    dlg.GetNewEdit()->setText(QStringLiteral("40.5"));
    // Buttons are found by object name, which the dialog sets to the command id: "1" is IDOK.
    dlg.GetWidget()->findChild<QPushButton*>(QStringLiteral("1"))->click();
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_DOUBLE_EQ(dlg.m_dValue, 40.5);
  EXPECT_EQ(dlg.m_bResetRequested, 0);
}

// Both ways out must leave m_dValue at 10; the flag and the result code tell them apart.
TEST(HUCalibrationDialog, ResetEndsWithThreeAndCancelKeepsTheValue) {
  orvtest::QtApp();
  CHUCalibrationDialog reset;
  reset.m_dValue = 10;
  EXPECT_EQ(RunWith(reset, [&] { reset.GetWidget()->findChild<QPushButton*>(QStringLiteral("3"))->click(); }), 3);
  EXPECT_EQ(reset.m_bResetRequested, 1);
  EXPECT_DOUBLE_EQ(reset.m_dValue, 10.0);

  CHUCalibrationDialog cancel;
  cancel.m_dValue = 10;
  EXPECT_EQ(RunWith(cancel, [&] {
              // The edited 99 must be dropped, which shows that Cancel does not store the text.
              cancel.GetNewEdit()->setText(QStringLiteral("99"));
              cancel.GetWidget()->findChild<QPushButton*>(QStringLiteral("2"))->click();
            }),
            IDCANCEL);
  EXPECT_DOUBLE_EQ(cancel.m_dValue, 10.0);
  EXPECT_EQ(cancel.m_bResetRequested, 0);
}

}  // namespace hucalibrationdialogtest
