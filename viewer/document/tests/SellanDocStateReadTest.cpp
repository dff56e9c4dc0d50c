// The viewing-state reader: the round trip through the writer, the comparison of recorded volume
// states, and entries of older data versions made by a Python generator.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/Xml/XmlDocument.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/widgets/Cursor.h"
#include "platform/text/NumberText.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/document/SellanDocFiles.h"
#include "viewer/model/CarveList.h"
#include "viewer/shell/MainTabDocument.h"

namespace doc_state_read {

using orvtest::W;

// The keys have to match the document's own, because the tests use the curve they get without a
// null check.
const wchar_t kMainCurve[] = L"SLNR_AAD0DCB2-0987-4228-B129-8B47C11592C2";
const wchar_t kTmjCurve1[] = L"TMJ1_02B7BE7D-1BD6-49ab-B56E-9658D51BE598";

// The layout tab view as the document finds it (by class name): a current layout and the layouts
// it was told to show.
class CMainTabView : public CCmdTarget, public plat::ui::IDocumentView, public IMainTabLayouts {
  DECLARE_DYNAMIC(CMainTabView)

 public:
  int GetCurrentLayout() const override { return layout; }
  // Noting the request does not change `layout`, so what the document reads and what it asks for
  // stay separate.
  void ShowLayout(int nLayout) override { shown.push_back(nLayout); }
  void LeaveAirwayLayout() override {}
  void ShowAirwayResultLayout() override {}
  void OnDocumentUpdate(plat::ui::IDocumentView*, LPARAM, CObject*) override {}
  void OnDocumentAttached(CDocument*) override {}
  int layout = 0;
  std::vector<int> shown;
};
// The lookup goes by this recorded name, so the class has to keep it although it lives in a test
// namespace.
IMPLEMENT_DYNAMIC(CMainTabView, CObject)

// An axial view registered with a curve; it records the display modes it is put into.
struct AxialView : CCmdTarget, IAxialDisplayModeView {
  void SetDisplayMode(int iMode) override { modes.push_back(iMode); }
  std::vector<int> modes;
};

class StateReader : public ::testing::Test {
 protected:
  void SetUp() override {
    orvtest::QtApplication<QCoreApplication>();
    ResetViewerGlobals();
    // The two angles add up to 30 degrees, the turn expected for older attitudes. The fixture
    // generator is given the same 30 on its command line, so the three numbers have to change
    // together.
    ViewerGlobals().volume.m_dInitialAngleInDegree = 10;
    ViewerGlobals().volume.m_dAntiAliasingAngleInDegree = 20;
    doc = NewDocument();
  }
  void TearDown() override { ResetViewerGlobals(); }
  // A second document starts with the same voxel size and volume centre as the first, so
  // differences after a read come from the state and not from the start values. The generator is
  // given these numbers too.
  static std::unique_ptr<CSellanDoc> NewDocument() {
    auto p = std::make_unique<CSellanDoc>();
    p->m_dVoxelSizeZ = 0.5;
    p->GetAttitude(1).v3dvolumeCenter = {100, 100, 50};
    return p;
  }
  // A state with a slice attitude, an arch curve, switches and a cut plane.
  static void Populate(CSellanDoc& d) {
    // The slice attitude gets tilted unit vectors and a flip flag, values that a reader could not
    // reproduce by leaving its defaults in place.
    CAttitude& slice = d.GetAttitude(1);
    slice.v3dpoi = {100, 200, 50};
    slice.v3dfore = {0, 0.6, 0.8};
    slice.v3dup = {0, -0.8, 0.6};
    slice.bZFlipped = true;
    // Comes after fore and up because the right vector is derived from them.
    slice.UpdateRight();
    // Its own point, different from that of the slice, so a reader that copied one attitude over
    // the other would be noticed.
    d.GetAttitude(3).v3dpoi = {40, 50, 60};
    CCurveData& curve = *d.GetCurveData(kMainCurve);
    for (const C3DVectorD& p : {C3DVectorD(10, 10, 10), C3DVectorD(20, 30, 10), C3DVectorD(30, 10, 10)})
      curve.AddPoint(p);
    const CSellanDoc::CCurveStateRecords main = d.GetCurveStateRecords(kMainCurve);
    // The vectors are calculated from the finished list of points and before the panorama is
    // built. Both steps take the image records of this same curve.
    curve.CalculateVectors(main.crossSection, main.panorama);
    curve.BuildPseudoPanorama(main.panorama.GetScale(), main.panorama.GetThickness());
    // Neither this value nor the switch below is the one a new document has, so finding them after
    // a read proves that they were read.
    d.m_iHistogramAxis = 2;
    d.m_bSyncRavo = FALSE;
  }
  // Works in the generated fixture, where `dir` is set; in the plain reader tests `dir` stays
  // empty.
  std::wstring Fixture(const std::string& name) { return W(orvtest::ReadFile(dir / (name + ".xml"))); }

