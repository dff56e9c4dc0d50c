// The acquisition text and the comment file, with comment files written by the fixture script.
#include <gtest/gtest.h>

#include <string>

#include "ExportFixture.h"
#include "packageviewer/model/DataSetInfo.h"

namespace fs = std::filesystem;
using pellar::CDataSetInfo;

namespace {

// Writes an export with the given JSON object as its "comment" member into a new folder and
// returns the path of its comment.dat. The result of MakeExport is dropped because it already
// fails the test when the script fails. The script needs PIL, so callers check for that first.
std::wstring CommentFile(const std::string& json) {
  const fs::path folder = orvtest::MakeTempDir("comment");
  pvtest::MakeExport(folder, "{\"comment\": " + json + "}");
  return orvtest::W(folder / "comment.dat");
}

}  // namespace

// An entry ends at "@" or a line break, and one without an end is not taken: "kV:90@mA:8" leaves
// the current at its default. The first "kV:" is searched for anywhere, so in "XkV:1@kV:90@" it is
// found inside "XkV:" and the voltage stays unset instead of becoming 90.
TEST(DataSetInfo, ParsesTheAcquisitionTextIntoItsPairs) {
  struct Case {
    const wchar_t* text;
    int pair;
    const wchar_t* value;
  } cases[] = {
      {L"kV:90@mA:8@", CDataSetInfo::kVoltage, L"90.0 kV"},
      {L"kV:90@mA:8@", CDataSetInfo::kAmpere, L"8.0 mA"},
      {L"kV:90@mA:8", CDataSetInfo::kAmpere, L"0.0 uA"},  // the last entry has no end
      {L"kV:90@mA:8\r\n", CDataSetInfo::kAmpere, L"8.0 mA"},
      {L"VOL: 85.5kV@", CDataSetInfo::kVoltage, L"85.5 kV"},
      {L"XkV:1@kV:90@", CDataSetInfo::kVoltage, L"---"},  // only the first "kV:" counts
      {L"CUR:8mA@", CDataSetInfo::kAmpere, L"8.0 mA"},
      {L"CUR:500uA@mA:3@", CDataSetInfo::kAmpere, L"500.0 uA"},
      {L"uA:250@", CDataSetInfo::kAmpere, L"250.0 uA"},
      {L"EXPTIME:17500ms@", CDataSetInfo::kExposureTime, L"17.5 s"},
      {L"EXPOSURETIME:9.4@", CDataSetInfo::kExposureTime, L"9.4 s"},
      {L"INITIALANGLE:12.34@", CDataSetInfo::kOriginalAngle, L"12.3 deg. "},
      {L"BDYPRT:Maxilla@", CDataSetInfo::kPart, L"Maxilla"},
      {L"FILTR:Cu 0.1@", CDataSetInfo::kPhysFilter, L"Cu 0.1"},
      {L"strReconValue:Bone@", CDataSetInfo::kConvFilter, L"Bone"},
      {L"SliceInterval:0.3@SliceThickness:0.5@", CDataSetInfo::kSliceInterval, L"0.300 mm"},
      {L"SliceInterval:0.3@SliceThickness:0.5@", CDataSetInfo::kSliceThickness, L"0.500 mm"},
      {L"ACQMODE:Hi-Res@", CDataSetInfo::kAcquisitionMode, L"Hi-Res"},
      {L"kV:90@", CDataSetInfo::kAcquisitionMode, L"Unknown"},
      {L"VOLUME_CENTER:1.5|-2|3.25@", CDataSetInfo::kCenterX, L"1.500 mm"},
      {L"VOLUME_CENTER:1.5|-2|3.25@", CDataSetInfo::kCenterY, L"-2.000 mm"},
      {L"VOLUME_CENTER:1.5|-2|3.25@", CDataSetInfo::kCenterZ, L"3.250 mm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(orvtest::Narrow(c.text));
    // A fresh object for each case, since an object that has parsed once ignores further text.
    CDataSetInfo info;
    info.ParseAcquisitionText(c.text);
    EXPECT_TRUE(info.m_bParsed);
    EXPECT_EQ(info.m_pairs[c.pair].second, c.value);
  }
  CDataSetInfo info;
  info.ParseAcquisitionText(L"EXPTIME:17500ms@SliceInterval:0.25@");
  // The field holds seconds: the text's 17500 ms are divided by 1000.
  EXPECT_DOUBLE_EQ(info.m_dExposureTime, 17.5);
  // These flags record what the text itself gave. ReadCommentFile needs the file's interval field
  // when the interval is not among it.
  EXPECT_TRUE(info.m_bIntervalGiven);
  EXPECT_FALSE(info.m_bThicknessGiven);
  info.ParseAcquisitionText(L"kV:120@");  // parsed once only
  EXPECT_EQ(info.m_pairs[CDataSetInfo::kVoltage].second, L"---");
}

TEST(DataSetInfo, FormatsTheRotationHistoryInDegrees) {
  // The angles are in radians: 0.5 × 180 / π = 28.6. M carries no angle and is passed through as a
  // letter.
  EXPECT_EQ(CDataSetInfo::FormatRotationHistory("X0.5:Y1:M:Z2:"), L"X 28.6 Y 57.3 M Z 114.6 ");
  // The line break appears when another entry follows the third rotation; the next case ends after
  // three and has none.
  EXPECT_EQ(CDataSetInfo::FormatRotationHistory("X0.5:Y1:Z2:X0:"), L"X 28.6 Y 57.3 Z 114.6 \r\nX 0.0 ");
  EXPECT_EQ(CDataSetInfo::FormatRotationHistory("X0.5:Y1:Z2:"), L"X 28.6 Y 57.3 Z 114.6 ");
  // "Y1" lacks its closing colon and is dropped.
  EXPECT_EQ(CDataSetInfo::FormatRotationHistory("X0.5:Y1"), L"X 28.6 ");
}

TEST(DataSetInfo, ReadsTheCommentFileBlocks) {
  PVTEST_REQUIRE_PIL();
  CDataSetInfo info;
  ASSERT_EQ(info.ReadCommentFile(CommentFile(R"({"acquisition": "kV:90@", "comment": "Patient moved~rest",
      "rotation": "X0.5:Y1:M:Z2:", "flags": 3, "interval": "250"})")), 1);
  EXPECT_EQ(info.m_pairs[CDataSetInfo::kVoltage].second, L"90.0 kV");
  // The comment ends at the "~"; what follows it is not shown.
  EXPECT_EQ(info.m_pairs[CDataSetInfo::kComment], std::make_pair(std::wstring(L"Comments"), std::wstring(L"Patient moved")));
  EXPECT_EQ(info.m_pairs[CDataSetInfo::kRotationHistory].second, L"X 28.6 Y 57.3 M Z 114.6 ");
  // Bit 0 of the flags inverts X and bit 1 inverts Z, so 3 sets both and the 2 further down sets Z
  // alone.
  EXPECT_TRUE(info.m_bXInvert);
  EXPECT_TRUE(info.m_bZInvert);
  // The field counts thousandths of a millimetre: 250 is 0.25 mm. As the text gave neither value,
  // it serves as both interval and thickness.
  EXPECT_DOUBLE_EQ(info.m_dSliceInterval, 0.25);
  EXPECT_EQ(info.m_pairs[CDataSetInfo::kSliceInterval].second, L"0.250 mm");
  EXPECT_EQ(info.m_pairs[CDataSetInfo::kSliceThickness].second, L"0.250 mm");

  // The acquisition text's interval wins, and the interval field is then not needed.
  CDataSetInfo given;
  ASSERT_EQ(given.ReadCommentFile(CommentFile(R"({"acquisition": "SliceInterval:0.4@", "comment": "none",
      "flags": 2, "size": 1540})")), 1);
  // The word "none" stands for no comment and gives an empty value.
  EXPECT_EQ(given.m_pairs[CDataSetInfo::kComment].second, L"");
  EXPECT_FALSE(given.m_bXInvert);
  EXPECT_TRUE(given.m_bZInvert);
  EXPECT_DOUBLE_EQ(given.m_dSliceInterval, 0.4);
  // An interval from the text is not carried over to the thickness, unlike one from the interval
  // field.
  EXPECT_EQ(given.m_pairs[CDataSetInfo::kSliceThickness].second, L"----- mm");
}

TEST(DataSetInfo, ChoosesTheAcquisitionBlockByTheFileSize) {
  PVTEST_REQUIRE_PIL();
  // 1791 bytes: the 256-byte block, so every block fits.
  CDataSetInfo small;
  EXPECT_EQ(small.ReadCommentFile(CommentFile(R"({"acquisition": "kV:90@", "interval": "300", "size": 1791})")), 1);
  EXPECT_EQ(small.m_pairs[CDataSetInfo::kVoltage].second, L"90.0 kV");
  // 1792 bytes: the 1024-byte block, after which the flags no longer fit.
  CDataSetInfo cut;
  // The larger block takes 768 bytes more, which pushes the later fields past the end of the file,
  // and the read answers 0.
  EXPECT_EQ(cut.ReadCommentFile(CommentFile(R"({"acquisition": "kV:90@", "interval": "300", "size": 1792})")), 0);
  // A whole long file: the text beyond the first 256 bytes is read.
  CDataSetInfo large;
  // "PAD:", 300 letters and "@" put "kV:" at offset 305, out of reach of a 256-byte block.
  const std::string padding(300, 'p');
  ASSERT_EQ(large.ReadCommentFile(CommentFile(R"({"long": true, "acquisition": "PAD:)" + padding +
                                              R"(@kV:120@", "interval": "100"})")), 1);
  EXPECT_EQ(large.m_pairs[CDataSetInfo::kVoltage].second, L"120.0 kV");
  EXPECT_DOUBLE_EQ(large.m_dSliceInterval, 0.1);
  // Missing, and without the interval field that the acquisition text did not give.
  CDataSetInfo missing;
  EXPECT_EQ(missing.ReadCommentFile(L"/nonexistent/comment.dat"), 0);
  CDataSetInfo noInterval;
  // The same 1540 bytes were enough above, where the text gave the interval. Here the read fails
  // for want of one.
  EXPECT_EQ(noInterval.ReadCommentFile(CommentFile(R"({"acquisition": "kV:90@", "size": 1540})")), 0);
}
