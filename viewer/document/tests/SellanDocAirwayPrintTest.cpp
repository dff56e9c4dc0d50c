// Airway marking requests through a recording engine and tab view, and the print conditions and
// hand-over with a fake print job.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/SmartLog.h"
#include "foundation/StringUtil.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/core/MessageBox.h"
#include "viewer/core/CurveIds.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/AnnotationAirway.h"

namespace airwaytest {

namespace fs = std::filesystem;
constexpr const wchar_t* kDebug = L"SOFTWARE\\Halvex\\Orvella\\Debug";

// Records the airway calls; the request is accepted or refused as told.
class CAirwayEngine : public IDocumentEngine {
 public:
  BOOL Initialize(CEngineDocument*) override { return TRUE; }
  BOOL FinalizeEngine() override { return TRUE; }
  BOOL ReleaseVolume() override { return TRUE; }
  BOOL LoadVolume(const std::wstring&, const std::wstring&, double, double, const std::wstring&) override { return TRUE; }
  void RequestCumulativeFrequencyTable() override {}
  void Shutdown() override {}
  BOOL MakeAirwayMarking(const C3DVectorD&, const C3DVectorD&, const C3DVectorD&, const C3DVectorD&,
                         const std::vector<C3DVectorD>& points, int iLevels, double dMin, double dStep,
                         BOOL bIsFromState) override {
    requests.push_back({points.size(), iLevels, dMin, dStep, bIsFromState});
    return bAccept;
  }
  void RemoveAirwayMarking() override { ++removals; }
  struct Request {
    std::size_t points;
    int levels;
    double dMin, dStep;
    BOOL bIsFromState;
  };
  std::vector<Request> requests;
  int removals = 0;
  BOOL bAccept = TRUE;
};

// The layout tab view as the document reaches it: by its class name.
class CMainTabView : public CCmdTarget, public plat::ui::IDocumentView, public IMainTabLayouts {
  DECLARE_DYNAMIC(CMainTabView)

 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WMU_PROGRESS) progress.emplace_back(wParam, lParam);
    return 0;
  }
  void OnDocumentUpdate(plat::ui::IDocumentView*, LPARAM lHint, CObject*) override { hints.push_back(lHint); }
  void OnDocumentAttached(CDocument*) override {}
  int GetCurrentLayout() const override { return layout; }
  void ShowLayout(int nLayout) override { calls.push_back("Show " + std::to_string(nLayout)); }
  void LeaveAirwayLayout() override { calls.push_back("Leave"); }
  void ShowAirwayResultLayout() override { calls.push_back("Result"); }
  std::vector<std::pair<WPARAM, LPARAM>> progress;
  std::vector<LPARAM> hints;
  std::vector<std::string> calls;
  int layout = 0;
};
IMPLEMENT_DYNAMIC(CMainTabView, CObject)

// An initial VOI set of two entries with non-default fields, as the document keeps its text.
std::wstring InitialVoiText() {
  CMultiVOI set;
  set.Add(CVOI2(100, 50, 0.5f, CVOI2::Trapezoid, 0.4f, 0x0000FF, 0x00FF00, L"Bone", 10, 7000));
  set.Add(CVOI2(3000, 80, 0.0f, CVOI2::RightUp, 0.7f, 0xFF0000, 0xFF0000, L"Soft", 0, 7999));
  return SJis2Unicode(set.ToXmlText());
}

std::size_t UntouchedColours(const CSellanDoc& doc) {
  return static_cast<std::size_t>(std::count(doc.m_vecVOIColors.begin(), doc.m_vecVOIColors.end(), 0xFFFFFFFFu));
}

std::string AirwayLogText() {
  return orvtest::ReadFile(orvtest::Narrow(CSmartLog_::GetFilePath(CSmartLog_::GetLogChannelId("Orvella"))));
}

std::vector<C3DVectorD> Box() { return {{-16, 0, 0}, {16, 0, 0}, {0, -12, 0}, {0, 12, 0}, {0, 0, 4}, {0, 0, 28}}; }

class Airway : public ::testing::Test {
 protected:
  void SetUp() override {
    orvtest::QtApplication<QCoreApplication>();
    ResetViewerGlobals();
    if (CSmartLog_::GetLogChannelId("Orvella") < 0)
      CSmartLog_::GetiLogFileAccessKey(orvtest::W(orvtest::MakeTempDir("airwaylog") / "Orvella.log"), "Orvella", L"",
                                       false, true, false);
    m_doc = std::make_unique<CSellanDoc>();
    auto pEngine = std::make_unique<CAirwayEngine>();
    m_engine = pEngine.get();
    m_doc->SetEngine(std::move(pEngine));
    m_doc->AddView(&m_tab);
  }
  void TearDown() override {
    m_doc->RemoveView(&m_tab);
    ResetViewerGlobals();
  }
  // A loaded volume of the size (mm, 0.25 mm voxels) with the Hounsfield reliability.
  void Load(double dDiameter, double dHeight, int iReliability) {
    CVolumeInfo info;
    info.m_dXLen = info.m_dYLen = dDiameter / 0.25;
    info.m_dZLen = dHeight / 0.25;
    info.m_dVoxelSizeX = info.m_dVoxelSizeY = info.m_dVoxelSizeZ = 0.25;
    m_doc->OnVolumeLoaded(info, L"", L"", 1.0, -1000.0, iReliability, 0, 0, false, false);
  }
  void AddBox() {
    m_doc->m_markingAnnotations.AddObject(
        new CAnnotationAirway(C3DVectorD(0, 0, 1), C3DVectorD(), L"", L"", nullptr), TRUE, FALSE);
  }

