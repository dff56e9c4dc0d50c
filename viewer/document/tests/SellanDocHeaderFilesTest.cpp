// The patient header files of a data set folder (ver_ctrl in CP932 through iconv, comment and
// series files written by Python scripts from their layout tables) and the information list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/SmartLog.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"

namespace {

namespace fs = std::filesystem;

// The document's log goes to a file of the test's folder.
int HeaderLogChannel() {
  // The initializer runs once per process, so all tests share one channel. An ID of 0 or more
  // means that \"Orvella\" is already open and is reused; otherwise a log file is opened in a
  // temporary folder.
  static const int channel = [] {
    const int existing = CSmartLog_::GetLogChannelId("Orvella");
    if (existing >= 0) return existing;
    const fs::path dir = orvtest::MakeTempDir("doclog");
    return CSmartLog_::GetiLogFileAccessKey(orvtest::W(dir / "Orvella.log"), "Orvella", L"", false, true, false);
  }();
  return channel;
}
// Reads the whole log, including what earlier tests wrote. A caller that wants just the new text
// notes the size first and searches from there.
std::string HeaderLogText() { return orvtest::ReadFile(orvtest::Narrow(CSmartLog_::GetFilePath(HeaderLogChannel()))); }

// A document that reads the header files of a given folder and records the window it is given.
class CHeaderDoc : public CSellanDoc {
 public:
  // Replaces the document's own source of the folder, so a test redirects the reading by setting
  // m_folder. An empty m_folder stands for a start without a folder.
  std::wstring GetHeaderFileFolder() const override { return m_folder; }
  // The base class is not called, so the window stops here and the image filters stay as they
  // were. Calls add up in windows until a test clears it.
  void SetWindowRange(double dWinC, double dWinW, BOOL b8BitInput) override {
    windows.push_back({dWinC, dWinW});
    EXPECT_FALSE(b8BitInput);
  }
  std::wstring m_folder;
  std::vector<std::pair<double, double>> windows;
};

using Entries = std::vector<std::pair<std::wstring, std::wstring>>;

// Each test gets its own folder and a document that reads from it. The helpers write the header
// files into that folder, and the tests then parse them one by one or through InitInformationPane.
class HeaderFiles : public ::testing::Test {
 protected:
  // The log channel is opened before the document is made, so the document's messages land in the
  // test's file.
  void SetUp() override {
    orvtest::QtApplication<QCoreApplication>();
    HeaderLogChannel();
    m_doc = std::make_unique<CHeaderDoc>();
    m_doc->m_folder = orvtest::W(m_dir);
  }
  // A version-control file from UTF-8 lines, converted to CP932 by iconv.
  bool WriteVerCtrl(const fs::path& path, const std::string& utf8) {
    // Without iconv the result is false and the callers return early, so a test then ends without
    // checking further.
    if (!ORVTEST_HAVE_REFERENCE(orvtest::HaveProgram("iconv"), "iconv")) return false;
    const fs::path source = m_dir / "utf8.txt";
    // Binary mode keeps the mixed \\n and \\r\\n line ends as given. The temporary stream is
    // closed at the end of the statement, so the text is on disk before iconv reads it.
    std::ofstream(source, std::ios::binary) << utf8;
    return orvtest::RunCommand("iconv -f UTF-8 -t CP932 " + orvtest::Quote(source) + " > " + orvtest::Quote(path)) == 0;
  }
  // series.dat by the script; the script's reference numbers come back.
  std::vector<double> WriteSeries(int layout, double slope, int pivot, int length, double centre, double width) {
    // The result holds, in order, the minimum, the intercept, the window centre and the window
    // width as the script computes them. Slope, centre and width are passed with 17 significant
    // digits, enough for a double to survive the trip through text; the pivot grey level is fixed
    // at 128.
    std::string out;
    const std::string command = std::string(orvtest::kPython) + " " +
                                orvtest::Quote(ORVELLA_TEST_DATA "/series_file.py") + " " +
                                orvtest::Quote(m_dir / "series.dat") + " " + std::to_string(layout) + " " +
                                plat::FormatText("%.17g", slope) + " " + std::to_string(pivot) + " 128 " +
                                std::to_string(length) + " " + plat::FormatText("%.17g %.17g", centre, width);
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. After a
    // failed script the list may be short, so a caller should check its size before indexing.
    EXPECT_EQ(orvtest::RunCommand(command, &out), 0) << command;
    std::istringstream numbers(out);
    std::vector<double> values;
    for (std::string word; numbers >> word;) values.push_back(plat::ParseDouble(word));
    return values;
  }
  // comment.dat (short layout) with the exported window centre and width.
  void WriteComment(const std::string& centre, const std::string& width, const std::string& acquisition = "") {
    // Each quoted argument after the file name and the 1544 describes one entry to write. The text
    // \"Hello~\" comes back as \"Hello\" in the load test.
    std::string command = std::string(orvtest::kPython) + " " +
                          orvtest::Quote(ORVELLA_TEST_DATA "/../../../recon/tests/data/comment_file.py") + " " +
                          orvtest::Quote(m_dir / "comment.dat") + " 1544 " + orvtest::Quote("1024:u:" + centre) + " " +
                          orvtest::Quote("1280:u:" + width) + " " + orvtest::Quote("256:u:Hello~");
    // The acquisition text is written only when given; the load test uses it to set a second tube
    // voltage against the one in the version-control file.
    if (!acquisition.empty()) command += " " + orvtest::Quote("0:u:" + acquisition);
    // A fatal failure here leaves just this helper, not the calling test, so the test goes on and
    // fails at its next check of the file.
    ASSERT_EQ(orvtest::RunCommand(command), 0) << command;
  }

