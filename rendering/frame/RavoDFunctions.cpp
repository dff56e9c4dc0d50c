/*
 * Gives the handler object its log channel and XML logging switches at construction.
 */
#include "rendering/frame/RavoDFunctions.h"

#include "foundation/SmartLog.h"
#include "rendering/frame/RavoESettings.h"

CRavoDFunctions::CRavoDFunctions() : m_iLogChannel(CSmartLog_::GetLogChannelId("RavoD")) {
  // A setting of 3 turns both switches on, 2 only the replies.
  m_bLogIncomingXml = (ReadRavoESettingDword(HKEY_CURRENT_USER, kRavoEDebugKey, "dwLogXmlArgs", 0) & 1) != 0;
  m_bLogReplyXml = (ReadRavoESettingDword(HKEY_CURRENT_USER, kRavoEDebugKey, "dwLogXmlArgs", 0) & 2) != 0;
}
