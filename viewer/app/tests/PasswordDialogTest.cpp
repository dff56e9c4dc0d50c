// The caution dialog offscreen: the password check, the error line and the shorter layout without
// a password.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>

#include "platform/testsupport/QtTestApp.h"
#include "viewer/app/PasswordDialog.h"

namespace {

using orvtest::DialogControl;
using orvtest::RunDialogSteps;

// The steps run in the lambda while the dialog is open, and RunDialogSteps hands back the code it
// ended with. Two wrong attempts come first, one by mouse and one by keyboard; the accepting click
// has to stay last, since it ends the dialog.
TEST(PasswordDialog, OnlyTheExactPasswordOpens) {
  orvtest::QtApp();
  CPasswordDialog dialog(L"Secret7");
  // An ASSERT that fails inside the lambda leaves only the lambda, so this flag shows after the
  // run whether the steps got as far as the final click.
  bool bChecked = false;
  const INT_PTR result = RunDialogSteps(dialog, [&](QWidget* pDialog) {
    ASSERT_NE(pDialog, nullptr);
    auto* pEdit = DialogControl<QLineEdit>(pDialog, CPasswordDialog::IDC_PASSWORD);
    auto* pError = DialogControl<QLabel>(pDialog, CPasswordDialog::IDC_ERROR_TEXT);
    auto* pOK = DialogControl<QPushButton>(pDialog, IDOK);
    EXPECT_EQ(pEdit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(pDialog->focusWidget(), pEdit);
    EXPECT_FALSE(pError->isVisible());
    QTest::keyClicks(pEdit, "secret7");  // a case variant
    QTest::mouseClick(pOK, Qt::LeftButton);
    EXPECT_TRUE(pDialog->isVisible());
    EXPECT_TRUE(pError->isVisible());
    // The rejected text stays in the field, wholly selected, so the next key replaces it: the X
    // below leaves "x", not "secret7x".
    EXPECT_EQ(pEdit->selectedText(), QStringLiteral("secret7"));
    if (const char* dir = std::getenv("ORVELLA_DIALOG_PNG_DIR"))
      pDialog->grab().save(QString::fromUtf8(dir) + QStringLiteral("/caution_rejected.png"));
    QTest::keyClick(pEdit, Qt::Key_X);  // one typed character hides the error
    EXPECT_FALSE(pError->isVisible());
    // Without selecting first, the typing would be added to the "x" already there.
    pEdit->selectAll();
    QTest::keyClicks(pEdit, "secret7");
    // Return must run the same check as the OK button, and the error must come back after having
    // been hidden.
    QTest::keyClick(pEdit, Qt::Key_Return);  // the same wrong text again
    EXPECT_TRUE(pError->isVisible());
    pEdit->selectAll();
    QTest::keyClicks(pEdit, "Secret7");
    bChecked = true;
    QTest::mouseClick(pOK, Qt::LeftButton);
  });
  EXPECT_TRUE(bChecked);
  EXPECT_EQ(result, IDOK);
}

TEST(PasswordDialog, EscapeAndTheCloseButtonCancel) {
  orvtest::QtApp();
  // Each way of leaving gets a dialog of its own, because a run ends the dialog; a failure prints
  // 1 for Escape and 0 for the close.
  for (const bool bEscape : {true, false}) {
    CPasswordDialog dialog(L"pw");
    EXPECT_EQ(RunDialogSteps(dialog,
                        [bEscape](QWidget* pDialog) {
                          if (bEscape)
                            QTest::keyClick(pDialog, Qt::Key_Escape);
                          else
                            pDialog->close();
                        }),
              IDCANCEL)
        << bEscape;
  }
  CPasswordDialog cancel(L"");
  EXPECT_EQ(RunDialogSteps(cancel, [](QWidget* pDialog) { DialogControl<QPushButton>(pDialog, IDCANCEL)->click(); }), IDCANCEL);
}

TEST(PasswordDialog, WithoutAPasswordTheRowIsGoneAndTheDialogShorter) {
  orvtest::QtApp();
  // The first dialog's measurements are the yardstick for the second, so the run with a password
  // must come first.
  int heightWith = 0, editHeight = 0, manualHeight = 0, fullHeight = 0, okWith = 0;
  CPasswordDialog withPassword(L"pw");
  RunDialogSteps(withPassword, [&](QWidget* pDialog) {
    heightWith = pDialog->height();
    editHeight = DialogControl<QLineEdit>(pDialog, CPasswordDialog::IDC_PASSWORD)->height();
    manualHeight = DialogControl<QLabel>(pDialog, CPasswordDialog::IDC_MANUAL_LINE)->height();
    okWith = DialogControl<QPushButton>(pDialog, IDOK)->y();
    for (UINT nID : {CPasswordDialog::IDC_MANUAL_LINE, CPasswordDialog::IDC_MANUAL_LINK, CPasswordDialog::IDC_MANUAL_ICON})
      EXPECT_FALSE(DialogControl<QWidget>(pDialog, nID)->isVisible()) << nID;
    EXPECT_TRUE(DialogControl<QLabel>(pDialog, CPasswordDialog::IDC_PROMPT)->isVisible());
    QTest::keyClick(pDialog, Qt::Key_Escape);
  });
  CPasswordDialog noPassword;
  const INT_PTR result = RunDialogSteps(noPassword, [&](QWidget* pDialog) {
    EXPECT_FALSE(DialogControl<QLineEdit>(pDialog, CPasswordDialog::IDC_PASSWORD)->isVisible());
    EXPECT_FALSE(DialogControl<QLabel>(pDialog, CPasswordDialog::IDC_PROMPT)->isVisible());
    EXPECT_TRUE(DialogControl<QLabel>(pDialog, CPasswordDialog::IDC_CAUTION_TEXT)->isVisible());
    EXPECT_TRUE(DialogControl<QLabel>(pDialog, CPasswordDialog::IDC_CAUTION_TEXT)->text().startsWith("Warning, CT data"));
    // The dialog shrinks by two edit heights and OK moves up by as much: with an edit 20 pixels
    // high, both numbers drop by 40.
    EXPECT_EQ(pDialog->height(), heightWith - 2 * editHeight);
    EXPECT_EQ(DialogControl<QPushButton>(pDialog, IDOK)->y(), okWith - 2 * editHeight);
    fullHeight = heightWith + manualHeight;
    if (const char* dir = std::getenv("ORVELLA_DIALOG_PNG_DIR"))
      pDialog->grab().save(QString::fromUtf8(dir) + QStringLiteral("/caution_plain.png"));
    QTest::keyClick(DialogControl<QPushButton>(pDialog, IDOK), Qt::Key_Space);  // OK always opens
  });
  EXPECT_EQ(result, IDOK);
  // These checks keep the measurements from being zero, as the height comparisons would otherwise
  // hold for a dialog that had not shrunk. The last one also fails if the second dialog's steps
  // never ran, since fullHeight would still be 0.
  EXPECT_GT(manualHeight, 0);
  EXPECT_GT(editHeight, manualHeight);
  EXPECT_GT(fullHeight, heightWith);
}

// "abc" and "abcd" are tried both ways round, so a comparison that stops at the end of either text
// fails; an empty text matches only another empty one.
TEST(PasswordDialog, ComparesWholeTextsWithTheirCase) {
  const struct {
    const wchar_t *typed, *expected;
    bool same;
  } cases[] = {{L"abc", L"abc", true},  {L"abc", L"ABC", false}, {L"abc", L"abcd", false},
               {L"abcd", L"abc", false}, {L"", L"", true},       {L"", L"a", false}};
  for (const auto& c : cases)
    EXPECT_EQ(CPasswordDialog::SamePassword(c.typed, c.expected), c.same);
  const QImage picture = CPasswordDialog::CautionPicture();
  EXPECT_EQ(picture.size(), QSize(458, 222));
  EXPECT_EQ(picture.depth(), 24);
}

}  // namespace
