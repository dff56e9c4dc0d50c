// Current volume file: version and header reading, failures and their texts, header values, the
// conversion to stored samples, progress and stop requests.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/testsupport/TestSupport.h"
#include "rendering/volume/VolumeSettings.h"
#include "rendering/volume/VolumeShort.h"
#include "rendering/volume/tests/VolumeTestFiles.h"

using voltest::HeaderText;
using voltest::ScopedRegistry;
using voltest::VolumeFile;

namespace {

// Each caller gets the path of a file written from raw bytes, so a test can store a damaged file
// as easily as a well-formed one. The name matters only where an error text has to repeat it.
std::wstring WriteVolume(const std::string& bytes, const char* name = "CT_0.vol") {
  const auto path = orvtest::MakeTempDir("vol") / name;
  voltest::WriteFile(path, bytes);
  return path.wstring();
}

// Stored sample = 16-bit value limited to 0..7000: the DICOM mapping with slope 1 and intercept 0
// and a file relation of tfA 1, tfB 0.
CVolumeSettings IdentityMapping() {
  // The slope and intercept settings that are not assigned keep their defaults of 1 and 0. With
  // tfA 1 and tfB 0 the relation is therefore 1 * 1 * s + 0, and a test can compare stored samples
  // directly with the raw ones it wrote. Raw values must stay within 0..7000, or the limit changes
  // them.
  CVolumeSettings settings;
  // Method 1 selects the DICOM mapping. With the default of 0 the range mapping would be used and
  // the three values below would not shape the samples.
  settings.iVolumeConversionMethod = 1;
  settings.dAForDICOM = 1.0;
  settings.dInterceptDicomToShort = 0.0;
  return settings;
}

// Copies the buffer in storage order. The tests that use it fill volumes that extend along x only,
// so the expected lists do not depend on how the axes are nested in memory.
std::vector<short> Samples(const CVolumeShort<>& v) { return std::vector<short>(v.m_ptData, v.m_ptData + v.m_llCount); }

}  // namespace

