#include "platform/ui/core/CmdTarget.h"
#include "platform/ui/core/PostOwned.h"

#include <cstdio>
#include <string>

#include "platform/ui/core/HandlerGuard.h"
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <future>
#include <mutex>
#include <unordered_map>

namespace {

QEvent::Type PostedEventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}
QEvent::Type SentEventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

struct Message {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// A posted message. An owned payload (lParam) is freed here when the message is never delivered.
class CPostedEvent : public QEvent {
 public:
  explicit CPostedEvent(const Message& message, void (*pfnFree)(void*) = nullptr)
      : QEvent(PostedEventType()), m_message(message), m_pfnFree(pfnFree) {}
  ~CPostedEvent() override {
    if (m_pfnFree) m_pfnFree(reinterpret_cast<void*>(m_message.lParam));
  }
  CPostedEvent(const CPostedEvent&) = delete;
  CPostedEvent& operator=(const CPostedEvent&) = delete;
  Message m_message;
  void (*m_pfnFree)(void*);
};

// A call handed to the owning thread. Destroyed undelivered (its target went), it answers 0.
class CSentEvent : public QEvent {
 public:
  explicit CSentEvent(const Message& message) : QEvent(SentEventType()), m_message(message) {}
  ~CSentEvent() override {
    if (!m_bAnswered) m_result.set_value(0);
  }
  void Answer(LRESULT result) {
    m_result.set_value(result);
    m_bAnswered = true;
  }
  Message m_message;
  std::promise<LRESULT> m_result;
  bool m_bAnswered = false;
};

// The handler's description in an error report.
std::string MessageHandlerName(UINT message) {
  char text[48];
  std::snprintf(text, sizeof text, "WindowProc(message 0x%04X)", message);
  return text;
}

// The receiving object on the owning thread; Qt drops its pending events when it is deleted.
class CReceiver : public QObject {
 public:
  explicit CReceiver(CCmdTarget* pTarget) : m_pTarget(pTarget) {}
  CCmdTarget* Target() const { return m_pTarget; }

  // Counts posts with release; delivery acquires, so what a poster wrote before posting is
  // visible to the handler (Qt's queue lock does this too, outside what the thread sanitizer sees).
  std::atomic<std::uint64_t> m_ullPosted{0};

 protected:
  bool event(QEvent* pEvent) override {
    m_ullPosted.load(std::memory_order_acquire);
    if (pEvent->type() == PostedEventType()) {
      auto* pPosted = static_cast<CPostedEvent*>(pEvent);
      pPosted->m_pfnFree = nullptr;  // delivered: the handler owns the payload now
      const Message& m = pPosted->m_message;
      plat::ui::RunHandlerGuarded([&] { m_pTarget->WindowProc(m.message, m.wParam, m.lParam); },
                                  [&] { return MessageHandlerName(m.message); });
      return true;
    }
    if (pEvent->type() == SentEventType()) {
      auto* pSent = static_cast<CSentEvent*>(pEvent);
      const Message& m = pSent->m_message;
      LRESULT result = 0;
      plat::ui::RunHandlerGuarded([&] { result = m_pTarget->WindowProc(m.message, m.wParam, m.lParam); },
                                  [&] { return MessageHandlerName(m.message); });
      pSent->Answer(result);
      return true;
    }
    return QObject::event(pEvent);
  }

 private:
  CCmdTarget* m_pTarget;
};

// Living targets by handle. Handles count up from 2^29 (above every X window id) and are never
// reused.
struct HandleTable {
  std::mutex mutex;
  std::unordered_map<std::uintptr_t, CReceiver*> receivers;
  std::uintptr_t next = std::uintptr_t{1} << 29;
};

std::atomic<BOOL (*)(HWND)> g_pfnIsDisplayWindow{nullptr};
HandleTable& Handles() {
  static HandleTable* table = new HandleTable;  // outlives static destructors of targets
  return *table;
}

void Post(CReceiver* pReceiver, const Message& message, void (*pfnFree)(void*) = nullptr) {
  auto* pEvent = new CPostedEvent(message, pfnFree);
  pReceiver->m_ullPosted.fetch_add(1, std::memory_order_release);
  QCoreApplication::postEvent(pReceiver, pEvent);
}

}  // namespace

