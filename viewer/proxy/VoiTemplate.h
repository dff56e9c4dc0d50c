// CVOITemplate: the document's template of a new volume of interest, from which a volume load
// asks the library for the initial look-up table (curve type, opacity, sharpness, two colours, a
// name). The colours are three byte pairs: red of colour 0, red of colour 1, green 0, green 1,
// blue 0, blue 1.
#pragma once
#include <cstdint>
#include <string>

class CVOITemplate {
 public:
  // Colour pos (0 or 1) as 0x00BBGGRR (red in the lowest byte).
  std::uint32_t GetColour(int pos) const {
    return aucColor[pos] | (static_cast<std::uint32_t>(aucColor[2 + pos]) << 8) |
           (static_cast<std::uint32_t>(aucColor[4 + pos]) << 16);
  }

  std::int32_t iOpacityCurveType = 3;
  float fOpacity = 1.0f;
  float fWindowSharpness = 0.0f;
  // 0x0054E0 and 0xFFFFFF in the red-low form.
  unsigned char aucColor[6] = {0xE0, 0xFF, 0x54, 0xFF, 0x00, 0xFF};
  std::wstring strName = L"New VOI";
};