  // Declared first and so destroyed last, after the document and the folder path.
  orvtest::ScopedRegistry m_registry;
  fs::path m_dir = orvtest::MakeTempDir("headers");
  std::unique_ptr<CHeaderDoc> m_doc;
};

TEST_F(HeaderFiles, VersionControlLinesFillTheList) {
  if (!WriteVerCtrl(m_dir / "ver_ctrl.dat",
                    "[Header]\n"
                    "Version=\"1.2\"  'Format 1\r\n"
                    "PatientID=\"12345\" 'ID\r\n"
                    "PatientName=\"山田 太郎\" 'Name\r\n"
                    "BirthDay=\"19700102\" 'Birth\r\n"
                    "BirthDayEmpty=\"\" 'Birth\r\n"
                    "Sex=\"M\" 'Sex\r\n"
                    "Comment=\"hidden\" 'Comment\r\n"
                    "Attendant=\"kV:90@ACQMODE:Helical@\" 'Attendant\r\n"
                    "Unit=\"X\" 'Device 2\r\n"
                    "Room=\"Y\" '  12. 3\r\n"
                    "Hospital=\"Z\" '病院\r\n"
                    "NoLabel=\"Q\"\r\n"))
    return;
  // Starts with a value so that the check below shows it being replaced and not appended to.
  std::wstring attendant = L"old";
  // The returned 1 is the series layout chosen by the Version line, the value that ParseSeriesFile
  // takes as its second argument.
  EXPECT_EQ(m_doc->ParseVerCtrlFile(orvtest::W(m_dir / "ver_ctrl.dat"), attendant), 1);
  EXPECT_EQ(attendant, L"kV:90@ACQMODE:Helical@");
  EXPECT_EQ(m_doc->m_patientInformation.strPatientID, L"12345");
  // The remark after the apostrophe matters for the label: \"Device 2\" is listed as \"Device\",
  // an unknown word such as 病院 is kept, and \"  12. 3\" or no remark gives no entry. An empty
  // value is still listed, while the version, comment and attendant lines are left out.
  EXPECT_EQ(m_doc->m_seriesList, (Entries{{L"Patient ID", L"12345"},
                                          {L"Patient Name", L"山田 太郎"},
                                          {L"Date of Birth", L"1970/01/02"},
                                          {L"Date of Birth", L""},
                                          {L"Sex", L"M"},
                                          {L"Device", L"X"},
                                          {L"病院", L"Z"}}));
}

TEST_F(HeaderFiles, VersionTwelveHundredthsSelectsLayoutOne) {
  // The limit lies at 1.20: \"1.2\" reaches it and \"1.19\" does not, although 19 is greater than
  // 2 when the parts after the point are read as whole numbers. Once a line has reached the limit,
  // a later \"1.0\" does not take layout 1 back, and without a version line the layout is 0.
  const std::pair<const char*, int> cases[] = {
      {"Ver=\"1.2\" 'v\n", 1}, {"Ver=\"1.19\" 'v\n", 0}, {"FileVersion=\"2.0\" 'v\n", 1},
      {"Ver=\"1.3\" 'v\nVer=\"1.0\" 'v\n", 1}, {"Other=\"1\" 'v\n", 0}};
  for (const auto& [text, layout] : cases) {
    if (!WriteVerCtrl(m_dir / "v.txt", text)) return;
    std::wstring attendant;
    EXPECT_EQ(m_doc->ParseVerCtrlFile(orvtest::W(m_dir / "v.txt"), attendant), layout) << text;
  }
  std::wstring attendant;
  // A file that cannot be read gives -1, distinct from layout 0 of a readable file without a
  // version. ParseSeriesFile refuses that -1.
  EXPECT_EQ(m_doc->ParseVerCtrlFile(orvtest::W(m_dir / "none.txt"), attendant), -1);
  fs::create_directory(m_dir / "folder.dat");  // there, but no file to read
  EXPECT_EQ(m_doc->ParseVerCtrlFile(orvtest::W(m_dir / "folder.dat"), attendant), -1);
}

TEST_F(HeaderFiles, AcquisitionDatesOfEightFourteenAndSevenDigits) {
  // Eight digits give midnight of that day and fourteen add the time. With seven, \"2021031\" is
  // read as 2021, 03 and 1, so the day is the single digit left over. \"20211340\" has month 13
  // and day 40.
  const std::pair<const char*, QDateTime> cases[] = {
      {"20210304", QDateTime(QDate(2021, 3, 4), QTime(0, 0, 0))},
      {"20210304050607", QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7))},
      {"2021031", QDateTime(QDate(2021, 3, 1), QTime(0, 0, 0))},
      {"20211340", QDateTime()},  // no such day: invalid
  };
  for (const auto& [value, expected] : cases) {
    if (!WriteVerCtrl(m_dir / "d.txt", std::string("Date=\"") + value + "\" 'Date\n")) return;
    std::wstring attendant;
    // The document is shared by the rows, so the list is emptied to make the check below speak for
    // this row alone.
    m_doc->m_seriesList.clear();
    m_doc->ParseVerCtrlFile(orvtest::W(m_dir / "d.txt"), attendant);
    // m_dtLoaded still holds the date of the row before, so in the last row the parser has to
    // replace a valid date with an invalid one and may not simply skip the bad text.
    EXPECT_EQ(m_doc->m_dtLoaded, expected) << value;
    EXPECT_EQ(m_doc->m_dtLoaded.isValid(), expected.isValid()) << value;
    EXPECT_TRUE(m_doc->m_seriesList.empty());
  }
}

