// Keeps the wait cursor up for a scope (nothing without a widget application).
#pragma once
#include <QApplication>

namespace pellar {

class WaitCursor {
 public:
  WaitCursor() : m_bShown(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
    if (m_bShown) QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~WaitCursor() {
    if (m_bShown) QApplication::restoreOverrideCursor();
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  bool m_bShown;
};

}  // namespace pellar
