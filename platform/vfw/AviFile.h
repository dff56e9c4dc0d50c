// AVIFile-shaped layer over our own RIFF AVI 1.0 writer: one file, at most one uncompressed video
// stream of DIB frames (BI_RGB), written as 'avih', one 'strl' ('strh' + 'strf' holding the
// BITMAPINFOHEADER), 'movi' with one '00db' chunk per sample and the 'idx1' index. Samples go to
// disk as they are written; the headers (frame totals, lengths, buffer sizes) and the index are
// written when the file's last reference is released (the stream holds a reference to its file).
// - AVIFileOpenW only writes (OF_WRITE, with OF_CREATE creating or emptying the file). With
//   CLSID_AVIFile as handler the file is AVI whatever its name; with no handler the extension
//   chooses: ".avi" (any case) is AVI, anything else is REGDB_E_CLASSNOTREG. A file that cannot be
//   opened is AVIERR_FILEOPEN.
// - AVIStreamWrite appends: lStart at the stream's length (or -1) appends; lStart beyond it first
//   fills the gap with empty samples (no flags); lStart before it is AVIERR_UNSUPPORTED. A sample
//   must hold exactly the format's image bytes (AVIERR_BADSIZE otherwise); a failed disk write is
//   AVIERR_FILEWRITE.
// - Handles are used by one thread at a time; AVIFileInit/AVIFileExit only count their uses.
// Reading goes by stream: AVIStreamOpenFromFileW opens the first stream of an AVI 1.0 file (checked
// as AviFrameReader checks it) and finds its samples through 'idx1' (the entries '00db' and
// '00dc'); positions count from the stream's dwStart. The stream owns its file; AVIStreamRelease
// closes it.
#pragma once
#include <cstdint>

#include "platform/bitmaptypes.h"
#include "platform/system/SystemInfo.h"
#include "platform/wintypes.h"

namespace plat {

using HRESULT = std::int32_t;
using CLSID = Guid;

constexpr HRESULT MakeHResult(std::uint32_t code) { return static_cast<HRESULT>(code); }

constexpr HRESULT AVIERR_OK = 0;
constexpr HRESULT AVIERR_UNSUPPORTED = MakeHResult(0x80044065u);
constexpr HRESULT AVIERR_BADFORMAT = MakeHResult(0x80044066u);
constexpr HRESULT AVIERR_MEMORY = MakeHResult(0x80044067u);
constexpr HRESULT AVIERR_BADFLAGS = MakeHResult(0x80044069u);
constexpr HRESULT AVIERR_BADPARAM = MakeHResult(0x8004406Au);
constexpr HRESULT AVIERR_BADSIZE = MakeHResult(0x8004406Bu);
constexpr HRESULT AVIERR_FILEREAD = MakeHResult(0x8004406Du);
constexpr HRESULT AVIERR_FILEWRITE = MakeHResult(0x8004406Eu);
constexpr HRESULT AVIERR_FILEOPEN = MakeHResult(0x8004406Fu);
constexpr HRESULT AVIERR_NODATA = MakeHResult(0x80044071u);
constexpr HRESULT AVIERR_BUFFERTOOSMALL = MakeHResult(0x80044074u);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154u);

// OpenFile modes (the values of Windows' OF_ flags).
constexpr UINT OF_READ = 0x0000;
constexpr UINT OF_WRITE = 0x0001;
constexpr UINT OF_CREATE = 0x1000;

