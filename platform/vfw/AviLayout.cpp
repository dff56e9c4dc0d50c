/*
 * Lays out the start of an AVI file in memory, from 'RIFF' to the 'movi' type code, at the same
 * length with or without a stream. BuildHeader appends fields in file order to a growing byte
 * buffer, patches the 'hdrl' size once its content is known, and fills the rest up to 'movi' with
 * a JUNK chunk.
 */
#include "platform/vfw/AviLayout.h"

#include <algorithm>
#include <cmath>

namespace plat::avi {

namespace {

class Bytes {
 public:
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
  }
  void U16(std::uint16_t v) {
    m_bytes.push_back(static_cast<unsigned char>(v));
    m_bytes.push_back(static_cast<unsigned char>(v >> 8));
  }
  void Raw(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
  }
  std::size_t Size() const { return m_bytes.size(); }
  // Overwrites four bytes already appended; at must be an offset noted from Size() before they
  // were written.
  void PatchU32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) m_bytes[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
  }
  std::vector<unsigned char> Take() { return std::move(m_bytes); }

 private:
  std::vector<unsigned char> m_bytes;
};

std::uint16_t Short(LONG v) { return static_cast<std::uint16_t>(static_cast<std::int16_t>(v)); }

}  // namespace

std::vector<unsigned char> BuildHeader(const HeaderValues& values) {
  Bytes b;
  b.U32(kRiff);
  b.U32(values.riffBytes);
  b.U32(kAvi);
  b.U32(kList);
  const std::size_t hdrlSizeAt = b.Size();
  b.U32(0);
  b.U32(kHdrl);

  const AVISTREAMINFOA& si = values.info;
  // A zero dwScale gives a rate of 0 instead of a division by zero, and the frame time below then
  // becomes 0 as well.
  const double framesPerSecond =
      values.hasStream && si.dwScale != 0 ? static_cast<double>(si.dwRate) / static_cast<double>(si.dwScale) : 0.0;
  b.U32(kAvih);
  b.U32(56);
  b.U32(framesPerSecond > 0 ? static_cast<std::uint32_t>(std::llround(1e6 / framesPerSecond)) : 0);
  // Each frame counts with its 8-byte chunk header: 25 frames of 230400 bytes give 5760200. The
  // cap at the 32-bit maximum keeps the conversion from double defined.
  const double bytesPerSecond = std::ceil(framesPerSecond * (values.maxChunk + 8.0));
  b.U32(values.hasStream ? static_cast<std::uint32_t>(std::min(bytesPerSecond, 4294967295.0)) : 0);
  b.U32(0);  // padding granularity
  b.U32(AVIF_HASINDEX);
  b.U32(values.hasStream ? values.length : 0);
  b.U32(0);  // initial frames
  b.U32(values.hasStream ? 1 : 0);
  b.U32(values.hasStream ? values.maxChunk : 0);
  b.U32(values.hasStream ? static_cast<std::uint32_t>(values.format.biWidth) : 0);
  // A negative height becomes positive here, while 'strf' below keeps its sign.
  b.U32(values.hasStream ? static_cast<std::uint32_t>(values.format.biHeight < 0 ? -values.format.biHeight
                                                                                   : values.format.biHeight)
                         : 0);
  for (int i = 0; i < 4; ++i) b.U32(0);

  if (values.hasStream) {
    b.U32(kList);
    // The type code, then 'strh' (8 + 56), then 'strf' (8 + 40): 116 bytes.
    b.U32(4 + 64 + 48);
    b.U32(kStrl);
    b.U32(kStrh);
    b.U32(56);
    b.U32(si.fccType);
    b.U32(si.fccHandler);
    b.U32(si.dwFlags);
    b.U16(si.wPriority);
    b.U16(si.wLanguage);
    b.U32(si.dwInitialFrames);
    b.U32(si.dwScale);
    b.U32(si.dwRate);
    b.U32(si.dwStart);
    // Length and buffer size come from the totals in values, not from the fields of the same
    // meaning in si.
    b.U32(values.length);
    b.U32(values.maxChunk);
    b.U32(si.dwQuality);
    b.U32(si.dwSampleSize);
    b.U16(Short(si.rcFrame.left));
    b.U16(Short(si.rcFrame.top));
    b.U16(Short(si.rcFrame.right));
    b.U16(Short(si.rcFrame.bottom));
    b.U32(kStrf);
    b.U32(sizeof(BITMAPINFOHEADER));
    b.Raw(&values.format, sizeof(BITMAPINFOHEADER));
  }
  // The size leaves out its own four bytes: 68 without a stream, 192 with one.
  b.PatchU32(hdrlSizeAt, static_cast<std::uint32_t>(b.Size() - hdrlSizeAt - 4));

  b.U32(kJunk);
  // With a stream, 216 bytes are written by now, so 1828 bytes of filler end exactly at 2048.
  // Added header fields must leave room, or this unsigned subtraction wraps.
  const std::size_t junkBytes = kMoviListOffset - b.Size() - 4;
  b.U32(static_cast<std::uint32_t>(junkBytes));
  b.Raw(std::vector<unsigned char>(junkBytes, 0).data(), junkBytes);

  b.U32(kList);
  b.U32(values.moviBytes);
  b.U32(kMovi);
  return b.Take();
}

}  // namespace plat::avi
