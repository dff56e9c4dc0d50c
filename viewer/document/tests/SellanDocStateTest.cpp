// Data-set files and the status catalogue, status dates, the cut-plane list and the viewing-state
// file writer.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <fstream>
#include <string>

#include "foundation/Xml/XmlDocument.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/document/SellanDocFiles.h"

namespace doc_state {

using orvtest::W;

// Checks data-set file lookup, status dates, cut planes and saved viewing states, mostly against
// real files in temporary folders. The small helpers write XML or placeholder files, and the tests
// pass the folder or path to the functions under test and compare what comes back. The later tests
// share a fixture that resets the viewer globals around each test and supplies a fresh document.
// Saving is checked by reading the files back, in one test after two processes have written to the
// same file.
void Put(const std::filesystem::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Both arguments go into the XML unescaped, so they must not contain quotes, ampersands or angle
// brackets.
std::string Entry(const std::string& name, const std::string& uid) {
  return "<DV_STATUS name=\"" + name + "\" version=\"9\" uid=\"" + uid + "\"/>";
}
std::string StateFile(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DENTAL_VIEWER><DV_STATUS_HISTORY>" + entries +
         "</DV_STATUS_HISTORY></DENTAL_VIEWER>\n";
}

TEST(DataSetFiles, NamesAndIdentifiers) {
  // Without an id the fixed name is used and the requested extension does not show in it; with an
  // id the name is built from prefix, id and extension, and the extension's leading dot is
  // optional.
  EXPECT_EQ(MakeDataSetFilePath(L"/d", L"", L".svol"), L"/d/Volume.1");
  EXPECT_EQ(MakeDataSetFilePath(L"/d", L"12", L"vol"), L"/d/CT_12.vol");
  EXPECT_EQ(MakeDataSetFilePath(L"/d", L"", L".XML"), L"/d/DVStatus.xml");
  // An extension that is not handled and a path that grows too long both give an empty string, so
  // callers must test for that.
  EXPECT_EQ(MakeDataSetFilePath(L"/d", L"1", L".txt"), L"");
  EXPECT_EQ(MakeDataSetFilePath(L"/" + std::wstring(270, L'a'), L"1", L".xml"), L"");
  // Prefixes and fixed names match in either case. Only the leading prefix is cut, so CT_12_A.vol
  // keeps 12_A, and a name without an extension has no id.
  const struct {
    const wchar_t* name;
    const wchar_t* id;
  } cases[] = {{L"dvstatus.XML", L""}, {L"SLNR_a_b.xml", L"a_b"}, {L"CT_12_A.vol", L"12_A"},
               {L"abc.vol", L"abc"},   {L"noext", L""},           {L"/x/VOLUME.1", L""}};
  for (const auto& c : cases) EXPECT_EQ(GetDataSetIdFromFileName(c.name), c.id) << orvtest::Narrow(c.name);
}

TEST(DataSetFiles, CatalogueInDateOrderWithPreferredFiles) {
  const auto dir = orvtest::MakeTempDir("catalogue");
  Put(dir / "DVStatus.xml", StateFile(Entry("old_2001/01/01(Mon)01:01:01", "dv")));
  Put(dir / "Volume.1", "");
  // No file named after id 0 exists yet, so the lookup falls back to the fixed names. Once
  // CT_0.vol and SLNR_0.xml are written below, the same folder must yield those instead, even for
  // an empty id.
  EXPECT_EQ(FindDataSetFile(W(dir), L"0", L".xml"), W(dir / "DVStatus.xml"));
  EXPECT_EQ(FindDataSetFile(W(dir), L"", L".vol"), W(dir / "Volume.1"));
  Put(dir / "CT_0.vol", "");
  // Entries are out of date order on purpose. u2 and u3 share one second, and the catalogue keeps
  // a single entry per date, so the later u3 replaces u2. February 30 is no date, and the entry
  // without a uid is listed under its full name.
  Put(dir / "SLNR_0.xml",
      StateFile(Entry("b_2021/03/04(Thu)09:05:07", "u2") + Entry("InternalState", "u0") +
                Entry("my_scan_2020/12/31(Thu)23:59:59", "u1") + Entry("first_2021/03/04(Thu)09:05:07", "u3") +
                Entry("bad_2021/02/30(Tue)10:00:00", "u4") + "<DV_STATUS name=\"noid_2022/01/01(Sat)00:00:00\"/>"));
  EXPECT_EQ(FindDataSetFile(W(dir), L"", L".xml"), W(dir / "SLNR_0.xml"));
  EXPECT_EQ(FindDataSetFile(W(dir), L"0", L".svol"), W(dir / "CT_0.vol"));
  // Covers the sources of date and label: r1 takes both from its name, R2 and R3 take the date
  // from DATETIME, and R3 takes its label from COMMENT. The state of volume 7 must not appear in
  // the catalogue of volume 0.
  Put(dir / "Ravo.xml",
      "<ROOT><G><RAVO_STATUS version=\"1\" name=\"r1_2019/05/06(Mon)07:08:09\"><VOLUME id=\"0\"/></RAVO_STATUS></G>"
      "<RAVO_STATUS version=\"2\" name=\"x{R2}\"><VOLUME id=\"0\"/><DATETIME value=\"March 4, 2018 9:05:07\"/>"
      "</RAVO_STATUS>"
      "<RAVO_STATUS version=\"3\" name=\"{R3}\"><COMMENT value=\"three\"/><VOLUME id=\"0\"/>"
      "<DATETIME value=\"2017/01/02(Mon)03:04:05\"/></RAVO_STATUS>"
      "<RAVO_STATUS version=\"1.5\" name=\"{R4}\"><VOLUME id=\"0\"/></RAVO_STATUS>"
      "<RAVO_STATUS version=\"2\" name=\"{other}\"><VOLUME id=\"7\"/><DATETIME value=\"2016/01/02(Sat)03:04:05\"/>"
      "</RAVO_STATUS></ROOT>");
  StatusCatalogue catalogue;
  CollectStatusCatalogue(W(dir), L"0", catalogue);
  std::wstring listed;
  // The 2001 entry of DVStatus.xml is missing from the expected list because SLNR_0.xml is read in
  // its place.
  for (const auto& [date, entry] : catalogue)
    listed += date.Format(L"%Y-%m-%d %H:%M:%S ") + entry.first + L" " + entry.second + L"\n";
  // The zero date holds the last of the dateless and undated states (1.5 of the renderer's file).
  EXPECT_EQ(orvtest::Narrow(listed),
            "1899-12-30 00:00:00 Ravo_Dataset \n"
            "2017-01-02 03:04:05 three R3\n"
            "2018-03-04 09:05:07 Ravo_Dataset R2\n"
            "2019-05-06 07:08:09 r1 r1_2019/05/06(Mon)07:08:09\n"
            "2020-12-31 23:59:59 my_scan u1\n"
            "2021-03-04 09:05:07 first u3\n"
            "2022-01-01 00:00:00 noid noid_2022/01/01(Sat)00:00:00\n");
  EXPECT_EQ(ReadStatusEntry(W(dir / "SLNR_0.xml"), L"u1"), L"<DV_STATUS name=\"my_scan_2020/12/31(Thu)23:59:59\" version=\"9\" uid=\"u1\"/>");
  // The lookup also accepts a name in place of a uid. Position 49 is where u0 starts if the result
  // begins exactly at the tag: 17 characters up to the name, 13 for the name and 19 up to the uid
  // value.
  EXPECT_EQ(ReadStatusEntry(W(dir / "SLNR_0.xml"), L"InternalState").find(L"u0"), 49u);
  EXPECT_EQ(ReadRenderingStatusEntry(W(dir), L"R3").substr(0, 12), L"<RAVO_STATUS");
}

TEST(DataSetFiles, UnreadableFilesGiveEmptyResults) {
  const auto dir = orvtest::MakeTempDir("broken");
  // The text breaks off inside a tag, so the entry's name is already readable; it must still not
  // be reported.
  Put(dir / "SLNR_5.xml", "<DENTAL_VIEWER><DV_STATUS_HISTORY><DV_STATUS name=\"a\"");
  EXPECT_TRUE(ListStatusEntries(W(dir), L"5").empty());
  EXPECT_EQ(ReadStatusEntry(W(dir / "SLNR_5.xml"), L"a"), L"");
  StatusCatalogue catalogue;
  CollectStatusCatalogue(W(dir), L"5", catalogue);
  EXPECT_TRUE(catalogue.empty());
}

TEST(StatusDates, ParseAcceptedFormsAndRejections) {
  // The rejected rows give only the text, as the numbers default to zero. The slash form needs its
  // weekday, the Japanese form needs the space after the year and the day character, and minute 60
  // fails where second 60 passes.
  const struct {
    const wchar_t* text;
    bool ok;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  } cases[] = {
      {L"2021/03/04(Thu)09:05:07", true, 2021, 3, 4, 9, 5, 7},
      {L"March 4, 2021 9:05:07", true, 2021, 3, 4, 9, 5, 7},
      {L"4 March 2021 09:05:07 PM", true, 2021, 3, 4, 9, 5, 7},
      {L"2021\u5E74 3\u6708 4\u65E5 09:05:07", true, 2021, 3, 4, 9, 5, 7},
      {L"2021/03/04(Thu)09:05:60", true, 2021, 3, 4, 9, 5, 60},
      {L"2021/03/04(Thu)9:05", false},
      {L"2021/03/04(Thu)39:05:07", false},
      {L"2021/03/04(Thu)x9:05:07", false},
      {L"2021/03/04(Thu)09:60:07", false},
      {L"2021\u5E74 3\u6708 4 09:05:07", false},
      {L"2021\u5E743\u6708 4\u65E5 09:05:07", false},
      {L"0999/03/04(Thu)09:05:07", false},
      {L"2021/03/04 09:05:07", false},
      {L"2021/13/04(Thu)09:05:07", false},
  };
  for (const auto& c : cases) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    const bool ok = ParseStatusDateTime(c.text, y, mo, d, h, mi, s);
    EXPECT_EQ(ok, c.ok) << orvtest::Narrow(c.text);
    // Numbers are compared only when parsing succeeded as expected, since rejected rows hold no
    // meaningful values.
    if (ok && c.ok) {
      EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s}), std::vector<int>({c.y, c.mo, c.d, c.h, c.mi, c.s}));
    }
  }
  // A second of 60 parses but makes no date-time.
  EXPECT_EQ(GetRenderingStatusDate(L"2021/03/04(Thu)09:05:60", 2).GetStatus(), COleDateTime::invalid);
  EXPECT_EQ(GetStatusNameDate(L"InternalState").m_dt, 0.0);
  // Only the underscore just before the date separates the label, so earlier underscores stay part
  // of it.
  EXPECT_EQ(GetStatusNameLabel(L"a_b_2021/03/04(Thu)09:05:07"), L"a_b");
}

