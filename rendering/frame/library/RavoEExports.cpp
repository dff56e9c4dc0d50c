// The exports of the rendering library. No exception leaves them: a failure is logged and
// answered with the empty reply.
#include "rendering/frame/RavoEExports.h"

#include <cstring>
#include <exception>
#include <string_view>

#include "foundation/SmartLog.h"
#include "rendering/frame/RavoEApp.h"

namespace {

int LogChannel() {
  const CRavoEApp* app = GetRavoEApp();
  return app ? app->m_iLogChannel : -1;
}

void LogFailure(const char* entry, std::string_view command, const char* kind, const std::string& what) {
  CSmartLog_ log(LogChannel());
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.PrintfToWide("RvX1| %s(%.*s): %s%s", entry, static_cast<int>(command.size()), command.data(), kind,
                   what.c_str());
}

// Runs body; whatever it throws is logged and turned into the fallback value.
template <class T, class Body>
T Guarded(const char* entry, std::string_view command, T fallback, Body body) noexcept {
  try {
    return body();
  } catch (const std::string& text) {
    LogFailure(entry, command, "Error: ", text);
  } catch (const char* text) {
    LogFailure(entry, command, "Error: ", text ? text : "");
  } catch (const std::exception& e) {
    LogFailure(entry, command, "Exception: ", e.what());
  } catch (...) {
    LogFailure(entry, command, "Unknown error.", "");
  }
  return fallback;
}

// The handler of a command and the object it runs on; nulls when the library is not running or
// the name is unknown. Allocates nothing once the library runs.
struct CFoundCommand {
  const RavoCommandHandler* pHandler = nullptr;
  CRavoDFunctions* pTarget = nullptr;
};

CFoundCommand FindCommand(std::string_view name) {
  if (!StartRavoEApp()) return {};
  const CRavoCommandTable* table = g_pCommandTable.load();
  if (!table || !table->GetTarget()) return {};
  return {table->Find(name), table->GetTarget()};
}

std::string g_ForwardProxyFunc(const std::string& strCommand, const std::string& strParam) {
  return Guarded("g_ForwardProxyFunc", strCommand, std::string(), [&] {
    const CFoundCommand found = FindCommand(strCommand);
    return found.pHandler ? (*found.pHandler)(*found.pTarget, strParam) : std::string();
  });
}

}  // namespace

void g_InitFunc(RavoEBackwardProxyFunc pfnCallback, RavoEForwardProxyFunc* ppfnForward) {
  Guarded("g_InitFunc", "", 0, [&] {
    StartRavoEApp();
    g_BackwardProxyFunc = pfnCallback;
    if (ppfnForward) *ppfnForward = &g_ForwardProxyFunc;
    return 0;
  });
}

std::int64_t g_CallForwardProxyFunc(const char* pszCommand, const char* pParam, std::uint64_t ullParamBytes,
                                    char** ppReply) {
  const std::string_view command = pszCommand ? std::string_view(pszCommand) : std::string_view();
  return Guarded("g_CallForwardProxyFunc", command, std::int64_t{0}, [&]() -> std::int64_t {
    if (!pszCommand || !ppReply || (!pParam && ullParamBytes > 0)) return 0;
    const CFoundCommand found = FindCommand(command);
    if (!found.pHandler) return 0;
    const std::string param = ullParamBytes > 0 ? std::string(pParam, ullParamBytes) : std::string();
    const std::string reply = (*found.pHandler)(*found.pTarget, param);
    if (reply.empty()) return 0;
    char* array = new char[reply.size()];
    std::memcpy(array, reply.data(), reply.size());
    *ppReply = array;
    return static_cast<std::int64_t>(reply.size());
  });
}

void g_DeleteCharArrayOnDll(char* pArray) { delete[] pArray; }
