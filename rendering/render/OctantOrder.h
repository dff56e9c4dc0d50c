// Visiting order of the eight octants of a block for a viewing direction, and the 5x5x5 grid of
// doubles in which the sculpting operations build a Gaussian kernel.
#pragma once
#include <cstdint>

// An octant code is xbit + 2 ybit + 4 zbit, a bit being 1 for the upper half along its axis.
struct COctantOrder {
  int aiOrder[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // codes in visiting order
  int iXWeight = 0;                           // value of each axis's bit in a code: 1, 2, 4
  int iYWeight = 0;
  int iZWeight = 0;
};

// Fills the order and the weights: the octant the direction points into (zero components count as
// positive), then those differing in x only, y only, z only, in x and y, x and z, y and z, and last
// the opposite octant. Other members of the record stay as they are.
void OctantOrderFromDirection(double dx, double dy, double dz, COctantOrder& order);

// 5 x 5 x 5 doubles, element (i, j, k) (offsets i - 2, j - 2, k - 2 from the centre) at
// i + 5 j + 25 k, with the cell spacing of each axis.
class CKernelGrid {
 public:
  // Zero-filled elements; when they cannot be obtained, the count, strides and extents are 0.
  CKernelGrid(double dSpacingX, double dSpacingY, double dSpacingZ);
  ~CKernelGrid() { Release(); }
  CKernelGrid(const CKernelGrid&) = delete;
  CKernelGrid& operator=(const CKernelGrid&) = delete;

  // Frees the elements unless they are not owned; then count 0 and no elements.
  void Release();
  double& At(int i, int j, int k) { return m_pdData[i + m_llRowStride * j + m_llPlaneStride * k]; }

  std::int64_t m_llReserved = 0;
  std::int64_t m_bNotOwned = 0;
  std::int64_t m_llCount = 0;
  double* m_pdData = nullptr;
  double m_dSpacingX = 0.0;
  std::int64_t m_llRowStride = 0;
  std::int64_t m_llPlaneStride = 0;
  double m_dSpacingY = 0.0;
  std::int64_t m_allExtent[3] = {0, 0, 0};
  double m_dSpacingZ = 0.0;

  static constexpr int kSide = 5;
};
