// The processor level that the engine's public entries dispatch on. Nothing selects another level,
// so it stays at LevelBaseline for the life of the process.
#pragma once
#include <cstdint>

namespace fft {

// Index of the build the public entries run (0 baseline ... 4 AVX).
extern std::int32_t ProcessorLevel;
// Written together with the level by the level-selection routines; nothing reads it.
extern std::int32_t ProcessorLevelFlag;

}  // namespace fft
