#include "fft/Fft2D.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "fft/DftSpec1D.h"
#include "fft/FftMemory.h"
#include "fft/FftSpec1D.h"

namespace fft {
namespace {

constexpr std::int64_t kMaxBytes = std::numeric_limits<std::int32_t>::max();

// What the 2D code needs of each kind of 1D spec.
struct FftKind {
  static constexpr std::int32_t kIdentifier = SpecKindFft2D;
  static std::int32_t Width(const Fft2DSpec* s) { return std::int32_t{1} << s->sizeX; }
  static std::int32_t Height(const Fft2DSpec* s) { return std::int32_t{1} << s->sizeY; }
  static FftStatus Create(void** slot, std::int32_t order, FftNorm flag, std::int32_t hint) {
    FftSpec1D* spec = nullptr;
    const FftStatus status = FftInitSpec1DBaseline(&spec, order, flag, hint);
    if (status == FftOk) *slot = spec;
    return status;
  }
  static FftStatus WorkSize(void* spec, std::int32_t* size) {
    return FftGetWorkSize1DBaseline(static_cast<FftSpec1D*>(spec), size);
  }
  static void Free(void* spec) { FftFreeSpec1DBaseline(static_cast<FftSpec1D*>(spec)); }
  template <bool Inverse>
  static FftStatus Run(const FftComplex* src, FftComplex* dst, const void* spec, void* work) {
    const auto* s = static_cast<const FftSpec1D*>(spec);
    return Inverse ? FftInverse1DBaseline(src, dst, s, work) : FftForward1DBaseline(src, dst, s, work);
  }
};

struct DftKind {
  static constexpr std::int32_t kIdentifier = SpecKindDft2D;
  static std::int32_t Width(const Fft2DSpec* s) { return s->sizeX; }
  static std::int32_t Height(const Fft2DSpec* s) { return s->sizeY; }
  static FftStatus Create(void** slot, std::int32_t length, FftNorm flag, std::int32_t hint) {
    DftSpec1D* spec = nullptr;
    const FftStatus status = DftInitSpec1DBaseline(&spec, length, flag, hint);
    if (status == FftOk) *slot = spec;
    return status;
  }
  static FftStatus WorkSize(void* spec, std::int32_t* size) {
    return DftGetWorkSize1DBaseline(static_cast<DftSpec1D*>(spec), size);
  }
  static void Free(void* spec) { DftFreeSpec1DBaseline(static_cast<DftSpec1D*>(spec)); }
  template <bool Inverse>
  static FftStatus Run(const FftComplex* src, FftComplex* dst, const void* spec, void* work) {
    const auto* s = static_cast<const DftSpec1D*>(spec);
    return Inverse ? DftInverse1DBaseline(src, dst, s, work) : DftForward1DBaseline(src, dst, s, work);
  }
};

// Releases the 1D specs and the record.
template <class Kind>
void Release(Fft2DSpec* spec) {
  spec->identifier = 0;
  for (void* spare : spec->spareSpecs)
    if (spare != nullptr) Kind::Free(spare);
  if (spec->specX != nullptr) Kind::Free(spec->specX);
  if (spec->specY != nullptr) Kind::Free(spec->specY);
  FftFreeBaseline(spec);
}

template <class Kind>
FftStatus Fail(Fft2DSpec* spec, FftStatus status) {
  Release<Kind>(spec);
  return status;
}

// Allocates the record and its 1D specs for the given row and column parameters (order or length).
template <class Kind>
FftStatus Create(Fft2DSpec** slot, std::int32_t sizeX, std::int32_t sizeY, std::int32_t height, FftNorm flag,
                 std::int32_t hint) {
  auto* spec = static_cast<Fft2DSpec*>(FftMallocBaseline(static_cast<std::int32_t>(sizeof(Fft2DSpec))));
  if (spec == nullptr) return FftErrMemory;
  FftZeroBaseline(spec, static_cast<std::int32_t>(sizeof(Fft2DSpec)));
  spec->identifier = Kind::kIdentifier;
  spec->sizeX = sizeX;
  spec->sizeY = sizeY;
  spec->hint = hint;

  FftStatus status = Kind::Create(&spec->specX, sizeX, flag, hint);
  if (status != FftOk) return Fail<Kind>(spec, status);
  std::int32_t workX = 0;
  status = Kind::WorkSize(spec->specX, &workX);
  if (status != FftOk) return Fail<Kind>(spec, status);
  std::int32_t workY = workX;
  if (sizeX != sizeY) {
    status = Kind::Create(&spec->specY, sizeY, flag, hint);
    if (status != FftOk) return Fail<Kind>(spec, status);
    status = Kind::WorkSize(spec->specY, &workY);
    if (status != FftOk) return Fail<Kind>(spec, status);
  }
  const std::int64_t work = std::max<std::int64_t>(workX, std::int64_t{workY} + 64 * std::int64_t{height});
  if (work > kMaxBytes) return Fail<Kind>(spec, FftErrSize);
  spec->workSize = static_cast<std::int32_t>(work);
  *slot = spec;
  return FftOk;
}

template <class Kind>
FftStatus Free(Fft2DSpec* spec) {
  if (spec == nullptr) return FftErrNullPointer;
  if (spec->identifier != Kind::kIdentifier) return FftErrSpecKind;
  Release<Kind>(spec);
  return FftOk;
}

inline FftComplex* Row(const FftComplex* base, std::int32_t step, std::int64_t row) {
  return reinterpret_cast<FftComplex*>(const_cast<char*>(reinterpret_cast<const char*>(base)) +
                                       static_cast<std::ptrdiff_t>(row) * step);
}

// Transforms columns [first, first + count) of dst in place through arrays of height samples at the
// start of the buffer; the 1D scratch follows them.
template <class Kind, bool Inverse>
FftStatus Columns(FftComplex* dst, std::int32_t dstStep, std::int32_t first, std::int32_t count,
                  std::int32_t height, const void* columnSpec, char* buffer) {
  auto* columns = reinterpret_cast<FftComplex*>(buffer);
  for (std::int64_t i = 0; i < height; ++i) {
    const FftComplex* p = Row(dst, dstStep, i) + first;
    for (std::int32_t j = 0; j < count; ++j) columns[j * std::int64_t{height} + i] = p[j];
  }
  char* scratch = buffer + 8 * std::int64_t{count} * height;
  for (std::int32_t j = 0; j < count; ++j) {
    FftComplex* column = columns + j * std::int64_t{height};
    const FftStatus status = Kind::template Run<Inverse>(column, column, columnSpec, scratch);
    if (status != FftOk) return status;
  }
  for (std::int64_t i = 0; i < height; ++i) {
    FftComplex* p = Row(dst, dstStep, i) + first;
    for (std::int32_t j = 0; j < count; ++j) p[j] = columns[j * std::int64_t{height} + i];
  }
  return FftOk;
}

template <class Kind, bool Inverse>
FftStatus Run(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
              const Fft2DSpec* spec, char* buffer) {
  const std::int32_t width = Kind::Width(spec);
  const std::int32_t height = Kind::Height(spec);
  const void* rowSpec = spec->specX;
  const void* columnSpec = spec->specY != nullptr ? spec->specY : spec->specX;

  if (height == 1) return Kind::template Run<Inverse>(src, dst, rowSpec, buffer);
  if (width == 1) {
    if (srcStep == 8 && dstStep == 8) return Kind::template Run<Inverse>(src, dst, columnSpec, buffer);
    auto* column = reinterpret_cast<FftComplex*>(buffer);
    for (std::int64_t i = 0; i < height; ++i) column[i] = *Row(src, srcStep, i);
    const FftStatus status =
        Kind::template Run<Inverse>(column, column, columnSpec, buffer + 8 * std::int64_t{height});
    if (status != FftOk) return status;
    for (std::int64_t i = 0; i < height; ++i) *Row(dst, dstStep, i) = column[i];
    return FftOk;
  }

  for (std::int64_t i = 0; i < height; ++i) {
    const FftStatus status = Kind::template Run<Inverse>(Row(src, srcStep, i), Row(dst, dstStep, i), rowSpec, buffer);
    if (status != FftOk) return status;
  }
  std::int32_t c = 0;
  for (; c < width - 3; c += 4) {
    const FftStatus status = Columns<Kind, Inverse>(dst, dstStep, c, 4, height, columnSpec, buffer);
    if (status != FftOk) return status;
  }
  if constexpr (Kind::kIdentifier == SpecKindFft2D) {
    if (width == 2) return Columns<Kind, Inverse>(dst, dstStep, 0, 2, height, columnSpec, buffer);
  } else {
    for (; c < width; ++c) {
      const FftStatus status = Columns<Kind, Inverse>(dst, dstStep, c, 1, height, columnSpec, buffer);
      if (status != FftOk) return status;
    }
  }
  return FftOk;
}

template <class Kind, bool Inverse>
FftStatus Transform(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                    const Fft2DSpec* spec, void* work) {
  if (spec == nullptr) return FftErrNullPointer;
  if (spec->identifier != Kind::kIdentifier) return FftErrSpecKind;
  if (src == nullptr || dst == nullptr) return FftErrNullPointer;
  if (srcStep <= 0 || dstStep <= 0) return FftErrStep;
  char* buffer;
  void* allocated = nullptr;
  if (work != nullptr) {
    buffer = AlignUp16(static_cast<char*>(work));
  } else {
    allocated = FftMallocBaseline(spec->workSize);
    if (allocated == nullptr) return FftErrMemory;
    buffer = static_cast<char*>(allocated);
  }
  const FftStatus status = Run<Kind, Inverse>(src, srcStep, dst, dstStep, spec, buffer);
  FftFreeBaseline(allocated);
  return status;
}

}  // namespace

FftStatus Fft2DInitSpecBaseline(Fft2DSpec** slot, std::int32_t orderX, std::int32_t orderY, FftNorm flag,
                                std::int32_t hint) {
  if (slot == nullptr) return FftErrNullPointer;
  if (orderX < 0 || orderX > 30 || orderY < 0 || orderY > 30) return FftErrOrder;
  // The sizes answer what the 1D creations would (order, flag) before anything is allocated, and
  // give the work size, which must fit 32 bits.
  std::int32_t specBytes = 0;
  std::int32_t initBytes = 0;
  std::int32_t workX = 0;
  FftStatus status = FftGetSize1DBaseline(orderX, flag, hint, &specBytes, &initBytes, &workX);
  if (status != FftOk) return status;
  std::int32_t workY = workX;
  status = FftGetSize1DBaseline(orderY, flag, hint, &specBytes, &initBytes, &workY);
  if (status != FftOk) return status;
  if (std::max<std::int64_t>(workX, std::int64_t{workY} + (std::int64_t{64} << orderY)) > kMaxBytes)
    return FftErrSize;
  return Create<FftKind>(slot, orderX, orderY, std::int32_t{1} << orderY, flag, hint);
}

FftStatus Dft2DInitSpecBaseline(Fft2DSpec** slot, FftSize size, FftNorm flag, std::int32_t hint) {
  if (slot == nullptr) return FftErrNullPointer;
  if (size.width <= 0 || size.height <= 0) return FftErrSize;
  // The column arrays alone would overflow the 32-bit work size (a bad flag is the 1D creation's).
  if (IsValidNorm(flag) && 64 * std::int64_t{size.height} > kMaxBytes) return FftErrSize;
  return Create<DftKind>(slot, size.width, size.height, size.height, flag, hint);
}

FftStatus Fft2DFreeSpecBaseline(Fft2DSpec* spec) { return Free<FftKind>(spec); }
FftStatus Dft2DFreeSpecBaseline(Fft2DSpec* spec) { return Free<DftKind>(spec); }

FftStatus Fft2DForwardBaseline(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                               const Fft2DSpec* spec, void* work) {
  return Transform<FftKind, false>(src, srcStep, dst, dstStep, spec, work);
}
FftStatus Fft2DInverseBaseline(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                               const Fft2DSpec* spec, void* work) {
  return Transform<FftKind, true>(src, srcStep, dst, dstStep, spec, work);
}
FftStatus Dft2DForwardBaseline(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                               const Fft2DSpec* spec, void* work) {
  return Transform<DftKind, false>(src, srcStep, dst, dstStep, spec, work);
}
FftStatus Dft2DInverseBaseline(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                               const Fft2DSpec* spec, void* work) {
  return Transform<DftKind, true>(src, srcStep, dst, dstStep, spec, work);
}

}  // namespace fft
