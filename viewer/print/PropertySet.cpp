/*
 * Turns a property-set stream into sections of typed values held in memory and hands those values
 * out by id. The set reads its header and seeks to each section, the section does the same for its
 * properties, and each property reads itself where the stream then stands. Indexes are walked with
 * a copy of the stream, so seeking to a body does not lose the place in the index. FormOf is the
 * table shared by reading, Get and Set, so the three must agree on the block layout of each form.
 */
#include "viewer/print/PropertySet.h"

#include <cstdlib>
#include <cstring>
#include <cwctype>

#include "platform/system/SystemInfo.h"
#include "platform/text/Text.h"

namespace {

using plat::storage::CStorageStream;

// Counts UTF-16 units with the terminator, so 1023 characters of text still fit.
constexpr std::size_t kMaxConvertedChars = 1024;
constexpr std::size_t kMaxNameChars = 256;

enum class Form {
  kNothing,    // no bytes
  kFixed,      // elements of a fixed size
  kBytes,      // 4-byte length, then that many bytes, kept as read
  kText,       // 4-byte length, then that many one-byte characters, converted to UTF-16
  kWide,       // 4-byte character count, then 2 bytes per character
  kUnreadable  // outside the table
};

// cbElement matters for kFixed only and is 0 for the other forms.
struct TypeForm {
  Form form;
  std::uint32_t cbElement;
};

// Expects the type without the VT_VECTOR bit; callers mask it off first, since 0x1003 would
// otherwise land in the default case.
TypeForm FormOf(std::uint32_t vt) {
  switch (vt) {
    case VT_EMPTY:
    case VT_VARIANT: return {Form::kNothing, 0};
    case VT_I2:
    case VT_BOOL: return {Form::kFixed, 2};
    case VT_I4:
    case VT_R4: return {Form::kFixed, 4};
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_I8:
    case VT_FILETIME: return {Form::kFixed, 8};
    case VT_CLSID: return {Form::kFixed, 16};
    case VT_BSTR:
    case VT_STREAM:
    case VT_STORAGE:
    case VT_STREAMED_OBJECT:
    case VT_STORED_OBJECT:
    case VT_VERSIONED_STREAM:
    case 74: return {Form::kText, 0};
    case VT_LPSTR:
    case VT_BLOB:
    case VT_BLOB_OBJECT:
    case VT_CF:
    case 75: return {Form::kBytes, 0};
    case VT_LPWSTR: return {Form::kWide, 0};
    // VT_DISPATCH is declared in the header but has no row here, so it ends up unreadable.
    default: return {Form::kUnreadable, 0};
  }
}

// Built byte by byte, so the result does not depend on the host's byte order or on alignment.
// Widening before the shift keeps the top byte out of a sign bit.
std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

bool ReadU32(CStorageStream& stream, std::uint32_t& value) {
  std::uint8_t b[4];
  if (!stream.ReadExact(b, 4)) return false;
  value = Le32(b);
  return true;
}

// The inverse of Le32: 0x0102 is stored as 02 01 00 00.
void AppendU32(std::vector<std::uint8_t>& block, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) block.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
}

void AppendUnits(std::vector<std::uint8_t>& block, const std::u16string& units) {
  for (const char16_t c : units) {
    block.push_back(static_cast<std::uint8_t>(c & 0xFF));
    block.push_back(static_cast<std::uint8_t>(c >> 8));
  }
}

// One element of one-byte text as UTF-16: count (terminator included), then the characters.
void AppendConverted(std::vector<std::uint8_t>& block, std::string_view bytes) {
  // Goes through 16-bit units so that a character takes two bytes whatever the width of wchar_t.
  std::u16string units = plat::ToUtf16(plat::CodePageToWide(bytes, plat::CP_THREAD_ACP));
  // The terminator is added only when the text lacks one: "AB" with or without it gives count 3
  // and six bytes. Empty text gives count 1 and a lone terminator.
  if (units.empty() || units.back() != u'\0') units.push_back(u'\0');
  if (units.size() > kMaxConvertedChars) units = std::u16string(1, u'\0');
  AppendU32(block, static_cast<std::uint32_t>(units.size()));
  AppendUnits(block, units);
}

