// The proxy's invisible window: a message target on the user-interface thread to which any thread
// posts a registered message (PostMessage); the message reaches the handler on that thread in
// posting order. Posted messages still waiting when the window goes are dropped.
#pragma once
#include <functional>

#include "platform/ui/core/CmdTarget.h"

class CEngineEventWindow : public CCmdTarget {
 public:
  using Handler = std::function<LRESULT(UINT, WPARAM, LPARAM)>;

  explicit CEngineEventWindow(Handler handler) : m_handler(std::move(handler)) {}

  LRESULT WindowProc(UINT uiMessage, WPARAM wParam, LPARAM lParam) override {
    return m_handler ? m_handler(uiMessage, wParam, lParam) : 0;
  }

 private:
  Handler m_handler;
};