TEST_F(HeaderFiles, SeriesLayoutsWithTheirWindow) {
  ORVTEST_REQUIRE_PYTHON("struct");
  WriteComment("64", "128");
  // Must come before ParseSeriesFile, because the window passed to SetWindowRange is derived from
  // the centre and width exported in comment.dat.
  ASSERT_TRUE(m_doc->m_ancillaryData.ReadFile(orvtest::W(m_dir / "comment.dat")));
  for (int layout : {0, 1}) {
    SCOPED_TRACE(layout);
    m_doc->windows.clear();
    m_doc->m_hostContrast = CHostContrast();
    // The default slope is 0.03125, the same as the one in the file, so it is set to 9 to show
    // that the parser really stores the value.
    m_doc->m_hostContrast.dSlope = 9;
    const std::vector<double> expected = WriteSeries(layout, 0.03125, 4096, -1, 64, 128);
    ASSERT_EQ(expected.size(), 4u);
    // Both layouts log the same line. Searching from the present end of the log keeps the second
    // pass from finding the line of the first.
    const std::size_t logStart = HeaderLogText().size();
    EXPECT_TRUE(m_doc->ParseSeriesFile(orvtest::W(m_dir / "series.dat"), layout));
    EXPECT_DOUBLE_EQ(m_doc->m_hostContrast.dSlope, 0.03125);
    EXPECT_EQ(m_doc->m_hostContrast.sPivotDataLevel, 4096);
    EXPECT_EQ(m_doc->m_hostContrast.sPivotGreyLevel, 128);
    // Eight different bytes, so a wrong offset, width or byte order in either layout would change
    // the number.
    EXPECT_EQ(m_doc->m_hostContrast.llSeriesValue, 0x1122334455667788);
    EXPECT_EQ(m_doc->m_hostContrast.iValid, 0);
    // The minimum is where the grey line crosses zero: 0.03125 * 16 - 0.5 = 0. The intercept in
    // the next check is that -0.5.
    EXPECT_DOUBLE_EQ(expected[0], 16);
    EXPECT_DOUBLE_EQ(expected[1], -0.5);
    EXPECT_NE(HeaderLogText().find("dMin = 16.000000, dSlope = 0.031250, dIntercept = -0.500000", logStart),
              std::string::npos);
    ASSERT_EQ(m_doc->windows.size(), 1u);
    // The window is compared with the script's numbers and not with 64 and 128, since the exported
    // window is converted on the way.
    EXPECT_DOUBLE_EQ(m_doc->windows[0].first, expected[2]);
    EXPECT_DOUBLE_EQ(m_doc->windows[0].second, expected[3]);
  }
  // The layout the version-control file did not give, and the other layout's length, are refused.
  EXPECT_FALSE(m_doc->ParseSeriesFile(orvtest::W(m_dir / "series.dat"), -1));
  EXPECT_FALSE(m_doc->ParseSeriesFile(orvtest::W(m_dir / "series.dat"), 2));
}

