// The document with a recording engine, host link and views: loading decisions and their hints,
// selection, tool mode, view lookup, settings from the registry and the cross-section defaults.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/Registry/RegistryEx.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/sync/NamedEvent.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "platform/ui/core/MessageBox.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/AnnotationAirway.h"
#include "viewer/model/CarveList.h"
#include "viewer/model/ImplantRenderSource.h"
#include "viewer/model/Line2D.h"

namespace {

namespace fs = std::filesystem;
constexpr const wchar_t* kSettings = L"SOFTWARE\\Halvex\\Orvella\\Settings";

// Records the engine calls; LoadVolume answers as told.
class CRecordingEngine : public IDocumentEngine {
 public:
  explicit CRecordingEngine(std::vector<std::string>& log, BOOL bAccept = TRUE) : m_log(log), m_bAccept(bAccept) {}
  BOOL Initialize(CEngineDocument*) override { return Record("Initialize"); }
  BOOL FinalizeEngine() override { return Record("FinalizeEngine"); }
  BOOL ReleaseVolume() override { return Record("ReleaseVolume"); }
  BOOL LoadVolume(const std::wstring&, const std::wstring&, double, double, const std::wstring& strMetaData) override {
    m_log.push_back("LoadVolume");
    metaData = strMetaData;
    return m_bAccept;
  }
  std::wstring metaData;  // of the last load
  void RequestCumulativeFrequencyTable() override { m_log.push_back("CumulativeFrequencyTable"); }
  void Shutdown() override { m_log.push_back("Shutdown"); }
  void LoadImplant(const IImplantRenderSource& implant) override {
    m_log.push_back("LoadImplant " + plat::ToUtf8(implant.GetImplantId()));
  }
  void UnloadImplant(const std::wstring& strUID) override { m_log.push_back("UnloadImplant " + plat::ToUtf8(strUID)); }

 private:
  BOOL Record(const char* name) {
    m_log.push_back(name);
    return TRUE;
  }
  std::vector<std::string>& m_log;
  BOOL m_bAccept;
};

// A named view that records its hints.
class CRecordingView : public plat::ui::IDocumentView, public INamedView {
 public:
  explicit CRecordingView(std::wstring name = L"") : m_name(std::move(name)) {}
  virtual ~CRecordingView() = default;
  void OnDocumentUpdate(plat::ui::IDocumentView*, LPARAM lHint, CObject*) override { hints.push_back(lHint); }
  void OnDocumentAttached(CDocument*) override {}
  std::wstring GetViewName() const override { return m_name; }
  std::vector<LPARAM> hints;

 private:
  std::wstring m_name;
};

// A selectable object for the collections.
class CProbeObject : public C3DObjectBase {
 public:
  explicit CProbeObject(const std::wstring& id) { uid = id; }
  BOOL IsSelected() const override { return m_bSelected; }
  void SetSelected(BOOL b) override { m_bSelected = b; }

 private:
  BOOL m_bSelected = FALSE;
};

// The layout tab view as the document reaches it: by its class name, through its messages. It
// records the progress messages and answers the partial-slice query as told.
class CMainTabView : public CCmdTarget, public plat::ui::IDocumentView {
  DECLARE_DYNAMIC(CMainTabView)

 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WMU_PROGRESS) progress.emplace_back(wParam, lParam);
    return message == WMU_QUERY_IS_PARTIAL_SLICE ? partialSliceAnswer : 0;
  }
  void OnDocumentUpdate(plat::ui::IDocumentView*, LPARAM, CObject*) override {}
  void OnDocumentAttached(CDocument*) override {}
  std::vector<std::pair<WPARAM, LPARAM>> progress;
  LRESULT partialSliceAnswer = 0;
};
IMPLEMENT_DYNAMIC(CMainTabView, CObject)

CVolumeInfo DemoVolume() {
  CVolumeInfo info;
  info.m_dXLen = 400, info.m_dYLen = 300, info.m_dZLen = 200;
  info.m_dVoxelSizeX = info.m_dVoxelSizeY = info.m_dVoxelSizeZ = 0.25;
  return info;
}

class SellanDocument : public ::testing::Test {
 protected:
  void SetUp() override {
    orvtest::QtApplication<QCoreApplication>();
    ResetViewerGlobals();
    std::ofstream(m_dir / "CT_0.vol") << "volume";
  }
  void TearDown() override { ResetViewerGlobals(); }

  std::unique_ptr<CSellanDoc> MakeDoc(BOOL bAccept = TRUE) {
    auto pDoc = std::make_unique<CSellanDoc>();
    pDoc->SetEngine(std::make_unique<CRecordingEngine>(m_calls, bAccept));
    pDoc->SetHostLink(std::make_unique<CStandAloneHostLink>());
    pDoc->AddView(&m_view);
    return pDoc;
  }
  std::wstring Folder() const { return plat::FromUtf8(m_dir.string()); }
  bool Sent(LPARAM hint) const { return std::find(m_view.hints.begin(), m_view.hints.end(), hint) != m_view.hints.end(); }

  orvtest::ScopedRegistry m_registry;
  fs::path m_dir = orvtest::MakeTempDir("sellandoc");
  std::vector<std::string> m_calls;
  CRecordingView m_view;
};

