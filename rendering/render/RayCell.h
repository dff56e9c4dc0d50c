// Sampling pieces the ray caster's workers share: the trilinear cell of a voxel-space point and the
// grey mapping of a value under a window.
#pragma once
#include <cstdint>

// The cell of a voxel-space point with its eight corners (corner k at offsets k & 1, (k >> 1) & 1,
// (k >> 2) & 1; index[k] into the voxel array, x fastest) and trilinear weights. Set refuses (false)
// a cell that does not lie wholly inside the volume with margin voxels to spare on every side
// (1 for workers that take gradients at the corners).
struct CRayCell {
  std::int64_t base = 0;
  std::int64_t index[8] = {};
  float w[8] = {};
  std::int64_t stride[3] = {1, 0, 0};
  std::int64_t corner[3] = {0, 0, 0};

  bool Set(const float p[3], const std::uint64_t n[3], int margin) {
    float f[3];
    for (int i = 0; i < 3; ++i) {
      if (!(p[i] >= static_cast<float>(margin) && p[i] < static_cast<float>(n[i]) - static_cast<float>(1 + margin)))
        return false;
      corner[i] = static_cast<std::int64_t>(p[i]);
      if (corner[i] + 1 + margin >= static_cast<std::int64_t>(n[i])) return false;
      f[i] = p[i] - static_cast<float>(corner[i]);
    }
    stride[1] = static_cast<std::int64_t>(n[0]);
    stride[2] = stride[1] * static_cast<std::int64_t>(n[1]);
    base = corner[0] + corner[1] * stride[1] + corner[2] * stride[2];
    for (int k = 0; k < 8; ++k) {
      const int dx = k & 1, dy = (k >> 1) & 1, dz = (k >> 2) & 1;
      w[k] = (dx ? f[0] : 1.0f - f[0]) * (dy ? f[1] : 1.0f - f[1]) * (dz ? f[2] : 1.0f - f[2]);
      index[k] = base + dx + dy * stride[1] + dz * stride[2];
    }
    return true;
  }

  template <class T>
  float Interpolate(const T* data) const {
    float s = 0.0f;
    for (int k = 0; k < 8; ++k) s += w[k] * static_cast<float>(data[index[k]]);
    return s;
  }
};

// grey(s) = clamp((s - level) / width + 0.5, 0, 1) in single precision; a zero width is a step at
// the level (values above it white).
inline float RayGrey(float s, float level, float width) {
  if (width == 0.0f) return s > level ? 1.0f : 0.0f;
  const float g = (s - level) / width + 0.5f;
  return g > 0.0f ? (g < 1.0f ? g : 1.0f) : 0.0f;
}
