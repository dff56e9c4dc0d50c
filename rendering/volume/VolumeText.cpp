/*
 * Looks up header texts in a node tree and registry numbers stored as text, with one shared parser
 * so both kinds of number follow the same rules.
 */
#include "rendering/volume/VolumeText.h"

#include "foundation/Registry/Registry.h"
#include "nodetree/Node.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"

namespace voltext {

double ParseNumber(const std::string& text) { return plat::ParseDouble(text); }

std::string ChildValue(const CNode& parent, const std::string& key, const std::string& defaultText) {
  const CNode* child = parent.FindChild(key);
  if (!child) return defaultText;
  const CNameValue* value = child->FindAttribute("value");
  // An attribute that is present but empty does not fall back to defaultText.
  return value ? value->GetValue() : defaultText;
}

double ReadRegistryDouble(const CRegistry& registry, const wchar_t* name, double dDefault) {
  // The default passes through text with 15 decimals, so a default of 1e-16 comes back as 0.
  const std::string text = plat::FormatText("%.15f", dDefault);
  const std::wstring value = registry.ReadString(std::wstring(name), plat::FromUtf8(text));
  // Stored text that is no number gives 0 here, not dDefault.
  return ParseNumber(plat::ToUtf8(value));
}

}  // namespace voltext