TEST_F(HeaderFiles, SeriesFilesThatAreRefusedKeepTheDefaults) {
  ORVTEST_REQUIRE_PYTHON("struct");
  WriteComment("64", "128");
  ASSERT_TRUE(m_doc->m_ancillaryData.ReadFile(orvtest::W(m_dir / "comment.dat")));
  // Starts from defaults, expects a refusal and then checks that slope, pivot and series value are
  // still the defaults and that no window was set. A parser that stores fields before it has
  // checked the whole file would fail here.
  const auto refused = [this](int layout, const char* what) {
    m_doc->m_hostContrast = CHostContrast();
    m_doc->windows.clear();
    EXPECT_FALSE(m_doc->ParseSeriesFile(orvtest::W(m_dir / "series.dat"), layout)) << what;
    EXPECT_DOUBLE_EQ(m_doc->m_hostContrast.dSlope, 0.03125) << what;
    EXPECT_EQ(m_doc->m_hostContrast.sPivotDataLevel, 4096) << what;
    EXPECT_EQ(m_doc->m_hostContrast.llSeriesValue, 0) << what;
    EXPECT_TRUE(m_doc->windows.empty()) << what;
  };
  for (int layout : {0, 1}) {
    // Slope 0.5 and pivot 100 both differ from the defaults, so a value taken from a cut file
    // would show.
    WriteSeries(layout, 0.5, 100, -1, 64, 128);
    const std::string whole = orvtest::ReadFile(m_dir / "series.dat");
    // Tries every length below 90 bytes for layout 0 and below 92 for layout 1, so the longest
    // cuts are 89 and 91. The cuts fall inside fields as well as between them.
    for (std::size_t length = 0; length < 14u + 76u + 2u * static_cast<unsigned>(layout); ++length) {
      std::ofstream(m_dir / "series.dat", std::ios::binary | std::ios::trunc) << whole.substr(0, length);
      refused(layout, ("cut at " + std::to_string(length)).c_str());
    }
  }
  // Files of full length can be refused too: a slope of zero or infinity is no usable grey line,
  // and the other fields of such a file are then dropped with it.
  WriteSeries(0, 0.0, 4096, -1, 64, 128);
  refused(0, "slope 0");
  WriteSeries(1, std::numeric_limits<double>::infinity(), 4096, -1, 64, 128);
  refused(1, "slope inf");
}

