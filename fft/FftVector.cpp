#include "fft/FftVector.h"

#include <cstddef>
#include <cstring>

namespace fft {

FftStatus ZeroReal(float* data, std::int32_t count) {
  if (data == nullptr) return FftErrNullPointer;
  if (count <= 0) return FftErrSize;
  std::memset(data, 0, static_cast<std::size_t>(count) * sizeof(float));
  return FftOk;
}

}  // namespace fft
