/*
 * Decodes the TIFF file header and directory entries, prints entry values as text, and supplies
 * the byte-order and file-position helpers. The header comes first, because its byte order is
 * needed to decode the numbers after it. CTiffField::Read then takes one 12-byte entry, finds its
 * values in the entry or elsewhere in the file, and stores them in the value class for the entry's
 * type.
 */
#include "rendering/volume/TiffField.h"

#include <cstring>
#include <stdexcept>

namespace {

void Indent(std::ostream& os, int level) {
  char blanks[256];
  // The buffer limits the indent to 255 blanks, which cuts in from level 64 on.
  std::snprintf(blanks, sizeof blanks, "%*s", 4 * level, "");
  os << blanks;
}

}  // namespace

void CTiff_ASCII::Dump(std::ostream& os, int level) const {
  Indent(os, level);
  // c_str() ends the output at the first NUL, even if the string holds more bytes.
  os << "ASCII = -->" << c_str() << "<--" << '\n';
}

void CTiff_ASCII::Dump(std::wostream& os, int level) const {
  os << std::wstring(static_cast<std::size_t>(4 * std::max(level, 0)), L' ') << L"ASCII = -->";
  // Going through unsigned char maps bytes above 0x7F to 0x80..0xFF instead of negative values; no
  // code page is applied.
  for (unsigned char c : std::string(c_str())) os << static_cast<wchar_t>(c);
  os << L"<--" << L'\n';
}

std::uint32_t CTiff_SHORT::GetValue(int index) const {
  // The negative test comes first, since the cast would turn -1 into a huge index.
  if (index < 0 || static_cast<std::size_t>(index) >= size()) throw std::out_of_range("invalid vector subscript");
  return (*this)[static_cast<std::size_t>(index)];
}

void CTiff_SHORT::Dump(std::ostream& os, int level) const {
  char line[64];
  for (std::uint16_t v : *this) {
    Indent(os, level);
    std::snprintf(line, sizeof line, "SHORT =     0x%04x (%10d)", v, v);
    os << line << '\n';
  }
}

std::uint32_t CTiff_LONG::GetValue(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= size()) throw std::out_of_range("invalid vector subscript");
  return (*this)[static_cast<std::size_t>(index)];
}

void CTiff_LONG::Dump(std::ostream& os, int level) const {
  char line[64];
  for (std::uint32_t v : *this) {
    Indent(os, level);
    // The decimal is signed, so 0xFFFFFFFF prints as -1; the hexadecimal shows the stored bits.
    std::snprintf(line, sizeof line, "LONG  = 0x%08x (%10d)", v, static_cast<int>(v));
    os << line << '\n';
  }
}

void CTiff_RATIONAL::Dump(std::ostream& os, int level) const {
  char line[96];
  for (const auto& [num, den] : *this) {
    Indent(os, level);
    std::snprintf(line, sizeof line, "RATIONAL = 0x%08x, 0x%08x (%10d, %10d)", num, den, static_cast<int>(num),
                  static_cast<int>(den));
    os << line << '\n';
  }
}

namespace tiffio {

std::uint16_t Get16(const unsigned char* p, bool le) {
  return static_cast<std::uint16_t>(le ? p[0] | (p[1] << 8) : (p[0] << 8) | p[1]);
}

std::uint32_t Get32(const unsigned char* p, bool le) {
  // Each byte is widened before the shift, because a byte of 0x80 or more shifted by 24 would not
  // fit a signed int.
  return le ? (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24)
            : (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]});
}

void Put16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void Put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

long long FileSize(FILE* file) {
  if (!file) return -1;
  const long long here = ftello(file);
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  const long long end = ftello(file);
  // Restores the caller's position, provided it could be determined.
  if (here >= 0) fseeko(file, here, SEEK_SET);
  return end;
}

bool ReadAt(FILE* file, unsigned long long pos, void* data, std::size_t n) {
  // The limit keeps the position from turning negative in the signed cast.
  if (!file || pos > 0x7FFFFFFFFFFFFFFFull) return false;
  if (fseeko(file, static_cast<off_t>(pos), SEEK_SET) != 0) return false;
  // With n = 0 this is a pure seek and data may be null; the page reader uses it so before reading
  // rows.
  return n == 0 || std::fread(data, 1, n, file) == n;
}

bool WriteAt(FILE* file, unsigned long long pos, const void* data, std::size_t n) {
  if (!file || fseeko(file, static_cast<off_t>(pos), SEEK_SET) != 0) return false;
  // The position is left behind the written bytes, so plain fwrite calls can carry on from there.
  return n == 0 || std::fwrite(data, 1, n, file) == n;
}

}  // namespace tiffio