TEST_F(SellanDocument, LoadsANewVolumeOnceAndReappliesTheSameOneWithoutTheEngine) {
  auto pDoc = MakeDoc();
  ASSERT_TRUE(pDoc->LoadData(Folder(), L"0", L"", L"T1", FALSE, 0, 0));
  EXPECT_EQ(m_calls, (std::vector<std::string>{"LoadVolume"}));
  EXPECT_TRUE(Sent(0x100000));      // a new folder
  EXPECT_TRUE(Sent(0x18008000));    // a new volume
  EXPECT_TRUE(pDoc->IsBusyEventSet());
  EXPECT_FALSE(pDoc->m_bVolumeLoaded);

  pDoc->OnVolumeLoaded(DemoVolume(), L"", L"", 1.0, -1000.0, 2, 0, 0, true, true);
  EXPECT_TRUE(pDoc->m_bVolumeLoaded);
  EXPECT_FALSE(pDoc->IsBusyEventSet());
  EXPECT_FALSE(pDoc->m_bBusy);
  EXPECT_FALSE(pDoc->IsModified());
  EXPECT_DOUBLE_EQ(ViewerGlobals().volume.m_dXLen, 400);
  EXPECT_DOUBLE_EQ(ViewerGlobals().dLargestExtentMM, 100);  // 400 voxels of 0.25 mm
  EXPECT_EQ(pDoc->GetInitialContrast(), L"AUTO");
  EXPECT_DOUBLE_EQ(pDoc->GetAttitude(1).v3dvolumeCenter.x, 200);
  // The field of view of the main attitude and its copies grows from the cube around the volume's
  // cylinder (400 wide, 200 high) up to the volume's diagonal.
  for (int i : {1, 3}) {
    const CAttitude& a = pDoc->GetAttitude(i);
    EXPECT_DOUBLE_EQ(a.v3dcuboid.z, 400) << i;
    EXPECT_DOUBLE_EQ(a.dMinCuboidSize, 400) << i;
    EXPECT_DOUBLE_EQ(a.dMaxCuboidSize, std::sqrt(400.0 * 400.0 + 200.0 * 200.0)) << i;
  }

  m_calls.clear();
  m_view.hints.clear();
  ASSERT_TRUE(pDoc->LoadData(Folder(), L"0", L"", L"T1", FALSE, 0, 0));
  EXPECT_EQ(m_calls, std::vector<std::string>{});
  EXPECT_TRUE(Sent(0x8280FF));
  EXPECT_TRUE(pDoc->m_bVolumeLoaded);

  // Another volume of a loaded document recycles the engine first.
  std::ofstream(m_dir / "CT_1.vol") << "volume";
  m_calls.clear();
  ASSERT_TRUE(pDoc->LoadData(Folder(), L"1", L"", L"T1", FALSE, 0, 0));
  EXPECT_EQ(m_calls, (std::vector<std::string>{"ReleaseVolume", "FinalizeEngine", "Initialize", "LoadVolume"}));
  pDoc->RemoveView(&m_view);
}

// A host whose zoom reply fills the zoom record (a CT folder, 0.2 mm voxels, a 60 mm root diameter)
// and whose normal request fails.
class CZoomReplyHostLink : public CStandAloneHostLink {
 public:
  explicit CZoomReplyHostLink(CSellanDoc*& pDoc) : m_pDoc(pDoc) {}
  BOOL GetZoomReconstruction() override {
    CZRKDData& zoom = m_pDoc->GetZRKDData(TRUE);
    zoom.Clear();
    zoom.m_strCtFolderPath = L"/ct";
    zoom.AddVoxelSize({0.2f, L"", L"200.00um"});
    zoom.SetVoxelSize(0.2);
    zoom.m_dmmFovDiameterRootVolume = 60;
    return TRUE;
  }
  CSellanDoc*& m_pDoc;
};

TEST_F(SellanDocument, EachLoadClearsTheReconstructionAndResliceRecordsAndSetsTheZoomFov) {
  auto pDoc = MakeDoc();
  ASSERT_TRUE(pDoc->LoadData(Folder(), L"0", L"", L"T1", FALSE, 0, 0));
  // What an earlier volume's host reply left.
  for (BOOL bZoom : {FALSE, TRUE}) {
    CZRKDData& record = pDoc->GetZRKDData(bZoom);
    record.m_strCtFolderPath = L"/old";
    record.AddVolumeFilterParamSet(L"Standard", L"a");
    record.m_i64VolumeHeapSize = 1000;
  }
  pDoc->GetZRKDResliceData().m_setIntervals = {0.5};
  pDoc->GetZRKDResliceData().m_dInterval = 0.5;
  pDoc->OnVolumeLoaded(DemoVolume(), L"", L"", 1.0, -1000.0, 2, 0, 0, true, true);
  EXPECT_TRUE(pDoc->GetZRKDResliceData().m_setIntervals.empty());
  EXPECT_EQ(pDoc->GetZRKDResliceData().m_dInterval, -1.0);
  const CZRKDData& normal = pDoc->GetZRKDData(FALSE);
  const CZRKDData& zoom = pDoc->GetZRKDData(TRUE);
  EXPECT_TRUE(normal.m_strCtFolderPath.empty());
  EXPECT_TRUE(normal.m_astrFilterDesc.empty());
  EXPECT_EQ(normal.m_i64VolumeHeapSize, 0);
  EXPECT_EQ(normal.GetVoxelSize(), 0.0);
  EXPECT_TRUE(zoom.m_astrFilterDesc.empty());
  EXPECT_TRUE(zoom.m_bEnableAdvancedFeatures);
  EXPECT_EQ(zoom.GetVoxelSize(), 0.25);
  // The root diameter: the whole voxels of the zoom attitude's cuboid height.
  const double dCuboidZ = pDoc->GetAttitude(1).v3dcuboid.z;
  ASSERT_GT(dCuboidZ, 1.0);
  EXPECT_EQ(zoom.m_dmmFovDiameterRootVolume, std::trunc(dCuboidZ) * 0.25);
  EXPECT_EQ(pDoc->GetZoomFOVDiameterMM(), std::max(0.25, zoom.m_dmmFovDiameterRootVolume / 2));
  EXPECT_FALSE(pDoc->HasReconstructionData());

  // A zoom record from the host keeps its own size and root; the FOV is half the root.
  CSellanDoc* pRaw = pDoc.get();
  pDoc->SetHostLink(std::make_unique<CZoomReplyHostLink>(pRaw));
  pDoc->OnVolumeLoaded(DemoVolume(), L"", L"", 1.0, -1000.0, 2, 0, 0, true, true);
  EXPECT_FALSE(zoom.m_bEnableAdvancedFeatures);
  EXPECT_EQ(zoom.GetVoxelSize(), 0.2);
  EXPECT_EQ(zoom.m_dmmFovDiameterRootVolume, 60);
  EXPECT_EQ(pDoc->GetZoomFOVDiameterMM(), 30);
  EXPECT_TRUE(normal.m_strCtFolderPath.empty());
  pDoc->RemoveView(&m_view);
}