  orvtest::ScopedRegistry registry;
  std::unique_ptr<CSellanDoc> doc;
  std::filesystem::path dir;
};

// The reader on entries of older data versions, which the Python generator writes into a temporary
// folder before each test; a generator that cannot run, or fails, fails the test.
class GeneratedStates : public StateReader {
 protected:
  void SetUp() override {
    // The base goes first: it makes the application, the globals and the document that the test
    // reads into.
    StateReader::SetUp();
    ORVTEST_REQUIRE_PYTHON("scipy");
    dir = orvtest::MakeTempDir("state-fixtures");
    // The error output is folded into the normal output, so a failing generator shows its message
    // in the assertion below. The numbers are the turn in degrees, the volume centre and the voxel
    // size.
    const std::string command = std::string(orvtest::kPython) + " " +
                                orvtest::Quote(orvtest::Script("state_fixtures.py")) + " " + orvtest::Quote(dir) +
                                " 30 100 100 50 0.5 2>&1";
    std::string output;
    // A fatal failure in SetUp keeps the test body from running on an empty folder.
    ASSERT_EQ(orvtest::RunCommand(command, &output), 0) << "the state fixtures were not made: " << output;
  }
};

// The five texts are an empty one, one that breaks off, one with another root, one with version 0
// and one with no version at all.
TEST_F(StateReader, RefusesTextWithoutEntryOrVersion) {
  for (const wchar_t* text : {L"", L"<DV_STATUS", L"<OTHER/>", L"<DV_STATUS version=\"0\"><CARDINAL_SPLINE/></DV_STATUS>",
                              L"<DV_STATUS><CARDINAL_SPLINE/></DV_STATUS>"}) {
    // The marker shows that a refused text clears the stored state and does not leave the old one
    // standing.
    doc->m_strCurrentStatusXML = L"kept";
    EXPECT_FALSE(doc->SetStateFromString(text)) << orvtest::Narrow(text);
    EXPECT_TRUE(doc->m_strCurrentStatusXML.empty());
  }
}

TEST_F(StateReader, WriteReadWriteGivesTheSameEntry) {
  ORVTEST_REQUIRE_PROGRAM(orvtest::kPython);
  Populate(*doc);
  CMainTabView tabs;
  // Layout 1 is written as the last view by the first document and has to reach the copy's tab
  // view as a request to show layout 1.
  tabs.layout = 1;
  doc->AddView(&tabs);
  const std::wstring first = doc->GetCurrentStateXML(TRUE, TRUE, L"first");
  // The same tab view then serves the copy, so it is taken off the first document before the state
  // is read.
  doc->RemoveView(&tabs);
  auto copy = NewDocument();
  copy->AddView(&tabs);
  ASSERT_TRUE(copy->SetStateFromString(first));
  // The text is kept exactly as it was given, not written anew from what was read.
  EXPECT_EQ(copy->m_strCurrentStatusXML, first);
  EXPECT_EQ(copy->m_iHistogramAxis, 2);
  EXPECT_FALSE(copy->m_bSyncRavo);
  EXPECT_EQ(copy->m_iActiveLayoutTab, 1);
  // One request and no more: the layout is switched once per read.
  EXPECT_EQ(tabs.shown, std::vector<int>{1});
  EXPECT_TRUE(CAttitude::IsEqual(copy->GetAttitude(1), doc->GetAttitude(1)));
  EXPECT_EQ(copy->GetCurveData(kMainCurve)->GetPointCount(), 3);
  // The entry name differs from the first one, so the two texts cannot be equal as strings; a
  // script compares them instead.
  const std::wstring second = copy->GetCurrentStateXML(TRUE, TRUE, L"second");
  copy->RemoveView(&tabs);
  // The full form carries the filter chains.
  for (const wchar_t* element : {L"<FILTER", L"<IMAGE_FILTER_SERIES"})
    EXPECT_NE(first.find(element), std::wstring::npos) << orvtest::Narrow(element);

  const auto tmp = orvtest::MakeTempDir("roundtrip");
  // Binary mode keeps the bytes as they are, without any change of line ends.
  std::ofstream(tmp / "first.xml", std::ios::binary) << orvtest::Narrow(first);
  std::ofstream(tmp / "second.xml", std::ios::binary) << orvtest::Narrow(second);
  std::string out;
  // Exit code 0 means that the entries agree. Whatever the script prints becomes the failure
  // message.
  EXPECT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " +
                                    orvtest::Quote(orvtest::Script("state_compare.py")) + " " +
                                    orvtest::Quote(tmp / "first.xml") + " " + orvtest::Quote(tmp / "second.xml"),
                                &out),
            0)
      << out;
}

