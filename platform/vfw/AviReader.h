// A small reader of AVI 1.0 files with one uncompressed video stream, as the AVIFile layer writes
// them: the main header, the first stream's header and BITMAPINFOHEADER format, and every sample
// through the idx1 index (its flags and bytes). It checks the RIFF structure as it goes: chunk and
// list sizes inside their parents, the RIFF size equal to the file's, index entries pointing at
// chunks of their id and size inside 'movi', holding together no more bytes than 'movi'. False
// with a reason when any check fails.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vfw/AviFile.h"
#include "platform/bitmaptypes.h"

namespace plat {

struct AviSample {
  DWORD dwChunkId = 0;
  DWORD dwFlags = 0;
  std::string bytes;
};

struct AviContents {
  // 'avih'
  DWORD dwMicroSecPerFrame = 0;
  DWORD dwFlags = 0;
  DWORD dwTotalFrames = 0;
  DWORD dwStreams = 0;
  DWORD dwSuggestedBufferSize = 0;
  DWORD dwWidth = 0;
  DWORD dwHeight = 0;
  // The first stream, when there is one ('strh' with its frame rectangle, 'strf').
  bool bHasStream = false;
  AVISTREAMINFOA streamInfo{};
  BITMAPINFOHEADER format{};
  // idx1, in order.
  std::vector<AviSample> samples;
};

bool ReadAviFile(std::wstring_view path, AviContents& contents, std::string* error = nullptr);

}  // namespace plat
