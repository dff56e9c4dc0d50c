// The airway loops: box copies and cuts, the rotated resample, region filtering with merged
// per-thread results, marking transfers, cross-section measurement (with its TIFF pages in section
// order) and painting by area.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "rendering/render/AirwayLoops.h"
#include "rendering/render/tests/RenderTestTools.h"

namespace {

using namespace rendertest;
using Labels = CArray3D<unsigned short>;

template <class T>
CArray3D<T> Filled(int x0, int x1, int y0, int y1, int z0, int z1, T value = T{}) {
  CArray3D<T> a;
  a.SetBounds(x0, x1, y0, y1, z0, z1);
  std::fill_n(a.m_ptData, a.m_llCount, value);
  return a;
}

// Runs f once per thread count and checks every run leaves the same elements in the array.
template <class T, class F>
void ExpectSameForEveryThreadCount(const CArray3D<T>& start, F f) {
  std::vector<T> first;
  for (int threads : kThreadCounts) {
    ThreadCount guard(threads);
    CArray3D<T> a(start);
    f(a);
    if (first.empty())
      first = Elements(a);
    else
      EXPECT_EQ(Elements(a), first) << threads << " threads";
  }
}

CAirwayMarking Marking(float theta, CVector3D<double> a, CVector3D<double> b, CVector3D<double> c) {
  CAirwayMarking m(theta, 0.5f);
  m.m_v3ddRight = a, m.m_v3ddFore = b, m.m_v3ddUp = c;
  return m;
}

TEST(AirwaySegmentation, CopyThresholdAndCutTheBox) {
  const CArray3D<short> src = RandomVolume<short>(-2, 7, 0, 9, 1, 10, -500, 500, 31);
  const_cast<CArray3D<short>&>(src).m_tDefault = -77;
  // The box reaches beyond the source: those voxels take its outside value.
  CArray3D<short> dst = Filled<short>(-4, 9, -1, 9, 0, 12, 5);
  const CVoxelBox box{-3, 8, 0, 9, 0, 11};
  AirwayCopyBox(dst, box, src);
  for (int y = dst.m_iYMin; y <= dst.m_iYMax; ++y)
    for (int x = dst.m_iXMin; x <= dst.m_iXMax; ++x)
      for (int z = dst.m_iZMin; z <= dst.m_iZMax; ++z) {
        const bool inBox = x >= -3 && x <= 8 && y >= 0 && z <= 11;
        ASSERT_EQ(dst(x, y, z), inBox ? src.GetSafe(x, y, z) : 5) << x << " " << y << " " << z;
      }

  // Strictly below the threshold is air; voxels outside the box stay as they are.
  CArray3D<short> values = Filled<short>(0, 2, 0, 0, 0, 0);
  values(0, 0, 0) = 99, values(1, 0, 0) = 100, values(2, 0, 0) = 101;
  Labels air = Filled<unsigned short>(0, 3, 0, 0, 0, 0, 7);
  air(0, 0, 0) = air(1, 0, 0) = air(2, 0, 0) = 0;
  AirwayThreshold(air, 100.0f, values, CVoxelBox{0, 2, 0, 0, 0, 0});
  EXPECT_EQ(Elements(air), (std::vector<unsigned short>{1, 0, 0, 7}));

  // Slabs: x + y >= 6 and x + y <= 12 (a tilted normal), 1 <= y <= 4, 3 <= z <= 7.
  CAirwayMarking m = Marking(0.3f, {}, {}, {});
  m.m_vecv3ddvoxBoundingPoints = {{3, 3, 0}, {6, 6, 0}, {0, 1, 0}, {0, 4, 0}, {0, 0, 3}, {0, 0, 7}};
  const CArray3D<short> start = RandomVolume<short>(0, 9, 0, 5, 0, 9, 0, 100, 32);
  ExpectSameForEveryThreadCount(start, [&](CArray3D<short>& a) {
    AirwayCutOutsideSlabs({0, 0, 1}, {0, 1, 0}, {1, 1, 0}, 999, a, m);
    for (int y = a.m_iYMin; y <= a.m_iYMax; ++y)
      for (int x = a.m_iXMin; x <= a.m_iXMax; ++x)
        for (int z = a.m_iZMin; z <= a.m_iZMax; ++z) {
          const bool keep = x + y >= 6 && x + y <= 12 && y >= 1 && y <= 4 && z >= 3 && z <= 7;
          ASSERT_EQ(a(x, y, z), keep ? start(x, y, z) : 999) << x << " " << y << " " << z;
        }
  });

  Labels labels = Filled<unsigned short>(0, 3, 0, 3, 0, 3, 9);
  Labels copy = Filled<unsigned short>(0, 3, 0, 3, 0, 3);
  labels(1, 2, 3) = 4;
  AirwayCopyLabels(copy, labels, CVoxelBox{1, 2, 1, 3, 2, 3});
  EXPECT_EQ(copy(1, 2, 3), 4);
  EXPECT_EQ(copy(2, 1, 2), 9);
  EXPECT_EQ(copy(0, 2, 3), 0);
  EXPECT_EQ(copy(1, 0, 3), 0);
}

TEST(AirwaySegmentation, RotatedResampleWalksTheAxesTurnedBack) {
  // No turn, axes a = y, b = x, c = z: dst(k, i, l) = src(i, k, l); outside the source the
  // source's outside value.
  CArray3D<short> src = RandomVolume<short>(0, 4, 0, 5, 0, 3, 1, 1000, 33);
  src.m_tDefault = -1;
  const CAirwayMarking plain = Marking(0.0f, {0, 1, 0}, {1, 0, 0}, {0, 0, 1});
  const CArray3D<float> start = Filled<float>(1, 7, 0, 4, 0, 3, 0.5f);
  ExpectSameForEveryThreadCount(start, [&](CArray3D<float>& dst) {
    AirwayRotatedResample(dst, 4, 3, CSlabRecord{0, 4, 0, 3}, src, plain);
    for (int i = 0; i <= 4; ++i)
      for (int k = 1; k <= 7; ++k)
        for (int l = 0; l <= 3; ++l) ASSERT_EQ(dst(k, i, l), static_cast<float>(src.GetSafe(i, k, l)));
  });

  // A quarter turn: (k, i, l) -> (i, -k, l), within a voxel of rounding. The source depends on z
  // only and has a margin around that region, so every cell reads 100 + l; a turn the other way
  // would land outside the source.
  CArray3D<short> column = Filled<short>(-1, 6, -7, 1, 0, 3);
  for (int y = -7; y <= 1; ++y)
    for (int x = -1; x <= 6; ++x)
      for (int z = 0; z <= 3; ++z) column(x, y, z) = static_cast<short>(100 + z);
  column.m_tDefault = -1;
  const CAirwayMarking turned = Marking(static_cast<float>(std::numbers::pi / 2), {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  CArray3D<float> dst = Filled<float>(1, 5, 1, 5, 0, 3);
  AirwayRotatedResample(dst, 3, 2, CSlabRecord{1, 5, 0, 3}, column, turned);
  for (int i = 1; i <= 5; ++i)
    for (int k = 1; k <= 5; ++k)
      for (int l = 0; l <= 3; ++l) ASSERT_EQ(dst(k, i, l), 100.0f + l) << k << " " << i << " " << l;
}

TEST(AirwayRegions, CountDropCollectAndKeep) {
  // Label of voxel (x, y, z) = x + 1 except where z = 0 (background).
  Labels field = Filled<unsigned short>(0, 7, 0, 3, 0, 3);
  for (int y = 0; y <= 3; ++y)
    for (int x = 0; x <= 7; ++x)
      for (int z = 1; z <= 3; ++z) field(x, y, z) = static_cast<unsigned short>(x + 1);
  field(7, 3, 3) = 20;  // beyond the counts below: not counted
  for (int threads : kThreadCounts) {
    ThreadCount guard(threads);
    std::vector<int> counts(10, 0);
    AirwayCountLabels(counts, CVoxelBox::Of(field), field);
    std::vector<int> expected(10, 12);
    expected[0] = 32, expected[8] = 11, expected[9] = 0;
    EXPECT_EQ(counts, expected) << threads << " threads";
  }

  // Minimum 12: labels with exactly 12 voxels survive, 11 (label 8) do not, nor an uncounted one.
  std::vector<int> counts(10, 0);
  AirwayCountLabels(counts, CVoxelBox::Of(field), field);
  ExpectSameForEveryThreadCount(field, [&](Labels& a) {
    AirwayDropSmallLabels(12, counts, CVoxelBox::Of(a), a);
    for (int y = 0; y <= 3; ++y)
      for (int x = 0; x <= 7; ++x)
        for (int z = 0; z <= 3; ++z) {
          const unsigned short was = field(x, y, z);
          ASSERT_EQ(a(x, y, z), was == 8 || was == 20 ? 0 : was) << x << " " << y << " " << z;
        }
  });

  // Slabs along x from 2.7 to 4.2 (x = 2, 3, 4 after truncation), y and z over the record.
  const CAirwayMarking m = Marking(0.0f, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  for (int threads : kThreadCounts) {
    ThreadCount guard(threads);
    std::set<unsigned short> inBox, unchecked, beyond;
    AirwayCollectLabelsInSlab(2.7f, 4.2f, inBox, CVoxelBox{0, 3, 0, 3, 0, 3}, field, CSlabRecord{0, 3, 0, 3}, m);
    AirwayCollectLabelsInSlab(2.7f, 4.2f, unchecked, field, CSlabRecord{-2, 9, -1, 5}, m);
    AirwayCollectLabelsInSlab(6.0f, 11.0f, beyond, field, CSlabRecord{3, 5, 3, 5}, m);
    EXPECT_EQ(inBox, (std::set<unsigned short>{3, 4}));
    EXPECT_EQ(unchecked, (std::set<unsigned short>{3, 4, 5}));
    EXPECT_EQ(beyond, (std::set<unsigned short>{7, 20}));
  }

  // Selected labels become 1, the others 0, inside the box only.
  ExpectSameForEveryThreadCount(field, [&](Labels& a) {
    AirwayKeepSelectedLabels({2, 5}, CVoxelBox{0, 7, 0, 2, 0, 3}, a);
    for (int y = 0; y <= 3; ++y)
      for (int x = 0; x <= 7; ++x)
        for (int z = 0; z <= 3; ++z) {
          const unsigned short was = field(x, y, z);
          ASSERT_EQ(a(x, y, z), y == 3 ? was : (was == 2 || was == 5 ? 1 : 0));
        }
  });
}

TEST(AirwayTransfer, LowBytesKernelAndNearest) {
  CArray3D<unsigned short> words = Filled<unsigned short>(0, 2, 0, 0, 0, 0);
  words(0, 0, 0) = 0x1234, words(1, 0, 0) = 0xFF01, words(2, 0, 0) = 0x00FE;
  CArray3D<unsigned char> bytes = Filled<unsigned char>(0, 3, 0, 0, 0, 0, 9);
  AirwayLowBytes(bytes, words);
  EXPECT_EQ(Elements(bytes), (std::vector<unsigned char>{0x34, 0x01, 0xFE, 9}));  // the fourth has no source

  // Ratio 2, radius 1, box kernel: the mean of the non-zero source voxels around (2x, 2y, 2z).
  CArray3D<unsigned char> src = Filled<unsigned char>(0, 7, 0, 7, 0, 7);
  src(2, 2, 2) = 10, src(3, 2, 2) = 21, src(7, 7, 7) = 200;
  CArray3D<float> box = Filled<float>(-1, 1, -1, 1, -1, 1, 1.0f);
  const CArray3D<unsigned char> start = Filled<unsigned char>(0, 3, 0, 3, 0, 3, 7);
  ExpectSameForEveryThreadCount(start, [&](CArray3D<unsigned char>& dst) {
    AirwayKernelTransfer(box, 1, 2, dst, src, CVoxelBox::Of(dst));
    EXPECT_EQ(dst(1, 1, 1), 15);  // (10 + 21) / 2, truncated
    EXPECT_EQ(dst(2, 1, 1), 21);
    EXPECT_EQ(dst(3, 3, 3), 200);  // the neighbours beyond the source are left out
    EXPECT_EQ(dst(0, 0, 0), 7);    // no non-zero source voxel: kept
  });
  // A weighted kernel: centre 3, the x neighbours 1.
  CArray3D<float> weighted = Filled<float>(-1, 1, -1, 1, -1, 1, 0.0f);
  weighted(0, 0, 0) = 3.0f, weighted(1, 0, 0) = 1.0f, weighted(-1, 0, 0) = 1.0f;
  CArray3D<unsigned char> dst(start);
  AirwayKernelTransfer(weighted, 1, 2, dst, src, CVoxelBox::Of(dst));
  EXPECT_EQ(dst(1, 1, 1), 12);  // (3 * 10 + 21) / 4

  // Nearest: source index = index * 1.5 rounded, halves to even.
  CArray3D<unsigned char> fine = Filled<unsigned char>(0, 5, 0, 0, 0, 0);
  for (int x = 0; x <= 5; ++x) fine(x, 0, 0) = static_cast<unsigned char>(x * 10);
  CArray3D<unsigned char> coarse = Filled<unsigned char>(0, 4, 0, 0, 0, 0, 3);
  AirwayNearestTransfer(1.5f, coarse, fine, CVoxelBox::Of(coarse));
  // 0 -> 0 (zero: kept), 1.5 -> 2, 3 -> 3, 4.5 -> 4, 6 -> outside (kept).
  EXPECT_EQ(Elements(coarse), (std::vector<unsigned char>{3, 20, 30, 40, 3}));
}

// A tube along z: at height z a square of side 1 + z % 3 from (-1, -1); planes start at z = 9.
struct TubeFixture {
  CArray3D<short> mask = [] {
    CArray3D<short> m = Filled<short>(-6, 5, -6, 5, 0, 9);
    for (int z = 0; z <= 9; ++z)
      for (int y = -1; y < -1 + 1 + z % 3; ++y)
        for (int x = -1; x < -1 + 1 + z % 3; ++x) m(x, y, z) = 1;
    return m;
  }();
  static constexpr int kSections = 11;  // z = 9 .. -1
  static int Side(int d) { return 1 + (9 - d) % 3; }
  static bool Covered(int d) { return d >= 1 && d <= 9; }  // z = 9 and z = -1 lack neighbours

  std::vector<CSDigest> Measure(int threads, CAirwayTiff* tiff = nullptr, const CArray3D<short>* second = nullptr,
                                CCallBack* progress = nullptr) {
    ThreadCount guard(threads);
    CAirwayShape shape(0.0f, 0.5f);
    shape.m_v3ddUp = {0, 0, 1};
    shape.m_pCallBack = progress;
    shape.m_vecCSDigests.resize(kSections);
    AirwayMeasureSections(shape, mask, second, 9.0f, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, tiff);
    return shape.m_vecCSDigests;
  }
};

bool SameDigests(const std::vector<CSDigest>& a, const std::vector<CSDigest>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].v3ddmmPos != b[i].v3ddmmPos || a[i].v3ddNormal != b[i].v3ddNormal || a[i].fmm2Area != b[i].fmm2Area ||
        a[i].fmmBBUMin != b[i].fmmBBUMin || a[i].fmmBBUMax != b[i].fmmBBUMax || a[i].fmmBBVMin != b[i].fmmBBVMin ||
        a[i].fmmBBVMax != b[i].fmmBBVMax)
      return false;
  return true;
}

TEST(AirwayMeasure, SectionsOfATube) {
  TubeFixture t;
  const std::vector<CSDigest> digests = t.Measure(1);
  for (int d = 0; d < TubeFixture::kSections; ++d) {
    SCOPED_TRACE(d);
    const CSDigest& g = digests[static_cast<std::size_t>(d)];
    EXPECT_EQ(g.v3ddmmPos, CVector3D<double>(0, 0, (9 - d) * 0.5));
    EXPECT_EQ(g.v3ddNormal, CVector3D<double>(0, 0, 1));
    if (TubeFixture::Covered(d)) {
      const int side = TubeFixture::Side(d);
      EXPECT_EQ(g.fmm2Area, side * side * 0.25f);
      EXPECT_EQ(g.fmmBBUMin, -0.5f);
      EXPECT_EQ(g.fmmBBUMax, (side - 2) * 0.5f);
      EXPECT_EQ(g.fmmBBVMin, -0.5f);
      EXPECT_EQ(g.fmmBBVMax, (side - 2) * 0.5f);
    } else {
      // No covered cell: area 0 and the inverted extent of the plane's ranges (-6 .. 5).
      EXPECT_EQ(g.fmm2Area, 0.0f);
      EXPECT_EQ(g.fmmBBUMin, 2.5f);
      EXPECT_EQ(g.fmmBBUMax, -3.0f);
      EXPECT_EQ(g.fmmBBVMin, 2.5f);
      EXPECT_EQ(g.fmmBBVMax, -3.0f);
    }
  }
  for (int threads : {2, 8}) EXPECT_TRUE(SameDigests(t.Measure(threads), digests)) << threads << " threads";
}

TEST(AirwayMeasure, TiffPagesFollowTheSections) {
  TubeFixture t;
  const fs::path path = orvtest::MakeTempDir("tiff") / "sections.tif";
  CAirwayTiff tiff;
  ASSERT_TRUE(tiff.OpenToWrite(path.wstring()));
  const std::vector<CSDigest> digests = t.Measure(8, &tiff, &t.mask);
  ASSERT_TRUE(tiff.Close());
  EXPECT_TRUE(SameDigests(digests, t.Measure(1)));
  CAirwayTiff reader(path.wstring());
  for (int d = 0; d < TubeFixture::kSections; ++d) {
    SCOPED_TRACE(d);
    ASSERT_TRUE(reader.ReadFrame(d)) << reader.m_strError;
    EXPECT_EQ(reader.XLen(), 12);
    EXPECT_EQ(reader.YLen(), 12);
    long long sum = 0;
    for (long long i = 0; i < reader.m_llCount; ++i) sum += reader.m_ptData[i];
    const int side = TubeFixture::Side(d);
    // Each covered cell: 1000 for the mask plus 1 for the second mask sampled there.
    EXPECT_EQ(sum, TubeFixture::Covered(d) ? 1001LL * side * side : 0);
  }
  EXPECT_FALSE(reader.ReadFrame(TubeFixture::kSections));
}

struct RecordingProgress : CCallBack {
  std::vector<double> values;
  bool Progress(double dPercent) override {
    values.push_back(dPercent);
    return true;
  }
};

TEST(AirwayMeasure, ProgressBeforeEachSection) {
  TubeFixture t;
  RecordingProgress progress;
  t.Measure(1, nullptr, nullptr, &progress);
  ASSERT_EQ(progress.values.size(), static_cast<std::size_t>(TubeFixture::kSections));
  for (int d = 0; d < TubeFixture::kSections; ++d) EXPECT_DOUBLE_EQ(progress.values[d], d * 100.0 / TubeFixture::kSections);
}

TEST(AirwayPaint, LevelsByArea) {
  CDrawAirwayOnVolume draw(0.0f, 0.5f);
  const struct {
    float area;
    int level;
  } cases[] = {{0.5f, 1}, {3.99f, 1}, {4.0f, 2}, {6.0f, 3}, {399.0f, 199}, {400.0f, 200}, {1e30f, 200}};
  for (const auto& c : cases) EXPECT_EQ(draw.LevelOfArea(c.area), c.level) << c.area;
  draw.iLevelCountMarked = 1;
  EXPECT_EQ(draw.LevelOfArea(100.0f), 1);
  draw.m_iFirstLevel = 5, draw.iLevelCountMarked = 3;
  EXPECT_EQ(draw.LevelOfArea(10.0f), 7);
}

TEST(AirwayPaint, VoxelsTakeTheLevelOfTheirSection) {
  // Voxels 0..5 x 0..5 x 0..9, all airway but one; box z 1..8; sections at z = 2..8 (mm = z / 2)
  // with areas 2 + 2 z (level z + 1), the one at z = 5 without area.
  CDrawAirwayOnVolume draw(0.0f, 0.5f);
  draw.m_vecv3ddvoxBoundingPoints = {{0, 0, 0}, {5, 0, 0}, {0, 0, 0}, {0, 5, 0}, {0, 0, 1}, {0, 0, 8}};
  std::vector<CSDigest> digests;
  for (int z = 2; z <= 8; ++z) {
    CSDigest g;
    g.v3ddmmPos = {1.0, -2.0, z * 0.5};
    g.v3ddNormal = {0, 0, 1};
    g.fmm2Area = z == 5 ? 0.0f : 2.0f + 2.0f * z;
    digests.push_back(g);
  }
  CArray3D<unsigned char> start = Filled<unsigned char>(0, 5, 0, 5, 0, 9, 1);
  start(3, 3, 3) = 0;
  ExpectSameForEveryThreadCount(start, [&](CArray3D<unsigned char>& v) {
    AirwayPaintByArea(draw, digests, v, {0, 0, 1}, {0, 1, 0}, {1, 0, 0});
    for (int y = 0; y <= 5; ++y)
      for (int x = 0; x <= 5; ++x)
        for (int z = 0; z <= 9; ++z) {
          int level = z + 1;  // the section at the voxel's height
          if (z == 0 || z == 9 || (x == 3 && y == 3 && z == 3)) level = 0;  // outside the box, or no airway
          // No section within half a voxel: the one with the smallest signed distance, the highest.
          else if (z == 1 || z == 5) level = 9;
          ASSERT_EQ(v(x, y, z), level) << x << " " << y << " " << z;
        }
  });

  // Without any section of positive area every airway voxel in the box becomes 0.
  for (CSDigest& g : digests) g.fmm2Area = 0.0f;
  CArray3D<unsigned char> v(start);
  AirwayPaintByArea(draw, digests, v, {0, 0, 1}, {0, 1, 0}, {1, 0, 0});
  EXPECT_EQ(std::count(v.m_ptData, v.m_ptData + v.m_llCount, 0), v.m_llCount);
}

}  // namespace
