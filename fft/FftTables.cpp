// Sine tables, bit-reversal tables, radix-4 twiddle tables and the large-order plan set-up.
#include "fft/FftTables.h"

#include <algorithm>
#include <cmath>

#include "fft/FftMemory.h"

namespace fft {

// Both ends of the quarter wave are stored, so a cosine is a read from the other end: cos(2 pi k /
// 1024) is entry 256 - k. The two reads meet at entry 128, 0.70710677.
const float FftSineTable1024[257] = {
    0.0f, 0.0061358847f, 0.012271538f, 0.01840673f, 0.024541229f, 0.030674804f, 0.036807224f, 0.04293826f,
    0.049067676f, 0.055195246f, 0.061320737f, 0.06744392f, 0.07356457f, 0.07968244f, 0.08579731f, 0.091908954f,
    0.09801714f, 0.10412163f, 0.110222206f, 0.11631863f, 0.12241068f, 0.1284981f, 0.1345807f, 0.14065824f,
    0.14673047f, 0.15279719f, 0.15885815f, 0.16491312f, 0.17096189f, 0.17700422f, 0.18303989f, 0.18906866f,
    0.19509032f, 0.20110464f, 0.20711137f, 0.21311031f, 0.21910124f, 0.22508392f, 0.2310581f, 0.2370236f,
    0.24298018f, 0.24892761f, 0.25486565f, 0.2607941f, 0.26671275f, 0.27262136f, 0.2785197f, 0.28440753f,
    0.29028466f, 0.2961509f, 0.30200595f, 0.30784965f, 0.31368175f, 0.31950203f, 0.3253103f, 0.3311063f,
    0.33688986f, 0.34266073f, 0.34841868f, 0.35416353f, 0.35989505f, 0.36561298f, 0.3713172f, 0.37700742f,
    0.38268343f, 0.38834503f, 0.39399204f, 0.3996242f, 0.4052413f, 0.41084316f, 0.41642955f, 0.42200026f,
    0.42755508f, 0.43309382f, 0.43861625f, 0.44412214f, 0.44961134f, 0.45508358f, 0.46053872f, 0.4659765f,
    0.47139674f, 0.47679922f, 0.48218378f, 0.48755017f, 0.4928982f, 0.49822766f, 0.50353837f, 0.50883013f,
    0.51410276f, 0.519356f, 0.52458966f, 0.52980363f, 0.53499764f, 0.54017144f, 0.545325f, 0.55045795f,
    0.55557024f, 0.56066155f, 0.5657318f, 0.57078075f, 0.57580817f, 0.58081394f, 0.58579785f, 0.5907597f,
    0.5956993f, 0.60061646f, 0.60551107f, 0.6103828f, 0.6152316f, 0.6200572f, 0.6248595f, 0.62963825f,
    0.6343933f, 0.63912445f, 0.64383155f, 0.6485144f, 0.65317285f, 0.6578067f, 0.6624158f, 0.66699994f,
    0.671559f, 0.6760927f, 0.680601f, 0.6850837f, 0.68954057f, 0.69397146f, 0.69837624f, 0.70275474f,
    0.70710677f, 0.7114322f, 0.71573085f, 0.72000253f, 0.7242471f, 0.72846437f, 0.7326543f, 0.7368166f,
    0.7409511f, 0.74505776f, 0.7491364f, 0.7531868f, 0.7572088f, 0.7612024f, 0.76516724f, 0.76910335f,
    0.77301043f, 0.7768885f, 0.7807372f, 0.78455657f, 0.7883464f, 0.79210657f, 0.7958369f, 0.79953724f,
    0.8032075f, 0.8068476f, 0.81045717f, 0.8140363f, 0.8175848f, 0.8211025f, 0.8245893f, 0.82804507f,
    0.8314696f, 0.8348629f, 0.8382247f, 0.841555f, 0.8448536f, 0.84812033f, 0.8513552f, 0.854558f,
    0.8577286f, 0.86086696f, 0.86397284f, 0.86704624f, 0.87008697f, 0.873095f, 0.8760701f, 0.8790122f,
    0.8819213f, 0.8847971f, 0.88763964f, 0.89044875f, 0.8932243f, 0.89596623f, 0.8986745f, 0.9013488f,
    0.9039893f, 0.9065957f, 0.909168f, 0.91170603f, 0.9142098f, 0.9166791f, 0.9191139f, 0.92151403f,
    0.9238795f, 0.9262102f, 0.9285061f, 0.93076694f, 0.9329928f, 0.9351835f, 0.937339f, 0.9394592f,
    0.94154406f, 0.94359344f, 0.9456073f, 0.9475856f, 0.94952816f, 0.951435f, 0.953306f, 0.9551412f,
    0.95694035f, 0.95870346f, 0.9604305f, 0.9621214f, 0.96377605f, 0.96539444f, 0.96697646f, 0.9685221f,
    0.97003126f, 0.9715039f, 0.97293997f, 0.97433937f, 0.9757021f, 0.97702813f, 0.9783174f, 0.9795698f,
    0.98078525f, 0.9819639f, 0.9831055f, 0.9842101f, 0.98527765f, 0.9863081f, 0.9873014f, 0.9882576f,
    0.9891765f, 0.9900582f, 0.99090266f, 0.99170977f, 0.99247956f, 0.9932119f, 0.993907f, 0.9945646f,
    0.9951847f, 0.9957674f, 0.9963126f, 0.9968203f, 0.99729043f, 0.99772304f, 0.9981181f, 0.99847555f,
    0.99879545f, 0.99907774f, 0.99932235f, 0.9995294f, 0.9996988f, 0.9998306f, 0.9999247f, 0.99998116f,
    1.0f,
};

// A split leaves rows of the order minus its entry: 13 gives 5 + 8, 20 gives 10 + 10. A row order
// above 10 is looked up again, so 22 becomes 10 and a blocked 12, and 25 becomes 10, then 7 + 8.
// Sizing and set-up both follow these entries, so a change here moves the two together.
const std::int32_t FftSplitOrderTable[31] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // orders 0..10: no plan
    0, 0,                             // 11, 12: blocked
    5, 6, 7, 8, 8, 8, 10, 10, 10, 10, // 13..22
    8, 8, 10, 10, 10,                 // 23..27: rows split again
    10, 10, 10,                       // 28..30: refused by the sizing
};

