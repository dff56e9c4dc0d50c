// Number texts of volume headers: decimal point whatever the process locale, 0 for no number.
#pragma once
#include <string>

class CNode;

namespace voltext {

// The number at the start of the text (strtod in the C numeric locale); 0 when there is none.
double ParseNumber(const std::string& text);

// The "value" text of the child named key, or defaultText when the child or its attribute is
// missing.
std::string ChildValue(const CNode& parent, const std::string& key, const std::string& defaultText = "");

}  // namespace voltext

class CRegistry;

namespace voltext {

// A floating-point registry value stored as text: the default is formatted "%.15f", read with
// CRegistry's string read (which throws a narrow text for a value of another type) and converted.
double ReadRegistryDouble(const CRegistry& registry, const wchar_t* name, double dDefault);

}  // namespace voltext
