#include "rendering/volume/VolumeText.h"

#include <locale.h>

#include <cstdio>
#include <cstdlib>

#include "foundation/Registry/Registry.h"
#include "nodetree/Node.h"
#include "platform/text/Text.h"

namespace voltext {

double ParseNumber(const std::string& text) {
  static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
  return c ? strtod_l(text.c_str(), nullptr, c) : std::strtod(text.c_str(), nullptr);
}

std::string ChildValue(const CNode& parent, const std::string& key, const std::string& defaultText) {
  const CNode* child = parent.FindChild(key);
  if (!child) return defaultText;
  const CNameValue* value = child->FindAttribute("value");
  return value ? value->GetValue() : defaultText;
}

double ReadRegistryDouble(const CRegistry& registry, const wchar_t* name, double dDefault) {
  char text[512];
  std::snprintf(text, sizeof text, "%.15f", dDefault);
  const std::wstring value = registry.ReadString(std::wstring(name), plat::FromUtf8(text));
  return ParseNumber(plat::ToUtf8(value));
}

}  // namespace voltext
