// Slab resampling against scipy.ndimage.map_coordinates on the same positions (nearest and
// trilinear, 8 and 16 bits), kept pixels, the slab offsets, the stop flag and the rounding mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <cstdlib>
#include <vector>

#include "platform/text/NumberText.h"
#include "rendering/render/SlabResampling.h"
#include "rendering/render/tests/RenderTestTools.h"

namespace {

using namespace rendertest;

enum class Loop { kCrossSection, kNearest, kTrilinear };

// Runs a loop on a 16-bit or 8-bit volume (the CArray3D storage order is the sample order).
void Resample(Loop loop, const CSlabSampling& s, const CSlabRenderContext& ctx, const CArray3D<short>& vol16,
              const CArray3D<unsigned char>& vol8, CArray2D<unsigned short>& image16, CArray2D<unsigned char>& image8) {
  switch (loop) {
    case Loop::kCrossSection: ResampleCrossSectionSlab(s, image8, vol8.m_ptData, ctx); break;
    case Loop::kNearest: ResamplePanoramaSlabNearest(s, image16, vol16.m_ptData, ctx); break;
    case Loop::kTrilinear: ResamplePanoramaSlabTrilinear(s, image16, vol16.m_ptData, ctx); break;
  }
}

std::string Vec(const CVector3D<double>& v) {
  return plat::FormatText("[%.17g, %.17g, %.17g]", v.x, v.y, v.z);
}

constexpr unsigned short kSentinel16 = 4321;
constexpr unsigned char kSentinel8 = 201;

// A strip across a 14 x 12 x 10 volume: oblique rows and columns, some pixels outside the field of
// view, some whose samples all miss the volume.
CSlabSampling Geometry(int n) {
  CSlabSampling s;
  s.dScaleX = 1.0;
  s.dScaleY = 0.93;
  s.dScaleZ = 1.07;
  s.dYDivisor = 1.21;
  s.v3ddColumnStep = {0.4137, 0.1123, 0.0519};
  s.v3ddRowStep = {-0.0731, 0.2917, 0.3349};
  s.v3ddSlabStep = {0.1871, -0.6413, 0.2239};
  s.v3dtfWorldImageLeftBottom = {-2.3311, -1.7719, -2.1173};
  s.iPlaneNumberHalf = n;
  s.iXCount = 14;
  s.iYCount = 12;
  s.iZCount = 10;
  s.iImagePixelVLen = 33;
  s.iImagePixelHLen = 41;
  return s;
}

CSlabRenderContext Context(int threads) {
  CSlabRenderContext c;
  c.dFovCentreX = 7.0;
  c.dFovCentreY = 6.0;
  c.dFovRadius2 = 70.0;
  c.iVolumeXLen = 14;
  c.iVolumeZLen = 10;
  c.dOutputA = 0.9;
  c.dOutputB = 1000.3;
  c.dOutputC = 9.7;  // large enough that the brightest means clamp at 65535
  c.iThreadCount = threads;
  return c;
}

TEST(SlabResampling, EqualsMapCoordinatesForEveryLoopAndThreadCount) {
  ORVTEST_REQUIRE_PYTHON("numpy, scipy.ndimage");
  const CArray3D<short> vol16 = RandomVolume<short>(0, 13, 0, 11, 0, 9, -2000, 6000, 21);
  const CArray3D<unsigned char> vol8 = RandomVolume<unsigned char>(0, 13, 0, 11, 0, 9, 0, 255, 22);
  const fs::path dir = orvtest::MakeTempDir("slab");
  WriteRaw(dir / "v16.raw", vol16.m_ptData, vol16.m_llCount);
  WriteRaw(dir / "v8.raw", vol8.m_ptData, vol8.m_llCount);
  const struct {
    Loop loop;
    const char* mode;
    int bits;
    int n;
    bool drawOutside;
  } cases[] = {
      {Loop::kNearest, "nearest", 16, 0, false},    {Loop::kNearest, "nearest", 16, 3, false},
      {Loop::kTrilinear, "trilinear", 16, 0, false}, {Loop::kTrilinear, "trilinear", 16, 4, true},
      {Loop::kCrossSection, "nearest", 8, 2, false}, {Loop::kCrossSection, "nearest", 8, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.bits << " bits, n " << c.n << (c.drawOutside ? ", all" : ""));
    CSlabSampling s = Geometry(c.n);
    s.bDrawOutsideCylinder = c.drawOutside;
    const CSlabRenderContext ctx = Context(1);
    {
      std::FILE* f = std::fopen((dir / "p.json").c_str(), "w");
      const plat::ClassicLocaleScope numberText;
      std::fprintf(f,
                   "{\"bits\": %d, \"mode\": \"%s\", \"n\": %d, \"draw_outside\": %s, \"rows\": %d, \"columns\": %d, "
                   "\"xcount\": %d, \"ycount\": %d, \"zcount\": %d, \"xscale\": %.17g, \"yscale\": %.17g, "
                   "\"zscale\": %.17g, \"ydivisor\": %.17g, \"origin\": %s, \"row_step\": %s, \"column_step\": %s, "
                   "\"slab_step\": %s, \"fov\": [%.17g, %.17g, %.17g], \"a\": %.17g, \"b\": %.17g, \"c\": %.17g}",
                   c.bits, c.mode, c.n, c.drawOutside ? "true" : "false", s.iImagePixelVLen, s.iImagePixelHLen,
                   s.iXCount, s.iYCount, s.iZCount, s.dScaleX, s.dScaleY, s.dScaleZ, s.dYDivisor,
                   Vec(s.v3dtfWorldImageLeftBottom).c_str(), Vec(s.v3ddRowStep).c_str(),
                   Vec(s.v3ddColumnStep).c_str(), Vec(s.v3ddSlabStep).c_str(), ctx.dFovCentreX, ctx.dFovCentreY,
                   ctx.dFovRadius2, ctx.dOutputA, ctx.dOutputB, ctx.dOutputC);
      std::fclose(f);
    }
    std::string out;
    ASSERT_EQ(Python("slab_reference.py", Quote(dir / "p.json") + " " + Quote(dir / (c.bits == 8 ? "v8.raw" : "v16.raw")) +
                                              " " + Quote(dir / "ref.raw"),
                     &out),
              0)
        << out;
    const std::vector<double> kept = Numbers(out);
    ASSERT_EQ(kept.size(), 2u) << out;
    if (!c.drawOutside) {
      EXPECT_GT(kept[0], 0) << "some pixels outside the field of view";
    }
    EXPECT_GT(kept[1], 0) << "some pixels without a sample";
    const std::vector<long long> expected = ReadRaw<long long>(dir / "ref.raw");
    const int rows = s.iImagePixelVLen, cols = s.iImagePixelHLen;
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(rows * cols));

    std::vector<long long> first;
    for (int threads : kThreadCounts) {
      CArray2D<unsigned short> image16(0, cols - 1, 0, rows - 1);
      CArray2D<unsigned char> image8(0, cols - 1, 0, rows - 1);
      std::fill_n(image16.m_ptData, image16.m_llCount, kSentinel16);
      std::fill_n(image8.m_ptData, image8.m_llCount, kSentinel8);
      Resample(c.loop, s, Context(threads), vol16, vol8, image16, image8);
      std::vector<long long> got(expected.size());
      for (std::size_t i = 0; i < got.size(); ++i) got[i] = c.bits == 8 ? image8.m_ptData[i] : image16.m_ptData[i];
      if (first.empty()) {
        first = got;
        int clamped = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
          if (expected[i] < 0)
            EXPECT_EQ(got[i], c.bits == 8 ? kSentinel8 : kSentinel16) << "pixel " << i << " keeps its value";
          else
            EXPECT_LE(std::llabs(got[i] - expected[i]), 1) << "pixel " << i << ": " << got[i] << " vs " << expected[i];
          clamped += expected[i] == 65535 || expected[i] == 0;
        }
        if (c.bits == 16) {
          EXPECT_GT(clamped, 0) << "the clamp is exercised";
        }
      } else {
        EXPECT_EQ(got, first) << threads << " threads";
      }
    }
  }
}

