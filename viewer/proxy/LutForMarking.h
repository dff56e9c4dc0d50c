// CLutForMarking: the 256-entry table with which the rendering library colours marked voxels (for
// example the airway by cross-section area). Colours are 0x00RRGGBB (blue in the lowest byte), so
// their little-endian bytes are blue, green, red, 0; opacities 0..1. Level 0 stands for unmarked
// voxels (colour 0, alpha 0); levels 1..iLevelCountMarked carry the marking colours. A new table is
// all zero.
// CLutForMarkingHueSpectrum fills levels 1..N from a hue ramp (saturation and value 1): level k has
// the hue start + k (end - start) / N in single precision (360 counts as 0), each channel
// trunc(x * 255), alpha 1. Its variants differ in the ramp only: Rgb 0..240, Cool 300..180,
// Rainbow 0..300.
// WriteXML gives the element form ("CLutForMarking" or "CLutForMarkingHueSpectrum" with its "CLUT"
// of N + 1 "ITEM"s, colours as "0X%08X" in red-low order); numbers in the C locale.
#pragma once
#include <array>
#include <cstdint>

class CNode;

class CLutForMarking {
 public:
  static constexpr int kEntries = 256;

  CLutForMarking() = default;
  CLutForMarking(const CLutForMarking&) = default;
  CLutForMarking& operator=(const CLutForMarking&) = default;
  // Copies the level count and both arrays.
  virtual void Assign(const CLutForMarking& other);
  virtual CNode WriteXML() const;
  virtual ~CLutForMarking() = default;

  int iLevelCountMarked = 0;
  std::array<std::uint32_t, kEntries> m_rgb{};
  std::array<double, kEntries> m_dAlpha{};

 protected:
  // The "CLUT" element of the levels 0..N.
  CNode WriteClut() const;
};

class CLutForMarkingHueSpectrum : public CLutForMarking {
 public:
  // N levels (1..255) over the hue range (degrees 0..360); fills them.
  CLutForMarkingHueSpectrum(int nLevels, float fHueStart, float fHueEnd);
  // Also the hues when the other table is a hue spectrum.
  void Assign(const CLutForMarking& other) override;
  CNode WriteXML() const override;
  // Fills levels 1..N from the hue ramp; level 0 stays as it is.
  void Rebuild();
  // The hue of level k (1..N) before 360 is taken as 0.
  float HueOfLevel(int k) const;
  float GetHueStart() const { return m_fHueStart; }
  float GetHueEnd() const { return m_fHueEnd; }

 private:
  float m_fHueStart = 0;
  float m_fHueEnd = 0;
};

class CLutForMarkingRgb : public CLutForMarkingHueSpectrum {
 public:
  explicit CLutForMarkingRgb(int nLevels) : CLutForMarkingHueSpectrum(nLevels, 0.0f, 240.0f) {}
};

class CLutForMarkingCool : public CLutForMarkingHueSpectrum {
 public:
  explicit CLutForMarkingCool(int nLevels) : CLutForMarkingHueSpectrum(nLevels, 300.0f, 180.0f) {}
};

class CLutForMarkingRainbow : public CLutForMarkingHueSpectrum {
 public:
  explicit CLutForMarkingRainbow(int nLevels) : CLutForMarkingHueSpectrum(nLevels, 0.0f, 300.0f) {}
};
