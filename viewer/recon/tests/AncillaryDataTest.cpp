// The acquisition information: items of the acquisition text, and the comment file's blocks written
// by a Python script from the block table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "viewer/recon/AncillaryData.h"

namespace {

namespace fs = std::filesystem;

// One acquisition text, the row to look at and the exact text expected there.
struct ItemCase {
  const wchar_t* text;
  int row;
  const wchar_t* value;
};

// Each case gets a fresh record, because a record takes only one text until Reset.
TEST(AncillaryData, TakesEachItemByItsRules) {
  // A text is repeated where several of its rows are checked. Some cases expect a start value,
  // such as "---" in row 2, to show that an item was not taken.
  const ItemCase cases[] = {
      {L"ACQMODE:Helical", 21, L"Unknown"},  // the last item needs "\r\n"
      {L"ACQMODE:Helical\r\n", 21, L"Helical"},
      {L"kV:90@ACQMODE:\r\n", 21, L"Unknown"},  // an empty value is missing
      {L"CUR:5.0mA\r\n", 3, L"5.0 mA"},
      {L"CUR:500\r\n", 3, L"500.0 uA"},
      {L"mA:8@uA:3\r\n", 3, L"8.0 mA"},
      {L"uA:250\r\n", 3, L"250.0 uA"},
      {L"kV:90\r\n", 3, L"0.0 uA"},  // no current item at all
      {L"kV: 90.5kV@\r\n", 2, L"90.5 kV"},
      {L"VOL:85\r\n", 2, L"85.0 kV"},
      {L"BODYPART:XkV:5@kV:90\r\n", 2, L"---"},  // the first "kV:" lies inside another value
      {L"EXPTIME:1500ms\r\n", 6, L"1.5 s"},
      {L"EXPOSURETIME:9\r\n", 6, L"9.0 s"},
      {L"INIAGL:12.5\r\n", 0, L"12.5 deg. "},
      {L"FILTER:Cu@RECON_FILTER:Shepp\r\n", 8, L"Cu"},
      {L"FILTER:Cu@RECON_FILTER:Shepp\r\n", 9, L"Shepp"},
      {L"RECON_FILTER:Shepp@FILTER:Cu\r\n", 8, L""},
      {L"FILTR:Al@strReconValue:Soft\r\n", 9, L"Soft"},
      {L"BDYPRT:Jaw@PRJAGL:360@CTDIw:4.1@DAP:120\r\n", 4, L"Jaw"},
      {L"BDYPRT:Jaw@PRJAGL:360@CTDIw:4.1@DAP:120\r\n", 19, L"360"},
      {L"BDYPRT:Jaw@PRJAGL:360@CTDIw:4.1@DAP:120\r\n", 18, L"4.1"},
      {L"BDYPRT:Jaw@PRJAGL:360@CTDIw:4.1@DAP:120\r\n", 17, L"120"},
      {L"SliceInterval:0.125\r\n", 1, L"0.125 mm"},
      {L"SliceThickness:0,25\r\n", 5, L"0.000 mm"},  // a comma is no decimal point
      {L"VOLUME_CENTER:1|2|3\r\n", 12, L"1.000 mm"},
      {L"VOLUME_CENTER:1|2|3\r\n", 11, L"2.000 mm"},
      {L"VOLUME_CENTER:1|2|3\r\n", 10, L"3.000 mm"},
      {L"VOLUME_CENTER:1|x|3\r\n", 12, L"1.000 mm"},
      {L"VOLUME_CENTER:1|x|3\r\n", 10, L"0.000 mm"},  // scanning stops at the first failure
  };
  for (const ItemCase& c : cases) {
    CAncillaryData data;
    data.ParseString(c.text);
    EXPECT_EQ(data.m_arrRows[static_cast<std::size_t>(c.row)].second, c.value) << orvtest::Narrow(c.text);
    // Holds also for the first case, whose only item is unusable: any text that is not empty
    // counts as parsed.
    EXPECT_TRUE(data.m_bParsed);
  }
}

TEST(AncillaryData, KeepsTheFirstTextUntilReset) {
  CAncillaryData data;
  // The empty text must not use up the single parse, or the next call would be ignored.
  data.ParseString(L"");
  EXPECT_FALSE(data.m_bParsed);
  data.ParseString(L"CUR:5.0mA@SliceInterval:0.2@VOLUME_CENTER:1|2|3\r\n");
  EXPECT_DOUBLE_EQ(data.m_dTubeCurrent, 5.0);
  EXPECT_TRUE(data.m_bCurrentInMilliAmpere);
  EXPECT_TRUE(data.m_bSliceIntervalGiven);
  EXPECT_DOUBLE_EQ(data.m_dVolumeCenterY, 2.0);

  // The second text brings a new current and an item the first one lacked; neither is taken, so
  // texts are not merged.
  data.ParseString(L"CUR:7@ACQMODE:Helical\r\n");
  EXPECT_EQ(data.GetTubeCurrentText(), L"5.0 mA");
  EXPECT_EQ(data.GetAcquisitionModeText(), L"Unknown");

  data.Reset();
  EXPECT_FALSE(data.m_bParsed);
  EXPECT_EQ(data.GetTubeCurrentText(), L"---");
  EXPECT_EQ(data.GetSliceIntervalText(), L"----- mm");
  // Row 12 showed the X centre "1.000 mm" from the first text, so this proves that the centre rows
  // are reset too.
  EXPECT_EQ(data.m_arrRows[12].second, L"0.000 mm");
  EXPECT_EQ(data.m_dtExposureDate.GetStatus(), COleDateTime::invalid);
  // No unit is given, so the result is uA although the text before Reset was in mA.
  data.ParseString(L"CUR:7\r\n");
  EXPECT_EQ(data.GetTubeCurrentText(), L"7.0 uA");
  EXPECT_EQ(data.GetTubeCurrentLabel(), L"Tube Current");
}

TEST(AncillaryData, ShowsAValidExposureDateOnly) {
  CAncillaryData data;
  data.SetExposureDate(COleDateTime(2021, 3, 4, 5, 6, 7));
  // Looks for the time only, since the form of the date depends on the locale.
  EXPECT_NE(data.GetExposureDateText().find(L"05:06:07"), std::wstring::npos) << orvtest::Narrow(data.GetExposureDateText());
  // Month 13 gives an invalid date. It is set after a valid one, so the row must be cleared and
  // not just left alone.
  COleDateTime invalid(2021, 13, 4, 0, 0, 0);
  data.SetExposureDate(invalid);
  EXPECT_EQ(data.GetExposureDateText(), L"");
  EXPECT_EQ(data.m_dtExposureDate.GetStatus(), COleDateTime::invalid);
}

// Comment files written by the script; block offsets with a 256-byte first block.
class CommentFile : public ::testing::Test {
 protected:
  // Make runs a Python script, so the tests of this fixture depend on Python.
  void SetUp() override { ORVTEST_REQUIRE_PYTHON("struct"); }
  // A piece is "offset:kind:data", and the data may hold colons itself. The tests read "u" pieces
  // back as UTF-16LE text, "a" as one-byte characters and "i" as the flags. The length is given
  // apart from the pieces, so the same pieces can serve for cut files.
  std::wstring Make(const std::string& name, std::size_t length, const std::vector<std::string>& pieces) {
    const fs::path path = m_dir / name;
    std::string command = std::string(orvtest::kPython) + " " + orvtest::Quote(ORVELLA_TEST_DATA "/comment_file.py") +
                          " " + orvtest::Quote(path) + " " + std::to_string(length);
    for (const std::string& piece : pieces) command += " " + orvtest::Quote(piece);
    // An ASSERT cannot be used here because the function returns a value; a failed script is
    // reported and the test goes on.
    EXPECT_EQ(orvtest::RunCommand(command), 0) << command;
    return orvtest::W(path);
  }
  // Every block of the short layout filled.
  std::vector<std::string> FullPieces(std::size_t first) const {
    // The offsets add up the block sizes after the first block: 512 for the comment, 256 each for
    // the history and the two numbers, 4 for the flags. The interval block follows at first +
    // 1284.
    return {"0:u:kV:90@\r\n",
            std::to_string(first) + ":u:Dr. Who~rest\nCTDIw:3.5\r\nDAP:77\r\n",
            std::to_string(first + 512) + ":u:R1.5707963:M:",
            std::to_string(first + 768) + ":u:64.5",
            std::to_string(first + 1024) + ":u:120",
            std::to_string(first + 1280) + ":i:3",
            std::to_string(first + 1284) + ":a:0250"};
  }
  fs::path m_dir = orvtest::MakeTempDir("comment");
};

TEST_F(CommentFile, ReadsEveryBlock) {
  CAncillaryData data;
  // 256 + 512 + 3 * 256 + 4 + 4 = 1544 bytes, the whole short layout. This is below 1792, so the
  // first block is taken as 256 bytes.
  ASSERT_TRUE(data.ReadFile(Make("full.dat", 1544, FullPieces(256))));
  EXPECT_EQ(data.GetTubeVoltageText(), L"90.0 kV");
  EXPECT_EQ(data.GetEntry16Label(), L"Comments");
  EXPECT_EQ(data.GetEntry16Text(), L"Dr. Who");
  // The comment's lines end in "\r\n"; the carriage return must not show up in the value.
  EXPECT_EQ(data.GetCTDIwText(), L"3.5");
  EXPECT_EQ(data.GetDAPText(), L"77");
  EXPECT_EQ(data.GetHistoryText(), L"R 90.0 M ");
  EXPECT_DOUBLE_EQ(data.m_dCommentValue4, 64.5);
  EXPECT_DOUBLE_EQ(data.m_dCommentValue5, 120);
  // The flags byte is 3: bit 0 gives 1 here and bit 1 gives 2 in the next flag.
  EXPECT_EQ(data.m_iCommentFlag0, 1);
  EXPECT_EQ(data.m_iCommentFlag1, 2);
  // "0250" is 250 thousandths of a millimetre, and the thickness below copies it because no text
  // gave one.
  EXPECT_DOUBLE_EQ(data.m_dSliceInterval, 0.25);
  EXPECT_DOUBLE_EQ(data.m_dSliceThickness, 0.25);
  EXPECT_EQ(data.GetSliceThicknessText(), L"0.250 mm");
}

TEST_F(CommentFile, TheAcquisitionTextOfTheCallerComesFirst) {
  CAncillaryData data;
  data.ParseString(L"kV:60@CTDIw:9@SliceInterval:0.1\r\n");
  // 1540 bytes end right after the flags. ReadFile still answers TRUE, because the text above
  // already gave the interval.
  ASSERT_TRUE(data.ReadFile(Make("first.dat", 1540, FullPieces(256))));  // no interval block needed
  EXPECT_EQ(data.GetTubeVoltageText(), L"60.0 kV");
  EXPECT_EQ(data.GetCTDIwText(), L"9");
  EXPECT_EQ(data.GetDAPText(), L"77");  // left open by the text
  EXPECT_DOUBLE_EQ(data.m_dSliceInterval, 0.1);
  // The thickness copies the interval only when the interval is read from the file, so here the
  // dashes stay.
  EXPECT_EQ(data.GetSliceThicknessText(), L"----- mm");
}

TEST_F(CommentFile, TheFileLengthChoosesTheFirstBlock) {
  // 1792 is the first length with a 1024-byte first block, which puts the comment at offset 1024.
  // One byte less puts it at 256.
  for (const auto& [length, comment] : {std::pair{std::size_t{1792}, L"long"}, std::pair{std::size_t{1791}, L"short"}}) {
    CAncillaryData data;
    // Both files hold both comments, so the row shows which offset was used. The answer is not
    // checked: the longer file ends right after its history block (1024 + 512 + 256) and gives
    // FALSE.
    data.ReadFile(Make("len.dat", length, {"256:u:short~", "1024:u:long~"}));
    EXPECT_EQ(data.GetEntry16Text(), comment) << length;
  }
}

TEST_F(CommentFile, ACutFileKeepsTheBlocksBeforeTheCut) {
  // The end of each block of the short layout; a file one byte shorter loses that block.
  const std::size_t ends[] = {256, 768, 1024, 1280, 1536, 1540, 1544};
  // In each round the file lacks the last byte of one block. The expectations below switch to the
  // filled value as soon as the block they depend on lies before the cut.
  for (std::size_t block = 0; block < std::size(ends); ++block) {
    CAncillaryData data;
    // The answer is FALSE even when only the last of the seven blocks is short, because the text
    // in the first block gives no interval.
    EXPECT_FALSE(data.ReadFile(Make("cut.dat", ends[block] - 1, FullPieces(256)))) << block;
    EXPECT_EQ(data.GetTubeVoltageText(), block > 0 ? L"90.0 kV" : L"---") << block;
    EXPECT_EQ(data.GetEntry16Text(), block > 1 ? L"Dr. Who" : L"") << block;
    EXPECT_EQ(data.GetHistoryText(), block > 2 ? L"R 90.0 M " : L"") << block;
    EXPECT_DOUBLE_EQ(data.m_dCommentValue4, block > 3 ? 64.5 : 0) << block;
    EXPECT_DOUBLE_EQ(data.m_dCommentValue5, block > 4 ? 120 : 0) << block;
    EXPECT_EQ(data.m_iCommentFlag1, block > 5 ? 2 : 0) << block;
    // The interval is in the last block, which is cut or out of reach in every round.
    EXPECT_EQ(data.GetSliceIntervalText(), L"----- mm") << block;
  }
  CAncillaryData data;
  EXPECT_FALSE(data.ReadFile(orvtest::W(m_dir / "missing.dat")));
}

TEST_F(CommentFile, ACommentWithoutTildeIsEmptyAndHistoryBreaksAfterThreeAngles) {
  CAncillaryData data;
  // The third entry is the M, so no break appears; Z and Q are the fourth and fifth. "left" has no
  // colon after it and is dropped.
  ASSERT_TRUE(data.ReadFile(Make("tilde.dat", 1544, {"256:u:no tilde here", "768:u:X0:Y3.14159265:M:Z1.5707963:Q0:left"})));
  EXPECT_EQ(data.GetEntry16Text(), L"");
  EXPECT_EQ(data.GetHistoryText(), L"X 0.0 Y 180.0 M Z 90.0 Q 0.0 ");
  CAncillaryData third;
  ASSERT_TRUE(third.ReadFile(Make("third.dat", 1544, {"768:u:X0:Y0:Z0:"})));
  EXPECT_EQ(third.GetHistoryText(), L"X 0.0 Y 0.0 Z 0.0 ");  // the break at the end is removed
  CAncillaryData fourth;
  // The same three angles with a fourth behind them: now the break after Z lies inside the text
  // and stays.
  ASSERT_TRUE(fourth.ReadFile(Make("fourth.dat", 1544, {"768:u:X0:Y0:Z0:W0:"})));
  EXPECT_EQ(fourth.GetHistoryText(), L"X 0.0 Y 0.0 Z 0.0 \nW 0.0 ");
}

}  // namespace