// The result is a rank: 0 for no difference, 1 when the slice attitude differs, 2 when the curve
// does.
TEST_F(StateReader, CompareVolumeStateRanksTheDifference) {
  Populate(*doc);
  const std::wstring recorded = doc->GetCurrentStateXML(TRUE, FALSE, L"InternalState");
  EXPECT_EQ(doc->CompareVolumeState(recorded), 0);
  CAttitude& slice = doc->GetAttitude(1);
  // The slice is turned straight while its point and the curve stay as recorded, which gives rank
  // 1.
  slice.v3dfore = {0, 1, 0};
  slice.v3dup = {0, 0, 1};
  slice.UpdateRight();
  EXPECT_EQ(doc->CompareVolumeState(recorded), 1);
  CCurveData& curve = *doc->GetCurveData(kMainCurve);
  // The y of the middle point goes from 30 to 31. The turned slice is still in place, so the 2
  // below also shows that a curve difference outranks an attitude difference.
  curve.ClearPoints();
  for (const C3DVectorD& p : {C3DVectorD(10, 10, 10), C3DVectorD(20, 31, 10), C3DVectorD(30, 10, 10)})
    curve.AddPoint(p);
  EXPECT_EQ(doc->CompareVolumeState(recorded), 2);
}

TEST_F(GeneratedStates, OlderVersionsAreCorrectedOnTheWay) {
  // Version 3: the older attitude is turned by 30 degrees and copied with its flags.
  ASSERT_TRUE(doc->SetStateFromString(Fixture("v3_turn")));
  // The expected numbers come from the generator in the order point, fore, up, with three numbers
  // to each vector.
  std::istringstream expect(orvtest::ReadFile(dir / "v3_turn.expect"));
  const CAttitude& slice = doc->GetAttitude(1);
  for (const C3DVectorD* v : {&slice.v3dpoi, &slice.v3dfore, &slice.v3dup}) {
    std::string x, y, z;
    // Read as words and then parsed, so the conversion is done by the platform's own number
    // parser.
    expect >> x >> y >> z;
    EXPECT_NEAR(v->x, plat::ParseDouble(x), 1e-9);
    EXPECT_NEAR(v->y, plat::ParseDouble(y), 1e-9);
    EXPECT_NEAR(v->z, plat::ParseDouble(z), 1e-9);
  }
  // The flags come after the copy and go to the curve attitudes only.
  for (int i : {0, 3, 4, 7, 8}) {
    const CAttitude& a = doc->GetAttitude(i);
    EXPECT_TRUE(a.v3dpoi == slice.v3dpoi && a.v3dfore == slice.v3dfore && a.v3dup == slice.v3dup) << i;
    // Attitudes 0, 7 and 8 take the vectors of the slice but not its flip flag; 3 and 4 take both.
    EXPECT_EQ(a.bZFlipped, i == 3 || i == 4) << i;
  }
  EXPECT_TRUE(slice.bZFlipped);
  // Attitude 2 is left out of the copying and keeps a point of its own.
  EXPECT_TRUE(doc->GetAttitude(2).v3dpoi != slice.v3dpoi);

  // Version 5: the annotation's plane point is doubled (binning 2 over 1) and put in millimetres.
  doc->m_filterRavo.iBinning = 1;
  // At 0.25 mm per voxel the expected point (5, 10, 15) corresponds to (20, 40, 60) voxels after
  // the doubling.
  doc->m_dVoxelSizeZ = 0.25;
  ASSERT_TRUE(doc->SetStateFromString(Fixture("v5_binning")));
  // The count is checked with a fatal assertion because front() on an empty list is undefined.
  ASSERT_EQ(doc->m_annotations.GetCount(), 1u);
  const auto* pLine = dynamic_cast<const CAnnotationBase*>(doc->m_annotations.GetObjects().front());
  ASSERT_NE(pLine, nullptr);
  EXPECT_EQ(pLine->v3DdPlanePoint, C3DVectorD(5, 10, 15));
}