// The loops' vector forms against their one-pixel-at-a-time forms on the same strip (pixels inside,
// at the volume's faces and outside it; chunks not a multiple of eight; with and without the y
// divisor): the images must be equal.
TEST(SlabResampling, VectorFormsEqualTheOneAtATimeForms) {
  const CArray3D<short> vol16 = RandomVolume<short>(0, 13, 0, 11, 0, 9, -2000, 6000, 31);
  const CArray3D<unsigned char> vol8 = RandomVolume<unsigned char>(0, 13, 0, 11, 0, 9, 0, 255, 32);
  for (Loop loop : {Loop::kNearest, Loop::kTrilinear, Loop::kCrossSection})
    for (int n : {0, 3})
      for (double divisor : {1.0, 1.21}) {
        SCOPED_TRACE(testing::Message() << "loop " << static_cast<int>(loop) << " n " << n << " divisor " << divisor);
        CSlabSampling s = Geometry(n);
        s.dYDivisor = divisor;
        s.bDrawOutsideCylinder = true;
        const int rows = s.iImagePixelVLen, cols = s.iImagePixelHLen;
        std::vector<unsigned short> images16[2];
        std::vector<unsigned char> images8[2];
        for (int vector = 0; vector < 2; ++vector) {
          SetSlabVectorLoops(vector == 1);
          CArray2D<unsigned short> image16(0, cols - 1, 0, rows - 1);
          CArray2D<unsigned char> image8(0, cols - 1, 0, rows - 1);
          std::fill_n(image16.m_ptData, image16.m_llCount, kSentinel16);
          std::fill_n(image8.m_ptData, image8.m_llCount, kSentinel8);
          Resample(loop, s, Context(2), vol16, vol8, image16, image8);
          images16[vector].assign(image16.m_ptData, image16.m_ptData + image16.m_llCount);
          images8[vector].assign(image8.m_ptData, image8.m_ptData + image8.m_llCount);
        }
        SetSlabVectorLoops(true);
        EXPECT_EQ(images16[0], images16[1]);
        EXPECT_EQ(images8[0], images8[1]);
      }
}