  orvtest::ScopedRegistry m_registry;
  plat::ui::MessageBoxRecorder m_boxes;
  std::unique_ptr<CSellanDoc> m_doc;
  CAirwayEngine* m_engine = nullptr;
  CMainTabView m_tab;
};

TEST_F(Airway, AVolumeQualifiesByItsSizeAndCalibration) {
  EXPECT_FALSE(m_doc->IsVolumeAirwayReady());  // nothing loaded
  Load(100, 72, 1);
  EXPECT_TRUE(m_doc->IsVolumeAirwayReady());
  std::size_t logStart = AirwayLogText().size();
  Load(100, 70, 1);
  EXPECT_FALSE(m_doc->IsVolumeAirwayReady());
  std::string log = AirwayLogText().substr(logStart);
  EXPECT_NE(log.find("fmmDiameter = 100.000000"), std::string::npos) << log;
  EXPECT_NE(log.find("fmmHeight   = 70.000000"), std::string::npos);
  EXPECT_NE(log.find("Insufficient FOV size"), std::string::npos);
  logStart = AirwayLogText().size();
  Load(100, 80, 0);
  EXPECT_FALSE(m_doc->IsVolumeAirwayReady());
  log = AirwayLogText().substr(logStart);
  const std::size_t at = log.find("z3uc |");
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find("Not HU value ready volume"), log.find_first_not_of(' ', at + 6));
  EXPECT_EQ(log.find("Insufficient FOV size"), std::string::npos);
  // The minimum sizes are strings of the debug key.
  orvtest::SetRegistryString(HKEY_CURRENT_USER, kDebug, L"fmmAirwayAvailableVolumeHeightMin", L"85.5");
  Load(100, 85, 1);
  EXPECT_FALSE(m_doc->IsVolumeAirwayReady());
}

TEST_F(Airway, ARequestSendsTheBoxAndASecondWaits) {
  Load(100, 80, 1);
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings", L"imm2AirwayColorScaleMax", 201);
  EXPECT_FALSE(m_doc->MakeAirwayMarkingRavo(std::vector<C3DVectorD>(5)));
  EXPECT_TRUE(m_engine->requests.empty());
  m_tab.progress.clear();
  ASSERT_TRUE(m_doc->MakeAirwayMarkingRavo(Box()));
  ASSERT_EQ(m_engine->requests.size(), 1u);
  EXPECT_EQ(m_engine->requests[0].levels, 200);
  EXPECT_DOUBLE_EQ(m_engine->requests[0].dMin, 2);
  EXPECT_DOUBLE_EQ(m_engine->requests[0].dStep, 1);
  EXPECT_FALSE(m_engine->requests[0].bIsFromState);
  EXPECT_EQ(CSellanDoc::GetAirwayColorScaleRange(), (std::pair<int, int>{2, 201}));
  EXPECT_TRUE(m_doc->IsAirwayMarkingPending());
  EXPECT_TRUE(m_doc->IsBusyEventSet());
  EXPECT_EQ(m_tab.progress, (std::vector<std::pair<WPARAM, LPARAM>>{{0x20001, 100}}));

  EXPECT_FALSE(m_doc->MakeAirwayMarkingRavo(Box()));
  EXPECT_EQ(m_engine->requests.size(), 1u);  // nothing sent
}

TEST_F(Airway, ARefusalEndsTheRequestWithoutAMessage) {
  Load(100, 80, 1);
  m_engine->bAccept = FALSE;
  AddBox();
  m_tab.progress.clear();
  EXPECT_FALSE(m_doc->MakeAirwayMarkingRavo(Box()));
  EXPECT_EQ(m_doc->GetAirwayMarkingRecord(), nullptr);
  EXPECT_TRUE(m_doc->m_markingAnnotations.GetObjects().empty());
  EXPECT_FALSE(m_doc->IsAirwayMarkingPending());
  EXPECT_FALSE(m_doc->IsBusyEventSet());
  EXPECT_FALSE(m_doc->m_bBusy);
  EXPECT_EQ(m_tab.progress, (std::vector<std::pair<WPARAM, LPARAM>>{{0x20001, 100}, {0x20004, 0}}));
  EXPECT_TRUE(m_boxes.Boxes().empty());
  m_engine->bAccept = TRUE;
  EXPECT_TRUE(m_doc->MakeAirwayMarkingRavo(Box()));  // a new request may follow
}

