// The Qt application of a test program: one per program, of the class the tests need
// (QCoreApplication, QGuiApplication or QApplication, whose header the caller includes), made on
// first use and never destroyed (tearing it down among the static destructors of Qt's own libraries
// is not safe).
#pragma once
#include <QCoreApplication>
#include <chrono>
#include <functional>

namespace orvtest {

// Runs the thread's events until the condition holds; false after the time-out.
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::minutes(2)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

template <class Application>
Application& QtApplication() {
  static int argc = 1;
  static char name[] = "orvella_tests";
  static char* argv[] = {name, nullptr};
  static Application* app = QCoreApplication::instance() ? static_cast<Application*>(QCoreApplication::instance())
                                                         : new Application(argc, argv);
  return *app;
}

}  // namespace orvtest

#ifdef QT_WIDGETS_LIB
#include <QApplication>
#include <QColorDialog>
#include <gtest/gtest.h>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

namespace orvtest {

// The QApplication of a test program that makes windows.
inline QApplication& QtApp() { return QtApplication<QApplication>(); }

// Runs a dialog modally; the steps get its widget once it shows and must end it. DoModal's result.
template <class Dialog>
auto RunDialogSteps(Dialog& dialog, std::function<void(QWidget*)> steps) {
  QTimer::singleShot(0, [steps] { steps(QApplication::activeModalWidget()); });
  return dialog.DoModal();
}

// Answers the next modal colour dialog with the colour, or cancels it without one.
inline void AnswerNextColorDialog(std::optional<QColor> color) {
  QTimer::singleShot(0, [color] {
    auto* pDialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    if (!pDialog) {
      ADD_FAILURE() << "no colour dialog";
      return;
    }
    if (color) {
      pDialog->setCurrentColor(*color);
      pDialog->accept();
    } else {
      pDialog->reject();
    }
  });
}

// A dialog's control by its id (the control's object name).
template <class T>
T* DialogControl(QWidget* pDialog, unsigned nID) {
  return pDialog->findChild<T*>(QString::number(nID));
}

}  // namespace orvtest
#endif