TEST_F(HeaderFiles, AZeroExportedWindowSetsNone) {
  ORVTEST_REQUIRE_PYTHON("struct");
  // The three rows are a centre of zero, a width so small that it counts as zero, and a centre
  // that is not a number. One unusable value of the pair is enough to set no window.
  for (const auto& [centre, width] : {std::pair{"0", "128"}, std::pair{"64", "0.0000001"}, std::pair{"nan", "128"}}) {
    WriteComment(centre, width);
    // A new document per row, so neither the ancillary data nor a window from the row before can
    // influence the result.
    CHeaderDoc doc;
    ASSERT_TRUE(doc.m_ancillaryData.ReadFile(orvtest::W(m_dir / "comment.dat")));
    WriteSeries(0, 0.03125, 4096, -1, 64, 128);
    // Here false goes with a missing window and not with an unreadable series file, so the caller
    // cannot tell the two apart from the return value.
    EXPECT_FALSE(doc.ParseSeriesFile(orvtest::W(m_dir / "series.dat"), 0)) << centre << " " << width;
    EXPECT_DOUBLE_EQ(doc.m_hostContrast.dSlope, 0.03125);  // the series values are taken
    EXPECT_TRUE(doc.windows.empty());
  }
}

TEST_F(HeaderFiles, TheLoadReadsTheFolderAndFallsBackToTheTextFile) {
  ORVTEST_REQUIRE_PYTHON("struct");
  // The name exists but cannot be read, so the load has to go on to ver_ctrl.txt because reading
  // failed, and not only when the first name is missing.
  fs::create_directory(m_dir / "ver_ctrl.dat");  // not readable as a file
  if (!WriteVerCtrl(m_dir / "ver_ctrl.txt",
                    "Ver=\"1.2\" 'v\nPatientID=\"777\" 'ID\nDate=\"20200102030405\" 'd\n"
                    "Attendant=\"SliceThickness:0.3@kV:85@\" 'a\n"))
    return;
  // Gives 60 kV where the attendant text gives 85, so the voltage checked below shows which source
  // wins.
  WriteComment("64", "128", "kV:60\r\n");
  // Written in layout 1 because Ver=\"1.2\" in the text file selects it; a series file in the
  // other layout would not fit the parser's choice.
  const std::vector<double> expected = WriteSeries(1, 0.03125, 4096, -1, 64, 128);
  // The load must start with an empty list, so this entry has to be gone afterwards.
  m_doc->m_seriesList = {{L"stale", L"entry"}};
  m_doc->InitInformationPane();
  EXPECT_EQ(m_doc->m_seriesList, (Entries{{L"Patient ID", L"777"}}));
  const CAncillaryData& data = m_doc->m_ancillaryData;
  EXPECT_EQ(data.GetTubeVoltageText(), L"85.0 kV");  // the version-control text comes first
  EXPECT_EQ(data.GetSliceThicknessText(), L"0.300 mm");
  EXPECT_EQ(data.GetEntry16Text(), L"Hello");
  // The exposure date comes from the Date line: 20200102030405 is 2 January 2020, 03:04:05.
  EXPECT_EQ(data.m_dtExposureDate.GetYear(), 2020);
  EXPECT_EQ(data.m_dtExposureDate.GetSecond(), 5);
  ASSERT_EQ(m_doc->windows.size(), 1u);
  EXPECT_DOUBLE_EQ(m_doc->windows[0].first, expected[2]);
  // The slice thickness reaches both axial records and the XYZ record, and no other curve's.
  EXPECT_DOUBLE_EQ(m_doc->m_axialImageData[SLNR_CURVE_ID].GetThickness(), 0.3);
  EXPECT_DOUBLE_EQ(m_doc->m_axialImageData[TMJ1_CURVE_ID].GetThickness(), 0.3);
  EXPECT_DOUBLE_EQ(m_doc->m_xyzImageData.GetThickness(), 0.3);
  EXPECT_DOUBLE_EQ(m_doc->m_axialImageData[TMJ2_CURVE_ID].GetThickness(), CAxialImageData().GetThickness());

  // Without a command-line folder nothing is read, and the thicknesses stay.
  m_doc->m_folder.clear();
  // The recorder adds up its windows, so the one from the first load is removed to show that the
  // second load sets none.
  m_doc->windows.clear();
  m_doc->InitInformationPane();
  EXPECT_TRUE(m_doc->m_seriesList.empty());
  EXPECT_EQ(m_doc->m_ancillaryData.GetEntry16Text(), L"");
  EXPECT_TRUE(m_doc->windows.empty());
  // The series value is back at its default of 0, so a load resets the contrast data before it
  // looks for files. The slice thicknesses are not part of that reset.
  EXPECT_EQ(m_doc->m_hostContrast.llSeriesValue, 0);
  EXPECT_DOUBLE_EQ(m_doc->m_axialImageData[SLNR_CURVE_ID].GetThickness(), 0.3);
  EXPECT_DOUBLE_EQ(m_doc->m_xyzImageData.GetThickness(), 0.3);
  // No exposure date without a file's date, though the document still has a load time.
  ASSERT_TRUE(m_doc->m_dtLoaded.isValid());
  // The exposure date is cleared although m_dtLoaded is valid, so a reader of the pane never gets
  // the load time shown as an exposure date.
  EXPECT_NE(m_doc->m_ancillaryData.m_dtExposureDate.GetStatus(), COleDateTime::valid);
  EXPECT_EQ(m_doc->m_ancillaryData.GetExposureDateText(), L"");
  m_doc->m_folder = orvtest::W(m_dir);
  if (!WriteVerCtrl(m_dir / "ver_ctrl.txt", "PatientID=\"778\" 'ID\n")) return;
  // The folder is read again, this time with a patient ID but no Date line. The exposure date
  // therefore depends on the line itself and not on whether a file was found.
  m_doc->InitInformationPane();
  EXPECT_NE(m_doc->m_ancillaryData.m_dtExposureDate.GetStatus(), COleDateTime::valid) << "a file without a date";
}

