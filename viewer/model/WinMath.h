// Integer arithmetic of the drawing code as Windows does it.
#pragma once
#include <cmath>
#include <cstdint>

namespace model {

// The nearest integer, halves away from zero.
inline long RoundHalfAway(double v) { return static_cast<long>(v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5)); }

// a × b / c computed in 64 bits and rounded half away from zero (MulDiv); -1 for c == 0.
inline long MulDiv(long a, long b, long c) {
  if (c == 0) return -1;
  std::int64_t num = std::int64_t(a) * b, den = c;
  if (den < 0) {
    num = -num;
    den = -den;
  }
  return static_cast<long>(num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den)));
}

// The same, as the coordinate type the caller stores.
template <class T>
T RoundTo(double v) { return static_cast<T>(RoundHalfAway(v)); }
template <class T>
T MulDivTo(long a, long b, long c) { return static_cast<T>(MulDiv(a, b, c)); }

}  // namespace model
