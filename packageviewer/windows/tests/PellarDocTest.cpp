// Data-set loading of the document against exports written by the fixture script.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ExportFixture.h"
#include "packageviewer/model/DensityConversion.h"
#include "packageviewer/windows/PellarDoc.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/core/MessageBox.h"

namespace fs = std::filesystem;
using pellar::CPellarDoc;

namespace {

// Version 1.2 with patient texts in Shift_JIS, the comment file, two slices of each stack, a slice
// of another kind and series.dat.
const char* const kExport = R"({
  "ver_ctrl": {"lines": ["Ver=\"1.2\"'Data Version", "Date=20240229133005'Acquisition Date",
      "PatientID=P-77'ID", "PatientName=\u5c71\u7530 \u592a\u90ce'Name", "BirthDay=19800102'Birthday",
      "Sex=M'Sex", "Comment=skip me'Comment", "Station=CT 2'Station 2.0",
      "Attendant=kV:90@mA:8@EXPTIME:17500ms@'Acquisition"]},
  "comment": {"comment": "Follow-up~", "rotation": "X0.5:Y1:M:Z2:", "flags": 1, "interval": "250"},
  "series_folder": "CT_20240229_Series",
  "pak": {"entries": [
      {"name": "SLZ+000.BMP", "image": {"mode": "L", "w": 6, "h": 5, "seed": 1}},
      {"name": "slz-001.bmp", "image": {"mode": "L", "w": 6, "h": 5, "seed": 2}},
      {"name": "SLY+000.BMP", "image": {"mode": "L", "w": 6, "h": 4, "seed": 3}},
      {"name": "SLY-001.BMP", "image": {"mode": "L", "w": 6, "h": 4, "seed": 4}},
      {"name": "SLX+000.BMP", "image": {"mode": "L", "w": 5, "h": 4, "seed": 5}},
      {"name": "SLX-001.BMP", "image": {"mode": "L", "w": 5, "h": 4, "seed": 6}},
      {"name": "SLW+000.BMP", "image": {"mode": "L", "w": 3, "h": 3, "seed": 7}}]},
  "series": {"format": 1, "slope": 1.5, "L": 100, "U": 55}})";

class PellarDocLoad : public ::testing::Test {
 protected:
  // The check for the imaging library stands here so that it covers each test of the fixture.
  void SetUp() override {
    orvtest::QtApp();
    PVTEST_REQUIRE_PIL();
    m_dir = orvtest::MakeTempDir("export");
  }
  // The export with the fixture's parts replaced (a JSON object merged at the top level).
  pvtest::ExportOutput Make(const std::string& replace = "") {
    std::string json = kExport;
    // Cuts the outer closing brace off and appends the new member, so {"a": 1} with "a": 2 becomes
    // {"a": 1, "a": 2}. The key then stands twice and the later one counts. The text passed in
    // must be members without outer braces.
    if (!replace.empty()) json = json.substr(0, json.rfind('}')) + ", " + replace + "}";
    // Writes to whatever m_dir is at the time, so a test that loops gives m_dir a fresh folder
    // before each call.
    return pvtest::MakeExport(m_dir, json);
  }
  fs::path m_dir;
  plat::ui::MessageBoxRecorder m_boxes;
};

}  // namespace

