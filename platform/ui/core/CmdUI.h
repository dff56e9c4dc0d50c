// Command update rules. A CCmdUI stands for one user-interface item (menu item, toolbar button,
// shortcut) of a command id while its rule runs; the rule sets enable, check, radio and text. The
// base records what the rule set; the widgets layer's subclass applies it to a QAction.
//
// A class's command table, typically a function-local static in its OnCmdMsg override:
//   static const plat::ui::CommandMap<CMyDoc> map{{ID_EDIT_UNDO, &CMyDoc::OnUndo, &CMyDoc::OnUpdateUndo}};
//   return map.Route(*this, nID, nCode, pExtra) || CDocument::OnCmdMsg(nID, nCode, pExtra);
#pragma once
#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/ui/core/CmdTarget.h"

class CCmdUI {
 public:
  explicit CCmdUI(UINT nID = 0) : m_nID(nID) {}
  virtual ~CCmdUI() = default;

  virtual void Enable(BOOL bOn = TRUE);
  virtual void SetCheck(int nCheck = 1);  // 0 unchecked, 1 checked, 2 indeterminate
  virtual void SetRadio(BOOL bOn = TRUE);  // a check shown as a radio mark
  virtual void SetText(const std::wstring& text);
  // The rule asks the next target in the route to run its rule too.
  void ContinueRouting() { m_bContinueRouting = TRUE; }

  // Routes the update through the target. When no rule handles it and bDisableIfNoHandler is
  // set, the item is enabled exactly when some target handles the command. TRUE when a rule ran.
  BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHandler);

  UINT m_nID;
  BOOL m_bEnableChanged = FALSE;
  BOOL m_bContinueRouting = FALSE;
  // What the rule set, for the subclass and for tests.
  std::optional<bool> m_enabled;
  std::optional<int> m_check;
  std::optional<bool> m_radio;
  std::optional<std::wstring> m_text;
};

namespace plat::ui {

template <class T>
class CommandMap {
 public:
  using Command = void (T::*)();
  using Update = void (T::*)(CCmdUI*);
  struct Entry {
    UINT id;
    Command command;
    Update update = nullptr;
  };

  CommandMap(std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) m_entries[e.id] = e;
  }

  // OnCmdMsg's contract for this class's own entries.
  BOOL Route(T& target, UINT nID, int nCode, void* pExtra) const {
    const auto it = m_entries.find(nID);
    if (it == m_entries.end()) return FALSE;
    const Entry& e = it->second;
    if (nCode == CN_COMMAND) {
      if (!e.command) return FALSE;
      if (pExtra) {
        *static_cast<bool*>(pExtra) = true;
        return TRUE;
      }
      (target.*e.command)();
      return TRUE;
    }
    if (nCode == CN_UPDATE_COMMAND_UI && e.update) {
      auto* pCmdUI = static_cast<CCmdUI*>(pExtra);
      pCmdUI->m_bContinueRouting = FALSE;
      (target.*e.update)(pCmdUI);
      return !pCmdUI->m_bContinueRouting;
    }
    return FALSE;
  }

 private:
  std::unordered_map<UINT, Entry> m_entries;
};

}  // namespace plat::ui
