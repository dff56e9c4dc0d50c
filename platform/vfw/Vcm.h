// The installable-compressor calls of Video for Windows that readers of uncompressed movies use.
// The only codec is an identity decompressor for uncompressed DIB streams: ICLocate finds it for
// type ICTYPE_VIDEO in decompression mode when the input is a BITMAPINFOHEADER with BI_RGB, one
// plane, 8, 16, 24 or 32 bits per pixel, a positive width and a non-zero height, whatever the
// handler code; for any other input it finds nothing. Its output format is the input format (the
// 40-byte header and, up to 8 bits per pixel, the biClrUsed colours that follow it) with biSizeImage set to the rows' bytes (each row
// padded to four bytes) times the height; ICDecompress copies that many bytes. Handles are used by
// one thread at a time.
#pragma once
#include <cstdint>

#include "platform/bitmaptypes.h"
#include "platform/vfw/AviFile.h"
#include "platform/wintypes.h"

namespace plat {

class IcObject;
using HIC = IcObject*;
using DWORD_PTR = std::uintptr_t;

constexpr DWORD ICTYPE_VIDEO = mmioFOURCC('v', 'i', 'd', 'c');
constexpr UINT ICMODE_DECOMPRESS = 2;

constexpr UINT ICM_USER = 0x4000;
constexpr UINT ICM_DECOMPRESS_GET_FORMAT = ICM_USER + 10;
constexpr UINT ICM_DECOMPRESS_QUERY = ICM_USER + 11;
constexpr UINT ICM_DECOMPRESS_BEGIN = ICM_USER + 12;
constexpr UINT ICM_DECOMPRESS_END = ICM_USER + 14;

constexpr LRESULT ICERR_OK = 0;
constexpr LRESULT ICERR_UNSUPPORTED = -1;
constexpr LRESULT ICERR_BADFORMAT = -2;
constexpr LRESULT ICERR_BADPARAM = -6;
constexpr LRESULT ICERR_BADSIZE = -7;
constexpr LRESULT ICERR_BADHANDLE = -8;

// Null when no decompressor fits. The format's colour table, when any, follows lpbiIn.
HIC ICLocate(DWORD fccType, DWORD fccHandler, const BITMAPINFOHEADER* lpbiIn, const BITMAPINFOHEADER* lpbiOut,
             UINT wFlags);
// ICM_DECOMPRESS_GET_FORMAT (dw1 input format, dw2 output or 0: without an output the answer is its
// size in bytes), ICM_DECOMPRESS_QUERY and ICM_DECOMPRESS_BEGIN (ICERR_OK for the located input),
// ICM_DECOMPRESS_END; any other message is ICERR_UNSUPPORTED.
LRESULT ICSendMessage(HIC hic, UINT msg, DWORD_PTR dw1, DWORD_PTR dw2);
// Copies the frame (lpData holds the output format's biSizeImage bytes); ICERR_BADFORMAT when the formats are not the located ones.
LRESULT ICDecompress(HIC hic, DWORD dwFlags, const BITMAPINFOHEADER* lpbiFormat, const void* lpData,
                     const BITMAPINFOHEADER* lpbi, void* lpBits);
LRESULT ICClose(HIC hic);

}  // namespace plat