TEST(StatusDates, DayCountsEqualPython) {
  std::string out;
  const bool have = orvtest::HaveProgram(orvtest::kPython);
  if (!ORVTEST_HAVE_REFERENCE(have, "python3")) {
    return;
  }
  // Python computes the reference as days since 1899-12-30, the zero of COleDateTime. For example,
  // 1900-02-28 23:59:59 is 60 days plus 86399/86400.
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) +
                                    " -c \"import datetime as d;e=d.datetime(1899,12,30);"
                                    "[print(repr((d.datetime(*t)-e)/d.timedelta(days=1))) for t in "
                                    "[(2021,3,4,9,5,7),(1900,2,28,23,59,59),(9999,12,31,0,0,1),(2010,11,12,14,11,55)]]\"",
                                &out),
            0);
  // Must stay in the same order as the tuples in the Python command, because the results are
  // compared as one text.
  const wchar_t* names[] = {L"a_2021/03/04(Thu)09:05:07", L"a_1900/02/28(Wed)23:59:59", L"a_9999/12/31(Fri)00:00:01",
                            L"a_2010/11/12(Fri)14:11:55"};
  std::string ours;
  // Seventeen significant digits tell any two doubles apart, so equal text means equal values, not
  // merely close ones.
  for (const wchar_t* name : names) ours += plat::FormatText("%.17g\n", GetStatusNameDate(name).m_dt);
  std::string theirs;
  // Python prints the shortest digits that identify a value, so each line is parsed and printed
  // again in our format before comparing.
  for (std::size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
    theirs += plat::FormatText("%.17g\n", plat::ParseDouble(out.substr(start, end - start)));
  EXPECT_EQ(ours, theirs);
}

