// Version record: the version block that every binary and resource file carries (fixed file
// information, translation list, string tables), in a byte form that a reader finds in a file
// without loading it.
//
// Byte form (little-endian):
//   16 bytes   marker kVersionRecordMarker
//   u32        size of the record in bytes, marker and checksum included
//   u32        format (1)
//   13 x u32   VS_FIXEDFILEINFO
//   u32        number of translations, then each as u32 (language low word, code page high word)
//   u32        number of string tables, then per table: u16 language, u16 code page, u32 number
//              of strings, then per string: u16 name length, u16 value length (UTF-16 units),
//              name and value as UTF-16LE without NUL
//   u32        CRC-32 (IEEE) of all bytes before it
// In programs and shared libraries the record sits in the ELF section kVersionSectionName; data
// files may carry it anywhere (WriteVersionRecord appends it).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

namespace plat {

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};

constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BDu;
constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000u;
constexpr DWORD VS_FFI_FILEFLAGSMASK = 0x0000003Fu;

constexpr VS_FIXEDFILEINFO MakeFixedFileInfo(WORD f1, WORD f2, WORD f3, WORD f4, WORD p1, WORD p2,
                                             WORD p3, WORD p4) {
  return VS_FIXEDFILEINFO{VS_FFI_SIGNATURE,
                          VS_FFI_STRUCVERSION,
                          (DWORD{f1} << 16) | f2,
                          (DWORD{f3} << 16) | f4,
                          (DWORD{p1} << 16) | p2,
                          (DWORD{p3} << 16) | p4,
                          VS_FFI_FILEFLAGSMASK,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0};
}

// A "\VarFileInfo\Translation" entry.
constexpr DWORD MakeTranslation(WORD language, WORD codePage) {
  return DWORD{language} | (DWORD{codePage} << 16);
}

struct VersionString {
  std::u16string_view name;
  std::u16string_view value;
};

struct VersionStringTable {
  WORD language;
  WORD codePage;
  std::span<const VersionString> strings;
};

struct VersionRecordSpec {
  VS_FIXEDFILEINFO fixed;
  std::span<const DWORD> translations;
  std::span<const VersionStringTable> tables;
};

inline constexpr std::array<unsigned char, 16> kVersionRecordMarker = {
    0x7F, 'H', 'V', 'X', 'v', 'e', 'r', 's', 'i', 'o', 'n', 0x0D, 0x0A, 0x1A, 0x0A, 0x00};
inline constexpr const char* kVersionSectionName = ".halvex_version";
constexpr DWORD kVersionRecordFormat = 1;

namespace version_detail {

constexpr std::uint32_t Crc32(std::uint32_t crc, unsigned char byte) {
  crc ^= byte;
  for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  return crc;
}

// Writes bytes through put(byte) and keeps the running checksum.
template <typename Put>
struct Writer {
  Put put;
  std::uint32_t crc = 0xFFFFFFFFu;
  constexpr void Byte(unsigned char b) {
    crc = Crc32(crc, b);
    put(b);
  }
  constexpr void U16(std::uint32_t v) {
    Byte(static_cast<unsigned char>(v & 0xFF));
    Byte(static_cast<unsigned char>((v >> 8) & 0xFF));
  }
  constexpr void U32(std::uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  constexpr void Text(std::u16string_view s) {
    for (char16_t c : s) U16(c);
  }
};

constexpr std::size_t RecordSize(const VersionRecordSpec& spec) {
  std::size_t n = 16 + 4 + 4 + 13 * 4 + 4 + 4 * spec.translations.size() + 4;
  for (const auto& t : spec.tables) {
    n += 2 + 2 + 4;
    for (const auto& s : t.strings) n += 4 + 2 * (s.name.size() + s.value.size());
  }
  return n + 4;
}

template <typename Put>
constexpr void WriteRecord(const VersionRecordSpec& spec, Put put) {
  Writer<Put> w{put};
  for (unsigned char b : kVersionRecordMarker) w.Byte(b);
  w.U32(static_cast<std::uint32_t>(RecordSize(spec)));
  w.U32(kVersionRecordFormat);
  const VS_FIXEDFILEINFO& f = spec.fixed;
  for (DWORD v : {f.dwSignature, f.dwStrucVersion, f.dwFileVersionMS, f.dwFileVersionLS,
                  f.dwProductVersionMS, f.dwProductVersionLS, f.dwFileFlagsMask, f.dwFileFlags,
                  f.dwFileOS, f.dwFileType, f.dwFileSubtype, f.dwFileDateMS, f.dwFileDateLS})
    w.U32(v);
  w.U32(static_cast<std::uint32_t>(spec.translations.size()));
  for (DWORD t : spec.translations) w.U32(t);
  w.U32(static_cast<std::uint32_t>(spec.tables.size()));
  for (const auto& t : spec.tables) {
    w.U16(t.language);
    w.U16(t.codePage);
    w.U32(static_cast<std::uint32_t>(t.strings.size()));
    for (const auto& s : t.strings) {
      w.U16(static_cast<std::uint32_t>(s.name.size()));
      w.U16(static_cast<std::uint32_t>(s.value.size()));
      w.Text(s.name);
      w.Text(s.value);
    }
  }
  const std::uint32_t crc = ~w.crc;
  for (int i = 0; i < 4; ++i) put(static_cast<unsigned char>((crc >> (8 * i)) & 0xFF));
}

}  // namespace version_detail

constexpr std::size_t VersionRecordSize(const VersionRecordSpec& spec) {
  return version_detail::RecordSize(spec);
}

// The record at compile time, for a binary's own record: N must be VersionRecordSize(spec).
template <std::size_t N>
constexpr std::array<unsigned char, N> BuildVersionRecord(const VersionRecordSpec& spec) {
  std::array<unsigned char, N> out{};
  std::size_t i = 0;
  version_detail::WriteRecord(spec, [&](unsigned char b) {
    if (i < N) out[i] = b;
    ++i;
  });
  return out;
}

// The record at run time (names and values of at most 65535 UTF-16 units).
std::vector<unsigned char> BuildVersionRecord(const VersionRecordSpec& spec);

// Appends the record to a data file (created when missing); false when it cannot be written.
bool WriteVersionRecord(const std::wstring& path, const VersionRecordSpec& spec);

// A record read back from a file.
struct VersionRecordData {
  struct Table {
    WORD language = 0;
    WORD codePage = 0;
    std::vector<std::pair<std::u16string, std::u16string>> strings;
  };
  VS_FIXEDFILEINFO fixed{};
  std::vector<DWORD> translations;
  std::vector<Table> tables;
};

// Decodes one record at the start of the bytes; false when they do not hold a whole valid record.
bool ParseVersionRecord(const unsigned char* data, std::size_t size, VersionRecordData& record);
// The first valid record in a file: the version section of an ELF file, else the first valid
// record anywhere in the file. False when the file cannot be read or holds none.
bool ReadVersionRecord(const std::wstring& path, VersionRecordData& record);

}  // namespace plat
