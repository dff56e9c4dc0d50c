/*
 * Decodes single video frames into an 8-bit grey bitmap and, on request, into a float array.
 * OpenFile sets up the stream, the decompressor, both formats and the two buffers; ReadFrame
 * depends on all of them, pulling a sample into m_FrameBuffer, decompressing it if needed and
 * converting it into m_FrameBitmap. GetFrame and CopyFrame run ReadFrame in mode 2 and then
 * FillFrameArray. Since each read overwrites the same buffers and bitmap, results must be used or
 * copied before the next one.
 */
#include "viewer/core/AviInput.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "foundation/StringUtil.h"
#include "platform/fs/FileSystem.h"

namespace {

constexpr const char* kOpenStreamError = "CAviInput::OpenFile: stream error!";
constexpr const char* kOpenDecompressorError = "CAviInput::OpenFile: decompressor error!";
constexpr const char* kReadStreamError = "CAviInput::ReadFrame : stream error!";

// Copies the header out of the raw bytes; a format shorter than the struct leaves the remaining
// fields zero.
BITMAPINFOHEADER HeaderOf(const std::vector<unsigned char>& format) {
  BITMAPINFOHEADER bih{};
  std::memcpy(&bih, format.data(), std::min(format.size(), sizeof bih));
  return bih;
}

// An unreadable size comes back as 0, which makes OpenFile's size checks reject the stream instead
// of letting them pass.
std::uint64_t FileSizeOf(const std::wstring& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(plat::ToNativePath(path), ec);
  return ec ? 0 : static_cast<std::uint64_t>(size);
}

// The grey level of one 24-bit (blue, green, red) or 16-bit (5 bits each) pixel in a mode 0..2.
unsigned Grey24(const unsigned char* p, int iMode) {
  const unsigned b = p[0], g = p[1], r = p[2];
  return iMode == 0 ? g : iMode == 1 ? (30 * r + 59 * g + 11 * b) / 100 : (r + g + b) / 3;
}
// The low byte comes first, with blue in the lowest five bits. Full white (31, 31, 31) gives 248
// in each of the three modes.
unsigned Grey16(const unsigned char* p, int iMode) {
  const unsigned v = p[0] | (static_cast<unsigned>(p[1]) << 8);
  const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
  if (iMode == 0) return g * 8;
  return std::min(255u, iMode == 1 ? (8 * (30 * r + 59 * g + 11 * b)) / 100 : (8 * (r + g + b)) / 3);
}

}  // namespace

CAviInput::CAviInput(const std::string& strPath) : CAviInput(std::wstring(String2WString(strPath))) {}

CAviInput::CAviInput(const std::wstring& wstrPath) {
  m_FrameBitmap.Resize(1, 1);
  plat::AVIFileInit();
  try {
    OpenFile(wstrPath);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the handles and the
    // AVIFileInit call are undone here.
    Release();
    plat::AVIFileExit();
    throw;
  }
}

CAviInput::~CAviInput() {
  // The stream has to be released while the AVIFile library is still initialised.
  Release();
  plat::AVIFileExit();
}

// Clearing each handle after closing it makes repeated calls harmless; OpenFile, the destructor
// and CloseAndDeleteFile all rely on that.
void CAviInput::Release() {
  if (m_hDecompressor) {
    plat::ICSendMessage(m_hDecompressor, plat::ICM_DECOMPRESS_END, 0, 0);
    plat::ICClose(m_hDecompressor);
    m_hDecompressor = nullptr;
  }
  if (m_pStream) {
    plat::AVIStreamRelease(m_pStream);
    m_pStream = nullptr;
  }
}

void CAviInput::OpenFile(const std::string& strPath) { OpenFile(String2WString(strPath)); }