// One pixel at a world x position on a volume whose samples are 10 * x.
struct OnePixel {
  CArray3D<short> vol = [] {
    CArray3D<short> v;
    v.SetBounds(0, 5, 0, 1, 0, 1);
    for (int y = 0; y <= 1; ++y)
      for (int x = 0; x <= 5; ++x)
        for (int z = 0; z <= 1; ++z) v(x, y, z) = static_cast<short>(10 * x);
    return v;
  }();
  CSlabSampling s;
  CSlabRenderContext ctx;
  CArray2D<unsigned short> image{0, 0, 0, 0};
  OnePixel(double x, int n) {
    s.v3dtfWorldImageLeftBottom = {x, 0.25, 0.25};
    s.v3ddSlabStep = {1.0, 0.0, 0.0};
    s.iPlaneNumberHalf = n;
    s.iXCount = 6, s.iYCount = 2, s.iZCount = 2;
    s.iImagePixelVLen = s.iImagePixelHLen = 1;
    s.bDrawOutsideCylinder = true;
    ctx.iVolumeXLen = 6, ctx.iVolumeZLen = 2;
  }
  int Run(Loop loop) {
    image(0, 0) = kSentinel16;
    CArray2D<unsigned char> unused;
    Resample(loop, s, ctx, vol, CArray3D<unsigned char>(), image, unused);
    return image(0, 0);
  }
};

TEST(SlabResampling, SamplesAroundThePixelAndDropsThoseOutside) {
  const struct {
    Loop loop;
    double x;
    int n;
    int pixel;
  } cases[] = {
      {Loop::kNearest, 2.0, 0, 20},            // the pixel's own position
      {Loop::kNearest, 2.0, 1, 20},            // x 1, 2, 3
      {Loop::kNearest, 0.0, 1, 5},             // x -1 misses: mean of 0 and 10
      {Loop::kNearest, 2.5, 0, 20},            // ties round to even
      {Loop::kNearest, 3.5, 0, 40},
      {Loop::kNearest, -0.6, 0, kSentinel16},  // no sample: the pixel keeps its value
      {Loop::kTrilinear, 2.25, 0, 22},
      {Loop::kTrilinear, -0.5, 0, 0},          // half a voxel before the first: the first in full
      {Loop::kTrilinear, -1.0, 0, 0},
      {Loop::kTrilinear, -1.5, 0, kSentinel16},
      {Loop::kTrilinear, 5.5, 0, 50},          // beyond the last voxel centre: the last in full
      {Loop::kTrilinear, 6.0, 0, kSentinel16},
      {Loop::kTrilinear, 5.0, 1, 45},          // x 4, 5, 6: the last one misses
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << " n " << c.n);
    OnePixel p(c.x, c.n);
    EXPECT_EQ(p.Run(c.loop), c.pixel);
  }
}

