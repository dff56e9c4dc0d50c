// The stream object behind PAVISTREAM, shared by the AVIFile layer's writing and reading sides:
// a written stream belongs to its file (which writes its headers when released); a stream opened
// for reading owns the reader of its file and the index entries of its own samples.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/bitmaptypes.h"
#include "platform/vfw/AviFile.h"
#include "platform/vfw/AviFrameReader.h"

namespace plat {

class AviStreamObject {
 public:
  AviStreamObject() = default;
  explicit AviStreamObject(AviFileObject* file, const AVISTREAMINFOA& info) : m_pFile(file), m_Info(info) {}

  AviFileObject* m_pFile = nullptr;
  AVISTREAMINFOA m_Info{};
  bool m_bHasFormat = false;
  BITMAPINFOHEADER m_Format{};
  std::uint32_t m_uFrameBytes = 0;
  ULONG m_uRefs = 1;
  // Reading: the file's reader and, per sample of the stream, its entry in the file's index.
  std::unique_ptr<AviFrameReader> m_pReader;
  std::vector<std::size_t> m_Samples;
};

}  // namespace plat
