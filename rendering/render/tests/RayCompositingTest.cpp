// The compositing workers of the ray caster (methods 0, 8, 6, 9, 5 and 7): an empty table, an
// opaque box seen along an axis worked out by hand, early termination, labels, set tables, picks,
// observed-cell marks and pictures across worker counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "rendering/render/Organ.h"
#include "rendering/render/RavoLutBank.h"
#include "rendering/render/RayCaster.h"
#include "rendering/render/RenderBuffer.h"
#include "rendering/render/TeskRavoParam.h"
#include "rendering/render/VolumeView.h"
#include "rendering/render/tests/RayTestScene.h"

namespace {

constexpr float kRkMiss = -100000.0f;

using raytest::kImage;
using raytest::kSide;

// The test scene with an empty table (the bank's defaults cleared), no light-dependent shading
// (k = 0) and method 0, looking along +z from z = -10: entering the box of RkBox at z = 2.
struct RkScene : raytest::CScene {
  explicit RkScene(std::vector<short> samples) : CScene(std::move(samples)) {
    const double none[3] = {0.0, 0.0, 0.0};
    bank.CurrentLut().SetRange(0, CRavoLut::kEntryCount - 1, none, none, 0.0);
    bank.SetBlendingWeight(0.0);
    p.ravoctValInterpMethod = 0;
    Look(2, 1);
  }
};

// Value inside x, y in [10, 30] and z in [15, 25], 0 elsewhere.
std::vector<short> RkBox(short value) {
  std::vector<short> v = raytest::Volume(0);
  for (int z = 15; z <= 25; ++z)
    for (int y = 10; y <= 30; ++y)
      for (int x = 10; x <= 30; ++x) v[raytest::Index(x, y, z)] = value;
  return v;
}

unsigned char RkByte(double v) { return static_cast<unsigned char>(static_cast<int>(std::min(1.0, v) * 255.0)); }

TEST(RayCompositingTest, EmptyTableGivesBackgroundAndMissDepth) {
  std::mt19937 gen(5);
  std::vector<short> v = raytest::Volume(0);
  std::uniform_int_distribution<int> value(0, 4000);
  for (short& s : v) s = static_cast<short>(value(gen));
  for (const int method : {0, 6, 8, 9}) {
    RkScene scene(v);
    scene.p.ravoctValInterpMethod = method;
    scene.p.backGroundR = 0.2;
    scene.p.backGroundG = 0.4;
    scene.p.backGroundB = 1.0;
    scene.p.ravomarkingResult = 1;
    ASSERT_EQ(scene.Render(), 0);
    for (int j = 0; j < kImage; ++j)
      for (int i = 0; i < kImage; ++i) {
        const unsigned char* px = scene.Pixel(i, j);
        ASSERT_EQ(px[0], 51) << method << " " << i << " " << j;
        ASSERT_EQ(px[1], 102);
        ASSERT_EQ(px[2], 255);
        ASSERT_EQ(px[3], 255);
        ASSERT_EQ(scene.DepthAt(i, j), kRkMiss);
      }
  }
}

// An axis-aligned box of value 1000 (table entries 900 and up) seen head-on: the first composited
// sample lies on the face z = 15 where the gradient points along the ray (d = 1), inner samples
// have no gradient. Integer sample positions, so no value is interpolated across the face.
TEST(RayCompositingTest, OpaqueBoxAlongAnAxis) {
  struct Case {
    const char* name;
    double opacity, k, attn1, termination;
    int specular;
    std::array<double, 3> rgb;  // expected, before the byte conversion
    float depth;                // 0: not checked beyond a hit
  };
  const double T11 = std::pow(0.9, 11);  // eleven samples z = 15..25 of opacity 0.1
  const double bg[3] = {0.0, 0.0, 1.0};
  const auto partial = [&](double c, double b) { return c * (1.0 - T11) * (1.0 - T11) + T11 * b; };
  const Case cases[] = {
      {"opaque", 1.0, 0.0, 0.0, 0.1, 0, {1.0, 0.5, 0.25}, -25.0f},
      {"opaque, light straight on", 1.0, 0.8, 0.0, 0.1, 0, {1.0, 0.5, 0.25}, -25.0f},
      {"specular saturates", 1.0, 0.8, 0.0, 0.1, 1, {1.0, 1.0, 1.0}, -25.0f},
      // The face is 13 units behind the entry at z = 2: att = 1 / (169 * 0.01 + 1).
      {"attenuated", 1.0, 0.8, 0.01, 0.1, 0, {1.0 / 2.69, 0.5 / 2.69, 0.25 / 2.69}, -25.0f},
      {"translucent to the end", 0.1, 0.0, 0.0, 0.0, 0, {partial(1.0, bg[0]), partial(0.5, bg[1]), partial(0.25, bg[2])}, 0.0f},
      // T: 0.5, 0.25, 0.125, 0.0625 < 0.1 stops at z = 18 with T = 0.
      {"terminated", 0.5, 0.0, 0.0, 0.1, 0, {0.9375, 0.46875, 0.234375}, -28.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RkScene scene(RkBox(1000));
    scene.Table(900, 29999, {1.0, 0.5, 0.25}, c.opacity);
    scene.bank.SetBlendingWeight(c.k);
    scene.p.castingTerminationValue = c.termination;
    scene.p.ravospecular = c.specular;
    scene.p.ravolightAttn = c.attn1 > 0.0;
    scene.p.lightAttn1 = c.attn1;
    scene.p.backGroundB = bg[2];
    ASSERT_EQ(scene.Render(), 0);
    for (const auto& [i, j] : {std::pair{16, 16}, std::pair{8, 20}}) {
      const unsigned char* px = scene.Pixel(i, j);
      for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(px[ch], RkByte(c.rgb[static_cast<std::size_t>(ch)]), 1) << ch;
      EXPECT_EQ(px[3], 255);
      if (c.depth != 0.0f)
        EXPECT_NEAR(scene.DepthAt(i, j), c.depth, 1e-3);
      else
        EXPECT_LT(scene.DepthAt(i, j), -25.0f);
    }
    // Beside the box (x = 5.0001): background, miss depth.
    EXPECT_EQ(scene.Pixel(31, 16)[2], RkByte(bg[2]));
    EXPECT_EQ(scene.Pixel(31, 16)[0], 0);
    EXPECT_EQ(scene.DepthAt(31, 16), kRkMiss);
  }
}

// Labels 5 on x >= 20: method 0 colours opaque labelled tissue by the label entry; method 6 shows a
// labelled region inside transparent tissue opaque in its label colour, and method 0 does not;
// method 9 draws the labels alone.
TEST(RayCompositingTest, LabelColours) {
  struct Case {
    const char* name;
    int method;
    double tissueOpacity;
    std::array<int, 3> labelled, unlabelled;  // pixels (16, 16) and (24, 16); -1: background
    float labelledDepth;
  };
  const Case cases[] = {
      {"method 0, opaque tissue", 0, 1.0, {0, 255, 0}, {255, 0, 0}, -25.0f},
      {"method 0, transparent tissue", 0, 0.0, {-1, -1, -1}, {-1, -1, -1}, kRkMiss},
      // The labels reach the box entry at z = 2: the first sample there is all label.
      {"method 6, transparent tissue", 6, 0.0, {0, 255, 0}, {-1, -1, -1}, -12.0f},
      // Labels alone, opacity 0.5 per unit step: four samples z = 2..5 leave T below 0.1.
      {"method 9 ignores the tissue", 9, 1.0, {0, 239, 0}, {-1, -1, -1}, -15.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RkScene scene(c.tissueOpacity > 0.0 ? RkBox(1000) : raytest::Volume(1000));
    scene.Table(900, 29999, {1.0, 0.0, 0.0}, c.tissueOpacity);
    scene.Table(30005, 30005, {0.0, 1.0, 0.0}, 0.5);
    for (int z = 0; z < kSide; ++z)
      for (int y = 0; y < kSide; ++y)
        for (int x = 20; x < kSide; ++x) scene.Mark(x, y, z) = 5;
    scene.p.ravoctValInterpMethod = c.method;
    scene.p.ravomarkingResult = 1;
    scene.p.castingTerminationValue = 0.1;
    scene.p.backGroundB = 1.0;
    ASSERT_EQ(scene.Render(), 0);
    const auto check = [&](int i, const std::array<int, 3>& rgb) {
      const unsigned char* px = scene.Pixel(i, 16);
      const std::array<int, 3> expected = rgb[0] < 0 ? std::array<int, 3>{0, 0, 255} : rgb;
      for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(px[ch], expected[static_cast<std::size_t>(ch)], 1) << i << " " << ch;
    };
    check(16, c.labelled);
    check(24, c.unlabelled);
    EXPECT_NEAR(scene.DepthAt(16, 16), c.labelledDepth, 1e-3);
  }
}

// Method 5 over an opaque red box with labels 5 (green, opacity 0.5) on x >= 20: the two flags
// select what shows at a labelled (16, 16) and an unlabelled (24, 16) pixel; pixels whose alpha
// byte is 0 become opaque black; clearObservedRegion erases the sampled cells' marks.
TEST(RayCompositingTest, SelectiveMarking) {
  struct Case {
    const char* name;
    int colourFlag, opacityFlag, erase;
    std::array<int, 3> labelled, unlabelled;  // -1: background
  };
  const Case cases[] = {
      {"colour flag: unlabelled tissue disappears", 1, 0, 0, {255, 0, 0}, {-1, -1, -1}},
      // The labels' opacity from the entry z = 2 on: four samples of 0.5, all within 3 units of the
      // entry (u trails the sample by 2), so shaded 0.2 |d| + 0.8 = 0.8 with no gradient.
      {"both flags: label opacity and colour", 1, 1, 0, {0, 191, 0}, {255, 0, 0}},
      {"opacity flag: label colour on tissue opacity", 0, 1, 0, {0, 255, 0}, {-1, -1, -1}},
      {"no flag: tissue alone", 0, 0, 0, {255, 0, 0}, {255, 0, 0}},
      {"no flag, erasing", 0, 0, 1, {255, 0, 0}, {255, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RkScene scene(RkBox(1000));
    scene.Table(900, 29999, {1.0, 0.0, 0.0}, 1.0);
    scene.Table(30005, 30005, {0.0, 1.0, 0.0}, 0.5);
    for (int z = 0; z < kSide; ++z)
      for (int y = 0; y < kSide; ++y)
        for (int x = 20; x < kSide; ++x) scene.Mark(x, y, z) = 5;
    const std::vector<unsigned char> marks = scene.Marks();
    std::memset(scene.colour.data, 0xFF, static_cast<std::size_t>(scene.colour.size));
    unsigned char* hidden = scene.colour.data + (static_cast<std::size_t>(20) * RenderBuffer::kSide + 16) * 4;
    hidden[3] = 0;
    scene.p.ravoctValInterpMethod = 5;
    scene.p.ravomarkingResult = c.colourFlag;
    scene.p.ravomarkingOpacityResult = c.opacityFlag;
    scene.p.clearObservedRegion = c.erase;
    scene.p.castingTerminationValue = 0.1;
    scene.p.backGroundB = 1.0;
    scene.p.cpuNums = 1;
    ASSERT_EQ(scene.Render(), 0);
    const auto check = [&](int i, const std::array<int, 3>& rgb) {
      const unsigned char* px = scene.Pixel(i, 16);
      const std::array<int, 3> expected = rgb[0] < 0 ? std::array<int, 3>{0, 0, 255} : rgb;
      for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(px[ch], expected[static_cast<std::size_t>(ch)], 1) << i << " " << ch;
      EXPECT_EQ(px[3], 255);
    };
    check(16, c.labelled);
    check(24, c.unlabelled);
    EXPECT_EQ(scene.Pixel(16, 20)[0], 0);
    EXPECT_EQ(scene.Pixel(16, 20)[1], 0);
    EXPECT_EQ(scene.Pixel(16, 20)[2], 0);
    EXPECT_EQ(scene.Pixel(16, 20)[3], 255);
    if (c.erase) {
      EXPECT_EQ(scene.Mark(20, 20, 15), 0);  // sampled at the face
      EXPECT_EQ(scene.Mark(20, 20, 0), 5);   // outside the box: never sampled
    } else {
      EXPECT_TRUE(scene.Marks() == marks);
    }
  }
}

// Method 7 over an opaque red box: the shown set 0 applies where bit 0 of the set bytes is set
// (cleared here on x >= 20); without set bytes nothing is drawn.
TEST(RayCompositingTest, MaskSetTables) {
  RkScene scene(RkBox(1000));
  scene.Table(900, 29999, {1.0, 0.0, 0.0}, 1.0);
  for (int z = 0; z < kSide; ++z)
    for (int y = 0; y < kSide; ++y)
      for (int x = 20; x < kSide; ++x) scene.organ->dataMaskMist.pucData[raytest::Index(x, y, z)] = 0xFE;
  scene.p.ravoctValInterpMethod = 7;
  scene.p.castingTerminationValue = 0.1;
  scene.p.backGroundB = 1.0;
  ASSERT_EQ(scene.Render(), 0);
  const unsigned char* off = scene.Pixel(16, 16);  // x = 20.0001: every corner without set 0
  EXPECT_EQ(off[0], 0);
  EXPECT_EQ(off[2], 255);
  EXPECT_EQ(scene.DepthAt(16, 16), kRkMiss);
  const unsigned char* on = scene.Pixel(24, 16);  // x = 12.0001
  EXPECT_EQ(on[0], 255);
  EXPECT_EQ(on[2], 0);
  EXPECT_NEAR(scene.DepthAt(24, 16), -25.0f, 1e-3);
  // A cell with one corner in set 0 (x = 19 and 20) takes it: the sample at the face is red.
  EXPECT_EQ(scene.Pixel(17, 16)[0], 255);

  // A pick through pixel (24, 15) prints its steps: each fine step, each listed set, the terms of
  // the active set 0 and the sample's result.
  scene.p.pickingFlag = 1;
  scene.p.pickIn[0] = 0.55;
  scene.p.pickIn[1] = 0.0;
  testing::internal::CaptureStdout();
  ASSERT_EQ(scene.organ->RenderDispatch(scene.p), 0);
  const std::string printed = testing::internal::GetCapturedStdout();
  for (const char* line : {"after 24 15 ", " sono 2ct 999 alpha 1.000000  rgb 1.000000 0.000000 0.000000",
                           " curMask 0 pointR ", " sono 3 alpha 1.000000  rgb 1.000000 0.000000 0.000000"})
    EXPECT_NE(printed.find(line), std::string::npos) << line << " in\n" << printed.substr(0, 2000);
  scene.p.pickingFlag = 0;

  std::memset(scene.colour.data, 0x5A, static_cast<std::size_t>(scene.colour.size));
  std::memset(scene.depth.data, 0x3C, static_cast<std::size_t>(scene.depth.size));
  const std::vector<unsigned char> colour = scene.Colour(), depth = scene.Depth();
  unsigned char* masks = scene.organ->maskMist->data;
  scene.organ->maskMist->data = nullptr;
  ASSERT_EQ(scene.Render(), 0);
  scene.organ->maskMist->data = masks;
  EXPECT_TRUE(scene.Colour() == colour);
  EXPECT_TRUE(scene.Depth() == depth);
}

// Two layers along z, a faint one at z 10..12 (opacity 0.2) and a second at z 20..22: the pick is
// the sample of the largest a * step * T.
TEST(RayCompositingTest, PickIsTheMostContributingSample) {
  struct Case {
    double secondOpacity;
    double z;
  };
  // 0.3 * T = 0.3 * 0.512 at z = 20 stays below the first sample's 0.2.
  for (const Case& c : {Case{1.0, 20.0}, Case{0.3, 10.0}}) {
    std::vector<short> v = raytest::Volume(0);
    for (int z = 10; z <= 22; ++z)
      for (int y = 5; y <= 35; ++y)
        for (int x = 5; x <= 35; ++x) v[raytest::Index(x, y, z)] = z <= 12 ? 1000 : (z >= 20 ? 3000 : 0);
    RkScene scene(v);
    scene.Table(900, 1999, {1.0, 1.0, 1.0}, 0.2);
    scene.Table(2000, 29999, {1.0, 1.0, 1.0}, c.secondOpacity);
    scene.p.castingTerminationValue = 0.01;
    scene.p.pickingFlag = 1;
    scene.p.pickIn[0] = 0.0;  // pixel 15: x = 21.0001, y = 19.0001
    scene.p.pickIn[1] = 0.0;
    const std::vector<unsigned char> before = scene.Colour();
    ASSERT_EQ(scene.Render(), 0);
    EXPECT_NEAR(scene.p.pickOut[0], 21.0001, 1e-3) << c.secondOpacity;
    EXPECT_NEAR(scene.p.pickOut[1], 19.0001, 1e-3);
    EXPECT_NEAR(scene.p.pickOut[2], c.z, 1e-3);
    EXPECT_TRUE(scene.Colour() == before);  // a pick writes no colour
  }
}

// Speckled values through a ramp table with shading, highlight, attenuation, labels, skipping and
// observed-cell marks: the colour, depth and marks do not depend on the worker count.
TEST(RayCompositingTest, PicturesAndMarksAreTheSameForAnyWorkerCount) {
  std::mt19937 gen(11);
  std::vector<short> v = raytest::Volume(0);
  std::uniform_int_distribution<int> dim(0, 600), bright(600, 3000), at(0, static_cast<int>(v.size()) - 1);
  for (short& s : v) s = static_cast<short>(dim(gen));
  for (int k = 0; k < 15000; ++k) v[static_cast<std::size_t>(at(gen))] = static_cast<short>(bright(gen));
  // A chequered distance map: long steps out of every other block.
  std::vector<unsigned char> distance(10 * 10 * 10, 0);
  for (int b = 0; b < 1000; ++b) distance[static_cast<std::size_t>(b)] = static_cast<unsigned char>((b % 10 + b / 10 % 10 + b / 100) % 2);
  const VolumeView<unsigned char> distanceView{distance.data(), 10, 10, 10, 1.0, 1.0, 1.0};
  for (const int method : {0, 6, 9, 5, 7}) {
    std::vector<unsigned char> colour, depth, marks;
    for (const int workers : {1, 3, 8}) {
      SCOPED_TRACE(testing::Message() << "method " << method << " workers " << workers);
      RkScene scene(v);
      for (int lo = 600; lo < 3000; lo += 300)
        scene.Table(lo, lo + 299, {lo / 3000.0, 1.0 - lo / 3000.0, 0.5}, (lo - 500) / 6000.0);
      scene.Table(30003, 30003, {0.0, 1.0, 1.0}, 0.3);
      for (int z = 12; z < 20; ++z)
        for (int y = 12; y < 20; ++y)
          for (int x = 12; x < 20; ++x) scene.Mark(x, y, z) = 3;
      scene.bank.SetBlendingWeight(0.7);
      scene.p.ravoctValInterpMethod = method;
      scene.p.cpuNums = workers;
      scene.p.castingStep = 0.5;
      scene.p.castingTerminationValue = 0.05;
      scene.p.ravospecular = 1;
      scene.p.ravolightAttn = 1;
      scene.p.lightAttn1 = 0.001;
      scene.p.ravomarkingResult = 1;
      scene.p.ravoobserveRegionDetection = 1;
      scene.p.ravoskipMethod = 1;
      scene.p.distDataReadyFlag = 1;
      scene.p.distData = &distanceView;
      scene.p.dir[0] = 0.3;  // oblique rays
      scene.p.dir[1] = -0.2;
      ASSERT_EQ(scene.Render(), 0);
      if (workers == 1) {
        colour = scene.Colour();
        depth = scene.Depth();
        marks = scene.Marks();
        // Something was drawn and observed; labels keep their low bits.
        int hits = 0;
        for (int j = 0; j < kImage; ++j)
          for (int i = 0; i < kImage; ++i) hits += scene.DepthAt(i, j) != kRkMiss;
        EXPECT_GT(hits, method == 9 || method == 5 ? 0 : kImage * kImage / 2);  // 9, 5: labels only
        EXPECT_EQ(scene.Mark(15, 15, 15) & 0x7F, 3);
        int observed = 0;
        for (const unsigned char m : marks) observed += (m & 0x80) != 0;
        EXPECT_EQ(observed > 0, method == 0 || method == 6);
      } else {
        EXPECT_TRUE(scene.Colour() == colour);
        EXPECT_TRUE(scene.Depth() == depth);
        EXPECT_TRUE(scene.Marks() == marks);
      }
    }
  }
}

// The observed-cell marks of a head-on box: the eight corners of each fine sample, nothing in the
// coarsely crossed space before it, and only with the detection on and outside method 9.
TEST(RayCompositingTest, ObservedCellMarks) {
  struct Case {
    int method, detection;
    bool marked;
  };
  for (const Case& c : {Case{0, 0, false}, Case{0, 1, true}, Case{9, 1, false}}) {
    SCOPED_TRACE(testing::Message() << "method " << c.method << " detection " << c.detection);
    const bool detect = c.marked;
    RkScene scene(RkBox(1000));
    scene.p.ravoctValInterpMethod = c.method;
    scene.Table(900, 29999, {1.0, 1.0, 1.0}, 1.0);
    scene.p.castingTerminationValue = 0.1;
    scene.p.ravoobserveRegionDetection = c.detection;
    scene.Mark(21, 21, 16) = 7;
    ASSERT_EQ(scene.Render(), 0);
    // Pixel (16, 16) stops at its sample z = 15 in the cell x, y 20..21, z 15..16.
    EXPECT_EQ(scene.Mark(20, 20, 15), detect ? 0x80 : 0);
    EXPECT_EQ(scene.Mark(21, 21, 16), detect ? 0x87 : 7);
    EXPECT_EQ(scene.Mark(20, 20, 6), 0);
    // The fine phase's coarse probe at z = 16 marks its cell too; nothing lies behind that.
    EXPECT_EQ(scene.Mark(20, 20, 17), detect ? 0x80 : 0);
    EXPECT_EQ(scene.Mark(20, 20, 18), 0);
  }
}

}  // namespace
