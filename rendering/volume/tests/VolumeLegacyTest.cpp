// Legacy volume pair: header lines, the range of the float samples and its mapping, failures,
// progress, and what a legacy load keeps of an earlier load.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/SmartLog.h"
#include "platform/testsupport/TestSupport.h"
#include "rendering/volume/VolumeShort.h"
#include "rendering/volume/tests/VolumeTestFiles.h"

using voltest::ScopedRegistry;

namespace {

// Lower and upper bound of x, y and z in turn, both inclusive: 2 x 2 x 2 = 8 samples.
const int kBounds[6] = {0, 1, 0, 1, 0, 1};

// Samples are stored with z running fastest, then x, then y, so with kBounds the index is 4y + 2x
// + z. Index 2 is (1, 0, 0) and index 5 is (0, 1, 1): the two extremes lie in different y planes,
// and a range scan that skips a plane misses one of them. The other six samples hold the midpoint.
std::vector<float> Range(float lo, float hi) {
  std::vector<float> s(8, (lo + hi) / 2);
  s[2] = lo;
  s[5] = hi;
  return s;
}

}  // namespace

TEST(VolumeLegacy, HeaderLinesAndRangeMapping) {
  ScopedRegistry registry;
  const auto dir = orvtest::MakeTempDir("legacy");
  // A header line gives the number it starts with, and text after it is ignored. The line without
  // a number gives 0 but still takes its place, so the values after it do not shift. The upper z
  // limit comes before the lower one.
  voltest::WriteLegacyPair(dir, kBounds, Range(-1000.0f, 3000.0f),
                           "30,radius\n 40\n10 mm,x\n0.5\nnot a number\n10\n0.25\n0.2\n0.3\n100\n80\n60\n99\n");
  // Binning widens the grid size, 0.25 to 0.5 in x, but leaves the sample range, the lengths in
  // the header and the original x length of 2 as they are in the files.
  for (int binning : {1, 2}) {
    SCOPED_TRACE(binning);
    CVolumeShort<> v;
    ASSERT_EQ(v.LoadLegacyVolumeByXZPlane(dir.wstring(), {binning, 0, 1}), 0) << v.m_strError;
    EXPECT_EQ(v.m_tfStatRadius, 30.0f);
    EXPECT_EQ(v.m_tfStatZMax, 40.0f);
    EXPECT_EQ(v.m_tfStatZMin, 10.0f);
    EXPECT_EQ(v.m_tfStatSkipLength, 0.5f);
    EXPECT_EQ(v.m_tfStatSideLength, 0.0f);
    EXPECT_FLOAT_EQ(v.m_tfXGridSize, 0.25f * binning);
    EXPECT_FLOAT_EQ(v.m_tfYGridSize, 0.2f * binning);
    EXPECT_EQ(v.m_tfZLen, 60.0f);
    EXPECT_EQ(v.m_tfFMin, -1000.0f);
    EXPECT_EQ(v.m_tfFMax, 3000.0f);
    // The range is spread over all 16-bit values: 65535 / (3000 + 1000) = 16.38375, and the
    // intercept is -32768 + 1000 * 16.38375 = -16384.25. So -1000 becomes -32768 and 3000 becomes
    // 32767.
    EXPECT_FLOAT_EQ(v.m_tfTransSlopeV2Z, 16.38375f);
    EXPECT_FLOAT_EQ(v.m_tfTransInterceptV2Z, -16384.25f);
    // tfA = 1 / slope ~ 0.0610361 and tfB ~ 1000.03, seen through the material-to-stored relation.
    const float t = static_cast<float>(7000.0 / 65535.0);
    // A second step takes 16-bit values to the stored range 0..7000 as t * value + u0, with u0
    // about 3500.05. Both steps together give stored = 1.75 * sample + 1750, which is why t / 1.75
    // returns 1 / slope.
    const float u0 = 7000.0f - t * 32767.0f;
    EXPECT_NEAR(t / v.m_tfF2SSlope, 0.0610361, 1e-6);
    EXPECT_NEAR((u0 - v.m_tfF2SIntercept) / v.m_tfF2SSlope, 1000.03, 0.01);
    EXPECT_EQ(v.m_iOriginalXLen, 2);
    EXPECT_FALSE(v.m_bIsHuAvailable);
  }
  // The extremes become the ends of the stored range.
  CVolumeShort<> v;
  ASSERT_EQ(v.LoadLegacyVolumeByXZPlane(dir.wstring(), {1, 0, 0}), 0);
  EXPECT_EQ(v(1, 0, 0), 0);     // sample 2: -1000
  EXPECT_EQ(v(0, 1, 1), 7000);  // sample 5: 3000
  // No calibration: the registry's DICOM values (defaults 100 and 0).
  EXPECT_EQ(v.GetHuValueReliability(), 0u);
  // With a stored slope of 7000 / 4000 = 1.75 this is about 57.14.
  EXPECT_DOUBLE_EQ(v.GetHuSlope(), 100.0 / v.m_tfF2SSlope);
}

