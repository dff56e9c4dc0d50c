// The frequency-domain enhancement in process: BRQ and the five presets against a numpy reference
// written from the filter's description, the pass band of Lowpass, and the block-mean stretch.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "FilterTestTools.h"
#include "fft/FftCpu.h"
#include "fft/FftDispatch.h"
#include "filters/BrqFilter.h"
#include "filters/QuillonApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/text/NumberText.h"

namespace {

using namespace filtertest;

// A smooth field with noise over 0 .. max: what the enhancement has to work on.
std::vector<unsigned short> TestImage(int w, int h, unsigned seed, int max) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, max * 0.03);
  std::vector<unsigned short> out(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double v = max * (0.5 + 0.3 * std::sin(x * 0.05) * std::cos(y * 0.07) + 0.1 * std::sin(x * 0.9)) + noise(rng);
      out[static_cast<std::size_t>(y) * w + x] = static_cast<unsigned short>(std::clamp(v, 0.0, double(max)));
    }
  return out;
}

struct BrqCase {
  const wchar_t* command;
  // dx dy zmv rx ry hmin hmax boost bmin bmax level threesigma, as the reference reads them
  const char* referenceArgs;
};

TEST(BrqFilter, EqualsNumpyReference) {
  ORVTEST_REQUIRE_PYTHON(kNumpy);
  const orvtest::ScopedRegistry registry;
  const fs::path dir = orvtest::MakeTempDir("brq");
  const BrqCase cases[] = {
      {L"BRQ,XPixelSizeInMm=0.1,YPixelSizeInMm=0.12,ZeroMaskValue=0.3,XZeroMaskRadiusInMm=4,YZeroMaskRadiusInMm=6,"
       L"HighLpPerMmMin=2,HighLpPerMmMax=4,HighBoostValue=1.8,HighBoostLpPerMmMin=0.5,HighBoostLpPerMmMax=1.5",
       "0.1 0.12 0.3 4 6 2 4 1.8 0.5 1.5 0 0"},
      {L"BRQ,XPixelSizeInMm=0.1,YPixelSizeInMm=0.1,ZeroMaskValue=0.5,XZeroMaskRadiusInMm=5,YZeroMaskRadiusInMm=5,"
       L"BoostPlusLevel=3",
       "0.1 0.1 0.5 5 5 0 0 0 0 0 3 0"},
      {L"Highpass", "0.15 0.15 0.5 5 5 0 0 0 0 0 0 1"},
      {L"UltraHighpass", "0.15 0.15 0 5 5 0 0 0 0 0 0 1"},
      {L"HighpassForPanorama", "0.15 0.15 0 5 50 0 0 0 0 0 0 1"},
      {L"Lowpass", "0.15 0.15 0 0 0 2.5 5 0 0 0 0 1"},
      {L"UltraLowpass", "0.15 0.15 0 0 0 1.25 2.5 0 0 0 0 1"},
  };
  for (const auto& [w, h] : {std::pair{300, 200}, std::pair{512, 512}}) {
    const std::vector<unsigned short> input = TestImage(w, h, static_cast<unsigned>(w + h), 4000);
    WriteRaw(dir / "in.raw", input);
    for (const BrqCase& c : cases) {
      SCOPED_TRACE(orvtest::Narrow(c.command) + " on " + std::to_string(w) + " x " + std::to_string(h));
      std::vector<unsigned short> ours = input;
      CQuillonApp app;
      ASSERT_EQ(app.FilterFor16bit(w, h, ours.data(), c.command), CQuillonApp::kDone);
      ASSERT_EQ(Python("brq_reference.py", Quote(dir / "in.raw") + " " + std::to_string(h) + " " + std::to_string(w) +
                                               " 16 " + c.referenceArgs + " " + Quote(dir / "out.raw")),
                0);
      const std::vector<unsigned short> expected = ReadRaw<unsigned short>(dir / "out.raw");
      ASSERT_EQ(expected.size(), ours.size());
      int worst = 0;
      for (std::size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(int(ours[i]) - int(expected[i])));
      EXPECT_LE(worst, 1);
      EXPECT_NE(ours, input);
    }
  }
}

// The same phantom filtered at every FFT level the processor offers stays within one grey level of
// the baseline level's result.
TEST(BrqFilter, EveryFftLevelMatchesTheBaseline) {
  const orvtest::ScopedRegistry registry;
  fft::ChooseProcessorLevel();
  const std::int32_t saved = fft::ProcessorLevel;
  fft::EnableCpuFeatureOptIn(fft::CpuAvxOptInCode);
  fft::InitDispatchLevelFromCpuid();
  const std::int32_t top = fft::ProcessorLevel;
  for (const auto& [w, h] : {std::pair{300, 200}, std::pair{512, 512}})
    for (const wchar_t* command : {L"Highpass", L"BRQ,XPixelSizeInMm=0.1,YPixelSizeInMm=0.1,ZeroMaskValue=0.5,"
                                                 L"XZeroMaskRadiusInMm=5,YZeroMaskRadiusInMm=5,BoostPlusLevel=3"}) {
      SCOPED_TRACE(orvtest::Narrow(command) + " on " + std::to_string(w) + " x " + std::to_string(h));
      const std::vector<unsigned short> input = TestImage(w, h, 7, 4000);
      std::vector<unsigned short> baseline;
      for (std::int32_t level = 0; level <= top; ++level) {
        fft::ProcessorLevel = level;
        std::vector<unsigned short> ours = input;
        CQuillonApp app;
        ASSERT_EQ(app.FilterFor16bit(w, h, ours.data(), command), CQuillonApp::kDone);
        if (level == 0) {
          baseline = ours;
          continue;
        }
        int worst = 0;
        for (std::size_t i = 0; i < ours.size(); ++i)
          worst = std::max(worst, std::abs(int(ours[i]) - int(baseline[i])));
        EXPECT_LE(worst, 1) << "level " << level;
      }
    }
  fft::ProcessorLevel = saved;
}

