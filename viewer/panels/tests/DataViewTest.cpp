// The data browser on folders written by the viewing-state writer: the volume tree in both modes,
// the data sets by day, the double click, the export of a selection and a folder that is not one.
#include <gtest/gtest.h>

#include <QLocale>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "viewer/core/EntryNames.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/document/SellanDocFiles.h"
#include "viewer/model/AnnotationAirway.h"
#include "viewer/panels/DataView.h"
#include "viewer/panels/controls/tests/ControlsTestApp.h"
#include "viewer/panels/tests/RecordingHostLink.h"

namespace data_view {

namespace fs = std::filesystem;

// The four identifiers of one LoadData call, in the order of its parameters, so that the override
// can append them as a plain aggregate.
struct Load {
  std::wstring folder, volume, status, task;
};

// Records the loads (answering as told) and the airway re-marking; the host link records exports.
class RecordingDoc : public CSellanDoc {
 public:
  using CSellanDoc::LoadData;
  // Nothing is loaded here: the base is not called, and the view sees only the answer. Refused
  // calls are recorded too, so the indexes into loads count attempts, not successes. The
  // using-declaration above keeps the other LoadData overloads visible, which this override would
  // otherwise hide.
  BOOL LoadData(const std::wstring& strFolder, const std::wstring& strVolumeID, const std::wstring& strStatusID,
                const std::wstring& strCTTaskID, BOOL, const C3DVectorD&, const C3DVectorD&, double, double,
                const std::wstring&) override {
    loads.push_back({strFolder, strVolumeID, strStatusID, strCTTaskID});
    return bLoadAnswer;
  }
  // Counts instead of marking, so a test can tell whether the view asked for the re-marking after
  // a load.
  void MakeAirwayMarkingByState() override { ++nRemarkings; }
  std::vector<Load> loads;
  BOOL bLoadAnswer = TRUE;
  int nRemarkings = 0;
};

// Takes calendar values and turns them into the offsets of std::tm: 4 March 2021 becomes tm_year
// 121, tm_mon 2, tm_mday 4.
std::tm At(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900, tm.tm_mon = month - 1, tm.tm_mday = day;
  tm.tm_hour = hour, tm.tm_min = minute, tm.tm_sec = second;
  std::mktime(&tm);  // the weekday of the name
  return tm;
}

// Runs the view on real files in a temporary folder. Members are destroyed in reverse order, so
// the view goes before the document, and the document before the host record that its link writes
// to.
class DataViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctltest::App();
    folder = orvtest::MakeTempDir("data-browser");
    doc.SetHostLink(std::make_unique<paneltest::CRecordingHostLink>(host));
    ASSERT_TRUE(view.Create(nullptr, RECT{0, 0, 300, 400}, 59671, false));
    doc.AddView(&view);
    view.OnInitialUpdate();
  }
  // The view is destroyed before the document, which would otherwise be left holding a pointer to
  // it.
  void TearDown() override { doc.RemoveView(&view); }

  // The temporary stream closes at the end of the statement, so the file is complete before the
  // view reads the folder.
  void Touch(const char* name) { std::ofstream(folder / name) << "x"; }
  // A saved state of the volume, saved at the time (the writer's own entry).
  void Save(const std::wstring& id, const std::wstring& name, const std::tm& when) {
    // A separate document writes the state, so the one under test keeps its own volume, markings
    // and recorded loads.
    CSellanDoc writer;
    // The path depends only on folder and identifier, so repeated saves for one volume go to the
    // same file and add up there. A failed assertion leaves only this helper; the test itself goes
    // on.
    ASSERT_TRUE(writer.WriteXMLFile(MakeDataSetFilePath(orvtest::W(folder), id, L".xml"), FormatStatusEntryName(name, when)));
  }
  // The tree as text: one line per item, indented by depth.
  std::wstring Tree() {
    CTreeCtrl& tree = view.GetTreeCtrl();
    std::wstring text;
    for (HTREEITEM h = tree.GetRootItem(); h; h = tree.GetNextItem(h)) {
      // One step of two spaces for each ancestor: a data set below a date below volume 12 has two
      // ancestors and gets four spaces.
      for (HTREEITEM p = tree.GetParentItem(h); p; p = tree.GetParentItem(p)) text += L"  ";
      text += tree.GetItemText(h) + L"\n";
    }
    return text;
  }
  // Searches by label alone. The label for a new data set appears once per volume found, so a test
  // that needs a certain one must have a single volume in its folder.
  HTREEITEM Find(const std::wstring& text) { return view.FindItem(text, TRUE, TRUE, TRUE, nullptr); }
  // Date labels follow the system locale, so the expected text is computed, not written out.
  // Building QLocale from the name takes Qt's own data for that locale, without the user's changed
  // formats that QLocale::system() would bring in.
  static std::wstring Day(int y, int m, int d) {
    return QLocale(QLocale::system().name()).toString(QDate(y, m, d), QLocale::ShortFormat).toStdWString();
  }

  orvtest::ScopedRegistry registry;
  fs::path folder;
  paneltest::HostRecord host;
  // A reference into the host record, which therefore has to be declared before it.
  std::vector<CDatasetMap>& exports = host.exports;
  RecordingDoc doc;
  CDataView view;
};