TEST_F(Airway, AFailureClearsTheAnalysisAndShowsTheMessage) {
  Load(100, 80, 1);
  ASSERT_TRUE(m_doc->MakeAirwayMarkingRavo(Box()));
  AddBox();
  m_doc->m_bVolumeLoaded = FALSE;  // the engine's progress clears it
  m_boxes.Expect(L"Failed to draw the airway in the selected area. Please select a new bounding box.",
                 MB_ICONWARNING, MB_OK, IDOK);
  // The airway layout shows: the message asks for a new box, and the airway tool is there for it.
  m_tab.layout = 3;
  m_doc->SetToolMode(1, 0);
  m_doc->OnAirwayMarkingFailed();
  EXPECT_EQ(m_doc->GetToolMode(), 22);
  EXPECT_TRUE(m_boxes.Failures().empty()) << ::testing::PrintToString(m_boxes.Failures());
  EXPECT_EQ(m_boxes.Boxes().size(), 1u);
  EXPECT_TRUE(m_doc->m_bVolumeLoaded);
  EXPECT_EQ(m_doc->GetAirwayMarkingRecord(), nullptr);
  EXPECT_TRUE(m_doc->m_markingAnnotations.GetObjects().empty());
  EXPECT_FALSE(m_doc->IsAirwayMarkingPending());
  EXPECT_FALSE(m_doc->IsBusyEventSet());
}

// The volume's initial VOIs fill an empty set when it loads. An analysis makes them the set again,
// the first of them the airway VOI, selected (the selected VOI is painted over the others): the
// VOIs the user had are replaced, and a second analysis gives the same set with its own level.
TEST_F(Airway, TheAnalysisMakesTheInitialVOIsTheSetWithTheAirwayVOIFirstAndSelected) {
  m_doc->m_strInitialLut = InitialVoiText();
  CVolumeInfo info;
  info.m_dXLen = info.m_dYLen = 400, info.m_dZLen = 320;
  info.m_dVoxelSizeX = info.m_dVoxelSizeY = info.m_dVoxelSizeZ = 0.25;
  m_doc->OnVolumeLoaded(info, L"", L"", 1.0, -1000.0, 1, 0, 0, false, true);
  EXPECT_EQ(m_doc->m_strInitialVOI, m_doc->m_strInitialLut);
  ASSERT_EQ(m_doc->m_vois.GetCount(), 2u);
  EXPECT_EQ(m_doc->m_vois[1].strName, L"Soft");
  // The user's set as it stands when the box is drawn: a VOI edited, one added and selected.
  m_doc->m_vois[0].iWindowLevel = 1234;
  m_doc->m_vois.Add(CVOI2(5000, 300, 0.5f, CVOI2::Trapezoid, 0.9f, 0x00FFFF, 0x00FFFF, L"Mine", 0, 7999));
  m_doc->m_vois.SetSelectedIndex(2);
  const struct {
    short modes[2];
    int level;  // m1 + (m1 - m0) x 0.6
  } analyses[] = {{{1000, 2000}, 2600}, {{1000, 3000}, 4200}};
  for (const auto& analysis : analyses) {
    SCOPED_TRACE(analysis.level);
    m_tab.hints.clear();
    ASSERT_TRUE(m_doc->MakeAirwayMarkingRavo(Box()));
    m_doc->OnAirwayMarked(C3DVectorD(5, 6, 7), analysis.modes, 2);
    ASSERT_EQ(m_doc->m_vois.GetCount(), 2u);
    const CVOI2& airway = m_doc->m_vois[0];
    EXPECT_EQ(airway.strName, L"Airway VOI");
    EXPECT_EQ(airway.iWindowLevel, analysis.level);
    EXPECT_EQ(airway.iWindowWidth, 199);
    EXPECT_EQ(airway.iCtValueMin, 10);  // the initial entry's other fields stay
    EXPECT_EQ(m_doc->m_vois[1].strName, L"Soft");
    EXPECT_EQ(m_doc->m_vois[1].iWindowLevel, 3000);
    EXPECT_EQ(m_doc->m_vois.GetSelectedIndex(), 0);
    EXPECT_NE(std::find(m_tab.hints.begin(), m_tab.hints.end(), 0x2080088), m_tab.hints.end());
  }
}

