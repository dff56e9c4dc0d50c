/*
 * Sizes, builds, runs and releases the spec of a power-of-two transform. One block holds the
 * header, the bit-reversal table and the later tables, so the byte counts in FftGetSize1DBaseline
 * must agree with the placement in FftSetupSpec1DBaseline. Set-up writes the identifier last, and
 * the transforms, the work-size query and the release check it before using the spec. Transform
 * then chooses by order: a fixed kernel up to 5, bit reversal with radix-4 passes up to 10, and
 * the large-order routines above that.
 */
#include "fft/FftSpec1D.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "fft/FftLargeOrder.h"
#include "fft/FftMemory.h"
#include "fft/FftTables.h"

namespace fft {
namespace {

constexpr std::int32_t kLargestOrder = 27;  // 2^order must stay below 2^28

// Rounds down; adding 31 beforehand makes it round up. The bit-reversal table has n / 4 + 1
// entries of 4 bytes, hence the 35: for n = 64, 99 becomes 96.
constexpr std::int64_t Floor32(std::int64_t x) { return x & ~std::int64_t{31}; }

// Bytes of the bit-reversal table with its alignment gap (N + 32 for the orders that have one).
std::int64_t BitReverseBytes(std::int64_t n) { return Floor32(4 * (n / 4) + 35); }

}  // namespace

// Writes only what the flag calls for, so the header must be zeroed first. With n = 1024 the
// square-root flag gives 1/32 in each direction, which makes 1/1024 over a round trip.
void FftSetScaling(FftSpec1D* spec, FftNorm flag, std::int64_t n) {
  switch (flag) {
    case FftNormSqrt:
      spec->scaleForward = 1;
      spec->scaleInverse = 1;
      spec->scale = static_cast<float>(1.0 / std::sqrt(static_cast<double>(n)));
      break;
    case FftNormForward:
      spec->scaleForward = 1;
      spec->scale = 1.0f / static_cast<float>(n);
      break;
    case FftNormInverse:
      spec->scaleInverse = 1;
      spec->scale = 1.0f / static_cast<float>(n);
      break;
    default:
      break;
  }
}

namespace {

template <bool Inverse>
FftStatus Transform(const FftComplex* src, FftComplex* dst, const FftSpec1D* spec, void* work) {
  if (spec == nullptr) return FftErrNullPointer;
  // A spec whose set-up stopped early still has identifier 0 and is refused here.
  if (spec->identifier != SpecKindFft1D || spec->level != LevelBaseline) return FftErrSpecKind;
  if (src == nullptr || dst == nullptr) return FftErrNullPointer;
  const std::int32_t order = spec->order;
  const bool scaled = (Inverse ? spec->scaleInverse : spec->scaleForward) != 0;
  if (order <= 5) {
    FftKernelEntry(LevelBaseline, Inverse, scaled, order)(src, dst, spec->scale);
    return FftOk;
  }
  // Set-up leaves workSize at 0 for orders 6 to 10, so nothing is allocated for them. An allocated
  // buffer lives until this function returns.
  const FftWorkBuffer workBuffer(work, spec->workSize);
  if (workBuffer.Failed()) return FftErrMemory;
  void* scratch = workBuffer.Data();
  if (order <= 10) {
    const std::int32_t n = std::int32_t{1} << order;
    if (src == dst) {
      FftBitReverseInPlace(dst, n, spec->bitReverseTable);
    } else {
      FftBitReverseCopy(src, dst, n, spec->bitReverseTable);
    }
    if constexpr (Inverse) {
      FftRadix4Inverse(dst, n, spec->twiddleTable);
    } else {
      FftRadix4Forward(dst, n, spec->twiddleTable);
    }
    // Only this branch scales here; the kernel is chosen by the scaled flag, and the large-order
    // routines scale inside.
    if (scaled) FftScaleFloats(spec->scale, reinterpret_cast<float*>(dst), 2 * n);
  } else if constexpr (Inverse) {
    FftLargeInverse(spec, src, dst, order, static_cast<FftComplex*>(scratch));
  } else {
    FftLargeForward(spec, src, dst, order, static_cast<FftComplex*>(scratch));
  }
  return FftOk;
}

}  // namespace

FftStatus FftGetSize1DBaseline(std::int32_t order, FftNorm flag, std::int32_t /*hint*/, std::int32_t* specSize,
                               std::int32_t* initSize, std::int32_t* workSize) {
  if (order < 0 || order > 30) return FftErrOrder;
  if (specSize == nullptr || initSize == nullptr || workSize == nullptr) return FftErrNullPointer;
  if (!IsValidNorm(flag)) return FftErrFlag;
  // Orders 28 to 30 are refused only after the pointer and flag checks, so order 29 with a null
  // slot reports the null pointer.
  if (order > kLargestOrder) return FftErrOrder;

  const std::int64_t n = std::int64_t{1} << order;
  std::int64_t spec = 0;
  std::int64_t init = 0;
  std::int64_t work = 0;
  if (order <= 5) {
    spec = 168;
  } else {
    if (order <= 10) {
      spec = Floor32(8 * n + 39);
    } else {
      FftLargeOrderSizes(order, &spec, &init, &work);
    }
    const std::int64_t b = BitReverseBytes(n);
    // Aligning the block can cost 31 bytes, and the 136-byte header grows to 160 once the tables
    // after the bit-reversal table are aligned. Together that is 191, within the 192 added.
    spec += b + 192;
    if (order > 10) init += b + 32;
    if (work > 0) work += 32;
  }
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  // The sums are kept in 64 bits so that this test sees the true sizes before they are narrowed.
  if (spec > kMax || init > kMax || work > kMax) return FftErrSize;
  *specSize = static_cast<std::int32_t>(spec);
  *initSize = static_cast<std::int32_t>(init);
  *workSize = static_cast<std::int32_t>(work);
  return FftOk;
}

FftStatus FftSetupSpec1DBaseline(FftSpec1D** slot, std::int32_t order, FftNorm flag, std::int32_t hint,
                                 void* specBlock, void* initBuffer) {
  if (slot == nullptr) return FftErrNullPointer;
  if (order < 0 || order > kLargestOrder) return FftErrOrder;
  if (specBlock == nullptr) return FftErrNullPointer;

  // The spec may start up to 31 bytes into the caller's block, so the caller must keep the
  // original pointer for releasing it.
  char* header = AlignUp32(static_cast<char*>(specBlock));
  std::memset(header, 0, FftSpecHeaderBytes);
  auto* spec = reinterpret_cast<FftSpec1D*>(header);
  spec->ownsBlock = 0;
  spec->order = order;
  spec->hint = hint;
  if (!IsValidNorm(flag)) return FftErrFlag;  // the identifier stays 0
  const std::int64_t n = std::int64_t{1} << order;
  FftSetScaling(spec, flag, n);

  if (order > 5) {
    spec->bitReverseTable = reinterpret_cast<std::int32_t*>(header + FftSpecHeaderBytes);
    if (order <= 10) {
      auto* twiddles = static_cast<FftRadix4Record*>(FftBuildBitReverseTable(order, spec->bitReverseTable));
      spec->twiddleTable = twiddles;
      // These orders take their twiddles from the constant sine table, which is why they need no
      // init buffer.
      FftBuildRadix4Twiddles(order, FftSineTable1024, 10, twiddles);
    } else {
      if (initBuffer == nullptr) return FftErrNullPointer;
      auto* sine = AlignUp32(static_cast<float*>(initBuffer));
      void* scratch = FftBuildSineTable(order, sine);
      // For order 11 the table takes 2080 bytes, so it ends 2216 bytes from the header and the
      // storage starts at 2240.
      void* storage = AlignUp32(reinterpret_cast<char*>(spec->bitReverseTable) + BitReverseBytes(n));
      FftLargeOrderSetup(spec, order, sine, order, storage, scratch);
    }
  }
  spec->identifier = SpecKindFft1D;
  *slot = spec;
  return FftOk;
}

FftStatus FftInitSpec1DBaseline(FftSpec1D** slot, std::int32_t order, FftNorm flag, std::int32_t hint) {
  if (slot == nullptr) return FftErrNullPointer;
  std::int32_t specSize = 0;
  std::int32_t initSize = 0;
  std::int32_t workSize = 0;
  const FftStatus sized = FftGetSize1DBaseline(order, flag, hint, &specSize, &initSize, &workSize);
  if (sized != FftOk) return sized;

  void* block = FftMallocBaseline(specSize);
  if (block == nullptr) return FftErrMemory;
  void* init = nullptr;
  if (initSize > 0) {
    init = FftMallocBaseline(initSize);
    if (init == nullptr) {
      FftFreeBaseline(block);
      return FftErrMemory;
    }
  }
  FftSpec1D* spec = nullptr;
  const FftStatus set = FftSetupSpec1DBaseline(&spec, order, flag, hint, block, init);
  // The init buffer serves set-up alone and is freed whether or not that succeeded; for orders up
  // to 10 it is null, which the release ignores.
  FftFreeBaseline(init);
  if (set != FftOk) {
    FftFreeBaseline(block);
    return set;
  }
  // Set after set-up, which writes 0 here. The allocated block is already 32-byte aligned, so spec
  // equals block and can later be passed to the free routine itself.
  spec->ownsBlock = 1;
  *slot = spec;
  return FftOk;
}

FftStatus FftFreeSpec1DBaseline(FftSpec1D* spec) {
  if (spec == nullptr) return FftErrNullPointer;
  if (spec->identifier != SpecKindFft1D && spec->identifier != SpecKindFft1DSpare) return FftErrSpecKind;
  if (spec->level != LevelBaseline) return FftErrSpecKind;
  // Cleared before the free, so that a spec living in caller memory is also refused by later
  // calls.
  spec->identifier = 0;
  if (spec->ownsBlock == 1) FftFreeBaseline(spec);
  return FftOk;
}

FftStatus FftGetWorkSize1DBaseline(const FftSpec1D* spec, std::int32_t* workSize) {
  if (spec == nullptr || workSize == nullptr) return FftErrNullPointer;
  if (spec->identifier != SpecKindFft1D || spec->level != LevelBaseline) return FftErrSpecKind;
  *workSize = spec->workSize > 0 ? spec->workSize + 32 : 0;
  return FftOk;
}

FftStatus FftForward1DBaseline(const FftComplex* src, FftComplex* dst, const FftSpec1D* spec, void* work) {
  return Transform<false>(src, dst, spec, work);
}

FftStatus FftInverse1DBaseline(const FftComplex* src, FftComplex* dst, const FftSpec1D* spec, void* work) {
  return Transform<true>(src, dst, spec, work);
}

}  // namespace fft
