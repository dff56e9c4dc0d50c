// Structured storage read-only: the compound file format (header, FAT and DIFAT, directory, mini
// stream and mini FAT, major versions 3 and 4) read from a file or from bytes, and streams of the
// root storage read whole into a CStorageStream. Compound files are outside input: every sector
// number, chain, offset and size is checked against the file, and a file that breaks the format
// gives STG_E_INVALIDHEADER (not a compound file) or STG_E_DOCFILECORRUPT (a broken one), never a
// read outside the file. Names compare as the format does: without regard to case. Any thread; an
// object is not shared between threads while it is written.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat::storage {

using HRESULT = std::int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT STG_E_FILENOTFOUND = static_cast<HRESULT>(0x80030002u);
constexpr HRESULT STG_E_READFAULT = static_cast<HRESULT>(0x8003001Eu);
constexpr HRESULT STG_E_INVALIDHEADER = static_cast<HRESULT>(0x800300FBu);
constexpr HRESULT STG_E_DOCFILECORRUPT = static_cast<HRESULT>(0x80030109u);

// The bytes of one stream with a read position: the IStream reads of the property-set and picture
// readers. A copy is a second cursor on the same bytes (shared, not copied).
class CStorageStream {
 public:
  CStorageStream() : m_bytes(std::make_shared<const std::string>()) {}
  explicit CStorageStream(std::string bytes) : m_bytes(std::make_shared<const std::string>(std::move(bytes))) {}

  // Copies up to cb bytes from the position on and moves past them; the count copied.
  std::size_t Read(void* pv, std::size_t cb);
  // Reads exactly cb bytes; false (position unchanged) when fewer remain.
  bool ReadExact(void* pv, std::size_t cb);
  // A position past the end is allowed: reads there give nothing.
  void Seek(std::uint64_t pos) { m_pos = pos; }
  std::uint64_t Tell() const { return m_pos; }
  std::uint64_t Size() const { return m_bytes->size(); }
  std::uint64_t Remaining() const { return m_pos < m_bytes->size() ? m_bytes->size() - m_pos : 0; }

 private:
  std::shared_ptr<const std::string> m_bytes;
  std::uint64_t m_pos = 0;
};

class CCompoundFile {
 public:
  // Reads the file whole (STG_E_FILENOTFOUND when it cannot be opened, STG_E_READFAULT when reading
  // fails) and checks its header, FAT and directory.
  HRESULT Open(const std::wstring& path);
  HRESULT OpenBytes(std::string bytes);
  bool IsOpen() const { return m_bOpen; }

  // The stream of that name directly in the root storage. STG_E_FILENOTFOUND when there is none
  // (or the name is a storage), STG_E_DOCFILECORRUPT when its sectors are broken.
  HRESULT OpenStream(std::wstring_view name, CStorageStream& stream) const;
  // The names of the streams directly in the root storage, in directory order.
  std::vector<std::wstring> GetStreamNames() const;

 private:
  struct Entry {
    std::wstring name;
    std::uint8_t type = 0;  // 1 storage, 2 stream, 5 root
    std::uint32_t left = 0, right = 0, child = 0;
    std::uint32_t start = 0;
    std::uint64_t size = 0;
  };
  HRESULT Parse();
  // The sectors of a FAT chain from first, in order; false for a loop, a bad sector number or a
  // chain longer than the file.
  bool Chain(const std::vector<std::uint32_t>& fat, std::uint32_t first, std::size_t limit,
             std::vector<std::uint32_t>& sectors) const;
  // Reads size bytes of a chain of regular sectors; false when the chain is shorter or leaves the file.
  bool ReadRegular(std::uint32_t first, std::uint64_t size, std::string& out) const;
  bool ReadMini(std::uint32_t first, std::uint64_t size, std::string& out) const;
  // The entries of the root storage's tree, left to right.
  std::vector<std::uint32_t> RootChildren() const;

  std::string m_data;
  bool m_bOpen = false;
  std::uint32_t m_sectorShift = 9;
  std::uint32_t m_miniShift = 6;
  std::uint32_t m_miniCutoff = 4096;
  std::vector<std::uint32_t> m_fat;
  std::vector<std::uint32_t> m_miniFat;
  std::vector<Entry> m_entries;
  std::string m_miniStream;
};

}  // namespace plat::storage
