// Contrast-limited adaptive equalisation: parameter rules seen in the log, target areas and
// boundary strips, a brute-force numpy reference, thread counts and bad sizes and values.
#include <gtest/gtest.h>
#include <omp.h>

#include "FilterTestTools.h"
#include "filters/QuillonApp.h"
#include "filters/SdClahe.h"
#include "platform/testsupport/RegistryValues.h"

namespace {

using namespace filtertest;

CAnalysisFilterCommand ClaheCommand(const wchar_t* text) {
  CAnalysisFilterCommand c;
  c.Parse(text);
  return c;
}

// Runs the method with the filter log on; the log's text.
class SdClaheLog : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = orvtest::MakeTempDir("clahelog");
    orvtest::SetRegistryString(HKEY_CURRENT_USER, L"Software\\Halvex\\Quillon\\Logs", L"strQuillonLogFile",
                               orvtest::W(m_dir / "Quillon.log"));
  }
  template <class T>
  std::string Run(const wchar_t* command, std::vector<T>& pixels, int w, int h) {
    for (const auto& entry : fs::directory_iterator(m_dir)) fs::remove(entry.path());
    CQuillonApp::SDCLAHE(w, h, sizeof(T) * 8, pixels.data(), ClaheCommand(command));
    std::string text;
    for (const auto& entry : fs::directory_iterator(m_dir)) text += orvtest::ReadFile(entry.path());
    return text;
  }
  orvtest::ScopedRegistry m_registry;
  fs::path m_dir;
};

// Apply's lines stand two levels in: under the method's scope and Apply's own.
TEST_F(SdClaheLog, RejectedAndUnchangedParameters) {
  const struct {
    const wchar_t* command;
    const char* line;
  } cases[] = {
      {L"SDCLAHE", "XnUl |         Invalid Param: m_iRegionXLenHalf"},
      {L"SDCLAHE,ContextualRegionX=1,ContextualRegionY=9,Clip=2", "XnUl |         Invalid Param: m_iRegionXLenHalf"},
      {L"SDCLAHE,ContextualRegionX=9,ContextualRegionY=1,Clip=2", "scK2 |         Invalid Param: m_iRegionYLenHalf"},
      {L"SDCLAHE,ContextualRegionX=9,ContextualRegionY=9", "M1lS |         m_fCliplimit = 1"},
      {L"SDCLAHE,ContextualRegionX=9,ContextualRegionY=9,Clip=1", "M1lS |         m_fCliplimit = 1"},
      {L"SDCLAHE,ContextualRegionX=9,ContextualRegionY=9,Clip=2,Bins=-1", "Invalid Param: m_uiNrBins"},
      {L"SDCLAHE,ContextualRegionX=9,ContextualRegionY=9,Clip=2,Bins=1048577", "Invalid Param: m_uiNrBins"},
      {L"SDCLAHE,ContextualRegionX=200000,ContextualRegionY=200000,Clip=2", "Invalid Param: region of"},
  };
  const std::vector<unsigned short> input = RandomPixels<unsigned short>(30 * 20, 4, 4000);
  for (const auto& c : cases) {
    std::vector<unsigned short> p = input;
    const std::string log = Run(c.command, p, 30, 20);
    EXPECT_NE(log.find(c.line), std::string::npos) << orvtest::Narrow(c.command) << "\n" << log;
    EXPECT_EQ(p, input) << orvtest::Narrow(c.command);
  }
  // A uniform image stays as it is.
  std::vector<unsigned char> flat(30 * 20, 17);
  EXPECT_NE(Run(L"SDCLAHE,ContextualRegionX=5,ContextualRegionY=5,Clip=2", flat, 30, 20).find("LVdV | "),
            std::string::npos);
  EXPECT_EQ(flat, std::vector<unsigned char>(30 * 20, 17));
}

