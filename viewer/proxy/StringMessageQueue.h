// Bounded hand-over queue from producer threads to the user-interface thread. Producers Push; each
// successful push is matched by one notification (posted by the caller), and each notification Pops
// one item. The queue owns what it holds; a popped item belongs to the caller, and an item whose push
// failed stays with the caller.
//   - Push fails at once while the queue is closing (last error ERROR_SHUTDOWN_IN_PROGRESS), and when
//     it holds its capacity already (the space signal is then cleared until the next removal).
//   - Pop waits for an item or the stop signal; the stop signal wins when both are set.
//   - Close sets the closing flag, takes every item out (the space signal set for each) and sets the
//     stop signal; the items are handed back so the caller can release what they refer to.
//   - Reopen clears the closing flag and the stop signal and sets the space signal.
// All members may be called from any thread.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/error/WinError.h"

template <class T>
class CMessageQueue {
 public:
  enum class EWait { Space, Stopped, Timeout };

  explicit CMessageQueue(std::size_t nCapacity) : m_nCapacity(nCapacity) {}
  CMessageQueue(const CMessageQueue&) = delete;
  CMessageQueue& operator=(const CMessageQueue&) = delete;
  ~CMessageQueue() = default;

  // True when the item was queued (item is then null); false leaves it with the caller.
  bool Push(std::unique_ptr<T>& item) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_bClosing) {
      plat::SetLastError(plat::ERROR_SHUTDOWN_IN_PROGRESS);
      return false;
    }
    if (m_items.size() >= m_nCapacity) {
      m_bSpace = false;
      return false;
    }
    m_items.push_back(std::move(item));
    m_changed.notify_all();
    return true;
  }

  // The head item; null when the stop signal ended the wait.
  std::unique_ptr<T> Pop() {
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [&] { return m_bStop || !m_items.empty(); });
    return m_bStop ? nullptr : TakeHead();
  }

  // The head item without waiting; null when the queue is empty or stopped.
  std::unique_ptr<T> TryPop() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_bStop || m_items.empty() ? nullptr : TakeHead();
  }

  // Waits up to the timeout for the stop or the space signal (stop first).
  EWait WaitForSpace(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(m_lock);
    if (!m_changed.wait_for(hold, timeout, [&] { return m_bStop || m_bSpace; })) return EWait::Timeout;
    return m_bStop ? EWait::Stopped : EWait::Space;
  }

  std::vector<std::unique_ptr<T>> Close() {
    std::vector<std::unique_ptr<T>> taken;
    std::lock_guard<std::mutex> hold(m_lock);
    m_bClosing = true;
    while (!m_items.empty()) taken.push_back(TakeHead());
    m_bStop = true;
    m_changed.notify_all();
    return taken;
  }

  void Reopen() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_bClosing = false;
    m_bStop = false;
    m_bSpace = true;
    m_changed.notify_all();
  }

  bool IsClosing() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_bClosing;
  }
  bool IsSpaceSignalled() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_bSpace;
  }
  std::size_t GetCount() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_items.size();
  }
  std::size_t GetCapacity() const { return m_nCapacity; }

 private:
  // Under the lock.
  std::unique_ptr<T> TakeHead() {
    std::unique_ptr<T> head = std::move(m_items.front());
    m_items.pop_front();
    m_bSpace = true;
    m_changed.notify_all();
    return head;
  }

  const std::size_t m_nCapacity;
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  std::deque<std::unique_ptr<T>> m_items;
  bool m_bStop = false;     // manual reset, clear at construction
  bool m_bSpace = true;     // manual reset, set at construction
  bool m_bClosing = false;
};

// The queue of narrow texts (the host link's requests, capacity 500).
class CStringMessageQueue : public CMessageQueue<std::string> {
 public:
  using CMessageQueue<std::string>::CMessageQueue;
};