// {00020000-0000-0000-C000-000000000046}, the AVI file handler.
inline constexpr CLSID CLSID_AVIFile = {0x00020000u, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

constexpr DWORD mmioFOURCC(char a, char b, char c, char d) {
  return static_cast<DWORD>(static_cast<unsigned char>(a)) |
         (static_cast<DWORD>(static_cast<unsigned char>(b)) << 8) |
         (static_cast<DWORD>(static_cast<unsigned char>(c)) << 16) |
         (static_cast<DWORD>(static_cast<unsigned char>(d)) << 24);
}
constexpr DWORD streamtypeVIDEO = mmioFOURCC('v', 'i', 'd', 's');

// idx1 entry flags.
constexpr DWORD AVIIF_LIST = 0x00000001;
constexpr DWORD AVIIF_KEYFRAME = 0x00000010;

struct AVIRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

// The ANSI form of AVISTREAMINFO, field for field.
struct AVISTREAMINFOA {
  DWORD fccType;
  DWORD fccHandler;
  DWORD dwFlags;
  DWORD dwCaps;
  WORD wPriority;
  WORD wLanguage;
  DWORD dwScale;
  DWORD dwRate;
  DWORD dwStart;
  DWORD dwLength;
  DWORD dwInitialFrames;
  DWORD dwSuggestedBufferSize;
  DWORD dwQuality;
  DWORD dwSampleSize;
  AVIRECT rcFrame;
  DWORD dwEditCount;
  DWORD dwFormatChangeCount;
  char szName[64];
};

// The wide form, with the name in UTF-16 as on Windows: 204 bytes.
struct AVISTREAMINFOW {
  DWORD fccType;
  DWORD fccHandler;
  DWORD dwFlags;
  DWORD dwCaps;
  WORD wPriority;
  WORD wLanguage;
  DWORD dwScale;
  DWORD dwRate;
  DWORD dwStart;
  DWORD dwLength;
  DWORD dwInitialFrames;
  DWORD dwSuggestedBufferSize;
  DWORD dwQuality;
  DWORD dwSampleSize;
  AVIRECT rcFrame;
  DWORD dwEditCount;
  DWORD dwFormatChangeCount;
  char16_t szName[64];
};
static_assert(sizeof(AVISTREAMINFOW) == 204);

class AviFileObject;
class AviStreamObject;
using PAVIFILE = AviFileObject*;
using PAVISTREAM = AviStreamObject*;

void AVIFileInit();
void AVIFileExit();

// *ppfile is null on failure.
HRESULT AVIFileOpenW(PAVIFILE* ppfile, const wchar_t* szFile, UINT uMode, const CLSID* lpHandler);
// Only one video stream ('vids') per file: a second one, or another type, is AVIERR_UNSUPPORTED.
HRESULT AVIFileCreateStream(PAVIFILE pfile, PAVISTREAM* ppavi, const AVISTREAMINFOA* psi);
// A BITMAPINFOHEADER of an uncompressed 24-bit image (BI_RGB), set once before the first sample:
// anything else is AVIERR_BADFORMAT (AVIERR_UNSUPPORTED when set again).
HRESULT AVIStreamSetFormat(PAVISTREAM pavi, LONG lPos, const void* lpFormat, LONG cbFormat);
HRESULT AVIStreamWrite(PAVISTREAM pavi, LONG lStart, LONG lSamples, const void* lpBuffer, LONG cbBuffer,
                       DWORD dwFlags, LONG* plSampWritten, LONG* plBytesWritten);
// Reading. Only OF_READ: another mode is AVIERR_UNSUPPORTED. A file that cannot be opened is
// AVIERR_FILEOPEN, one that is not a readable AVI 1.0 file AVIERR_FILEREAD, and a stream lParam
// (counting from 0) that is not there or not of type fccType (0 for any) AVIERR_NODATA.
HRESULT AVIStreamOpenFromFileW(PAVISTREAM* ppavi, const wchar_t* szFile, DWORD fccType, LONG lParam, UINT mode,
                               const CLSID* pclsidHandler);
// Copies min(lSize, sizeof) bytes of the stream's information.
HRESULT AVIStreamInfoW(PAVISTREAM pavi, AVISTREAMINFOW* psi, LONG lSize);
// Without a buffer *lpcbFormat becomes the format's size; with one, up to *lpcbFormat bytes of it are
// copied and *lpcbFormat becomes the number copied.
HRESULT AVIStreamReadFormat(PAVISTREAM pavi, LONG lPos, void* lpFormat, LONG* lpcbFormat);
// One sample at a time (lSamples 1). Without a buffer only *plBytes (the sample's size) and
// *plSamples are set; with one, a sample larger than cbBuffer is AVIERR_BUFFERTOOSMALL. A position
// outside the stream is AVIERR_BADPARAM, one the index lacks or that cannot be read AVIERR_FILEREAD.
HRESULT AVIStreamRead(PAVISTREAM pavi, LONG lStart, LONG lSamples, void* lpBuffer, LONG cbBuffer, LONG* plBytes,
                      LONG* plSamples);

// Return the references left.
ULONG AVIStreamRelease(PAVISTREAM pavi);
ULONG AVIFileRelease(PAVIFILE pfile);

}  // namespace plat
