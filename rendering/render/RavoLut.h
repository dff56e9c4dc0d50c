// One look-up table of the ray caster: 32000 entries indexed by sample value (0..29999 voxel
// values, 30000 + 256 s + b label b of marking set s). Each entry has two colours A and B (red,
// green, blue, 0..1; the ray caster reads B, every writer stores the same colour in both), an
// opacity and a visible flag that is 255 when the stored opacity is above 0 and 0 otherwise. All
// entries are zero at construction. The table also carries the version of its bank that it was
// last stamped with. SetRange is the only writer; it stores single-precision values and clamps
// its range to the table instead of writing past it. No locking: the writers and the ray caster
// share the engine's render lock.
#pragma once
#include <cstdint>
#include <vector>

class CRavoLut {
 public:
  static constexpr int kEntryCount = 32000;

  CRavoLut();
  CRavoLut(const CRavoLut&) = delete;
  CRavoLut& operator=(const CRavoLut&) = delete;

  // Entries lo..hi (nothing when lo > hi) get both colours (red, green, blue) and the opacity as
  // floats, and visible = 255 when that float is above 0, else 0.
  void SetRange(int lo, int hi, const double colourA[3], const double colourB[3], double opacity);

  int GetEntryCount() const { return kEntryCount; }
  int GetVersion() const { return m_iVersion; }
  void Stamp(int iVersion) { m_iVersion = iVersion; }

  // Columns of kEntryCount values.
  const float* RedA() const { return m_afRedA.data(); }
  const float* GreenA() const { return m_afGreenA.data(); }
  const float* BlueA() const { return m_afBlueA.data(); }
  const float* RedB() const { return m_afRedB.data(); }
  const float* GreenB() const { return m_afGreenB.data(); }
  const float* BlueB() const { return m_afBlueB.data(); }
  const float* Opacity() const { return m_afOpacity.data(); }
  const std::int32_t* Visible() const { return m_aiVisible.data(); }

 private:
  std::vector<float> m_afRedA, m_afGreenA, m_afBlueA;
  std::vector<float> m_afRedB, m_afGreenB, m_afBlueB;
  std::vector<float> m_afOpacity;
  std::vector<std::int32_t> m_aiVisible;
  int m_iVersion = 0;
};