// The two entry names are one second apart, on either side of the moment from which the correction
// applies.
TEST_F(GeneratedStates, VersionFourCurveOrientationFromTheNamedDate) {
  // Only the later entry turns the upside-down curve attitude over.
  const std::pair<const wchar_t*, bool> cases[] = {{L"v4_2010/11/12(Fri)14:11:54", false},
                                                    {L"v4_2010/11/12(Fri)14:11:55", true}};
  for (const auto& [name, corrected] : cases) {
    // A new document for each entry, so a correction made for one cannot be taken for the result
    // of the other.
    auto d = NewDocument();
    // The entry is read from a file by its name, and the name carries the date on which the
    // correction depends.
    ASSERT_TRUE(d->ReadXMLFile(W(dir / "states.xml"), name));
    EXPECT_TRUE(d->GetCurveData(kMainCurve)->m_bCalculated);
    EXPECT_EQ(d->GetAttitude(3).bZFlipped, corrected) << orvtest::Narrow(name);
    // The flag and the vector have to agree: where the attitude is turned over, its up vector
    // points to positive z.
    EXPECT_EQ(d->GetAttitude(3).v3dup.z > 0, corrected) << orvtest::Narrow(name);
  }
}

TEST_F(GeneratedStates, CoincidenceModifierByVersion) {
  // -1 reloads the setting, whose default is 0.5.
  const std::pair<const char*, double> cases[] = {
      {"v9_no_modifier", 0.5}, {"v9_modifier", 0.7}, {"v5_modifier", 0.95}};
  for (const auto& [name, value] : cases) {
    // The modifier is static and so shared by all planes. Setting it to 0.1, a value that no case
    // expects, keeps the result of the case before from passing for this one.
    C3DSlicePlane::CoincidenceThresholdModifier(0.1);
    ASSERT_TRUE(doc->SetStateFromString(Fixture(name)));
    EXPECT_DOUBLE_EQ(C3DSlicePlane::GetCoincidenceThresholdModifier(), value) << name;
  }
}

TEST_F(GeneratedStates, AirwayMarkingAppliedOnlyWhenSupportedAndComplete) {
  ASSERT_TRUE(doc->SetStateFromString(Fixture("marking_one")));
  ASSERT_NE(doc->GetAirwayMarkingRecord(), nullptr);
  // Index 5 is the last of the six corner points, so the whole list was filled.
  EXPECT_EQ(doc->GetAirwayMarkingRecord()->vecv3ddmmAirwayBoundingPoints[5], C3DVectorD(5, 10, 15));
  EXPECT_EQ(doc->GetAttitude(7).v3dpoi, C3DVectorD(4, 8, 12));
  for (const char* name : {"marking_two", "marking_method", "marking_missing"}) {
    // Put back to 0 before each read, so the 3 below has to come from this entry and not from the
    // one before.
    doc->m_iHistogramAxis = 0;
    ASSERT_TRUE(doc->SetStateFromString(Fixture(name))) << name;
    // The first entry left a record in the document. A marking that is not accepted also removes
    // that one, so no old marking stays with a new state.
    EXPECT_EQ(doc->GetAirwayMarkingRecord(), nullptr) << name;
    EXPECT_EQ(doc->m_iHistogramAxis, 3) << name << ": the rest is applied";
  }
}

// A box with three of its six corner points: the three are stored where their ids say, the others
// stay as a new record has them, and nothing overwrites the first point.
TEST_F(GeneratedStates, AShortAirwayBoxKeepsThePointsItHas) {
  ASSERT_TRUE(doc->SetStateFromString(Fixture("marking_short")));
  ASSERT_NE(doc->GetAirwayMarkingRecord(), nullptr);
  // Point i is (10 + i, 10 + 2i, 10 + 3i), so a point stored in the wrong place would show. The
  // last three are default-made vectors, and the list keeps its length of six.
  const std::vector<C3DVectorD> expected = {C3DVectorD(10, 10, 10), C3DVectorD(11, 12, 13), C3DVectorD(12, 14, 16),
                                            C3DVectorD(), C3DVectorD(), C3DVectorD()};
  EXPECT_EQ(doc->GetAirwayMarkingRecord()->vecv3ddmmAirwayBoundingPoints, expected);
}

