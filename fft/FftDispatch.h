// The processor level that the engine's public entries dispatch on, chosen once per process on the
// first public call; the selection routines of FftCpu.h change it too.
#pragma once
#include <cstdint>

namespace fft {

// Index of the build the public entries run (0 baseline ... 4 AVX).
extern std::int32_t ProcessorLevel;
// Written together with the level by the level-selection routines; nothing reads it.
extern std::int32_t ProcessorLevelFlag;
// Set by InitDispatchLevelForCpuType: the first public call then keeps the level it set.
extern bool ProcessorLevelFixedByType;

// The level a cap text leaves of the chosen one: a single digit 0-4 caps it, anything else (null,
// empty, other digits, longer texts) leaves it unchanged.
std::int32_t CappedProcessorLevel(std::int32_t chosen, const char* cap);

// Runs once per process (the public entries call it first; later calls return at once): opts in to
// AVX, selects the level from the processor (a vendor other than Intel is no error) and caps it by
// ORVELLA_FFT_LEVEL. A level InitDispatchLevelForCpuType set beforehand is kept.
void ChooseProcessorLevel();

}  // namespace fft
