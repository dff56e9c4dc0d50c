/*
 * Turns the values gathered by Add into a histogram, a mean and a deviation. Both Finish methods
 * bin the values first and then call RawMoments, which works on the values themselves. Limiting a
 * bin or clearing count 0 therefore does not change the mean or deviation.
 */
#include "viewer/model/RegionStatistics.h"

#include <algorithm>
#include <cmath>

#include "viewer/model/WinMath.h"

namespace model {

CRegionValues::CRegionValues(double dExpectedPixels) {
  constexpr double kMaxReserve = 1 << 26;
  // NaN fails both comparisons and reserves nothing; the vector still grows as values are added.
  if (dExpectedPixels > 0 && dExpectedPixels < kMaxReserve)
    m_values.reserve(static_cast<std::size_t>(RoundHalfAway(dExpectedPixels)));
}

void CRegionValues::RawMoments(double& dMean, double& dDeviation) const {
  dMean = 0;
  dDeviation = 0;
  if (m_values.empty()) return;
  const double n = static_cast<double>(m_values.size());
  dMean = m_dSum / n;
  double squares = 0;
  for (const std::uint16_t v : m_values) squares += (v - dMean) * (v - dMean);
  dDeviation = std::sqrt(squares / n);
}

void CRegionValues::FinishGrey(const CProfileBase& profile, std::vector<std::uint32_t>& counts, double& dMean,
                               double& dDeviation) const {
  const int nBins = std::max(1, profile.GetBinWindow().nBins);
  counts.assign(static_cast<std::size_t>(nBins), 0);
  for (const std::uint16_t v : m_values) {
    const int b = std::min(profile.GetBin(v), nBins - 1);
    ++counts[static_cast<std::size_t>(b)];
  }
  counts[0] = 0;
  RawMoments(dMean, dDeviation);
  const double scale = profile.GetBinWindow().dScale;
  dMean *= scale;
  dDeviation *= scale;
}

void CRegionValues::FinishColour(const CBinWindow& window, std::vector<std::uint32_t>& counts, double& dMean,
                                 double& dDeviation) const {
  counts.assign(kColourBins, 0);
  const int lower = window.usLowerBoundBin;
  // std::clamp needs its low limit not above its high one, so an upper bound below the lower is
  // raised to it.
  const int upper = std::max<int>(lower, window.usUpperBoundBin);
  for (const std::uint16_t v : m_values) {
    int b = static_cast<int>(std::trunc(v * window.dScale));
    b = std::clamp(b, lower, upper);
    // With bounds 300 and 400, every value first becomes at least 300 and then ends in bin 254.
    b = std::clamp(b, 0, kColourBins - 1);
    ++counts[static_cast<std::size_t>(b)];
  }
  counts[0] = 0;
  RawMoments(dMean, dDeviation);
  dMean *= window.dScale;
  dDeviation *= window.dScale;
}

}  // namespace model