class ViewingState : public ::testing::Test {
 protected:
  void SetUp() override {
    orvtest::QtApplication<QCoreApplication>();
    ResetViewerGlobals();
    doc = std::make_unique<CSellanDoc>();
    doc->m_dVoxelSizeZ = 0.5;
  }
  void TearDown() override { ResetViewerGlobals(); }
  // Stands in for the document as the planes' owner. Its voxel size of 0.25 turns voxel 10 into
  // 2.5 in the XML, and the counters show which notifications were sent.
  struct Hints : ICutPlaneOwner {
    double GetCutPlaneVoxelSize() const override { return 0.25; }
    void SetModifiedFlag(BOOL) override { ++marks; }
    void UpdateAllViews(void*, LPARAM lHint, void*) override { hints.push_back(lHint); }
    void ResetCutMode() override { ++cutModeResets; }
    int marks = 0, cutModeResets = 0;
    std::vector<LPARAM> hints;
  };
  // Declared before the document so that it is destroyed after it; the document lives entirely
  // within the scoped registry.
  orvtest::ScopedRegistry registry;
  std::unique_ptr<CSellanDoc> doc;
};

TEST_F(ViewingState, CutPlanesLimitWriteAndRead) {
  Hints owner;
  CCutPlaneCollection planes;
  planes.SetOwner(&owner);
  EXPECT_EQ(planes.WriteXML(), L"");
  planes.AddCutPlane({{10, 20, 30}, {0, 0, 1}});
  EXPECT_TRUE(planes.empty()) << "no maximum reported yet";
  g_nMaxCutPlanes = 6;
  // The seventh plane exceeds the maximum of 6 and is dropped without a hint, hence six hints for
  // seven calls.
  for (int i = 0; i < 7; ++i) planes.AddCutPlane({{10, 20, 30}, {0, 0, 1}});
  EXPECT_EQ(planes.size(), 6u);
  EXPECT_EQ(owner.hints, std::vector<LPARAM>(6, 0x8088));
  planes.RemoveAll();
  planes.AddTail({{10, 20, 30}, {0, 0, 1}});
  const std::wstring xml = planes.WriteXML();
  EXPECT_NE(xml.find(L"<vNormal>0.000000000000000,0.000000000000000,0.250000000000000</vNormal>"), std::wstring::npos);
  EXPECT_NE(xml.find(L"<vPosition>2.500000000000000,5.000000000000000,7.500000000000000</vPosition>"), std::wstring::npos);
  // Reading replaces the list instead of appending, so the size stays 1, and dividing by the voxel
  // size restores the original numbers.
  planes.ReadXML(xml);
  ASSERT_EQ(planes.size(), 1u);
  EXPECT_EQ(planes[0].vPosition, C3DVectorD(10, 20, 30));
  EXPECT_EQ(planes[0].vNormal, C3DVectorD(0, 0, 1));
  // Children that are no plane read as zero planes; beyond the maximum nothing is read.
  g_nMaxCutPlanes = 2;
  // With a maximum of 2 the third child is ignored. In the second, 4 / 0.25 gives 16, and the
  // absent third coordinate reads as 0.
  planes.ReadXML(L"<CUT_PLANES_SERIES><X/><CUT_PLANE><vPosition>4,4</vPosition></CUT_PLANE><CUT_PLANE/></CUT_PLANES_SERIES>");
  ASSERT_EQ(planes.size(), 2u);
  EXPECT_EQ(planes[0].vPosition, C3DVectorD(0, 0, 0));
  EXPECT_EQ(planes[1].vPosition, C3DVectorD(16, 16, 0));
  owner.hints.clear();
  planes.RemoveLast();
  planes.RemoveLast();
  // Removing from an empty list must do nothing, so three calls leave only two hints and two
  // cut-mode resets.
  planes.RemoveLast();
  EXPECT_TRUE(planes.empty());
  EXPECT_EQ(owner.cutModeResets, 2);
  EXPECT_EQ(owner.hints.size(), 2u);
  g_nMaxCutPlanes = 0;
}

