// The QApplication of the widget tests: one per program, made on first use and never destroyed
// (tearing it down among the static destructors of Qt's own libraries is not safe).
#pragma once
#include <QApplication>

namespace widgetstest {

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "platform_ui_widgets_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = QApplication::instance() ? static_cast<QApplication*>(QApplication::instance())
                                                      : new QApplication(argc, argv);
  return *app;
}

}  // namespace widgetstest
