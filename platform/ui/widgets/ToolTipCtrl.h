// CToolTipCtrl: a window's tooltip control. Tools are windows (usually the owner's controls) with
// their texts; the owner relays its mouse messages (RelayEvent). A relayed move over a tool shows
// the tool's text at the mouse; a move elsewhere or a button message hides it. Made by Create; an
// inactive control shows nothing.
#pragma once
#include <string>
#include <vector>

#include "platform/ui/widgets/Dialog.h"

constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_MOUSELAST = 0x020E;

class CToolTipCtrl {
 public:
  // FALSE when made already or without the owner's window.
  BOOL Create(CWnd* pOwner);
  // The control has been made (the form "has no window yet" before Create).
  BOOL IsCreated() const { return m_pOwner != nullptr; }
  // FALSE before Create or without the tool's window. A tool's mouse moves reach its owner's relay.
  BOOL AddTool(CWnd* pWnd, const std::wstring& text);
  void Activate(BOOL bActivate);
  // A mouse message (hwnd: the window under the mouse); other messages are ignored.
  void RelayEvent(const MSG* pMsg);
  // The text shown now; empty when hidden.
  const std::wstring& GetShownText() const { return m_strShown; }

 private:
  struct Tool {
    HWND hWnd;
    std::wstring text;
  };
  void Show(const std::wstring& text);
  CWnd* m_pOwner = nullptr;
  std::vector<Tool> m_tools;
  bool m_bActive = true;
  std::wstring m_strShown;
};