TEST_F(ViewingState, AttitudesInMillimetresAndModelUnchanged) {
  doc->GetAttitude(1).v3dpoi = {100, 200, 50};
  const std::wstring text = doc->GetCurrentStateXML(FALSE, FALSE, L"InternalState");
  EXPECT_NE(text.find(L"<v3dpoi>50.000000000000000,100.000000000000000,25.000000000000000</v3dpoi>"), std::wstring::npos)
      << orvtest::Narrow(text);
  // The writer converts voxels to millimetres, here 100 * 0.5 = 50, for the text only. If it
  // scaled the model itself, every save would shrink the attitude again.
  EXPECT_EQ(doc->GetAttitude(1).v3dpoi, C3DVectorD(100, 200, 50));
  EXPECT_EQ(CSellanDoc::GetStatusDataVersion(text), 9);
  // Short form without curves: the children in the writer's order.
  CXmlDocument x;
  ASSERT_TRUE(x.SetText(text));
  ASSERT_TRUE(x.FindElement(L"DV_STATUS"));
  x.IntoElement();
  std::wstring names;
  // The names are searched one after another from the current position, so a child that is missing
  // or out of order shows up as a minus.
  for (const wchar_t* name : {L"strLastView", L"bStillView", L"bCTZInverted", L"bCTXInverted", L"CARDINAL_SPLINE",
                              L"CAttitude", L"SLNR_Attitude", L"iCurrentSLNRIndex"})
    names += x.FindElement(name) ? L"+" : L"-";
  EXPECT_EQ(names, L"++++++++");
  EXPECT_FALSE(x.FindElement(nullptr));
}

