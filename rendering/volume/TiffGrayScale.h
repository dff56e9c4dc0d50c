// Grey-scale TIFF file: a reader of the pages of a file (first page by default) and a writer that
// appends 16-bit pages to a multi-page file. The second template parameter has no effect.
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/BinaryStorage/ifstreamBinary.h"
#include "rendering/volume/TiffGrayScaleFrame.h"

template <class T, class F>
class CTiffGrayScale : public CTiffGrayScaleFrame<T> {
 public:
  // An empty frame; with a path, the file is opened and page 0 read (m_bValid tells).
  explicit CTiffGrayScale(const std::wstring& wstrPath = {}) {
    if (wstrPath.empty()) return;
    m_pFile = binstore::OpenWideFile(wstrPath, "rb");
    if (m_pFile) ReadFrame(0);
  }
  CTiffGrayScale(const CTiffGrayScale&) = delete;
  CTiffGrayScale& operator=(const CTiffGrayScale&) = delete;
  ~CTiffGrayScale() override { Close(); }

  // Follows the directory chain up to page lFrame and reads that page.
  bool ReadFrame(long lFrame) {
    if (!m_pFile) return false;
    if (m_vecFrameOffsets.empty()) m_vecFrameOffsets.push_back(0);
    std::set<std::uint32_t> seen;
    while (lFrame >= 0 && static_cast<long>(m_vecFrameOffsets.size()) <= lFrame) {
      if (!this->ReadTags(m_pFile, m_vecFrameOffsets.back())) {
        this->m_bValid = false;
        break;
      }
      seen.insert(this->m_uiDirectoryPosition);
      // A chain that returns to a directory ends there.
      if (this->m_uiNextDirectory == 0 || seen.count(this->m_uiNextDirectory)) {
        m_iTotalFrames = static_cast<int>(m_vecFrameOffsets.size());
        break;
      }
      m_vecFrameOffsets.push_back(this->m_uiNextDirectory);
    }
    if (lFrame >= 0 && static_cast<std::size_t>(lFrame) < m_vecFrameOffsets.size())
      return this->Read(m_pFile, m_vecFrameOffsets[static_cast<std::size_t>(lFrame)]);
    char text[96];
    std::snprintf(text, sizeof text, "lFrame = %d is not in range 0 - %d", static_cast<int>(lFrame),
                  static_cast<int>(m_vecFrameOffsets.size()) - 1);
    this->m_strError = text;
    this->m_bValid = false;
    return false;
  }

  // Creates or truncates the file for writing pages; false when it cannot be opened.
  bool OpenToWrite(const std::wstring& wstrPath) {
    Close();
    m_vecFrameOffsets.clear();
    m_iTotalFrames = -1;
    m_uiWritePosition = 0;
    m_uiLastNextPointer = 0;
    m_iFramesWritten = 0;
    m_bWriteFailed = false;
    this->EnsureStandardTags();
    m_pFile = binstore::OpenWideFile(wstrPath, "w+b");
    if (!m_pFile) return false;
    m_pStreamBuffer.reset(new (std::nothrow) char[kStreamBufferBytes]);
    if (m_pStreamBuffer) std::setvbuf(m_pFile, m_pStreamBuffer.get(), _IOFBF, kStreamBufferBytes);
    m_iBitsPerSample = 16;
    m_bMultiPage = false;
    m_dXResolution = 0;
    m_dYResolution = 0;
    return true;
  }

  // Writes the frame's current contents as the next page; false when no file is open for
  // writing or a write failed.
  bool AppendFrame() {
    if (!m_pFile || m_bWriteFailed) return false;
    if (m_iFramesWritten == 0) {
      std::string prefix = m_strPrefix;
      if (prefix.size() % 2) prefix.push_back('\0');
      const std::string header = CTiffHeader::Build(true, prefix);
      if (!tiffio::WriteAt(m_pFile, 0, header.data(), header.size())) return WriteFailed();
      m_uiWritePosition = 8 + static_cast<std::uint32_t>(prefix.size());
    }
    const int xmin = this->m_iXMin, ymin = this->m_iYMin;
    this->MoveBounds(0, 0);
    ++m_iFramesWritten;
    const std::uint32_t end = this->WriteFrame(m_pFile, m_uiWritePosition, &m_uiLastNextPointer, m_bMultiPage,
                                               m_iBitsPerSample, m_dXResolution, m_dYResolution);
    this->MoveBounds(xmin, ymin);
    if (end == 0) return WriteFailed();
    m_uiWritePosition = end;
    return true;
  }

  // Ends the chain (the last page's next-directory offset becomes 0) and closes the file; false
  // when a page or this last write could not be written.
  bool Close() {
    if (!m_pFile) return false;
    bool ok = !m_bWriteFailed;
    if (m_iFramesWritten > 0) {
      const unsigned char zero[4] = {0, 0, 0, 0};
      ok = tiffio::WriteAt(m_pFile, m_uiLastNextPointer, zero, 4) && ok;
      ok = std::fflush(m_pFile) == 0 && !std::ferror(m_pFile) && ok;
    }
    ok = std::fclose(m_pFile) == 0 && ok;
    m_pFile = nullptr;
    m_pStreamBuffer.reset();
    m_vecFrameOffsets.clear();
    m_iTotalFrames = -1;
    m_uiWritePosition = 0;
    m_uiLastNextPointer = 0;
    m_iFramesWritten = 0;
    m_bWriteFailed = false;
    return ok;
  }

  static constexpr std::size_t kStreamBufferBytes = 8388608;

  FILE* m_pFile = nullptr;
  std::vector<std::uint32_t> m_vecFrameOffsets;
  int m_iTotalFrames = -1;
  std::uint32_t m_uiWritePosition = 0;
  std::uint32_t m_uiLastNextPointer = 0;
  std::string m_strPrefix;
  int m_iBitsPerSample = 16;
  bool m_bMultiPage = false;
  double m_dXResolution = 0;
  double m_dYResolution = 0;
  int m_iFramesWritten = 0;

 private:
  bool WriteFailed() {
    m_bWriteFailed = true;
    this->m_strError = "Can't write the TIFF file";
    return false;
  }
  bool m_bWriteFailed = false;
  std::unique_ptr<char[]> m_pStreamBuffer;
};
