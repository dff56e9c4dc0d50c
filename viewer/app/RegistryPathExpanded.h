// A registry path setting with its environment variables expanded (%NAME%), as the start-up code
// and the implant database settings read them.
#pragma once
#include <string>

class CRegistryEx;

// The string value (the default when absent) with environment variables expanded into at most 260
// characters; empty when the value is empty or the expansion needs more room.
std::wstring ReadRegistryPathExpanded(const CRegistryEx& reg, const std::wstring& strName,
                                      const std::wstring& strDefault);
// The expansion step alone: empty for an empty text or one whose expansion needs more than 260
// characters (the terminating zero included).
std::wstring ExpandPath260(const std::wstring& strText);
