/*
 * Checks one-, two- and three-dimensional arrays with inclusive index ranges: element order, which
 * changes of bounds keep the buffer, caller memory, conversions, statistics and the binary file
 * form. Many tests fill arrays with values that encode their own indices and then look at m_ptData
 * directly, so a change in memory layout shows up as a wrong number. The file tests build byte
 * strings from Int32 pieces, store them with WriteBytes and compare the exact error text that
 * ThrownText catches.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "platform/bitmaptypes.h"
#include "platform/testsupport/TestSupport.h"
#include "rendering/volume/Array1D.h"
#include "rendering/volume/Array2D.h"
#include "rendering/volume/Array3D.h"

namespace {

// Fills element (x, y) with 100 * x + y.
template <class T>
void Number(CArray2D<T>& a) {
  for (int y = a.m_iYMin; y <= a.m_iYMax; ++y)
    for (int x = a.m_iXMin; x <= a.m_iXMax; ++x) a(x, y) = static_cast<T>(100 * x + y);
}

// Copies the bytes in the host's own order, so the expected file form below is that of the machine
// running the test.
std::string Int32(std::int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

std::filesystem::path WriteBytes(const std::string& bytes) {
  const auto path = orvtest::MakeTempDir("arr") / "a.bin";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before a reader opens it.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string ThrownText(const std::function<void()>& f) {
  try {
    // Only a std::string is turned into a result; an exception of another type passes through and
    // fails the calling test.
    f();
  } catch (const std::string& text) {
    return text;
  }
  return "(no throw)";
}

}  // namespace

TEST(Array, DefaultArrayHoldsOneZeroAndReadsDefaultOutside) {
  CArray2D<short> a;
  EXPECT_EQ(a.m_llCount, 1);
  EXPECT_EQ(a(0, 0), 0);
  a.m_tDefault = -7;
  EXPECT_EQ(a.GetSafe(5, 5), -7);
  a.SetSafe(5, 5, 3);  // outside: nothing happens
  a.SetSafe(0, 0, 4);
  EXPECT_EQ(a.GetSafe(0, 0), 4);
  CArray3D<float> v;
  EXPECT_EQ(v.m_llCount, 1);
  EXPECT_EQ(v.GetSafe(0, 0, 1), 0.0f);
  CArray1D<double> h;
  EXPECT_EQ(h.XLen(), 1);
}

TEST(Array, ElementOrderOfEachDimension) {
  CArray1D<int> a(-2, 2);
  a(-2) = 5;
  EXPECT_EQ(a.m_ptData[0], 5);

  CArray2D<int> b(-1, 1, 10, 11);  // x extent 3
  Number(b);
  EXPECT_EQ(b.m_ptData[0], b(-1, 10));
  EXPECT_EQ(b.m_ptData[1], b(0, 10));
  // One row on is one x extent on: index (11 - 10) * 3 + 0 = 3.
  EXPECT_EQ(b.m_ptData[3], b(-1, 11));

  // z fastest, then x, then y: XZ planes along y.
  CArray3D<int> c;
  c.SetBounds(1, 3, -1, 0, 5, 6);
  EXPECT_EQ(c.m_llPlaneSize, 6);
  EXPECT_EQ(c.ZLen(), 2);
  int n = 0;
  for (int y = -1; y <= 0; ++y)
    for (int x = 1; x <= 3; ++x)
      for (int z = 5; z <= 6; ++z) c(x, y, z) = n++;
  for (int i = 0; i < n; ++i) EXPECT_EQ(c.m_ptData[i], i);
  // Second y plane, second x, second z: 6 + 2 + 1 = index 9.
  EXPECT_EQ(c(2, 0, 6), 1 * 6 + 1 * 2 + 1);

  CArray3D<float> k(1, 2, 3);  // kernel -1..1, -2..2, -3..3
  EXPECT_EQ(k.m_iXMin, -1);
  EXPECT_EQ(k.m_iYMax, 2);
  EXPECT_EQ(k.m_iZMin, -3);
  EXPECT_EQ(k.m_llCount, 3 * 5 * 7);
}

TEST(Array, SetBoundsKeepsABufferOfTheSameCount) {
  CArray2D<int> a(0, 9, 0, 9);
  Number(a);
  const int* buffer = a.m_ptData;
  a.SetBounds(10, 19, 10, 19);
  EXPECT_EQ(a.m_ptData, buffer);
  EXPECT_EQ(a(10, 10), 0);  // formerly (0, 0)
  // Index 2 * 10 + 9 = 29, which was (9, 2) when Number filled the array.
  EXPECT_EQ(a(19, 12), 902);
  a.SetBounds(0, 9, 0, 9);
  a.SetBounds(0, 4, 0, 19);  // same count: old rows re-read as shorter rows
  EXPECT_EQ(a.m_ptData, buffer);
  // Index 5 in rows of five, which was (5, 0) in rows of ten; the last element, index 99, was (9,
  // 9).
  EXPECT_EQ(a(0, 1), 500);
  EXPECT_EQ(a(4, 19), 909);
  a.SetBounds(0, 4, 0, 4);  // another count: new zeroed buffer
  EXPECT_EQ(a(0, 1), 0);

  CArray1D<int> b(0, 3);
  b(2) = 9;
  b.SetBounds(-4, -1);
  EXPECT_EQ(b(-2), 9);
}

TEST(Array, CallerMemory) {
  std::vector<short> memory(12, 5);
  CArray2D<short> a;
  a.SetBounds(0, 3, 0, 2, memory.data(), 0);  // size 0: the caller vouches
  EXPECT_EQ(a.m_ptBuffer, nullptr);
  EXPECT_EQ(a(3, 2), 5);  // neither copied nor zeroed
  a(0, 0) = 1;
  EXPECT_EQ(memory[0], 1);
  // Twelve shorts take exactly 24 bytes, so the limit itself is accepted and 23 is refused.
  a.SetBounds(0, 3, 0, 2, memory.data(), 24);
  EXPECT_EQ(ThrownText([&] { a.SetBounds(0, 3, 0, 2, memory.data(), 23); }),
            "CArray2D : Given memory size is too small!");
  std::vector<float> f(8);
  // Eight floats take 32 bytes and the two ints below take 8, so each size given is one byte
  // short.
  CArray3D<float> v;
  EXPECT_EQ(ThrownText([&] { v.SetBounds(0, 1, 0, 1, 0, 1, f.data(), 31); }),
            "CArray3D : Given memory size is too small!");
  CArray1D<int> i;
  EXPECT_EQ(ThrownText([&] { i.SetBounds(0, 1, reinterpret_cast<int*>(f.data()), 7); }),
            "CArray1D : Given memory size is too small!");
  // Without memory the array owns a buffer again; the caller's memory is left alone.
  a.SetBounds(0, 3, 0, 2);
  EXPECT_NE(a.m_ptBuffer, nullptr);
  EXPECT_EQ(memory[0], 1);
}

TEST(Array, ImpossibleBoundsAndAllocationFailuresAreReported) {
  EXPECT_THROW((CArray1D<int>(5, 4)), std::length_error);
  EXPECT_THROW((CArray2D<int>(0, -1, 0, 0)), std::length_error);
  // This range has 2^32 elements, a count that does not fit an int, so the extent has to be
  // computed in a wider type.
  EXPECT_THROW((CArray1D<int>(std::numeric_limits<int>::min(), std::numeric_limits<int>::max())), std::length_error);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // their allocators abort instead of throwing
  // A count that cannot be allocated (512 GiB) is reported, not shrunk to one element.
  struct Big {
    char bytes[1 << 20];
  };
  // 2^19 elements of 2^20 bytes make 2^39 bytes: a valid count, hence bad_alloc from the
  // allocation and not length_error.
  EXPECT_THROW((CArray1D<Big>(0, (1 << 19) - 1)), std::bad_alloc);
#endif
  CArray3D<double> v(1, 1, 1);
  v(1, 1, 1) = 2.5;
  // Just over 2^60 doubles need more than 2^63 bytes, so this is refused as a length. The refusal
  // has to come before the old buffer or ranges are touched, as the next two checks show.
  EXPECT_THROW(v.SetBounds(0, 1 << 20, 0, 1 << 20, 0, 1 << 20), std::length_error);
  EXPECT_EQ(v.XLen(), 3);  // unchanged by the failed call
  EXPECT_EQ(v(1, 1, 1), 2.5);
}

TEST(Array, BoundsWithModes) {
  struct Case {
    const char* name;
    int mode, xmin, xmax, ymin, ymax;
    std::vector<int> expected;  // row after row
  };
  // From 0..2 x 0..1 holding 100x + y.
  const Case cases[] = {
      {"zero", 0, 0, 2, 0, 1, {0, 0, 0, 0, 0, 0}},
      {"keep moves nothing outside the overlap", 1, 1, 4, 1, 1, {101, 201, 0, 0}},
      {"keep with the same ranges changes nothing", 1, 0, 2, 0, 1, {0, 100, 200, 1, 101, 201}},
      {"mirror", 2, -3, 5, 0, 0, {200, 100, 0, 0, 100, 200, 200, 100, 0}},
      {"mirror in y", 2, 0, 0, -2, 3, {1, 0, 0, 1, 1, 0}},
      {"unknown mode", 7, 5, 9, 5, 9, {0, 100, 200, 1, 101, 201}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CArray2D<int> a(0, 2, 0, 1);
    Number(a);
    // Mode 2 reflects with the edge repeated: from columns 0..2, x = -1 reads column 0, x = -3 and
    // x = 3 read column 2, and x = 5 reads column 0 again. Mode 1 keeps the overlap of the old and
    // new ranges and zeroes the rest. With mode 7 the elements stay as they were, in number as
    // well.
    a.SetBoundsWithMode(c.xmin, c.xmax, c.ymin, c.ymax, c.mode);
    EXPECT_EQ(std::vector<int>(a.m_ptData, a.m_ptData + a.m_llCount), c.expected);
  }
  // The keep example: columns 2 and 3 stay, columns 4 and 5 are new zeros.
  CArray2D<int> k(0, 3, 0, 3);
  Number(k);
  k.SetBoundsWithMode(2, 5, 0, 3, 1);
  for (int y = 0; y <= 3; ++y) {
    EXPECT_EQ(k(2, y), 200 + y);
    EXPECT_EQ(k(3, y), 300 + y);
    EXPECT_EQ(k(4, y), 0);
    EXPECT_EQ(k(5, y), 0);
  }
  // Attach: the memory as it is.
  std::vector<int> memory = {7, 8, 9, 10};
  k.SetBoundsWithMode(0, 1, 0, 1, 3, memory.data(), 16);
  EXPECT_EQ(k(1, 1), 10);
}

TEST(Array, AssignAndConversion) {
  CArray2D<float> f(-1, 1, 0, 1);
  // 40000 fits 32 bits and becomes 40000 - 65536 = -25536 as a short; 1e10 fits neither.
  const float values[] = {1.9f, -1.9f, 32767.5f, 40000.0f, -0.5f, 1e10f};
  std::copy(std::begin(values), std::end(values), f.m_ptData);
  CArray2D<short> s(0, 2, 0, 1);
  const short* buffer = s.m_ptData;
  s = f;  // same extents: the buffer stays, the ranges move
  EXPECT_EQ(s.m_ptData, buffer);
  EXPECT_EQ(s.m_iXMin, -1);
  // Toward zero, then narrowed to 16 bits; out of the 32-bit range gives INT_MIN, narrowed 0.
  EXPECT_EQ(std::vector<short>(s.m_ptData, s.m_ptData + 6),
            (std::vector<short>{1, -1, 32767, static_cast<short>(40000), 0, 0}));

  CArray2D<float> g;
  g.m_tDefault = 3;
  g.Assign(f);
  EXPECT_EQ(g(1, 1), 1e10f);
  EXPECT_EQ(g.m_tDefault, 3);  // not copied
  g.Assign(g);
  EXPECT_EQ(g(-1, 0), 1.9f);
  CArray2D<float> copy(f);
  f(0, 0) = 0;
  EXPECT_EQ(copy(0, 0), -1.9f);  // a deep copy

  CArray3D<unsigned short> v;
  v.SetBounds(0, 1, 0, 1, 0, 1);
  v(1, 1, 1) = 9;
  CArray3D<short> w;
  w.Assign(v);  // same element size: the bits as stored
  EXPECT_EQ(w(1, 1, 1), 9);
  EXPECT_EQ(w.m_llCount, 8);

  CArray2D<RGBQUAD> rgb(0, 1, 0, 0);
  rgb(1, 0) = RGBQUAD{1, 2, 3, 4};
  CArray2D<RGBQUAD> rgb2(rgb);
  EXPECT_EQ(rgb2(1, 0).rgbRed, 3);
}

TEST(Array, Statistics) {
  CArray2D<short> s(0, 4, 0, 0);
  const short values[] = {0, 1, 9, 10, -1};
  std::copy(std::begin(values), std::end(values), s.m_ptData);
  // Bins are 2 wide: 0 and 1 fall in the first, 9 in the last; 10 is not below hi and -1 is below
  // lo, so neither is counted.
  EXPECT_EQ(s.Histogram(0, 10, 5), (std::vector<long long>{2, 0, 0, 0, 1}));
  EXPECT_EQ(s.Histogram(10, 0, 5), (std::vector<long long>(5, 0)));
  EXPECT_EQ(s.Histogram(0, 10, 0), std::vector<long long>{});
  EXPECT_EQ(s.Mode(0, 10, 5), 0);
  EXPECT_EQ(s.Mode(-1, 11, 3), -1);  // bins -1..3, 3..7, 7..11 hold 3, 0, 2
  EXPECT_EQ(s.Mode(20, 20, 4), 20);  // empty range returns lo
  // Both limits wrap, to 4464 and 4474, where no value lies; the narrowed lo comes back.
  EXPECT_EQ(s.Mode(70000, 70010, 2), static_cast<short>(70000));  // narrowed first
  EXPECT_EQ(s.Mean(), 3);  // 19 / 5 toward zero
  // Deviations are taken from the truncated mean 3, not from 3.8, so the sum is 114 and the result
  // 22.8.
  EXPECT_DOUBLE_EQ(s.Variance(), (9 + 4 + 36 + 49 + 16) / 5.0);

  CArray2D<short> neg(0, 1, 0, 0);
  neg(0, 0) = -3;
  neg(1, 0) = -4;
  EXPECT_EQ(neg.Mean(), -3);  // -3.5 toward zero

  CArray2D<float> f(0, 3, 0, 0);
  const float fv[] = {0.5f, 0.25f, 1.0f, 0.99f};
  std::copy(std::begin(fv), std::end(fv), f.m_ptData);
  EXPECT_EQ(f.Histogram(0.0f, 1.0f, 4), (std::vector<long long>{0, 1, 1, 1}));  // 1.0 is not below hi
  EXPECT_EQ(f.CumulativeHistogram(0.0f, 1.0f, 4), (std::vector<long long>{0, 1, 2, 3}));
  EXPECT_FLOAT_EQ(f.Mean(), 2.74f / 4);

  // Most populated bin of the automatic grey-level adjustment.
  CArray2D<short> g(0, 99, 0, 0);
  for (int i = 0; i < 100; ++i) g(i, 0) = static_cast<short>(i < 60 ? 1000 : 3000);
  // A bin is 7989 / 798, about 10.011, wide. 1000 lies 99.4 bins above 5, so the result is the
  // lower edge of bin 99, about 996.1, cut to 996.
  EXPECT_EQ(g.Mode(5, 7994, 798), static_cast<short>(5 + 99 * 7989.0 / 798));

  CArray2D<unsigned short> u(0, 2, 0, 0);
  // As signed shorts 40000 and 65535 would be negative and the minimum would come out wrong.
  u(0, 0) = 40000;
  u(1, 0) = 3;
  u(2, 0) = 65535;
  unsigned short lo = 0, hi = 0;
  u.FindMinMax16(lo, hi);
  EXPECT_EQ(lo, 3);
  EXPECT_EQ(hi, 65535);
}

TEST(ArrayFile, RoundTrip) {
  const auto path = orvtest::MakeTempDir("arr") / "image.1";
  CArray2D<float> a(-2, 3, 5, 7);
  for (long long i = 0; i < a.m_llCount; ++i) a.m_ptData[i] = static_cast<float>(i) * 0.5f - 3;
  a.SaveBinary(path.wstring());
  // Length word, eight identifier bytes, four bounds and 18 floats: 100 bytes.
  EXPECT_EQ(std::filesystem::file_size(path), 4 + 8 + 16 + 6 * 3 * 4u);
  CArray2D<float> b;
  b.LoadBinary(path.wstring());
  EXPECT_EQ(b.m_iXMin, -2);
  EXPECT_EQ(b.m_iYMax, 7);
  EXPECT_EQ(std::memcmp(a.m_ptData, b.m_ptData, sizeof(float) * 18), 0);

  // The form on file, item by item.
  std::ifstream in(path, std::ios::binary);
  std::string head(28, '\0');
  in.read(head.data(), 28);
  EXPECT_EQ(head, Int32(8) + "CArray2D" + Int32(-2) + Int32(3) + Int32(5) + Int32(7));
}

TEST(ArrayFile, ReadingChecksTheFile) {
  const std::string floats(4 * 4, '\0');
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;  // empty: loads
  };
  // In the overflow case both extents are 2^32 and their product 2^64 is 0 in 64 bits, so a plain
  // product compared with the file size would let it through.
  const Case cases[] = {
      {"identifier ends at its first NUL", Int32(12) + std::string("CArray2D\0\0\0\0", 12) + Int32(0) + Int32(1) +
                                               Int32(0) + Int32(1) + floats, ""},
      {"illegal ID", Int32(8) + "CArray3D" + Int32(0) + Int32(1) + Int32(0) + Int32(1) + floats,
       "CArray2D::LoadBinary : illegal ID CArray3D in Binary file "},
      {"max below min", Int32(8) + "CArray2D" + Int32(1) + Int32(0) + Int32(0) + Int32(1) + floats,
       "CArray2D::LoadBinary : illegal bounds 1..0, 0..1 in Binary file "},
      {"more elements than the file holds", Int32(8) + "CArray2D" + Int32(0) + Int32(1) + Int32(0) + Int32(2) + floats,
       "CArray2D::LoadBinary : bounds 0..1, 0..2 exceed the size of Binary file "},
      {"a count that overflows", Int32(8) + "CArray2D" + Int32(-2147483647 - 1) + Int32(2147483647) +
                                     Int32(-2147483647 - 1) + Int32(2147483647) + floats,
       "CArray2D::LoadBinary : bounds -2147483648..2147483647, -2147483648..2147483647 exceed the size of Binary file "},
      {"empty file", "", "CArray2D::LoadBinary : illegal ID  in Binary file "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = WriteBytes(c.bytes);
    CArray2D<float> a;
    const std::string text = ThrownText([&] { a.LoadBinary(path.wstring()); });
    if (c.error.empty()) {
      EXPECT_EQ(text, "(no throw)");
      EXPECT_EQ(a.m_llCount, 4);
    } else {
      EXPECT_EQ(text, c.error + path.string());
      // The checks come before the array is re-dimensioned, so a refused file leaves the single
      // default element.
      EXPECT_EQ(a.m_llCount, 1);  // untouched
    }
  }
}

TEST(ArrayFile, IndicesOfAVolumeFile) {
  const auto good = WriteBytes(Int32(8) + "CArray3D" + Int32(-1) + Int32(0) + Int32(2) + Int32(4) + Int32(0) +
                               Int32(1) + std::string(2 * 3 * 2 * 4, '\0') + "tail");
  CifstreamBinary_<0> in(good.wstring());
  CArray3D<short> v;
  int b[6] = {};
  // The last argument is the element size in the file, 4 bytes here although v holds shorts: 2 * 3
  // * 2 * 4 = 48 bytes are needed, and the extra tail is accepted.
  v.GetIndicesFromBinaryFile(in, b[0], b[1], b[2], b[3], b[4], b[5], 4);
  EXPECT_EQ(std::vector<int>(b, b + 6), (std::vector<int>{-1, 0, 2, 4, 0, 1}));
  EXPECT_EQ(std::ftell(in.m_pFile), 4 + 8 + 24);  // at the first element
  EXPECT_EQ(v.m_llCount, 1);  // nothing re-dimensioned

  const auto wrongId = WriteBytes(Int32(8) + "CArray2D" + std::string(24, '\0'));
  CifstreamBinary_<0> in2(wrongId.wstring());
  EXPECT_EQ(ThrownText([&] { v.GetIndicesFromBinaryFile(in2, b[0], b[1], b[2], b[3], b[4], b[5]); }),
            "CArray3D::GetIndicesFromBinaryFile : illegal ID CArray2D in Binary file " + wrongId.string());
  // 1000 elements are announced and 100 bytes follow, too few even at one byte each.
  const auto tooShort = WriteBytes(Int32(8) + "CArray3D" + Int32(0) + Int32(9) + Int32(0) + Int32(9) + Int32(0) +
                                   Int32(9) + std::string(100, '\0'));
  CifstreamBinary_<0> in3(tooShort.wstring());
  EXPECT_EQ(ThrownText([&] { v.GetIndicesFromBinaryFile(in3, b[0], b[1], b[2], b[3], b[4], b[5]); }),
            "CArray3D::GetIndicesFromBinaryFile : bounds 0..9, 0..9, 0..9 exceed the size of Binary file " +
                tooShort.string());
}
