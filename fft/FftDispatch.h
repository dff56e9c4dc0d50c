// The processor level that the engine's public entries dispatch on. Only the selection routines of
// FftCpu.h change it, and nothing in the system calls them: it stays at LevelBaseline.
#pragma once
#include <cstdint>

namespace fft {

// Index of the build the public entries run (0 baseline ... 4 AVX).
extern std::int32_t ProcessorLevel;
// Written together with the level by the level-selection routines; nothing reads it.
extern std::int32_t ProcessorLevelFlag;

}  // namespace fft
