// Reads the frames of an AVI 1.0 file one at a time, without holding the file in memory: Open
// reads the top-level chunk headers, LIST 'hdrl' (the first stream's 'strh' and its
// BITMAPINFOHEADER 'strf') and the 'idx1' index, and checks what ReadAviFile checks of them (RIFF
// size equal to the file's, chunks inside their parents, 'avih' first in 'hdrl', index entries
// inside 'movi', holding together no more bytes than 'movi'); ReadFrame reads one indexed sample
// (or ReadSampleInto) into a caller's buffer after checking that its chunk header names the entry's id and size.
// False with a reason when a check fails. One thread at a time per reader.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bitmaptypes.h"
#include "platform/vfw/AviFile.h"

namespace plat {

class AviFrameReader {
 public:
  AviFrameReader() = default;
  ~AviFrameReader();
  AviFrameReader(const AviFrameReader&) = delete;
  AviFrameReader& operator=(const AviFrameReader&) = delete;

  bool Open(std::wstring_view path, std::string* error = nullptr);
  const AVISTREAMINFOA& StreamInfo() const { return m_streamInfo; }
  const BITMAPINFOHEADER& Format() const { return m_format; }
  // The whole 'strf' chunk: the header and what follows it (a colour table).
  const std::string& FormatBytes() const { return m_formatBytes; }
  // The file's size in bytes, known after Open.
  std::uint64_t FileSize() const { return m_uFileSize; }
  // The index entries, in order.
  std::size_t SampleCount() const { return m_index.size(); }
  std::uint32_t SampleId(std::size_t index) const { return m_index[index].id; }
  std::uint32_t SampleSize(std::size_t index) const { return m_index[index].size; }
  // Replaces bytes with the sample's bytes; false past the index or when the chunk does not match.
  bool ReadSample(std::size_t index, std::string& bytes, std::string* error = nullptr);
  // The same into buffer, which must hold SampleSize(index) bytes.
  bool ReadSampleInto(std::size_t index, void* buffer, std::string* error = nullptr);

 private:
  struct Entry {
    std::uint32_t id;
    std::uint64_t chunk;  // file offset of the chunk header
    std::uint32_t size;
  };
  std::FILE* m_pFile = nullptr;
  AVISTREAMINFOA m_streamInfo{};
  BITMAPINFOHEADER m_format{};
  std::string m_formatBytes;
  std::uint64_t m_uFileSize = 0;
  std::vector<Entry> m_index;
};

}  // namespace plat
