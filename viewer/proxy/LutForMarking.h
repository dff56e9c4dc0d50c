// CLutForMarking: the 256-entry table with which the rendering library colours marked voxels (for
// example the airway by cross-section area). Colours are 0x00RRGGBB (blue in the lowest byte), so
// their little-endian bytes are blue, green, red, 0; opacities 0..1.
#pragma once
#include <array>
#include <cstdint>

class CLutForMarking {
 public:
  static constexpr int kEntries = 256;

  int iLevelCountMarked = 0;
  std::array<std::uint32_t, kEntries> m_rgb{};
  std::array<double, kEntries> m_dAlpha{};
};
