// The 2D entries of levels 1 to 3: the baseline's 1D specifications and transforms (until the levels
// have their own) with each level's allocator and 8-column movers.
#include "fft/Fft2DLevels.h"

#include "fft/Fft2DBuild.h"
#include "fft/FftLevel.h"

namespace fft {
namespace {

#define FFT_LEVEL_ROUTINES(name, ns, number)                                                          \
  struct name : build2d::BaselineRoutines {                                                          \
    static constexpr std::int32_t kLevel = number;                                                   \
    static void* Malloc(std::int32_t size) { return ns::FftMalloc(size); }                           \
    static void Free(void* block) { ns::FftFree(block); }                                            \
    static void GatherColumns8(const FftComplex* src, std::int32_t step, FftComplex* columns,        \
                               std::int32_t height) {                                                \
      ns::Fft2DGatherColumns8(src, step, columns, height);                                           \
    }                                                                                                \
    static void ScatterColumns8(FftComplex* dst, std::int32_t step, const FftComplex* columns,       \
                                std::int32_t height) {                                               \
      ns::Fft2DScatterColumns8(dst, step, columns, height);                                          \
    }                                                                                                \
  };
FFT_LEVEL_ROUTINES(Sse3Routines, sse3, LevelSse3)
FFT_LEVEL_ROUTINES(Ssse3Routines, ssse3, LevelSsse3)
FFT_LEVEL_ROUTINES(Sse4Routines, sse4, LevelSse4)
#undef FFT_LEVEL_ROUTINES

template <class R>
constexpr Fft2DLevelEntries EntriesOf() {
  using E = build2d::Entries<R>;
  return Fft2DLevelEntries{E::FftInit,    E::FftRelease, E::FftForward, E::FftInverse,
                           E::DftInit,    E::DftRelease, E::DftForward, E::DftInverse};
}

}  // namespace

const Fft2DLevelEntries Fft2DEntriesSse3 = EntriesOf<Sse3Routines>();
const Fft2DLevelEntries Fft2DEntriesSsse3 = EntriesOf<Ssse3Routines>();
const Fft2DLevelEntries Fft2DEntriesSse4 = EntriesOf<Sse4Routines>();

}  // namespace fft
