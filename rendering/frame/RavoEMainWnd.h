// The library's hidden main window: the event sink whose handlers turn a finished job's record
// into an event text for the caller's callback. It exists from the library's start to its end;
// job threads reach it through g_pRavoEMainWnd.
#pragma once
#include <atomic>
#include <string>

#include "platform/wintypes.h"
#include "rendering/frame/WndObject.h"

class CRavoEMainWnd : public CWndObject {
 public:
  // Reads "dwLogXmlArgs" of the library's Debug key: bit 0 the argument switch, bit 1 the
  // event switch. The log channel stays -1 until the application sets it.
  CRavoEMainWnd();
  ~CRavoEMainWnd() override = default;

  bool m_bLogXmlArgs = false;    // bit 0 of dwLogXmlArgs
  bool m_bLogXmlEvents = false;  // bit 1: handlers write the XML of each event they raise
  std::string m_strProgress;     // scratch text of the progress handler
  int m_iLogChannel = -1;
};

// The library's main window while the library runs; null before its start and after its end.
extern std::atomic<CRavoEMainWnd*> g_pRavoEMainWnd;
