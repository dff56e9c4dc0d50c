/*
 * Opens the first stream of an AVI file for reading and hands out its properties, its format and
 * its samples. AVIStreamOpenFromFileW puts a frame reader, the stream's header record and a list
 * of the reader's video entries into one stream object. AVIStreamInfoW needs only the stored
 * record, while the format and sample calls go through the reader and answer AVIERR_UNSUPPORTED
 * for a stream without one.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/fs/FileSystem.h"
#include "platform/vfw/AviFile.h"
#include "platform/vfw/AviStreamObject.h"

namespace plat {

namespace {

// A video sample of the first stream: '00db' (uncompressed) or '00dc' (compressed).
bool IsFirstVideoSample(std::uint32_t id) {
  return id == mmioFOURCC('0', '0', 'd', 'b') || id == mmioFOURCC('0', '0', 'd', 'c');
}

}  // namespace

HRESULT AVIStreamOpenFromFileW(PAVISTREAM* ppavi, const wchar_t* szFile, DWORD fccType, LONG lParam, UINT mode,
                               const CLSID* /*pclsidHandler*/) {
  // The output is nulled ahead of the other checks, so every later failure leaves the caller with
  // a null stream.
  if (!ppavi) return AVIERR_BADPARAM;
  *ppavi = nullptr;
  if (!szFile) return AVIERR_BADPARAM;
  if (mode != OF_READ) return AVIERR_UNSUPPORTED;
  if (!IsRegularFile(szFile)) return AVIERR_FILEOPEN;
  // The unique_ptr owns the object until release() at the end, so each early return also frees the
  // reader inside it.
  std::unique_ptr<AviStreamObject> stream(new (std::nothrow) AviStreamObject());
  if (!stream) return AVIERR_MEMORY;
  stream->m_pReader.reset(new (std::nothrow) AviFrameReader());
  if (!stream->m_pReader) return AVIERR_MEMORY;
  AviFrameReader& reader = *stream->m_pReader;
  if (!reader.Open(szFile)) return AVIERR_FILEREAD;
  // The reader knows the first stream only.
  if (lParam != 0 || (fccType != 0 && reader.StreamInfo().fccType != fccType)) return AVIERR_NODATA;
  stream->m_Info = reader.StreamInfo();
  stream->m_Format = reader.Format();
  stream->m_bHasFormat = true;
  // Maps frame numbers to reader entries: for entries '00dc', '01wb', '00dc' the list is {0, 2},
  // so frame 1 is read from entry 2.
  for (std::size_t i = 0; i < reader.SampleCount(); ++i)
    if (IsFirstVideoSample(reader.SampleId(i))) stream->m_Samples.push_back(i);
  *ppavi = stream.release();
  return AVIERR_OK;
}

HRESULT AVIStreamInfoW(PAVISTREAM pavi, AVISTREAMINFOW* psi, LONG lSize) {
  if (!pavi || !psi || lSize < 0) return AVIERR_BADPARAM;
  const AVISTREAMINFOA& a = pavi->m_Info;
  AVISTREAMINFOW w{};
  w.fccType = a.fccType, w.fccHandler = a.fccHandler, w.dwFlags = a.dwFlags, w.dwCaps = a.dwCaps;
  w.wPriority = a.wPriority, w.wLanguage = a.wLanguage, w.dwScale = a.dwScale, w.dwRate = a.dwRate;
  w.dwStart = a.dwStart, w.dwLength = a.dwLength, w.dwInitialFrames = a.dwInitialFrames;
  w.dwSuggestedBufferSize = a.dwSuggestedBufferSize, w.dwQuality = a.dwQuality, w.dwSampleSize = a.dwSampleSize;
  w.rcFrame = a.rcFrame, w.dwEditCount = a.dwEditCount, w.dwFormatChangeCount = a.dwFormatChangeCount;
  // Stops at 63 characters so that the zeroed last element still ends the name; going through
  // unsigned char keeps a byte such as 0xE9 from being sign-extended.
  for (std::size_t i = 0; i < 63 && a.szName[i]; ++i) w.szName[i] = static_cast<unsigned char>(a.szName[i]);
  // A caller with a shorter structure gets only its first lSize bytes.
  std::memcpy(psi, &w, std::min<std::size_t>(static_cast<std::size_t>(lSize), sizeof w));
  return AVIERR_OK;
}

HRESULT AVIStreamReadFormat(PAVISTREAM pavi, LONG /*lPos*/, void* lpFormat, LONG* lpcbFormat) {
  if (!pavi || !lpcbFormat) return AVIERR_BADPARAM;
  if (!pavi->m_pReader) return AVIERR_UNSUPPORTED;
  const std::string& format = pavi->m_pReader->FormatBytes();
  if (!lpFormat) {
    *lpcbFormat = static_cast<LONG>(format.size());
    return AVIERR_OK;
  }
  if (*lpcbFormat < 0) return AVIERR_BADPARAM;
  // A short buffer is no error: a 40-byte format read into 16 bytes stores 16 bytes, sets the
  // count to 16 and returns AVIERR_OK.
  const std::size_t n = std::min(format.size(), static_cast<std::size_t>(*lpcbFormat));
  std::memcpy(lpFormat, format.data(), n);
  *lpcbFormat = static_cast<LONG>(n);
  return AVIERR_OK;
}

HRESULT AVIStreamRead(PAVISTREAM pavi, LONG lStart, LONG lSamples, void* lpBuffer, LONG cbBuffer, LONG* plBytes,
                      LONG* plSamples) {
  if (plBytes) *plBytes = 0;
  if (plSamples) *plSamples = 0;
  if (!pavi) return AVIERR_BADPARAM;
  if (!pavi->m_pReader || lSamples != 1) return AVIERR_UNSUPPORTED;
  // Computed in 64 bits so that a start above the LONG range cannot wrap; with dwStart 10,
  // position 12 is frame 2 and position 9 gives -1, which is refused.
  const std::int64_t k = static_cast<std::int64_t>(lStart) - pavi->m_Info.dwStart;
  if (k < 0 || k >= static_cast<std::int64_t>(pavi->m_Info.dwLength)) return AVIERR_BADPARAM;
  // The header may promise more frames than were found: with dwLength 100 and 98 samples, frame 99
  // is a read error but frame 100 a bad parameter.
  if (k >= static_cast<std::int64_t>(pavi->m_Samples.size())) return AVIERR_FILEREAD;
  const std::size_t entry = pavi->m_Samples[static_cast<std::size_t>(k)];
  const std::uint32_t size = pavi->m_pReader->SampleSize(entry);
  if (size > 0x7FFFFFFFu) return AVIERR_FILEREAD;
  // Without a buffer the call only reports the sample's size. With one, it takes the whole sample
  // or fails with both counts still 0.
  if (lpBuffer) {
    if (cbBuffer < 0 || size > static_cast<std::uint32_t>(cbBuffer)) return AVIERR_BUFFERTOOSMALL;
    if (!pavi->m_pReader->ReadSampleInto(entry, lpBuffer)) return AVIERR_FILEREAD;
  }
  if (plBytes) *plBytes = static_cast<LONG>(size);
  if (plSamples) *plSamples = 1;
  return AVIERR_OK;
}

}  // namespace plat
