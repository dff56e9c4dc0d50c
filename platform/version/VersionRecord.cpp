/*
 * Encodes version records and reads them back out of files. Writing passes a spec through the
 * header's WriteRecord into a byte vector, which is then appended to a file. Reading maps the
 * file, tries the ELF version section first and then scans all bytes for the marker; each hit goes
 * to ParseVersionRecord, which accepts it only if size, format, checksum and field layout agree.
 * Decoded data is copied out, so a result does not depend on the mapping.
 */
#include "platform/version/VersionRecord.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/fs/FileIO.h"
#include "platform/fs/FileSystem.h"

namespace plat {

std::vector<unsigned char> BuildVersionRecord(const VersionRecordSpec& spec) {
  std::vector<unsigned char> out;
  // VersionRecordSize adds up the same fields that WriteRecord emits, so the vector does not grow
  // during the writes.
  out.reserve(VersionRecordSize(spec));
  version_detail::WriteRecord(spec, [&](unsigned char b) { out.push_back(b); });
  return out;
}

bool WriteVersionRecord(const std::wstring& path, const VersionRecordSpec& spec) {
  // Lengths are stored as u16 while the text is written in full: a name of 65536 units would get
  // length 0 and every later field would be misread. The check runs before the file is touched, so
  // a refused spec appends nothing.
  for (const auto& t : spec.tables)
    for (const auto& s : t.strings)
      if (s.name.size() > 0xFFFF || s.value.size() > 0xFFFF) return false;
  const std::vector<unsigned char> record = BuildVersionRecord(spec);
  return WriteAllToFile(path, std::string_view(reinterpret_cast<const char*>(record.data()), record.size()),
                        FileWrite::kAppend);
}

namespace {

// Bounds-checked little-endian reader.
struct Reader {
  const unsigned char* p;
  std::size_t size;
  // Stays at or below size, so that size - pos cannot wrap.
  std::size_t pos = 0;
  // Once false it stays false; callers may do several reads and test it afterwards.
  bool ok = true;

  std::uint32_t U16() {
    // A short read yields 0 and leaves pos where it is.
    if (size - pos < 2) return ok = false, 0;
    const std::uint32_t v = p[pos] | (p[pos + 1] << 8);
    pos += 2;
    return v;
  }
  std::uint32_t U32() {
    // The low half needs its own statement, because the operands of | have no fixed order of
    // evaluation.
    const std::uint32_t lo = U16();
    return lo | (U16() << 16);
  }
  std::u16string Text(std::size_t units) {
    std::u16string s;
    // Compares in units, so an odd last byte does not count as room, and a bad length is refused
    // before the string is allocated.
    if ((size - pos) / 2 < units) return ok = false, s;
    s.resize(units);
    for (auto& c : s) c = static_cast<char16_t>(U16());
    return s;
  }
};

}  // namespace

bool ParseVersionRecord(const unsigned char* data, std::size_t size, VersionRecordData& record) {
  // 88 bytes, a record with no translations and no tables.
  constexpr std::size_t kMinimum = 16 + 4 + 4 + 13 * 4 + 4 + 4 + 4;
  if (size < kMinimum || std::memcmp(data, kVersionRecordMarker.data(), 16) != 0) return false;
  Reader head{data, size, 16};
  const std::uint32_t total = head.U32();
  // The lower bound keeps total - 4 from wrapping; the upper bound keeps the checksum loop inside
  // the buffer. Bytes after total are ignored, since a record may be followed by other data.
  if (total < kMinimum || total > size || head.U32() != kVersionRecordFormat) return false;
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < total - 4; ++i) crc = version_detail::Crc32(crc, data[i]);
  Reader tail{data, total, total - 4};
  if (~crc != tail.U32()) return false;

  // Starts after marker, size and format (16 + 4 + 4) and ends before the checksum.
  Reader r{data, total - 4, 24};
  VersionRecordData out;
  DWORD* fields[] = {&out.fixed.dwSignature,      &out.fixed.dwStrucVersion,
                     &out.fixed.dwFileVersionMS,  &out.fixed.dwFileVersionLS,
                     &out.fixed.dwProductVersionMS, &out.fixed.dwProductVersionLS,
                     &out.fixed.dwFileFlagsMask,  &out.fixed.dwFileFlags,
                     &out.fixed.dwFileOS,         &out.fixed.dwFileType,
                     &out.fixed.dwFileSubtype,    &out.fixed.dwFileDateMS,
                     &out.fixed.dwFileDateLS};
  for (DWORD* f : fields) *f = r.U32();
  const std::uint32_t translations = r.U32();
  // A count that the remaining bytes cannot hold is refused before the list grows.
  if (!r.ok || translations > (r.size - r.pos) / 4) return false;
  for (std::uint32_t i = 0; i < translations; ++i) out.translations.push_back(r.U32());
  const std::uint32_t tables = r.U32();
  // Testing r.ok ends the loop at the first short read, however large the stored count is.
  for (std::uint32_t t = 0; r.ok && t < tables; ++t) {
    VersionRecordData::Table table;
    table.language = static_cast<WORD>(r.U16());
    table.codePage = static_cast<WORD>(r.U16());
    const std::uint32_t strings = r.U32();
    for (std::uint32_t s = 0; r.ok && s < strings; ++s) {
      const std::uint32_t nameUnits = r.U16();
      const std::uint32_t valueUnits = r.U16();
      std::u16string name = r.Text(nameUnits);
      std::u16string value = r.Text(valueUnits);
      table.strings.emplace_back(std::move(name), std::move(value));
    }
    out.tables.push_back(std::move(table));
  }
  // The fields must fill the record exactly; leftover bytes mean that the counts and the size
  // disagree.
  if (!r.ok || r.pos != r.size) return false;
  // The caller's record changes only on success, which lets FindRecordIn try several hits with one
  // object.
  record = std::move(out);
  return true;
}

