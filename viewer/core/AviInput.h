// The video stream of an AVI file through the AVIFile layer, frame by frame as an 8-bit grey bitmap
// (ReadFrame) or as floats (GetFrame, CopyFrame). The constructor opens the file; every failure
// throws a std::string ("CAviInput::OpenFile: can't open <path>", "... stream error!",
// "... decompressor error!", "CAviInput::ReadFrame : out of frame!", "... stream error!",
// "... decompressor error!"). Sizes in the stream's headers are checked against the file's size
// before anything is allocated for them. Conversion modes of 16- and 24-bit frames (R, G, B the
// pixel's components, 5 bits each in 16-bit frames): 0 green, 1 (30 R + 59 G + 11 B) / 100,
// 2 (R + G + B) / 3, the 16-bit ones times 8 and at most 255; 8-bit frames are copied; other
// depths and modes leave the pixels black. Rows keep the source's order (a bottom-up DIB gives a
// bottom-up bitmap). Only CopyFrame takes the reader's lock; every other call belongs to one thread
// at a time.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "platform/vfw/AviFile.h"
#include "platform/vfw/Vcm.h"
#include "rendering/volume/Bmp.h"
#include "viewer/core/VideoInput.h"

class CAviInput : public CVideoInput {
 public:
  // The path in the thread's ANSI code page.
  explicit CAviInput(const std::string& strPath);
  // A wide path, kept as it is.
  explicit CAviInput(const std::wstring& wstrPath);
  ~CAviInput() override;

  void OpenFile(const std::wstring& wstrPath) override;
  void OpenFile(const std::string& strPath) override;
  int GetWidth() override { return m_iWidth; }
  int GetHeight() override { return m_iHeight; }
  int GetFirstFrame() override { return static_cast<int>(m_StreamInfo.dwStart); }
  int GetEndFrame() override { return GetFirstFrame() + m_iLength; }
  CArray2D<float>& GetFrame(int iFrame) override;
  CArray2D<float> CopyFrame(int iFrame) override;
  void CloseAndDeleteFile() override;

  // The frame in the reader's bitmap, valid until the next read.
  CBmp_<0>& ReadFrame(int iFrame, int iMode);

  // The open stream; users read it directly.
  plat::PAVISTREAM m_pStream = nullptr;

 private:
  void Release();
  // The frame bitmap's grey levels into array, re-centred.
  void FillFrameArray(CArray2D<float>& array) const;

  plat::AVISTREAMINFOW m_StreamInfo{};
  std::vector<unsigned char> m_InputFormat;
  std::vector<unsigned char> m_OutputFormat;
  plat::HIC m_hDecompressor = nullptr;
  int m_iWidth = 0;
  int m_iHeight = 0;
  int m_iLength = 0;
  std::vector<unsigned char> m_FrameBuffer;
  std::vector<unsigned char> m_DecompressedBuffer;
  CBmp_<0> m_FrameBitmap;
  CArray2D<float> m_FrameArray;
  std::mutex m_Lock;
  std::wstring m_wstrPath;
};
