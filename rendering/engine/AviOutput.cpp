/*
 * Drives the AVI library from opening a movie file to releasing it. The two handles carry the
 * writer's state: OpenFile sets m_pFile, the first WriteFrame finds m_pStream null and has
 * OpenStream create it, and Close returns both to null. The library is initialised in the
 * constructor and left in the destructor, so the handles live between those two calls.
 */
#include "rendering/engine/AviOutput.h"

#include "platform/text/Text.h"

namespace {

// OpenFile appends the path directly to the text, hence the space at the end of each one.
const wchar_t* OpenErrorText(plat::HRESULT hr) {
  switch (hr) {
    case plat::AVIERR_BADFORMAT:
      return L"The file couldn't be read, indicating a corrupt file or an unrecognized format. ";
    case plat::AVIERR_MEMORY:
      return L"The file could not be opened because of insufficient memory. ";
    case plat::AVIERR_FILEREAD:
      return L"A disk error occurred while reading the file. ";
    case plat::AVIERR_FILEOPEN:
      return L"A disk error occurred while opening the file. ";
    case plat::REGDB_E_CLASSNOTREG:
      return L"According to the registry, the type of file specified in AVIFileOpen does not have a handler to "
             L"process it. ";
    default:
      return L"CAviOutput::OpenFile : can't open file ";
  }
}

}  // namespace

CAviOutput::CAviOutput(const std::wstring& wstrFileName) {
  plat::AVIFileInit();
  if (wstrFileName.empty()) return;
  // A constructor that throws never gets its destructor run, so AVIFileInit has to be balanced
  // here.
  try {
    OpenFile(wstrFileName, 0);
  } catch (...) {
    plat::AVIFileExit();
    throw;
  }
}

CAviOutput::~CAviOutput() {
  Close();
  plat::AVIFileExit();
}

void CAviOutput::OpenFile(const std::wstring& wstrFileName, int iHandlerMode) {
  // Besides releasing the old file, this nulls the stream and the counter, so the next WriteFrame
  // starts a new stream at index 0.
  Close();
  const plat::HRESULT hr = plat::AVIFileOpenW(&m_pFile, wstrFileName.c_str(), plat::OF_WRITE | plat::OF_CREATE,
                                              iHandlerMode == 1 ? &plat::CLSID_AVIFile : nullptr);
  if (hr != plat::AVIERR_OK) {
    m_pFile = nullptr;
    throw plat::WideToCodePage(std::wstring(OpenErrorText(hr)) + wstrFileName, plat::CP_THREAD_ACP);
  }
}

void CAviOutput::OpenStream(const CBmp24_<0>& bmp) {
  m_StreamInfo = plat::AVISTREAMINFOA{};
  m_StreamInfo.fccType = plat::streamtypeVIDEO;
  m_StreamInfo.fccHandler = plat::mmioFOURCC('M', 'S', 'V', 'C');
  m_StreamInfo.dwScale = 1;
  // Rate divided by scale is the frame rate, 30 / 1 by default. It is read only here, so a later
  // SetFramesPerSecond leaves an existing stream as it is.
  m_StreamInfo.dwRate = static_cast<DWORD>(m_iFramesPerSecond);
  m_StreamInfo.dwQuality = 0xFFFFFFFFu;
  m_StreamInfo.rcFrame = {0, 0, bmp.m_iWidth, bmp.m_iHeight};
  if (plat::AVIFileCreateStream(m_pFile, &m_pStream, &m_StreamInfo) != plat::AVIERR_OK) {
    m_pStream = nullptr;
    throw std::string("CAviOutput::OpenStream : can't create stream!");
  }
  // The bare header is the whole format, as 24-bit pixels need no colour table.
  if (plat::AVIStreamSetFormat(m_pStream, 0, bmp.InfoHeader(), sizeof(BITMAPINFOHEADER)) != plat::AVIERR_OK)
    throw std::string("CAviOutput::OpenStream : can't set format!");
}

int CAviOutput::WriteFrame(const CBmp24_<0>& bmp) {
  if (!m_pStream) OpenStream(bmp);
  // Multiplied in 64 bits: a stride of 5760 with 1080 rows gives 6220800. A product above
  // 0x7FFFFFFF is passed on as -1 instead of a truncated count.
  const long long bytes = static_cast<long long>(bmp.m_iStride) * bmp.m_iHeight;
  // Comes after OpenStream, so a stream that cannot be created uses up no index.
  const LONG lIndex = m_iFrameCounter++;
  const plat::HRESULT hr =
      plat::AVIStreamWrite(m_pStream, lIndex, 1, bmp.Pixels(), bytes > 0x7FFFFFFF ? -1 : static_cast<LONG>(bytes),
                           plat::AVIIF_KEYFRAME, nullptr, nullptr);
  if (hr != plat::AVIERR_OK) throw std::string("CAviOutput::WriteFrame : can't write stream!");
  return 0;
}

void CAviOutput::Close() {
  // The stream goes before the file it was created in. Nulling the handles lets the destructor
  // call Close again after an explicit Close without a second release.
  if (m_pStream) {
    plat::AVIStreamRelease(m_pStream);
    m_pStream = nullptr;
  }
  if (m_pFile) {
    plat::AVIFileRelease(m_pFile);
    m_pFile = nullptr;
  }
  m_iFrameCounter = 0;
}

void CAviOutput::SetFramesPerSecond(int iFramesPerSecond) { m_iFramesPerSecond = iFramesPerSecond < 1 ? 1 : iFramesPerSecond; }