void CAviInput::OpenFile(const std::wstring& wstrPath) {
  m_wstrPath = wstrPath;
  Release();
  if (plat::AVIStreamOpenFromFileW(&m_pStream, wstrPath.c_str(), plat::streamtypeVIDEO, 0, plat::OF_READ, nullptr) !=
      plat::AVIERR_OK)
    throw std::string("CAviInput::OpenFile: can't open ") + WString2String(wstrPath);
  if (plat::AVIStreamInfoW(m_pStream, &m_StreamInfo, sizeof m_StreamInfo) != plat::AVIERR_OK ||
      m_StreamInfo.fccType != plat::streamtypeVIDEO)
    throw std::string(kOpenStreamError);
  m_iWidth = std::abs(m_StreamInfo.rcFrame.right - m_StreamInfo.rcFrame.left);
  m_iHeight = std::abs(m_StreamInfo.rcFrame.bottom - m_StreamInfo.rcFrame.top);
  // The cap keeps GetEndFrame within int: with dwStart 10 and a huge dwLength, the length becomes
  // 0x7FFFFFF5 and the end 0x7FFFFFFF.
  m_iLength = static_cast<int>(std::min<DWORD>(m_StreamInfo.dwLength, 0x7FFFFFFF - m_StreamInfo.dwStart));

  // Nothing is allocated for a size that the file could not hold.
  const std::uint64_t fileBytes = FileSizeOf(wstrPath);
  LONG cbFormat = 0;
  // With a null buffer the call only reports the format's size. The lower bound is tested first,
  // so a negative size never reaches the unsigned comparison.
  if (plat::AVIStreamReadFormat(m_pStream, 0, nullptr, &cbFormat) != plat::AVIERR_OK ||
      cbFormat < static_cast<LONG>(sizeof(BITMAPINFOHEADER)) || static_cast<std::uint64_t>(cbFormat) > fileBytes)
    throw std::string(kOpenStreamError);
  m_InputFormat.assign(static_cast<std::size_t>(cbFormat), 0);
  if (plat::AVIStreamReadFormat(m_pStream, 0, m_InputFormat.data(), &cbFormat) != plat::AVIERR_OK)
    throw std::string(kOpenStreamError);
  const BITMAPINFOHEADER input = HeaderOf(m_InputFormat);
  const auto* pInput = reinterpret_cast<const BITMAPINFOHEADER*>(m_InputFormat.data());

  // Uncompressed streams need a decompressor too, because the output format that ReadFrame uses
  // for its layout is obtained from it.
  m_hDecompressor =
      plat::ICLocate(plat::ICTYPE_VIDEO, m_StreamInfo.fccHandler, pInput, nullptr, plat::ICMODE_DECOMPRESS);
  if (!m_hDecompressor) throw std::string(kOpenDecompressorError);
  const auto in = reinterpret_cast<plat::DWORD_PTR>(m_InputFormat.data());
  // Without an output pointer the driver returns the number of bytes its output format takes; the
  // second call below fills it in.
  const LRESULT cbOutput = plat::ICSendMessage(m_hDecompressor, plat::ICM_DECOMPRESS_GET_FORMAT, in, 0);
  if (cbOutput < static_cast<LRESULT>(sizeof(BITMAPINFOHEADER)) || static_cast<std::uint64_t>(cbOutput) > fileBytes)
    throw std::string(kOpenDecompressorError);
  m_OutputFormat.assign(static_cast<std::size_t>(cbOutput), 0);
  const auto out = reinterpret_cast<plat::DWORD_PTR>(m_OutputFormat.data());
  if (plat::ICSendMessage(m_hDecompressor, plat::ICM_DECOMPRESS_GET_FORMAT, in, out) != plat::ICERR_OK ||
      plat::ICSendMessage(m_hDecompressor, plat::ICM_DECOMPRESS_BEGIN, in, out) != plat::ICERR_OK)
    throw std::string(kOpenDecompressorError);

  // The frame must lie inside the format's image, and the buffers inside the file.
  const BITMAPINFOHEADER output = HeaderOf(m_OutputFormat);
  // A negative biHeight marks a top-down image. Widening before the negation keeps the smallest
  // 32-bit value from overflowing.
  const std::int64_t formatHeight = output.biHeight < 0 ? -static_cast<std::int64_t>(output.biHeight) : output.biHeight;
  // Equal widths matter because ReadFrame takes its row stride from the output format even when it
  // reads the uncompressed sample directly.
  if (m_iWidth <= 0 || m_iHeight <= 0 || m_iWidth > output.biWidth || m_iHeight > formatHeight || input.biWidth != output.biWidth)
    throw std::string(kOpenStreamError);
  if (m_StreamInfo.dwSuggestedBufferSize > fileBytes || output.biSizeImage > fileBytes)
    throw std::string(kOpenStreamError);
  // Leaves room for samples up to twice the suggested size; ReadFrame rejects larger ones. The
  // cast comes before the doubling so that it cannot wrap at 32 bits.
  m_FrameBuffer.assign(2 * static_cast<std::size_t>(m_StreamInfo.dwSuggestedBufferSize), 0);
  m_DecompressedBuffer.assign(output.biSizeImage, 0);
}

