// Per-plane loops and the linear map of the volume conversion, called directly.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "rendering/volume/VolumeConversionLoops.h"
#include "rendering/volume/VolumeShort.h"

namespace {

// Three source planes of float samples over z 0..2, x 0..2, all set to value; volume output
// over x 0..2, y 0..0, z 0..2.
struct FloatWindow {
  explicit FloatWindow(float value) {
    for (int i = 0; i < 3; ++i) {
      storage.push_back(std::make_unique<CArray2D<float>>(0, 2, 0, 2));
      for (long long k = 0; k < 9; ++k) storage.back()->m_ptData[k] = value;
      planes.push_back(storage.back().get());
    }
    volume.SetBounds(0, 2, 0, 0, 0, 2);
  }
  volloops::PlaneLoopArgs Args(int plane, int radius, bool transform) const {
    volloops::PlaneLoopArgs a;
    a.iSourcePlane = plane;
    a.iRadius = radius;
    a.iXUpper = a.iZUpper = 2;
    a.bTransform = transform;
    return a;
  }
  std::vector<std::unique_ptr<CArray2D<float>>> storage;
  std::vector<CArray2D<float>*> planes;
  CVolumeShort<> volume;
};

}  // namespace

TEST(VolumeLoops, TransformLimitsAndTruncation) {
  struct Case {
    float sample, slope, intercept;
    short expected;
  };
  const Case cases[] = {
      {40000.0f, 1.0f, 0.0f, 32767}, {-40000.0f, 1.0f, 0.0f, -32768}, {12.7f, 1.0f, 0.0f, 12},
      {-12.7f, 1.0f, 0.0f, -12},     {100.0f, 2.0f, -0.5f, 199},
  };
  for (const Case& c : cases) {
    FloatWindow w(c.sample);
    w.volume.m_tfTransSlopeV2Z = c.slope;
    w.volume.m_tfTransInterceptV2Z = c.intercept;
    volloops::CopyXZPlane(w.volume, w.planes, w.Args(1, 0, true));
    EXPECT_EQ(w.volume(1, 0, 1), c.expected) << c.sample;
  }
  // The 16-bit loops do not transform.
  FloatWindow w(12.7f);
  w.volume.m_tfTransSlopeV2Z = 100.0f;
  volloops::CopyXZPlane(w.volume, w.planes, w.Args(1, 0, false));
  EXPECT_EQ(w.volume(2, 0, 2), 12);
}

TEST(VolumeLoops, RadiusZeroGivesTheSampleItself) {
  FloatWindow w(-7.9f);
  w.volume.PrepareConvolutionMatrix(0);
  for (int filter = 0; filter < 3; ++filter) {
    w.volume(0, 0, 0) = 0;
    const auto a = w.Args(1, 0, false);
    if (filter == 0) volloops::ConvolveXZPlane(w.volume, w.planes, a);
    if (filter == 1) volloops::MeanXZPlane(w.volume, w.planes, a);
    if (filter == 2) volloops::MedianXZPlane(w.volume, w.planes, a);
    EXPECT_EQ(w.volume(0, 0, 0), -7) << filter;
  }
}

TEST(VolumeLoops, SamplesOutsideTheVolumeEnterWithTheirWeight) {
  FloatWindow w(64.0f);
  w.volume.PrepareConvolutionMatrix(1);
  // Plane 0: the layer of plane -1 (weights 16 of 64) is the volume's default 0.
  volloops::ConvolveXZPlane(w.volume, w.planes, w.Args(0, 1, false));
  EXPECT_EQ(w.volume(1, 0, 1), 48);
  // Corner column: also x -1 and z -1 fall outside the planes (their default 0).
  EXPECT_EQ(w.volume(0, 0, 0), 27);  // 64 * (3*3*3 of 4*4*4 weights inside) / 64
  // The volume's default enters the same way.
  w.volume.m_tDefault = 16;
  volloops::ConvolveXZPlane(w.volume, w.planes, w.Args(2, 1, false));
  EXPECT_EQ(w.volume(1, 0, 1), 52);  // (48 * 64 + 16 * 16) / 64
  // Mean and median over the last plane: 18 of 27 samples inside.
  w.volume.m_tDefault = 0;
  volloops::MeanXZPlane(w.volume, w.planes, w.Args(2, 1, false));
  EXPECT_EQ(w.volume(1, 0, 1), 42);  // 64 * 18 / 27 = 42.67
  volloops::MedianXZPlane(w.volume, w.planes, w.Args(2, 1, false));
  EXPECT_EQ(w.volume(1, 0, 1), 64);
  volloops::MedianXZPlane(w.volume, w.planes, w.Args(2, 1, false));
  EXPECT_EQ(w.volume(0, 0, 0), 0);  // 8 of 27 inside
}

TEST(VolumeLoops, LinearMapLimitsToTheStoredRange) {
  CVolumeShort<> v;
  struct Case {
    short value;
    float slope, intercept;
    short expected;
  };
  const Case cases[] = {
      {100, 1.0f, 0.5f, 100},     {-5, 1.0f, 0.0f, 0},       // below m_tsSMin
      {7001, 1.0f, 0.0f, 7000},   {32767, 0.2f, 0.0f, 6553},  // truncation toward zero
      {7000, 10.0f, 0.0f, 7000},  // 70000 is limited, not wrapped to 4464
      {-7000, 10.0f, 0.0f, 0},    // -70000 is not wrapped to -4464 either
  };
  for (const Case& c : cases) {
    short s = c.value;
    volloops::MapLinear(&s, 1, c.intercept, c.slope, v);
    EXPECT_EQ(s, c.expected) << c.value;
  }
}