TEST_F(SdClaheLog, HalfSizesAndBins) {
  const struct {
    const wchar_t* command;
    const char* halfX;
    const char* halfY;
  } halves[] = {
      {L"SDCLAHE,XPixelSizeInMm=0.1,YPixelSizeInMm=0.1,ContextualRegionXInMm=3,ContextualRegionYInMm=3,Clip=2",
       "iSizeOfCtxRgnXHalf = 15", "iSizeOfCtxRgnYHalf = 15"},
      {L"SDCLAHE,XPixelSizeInMm=1,YPixelSizeInMm=1,ContextualRegionXInMm=5,ContextualRegionYInMm=7,Clip=2",
       "iSizeOfCtxRgnXHalf = 2", "iSizeOfCtxRgnYHalf = 4"},
      {L"SDCLAHE,ContextualRegionX=2,ContextualRegionY=3,Clip=2", "iSizeOfCtxRgnXHalf = 1",
       "iSizeOfCtxRgnYHalf = 1"},
  };
  for (const auto& c : halves) {
    std::vector<unsigned char> p = RandomPixels<unsigned char>(40 * 40, 1, 255);
    const std::string log = Run(c.command, p, 40, 40);
    EXPECT_NE(log.find(c.halfX), std::string::npos) << log;
    EXPECT_NE(log.find(c.halfY), std::string::npos) << log;
  }
  std::vector<unsigned char> p8 = RandomPixels<unsigned char>(20 * 20, 2, 255);
  const std::string log8 = Run(L"SDCLAHE,ContextualRegionX=5,ContextualRegionY=5,Clip=2,Bins=0", p8, 20, 20);
  EXPECT_NE(log8.find("uiNrBins = 0, fCliplimit"), std::string::npos) << log8;
  EXPECT_NE(log8.find("uiNrBins = 128)"), std::string::npos) << log8;
  std::vector<unsigned short> p16 = RandomPixels<unsigned short>(20 * 20, 3, 65535);
  const std::string log16 = Run(L"SDCLAHE,ContextualRegionX=5,ContextualRegionY=5,Clip=2", p16, 20, 20);
  EXPECT_NE(log16.find("uiNrBins = 32768)"), std::string::npos) << log16;
}

// Columns 5..14 and 30..41 exposed in rows 3..16 of a 50 x 20 image; the rest is 0.
CArray2D<unsigned char> TwoBands() {
  CArray2D<unsigned char> image(0, 49, 0, 19);
  std::mt19937 rng(5);
  for (int y = 3; y <= 16; ++y)
    for (int x = 0; x < 50; ++x)
      if ((x >= 5 && x <= 14) || (x >= 30 && x <= 41)) image(x, y) = static_cast<unsigned char>(40 + rng() % 150);
  return image;
}

TEST(SdClahe, ExposedBandsAreProcessedAlone) {
  const CArray2D<unsigned char> image = TwoBands();
  const CSdClahe<unsigned char> clahe(2, 2, 64, 2.0f, 256, 1);
  std::vector<TargetArea> areas;
  clahe.ExtractExposureArea(image, areas, 0, 49, 0, 19);
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ(areas[0], (TargetArea{5, 16, 14, 3}));
  EXPECT_EQ(areas[1], (TargetArea{30, 16, 41, 3}));
  // Nothing exposed: the whole range.
  const CArray2D<unsigned char> black(0, 9, 0, 9);
  clahe.ExtractExposureArea(black, areas, 0, 9, 0, 9);
  EXPECT_EQ(areas, (std::vector<TargetArea>{{0, 9, 9, 0}}));

  // Through the method (mode 1): pixels outside the bands keep their values, the bands change.
  std::vector<unsigned char> pixels(image.m_ptData, image.m_ptData + image.m_llCount);
  const std::vector<unsigned char> before = pixels;
  CQuillonApp::SDCLAHE(50, 20, 8, pixels.data(),
                       ClaheCommand(L"SDCLAHE,ContextualRegionX=5,ContextualRegionY=5,Clip=2,Bins=64,DetectionTargetArea=1"));
  int changedInside = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 50; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * 50 + x;
      const bool inside = y >= 3 && y <= 16 && ((x >= 5 && x <= 14) || (x >= 30 && x <= 41));
      if (!inside)
        EXPECT_EQ(pixels[i], before[i]) << x << ", " << y;
      else
        changedInside += pixels[i] != before[i];
    }
  EXPECT_GT(changedInside, 100);
}

TEST(SdClahe, BoundariesSplitOnlySpreadTransitions) {
  // 60 x 10 at 100; a step to 200 at column 30 either at once or over columns 30..32.
  const CSdClahe<unsigned char> clahe(2, 2, 64, 2.0f, 256, 2);
  for (const int spread : {1, 3}) {
    CArray2D<unsigned char> image(0, 59, 0, 9);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 60; ++x)
        image(x, y) = static_cast<unsigned char>(x < 30 ? 100 : x >= 30 + spread - 1 ? 200 : 100 + 100 * (x - 29) / spread);
    std::vector<TargetArea> strips;
    clahe.SeparateByBoundary(image, strips, 0, 59, 0, 9, 1);
    if (spread == 1) {
      EXPECT_EQ(strips, (std::vector<TargetArea>{{0, 9, 59, 0}}));
    } else {
      // Both ends of the ramp are boundaries: the ramp becomes a strip of its own.
      EXPECT_EQ(strips, (std::vector<TargetArea>{{0, 9, 29, 0}, {30, 9, 32, 0}, {33, 9, 59, 0}}));
    }
  }
  // Ranges narrower than 2 margin + 6 columns come back whole.
  CArray2D<unsigned char> thin(0, 9, 0, 4);
  thin(4, 2) = 200;
  std::vector<TargetArea> strips;
  clahe.SeparateByBoundary(thin, strips, 3, 5, 0, 4, 1);
  EXPECT_EQ(strips, (std::vector<TargetArea>{{3, 4, 5, 0}}));
}

