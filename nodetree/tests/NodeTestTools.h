// Text the node tree tests share.
#pragma once
#include <string>

namespace nodetest {
// The declaration the node writer puts first.
inline const std::string kDecl = "<?xml version='1.0' encoding='Shift_JIS' ?>\n";
}  // namespace nodetest
