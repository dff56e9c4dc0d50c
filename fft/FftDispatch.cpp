#include "fft/FftDispatch.h"

namespace fft {

std::int32_t ProcessorLevel = 0;
std::int32_t ProcessorLevelFlag = 0;

}  // namespace fft