TEST(VolumeLegacy, AllEqualSamplesMapToOneValue) {
  ScopedRegistry registry;
  // Log channels outlive a single test, so one is opened only if none exists yet. It must be there
  // before the load, because the message is read back from the file of channel 0 below.
  if (CSmartLog_::GetChannelCount() == 0)
    CSmartLog_::GetiLogFileAccessKey((orvtest::MakeTempDir("log") / "Ravo").wstring(), "", L"_%Y%m%d", false, false,
                                     false);
  const auto dir = orvtest::MakeTempDir("legacy");
  voltest::WriteLegacyPair(dir, kBounds, std::vector<float>(8, 0.02f));
  CVolumeShort<> v;
  ASSERT_EQ(v.LoadLegacyVolumeByXZPlane(dir.wstring(), {1, 0, 0}), 0);
  // Each sample becomes the 16-bit value 0, which is stored as u0, 3500.05 cut to 3500.
  for (long long i = 0; i < v.m_llCount; ++i) EXPECT_EQ(v.m_ptData[i], 3500);
  // A range of width 0 would make 65535 / (max - min) a division by zero, so the slope is set to 0
  // instead.
  EXPECT_EQ(v.m_tfTransSlopeV2Z, 0.0f);
  EXPECT_TRUE(std::isfinite(v.m_tfF2SSlope));
  // The 16-bit value 0 (stored u0) stands for the samples' value.
  const float t = static_cast<float>(7000.0 / 65535.0);
  const float u0 = 7000.0f - t * 32767.0f;
  EXPECT_NEAR((u0 - v.m_tfF2SIntercept) / v.m_tfF2SSlope, 0.02, 0.002);  // float steps at 3500
  const std::string log = voltest::ReadFile(std::filesystem::path(CSmartLog_::GetFilePath(0)));
  EXPECT_NE(log.find("All samples are equal (0.020000): they map to one stored value"), std::string::npos);
}