TEST(BrqFilter, PaddingKeepsTheCallersRanges) {
  // 300 x 200 from (-7, 3): the result keeps those ranges; a zero pixel size leaves the image.
  CArray2D<float> image(-7, 292, 3, 202);
  for (long long i = 0; i < image.m_llCount; ++i) image.m_ptData[i] = float(i % 977);
  const CArray2D<float> original(image);
  CBrqFilterParams p;
  p.m_fXPixelSizeInMm = p.m_fYPixelSizeInMm = 0.15f;
  p.m_fHighLpPerMmMin = 2.5f;
  p.m_fHighLpPerMmMax = 5.0f;
  EXPECT_FALSE(ApplyBrqFrequencyFilter(p, image, std::string()));
  EXPECT_EQ(image.m_iXMin, -7);
  EXPECT_EQ(image.m_iXMax, 292);
  EXPECT_EQ(image.m_iYMin, 3);
  EXPECT_EQ(image.m_iYMax, 202);
  EXPECT_NE(std::memcmp(image.m_ptData, original.m_ptData, sizeof(float) * image.m_llCount), 0);

  CArray2D<float> same(original);
  p.m_fXPixelSizeInMm = 0.0f;
  ApplyBrqFrequencyFilter(p, same, std::string());
  EXPECT_EQ(std::memcmp(same.m_ptData, original.m_ptData, sizeof(float) * same.m_llCount), 0);
}

TEST(BrqFilter, LowpassBand) {
  // 256 x 256 with 0.15 mm pixels: index steps of 1 / 38.4 lp/mm, 3.33 lp/mm at the axis edge.
  CBrqFilterParams p;
  p.m_fXPixelSizeInMm = p.m_fYPixelSizeInMm = 0.15f;
  p.m_fHighLpPerMmMin = 2.5f;
  p.m_fHighLpPerMmMax = 5.0f;
  struct Wave {
    int index;      // cycles across the 256 columns
    double gain;    // expected amplitude ratio
  };
  for (const Wave& wave : {Wave{40, 1.0}, Wave{96, 1.0}, Wave{128, (5.0 - 128 / 38.4) / 2.5}}) {
    SCOPED_TRACE(wave.index);
    CArray2D<float> image(0, 255, 0, 255);
    for (int y = 0; y <= 255; ++y)
      for (int x = 0; x <= 255; ++x)
        image(x, y) = 1000.0f + 500.0f * float(std::cos(2 * std::numbers::pi * wave.index * x / 256.0));
    CArray2D<float> filtered(image);
    ApplyBrqFrequencyFilter(p, filtered, std::string());
    for (int y = 0; y <= 255; y += 51)
      for (int x = 0; x <= 255; x += 17)
        ASSERT_NEAR(filtered(x, y) - 1000.0f, (image(x, y) - 1000.0f) * wave.gain, 0.05) << x << ", " << y;
  }
  EXPECT_NEAR((5.0 - 128 / 38.4) / 2.5, 0.67, 0.005);
}

TEST(BrqFilter, BlockMeanStretch) {
  // 100 x 100: margins 5, blocks from 5 to 75 in steps of 10 (64 blocks); a bright 10 x 10 patch
  // on a block sets the top of the range, a patch beside every block does not.
  struct Case {
    int x0, y0;
    float background, patch;
  };
  for (const Case& c : {Case{5, 5, 0, 65535}, Case{75, 75, 0, 65535}, Case{75, 5, 0, 65535},
                        Case{85, 85, 32767.5f, 65535}, Case{90, 40, 32767.5f, 65535}}) {
    SCOPED_TRACE(std::to_string(c.x0) + ", " + std::to_string(c.y0));
    CArray2D<float> image(0, 99, 0, 99);
    for (long long i = 0; i < image.m_llCount; ++i) image.m_ptData[i] = 1000.0f;
    for (int y = c.y0; y < c.y0 + 10; ++y)
      for (int x = c.x0; x < c.x0 + 10; ++x) image(x, y) = 3000.0f;
    CQuillonApp::StretchToBlockMeanRange(16, image);
    EXPECT_EQ(image(50, 50), c.background);
    EXPECT_EQ(image(c.x0 + 5, c.y0 + 5), c.patch);
  }
  // A constant image: every pixel is the range's bottom and becomes half range, truncated.
  for (const int bits : {16, 8}) {
    CArray2D<float> image(0, 99, 0, 99);
    for (long long i = 0; i < image.m_llCount; ++i) image.m_ptData[i] = 1234.0f;
    CQuillonApp::StretchToBlockMeanRange(bits, image);
    CArray2D<unsigned short> back;
    back = image;
    EXPECT_EQ(back(17, 63), bits == 16 ? 32767 : 127);
  }
  // Under 12 columns there is no block: the pixel range keeps the grey scale's direction.
  CArray2D<float> ramp(0, 10, 0, 40);
  for (int y = 0; y <= 40; ++y)
    for (int x = 0; x <= 10; ++x) ramp(x, y) = float(100 + x + y);
  CQuillonApp::StretchToBlockMeanRange(8, ramp);
  EXPECT_EQ(ramp(0, 0), 0.0f);
  EXPECT_EQ(ramp(10, 40), 255.0f);
  EXPECT_LT(ramp(3, 3), ramp(4, 4));
}

}  // namespace
