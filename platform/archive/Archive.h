// MFC-shaped archive over a memory buffer: the byte forms of archived counts, 8-bit and UTF-16
// strings and byte arrays, and the serialisable-object interface that stores itself in them.
// Little-endian; every length read from the data is checked against the bytes that remain
// before anything is allocated. Read errors throw CArchiveException.
//
//   std::vector<BYTE> bytes;
//   { plat::CArchive ar(bytes, plat::CArchive::store); ar.WriteString(L"text"); }
//   plat::CArchive in(bytes.data(), bytes.size());
//   std::wstring text = in.ReadString();
#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/wintypes.h"

namespace plat {

class CArchiveException : public std::runtime_error {
 public:
  enum Cause { endOfFile, badLength, badMode };
  CArchiveException(Cause cause, const char* what) : std::runtime_error(what), m_cause(cause) {}
  Cause m_cause;
};

class CArchive {
 public:
  enum Mode { store = 0, load = 1 };

  // Storing: bytes are appended to the buffer.
  CArchive(std::vector<BYTE>& buffer, Mode mode);
  // Loading from a block of bytes that must outlive the archive.
  CArchive(const void* data, std::size_t size);

  bool IsStoring() const { return m_pOut != nullptr; }
  bool IsLoading() const { return m_pOut == nullptr; }

  void Write(const void* data, std::size_t size);
  void Read(void* data, std::size_t size);  // all of it, or endOfFile
  std::size_t Remaining() const { return m_size - m_pos; }
  std::size_t GetPosition() const { return m_pos; }

  // Element counts: a WORD below 0xFFFF, else 0xFFFF and a DWORD below 0xFFFFFFFF, else
  // 0xFFFFFFFF and a 64-bit count.
  void WriteCount(std::uint64_t count);
  std::uint64_t ReadCount();

  // Strings: a length marker (BYTE below 0xFF, else 0xFF and a WORD below 0xFFFE, else 0xFFFF and
  // a DWORD below 0xFFFFFFFF, else 0xFFFFFFFF and a 64-bit length) and the characters. UTF-16
  // text is preceded by the marker bytes FF FE FF.
  void WriteString(std::wstring_view text);   // UTF-16 form
  void WriteStringA(std::string_view bytes);  // 8-bit form
  // Either form; 8-bit text is taken as the ANSI code page (CP932).
  std::wstring ReadString();
  // Either form as stored: 8-bit bytes, or UTF-16 code units as UTF-16LE bytes.
  std::string ReadRawString(bool* pWide = nullptr);

  template <typename T>
  CArchive& operator<<(T value) {
    static_assert(std::is_arithmetic_v<T>, "scalars only");
    Write(&value, sizeof value);
    return *this;
  }
  template <typename T>
  CArchive& operator>>(T& value) {
    static_assert(std::is_arithmetic_v<T>, "scalars only");
    Read(&value, sizeof value);
    return *this;
  }

 private:
  void WriteLength(std::uint64_t length);
  std::uint64_t ReadLength(bool& wide);

  std::vector<BYTE>* m_pOut = nullptr;
  const BYTE* m_pIn = nullptr;
  std::size_t m_size = 0;
  std::size_t m_pos = 0;
};

// An object that can store itself in an archive and load itself from one.
class CObject {
 public:
  virtual ~CObject() = default;
  virtual bool IsSerializable() const { return false; }
  virtual void Serialize(CArchive& ar) { (void)ar; }
};

// Bytes that archive as their count and then the bytes.
class CByteArray : public CObject {
 public:
  CByteArray() = default;
  explicit CByteArray(std::vector<BYTE> bytes) : m_data(std::move(bytes)) {}

  bool IsSerializable() const override { return true; }
  void Serialize(CArchive& ar) override;

  std::size_t GetSize() const { return m_data.size(); }
  void SetSize(std::size_t size) { m_data.resize(size); }
  void RemoveAll() { m_data.clear(); }
  BYTE* GetData() { return m_data.data(); }
  const BYTE* GetData() const { return m_data.data(); }
  BYTE& operator[](std::size_t i) { return m_data[i]; }
  BYTE operator[](std::size_t i) const { return m_data[i]; }
  std::vector<BYTE>& Bytes() { return m_data; }
  const std::vector<BYTE>& Bytes() const { return m_data; }

 private:
  std::vector<BYTE> m_data;
};

}  // namespace plat