TEST(VolumeLegacy, Failures) {
  ScopedRegistry registry;
  struct Case {
    const char* what;
    std::string volume1;  // bytes; "-" leaves the file out
    int result;
    const char* errorPart;  // nullptr: unchanged
  };
  const std::string id = voltest::LengthText("CArray3D");
  std::string bounds;
  for (int b : kBounds) bounds += voltest::Int32Bytes(b);
  const std::string samples(8 * 4, '\0');
  // A complete file is the identifier, 24 bytes of bounds and 32 bytes of samples. Result 1 stands
  // for a file that is absent or has a bad identifier, 2 for samples that do not match the bounds.
  // The fourth case has 28 bytes for 8 samples. The last one raises the lower x bound to 2, above
  // the upper bound of 1, which leaves an empty range.
  const Case cases[] = {
      {"Volume.1 missing", "-", 1, "File not exist: "},
      {"wrong identifier", voltest::LengthText("CArray2D") + bounds + samples, 1,
       "CArray3D::GetIndicesFromBinaryFile : illegal ID CArray2D in Binary file "},
      {"negative identifier length", voltest::Int32Bytes(-1) + bounds + samples, 1, "Negative length -1"},
      {"samples missing", id + bounds + samples.substr(4), 2, "do not fit Binary file"},
      {"no sample in the bounds", id + voltest::Int32Bytes(2) + bounds.substr(4) + samples, 2, "do not fit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto dir = orvtest::MakeTempDir("legacy");
    // The header file is present in every case, so the outcome depends on Volume.1 alone.
    voltest::WriteFile(dir / "Volume.0", "h\n1\n");
    if (c.volume1 != "-") voltest::WriteFile(dir / "Volume.1", c.volume1);
    CVolumeShort<> v;
    v.m_strError = "before";
    EXPECT_EQ(v.LoadLegacyVolumeByXZPlane(dir.wstring(), {1, 0, 0}), c.result);
    if (c.volume1 == "-") {
      EXPECT_EQ(v.m_strError, "File not exist: " + (dir / "Volume.1").string());
    }
    if (c.errorPart)
      EXPECT_NE(v.m_strError.find(c.errorPart), std::string::npos) << v.m_strError;
    else
      EXPECT_EQ(v.m_strError, "before");
  }
}

TEST(VolumeLegacy, ProgressStopAndWhatAnEarlierLoadLeaves) {
  ScopedRegistry registry;
  // A current load first: additional information and anti-aliasing angle.
  voltest::VolumeFile f;
  CNode info("CAdditionalVolumeInfo");
  info.GetOrCreatePath("strAcquisitionModeId").Attribute("value").AssignValue("HD");
  f.header = voltest::HeaderText({{"tfA", "1"}, {"tfAntiAliasAngleInDegree", "30"}, {"bIsHuAvailable", "1"}}, &info);
  const auto volFile = orvtest::MakeTempDir("vol") / "CT_0.vol";
  voltest::WriteFile(volFile, f.Bytes());
  CVolumeShort<> v;
  // Both kinds of load run on the same object, since the test is about what the second leaves of
  // the first.
  ASSERT_EQ(v.LoadZoomedVolumeByXZPlane(volFile.wstring(), {1, 0, 0}), 0);

  const auto dir = orvtest::MakeTempDir("legacy");
  // Four y planes, so each finished plane adds 50 / 4 = 12.5 percent to the 50 reported before the
  // first of them.
  const int bounds[6] = {0, 1, 0, 3, 0, 1};
  std::vector<float> samples(16, 1.0f);
  samples[0] = -1.0f;
  voltest::WriteLegacyPair(dir, bounds, samples);
  voltest::CRecordingCallBack progress;
  v.m_pProgress = &progress;
  ASSERT_EQ(v.LoadLegacyVolumeByXZPlane(dir.wstring(), {1, 0, 0}), 0);
  EXPECT_EQ(progress.m_percents, (std::vector<double>{50, 62.5, 75, 87.5, 100}));
  EXPECT_EQ(v.m_additionalInfo.m_strAcquisitionModeId, "HD");
  EXPECT_EQ(v.m_tfAntiAliasAngleInDegree, 30.0f);
  // Unlike the two values above, this flag is cleared by the legacy load, so the calibration state
  // of the earlier volume does not carry over.
  EXPECT_FALSE(v.m_bIsHuAvailable);

  // The range scan does not listen to the reporter; the planes do.
  voltest::CRecordingCallBack stop(1);
  v.m_pProgress = &stop;
  EXPECT_EQ(v.LoadLegacyVolumeByXZPlane(dir.wstring(), {1, 0, 0}), 2);
  EXPECT_EQ(stop.m_percents, (std::vector<double>{50, 62.5}));
  EXPECT_EQ(v(0, 0, 0), 0);     // -1: the smallest sample
  // The conversion to the stored range still covers the whole volume after a stop. Plane 3 was
  // never filled and holds 0, which becomes 3500; its sample of 1, the maximum, would have become
  // 7000.
  EXPECT_EQ(v(0, 3, 0), 3500);  // not produced: the conversion of 0
}
