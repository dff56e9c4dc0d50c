// CTiff16MultiPage: a stack of unsigned 16-bit grey images as one uncompressed little-endian TIFF,
// one page (directory) per image, written while the file stays open. The page layout is that of
// CTiff16_: 2-byte entry count (15), 15 entries, the next-directory offset, 16 bytes holding the X
// and Y resolutions (72/1 per inch, each a rational pointed at by its entry), then the pixels,
// rows top first (SetImage reverses the rows of an array whose row 0 is the bottom row). Page k
// starts at O(k), O(0) = 8 + the description's length, O(k+1) = O(k) + 202 + 2 W(k) H(k); each page
// points at the next one, and finishing writes 0 into the last page's pointer.
//   Calling order: OpenFileToWrite, then SetImage and AppendPage per image, then SaveOneImageToFile.
// Every write is checked: a failed open, write, seek or close throws std::runtime_error (the text
// names the operation) and leaves the stream closed; the caller removes the partial file
// (WriteTiffStack does both). Destroying an open writer finishes the file and swallows a failure.
// Files that would pass 4 GiB are refused. UI thread only (one writer per thread).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "rendering/volume/Array2D.h"

class CTiff16MultiPage {
 public:
  CTiff16MultiPage() = default;
  ~CTiff16MultiPage();
  CTiff16MultiPage(const CTiff16MultiPage&) = delete;
  CTiff16MultiPage& operator=(const CTiff16MultiPage&) = delete;

  // Finishes a file still open, opens the path (UTF-8) for binary writing with a fully buffered
  // stdio buffer of nBufferBytes (0: the library's default) and resets the page count.
  void OpenFileToWrite(const std::string& strPath, std::size_t nBufferBytes);
  // The next page's pixels: the array's rows in reverse order.
  void SetImage(const CArray2D<unsigned short>& image);
  void AppendPage();
  // Patches the last page's next-directory offset to 0 and closes the file.
  void SaveOneImageToFile();

  bool IsOpen() const { return m_bOpen; }
  int GetPageCount() const { return m_nPages; }

  std::string m_strDescription;  // written once before the first directory

 private:
  void Write(const void* pData, std::size_t nBytes);
  void Fail(const std::string& strWhat);

  int m_nWidth = 0, m_nHeight = 0;
  std::vector<std::uint16_t> m_pixels;  // rows top first
  int m_nPages = 0;
  std::uint32_t m_nOffset = 0;
  std::uint32_t m_nLastNextIFDPos = 0;
  std::FILE* m_pFile = nullptr;
  std::vector<char> m_buffer;
  bool m_bOpen = false;
};

// Writes the images as one stack to the path; on any failure the partial file is removed and the
// answer is false.
bool WriteTiffStack(const std::wstring& strPath, const std::vector<const CArray2D<unsigned short>*>& images);
