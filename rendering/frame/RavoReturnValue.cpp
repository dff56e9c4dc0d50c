/*
 * Converts a command's result to and from its XML reply. The constructor builds a complete node
 * and then installs it in the base class; Parse loads a text through the base class and copies the
 * children into the members, so both must use the same child names.
 */
#include "rendering/frame/RavoReturnValue.h"

#include "nodetree/Node.h"

CRavoReturnValue::CRavoReturnValue(std::int32_t iResult, const std::string& strError,
                                   const std::string& strThreadId, const std::string& strInstanceId) {
  CNode node("CRavoReturnValue");
  node.GetOrCreatePath("ulReturnValue").Attribute("value").SetUnsignedLong(static_cast<std::uint32_t>(iResult));
  node.GetOrCreatePath("strErrorString").Attribute("value").AssignValue(strError);
  node.GetOrCreatePath("strThreadId").Attribute("value").AssignValue(strThreadId);
  node.GetOrCreatePath("strInstanceId").Attribute("value").AssignValue(strInstanceId);
  SetNodeReplacing(node);
}

void CRavoReturnValue::Parse(const std::string& strReply) {
  LoadFromText(strReply);
  const CNode node = GetNode();
  auto value = [&node](const char* name) -> std::string {
    const CNode* child = node.FindChild(name);
    // A missing child and a child without the attribute both give empty text.
    const CNameValue* attribute = child ? child->FindAttribute("value") : nullptr;
    return attribute ? attribute->GetValue() : std::string();
  };
  ulReturnValue = StringToInt(value("ulReturnValue"));
  strErrorString = value("strErrorString");
  strThreadId = value("strThreadId");
  strInstanceId = value("strInstanceId");
}