TEST_F(PellarDocLoad, LoadsTheTextsSlicesHistogramAndDisplayRange) {
  const pvtest::ExportOutput out = Make();
  ASSERT_TRUE(out.ok);
  // The constructor does the whole load. There is no separate call to make, and m_bDataSetLoaded
  // is how its outcome is read.
  CPellarDoc doc(orvtest::W(m_dir));
  ASSERT_TRUE(doc.m_bDataSetLoaded);
  EXPECT_TRUE(m_boxes.Boxes().empty());
  EXPECT_DOUBLE_EQ(doc.m_dVersion, 1.2);
  EXPECT_TRUE(doc.m_bHasDate);
  EXPECT_EQ(doc.m_dtAcquisition.GetStatus(), COleDateTime::valid);
  EXPECT_EQ(doc.m_dtAcquisition.Format(L"%Y-%m-%d %H:%M:%S"), L"2024-02-29 13:30:05");
  const std::vector<std::pair<std::wstring, std::wstring>> patient = {
      {L"Patient ID", L"P-77"}, {L"Patient Name", L"\u5c71\u7530 \u592a\u90ce"}, {L"Date Of Birth", L"1980/01/02"},
      {L"Sex", L"M"}, {L"Station", L"CT 2"}};
  // The pairs keep this order. The Comment line is left out, the birthday gains its slashes, and
  // the label "Station 2.0" loses its number. The name comes out of Shift_JIS as Unicode.
  EXPECT_EQ(doc.m_patientInfo, patient);
  EXPECT_EQ(doc.m_info.m_pairs[pellar::CDataSetInfo::kAmpere].second, L"8.0 mA");
  // 17500 ms from the Attendant line is shown in seconds.
  EXPECT_EQ(doc.m_info.m_pairs[pellar::CDataSetInfo::kExposureTime].second, L"17.5 s");
  // The closing tilde of the comment file's text is removed.
  EXPECT_EQ(doc.m_info.m_pairs[pellar::CDataSetInfo::kComment].second, L"Follow-up");
  EXPECT_TRUE(doc.m_info.m_bXInvert);
  // The file gives the interval in thousandths: 250 / 1000 = 0.25.
  EXPECT_DOUBLE_EQ(doc.m_info.m_dSliceInterval, 0.25);
  EXPECT_DOUBLE_EQ(doc.m_dZoom, 100);

  // Upper-cased names; the SLW slice counted but not kept.
  ASSERT_EQ(doc.m_mapSliceZ.size(), 2u);
  // The map sorts by name, and '+' comes before '-' in the character set, so slice +000 precedes
  // -001. The second name was written in lower case in the archive.
  EXPECT_EQ(doc.m_mapSliceZ.begin()->first, L"SLZ+000.BMP");
  EXPECT_EQ(doc.m_mapSliceZ.rbegin()->first, L"SLZ-001.BMP");
  EXPECT_EQ(doc.m_mapSliceY.size(), 2u);
  EXPECT_EQ(doc.m_mapSliceX.size(), 2u);
  const pellar::CSliceBitmap& slice = *doc.m_mapSliceX.at(L"SLX-001.BMP");
  ASSERT_EQ(slice.Height(), 4);
  for (int y = 0; y < 4; ++y) {
    const std::vector<std::uint8_t> row = pvtest::FromHex(out.pixels.at("SLX-001.BMP")[y]);
    // Compares just the bytes of the picture's width, 5 here, so padding at the end of a stored
    // row does not matter.
    EXPECT_TRUE(std::equal(row.begin(), row.end(), slice.Row(y))) << y;
  }
  pellar::CDensityConversion expected(0, 255, 0, 255);
  expected.SetHistogram(out.histogram.data());
  // The load leaves its histogram in this shared object and not in the document, so loading
  // another data set affects the same counts. The expected values are built in a separate object
  // from the fixture's own count.
  const pellar::CDensityConversion& conversion = pellar::TheDensityConversion();
  EXPECT_EQ(std::vector<std::uint64_t>(conversion.ullCounts, conversion.ullCounts + 256),
            std::vector<std::uint64_t>(expected.ullCounts, expected.ullCounts + 256));
  EXPECT_EQ(conversion.iPeakLevel, expected.iPeakLevel);

  // The display range: slope 1.5, pivot (100, 255 - 55).
  EXPECT_DOUBLE_EQ(doc.m_dSlope, 1.5);
  EXPECT_EQ(doc.m_nDataLevel, 100);
  EXPECT_EQ(doc.m_nGrayLevel, 200);
  EXPECT_EQ(doc.m_abyLut[100], 200);
  // The line through the pivot gives 200 + 1.5 * (90 - 100) = 185. At level 200 it would reach 200
  // + 1.5 * 100 = 350, which is held at 255.
  EXPECT_EQ(doc.m_abyLut[90], 185);
  EXPECT_EQ(doc.m_abyLut[200], 255);
}