CBmp_<0>& CAviInput::ReadFrame(int iFrame, int iMode) {
  // The end is exclusive: a start of 5 and a length of 10 admit frames 5 to 14.
  if (iFrame < GetFirstFrame() || iFrame >= GetEndFrame()) throw std::string("CAviInput::ReadFrame : out of frame!");
  LONG cbFrame = 0;
  // The order of these tests matters: the stream must exist, the first read only asks for the
  // sample's size, and that size must fit m_FrameBuffer before the second read fills it. A
  // negative size turns into a huge unsigned one and is refused.
  if (!m_pStream || plat::AVIStreamRead(m_pStream, iFrame, 1, nullptr, 0, &cbFrame, nullptr) != plat::AVIERR_OK ||
      static_cast<std::size_t>(cbFrame) > m_FrameBuffer.size() ||
      plat::AVIStreamRead(m_pStream, iFrame, 1, m_FrameBuffer.data(), cbFrame, nullptr, nullptr) != plat::AVIERR_OK)
    throw std::string(kReadStreamError);

  const BITMAPINFOHEADER input = HeaderOf(m_InputFormat);
  const BITMAPINFOHEADER output = HeaderOf(m_OutputFormat);
  const bool bUncompressed = input.biCompression == 0;
  const unsigned char* pSource = m_FrameBuffer.data();
  std::size_t sourceBytes = static_cast<std::size_t>(cbFrame);
  if (!bUncompressed) {
    // The full format blocks are passed, not the header copies, since a colour table may follow
    // the header.
    if (plat::ICDecompress(m_hDecompressor, 0, reinterpret_cast<const BITMAPINFOHEADER*>(m_InputFormat.data()),
                           m_FrameBuffer.data(), reinterpret_cast<const BITMAPINFOHEADER*>(m_OutputFormat.data()),
                           m_DecompressedBuffer.data()) != plat::ICERR_OK)
      throw std::string("CAviInput::ReadFrame : decompressor error!");
    pSource = m_DecompressedBuffer.data();
    sourceBytes = m_DecompressedBuffer.size();
  }
  const int iBits = output.biBitCount;
  // DIB rows are padded to four bytes: 5 pixels of 24 bits take 15 bytes, and (120 + 31) / 32 * 4
  // gives 16.
  const std::size_t sourceStride = (static_cast<std::size_t>(output.biWidth) * static_cast<std::size_t>(iBits) + 31) / 32 * 4;
  // A sample shorter than the rows it must hold is not read past its end.
  if (sourceStride * static_cast<std::size_t>(m_iHeight) > sourceBytes) throw std::string(kReadStreamError);

  m_FrameBitmap.Resize(m_iWidth, m_iHeight);
  unsigned char* pPixels = m_FrameBitmap.Pixels();
  const std::size_t stride = static_cast<std::size_t>(m_FrameBitmap.m_iStride);
  // iMode has no effect on 8-bit frames.
  if (iBits == 8) {
    if (bUncompressed)
      std::memcpy(pPixels, pSource, stride * static_cast<std::size_t>(m_iHeight));
    else
      for (int y = 0; y < m_iHeight; ++y)
        std::memcpy(pPixels + y * stride, pSource + y * sourceStride, static_cast<std::size_t>(m_iWidth));
  } else if ((iBits == 24 || iBits == 16) && iMode >= 0 && iMode <= 2) {
    const std::size_t bytesPerPixel = static_cast<std::size_t>(iBits / 8);
    for (int y = 0; y < m_iHeight; ++y) {
      const unsigned char* pRow = pSource + y * sourceStride;
      unsigned char* pOut = pPixels + y * stride;
      for (int x = 0; x < m_iWidth; ++x)
        pOut[x] = static_cast<unsigned char>(iBits == 24 ? Grey24(pRow + x * bytesPerPixel, iMode)
                                                         : Grey16(pRow + x * bytesPerPixel, iMode));
    }
  }
  return m_FrameBitmap;
}

void CAviInput::FillFrameArray(CArray2D<float>& array) const {
  const int w = m_FrameBitmap.m_iWidth, h = m_FrameBitmap.m_iHeight;
  // SetBounds takes inclusive limits, hence w - 1 and h - 1.
  array.SetBounds(0, w - 1, 0, h - 1);
  const RGBQUAD* palette = m_FrameBitmap.Palette();
  for (int y = 0; y < h; ++y) {
    const unsigned char* pRow = m_FrameBitmap.Pixels() + static_cast<std::size_t>(y) * m_FrameBitmap.m_iStride;
    // The pixel is an index into the bitmap's palette, and the green entry alone supplies the
    // value.
    for (int x = 0; x < w; ++x) array(x, y) = palette[pRow[x]].rgbGreen;
  }
  // Integer division rounds the half down, so widths 4 and 5 both pass -2.
  array.MoveBounds(-(w / 2), -(h / 2));
}

// The returned reference is to m_FrameArray, which the next GetFrame call refills.
CArray2D<float>& CAviInput::GetFrame(int iFrame) {
  ReadFrame(iFrame, 2);
  FillFrameArray(m_FrameArray);
  return m_FrameArray;
}

CArray2D<float> CAviInput::CopyFrame(int iFrame) {
  // Held through the conversion as well, because another CopyFrame would overwrite the shared
  // bitmap. The result is a local array, so it stays valid after the lock is gone.
  std::lock_guard<std::mutex> lock(m_Lock);
  ReadFrame(iFrame, 2);
  CArray2D<float> frame;
  FillFrameArray(frame);
  return frame;
}

void CAviInput::CloseAndDeleteFile() {
  if (m_wstrPath.empty()) return;
  // The stream is closed before its file is deleted. Afterwards m_pStream is null, so ReadFrame
  // throws until OpenFile succeeds again.
  Release();
  m_FrameBuffer.clear();
  m_FrameBuffer.shrink_to_fit();
  m_DecompressedBuffer.clear();
  m_DecompressedBuffer.shrink_to_fit();
  plat::DeleteFile(m_wstrPath);
}
