// Text boundary helpers: wide text (UTF-32 wchar_t) to and from UTF-8, UTF-16 and Windows code pages.
// Conversions never fail: what a code page cannot hold becomes its default character, as on Windows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

constexpr unsigned CP_ACP = 0;      // the "ANSI code page": CP932 here
constexpr unsigned CP_THREAD_ACP = 3;  // the thread's ANSI code page: CP932 here too
constexpr unsigned CP_SJIS = 932;
constexpr unsigned CP_UTF8 = 65001;
constexpr unsigned CP_UTF16LE = 1200;
constexpr unsigned CP_UTF16BE = 1201;

// UTF-8 <-> wide. Invalid UTF-8 bytes become U+FFFD.
std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view bytes);

// UTF-16 code units <-> wide (surrogate pairs joined and split; lone surrogates kept as is).
std::u16string ToUtf16(std::wstring_view text);
std::wstring FromUtf16(std::u16string_view units);

// UTF-16LE bytes, as stored in files and records. withNul appends the terminating 0x0000.
std::string ToUtf16LEBytes(std::wstring_view text, bool withNul = false);
// Reads whole code units; an odd trailing byte is dropped; stops at nothing (NULs are kept).
std::wstring FromUtf16LEBytes(const void* data, std::size_t byteCount);

// Code pages (Windows numbers). CP_ACP and CP_THREAD_ACP mean 932.
bool IsCodePageSupported(unsigned codePage);
// usedDefault is set when a character had no mapping and became the default character.
std::string WideToCodePage(std::wstring_view text, unsigned codePage = CP_ACP,
                           bool* usedDefault = nullptr);
std::wstring CodePageToWide(std::string_view bytes, unsigned codePage = CP_ACP);

// Shift_JIS (CP932) helpers: a lead byte starts a two-byte character.
constexpr bool IsSjisLeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

}  // namespace plat
