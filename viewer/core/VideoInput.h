// A source of movie frames: size, frame numbers (first to one before the end), each frame as a
// float array whose element (0, 0) is the centre pixel. Implementations say which threads may call.
#pragma once
#include <string>

#include "rendering/volume/Array2D.h"

class CVideoInput {
 public:
  CVideoInput() = default;
  CVideoInput(const CVideoInput&) = delete;
  CVideoInput& operator=(const CVideoInput&) = delete;
  virtual ~CVideoInput() = default;

  virtual void OpenFile(const std::wstring& wstrPath) = 0;
  virtual void OpenFile(const std::string& strPath) = 0;
  virtual int GetWidth() = 0;
  virtual int GetHeight() = 0;
  virtual int GetFirstFrame() = 0;
  virtual int GetEndFrame() = 0;
  virtual int GetFrameCount() { return GetEndFrame(); }
  // The source's own array, valid until the next call.
  virtual CArray2D<float>& GetFrame(int iFrame) = 0;
  // A new array.
  virtual CArray2D<float> CopyFrame(int iFrame) = 0;
  virtual void CloseAndDeleteFile() = 0;
  virtual std::string GetName() { return m_strName; }
  virtual int GetMaxGrayLevel() { return 0xFFFE; }

 protected:
  std::string m_strName;
  float m_fScale = 1.0f;
};