namespace {

// Rounds down to a multiple of 32; callers add 31 to the byte count first, which turns it into
// rounding up.
constexpr std::int64_t Floor32(std::int64_t x) { return x & ~std::int64_t{31}; }

// e^(-2 pi i k / N) for 0 <= k < N, read from a quarter-wave sine table at stride d, folded by
// quadrant with no new rounding.
inline FftComplex RootFromSine(const float* s, std::int64_t k, std::int64_t n, std::int64_t d) {
  // The indices below run from 0 to q, so after the stride d they end at the sine table's last
  // entry, 2^(sineOrder - 2). For n = 16 and k = 6 the second case gives -s[2d] for both parts,
  // the root at -135 degrees.
  const std::int64_t q = n / 4;
  if (k <= q) return {s[d * (q - k)], -s[d * k]};
  if (k <= 2 * q) return {-s[d * (k - q)], -s[d * (2 * q - k)]};
  if (k <= 3 * q) return {-s[d * (3 * q - k)], s[d * (k - 2 * q)]};
  return {s[d * (k - 3 * q)], s[d * (n - k)]};
}

// The order-10 radix-4 table and the above-1024 factors of a blocked order (11 or 12).
void* SetupBlocked(FftSpec1D* spec, std::int32_t order, const float* sine, std::int32_t sineOrder,
                   void* storage) {
  auto* table = static_cast<FftRadix4Record*>(storage);
  spec->twiddleTable = table;
  auto* merge = static_cast<FftComplex*>(FftBuildRadix4Twiddles(10, sine, sineOrder, table));
  spec->mergeTable = merge;
  const std::int64_t n = std::int64_t{1} << order;
  const std::int64_t d = std::int64_t{1} << (sineOrder - order);
  // k stays below n / 4, so the first case of RootFromSine is enough and is written out here.
  // Order 12 gets 1024 factors.
  for (std::int64_t k = 0; k < n / 4; ++k) merge[k] = FftComplex{sine[d * (n / 4 - k)], -sine[d * k]};
  spec->workSize = 0;
  return AlignUp32(merge + n / 4);
}

}  // namespace