// The caller must supply 16 bytes. The first three fields are little-endian numbers, the last
// eight bytes are taken in order.
plat::Guid ReadGuid(const std::uint8_t* p) {
  plat::Guid g{};
  g.Data1 = Le32(p);
  g.Data2 = Le16(p + 4);
  g.Data3 = Le16(p + 6);
  std::memcpy(g.Data4, p + 8, 8);
  return g;
}

// Windows' version number: the major version in the low byte, the minor in the next.
std::uint32_t SystemVersion() {
  plat::SystemName name;
  if (!plat::GetSystemName(name)) return 0;
  char* end = nullptr;
  // A release of "6.1" gives 0x0106. Without a dot after the major number the minor is 0.
  const unsigned long major = std::strtoul(name.release.c_str(), &end, 10);
  const unsigned long minor = end && *end == '.' ? std::strtoul(end + 1, nullptr, 10) : 0;
  return static_cast<std::uint32_t>((major & 0xFF) | ((minor & 0xFF) << 8));
}

}  // namespace

// Comparing raw bytes relies on the structure having no padding.
bool operator==(const FMTID& a, const FMTID& b) { return std::memcmp(&a, &b, sizeof(FMTID)) == 0; }

// ---- CProperty ----

bool CProperty::ReadFromStream(CStorageStream& stream) {
  // Cleared first, so a read that fails at any later step leaves a property without a value.
  m_value.clear();
  m_bHasValue = false;
  if (!ReadU32(stream, m_dwType)) return false;
  const bool bVector = (m_dwType & VT_VECTOR) != 0;
  const std::uint32_t vt = m_dwType & ~static_cast<std::uint32_t>(VT_VECTOR);
  // A single value is handled as a vector of one; only a real vector has a count in the stream.
  std::uint32_t count = 1;
  if (bVector && !ReadU32(stream, count)) return false;
  const TypeForm type = FormOf(vt);
  if (type.form == Form::kUnreadable) return false;

  // Measure the value with a second cursor.
  CStorageStream cursor = stream;
  // 64 bits wide, so that a count near 2^32 times 16 bytes cannot wrap to a small size.
  std::uint64_t total = 0;
  if (type.form == Form::kFixed) {
    total = static_cast<std::uint64_t>(count) * type.cbElement;
  } else if (type.form != Form::kNothing) {
    // Every length is checked against what remains before the cursor moves and before memory is
    // reserved, so a huge length in the stream fails here instead of causing a huge allocation.
    // Two byte strings of 3 and 5 bytes add up to 4 + 3 + 4 + 5 = 16.
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t length;
      if (!ReadU32(cursor, length)) return false;
      const std::uint64_t cb = type.form == Form::kWide ? std::uint64_t{length} * 2 : length;
      if (cb > cursor.Remaining()) return false;
      cursor.Seek(cursor.Tell() + cb);
      total += 4 + cb;
    }
  }
  // For fixed types this is the only check of the count against the stream, so it must come before
  // the allocation.
  if (total > stream.Remaining()) return false;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(total));
  if (!stream.ReadExact(bytes.data(), bytes.size())) return false;

  if (type.form == Form::kText) {
    if (bVector) AppendU32(m_value, count);
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      // These lengths already passed the measuring loop, so each view stays within the buffer.
      const std::uint32_t length = Le32(bytes.data() + at);
      AppendConverted(m_value, std::string_view(reinterpret_cast<const char*>(bytes.data()) + at + 4, length));
      at += 4 + length;
    }
  } else {
    m_value = std::move(bytes);
  }
  // Reading can succeed with no value, for example for VT_EMPTY or a fixed-size vector of count 0.
  m_bHasValue = !m_value.empty();
  return true;
}

