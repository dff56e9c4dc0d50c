// The proxy's invisible window: a QObject on the user-interface thread to which any thread posts a
// registered message; the message reaches the handler on that thread as a Qt event, in posting
// order. Posted messages still waiting when the object goes are discarded.
#pragma once
#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/wintypes.h"

class CEngineEventWindow : public QObject {
 public:
  using Handler = std::function<LRESULT(UINT, WPARAM, LPARAM)>;

  explicit CEngineEventWindow(Handler handler);
  ~CEngineEventWindow() override;

  // Queues the message for the object's thread; safe from any thread.
  void PostMessage(UINT uiMessage, WPARAM wParam, LPARAM lParam);

 protected:
  bool event(QEvent* pEvent) override;

 private:
  Handler m_handler;
  // Counts posts with release; the receiver's acquire pairs with it, so what a poster wrote before
  // posting (the message itself) is visible to the receiver. Qt's queue lock does the same, but
  // outside what the thread sanitizer sees.
  std::atomic<std::uint64_t> m_ullPosted{0};
};
