/*
 * Writes AVI files with a single uncompressed 24-bit video stream through the Video for Windows
 * calls. The caller opens a file, creates the stream, sets its format and then writes whole
 * frames, each of which becomes a chunk at the end of 'movi' and an index entry in memory. File
 * and stream are reference counted, and the stream holds a reference on its file. Only when the
 * last file reference goes are the index and headers written, so until then the file on disk is
 * incomplete.
 */
#include "platform/vfw/AviFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vfw/AviLayout.h"
#include "platform/vfw/AviStreamObject.h"
#include "platform/fs/FileSystem.h"

namespace plat {

namespace {

// Atomic, so that init and exit calls may come from different threads.
std::atomic<int> g_iInitCount{0};

bool SameGuid(const CLSID& a, const CLSID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Looks only at the last path component, so "a.avi/clip" has no extension. Lowercasing covers just
// A to Z and does not depend on the locale: "clip.AVI" passes.
bool HasAviExtension(std::wstring_view path) {
  const std::size_t slash = path.find_last_of(L"/\\");
  const std::wstring_view name = slash == std::wstring_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind(L'.');
  if (dot == std::wstring_view::npos) return false;
  std::wstring ext(name.substr(dot + 1));
  for (wchar_t& c : ext)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return ext == L"avi";
}

// pwrite may store fewer bytes than asked, so the loop goes on from where it stopped and retries
// after a signal. Explicit offsets leave the file position out of play, which lets Finish return
// to offset 0.
bool WriteAt(int fd, const void* data, std::size_t size, std::uint64_t offset) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, p, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Treated as failure, since retrying without progress could loop forever.
    if (n == 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

}  // namespace

class AviFileObject {
 public:
  // Takes ownership of the descriptor.
  explicit AviFileObject(int fd) : m_fd(fd) {}
  ~AviFileObject() {
    // Finish sets m_fd to -1, which prevents a second close here.
    if (m_fd >= 0) ::close(m_fd);
  }

  // Appends one chunk to 'movi' (empty data for a skipped sample) and records it in the index.
  HRESULT AppendChunk(const void* data, std::uint32_t size, DWORD flags) {
    // Chunks are padded to an even length: 5 data bytes take 6, plus 8 for the chunk header, so
    // 'movi' grows by 14.
    const std::uint64_t padded = size + (size & 1u);
    const std::uint64_t newEnd = m_uMoviEnd + 8 + padded;
    // Size of the index including this chunk, for example 8 + 16 * 3 = 56 bytes for the third.
    // Counting it now makes sure that Finish still has room below the limit.
    const std::uint64_t indexBytes = 8 + 16 * (static_cast<std::uint64_t>(m_Index.size()) + 1);
    if (newEnd + indexBytes > avi::kMaxRiffBytes) return AVIERR_FILEWRITE;
    // The stored size leaves out the pad byte. The words go out in memory order, which is what
    // RIFF expects on a little-endian machine.
    const std::uint32_t head[2] = {avi::kChunk00db, size};
    if (!WriteAt(m_fd, head, sizeof head, m_uMoviEnd)) return AVIERR_FILEWRITE;
    if (size > 0 && !WriteAt(m_fd, data, size, m_uMoviEnd + 8)) return AVIERR_FILEWRITE;
    if ((size & 1u) != 0) {
      const unsigned char zero = 0;
      if (!WriteAt(m_fd, &zero, 1, m_uMoviEnd + 8 + size)) return AVIERR_FILEWRITE;
    }
    // The offset is relative to the 'movi' type field, not to the start of the file.
    m_Index.push_back({avi::kChunk00db, flags & AVIIF_KEYFRAME,
                       static_cast<std::uint32_t>(m_uMoviEnd - avi::kMoviTypeOffset), size});
    // Advances only after every write has succeeded, so the next append overwrites what a failed
    // one left behind.
    m_uMoviEnd = newEnd;
    m_uMaxChunk = std::max(m_uMaxChunk, size);
    return AVIERR_OK;
  }

  // Writes the index after 'movi' and the headers before it; the file is complete after this.
  bool Finish() {
    std::vector<std::uint32_t> index;
    index.reserve(2 + 4 * m_Index.size());
    index.push_back(avi::kIdx1);
    // The chunk size excludes its own 8-byte header: three entries give 48.
    index.push_back(static_cast<std::uint32_t>(16 * m_Index.size()));
    for (const avi::IndexEntry& e : m_Index) {
      index.push_back(e.ckid);
      index.push_back(e.flags);
      index.push_back(e.offset);
      index.push_back(e.size);
    }
    // Failures are collected in ok instead of returning early, so that the remaining steps and the
    // close still happen.
    bool ok = WriteAt(m_fd, index.data(), index.size() * 4, m_uMoviEnd);
    const std::uint64_t fileEnd = m_uMoviEnd + index.size() * 4;

    avi::HeaderValues values;
    // RIFF sizes do not count the id and size fields themselves, hence the 8 taken off here and
    // for 'movi'. With no chunks moviBytes is 4, the type field alone.
    values.riffBytes = static_cast<std::uint32_t>(fileEnd - 8);
    values.moviBytes = static_cast<std::uint32_t>(m_uMoviEnd - avi::kMoviListOffset - 8);
    values.maxChunk = m_uMaxChunk;
    // Counts the empty chunks of skipped samples too.
    values.length = static_cast<std::uint32_t>(m_Index.size());
    // A file may be released without a stream ever having been created.
    if (m_pStream) {
      values.hasStream = true;
      values.info = m_pStream->m_Info;
      values.format = m_pStream->m_Format;
    }
    const std::vector<unsigned char> header = avi::BuildHeader(values);
    // Written last because sizes and frame count are known only now. The call stands before "&&
    // ok" so that it runs even after an earlier failure.
    ok = WriteAt(m_fd, header.data(), header.size(), 0) && ok;
    // A failed append may have left bytes past the index.
    ok = ::ftruncate(m_fd, static_cast<off_t>(fileEnd)) == 0 && ok;
    // The result counts because a delayed write error may first show up at close.
    ok = ::close(m_fd) == 0 && ok;
    m_fd = -1;
    return ok;
  }

  int m_fd;
  // The first reference belongs to whoever opened the file.
  ULONG m_uRefs = 1;
  std::unique_ptr<AviStreamObject> m_pStream;
  // Starts past the LIST id, its size and the 'movi' type, 4 bytes each. The space before it stays
  // unwritten until Finish.
  std::uint64_t m_uMoviEnd = avi::kMoviListOffset + 12;
  std::uint32_t m_uMaxChunk = 0;
  std::vector<avi::IndexEntry> m_Index;
};

void AVIFileInit() { ++g_iInitCount; }

void AVIFileExit() {
  int n = g_iInitCount.load();
  // Never goes below zero, so surplus exit calls have no effect. A failed exchange reloads n, and
  // the loop tests it again.
  while (n > 0 && !g_iInitCount.compare_exchange_weak(n, n - 1)) {
  }
}

HRESULT AVIFileOpenW(PAVIFILE* ppfile, const wchar_t* szFile, UINT uMode, const CLSID* lpHandler) {
  if (!ppfile) return AVIERR_BADPARAM;
  *ppfile = nullptr;
  if (!szFile) return AVIERR_BADPARAM;
  // A given handler must be CLSID_AVIFile, and then the extension does not matter; without a
  // handler the extension decides.
  if (lpHandler ? !SameGuid(*lpHandler, CLSID_AVIFile) : !HasAviExtension(szFile)) return REGDB_E_CLASSNOTREG;
  if ((uMode & (OF_WRITE | OF_CREATE)) != (OF_WRITE | OF_CREATE)) return AVIERR_UNSUPPORTED;
  // Truncates an existing file, so the argument checks come first and a refused call leaves that
  // file alone.
  const int fd = ::open(ToNativePath(szFile).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return AVIERR_FILEOPEN;
  *ppfile = new (std::nothrow) AviFileObject(fd);
  // No object exists to own the descriptor, so it has to be closed by hand.
  if (!*ppfile) {
    ::close(fd);
    return AVIERR_MEMORY;
  }
  return AVIERR_OK;
}

HRESULT AVIFileCreateStream(PAVIFILE pfile, PAVISTREAM* ppavi, const AVISTREAMINFOA* psi) {
  if (!ppavi) return AVIERR_BADPARAM;
  *ppavi = nullptr;
  if (!pfile || !psi) return AVIERR_BADPARAM;
  // The stream stays attached to the file even after its release, so a second one is refused for
  // the file's whole life.
  if (pfile->m_pStream || psi->fccType != streamtypeVIDEO) return AVIERR_UNSUPPORTED;
  if (psi->dwScale == 0 || psi->dwRate == 0) return AVIERR_BADPARAM;
  pfile->m_pStream.reset(new (std::nothrow) AviStreamObject(pfile, *psi));
  if (!pfile->m_pStream) return AVIERR_MEMORY;
  // Drops the caller's length; the real one comes from the index in Finish.
  pfile->m_pStream->m_Info.dwLength = 0;
  // Keeps the file open if the caller releases it before the stream. AVIStreamRelease gives this
  // reference back.
  ++pfile->m_uRefs;
  *ppavi = pfile->m_pStream.get();
  return AVIERR_OK;
}

HRESULT AVIStreamSetFormat(PAVISTREAM pavi, LONG lPos, const void* lpFormat, LONG cbFormat) {
  if (!pavi || !lpFormat) return AVIERR_BADPARAM;
  if (pavi->m_bHasFormat || lPos != 0) return AVIERR_UNSUPPORTED;
  if (cbFormat != static_cast<LONG>(sizeof(BITMAPINFOHEADER))) return AVIERR_BADFORMAT;
  BITMAPINFOHEADER bih;
  std::memcpy(&bih, lpFormat, sizeof bih);
  // Widened before the sign change because the lowest 32-bit value has no positive counterpart. A
  // negative height is accepted and only its magnitude counts for the size.
  const std::int64_t signedHeight = bih.biHeight;
  const std::uint64_t width = bih.biWidth > 0 ? static_cast<std::uint64_t>(bih.biWidth) : 0;
  const std::uint64_t height = static_cast<std::uint64_t>(signedHeight < 0 ? -signedHeight : signedHeight);
  if (bih.biSize != sizeof bih || bih.biPlanes != 1 || bih.biBitCount != 24 || bih.biCompression != 0 ||
      width == 0 || height == 0)
    return AVIERR_BADFORMAT;
  // Rows are padded to 4 bytes: width 5 needs 15 and takes 16, so 3 rows make a frame of 48 bytes.
  const std::uint64_t stride = (3 * width + 3) / 4 * 4;
  // A frame size has to fit the signed LONG that AVIStreamWrite receives.
  if (stride * height > 0x7FFFFFFFu) return AVIERR_BADFORMAT;
  pavi->m_Format = bih;
  pavi->m_uFrameBytes = static_cast<std::uint32_t>(stride * height);
  pavi->m_bHasFormat = true;
  return AVIERR_OK;
}

HRESULT AVIStreamWrite(PAVISTREAM pavi, LONG lStart, LONG lSamples, const void* lpBuffer, LONG cbBuffer,
                       DWORD dwFlags, LONG* plSampWritten, LONG* plBytesWritten) {
  if (plSampWritten) *plSampWritten = 0;
  if (plBytesWritten) *plBytesWritten = 0;
  if (!pavi || !lpBuffer) return AVIERR_BADPARAM;
  if (!pavi->m_bHasFormat) return AVIERR_BADFORMAT;
  if (lSamples != 1) return AVIERR_UNSUPPORTED;
  if ((dwFlags & ~AVIIF_KEYFRAME) != 0) return AVIERR_BADFLAGS;
  // The sign is tested before the cast, which would turn a negative size into a large positive
  // one.
  if (cbBuffer < 0 || static_cast<std::uint32_t>(cbBuffer) != pavi->m_uFrameBytes) return AVIERR_BADSIZE;
  AviFileObject& file = *pavi->m_pFile;
  const std::int64_t length = static_cast<std::int64_t>(file.m_Index.size());
  // A negative start means the next free position.
  const std::int64_t start = lStart < 0 ? length : lStart;
  // Chunks are only ever appended, so a position already written cannot be replaced.
  if (start < length) return AVIERR_UNSUPPORTED;
  // Fills a gap with empty chunks: with 2 samples stored and a start of 5, positions 2, 3 and 4
  // become empty and the frame lands at 5. If a later append fails, the ones already added remain.
  for (std::int64_t i = length; i < start; ++i)
    if (const HRESULT hr = file.AppendChunk(nullptr, 0, 0); hr != AVIERR_OK) return hr;
  if (const HRESULT hr = file.AppendChunk(lpBuffer, pavi->m_uFrameBytes, dwFlags); hr != AVIERR_OK) return hr;
  if (plSampWritten) *plSampWritten = 1;
  if (plBytesWritten) *plBytesWritten = cbBuffer;
  return AVIERR_OK;
}

ULONG AVIStreamRelease(PAVISTREAM pavi) {
  if (!pavi) return 0;
  if (--pavi->m_uRefs > 0) return pavi->m_uRefs;
  if (pavi->m_pReader) {
    // A stream opened for reading owns its file.
    delete pavi;
    return 0;
  }
  // The stream stays with its file, which writes its headers; only the file's reference goes.
  AVIFileRelease(pavi->m_pFile);
  // The call above may have deleted the file and this stream with it, so pavi must not be used any
  // more.
  return 0;
}

ULONG AVIFileRelease(PAVIFILE pfile) {
  if (!pfile) return 0;
  if (--pfile->m_uRefs > 0) return pfile->m_uRefs;
  // Has to come before the delete, because it reads the stream and the index that the file object
  // owns.
  pfile->Finish();
  delete pfile;
  return 0;
}

}  // namespace plat