TEST_F(GeneratedStates, AirwayMarkingIsWrittenAsItWasRead) {
  // Without a record the series is left out altogether, even from the full form.
  EXPECT_EQ(doc->GetCurrentStateXML(TRUE, TRUE, L"none").find(L"MARKING_SERIES"), std::wstring::npos);
  ASSERT_TRUE(doc->SetStateFromString(Fixture("marking_one")));
  // Both switches are off here: the marking belongs to the short form as well, unlike the sculpts.
  const std::wstring text = doc->GetCurrentStateXML(FALSE, FALSE, L"InternalState");
  // The parts are looked for one by one, so their order in the text is not checked. The id 5 is
  // that of the sixth corner point.
  for (const wchar_t* part : {L"<iMarkingSeriesVersion value=\"1\"", L"<iMarkingCount value=\"1\"",
                              L"<AIRVOLUME version=\"1\">", L"uid=\"AIRVOL_XYZ_ORG\"", L"uid=\"AIRVOL_RAVO\"",
                              L"<Algorithm method=\"1\"", L"id=\"5\""})
    EXPECT_NE(text.find(part), std::wstring::npos) << orvtest::Narrow(part);
  auto copy = NewDocument();
  ASSERT_TRUE(copy->SetStateFromString(text));
  ASSERT_NE(copy->GetAirwayMarkingRecord(), nullptr);
  EXPECT_EQ(copy->GetAirwayMarkingRecord()->vecv3ddmmAirwayBoundingPoints,
            doc->GetAirwayMarkingRecord()->vecv3ddmmAirwayBoundingPoints);
  for (int i : {6, 7, 8})  // the compact form is what the entry carries
    EXPECT_EQ(copy->GetAttitude(i).GetXML(true), doc->GetAttitude(i).GetXML(true)) << i;
}

// Writing and reading are not mirror images: layout 3 is written as XYZ, while AIRWAY in an entry
// asks for layout 3.
TEST_F(StateReader, LastViewFollowsTheTabView) {
  struct Case {
    int layout;  // -1: no tab view
    const wchar_t* written;
  };
  for (const Case& c : {Case{-1, L"XYZ"}, Case{0, L"XYZ"}, Case{1, L"SLNR"}, Case{2, L"TMJ"}, Case{3, L"XYZ"}}) {
    CMainTabView tabs;
    tabs.layout = c.layout;
    if (c.layout >= 0) doc->AddView(&tabs);
    const std::wstring text = doc->GetCurrentStateXML(FALSE, FALSE, L"InternalState");
    EXPECT_NE(text.find(std::wstring(L"<strLastView>") + c.written + L"</strLastView>"), std::wstring::npos) << c.layout;
    // The tab view is a local of this loop pass, so it must leave the document before the pass
    // ends.
    if (c.layout >= 0) doc->RemoveView(&tabs);
  }
  const std::wstring base = doc->GetCurrentStateXML(FALSE, FALSE, L"InternalState");
  // The position of the three letters XYZ inside the written element; the cases below put other
  // names there.
  const std::size_t at = base.find(L"XYZ</strLastView>");
  ASSERT_NE(at, std::wstring::npos);
  struct Read {
    const wchar_t* view;
    std::vector<int> shown;
  };
  // The names are matched with their case: "slnr" asks for no layout, yet the read as a whole
  // succeeds.
  for (const Read& r : {Read{L"SLNR", {1}}, Read{L"TMJ", {2}}, Read{L"AIRWAY", {3}}, Read{L"XYZ", {0}}, Read{L"slnr", {}}}) {
    CMainTabView tabs;
    doc->AddView(&tabs);
    std::wstring text = base;
    // Each case starts from a new copy of the base text, so the position stays right even after a
    // longer name such as AIRWAY was put in.
    text.replace(at, 3, r.view);
    ASSERT_TRUE(doc->SetStateFromString(text));
    EXPECT_EQ(tabs.shown, r.shown) << orvtest::Narrow(r.view);
    doc->RemoveView(&tabs);
  }
}