TEST_F(DataViewTest, HierarchyNestsIdentifiersAndGroupsStatesByDay) {
  Touch("CT_12.vol");
  Touch("CT_12.3.vol");
  Touch("x.vol");
  Touch("notes.txt");
  // The states are saved from oldest to newest, while the tree must list both the days and the
  // times within a day from newest to oldest.
  Save(L"12", L"first", At(2021, 3, 4, 9, 5, 7));
  Save(L"12", L"second", At(2021, 3, 4, 10, 0, 0));
  Save(L"12", L"later", At(2021, 3, 5, 8, 0, 0));
  Save(L"12.3", L"inner", At(2022, 1, 2, 3, 4, 5));
  doc.m_bShowVolumeHierarchy = TRUE;
  view.SetRootFolder(orvtest::W(folder));
  const std::wstring expected = L"0\n"
                                L"12\n"
                                L"  <Create a new data set>\n"
                                L"  " + Day(2021, 3, 5) + L"\n"
                                L"    08:00:00 later\n"
                                L"  " + Day(2021, 3, 4) + L"\n"
                                L"    10:00:00 second\n"
                                L"    09:05:07 first\n"
                                L"  12.3\n"
                                L"    <Create a new data set>\n"
                                L"    " + Day(2022, 1, 2) + L"\n"
                                L"      03:04:05 inner\n";
  EXPECT_EQ(orvtest::Narrow(Tree()), orvtest::Narrow(expected));
  // The day must be open right after filling, without any click.
  EXPECT_TRUE(view.GetTreeCtrl().IsExpanded(Find(Day(2021, 3, 4))));

  // "0" gets the volume without identifier when there is one.
  Touch("Volume.1");
  // Setting the same folder again has to read it anew, since Volume.1 was created after the first
  // reading.
  view.SetRootFolder(orvtest::W(folder));
  HTREEITEM hZero = Find(L"0");
  ASSERT_TRUE(hZero);
  EXPECT_EQ(view.GetTreeCtrl().GetItemText(view.GetTreeCtrl().GetChildItem(hZero)), L"<Create a new data set>");
}

TEST_F(DataViewTest, FlatModeShowsTheDocumentsVolumeOnly) {
  Touch("CT_12.vol");
  Touch("CT_7.vol");
  doc.m_bShowVolumeHierarchy = FALSE;
  struct Case {
    const wchar_t* id;
    const wchar_t* tree;
  };
  // Volume 7 has a file and so offers a new data set. The empty identifier shows as "0", and 99
  // has no file; both stay bare items. In no case may the other volumes of the folder appear.
  const Case cases[] = {{L"7", L"7\n  <Create a new data set>\n"}, {L"", L"0\n"}, {L"99", L"99\n"}};
  for (const Case& c : cases) {
    doc.m_szVolumeID = c.id;
    view.SetRootFolder(orvtest::W(folder));
    EXPECT_EQ(Tree(), c.tree) << orvtest::Narrow(c.id);
  }
}

