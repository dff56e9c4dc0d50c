// Complex and real vector helpers of the transforms (baseline level).
#pragma once
#include <cstdint>

#include "fft/FftTypes.h"

namespace fft {

// Sets count floats to +0.0 (also called FftZeroFloats). FftErrNullPointer for null data (tested
// first), FftErrSize for a count of 0 or less; nothing is written then.
FftStatus ZeroReal(float* data, std::int32_t count);

}  // namespace fft
