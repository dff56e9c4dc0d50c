// The 2D entries of levels 1 to 4: each level's 1D FFT specifications and transforms, allocator and
// 8-column movers and the level's 1D DFT.
#include "fft/Fft2DLevels.h"

#include "fft/Fft2DBuild.h"
#include "fft/FftLevel.h"

namespace fft {
namespace {

// Each use defines one set of routines: ns is the namespace with the level's functions and number
// the value for kLevel. The members hide those of BaselineRoutines, so any that is left out falls
// back to the baseline without a compile error. The DFT members are such a case here and are
// replaced by the second macro. The three column movers have no baseline counterpart and must be
// present, because ColumnPass calls them for any level other than the baseline.
#define FFT_LEVEL_ROUTINES(name, ns, number)                                                          \
  struct name : build2d::BaselineRoutines {                                                          \
    static constexpr std::int32_t kLevel = number;                                                   \
    static void* Malloc(std::int32_t size) { return ns::FftMalloc(size); }                           \
    static void Free(void* block) { ns::FftFree(block); }                                            \
    static FftStatus FftSizes(std::int32_t order, FftNorm flag, std::int32_t hint, std::int32_t* spec, \
                              std::int32_t* init, std::int32_t* work) {                              \
      return ns::FftGetSizes1D(order, flag, hint, spec, init, work);                                 \
    }                                                                                                \
    static FftStatus FftCreate(FftSpec1D** spec, std::int32_t order, FftNorm flag, std::int32_t hint) { \
      return ns::FftInitSpec1D(spec, order, flag, hint);                                             \
    }                                                                                                \
    static FftStatus FftWorkSize(const FftSpec1D* spec, std::int32_t* size) {                        \
      return ns::FftGetWorkSize1D(spec, size);                                                       \
    }                                                                                                \
    static FftStatus FftRelease(FftSpec1D* spec) { return ns::FftFreeSpec1D(spec); }                 \
    static FftStatus FftForward(const FftComplex* src, FftComplex* dst, const FftSpec1D* spec, void* work) { \
      return ns::FftForward1D(src, dst, spec, work);                                                 \
    }                                                                                                \
    static FftStatus FftInverse(const FftComplex* src, FftComplex* dst, const FftSpec1D* spec, void* work) { \
      return ns::FftInverse1D(src, dst, spec, work);                                                 \
    }                                                                                                \
    static void GatherColumns8(const FftComplex* src, std::int32_t step, FftComplex* columns,        \
                               std::int32_t height) {                                                \
      ns::Fft2DGatherColumns8(src, step, columns, height);                                           \
    }                                                                                                \
    static void ScatterColumns8(FftComplex* dst, std::int32_t step, const FftComplex* columns,       \
                                std::int32_t height) {                                               \
      ns::Fft2DScatterColumns8(dst, step, columns, height);                                          \
    }                                                                                                \
    static void ScatterGatherColumns8(FftComplex* dst, const FftComplex* src, std::int32_t step,     \
                                      FftComplex* columns, std::int32_t height) {                    \
      ns::Fft2DScatterGatherColumns8(dst, src, step, columns, height);                               \
    }                                                                                                \
  };
// The namespace and the level constant must belong together. The constant ends up in each record
// and is what keeps a record away from another level's transforms and allocator. A wrong pairing
// would still compile, and records of two levels could then pass for each other.
FFT_LEVEL_ROUTINES(Sse3Routines, sse3, LevelSse3)
FFT_LEVEL_ROUTINES(Ssse3Routines, ssse3, LevelSsse3)
FFT_LEVEL_ROUTINES(Sse4Routines, sse4, LevelSse4)
FFT_LEVEL_ROUTINES(AvxRoutines, avx, LevelAvx)
#undef FFT_LEVEL_ROUTINES

// Levels 1 to 4 transform the DFT rows and columns with their own 1D DFT.
#define FFT_LEVEL_DFT_ROUTINES(name, base, ns)                                                        \
  struct name : base {                                                                               \
    static FftStatus DftCreate(DftSpec1D** spec, std::int32_t length, FftNorm flag, std::int32_t hint) { \
      return ns::DftInitSpec1D(spec, length, flag, hint);                                            \
    }                                                                                                \
    static FftStatus DftWorkSize(const DftSpec1D* spec, std::int32_t* size) {                        \
      return ns::DftGetWorkSize1D(spec, size);                                                       \
    }                                                                                                \
    static FftStatus DftRelease(DftSpec1D* spec) { return ns::DftFreeSpec1D(spec); }                 \
    static FftStatus DftForward(const FftComplex* src, FftComplex* dst, const DftSpec1D* spec, void* work) { \
      return ns::DftForward1D(src, dst, spec, work);                                                 \
    }                                                                                                \
    static FftStatus DftInverse(const FftComplex* src, FftComplex* dst, const DftSpec1D* spec, void* work) { \
      return ns::DftInverse1D(src, dst, spec, work);                                                 \
    }                                                                                                \
  };
FFT_LEVEL_DFT_ROUTINES(Sse3DftRoutines, Sse3Routines, sse3)
FFT_LEVEL_DFT_ROUTINES(Ssse3DftRoutines, Ssse3Routines, ssse3)
FFT_LEVEL_DFT_ROUTINES(Sse4DftRoutines, Sse4Routines, sse4)
FFT_LEVEL_DFT_ROUTINES(AvxDftRoutines, AvxRoutines, avx)
#undef FFT_LEVEL_DFT_ROUTINES

template <class R>
constexpr Fft2DLevelEntries EntriesOf() {
  using E = build2d::Entries<R>;
  // The entries are matched to the fields of Fft2DLevelEntries by position. Forward and inverse
  // have the same function type, so swapping them would compile and quietly exchange the
  // directions. Taking these addresses is also what instantiates the whole 2D code for R.
  return Fft2DLevelEntries{E::FftInit,    E::FftRelease, E::FftForward, E::FftInverse,
                           E::DftInit,    E::DftRelease, E::DftForward, E::DftInverse};
}

}  // namespace

// EntriesOf is constexpr and yields function addresses, so the tables are constant-initialized and
// can be read by other static initializers. The extern declarations in the header give these const
// objects external linkage, which a namespace-scope const lacks by default.
const Fft2DLevelEntries Fft2DEntriesSse3 = EntriesOf<Sse3DftRoutines>();
// A record made through this table carries LevelSsse3; handing it to the transform or release
// entries of another table returns FftErrSpecKind and leaves it untouched.
const Fft2DLevelEntries Fft2DEntriesSsse3 = EntriesOf<Ssse3DftRoutines>();
// The DFT set derives from the FFT set of its level, so this one argument supplies the routines
// for both kinds of entries.
const Fft2DLevelEntries Fft2DEntriesSse4 = EntriesOf<Sse4DftRoutines>();
// The columns move in groups of eight here as in the three tables above, since ColumnPass tells
// only the baseline from the rest.
const Fft2DLevelEntries Fft2DEntriesAvx = EntriesOf<AvxDftRoutines>();

}  // namespace fft
