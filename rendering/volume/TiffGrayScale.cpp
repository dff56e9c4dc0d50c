#include "rendering/volume/TiffGrayScale.h"

#include <cmath>

namespace tiffio {

// Numerator 10,000,000 for a set value (0 when unset) over the value x 1000 truncated; a
// denominator that would be 0 or out of range becomes 1, so the pair is a valid rational.
std::pair<std::uint32_t, std::uint32_t> ResolutionPair(double r) {
  const std::uint32_t num = r != 0 ? 10000000u : 0u;
  const double den = std::trunc(r * 1000.0);
  const std::uint32_t d = den >= 1.0 && den <= 4294967295.0 ? static_cast<std::uint32_t>(den) : 1u;
  return {num, d};
}

}  // namespace tiffio

template class CTiffGrayScale<short, float>;
template class CTiffGrayScale<unsigned short, float>;
template class CTiffGrayScale<unsigned char, float>;