TEST_F(Airway, AMarkedAirwayGetsItsVOIFromTheModes) {
  Load(100, 80, 1);
  m_doc->m_strInitialVOI = InitialVoiText();
  struct Case {
    bool bModes;
    const wchar_t* opacity;  // null: the default
    int level;
    float fOpacity;
  };
  // Without modes: the density of 1500 HU, (1500 + 1000) / 1.
  const Case cases[] = {{true, nullptr, 2600, 1.0f}, {false, L"1.5", 2500, 1.0f}, {true, L"-0.2", 2600, 0.0f},
                        {false, L"0.25", 2500, 0.25f}};
  const short modes[2] = {1000, 2000};
  for (const Case& c : cases) {
    if (c.opacity) orvtest::SetRegistryString(HKEY_CURRENT_USER, kDebug, L"fAirwayMarkedOpacity", c.opacity);
    ASSERT_TRUE(m_doc->MakeAirwayMarkingRavo(Box()));
    m_doc->SetModifiedFlag(FALSE);
    m_tab.calls.clear();
    m_doc->OnAirwayMarked(C3DVectorD(5, 6, 7), c.bModes ? modes : nullptr, 2);
    // The airway VOI is the initial set's first entry with the level, width, opacity and name set,
    // and the selected one.
    ASSERT_EQ(m_doc->m_vois.GetCount(), 2u);
    const CVOI2& airway = m_doc->m_vois[0];
    EXPECT_EQ(airway.iWindowLevel, c.level);
    EXPECT_EQ(airway.iWindowWidth, 199);
    EXPECT_FLOAT_EQ(airway.fOpacity, c.fOpacity);
    EXPECT_EQ(airway.strName, L"Airway VOI");
    EXPECT_FLOAT_EQ(airway.fWindowSharpness, 0.5f);
    EXPECT_EQ(airway.iOpacityCurveType, CVOI2::Trapezoid);
    EXPECT_EQ(airway.iCtValueMin, 10);
    EXPECT_EQ(m_doc->m_vois.GetSelectedIndex(), 0);
    EXPECT_FALSE(m_doc->IsModified());  // restored after the VOI
    EXPECT_FALSE(m_doc->IsAirwayMarkingPending());
    EXPECT_EQ(m_tab.calls, std::vector<std::string>{"Result"});
  }
  EXPECT_LT(UntouchedColours(*m_doc), CSellanDoc::kVOITableSize);  // the tables were rebuilt from the set
  // Only the up component of the airway attitude's point moves to the initial point.
  const CAttitude& airway = m_doc->GetAttitude(ATTITUDE_AIRWAY_XYZ);
  EXPECT_DOUBLE_EQ(airway.v3dpoi.x, m_doc->GetAttitude(ATTITUDE_MAIN).v3dpoi.x);
  EXPECT_DOUBLE_EQ(airway.v3dpoi.y, m_doc->GetAttitude(ATTITUDE_MAIN).v3dpoi.y);
  EXPECT_DOUBLE_EQ(airway.v3dpoi.z, 7);
}

// Initial VOI text that gives no VOI builds no airway VOI: the set is left empty, and the views and
// the engine's tables follow it (no VOI the document no longer has is shown or painted).
TEST_F(Airway, AnEmptyInitialVOISetBuildsNoAirwayVOI) {
  Load(100, 80, 1);
  for (const wchar_t* text : {L"", L"<not xml"}) {
    SCOPED_TRACE(orvtest::Narrow(text));
    m_doc->m_vois.Add(CVOI2());
    m_doc->RebuildMarkingLUT();
    ASSERT_LT(std::count(m_doc->m_vecVOIColors.begin(), m_doc->m_vecVOIColors.end(), 0u),
              static_cast<std::ptrdiff_t>(CSellanDoc::kVOITableSize));  // the VOI is painted
    m_doc->m_strInitialVOI = text;
    m_doc->SetModifiedFlag(FALSE);
    m_tab.hints.clear();
    m_doc->CreateAirwayVOI(nullptr, 0);
    EXPECT_EQ(m_doc->m_vois.GetCount(), 0u);
    EXPECT_EQ(std::count(m_doc->m_vecVOIColors.begin(), m_doc->m_vecVOIColors.end(), 0u),
              static_cast<std::ptrdiff_t>(CSellanDoc::kVOITableSize));
    EXPECT_TRUE(m_doc->IsModified());
    EXPECT_EQ(m_tab.hints, std::vector<LPARAM>{0x2080088});
  }
}

TEST_F(Airway, ARestoredMarkingKeepsTheVOISet) {
  Load(100, 80, 1);
  m_doc->MakeAirwayMarkingByState();  // no record: the layout is left
  EXPECT_EQ(m_tab.calls, std::vector<std::string>{"Leave"});
  ASSERT_TRUE(m_doc->MakeAirwayMarkingRavo(Box()));
  const short modes[2] = {1000, 2000};
  m_doc->m_strInitialVOI = InitialVoiText();
  m_doc->OnAirwayMarked(C3DVectorD(1, 1, 1), modes, 2);
  ASSERT_EQ(m_doc->m_vois.GetCount(), 2u);
  m_doc->m_vois[0].iWindowLevel = 1234;  // as the user left it
  m_tab.calls.clear();

  m_doc->MakeAirwayMarkingByState();
  ASSERT_EQ(m_engine->requests.size(), 2u);
  EXPECT_TRUE(m_engine->requests[1].bIsFromState);
  EXPECT_EQ(m_engine->requests[1].points, 6u);
  EXPECT_EQ(m_tab.calls, std::vector<std::string>{"Show 3"});
  ASSERT_NE(m_doc->GetAirwayMarkingRecord(), nullptr);
  EXPECT_EQ(m_doc->GetAirwayMarkingRecord()->byRestored, 1);
  const std::size_t logStart = AirwayLogText().size();
  m_doc->OnAirwayMarked(C3DVectorD(1, 1, 1), modes, 2);
  ASSERT_EQ(m_doc->m_vois.GetCount(), 2u);
  EXPECT_EQ(m_doc->m_vois[0].iWindowLevel, 1234);
  EXPECT_EQ(AirwayLogText().find("FdP7", logStart), std::string::npos);
}

