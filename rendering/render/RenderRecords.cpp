#include "rendering/render/RenderRecords.h"

#include <cmath>
#include <memory>
#include <new>

namespace {

CVector3D<double> Normalised(const CVector3D<double>& v) {
  const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / l, v.y / l, v.z / l};
}

}  // namespace

void SetNormalisedEyeAndUp(CCameraVectors& camera, const CVector3D<double>& eye, const CVector3D<double>& up) {
  camera.v3ddEye = Normalised(eye);
  camera.v3ddUp = Normalised(up);
}

CVOI2* CopyVOI2Range(const CVOI2* first, const CVOI2* last, CVOI2* destination) {
  // Destroys what it made when a copy throws, then passes the failure on.
  return std::uninitialized_copy(first, last, destination);
}

CByteGrid3D::~CByteGrid3D() { FreeOwn(); }

unsigned char* CByteGrid3D::Allocate(std::uint64_t n) const {
  if (n == 0) return nullptr;
  if (Lent()) return n > llExternalCapacity ? nullptr : pExternalMemory;
  return new unsigned char[n]();
}

void CByteGrid3D::FreeOwn() {
  if (!Lent()) delete[] pucData;
  pucData = nullptr;
}

bool CByteGrid3D::Resize(std::uint64_t x, std::uint64_t y, std::uint64_t z) {
  std::uint64_t xy = 0, n = 0;
  const bool overflow = __builtin_mul_overflow(x, y, &xy) || __builtin_mul_overflow(xy, z, &n);
  try {
    if (overflow) {
      // No buffer can hold the cells: empty, as for any other failure.
      FreeOwn();
      llCount = 0;
    } else if (n > llCount) {
      FreeOwn();
      llCount = 0;
      pucData = Allocate(n);
      llCount = pucData ? n : 0;
    } else if (n < llCount) {
      if (!Lent()) {
        FreeOwn();
        llCount = 0;
        pucData = Allocate(n);
      } else if (n == 0) {
        pucData = nullptr;
      }
      llCount = pucData ? n : 0;
    }
  } catch (const std::bad_alloc&) {
    // The old buffer is already gone; never keep pointing at it.
    pucData = nullptr;
    llCount = 0;
  }
  if (pucData) {
    llPlaneSize = x * y;
    llPlaneCount = z;
    llDimX = x;
    llDimY = y;
    llDimZ = z;
    return true;
  }
  llPlaneSize = llPlaneCount = llDimX = llDimY = llDimZ = 0;
  return false;
}