TEST_F(DataViewTest, AFolderThatIsNotOneKeepsTheTree) {
  Touch("CT_5.vol");
  view.SetRootFolder(orvtest::W(folder));
  const std::wstring before = Tree();
  // Asserted first, because the later comparison would also pass with two empty trees.
  ASSERT_EQ(before, L"0\n5\n  <Create a new data set>\n");
  // First a path that exists but is a file, then one that does not exist. Both must be refused
  // before the tree or the stored root folder is touched.
  view.SetRootFolder(orvtest::W(folder / "CT_5.vol"));
  view.SetRootFolder(orvtest::W(folder / "missing"));
  EXPECT_EQ(Tree(), before);
  EXPECT_EQ(view.GetRootFolder(), orvtest::W(folder));
}

TEST_F(DataViewTest, DoubleClickOpensInTheTaskAndAFreshStateDropsTheMarkingOnlyAfterALoad) {
  Touch("CT_12.vol");
  Save(L"12", L"first", At(2021, 3, 4, 9, 5, 7));
  view.SetRootFolder(orvtest::W(folder));
  CTreeCtrl& tree = view.GetTreeCtrl();
  // Adds one marking. It is called again after the accepted fresh load has emptied the list, so
  // that the saved state also has something to keep.
  const auto addBox = [&] {
    doc.m_markingAnnotations.AddObject(new CAnnotationAirway(C3DVectorD(0, 0, 1), C3DVectorD(), L"", L"", nullptr), TRUE,
                                       FALSE);
  };
  addBox();
  doc.m_szCTTaskID = L"T-41";  // the host's task, which every data set opened here keeps

  // A refused load keeps the markings and asks for no re-marking.
  doc.bLoadAnswer = FALSE;
  tree.DoubleClickItem(Find(L"<Create a new data set>"));
  ASSERT_EQ(doc.loads.size(), 1u);
  EXPECT_EQ(doc.loads[0].folder, orvtest::W(folder));
  EXPECT_EQ(doc.loads[0].volume, L"12");
  // An empty status identifier is how the item for a new data set asks for a fresh state.
  EXPECT_EQ(doc.loads[0].status, L"");
  EXPECT_EQ(doc.m_markingAnnotations.GetCount(), 1u);
  EXPECT_EQ(doc.nRemarkings, 0);

  doc.bLoadAnswer = TRUE;
  tree.DoubleClickItem(Find(L"<Create a new data set>"));
  EXPECT_EQ(doc.m_markingAnnotations.GetCount(), 0u);
  EXPECT_EQ(doc.nRemarkings, 1);

  // A saved state opens by its status identifier and keeps the markings.
  addBox();
  tree.DoubleClickItem(Find(L"09:05:07 first"));
  // The refused load, the accepted fresh one and this one make three, so the saved state is at
  // index 2.
  ASSERT_EQ(doc.loads.size(), 3u);
  EXPECT_EQ(doc.loads[2].volume, L"12");
  EXPECT_FALSE(doc.loads[2].status.empty());
  for (const Load& load : doc.loads) EXPECT_EQ(load.task, L"T-41");
  EXPECT_EQ(doc.m_markingAnnotations.GetCount(), 1u);

  // A date item and a volume item without children open nothing.
  tree.DoubleClickItem(Find(Day(2021, 3, 4)));
  // Only CT_12.vol exists, so "0" has no volume behind it. The count must stay at the three
  // earlier loads.
  tree.DoubleClickItem(Find(L"0"));
  EXPECT_EQ(doc.loads.size(), 3u);
}

