/*
 * Builds the reply's node from a code and an optional text, then stores it in the record.
 */
#include "viewer/proxy/VoxaReturnValue.h"

#include "platform/text/Text.h"

VoxaReturnValue::VoxaReturnValue(std::int32_t iCode, const wchar_t* pszError) : m_node("VoxaReturnValue") {
  m_node.GetOrCreatePath("ulReturnValue").Attribute("value").SetUnsignedLong(static_cast<std::uint32_t>(iCode));
  m_node.GetOrCreatePath("strErrorString")
      .Attribute("value")
      .AssignValue(pszError ? plat::WideToCodePage(pszError) : std::string());
  // Comes last, so the stored node has both children.
  SetNode(m_node);
}
