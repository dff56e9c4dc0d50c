/*
 * Creates the eight zeroed columns of a table and fills a run of entries across all of them in one
 * loop.
 */
#include "rendering/render/RavoLut.h"

#include <algorithm>

CRavoLut::CRavoLut()
    : m_afRedA(kEntryCount), m_afGreenA(kEntryCount), m_afBlueA(kEntryCount),
      m_afRedB(kEntryCount), m_afGreenB(kEntryCount), m_afBlueB(kEntryCount),
      m_afOpacity(kEntryCount), m_aiVisible(kEntryCount) {}

void CRavoLut::SetRange(int lo, int hi, const double colourA[3], const double colourB[3], double opacity) {
  // A range of -5..40000 becomes 0..31999; one wholly outside ends with lo > hi and writes
  // nothing.
  lo = std::max(lo, 0);
  hi = std::min(hi, kEntryCount - 1);
  const float fOpacity = static_cast<float>(opacity);
  // Tested after narrowing: a positive double too small for float is stored as 0 and must not
  // count as visible.
  const std::int32_t iVisible = fOpacity > 0.0f ? 255 : 0;
  for (int i = lo; i <= hi; ++i) {
    m_afRedA[i] = static_cast<float>(colourA[0]);
    m_afGreenA[i] = static_cast<float>(colourA[1]);
    m_afBlueA[i] = static_cast<float>(colourA[2]);
    m_afRedB[i] = static_cast<float>(colourB[0]);
    m_afGreenB[i] = static_cast<float>(colourB[1]);
    m_afBlueB[i] = static_cast<float>(colourB[2]);
    m_afOpacity[i] = fOpacity;
    m_aiVisible[i] = iVisible;
  }
}
