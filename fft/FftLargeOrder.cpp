/*
 * Runs the transforms that are too long for one radix-4 call. Large reorders the input into dst,
 * then the entry in FftSplitOrderTable picks the route: zero leads to Blocked, which joins
 * 1024-point results through Merge, and any other value leads to Split, which does rows before
 * columns and may call itself or Blocked for a row. Both directions share one set of tables,
 * because the Inverse flag conjugates the factors and reverses the quarter turns. Scaling is
 * applied at the innermost transforms, and the later stages add none.
 */
#include "fft/FftLargeOrder.h"

#include "fft/FftKernels.h"
#include "fft/FftTables.h"

namespace fft {
namespace {

// (a + ib)(c + id) = (ac - bd) + i(ad + bc)
inline FftComplex Mul(FftComplex a, FftComplex w) {
  return {a.re * w.re - a.im * w.im, a.re * w.im + a.im * w.re};
}
inline FftComplex MulConj(FftComplex a, FftComplex w) {
  return {a.re * w.re + a.im * w.im, a.im * w.re - a.re * w.im};
}

template <bool Inverse>
inline void Radix4(FftComplex* data, std::int32_t n, const FftRadix4Record* table) {
  if constexpr (Inverse) {
    FftRadix4Inverse(data, n, table);
  } else {
    FftRadix4Forward(data, n, table);
  }
}

// count is in samples while FftScaleFloats counts floats, so 1024 samples become 2048 floats. The
// stages that follow are linear, so scaling a block here scales the final result by the same
// factor.
template <bool Inverse>
inline void ScaleIfAsked(const FftSpec1D* spec, FftComplex* data, std::int64_t count) {
  if ((Inverse ? spec->scaleInverse : spec->scaleForward) != 0)
    FftScaleFloats(spec->scale, reinterpret_cast<float*>(data), static_cast<std::int32_t>(2 * count));
}

template <bool Inverse>
void Merge(FftComplex* data, std::int32_t length, std::int32_t firstBlock, const FftComplex* table) {
  constexpr std::int32_t kChunk = 128;
  std::int32_t blocks = length / firstBlock;
  for (std::int32_t len = firstBlock; blocks >= 2; blocks /= 2, len *= 2) {
    // One table serves each pass by striding. For length 4096 and blocks of 1024, the first pass
    // has 4 blocks and stride 2, reading up to index 511 * 2 = 1022; the second has 2 blocks and
    // stride 1, reading up to 1023.
    const std::int32_t stride = blocks / 2;
    const std::int32_t halfLen = len / 2;
    // Chunks of positions first, so that a chunk's factors serve every pair of sub-blocks.
    for (std::int32_t c = 0; c < halfLen; c += kChunk) {
      for (std::int32_t pair = 0; pair < blocks; pair += 2) {
        FftComplex* first = data + static_cast<std::int64_t>(pair) * len;
        FftComplex* second = first + len;
        // The bound is not clamped to halfLen, so halfLen must be a multiple of 128, which means a
        // firstBlock that is a multiple of 256.
        for (std::int32_t m = c; m < c + kChunk; ++m) {
          const FftComplex w = table[m * stride];
          // e^(-2 pi i m / 2len) for m, and -i times it for m + len/2 (conjugates inverse).
          FftComplex t0;
          FftComplex t1;
          if constexpr (Inverse) {
            t0 = MulConj(second[m], w);
            const FftComplex u = MulConj(second[m + halfLen], w);
            t1 = {-u.im, u.re};
          } else {
            t0 = Mul(second[m], w);
            const FftComplex u = Mul(second[m + halfLen], w);
            t1 = {u.im, -u.re};
          }
          const FftComplex e0 = first[m];
          const FftComplex e1 = first[m + halfLen];
          first[m] = {e0.re + t0.re, e0.im + t0.im};
          second[m] = {e0.re - t0.re, e0.im - t0.im};
          first[m + halfLen] = {e1.re + t1.re, e1.im + t1.im};
          second[m + halfLen] = {e1.re - t1.re, e1.im - t1.im};
        }
      }
    }
  }
}

// 1024-point blocks, each scaled when asked, then the merge passes up to the whole length.
template <bool Inverse>
void Blocked(const FftSpec1D* spec, FftComplex* data, std::int32_t order) {
  const std::int32_t n = std::int32_t{1} << order;
  for (std::int32_t b = 0; b < n; b += 1024) {
    Radix4<Inverse>(data + b, 1024, spec->twiddleTable);
    ScaleIfAsked<Inverse>(spec, data + b, 1024);
  }
  Merge<Inverse>(data, n, 1024, spec->mergeTable);
}

template <bool Inverse>
void Split(const FftSpec1D* spec, FftComplex* data, std::int32_t order, std::int32_t depth, FftComplex* work) {
  const std::int32_t r = FftSplitOrderTable[order];
  const std::int32_t rowOrder = order - r;
  const std::int64_t rows = std::int64_t{1} << r;
  const std::int64_t m = std::int64_t{1} << rowOrder;

  // The rows hold bit-reversed input and are finished first. Each value passes through one
  // innermost transform, so it is scaled once however deep the split goes.
  for (std::int64_t q = 0; q < rows; ++q) {
    FftComplex* row = data + q * m;
    if (rowOrder <= 10) {
      Radix4<Inverse>(row, static_cast<std::int32_t>(m), spec->twiddleTable);
      ScaleIfAsked<Inverse>(spec, row, m);
    } else if (FftSplitOrderTable[rowOrder] != 0) {
      // The nested split can share work, since it returns before the column stage below starts to
      // fill the buffer.
      Split<Inverse>(spec, row, rowOrder, depth + 1, work);
    } else {
      Blocked<Inverse>(spec, row, rowOrder);
    }
  }

  const FftComplex* factors = spec->columnMultipliers[depth];
  const FftRadix4Record* columnTable = spec->columnTables[depth];
  const auto rowCount = static_cast<std::int32_t>(rows);
  for (std::int64_t g = 0; g < m / 4; ++g) {
    FftComplex* top = data + 4 * g;
    // factors runs on through the whole column stage and is never reset: four multipliers per row,
    // row after row, then the next group of four columns. The table must be stored in exactly this
    // order.
    for (std::int64_t j = 0; j < rows; ++j, factors += 4) {
      const FftComplex* v = top + j * m;
      for (int c = 0; c < 4; ++c)
        work[c * rows + j] = Inverse ? MulConj(v[c], factors[c]) : Mul(v[c], factors[c]);
    }
    // Row q already stands at its bit-reversed place, so each gathered column is in the input
    // order that the radix-4 passes expect. With R rows, column c occupies work[c * R] to work[c *
    // R + R - 1].
    for (int c = 0; c < 4; ++c) Radix4<Inverse>(work + c * rows, rowCount, columnTable);
    for (std::int64_t j = 0; j < rows; ++j) {
      FftComplex* v = top + j * m;
      for (int c = 0; c < 4; ++c) v[c] = work[c * rows + j];
    }
  }
}

template <bool Inverse>
void Large(const FftSpec1D* spec, const FftComplex* src, FftComplex* dst, std::int32_t order, FftComplex* work) {
  const std::int32_t n = std::int32_t{1} << order;
  // The copy writes dst while still reading src, so equal pointers need the version that swaps.
  if (src == dst) {
    FftBitReverseInPlace(dst, n, spec->bitReverseTable);
  } else {
    FftBitReverseCopy(src, dst, n, spec->bitReverseTable);
  }
  if (FftSplitOrderTable[order] != 0) {
    Split<Inverse>(spec, dst, order, 0, work);
  } else {
    Blocked<Inverse>(spec, dst, order);
  }
}

}  // namespace

void FftLargeForward(const FftSpec1D* spec, const FftComplex* src, FftComplex* dst, std::int32_t order,
                     FftComplex* work) {
  Large<false>(spec, src, dst, order, work);
}

void FftLargeInverse(const FftSpec1D* spec, const FftComplex* src, FftComplex* dst, std::int32_t order,
                     FftComplex* work) {
  Large<true>(spec, src, dst, order, work);
}

// Does no reordering itself. The order needs a nonzero entry in FftSplitOrderTable, because the
// column stage cannot run on a single row.
void FftSplitForward(const FftSpec1D* spec, FftComplex* data, std::int32_t order, std::int32_t depth,
                     FftComplex* work) {
  Split<false>(spec, data, order, depth, work);
}

void FftSplitInverse(const FftSpec1D* spec, FftComplex* data, std::int32_t order, std::int32_t depth,
                     FftComplex* work) {
  Split<true>(spec, data, order, depth, work);
}

void FftRadix2MergeForward(FftComplex* data, std::int32_t length, std::int32_t firstBlock,
                           const FftComplex* table) {
  Merge<false>(data, length, firstBlock, table);
}

void FftRadix2MergeInverse(FftComplex* data, std::int32_t length, std::int32_t firstBlock,
                           const FftComplex* table) {
  Merge<true>(data, length, firstBlock, table);
}

}  // namespace fft
