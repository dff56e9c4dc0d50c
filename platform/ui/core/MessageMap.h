// A class's table from message ids (registered ones included, which are run-time values) to its
// member handlers. Built once, typically as a function-local static inside the class's WindowProc:
//   static const plat::ui::MessageMap<CMyWnd> map{{s_uiMyMessage, &CMyWnd::OnMyMessage}};
//   if (LRESULT r; map.Dispatch(*this, message, wParam, lParam, r)) return r;
// A later entry for the same id replaces an earlier one; id 0 (an unregistered name) is ignored.
#pragma once
#include <initializer_list>
#include <unordered_map>
#include <utility>

#include "platform/wintypes.h"

namespace plat::ui {

template <class T>
class MessageMap {
 public:
  using Handler = LRESULT (T::*)(WPARAM, LPARAM);

  MessageMap(std::initializer_list<std::pair<UINT, Handler>> entries) {
    for (const auto& [id, handler] : entries)
      if (id != 0 && handler != nullptr) m_handlers[id] = handler;
  }

  // True when the table has the message; the handler's answer goes to result.
  bool Dispatch(T& target, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) const {
    const auto it = m_handlers.find(message);
    if (it == m_handlers.end()) return false;
    result = (target.*(it->second))(wParam, lParam);
    return true;
  }

 private:
  std::unordered_map<UINT, Handler> m_handlers;
};

}  // namespace plat::ui
