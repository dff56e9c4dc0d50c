// The commands "LoadImplant" and "UnloadImplant".
#include <cstdint>
#include <string>

#include "foundation/SmartLog.h"
#include "geometry/GeometricObject.h"
#include "nodetree/Node.h"
#include "rendering/engine/EngineAccess.h"
#include "rendering/engine/RavoD/RavoDRequest.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/frame/RavoDFunctions.h"
#include "rendering/frame/RavoReturnValue.h"

namespace {

constexpr const char* kImReplyPrefix = "Im09| --\r\n";

// The reply: the result, "NG" as the error text when asked, the request's third string echoed when
// there is one.
std::string ImReply(const CRavoDFunctions& functions, CSmartLog_& log, std::int32_t iResult, const char* pszError,
                    const std::string& strMetaData) {
  CRavoReturnValue reply(iResult, pszError, "", "");
  // The metadata is set only when there is some; otherwise the reply keeps the state its
  // constructor gave it.
  if (!strMetaData.empty()) reply.m_strData2 = strMetaData;
  return FinishRavoDReply(functions, log, reply, kImReplyPrefix);
}

}  // namespace

std::string CRavoDFunctions::LoadImplant(const std::string& rstrParam) {
  CSmartLog_ log(m_iLogChannel, L"Im01| CRavoDFunctions::LoadImplant(rstrParam)");
  CRavoDRequest request(*this, log, rstrParam);
  // A wrong command name is refused before any field is read, and the third data string is not
  // echoed in that case.
  if (request.Node().GetName() != "LoadImplant") return ImReply(*this, log, -1, "NG", "");
  const std::string strInstanceId = request.Value("strInstanceId");
  const std::string strImplantId = request.Value("strImplantId");
  log.PrintfToWide("Im02| strInstanceId = %s, strImplantId = %s", strInstanceId.c_str(), strImplantId.c_str());

  // Logged only: the engine reads the model axes from the element itself.
  const CVector3D<double> mainAxis = ParseVector3D(",", request.ValueOr("CImplant/v3dtfMainAxis", "1,0,0"));
  // The default axis shows up in the log only. It is not written into the element, so the engine
  // doesn't see that 0,1,0 was assumed.
  const CVector3D<double> subAxis = ParseVector3D(",", request.ValueOr("CImplant/v3dtfSubAxis", "0,1,0"));
  log.PrintfToWide("Im03| v3dtfMainAxis = %s", mainAxis.ToText(", ", "%f").c_str());
  log.PrintfToWide("Im04| v3dtfSubAxis  = %s", subAxis.ToText(", ", "%f").c_str());

  // The implant's description is passed on as XML text. When the request has no such element an
  // empty one is written in its place, so the engine receives an element in either case.
  const CNode* pElement = request.Find("CImplant");
  const std::string strImplant = pElement ? pElement->WriteXmlString() : CNode("CImplant").WriteXmlString();
  // The request's second data string holds the raw bytes of the model. They may contain zero
  // bytes, so the length is passed next to the pointer; an empty string becomes length 0 and a
  // null pointer.
  const std::string& strStl = request.Data1();
  // The free function is called with ::, because the member LoadImplant hides it here. It does its
  // own lookup of the instance, so this handler has no engine pointer to test.
  const std::int32_t iResult =
      ::LoadImplant(strInstanceId, strImplantId.c_str(), strStl.size(),
                    strStl.empty() ? nullptr : reinterpret_cast<const unsigned char*>(strStl.data()), strImplant);
  return ImReply(*this, log, iResult, "", request.Data2());
}

std::string CRavoDFunctions::UnloadImplant(const std::string& rstrParam) {
  CSmartLog_ log(m_iLogChannel, L"Im05| CRavoDFunctions::UnloadImplant(rstrParam)");
  CRavoDRequest request(*this, log, rstrParam);
  // As in LoadImplant, the wrong name gives -1 and "NG" with nothing echoed.
  if (request.Node().GetName() != "UnloadImplant") return ImReply(*this, log, -1, "NG", "");
  const std::string strInstanceId = request.Value("strInstanceId");
  const std::string strImplantId = request.Value("strImplantId");
  log.PrintfToWide("Im06| strInstanceId = %s, strImplantId = %s", strInstanceId.c_str(), strImplantId.c_str());
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  // Here the handler finds the engine itself, and an unknown instance gives -1. The error text
  // stays empty, which tells this case from a wrong command name.
  const std::int32_t iResult = pEngine ? pEngine->UnloadImplant(strImplantId) : -1;
  return ImReply(*this, log, iResult, "", request.Data2());
}