// The previous task's reconstruction records are gone as soon as the next volume's load starts,
// whether the engine takes the load or refuses it: the zoom region and the reconstruct order read
// nothing of them meanwhile or afterwards.
TEST_F(SellanDocument, ALoadClearsTheReconstructionRecordsWhenItStarts) {
  for (const BOOL bAccept : {TRUE, FALSE}) {
    SCOPED_TRACE(bAccept);
    auto pDoc = MakeDoc(bAccept);
    CSellanDoc* pRaw = pDoc.get();
    pDoc->SetHostLink(std::make_unique<CZoomReplyHostLink>(pRaw));
    pDoc->OnVolumeLoaded(DemoVolume(), L"", L"", 1.0, -1000.0, 2, 0, 0, true, true);
    CZRKDData& zoom = pDoc->GetZRKDData(TRUE);
    CZRKDData& normal = pDoc->GetZRKDData(FALSE);
    normal.m_strCtFolderPath = L"/ct";
    normal.m_i64VolumeHeapSize = 1000;
    pDoc->GetZRKDResliceData().m_setIntervals = {0.5};
    pDoc->GetZRKDResliceData().m_dInterval = 0.5;
    ASSERT_TRUE(pDoc->HasReconstructionData());
    ASSERT_EQ(pDoc->GetZoomFOVDiameterMM(), 30);

    EXPECT_EQ(pDoc->LoadData(Folder(), L"0", L"", L"T1", FALSE, 0, 0), bAccept);
    EXPECT_FALSE(pDoc->m_bVolumeLoaded);
    EXPECT_FALSE(pDoc->HasReconstructionData());
    EXPECT_EQ(pDoc->GetZoomFOVDiameterMM(), 0);
    EXPECT_EQ(zoom.GetVoxelSize(), 0);
    EXPECT_EQ(zoom.m_dmmFovDiameterRootVolume, 0);
    EXPECT_EQ(normal.m_i64VolumeHeapSize, 0);
    EXPECT_TRUE(pDoc->GetZRKDResliceData().m_setIntervals.empty());
    EXPECT_EQ(pDoc->GetZRKDResliceData().m_dInterval, -1.0);
    pDoc->RemoveView(&m_view);
  }
}

TEST_F(SellanDocument, MissingOrRefusedVolumeEndsTheLoadUnbusy) {
  struct Case {
    const wchar_t* volumeID;
    BOOL accept;
    std::vector<std::string> calls;
    bool missingHint;
  };
  for (const Case& c : {Case{L"9", TRUE, {}, true}, Case{L"0", FALSE, {"LoadVolume"}, false}}) {
    m_calls.clear();
    m_view.hints.clear();
    auto pDoc = MakeDoc(c.accept);
    EXPECT_FALSE(pDoc->LoadData(Folder(), c.volumeID, L"", L"", FALSE, 0, 0)) << c.volumeID;
    EXPECT_EQ(m_calls, c.calls) << c.volumeID;
    EXPECT_EQ(Sent(0x1880807F), c.missingHint) << c.volumeID;
    EXPECT_FALSE(pDoc->IsBusyEventSet()) << c.volumeID;
    EXPECT_FALSE(pDoc->m_bBusy) << c.volumeID;
    EXPECT_FALSE(pDoc->m_bVolumeLoaded) << c.volumeID;
    EXPECT_EQ(m_view.hints.back(), c.missingHint ? 0x1880807F : 0x8000) << c.volumeID;
    pDoc->RemoveView(&m_view);
  }
}

TEST_F(SellanDocument, SelectionHintsToolModeAndViewLookup) {
  auto pDoc = MakeDoc();
  // Nothing selected: no hint.
  pDoc->SelectObject(nullptr);
  EXPECT_TRUE(m_view.hints.empty());
  auto* pImplant = new CProbeObject(L"i1");
  ASSERT_TRUE(pDoc->m_implants.AddObject(pImplant, TRUE, FALSE));
  pImplant->SetSelected(TRUE);
  EXPECT_EQ(pDoc->GetActiveObject(), pImplant);
  pDoc->SelectObject(nullptr);
  EXPECT_EQ(m_view.hints, std::vector<LPARAM>{0x802088});
  EXPECT_FALSE(pImplant->IsSelected());

  // Any tool but SELECT clears the right-drag flag; SELECT keeps it, and only SELECT sets it.
  EXPECT_TRUE(pDoc->m_bSelectRightDrag);
  pDoc->SetToolMode(1, FALSE);
  EXPECT_TRUE(pDoc->m_bSelectRightDrag);
  pDoc->SetToolMode(3, FALSE);
  EXPECT_FALSE(pDoc->m_bSelectRightDrag);
  pDoc->SetSelectRightDrag(TRUE);
  EXPECT_FALSE(pDoc->m_bSelectRightDrag);
  // The shell's context-menu switch is the same flag, armed in the select tool only.
  IContextMenuDocument& menuSwitch = *pDoc;
  menuSwitch.SetContextMenuEnabled(true);
  EXPECT_FALSE(menuSwitch.IsContextMenuEnabled());
  EXPECT_EQ(pDoc->GetToolMode(), 3);
  EXPECT_STREQ(CSellanDoc::GetToolModeName(3), L"MEASURE_LENGTH");
  EXPECT_STREQ(CSellanDoc::GetToolModeName(18), L"");
  EXPECT_STREQ(CSellanDoc::GetToolModeName(23), L"");

  CRecordingView view3(L"3"), view31(L"31");
  pDoc->AddView(&view31);
  pDoc->AddView(&view3);
  EXPECT_EQ(pDoc->FindViewByName(L"3.ViewU"), &view3);
  EXPECT_EQ(pDoc->FindViewByName(L"31"), &view31);
  EXPECT_EQ(pDoc->FindViewByName(L"4.ViewU"), nullptr);
  EXPECT_THROW(pDoc->GetAttitude(9), std::out_of_range);
  EXPECT_EQ(pDoc->GetAttitude(8).uid, L"ATTITUDE_AIRWAY_RAVO_E74C7CEE-E735-47BF-9CDA-69B894A8424C");
  for (auto* p : {&view31, &view3, &m_view}) pDoc->RemoveView(p);
}

