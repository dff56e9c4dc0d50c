#include "viewer/slices/Tiff16MultiPage.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "platform/text/Text.h"

namespace {

constexpr std::uint16_t kEntries = 15;
constexpr std::uint32_t kDirectoryBytes = 2 + kEntries * 12;       // 182
constexpr std::uint32_t kPixelsAfterDirectory = kDirectoryBytes + 20;  // 202: next offset + 16 bytes
constexpr std::uint16_t SHORT = 3, LONG = 4, RATIONAL = 5;

void Put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Entry(std::vector<std::uint8_t>& b, std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
  Put16(b, tag);
  Put16(b, type);
  Put32(b, 1);
  if (type == SHORT) {
    Put16(b, static_cast<std::uint16_t>(value));
    Put16(b, 0);
  } else {
    Put32(b, value);
  }
}

}  // namespace

CTiff16MultiPage::~CTiff16MultiPage() {
  if (!m_bOpen) return;
  try {
    SaveOneImageToFile();
  } catch (const std::exception&) {
    // Nothing can be reported from here; the stream is closed either way.
  }
}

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
  if (start + kPixelsAfterDirectory + pixelBytes > 0xFFFFFFFFull) Fail("AppendPage : file too large");
  std::vector<std::uint8_t> b;
  b.reserve(8 + m_strDescription.size() + kPixelsAfterDirectory);
  if (m_nPages == 0) {
    b.push_back('I');
    b.push_back('I');
    Put16(b, 42);
    Put32(b, static_cast<std::uint32_t>(start));
    b.insert(b.end(), m_strDescription.begin(), m_strDescription.end());
    m_nOffset = static_cast<std::uint32_t>(start);
  }
  const std::uint32_t o = m_nOffset;
  const std::uint32_t pixels = o + kPixelsAfterDirectory;
  const std::uint32_t resolution = o + kDirectoryBytes + 4;
  Put16(b, kEntries);
  Entry(b, 254, LONG, 0);
  Entry(b, 256, LONG, static_cast<std::uint32_t>(m_nWidth));
  Entry(b, 257, LONG, static_cast<std::uint32_t>(m_nHeight));
  Entry(b, 258, SHORT, 16);
  Entry(b, 259, SHORT, 1);
  Entry(b, 262, SHORT, 1);
  Entry(b, 273, LONG, pixels);
  Entry(b, 274, SHORT, 1);
  Entry(b, 277, SHORT, 1);
  Entry(b, 278, LONG, static_cast<std::uint32_t>(m_nHeight));
  Entry(b, 279, LONG, static_cast<std::uint32_t>(pixelBytes));
  Entry(b, 282, RATIONAL, resolution);
  Entry(b, 283, RATIONAL, resolution + 8);
  Entry(b, 284, SHORT, 1);
  Entry(b, 296, SHORT, 2);
  m_nLastNextIFDPos = o + kDirectoryBytes;
  Put32(b, static_cast<std::uint32_t>(pixels + pixelBytes));
  for (int i = 0; i < 2; ++i) Put32(b, 72), Put32(b, 1);
  Write(b.data(), b.size());
  std::vector<std::uint8_t> row;
  row.reserve(2 * static_cast<std::size_t>(m_nWidth));
  for (int r = 0; r < m_nHeight; ++r) {
    row.clear();
    for (int x = 0; x < m_nWidth; ++x) Put16(row, m_pixels[static_cast<std::size_t>(r) * m_nWidth + x]);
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
  m_bOpen = false;
  std::FILE* pFile = m_pFile;
  m_pFile = nullptr;
  if (std::fclose(pFile) != 0) throw std::runtime_error("CTiff16MultiPage::SaveOneImageToFile : can't close");
}

bool WriteTiffStack(const std::wstring& strPath, const std::vector<const CArray2D<unsigned short>*>& images) {
  const std::string narrow = plat::ToUtf8(strPath);
  try {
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