bool CTiffField::Read(FILE* file, std::uint32_t pos, bool le, long long fileSize) {
  using namespace tiffio;
  m_bLittleEndian = le;
  m_uiPosition = pos;
  unsigned char e[12];
  // The sum is formed in 64 bits, so a position near 4 GB cannot wrap past the check; an unknown
  // size of -1 fails it too.
  if (static_cast<long long>(pos) + 12 > fileSize || !ReadAt(file, pos, e, sizeof e)) return false;
  m_usTag = Get16(e, le);
  m_usType = Get16(e + 2, le);
  m_uiCount = Get32(e + 4, le);
  m_uiRawValue = Get32(e + 8, le);
  const std::uint32_t n = m_uiCount;
  std::size_t unit = 0;
  switch (m_usType) {
    case kAscii: unit = 1; break;
    case kShort: unit = 2; break;
    case kLong: unit = 4; break;
    case kRational: unit = 8; break;
    default: return true;  // other types keep their value object
  }
  // Values that fit the entry's 4 bytes stand in it; longer ones at the offset it holds.
  const unsigned long long bytes = static_cast<unsigned long long>(n) * unit;
  std::vector<unsigned char> data;
  // Two SHORTs take 4 bytes and stand in the entry; three take 6 and are fetched from the offset.
  if (bytes <= 4) {
    data.assign(e + 8, e + 8 + bytes);
  } else {
    // Checked before the resize, so a huge count cannot ask for more memory than the file has
    // bytes.
    if (static_cast<unsigned long long>(m_uiRawValue) + bytes > static_cast<unsigned long long>(fileSize)) return false;
    data.resize(static_cast<std::size_t>(bytes));
    if (!ReadAt(file, m_uiRawValue, data.data(), data.size())) return false;
  }
  switch (m_usType) {
    case kAscii: {
      auto v = std::make_unique<CTiff_ASCII>();
      // The count includes the closing NUL, which is left off: a count of 5 gives 4 characters,
      // and 0 or 1 an empty string.
      if (n > 1) v->assign(reinterpret_cast<const char*>(data.data()), n - 1);
      m_pValue = std::move(v);
      break;
    }
    case kShort: {
      auto v = std::make_unique<CTiff_SHORT>();
      for (std::uint32_t i = 0; i < n; ++i) v->push_back(Get16(&data[2 * i], le));
      m_pValue = std::move(v);
      break;
    }
    case kLong: {
      auto v = std::make_unique<CTiff_LONG>();
      for (std::uint32_t i = 0; i < n; ++i) v->push_back(Get32(&data[4 * i], le));
      m_pValue = std::move(v);
      break;
    }
    case kRational: {
      auto v = std::make_unique<CTiff_RATIONAL>();
      for (std::uint32_t i = 0; i < n; ++i) v->emplace_back(Get32(&data[8 * i], le), Get32(&data[8 * i + 4], le));
      m_pValue = std::move(v);
      break;
    }
  }
  return true;
}

bool CTiffHeader::Read(FILE* file) {
  unsigned char h[8];
  m_strError.clear();
  // The two order bytes are read alone, since they decide how the 42 and the offset are decoded.
  if (!tiffio::ReadAt(file, 0, h, 2) || !((h[0] == 'I' && h[1] == 'I') || (h[0] == 'M' && h[1] == 'M'))) {
    m_strError = "No II/MM";
    return false;
  }
  m_bLittleEndian = h[0] == 'I';
  if (!tiffio::ReadAt(file, 2, h + 2, 6) || tiffio::Get16(h + 2, m_bLittleEndian) != 42) {
    m_strError = "No 0x002A";
    return false;
  }
  m_uiFirstDirectory = tiffio::Get32(h + 4, m_bLittleEndian);
  // The prefix block is not kept by the reader.
  m_strPrefix.clear();
  return true;
}

std::string CTiffHeader::Build(bool littleEndian, const std::string& prefix) {
  std::string out(8, '\0');
  out[0] = out[1] = littleEndian ? 'I' : 'M';
  // The first directory follows the prefix directly: a 6-byte prefix puts it at 14. TIFF wants it
  // at an even offset, so AppendFrame pads an odd prefix before calling.
  const std::uint32_t first = 8 + static_cast<std::uint32_t>(prefix.size());
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  if (littleEndian) {
    tiffio::Put16(p + 2, 42);
    tiffio::Put32(p + 4, first);
  } else {
    // Put16 and Put32 write little-endian only, so the big-endian bytes are set by hand.
    p[2] = 0;
    p[3] = 42;
    for (int i = 0; i < 4; ++i) p[4 + i] = static_cast<unsigned char>(first >> (24 - 8 * i));
  }
  return out + prefix;
}