// Both searches go on from where the last one stopped and end with null at the list's end. The
// class search finds only views with a live window: these tab views have none (the program's views
// with their windows are found, as its tests show).
TEST_F(SellanDocument, ViewSearchesContinueFromThePosition) {
  auto pDoc = MakeDoc();
  CMainTabView tab1, tab2;
  CRecordingView named1(L"7"), named2(L"7"), other(L"8");
  const std::vector<plat::ui::IDocumentView*> views{&tab1, &named1, &other, &tab2, &named2};
  for (plat::ui::IDocumentView* p : views) pDoc->AddView(p);
  std::size_t nPos = 0;
  EXPECT_EQ(pDoc->GetNextViewOfClass(RUNTIME_CLASS(CMainTabView), nPos), nullptr);
  EXPECT_EQ(nPos, pDoc->GetViews().size());
  EXPECT_EQ(pDoc->GetView(RUNTIME_CLASS(CMainTabView)), nullptr);
  nPos = 0;
  EXPECT_EQ(pDoc->FindNextViewByName(L"7.ViewU", nPos), &named1);
  EXPECT_EQ(pDoc->FindNextViewByName(L"7.ViewU", nPos), &named2);
  EXPECT_EQ(pDoc->FindNextViewByName(L"7.ViewU", nPos), nullptr);
  nPos = 0;
  EXPECT_EQ(pDoc->FindNextViewByName(L"8", nPos), &other);
  EXPECT_EQ(pDoc->FindNextViewByName(L"8", nPos), nullptr);
  for (plat::ui::IDocumentView* p : views) pDoc->RemoveView(p);
}

// A host link that reaches the database as told.
class CDatabaseHostLink : public CStandAloneHostLink {
 public:
  explicit CDatabaseHostLink(BOOL bAvailable) : m_bAvailable(bAvailable) {}
  BOOL IsDatabaseAvailable() const override { return m_bAvailable; }
  BOOL m_bAvailable;
};

TEST_F(SellanDocument, LayoutTabWithoutATabViewAndDatabaseThroughTheHostLink) {
  auto pDoc = MakeDoc();
  EXPECT_EQ(pDoc->GetCurrentLayoutTab(), 4);
  EXPECT_FALSE(pDoc->IsDatabaseAvailable());  // stand-alone
  for (const BOOL bAvailable : {TRUE, FALSE}) {
    pDoc->SetHostLink(std::make_unique<CDatabaseHostLink>(bAvailable));
    EXPECT_EQ(pDoc->IsDatabaseAvailable(), bAvailable);
  }
}

TEST_F(SellanDocument, CurrentStatusUidFallsBackToTheName) {
  auto pDoc = MakeDoc();
  struct Case {
    const wchar_t* xml;
    const wchar_t* uid;
  };
  for (const Case& c : {Case{L"<DV_STATUS uid=\"u-1\" name=\"n\"/>", L"u-1"}, Case{L"<DV_STATUS name=\"only\"/>", L"only"},
                        Case{L"<OTHER uid=\"x\"/>", L""}, Case{L"", L""}}) {
    pDoc->m_strCurrentStatusXML = c.xml;
    EXPECT_EQ(pDoc->GetCurrentStatusUID(), c.uid) << c.xml;
  }
  pDoc->RemoveView(&m_view);
}

TEST_F(SellanDocument, DefaultPresetOfANewDataSet) {
  // BONE2 of the factory presets; its window counts as densities (intercept -1000).
  const std::wstring kBone2 = L"03c4c0b6-a16a-4745-912a-5d7841b0939e";
  struct Case {
    const wchar_t* preset;
    int iReliability;
    std::wstring contrast;
  };
  for (const Case& c : {Case{kBone2.c_str(), 2, kBone2}, Case{kBone2.c_str(), 0, L"AUTO"},
                        Case{L"0000-unknown", 2, L"AUTO"}, Case{CSellanDoc::kPresetReset, 2, L"RESET"}}) {
    orvtest::SetRegistryString(HKEY_CURRENT_USER, kSettings, L"strCustomFilterPresetDefault", c.preset);
    auto pDoc = MakeDoc();
    ASSERT_TRUE(pDoc->LoadData(Folder(), L"0", L"", L"T1", FALSE, 0, 0));
    pDoc->OnVolumeLoaded(DemoVolume(), L"", L"", 1.0, -1000.0, c.iReliability, 0, 0, true, true);
    EXPECT_EQ(pDoc->GetInitialContrast(), c.contrast) << orvtest::Narrow(c.preset);
    const CDensityConversion& xyz = pDoc->GetCurrentDensityConversion();
    if (c.contrast == kBone2) {
      EXPECT_NEAR(xyz.fSlope, 0.051, 0.001);
      EXPECT_NEAR(xyz.iDataLevel, 1990, 2) << "990 as a density";
      EXPECT_FALSE(pDoc->IsModified()) << "applied without notification";
    } else {
      EXPECT_GT(std::fabs(xyz.fSlope - 0.051), 0.001) << orvtest::Narrow(c.preset);
    }
    pDoc->RemoveView(&m_view);
  }
}

TEST_F(SellanDocument, SettingsFromAnEmptyAndAFilledRegistry) {
  {
    auto pDoc = MakeDoc();
    EXPECT_TRUE(pDoc->m_bSyncRavo);
    EXPECT_TRUE(pDoc->GetShowRulers());
    EXPECT_FALSE(pDoc->m_bFixedScale);
    EXPECT_EQ(pDoc->m_strCustomFilterPresetDefault, L"AUTO-9707184D-1957-4a3a-89BB-757AE7EFEB27");
    EXPECT_TRUE(pDoc->m_filterRavoDefault.IsEqual(CVolumeFilterSettings(2, 1, 2)));
    EXPECT_FALSE(pDoc->m_filterRavo.bEditable);
    EXPECT_EQ(pDoc->m_vecVOIColors.size(), 8000u);
    EXPECT_EQ(pDoc->m_vecVOIColors.back(), 0xFFFFFFFFu);
    EXPECT_EQ(pDoc->GetMainCurveCrossSectionVersion(), 1);
    // The host contrast without its valid flag changes nothing.
    const std::wstring before = pDoc->GetCurrentDensityConversion().WriteXML();
    pDoc->m_hostContrast.sPivotDataLevel = 100;
    EXPECT_FALSE(pDoc->LoadNEXAContrastSettings());
    EXPECT_EQ(pDoc->GetCurrentDensityConversion().WriteXML(), before);
    pDoc->RemoveView(&m_view);
  }

  orvtest::SetRegistryDword(HKEY_LOCAL_MACHINE, kSettings, L"iCrossSectionVersion", 2);
  orvtest::SetRegistryString(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\VOI\\Default", L"fOpacity", L"1.5");
  orvtest::SetRegistryString(HKEY_CURRENT_USER, kSettings, L"dCoincidenceThresholdModifier", L"-1");
  {
    auto pDoc = MakeDoc();
    for (const wchar_t* key : {SLNR_CURVE_ID, TMJ1_CURVE_ID, TMJ2_CURVE_ID})
      EXPECT_EQ(pDoc->GetCurveData(key)->m_iCrossSectionVersion, 2) << key;
    EXPECT_FLOAT_EQ(pDoc->m_voiDefault.fOpacity, 1.0f);
    EXPECT_DOUBLE_EQ(C3DSlicePlane::CoincidenceThresholdModifier(0.25), 0.25);  // it was 0 before this set
    pDoc->RemoveView(&m_view);
  }
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kSettings, L"iCrossSectionVersion", 3);
  auto pDoc = MakeDoc();
  EXPECT_EQ(pDoc->GetCurveData(TMJ2_CURVE_ID)->m_iCrossSectionVersion, 3);
  pDoc->RemoveView(&m_view);
}