TEST(SdClahe, EqualsBruteForceNumpyReference) {
  ORVTEST_REQUIRE_PYTHON(kNumpy);
  const fs::path dir = orvtest::MakeTempDir("clahe");
  const struct {
    int w, h, bits, max, hx, hy, bins;
    const char* clip;
  } cases[] = {
      {24, 18, 8, 255, 3, 2, 32, "2"},     {31, 17, 8, 200, 5, 4, 128, "1.5"}, {20, 20, 8, 255, 2, 3, 256, "0"},
      {26, 19, 16, 65535, 4, 3, 256, "3"}, {17, 23, 16, 3000, 6, 5, 64, "1.2"}, {25, 25, 16, 40000, 12, 12, 256, "1.2"},
      // More bins than an 8-bit image has grey levels: the bins above the values stay empty.
      {22, 16, 8, 255, 3, 3, 257, "2"},    {19, 21, 8, 180, 4, 2, 300, "1.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " bits " + std::to_string(c.bits) + " half " +
                 std::to_string(c.hx) + " " + std::to_string(c.hy) + " bins " + std::to_string(c.bins) + " clip " +
                 c.clip);
    const std::vector<unsigned short> input =
        RandomPixels<unsigned short>(std::size_t(c.w) * c.h, unsigned(c.w * 7 + c.h), c.max);
    WriteRaw(dir / "in.raw", input);
    const std::wstring command = L"SDCLAHE,ContextualRegionX=" + std::to_wstring(2 * c.hx) +
                                 L",ContextualRegionY=" + std::to_wstring(2 * c.hy + 1) +
                                 L",Bins=" + std::to_wstring(c.bins) + L",Clip=" + std::wstring(c.clip, c.clip + std::strlen(c.clip));
    std::vector<unsigned short> ours = input;
    if (c.bits == 8) {
      std::vector<unsigned char> p(input.begin(), input.end());
      CQuillonApp::SDCLAHE(c.w, c.h, 8, p.data(), ClaheCommand(command.c_str()));
      ours.assign(p.begin(), p.end());
    } else {
      CQuillonApp::SDCLAHE(c.w, c.h, 16, ours.data(), ClaheCommand(command.c_str()));
    }
    ASSERT_EQ(Python("clahe_reference.py",
                     Quote(dir / "in.raw") + " " + std::to_string(c.h) + " " + std::to_string(c.w) + " " +
                         std::to_string(c.bits) + " " + std::to_string(c.hx) + " " + std::to_string(c.hy) + " " +
                         std::to_string(c.bins) + " " + c.clip + " " + Quote(dir / "out.raw")),
              0);
    EXPECT_EQ(ours, ReadRaw<unsigned short>(dir / "out.raw"));
    EXPECT_NE(ours, input);
  }
}

