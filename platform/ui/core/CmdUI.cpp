/*
 * Records what an update rule sets on a command's item.
 */
#include "platform/ui/core/CmdUI.h"

void CCmdUI::Enable(BOOL bOn) {
  m_enabled = bOn != FALSE;
  m_bEnableChanged = TRUE;
}
void CCmdUI::SetCheck(int nCheck) { m_check = nCheck; }
void CCmdUI::SetRadio(BOOL bOn) {
  m_radio = bOn != FALSE;
  m_check = bOn ? 1 : 0;
}
void CCmdUI::SetText(const std::wstring& text) { m_text = text; }

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHandler) {
  m_bEnableChanged = FALSE;
  const BOOL bHandled = pTarget->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this);
  // Tests whether enabling was set, not whether a rule ran: a rule that sets only text still gets
  // its enabled state from the handler query.
  if (bDisableIfNoHandler && !m_bEnableChanged) {
    bool bHasHandler = false;
    pTarget->OnCmdMsg(m_nID, CN_COMMAND, &bHasHandler);
    Enable(bHasHandler ? TRUE : FALSE);
  }
  return bHandled;
}