TEST_F(StateReader, AxialViewsTakeTheDisplayModesOfTheirCurves) {
  Populate(*doc);
  const std::wstring text = doc->GetCurrentStateXML(TRUE, TRUE, L"first");
  auto copy = NewDocument();
  // One view goes to the main curve and two go to the same joint curve, where the order of
  // registration decides which is told.
  AxialView mainView, jointView, otherView;
  copy->GetCurveData(kMainCurve)->RegisterView(&mainView);
  copy->GetCurveData(kTmjCurve1)->RegisterView(&jointView);
  copy->GetCurveData(kTmjCurve1)->RegisterView(&otherView);
  ASSERT_TRUE(copy->SetStateFromString(text));
  // The main curve was calculated before the state was written, and its view gets mode 3.
  EXPECT_EQ(mainView.modes, std::vector<int>{3});
  EXPECT_EQ(jointView.modes, std::vector<int>{1}) << "no joint curves: display mode 1";
  EXPECT_TRUE(otherView.modes.empty()) << "only the first registered axial view";
  // A calculated joint curve puts its view into mode 4.
  CCurveData& joint = *doc->GetCurveData(kTmjCurve1);
  // The same three points as in the main curve, this time in the first document's joint curve, so
  // the next written state carries it.
  for (const C3DVectorD& p : {C3DVectorD(10, 10, 10), C3DVectorD(20, 30, 10), C3DVectorD(30, 10, 10)}) joint.AddPoint(p);
  const CSellanDoc::CCurveStateRecords tmj = doc->GetCurveStateRecords(kTmjCurve1);
  joint.CalculateVectors(tmj.crossSection, tmj.panorama);
  ASSERT_TRUE(joint.m_bCalculated);
  // Drops the mode 1 of the first read, so the list below holds what the second read asked for.
  jointView.modes.clear();
  ASSERT_TRUE(copy->SetStateFromString(doc->GetCurrentStateXML(TRUE, TRUE, L"second")));
  EXPECT_EQ(jointView.modes, std::vector<int>{4});
}

// A carve list that writes a fixed series and records what it reads.
struct CarveList : ICarveList {
  void AddSculpt(const CRavoCarverData&, BOOL) override {}
  void UndoLastSculpt(bool) override { ++undos; }
  void ResetSculpting(bool) override { ++resets; }
  std::size_t GetCount() const override { return count; }
  // An empty text stands for a list without sculpts, and the writer then leaves the series out of
  // the state.
  std::wstring WriteXML() const override { return text; }
  void ReadXML(const std::wstring& strText) override { read.push_back(strText); }
  std::wstring text;
  std::vector<std::wstring> read;
  std::size_t count = 0;
  int undos = 0, resets = 0;
};

TEST_F(StateReader, SculptsTravelWithTheFullState) {
  Populate(*doc);
  CarveList carves;
  doc->m_pCarveList = &carves;
  // The list is connected but writes nothing, so the state has no series element, not even an
  // empty one.
  EXPECT_EQ(doc->GetCurrentStateXML(TRUE, TRUE, L"none").find(L"RAVO_CARVER_SERIES"), std::wstring::npos);
  carves.text = L"<RAVO_CARVER_SERIES><RavoCarverData><DiameterMM>2</DiameterMM></RavoCarverData></RAVO_CARVER_SERIES>";
  const std::wstring full = doc->GetCurrentStateXML(TRUE, TRUE, L"full");
  EXPECT_NE(full.find(L"<DiameterMM>2</DiameterMM>"), std::wstring::npos);
  // The second switch decides: with it off the sculpts stay out, although the list has text to
  // write.
  EXPECT_EQ(doc->GetCurrentStateXML(TRUE, FALSE, L"short").find(L"RAVO_CARVER_SERIES"), std::wstring::npos);
  auto copy = NewDocument();
  CarveList copied;
  copy->m_pCarveList = &copied;
  ASSERT_TRUE(copy->SetStateFromString(full));
  // The series is handed over in one call, not sculpt by sculpt.
  ASSERT_EQ(copied.read.size(), 1u);
  EXPECT_NE(copied.read[0].find(L"<DiameterMM>2</DiameterMM>"), std::wstring::npos);
  // The undo command needs a volume and a step.
  CCmdUI ui(CSellanDoc::kCmdUndoCarve);
  // Set by hand so that the number of steps is what keeps the command disabled in the first check.
  copy->m_bVolumeLoaded = TRUE;
  copy->OnCmdMsg(CSellanDoc::kCmdUndoCarve, CN_UPDATE_COMMAND_UI, &ui);
  // The default is the opposite of the wanted answer, here and below, so a handler that sets no
  // state at all fails both checks.
  EXPECT_FALSE(ui.m_enabled.value_or(true));
  copied.count = 1;
  copy->OnCmdMsg(CSellanDoc::kCmdUndoCarve, CN_UPDATE_COMMAND_UI, &ui);
  EXPECT_TRUE(ui.m_enabled.value_or(false));
  copy->OnCmdMsg(CSellanDoc::kCmdUndoCarve, CN_COMMAND, nullptr);
  EXPECT_EQ(copied.undos, 1);
  // Closing clears the list through one reset and does not undo step by step; the undo count stays
  // at the 1 from the command.
  copy->DeleteContents();
  EXPECT_EQ(copied.resets, 1);
  // The lists are locals that die before the documents, so the pointers are taken back first.
  copy->m_pCarveList = nullptr;
  doc->m_pCarveList = nullptr;
}

