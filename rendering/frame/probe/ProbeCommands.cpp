// Command list of the probe library (libRavoEProbe.so): test commands that let the frame's tests
// drive the exports, the dispatch and the start-up settings from outside, and the engine's main
// window as the library's.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "foundation/StringUtil.h"
#include "platform/text/Text.h"
#include "rendering/engine/RavoEMainWnd.h"
#include "rendering/frame/CommandTable.h"
#include "rendering/frame/RavoDFunctions.h"
#include "rendering/frame/RavoEApp.h"

namespace {

std::string Echo(CRavoDFunctions&, const std::string& param) { return param; }

std::string Empty(CRavoDFunctions&, const std::string&) { return {}; }

// "text" throws a narrow text, "std" a standard exception, anything else an int.
std::string Throw(CRavoDFunctions&, const std::string& param) {
  if (param == "text") throw std::string("probe failure");
  if (param == "std") throw std::runtime_error("probe failure");
  throw 7;
}

// Calls the stored event callback with the parameter as event text; its answer is the reply.
std::string Callback(CRavoDFunctions&, const std::string& param) {
  const RavoEBackwardProxyFunc callback = g_BackwardProxyFunc.load();
  return callback ? callback("OnKwelEvent", param) : std::string("no callback");
}

// What the start-up made of the settings, one "name=value" a line.
std::string State(CRavoDFunctions& functions, const std::string&) {
  const CRavoEApp* app = GetRavoEApp();
  const CRavoEMainWnd* wnd = g_pRavoEMainWnd.load();
  if (!app || !wnd) return "no application";
  return FormatString(
      "channel=%d\nincoming=%d\nreply=%d\nhandlerChannel=%d\nwndArgs=%d\nwndEvents=%d\nwndChannel=%d\n"
      "console=%d\ngenerator=%d\ntarget=%d\nlog=%s\n",
      app->m_iLogChannel, functions.m_bLogIncomingXml, functions.m_bLogReplyXml, functions.m_iLogChannel,
      wnd->m_bLogXmlArgs, wnd->m_bLogXmlEvents, wnd->m_iLogChannel, app->m_console.IsOpen(),
      app->m_pKwelEventGenerator.load() != nullptr, &app->m_functions == &functions,
      plat::ToUtf8(app->m_strLogFilePath).c_str());
}

// Runs at process exit after the library has ended (it was registered before the library's own
// end): writes what is left of the library and the process's thread count to the file named by
// RAVOE_PROBE_END_FILE.
void WriteEndState() {
  const char* path = std::getenv("RAVOE_PROBE_END_FILE");
  if (!path) return;
  std::size_t threads = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++threads;
  if (FILE* f = std::fopen(path, "w")) {
    std::fprintf(f, "app=%d table=%d wnd=%d threads=%zu\n", GetRavoEApp() != nullptr, g_pCommandTable.load() != nullptr,
                 g_pRavoEMainWnd.load() != nullptr, threads);
    std::fclose(f);
  }
}

}  // namespace

void FillRavoCommandTable(CRavoCommandTable& table) {
  if (std::getenv("RAVOE_PROBE_END_FILE")) std::atexit(&WriteEndState);
  table.Add("Echo", &Echo);
  table.Add("Empty", &Empty);
  table.Add("Throw", &Throw);
  table.Add("Callback", &Callback);
  table.Add("State", &State);
}

std::unique_ptr<CWndObject> CreateRavoEMainWnd() { return CRavoEMainWnd::Create(); }
