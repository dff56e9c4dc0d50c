// Small records of the render jobs: the result a finished render hands to the library's main
// window, the camera vectors of an engine instance, the range copy of volumes of interest and the
// byte grid of the ray caster.
#pragma once
#include <cstdint>
#include <string>

#include "geometry/Vector3D.h"
#include "rendering/voi/VolumeOfInterest.h"

// What a finished render job hands to the main window, which builds the "OnRenderingFinished"
// event from it and deletes it. Owns its texts, not the images.
class CRenderResult {
 public:
  std::int32_t iWidth = 0;
  std::int32_t iHeight = 0;
  std::int32_t iBytePerPixel = 0;   // of the first image
  std::int32_t iBytePerPixel2 = 0;  // of the second image; 0 when there is none
  std::uint32_t ulElapsedTime = 0;  // milliseconds
  std::uint32_t ulImageType = 0;
  unsigned char* pucImage = nullptr;
  unsigned char* pucImage2 = nullptr;
  std::string strThreadId;
  std::string strInstanceId;
  std::string strBinaryPart;  // bytes of the event's binary part
};

// Copies the three coordinates of a point.
inline void CopyPoint(CVector3D<double>& destination, const CVector3D<double>& source) { destination = source; }

// The viewing vectors at the head of an engine instance's camera record.
struct CCameraVectors {
  CVector3D<double> v3ddPoi;  // point of interest
  CVector3D<double> v3ddEye;  // viewing direction, unit length
  CVector3D<double> v3ddUp;   // up direction, unit length
};

// Stores eye and up each divided by its length (not made orthogonal); a zero vector gives NaN
// components. The point of interest is left to the caller.
void SetNormalisedEyeAndUp(CCameraVectors& camera, const CVector3D<double>& eye, const CVector3D<double>& up);

// Constructs copies of [first, last) in the uninitialised storage at destination and returns the
// end of the filled range. When a copy fails, the records already made are destroyed and the
// failure passes on.
CVOI2* CopyVOI2Range(const CVOI2* first, const CVOI2* last, CVOI2* destination);

// One byte per cell, extents counted from 0, with cell sizes; the buffer is its own (zeroed when
// made) or memory lent by the caller.
class CByteGrid3D {
 public:
  CByteGrid3D() = default;
  // Lends llCapacity bytes at pMemory; the grid never frees them.
  CByteGrid3D(unsigned char* pMemory, std::uint64_t llCapacity)
      : pExternalMemory(pMemory), llExternalCapacity(pMemory ? llCapacity : 0) {}
  ~CByteGrid3D();
  CByteGrid3D(const CByteGrid3D&) = delete;
  CByteGrid3D& operator=(const CByteGrid3D&) = delete;

  // Re-dimensions to x * y * z cells: a larger count takes a new buffer (own: zeroed; lent: as it
  // is), a smaller own count a new zeroed one, the same count keeps buffer and contents. True when
  // the grid has data afterwards; false leaves it empty (no buffer, all counts 0), also when the
  // cells cannot be had or their count overflows.
  bool Resize(std::uint64_t x, std::uint64_t y, std::uint64_t z);

  unsigned char* pExternalMemory = nullptr;
  std::uint64_t llExternalCapacity = 0;  // 0: the grid allocates and frees its own buffer
  std::uint64_t llCount = 0;
  unsigned char* pucData = nullptr;
  double dSpacingX = 0.0;
  std::uint64_t llPlaneCount = 0;  // z extent while there is data
  std::uint64_t llPlaneSize = 0;   // x * y while there is data
  double dSpacingY = 0.0;
  std::uint64_t llDimZ = 0;
  std::uint64_t llDimY = 0;
  std::uint64_t llDimX = 0;
  double dSpacingZ = 0.0;

 private:
  bool Lent() const { return llExternalCapacity != 0; }
  // n bytes: null for 0; lent memory when it is large enough; else a new zeroed buffer.
  unsigned char* Allocate(std::uint64_t n) const;
  void FreeOwn();
};
