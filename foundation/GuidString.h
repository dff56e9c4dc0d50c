// GUID text: braces and 38 characters, "{%08lX-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}" of the
// GUID's fields: upper-case hexadecimal except the third group, which is lower case, and the eight
// bytes of the last part in storage order. Engine identifiers and the names of shared mutexes and
// events are built from it.
#pragma once
#include <string>

#include "platform/system/SystemInfo.h"

// The text of a new GUID (plat::NewGuid).
std::string MakeGuidString();
// The text of the given GUID.
std::string MakeGuidString(const plat::Guid& guid);
