// One entry of a TIFF image file directory with its values, the file header, and the small
// byte-order helpers of the grey-scale TIFF reader and writer.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Values of one directory entry.
class CFieldContent {
 public:
  virtual ~CFieldContent() = default;
  virtual std::uint32_t GetValue(int /*index*/) const { return 0; }
  virtual int GetCount() const = 0;
  // One line per value, indented by 4 blanks per level.
  virtual void Dump(std::ostream& /*os*/, int /*level*/) const {}
};

// A byte string.
class CFileData : public std::string {
 public:
  using std::string::string;
};

class CTiff_ASCII : public CFieldContent, public CFileData {
 public:
  using CFileData::CFileData;
  std::uint32_t GetValue(int) const override { return 0; }
  int GetCount() const override { return static_cast<int>(size()); }
  void Dump(std::ostream& os, int level) const override;
  virtual void Dump(std::wostream& os, int level) const;
};

class CTiff_SHORT : public CFieldContent, public std::vector<std::uint16_t> {
 public:
  // Throws std::out_of_range("invalid vector subscript") outside the values.
  std::uint32_t GetValue(int index) const override;
  int GetCount() const override { return static_cast<int>(size()); }
  void Dump(std::ostream& os, int level) const override;
};

class CTiff_LONG : public CFieldContent, public std::vector<std::uint32_t> {
 public:
  std::uint32_t GetValue(int index) const override;
  int GetCount() const override { return static_cast<int>(size()); }
  void Dump(std::ostream& os, int level) const override;
};

class CTiff_RATIONAL : public CFieldContent, public std::vector<std::pair<std::uint32_t, std::uint32_t>> {
 public:
  std::uint32_t GetValue(int) const override { return 0; }
  int GetCount() const override { return static_cast<int>(size()); }
  void Dump(std::ostream& os, int level) const override;
};

namespace tiffio {
enum : std::uint16_t { kAscii = 2, kShort = 3, kLong = 4, kRational = 5 };

std::uint16_t Get16(const unsigned char* p, bool littleEndian);
std::uint32_t Get32(const unsigned char* p, bool littleEndian);
void Put16(unsigned char* p, std::uint16_t v);  // little-endian
void Put32(unsigned char* p, std::uint32_t v);
// Size of the file in bytes (the position is kept); -1 when unknown.
long long FileSize(FILE* file);
// Reads exactly n bytes at pos; false on a short read or a position outside the file.
bool ReadAt(FILE* file, unsigned long long pos, void* data, std::size_t n);
bool WriteAt(FILE* file, unsigned long long pos, const void* data, std::size_t n);
}  // namespace tiffio

// One directory entry. A count of 0 marks a tag that was not in the file.
class CTiffField {
 public:
  CTiffField() = default;
  CTiffField(std::uint16_t usTag, std::string strName) : m_usTag(usTag), m_strName(std::move(strName)) {}

  // The entry at position pos of a file of fileSize bytes. Values of 4 bytes or less are taken
  // from the entry itself, longer ones from the offset it holds; false when they lie outside
  // the file. Entries of other types keep their value object.
  bool Read(FILE* file, std::uint32_t pos, bool littleEndian, long long fileSize);

  bool HasValue() const { return m_pValue && m_pValue->GetCount() > 0; }
  // Value index, or 0 without a value object; throws std::out_of_range outside the values.
  std::uint32_t GetValue(int index) const { return m_pValue ? m_pValue->GetValue(index) : 0; }
  int GetCount() const { return m_pValue ? m_pValue->GetCount() : 0; }

  std::unique_ptr<CFieldContent> m_pValue;
  bool m_bLittleEndian = true;
  std::uint32_t m_uiPosition = 0xFFFFFFFFu;
  std::uint16_t m_usTag = 0;
  std::uint16_t m_usType = 0;
  std::uint32_t m_uiCount = 0;
  std::uint32_t m_uiRawValue = 0;
  std::string m_strName;
};

// The 8-byte file header and the prefix block between it and the first directory.
class CTiffHeader {
 public:
  // Reads byte order, 42 and the first-directory offset; false with m_strError set otherwise.
  bool Read(FILE* file);
  // Header bytes followed by the prefix block.
  static std::string Build(bool littleEndian, const std::string& prefix);

  bool m_bLittleEndian = true;
  std::string m_strPrefix;
  std::uint32_t m_uiFirstDirectory = 8;
  std::string m_strError;
};
