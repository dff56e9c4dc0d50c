// The QApplication of the widget tests.
#pragma once
#include <QApplication>

#include "platform/testsupport/QtTestApp.h"

namespace widgetstest {

inline QApplication& App() { return orvtest::QtApplication<QApplication>(); }

}  // namespace widgetstest
