// The QGuiApplication of the device-context tests (fonts need one): made on first use and never
// destroyed (tearing it down among the static destructors of Qt's own libraries is not safe).
#pragma once
#include <QGuiApplication>

namespace gditest {

inline QGuiApplication& App() {
  static int argc = 1;
  static char name[] = "platform_ui_gdi_tests";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = QGuiApplication::instance()
                                    ? static_cast<QGuiApplication*>(QGuiApplication::instance())
                                    : new QGuiApplication(argc, argv);
  return *app;
}

}  // namespace gditest