namespace {

bool FindRecordIn(const unsigned char* data, std::size_t size, VersionRecordData& record) {
  const unsigned char* p = data;
  const unsigned char* end = data + size;
  while (p < end) {
    const void* hit = ::memmem(p, static_cast<std::size_t>(end - p), kVersionRecordMarker.data(),
                               kVersionRecordMarker.size());
    if (!hit) return false;
    const auto* at = static_cast<const unsigned char*>(hit);
    if (ParseVersionRecord(at, static_cast<std::size_t>(end - at), record)) return true;
    // A marker alone proves nothing, for example the marker constant in a program's own data.
    // Moving on by one byte also finds a record that lies inside the range a rejected hit claimed.
    p = at + 1;
  }
  return false;
}

// The version section of a 64-bit little-endian ELF file, if there is one.
bool FindElfSection(const unsigned char* data, std::size_t size, const unsigned char*& section,
                    std::size_t& sectionSize) {
  if (size < sizeof(Elf64_Ehdr) || std::memcmp(data, ELFMAG, SELFMAG) != 0 ||
      data[EI_CLASS] != ELFCLASS64 || data[EI_DATA] != ELFDATA2LSB)
    return false;
  Elf64_Ehdr eh;
  std::memcpy(&eh, data, sizeof(eh));
  // e_shoff is checked before it is subtracted, and the division avoids an overflowing product.
  // The e_shstrndx test also rejects a file with no section headers.
  if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shoff > size || eh.e_shstrndx >= eh.e_shnum ||
      eh.e_shnum > (size - eh.e_shoff) / sizeof(Elf64_Shdr))
    return false;
  // Copies the header out because e_shoff need not be aligned for Elf64_Shdr.
  auto header = [&](std::size_t i) {
    Elf64_Shdr sh;
    std::memcpy(&sh, data + eh.e_shoff + i * sizeof(Elf64_Shdr), sizeof(sh));
    return sh;
  };
  const Elf64_Shdr names = header(eh.e_shstrndx);
  if (names.sh_offset > size || names.sh_size > size - names.sh_offset) return false;
  const std::string_view wanted(kVersionSectionName);
  for (std::size_t i = 0; i < eh.e_shnum; ++i) {
    const Elf64_Shdr sh = header(i);
    // A SHT_NOBITS section occupies no bytes in the file, so its offset and size describe nothing
    // to read.
    if (sh.sh_type == SHT_NOBITS || sh.sh_name >= names.sh_size) continue;
    const char* name = reinterpret_cast<const char*>(data + names.sh_offset + sh.sh_name);
    // The name table may end without a NUL, so the length search stops at its end.
    const std::size_t room = names.sh_size - sh.sh_name;
    if (::strnlen(name, room) != wanted.size() || wanted != std::string_view(name, wanted.size()))
      continue;
    if (sh.sh_offset > size || sh.sh_size > size - sh.sh_offset) return false;
    section = data + sh.sh_offset;
    sectionSize = sh.sh_size;
    return true;
  }
  return false;
}

}  // namespace

bool ReadVersionRecord(const std::wstring& path, VersionRecordData& record) {
  const int fd = ::open(ToNativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // An empty file is refused here because mmap does not accept length 0.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    ::close(fd);
    return false;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  // The mapping stays valid after the descriptor is closed.
  if (map == MAP_FAILED) return false;
  const auto* data = static_cast<const unsigned char*>(map);
  const unsigned char* section = nullptr;
  std::size_t sectionSize = 0;
  bool found = FindElfSection(data, size, section, sectionSize) &&
               FindRecordIn(section, sectionSize, record);
  // Serves data files, and also ELF files whose section is absent or holds no valid record.
  if (!found) found = FindRecordIn(data, size, record);
  ::munmap(map, size);
  return found;
}

}  // namespace plat
