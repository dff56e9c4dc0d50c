/*
 * Shows and hides one Qt tooltip according to the mouse messages relayed to it. RelayEvent looks
 * up the message's window among the tools and passes the text, or an empty one, to Show, which
 * acts only on a change.
 */
#include "platform/ui/widgets/ToolTipCtrl.h"

#include <QCursor>
#include <QToolTip>
#include <algorithm>

BOOL CToolTipCtrl::Create(CWnd* pOwner) {
  if (m_pOwner || !pOwner || !pOwner->GetWidget()) return FALSE;
  m_pOwner = pOwner;
  return TRUE;
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, const std::wstring& text) {
  if (!m_pOwner || !pWnd || !pWnd->GetWidget()) return FALSE;
  // Without tracking, Qt reports mouse moves only while a button is held.
  pWnd->GetWidget()->setMouseTracking(true);
  const HWND hWnd = pWnd->GetSafeHwnd();
  // One entry per window: adding a tool again replaces its text.
  auto it = std::find_if(m_tools.begin(), m_tools.end(), [hWnd](const Tool& t) { return t.hWnd == hWnd; });
  if (it != m_tools.end())
    it->text = text;
  else
    m_tools.push_back({hWnd, text});
  return TRUE;
}

void CToolTipCtrl::Activate(BOOL bActivate) {
  m_bActive = bActivate != FALSE;
  // Empty text means hide, so a visible tip goes away at once.
  if (!m_bActive) Show(std::wstring());
}

void CToolTipCtrl::RelayEvent(const MSG* pMsg) {
  if (!m_pOwner || !pMsg || pMsg->message < WM_MOUSEFIRST || pMsg->message > WM_MOUSELAST) return;
  if (pMsg->message != WM_MOUSEMOVE || !m_bActive) {
    Show(std::wstring());
    return;
  }
  const auto it =
      std::find_if(m_tools.begin(), m_tools.end(), [pMsg](const Tool& t) { return t.hWnd == pMsg->hwnd; });
  Show(it != m_tools.end() ? it->text : std::wstring());
}

void CToolTipCtrl::Show(const std::wstring& text) {
  // Moves within one tool repeat the same text; stopping here avoids showing the tip anew for each
  // of them.
  if (text == m_strShown) return;
  m_strShown = text;
  if (text.empty())
    QToolTip::hideText();
  else
    QToolTip::showText(QCursor::pos(), QString::fromStdWString(text), m_pOwner ? m_pOwner->GetWidget() : nullptr);
}
