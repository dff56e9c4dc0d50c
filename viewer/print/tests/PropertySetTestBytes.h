// Property-set streams for the tests, laid out from the stream table (little-endian): values as
// type + data, sections as header, index and values (offsets from the section's start), sets as
// header, section index and sections (offsets from the set's start).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace propset_bytes {

inline std::string U32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
inline std::string U64(std::uint64_t v) { return U32(static_cast<std::uint32_t>(v)) + U32(static_cast<std::uint32_t>(v >> 32)); }
inline std::string U16(std::uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// A counted one-byte text or block: 4-byte length, then the bytes.
inline std::string Counted(const std::string& bytes) { return U32(static_cast<std::uint32_t>(bytes.size())) + bytes; }
inline std::string LpStr(const std::string& textWithNul) { return U32(30) + Counted(textWithNul); }
inline std::string FileTime(std::uint64_t ft) { return U32(64) + U64(ft); }
inline std::string I4(std::uint32_t v) { return U32(3) + U32(v); }

// The summary-information format id as stored.
inline std::string SummaryFmtid() {
  return U32(0xF29F85E0) + U16(0x4FF9) + U16(0x1068) + std::string("\xAB\x91\x08\x00\x2B\x27\xB3\xD9", 8);
}
inline std::string OtherFmtid() { return std::string(16, '\x11'); }

inline std::string Section(const std::vector<std::pair<std::uint32_t, std::string>>& properties) {
  std::string index, values;
  const std::size_t headerSize = 8 + 8 * properties.size();
  for (const auto& [id, value] : properties) {
    index += U32(id) + U32(static_cast<std::uint32_t>(headerSize + values.size()));
    values += value;
  }
  return U32(static_cast<std::uint32_t>(headerSize + values.size())) + U32(static_cast<std::uint32_t>(properties.size())) +
         index + values;
}

inline std::string Set(const std::vector<std::pair<std::string, std::string>>& sections) {
  std::string header = U16(0xFFFE) + U16(0) + U32(0x00020006) + std::string(16, '\0') +
                       U32(static_cast<std::uint32_t>(sections.size()));
  std::string index, body;
  const std::size_t start = 28 + 20 * sections.size();
  for (const auto& [fmtid, section] : sections) {
    index += fmtid + U32(static_cast<std::uint32_t>(start + body.size()));
    body += section;
  }
  return header + index + body;
}

}  // namespace propset_bytes