// The older renderer's importer: made per read with the document's inputs, its text applied.
// It notes the cursor shown while it converts.
struct LegacyImport : ILegacyRavoStateImport {
  // The log is held by reference because the importer itself is gone after the read, while the
  // test looks at the log later.
  LegacyImport(std::vector<std::wstring>& calls, std::wstring text) : calls(calls), text(std::move(text)) {}
  std::wstring ConvertFile(const std::wstring& folder, const std::wstring& id) override {
    // The cursor is noted at the moment of conversion, since it has been put back by the time the
    // test can look.
    calls.push_back(folder + L"|" + id + (GetCursorId(GetCursor()) == IDC_WAIT ? L"|wait" : L""));
    return text;
  }
  std::vector<std::wstring>& calls;
  std::wstring text;
};

TEST_F(StateReader, LegacyStatesGoThroughTheImporter) {
  // Without a factory the read is turned down before any file is needed.
  EXPECT_FALSE(doc->ReadLegacyXMLFile(L"/data", L"3")) << "no importer";
  Populate(*doc);
  const std::wstring converted = doc->GetCurrentStateXML(TRUE, TRUE, L"Ravo_2021/03/04(Thu)09:05:07");
  auto copy = NewDocument();
  // Half of these lengths gives the centre (100, 50, 25) expected below. It differs from the (100,
  // 100, 50) of the document's attitude, so the test can tell which of the two the importer was
  // given.
  ViewerGlobals().volume.m_dXLen = 200, ViewerGlobals().volume.m_dYLen = 100, ViewerGlobals().volume.m_dZLen = 50;
  std::vector<std::wstring> calls;
  std::vector<LegacyRavoImportInputs> made;
  std::wstring answer = converted;
  // The answer is captured by reference, so emptying it later changes what the next importer
  // returns.
  copy->SetLegacyImportFactory([&](const LegacyRavoImportInputs& inputs) {
    made.push_back(inputs);
    return std::make_unique<LegacyImport>(calls, answer);
  });
  HCURSOR hArrow = LoadCursor(nullptr, IDC_ARROW);
  // A cursor of its own is set beforehand, so that putting it back can be told from setting none.
  SetCursor(hArrow);
  ASSERT_TRUE(copy->ReadLegacyXMLFile(L"/data", L"3"));
  EXPECT_EQ(calls, std::vector<std::wstring>{L"/data|3|wait"});
  EXPECT_EQ(GetCursor(), hArrow) << "the cursor before the read comes back";
  // The arrow is taken out of use before it is destroyed, so that no destroyed cursor stays
  // current.
  SetCursor(nullptr);
  DestroyCursor(hArrow);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].v3dVolumeCenter, C3DVectorD(100, 50, 25));
  EXPECT_EQ(made[0].dVoxelSizeZ, 0.5);
  // The initial angle 10 and the anti-aliasing angle 20 from SetUp, added.
  EXPECT_DOUBLE_EQ(made[0].dLegacyAngleDegrees, 30.0);
  EXPECT_NE(made[0].strRavoImageData.find(L"<RAVO"), std::wstring::npos);
  EXPECT_EQ(copy->m_iHistogramAxis, 2);
  // The load time is taken from the date in the converted entry's name, not from the clock.
  EXPECT_EQ(copy->m_dtLoaded, QDateTime(QDate(2021, 3, 4), QTime(9, 5, 7), Qt::UTC));
  // An empty conversion makes the read fail, and the load time of the earlier read must not
  // survive it.
  answer.clear();
  EXPECT_FALSE(copy->ReadLegacyXMLFile(L"/data", L"4"));
  EXPECT_EQ(copy->m_dtLoaded, QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC)) << "the zero date";
}

