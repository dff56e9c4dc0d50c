// A mouse event sent straight to a widget, as the window system delivers it: no event loop runs.
#pragma once
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QWidget>

namespace orvtest {

inline void SendMouse(QWidget* pWidget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(at), QPointF(pWidget->mapToGlobal(at)), button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(pWidget, &event);
}

}  // namespace orvtest
