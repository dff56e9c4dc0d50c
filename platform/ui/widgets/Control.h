// What the controls share: the command message a control sends its parent (WM_COMMAND with the
// control id in the low word of wParam, the notification code in the high word and the control's
// handle in lParam) and the word helpers.
#pragma once
#include "platform/ui/widgets/Wnd.h"

constexpr UINT WM_COMMAND = 0x0111;

constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(unsigned low, unsigned high) {
  return static_cast<WPARAM>((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}

// The window a control reports to: the nearest window among its widget's ancestors (layout
// containers without a window of their own are passed over); null when none.
inline CWnd* GetOwnerWnd(const CWnd* pControl) {
  for (QWidget* p = pControl->GetWidget() ? pControl->GetWidget()->parentWidget() : nullptr; p; p = p->parentWidget())
    if (CWnd* pWnd = CWnd::FromWidget(p)) return pWnd;
  return nullptr;
}

// Sends WM_COMMAND with the control's id and the code to its owner; 0 without one.
inline LRESULT NotifyParent(CWnd* pControl, UINT nCode) {
  CWnd* pParent = GetOwnerWnd(pControl);
  if (!pParent) return 0;
  return pParent->SendMessage(WM_COMMAND, MAKEWPARAM(pControl->GetDlgCtrlID(), nCode),
                              reinterpret_cast<LPARAM>(pControl->GetSafeHwnd()));
}
