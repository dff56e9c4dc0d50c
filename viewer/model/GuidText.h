// Object identities: a new GUID as lower-case text 8-4-4-4-12 (36 characters, no braces), the
// first three groups as the GUID's numbers, the last two as its eight final bytes in storage order.
#pragma once
#include <string>

#include "platform/system/SystemInfo.h"

std::wstring CreateGuidString();
std::wstring FormatGuidLower(const plat::Guid& guid);