// The XYZ tab takes the airway attitudes back once per analysis, whether the analysis was drawn or
// rebuilt from a reopened state: the rebuild's restored flag is not the tab's applied flag.
TEST_F(Airway, TheXYZTabTakesTheAttitudesOfARestoredAnalysisBack) {
  Load(100, 80, 1);
  EXPECT_FALSE(m_doc->IsAirwayAnalysisApplied());
  ASSERT_TRUE(m_doc->MakeAirwayMarkingRavo(Box()));
  m_doc->OnAirwayMarked(C3DVectorD(1, 1, 1), nullptr, 0);
  EXPECT_FALSE(m_doc->IsAirwayAnalysisApplied());
  m_doc->SetAirwayAnalysisApplied(true);  // the tab's first visit
  EXPECT_TRUE(m_doc->IsAirwayAnalysisApplied());

  // A reopened state: a new record (as the state reader makes it), whose marking is rebuilt.
  m_doc->ResetAirway();
  ASSERT_TRUE(m_doc->MakeAirwayMarkingRavo(Box()));
  m_doc->OnAirwayMarked(C3DVectorD(1, 1, 1), nullptr, 0);
  EXPECT_FALSE(m_doc->IsAirwayAnalysisApplied());
  m_doc->MakeAirwayMarkingByState();
  ASSERT_EQ(m_engine->requests.size(), 3u);
  EXPECT_TRUE(m_engine->requests[2].bIsFromState);
  m_doc->OnAirwayMarked(C3DVectorD(1, 1, 1), nullptr, 0);
  ASSERT_NE(m_doc->GetAirwayMarkingRecord(), nullptr);
  EXPECT_EQ(m_doc->GetAirwayMarkingRecord()->byRestored, 1);
  EXPECT_FALSE(m_doc->IsAirwayAnalysisApplied()) << "the XYZ tab would never take the attitudes back";
  m_doc->SetAirwayAnalysisApplied(true);
  EXPECT_TRUE(m_doc->IsAirwayAnalysisApplied());
  EXPECT_EQ(m_doc->GetAirwayMarkingRecord()->byRestored, 1);
}

TEST_F(Airway, ResetClearsTheMarkingCutPlanesAndBoxes) {
  Load(100, 80, 1);
  ASSERT_TRUE(m_doc->MakeAirwayMarkingRavo(Box()));
  AddBox();
  for (int i = 0; i < 3; ++i) m_doc->m_cutPlanes.AddTail(CCutPlane());
  EXPECT_EQ(m_doc->ResetAirway(), 1);
  EXPECT_EQ(m_engine->removals, 1);
  EXPECT_TRUE(m_doc->m_cutPlanes.empty());
  EXPECT_TRUE(m_doc->m_markingAnnotations.GetObjects().empty());
  EXPECT_EQ(m_doc->GetAirwayMarkingRecord(), nullptr);
}

// ---- printing ----

// A view of a curve or the XYZ view: answers CanPrint as told and notes its images.
class CPrintView : public CCmdTarget, public IPrintableView {
 public:
  CPrintView(std::vector<std::string>& added, std::string name, BOOL bCanPrint = TRUE)
      : m_added(added), m_name(std::move(name)), m_bCanPrint(bCanPrint) {}
  BOOL CanPrint() const override { return m_bCanPrint; }
  void AddPrintImages(IVarnelJob&) override { m_added.push_back(m_name); }

 private:
  std::vector<std::string>& m_added;
  std::string m_name;
  BOOL m_bCanPrint;
};

class CXYZView : public CCmdTarget, public plat::ui::IDocumentView, public IPrintableView {
  DECLARE_DYNAMIC(CXYZView)

 public:
  CXYZView(std::vector<std::string>& added, const CSellanDoc& doc) : m_added(added), m_doc(doc) {}
  void OnDocumentUpdate(plat::ui::IDocumentView*, LPARAM, CObject*) override {}
  void OnDocumentAttached(CDocument*) override {}
  void AddPrintImages(IVarnelJob&) override {
    m_added.push_back("XYZ");
    rulers.push_back(m_doc.GetShowRulers());
  }
  std::vector<BOOL> rulers;  // at each adding of images

