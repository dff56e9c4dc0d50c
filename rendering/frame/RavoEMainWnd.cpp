/*
 * Defines the process-wide window pointer, initially null, and a constructor that splits one
 * registry value into two logging switches.
 */
#include "rendering/frame/RavoEMainWnd.h"

#include "rendering/frame/RavoESettings.h"

std::atomic<CRavoEMainWnd*> g_pRavoEMainWnd{nullptr};

CRavoEMainWnd::CRavoEMainWnd() {
  m_bLogXmlArgs = (ReadRavoESettingDword(HKEY_CURRENT_USER, kRavoEDebugKey, "dwLogXmlArgs", 0) & 1) != 0;
  m_bLogXmlEvents = (ReadRavoESettingDword(HKEY_CURRENT_USER, kRavoEDebugKey, "dwLogXmlArgs", 0) & 2) != 0;
}