// Eight bins clipped at three counts: a pass whose step meets only full bins must not end the
// spreading while other bins still take counts.
TEST(SdClahe, RedistributionKeepsEveryCountTheBinsCanHold) {
  const struct {
    std::vector<std::uint32_t> in, out;
  } cases[] = {
      // excess 2, step 4: bins 0 and 4 are full; the counts go to 1 and 5.
      {{4, 1, 0, 0, 4, 0, 0, 0}, {3, 2, 0, 0, 3, 1, 0, 0}},
      {{9, 0, 0, 0, 0, 0, 0, 0}, {3, 1, 1, 1, 1, 1, 1, 0}},
      // 30 counts for 8 x 3 places: every bin full, the rest dropped.
      {{10, 10, 10, 0, 0, 0, 0, 0}, {3, 3, 3, 3, 3, 3, 3, 3}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint32_t> h = c.in;
    ClaheClipAndRedistribute(h, 3);
    EXPECT_EQ(h, c.out);
  }
}

// The same rule in the numpy reference: the grey value 7 (tuiMax) maps to 7 again in windows whose
// clipped counts would otherwise fall short of the window's nine pixels.
TEST(SdClahe, SmallWindowsReachTheTopValueLikeNumpy) {
  ORVTEST_REQUIRE_PYTHON(kNumpy);
  const fs::path dir = orvtest::MakeTempDir("clahetop");
  const std::vector<unsigned short> input = {0, 0, 4, 0, 7, 1, 0, 1, 4, 0, 0, 4, 0, 4, 4, 1, 4, 0,
                                             4, 0, 0, 4, 1, 0, 7, 4, 1, 0, 0, 4, 0, 0, 4, 4, 0, 1};
  WriteRaw(dir / "in.raw", input);
  std::vector<unsigned char> ours(input.begin(), input.end());
  CQuillonApp::SDCLAHE(6, 6, 8, ours.data(), ClaheCommand(L"SDCLAHE,ContextualRegionX=2,ContextualRegionY=3,Bins=8,Clip=3"));
  ASSERT_EQ(Python("clahe_reference.py", Quote(dir / "in.raw") + " 6 6 8 1 1 8 3 " + Quote(dir / "out.raw")), 0);
  const std::vector<unsigned short> expected = ReadRaw<unsigned short>(dir / "out.raw");
  EXPECT_EQ(std::vector<unsigned short>(ours.begin(), ours.end()), expected);
  EXPECT_EQ(ours[4], 7);
  EXPECT_EQ(ours[24], 7);
}

TEST(SdClahe, SameResultOnAnyThreadCount) {
  const std::vector<unsigned short> input = RandomPixels<unsigned short>(97 * 61, 8, 50000);
  const int saved = omp_get_max_threads();
  std::vector<unsigned short> first;
  for (const int threads : {1, 2, 8}) {
    omp_set_num_threads(threads);
    std::vector<unsigned short> p = input;
    CQuillonApp::SDCLAHE(97, 61, 16, p.data(),
                         ClaheCommand(L"SDCLAHE,ContextualRegionX=15,ContextualRegionY=9,Bins=512,Clip=2.5,"
                                 L"DetectionTargetArea=-1"));
    if (first.empty())
      first = p;
    else
      EXPECT_EQ(p, first) << threads << " threads";
  }
  omp_set_num_threads(saved);
  EXPECT_NE(first, input);
}

TEST(SdClahe, BadSizesAndExtremeValuesEnd) {
  const wchar_t* commands[] = {
      L"SDCLAHE,ContextualRegionX=5,ContextualRegionY=5,Clip=1e30,Bins=1024",
      L"SDCLAHE,ContextualRegionX=5,ContextualRegionY=5,Clip=2,Bins=-1",
      L"SDCLAHE,ContextualRegionX=100000,ContextualRegionY=5,Clip=2,Bins=64",
      L"SDCLAHE,ContextualRegionX=5,ContextualRegionY=100000,Clip=1.01,Bins=256",
      L"SDCLAHE,ContextualRegionX=3,ContextualRegionY=3,Clip=1.0001,Bins=1,DetectionTargetArea=-1",
      L"SDCLAHE,XPixelSizeInMm=1e-30,YPixelSizeInMm=1e-30,ContextualRegionXInMm=1e30,ContextualRegionYInMm=3,Clip=2",
  };
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{1, 5000}, std::pair{5000, 1}, std::pair{10, 10}}) {
    const std::vector<unsigned short> input = RandomPixels<unsigned short>(std::size_t(w) * h, 6, 65535);
    for (const wchar_t* command : commands) {
      std::vector<unsigned short> p = input;
      CQuillonApp::SDCLAHE(w, h, 16, p.data(), ClaheCommand(command));
      std::vector<unsigned char> q(input.begin(), input.end());
      CQuillonApp::SDCLAHE(w, h, 8, q.data(), ClaheCommand(command));
    }
  }
  // One bin over the full 16-bit range (65536 values wide): every position of every 3 x 3 window,
  // inside the image or not, counts in it, the clip limit 18 leaves its 9 counts, and its mapping
  // is trunc(9 x (65535 / 9) + 0) = 65535 in single precision, so every pixel becomes 65535.
  std::vector<unsigned short> full(16, 0);
  full[3] = 65535;
  CQuillonApp::SDCLAHE(4, 4, 16, full.data(), ClaheCommand(L"SDCLAHE,ContextualRegionX=3,ContextualRegionY=3,Clip=2,Bins=1"));
  EXPECT_EQ(full, std::vector<unsigned short>(16, 65535));
}

}  // namespace
