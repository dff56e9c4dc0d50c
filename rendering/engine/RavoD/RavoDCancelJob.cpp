// The "CancelJob" command.
#include <string>

#include "foundation/SmartLog.h"
#include "rendering/engine/EngineAccess.h"
#include "rendering/engine/RavoD/RavoDRequest.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/frame/RavoDFunctions.h"
#include "rendering/frame/RavoReturnValue.h"

std::string CRavoDFunctions::CancelJob(const std::string& rstrParam) {
  // This handler logs nothing: its scope and its request are on no channel.
  CSmartLog_ log(-1, L"Rd01| CRavoDFunctions::CancelJob(rstrParam)");
  const CRavoDRequest request(false, log, rstrParam);
  // Both refusals return -1; the text "NG" marks a wrong command name, an empty text an unknown
  // instance.
  if (request.Node().GetName() != "CancelJob") return CRavoReturnValue(-1, "NG", "", "").SaveToString();
  CRavoEngine* pEngine = FindRavoEngine(request.Value("strInstanceId"));
  if (!pEngine) return CRavoReturnValue(-1, "", "", "").SaveToString();
  // strThreadId is the job name that the starting command returned. What the engine did with it is
  // not checked, so the "OK" below means that the engine was found and asked, not that a job has
  // stopped.
  pEngine->CancelJob(request.Value("strThreadId"));
  return CRavoReturnValue(0, "OK", "", "").SaveToString();
}
