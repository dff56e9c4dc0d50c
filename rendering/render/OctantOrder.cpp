/*
 * Ranks the octants by flipping axis bits of the one a direction points into, and manages the
 * zeroed storage of the kernel grid.
 */
#include "rendering/render/OctantOrder.h"

#include <new>

void OctantOrderFromDirection(double dx, double dy, double dz, COctantOrder& order) {
  order.iXWeight = 1;
  order.iYWeight = 2;
  order.iZWeight = 4;
  // NaN components count as positive, like zero ones.
  const int first = (dx < 0 ? 0 : 1) + (dy < 0 ? 0 : 2) + (dz < 0 ? 0 : 4);
  // XOR flips the chosen axis bits: direction (-1, 0, 2) gives first = 6 and the order 6, 7, 4, 2,
  // 5, 3, 0, 1.
  static constexpr int kFlips[8] = {0, 1, 2, 4, 1 | 2, 1 | 4, 2 | 4, 1 | 2 | 4};
  for (int i = 0; i < 8; ++i) order.aiOrder[i] = first ^ kFlips[i];
}

CKernelGrid::CKernelGrid(double dSpacingX, double dSpacingY, double dSpacingZ)
    : m_dSpacingX(dSpacingX), m_dSpacingY(dSpacingY), m_dSpacingZ(dSpacingZ) {
  constexpr int n = kSide * kSide * kSide;
  m_pdData = new (std::nothrow) double[n]();
  if (!m_pdData) return;
  m_llCount = n;
  m_llRowStride = kSide;
  m_llPlaneStride = kSide * kSide;
  m_allExtent[0] = m_allExtent[1] = m_allExtent[2] = kSide;
}

void CKernelGrid::Release() {
  if (!m_bNotOwned) delete[] m_pdData;
  // Clearing the pointer lets the destructor run after an explicit call without freeing twice.
  m_llCount = 0;
  m_pdData = nullptr;
}
