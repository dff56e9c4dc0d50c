// The QGuiApplication of the device-context tests (fonts need one).
#pragma once
#include <QGuiApplication>

#include "platform/testsupport/QtTestApp.h"

namespace gditest {

inline QGuiApplication& App() { return orvtest::QtApplication<QGuiApplication>(); }

}  // namespace gditest
