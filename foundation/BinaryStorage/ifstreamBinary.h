// Binary input file stream: a C file handle opened "rb", length-prefixed texts and 32-bit integers
// in the machine's little-endian form. Reads are not checked; a read past the end leaves the
// target as it was.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace binstore {
// Location text that leads the open-failure message ("<header>(<line>):").
inline constexpr const char* kIfstreamBinaryLocation = "BinaryStorage\\ifstreamBinary.h";
inline constexpr int kIfstreamBinaryLine = 145;

FILE* OpenWideFile(const std::wstring& path, const char* mode);
std::string WideToAnsi(const std::wstring& text);
}  // namespace binstore

template <int N>
class CifstreamBinary_ {
 public:
  explicit CifstreamBinary_(const std::wstring& wstrFileName) : m_wstrFileName(wstrFileName) {
    m_pFile = binstore::OpenWideFile(m_wstrFileName, "rb");
    if (!m_pFile) {
      char location[512];
      std::snprintf(location, sizeof location, "%s(%d):", binstore::kIfstreamBinaryLocation,
                    binstore::kIfstreamBinaryLine);
      throw std::string(location) + "CifstreamBinary::CifstreamBinary : can't open file " +
          binstore::WideToAnsi(m_wstrFileName);
    }
  }
  CifstreamBinary_(const CifstreamBinary_&) = delete;
  CifstreamBinary_& operator=(const CifstreamBinary_&) = delete;
  virtual ~CifstreamBinary_() { Close(); }

  // Length n (signed 32-bit), then n bytes; the text ends at its first NUL byte. A negative
  // length reads as the empty text; a length past the end of the file takes what is left.
  CifstreamBinary_& ReadString(std::string& str) {
    std::int32_t n = 0;
    ReadInt32(n);
    str.clear();
    if (n <= 0 || !m_pFile) return *this;
    const long long left = BytesLeft();
    const std::size_t want = static_cast<std::size_t>(left < n ? (left > 0 ? left : 0) : n);
    std::string buffer(want + 1, '\0');
    const std::size_t got = want ? std::fread(buffer.data(), 1, want, m_pFile) : 0;
    buffer[got] = '\0';
    str.assign(buffer.c_str());
    return *this;
  }

  CifstreamBinary_& ReadInt32(std::int32_t& value) {
    std::int32_t v;
    if (m_pFile && std::fread(&v, sizeof v, 1, m_pFile) == 1) value = v;
    return *this;
  }

  std::string GetFileName() const { return binstore::WideToAnsi(m_wstrFileName); }

  // Bytes from the current position to the end of the file (0 when closed).
  long long BytesLeft() const {
    if (!m_pFile) return 0;
    const long long here = ftello(m_pFile);
    if (here < 0 || fseeko(m_pFile, 0, SEEK_END) != 0) return 0;
    const long long end = ftello(m_pFile);
    fseeko(m_pFile, here, SEEK_SET);
    return end > here ? end - here : 0;
  }

  void Close() {
    if (m_pFile) {
      std::fclose(m_pFile);
      m_pFile = nullptr;
    }
  }

  FILE* m_pFile = nullptr;
  std::wstring m_wstrFileName;
};
