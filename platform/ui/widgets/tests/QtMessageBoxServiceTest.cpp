/*
 * Shows real message boxes through QtMessageBoxService and answers them from a timer, since Show
 * blocks until the box is closed. ShowAndAct queues a callback that notes the icon, text and
 * buttons in a Seen and then runs the test's own action on the box. The returned value is the
 * Windows button ID, which the tests compare with the button clicked or with the answer Esc should
 * give.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QPushButton>
#include <QtTest/QTest>
#include <algorithm>
#include <functional>

#include "platform/ui/widgets/QtMessageBoxService.h"
#include "platform/ui/widgets/tests/WidgetsTestApp.h"


namespace {

// What a box showed at the moment it came up. The default fields keep their empty values when the
// box has no default button.
struct Seen {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString text;
  QList<QMessageBox::StandardButton> standard;
  QStringList labels;
  QString defaultLabel;
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Shows a box of the type and, once it is up, records what it shows and acts on it.
int ShowAndAct(UINT type, Seen& seen, std::function<void(QMessageBox*)> act) {
  widgetstest::App();
  // The timer must be queued before Show, whose event loop fires it. seen is captured by reference
  // because Show returns before the caller's object goes; act is held as a copy.
  QTimer::singleShot(0, [&seen, act] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen.icon = box->icon();
    seen.text = box->text();
    for (QAbstractButton* b : box->buttons()) {
      // A help button does not answer the box, so it is kept out of both lists.
      if (box->buttonRole(b) == QMessageBox::HelpRole) continue;
      // Qt gives NoButton for a button that is not one of its standard ones, so such a button can
      // be told only by its label.
      seen.standard.append(box->standardButton(b));
      seen.labels.append(b->text());
    }
    if (box->defaultButton()) {
      seen.defaultLabel = box->defaultButton()->text();
      seen.defaultButton = box->standardButton(box->defaultButton());
    }
    act(box);
  });
  plat::ui::QtMessageBoxService service;
  return service.Show({L"Delete the annotation?", L"Voxa", type, 0});
}

}  // namespace

TEST(QtMessageBoxService, ShowsTheIconAndButtonsOfTheBoxType) {
  // One box type with what it must show, the button to click and the ID to return. Without an
  // MB_DEFBUTTON flag the first button is the default, as in the OK/Cancel row; MB_DEFBUTTON2 on
  // Yes/No makes it No.
  struct Case {
    UINT type;
    QMessageBox::Icon icon;
    QList<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton defaultButton;
    QMessageBox::StandardButton click;
    int result;
  } cases[] = {
      {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, QMessageBox::Question,
       {QMessageBox::Yes, QMessageBox::No}, QMessageBox::No, QMessageBox::Yes, IDYES},
      {MB_OKCANCEL | MB_ICONEXCLAMATION, QMessageBox::Warning, {QMessageBox::Ok, QMessageBox::Cancel},
       QMessageBox::Ok, QMessageBox::Cancel, IDCANCEL},
      {MB_OK | MB_ICONERROR, QMessageBox::Critical, {QMessageBox::Ok}, QMessageBox::Ok,
       QMessageBox::Ok, IDOK},
      {MB_ABORTRETRYIGNORE | MB_ICONINFORMATION | MB_DEFBUTTON3, QMessageBox::Information,
       {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore}, QMessageBox::Ignore,
       QMessageBox::Retry, IDRETRY},
  };
  for (const Case& c : cases) {
    Seen seen;
    const int result = ShowAndAct(c.type, seen, [&c](QMessageBox* box) { box->button(c.click)->click(); });
    EXPECT_EQ(result, c.result) << std::hex << c.type;
    EXPECT_EQ(seen.icon, c.icon) << std::hex << c.type;
    EXPECT_EQ(seen.text, "Delete the annotation?");
    // Only the set of buttons matters here, not the order in which Qt lists them, so both lists
    // are sorted before comparing.
    QList<QMessageBox::StandardButton> sorted = seen.standard;
    std::sort(sorted.begin(), sorted.end());
    QList<QMessageBox::StandardButton> expected = c.buttons;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected) << std::hex << c.type;
    EXPECT_EQ(seen.defaultButton, c.defaultButton) << std::hex << c.type;
  }
}

TEST(QtMessageBoxService, ButtonsQtLacksAndTheEscapeKey) {
  Seen seen;
  // The third button is the default, yet Esc must still answer Cancel. Try Again and Continue have
  // no standard Qt button, hence the checks by label, with the ampersand that marks the shortcut
  // key.
  int result = ShowAndAct(MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, seen, [](QMessageBox* box) {
    QTest::keyClick(box, Qt::Key_Escape);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(seen.labels.size(), 3);
  EXPECT_TRUE(seen.labels.contains("&Try Again"));
  EXPECT_EQ(seen.defaultLabel, "&Continue");

  // Yes/No has no escape answer: Esc is ignored and the box waits for a button.
  Seen yesNo;
  result = ShowAndAct(MB_YESNO, yesNo, [](QMessageBox* box) {
    QTest::keyClick(box, Qt::Key_Escape);
    box->close();
    // The click waits for a later pass of the event loop, so it finds the box only if Esc and
    // close() left it open. Having the box as context drops the timer if the box is destroyed
    // first.
    QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Yes)->click(); });
  });
  EXPECT_EQ(result, IDYES);

  Seen ok;
  // With OK as the only button, Esc counts as OK.
  EXPECT_EQ(ShowAndAct(MB_OK, ok, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }), IDOK);
}

TEST(QtMessageBoxService, UnknownButtonSetShowsNothing) {
  widgetstest::App();
  plat::ui::QtMessageBoxService service;
  // No timer is queued here, so a box that did open would block the test; 0 must come back without
  // one.
  EXPECT_EQ(service.Show({L"x", L"", 0x9, 0}), 0);
}