TEST(PatientName, ComposedByTheInterfaceLanguage) {
  struct Case {
    const wchar_t *last, *first, *middle, *familyA, *givenA, *familyB, *givenB;
    const wchar_t* western;
    const wchar_t* japanese;
  };
  // The western form uses last, first and middle name and turns to the A and B names when the last
  // name is empty. The Japanese form prefers the A and B names and falls back to the western
  // parts. Family and given name choose between A and B separately: in the fourth row the family
  // name is from A and the given name, empty there, from B.
  const Case cases[] = {
      {L"Doe", L"John", L"Q", L"", L"", L"", L"", L"Doe, John Q", L"Doe, John Q"},
      {L"Doe", L"", L"Q", L"", L"", L"", L"", L"Doe Q", L"Doe Q"},
      {L"Doe", L"John", L"", L"山田", L"太郎", L"", L"", L"Doe, John", L"山田 太郎"},
      {L"", L"John", L"", L"山田", L"", L"ヤマダ", L"タロウ", L"山田 タロウ", L"山田 タロウ"},
      {L"", L"", L"", L"", L"", L"ヤマダ", L"タロウ", L"ヤマダ タロウ", L"ヤマダ タロウ"},
      {L"", L"John", L"", L"", L"", L"", L"", L" ", L", John"},
  };
  for (const Case& c : cases) {
    CPatientInformation info;
    info.strLastName = c.last, info.strFirstName = c.first, info.strMiddleName = c.middle;
    info.strFamilyNameA = c.familyA, info.strGivenNameA = c.givenA;
    info.strFamilyNameB = c.familyB, info.strGivenNameB = c.givenB;
    EXPECT_EQ(ComposePatientName(info, false), c.western) << orvtest::Narrow(c.western);
    EXPECT_EQ(ComposePatientName(info, true), c.japanese) << orvtest::Narrow(c.japanese);
  }
}

TEST_F(HeaderFiles, PatientInformationEntriesInTheirOrder) {
  CPatientInformation& info = m_doc->m_patientInformation;
  // The fields are set directly, without a file, and several are left empty to show which entries
  // are then omitted.
  info.strPatientID = L"42", info.strLastName = L"Doe", info.strSex = L"F", info.strDateOfBirth = L"19800506";
  info.strAddress2 = L"Main St", info.strPhone1 = L"555", info.strDoctor = L"Dr. B";
  m_doc->AddPatientInformation();
  // The order is fixed by AddPatientInformation. Unset fields such as the second half of the
  // address data get no entry, but Comments is added even when empty, and the date 19800506 is
  // shown as 1980/05/06.
  EXPECT_EQ(m_doc->m_seriesList, (Entries{{L"ID", L"42"},
                                          {L"Name", L"Doe"},
                                          {L"Sex", L"F"},
                                          {L"Date of Birth", L"1980/05/06"},
                                          {L"Address 2", L"Main St"},
                                          {L"Phone Number 1", L"555"},
                                          {L"Doctor", L"Dr. B"},
                                          {L"Comments", L""}}));
}

}  // namespace
