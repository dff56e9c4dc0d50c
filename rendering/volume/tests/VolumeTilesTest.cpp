// The plane reader's tiles: loads against the per-plane loops on random 16-bit volumes (every
// filter, binnings 1 to 7, a volume default that is not 0, one thread and eight, large and single-
// row tiles), the median network by the 0-1 principle, the gate of the exact sums, and what a
// stop, a file that ends early and a throwing progress callback leave in the volume.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/testsupport/TestSupport.h"
#include "rendering/volume/VolumeConversionLoops.h"
#include "rendering/volume/VolumeShort.h"
#include "rendering/volume/tests/VolumeTestFiles.h"

namespace {

// Team size, parallel threshold and tile size for one load; the defaults come back at the end.
class ScopedTiles {
 public:
  ScopedTiles(int threads, long long tileBytes)
      : m_minWork(volloops::g_llMinParallelWork), m_tileBytes(volloops::g_llTileBytes) {
    omp_set_num_threads(threads);
    if (threads > 1) volloops::g_llMinParallelWork = 0;  // every load on the whole team
    volloops::g_llTileBytes = tileBytes;
  }
  ~ScopedTiles() {
    omp_set_num_threads(omp_get_num_procs());
    volloops::g_llMinParallelWork = m_minWork;
    volloops::g_llTileBytes = m_tileBytes;
  }
  ScopedTiles(const ScopedTiles&) = delete;
  ScopedTiles& operator=(const ScopedTiles&) = delete;

 private:
  long long m_minWork, m_tileBytes;
};

// Stored sample = 16-bit value: the DICOM mapping with slope 1 and intercept 0, the whole 16-bit
// range as the stored range, and a file relation of tfA 1, tfB 0.
CVolumeShort<>* WithRawValues(CVolumeShort<>* v) {
  CVolumeSettings s;
  s.iVolumeConversionMethod = 1;
  s.dAForDICOM = 1.0;
  s.dInterceptDicomToShort = 0.0;
  v->SetSettings(s);
  v->m_tsSMin = -32768;
  v->m_tsSMax = 32767;
  return v;
}

// Random samples over the bounds, a third of them at the 16-bit extremes.
voltest::VolumeFile RandomTileVolume(unsigned seed, const int (&b)[6]) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> any(-32768, 32767), pick(0, 5);
  voltest::VolumeFile f;
  f.Fill(b[0], b[1], b[2], b[3], b[4], b[5], [&](int, int, int) {
    const int k = pick(rng);
    return k == 0 ? 32767 : k == 1 ? -32768 : any(rng);
  });
  return f;
}

// The same load computed plane by plane with the per-plane loops, as the reader did before tiles.
std::vector<short> PerPlaneLoad(const voltest::VolumeFile& f, FilterParameters param, short volumeDefault) {
  const int B = EffectiveBinning(param);
  const int m = param.iFilterType == 0 ? 0 : param.iFilterType == 1 ? param.iRadius : B / 2;
  const int* b = f.bounds;
  int ox0, ox1, oy0, oy1, oz0, oz1;
  BinnedRange(b[0], b[1], m, B, ox0, ox1);
  BinnedRange(b[2], b[3], m, B, oy0, oy1);
  BinnedRange(b[4], b[5], m, B, oz0, oz1);
  CVolumeShort<> ref;
  ref.m_tDefault = volumeDefault;
  ref.SetBounds(ox0, ox1, oy0, oy1, oz0, oz1);
  if (param.iFilterType == 2 && B % 2 == 0) ref.PrepareConvolutionMatrix(B / 2);
  const int nx = b[1] - b[0] + 1, ny = b[3] - b[2] + 1, nz = b[5] - b[4] + 1;
  std::vector<std::unique_ptr<CArray2D<short>>> store;
  std::vector<CArray2D<short>*> planes;
  for (int p = 0; p < ny; ++p) {
    store.push_back(std::make_unique<CArray2D<short>>(b[4], b[5], b[0], b[1]));
    for (int x = 0; x < nx; ++x)
      for (int z = 0; z < nz; ++z) (*store.back())(b[4] + z, b[0] + x) = f.samples[(p * nx + x) * nz + z];
    planes.push_back(store.back().get());
  }
  volloops::PlaneLoopArgs a;
  a.iBinning = B;
  a.iRadius = m;
  a.iXLower = ox0;
  a.iXUpper = ox1;
  a.iZLower = oz0;
  a.iZUpper = oz1;
  for (int yo = oy0; yo <= oy1; ++yo) {
    a.iSourcePlane = B * yo - b[2];
    a.iOutputPlane = yo;
    if (param.iFilterType == 0)
      volloops::CopyXZPlane(ref, planes, a);
    else if (param.iFilterType == 1)
      volloops::MedianXZPlane(ref, planes, a);
    else if (B % 2 == 0)
      volloops::ConvolveXZPlane(ref, planes, a);
    else
      volloops::MeanXZPlane(ref, planes, a);
  }
  return std::vector<short>(ref.m_ptData, ref.m_ptData + ref.m_llCount);
}

