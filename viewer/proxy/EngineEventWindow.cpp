/*
 * Carries messages from any thread to the handler through Qt's event queue. PostMessage wraps the
 * three values in a CPostedMessage, and event unwraps them on the thread the object belongs to.
 */
#include "viewer/proxy/EngineEventWindow.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

QEvent::Type MessageEventType() {
  // Registered once, on first use; the static's initialisation is thread-safe, so concurrent first
  // posts get the same type.
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

class CPostedMessage : public QEvent {
 public:
  CPostedMessage(UINT uiMessage, WPARAM wParam, LPARAM lParam)
      : QEvent(MessageEventType()), m_uiMessage(uiMessage), m_wParam(wParam), m_lParam(lParam) {}
  UINT m_uiMessage;
  WPARAM m_wParam;
  LPARAM m_lParam;
};

}  // namespace

CEngineEventWindow::CEngineEventWindow(Handler handler) : m_handler(std::move(handler)) {}

CEngineEventWindow::~CEngineEventWindow() = default;

void CEngineEventWindow::PostMessage(UINT uiMessage, WPARAM wParam, LPARAM lParam) {
  auto* pMessage = new CPostedMessage(uiMessage, wParam, lParam);
  m_ullPosted.fetch_add(1, std::memory_order_release);
  // The queue takes ownership of the event and deletes it, so it must be on the heap and not be
  // touched afterwards.
  QCoreApplication::postEvent(this, pMessage);
}

bool CEngineEventWindow::event(QEvent* pEvent) {
  // Only the ordering matters, not the value: it pairs with the release increment made before
  // posting, so the handler sees what the poster wrote earlier.
  m_ullPosted.load(std::memory_order_acquire);
  if (pEvent->type() != MessageEventType()) return QObject::event(pEvent);
  const auto* pMessage = static_cast<const CPostedMessage*>(pEvent);
  if (m_handler) m_handler(pMessage->m_uiMessage, pMessage->m_wParam, pMessage->m_lParam);
  return true;
}
