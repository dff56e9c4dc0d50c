// Byte layout of the AVI files the AVIFile layer writes: a fixed header area (RIFF 'AVI ',
// LIST 'hdrl' with 'avih' and at most one LIST 'strl', then a JUNK chunk) so that LIST 'movi'
// always starts at kMoviListOffset, whatever the headers hold when they are patched at the end.
// idx1 offsets count from the 'movi' type code, as AVI 1.0 readers expect.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/vfw/AviFile.h"
#include "platform/bitmaptypes.h"

namespace plat::avi {

constexpr std::uint32_t kRiff = mmioFOURCC('R', 'I', 'F', 'F');
constexpr std::uint32_t kAvi = mmioFOURCC('A', 'V', 'I', ' ');
constexpr std::uint32_t kList = mmioFOURCC('L', 'I', 'S', 'T');
constexpr std::uint32_t kHdrl = mmioFOURCC('h', 'd', 'r', 'l');
constexpr std::uint32_t kAvih = mmioFOURCC('a', 'v', 'i', 'h');
constexpr std::uint32_t kStrl = mmioFOURCC('s', 't', 'r', 'l');
constexpr std::uint32_t kStrh = mmioFOURCC('s', 't', 'r', 'h');
constexpr std::uint32_t kStrf = mmioFOURCC('s', 't', 'r', 'f');
constexpr std::uint32_t kJunk = mmioFOURCC('J', 'U', 'N', 'K');
constexpr std::uint32_t kMovi = mmioFOURCC('m', 'o', 'v', 'i');
constexpr std::uint32_t kIdx1 = mmioFOURCC('i', 'd', 'x', '1');
constexpr std::uint32_t kChunk00db = mmioFOURCC('0', '0', 'd', 'b');

constexpr std::uint32_t AVIF_HASINDEX = 0x00000010;

constexpr std::uint64_t kMoviListOffset = 2048;
constexpr std::uint64_t kMoviTypeOffset = kMoviListOffset + 8;
// RIFF sizes are 32-bit.
constexpr std::uint64_t kMaxRiffBytes = 0xFFFFFFFFu;

struct IndexEntry {
  std::uint32_t ckid;
  std::uint32_t flags;
  std::uint32_t offset;
  std::uint32_t size;
};

struct HeaderValues {
  std::uint32_t riffBytes = 0;  // the RIFF chunk's size field
  std::uint32_t moviBytes = 0;  // the movi list's size field
  std::uint32_t maxChunk = 0;   // largest sample in bytes
  std::uint32_t length = 0;     // samples in the stream
  bool hasStream = false;
  AVISTREAMINFOA info{};
  BITMAPINFOHEADER format{};
};

// The bytes from the file's start up to and including the movi list's type code.
std::vector<unsigned char> BuildHeader(const HeaderValues& values);

}  // namespace plat::avi