TEST_F(DataViewTest, ExportTakesTheDayOfADateItemAndAllSetsOfAVolume) {
  Touch("CT_12.vol");
  Touch("CT_4.vol");
  Save(L"12", L"a", At(2021, 3, 4, 9, 0, 0));
  Save(L"12", L"b", At(2021, 3, 4, 10, 0, 0));
  Save(L"12", L"c", At(2021, 3, 6, 11, 0, 0));
  Save(L"4", L"d", At(2020, 1, 1, 12, 0, 0));
  view.SetRootFolder(orvtest::W(folder));
  CTreeCtrl& tree = view.GetTreeCtrl();
  std::map<std::wstring, CDatasetInfo> all;
  tree.SelectChildren(Find(L"12"));
  view.GetSelectedItemMap(all, FALSE);
  ASSERT_EQ(all.count(L"12"), 1u);
  const std::vector<std::wstring> statusesOf12 = all[L"12"].statusIDs;
  ASSERT_EQ(statusesOf12.size(), 3u);
  std::map<std::wstring, std::wstring> statusOfTime;
  // The status identifiers come from the writer, so the test learns them by selecting each set
  // alone. If nothing is returned, at(0) throws instead of reading past the end.
  for (const wchar_t* t : {L"09:00:00 a", L"10:00:00 b", L"11:00:00 c"}) {
    tree.SelectItem(Find(t));
    std::map<std::wstring, CDatasetInfo> one;
    view.GetSelectedItemMap(one, FALSE);
    statusOfTime[t] = one[L"12"].statusIDs.at(0);
  }

  struct Case {
    std::vector<std::wstring> selected;
    // The map sorts volumes as text, "12" before "4", and the export must arrive in that order
    // even when 4 is selected first, as in the last case.
    std::map<std::wstring, std::vector<std::wstring>> exported;  // volume -> times of the sets
  };
  // A date gives its two sets, newest first, and a volume gives all three. The item for a new data
  // set still sends an export, but an empty one. The "?" stands for a set that must be present but
  // whose identifier is not compared, because only those of volume 12 were collected.
  const Case cases[] = {
      {{Day(2021, 3, 4)}, {{L"12", {L"10:00:00 b", L"09:00:00 a"}}}},
      {{L"12"}, {{L"12", {L"11:00:00 c", L"10:00:00 b", L"09:00:00 a"}}}},
      {{L"<Create a new data set>"}, {}},
      {{L"4", L"11:00:00 c"}, {{L"12", {L"11:00:00 c"}}, {L"4", {L"?"}}}},
  };
  for (const Case& c : cases) {
    // SetItemSelected adds to the selection, so the previous case has to be cleared first.
    tree.SelectItem(nullptr);
    for (const std::wstring& s : c.selected) tree.SetItemSelected(Find(s), TRUE);
    exports.clear();
    // Given to the tree, as the main window's routing gives it the focused window.
    EXPECT_TRUE(tree.OnCmdMsg(CDataView::ID_FILE_EXPORT, CN_COMMAND, nullptr));
    ASSERT_EQ(exports.size(), 1u);
    const CDatasetMap& sent = exports[0];
    // The sizes are asserted because the loop below indexes the sent data by position, in step
    // with the expected map.
    ASSERT_EQ(sent.size(), c.exported.size()) << orvtest::Narrow(c.selected[0]);
    std::size_t i = 0;
    for (const auto& [volume, times] : c.exported) {
      EXPECT_EQ(sent[i].strVolumeID, volume);
      EXPECT_EQ(sent[i].strVolumeFolder, orvtest::W(folder));
      ASSERT_EQ(sent[i].statusIDs.size(), times.size());
      for (std::size_t k = 0; k < times.size(); ++k)
        if (times[k] != L"?") {
          EXPECT_EQ(sent[i].statusIDs[k], statusOfTime[times[k]]);
        }
      ++i;
    }
  }
}

TEST_F(DataViewTest, DatesOfInvalidAndNullKeys) {
  EXPECT_EQ(CDataView::DateText(QDateTime()), L"");
  // 30 February makes the date invalid while the time is still given, so the value is invalid but
  // not null and gets a text instead of an empty label.
  QDateTime invalid(QDate(2021, 2, 30), QTime(1, 2, 3));
  EXPECT_EQ(CDataView::DateText(invalid), L"Invalid DateTime");
  // The time is shown as stored: a UTC key keeps its 04:05:06 whatever the time zone of the
  // machine.
  EXPECT_EQ(CDataView::TimeText(QDateTime(QDate(2021, 2, 3), QTime(4, 5, 6), Qt::UTC)), L"04:05:06");
}

}  // namespace data_view