// The attitudes come before the curve in the reading, and what was applied is not taken back when
// the curve is not found.
TEST_F(GeneratedStates, EntryWithoutCurveStopsAfterTheAttitudes) {
  const std::wstring text = Fixture("no_spline");
  EXPECT_FALSE(doc->SetStateFromString(text));
  EXPECT_EQ(doc->GetAttitude(1).v3dpoi, C3DVectorD(10, 10, 10));
  EXPECT_EQ(doc->GetAttitude(1).v3dright, C3DVectorD(0, -1, 0));
  // This setting is read after the curve, so it still has the value of a new document.
  EXPECT_EQ(doc->m_iHistogramAxis, 0);
  // The text is kept although the read failed; a text refused at the start leaves this empty.
  EXPECT_EQ(doc->m_strCurrentStatusXML, text);
}

TEST_F(StateReader, SavingChangesAppendsAnEntryThatReadsBack) {
  const auto folder = orvtest::MakeTempDir("save-modified");
  // The folder and the id together give the file SLNR_7.xml that is read back below.
  doc->m_szVolumeFolder = W(folder);
  doc->m_szVolumeID = L"7";
  Populate(*doc);
  struct NameDialog : IDataSetDialogs {
    bool AskDataSetName(const std::wstring&, std::wstring& name) override {
      // The comma operator assigns the name and then returns true, as if the user had confirmed
      // it.
      return name = L"SLNR_2021/03/04(Thu)09:05:07", true;
    }
    bool OpenDataSet(OpenDataSetRequest&) override { return false; }
  } dialogs;
  doc->SetDataSetDialogs(&dialogs);
  plat::ui::MessageBoxRecorder boxes;
  // Both rounds offer the same name, so the two entries counted below show that saving appends and
  // does not replace.
  for (int i = 0; i < 2; ++i) {
    doc->SetModifiedFlag(TRUE);
    // The answer is queued beforehand because the question comes up inside SaveModified.
    boxes.Answer(IDYES);
    ASSERT_TRUE(doc->SaveModified());
    EXPECT_FALSE(doc->IsModified());
  }
  const auto entries = ListStatusEntries(W(folder), L"7");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].first.substr(0, 5), L"SLNR_");
  EXPECT_TRUE(GetStatusNameDate(entries[0].first).GetStatus() == COleDateTime::valid) << orvtest::Narrow(entries[0].first);
  auto copy = NewDocument();
  // The later entry is read, so the one appended to an existing file is shown to be whole too.
  ASSERT_TRUE(copy->ReadXMLFile(W(folder / "SLNR_7.xml"), entries[1].second));
  EXPECT_EQ(copy->m_iHistogramAxis, 2);
  EXPECT_TRUE(copy->m_dtLoaded.isValid());
  EXPECT_TRUE(boxes.Failures().empty());
}

// A process that is killed cannot clean up after itself, so the file on disk has to be complete at
// each moment of writing.
TEST_F(StateReader, WriterKilledMidwayLeavesAWholeFile) {
  const auto folder = orvtest::MakeTempDir("killed");
  const auto file = folder / "SLNR_4.xml";
  // The file starts with one complete entry, which gives the first round something to keep.
  ASSERT_TRUE(doc->WriteXMLFile(W(file), L"first_2021/03/04(Thu)09:05:07"));
  // Writers killed at different moments: the file is always the old one or the old one plus entries.
  for (int round = 0; round < 12; ++round) {
    // Read anew in each round, because the writer of the round before may have added entries.
    const std::string before = orvtest::ReadFile(file);
    // Everything before the last closing tag has to survive; new entries may follow after that.
    const std::size_t kept = before.rfind("</DV_STATUS>");
    ASSERT_NE(kept, std::string::npos);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child never leaves this loop, so it cannot run on into the parent's checks or the
      // clean-up of the test.
      for (;;) doc->WriteXMLFile(W(file), L"loop_2021/03/04(Thu)09:05:08");
    }
    // The delays run from 0 to 16.5 ms in steps of 1.5 ms, which spreads the kills over different
    // points of the writing.
    usleep(static_cast<useconds_t>(round * 1500));
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone; otherwise it might still be writing while the file is
    // read.
    waitpid(child, &status, 0);
    const std::string after = orvtest::ReadFile(file);
    EXPECT_EQ(after.substr(0, kept), before.substr(0, kept)) << round;
    CXmlDocument parsed;
    // Keeping the old text is not enough: a half-written new entry would pass the check above but
    // would not parse.
    EXPECT_TRUE(parsed.LoadFile(W(file))) << round;
    EXPECT_GE(ListStatusEntries(W(folder), L"4").size(), 1u) << round;
  }
}

}  // namespace doc_state_read