TEST_F(PellarDocLoad, ArchiveFaultsFailTheLoadNamingArchiveEntryAndCause) {
  struct Case {
    const char* what;
    const char* pak;
    // The part of the archive the message has to name: an entry, or the index when the fault lies
    // there.
    const wchar_t* entry;
    const wchar_t* cause;
  } cases[] = {
      {"not a bitmap", R"({"entries": [{"name": "SLZ+000.BMP", "image": {"mode": "L", "w": 2, "h": 2}},
                                        {"name": "SLZ+001.BMP", "hex": "424d00"}]})",
       L"Entry \"SLZ+001.BMP\"", L"3 bytes are too short for a bitmap"},
      {"a truncated index", R"({"count": 4, "entries": [{"name": "SLZ+000.BMP", "hex": "00"}]})", L"Index",
       L"the index of 4 entries is truncated"},
      {"an offset past the end", R"({"entries": [{"name": "SLZ+000.BMP", "hex": "0000", "offset": 7}]})",
       L"Entry \"SLZ+000.BMP\"", L"outside the data area"},
      {"a path in the name", R"({"entries": [{"name": "..\\SLZ.BMP", "hex": "00"}]})", L"Entry \"..\\SLZ.BMP\"",
       L"path separator"},
      // Entries sharing their bytes: the second starts inside the first.
      {"overlapping entries", R"({"entries": [{"name": "SLZ+000.BMP", "hex": "0001020304050607"},
                                               {"name": "SLZ+001.BMP", "hex": "", "offset": 6, "size": 2},
                                               {"name": "SLZ+002.BMP", "hex": "", "offset": 2, "size": 4}]})",
       L"Entry \"SLZ+002.BMP\"", L"overlap the data of \"SLZ+000.BMP\""},
      {"an entry claiming more than the file", R"({"entries": [{"name": "SLZ+000.BMP", "hex": "0000", "size": 100000}]})",
       L"Entry \"SLZ+000.BMP\"", L"outside the data area"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_dir = orvtest::MakeTempDir("fault");
    ASSERT_TRUE(Make(std::string("\"pak\": ") + c.pak).ok);
    // A recorder for this round alone, so the count of one box below is not disturbed by earlier
    // rounds.
    plat::ui::MessageBoxRecorder boxes;
    CPellarDoc doc(orvtest::W(m_dir));
    EXPECT_FALSE(doc.m_bDataSetLoaded);
    // In the first case a good slice precedes the bad one, and even that slice must not remain
    // after the failure.
    EXPECT_TRUE(doc.m_mapSliceZ.empty());  // nothing half-filled
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const std::wstring text = boxes.Boxes()[0].text;
    EXPECT_EQ(boxes.Boxes()[0].type & MB_ICONMASK, MB_ICONERROR);
    EXPECT_NE(text.find(orvtest::W(m_dir / "CT_20240229_Series" / "slices.pak")), std::wstring::npos) << orvtest::Narrow(text);
    // In the overlap case the first entry covers bytes 0 to 7. Both others lie inside it, and the
    // one at offset 2 is named although the one at offset 6 stands earlier in the index.
    EXPECT_NE(text.find(c.entry), std::wstring::npos) << orvtest::Narrow(text);
    EXPECT_NE(text.find(c.cause), std::wstring::npos) << orvtest::Narrow(text);
  }
}

