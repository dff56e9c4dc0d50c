// The QApplication of the UI-kit tests.
#pragma once
#include "platform/testsupport/QtTestApp.h"

namespace uikittest {

inline QApplication& App() { return orvtest::QtApp(); }

}  // namespace uikittest