std::wstring WriteTileVolume(const std::string& bytes) {
  const auto path = orvtest::MakeTempDir("tiles") / "CT_0.vol";
  voltest::WriteFile(path, bytes);
  return path.wstring();
}

}  // namespace

TEST(VolumeTiles, LoadsEqualThePerPlaneLoops) {
  voltest::ScopedRegistry registry;
  // binning, radius, filter: the plain copy, medians (radius 0: the sample at the binned
  // position), weighted kernels (exact sums up to binning 4, the ordered sum at 6), box means
  // (exact up to 7) and binning 1 with the mean filter (the sample itself).
  const FilterParameters params[] = {{1, 0, 0}, {1, 1, 1}, {2, 1, 1}, {3, 1, 1}, {1, 2, 1}, {2, 0, 1},
                                     {3, 0, 1}, {2, 0, 2}, {4, 0, 2}, {6, 0, 2}, {3, 0, 2}, {5, 0, 2},
                                     {7, 0, 2}, {1, 0, 2}};
  // Negative minimums; then bounds whose binned ranges, truncated toward zero, put blocks of the
  // first planes and rows and of the last z outside the file.
  const int volumes[2][6] = {{-5, 12, -3, 10, 2, 21}, {2, 19, 2, 15, -17, -2}};
  for (unsigned n = 0; n < 2; ++n) {
    const voltest::VolumeFile f = RandomTileVolume(5 + n, volumes[n]);
    const std::wstring path = WriteTileVolume(f.Bytes());
    for (const FilterParameters& param : params)
      for (short volumeDefault : {short{0}, short{-1234}}) {
        const std::vector<short> expected = PerPlaneLoad(f, param, volumeDefault);
        for (int threads : {1, 8})
          for (long long tileBytes : {volloops::g_llTileBytes, 1LL}) {
            SCOPED_TRACE(testing::Message() << "volume " << n << " binning " << param.iBinning << " radius "
                                            << param.iRadius << " filter " << param.iFilterType << " default "
                                            << volumeDefault << " threads " << threads << " tile bytes " << tileBytes);
            const ScopedTiles tiles(threads, tileBytes);
            CVolumeShort<> v;
            v.m_tDefault = volumeDefault;
            ASSERT_EQ(WithRawValues(&v)->LoadZoomedVolumeByXZPlane(path, param), 0) << v.m_strError;
            ASSERT_EQ(v.m_llCount, static_cast<long long>(expected.size()));
            long long mismatches = 0;
            for (std::size_t i = 0; i < expected.size(); ++i) mismatches += v.m_ptData[i] != expected[i];
            EXPECT_EQ(mismatches, 0);
          }
      }
  }
}