void* FftBuildSineTable(std::int32_t order, float* table) {
  const std::int64_t n = std::int64_t{1} << order;
  const std::int64_t quarter = n / 4;
  if (order >= 11) {
    const double step = 6.283185307179586 / static_cast<double>(n);
    // Sines serve up to an eighth of the circle and cosines of the complement beyond it, so no
    // argument exceeds pi / 4 and the last entry is cos(0), exactly 1.
    for (std::int64_t k = 0; k <= n / 8; ++k) table[k] = static_cast<float>(std::sin(static_cast<double>(k) * step));
    for (std::int64_t k = n / 8 + 1; k <= quarter; ++k)
      table[k] = static_cast<float>(std::cos(static_cast<double>(quarter - k) * step));
  } else {
    // Lower orders pick entries out of the 1024-point table instead of computing them: order 8
    // takes every fourth one.
    const std::int64_t stride = std::int64_t{1} << (10 - order);
    for (std::int64_t k = 0; k < quarter; ++k) table[k] = FftSineTable1024[k * stride];
    table[quarter] = 1.0f;
  }
  return AlignUp32(table + quarter + 1);
}

// Pairs fill the table from the front and fixed points from the back. Order 5 has m = 8 and gives
// 4, 16, 12, 24, 0, 28, 20, 8, 0. Index 0 is a fixed point too but is left out, since a 0 ends
// each list.
void* FftBuildBitReverseTable(std::int32_t order, std::int32_t* table) {
  if (order < 2) return table;
  const std::int32_t m = std::int32_t{1} << (order - 2);
  std::int32_t front = 0;
  std::int32_t back = m - 1;
  std::int32_t d = 0;  // rev(k), advanced by a reversed-carry increment
  for (std::int32_t k = 1; k < m; ++k) {
    // The loop must stop at k = m - 1: advancing the all-ones value would bring the step in
    // AdvanceReversed down to 0, and its loop would not end.
    d = AdvanceReversed(d, m);
    if (k < d) {
      table[front++] = 4 * k;
      table[front++] = 4 * d;
    } else if (k == d) {
      table[back--] = 4 * k;
    }
  }
  // Pairs and fixed points together take m - 1 entries, so exactly one of the first m slots is
  // still free, and front points at it.
  table[front] = 0;
  table[m] = 0;
  return AlignUp32(table + m + 1);
}

void* FftBuildRadix4Twiddles(std::int32_t order, const float* sineTable, std::int32_t sineOrder,
                             FftRadix4Record* table) {
  const std::int64_t n = std::int64_t{1} << order;
  const std::int64_t d = std::int64_t{1} << (sineOrder - order);
  // The end l = n / 4 is included, which makes n / 4 + 1 records. There the three factors are -i,
  // -1 and i, and 3 l reaches 3 n / 4, still inside the range RootFromSine folds.
  for (std::int64_t l = 0; l <= n / 4; ++l) {
    table[l].w1 = RootFromSine(sineTable, l, n, d);
    table[l].w2 = RootFromSine(sineTable, 2 * l, n, d);
    table[l].w3 = RootFromSine(sineTable, 3 * l, n, d);
  }
  return AlignUp32(table + n / 4 + 1);
}

void FftLargeOrderSizes(std::int32_t order, std::int64_t* specBytes, std::int64_t* initBytes,
                        std::int64_t* workBytes) {
  if (FftSplitOrderTable[order] == 0) {
    // The 8224 is Floor32(8 * 1024 + 39), the same reckoning the split sizing uses for a row table
    // of order 10. Order 11 adds 4096 bytes of merge factors, 12320 in all.
    const std::int64_t n = std::int64_t{1} << order;
    *specBytes = Floor32(8 * (n / 4) + 31) + 8224;
    *initBytes = 0;
    *workBytes = 0;
    return;
  }
  FftLargeOrderSizesStep(order, 0, specBytes, initBytes, workBytes);
}

void FftLargeOrderSizesStep(std::int32_t order, std::int32_t depth, std::int64_t* specBytes,
                            std::int64_t* initBytes, std::int64_t* workBytes) {
  // The row part assigns the three outputs first, then this level adds its column table and n
  // multipliers. Order 13 has a = 32 and r = 256: spec 2080 + 65536 + 288 = 67904, init 64 + 1024
  // = 1088, work 1024.
  const std::int32_t s = FftSplitOrderTable[order];
  const std::int32_t rowOrder = order - s;
  const std::int64_t n = std::int64_t{1} << order;
  const std::int64_t a = std::int64_t{1} << s;         // rows (column length)
  const std::int64_t r = std::int64_t{1} << rowOrder;  // row length
  if (rowOrder <= 10) {
    *specBytes = Floor32(8 * r + 39);
    *initBytes = 0;
    *workBytes = 0;
  } else if (FftSplitOrderTable[rowOrder] != 0) {
    // The outputs are overwritten by the deepest level, so this call has to come before this
    // level's own additions.
    FftLargeOrderSizesStep(rowOrder, depth + 1, specBytes, initBytes, workBytes);
  } else {
    *specBytes = Floor32(8 * (r / 4) + 31) + 8224;
    *initBytes = 0;
    *workBytes = 0;
  }
  *specBytes += 8 * n + Floor32(8 * a + 39);
  *initBytes += Floor32(a + 35) + 32 * a;
  *workBytes = std::max(*workBytes, 32 * a);
}

