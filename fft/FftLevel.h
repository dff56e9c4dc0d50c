// The routines of processor levels 1 (SSE3), 2 (SSSE3), 3 (SSE4.1) and 4 (AVX): one source built
// once per level with only that level's instruction set, each build in its own namespace (fft::sse3,
// fft::ssse3, fft::sse4, fft::avx). The routines of one name compute the same bits at every level,
// except the power-of-two FFT where the levels' pass plans or large-order splits differ (level 1 from
// levels 2 and 3 at some orders, level 3 from level 2 from order 20, level 4 with its own plans), and
// the scaled direct DFT kernels of lengths 6, 10 and 14, which level 1 scales after the last
// butterfly.
#pragma once
#include <cstdint>

#include "fft/FftMemory.h"
#include "fft/FftTables.h"
#include "fft/FftTypes.h"

namespace fft {

struct FftSpec1D;
struct DftSpec1D;

// Element types of the conjugation family.
struct FftComplexDouble {
  double re;
  double im;
};
struct FftComplexInt16 {
  std::int16_t re;
  std::int16_t im;
};

// One entry of a level's cache descriptor table: a leaf-2 descriptor and its size code c, the cache
// holding (c >> 4) * 2^((c & 15) + 18) bytes.
struct CacheDescriptorCode {
  std::uint8_t descriptor;
  std::uint8_t sizeCode;
};

}  // namespace fft

#define FFT_LEVEL_API_NS sse3
#define FFT_LEVEL_API_SSE3 1
#include "fft/FftLevelApi.inc"
#undef FFT_LEVEL_API_SSE3
#undef FFT_LEVEL_API_NS

#define FFT_LEVEL_API_NS ssse3
#define FFT_LEVEL_API_SSSE3 1
#include "fft/FftLevelApi.inc"
#undef FFT_LEVEL_API_SSSE3
#undef FFT_LEVEL_API_NS

#define FFT_LEVEL_API_NS sse4
#include "fft/FftLevelApi.inc"
#undef FFT_LEVEL_API_NS

#define FFT_LEVEL_API_NS avx
#define FFT_LEVEL_API_AVX 1
#include "fft/FftLevelApi.inc"
#undef FFT_LEVEL_API_AVX
#undef FFT_LEVEL_API_NS