// By the 0-1 principle a comparator network that leaves the median of every input of 0s and 1s
// on wire 13 does so for every input. Wires 0..5 carry the bits of a word's 64 lane numbers and
// wires 6..26 the bits of the word's number, so 2^21 words hold all 2^27 inputs; min is AND and
// max is OR.
TEST(VolumeTiles, MedianNetworkSelectsTheMiddleOfEveryBinaryInput) {
  const auto& net = volloops::kMedian27;
  std::uint64_t laneBits[6] = {};
  for (int t = 0; t < 64; ++t)
    for (int w = 0; w < 6; ++w)
      if ((t >> w) & 1) laneBits[w] |= std::uint64_t{1} << t;
  std::uint64_t expected[22] = {};  // by the number of ones among wires 6..26
  for (int c = 0; c <= 21; ++c)
    for (int t = 0; t < 64; ++t)
      if (std::popcount(static_cast<unsigned>(t)) + c >= 14) expected[c] |= std::uint64_t{1} << t;
  long long wrong = 0;
  for (std::uint32_t word = 0; word < (1u << 21); ++word) {
    std::uint64_t v[27];
    for (int w = 0; w < 6; ++w) v[w] = laneBits[w];
    for (int w = 6; w < 27; ++w) v[w] = ((word >> (w - 6)) & 1) ? ~std::uint64_t{0} : 0;
    for (int s = 0; s < net.count; ++s) {
      const volloops::CompareExchange& c = net.steps[static_cast<std::size_t>(s)];
      const std::uint64_t a = v[c.iLo], b = v[c.iHi];
      if (c.bMin) v[c.iLo] = a & b;
      if (c.bMax) v[c.iHi] = a | b;
    }
    wrong += v[13] != expected[std::popcount(word)];
  }
  EXPECT_EQ(wrong, 0);
  // The vector form on 16-bit lanes: repeated values and both extremes.
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> any(-32768, 32767), pick(0, 3);
  for (int round = 0; round < 2000; ++round) {
    short values[27][8];
    for (auto& wire : values)
      for (short& s : wire) {
        const int k = pick(rng);
        s = static_cast<short>(k == 0 ? -32768 : k == 1 ? 32767 : k == 2 ? any(rng) % 4 : any(rng));
      }
    volloops::Lanes8 lanes[27];
    for (int w = 0; w < 27; ++w) std::memcpy(&lanes[w], values[w], sizeof lanes[w]);
    volloops::Median27(lanes);
    short got[8];
    std::memcpy(got, &lanes[13], sizeof got);
    for (int l = 0; l < 8; ++l) {
      std::vector<short> column;
      for (auto& wire : values) column.push_back(wire[l]);
      std::nth_element(column.begin(), column.begin() + 13, column.end());
      ASSERT_EQ(got[l], column[13]) << round << " " << l;
    }
  }
}