 private:
  std::vector<std::string>& m_added;
  const CSellanDoc& m_doc;
};
IMPLEMENT_DYNAMIC(CXYZView, CObject)

// A job whose two steps succeed as told.
class CFakeJob : public IVarnelJob {
 public:
  CFakeJob(fs::path folder, BOOL bWrite, BOOL bSend) : m_folder(std::move(folder)), m_bWrite(bWrite), m_bSend(bSend) {
    fs::create_directories(m_folder / "Images");
  }
  std::wstring GetFolder() const override { return orvtest::W(m_folder); }
  BOOL WriteXmlFiles() override { return m_bWrite; }
  BOOL SendToVarnel(HWND) override { return m_bSend; }

 private:
  fs::path m_folder;
  BOOL m_bWrite, m_bSend;
};

class Printing : public Airway {
 protected:
  void SetUp() override {
    Airway::SetUp();
    CSellanDoc::SetVarnelAvailable(TRUE);
    Load(100, 80, 1);
    m_doc->m_patientInformation.strPatientID = L"P1";
  }
  void TearDown() override {
    CSellanDoc::SetVarnelAvailable(FALSE);
    for (const wchar_t* key : {SLNR_CURVE_ID, TMJ1_CURVE_ID, TMJ2_CURVE_ID})
      for (CCmdTarget* pView : std::vector<CCmdTarget*>(m_doc->GetCurveData(key)->GetViews().begin(), m_doc->GetCurveData(key)->GetViews().end()))
        m_doc->GetCurveData(key)->UnregisterView(pView);
    Airway::TearDown();
  }
  CCurveData& Curve(const wchar_t* key) { return *m_doc->GetCurveData(key); }
  std::vector<std::string> m_added;
};

TEST_F(Printing, CanPrintByLayoutAndCurves) {
  for (int layout : {0, 1, 2, 3, -1}) {
    m_tab.layout = layout;
    m_doc->m_patientInformation.strPatientID.clear();
    EXPECT_FALSE(m_doc->CanPrint()) << layout;  // the patient is required
    m_doc->m_patientInformation.strPatientID = L"P1";
    EXPECT_EQ(m_doc->CanPrint(), layout == 0 || layout == 3 || layout == -1 ? TRUE : FALSE) << layout;
  }
  CPrintView printable(m_added, "a"), refusing(m_added, "b", FALSE);
  m_tab.layout = 1;
  Curve(SLNR_CURVE_ID).RegisterView(&printable);
  Curve(SLNR_CURVE_ID).m_bCalculated = TRUE;
  EXPECT_TRUE(m_doc->CanPrint());
  Curve(SLNR_CURVE_ID).RegisterView(&refusing);
  EXPECT_FALSE(m_doc->CanPrint());

  m_tab.layout = 2;  // only TMJ1 complete: its views decide
  Curve(TMJ1_CURVE_ID).m_bCalculated = TRUE;
  Curve(TMJ1_CURVE_ID).RegisterView(&printable);
  Curve(TMJ2_CURVE_ID).RegisterView(&refusing);
  EXPECT_TRUE(m_doc->CanPrint());
  Curve(TMJ1_CURVE_ID).RegisterView(&refusing);
  EXPECT_FALSE(m_doc->CanPrint());
  Curve(TMJ1_CURVE_ID).m_bCalculated = FALSE;  // neither complete
  EXPECT_FALSE(m_doc->CanPrint());

  m_tab.layout = 0;
  CSellanDoc::SetVarnelAvailable(FALSE);
  EXPECT_FALSE(m_doc->CanPrint());
  // Asked each time: the registry names the print application's program by an absolute path of
  // an executable file.
  const std::filesystem::path dir = orvtest::MakeTempDir("varnelprogram");
  std::ofstream(dir / "plain") << "x";
  for (const auto& [program, bPrint] : {std::pair{std::string("true"), false}, std::pair{(dir / "plain").string(), false},
                                        std::pair{dir.string(), false}, std::pair{std::string("/bin/true"), true}}) {
    orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvex\\ZRK", L"Varnel", plat::FromUtf8(program));
    EXPECT_EQ(m_doc->CanPrint(), bPrint ? TRUE : FALSE) << program;
  }
  orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvex\\ZRK", L"Varnel", L"");
  CSellanDoc::SetVarnelAvailable(TRUE);
  m_doc->m_bVolumeLoaded = FALSE;
  EXPECT_FALSE(m_doc->CanPrint());
}