struct CCmdTarget::Impl {
  std::uintptr_t handle = 0;
  CReceiver* pReceiver = nullptr;
};

CCmdTarget::CCmdTarget() : m_pImpl(std::make_unique<Impl>()) {
  m_pImpl->pReceiver = new CReceiver(this);
  HandleTable& table = Handles();
  std::lock_guard lock(table.mutex);
  m_pImpl->handle = table.next++;
  table.receivers.emplace(m_pImpl->handle, m_pImpl->pReceiver);
}

CCmdTarget::~CCmdTarget() {
  {
    HandleTable& table = Handles();
    std::lock_guard lock(table.mutex);
    table.receivers.erase(m_pImpl->handle);
  }
  delete m_pImpl->pReceiver;  // drops the messages still queued for it
}

HWND CCmdTarget::GetSafeHwnd() const { return reinterpret_cast<HWND>(m_pImpl->handle); }

BOOL CCmdTarget::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return PostMessageW(GetSafeHwnd(), message, wParam, lParam);
}

LRESULT CCmdTarget::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessageW(GetSafeHwnd(), message, wParam, lParam);
}

LRESULT CCmdTarget::WindowProc(UINT, WPARAM, LPARAM) { return 0; }

BOOL CCmdTarget::OnCmdMsg(UINT, int, void*) { return FALSE; }

BOOL PostMessageW(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  HandleTable& table = Handles();
  std::lock_guard lock(table.mutex);
  const auto it = table.receivers.find(reinterpret_cast<std::uintptr_t>(hWnd));
  if (it == table.receivers.end()) return FALSE;
  Post(it->second, Message{message, wParam, lParam});
  return TRUE;
}

BOOL PostMessageOwned(HWND hWnd, UINT message, WPARAM wParam, void* pPayload, void (*pfnFree)(void*)) {
  HandleTable& table = Handles();
  std::lock_guard lock(table.mutex);
  const auto it = table.receivers.find(reinterpret_cast<std::uintptr_t>(hWnd));
  if (it == table.receivers.end()) {
    if (pfnFree) pfnFree(pPayload);
    return FALSE;
  }
  Post(it->second, Message{message, wParam, reinterpret_cast<LPARAM>(pPayload)}, pfnFree);
  return TRUE;
}

LRESULT SendMessageW(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  HandleTable& table = Handles();
  std::unique_lock lock(table.mutex);
  const auto it = table.receivers.find(reinterpret_cast<std::uintptr_t>(hWnd));
  if (it == table.receivers.end()) return 0;
  CReceiver* pReceiver = it->second;
  if (pReceiver->thread() == QThread::currentThread()) {
    // The owning thread is the only one that destroys the target, so it stays valid here.
    lock.unlock();
    return pReceiver->Target()->WindowProc(message, wParam, lParam);
  }
  auto* pEvent = new CSentEvent(Message{message, wParam, lParam});
  std::future<LRESULT> result = pEvent->m_result.get_future();
  pReceiver->m_ullPosted.fetch_add(1, std::memory_order_release);
  QCoreApplication::postEvent(pReceiver, pEvent);
  lock.unlock();
  return result.get();
}

CCmdTarget* TargetFromHandle(HWND hWnd) {
  HandleTable& table = Handles();
  std::lock_guard lock(table.mutex);
  const auto it = table.receivers.find(reinterpret_cast<std::uintptr_t>(hWnd));
  return it == table.receivers.end() ? nullptr : it->second->Target();
}

BOOL IsWindow(HWND hWnd) {
  if (!hWnd) return FALSE;
  {
    HandleTable& table = Handles();
    std::lock_guard lock(table.mutex);
    if (table.receivers.count(reinterpret_cast<std::uintptr_t>(hWnd))) return TRUE;
  }
  BOOL (*pfnCheck)(HWND) = g_pfnIsDisplayWindow.load();
  return pfnCheck && pfnCheck(hWnd) ? TRUE : FALSE;
}

void SetDisplayWindowCheck(BOOL (*pfnIsDisplayWindow)(HWND)) { g_pfnIsDisplayWindow.store(pfnIsDisplayWindow); }
