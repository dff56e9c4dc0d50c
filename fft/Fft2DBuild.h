// The 2D FFT and DFT of one processor level as templates over the level's routines: its 1D
// specifications and transforms, its allocator and, above the baseline, its 8-column movers.
// Rows go through the row spec; columns are gathered into the work buffer, transformed in place and
// written back: 4 at a time at the baseline level, 8 at a time above it.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "fft/DftSpec1D.h"
#include "fft/Fft2D.h"
#include "fft/FftMemory.h"
#include "fft/FftSpec1D.h"

namespace fft::build2d {

// Work sizes are summed in 64 bits and compared with this before they are narrowed, because the
// record's workSize field and the argument of Malloc are 32-bit.
constexpr std::int64_t kMaxBytes = std::numeric_limits<std::int32_t>::max();

// The baseline level's routines. A level's set derives from it and replaces what it has of its own.
struct BaselineRoutines {
  // The templates below name the set R directly and nothing here is virtual, so a derived set
  // replaces a member by declaring one of the same name. kLevel is stored in each record made with
  // the set and picks the column grouping at compile time.
  static constexpr std::int32_t kLevel = LevelBaseline;
  static void* Malloc(std::int32_t size) { return FftMallocBaseline(size); }
  static void Free(void* block) { FftFreeBaseline(block); }
  static FftStatus FftSizes(std::int32_t order, FftNorm flag, std::int32_t hint, std::int32_t* spec,
                            std::int32_t* init, std::int32_t* work) {
    return FftGetSize1DBaseline(order, flag, hint, spec, init, work);
  }
  static FftStatus FftCreate(FftSpec1D** spec, std::int32_t order, FftNorm flag, std::int32_t hint) {
    return FftInitSpec1DBaseline(spec, order, flag, hint);
  }
  static FftStatus FftWorkSize(const FftSpec1D* spec, std::int32_t* size) { return FftGetWorkSize1DBaseline(spec, size); }
  static FftStatus FftRelease(FftSpec1D* spec) { return FftFreeSpec1DBaseline(spec); }
  static FftStatus FftForward(const FftComplex* src, FftComplex* dst, const FftSpec1D* spec, void* work) {
    return FftForward1DBaseline(src, dst, spec, work);
  }
  static FftStatus FftInverse(const FftComplex* src, FftComplex* dst, const FftSpec1D* spec, void* work) {
    return FftInverse1DBaseline(src, dst, spec, work);
  }
  static FftStatus DftCreate(DftSpec1D** spec, std::int32_t length, FftNorm flag, std::int32_t hint) {
    return DftInitSpec1DBaseline(spec, length, flag, hint);
  }
  static FftStatus DftWorkSize(const DftSpec1D* spec, std::int32_t* size) { return DftGetWorkSize1DBaseline(spec, size); }
  static FftStatus DftRelease(DftSpec1D* spec) { return DftFreeSpec1DBaseline(spec); }
  static FftStatus DftForward(const FftComplex* src, FftComplex* dst, const DftSpec1D* spec, void* work) {
    return DftForward1DBaseline(src, dst, spec, work);
  }
  static FftStatus DftInverse(const FftComplex* src, FftComplex* dst, const DftSpec1D* spec, void* work) {
    return DftInverse1DBaseline(src, dst, spec, work);
  }
};

// What the 2D code needs of each kind of 1D spec.
template <class R>
struct FftKind {
  using Spec = FftSpec1D;
  static constexpr std::int32_t kIdentifier = SpecKindFft2D;
  // sizeX holds an order here, so 10 means a width of 1024. FftInit caps orders at 30, which keeps
  // the shift inside a positive 32-bit value.
  static std::int32_t Width(const Fft2DSpec* s) { return std::int32_t{1} << s->sizeX; }
  static std::int32_t Height(const Fft2DSpec* s) { return std::int32_t{1} << s->sizeY; }
  // Writes the slot on success alone. After a failure it keeps the null of the zeroed record, so
  // Release has nothing to free there.
  static FftStatus Create(void** slot, std::int32_t order, FftNorm flag, std::int32_t hint) {
    Spec* spec = nullptr;
    const FftStatus status = R::FftCreate(&spec, order, flag, hint);
    if (status == FftOk) *slot = spec;
    return status;
  }
  static FftStatus WorkSize(void* spec, std::int32_t* size) { return R::FftWorkSize(static_cast<Spec*>(spec), size); }
  static void Free(void* spec) { R::FftRelease(static_cast<Spec*>(spec)); }
  template <bool Inverse>
  static FftStatus Run(const FftComplex* src, FftComplex* dst, const void* spec, void* work) {
    const auto* s = static_cast<const Spec*>(spec);
    return Inverse ? R::FftInverse(src, dst, s, work) : R::FftForward(src, dst, s, work);
  }
};

// Offers the same member names as FftKind, so the templates below compile for either kind. The
// size fields hold plain lengths here, hence no shift.
template <class R>
struct DftKind {
  using Spec = DftSpec1D;
  static constexpr std::int32_t kIdentifier = SpecKindDft2D;
  static std::int32_t Width(const Fft2DSpec* s) { return s->sizeX; }
  static std::int32_t Height(const Fft2DSpec* s) { return s->sizeY; }
  static FftStatus Create(void** slot, std::int32_t length, FftNorm flag, std::int32_t hint) {
    Spec* spec = nullptr;
    const FftStatus status = R::DftCreate(&spec, length, flag, hint);
    if (status == FftOk) *slot = spec;
    return status;
  }
  static FftStatus WorkSize(void* spec, std::int32_t* size) { return R::DftWorkSize(static_cast<Spec*>(spec), size); }
  static void Free(void* spec) { R::DftRelease(static_cast<Spec*>(spec)); }
  template <bool Inverse>
  static FftStatus Run(const FftComplex* src, FftComplex* dst, const void* spec, void* work) {
    const auto* s = static_cast<const Spec*>(spec);
    return Inverse ? R::DftInverse(src, dst, s, work) : R::DftForward(src, dst, s, work);
  }
};

// Releases the 1D specs and the record.
template <class R, class Kind>
void Release(Fft2DSpec* spec) {
  spec->identifier = 0;
  // This also runs on a half-built record: Create zeroes it before the first 1D creation, so specs
  // not made yet are null and skipped.
  for (void* spare : spec->spareSpecs)
    if (spare != nullptr) Kind::Free(spare);
  if (spec->specX != nullptr) Kind::Free(spec->specX);
  // Null for equal sides, where specX serves both passes, so the shared spec is freed once.
  if (spec->specY != nullptr) Kind::Free(spec->specY);
  R::Free(spec);
}

// Undoes a partly built record and hands the status through; the caller's slot has not been
// written at that point.
template <class R, class Kind>
FftStatus Fail(Fft2DSpec* spec, FftStatus status) {
  Release<R, Kind>(spec);
  return status;
}

// Allocates the record and its 1D specs for the given row and column parameters (order or length).
template <class R, class Kind>
FftStatus Create(Fft2DSpec** slot, std::int32_t sizeX, std::int32_t sizeY, std::int32_t height, FftNorm flag,
                 std::int32_t hint) {
  auto* spec = static_cast<Fft2DSpec*>(R::Malloc(static_cast<std::int32_t>(sizeof(Fft2DSpec))));
  if (spec == nullptr) return FftErrMemory;
  FftZeroBaseline(spec, static_cast<std::int32_t>(sizeof(Fft2DSpec)));
  spec->identifier = Kind::kIdentifier;
  spec->sizeX = sizeX;
  spec->sizeY = sizeY;
  spec->hint = hint;
  spec->level = R::kLevel;

  FftStatus status = Kind::Create(&spec->specX, sizeX, flag, hint);
  if (status != FftOk) return Fail<R, Kind>(spec, status);
  std::int32_t workX = 0;
  status = Kind::WorkSize(spec->specX, &workX);
  if (status != FftOk) return Fail<R, Kind>(spec, status);
  // With equal sides the columns run on specX and need the scratch already measured for the rows.
  std::int32_t workY = workX;
  if (sizeX != sizeY) {
    status = Kind::Create(&spec->specY, sizeY, flag, hint);
    if (status != FftOk) return Fail<R, Kind>(spec, status);
    status = Kind::WorkSize(spec->specY, &workY);
    if (status != FftOk) return Fail<R, Kind>(spec, status);
  }
  // Rows need their scratch alone; columns need theirs behind the gathered arrays. The passes
  // follow one another in the same buffer, so the larger need is enough. 64 is eight columns of
  // 8-byte samples: height 16 with both scratch sizes 100 gives max(100, 100 + 1024) = 1124. The
  // baseline gathers four columns and fills half of the array part.
  const std::int64_t work = std::max<std::int64_t>(workX, std::int64_t{workY} + 64 * std::int64_t{height});
  if (work > kMaxBytes) return Fail<R, Kind>(spec, FftErrSize);
  spec->workSize = static_cast<std::int32_t>(work);
  *slot = spec;
  return FftOk;
}

// A spec made at another level is refused as a spec of the wrong kind.
template <class R, class Kind>
bool IsOwnSpec(const Fft2DSpec* spec) {
  // The identifier tells orders from lengths in the size fields, and the level ties the record to
  // the allocator and 1D routines that made it. The record is read here, so callers test for null
  // first.
  return spec->identifier == Kind::kIdentifier && spec->level == R::kLevel;
}

template <class R, class Kind>
FftStatus Free(Fft2DSpec* spec) {
  if (spec == nullptr) return FftErrNullPointer;
  if (!IsOwnSpec<R, Kind>(spec)) return FftErrSpecKind;
  Release<R, Kind>(spec);
  return FftOk;
}

// The step counts bytes, so the offset is added to a char pointer, and in 64 bits: row 50000 at
// step 80000 lies 4000000000 bytes in, beyond 32 bits. Constness is dropped so that one helper
// serves source and destination; callers only read through source rows.
inline FftComplex* Row(const FftComplex* base, std::int32_t step, std::int64_t row) {
  return reinterpret_cast<FftComplex*>(const_cast<char*>(reinterpret_cast<const char*>(base)) +
                                       static_cast<std::ptrdiff_t>(row) * step);
}

// Transforms the arrays of count columns of height samples at the start of the buffer in place;
// the 1D scratch follows them.
template <class Kind, bool Inverse>
FftStatus TransformColumns(FftComplex* columns, std::int32_t count, std::int32_t height, const void* columnSpec) {
  // Four columns of 16 samples occupy 8 * 4 * 16 = 512 bytes, and the scratch begins right there.
  // One scratch area serves the columns in turn.
  char* scratch = reinterpret_cast<char*>(columns) + 8 * std::int64_t{count} * height;
  for (std::int32_t j = 0; j < count; ++j) {
    FftComplex* column = columns + j * std::int64_t{height};
    const FftStatus status = Kind::template Run<Inverse>(column, column, columnSpec, scratch);
    if (status != FftOk) return status;
  }
  return FftOk;
}

// Columns [first, first + count) of dst through the buffer, sample by sample.
template <class Kind, bool Inverse>
FftStatus Columns(FftComplex* dst, std::int32_t dstStep, std::int32_t first, std::int32_t count,
                  std::int32_t height, const void* columnSpec, char* buffer) {
  auto* columns = reinterpret_cast<FftComplex*>(buffer);
  for (std::int64_t i = 0; i < height; ++i) {
    const FftComplex* p = Row(dst, dstStep, i) + first;
    // Sample i of column j goes to j * height + i, which makes each column contiguous for the 1D
    // transform: with height 4, row 3 of column 2 lands at index 11. The loop after the transform
    // uses the same index to write back.
    for (std::int32_t j = 0; j < count; ++j) columns[j * std::int64_t{height} + i] = p[j];
  }
  const FftStatus status = TransformColumns<Kind, Inverse>(columns, count, height, columnSpec);
  // Leaving before the write-back keeps these columns of dst as the row pass left them.
  if (status != FftOk) return status;
  for (std::int64_t i = 0; i < height; ++i) {
    FftComplex* p = Row(dst, dstStep, i) + first;
    for (std::int32_t j = 0; j < count; ++j) p[j] = columns[j * std::int64_t{height} + i];
  }
  return FftOk;
}

// Groups of eight columns from the first on through the level's movers; each group's results go
// back in the sweep that reads the next group from the same rows.
template <class R, class Kind, bool Inverse>
FftStatus ColumnGroups8(FftComplex* dst, std::int32_t dstStep, std::int32_t groups, std::int32_t height,
                        const void* columnSpec, char* buffer) {
  auto* columns = reinterpret_cast<FftComplex*>(buffer);
  // The first group is gathered before the loop, so groups must be at least 1; ColumnPass calls
  // this for widths of 8 and more.
  R::GatherColumns8(dst, dstStep, columns, height);
  for (std::int32_t g = 0; g < groups; ++g) {
    const FftStatus status = TransformColumns<Kind, Inverse>(columns, 8, height, columnSpec);
    if (status != FftOk) return status;
    FftComplex* group = dst + 8 * std::int64_t{g};
    // The last group has no successor, and gathering one would read past the full groups. With 3
    // groups the sequence is gather 0, scatter 0 and gather 1, scatter 1 and gather 2, scatter 2.
    if (g + 1 < groups) {
      R::ScatterGatherColumns8(group, group + 8, dstStep, columns, height);
    } else {
      R::ScatterColumns8(group, dstStep, columns, height);
    }
  }
  return FftOk;
}

// The column pass: the baseline's groups of 4, or the levels' groups of 8.
template <class R, class Kind, bool Inverse>
FftStatus ColumnPass(FftComplex* dst, std::int32_t dstStep, std::int32_t width, std::int32_t height,
                     const void* columnSpec, char* buffer) {
  constexpr bool kFft = Kind::kIdentifier == SpecKindFft2D;
  std::int32_t c = 0;
  // The baseline set has no 8-column movers. A discarded constexpr branch is not instantiated, so
  // their absence is no compile error.
  if constexpr (R::kLevel == LevelBaseline) {
    // Runs while four whole columns remain: width 10 takes c = 0 and 4 and leaves columns 8 and 9.
    // Widths below 4 skip the loop.
    for (; c < width - 3; c += 4) {
      const FftStatus status = Columns<Kind, Inverse>(dst, dstStep, c, 4, height, columnSpec, buffer);
      if (status != FftOk) return status;
    }
  } else {
    if (width >= 8) {
      const FftStatus status = ColumnGroups8<R, Kind, Inverse>(dst, dstStep, width / 8, height, columnSpec, buffer);
      if (status != FftOk) return status;
      // Width 30 gives 3 groups and c = 24; the loop below takes 24 to 27, and for a DFT the last
      // loop takes 28 and 29 singly.
      c = width / 8 * 8;
    }
    for (; c + 4 <= width; c += 4) {
      const FftStatus status = Columns<Kind, Inverse>(dst, dstStep, c, 4, height, columnSpec, buffer);
      if (status != FftOk) return status;
    }
  }
  if constexpr (kFft) {
    // An FFT width is a power of two, so from 4 up the groups leave no remainder. Width 1 does not
    // get here, because Run handles it earlier for FFT records.
    if (width == 2) return Columns<Kind, Inverse>(dst, dstStep, 0, 2, height, columnSpec, buffer);
  } else {
    for (; c < width; ++c) {
      const FftStatus status = Columns<Kind, Inverse>(dst, dstStep, c, 1, height, columnSpec, buffer);
      if (status != FftOk) return status;
    }
  }
  return FftOk;
}

template <class R, class Kind, bool Inverse>
FftStatus Run(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
              const Fft2DSpec* spec, char* buffer) {
  const std::int32_t width = Kind::Width(spec);
  const std::int32_t height = Kind::Height(spec);
  const void* rowSpec = spec->specX;
  const void* columnSpec = spec->specY != nullptr ? spec->specY : spec->specX;
  // The DFT of the levels above the baseline has no single-row or single-column shortcut.
  constexpr bool kShortcuts = R::kLevel == LevelBaseline || Kind::kIdentifier == SpecKindFft2D;

  if constexpr (kShortcuts) {
    if (height == 1) return Kind::template Run<Inverse>(src, dst, rowSpec, buffer);
    if (width == 1) {
      // Steps of 8 bytes mean that the samples already lie next to each other, so the 1D transform
      // can work on the caller's arrays directly.
      if (srcStep == 8 && dstStep == 8) return Kind::template Run<Inverse>(src, dst, columnSpec, buffer);
      auto* column = reinterpret_cast<FftComplex*>(buffer);
      for (std::int64_t i = 0; i < height; ++i) column[i] = *Row(src, srcStep, i);
      // The scratch starts behind the one gathered column; this fits, since workSize counts eight
      // columns ahead of the column scratch.
      const FftStatus status =
          Kind::template Run<Inverse>(column, column, columnSpec, buffer + 8 * std::int64_t{height});
      if (status != FftOk) return status;
      for (std::int64_t i = 0; i < height; ++i) *Row(dst, dstStep, i) = column[i];
      return FftOk;
    }
  }

  for (std::int64_t i = 0; i < height; ++i) {
    // Rows go from src to dst, and the column pass then works on dst alone. The whole buffer is
    // row scratch here, so nothing in it may be expected to survive until the columns. A failing
    // row ends the call with the earlier rows already written.
    const FftStatus status = Kind::template Run<Inverse>(Row(src, srcStep, i), Row(dst, dstStep, i), rowSpec, buffer);
    if (status != FftOk) return status;
  }
  if (height == 1) return FftOk;  // a column of one sample is its own transform
  return ColumnPass<R, Kind, Inverse>(dst, dstStep, width, height, columnSpec, buffer);
}

template <class R, class Kind, bool Inverse>
FftStatus Transform(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                    const Fft2DSpec* spec, void* work) {
  if (spec == nullptr) return FftErrNullPointer;
  // The null test has to come first because this reads the record; only a record of this kind and
  // level gives usable sizes and specs.
  if (!IsOwnSpec<R, Kind>(spec)) return FftErrSpecKind;
  if (src == nullptr || dst == nullptr) return FftErrNullPointer;
  if (srcStep <= 0 || dstStep <= 0) return FftErrStep;
  char* buffer;
  void* allocated = nullptr;
  if (work != nullptr) {
    // A caller's buffer needs workSize bytes counted from the aligned address, so an unaligned one
    // must be up to 15 bytes longer. An address ending in hexadecimal 4 moves up by 12.
    buffer = AlignUp16(static_cast<char*>(work));
  } else {
    allocated = R::Malloc(spec->workSize);
    if (allocated == nullptr) return FftErrMemory;
    buffer = static_cast<char*>(allocated);
  }
  const FftStatus status = Run<R, Kind, Inverse>(src, srcStep, dst, dstStep, spec, buffer);
  // Reached on success and on failure of Run alike. allocated stays null when the caller brought
  // the buffer, so that buffer is not released here.
  R::Free(allocated);
  return status;
}

// The eight entries of one level.
template <class R>
struct Entries {
  static FftStatus FftInit(Fft2DSpec** slot, std::int32_t orderX, std::int32_t orderY, FftNorm flag,
                           std::int32_t hint) {
    if (slot == nullptr) return FftErrNullPointer;
    // Order 30 is the largest whose side length still fits a signed 32-bit integer.
    if (orderX < 0 || orderX > 30 || orderY < 0 || orderY > 30) return FftErrOrder;
    // The sizes answer what the 1D creations would (order, flag) before anything is allocated, and
    // give the work size, which must fit 32 bits.
    std::int32_t specBytes = 0;
    std::int32_t initBytes = 0;
    std::int32_t workX = 0;
    FftStatus status = R::FftSizes(orderX, flag, hint, &specBytes, &initBytes, &workX);
    if (status != FftOk) return status;
    std::int32_t workY = workX;
    status = R::FftSizes(orderY, flag, hint, &specBytes, &initBytes, &workY);
    if (status != FftOk) return status;
    // This is the sum Create forms, with 64 << orderY for 64 * height. A column order of 25 alone
    // gives 2147483648, one more than the limit, while 24 gives 1073741824 and leaves room for the
    // scratch.
    if (std::max<std::int64_t>(workX, std::int64_t{workY} + (std::int64_t{64} << orderY)) > kMaxBytes)
      return FftErrSize;
    return Create<R, FftKind<R>>(slot, orderX, orderY, std::int32_t{1} << orderY, flag, hint);
  }
  static FftStatus DftInit(Fft2DSpec** slot, FftSize size, FftNorm flag, std::int32_t hint) {
    if (slot == nullptr) return FftErrNullPointer;
    if (size.width <= 0 || size.height <= 0) return FftErrSize;
    // The column arrays alone would overflow the 32-bit work size (a bad flag is the 1D creation's).
    if (IsValidNorm(flag) && 64 * std::int64_t{size.height} > kMaxBytes) return FftErrSize;
    // The height is passed twice because Create takes the column parameter and the real height
    // apart; they differ for the FFT, where the former is an order.
    return Create<R, DftKind<R>>(slot, size.width, size.height, size.height, flag, hint);
  }
  static FftStatus FftRelease(Fft2DSpec* spec) { return Free<R, FftKind<R>>(spec); }
  static FftStatus DftRelease(Fft2DSpec* spec) { return Free<R, DftKind<R>>(spec); }
  // The transform entries differ in the kind and in the last template argument, false for forward
  // and true for inverse. As static members they have ordinary function addresses, which a table
  // of function pointers can hold.
  static FftStatus FftForward(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                              const Fft2DSpec* spec, void* work) {
    return Transform<R, FftKind<R>, false>(src, srcStep, dst, dstStep, spec, work);
  }
  static FftStatus FftInverse(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                              const Fft2DSpec* spec, void* work) {
    return Transform<R, FftKind<R>, true>(src, srcStep, dst, dstStep, spec, work);
  }
  static FftStatus DftForward(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                              const Fft2DSpec* spec, void* work) {
    return Transform<R, DftKind<R>, false>(src, srcStep, dst, dstStep, spec, work);
  }
  static FftStatus DftInverse(const FftComplex* src, std::int32_t srcStep, FftComplex* dst, std::int32_t dstStep,
                              const Fft2DSpec* spec, void* work) {
    return Transform<R, DftKind<R>, true>(src, srcStep, dst, dstStep, spec, work);
  }
};

}  // namespace fft::build2d
