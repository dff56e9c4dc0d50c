/*
 * Names render jobs from a prefix and a clock reading, and maps a 16-bit image to bytes over its
 * own value range.
 */
#include "rendering/engine/RenderJobs.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>

#include "platform/system/SystemInfo.h"
#include "platform/text/NumberText.h"
#include "platform/time/Time.h"

std::int64_t RenderJobNumber() {
  const std::int64_t llCounter = plat::PerformanceCounter();
  return llCounter > 0 ? llCounter : static_cast<std::int64_t>(plat::timeGetTime());
}

std::string RenderJobName(const char* prefix, std::int64_t llNumber) {
  return plat::FormatText("%s%" PRId64, prefix, llNumber);
}

std::string RenderJobName(const char* prefix) { return RenderJobName(prefix, RenderJobNumber()); }

CArray2D<unsigned char> StretchedGreyImage(const CArray2D<unsigned short>& image, int& usMin, int& usMax) {
  // An empty image would yield the end pointer twice, which must not be read, so at least one
  // sample is required.
  const auto [pMin, pMax] = std::minmax_element(image.m_ptData, image.m_ptData + image.m_llCount);
  usMin = *pMin;
  usMax = *pMax;
  CArray2D<unsigned char> grey(image.m_iXMin, image.m_iXMax, image.m_iYMin, image.m_iYMax);
  // Range 100 to 1100 gives 0.255, so 600 becomes 127; the zero for a flat image avoids dividing
  // by 0.
  const float fScale = usMax > usMin ? 255.0f / static_cast<float>(usMax - usMin) : 0.0f;
  for (long long i = 0; i < image.m_llCount; ++i)
    grey.m_ptData[i] = static_cast<unsigned char>(static_cast<int>(fScale * static_cast<float>(image.m_ptData[i] - usMin)));
  return grey;
}
