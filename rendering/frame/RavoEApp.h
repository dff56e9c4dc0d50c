// The rendering library's application object: the log channel, the handler object and command
// table, the hidden main window, the event generator and the debug console. One object exists
// while the library is in use: it is made and started on the first call of an export and ended
// when the library is unloaded (or the process exits).
#pragma once
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/DebugConsole.h"
#include "platform/wintypes.h"
#include "rendering/frame/CommandTable.h"
#include "rendering/frame/HumanHeadModel.h"
#include "rendering/frame/RavoDFunctions.h"
#include "rendering/frame/RavoEExports.h"
#include "rendering/frame/WndObject.h"

// Events reach the caller only while this object exists.
class CKwelEventGenerator {};

class CRavoEngine;  // the engine library's

class CRavoEApp {
 public:
  // Reads the Debug settings (handler switches, console) and may open the debug console; sets
  // g_pCommandTable to the (still empty) command table.
  CRavoEApp();
  CRavoEApp(const CRavoEApp&) = delete;
  CRavoEApp& operator=(const CRavoEApp&) = delete;
  // Closes the console; clears g_pCommandTable.
  virtual ~CRavoEApp();

  // Log channel, start-up banner, main window, command table, event generator. TRUE.
  virtual BOOL InitInstance();
  // Event generator (once the callbacks already under way have returned, no event reaches the
  // caller), then every engine (its jobs stopped; what they raise while stopping is dropped), then
  // the main window. 0.
  virtual int ExitInstance();

  // Passes an event text to the caller's callback ("OnKwelEvent") on the calling thread. 0 while
  // the event generator exists (whether or not a callback is stored), else -1. *pbDelivered
  // tells whether a callback received the text.
  int FireOnKwelEvent(const std::string& rstrParameters, bool* pbDelivered = nullptr);

  std::wstring m_strLogFilePath;  // strFullPathNameLogFile, expanded
  std::atomic<CKwelEventGenerator*> m_pKwelEventGenerator{nullptr};
  // FireOnKwelEvent calls between their look at the generator and the callback's return.
  std::atomic<int> m_iEventsInFlight{0};
  CRavoDFunctions m_functions;
  CRavoCommandTable m_mapCommand;
  int m_iLogChannel = -1;
  CConsole m_console;
  std::unique_ptr<CWndObject> m_pMainWnd;  // made by CreateRavoEMainWnd

  // ---- engines ----
  // Makes an engine (not yet initialised) with the library's main window, enters it under its
  // instance identifier and returns the identifier. Defined by the engine library.
  std::string NewEngine();
  // Destroys the engine of the identifier and removes its entry; an unknown one changes nothing.
  void DeleteEngine(const std::string& rstrId);
  // The engine of the identifier; null for an unknown one or one already deleted.
  CRavoEngine* FindEngine(const std::string& rstrId) const;
  // Fills the model from the debug file "strFullPathRavoHumanHeadStl" or, without one, from the
  // library's "STL" resource 1000. False (model as it was) when the resource cannot be had.
  bool LoadRavoHumanHead(CRavoHumanHead& model);

  // Engines by identifier; the map owns them. Entries keep a null pointer after ExitInstance.
  // The lock guards the map only: an engine is deleted outside it.
  std::map<std::string, CRavoEngine*> m_mapEngine;
  mutable std::mutex m_lockEngines;
  // Deletes an engine; set by NewEngine, which the engine library defines.
  void (*m_pfnDeleteEngine)(CRavoEngine*) = nullptr;
  // Shared by all engines from the first "InitEngine" on.
  CRavoHumanHead m_humanHead;
};

// The command table while the application object exists; null before and after.
extern std::atomic<CRavoCommandTable*> g_pCommandTable;
// The caller's event callback stored by g_InitFunc; null until then.
extern std::atomic<RavoEBackwardProxyFunc> g_BackwardProxyFunc;

// The application object, made and started on the first call; null once the library has ended
// (or when starting failed, which is retried on the next call).
CRavoEApp* StartRavoEApp();
// The running application object, or null; starts nothing.
CRavoEApp* GetRavoEApp();

// Makes the library's main window while the application starts (the log channels are registered
// by then); it lives until the application ends. The shared library's command list defines it
// with the engine's window; a program that links the frame alone gets none.
std::unique_ptr<CWndObject> CreateRavoEMainWnd();
