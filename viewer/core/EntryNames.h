// Names of saved viewing states: "<name>_%Y/%m/%d(%a)%H:%M:%S" of a local time with English day
// names (whatever the process locale), and the quick-save template with every "{now14}" replaced
// by the local time "%Y%m%d%H%M%S".
#pragma once
#include <ctime>
#include <string>

std::wstring FormatStatusEntryName(const std::wstring& strName, const std::tm& localTime);
std::wstring ExpandNow14(const std::wstring& strTemplate, const std::tm& localTime);