// The pointer leads into m_value: the property keeps ownership, and the next Set or read
// invalidates it.
const void* CProperty::Get(std::uint32_t* pcb) const {
  std::uint32_t cb = 0;
  const void* p = nullptr;
  const std::uint32_t vt = m_dwType & ~static_cast<std::uint32_t>(VT_VECTOR);
  const std::size_t size = m_value.size();
  if (m_bHasValue) {
    switch (FormOf(vt).form) {
      case Form::kFixed:
        p = m_value.data();
        cb = static_cast<std::uint32_t>(size);
        break;
      case Form::kText:
      case Form::kWide:
        // The characters after the count; a count beyond the block gives nothing.
        if (size >= 4 && std::uint64_t{Le32(m_value.data())} * 2 <= size - 4) {
          p = m_value.data() + 4;
          cb = Le32(m_value.data()) * 2;
        }
        break;
      case Form::kBytes:
        if (size >= 4 && Le32(m_value.data()) <= size - 4) {
          cb = Le32(m_value.data());
          // Text and clipboard data: the bytes after the count; blobs: the block from its count on.
          p = vt == VT_LPSTR || vt == VT_CF ? m_value.data() + 4 : m_value.data();
        }
        break;
      default: break;
    }
  }
  // The size is 0 whenever the pointer is null, so a caller may test either.
  if (pcb) *pcb = p ? cb : 0;
  return p;
}

// The type must be set beforehand, as it decides the layout. The new block is built aside and
// moved in last, so pValue may point into the old value.
bool CProperty::Set(const void* pValue, std::uint32_t cb) {
  const std::uint32_t vt = m_dwType & ~static_cast<std::uint32_t>(VT_VECTOR);
  const TypeForm type = FormOf(vt);
  if (type.form == Form::kUnreadable) return false;
  const auto* p = static_cast<const std::uint8_t*>(pValue);
  std::vector<std::uint8_t> block;
  switch (type.form) {
    case Form::kNothing: break;
    case Form::kFixed: block.assign(p, p + cb); break;
    case Form::kText:
    case Form::kWide:
      // cb counts bytes but the stored count is in characters; an odd last byte is dropped, so 7
      // bytes store count 3 and 6 bytes.
      AppendU32(block, cb / 2);
      block.insert(block.end(), p, p + (cb / 2) * 2);
      break;
    default:
      AppendU32(block, cb);
      block.insert(block.end(), p, p + cb);
      break;
  }
  m_value = std::move(block);
  // An empty text still counts as a value, because its block holds the 4-byte count.
  m_bHasValue = !m_value.empty();
  return true;
}

// ---- CPropertySection ----

bool CPropertySection::ReadFromStream(CStorageStream& stream) {
  // Property offsets count from the section's start.
  m_properties.clear();
  const std::uint64_t start = stream.Tell();
  if (!ReadU32(stream, m_cbSection) || !ReadU32(stream, m_cProperties)) return false;
  // Copied after the two header fields, so it stands at the first pair of id and offset while
  // stream jumps between the bodies.
  CStorageStream index = stream;
  for (std::uint32_t i = 0; i < m_cProperties; ++i) {
    std::uint32_t id, offset;
    if (!ReadU32(index, id) || !ReadU32(index, offset)) return false;
    stream.Seek(start + offset);
    if (id != 0) {
      auto pProperty = std::make_unique<CProperty>(id, VT_EMPTY);
      pProperty->ReadFromStream(stream);
      m_properties.push_back(std::move(pProperty));
    } else {
      // The dictionary is not added to m_properties, so that list can be shorter than
      // m_cProperties and Get(0) does not find it.
      ReadDictionary(stream);
    }
  }
  return true;
}

void CPropertySection::ReadDictionary(CStorageStream& stream) {
  std::uint32_t entries;
  if (!ReadU32(stream, entries)) return;
  for (std::uint32_t i = 0; i < entries; ++i) {
    std::uint32_t id, length;
    // The length is checked before the string is allocated. A short entry ends the dictionary
    // quietly, with earlier names kept.
    if (!ReadU32(stream, id) || !ReadU32(stream, length) || length > stream.Remaining()) return;
    std::string bytes(length, '\0');
    stream.Read(bytes.data(), length);
    bytes.resize(std::strlen(bytes.c_str()));  // up to the terminator
    std::wstring name = plat::CodePageToWide(bytes, plat::CP_THREAD_ACP);
    if (name.size() > kMaxNameChars) continue;  // longer names are not kept
    // Only the very first entry can name the section; an id of 0 further on is stored as an
    // ordinary name.
    if (i == 0 && id == 0) m_strSectionName = name;
    else SetName(id, name);
  }
}