TEST_F(Printing, TheDocumentAnswersThePrintAndCTFolderCommands) {
  // The print command is enabled exactly when the images can be printed.
  m_tab.layout = 0;
  for (const BOOL bAvailable : {TRUE, FALSE}) {
    CSellanDoc::SetVarnelAvailable(bAvailable);
    CCmdUI ui(33089);
    EXPECT_TRUE(m_doc->OnCmdMsg(33089, CN_UPDATE_COMMAND_UI, &ui));
    ASSERT_TRUE(ui.m_enabled.has_value());
    EXPECT_EQ(*ui.m_enabled, bAvailable == TRUE);
  }
  CSellanDoc::SetVarnelAvailable(TRUE);

  // Asking for a handler runs nothing; an id the document does not know goes unanswered.
  for (const UINT nID : {33089u, 33127u}) {
    bool bHandled = false;
    EXPECT_TRUE(m_doc->OnCmdMsg(nID, CN_COMMAND, &bHandled));
    EXPECT_TRUE(bHandled);
  }
  bool bHandled = false;
  EXPECT_FALSE(m_doc->OnCmdMsg(33128, CN_COMMAND, &bHandled));
  EXPECT_FALSE(bHandled);
  EXPECT_TRUE(m_boxes.Boxes().empty());

  // The CT folder command shows the folder of a loaded volume, and nothing without one.
  m_doc->m_szVolumeFolder = L"/data/ct/0042";
  m_boxes.Expect(L"CT Folder: /data/ct/0042", 0, MB_OK, IDOK);
  EXPECT_TRUE(m_doc->OnCmdMsg(33127, CN_COMMAND, nullptr));
  m_doc->m_bVolumeLoaded = FALSE;
  EXPECT_TRUE(m_doc->OnCmdMsg(33127, CN_COMMAND, nullptr));
  EXPECT_TRUE(m_boxes.Failures().empty()) << ::testing::PrintToString(m_boxes.Failures());
  EXPECT_EQ(m_boxes.Boxes().size(), 1u);
}

TEST_F(Printing, TheHandOverRestoresTheRulersAndDeletesAFailedJob) {
  CXYZView xyz(m_added, *m_doc);
  m_doc->AddView(&xyz);
  CPrintView slnrView(m_added, "SLNR");
  Curve(SLNR_CURVE_ID).RegisterView(&slnrView);
  Curve(SLNR_CURVE_ID).m_bCalculated = TRUE;
  const fs::path base = orvtest::MakeTempDir("varnel");
  struct Case {
    BOOL bWrite, bSend;
    DWORD dwPrintAxial;
    std::vector<std::string> added;
  };
  const Case cases[] = {{TRUE, TRUE, 1, {"XYZ", "SLNR"}},
                        {FALSE, TRUE, 1, {"XYZ", "SLNR"}},
                        {TRUE, FALSE, 1, {"XYZ", "SLNR"}},
                        {TRUE, TRUE, 0, {"XYZ"}}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Images", L"bPrintAxialImage", c.dwPrintAxial);
    const fs::path folder = base / ("Varnel(" + std::to_string(n++) + ")");
    xyz.rulers.clear();
    std::wstring givenTemplate, givenBase;
    m_doc->m_strVarnelTemplate = L"T.xml";
    m_doc->SetVarnelJobFactory([&](const CPatientInformation& info, const std::wstring& strBase, const std::wstring& strTemplate) {
      EXPECT_EQ(info.strPatientID, L"P1");
      givenBase = strBase, givenTemplate = strTemplate;
      return std::make_unique<CFakeJob>(folder, c.bWrite, c.bSend);
    });
    m_added.clear();
    m_doc->SetShowRulers(TRUE);
    const bool bFails = !c.bWrite || !c.bSend;
    if (bFails) m_boxes.Expect(L"Failed to print data to the Varnel.", MB_ICONERROR, MB_OK, IDOK);
    m_doc->OnVarnel(nullptr);
    EXPECT_EQ(m_added, c.added);
    EXPECT_EQ(xyz.rulers, std::vector<BOOL>{FALSE});  // none on the printed images
    EXPECT_TRUE(m_doc->GetShowRulers());
    EXPECT_EQ(fs::exists(folder), !bFails);
    EXPECT_EQ(givenTemplate, L"T.xml");
    EXPECT_FALSE(givenBase.empty());
  }
  EXPECT_TRUE(m_boxes.Failures().empty()) << ::testing::PrintToString(m_boxes.Failures());
  EXPECT_EQ(m_boxes.Boxes().size(), 2u);
  m_doc->RemoveView(&xyz);
}

// The installed template dialog: records the starting path and answers as told.
class CFakeTemplateDialog : public IPrintTemplateDialog {
 public:
  bool ChooseTemplate(std::wstring& strTemplatePath) override {
    offered.push_back(strTemplatePath);
    if (!answer) return false;
    strTemplatePath = *answer;
    return true;
  }
  std::optional<std::wstring> answer;  // none: Cancel
  std::vector<std::wstring> offered;
};

