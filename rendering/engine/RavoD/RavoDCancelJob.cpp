// The "CancelJob" command.
#include <string>

#include "foundation/SmartLog.h"
#include "nodetree/Node.h"
#include "nodetree/TripleData.h"
#include "rendering/engine/EngineJobQueues.h"
#include "rendering/frame/RavoDFunctions.h"
#include "rendering/frame/RavoReturnValue.h"

namespace {

std::string ChildValue(const CNode& node, const std::string& name) {
  const CNode* pChild = node.FindChild(name);
  return pChild ? pChild->GetAttribute("value").GetValue() : std::string();
}

}  // namespace

std::string CRavoDFunctions::CancelJob(const std::string& rstrParam) {
  // This handler logs nothing: its scope is on no channel.
  CSmartLog_ log(-1, L"Rd01| CRavoDFunctions::CancelJob(rstrParam)");
  CXmlBin param;
  param.LoadFromText(rstrParam);
  const CNode node = param.GetNode();
  if (node.GetName() != "CancelJob") return CRavoReturnValue(-1, "NG", "", "").SaveToString();
  const std::string strInstanceId = ChildValue(node, "strInstanceId");
  const std::string strThreadId = ChildValue(node, "strThreadId");
  if (!CancelEngineJob(strInstanceId, strThreadId)) return CRavoReturnValue(-1, "", "", "").SaveToString();
  return CRavoReturnValue(0, "OK", "", "").SaveToString();
}