TEST(SellanDocumentSettings, ToolValuesComeFromTheToolSettingsSource) {
  orvtest::ScopedRegistry registry;
  orvtest::QtApplication<QCoreApplication>();
  {
    CSellanDoc doc;  // no source: the tool values keep their own
    EXPECT_DOUBLE_EQ(doc.m_dmmCarveDiameter, 10.0);
    EXPECT_DOUBLE_EQ(doc.m_dmmCarveStep, 0.5);
    EXPECT_EQ(doc.m_iCarveTrigger, 0);
    EXPECT_DOUBLE_EQ(doc.m_dmmMaxSliceThicknessForTube, 1.0);
    EXPECT_DOUBLE_EQ(doc.m_dmmTubeRadiusStep, 0.5);
  }
  int calls = 0;
  CDocumentBase::SetToolSettingsSource([&calls] {
    ++calls;
    CToolSettings tools;
    tools.dmmCarveDiameter = 6.5;
    tools.dmmCarveStep = 0.25;
    tools.iCarveTrigger = 1;
    tools.dmmMaxSliceThicknessForTube = 2.0;
    tools.dmmTubeRadiusStep = 0.125;
    return tools;
  });
  CSellanDoc doc;
  CDocumentBase::SetToolSettingsSource(nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_DOUBLE_EQ(doc.m_dmmCarveDiameter, 6.5);
  EXPECT_DOUBLE_EQ(doc.m_dmmCarveStep, 0.25);
  EXPECT_EQ(doc.m_iCarveTrigger, 1);
  EXPECT_DOUBLE_EQ(doc.m_dmmMaxSliceThicknessForTube, 2.0);
  EXPECT_DOUBLE_EQ(doc.m_dmmTubeRadiusStep, 0.125);
}

// A viewer killed while busy leaves its event set; the next viewer's document, the event's only
// live holder, starts it not set, and the host sees its own busy state from then on.
TEST(SellanDocumentSettings, ANewViewerIsNotBusyAfterOneKilledWhileBusy) {
  orvtest::ScopedRegistry registry;
  orvtest::QtApplication<QCoreApplication>();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t killed = ::fork();
  ASSERT_GE(killed, 0);
  if (killed == 0) {
    plat::NamedEvent busy(CSellanDoc::kBusyEventName, false);
    busy.Set();
    const char byte = busy.IsSet() ? 1 : 0;
    if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(byte, 1);
  ::kill(killed, SIGKILL);
  ::waitpid(killed, nullptr, 0);

  CSellanDoc doc;
  plat::NamedEvent host(CSellanDoc::kBusyEventName, true);  // as the host opens it by name
  ASSERT_TRUE(host.IsValid());
  EXPECT_FALSE(host.IsSet());
  EXPECT_FALSE(doc.IsBusyEventSet());
  doc.SetBusy(true);
  EXPECT_TRUE(host.IsSet());
  doc.SetBusy(false);
  EXPECT_FALSE(host.IsSet());
}

// The busy state goes to the views (UPDATE_CONTROLS) only with the busy event: a document made
// while this user's folder of named objects is refused has no event, and neither its busy changes
// nor a load that ends for want of a volume send the busy update; the host sees no event either.
TEST_F(SellanDocument, WithoutTheBusyEventTheBusyStateSendsNoUpdate) {
  for (const bool bRefused : {false, true}) {
    SCOPED_TRACE(bRefused ? "folder of named objects refused" : "own folder of named objects");
    const fs::path xdg = orvtest::MakeTempDir("busyevent");
    fs::create_directory(xdg / "halvex");
    fs::permissions(xdg / "halvex", bRefused ? fs::perms::all : fs::perms::owner_all);
    orvtest::ScopedEnv runtime("XDG_RUNTIME_DIR", xdg.c_str());
    const auto busyUpdates = [&] { return std::count(m_view.hints.begin(), m_view.hints.end(), LPARAM{0x8000}); };
    auto pDoc = MakeDoc();
    plat::NamedEvent host(CSellanDoc::kBusyEventName, false);  // as the host opens it by name
    EXPECT_EQ(host.IsValid(), !bRefused);
    m_view.hints.clear();
    pDoc->SetBusy(true);
    EXPECT_TRUE(pDoc->m_bBusy);
    EXPECT_EQ(host.IsSet(), !bRefused);
    EXPECT_EQ(busyUpdates(), bRefused ? 0 : 1);
    pDoc->SetBusy(false);
    EXPECT_FALSE(pDoc->m_bBusy);
    EXPECT_FALSE(host.IsSet());
    EXPECT_EQ(busyUpdates(), bRefused ? 0 : 2);
    m_view.hints.clear();
    EXPECT_FALSE(pDoc->LoadData(Folder(), L"9", L"", L"", FALSE, 0, 0));
    EXPECT_EQ(busyUpdates(), bRefused ? 0 : 2);
    EXPECT_TRUE(Sent(0x1880807F));
    EXPECT_FALSE(pDoc->IsBusyEventSet());
    pDoc->RemoveView(&m_view);
  }
}

// Sculpt steps that record what the document does with them.
class CRecordingCarveList : public ICarveList {
 public:
  explicit CRecordingCarveList(std::vector<std::string>& log) : m_log(log) {}
  void AddSculpt(const CRavoCarverData&, BOOL) override { ++m_nSteps; }
  void UndoLastSculpt(bool) override { m_log.push_back("UndoLastSculpt"); }
  void ResetSculpting(bool bUpdateViews) override {
    m_log.push_back(bUpdateViews ? "ResetSculpting with updates" : "ResetSculpting");
    m_nSteps = 0;
  }
  std::size_t GetCount() const override { return m_nSteps; }
  std::wstring WriteXML() const override { return {}; }
  void ReadXML(const std::wstring&) override {}

 private:
  std::vector<std::string>& m_log;
  std::size_t m_nSteps = 0;
};

// Closing the document clears what it owns while it is still whole: the sculpt steps are undone
// in the rendering (without view updates) and the airway boxes are removed with their
// notification, before the engine shuts down; the VOIs and cut planes go with them.
TEST_F(SellanDocument, ClosingClearsTheSculptStepsAndAirwayBoxesBeforeTheEngineEnds) {
  CSellanDoc::SetCarveListFactory([this](CSellanDoc&) { return std::make_unique<CRecordingCarveList>(m_calls); });
  auto pDoc = MakeDoc();
  CSellanDoc::SetCarveListFactory(nullptr);
  ASSERT_NE(pDoc->m_pCarveList, nullptr);
  pDoc->m_pCarveList->AddSculpt(CRavoCarverData(), FALSE);
  pDoc->m_vois.Add(CVOI2());
  pDoc->m_cutPlanes.AddTail(CCutPlane{C3DVectorD(10, 10, 10), C3DVectorD(0, 0, 1)});
  pDoc->m_markingAnnotations.AddObject(new CAnnotationAirway(C3DVectorD(0, 0, 1), C3DVectorD(), L"", L"", nullptr),
                                       TRUE, FALSE);
  m_calls.clear();
  m_view.hints.clear();
  pDoc.reset();
  EXPECT_EQ(m_calls, (std::vector<std::string>{"ResetSculpting", "Shutdown"}));
  EXPECT_EQ(m_view.hints, std::vector<LPARAM>{0x800000}) << "the airway box removed";
}

TEST(SellanDocumentSettings, CoincidenceModifierReloadsNegativeAsZero) {
  orvtest::ScopedRegistry registry;
  orvtest::SetRegistryString(HKEY_CURRENT_USER, kSettings, L"dCoincidenceThresholdModifier", L"-1");
  orvtest::QtApplication<QCoreApplication>();
  CSellanDoc doc;
  doc.DeleteContents();
  EXPECT_DOUBLE_EQ(C3DSlicePlane::CoincidenceThresholdModifier(-1.0), 0.0);
}

// A new data set starts without the volumes of interest of the one before, unless the caller keeps
// the current volume filter (and with it the VOI set).
TEST(SellanDocumentSettings, LoadDataCarriesTheVOISetOnlyWithTheCurrentFilter) {
  orvtest::ScopedRegistry registry;
  orvtest::QtApplication<QCoreApplication>();
  const auto folder = orvtest::MakeTempDir("novoi");
  for (const BOOL bKeep : {FALSE, TRUE}) {
    CSellanDoc doc;
    doc.m_vois.Add(CVOI2());
    EXPECT_FALSE(doc.LoadData(plat::FromUtf8(folder.string()), L"7", L"", L"", bKeep, 0, 0));  // no volume there
    EXPECT_EQ(doc.m_vois.GetCount(), bKeep ? 1u : 0u) << bKeep;
  }
}

// Closing a data set forgets its print template, its dynamic cut and its object numbers.
TEST(SellanDocumentSettings, DeleteContentsForgetsTheDataSetsTemplateCutAndNumbers) {
  orvtest::ScopedRegistry registry;
  orvtest::QtApplication<QCoreApplication>();
  CSellanDoc doc;
  doc.m_strPrintTemplatePath = L"/t/Implant.vtp";
  doc.m_ravoImageData.eCutMode = 2;
  C3DObjectBase::SetObjectCounter(41);
  doc.DeleteContents();
  EXPECT_TRUE(doc.m_strPrintTemplatePath.empty());
  EXPECT_EQ(doc.m_ravoImageData.eCutMode, 0);
  EXPECT_EQ(C3DObjectBase::GetObjectCounter(), 0) << "the next object is number 1";
}

TEST(SellanDocumentSettings, CrossSectionSizesAreClampedBetweenVoxelAndExtent) {
  orvtest::ScopedRegistry registry;
  const wchar_t* key = L"SOFTWARE\\Halvex\\Orvella\\Images\\SLNR\\CrossSections";
  struct Case {
    const wchar_t* width;
    double expected;
  };
  for (const Case& c : {Case{L"1000", 50.0}, Case{L"0.01", 0.2}, Case{L"12.5", 12.5}}) {
    orvtest::SetRegistryString(HKEY_CURRENT_USER, key, L"dWidthMM", c.width);
    const CRegistryEx reg(HKEY_CURRENT_USER, key);
    EXPECT_DOUBLE_EQ(DefaultCrossSectionSize(0.2, 50.0, &reg).dWidthMM, c.expected) << c.width;
  }
  // Without the key: 30 by 40, within the extent.
  const CrossSectionSize plain = DefaultCrossSectionSize(0.2, 35.0, nullptr);
  EXPECT_DOUBLE_EQ(plain.dWidthMM, 30);
  EXPECT_DOUBLE_EQ(plain.dHeightMM, 35);
}

TEST(SellanDocumentSettings, CommandLineFolderKeepsTheSlashAndDropsTheQuote) {
  const fs::path dir = orvtest::MakeTempDir("cmdfolder");
  const std::wstring folder = plat::FromUtf8(dir.string()) + L"/";
  EXPECT_EQ(CDocumentBase::GetCommandLineFolder({L"Voxa", folder + L"\""}), folder);
  EXPECT_EQ(CDocumentBase::GetCommandLineFolder({L"Voxa"}), L"");
  EXPECT_EQ(CDocumentBase::GetCommandLineFolder({L"Voxa", folder + L"missing\""}), L"");
}

// A data client exists only after a ready connection; the stand-alone host link refuses all.
class CFakeClient : public IDataClient {
 public:
  explicit CFakeClient(bool bReady) : m_bReady(bReady) {}
  bool IsReady() const override { return m_bReady; }
  std::wstring OwnCtTaskData(const std::string& id) override { return id == "T1" ? folder : L""; }
  bool AbandonCtTaskData(const std::string&) override { return true; }
  std::wstring folder;

 private:
  bool m_bReady;
};

class CClientDoc : public CSellanDoc {
 public:
  std::unique_ptr<IDataClient> MakeDataClient(const std::wstring&) override {
    auto p = std::make_unique<CFakeClient>(bReady);
    p->folder = folder;
    return p;
  }
  bool bReady = false;
  std::wstring folder;
};

TEST_F(SellanDocument, DataClientOnlyAfterAReadyConnectionAndTheHostLinkStaysStandAlone) {
  CClientDoc doc;
  doc.SetEngine(std::make_unique<CRecordingEngine>(m_calls));
  EXPECT_FALSE(doc.ConnectDataService(""));
  EXPECT_FALSE(doc.ConnectDataService("http://host/"));
  EXPECT_FALSE(doc.HasDataClient());
  doc.bReady = true;
  doc.folder = Folder();
  EXPECT_TRUE(doc.ConnectDataService("http://host/"));
  // The task's folder comes from the client, whatever the caller named.
  EXPECT_TRUE(doc.LoadData(L"/nowhere", L"0", L"", L"T1", FALSE, 0, 0));
  EXPECT_EQ(doc.m_szVolumeFolder, Folder());

  EXPECT_TRUE(doc.InitializeNexaInterface());
  EXPECT_FALSE(doc.InitializeNexaInterface());  // already started
  auto* pLink = static_cast<IHostLink*>(doc.GetHostLink());
  EXPECT_TRUE(pLink->IsStandAlone());
  EXPECT_FALSE(pLink->GetZoomReconstruction());
  EXPECT_FALSE(pLink->IsDatabaseAvailable());
}

// The progress bar of a load: begin with the load, positions rounded half away from zero within
// 0..100, the end with a refused load and with the frequency table.
TEST_F(SellanDocument, LoadProgressReachesTheLayoutTabView) {
  using Progress = std::vector<std::pair<WPARAM, LPARAM>>;
  CMainTabView tabView;
  for (const BOOL accept : {TRUE, FALSE}) {
    auto pDoc = MakeDoc(accept);
    EXPECT_FALSE(pDoc->IsPartialSliceCubeOpen());  // no tab view
    pDoc->AddView(&tabView);
    tabView.progress.clear();
    EXPECT_EQ(pDoc->LoadData(Folder(), L"0", L"", L"", FALSE, 0, 0), accept);
    if (!accept) {
      EXPECT_EQ(tabView.progress, (Progress{{1, 100}, {4, 0}}));
      pDoc->RemoveView(&tabView);
      continue;
    }
    for (const float percent : {99.5f, -0.4f, 130.0f, 2.4f}) pDoc->OnLoadProgress(percent);
    pDoc->OnVolumeLoaded(DemoVolume(), L"", L"", 1.0, -1000.0, 2, 0, 0, true, true);
    pDoc->SetBusy(true);
    m_view.hints.clear();
    pDoc->OnHistogramLoaded(nullptr, 0, 0, 0);
    EXPECT_EQ(tabView.progress, (Progress{{1, 100}, {8, 100}, {8, 0}, {8, 100}, {8, 2}, {4, 0}}));
    EXPECT_FALSE(pDoc->IsBusyEventSet());
    EXPECT_EQ(m_view.hints, (std::vector<LPARAM>{0x8000, 0x1082C0FF}));

    // The partial-slice query answers TRUE only with the open-cube message's value.
    EXPECT_FALSE(pDoc->IsPartialSliceCubeOpen());
    tabView.partialSliceAnswer = static_cast<LRESULT>(WMU_OPEN_PARTIAL_SLICE_CUBE);
    EXPECT_TRUE(pDoc->IsPartialSliceCubeOpen());
    tabView.partialSliceAnswer = 0;
    pDoc->RemoveView(&tabView);
  }
}

TEST_F(SellanDocument, ReloadLoadsTheShownVolumeAgainAndTheLoadSetsTheValueMenuSteps) {
  orvtest::SetRegistryDword(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvex\\Orvella\\Settings",
                            L"bEnablePrecisionThicknessValues", 1);
  auto pDoc = MakeDoc();
  pDoc->InitCustomMenus(nullptr);
  ASSERT_TRUE(pDoc->LoadData(Folder(), L"", L"", L"T1", FALSE, 0, 0));
  pDoc->OnVolumeLoaded(DemoVolume(), L"", L"", 1.0, -1000.0, 2, 0, 0, true, true);
  for (const UINT id : {33625u, 33621u, 33629u, 33627u}) EXPECT_DOUBLE_EQ(pDoc->GetValueMenuStep(id), 0.25) << id;
  for (const UINT id : {33634u, 33742u, 33626u}) EXPECT_DOUBLE_EQ(pDoc->GetValueMenuStep(id), 0) << id;

  // Unlike LoadData of the same data set, a reload goes to the engine again.
  m_calls.clear();
  m_view.hints.clear();
  ASSERT_TRUE(pDoc->ReloadData(FALSE, FALSE));
  EXPECT_EQ(m_calls, (std::vector<std::string>{"ReleaseVolume", "FinalizeEngine", "Initialize", "LoadVolume"}));
  EXPECT_EQ(pDoc->m_szVolumeFolder, Folder());
  EXPECT_EQ(pDoc->m_szCTTaskID, L"T1");
  EXPECT_TRUE(Sent(0x100000));
  EXPECT_FALSE(Sent(0x8280FF));
  pDoc->RemoveView(&m_view);
}

TEST_F(SellanDocument, ReloadKeepingTheStateAppliesItAfterTheLoad) {
  auto pDoc = MakeDoc();
  ASSERT_TRUE(pDoc->LoadData(Folder(), L"", L"", L"T1", FALSE, 0, 0));
  pDoc->OnVolumeLoaded(DemoVolume(), L"", L"", 1.0, -1000.0, 2, 0, 0, true, true);
  pDoc->m_iHistogramAxis = 2;
  pDoc->SetModifiedFlag(TRUE);
  ASSERT_TRUE(pDoc->ReloadData(FALSE, TRUE));
  const std::wstring state = static_cast<CRecordingEngine*>(pDoc->GetDocumentEngine())->metaData;
  EXPECT_NE(state.find(L"name=\"CSellanDoc::ReloadData()-MetaData\""), std::wstring::npos);
  EXPECT_FALSE(pDoc->IsModified());
  pDoc->m_iHistogramAxis = 0;
  pDoc->OnVolumeLoaded(DemoVolume(), L"", state, 1.0, -1000.0, 2, 0, 0, true, true);
  EXPECT_EQ(pDoc->m_iHistogramAxis, 2);
  EXPECT_TRUE(pDoc->IsModified());
  pDoc->RemoveView(&m_view);
}

TEST_F(SellanDocument, PendingObjectGoesToItsCollectionAndLockedOrNullEndsPlacing) {
  auto pDoc = MakeDoc();
  auto* pLine = new CLine2D;
  pLine->uid = L"a1";
  auto* pPanoramaLine = new CLine2D;
  pPanoramaLine->uid = L"p1";
  ASSERT_TRUE(pDoc->m_annotations.AddObject(pLine, TRUE, FALSE));
  ASSERT_TRUE(pDoc->m_panoramaAnnotations.AddObject(pPanoramaLine, TRUE, FALSE));
  CLine2D stray;  // an annotation no collection holds
  stray.uid = L"s1";
  CProbeObject other(L"o1");  // no annotation, cube, implant or canal

  pDoc->SetPendingObject(pLine);
  EXPECT_EQ(pDoc->m_annotations.GetPendingObject(), pLine);
  pDoc->SetPendingObject(pPanoramaLine);
  EXPECT_EQ(pDoc->m_panoramaAnnotations.GetPendingObject(), pPanoramaLine);
  for (C3DObjectBase* pIgnored : std::initializer_list<C3DObjectBase*>{&stray, &other}) {
    pDoc->SetPendingObject(pIgnored);
    EXPECT_EQ(pDoc->m_annotations.GetPendingObject(), pLine);
    EXPECT_EQ(pDoc->m_panoramaAnnotations.GetPendingObject(), pPanoramaLine);
  }
  EXPECT_EQ(pDoc->GetPendingObject(), pLine);

  stray.SetLocked(TRUE);
  pDoc->SetPendingObject(&stray);
  EXPECT_EQ(pDoc->GetPendingObject(), nullptr);
  pDoc->SetPendingObject(pLine);
  pDoc->SetPendingObject(nullptr);
  EXPECT_EQ(pDoc->GetPendingObject(), nullptr);
  pDoc->RemoveView(&m_view);
}

TEST_F(SellanDocument, ToolTemplatesMovieSettingsAndObjectRenderingMethodFromTheRegistry) {
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Annotations\\Angle", L"crLine", 0x123456);
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Voxa\\Annotations\\Airway", L"crLine", 0x00AA00);
  const wchar_t* kMovie = L"SOFTWARE\\Halvex\\Orvella\\Movie";
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kMovie, L"iFramesPerSecond", 99);
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kMovie, L"iFrameLengthInSecond", 5);
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kMovie, L"iFrameSize", 8);
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kMovie, L"iAngleStartDegrees", static_cast<DWORD>(-2000));
  auto pDoc = MakeDoc();
  ASSERT_NE(pDoc->GetToolTemplate(L"CAngle"), nullptr);
  EXPECT_EQ(pDoc->GetToolTemplate(L"CAngle")->crLine, 0x123456u);
  EXPECT_EQ(pDoc->GetToolTemplate(L"CAnnotationAirway")->crLine, 0x00AA00u);
  EXPECT_NE(pDoc->GetToolTemplate(L"CLine2D")->crLine, 0x123456u);  // another tool's key
  EXPECT_EQ(pDoc->GetToolTemplate(L"CImplantOverlay"), nullptr);

  const CRavoMovieData& movie = pDoc->m_movieSettings;
  EXPECT_EQ(movie.iFramesPerSecond, 30);
  EXPECT_EQ(movie.iMovieLengthInSeconds, 5);
  EXPECT_EQ(movie.iFrameSize, 32);
  EXPECT_EQ(movie.iAngleStartDegrees, -1080);
  EXPECT_EQ(movie.iAngleEndDegrees, CRavoMovieData().iAngleEndDegrees);

  auto* pCanal = new CProbeObject(L"t1");
  ASSERT_TRUE(pDoc->m_tubes.AddObject(pCanal, TRUE, FALSE));
  for (const int method : {1, 2}) {
    pDoc->SetObjectRenderingMethod(method);
    EXPECT_EQ(pDoc->GetObjectRenderingMethod(), method);
    EXPECT_EQ(pCanal->GetRenderingMethod(), method == 1 ? 1 : 0) << method;
  }
  pDoc->RemoveView(&m_view);
}