TEST_F(PellarDocLoad, FailsOrGoesOnAsEachFileAllows) {
  struct Case {
    const char* what;
    std::string replace;
    bool bLoaded;
    // Shows how far the load got. Version-control and comment faults stop it before the slices, so
    // 0 remain; series faults come after them, so the 2 slices of the fixture are already in
    // place.
    std::size_t zSlices;
  } cases[] = {
      {"no series folder: no archive, the load goes on", R"("series_folder": "elsewhere")", true, 0},
      {"version-control file missing", R"("ver_ctrl": {"name": "other.txt", "lines": []})", false, 0},
      {"comment file short", R"("comment": {"size": 1000})", false, 0},
      {"slice interval zero", R"("comment": {"interval": "0"})", false, 0},
      {"series record short", R"("series": {"format": 1, "slope": 1, "L": 1, "U": 1, "size": 60})", false, 2},
      {"series slope not finite", R"("series": {"format": 1, "slope": NaN, "L": 1, "U": 1})", false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_dir = orvtest::MakeTempDir("partial");
    ASSERT_TRUE(Make(c.replace).ok);
    plat::ui::MessageBoxRecorder boxes;
    CPellarDoc doc(orvtest::W(m_dir));
    EXPECT_EQ(doc.m_bDataSetLoaded != FALSE, c.bLoaded);
    EXPECT_EQ(doc.m_mapSliceZ.size(), c.zSlices);
    // These faults show no box of their own, unlike faults in the archive. The flag is the only
    // sign the caller gets here.
    EXPECT_TRUE(boxes.Boxes().empty());
    // A failed load closes the splash; a loaded one leaves it to the view.
    EXPECT_EQ(doc.GetSplashScreen() == nullptr, !c.bLoaded);
  }
}

TEST_F(PellarDocLoad, ReadsTheVersionControlLines) {
  struct Case {
    const char* line;
    double version;
    // The result is 1 for versions 1.2 and 2.5 and 0 for 1.19 or for no version at all.
    int result;
    // Pairs come from label and value. A line without the quote becomes a label with an empty
    // value, a label made of numbers alone gives no pair, and blanks and double quotes around the
    // value go. A line without an equals sign is dropped.
    std::vector<std::pair<std::wstring, std::wstring>> pairs;
    // The Attendant text is handed back through this out parameter and does not appear among the
    // pairs.
    const wchar_t* acquisition;
  } cases[] = {
      {"Ver=1.2'Version", 1.2, 1, {}, L""},
      {"Ver=\"1.19\"'Version", 1.19, 0, {}, L""},
      {"DataVersion=2.5'Data", 2.5, 1, {}, L""},
      {"Key=value without quote", 0, 0, {{L"Key=value without quote", L""}}, L""},
      {"Key=value'1.0 2", 0, 0, {}, L""},
      {"Key =  \"spaced\" ' Label 2", 0, 0, {{L"Label", L"spaced"}}, L""},
      {"Attendant=kV:90@'Acq", 0, 0, {}, L"kV:90@"},
      {"BirthDay=1980'Birth", 0, 0, {{L"Date Of Birth", L"1980"}}, L""},
      {"no equals sign'Label", 0, 0, {}, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    m_dir = orvtest::MakeTempDir("ver");
    ASSERT_TRUE(pvtest::MakeExport(m_dir, std::string(R"({"ver_ctrl": {"lines": [)") + pvtest::JsonQuote(c.line) + "]}}").ok);
    // The folder does not exist, so the constructor loads nothing and the values checked below
    // come from the direct call alone.
    CPellarDoc doc(orvtest::W(m_dir / "nothing"));
    std::wstring acquisition;
    EXPECT_EQ(doc.ReadVersionControl(orvtest::W(m_dir / "ver_ctrl.txt"), acquisition), c.result);
    EXPECT_DOUBLE_EQ(doc.m_dVersion, c.version);
    EXPECT_EQ(doc.m_patientInfo, c.pairs);
    EXPECT_EQ(acquisition, c.acquisition);
  }
  // Eight digits mean midnight and fourteen add the time. Month 13 and 29 February 2023, which is
  // not a leap year, must come out as invalid and not roll over to another date.
  struct DateCase {
    const char* value;
    COleDateTime::DateTimeStatus status;
    const wchar_t* text;
  } dates[] = {{"20240229", COleDateTime::valid, L"2024-02-29 00:00:00"},
               {"20240229235958", COleDateTime::valid, L"2024-02-29 23:59:58"},
               {"20241301", COleDateTime::invalid, L""},
               {"20230229", COleDateTime::invalid, L""}};
  for (const DateCase& d : dates) {
    SCOPED_TRACE(d.value);
    m_dir = orvtest::MakeTempDir("date");
    ASSERT_TRUE(
        pvtest::MakeExport(m_dir, std::string(R"({"ver_ctrl": {"lines": [)") + pvtest::JsonQuote(std::string("Date=") + d.value + "'D") + "]}}").ok);
    CPellarDoc doc(orvtest::W(m_dir / "nothing"));
    std::wstring acquisition;
    doc.ReadVersionControl(orvtest::W(m_dir / "ver_ctrl.txt"), acquisition);
    // The flag says that a Date line was found, not that it was usable. Code that shows the date
    // has to look at the status as well.
    EXPECT_TRUE(doc.m_bHasDate);
    EXPECT_EQ(doc.m_dtAcquisition.GetStatus(), d.status);
    if (d.status == COleDateTime::valid) {
      EXPECT_EQ(doc.m_dtAcquisition.Format(L"%Y-%m-%d %H:%M:%S"), d.text);
    }
  }
  CPellarDoc doc(orvtest::W(m_dir / "nothing"));
  std::wstring acquisition = L"old";
  // A missing file gives -1, apart from the 0 of a file that was read. The old text in the out
  // parameter is cleared even so.
  EXPECT_EQ(doc.ReadVersionControl(orvtest::W(m_dir / "missing.txt"), acquisition), -1);
  EXPECT_EQ(acquisition, L"");
}

TEST_F(PellarDocLoad, ReadsBothSeriesRecordFormats) {
  struct Case {
    const char* series;
    // The format the caller asks for, passed apart from the file. The fourth case asks for 2 and
    // is refused.
    int format;
    int result;
    int dataLevel;
    // The gray level is 255 - U held to 0..255: U 300 gives -45 and so 0, U 100 gives 155. The
    // data level is not held, so -5 stays.
    int grayLevel;
  } cases[] = {
      {R"({"format": 1, "slope": -0.5, "L": 90, "U": 300})", 1, 1, 90, 0},
      {R"({"format": 1, "slope": 2, "L": -5, "U": 0})", 1, 1, -5, 255},
      {R"({"format": 0, "slope": 1, "L": 40, "U": 100})", 0, 1, 40, 155},
      {R"({"format": 0, "slope": 1, "L": 40, "U": 100})", 2, 0, 128, 128},  // another format
      {R"({"format": 1, "slope": 1, "L": 40, "U": 100, "size": 93})", 1, 0, 128, 128},
      {R"({"format": 0, "slope": 1, "L": 40, "U": 100, "size": 89})", 0, 0, 128, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.series);
    m_dir = orvtest::MakeTempDir("series");
    ASSERT_TRUE(pvtest::MakeExport(m_dir, std::string(R"({"series": )") + c.series + "}").ok);
    CPellarDoc doc(orvtest::W(m_dir / "nothing"));
    EXPECT_EQ(doc.ReadSeriesFile(orvtest::W(m_dir / "series.dat"), c.format), c.result);
    // After a refusal both levels are still the document's defaults of 128, so a short record
    // leaves nothing half-read.
    EXPECT_EQ(doc.m_nDataLevel, c.dataLevel);
    EXPECT_EQ(doc.m_nGrayLevel, c.grayLevel);
  }
  CPellarDoc doc(orvtest::W(m_dir / "nothing"));
  // A missing file gives the same 0 as a short record.
  EXPECT_EQ(doc.ReadSeriesFile(orvtest::W(m_dir / "missing.dat"), 1), 0);
}

TEST(PellarDoc, FiltersToggleAndWorkPerChannelWithRepeatedEdges) {
  orvtest::QtApp();
  plat::ui::MessageBoxRecorder boxes;
  CPellarDoc doc(L"");
  EXPECT_FALSE(doc.m_bDataSetLoaded);
  // The same command switches the filter on and then off again.
  doc.OnImageSharpen();
  doc.OnImageSharpen();
  EXPECT_EQ(doc.m_nFilter, 0u);
  doc.OnImageSharpen();
  doc.OnImageEmboss();
  // Only one filter is active at a time: choosing Emboss while Sharpen is on replaces it.
  EXPECT_EQ(doc.m_nFilter, CPellarDoc::kFilterEmboss);
  CCmdUI ui(CPellarDoc::ID_IMAGE_EMBOSS);
  // The document answers the update request directly, so the check mark can be tested without a
  // frame.
  EXPECT_TRUE(doc.OnCmdMsg(CPellarDoc::ID_IMAGE_EMBOSS, CN_UPDATE_COMMAND_UI, &ui));
  EXPECT_EQ(ui.m_check, 1);

  // A 24-bit picture of 3 x 2: blue ramps by column, green is constant, red by row.
  pellar::CSliceBitmap image;
  image.Create(3, 2, 24);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      // A pixel takes three bytes in the order blue, green, red. Row(0) is the bottom row of the
      // picture, which the red values below depend on.
      image.Row(y)[3 * x] = static_cast<std::uint8_t>(10 * x);
      image.Row(y)[3 * x + 1] = 50;
      image.Row(y)[3 * x + 2] = static_cast<std::uint8_t>(100 * y);
    }
  // An inverting table makes it visible that the look-up comes before the filter: the results
  // below hold only for inverted inputs.
  for (int v = 0; v < 256; ++v) doc.m_abyLut[v] = static_cast<BYTE>(255 - v);  // invert
  doc.m_nFilter = CPellarDoc::kFilterEmboss;
  // Works in place, so the picture's own values are gone afterwards.
  doc.ApplyImageFilter(image);
  // Emboss: top-right minus bottom-left, offset 127, divisor 0 counted as 1; edges repeat.
  // After inverting, blue = 255 - 10x: at (1, 0) top-right x=2, bottom-left x=0: 235 - 255 + 127.
  EXPECT_EQ(image.Row(0)[3 * 1], 107);
  // Equal neighbours cancel out, 205 - 205, and just the offset is left.
  EXPECT_EQ(image.Row(0)[3 * 1 + 1], 127);  // constant green
  // Red = 255 - 100y: 255 in the bottom row, 155 in the top one. Above the top row and below the
  // bottom row the edge rows repeat, so both rows see 155 top-right and 255 bottom-left.
  EXPECT_EQ(image.Row(0)[3 * 1 + 2], 27);
  EXPECT_EQ(image.Row(1)[3 * 1 + 2], 27);
  EXPECT_EQ(image.Row(0)[0], 117);  // the left edge repeats: 245 - 255 + 127

  pellar::CSliceBitmap grey;
  grey.Create(2, 1, 8);
  grey.Row(0)[0] = 250;
  grey.Row(0)[1] = 200;
  doc.m_nFilter = CPellarDoc::kFilterShadow;
  doc.ApplyImageFilter(grey);
  // Inverted 5 and 55; shadow = 2 top-right + centre - 2 bottom-left.
  EXPECT_EQ(grey.Row(0)[0], 2 * 55 + 5 - 2 * 5);
  // The right edge repeats the last column, so top-right is 55 again: 110 + 55 - 10 = 155. With a
  // single row, the rows above and below are that row too.
  EXPECT_EQ(grey.Row(0)[1], 2 * 55 + 55 - 2 * 5);

  pellar::CSliceBitmap one;
  one.Create(1, 1, 8);
  one.Row(0)[0] = 10;
  doc.m_nFilter = CPellarDoc::kFilterSharpen;
  doc.ApplyImageFilter(one);
  // With one pixel, each neighbour is the pixel itself, and 70 / 3 is cut to 23. Through the
  // inverting table still in place the input would have been 245 and not 10.
  EXPECT_EQ(one.Row(0)[0], 10 * 7 / 3);  // no look-up table with Sharpen
}

TEST(PellarDoc, PositionsStayWithinTheirRanges) {
  orvtest::QtApp();
  plat::ui::MessageBoxRecorder boxes;
  CPellarDoc doc(L"");
  // The ranges have to be set first, since SetPositions checks each value against the range of its
  // own index.
  doc.SetPositionRange(0, -10, 10);
  doc.SetPositionRange(1, 0, 5);
  doc.SetPositionRange(2, -1, 1);
  // Index 3 is past the last of the three positions and must be ignored without writing anywhere.
  doc.SetPositionRange(3, -99, 99);  // no such range
  doc.SetPositions(10, 6, -1);  // bounds count; 6 is outside
  EXPECT_EQ(doc.m_adPosition[0], 10);
  // A value outside its range is refused and not moved to the bound: 6 does not become 5, the old
  // 0 stays. The other two positions of the same call are still taken.
  EXPECT_EQ(doc.m_adPosition[1], 0);
  EXPECT_EQ(doc.m_adPosition[2], -1);
}
