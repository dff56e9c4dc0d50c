#include "rendering/engine/DepthNormalization.h"

#include <algorithm>
#include <cstddef>

void NormalizePerspectiveDepth(float* pfDepth, int iWidth, int iHeight, int iStride, double dNear, double dFar) {
  if (!pfDepth || iWidth <= 0 || iHeight <= 0 || iStride < iWidth) return;
  // The packed output never passes the pixel being read, so one buffer serves both.
  float* out = pfDepth;
  for (int y = 0; y < iHeight; ++y) {
    float* row = pfDepth + static_cast<std::ptrdiff_t>(y) * iStride;
    for (int x = 0; x < iWidth; ++x) {
      const float z = static_cast<float>(std::clamp(static_cast<double>(row[x]), -dFar, -dNear));
      row[x] = z;
      *out++ = static_cast<float>(-(z + dNear) / (dFar - dNear));
    }
  }
}
