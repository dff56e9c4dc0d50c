/*
 * Turns command text into numbers and narrows doubles to float or int, choosing the result
 * explicitly wherever a plain C++ cast would be undefined.
 */
#include "filters/CommandNumbers.h"

#include <cmath>
#include <cwctype>
#include <limits>

#include "platform/text/NumberText.h"

namespace quillon {

double ReadDecimal(const std::wstring& text) { return plat::ParseDouble(text.c_str()); }

int ReadInteger(const std::wstring& text) {
  std::size_t i = 0;
  while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  long long value = 0;
  // One more than the largest int, so that a negative number can still reach -2147483648; the
  // positive case is cut to 2147483647 at the end.
  constexpr long long kLimit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    if (value > kLimit) value = kLimit;  // saturates; keeps reading the digits
  }
  if (negative) return static_cast<int>(-value);
  return value > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(value);
}

float DecimalToFloat(double value) {
  constexpr float kMax = std::numeric_limits<float>::max();
  // Beyond the largest float by half its last place or more, the conversion gives infinity.
  const double kLimit = static_cast<double>(kMax) + 0.5 * (static_cast<double>(kMax) -
                                                            static_cast<double>(std::nextafter(kMax, 0.0f)));
  if (value >= kLimit) return std::numeric_limits<float>::infinity();
  if (value <= -kLimit) return -std::numeric_limits<float>::infinity();
  // Values between the largest float and the rounding limit are nearer to that float than to the
  // next step, so they become it.
  if (value > kMax) return kMax;
  if (value < -kMax) return -kMax;
  return static_cast<float>(value);
}

int TruncateToInt(double value) {
  // The bounds are exclusive because -2147483648.9 still truncates to a valid int. NaN fails both
  // comparisons.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

}  // namespace quillon
