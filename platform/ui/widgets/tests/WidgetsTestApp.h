// The QApplication of the widget tests.
#pragma once
#include "platform/testsupport/QtTestApp.h"

namespace widgetstest {

inline QApplication& App() { return orvtest::QtApp(); }

}  // namespace widgetstest
