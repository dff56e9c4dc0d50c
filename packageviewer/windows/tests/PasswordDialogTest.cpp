// The access password dialog offscreen: the exact password opens, everything else shows the hint.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>

#include "packageviewer/windows/PasswordDialog.h"
#include "platform/testsupport/QtTestApp.h"

using pellar::CPasswordDialog;

namespace {

using orvtest::DialogControl;
using orvtest::RunDialogSteps;

}  // namespace

// The lambda receives the dialog's widget and drives it with key and mouse events. RunDialogSteps
// returns the dialog's answer, which is checked once the steps are over.
TEST(PellarPasswordDialog, OnlyTheExactTextOpensAndTypingHidesTheHint) {
  orvtest::QtApp();
  CPasswordDialog dialog;
  dialog.SetExpectedPassword(L"Open Sesame");
  // An ASSERT in the lambda leaves only the lambda, so this flag, set just before the final key,
  // shows outside that the steps got that far.
  bool bRan = false;
  const INT_PTR result = RunDialogSteps(dialog, [&](QWidget* pDialog) {
    ASSERT_NE(pDialog, nullptr);
    auto* pEdit = DialogControl<QLineEdit>(pDialog, CPasswordDialog::IDC_PASSWORD);
    auto* pHint = DialogControl<QLabel>(pDialog, CPasswordDialog::IDC_HINT);
    auto* pOK = DialogControl<QPushButton>(pDialog, IDOK);
    ASSERT_TRUE(pEdit && pHint && pOK);
    EXPECT_EQ(pEdit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(pDialog->focusWidget(), pEdit);
    EXPECT_FALSE(pHint->isVisible());
    EXPECT_EQ(pHint->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    // The texts differ from the password by case, a trailing blank, a leading blank and by being
    // empty. In the empty round no key is sent, so clear() alone has to hide the hint left by the
    // round before.
    for (const char* wrong : {"open sesame", "Open Sesame ", " Open Sesame", ""}) {
      SCOPED_TRACE(wrong);
      pEdit->clear();
      QTest::keyClicks(pEdit, wrong);
      EXPECT_FALSE(pHint->isVisible());  // typing hides it
      QTest::mouseClick(pOK, Qt::LeftButton);
      EXPECT_TRUE(pDialog->isVisible());
      EXPECT_TRUE(pHint->isVisible());
      // The rejected text stays in the field but selected, so the next key typed replaces it.
      EXPECT_EQ(pEdit->selectedText(), QString::fromUtf8(wrong));
      EXPECT_EQ(pDialog->focusWidget(), pEdit);
    }
    // The picture is taken here because the hint is showing at this point. Without the variable
    // nothing is saved.
    if (const char* dir = std::getenv("ORVELLA_DIALOG_PNG_DIR"))
      pDialog->grab().save(QString::fromUtf8(dir) + QStringLiteral("/pellar_password_rejected.png"));
    QTest::keyClick(pEdit, Qt::Key_X);
    EXPECT_FALSE(pHint->isVisible());
    // The field holds the x just typed. Without the selection the next keys would make it "xOpen
    // Sesame", which is refused.
    pEdit->selectAll();
    QTest::keyClicks(pEdit, "Open Sesame");
    bRan = true;
    QTest::keyClick(pEdit, Qt::Key_Return);
  });
  EXPECT_TRUE(bRan);
  EXPECT_EQ(result, IDOK);
}

TEST(PellarPasswordDialog, CancelAndEscapeAnswerCancel) {
  orvtest::QtApp();
  // Both ways out have to give the same answer, and neither needs the password.
  for (bool bEscape : {false, true}) {
    SCOPED_TRACE(bEscape);
    CPasswordDialog dialog;
    dialog.SetExpectedPassword(L"x");
    const INT_PTR result = RunDialogSteps(dialog, [bEscape](QWidget* pDialog) {
      ASSERT_NE(pDialog, nullptr);
      if (bEscape)
        QTest::keyClick(DialogControl<QLineEdit>(pDialog, CPasswordDialog::IDC_PASSWORD), Qt::Key_Escape);
      else
        QTest::mouseClick(DialogControl<QPushButton>(pDialog, IDCANCEL), Qt::LeftButton);
    });
    EXPECT_EQ(result, IDCANCEL);
  }
}
