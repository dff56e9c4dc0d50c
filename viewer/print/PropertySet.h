// A property set in the OLE property-set stream form, read only: the set header, its section
// index, the sections with their typed properties and the optional dictionary (property 0).
// - CPropertySet::ReadFromStream reads a set starting at the stream's position: the header (28
//   bytes), then each section at set start + its offset. A section is appended whether or not its
//   own reading succeeded; a short header or index entry gives false, with what was read before kept.
// - CPropertySection::ReadFromStream reads the section at the stream's position; a property that
//   cannot be read (a type outside the table, a short value) is still appended, without a value, and
//   the rest of the section is read. The dictionary names the section (its first entry with id 0)
//   and maps lower-cased names to ids (the first name wins).
// - CProperty keeps its type as read (0x1000 marks a vector) and its value as one byte block: fixed
//   types as read; texts of one-byte characters of types 8, 66-69, 73 and 74 converted from the
//   thread's code page to UTF-16 (each element a 4-byte character count, terminator included, then
//   the characters; at most 1024 characters, an element that does not fit becomes empty), after the
//   vector's element count when there is one. Offsets and lengths are outside input: a value that
//   runs past the stream is a short read, never a read outside it.
// User-interface thread (no shared state).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/storage/CompoundFile.h"
#include "platform/system/SystemInfo.h"
#include "platform/ui/core/RuntimeClass.h"

using FMTID = plat::Guid;

// Variant type codes of property values.
enum : std::uint32_t {
  VT_EMPTY = 0,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_I8 = 20,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_FILETIME = 64,
  VT_BLOB = 65,
  VT_STREAM = 66,
  VT_STORAGE = 67,
  VT_STREAMED_OBJECT = 68,
  VT_STORED_OBJECT = 69,
  VT_BLOB_OBJECT = 70,
  VT_CF = 71,
  VT_CLSID = 72,
  VT_VERSIONED_STREAM = 73,
  VT_VECTOR = 0x1000,
};

bool operator==(const FMTID& a, const FMTID& b);

class CProperty : public CObject {
 public:
  CProperty() = default;
  CProperty(std::uint32_t dwID, std::uint32_t dwType) : m_dwPropID(dwID), m_dwType(dwType) {}

  bool ReadFromStream(plat::storage::CStorageStream& stream);
  // The value and its size in bytes (see the header); nullptr for an empty value or another type.
  const void* Get(std::uint32_t* pcb) const;
  // Stores a copy of a value in its in-memory form: texts of types 8, 31 and 66-69 as UTF-16 code
  // units, 30 as one-byte characters (the count is added); false for a type outside the table.
  bool Set(const void* pValue, std::uint32_t cb);

  std::uint32_t GetID() const { return m_dwPropID; }
  std::uint32_t GetType() const { return m_dwType; }
  void SetType(std::uint32_t dwType) { m_dwType = dwType; }
  const std::vector<std::uint8_t>& GetBlock() const { return m_value; }
  bool HasValue() const { return m_bHasValue; }

 private:
  std::uint32_t m_dwPropID = 0;
  std::uint32_t m_dwType = VT_EMPTY;
  std::vector<std::uint8_t> m_value;
  bool m_bHasValue = false;
};

class CPropertySection : public CObject {
 public:
  CPropertySection() = default;
  explicit CPropertySection(const FMTID& fmtid) : m_fmtid(fmtid) {}

  bool ReadFromStream(plat::storage::CStorageStream& stream);
  // The property with that id, or nullptr.
  const CProperty* Get(std::uint32_t dwPropID) const;
  // Replaces the value and type of the property with that id, or appends a new one.
  bool Set(std::uint32_t dwPropID, const void* pValue, std::uint32_t cb, std::uint32_t dwType);
  // True when the lower-cased name was added with the id; a name already there keeps its first id.
  bool SetName(std::uint32_t dwPropID, const std::wstring& name);

  const FMTID& GetFormatID() const { return m_fmtid; }
  std::uint32_t GetSize() const { return m_cbSection; }
  std::uint32_t GetCount() const { return m_cProperties; }
  const std::vector<std::unique_ptr<CProperty>>& GetProperties() const { return m_properties; }
  const std::wstring& GetSectionName() const { return m_strSectionName; }
  // The id of a dictionary name (any case); -1 when it is not there.
  std::int64_t GetIDOfName(const std::wstring& name) const;

 private:
  void ReadDictionary(plat::storage::CStorageStream& stream);
  FMTID m_fmtid{};
  std::uint32_t m_cbSection = 0;
  std::uint32_t m_cProperties = 0;
  std::vector<std::unique_ptr<CProperty>> m_properties;
  std::wstring m_strSectionName;
  std::map<std::wstring, std::uint32_t> m_names;
};

class CPropertySet : public CObject {
 public:
  CPropertySet();

  bool ReadFromStream(plat::storage::CStorageStream& stream);
  CPropertySection* GetSection(const FMTID& fmtid);
  const CPropertySection* GetSection(const FMTID& fmtid) const;
  // The section with that format id, or a new empty one appended.
  CPropertySection* AddSection(const FMTID& fmtid);

  std::uint16_t GetByteOrder() const { return m_wByteOrder; }
  std::uint16_t GetFormatVersion() const { return m_wFormat; }
  std::uint32_t GetOSVersion() const { return m_dwOSVer; }
  const plat::Guid& GetClassID() const { return m_clsid; }
  std::uint32_t GetSectionCount() const { return m_cSections; }
  const std::vector<std::unique_ptr<CPropertySection>>& GetSections() const { return m_sections; }

 private:
  std::uint16_t m_wByteOrder = 0xFFFE;
  std::uint16_t m_wFormat = 0;
  std::uint32_t m_dwOSVer = 0;
  plat::Guid m_clsid{};
  std::uint32_t m_cSections = 0;
  std::vector<std::unique_ptr<CPropertySection>> m_sections;
};