// Result 1 covers everything up to and including the bounds, as well as a missing file. A version
// mismatch is told apart from a damaged file by its text: the mismatch leaves m_strError alone,
// while damage writes a message.
TEST(VolumeFile, HeaderPartFailuresAndTheirTexts) {
  ScopedRegistry registry;
  const auto good = [] { return VolumeFile(); };
  struct Case {
    const char* what;
    std::string bytes;
    int result;
    const char* errorPart;  // nullptr: m_strError unchanged
  };
  // Each variant spoils one field of an otherwise good file, so a failure can only come from that
  // field.
  VolumeFile longVersion = good();
  longVersion.version += "2";
  VolumeFile lineBreak = good();
  lineBreak.version += "\n";
  VolumeFile nulVersion = good();
  // The NUL has to be appended as a counted string. Adding the literal "\0" would append nothing,
  // because a C string ends at its first NUL.
  nulVersion.version += std::string(1, '\0');
  VolumeFile shortVersion = good();
  shortVersion.version.pop_back();
  VolumeFile wrongId = good();
  wrongId.arrayId = "CArray2D";
  // The cases below cut and splice these bytes. The file holds version, header, array identifier,
  // bounds and samples in that order, and each of the three texts has a 4-byte length in front,
  // which is why substr(4) drops just the version length.
  const std::string ok = good().Bytes();
  const std::string versionPart = voltest::LengthText(good().version);
  const std::string headerPart = voltest::LengthText(good().header);
  // The cut inside the bounds keeps 12 bytes of identifier, a 4-byte length plus the 8 characters
  // of CArray3D, and then 10 bytes of bounds. Those hold XMin and XMax whole and 2 bytes of the
  // third number, so YMin is the one reported. The length 1 << 30 is 1073741824, far more than the
  // 4 bytes that follow it.
  const Case cases[] = {
      {"exact version", ok, 0, nullptr},
      {"18th byte NUL ends the text", nulVersion.Bytes(), 0, nullptr},
      {"a further digit", longVersion.Bytes(), 1, nullptr},
      {"a trailing line break", lineBreak.Bytes(), 1, nullptr},
      {"a shorter version", shortVersion.Bytes(), 1, nullptr},
      {"empty file", "", 1, "ends before the version text"},
      {"negative version length", voltest::Int32Bytes(-17) + ok.substr(4), 1, "Negative length -17 of the version text"},
      {"negative header length", versionPart + voltest::Int32Bytes(-1) + ok.substr(versionPart.size() + 4), 1,
       "Negative length -1 of the header text"},
      {"header longer than the file", versionPart + voltest::Int32Bytes(1 << 30) + "<a/>", 1,
       "header text of 1073741824 bytes runs past the end"},
      {"negative identifier length", versionPart + headerPart + voltest::Int32Bytes(-8) + "CArray3D", 1,
       "Negative length -8 of the array identifier"},
      {"file ends inside the bounds", ok.substr(0, versionPart.size() + headerPart.size() + 12 + 10), 1,
       "ends before the YMin"},
      {"wrong identifier", wrongId.Bytes(), 1, "CArray3D::GetIndicesFromBinaryFile : illegal ID CArray2D in Binary file "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring path = WriteVolume(c.bytes);
    CVolumeShort<> v;
    // The marker makes an untouched error text visible. An empty string could not be told apart
    // from a load that clears the text.
    v.m_strError = "before";
    // The parameters are binning, radius and filter type. {1, 0, 0} means no filter, so the
    // outcome depends on the file alone.
    EXPECT_EQ(v.LoadZoomedVolumeByXZPlane(path, {1, 0, 0}), c.result);
    if (c.errorPart)
      EXPECT_NE(v.m_strError.find(c.errorPart), std::string::npos) << v.m_strError;
    else
      EXPECT_EQ(v.m_strError, "before");
  }
  // The identifier text names the file.
  const std::wstring path = WriteVolume(wrongId.Bytes(), "named.vol");
  CVolumeShort<> v;
  EXPECT_EQ(v.LoadZoomedVolumeByXZPlane(path, {1, 0, 0}), 1);
  // Compared as a whole, unlike the partial matches above, because the path has to follow the
  // message directly.
  EXPECT_EQ(v.m_strError, "CArray3D::GetIndicesFromBinaryFile : illegal ID CArray2D in Binary file " +
                              std::filesystem::path(path).string());

  CVolumeShort<> missing;
  // Only the directory is requested here and nothing is written into it, so the load meets a path
  // with no file behind it.
  const std::filesystem::path absent = orvtest::MakeTempDir("none") / "CT_0.vol";
  EXPECT_EQ(missing.LoadZoomedVolumeByXZPlane(absent.wstring(), {1, 0, 0}), 1);
  EXPECT_EQ(missing.m_strError, "File not exist: " + absent.string());
}

// Result 2 means the header and bounds were read but no usable volume came out: the samples do not
// match the bounds, the filter parameters are refused, or no voxel remains.
TEST(VolumeFile, SampleFailuresGiveResultTwo) {
  ScopedRegistry registry;
  struct Case {
    const char* what;
    int bounds[6];
    int samples;  // written
    FilterParameters param;
    const char* errorPart;  // nullptr: m_strError unchanged
  };
  // Bounds 0..1 on three axes need 2 * 2 * 2 = 8 samples, so 7 are too few. The case near the
  // 32-bit limit also needs 8 and has 8, so it is refused for its indices and not for its size:
  // one step past 2147483647 overflows an int. In the last case 5..6 with margin 1 and binning 2
  // gives (5 + 1) / 2 = 3 to (6 - 1) / 2 = 2, an empty range that is reported without a text.
  const Case cases[] = {
      {"one sample missing", {0, 1, 0, 1, 0, 1}, 7, {1, 0, 0}, "do not fit Binary file"},
      {"bounds that hold no sample", {0, 1, 3, 2, 0, 1}, 8, {1, 0, 0}, "do not fit Binary file"},
      {"bounds far beyond the file", {0, 65535, 0, 65535, 0, 65535}, 8, {1, 0, 0}, "do not fit Binary file"},
      {"indices near the 32-bit limit", {2147483646, 2147483647, 0, 1, 0, 1}, 8, {1, 0, 0}, "do not fit Binary file"},
      {"binning 0 with the mean filter", {0, 1, 0, 1, 0, 1}, 8, {0, 0, 2}, "binning 0 of filter type 2 is refused"},
      {"binning -2 with the median", {0, 1, 0, 1, 0, 1}, 8, {-2, 1, 1}, "binning -2 of filter type 1 is refused"},
      {"unknown filter type", {0, 1, 0, 1, 0, 1}, 8, {1, 0, 3}, "unknown filter type 3"},
      {"negative median radius", {0, 1, 0, 1, 0, 1}, 8, {1, -1, 1}, "negative median radius -1"},
      {"no voxel left after binning", {5, 6, 5, 6, 5, 6}, 8, {2, 0, 2}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VolumeFile f;
    std::copy(std::begin(c.bounds), std::end(c.bounds), f.bounds);
    // The sample count is set apart from the bounds, which lets a case make the two disagree.
    f.samples.assign(static_cast<std::size_t>(c.samples), 5);
    CVolumeShort<> v;
    v.m_strError = "before";
    EXPECT_EQ(v.LoadZoomedVolumeByXZPlane(WriteVolume(f.Bytes()), c.param), 2);
    if (c.errorPart)
      EXPECT_NE(v.m_strError.find(c.errorPart), std::string::npos) << v.m_strError;
    else
      EXPECT_EQ(v.m_strError, "before");
  }
}

// The degree key has priority unless it holds exactly -955, in which case the angle becomes 45
// even though a radian value is present. Without a degree key the radian value counts, and pi/4 is
// added when the volume id has no dot: 0.5 + 0.7854 = 1.2854 radians, or 73.6479 degrees.
TEST(VolumeFile, AntiAliasingAngleRules) {
  ScopedRegistry registry;
  struct Case {
    const char* radian;  // nullptr: key missing
    const char* volumeId;
    const char* degree;
    float expected;
  };
  const Case cases[] = {
      {"0.5", "abc", nullptr, 73.6479f},  // 0.5 + pi/4 radians
      {"0.5", "a.b", nullptr, 28.6479f},  // a dot: the radian value as it is
      {nullptr, nullptr, nullptr, 45.0f},  // nothing: pi/4
      {"0.5", "a.b", "12.5", 12.5f},      // the degree key wins
      {"0.5", "abc", "-955", 45.0f},      // the magic number
      {"0.5", "abc", "-954.99", -954.99f},
      {"0.5", "abc", "text", 0.0f},  // a value that is not a number
  };
  for (const Case& c : cases) {
    // Null entries are replaced by a dash because building a std::string from a null pointer is
    // undefined behaviour.
    SCOPED_TRACE(std::string(c.radian ? c.radian : "-") + " " + (c.volumeId ? c.volumeId : "-") + " " +
                 (c.degree ? c.degree : "-"));
    std::map<std::string, std::string> values{{"tfA", "1"}};
    // A null entry leaves the key out of the header altogether. That is a different case from a
    // key with unusable text, which reads as 0.
    if (c.radian) values["tfAntiAliasAngleInRadian"] = c.radian;
    if (c.volumeId) values["strVolumeId"] = c.volumeId;
    if (c.degree) values["tfAntiAliasAngleInDegree"] = c.degree;
    VolumeFile f;
    f.header = HeaderText(values);
    CVolumeShort<> v;
    ASSERT_EQ(v.LoadZoomedVolumeByXZPlane(WriteVolume(f.Bytes()), {1, 0, 0}), 0);
    EXPECT_NEAR(v.m_tfAntiAliasAngleInDegree, c.expected, 1e-4);
  }
}

// The limits are the material values of the two extreme 16-bit samples, tfA * s + tfB. For 0.1 and
// 100 that is 3276.7 + 100 = 3376.7 at 32767 and -3276.8 + 100 = -3176.8 at -32768. They do not
// depend on the samples actually in the file.
TEST(VolumeFile, MaterialRangeOfTheSixteenBitSamples) {
  ScopedRegistry registry;
  struct Case {
    const char* tfA;
    const char* tfB;
    float fMax, fMin;
  };
  const Case cases[] = {
      {"0.1", "100", 3376.7f, -3176.8f},
      {"1", "0", 32767.0f, -32768.0f},
      {"0.05", "-1000", 638.35f, -2638.4f},
      {nullptr, nullptr, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tfA ? c.tfA : "missing");
    std::map<std::string, std::string> values;
    // tfA and tfB are present or absent together. Without them both limits become 0.
    if (c.tfA) values = {{"tfA", c.tfA}, {"tfB", c.tfB}};
    VolumeFile f;
    f.header = HeaderText(values);
    CVolumeShort<> v;
    ASSERT_EQ(v.LoadZoomedVolumeByXZPlane(WriteVolume(f.Bytes()), {1, 0, 0}), 0);
    EXPECT_FLOAT_EQ(v.m_tfFMax, c.fMax);
    EXPECT_FLOAT_EQ(v.m_tfFMin, c.fMin);
  }
}

TEST(VolumeFile, HeaderValuesAndTheirDefaults) {
  ScopedRegistry registry;
  // The additional information is a node of its own that HeaderText receives beside the plain
  // values, so it needs separate checks below.
  CNode info("CAdditionalVolumeInfo");
  info.GetOrCreatePath("bIsValid").Attribute("value").AssignValue("1");
  info.GetOrCreatePath("strVolumeFilterId").Attribute("value").AssignValue("VF3");
  // bIsUserDefinedV2Hu is 2 on purpose: a flag counts as true for a value other than 1 too.
  const std::map<std::string, std::string> full{
      {"tfStatRadius", "30"}, {"tfStatZMax", "40"}, {"tfStatZMin", "10"}, {"tfStatSkipLength", "0.5"},
      {"tfStatSideLength", "2"}, {"tfStatIntervalLength", "10"}, {"tfXGridSize", "0.25"}, {"tfYGridSize", "0.2"},
      {"tfZGridSize", "0.3"}, {"tfXLen", "100"}, {"tfYLen", "80"}, {"tfZLen", "60"}, {"tfA", "0.1"}, {"tfB", "100"},
      {"tfSystemV2HuSlope", "1000"}, {"tfSystemV2HuIntercept", "-1000"}, {"tfUserV2HuSlope", "2.5"},
      {"tfUserV2HuIntercept", "7"}, {"bIsHuAvailable", "1"}, {"bIsUserDefinedV2Hu", "2"}};
  struct Case {
    const char* what;
    FilterParameters param;
    float gridFactor;
  };
  // Grid sizes grow with the binning that is really applied. Type 0 applies none, so a requested
  // binning of 2 leaves the spacing at 0.25, while the mean with binning 3 widens it to 0.75.
  const Case cases[] = {
      {"no filter ignores the binning", {2, 0, 0}, 1.0f},
      {"median with binning 2", {2, 1, 1}, 2.0f},
      {"mean with binning 3", {3, 0, 2}, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VolumeFile f;
    f.header = HeaderText(full, &info);
    // The ranges cover 8, 6 and 6 indices, counted with both ends, and two of them start below
    // zero. A length taken from the maximum alone would be wrong.
    f.Fill(-3, 4, -2, 3, 0, 5, [](int, int, int) { return 1; });
    CVolumeShort<> v;
    ASSERT_EQ(v.LoadZoomedVolumeByXZPlane(WriteVolume(f.Bytes()), c.param), 0);
    EXPECT_FLOAT_EQ(v.m_tfXGridSize, 0.25f * c.gridFactor);
    EXPECT_FLOAT_EQ(v.m_tfYGridSize, 0.2f * c.gridFactor);
    EXPECT_FLOAT_EQ(v.m_tfZGridSize, 0.3f * c.gridFactor);
    EXPECT_EQ(v.m_tfXLen, 100.0f);
    EXPECT_EQ(v.m_tfStatRadius, 30.0f);
    EXPECT_EQ(v.m_tfStatIntervalLength, 10.0f);
    EXPECT_EQ(v.m_tfSystemV2HuSlope, 1000.0);
    EXPECT_EQ(v.m_tfSystemV2HuIntercept, -1000.0);
    EXPECT_EQ(v.m_tfUserV2HuSlope, 2.5);
    EXPECT_EQ(v.m_tfUserV2HuIntercept, 7.0);
    EXPECT_TRUE(v.m_bIsHuAvailable);
    EXPECT_TRUE(v.m_bIsUserDefinedV2Hu);
    EXPECT_TRUE(v.m_additionalInfo.m_bIsValid);
    EXPECT_EQ(v.m_additionalInfo.m_strVolumeFilterId, "VF3");
    // Unbinned sizes whatever the binning.
    EXPECT_EQ(v.m_iOriginalXLen, 8);
    EXPECT_EQ(v.m_iOriginalYLen, 6);
    EXPECT_EQ(v.m_iOriginalZLen, 6);
  }
  // No filter at binning 2 keeps the file's bounds.
  {
    VolumeFile f;
    f.Fill(-3, 4, -2, 3, 0, 5, [](int, int, int) { return 1; });
    CVolumeShort<> v;
    ASSERT_EQ(v.LoadZoomedVolumeByXZPlane(WriteVolume(f.Bytes()), {2, 0, 0}), 0);
    EXPECT_EQ(v.m_iXMin, -3);
    EXPECT_EQ(v.m_iXMax, 4);
    EXPECT_EQ(v.m_iYMin, -2);
    EXPECT_EQ(v.m_iZMax, 5);
  }
  // A header that does not parse: every value missing.
  VolumeFile bad;
  // Attribute is never closed, so the text is not well-formed. The load still succeeds, but tfA
  // must not be picked up from the readable part, or m_tfFMax would be 3 * 32767 instead of 0.
  bad.header = "<Volume><Attribute><tfA value=\"3\"/></Volume>";
  CVolumeShort<> v;
  // Set beforehand so that the false expected below shows that the load resets the value, and not
  // merely that a new object starts with it.
  v.m_additionalInfo.m_bIsValid = true;
  ASSERT_EQ(v.LoadZoomedVolumeByXZPlane(WriteVolume(bad.Bytes()), {1, 0, 0}), 0);
  EXPECT_EQ(v.m_tfFMax, 0.0f);
  EXPECT_EQ(v.m_tfSystemV2HuSlope, 1.0);
  EXPECT_EQ(v.m_tfUserV2HuSlope, 1.0);
  EXPECT_EQ(v.m_tfSystemV2HuIntercept, 0.0);
  EXPECT_FALSE(v.m_bIsHuAvailable);
  EXPECT_FALSE(v.m_additionalInfo.m_bIsValid);
  EXPECT_NEAR(v.m_tfAntiAliasAngleInDegree, 45.0f, 1e-4);
  EXPECT_EQ(v.GetHuValueReliability(), 0u);
}

TEST(VolumeFile, NoFilterCopiesEverySampleAndIgnoresTheBinning) {
  ScopedRegistry registry;
  VolumeFile f;
  // Each coordinate has its own decimal digit, so swapped axes or a shifted plane give a wrong
  // number and not a chance match. The values run from 1000 to 1755 and never reach the limits of
  // the mapping.
  auto value = [](int x, int y, int z) { return 1000 + 100 * (x + 3) + 10 * (y + 2) + z; };
  f.Fill(-3, 4, -2, 3, 0, 5, value);
  // Extra bytes after the last sample are accepted. Only too few bytes make the load fail.
  const std::string bytes = f.Bytes() + "trailing bytes are never read";
  // Radius 3 is passed along with each binning, so the test also shows that type 0 ignores the
  // radius.
  for (int binning : {1, 2, 4}) {
    SCOPED_TRACE(binning);
    CVolumeShort<> v(IdentityMapping());
    ASSERT_EQ(v.LoadZoomedVolumeByXZPlane(WriteVolume(bytes), {binning, 3, 0}), 0);
    ASSERT_EQ(v.m_llCount, 8 * 6 * 6);
    for (int y = -2; y <= 3; ++y)
      for (int x = -3; x <= 4; ++x)
        for (int z = 0; z <= 5; ++z) ASSERT_EQ(v(x, y, z), value(x, y, z)) << x << " " << y << " " << z;
    EXPECT_FLOAT_EQ(v.m_tfF2SSlope, 1.0f);
    EXPECT_FLOAT_EQ(v.m_tfF2SIntercept, 0.0f);
  }
}

TEST(VolumeFile, BinnedBoundsAndFilters) {
  ScopedRegistry registry;
  // Samples of one plane y: x * 10 + z + 100 * y, all positive.
  VolumeFile f;
  // The field is linear in every axis, so a symmetric window returns the value at its centre, for
  // the mean as for the median. A wrong expected value then points to a window around the wrong
  // source sample.
  f.Fill(0, 5, 0, 5, 0, 5, [](int x, int y, int z) { return 1000 + 100 * y + 10 * x + z; });
  const std::wstring path = WriteVolume(f.Bytes());
  struct Case {
    FilterParameters param;
    int lo, hi;  // output range on every axis
    short at111;  // stored sample at output (1, 1, 1)
  };
  // Output index i is centred on source index i * binning. With binning 3, output 1 stands for
  // source 3, giving 1000 + 300 + 30 + 3 = 1333. The upper end follows from the margin: (5 - 1) /
  // 3 = 1 for the mean, and 5 / 2 = 2 for the median of radius 0.
  const Case cases[] = {
      {{2, 0, 2}, 0, 2, 1000 + 222},  // weighted 1-2-1 around source (2,2,2): a linear field keeps its centre
      {{3, 0, 2}, 0, 1, 1000 + 333},  // plain mean of source 2..4 on each axis
      {{2, 1, 1}, 0, 2, 1000 + 222},  // median of the 27 samples around (2, 2, 2)
      {{2, 0, 1}, 0, 2, 1000 + 222},  // median of radius 0: the sample itself
      {{1, 0, 2}, 0, 5, 1000 + 111},  // binning 1 with the mean filter: radius 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.param.iBinning << " " << c.param.iRadius << " " << c.param.iFilterType);
    CVolumeShort<> v(IdentityMapping());
    ASSERT_EQ(v.LoadZoomedVolumeByXZPlane(path, c.param), 0);
    EXPECT_EQ(v.m_iXMin, c.lo);
    EXPECT_EQ(v.m_iXMax, c.hi);
    EXPECT_EQ(v.m_iYMin, c.lo);
    EXPECT_EQ(v.m_iZMax, c.hi);
    EXPECT_EQ(v(1, 1, 1), c.at111);
  }
}

// The range is (min + margin) / binning to (max - margin) / binning in integer division. For
// -256..255 with margin 1 and binning 3 that is -255 / 3 = -85 and 254 / 3 = 84. A lower end above
// the upper one, as with 3 and 2, means that nothing is left.
TEST(VolumeFile, OutputRangeOfABinnedAxis) {
  struct Case {
    int min, max, margin, binning, lo, hi;
  };
  // For -7..6 the quotients are -5 / 4 = -1 and 4 / 4 = 1. Rounding down would give -2 for the
  // first and add a voxel at the low end.
  const Case cases[] = {
      {-256, 255, 1, 2, -127, 127}, {0, 399, 1, 2, 0, 199}, {-256, 255, 1, 3, -85, 84},
      {0, 399, 1, 3, 0, 132},       {-256, 255, 0, 1, -256, 255}, {5, 6, 1, 2, 3, 2},
      {-7, 6, 2, 4, -1, 1},  // both quotients truncated toward zero
  };
  for (const Case& c : cases) {
    int lo = 0, hi = 0;
    BinnedRange(c.min, c.max, c.margin, c.binning, lo, hi);
    EXPECT_EQ(lo, c.lo) << c.min << ".." << c.max << " B " << c.binning;
    EXPECT_EQ(hi, c.hi) << c.min << ".." << c.max << " B " << c.binning;
  }
  // The same binning of 2 is asked for with each filter type. No filter turns it into 1, median
  // and mean keep it, and the unknown type 3 yields 0.
  const FilterParameters types[] = {{2, 0, 0}, {2, 0, 1}, {2, 0, 2}, {2, 0, 3}};
  const int expected[] = {1, 2, 2, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(EffectiveBinning(types[i]), expected[i]);
}

TEST(VolumeFile, ConversionToStoredSamples) {
  // Range mapping: the 16-bit range onto 0..7000.
  {
    ScopedRegistry registry;
    VolumeFile f;
    f.header = HeaderText({{"tfA", "0.1"}, {"tfB", "100"}});
    // The slope is 7000 / 65535 / 0.1 = 1.06813, which moves the stored value by about 0.1068 per
    // raw step. Raw 0 lands at 3500.05 and raw -1 at 3499.95. The expected 3499 shows that the
    // fraction is cut off and not rounded.
    f.Fill(0, 3, 0, 0, 0, 0, [](int x, int, int) { return std::vector<int>{-32768, 32767, 0, -1}[x]; });
    CVolumeShort<> v;
    ASSERT_EQ(v.LoadZoomedVolumeByXZPlane(WriteVolume(f.Bytes()), {1, 0, 0}), 0);
    EXPECT_NEAR(v.m_tfF2SSlope, 1.06813, 1e-5);
    EXPECT_NEAR(v.m_tfF2SIntercept, 3393.24, 1e-2);
    EXPECT_EQ(Samples(v), (std::vector<short>{0, 7000, 3500, 3499}));
  }
  // DICOM mapping with its defaults: material 0 at 1000, 100 stored steps per material unit.
  {
    ScopedRegistry registry;
    orvtest::SetRegistryDword(HKEY_CURRENT_USER, voltest::kRavoDebug, L"iVolumeConversionMethod", 1);
    VolumeFile f;
    f.header = HeaderText({{"tfA", "0.01"}, {"tfB", "-5"}});
    f.Fill(0, 3, 0, 0, 0, 0, [](int x, int, int) { return std::vector<int>{0, 500, 1000, -32768}[x]; });
    CVolumeShort<> v(ReadVolumeSettings());
    ASSERT_EQ(v.LoadZoomedVolumeByXZPlane(WriteVolume(f.Bytes()), {1, 0, 0}), 0);
    EXPECT_FLOAT_EQ(v.m_tfF2SSlope, 100.0f);
    EXPECT_FLOAT_EQ(v.m_tfF2SIntercept, 1000.0f);
    // s -> 100 * (0.01 s - 5) + 1000 = s + 500, limited to 0..7000.
    EXPECT_EQ(Samples(v), (std::vector<short>{500, 1000, 1500, 0}));
  }
  // A method value of the wrong type that the typed read refuses: result 2, samples not converted.
  {
    ScopedRegistry registry;
    orvtest::SetRegistryString(HKEY_CURRENT_USER, voltest::kRavoDebug, L"iVolumeConversionMethod", L"1");  // 4 bytes of REG_SZ
    VolumeFile f;
    // The raw values lie above 7000, so a conversion, or even just the limit, would change them.
    // Finding them intact proves that the load stopped before it touched the samples.
    f.Fill(0, 1, 0, 0, 0, 0, [](int x, int, int) { return 9000 + x; });
    CVolumeShort<> v(ReadVolumeSettings());
    EXPECT_EQ(v.LoadZoomedVolumeByXZPlane(WriteVolume(f.Bytes()), {1, 0, 0}), 2);
    EXPECT_EQ(Samples(v), (std::vector<short>{9000, 9001}));
  }
  // Longer data of the wrong type do not fit the 4-byte read: the default range mapping.
  {
    ScopedRegistry registry;
    // Two characters and the terminator take 6 bytes. Such a value is treated as if it were not
    // set, so the load succeeds.
    orvtest::SetRegistryString(HKEY_CURRENT_USER, voltest::kRavoDebug, L"iVolumeConversionMethod", L"12");
    VolumeFile f;
    CVolumeShort<> v(ReadVolumeSettings());
    EXPECT_EQ(v.LoadZoomedVolumeByXZPlane(WriteVolume(f.Bytes()), {1, 0, 0}), 0);
    EXPECT_EQ(v(0, 0, 0), 3500);
  }
  // tfA 0: no material relation; nothing is divided by it.
  {
    ScopedRegistry registry;
    VolumeFile f;
    // With tfA 0 a raw value cannot be traced back from a material value, so both slopes are 0.
    // The Hounsfield intercept still comes from the header, here -3.
    f.header = HeaderText({{"tfA", "0"}, {"tfB", "5"}, {"bIsHuAvailable", "1"}, {"tfSystemV2HuIntercept", "-3"}});
    CVolumeShort<> v;
    EXPECT_EQ(v.LoadZoomedVolumeByXZPlane(WriteVolume(f.Bytes()), {1, 0, 0}), 0);
    EXPECT_EQ(v.m_tfF2SSlope, 0.0f);
    EXPECT_EQ(v.GetHuSlope(), 0.0);
    EXPECT_EQ(v.GetHuIntercept(), -3.0);
  }
}

// The settings read from the registry: values, defaults, and the values of another type that the
// load fails with.
TEST(VolumeFile, SettingsReadFromTheRegistry) {
  using orvtest::SetRegistryDword;
  using orvtest::SetRegistryString;
  struct Case {
    const char* what;
    // A plain function pointer is enough because the setup lambdas capture nothing.
    void (*setup)();
    std::uint32_t method;
    double a, b, slope, intercept;
    bool methodError, dicomError;
  };
  // The method is expected as a number and the DICOM values as text. A value of the wrong type
  // keeps its default and leaves an error text, while its neighbours are still read: dBForDICOM
  // arrives as -7.5 although dAForDICOM was refused.
  const Case cases[] = {
      {"nothing set", [] {}, 0, 100.0, 0.0, 1.0, 1000.0, false, false},
      {"every value set",
       [] {
         SetRegistryDword(HKEY_CURRENT_USER, voltest::kRavoDebug, L"iVolumeConversionMethod", 1);
         SetRegistryString(HKEY_CURRENT_USER, voltest::kDicomDebug, L"dAForDICOM", L"50");
         SetRegistryString(HKEY_CURRENT_USER, voltest::kDicomDebug, L"dBForDICOM", L"-7.5");
         SetRegistryString(HKEY_CURRENT_USER, voltest::kRavoDebug, L"dSlopeDicomToShort", L"0.25");
         SetRegistryString(HKEY_CURRENT_USER, voltest::kRavoDebug, L"dInterceptDicomToShort", L"12");
       },
       1, 50.0, -7.5, 0.25, 12.0, false, false},
      {"method of another type in 4 bytes",
       [] { SetRegistryString(HKEY_CURRENT_USER, voltest::kRavoDebug, L"iVolumeConversionMethod", L"1"); }, 0,
       100.0, 0.0, 1.0, 1000.0, true, false},
      {"method of another type in more bytes",
       [] { SetRegistryString(HKEY_CURRENT_USER, voltest::kRavoDebug, L"iVolumeConversionMethod", L"12"); }, 0,
       100.0, 0.0, 1.0, 1000.0, false, false},
      {"a DICOM value of another type",
       [] {
         SetRegistryDword(HKEY_CURRENT_USER, voltest::kDicomDebug, L"dAForDICOM", 5);
         SetRegistryString(HKEY_CURRENT_USER, voltest::kDicomDebug, L"dBForDICOM", L"-7.5");
       },
       0, 100.0, -7.5, 1.0, 1000.0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One registry scope per case, opened before the setup runs. Values from an earlier case must
    // not remain, since the later cases expect the defaults again.
    ScopedRegistry registry;
    c.setup();
    const CVolumeSettings s = ReadVolumeSettings();
    EXPECT_EQ(s.iVolumeConversionMethod, c.method);
    EXPECT_EQ(s.dAForDICOM, c.a);
    EXPECT_EQ(s.dBForDICOM, c.b);
    EXPECT_EQ(s.dSlopeDicomToShort, c.slope);
    EXPECT_EQ(s.dInterceptDicomToShort, c.intercept);
    // Compared in both directions: the text has to be there when the case expects an error and has
    // to be missing when it does not.
    EXPECT_EQ(s.strMethodError.find("REG_DWORD") != std::string::npos, c.methodError) << s.strMethodError;
    EXPECT_EQ(s.strDicomError.find("REG_SZ") != std::string::npos, c.dicomError) << s.strDicomError;
  }
}

// A volume loads and answers the Hounsfield queries with the settings it was handed, whatever the
// registry holds meanwhile: here other DICOM values and a method that the typed read refuses,
// which would fail a load that read it.
TEST(VolumeFile, LoadUsesTheSettingsItWasHanded) {
  ScopedRegistry registry;
  // One character in text form fills exactly the 4 bytes of the typed read, so reading this value
  // again during the load would end in result 2.
  orvtest::SetRegistryString(HKEY_CURRENT_USER, voltest::kRavoDebug, L"iVolumeConversionMethod", L"1");
  orvtest::SetRegistryString(HKEY_CURRENT_USER, voltest::kDicomDebug, L"dAForDICOM", L"7");
  orvtest::SetRegistryString(HKEY_CURRENT_USER, voltest::kDicomDebug, L"dBForDICOM", L"9");
  VolumeFile f;
  f.header = HeaderText({{"tfA", "0.01"}, {"tfB", "-5"}});
  f.Fill(0, 3, 0, 0, 0, 0, [](int x, int, int) { return std::vector<int>{0, 500, 1000, -32768}[x]; });
  const std::wstring path = WriteVolume(f.Bytes());
  // Slope 0.5 * 200 = 100 and intercept 0.5 * 3 + 100 = 101.5: s -> s - 398.5, limited to 0..7000.
  CVolumeSettings dicom;
  dicom.iVolumeConversionMethod = 1;
  dicom.dAForDICOM = 200.0;
  dicom.dBForDICOM = 3.0;
  dicom.dSlopeDicomToShort = 0.5;
  dicom.dInterceptDicomToShort = 100.0;
  // The numbers stay the same as in the good settings, and only the error text is added. The load
  // must therefore refuse because of the text, not because of a value.
  CVolumeSettings unreadableDicom = dicom;
  unreadableDicom.strDicomError = "dwType is not REG_SZ nor REG_EXPAND_SZ!";
  CVolumeSettings unreadableMethod;
  unreadableMethod.strMethodError = "dwType is not REG_DWORD!";
  struct Case {
    const char* what;
    bool viaSetter;
    CVolumeSettings settings;
    int result;
    std::vector<short> samples;
    float f2sSlope;
    double huSlope;  // without calibration: dAForDICOM / m_tfF2SSlope
  };
  // This is 0.106813 / 0.01 = 10.6813 stored steps per material unit. Raw 500 is material 0.01 *
  // 500 - 5 = 0, which lands at 3553.46 and is stored as 3553.
  const float rangeSlope = static_cast<float>(7000.0 / 65535.0) / 0.01f;
  const Case cases[] = {
      {"DICOM mapping in the constructor", false, dicom, 0, {0, 101, 601, 0}, 100.0f, 2.0},
      {"DICOM mapping by the setter", true, dicom, 0, {0, 101, 601, 0}, 100.0f, 2.0},
      {"defaults: the range mapping", false, CVolumeSettings(), 0, {3500, 3553, 3606, 0}, rangeSlope,
       100.0 / rangeSlope},
      {"a DICOM value the caller could not read", false, unreadableDicom, 2, {0, 500, 1000, -32768}, 0.0f, 0.0},
      {"a method the caller could not read", true, unreadableMethod, 2, {0, 500, 1000, -32768}, 0.0f, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CVolumeShort<> v(c.viaSetter ? CVolumeSettings() : c.settings);
    // The setter replaces the default settings after construction and has to run before the load,
    // which converts with whatever the volume holds at that time.
    if (c.viaSetter) v.SetSettings(c.settings);
    v.m_strError = "before";
    ASSERT_EQ(v.LoadZoomedVolumeByXZPlane(path, {1, 0, 0}), c.result);
    EXPECT_EQ(v.m_strError, "before");  // a refused setting is no error text
    EXPECT_EQ(Samples(v), c.samples);   // unconverted after a failure
    EXPECT_FLOAT_EQ(v.m_tfF2SSlope, c.f2sSlope);
    if (c.result == 0) {
      // The tolerance scales with the expected slope, which ranges from 2 to about 9.4 here.
      EXPECT_NEAR(v.GetHuSlope(), c.huSlope, 1e-9 * c.huSlope);
    }
  }
}

TEST(VolumeFile, ProgressAndStopRequest) {
  ScopedRegistry registry;
  VolumeFile f;
  f.header = HeaderText({{"tfA", "0.1"}, {"tfB", "100"}});
  // Four planes along y make each plane a quarter of the work, hence the steps of 25 percent. The
  // raw maximum becomes 7000, which is easy to tell from a plane that was never filled.
  f.Fill(0, 1, 0, 3, 0, 1, [](int, int, int) { return 32767; });
  const std::wstring path = WriteVolume(f.Bytes());
  {
    voltest::CRecordingCallBack progress;
    CVolumeShort<> v;
    v.m_pProgress = &progress;
    ASSERT_EQ(v.LoadZoomedVolumeByXZPlane(path, {1, 0, 0}), 0);
    EXPECT_EQ(progress.m_percents, (std::vector<double>{25, 50, 75, 100}));
  }
  // A stop gives result 2, yet the conversion still runs over the whole volume, unlike after a
  // refused setting. With a stop at 3 the planes 0 to 2 hold 7000, and plane 3 keeps raw 0, which
  // becomes 32768 * 7000 / 65535 = 3500.
  for (int stopAt : {1, 3}) {
    SCOPED_TRACE(stopAt);
    voltest::CRecordingCallBack progress(stopAt);
    CVolumeShort<> v;
    v.m_pProgress = &progress;
    // A matrix left in the volume must be gone after the load, even when the load is stopped
    // early.
    v.m_pConvolutionMatrix = std::make_unique<CArray3D<float>>(1, 1, 1);  // left by an earlier user
    EXPECT_EQ(v.LoadZoomedVolumeByXZPlane(path, {1, 0, 0}), 2);
    EXPECT_EQ(progress.m_percents.size(), static_cast<std::size_t>(stopAt));  // no plane after the stop
    // Planes produced hold 7000; the rest the conversion of 0.
    for (int y = 0; y <= 3; ++y) EXPECT_EQ(v(1, y, 1), y < stopAt ? 7000 : 3500) << y;
    EXPECT_FLOAT_EQ(v.m_tfF2SSlope, static_cast<float>(7000.0 / 65535.0) / 0.1f);
    EXPECT_EQ(v.m_pConvolutionMatrix, nullptr);
  }
}

// One object takes 1000 samples, then 8, then a binned version of the first file. Bounds, count
// and contents have to follow each load and carry nothing over from the one before.
TEST(VolumeFile, ReloadingInPlace) {
  ScopedRegistry registry;
  VolumeFile big;
  big.Fill(0, 9, 0, 9, 0, 9, [](int, int, int) { return 100; });
  VolumeFile small;
  small.Fill(0, 1, 0, 1, 0, 1, [](int, int, int) { return 200; });
  CVolumeShort<> v;
  ASSERT_EQ(v.LoadZoomedVolumeByXZPlane(WriteVolume(big.Bytes()), {1, 0, 0}), 0);
  const short bigValue = v(5, 5, 5);
  ASSERT_EQ(v.LoadZoomedVolumeByXZPlane(WriteVolume(small.Bytes()), {1, 0, 0}), 0);
  EXPECT_EQ(v.m_llCount, 8);
  // Only the order is checked: raw 200 has to be stored higher than raw 100, whatever mapping
  // values the default header leads to.
  EXPECT_GT(v(1, 1, 1), bigValue);
  // Source 0..9 with binning 2 and margin 1 ends at (9 - 1) / 2 = 4. The field is constant, so
  // averaging must give back the very value stored by the unbinned load.
  ASSERT_EQ(v.LoadZoomedVolumeByXZPlane(WriteVolume(big.Bytes()), {2, 0, 2}), 0);
  EXPECT_EQ(v.m_iXMax, 4);
  EXPECT_EQ(v(2, 2, 2), bigValue);
}
