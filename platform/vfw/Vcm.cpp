/*
 * Serves uncompressed bitmaps through the decompressor interface by copying them unchanged.
 * ICLocate checks the input header and creates a handle that keeps the format and the image's byte
 * count. ICSendMessage and ICDecompress then compare the caller's headers with that stored format
 * before they answer or copy, and ICClose ends the handle's life.
 */
#include "platform/vfw/Vcm.h"

#include <cstring>
#include <new>
#include <string>

namespace plat {

class IcObject {
 public:
  std::string m_Format;  // the output format: the input's header and colour table
  // The length of each copy in ICDecompress; above 0, since ICLocate refuses images whose size
  // comes out as 0.
  std::uint32_t m_uImageBytes = 0;
  bool m_bBegun = false;
};

namespace {

constexpr std::uint64_t kMaxImageBytes = 0x7FFFFFFFu;

// Bytes of an uncompressed image of the header's size, 0 when it does not fit in an int.
std::uint64_t ImageBytes(const BITMAPINFOHEADER& bih) {
  // Needs a positive width, which IsUncompressedDib tests first; a negative one would become a
  // huge unsigned value.
  const std::uint64_t width = static_cast<std::uint64_t>(bih.biWidth);
  // Widened before the sign is dropped, because negating the lowest 32-bit height would overflow.
  const std::int64_t signedHeight = bih.biHeight;
  const std::uint64_t height = static_cast<std::uint64_t>(signedHeight < 0 ? -signedHeight : signedHeight);
  // Rounds each row up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 =
  // 4 units, so 16 bytes.
  const std::uint64_t stride = (width * bih.biBitCount + 31) / 32 * 4;
  const std::uint64_t bytes = stride * height;
  return bytes > kMaxImageBytes ? 0 : bytes;
}

bool IsUncompressedDib(const BITMAPINFOHEADER& bih) {
  return bih.biSize >= sizeof(BITMAPINFOHEADER) && bih.biCompression == 0 && bih.biPlanes == 1 &&
         (bih.biBitCount == 8 || bih.biBitCount == 16 || bih.biBitCount == 24 || bih.biBitCount == 32) &&
         bih.biWidth > 0 && bih.biHeight != 0 && ImageBytes(bih) > 0;
}

// The header with its colour table of biClrUsed entries (at most 256).
std::size_t FormatBytes(const BITMAPINFOHEADER& bih) {
  const std::size_t colours = bih.biClrUsed > 256 ? 256 : bih.biClrUsed;
  // An 8-bit header with biClrUsed 16 takes 40 + 64 = 104 bytes; a 24-bit one takes 40 whatever
  // its biClrUsed.
  return sizeof(BITMAPINFOHEADER) + 4 * (bih.biBitCount <= 8 ? colours : 0);
}

bool SameFormat(const IcObject& ic, const BITMAPINFOHEADER* bih) {
  // Compares the first 40 - 24 = 16 bytes, biSize to biBitCount. biSizeImage has to stay out,
  // since ICLocate rewrites it in the stored copy and the caller's own header would no longer
  // match.
  return bih && std::memcmp(bih, ic.m_Format.data(), sizeof(BITMAPINFOHEADER) - sizeof(std::uint32_t) * 6) == 0;
}

}  // namespace

HIC ICLocate(DWORD fccType, DWORD /*fccHandler*/, const BITMAPINFOHEADER* lpbiIn, const BITMAPINFOHEADER* lpbiOut,
             UINT wFlags) {
  if (fccType != ICTYPE_VIDEO || wFlags != ICMODE_DECOMPRESS || !lpbiIn || !IsUncompressedDib(*lpbiIn)) return nullptr;
  // Heights are compared with their sign, because the plain copy cannot turn bottom-up rows into
  // top-down ones.
  if (lpbiOut && (!IsUncompressedDib(*lpbiOut) || lpbiOut->biBitCount != lpbiIn->biBitCount ||
                  lpbiOut->biWidth != lpbiIn->biWidth || lpbiOut->biHeight != lpbiIn->biHeight))
    return nullptr;
  IcObject* ic = new (std::nothrow) IcObject();
  if (!ic) return nullptr;
  ic->m_Format.assign(reinterpret_cast<const char*>(lpbiIn), FormatBytes(*lpbiIn));
  ic->m_uImageBytes = static_cast<std::uint32_t>(ImageBytes(*lpbiIn));
  BITMAPINFOHEADER out;
  std::memcpy(&out, ic->m_Format.data(), sizeof out);
  out.biSizeImage = ic->m_uImageBytes;
  std::memcpy(ic->m_Format.data(), &out, sizeof out);
  return ic;
}

LRESULT ICSendMessage(HIC hic, UINT msg, DWORD_PTR dw1, DWORD_PTR dw2) {
  if (!hic) return ICERR_BADHANDLE;
  const auto* in = reinterpret_cast<const BITMAPINFOHEADER*>(dw1);
  switch (msg) {
    case ICM_DECOMPRESS_GET_FORMAT:
      if (!SameFormat(*hic, in)) return ICERR_BADFORMAT;
      // Sizes are positive and the error codes negative, so the caller can tell them apart by
      // sign. The output buffer must have room for this many bytes, colour table included.
      if (dw2 == 0) return static_cast<LRESULT>(hic->m_Format.size());
      std::memcpy(reinterpret_cast<void*>(dw2), hic->m_Format.data(), hic->m_Format.size());
      return ICERR_OK;
    case ICM_DECOMPRESS_QUERY:
      return SameFormat(*hic, in) ? ICERR_OK : ICERR_BADFORMAT;
    case ICM_DECOMPRESS_BEGIN:
      if (!SameFormat(*hic, in)) return ICERR_BADFORMAT;
      hic->m_bBegun = true;
      return ICERR_OK;
    case ICM_DECOMPRESS_END:
      hic->m_bBegun = false;
      return ICERR_OK;
    default:
      return ICERR_UNSUPPORTED;
  }
}

LRESULT ICDecompress(HIC hic, DWORD /*dwFlags*/, const BITMAPINFOHEADER* lpbiFormat, const void* lpData,
                     const BITMAPINFOHEADER* lpbi, void* lpBits) {
  if (!hic) return ICERR_BADHANDLE;
  if (!lpData || !lpBits) return ICERR_BADPARAM;
  // A null header counts as a mismatch. Both buffers must hold m_uImageBytes bytes and must not
  // overlap.
  if (!SameFormat(*hic, lpbiFormat) || !SameFormat(*hic, lpbi)) return ICERR_BADFORMAT;
  std::memcpy(lpBits, lpData, hic->m_uImageBytes);
  return ICERR_OK;
}

LRESULT ICClose(HIC hic) {
  // Deleting null does nothing, so a null handle gives ICERR_OK here, unlike in the other calls.
  delete hic;
  return ICERR_OK;
}

}  // namespace plat