// The exact sums need a profile of non-negative integers whose cube of sums times 32768 stays
// within 2^24, and weights that are its products.
TEST(VolumeTiles, ExactSumsOnlyWhereEveryOrderGivesTheSameSum) {
  struct Case {
    const char* what;
    int n;         // PrepareConvolutionMatrix(n); 0: the box mean
    int r;
    float change;  // added to the weight at (0, 0, 0) of the block, 0: none
    bool exact;
    std::vector<float> profile;
  };
  const Case cases[] = {
      {"weights of half width 1", 1, 1, 0.0f, true, {1, 2, 1}},
      {"weights of half width 2", 2, 2, 0.0f, true, {1, 2, 2, 2, 1}},
      {"weights of half width 3: sums beyond 2^24", 3, 3, 0.0f, false, {}},
      {"weights that are no product", 1, 1, 1.0f, false, {}},
      {"weights that are no integers", 1, 1, 0.5f, false, {}},
      {"box of 3", 0, 1, 0.0f, true, {1, 1, 1}},
      {"box of 7", 0, 3, 0.0f, true, {1, 1, 1, 1, 1, 1, 1}},
      {"box of 9: sums beyond 2^24", 0, 4, 0.0f, false, {}},
      {"no block", 0, 0, 0.0f, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CVolumeShort<> v;
    const float* weights = nullptr;
    if (c.n > 0) {
      ASSERT_EQ(v.PrepareConvolutionMatrix(c.n), 0);
      v.m_pConvolutionMatrix->m_ptData[0] += c.change;
      weights = v.m_pConvolutionMatrix->m_ptData;
    }
    std::vector<float> profile;
    EXPECT_EQ(volloops::ExactProfile(weights, c.r, profile), c.exact);
    if (c.exact) {
      EXPECT_EQ(profile, c.profile);
    }
  }
}

// Progress with the whole team and single-row tiles: the planes are reported in order, and after a
// stop the planes not reported hold the conversion of 0 even where a thread had written them.
TEST(VolumeTiles, StopWithTheWholeTeam) {
  voltest::ScopedRegistry registry;
  voltest::VolumeFile f;
  f.Fill(0, 7, 0, 15, 0, 9, [](int x, int y, int z) { return 1000 * y + 100 * x + z; });
  const std::wstring path = WriteTileVolume(f.Bytes());
  // the plain copy, the 3x3x3 median, exact weighted sums
  for (FilterParameters param : {FilterParameters{1, 0, 0}, FilterParameters{1, 1, 1}, FilterParameters{2, 0, 2}}) {
    SCOPED_TRACE(param.iFilterType);
    const ScopedTiles tiles(8, 1);
    CVolumeShort<> whole;
    ASSERT_EQ(whole.LoadZoomedVolumeByXZPlane(path, param), 0);
    voltest::CRecordingCallBack progress(5);
    CVolumeShort<> v;
    v.m_pProgress = &progress;
    EXPECT_EQ(v.LoadZoomedVolumeByXZPlane(path, param), 2);
    const int planes = v.m_iYMax - v.m_iYMin + 1;
    std::vector<double> percents;
    for (int k = 1; k <= 5; ++k) percents.push_back(k * 100.0 / planes);
    EXPECT_EQ(progress.m_percents, percents);
    ASSERT_EQ(v.m_llCount, whole.m_llCount);
    for (long long i = 0; i < v.m_llCount; ++i)
      ASSERT_EQ(v.m_ptData[i], i < 5 * v.m_llPlaneSize ? whole.m_ptData[i] : 3500) << i;
  }
}

// A file that ends while the load runs (cut by the progress callback at the fourth output plane,
// after the file planes that plane used) and a callback that throws there: the planes up to it
// hold their values unconverted, the rest 0, the material relation stays as it was, and the error
// text tells why.
TEST(VolumeTiles, FailuresLeaveThePlanesReadUnconverted) {
  voltest::ScopedRegistry registry;
  voltest::VolumeFile f;
  auto value = [](int x, int y, int z) { return 100 * y + 10 * x + z + 1; };
  f.Fill(0, 3, 0, 9, 0, 4, value);
  const std::string bytes = f.Bytes();
  const long long planeBytes = 4 * 5 * 2;
  const long long firstSample = static_cast<long long>(bytes.size()) - 10 * planeBytes;

  class CFailAt : public CCallBack {
   public:
    CFailAt(std::filesystem::path path, long long cutAt) : m_path(std::move(path)), m_cutAt(cutAt) {}
    bool Progress(double) override {
      if (++m_calls == 4) {
        if (m_cutAt < 0) throw std::runtime_error("stopped by the callback");
        std::filesystem::resize_file(m_path, static_cast<std::uintmax_t>(m_cutAt));
      }
      return true;
    }
    std::filesystem::path m_path;
    long long m_cutAt;
    int m_calls = 0;
  };
  struct Case {
    const char* what;
    FilterParameters param;
    long long cutPlanes;  // file planes left; -1: the callback throws
    const char* error;
  };
  const Case cases[] = {
      {"file cut after plane 3", {1, 0, 0}, 4, "CVolumeShort : the samples end in plane 4 of Binary file "},
      {"file cut inside plane 4", {1, 0, 0}, 4, "CVolumeShort : the samples end in plane 4 of Binary file "},
      {"median: file cut after plane 5", {1, 1, 1}, 6, "CVolumeShort : the samples end in plane 6 of Binary file "},
      {"callback throws", {1, 0, 0}, -1, "stopped by the callback"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScopedTiles tiles(1, 1);
    const auto path = std::filesystem::path(WriteTileVolume(bytes));
    const long long extra = std::string(c.what).find("inside") != std::string::npos ? 6 : 0;
    CFailAt progress(path, c.cutPlanes < 0 ? -1 : firstSample + c.cutPlanes * planeBytes + extra);
    CVolumeShort<> v;  // the range mapping: converted values differ from the file's
    v.m_pProgress = &progress;
    v.m_tfF2SSlope = 5.0f;
    EXPECT_EQ(v.LoadZoomedVolumeByXZPlane(path.wstring(), c.param), 2);
    EXPECT_EQ(v.m_strError.rfind(c.error, 0), 0u) << v.m_strError;
    EXPECT_EQ(v.m_tfF2SSlope, 5.0f);
    const int reported = v.m_iYMin + 3;  // the fourth output plane
    for (int y = v.m_iYMin; y <= v.m_iYMax; ++y)
      for (int x = v.m_iXMin; x <= v.m_iXMax; ++x)
        for (int z = v.m_iZMin; z <= v.m_iZMax; ++z) {
          // The median of this linear field away from its edges: the middle value.
          const bool known = c.param.iFilterType == 0 || (x == 1 && z == 2);
          if (y > reported || known) {
            ASSERT_EQ(v(x, y, z), y > reported ? 0 : value(x, y, z)) << x << " " << y << " " << z;
          }
        }
  }
}