TEST_F(Printing, ThePrintCommandHandsTheChosenTemplateToTheJob) {
  m_tab.layout = 0;
  CFakeTemplateDialog dialog;
  std::vector<std::wstring> jobTemplates;
  const fs::path base = orvtest::MakeTempDir("varnel-print");
  m_doc->SetVarnelJobFactory([&](const CPatientInformation&, const std::wstring&, const std::wstring& strTemplate) {
    jobTemplates.push_back(strTemplate);
    return std::make_unique<CFakeJob>(base / std::to_string(jobTemplates.size()), TRUE, TRUE);
  });
  m_doc->m_strVarnelTemplate = L"/varnel/Crowns/Old.tpl";
  // Without an installed dialog the command ends as after Cancel.
  m_doc->OnPrint();
  EXPECT_TRUE(jobTemplates.empty());
  m_doc->SetPrintTemplateDialog(&dialog);
  m_doc->OnPrint();  // Cancel
  EXPECT_TRUE(jobTemplates.empty());
  EXPECT_EQ(m_doc->m_strVarnelTemplate, L"/varnel/Crowns/Old.tpl");
  dialog.answer = L"/varnel/Crowns/New.tpl";
  m_doc->OnPrint();
  EXPECT_EQ(jobTemplates, std::vector<std::wstring>{L"/varnel/Crowns/New.tpl"});
  EXPECT_EQ(m_doc->m_strVarnelTemplate, L"/varnel/Crowns/New.tpl") << "the last template for the next command";
  EXPECT_EQ(dialog.offered, (std::vector<std::wstring>{L"/varnel/Crowns/Old.tpl", L"/varnel/Crowns/Old.tpl"}));
  m_doc->SetPrintTemplateDialog(nullptr);
  EXPECT_TRUE(m_boxes.Failures().empty()) << ::testing::PrintToString(m_boxes.Failures());
}

TEST_F(Printing, ThePrintApplicationTemplateIsChosenFromItsOwnPath) {
  CFakeTemplateDialog dialog;
  m_doc->m_strPrintTemplatePath = L"/varnel/Implants/Host.tpl";
  m_doc->m_strVarnelTemplate = L"/varnel/Crowns/Print.tpl";
  EXPECT_FALSE(m_doc->ChooseVarnelTemplate()) << "no dialog installed";
  m_doc->SetPrintTemplateDialog(&dialog);
  EXPECT_FALSE(m_doc->ChooseVarnelTemplate());
  EXPECT_EQ(m_doc->m_strPrintTemplatePath, L"/varnel/Implants/Host.tpl") << "Cancel keeps the path";
  dialog.answer = L"/varnel/Implants/Other.tpl";
  EXPECT_TRUE(m_doc->ChooseVarnelTemplate());
  EXPECT_EQ(m_doc->m_strPrintTemplatePath, L"/varnel/Implants/Other.tpl");
  EXPECT_EQ(m_doc->m_strVarnelTemplate, L"/varnel/Crowns/Print.tpl") << "the print command's template is another";
  EXPECT_EQ(dialog.offered, (std::vector<std::wstring>{L"/varnel/Implants/Host.tpl", L"/varnel/Implants/Host.tpl"}));
  m_doc->SetPrintTemplateDialog(nullptr);
}

}  // namespace airwaytest

namespace printcommandtest {

// The main window as the print command reaches it.
class CFrame : public CCmdTarget {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    messages.push_back({message, wParam, lParam});
    return 0;
  }
  struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Message&) const = default;
  };
  std::vector<Message> messages;
};

// The template dialog answers Cancel and records the template offered.
class CPrintDoc : public CSellanDoc {
 public:
  BOOL SelectPrintTemplate(std::wstring& strTemplate) override {
    offered.push_back(strTemplate);
    return FALSE;
  }
  std::vector<std::wstring> offered;
};

TEST(PrintCommand, ShowsThePanelOnlyFromToolModeEight) {
  orvtest::QtApplication<QCoreApplication>();
  const struct Case {
    int iToolMode;
    bool bPanel;
  } cases[] = {{8, true}, {1, false}, {7, false}, {9, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iToolMode);
    CFrame frame;
    CPrintDoc doc;
    doc.SetMainWindow(&frame);
    doc.m_strVarnelTemplate = L"Last.xml";
    doc.m_iToolMode = c.iToolMode;
    doc.OnPrint();
    std::vector<CFrame::Message> panel;
    for (const CFrame::Message& m : frame.messages)
      if (m.message == WMU_SHOW_PANEL) panel.push_back(m);
    const std::vector<CFrame::Message> expected =
        c.bPanel ? std::vector<CFrame::Message>{{WMU_SHOW_PANEL, 266, 0}} : std::vector<CFrame::Message>{};
    EXPECT_EQ(panel, expected);
    EXPECT_EQ(doc.m_iToolMode, 1);  // the select tool, whatever the dialog answers
    EXPECT_EQ(doc.offered, std::vector<std::wstring>{L"Last.xml"});
    EXPECT_EQ(doc.m_strVarnelTemplate, L"Last.xml");  // Cancel keeps the last template
    doc.SetMainWindow(nullptr);
  }
  // Without a main window the command still runs.
  CPrintDoc doc;
  doc.m_iToolMode = 8;
  doc.OnPrint();
  EXPECT_EQ(doc.m_iToolMode, 1);
}

}  // namespace printcommandtest
