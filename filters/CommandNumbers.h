// Number reading of the filter commands, independent of the process locale.
// - ReadDecimal reads as wcstod in the C locale: leading blanks skipped, reading stops at the
//   first character that cannot continue the number, no number gives 0; "nan" and "inf" forms
//   are read too.
// - ReadInteger reads as _wtoi: leading blanks, an optional sign, decimal digits, the rest ignored;
//   no digits give 0; a value beyond the int range saturates.
// - DecimalToFloat rounds to float, out-of-range values becoming +-infinity.
// - TruncateToInt cuts toward zero; NaN and values outside the int range give INT_MIN.
#pragma once
#include <string>

namespace quillon {

double ReadDecimal(const std::wstring& text);
int ReadInteger(const std::wstring& text);
float DecimalToFloat(double value);
int TruncateToInt(double value);

}  // namespace quillon
