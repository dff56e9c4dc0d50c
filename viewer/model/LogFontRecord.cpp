/*
 * Converts a LOGFONTW to and from its fixed byte record and limits the face name in both
 * directions. PackLogFont and UnpackLogFont share one layout, with integers from offset 0, single
 * bytes from 20 and name units from 28, so a change to one needs the same change in the other.
 * Names pass through vectors of UTF-16 units because the limit counts 16-bit units, while a
 * wchar_t may be wider.
 */
#include "viewer/model/LogFontRecord.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Works on the unsigned value so that negative numbers shift predictably: a height of -12 is
// stored as F4 FF FF FF.
void LogFontPut32(BYTE* p, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(u >> (8 * i));
}

std::int32_t LogFontGet32(const BYTE* p) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= std::uint32_t(p[i]) << (8 * i);
  return static_cast<std::int32_t>(u);
}

// UTF-16 code units of a wide text (characters beyond the BMP as surrogate pairs).
std::vector<std::uint16_t> LogFontUtf16(const std::wstring& text) {
  std::vector<std::uint16_t> units;
  for (const wchar_t c : text) {
    const auto cp = static_cast<std::uint32_t>(c);
    // U+1F600 becomes 0xD83D and 0xDE00: less 0x10000 it is 0xF600, whose upper bits give 0x3D and
    // whose low ten bits give 0x200.
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      units.push_back(static_cast<std::uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      units.push_back(static_cast<std::uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<std::uint16_t>(cp));
    }
  }
  return units;
}

std::wstring LogFontFromUtf16(const std::vector<std::uint16_t>& units) {
  std::wstring text;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const std::uint32_t u = units[i];
    // Only a high surrogate directly followed by a low one is joined; an unpaired half, including
    // one at the very end, is copied as it stands.
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      text += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      text += static_cast<wchar_t>(u);
    }
  }
  return text;
}

// At most 31 code units, never splitting a surrogate pair.
std::vector<std::uint16_t> LogFontCutUnits(std::vector<std::uint16_t> units) {
  if (units.size() > kLogFontFaceChars) {
    units.resize(kLogFontFaceChars);
    // If the last unit kept is a high surrogate, its partner was just cut off, so the name ends at
    // 30 units instead.
    if (units.back() >= 0xD800 && units.back() < 0xDC00) units.pop_back();
  }
  return units;
}

}  // namespace

std::wstring GetLogFontFaceName(const LOGFONTW& logFont) {
  std::wstring face;
  // The bound of 32 stops the read when the array has no terminator.
  for (std::size_t i = 0; i < 32 && logFont.lfFaceName[i]; ++i) face += logFont.lfFaceName[i];
  return face;
}

void SetLogFontFaceName(LOGFONTW& logFont, const std::wstring& face) {
  // Text after an embedded null is dropped; with no null, find returns npos and substr keeps the
  // whole name.
  const std::wstring cut = LogFontFromUtf16(LogFontCutUnits(LogFontUtf16(face.substr(0, face.find(L'\0')))));
  // Clearing the whole array removes the tail of a longer earlier name and supplies the
  // terminator.
  std::fill(std::begin(logFont.lfFaceName), std::end(logFont.lfFaceName), L'\0');
  for (std::size_t i = 0; i < cut.size() && i < kLogFontFaceChars; ++i) logFont.lfFaceName[i] = cut[i];
}

std::array<BYTE, kLogFontRecordSize> PackLogFont(const LOGFONTW& lf) {
  std::array<BYTE, kLogFontRecordSize> r{};
  LogFontPut32(&r[0], lf.lfHeight);
  LogFontPut32(&r[4], lf.lfWidth);
  LogFontPut32(&r[8], lf.lfEscapement);
  LogFontPut32(&r[12], lf.lfOrientation);
  LogFontPut32(&r[16], lf.lfWeight);
  const BYTE bytes[8] = {lf.lfItalic,       lf.lfUnderline,     lf.lfStrikeOut, lf.lfCharSet,
                         lf.lfOutPrecision, lf.lfClipPrecision, lf.lfQuality,   lf.lfPitchAndFamily};
  for (int i = 0; i < 8; ++i) r[20 + i] = bytes[i];
  const std::vector<std::uint16_t> units = LogFontCutUnits(LogFontUtf16(GetLogFontFaceName(lf)));
  // The record starts zeroed and at most 31 units are written, up to byte 89, so bytes 90 and 91
  // remain as the terminator.
  for (std::size_t i = 0; i < units.size(); ++i) {
    r[28 + 2 * i] = static_cast<BYTE>(units[i] & 0xFF);
    r[29 + 2 * i] = static_cast<BYTE>(units[i] >> 8);
  }
  return r;
}

bool UnpackLogFont(const BYTE* data, std::size_t size, LOGFONTW& lf) {
  if (!data || size != kLogFontRecordSize) return false;
  // Starts uninitialised, so each field must be assigned below before it is copied to lf.
  LOGFONTW out;
  out.lfHeight = LogFontGet32(data);
  out.lfWidth = LogFontGet32(data + 4);
  out.lfEscapement = LogFontGet32(data + 8);
  out.lfOrientation = LogFontGet32(data + 12);
  out.lfWeight = LogFontGet32(data + 16);
  out.lfItalic = data[20];
  out.lfUnderline = data[21];
  out.lfStrikeOut = data[22];
  out.lfCharSet = data[23];
  out.lfOutPrecision = data[24];
  out.lfClipPrecision = data[25];
  out.lfQuality = data[26];
  out.lfPitchAndFamily = data[27];
  std::vector<std::uint16_t> units;
  // Accepts a record whose 32 units hold no terminator; the cut below then shortens the name.
  for (std::size_t i = 0; i < 32; ++i) {
    const std::uint16_t u = static_cast<std::uint16_t>(data[28 + 2 * i] | (data[29 + 2 * i] << 8));
    if (!u) break;
    units.push_back(u);
  }
  SetLogFontFaceName(out, LogFontFromUtf16(LogFontCutUnits(units)));
  lf = out;
  return true;
}
