/*
 * Streams 16-bit grey images to disk one page at a time, so only the current image is held in
 * memory. SetImage keeps a flipped copy in m_pixels and AppendPage writes that copy at m_nOffset,
 * the end of the page before. Each directory is written with a link to where a following page
 * would start, and SaveOneImageToFile overwrites the last such link with 0. Failures travel as
 * exceptions, which WriteTiffStack turns into false.
 */
#include "viewer/slices/Tiff16MultiPage.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "platform/text/Text.h"
#include "viewer/windows/Tiff16Directory.h"

CTiff16MultiPage::~CTiff16MultiPage() {
  if (!m_bOpen) return;
  try {
    SaveOneImageToFile();
  } catch (const std::exception&) {
    // Nothing can be reported from here; the stream is closed either way.
  }
}

// Clears the open state before throwing, so the destructor that runs afterwards does not try to
// finish or close the stream again.
void CTiff16MultiPage::Fail(const std::string& strWhat) {
  if (m_pFile) std::fclose(m_pFile);
  m_pFile = nullptr;
  m_bOpen = false;
  throw std::runtime_error("CTiff16MultiPage::" + strWhat);
}

void CTiff16MultiPage::Write(const void* pData, std::size_t nBytes) {
  if (nBytes && std::fwrite(pData, 1, nBytes, m_pFile) != nBytes) Fail("AppendPage : can't write");
}

void CTiff16MultiPage::OpenFileToWrite(const std::string& strPath, std::size_t nBufferBytes) {
  if (m_bOpen) SaveOneImageToFile();
  m_pFile = std::fopen(strPath.c_str(), "wb");
  if (!m_pFile) throw std::runtime_error("CTiff16MultiPage::OpenFileToWrite : can't open " + strPath);
  if (nBufferBytes) {
    m_buffer.assign(nBufferBytes, 0);
    // The stream uses m_buffer until it is closed, so the buffer is a member and is only resized
    // once the previous file has been finished.
    std::setvbuf(m_pFile, m_buffer.data(), _IOFBF, nBufferBytes);
  }
  m_bOpen = true;
  m_nPages = 0;
  m_nLastNextIFDPos = 0;
  m_nOffset = 0;
}

void CTiff16MultiPage::SetImage(const CArray2D<unsigned short>& image) {
  m_nWidth = image.XLen();
  m_nHeight = image.YLen();
  m_pixels.resize(static_cast<std::size_t>(m_nWidth) * m_nHeight);
  for (int r = 0; r < m_nHeight; ++r)
    std::copy_n(image.m_ptData + static_cast<long long>(m_nHeight - 1 - r) * m_nWidth, m_nWidth,
                m_pixels.begin() + static_cast<long long>(r) * m_nWidth);
}

void CTiff16MultiPage::AppendPage() {
  if (!m_bOpen) throw std::runtime_error("CTiff16MultiPage::AppendPage : no open file");
  const std::uint64_t pixelBytes = 2ull * static_cast<std::uint64_t>(m_nWidth) * static_cast<std::uint64_t>(m_nHeight);
  const std::uint64_t start = m_nPages == 0 ? 8 + m_strDescription.size() : m_nOffset;
  // Checked in 64 bits before a byte of the page is written; the 32-bit casts below rely on it.
  if (start + kTiff16PixelsAfterDirectory + pixelBytes > 0xFFFFFFFFull) Fail("AppendPage : file too large");
  std::vector<std::uint8_t> b;
  b.reserve(8 + m_strDescription.size() + kTiff16PixelsAfterDirectory);
  if (m_nPages == 0) {
    PutTiff16Header(b, static_cast<std::uint32_t>(start));
    b.insert(b.end(), m_strDescription.begin(), m_strDescription.end());
    m_nOffset = static_cast<std::uint32_t>(start);
  }
  const std::uint32_t o = m_nOffset;
  const std::uint32_t pixels = o + kTiff16PixelsAfterDirectory;
  // With no description and a 100 x 50 image, the directory is at 8, the pixels at 8 + 202 = 210
  // and the next page at 210 + 10000 = 10210.
  m_nLastNextIFDPos = o + kTiff16DirectoryBytes;
  PutTiff16Directory(b, o, m_nWidth, m_nHeight, static_cast<std::uint32_t>(pixels + pixelBytes));
  Write(b.data(), b.size());
  std::vector<std::uint8_t> row;
  row.reserve(2 * static_cast<std::size_t>(m_nWidth));
  for (int r = 0; r < m_nHeight; ++r) {
    row.clear();
    for (int x = 0; x < m_nWidth; ++x) PutTiff16(row, m_pixels[static_cast<std::size_t>(r) * m_nWidth + x]);
    Write(row.data(), row.size());
  }
  m_nOffset = static_cast<std::uint32_t>(pixels + pixelBytes);
  ++m_nPages;
}

void CTiff16MultiPage::SaveOneImageToFile() {
  if (!m_bOpen) return;
  if (m_nPages > 0) {
    if (std::fseek(m_pFile, static_cast<long>(m_nLastNextIFDPos), SEEK_SET) != 0)
      Fail("SaveOneImageToFile : can't seek ");
    const std::uint8_t zero[4] = {0, 0, 0, 0};
    if (std::fwrite(zero, 1, 4, m_pFile) != 4) Fail("SaveOneImageToFile : can't write");
  }
  // The members are cleared before fclose, so a failing close throws without leaving a stream that
  // the destructor would close twice.
  m_bOpen = false;
  std::FILE* pFile = m_pFile;
  m_pFile = nullptr;
  if (std::fclose(pFile) != 0) throw std::runtime_error("CTiff16MultiPage::SaveOneImageToFile : can't close");
}

bool WriteTiffStack(const std::wstring& strPath, const std::vector<const CArray2D<unsigned short>*>& images) {
  const std::string narrow = plat::ToUtf8(strPath);
  try {
    // Declared inside the try block: on an exception the writer is destroyed, and its stream
    // closed, before the handler removes the file.
    CTiff16MultiPage writer;
    writer.OpenFileToWrite(narrow, 8u << 20);
    for (const CArray2D<unsigned short>* pImage : images) {
      writer.SetImage(*pImage);
      writer.AppendPage();
    }
    writer.SaveOneImageToFile();
    return true;
  } catch (const std::exception&) {
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(narrow), ignored);
    return false;
  }
}