// Counts with an independent parser. A failed run gives -1, which no real count can equal.
int CountEntries(const std::filesystem::path& file) {
  std::string out;
  if (orvtest::RunCommand("xmllint --xpath 'count(//DV_STATUS)' " + orvtest::Quote(file), &out) != 0) return -1;
  return std::atoi(out.c_str());
}

TEST_F(ViewingState, SavesAppendOneEntryAndKeepEarlierOnes) {
  const auto dir = orvtest::MakeTempDir("save");
  const auto file = dir / "SLNR_1.xml";
  ASSERT_TRUE(doc->WriteXMLFile(W(file), L"one_2021/03/04(Thu)09:05:07"));
  const std::string first = orvtest::ReadFile(file);
  EXPECT_NE(doc->m_strCurrentStatusXML.find(L"one_2021"), std::wstring::npos);
  ASSERT_TRUE(doc->WriteXMLFile(W(file), L"two_2021/03/04(Thu)09:05:08"));
  const std::string second = orvtest::ReadFile(file);
  // The closing tag is 12 characters long, so the cut falls right after the first entry.
  // Everything before it must survive the second save byte for byte.
  const std::size_t cut = first.rfind("</DV_STATUS>") + 12;
  EXPECT_EQ(second.substr(0, cut), first.substr(0, cut));
  const auto entries = ListStatusEntries(W(dir), L"1");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_NE(entries[0].second, entries[1].second);
  if (ORVTEST_HAVE_REFERENCE(orvtest::HaveProgram("xmllint"), "xmllint")) {
    EXPECT_EQ(CountEntries(file), 2);
  }

  // A file that does not parse stays as it is; one without the outer elements gets them.
  const auto broken = dir / "SLNR_2.xml";
  Put(broken, "<DENTAL_VIEWER><DV_STATUS_HISTORY>");
  EXPECT_FALSE(doc->WriteXMLFile(W(broken), L"x"));
  EXPECT_EQ(orvtest::ReadFile(broken), "<DENTAL_VIEWER><DV_STATUS_HISTORY>");
  // The failed save also clears the current status text, which the earlier successful saves had
  // filled.
  EXPECT_TRUE(doc->m_strCurrentStatusXML.empty());
  const auto bare = dir / "SLNR_3.xml";
  Put(bare, "<DENTAL_VIEWER><KEEP a=\"1\"/></DENTAL_VIEWER>");
  ASSERT_TRUE(doc->WriteXMLFile(W(bare), L"y"));
  EXPECT_NE(orvtest::ReadFile(bare).find("<KEEP a=\"1\"/>"), std::string::npos);
  EXPECT_EQ(ListStatusEntries(W(dir), L"3").size(), 1u);
  // No temporary is left behind.
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 3);
}

TEST_F(ViewingState, TwoProcessesSavingKeepEveryEntry) {
  const auto dir = orvtest::MakeTempDir("race");
  const auto file = dir / "SLNR_9.xml";
  pid_t children[2];
  for (pid_t& child : children) {
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      bool ok = true;
      // The save stands before the && so that it runs even after a failure, while a single failure
      // still makes the final result false.
      for (int i = 0; i < 50; ++i) ok = doc->WriteXMLFile(W(file), L"race") && ok;
      // Leaves without running the destructors and test teardown copied from the parent, which
      // belong to the parent alone.
      _exit(ok ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Two processes times 50 saves. If one process wrote back a file it had read before the other's
  // save, entries would be lost and the count would fall below 100.
  EXPECT_EQ(ListStatusEntries(W(dir), L"9").size(), 100u);
}

}  // namespace doc_state