// An implant object as the collection and the engine see it.
class CEngineImplant : public C3DObjectBase, public IImplantRenderSource {
 public:
  explicit CEngineImplant(const std::wstring& id) { uid = id; }
  std::wstring GetImplantId() const override { return uid; }
  bool IsImplantShown() const override { return true; }
  CNode BuildLoadImplantNode() const override { return CNode("CImplant"); }
  const CImplant& GetImplantSolid() const override { return m_solid; }
  const std::string& GetRawModelBytes() const override { return m_bytes; }
  std::wstring GetModelFilePath() const override { return {}; }

 private:
  CImplant m_solid;
  std::string m_bytes;
};

// The implant collection keeps the rendering library's implants in step through the document:
// added, replaced, removed one by one and all; other objects never reach the engine.
TEST_F(SellanDocument, ImplantsOfTheCollectionReachTheEngine) {
  auto pDoc = MakeDoc();
  m_calls.clear();
  auto* pFirst = new CEngineImplant(L"i1");
  auto* pSecond = new CEngineImplant(L"i2");
  auto* pReplacement = new CEngineImplant(L"i1");
  pDoc->m_implants.AddObject(pFirst, TRUE, FALSE);
  pDoc->m_implants.AddObject(pSecond, TRUE, FALSE);
  pDoc->m_implants.ReplaceImplant(pFirst, pReplacement, FALSE);
  pDoc->m_implants.RemoveByUID(L"i2", FALSE);
  CProbeObject probe(L"p1");
  pDoc->LoadImplant(&probe);
  pDoc->LoadImplant(nullptr);
  pDoc->m_implants.RemoveAll();
  EXPECT_EQ(m_calls, (std::vector<std::string>{"LoadImplant i1", "LoadImplant i2", "UnloadImplant i1", "LoadImplant i1",
                                               "UnloadImplant i2", "UnloadImplant i1"}));
}

}  // namespace
