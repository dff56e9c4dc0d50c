// Grid-line suppression: the registry switch, a synthetic grid pattern removed at the scaled peak,
// the 0 .. 255 result and the debug bitmap of the detection block.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "FilterTestTools.h"
#include "filters/EliminateGrid.h"
#include "filters/QuillonApp.h"
#include "platform/testsupport/RegistryValues.h"

namespace {

using namespace filtertest;

constexpr const wchar_t* kGridKey = L"Software\\Halvex\\QVFilter\\GridReduce";

// Amplitude of the wave of the given frequency along x over the central rows and columns (each
// row's mean removed first).
double Amplitude(const std::vector<unsigned short>& image, int w, int h, double cyclesPerPixel) {
  double c = 0, s = 0, n = 0;
  for (int y = h / 4; y < 3 * h / 4; ++y) {
    double mean = 0;
    for (int x = w / 4; x < 3 * w / 4; ++x) mean += image[static_cast<std::size_t>(y) * w + x];
    mean /= (w / 2);
    for (int x = w / 4; x < 3 * w / 4; ++x) {
      const double phase = 2 * std::numbers::pi * cyclesPerPixel * x;
      c += (image[static_cast<std::size_t>(y) * w + x] - mean) * std::cos(phase);
      s += (image[static_cast<std::size_t>(y) * w + x] - mean) * std::sin(phase);
      n += 1;
    }
  }
  return 2 * std::hypot(c, s) / n;
}

TEST(GridReduce, WithoutSettingsTheImageStays) {
  const orvtest::ScopedRegistry registry;
  const std::vector<unsigned short> input = RandomPixels<unsigned short>(64 * 48, 5, 4000);
  for (const auto& values : {std::vector<DWORD>{}, std::vector<DWORD>{20, 80, 0}, std::vector<DWORD>{80, 20, 3}}) {
    if (!values.empty()) {
      orvtest::SetRegistryDword(HKEY_CURRENT_USER, kGridKey, L"RangeMin", values[0]);
      orvtest::SetRegistryDword(HKEY_CURRENT_USER, kGridKey, L"RangeMax", values[1]);
      orvtest::SetRegistryDword(HKEY_CURRENT_USER, kGridKey, L"MaskRadius", values[2]);
    }
    std::vector<unsigned short> image = input;
    CQuillonApp app;
    ASSERT_EQ(app.FilterFor16bit(64, 48, image.data(), L"GridReduce"), CQuillonApp::kDone);
    EXPECT_EQ(image, input);
  }
}

TEST(GridReduce, RemovesASyntheticGrid) {
  const orvtest::ScopedRegistry registry;
  const orvtest::ScopedEnv data("XDG_DATA_HOME", orvtest::MakeTempDir("data").c_str());
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kGridKey, L"RangeMin", 5);
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kGridKey, L"RangeMax", 80);
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kGridKey, L"MaskRadius", 3);

  // 1000 x 800: detection block 256 x 256, spectrum 1024 x 1024. Grid lines at block index 10
  // (10 cycles per 256 columns) must be notched at index 40 of the full spectrum; an anatomy-like
  // slow wave along y and noise stay.
  const int w = 1000, h = 800;
  const double grid = 10.0 / 256.0, slow = 3.0 / 800.0;
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0.0, 20.0);
  std::vector<unsigned short> image(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image[static_cast<std::size_t>(y) * w + x] = static_cast<unsigned short>(
          2000 + 300 * std::cos(2 * std::numbers::pi * grid * x) + 600 * std::cos(2 * std::numbers::pi * slow * y) +
          noise(rng));
  const double gridBefore = Amplitude(image, w, h, grid);
  ASSERT_NEAR(gridBefore, 300, 10);

  CQuillonApp app;
  ASSERT_EQ(app.FilterFor16bit(w, h, image.data(), L"GridReduce"), CQuillonApp::kDone);
  const auto [lo, hi] = std::minmax_element(image.begin(), image.end());
  EXPECT_EQ(*lo, 0);
  EXPECT_EQ(*hi, 255);
  // The 0 .. 255 stretch scales the remaining anatomy by about 255 / 1200.
  const double scale = 255.0 / 1200.0;
  EXPECT_LT(Amplitude(image, w, h, grid), 0.1 * 300 * scale);
  double slowWave = 0;
  {
    double c = 0, n = 0;
    for (int y = 0; y < h; ++y) {
      c += image[static_cast<std::size_t>(y) * w + w / 2] * std::cos(2 * std::numbers::pi * slow * y);
      n += 1;
    }
    slowWave = 2 * c / n;
  }
  EXPECT_NEAR(slowWave, 600 * scale, 0.25 * 600 * scale);

  // The detection block's log-magnitude spectrum: 257 x 257, 8-bit.
  const std::string bmp = orvtest::ReadFile(orvtest::Narrow(CEliminateGrid<float>::DebugBitmapPath()));
  ASSERT_GE(bmp.size(), 54u);
  std::int32_t bw = 0, bh = 0;
  std::uint16_t bpp = 0;
  std::memcpy(&bw, bmp.data() + 18, 4);
  std::memcpy(&bh, bmp.data() + 22, 4);
  std::memcpy(&bpp, bmp.data() + 28, 2);
  EXPECT_EQ(bw, 257);
  EXPECT_EQ(bh, 257);
  EXPECT_EQ(bpp, 8);
}

TEST(GridReduce, SixteenBitValuesComeBackInByteRange) {
  // Values up to 4000 and a ring that finds nothing beyond the block's corners: the zero frequency
  // is notched and the result still spans 0 .. 255.
  CArray2D<float> image(0, 127, 0, 95);
  const std::vector<unsigned short> pixels = RandomPixels<unsigned short>(128 * 96, 3, 4000);
  for (long long i = 0; i < image.m_llCount; ++i) image.m_ptData[i] = pixels[static_cast<std::size_t>(i)];
  const orvtest::ScopedEnv data("XDG_DATA_HOME", orvtest::MakeTempDir("data").c_str());
  CEliminateGrid<float> filter(0.15f, 0.15f, 150, 200, 2);
  ASSERT_TRUE(filter.Apply(image));
  EXPECT_FLOAT_EQ(filter.m_fRangeMin, 1.5f);
  EXPECT_EQ(image.m_iXMin, -64);
  EXPECT_EQ(image.m_iYMin, -48);
  const auto [lo, hi] = std::minmax_element(image.m_ptData, image.m_ptData + image.m_llCount);
  // Within rounding of the FFT level that ran (its bits differ between levels).
  EXPECT_NEAR(*lo, 0.0f, 1e-4f);
  EXPECT_NEAR(*hi, 255.0f, 1e-4f);
}

}  // namespace