void* FftLargeOrderSetup(FftSpec1D* spec, std::int32_t order, const float* sineTable, std::int32_t sineOrder,
                         void* storage, void* scratch) {
  // This table has its own place in the spec, so the returned end is dropped and the plan's tables
  // start at storage.
  FftBuildBitReverseTable(order, spec->bitReverseTable);
  if (FftSplitOrderTable[order] == 0) return SetupBlocked(spec, order, sineTable, sineOrder, storage);
  return FftLargeOrderSetupStep(spec, order, sineTable, sineOrder, 0, storage, scratch);
}

void* FftLargeOrderSetupStep(FftSpec1D* spec, std::int32_t order, const float* sineTable,
                             std::int32_t sineOrder, std::int32_t depth, void* storage, void* scratch) {
  // Storage fills from the inside out: the tables of the final rows, then a column table and
  // multiplier matrix for each depth, with depth 0 last. The order has to be one with a nonzero
  // split entry.
  const std::int32_t s = FftSplitOrderTable[order];
  const std::int32_t rowOrder = order - s;
  const std::int64_t n = std::int64_t{1} << order;
  const std::int64_t a = std::int64_t{1} << s;
  const std::int64_t r = std::int64_t{1} << rowOrder;

  void* p;
  if (rowOrder <= 10) {
    auto* table = static_cast<FftRadix4Record*>(storage);
    spec->twiddleTable = table;
    p = FftBuildRadix4Twiddles(rowOrder, sineTable, sineOrder, table);
    spec->workSize = 0;
  } else if (FftSplitOrderTable[rowOrder] != 0) {
    // The deeper level finishes with scratch before this one fills it, so both can use the same
    // memory.
    p = FftLargeOrderSetupStep(spec, rowOrder, sineTable, sineOrder, depth + 1, storage, scratch);
  } else {
    p = SetupBlocked(spec, rowOrder, sineTable, sineOrder, storage);
  }

  auto* columnTable = static_cast<FftRadix4Record*>(p);
  spec->columnTables[depth] = columnTable;
  auto* matrix = static_cast<FftComplex*>(FftBuildRadix4Twiddles(s, sineTable, sineOrder, columnTable));
  spec->columnMultipliers[depth] = matrix;

  // Scratch: four columns of a values, then the bit-reversal table of order s.
  auto* columns = static_cast<FftComplex*>(scratch);
  auto* reverse = reinterpret_cast<std::int32_t*>(columns + 4 * a);
  FftBuildBitReverseTable(s, reverse);
  // The stride belongs to the full order, not to the row order, because the multipliers are roots
  // of n.
  const std::int64_t d = std::int64_t{1} << (sineOrder - order);
  FftComplex* out = matrix;
  // Column 4q + j holds the roots row * (4q + j), which stay below n and need no reduction. Each
  // column is permuted by the order-s table, then four are interleaved, so position row lands at
  // matrix[4 * (a * q + row) + j]; with a = 32, q = 1, row = 3, j = 2 that is 142.
  for (std::int64_t q = 0; q < r / 4; ++q) {
    for (std::int64_t j = 0; j < 4; ++j) {
      FftComplex* column = columns + j * a;
      for (std::int64_t row = 0; row < a; ++row) column[row] = RootFromSine(sineTable, row * (4 * q + j), n, d);
      FftBitReverseInPlace(column, static_cast<std::int32_t>(a), reverse);
    }
    for (std::int64_t row = 0; row < a; ++row)
      for (std::int64_t j = 0; j < 4; ++j) *out++ = columns[j * a + row];
  }
  // The innermost branch has reset workSize to 0, so the maximum covers just this plan's depths.
  // Order 23 has 128 rows inside and 256 outside, giving 8192 bytes.
  spec->workSize = std::max<std::int32_t>(spec->workSize, static_cast<std::int32_t>(32 * a));
  // No rounding is needed: the matrix starts on a 32-byte boundary and its 8n bytes are a multiple
  // of 32.
  return out;
}

}  // namespace fft
