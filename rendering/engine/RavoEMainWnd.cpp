/*
 * Publishes the library's main window through a global pointer and reads its two log switches from
 * one settings value, where 3 turns on both.
 */
#include "rendering/engine/RavoEMainWnd.h"

#include "foundation/SmartLog.h"
#include "rendering/frame/RavoESettings.h"

std::atomic<CRavoEMainWnd*> g_pRavoEMainWnd{nullptr};

CRavoEMainWnd::CRavoEMainWnd(int iLogChannel) : m_iLogChannel(iLogChannel) {
  const DWORD dwLogXmlArgs = ReadRavoESettingDword(HKEY_CURRENT_USER, kRavoEDebugKey, "dwLogXmlArgs", 0);
  m_bLogXmlArgs = (dwLogXmlArgs & 1) != 0;
  m_bLogXmlEvents = (dwLogXmlArgs & 2) != 0;
}

CRavoEMainWnd::~CRavoEMainWnd() {
  CRavoEMainWnd* self = this;
  // Clears the global in one atomic step and only if it still points to this window, so a newer
  // window stays published. The local copy is needed because the call overwrites its first
  // argument on a mismatch.
  g_pRavoEMainWnd.compare_exchange_strong(self, nullptr);
}

std::unique_ptr<CWndObject> CRavoEMainWnd::Create() {
  auto pWnd = std::make_unique<CRavoEMainWnd>(CSmartLog_::GetLogChannelId("RavoD"));
  g_pRavoEMainWnd = pWnd.get();
  return pWnd;
}
