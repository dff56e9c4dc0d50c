/*
 * Holds window messages back in a process-wide deque until a caller drains them in order of
 * arrival. PostDeferredMessage makes room at the front and adds at the back; PostDeferredMessages
 * takes from the front and hands each item to PostAndDelete, which makes the real post.
 * CreateDeferredMessageQueue has to come first. The limit is checked against g_iItemCount, not the
 * deque's size, so every push and pop must adjust both.
 */
#include "viewer/core/DeferredMessageQueue.h"

#include <deque>
#include <optional>

#include "platform/error/WinError.h"

namespace {

// The queue (present between creation and destruction), the item count and the maximum.
std::optional<std::deque<std::unique_ptr<DeferredMessage>>> g_queue;
int g_iItemCount = 0;
int g_iMaxCount = -1;

}  // namespace

BOOL DeferredMessage::PostAndDelete(std::unique_ptr<DeferredMessage> item) {
  if (!item) return FALSE;
  return ::PostMessageW(item->m_hWnd, item->m_message, item->m_wParam, item->m_lParam);
}

bool CreateDeferredMessageQueue(int iMaxCount) {
  if (g_queue) {
    plat::SetLastError(plat::ERROR_INVALID_HANDLE);
    return false;
  }
  g_iMaxCount = iMaxCount;
  g_queue.emplace();
  return true;
}

std::unique_ptr<DeferredMessage> TakeDeferredMessage() {
  if (!g_queue || g_queue->empty()) return nullptr;
  std::unique_ptr<DeferredMessage> item = std::move(g_queue->front());
  g_queue->pop_front();
  --g_iItemCount;
  return item;
}

bool PostDeferredMessage(CCmdTarget* pWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!g_queue) return false;
  ++g_iItemCount;  // counts the new item
  // The new item is already counted: with a maximum of 3 and two waiting, the count is 3, one is
  // dropped, and two wait again after the push. The unsigned comparison turns negative maxima
  // other than -1 into huge limits.
  if (g_iMaxCount != -1 && static_cast<unsigned>(g_iItemCount) >= static_cast<unsigned>(g_iMaxCount)) {
    // Drop the oldest items unposted until the count is below the maximum.
    for (;;) {
      std::unique_ptr<DeferredMessage> dropped = TakeDeferredMessage();
      if (!dropped) break;
      if (static_cast<unsigned>(g_iItemCount) < static_cast<unsigned>(g_iMaxCount)) break;
    }
  }
  auto item = std::make_unique<DeferredMessage>();
  item->m_hWnd = pWnd ? pWnd->GetSafeHwnd() : nullptr;
  item->m_message = message;
  item->m_wParam = wParam;
  item->m_lParam = lParam;
  g_queue->push_back(std::move(item));
  return true;
}

int PostDeferredMessages(int iMaxItems) {
  int taken = 0;
  while (taken < iMaxItems) {
    std::unique_ptr<DeferredMessage> item = TakeDeferredMessage();
    if (!item) break;
    ++taken;
    DeferredMessage::PostAndDelete(std::move(item));  // a gone target fails silently
  }
  return taken;
}

void DestroyDeferredMessageQueue() {
  // Each taken item is a temporary, freed at once without being posted.
  while (g_queue && TakeDeferredMessage()) {
  }
  g_queue.reset();
  g_iItemCount = 0;
}

int GetDeferredMessageCount() { return g_queue ? static_cast<int>(g_queue->size()) : 0; }
