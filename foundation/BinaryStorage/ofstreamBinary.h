// Binary output file stream: a C file handle opened "wb" with a 10 MiB stream buffer. Users write
// through m_pFile with fwrite; Close reports whether every write and the close succeeded.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "foundation/BinaryStorage/ifstreamBinary.h"

template <int N>
class CofstreamBinary_ {
 public:
  explicit CofstreamBinary_(const std::wstring& wstrFileName) {
    m_pFile = binstore::OpenWideFile(wstrFileName, "wb");
    if (!m_pFile)
      throw std::string("CofstreamBinary::CofstreamBinary : can't open file ") +
          binstore::WideToAnsi(wstrFileName);
    m_pBuffer.reset(new (std::nothrow) char[m_llBufferSize]);
    if (m_pBuffer) std::setvbuf(m_pFile, m_pBuffer.get(), _IOFBF, m_llBufferSize);
  }
  CofstreamBinary_(const CofstreamBinary_&) = delete;
  CofstreamBinary_& operator=(const CofstreamBinary_&) = delete;
  virtual ~CofstreamBinary_() { Close(); }

  // Writes the bytes; false when the stream is closed or the write fell short.
  bool Write(const void* data, std::size_t bytes) {
    return m_pFile && (bytes == 0 || std::fwrite(data, 1, bytes, m_pFile) == bytes);
  }

  // Flushes and closes; false when any earlier write, the flush or the close failed.
  bool Close() {
    if (!m_pFile) return false;
    const bool ok = std::fflush(m_pFile) == 0 && !std::ferror(m_pFile);
    const bool closed = std::fclose(m_pFile) == 0;
    m_pFile = nullptr;
    return ok && closed;
  }

  FILE* m_pFile = nullptr;
  std::uint64_t m_llBufferSize = 10485760;

 private:
  std::unique_ptr<char[]> m_pBuffer;  // must outlive the stream's use of it (closed first)
};