// A row of pixels 2^32 voxels apart: only the first lies in the volume; the others must not wrap
// around onto it (the row is long enough for the loops' four-pixel steps).
TEST(SlabResampling, PositionsBeyondTheIntRangeMiss) {
  for (Loop loop : {Loop::kNearest, Loop::kTrilinear}) {
    OnePixel p(2.0, 1);
    p.s.v3ddColumnStep = {4294967296.0, 0.0, 0.0};
    p.s.iImagePixelHLen = 9;
    p.image = CArray2D<unsigned short>(0, 8, 0, 0);
    std::fill_n(p.image.m_ptData, 9, kSentinel16);
    CArray2D<unsigned char> unused;
    Resample(loop, p.s, p.ctx, p.vol, CArray3D<unsigned char>(), p.image, unused);
    EXPECT_EQ(p.image(0, 0), 20);
    for (int c = 1; c < 9; ++c) EXPECT_EQ(p.image(c, 0), kSentinel16) << "column " << c;
  }
}

// The first and the last sample of the volume in a row long enough for the loops' eight-pixel
// steps: both are read as they are, and nothing beyond the volume is.
TEST(SlabResampling, FirstAndLastSampleOfTheVolume) {
  OnePixel p(0.0, 0);
  p.vol(0, 0, 0) = 1234;
  p.vol(5, 1, 1) = 4321;
  p.s.v3dtfWorldImageLeftBottom = {0.0, 0.0, 0.0};
  p.s.v3ddColumnStep = {5.0, 1.0, 1.0};  // pixel c at voxel (5c, c, c)
  p.s.iImagePixelHLen = 16;
  p.image = CArray2D<unsigned short>(0, 15, 0, 0);
  std::fill_n(p.image.m_ptData, 16, kSentinel16);
  CArray2D<unsigned char> unused;
  Resample(Loop::kNearest, p.s, p.ctx, p.vol, CArray3D<unsigned char>(), p.image, unused);
  EXPECT_EQ(p.image(0, 0), 1234);
  EXPECT_EQ(p.image(1, 0), 4321);
  for (int c = 2; c < 16; ++c) EXPECT_EQ(p.image(c, 0), kSentinel16) << "column " << c;
}

TEST(SlabResampling, FieldOfViewStopFlagAndSmallImage) {
  OnePixel p(2.0, 0);
  p.s.bDrawOutsideCylinder = false;
  p.ctx.dFovCentreX = 0.0;
  p.ctx.dFovCentreY = 0.25;
  p.ctx.dFovRadius2 = 4.0;  // the pixel lies exactly on the circle: outside
  EXPECT_EQ(p.Run(Loop::kTrilinear), kSentinel16);
  p.ctx.dFovRadius2 = 4.0001;
  EXPECT_EQ(p.Run(Loop::kTrilinear), 20);

  std::atomic<int> stop{1};
  p.s.piStopFlag = &stop;
  EXPECT_EQ(p.Run(Loop::kNearest), kSentinel16);
  stop = 0;
  EXPECT_EQ(p.Run(Loop::kNearest), 20);

  p.s.iImagePixelHLen = 2;  // the image holds one pixel, not two: left alone
  EXPECT_EQ(p.Run(Loop::kNearest), kSentinel16);
}

TEST(SlabResampling, CallersRoundingModeIsRestored) {
  for (Loop loop : {Loop::kNearest, Loop::kTrilinear}) {
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    OnePixel p(2.25, 0);
    p.ctx.iThreadCount = 1;  // the caller's thread runs the loop
    p.Run(loop);
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    std::fesetround(FE_TONEAREST);
  }
}

}  // namespace