// If the stream repeats an id, the first property with it is returned.
const CProperty* CPropertySection::Get(std::uint32_t dwPropID) const {
  for (const auto& pProperty : m_properties)
    if (pProperty->GetID() == dwPropID) return pProperty.get();
  return nullptr;
}

bool CPropertySection::Set(std::uint32_t dwPropID, const void* pValue, std::uint32_t cb, std::uint32_t dwType) {
  for (const auto& pProperty : m_properties) {
    if (pProperty->GetID() != dwPropID) continue;
    // The type goes in before the value because CProperty::Set chooses the layout from it.
    pProperty->SetType(dwType);
    return pProperty->Set(pValue, cb);
  }
  auto pProperty = std::make_unique<CProperty>(dwPropID, dwType);
  // A new property is appended and counted only once its value has been accepted.
  if (!pProperty->Set(pValue, cb)) return false;
  m_properties.push_back(std::move(pProperty));
  ++m_cProperties;
  return true;
}

bool CPropertySection::SetName(std::uint32_t dwPropID, const std::wstring& name) {
  std::wstring lower = name;
  // Must fold case exactly as GetIDOfName does, or stored names would no longer be found.
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return m_names.emplace(std::move(lower), dwPropID).second;
}

// The signed 64-bit result keeps -1 apart from every 32-bit id, 0xFFFFFFFF included.
std::int64_t CPropertySection::GetIDOfName(const std::wstring& name) const {
  std::wstring lower = name;
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  const auto it = m_names.find(lower);
  return it == m_names.end() ? -1 : static_cast<std::int64_t>(it->second);
}

// ---- CPropertySet ----

CPropertySet::CPropertySet() {
  static const std::uint32_t version = SystemVersion();  // once: a set is made per template file
  // Version 10.0 gives 0x0002000A; reading a set replaces this with the stream's own value.
  m_dwOSVer = (2u << 16) | (version & 0xFFFF);
}

bool CPropertySet::ReadFromStream(CStorageStream& stream) {
  // Destroys the old sections, so section pointers obtained earlier must not be used after this
  // call.
  m_sections.clear();
  const std::uint64_t start = stream.Tell();
  std::uint8_t header[28];
  if (!stream.ReadExact(header, sizeof header)) return false;
  m_wByteOrder = Le16(header);
  m_wFormat = Le16(header + 2);
  m_dwOSVer = Le32(header + 4);
  m_clsid = ReadGuid(header + 8);
  m_cSections = Le32(header + 24);
  // Stands just past the 28-byte header, at the first index entry: 16 bytes of format id, then a
  // 4-byte offset.
  CStorageStream index = stream;
  for (std::uint32_t i = 0; i < m_cSections; ++i) {
    std::uint8_t entry[20];
    if (!index.ReadExact(entry, sizeof entry)) return false;
    stream.Seek(start + Le32(entry + 16));
    auto pSection = std::make_unique<CPropertySection>(ReadGuid(entry));
    pSection->ReadFromStream(stream);
    m_sections.push_back(std::move(pSection));
  }
  return true;
}

const CPropertySection* CPropertySet::GetSection(const FMTID& fmtid) const {
  for (const auto& pSection : m_sections)
    if (pSection->GetFormatID() == fmtid) return pSection.get();
  return nullptr;
}

CPropertySection* CPropertySet::GetSection(const FMTID& fmtid) {
  return const_cast<CPropertySection*>(static_cast<const CPropertySet*>(this)->GetSection(fmtid));
}

// The returned pointer survives later additions, because the vector holds owning pointers and not
// the sections themselves.
CPropertySection* CPropertySet::AddSection(const FMTID& fmtid) {
  if (CPropertySection* pSection = GetSection(fmtid)) return pSection;
  m_sections.push_back(std::make_unique<CPropertySection>(fmtid));
  ++m_cSections;
  return m_sections.back().get();
}
