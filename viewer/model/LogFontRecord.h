// The 92-byte LOGFONTW record of the registry and of annotation settings, little-endian: five
// 32-bit integers (height, width, escapement, orientation, weight), eight bytes (italic, underline,
// strike-out, character set, output precision, clip precision, quality, pitch and family) and the
// face name as 32 UTF-16 code units. A face name holds at most 31 code units and a terminator:
// longer names are cut to 31 on writing, on reading and by SetLogFontFaceName.
#pragma once
#include <array>
#include <cstddef>
#include <string>

#include "platform/ui/gdi/DC.h"

constexpr std::size_t kLogFontRecordSize = 92;
constexpr std::size_t kLogFontFaceChars = 31;

std::array<BYTE, kLogFontRecordSize> PackLogFont(const LOGFONTW& logFont);
// Reads the record only when size is exactly 92; false (font untouched) otherwise.
bool UnpackLogFont(const BYTE* data, std::size_t size, LOGFONTW& logFont);

// Face name helpers (cut to 31 characters).
void SetLogFontFaceName(LOGFONTW& logFont, const std::wstring& face);
std::wstring GetLogFontFaceName(const LOGFONTW& logFont);
