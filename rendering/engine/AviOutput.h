// CAviOutput writes 24-bit bitmaps as the frames of one uncompressed video stream of an AVI file
// (platform/vfw). Made with a file name it opens that file at once (handler chosen by extension);
// OpenFile(path, 1) names the AVI handler, so any extension (a ".tmp" file) is written as AVI. The
// first WriteFrame creates the stream from that bitmap (frame rectangle, BITMAPINFOHEADER format,
// rate = frames per second, scale 1); every frame is the bitmap's rows as stored, each flagged as a
// key frame, and must have the first frame's size. The file is complete after Close or
// destruction. Failures throw a narrow std::string: OpenFile's text names the path (the wide text
// converted with the thread's ANSI code page); WriteFrame's does not. The frame counter advances
// before an append's result is checked, so a failed frame still uses up its index. One thread uses
// a writer; nothing is locked.
#pragma once
#include <cstdint>
#include <string>

#include "platform/vfw/AviFile.h"
#include "rendering/volume/Bmp.h"

class CAviOutput {
 public:
  // Throws as OpenFile when a name is given and cannot be opened.
  explicit CAviOutput(const std::wstring& wstrFileName = std::wstring());
  CAviOutput(const CAviOutput&) = delete;
  CAviOutput& operator=(const CAviOutput&) = delete;
  ~CAviOutput();

  // Closes what the writer holds, then opens the file for writing (created or emptied).
  // iHandlerMode 1: the AVI file handler; any other value: the handler of the extension.
  void OpenFile(const std::wstring& wstrFileName, int iHandlerMode);
  // Appends the bitmap as the next frame; returns 0.
  int WriteFrame(const CBmp24_<0>& bmp);
  // Releases the stream and the file; the frame counter goes back to 0.
  void Close();

  // The rate of the stream made by the next first frame; values below 1 are taken as 1.
  void SetFramesPerSecond(int iFramesPerSecond);
  int GetFramesPerSecond() const { return m_iFramesPerSecond; }
  // Index of the next frame.
  int GetFrameCounter() const { return m_iFrameCounter; }

 private:
  void OpenStream(const CBmp24_<0>& bmp);

  std::int32_t m_iFrameCounter = 0;
  std::int32_t m_iFramesPerSecond = 30;
  plat::AVISTREAMINFOA m_StreamInfo{};
  plat::PAVISTREAM m_pStream = nullptr;
  plat::PAVIFILE m_pFile = nullptr;
};
