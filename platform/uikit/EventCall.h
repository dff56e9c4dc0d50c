// CEventCall: calls a function whenever the object it watches receives an event of one type, and
// lets the event go on. It belongs to the watched object and ends with it.
#pragma once
#include <QEvent>
#include <QObject>
#include <functional>
#include <utility>

namespace uikit {

class CEventCall : public QObject {
 public:
  CEventCall(QObject* pWatched, QEvent::Type type, std::function<void()> call)
      : QObject(pWatched), m_type(type), m_call(std::move(call)) {
    pWatched->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* pEvent) override {
    if (pEvent->type() == m_type) m_call();
    return false;
  }

 private:
  QEvent::Type m_type;
  std::function<void()> m_call;
};

}  // namespace uikit
