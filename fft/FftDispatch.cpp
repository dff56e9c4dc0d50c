/*
 * Settles once per process which build the public entries run: a level already fixed by processor
 * type is kept, otherwise the detected level goes into the shared globals and an environment cap
 * may lower it.
 */
#include "fft/FftDispatch.h"

#include <cstdlib>
#include <mutex>

#include "fft/FftCpu.h"
#include "fft/FftTypes.h"

namespace fft {

std::int32_t ProcessorLevel = 0;
std::int32_t ProcessorLevelFlag = 0;
bool ProcessorLevelFixedByType = false;

std::int32_t CappedProcessorLevel(std::int32_t chosen, const char* cap) {
  // The first character is tested before the second, so an empty text is never read past its
  // terminator.
  if (cap == nullptr || cap[0] < '0' || cap[0] > '0' + (LevelCount - 1) || cap[1] != '\0') return chosen;
  const std::int32_t limit = cap[0] - '0';
  return chosen < limit ? chosen : limit;
}

void ChooseProcessorLevel() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (ProcessorLevelFixedByType) return;
    // Must precede the selection, which would otherwise not choose AVX.
    EnableCpuFeatureOptIn(CpuAvxOptInCode);
    InitDispatchLevelFromCpuid();  // sets the level for any vendor
    ProcessorLevel = CappedProcessorLevel(ProcessorLevel, std::getenv("ORVELLA_FFT_LEVEL"));
  });
}

}  // namespace fft
