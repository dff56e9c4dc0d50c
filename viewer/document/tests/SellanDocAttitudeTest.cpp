// The document's attitudes and volumes of interest with recording partners: the hints after an
// attitude change, the sync commands, the orientation presets, the zoom field of view, the
// alignment to an implant, the reconstruction request through an open host link, the filter presets,
// the cross-section view mode, the read-outs and the XYZ layout, the rendering and
// marking tables that reach the engine.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nodetree/Node.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/StringTable.h"
#include "viewer/core/CurveIds.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/core/ImageFilterSetNames.h"
#include "viewer/shell/MainTabDocument.h"
#include "viewer/shell/SyncCommands.h"

namespace atttest {

// The engine as the tables reach it.
class CTableEngine : public IDocumentEngine {
 public:
  // The start-up, load and release calls all report success, so a document under test goes on past
  // them and the recorded tables are the only thing left to look at.
  BOOL Initialize(CEngineDocument*) override { return TRUE; }
  BOOL FinalizeEngine() override { return TRUE; }
  BOOL ReleaseVolume() override { return TRUE; }
  BOOL LoadVolume(const std::wstring&, const std::wstring&, double, double, const std::wstring&) override { return TRUE; }
  void RequestCumulativeFrequencyTable() override {}
  void Shutdown() override {}
  // The tables arrive as bare pointers with a length, so their contents are copied here and stay
  // readable after the caller's arrays change. A new call replaces the copies. nSetLut counts the
  // calls, which lets a test tell a fresh upload from tables left over from an earlier one.
  void SetLUT(const std::uint32_t* prgbLUT, const double* pdAlpha, int iSize) override {
    colours.assign(prgbLUT, prgbLUT + iSize);
    opacities.assign(pdAlpha, pdAlpha + iSize);
    ++nSetLut;
  }
  // The marking table is replaced by each call while the segment numbers pile up, so a test clears
  // segments first when it wants to see the calls of a single step.
  void SetLUTForMarking(const CLutForMarking& lut, int iSegment) override {
    marking.Assign(lut);
    segments.push_back(iSegment);
  }
  std::vector<std::uint32_t> colours;
  std::vector<double> opacities;
  int nSetLut = 0;
  CLutForMarking marking;
  std::vector<int> segments;
};

// A host link that is open: it keeps the reconstruction requests.
class COpenHostLink : public CStandAloneHostLink {
 public:
  bool IsStandAlone() const override { return false; }
  // Of the attitude only the volume centre is kept, since that is the part the document fills in
  // before it asks. TRUE tells the document that the host took the request.
  BOOL FireReconstructVolumeRequest(BOOL bZoom, const C3DVectorD& poi, const CAttitude& attitude,
                                    BOOL bResetWindow) override {
    requests.push_back({bZoom, poi, attitude.v3dvolumeCenter, bResetWindow});
    return TRUE;
  }
  struct Request {
    BOOL bZoom;
    C3DVectorD poi, centre;
    BOOL bResetWindow;
  };
  std::vector<Request> requests;
};

// The main window: the sync commands' state and the posted messages.
class CSyncFrame : public CCmdTarget, public ISyncCommandsFrame {
 public:
  // The two flags are set as opposites, so after a call exactly one command is visible. Before the
  // first call both are false, and nCalls shows whether a command that should do nothing reached
  // this point.
  void ShowSyncCommands(bool bSynchronised) override {
    bDecoupleVisible = bSynchronised;
    bSyncToSliceVisible = !bSynchronised;
    ++nCalls;
  }
  // Messages are kept in order with their lParam. PostedMessages() of the fixture later checks
  // that each lParam is the address of the document.
  LRESULT WindowProc(UINT message, WPARAM, LPARAM lParam) override {
    posted.emplace_back(message, lParam);
    return 0;
  }
  bool bDecoupleVisible = false, bSyncToSliceVisible = false;
  int nCalls = 0;
  std::vector<std::pair<UINT, LPARAM>> posted;
};

// The two lists grow together, so hints[i] and objects[i] belong to the same update. A test that
// clears one and then compares entries by position must clear the other as well.
class CHintView : public plat::ui::IDocumentView {
 public:
  virtual ~CHintView() = default;
  void OnDocumentUpdate(plat::ui::IDocumentView*, LPARAM lHint, CObject* pHint) override {
    hints.push_back(lHint);
    objects.push_back(pHint);
  }
  void OnDocumentAttached(CDocument*) override {}
  std::vector<LPARAM> hints;
  std::vector<CObject*> objects;
};

// The layout tab view as the document finds it (by class name); it records its commands and the
// layouts it is switched to.
class CMainTabView : public CCmdTarget, public plat::ui::IDocumentView, public IMainTabLayouts {
  // The run-time class name comes from this macro and its partner below, and the document looks
  // the view up by that name. Renaming the class would make the document behave as if there were
  // no tab view.
  DECLARE_DYNAMIC(CMainTabView)

 public:
  void ShowLayout(int nLayout) override { layouts.push_back(nLayout); }
  int GetCurrentLayout() const override { return layouts.empty() ? -1 : layouts.back(); }
  void LeaveAirwayLayout() override {}
  void ShowAirwayResultLayout() override {}
  std::vector<int> layouts;
  LRESULT WindowProc(UINT message, WPARAM, LPARAM) override {
    // Just the partial slice query gets the adjustable answer. With the default of 0 the document
    // does not move the volume centre when it aligns to an implant.
    return message == WMU_QUERY_IS_PARTIAL_SLICE ? partialSliceAnswer : 0;
  }
  // TRUE reports every command as handled, but just those with the code CN_COMMAND are noted, so
  // other notifications do not disturb the expected list.
  BOOL OnCmdMsg(UINT nID, int nCode, void*) override {
    if (nCode == CN_COMMAND) commands.push_back(nID);
    return TRUE;
  }
  void OnDocumentUpdate(plat::ui::IDocumentView*, LPARAM, CObject*) override {}
  void OnDocumentAttached(CDocument*) override {}
  std::vector<UINT> commands;
  LRESULT partialSliceAnswer = 0;
};
IMPLEMENT_DYNAMIC(CMainTabView, CObject)

class CFakeImplant : public CObject, public IImplantAxes {
 public:
  C3DVectorD GetPositionMM() const override { return position; }
  C3DVectorD GetMainAxis() const override { return mainAxis; }
  C3DVectorD GetSecondAxis() const override { return secondAxis; }
  std::wstring GetVolumeState() const override { return state; }
  // With the fixture's voxels of 0.25 mm the position becomes voxel (40, 80, 120). The main axis
  // has length 2, not 1, so a result of unit length shows that the document normalises it.
  C3DVectorD position{10, 20, 30}, mainAxis{0, 0, 2}, secondAxis{1, 0, 0};
  std::wstring state = L"<STATE/>";
};

class CFakeStateLink : public IVolumeStateLink {
 public:
  // As the alignment test uses the answers, 0 leaves the recorded state unapplied, 1 leads to the
  // slice-attitude update and 2 to the wider update, which may first ask about saving.
  int CompareVolumeState(const std::wstring&) override { return iAnswer; }
  // The text is noted before onApply runs, so the record is complete even while the callback
  // changes the document. The callback is optional and an empty one is skipped.
  BOOL SetStateFromString(const std::wstring& s) override {
    applied.push_back(s);
    if (onApply) onApply();
    return TRUE;
  }
  int iAnswer = 0;
  std::vector<std::wstring> applied;
  std::function<void()> onApply;  // what applying the state does to the document
};

// A window that records the WMU_UPDATE hints it is sent (arch-curve and filter-chain views).
class CUpdateRecorder : public CCmdTarget, public IImageFilterView {
 public:
  LRESULT WindowProc(UINT message, WPARAM, LPARAM lParam) override {
    if (message == WMU_UPDATE) hints.push_back(lParam);
    return 0;
  }
  // Sent messages take the same path as those that come in through WindowProc, so both end in one
  // list. A derived recorder that overrides this method no longer fills hints unless it calls
  // WindowProc itself.
  void SendMessage(UINT message, WPARAM wParam, LPARAM lParam) override { WindowProc(message, wParam, lParam); }
  BOOL IsWindowVisible() const override { return TRUE; }
  std::vector<LPARAM> hints;
};

// The XYZ view as the document finds it (by class name): its updates and its layouts.
class CXYZView : public CUpdateRecorder, public plat::ui::IDocumentView, public IXYZViewLayout {
  DECLARE_DYNAMIC(CXYZView)

 public:
  // The fixed client size is what a relayout has to hand back to LayoutWindows(), so a recorded
  // (640, 480) shows that the document asked the view for its size.
  void GetClientSize(int& cx, int& cy) const override { cx = 640, cy = 480; }
  void LayoutWindows(int cx, int cy) override { layouts.emplace_back(cx, cy); }
  void OnDocumentUpdate(plat::ui::IDocumentView*, LPARAM, CObject*) override {}
  void OnDocumentAttached(CDocument*) override {}
  std::vector<std::pair<int, int>> layouts;
};
IMPLEMENT_DYNAMIC(CXYZView, CObject)

// The information view as the document finds it (by class name); it records its read-outs.
class CInformationView : public CCmdTarget, public plat::ui::IDocumentView, public IInformationReadout {
  DECLARE_DYNAMIC(CInformationView)

 public:
  // The window is absent at first. The document has to ask before it writes a read-out, and the
  // test switches bHasWindow on to see the values come through.
  BOOL HasReadoutWindow() const override { return bHasWindow; }
  void SetDensityValue(double d, std::intptr_t extra) override { densities.emplace_back(d, extra); }
  void SetCursorPosition(const C3DVectorD& p, std::intptr_t extra) override { positions.emplace_back(p, extra); }
  void OnDocumentUpdate(plat::ui::IDocumentView*, LPARAM, CObject*) override {}
  void OnDocumentAttached(CDocument*) override {}
  BOOL bHasWindow = FALSE;
  std::vector<std::pair<double, std::intptr_t>> densities;
  std::vector<std::pair<C3DVectorD, std::intptr_t>> positions;
};
IMPLEMENT_DYNAMIC(CInformationView, CObject)

// The preset appliers: each part present or not; the parts leave marks the test can find.
class CFakePresetAppliers : public IFilterPresetAppliers {
 public:
  // The two widths differ from each other and from the 100 that the test gives every chain
  // beforehand, so the width alone tells which part, if any, a chain has taken.
  static constexpr int kSliceWidth = 1234, kRavoWidth = 2345;
  // The call and the address of the units are noted before the presence check, so the test can see
  // that the document asked even when the preset has no slice part. On FALSE the filters stay
  // untouched.
  BOOL ApplySlicePreset(const std::wstring& preset, const CHounsfieldUnits& u, CImageFilters& filters) override {
    calls.push_back(L"slice " + preset);
    pUnits = &u;
    if (!bSlice) return FALSE;
    filters.m_densityConversion.SetWindowWidth(kSliceWidth);
    return TRUE;
  }
  std::wstring ApplyRavoFilter(const std::wstring& preset, const CHounsfieldUnits& u, CImageFilters& filters) override {
    calls.push_back(L"ravo " + preset);
    pUnits = &u;
    // An empty key means that the preset has no rendering part. The filters are then left alone,
    // and the empty string returned below tells the document so.
    if (!strRavoKey.empty()) filters.m_densityConversion.SetWindowWidth(kRavoWidth);
    return strRavoKey;
  }
  BOOL ApplyRavoPreset(const std::wstring& preset, const CHounsfieldUnits& u, CMultiVOI& vois) override {
    calls.push_back(L"voi " + preset);
    pUnits = &u;
    if (!bVois) return FALSE;
    // The entry is appended, not put in place of others. The test expects a count of one
    // afterwards although the document held two, so the document must not let the old entries
    // survive next to the new one.
    vois.Add(CVOI2(3000, 400, 0.5f, CVOI2::Trapezoid, 1.0f, 0x00FF00, 0x00FF00, L"preset", 0, 7999));
    return TRUE;
  }
  BOOL bSlice = FALSE, bVois = FALSE;
  std::wstring strRavoKey;
  const CHounsfieldUnits* pUnits = nullptr;
  std::vector<std::wstring> calls;
};

class DocumentAttitudes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Qt application has to exist before the document, because posted messages travel through
    // its event queue. The globals are reset next so that the document does not start on a volume
    // left by another test.
    orvtest::QtApplication<QCoreApplication>();
    ResetViewerGlobals();
    m_doc = std::make_unique<CSellanDoc>();
    auto pEngine = std::make_unique<CTableEngine>();
    // The plain pointer is taken before the move, because the document owns the engine afterwards.
    // It stays usable until the document is destroyed or given another engine; the host link below
    // is handled the same way.
    m_engine = pEngine.get();
    m_doc->SetEngine(std::move(pEngine));
    auto pLink = std::make_unique<COpenHostLink>();
    m_link = pLink.get();
    m_doc->SetHostLink(std::move(pLink));
    m_doc->AddView(&m_view);
    m_doc->SetMainWindow(&m_frame);
    // A zoom record as the host fills it: voxels of 0.08 mm, a root diameter of 80 mm.
    CZRKDData& zoom = m_doc->GetZRKDData(TRUE);
    // These values bound the zoom field of view: requests below 0.08 mm are raised to 0.08 and
    // requests above 80 mm are cut to 80.
    zoom.m_bEnableAdvancedFeatures = TRUE;
    zoom.SetVoxelSize(0.08);
    zoom.m_dmmFovDiameterRootVolume = 80;
  }
  void TearDown() override {
    // The document goes first, while the view and the frame it points to still exist. Left to the
    // members' destructors it would outlive both, since they are declared after it and so are
    // destroyed before it.
    m_doc.reset();
    ResetViewerGlobals();
  }
  // A loaded volume of 400 x 300 x 200 voxels of 0.25 mm.
  void LoadVolume() {
    CVolumeInfo info;
    // The middle of this volume is voxel (200, 150, 100), half of each length. The tests expect
    // this point wherever the document centres something.
    info.m_dXLen = 400, info.m_dYLen = 300, info.m_dZLen = 200;
    info.m_dVoxelSizeX = info.m_dVoxelSizeY = info.m_dVoxelSizeZ = 0.25;
    info.m_strReconstructionFilterId = "Standard";
    // The volume's figures live in the viewer globals while the loaded flag lives in the document,
    // so a test that needs a volume has to set both.
    ViewerGlobals().SetVolume(info, 1);
    m_doc->m_bVolumeLoaded = TRUE;
  }
  std::vector<UINT> PostedMessages() {
    // A posted message waits in the event queue, so the queue must run before the list is read.
    // The frame's list is not cleared, and a second call in one test would return the earlier
    // messages again.
    QCoreApplication::processEvents();
    std::vector<UINT> messages;
    for (const auto& [message, lParam] : m_frame.posted) {
      EXPECT_EQ(lParam, reinterpret_cast<LPARAM>(m_doc.get()));
      messages.push_back(message);
    }
    return messages;
  }

  // Declared first and so destroyed last: the registry scope still covers the document while that
  // is being torn down.
  orvtest::ScopedRegistry m_registry;
  std::unique_ptr<CSellanDoc> m_doc;
  CTableEngine* m_engine = nullptr;
  COpenHostLink* m_link = nullptr;
  CHintView m_view;
  CSyncFrame m_frame;
};

TEST_F(DocumentAttitudes, UpdateHintsAndSyncCommands) {
  struct HintCase {
    BOOL bSync, bHighRes;
    LPARAM hint;
  };
  // Synchronised, the hint covers the slices and the rendering, otherwise just a narrow part. High
  // resolution drops the bits 0x10100 in both cases: 0x10108 becomes 0x8, and 0x101F4 becomes
  // 0xFC, which also gains the bit 0x8.
  const HintCase hintCases[] = {
      {TRUE, FALSE, 0x10100 | 0x80 | 0x40 | 0x20 | 0x10 | 0x4},
      {TRUE, TRUE, 0xFC},
      {FALSE, FALSE, 0x10100 | 0x8},
      {FALSE, TRUE, 0x8},
  };
  for (const HintCase& c : hintCases) {
    m_doc->m_bSyncRavo = c.bSync;
    m_view.hints.clear();
    m_doc->UpdateAttitude(c.bHighRes, L"test");
    EXPECT_EQ(m_view.hints, std::vector<LPARAM>{c.hint}) << c.bSync << c.bHighRes;
  }

  // Each command leaves exactly one of 33183 and 33184 visible and moves the attitudes.
  m_doc->m_bSyncRavo = TRUE;
  // These references are used across all the sync commands below. The commands therefore have to
  // write into the existing attitudes; replacing the objects would leave the test reading dead
  // ones.
  CAttitude& main = m_doc->GetAttitude(ATTITUDE_MAIN);
  CAttitude& ravo = m_doc->GetAttitude(ATTITUDE_RAVO);
  main.v3dpoi = {5, 6, 7};
  main.fDistanceToEye = 11;
  ravo.fDistanceToEye = 22;
  m_doc->GetAttitude(ATTITUDE_AIRWAY_RAVO).fDistanceToEye = 88;
  // The distances 11, 22 and 88 mark which attitude answers. Synchronised, layout 0 reads the main
  // attitude; decoupled, layout 1 reads the rendering's own; layout 3 reads the airway attitude in
  // either state.
  EXPECT_EQ(m_doc->GetRavoDistanceToEye(0), 11);
  // While synchronised a pick still uses the rendering's own attitude; the airway layout its own.
  EXPECT_EQ(&m_doc->GetRavoAttitude(0, false), &main);
  EXPECT_EQ(&m_doc->GetRavoAttitude(0, true), &ravo);
  EXPECT_EQ(&m_doc->GetRavoAttitude(3, false), &m_doc->GetAttitude(ATTITUDE_AIRWAY_RAVO));
  m_doc->DecoupleRavo();
  EXPECT_FALSE(m_doc->m_bSyncRavo);
  EXPECT_TRUE(m_frame.bSyncToSliceVisible && !m_frame.bDecoupleVisible);
  EXPECT_EQ(ravo.v3dpoi, main.v3dpoi);  // the rendering starts from the slices
  // Taking over the slices' values must not take over their identity: the rendering's attitude
  // keeps its own uid after the copy.
  EXPECT_EQ(ravo.uid, L"ATTITUDE_RAVO_E5EFA0A0-2B24-4d88-8378-CA09D54433CC");
  ravo.v3dpoi = {1, 2, 3};
  // The distance is set again because decoupling has just copied from the main attitude, and the
  // next check needs a value that differs from the main one's 11.
  ravo.fDistanceToEye = 22;
  EXPECT_EQ(m_doc->GetRavoDistanceToEye(1), 22);
  EXPECT_EQ(m_doc->GetRavoDistanceToEye(3), 88);
  m_doc->SyncRavoToSlice();  // the rendering drops its own orientation
  EXPECT_TRUE(m_doc->m_bSyncRavo);
  EXPECT_TRUE(m_frame.bDecoupleVisible && !m_frame.bSyncToSliceVisible);
  EXPECT_EQ(main.v3dpoi, C3DVectorD(5, 6, 7));
  // Both commands are valid only from the decoupled state. An unchanged call count shows that they
  // return before they touch the frame.
  const int nCalls = m_frame.nCalls;
  m_doc->SyncRavoToSlice();  // already synchronised: nothing
  m_doc->SyncSliceToRavo();
  EXPECT_EQ(m_frame.nCalls, nCalls);
  m_doc->DecoupleRavo();
  // This is the opposite direction to SyncRavoToSlice(): there main kept (5, 6, 7) and the
  // rendering's (1, 2, 3) was lost, here (1, 2, 3) wins and main loses its point.
  ravo.v3dpoi = {1, 2, 3};
  m_doc->SyncSliceToRavo();  // the slices take the rendering's attitude
  EXPECT_TRUE(m_frame.bDecoupleVisible && !m_frame.bSyncToSliceVisible);
  EXPECT_EQ(main.v3dpoi, C3DVectorD(1, 2, 3));
  EXPECT_EQ(m_doc->GetRavoDistanceToEye(3), 88);
  main.v3dpoi = {9, 9, 9};
  m_doc->CopyMainAttitudeToRavo();
  EXPECT_EQ(ravo.v3dpoi, C3DVectorD(9, 9, 9));
  // Decoupling copies main, still at (9, 9, 9), to the rendering once more. Main moves to (4, 4,
  // 4) only afterwards, so a rendering that still reads (9, 9, 9) proves that the copy was
  // refused.
  m_doc->DecoupleRavo();
  main.v3dpoi = {4, 4, 4};
  m_doc->CopyMainAttitudeToRavo();  // not synchronised: the rendering keeps its own
  EXPECT_EQ(ravo.v3dpoi, C3DVectorD(9, 9, 9));
  m_doc->SyncRavoToSlice();
  m_doc->DeleteContents();  // shows the state again
  EXPECT_TRUE(m_frame.bDecoupleVisible);
}

TEST_F(DocumentAttitudes, OrientationPresets) {
  // Without a volume nothing moves and nothing is posted.
  CAttitude& main = m_doc->GetAttitude(ATTITUDE_MAIN);
  // The point lies away from the volume's middle, so the checks below can tell an attitude that
  // kept its point from one that was centred.
  main.v3dpoi = {40, 50, 60};
  m_doc->SetAttitudeOrientation(ATTITUDE_MAIN, 5, TRUE);
  EXPECT_EQ(main.v3dup, C3DVectorD(0, 0, 1));
  EXPECT_TRUE(PostedMessages().empty());

  LoadVolume();
  m_doc->DecoupleRavo();
  m_doc->SetAttitudeOrientation(ATTITUDE_MAIN, 5, TRUE);
  EXPECT_EQ(main.v3dup, C3DVectorD(0, -1, 0));
  EXPECT_EQ(main.v3dfore, C3DVectorD(0, 0, 1));
  // Right is fore x up. With fore (0, 0, 1) and up (0, -1, 0) the product is (1, 0, 0); the
  // opposite order would give (-1, 0, 0) and mirror the view.
  EXPECT_EQ(main.v3dright, C3DVectorD(1, 0, 0));
  EXPECT_EQ(main.v3dpoi, C3DVectorD(40, 50, 60));
  const CAttitude& ravo = m_doc->GetAttitude(ATTITUDE_RAVO);
  EXPECT_EQ(ravo.v3dup, main.v3dup);
  EXPECT_EQ(ravo.v3dfore, main.v3dfore);
  EXPECT_EQ(ravo.v3dpoi, C3DVectorD(200, 150, 100));  // decoupled: the volume's middle
  // The two curve attitudes follow the main one's frame here. This holds as long as no arch curve
  // exists to give them a direction of their own.
  EXPECT_EQ(m_doc->GetAttitude(ATTITUDE_SLNR).v3dup, main.v3dup);  // no arch curve yet
  EXPECT_EQ(m_doc->GetAttitude(ATTITUDE_TMJ).v3dup, main.v3dup);
  // One message covers the change although several attitudes moved. The call made before the
  // volume was loaded has added none, or the list would hold two.
  EXPECT_EQ(PostedMessages(), std::vector<UINT>{WMU_UPDATE_POI});

  // The whole table on an attitude that copies to no other. Zero vectors stand for the start
  // frame's (0, 0, 1) up and (0, 1, 0) fore.
  struct Row {
    int preset;
    BOOL bAllViews;
    C3DVectorD up, fore;
  };
  // The flag picks a different frame for the same preset: preset 2 gives up (0, 0, 1) and fore (0,
  // 1, 0) with all views, but up (0, -1, 0) and fore (0, 0, 1) without. Preset 5 with all views is
  // checked above, and preset 1 has no fixed frame and follows after the loop.
  const Row rows[] = {
      {0, TRUE, {0, 0, 1}, {0, 1, 0}},   {2, TRUE, {0, 0, 1}, {0, 1, 0}},   {2, FALSE, {0, -1, 0}, {0, 0, 1}},
      {3, TRUE, {0, 0, 1}, {0, -1, 0}},  {3, FALSE, {0, 1, 0}, {0, 0, 1}},  {4, TRUE, {0, 1, 0}, {0, 0, -1}},
      {4, FALSE, {0, 0, 1}, {0, 1, 0}},  {5, FALSE, {0, 0, -1}, {0, -1, 0}}, {6, TRUE, {0, 0, 1}, {-1, 0, 0}},
      {6, FALSE, {1, 0, 0}, {0, 0, 1}},  {7, TRUE, {0, 0, 1}, {1, 0, 0}},   {7, FALSE, {-1, 0, 0}, {0, 0, 1}},
  };
  CAttitude& a = m_doc->GetAttitude(ATTITUDE_AIRWAY_XYZ);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.preset * 10 + r.bAllViews);
    // Each row starts from a turned but still orthogonal frame (0.6 * 0.8 - 0.8 * 0.6 = 0) that
    // equals no expected result, so a vector the preset fails to write shows up.
    a.v3dup = {0.6, 0.8, 0};
    a.v3dfore = {0.8, -0.6, 0};
    a.v3dpoi = {7, 8, 9};
    m_doc->SetAttitudeOrientation(ATTITUDE_AIRWAY_XYZ, r.preset, r.bAllViews);
    EXPECT_EQ(a.v3dup, r.up);
    EXPECT_EQ(a.v3dfore, r.fore);
    // For preset 6 with all views, fore (-1, 0, 0) x up (0, 0, 1) gives right (0, 1, 0). Right has
    // to be derived again after each change of up or fore.
    EXPECT_EQ(a.v3dright, r.fore.Cross(r.up));
    // Preset 0 is the one in the table that also moves the point, to the volume's middle. The
    // others turn the view around the point it already has.
    EXPECT_EQ(a.v3dpoi, r.preset == 0 ? C3DVectorD(200, 150, 100) : C3DVectorD(7, 8, 9));
  }
  // Preset 1 takes the original attitude's frame and point.
  CAttitude& org = m_doc->GetAttitude(ATTITUDE_ORG);
  org.v3dup = {0, 0.6, 0.8};
  org.v3dfore = {0, 0.8, -0.6};
  org.v3dpoi = {3, 2, 1};
  m_doc->SetAttitudeOrientation(ATTITUDE_AIRWAY_XYZ, 1, FALSE);
  EXPECT_EQ(a.v3dup, org.v3dup);
  EXPECT_EQ(a.v3dpoi, org.v3dpoi);
  // An unknown attitude number raises an exception instead of being ignored, so callers must pass
  // one of the defined numbers.
  EXPECT_THROW(m_doc->SetAttitudeOrientation(9, 0, FALSE), std::out_of_range);
}

TEST_F(DocumentAttitudes, ZoomFieldOfViewAndCrossSectionSize) {
  LoadVolume();
  struct Case {
    double in, stored;
  };
  // The value is held between one zoom voxel (0.08 mm) and the root diameter (80 mm): -5 becomes
  // 0.08, 55.5 stays and 300 becomes 80. One hint goes out per call, also when the value was cut.
  for (const Case& c : {Case{0.01, 0.08}, Case{-5, 0.08}, Case{55.5, 55.5}, Case{80, 80}, Case{300, 80}}) {
    m_view.hints.clear();
    m_doc->SetZoomFOVDiameterMM(c.in);
    EXPECT_EQ(m_doc->GetZoomFOVDiameterMM(), c.stored) << c.in;
    EXPECT_EQ(m_view.hints, std::vector<LPARAM>{0x400000});
  }
  m_doc->SetZoomFOVDiameterVx(500);  // 500 zoom voxels of 0.08 mm
  EXPECT_DOUBLE_EQ(m_doc->GetZoomFOVDiameterMM(), 40);
  // Setter and getter count in different voxels, so the pair does not return what was put in: 500
  // * 0.08 = 40 mm is stored, and 40 / 0.25 = 160 comes back.
  EXPECT_DOUBLE_EQ(m_doc->GetZoomFOVDiameterVx(), 160);  // in voxels of the loaded volume (0.25 mm)

  // Only the height changes; a height below the voxel size becomes the voxel size.
  CCrossSectionImageData* pSection = m_doc->GetCrossSectionImageData(SLNR_CURVE_ID);
  ASSERT_NE(pSection, nullptr);
  pSection->SetWidthMM(30), pSection->SetHeightMM(40);
  // A width of 0 means that the width is to stay, so 30 survives. In the second call the width 0.1
  // is above 0 but below the voxel size, and it is raised to 0.25 just as the height is.
  m_doc->SetCrossSectionDimensions(0, 12.5, SLNR_CURVE_ID);
  EXPECT_EQ(pSection->GetWidthMM(), 30);
  EXPECT_EQ(pSection->GetHeightMM(), 12.5);
  m_doc->SetCrossSectionDimensions(0.1, 0.01, SLNR_CURVE_ID);
  EXPECT_EQ(pSection->GetWidthMM(), 0.25);
  EXPECT_EQ(pSection->GetHeightMM(), 0.25);
  // A key without a record changes nothing and makes none.
  m_doc->SetCrossSectionDimensions(10, 10, L"OTHER");
  EXPECT_EQ(m_doc->GetCrossSectionImageData(L"OTHER"), nullptr);
}

TEST_F(DocumentAttitudes, AlignVolumeToImplant) {
  LoadVolume();
  CMainTabView tabView;
  CFakeImplant implant;
  m_doc->AlignVolumeToImplant(&implant, FALSE);  // no tab view: nothing
  CAttitude& main = m_doc->GetAttitude(ATTITUDE_MAIN);
  // The point is still the start value, so the call left before it moved anything. The tab view is
  // needed because the alignment also switches the layout.
  EXPECT_EQ(main.v3dpoi, C3DVectorD(1, 1, 1));
  m_doc->AddView(&tabView);
  m_doc->AlignVolumeToImplant(nullptr, FALSE);
  EXPECT_TRUE(tabView.layouts.empty());

  // Up keeps its side of the main axis.
  struct Case {
    C3DVectorD up, mainAxis, expectedUp;
  };
  // The sign comes from the old up direction. Up (0, 0, 1) against axis (0, 0, -2) gives a
  // negative product, so the axis is reversed to (0, 0, 1). In the last case the two are
  // perpendicular, the product is 0, and the axis is taken as it is.
  for (const Case& c : {Case{{0, 0, 1}, {0, 0, 2}, {0, 0, 1}}, Case{{0, 0, 1}, {0, 0, -2}, {0, 0, 1}},
                        Case{{0, 0, -1}, {0, 0, 3}, {0, 0, -1}}, Case{{1, 0, 0}, {0, 0, 1}, {0, 0, 1}}}) {
    main.v3dup = c.up;
    implant.mainAxis = c.mainAxis;
    m_view.hints.clear();
    m_doc->AlignVolumeToImplant(&implant, FALSE);
    EXPECT_EQ(main.v3dup, c.expectedUp);
    // Fore is the new up x the implant's second axis: (0, 0, 1) x (1, 0, 0) = (0, 1, 0). Right
    // then comes out as (0, 1, 0) x (0, 0, 1) = (1, 0, 0), the second axis itself.
    EXPECT_EQ(main.v3dfore, c.expectedUp.Cross(C3DVectorD(1, 0, 0)));
    EXPECT_EQ(main.v3dright, main.v3dfore.Cross(main.v3dup));
    EXPECT_EQ(main.v3dpoi, C3DVectorD(40, 80, 120));  // position / 0.25 mm
    EXPECT_EQ(m_view.hints, std::vector<LPARAM>{0xFC});
  }
  EXPECT_EQ(tabView.layouts, std::vector<int>(4, 0));  // the XYZ layout each time
  EXPECT_EQ(main.v3dvolumeCenter, C3DVectorD());
  // The volume centre moves only when the tab view gives this answer. With the answer 0 used so
  // far it stayed at its default, as the check above shows. The answer is left set for the
  // branches below.
  tabView.partialSliceAnswer = static_cast<LRESULT>(WMU_OPEN_PARTIAL_SLICE_CUBE);
  m_doc->AlignVolumeToImplant(&implant, FALSE);
  EXPECT_EQ(main.v3dvolumeCenter, C3DVectorD(40, 80, 120));

  // With the initial position: the recorded state by the comparison's answer.
  // Applying a recorded state moves the arch curve's current cross section from 7 to 2; only the
  // slice-attitude branch brings 7 back, with notification (off, then set).
  CFakeStateLink state;
  CCurveData* pCurve = m_doc->GetCurveData(SLNR_CURVE_ID);
  ASSERT_NE(pCurve, nullptr);
  CUpdateRecorder curveView;
  pCurve->RegisterView(&curveView);
  state.onApply = [&] { m_doc->GetCurveData(SLNR_CURVE_ID)->m_iCurrentCrossSection = 2; };
  m_doc->SetVolumeStateLink(&state);
  plat::ui::MessageBoxRecorder boxes;
  struct Branch {
    int answer;
    BOOL bModified;
    int saveAnswer;  // 0: no question
    std::size_t applied;
    std::vector<LPARAM> hints;
    int crossSection;
    std::vector<LPARAM> curveHints;
  };
  // Answer 0 applies nothing. Answer 1 applies the state and sends 0xFC. Answer 2 sends 0x200FF
  // and keeps the cross section the state brought, 2. On a modified document it asks first: No
  // applies the state without saving, Cancel leaves everything, so the cross section stays at 7.
  const Branch branches[] = {
      {0, FALSE, 0, 0, {}, 7, {}},
      {1, FALSE, 0, 1, {0xFC}, 7, {0x1007, 0x5007}},
      {2, FALSE, 0, 1, {0x200FF}, 2, {}},
      {2, TRUE, IDNO, 1, {0x200FF}, 2, {}},
      {2, TRUE, IDCANCEL, 0, {}, 7, {}},
  };
  for (const Branch& b : branches) {
    SCOPED_TRACE(b.answer * 10 + b.saveAnswer);
    state.iAnswer = b.answer;
    state.applied.clear();
    tabView.commands.clear();
    tabView.layouts.clear();
    // The cross section and the recorder are reset in this order on purpose of the check: whatever
    // the earlier branch left behind must not count as a result of this one.
    pCurve->m_iCurrentCrossSection = 7;
    curveView.hints.clear();
    m_doc->SetModifiedFlag(b.bModified);
    // An answer is prepared just for the branches that expect the question, so a question in any
    // other branch is not covered by one.
    if (b.saveAnswer) boxes.Answer(b.saveAnswer);
    m_view.hints.clear();
    m_view.objects.clear();
    m_doc->AlignVolumeToImplant(&implant, TRUE);
    EXPECT_EQ(state.applied.size(), b.applied);
    EXPECT_EQ(m_view.hints, b.hints);
    // The wider update carries the implant as its object, which lets the views find what the
    // volume was aligned to.
    if (b.answer == 2 && b.applied) {
      EXPECT_EQ(m_view.objects.back(), static_cast<CObject*>(&implant));
    }
    // The command and the switch to layout 0 happen whatever the comparison says, even when
    // nothing is applied or the user cancels.
    EXPECT_EQ(tabView.commands, std::vector<UINT>{33253});  // the partial slice is zoomed out first
    EXPECT_EQ(tabView.layouts, std::vector<int>{0});
    EXPECT_EQ(m_doc->GetCurveData(SLNR_CURVE_ID)->m_iCurrentCrossSection, b.crossSection);
    EXPECT_EQ(curveView.hints, b.curveHints);
  }
  EXPECT_TRUE(boxes.Failures().empty());
  // The recorder and the tab view are locals that die before TearDown() destroys the document, so
  // both must be taken off while they still exist.
  pCurve->UnregisterView(&curveView);
  m_doc->RemoveView(&tabView);
}

// Without a link set the document compares and applies the implant's recorded state itself: a
// turned slice attitude comes back; the same state changes nothing.
TEST_F(DocumentAttitudes, AligningToAnImplantAppliesItsRecordedStateThroughTheDocument) {
  LoadVolume();
  CMainTabView tabView;
  m_doc->AddView(&tabView);
  CFakeImplant implant;
  CAttitude& main = m_doc->GetAttitude(ATTITUDE_MAIN);
  main.v3dpoi = C3DVectorD(100, 80, 60);
  // The state is recorded with the point at (100, 80, 60), and the comparison with 0 right after
  // proves that writing and comparing agree before anything is changed.
  implant.state = m_doc->GetCurrentStateXML(TRUE, FALSE, L"InternalState");
  ASSERT_EQ(m_doc->CompareVolumeState(implant.state), 0);
  m_view.hints.clear();
  m_doc->AlignVolumeToImplant(&implant, TRUE);
  EXPECT_TRUE(m_view.hints.empty());

  main.v3dpoi = C3DVectorD(7, 8, 9);
  // Up and fore are written by hand, so right has to be updated before the frame is used. Left
  // stale, the three vectors would no longer belong together.
  main.v3dup = C3DVectorD(0, 1, 0), main.v3dfore = C3DVectorD(0, 0, 1);
  main.UpdateRight();
  // A changed slice attitude alone gives 1, the answer that applies the state without a question
  // about saving.
  ASSERT_EQ(m_doc->CompareVolumeState(implant.state), 1);
  m_doc->AlignVolumeToImplant(&implant, TRUE);
  EXPECT_EQ(m_doc->CompareVolumeState(implant.state), 0);
  EXPECT_EQ(m_doc->GetAttitude(ATTITUDE_MAIN).v3dpoi, C3DVectorD(100, 80, 60));
  ASSERT_FALSE(m_view.hints.empty());
  EXPECT_EQ(m_view.hints.back(), 0xFC);  // after the state's own updates
  m_doc->RemoveView(&tabView);
}

TEST_F(DocumentAttitudes, FilterPresetReplacesChainsAndVois) {
  const std::wstring kMips = RAVO_MIPS_IMAGE_FILTERS, kRaySum = RAVO_RAYSUM_IMAGE_FILTERS, kXYZ = XYZ_IMAGE_FILTERS;
  CImageFilterCollection& chains = m_doc->m_imageFilterCollection;
  // A preset without parts changes nothing.
  chains.SelectByName(kXYZ, FALSE);
  // No appliers are set yet, so this call also shows that the document copes without them: no
  // width changes, and the document is not marked as modified even though notification is on.
  const int iStartWidth = chains.Lookup(kXYZ)->m_densityConversion.GetWindowWidth();
  m_doc->ApplyFilterPreset(L"<Filter/>", TRUE);
  EXPECT_EQ(chains.Lookup(kXYZ)->m_densityConversion.GetWindowWidth(), iStartWidth);
  EXPECT_FALSE(m_doc->IsModified());

  struct Case {
    const wchar_t* current;  // the current chain
    BOOL bSlice;
    const wchar_t* ravoKey;  // the chain the rendering part names
    BOOL bVois, bNotify;
    const wchar_t* sliceTarget;  // the chain that takes the slice part (null: none)
    BOOL bSliceEnabled;
    const wchar_t* ravoTarget;  // the chain that takes the rendering part (null: none)
    unsigned kind;              // the rendering kind afterwards (9: unchanged)
    std::vector<std::pair<std::wstring, LPARAM>> chainHints;  // what the chains' views hear, in order
    BOOL bModified;
  };
  // The first value reports new filter settings to the chain that took the slice part. The second
  // goes to the current chain, also when the rendering part went into another one.
  const LPARAM kAll = kFilterUpdateAll, kVoiControls = 0x88000;
  // Without notification the settings still change, but no chain view hears of it and the document
  // stays unmodified. The rendering kind follows the chain: 2 for the MIPS chain, 3 for the ray
  // sum chain, and 0 once a VOI set comes with it. An unchanged kind reads 9.
  const Case cases[] = {
      {XYZ_IMAGE_FILTERS, TRUE, L"", FALSE, TRUE, XYZ_IMAGE_FILTERS, TRUE, nullptr, 9, {{kXYZ, kAll}}, TRUE},
      {XYZ_IMAGE_FILTERS, TRUE, L"", FALSE, FALSE, XYZ_IMAGE_FILTERS, TRUE, nullptr, 9, {}, FALSE},
      // The rendering chain is current: the slices go to the XYZ chain when the preset has a rendering chain.
      {RAVO_MIPS_IMAGE_FILTERS, TRUE, RAVO_MIPS_IMAGE_FILTERS, FALSE, TRUE, XYZ_IMAGE_FILTERS, TRUE,
       RAVO_MIPS_IMAGE_FILTERS, 2, {{kXYZ, kAll}, {kMips, kVoiControls}}, TRUE},
      // ... and into the current chain with its filters off when it has none.
      {RAVO_RAYSUM_IMAGE_FILTERS, TRUE, L"", FALSE, TRUE, RAVO_RAYSUM_IMAGE_FILTERS, FALSE, nullptr, 9, {{kRaySum, kAll}},
       TRUE},
      {XYZ_IMAGE_FILTERS, FALSE, RAVO_RAYSUM_IMAGE_FILTERS, FALSE, TRUE, nullptr, TRUE, RAVO_RAYSUM_IMAGE_FILTERS, 3,
       {{kXYZ, kVoiControls}}, TRUE},
      // A VOI set wins the rendering kind.
      {XYZ_IMAGE_FILTERS, FALSE, RAVO_RAYSUM_IMAGE_FILTERS, TRUE, TRUE, nullptr, TRUE, RAVO_RAYSUM_IMAGE_FILTERS, 0,
       {{kXYZ, kVoiControls}}, TRUE},
      {XYZ_IMAGE_FILTERS, FALSE, L"", TRUE, FALSE, nullptr, TRUE, nullptr, 9, {}, FALSE},
      // A rendering chain the collection lacks changes nothing.
      {XYZ_IMAGE_FILTERS, FALSE, L"NoSuchImageFilters", FALSE, TRUE, nullptr, TRUE, nullptr, 9, {}, FALSE},
  };
  CFakePresetAppliers appliers;
  m_doc->SetFilterPresetAppliers(&appliers);
  CXYZView xyzView;
  m_doc->AddView(&xyzView);
  // One recording view on each chain; every hint is noted with its chain's key.
  struct CChainView : CUpdateRecorder {
    // The override writes to the shared list instead of the view's own hints. One list for all the
    // chains keeps the order between them, which separate lists would lose.
    void SendMessage(UINT message, WPARAM, LPARAM lParam) override {
      if (message == WMU_UPDATE) pHeard->emplace_back(strKey, lParam);
    }
    std::wstring strKey;
    std::vector<std::pair<std::wstring, LPARAM>>* pHeard = nullptr;
  };
  std::vector<std::pair<std::wstring, LPARAM>> heard;
  std::vector<std::unique_ptr<CChainView>> chainViews;
  for (std::size_t i = 0; i < chains.GetCount(); ++i) {
    chainViews.push_back(std::make_unique<CChainView>());
    chainViews.back()->strKey = chains.GetKeyAt(i);
    chainViews.back()->pHeard = &heard;
    chains.GetAt(i)->AddView(chainViews.back().get());
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "current " << plat::ToUtf8(c.current) << " ravo " << plat::ToUtf8(c.ravoKey)
                                    << " vois " << c.bVois << " notify " << c.bNotify);
    // One document serves all the cases, so every chain goes back to width 100 with its filters
    // on. Otherwise a width set by an earlier case could pass for a result of this one.
    for (std::size_t i = 0; i < chains.GetCount(); ++i) {
      chains.GetAt(i)->m_densityConversion.SetWindowWidth(100);
      chains.GetAt(i)->EnableFilters(TRUE);
    }
    chains.SelectByName(c.current, FALSE);
    // Cleared after the chain has been selected, so a hint caused by the selection is not counted.
    heard.clear();
    // The value 9 is none of the kinds a preset sets here, so finding it afterwards means that the
    // preset left the kind alone.
    m_doc->m_ravoImageData.uiRenderingMethod = 9;
    m_doc->SetModifiedFlag(FALSE);
    m_doc->m_vois.Clear();
    // Two entries, a selection of 1 and a factor of 0.5 all differ from what a replaced set shows:
    // one entry, no selection and a factor of 1.
    m_doc->m_vois.Add(CVOI2());
    m_doc->m_vois.Add(CVOI2());
    m_doc->m_vois.SetSelectedIndex(1);
    m_doc->m_vois.SetOpacityFactor(0.5f);
    const int nSetLut = m_engine->nSetLut;
    xyzView.hints.clear();
    appliers.bSlice = c.bSlice, appliers.bVois = c.bVois, appliers.strRavoKey = c.ravoKey;
    appliers.pUnits = nullptr;

    m_doc->ApplyFilterPreset(L"<Filter/>", c.bNotify);

    // The pointer was cleared before the call, so this proves both that the appliers were asked
    // and that they got the document's own units rather than a copy.
    EXPECT_EQ(appliers.pUnits, &m_doc->m_hounsfieldUnits);
    for (std::size_t i = 0; i < chains.GetCount(); ++i) {
      const std::wstring& key = chains.GetKeyAt(i);
      const int iExpected = c.sliceTarget && key == c.sliceTarget  ? CFakePresetAppliers::kSliceWidth
                            : c.ravoTarget && key == c.ravoTarget ? CFakePresetAppliers::kRavoWidth
                                                                  : 100;
      EXPECT_EQ(chains.GetAt(i)->m_densityConversion.GetWindowWidth(), iExpected) << plat::ToUtf8(key);
      if (c.sliceTarget && key == c.sliceTarget) {
        EXPECT_EQ(chains.GetAt(i)->AreFiltersEnabled(), c.bSliceEnabled);
      }
    }
    EXPECT_EQ(m_doc->m_ravoImageData.uiRenderingMethod, c.kind);
    // The XYZ view is told just when the rendering kind has changed, and then with a single hint.
    EXPECT_EQ(xyzView.hints, c.kind == 9 ? std::vector<LPARAM>{} : std::vector<LPARAM>{0x80088});
    EXPECT_EQ(heard, c.chainHints);
    EXPECT_EQ(m_doc->IsModified(), c.bModified);
    if (c.bVois) {
      // The set is the preset's, with no selection and the full factor, and the tables went out.
      ASSERT_EQ(m_doc->m_vois.GetCount(), 1u);
      EXPECT_EQ(m_doc->m_vois[0].iWindowWidth, 400);
      EXPECT_EQ(m_doc->m_vois.GetSelectedIndex(), -1);
      EXPECT_EQ(m_doc->m_vois.GetOpacityFactor(), 1.0f);
      // Replacing the set sends the tables to the engine exactly once. Level 3000 is the level of
      // the preset's entry, so an opacity above 0 there shows that the new set, not the old one,
      // was used.
      EXPECT_EQ(m_engine->nSetLut, nSetLut + 1);
      EXPECT_EQ(m_engine->opacities, m_doc->m_vecVOIOpacities);
      EXPECT_GT(m_engine->opacities[3000], 0.0);
    } else {
      EXPECT_EQ(m_doc->m_vois.GetCount(), 2u);
      EXPECT_EQ(m_doc->m_vois.GetSelectedIndex(), 1);
      EXPECT_EQ(m_engine->nSetLut, nSetLut);
    }
  }
  m_doc->RemoveView(&xyzView);
  m_doc.reset();  // the chains go before their views
}

TEST_F(DocumentAttitudes, CrossSectionViewModeReadoutsAndXYZLayout) {
  // Both values are written in turn, so one of the passes must change the stored number whatever
  // it was at the start. All three curves take the mode, and no view is notified.
  for (int iMode : {0, 1}) {
    m_doc->SetCrossSectionViewMode(iMode);
    for (const wchar_t* key : {SLNR_CURVE_ID, TMJ1_CURVE_ID, TMJ2_CURVE_ID})
      EXPECT_EQ(m_doc->GetCurveData(key)->m_iCrossSectionVersion, iMode) << plat::ToUtf8(key);
  }
  EXPECT_TRUE(m_view.hints.empty());

  // Without the views nothing happens; an information view without a window gets nothing.
  m_doc->ShowDensityValue(1500, 3);
  m_doc->ShowCursorPosition({1, 2, 3}, 3);
  m_doc->RelayoutXYZView();
  CInformationView info;
  CXYZView xyz;
  m_doc->AddView(&info);
  m_doc->AddView(&xyz);
  // The information view is attached but reports no window, so this value has to be dropped and
  // must not appear later, when the window is there.
  m_doc->ShowDensityValue(1500, 3);
  EXPECT_TRUE(info.densities.empty());
  info.bHasWindow = TRUE;
  m_doc->ShowDensityValue(-12.5, 7);
  m_doc->ShowCursorPosition({4.5, 5, 6}, 8);
  EXPECT_EQ(info.densities, (std::vector<std::pair<double, std::intptr_t>>{{-12.5, 7}}));
  EXPECT_EQ(info.positions, (std::vector<std::pair<C3DVectorD, std::intptr_t>>{{C3DVectorD(4.5, 5, 6), 8}}));
  m_doc->RelayoutXYZView();
  // A single entry shows that the call made before the view was attached was not kept for later.
  // The size is the one the view itself reports.
  EXPECT_EQ(xyz.layouts, (std::vector<std::pair<int, int>>{{640, 480}}));
  m_doc->RemoveView(&xyz);
  m_doc->RemoveView(&info);
}

TEST_F(DocumentAttitudes, ReconstructionRequestThroughAnOpenLink) {
  LoadVolume();
  plat::ui::MessageBoxRecorder boxes;
  CAttitude attitude;
  const C3DVectorD poi(12.5, 25, 37.5);
  struct Case {
    const char* name;
    BOOL bZoomMode;
    BOOL bExtended;
    std::wstring id, desc, factoryId, factoryDesc;
    std::vector<std::pair<UINT, int>> boxes;  // string id, answer
    bool fired;
    BOOL bResetWindow;
    std::vector<std::wstring> selected;
  };
  // A different filter matters in zoom mode only: Sharp against the loaded Standard asks, OK sends
  // the request with the window reset, Cancel sends nothing. With an empty identifier the text
  // after the prefix counts, so "[Factory] Standard" equals the loaded filter and no question
  // comes. An extended field of view gives its notice in normal mode but not in zoom mode.
  const Case cases[] = {
      {"normal, extended field of view", FALSE, TRUE, L"Sharp", L"[User] Sharp", L"", L"", {{314, IDOK}}, true, FALSE, {}},
      {"zoom, same filter", TRUE, TRUE, L"Standard", L"[User] Standard", L"", L"", {}, true, FALSE, {}},
      {"zoom, other filter, OK", TRUE, FALSE, L"Sharp", L"", L"", L"", {{559, IDOK}}, true, TRUE, {}},
      {"zoom, other filter, Cancel", TRUE, FALSE, L"Sharp", L"", L"", L"", {{559, IDCANCEL}}, false, FALSE, {}},
      {"identifier from the description", TRUE, FALSE, L"", L"[Factory] Standard", L"", L"", {}, true, FALSE, {}},
      {"volume's own filter without factory set", TRUE, FALSE, L"Bone", L"[This Volume] Bone", L"", L"",
       {{620, IDOK}}, false, FALSE, {}},
      {"volume's own filter with factory set", FALSE, FALSE, L"Bone", L"[This Volume] Bone", L"Bone",
       L"[FactoryPreset] Bone", {}, true, FALSE, {L"[FactoryPreset] Bone"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_link->requests.clear();
    m_doc->m_bZoomReconstructionMode = c.bZoomMode;
    CZRKDData& record = m_doc->GetZRKDData(c.bZoomMode);
    record.Clear();
    // The flag sits on the normal record in both modes. It is written after Clear(), because in
    // normal mode this is the same record and clearing it would wipe the flag.
    m_doc->GetZRKDData(FALSE).m_bExtendBottom = c.bExtended;
    record.m_strCurrentFilterId = c.id, record.m_strCurrentFilterDesc = c.desc;
    // The user's set is added first and shares the identifier with the factory set. A search by
    // identifier alone would find "[User] Bone", so the document has to look for the factory one.
    record.AddVolumeFilterParamSet(L"[User] " + c.factoryId, c.factoryId);
    if (!c.factoryDesc.empty()) record.AddVolumeFilterParamSet(c.factoryDesc, c.factoryId);
    for (const auto& [id, answer] : c.boxes) {
      std::wstring text;
      plat::ui::LoadString(id, text);
      // An empty text would mean that the string table lacks the entry, and the expected box could
      // then not be told from one without a message.
      EXPECT_FALSE(text.empty());
      boxes.Expect(text, id == 620 ? MB_ICONERROR : 0, id == 559 ? MB_OKCANCEL : MB_OK, answer);
    }
    attitude.v3dvolumeCenter = {1, 2, 3};
    m_doc->ReconstructVolume(poi, attitude);
    ASSERT_EQ(m_link->requests.size(), c.fired ? 1u : 0u);
    if (c.fired) {
      EXPECT_EQ(m_link->requests[0].bZoom, c.bZoomMode);
      EXPECT_EQ(m_link->requests[0].poi, poi);
      // The attitude came in with the centre (1, 2, 3), yet the request carries the volume's
      // middle. The document fills in the centre itself and does not rely on the caller.
      EXPECT_EQ(m_link->requests[0].centre, C3DVectorD(200, 150, 100));
      EXPECT_EQ(m_link->requests[0].bResetWindow, c.bResetWindow);
    }
    // A volume's own filter is replaced by the factory set of its identifier.
    EXPECT_EQ(record.m_strCurrentFilterDesc, c.selected.empty() ? c.desc : c.selected.back());
    const auto failures = boxes.Failures();
    EXPECT_TRUE(failures.empty()) << (failures.empty() ? "" : failures[0]);
  }
}

TEST_F(DocumentAttitudes, MarkingTablesReachTheEngine) {
  m_doc->m_vois.Add(CVOI2(1000, 200, 0.0f, CVOI2::RIGHT_UP_FAULT, 0.5f, 0x0000FF, 0xFF0000, L"a", 0, 7999));
  m_doc->m_vois.Add(CVOI2(500, 300, 0.5f, CVOI2::Trapezoid, 1.0f, 0x00FF00, 0x00FF00, L"b", 0, 7999));
  std::vector<std::uint32_t> colours(8000);
  std::vector<double> opacities(8000);
  // The expected tables come from the VOI set itself, built apart from the document's copy, so the
  // test checks the transfer and not the shape of the curves.
  m_doc->m_vois.RebuildTables(colours.data(), opacities.data(), 8000);
  struct Case {
    BOOL bModified, bRender;
    LPARAM hint;
  };
  // The hint is put together from parts: 0x2080000 is the base, an unmodified call adds 0x10100
  // and rendering adds 0x88. With both, 0x2080000 + 0x10100 + 0x88 = 0x2090188.
  for (const Case& c : {Case{TRUE, FALSE, 0x2080000}, Case{FALSE, FALSE, 0x2090100}, Case{TRUE, TRUE, 0x2080088},
                        Case{FALSE, TRUE, 0x2090188}}) {
    m_doc->SetModifiedFlag(FALSE);
    m_view.hints.clear();
    // Emptied for each case, so equal colours afterwards mean that the tables were sent again and
    // are not those of the case before.
    m_engine->colours.clear();
    m_doc->ApplyMarkingLUT(c.bModified, c.bRender);
    EXPECT_EQ(m_view.hints, std::vector<LPARAM>{c.hint});
    EXPECT_EQ(m_doc->IsModified(), c.bModified);
    EXPECT_EQ(m_engine->colours, colours);
    EXPECT_EQ(m_engine->opacities, opacities);
  }
  EXPECT_EQ(m_doc->m_vecVOIColors, colours);

  // The colour map of the marking table: cool, rainbow, and rgb for anything else.
  EXPECT_EQ(m_doc->m_lutForMarking.iLevelCountMarked, 200);
  struct MapCase {
    const wchar_t* name;
    std::uint32_t level1, level200;
  };
  // Names are compared with their case, so "Cool" falls through to the rgb map. For cool, hue
  // 299.4 / 60 = 4.99 lies in sector 4, where red rises: 0.99 * 255 gives 252, or 0xFC, with blue
  // at 255. Rainbow level 1 has 1.5 / 60 * 255 = 6.4, so its green is 6.
  const MapCase maps[] = {
      {L"cool", 0xFC00FF, 0x00FFFF},     // hue 299.4: sector 4; hue 180: cyan
      {L"rainbow", 0xFF0600, 0xFF00FF},  // hue 1.5; hue 300: magenta
      {L"rgb", 0xFF0500, 0x0000FF},      // hue 1.2; hue 240: blue
      {L"Cool", 0xFF0500, 0x0000FF},
  };
  for (const MapCase& m : maps) {
    SCOPED_TRACE(std::string(m.name, m.name + std::wcslen(m.name)));
    // The name changes between the calls while the document stays the same, so it has to be read
    // again at each update and not just once at the start.
    orvtest::SetRegistryString(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Debug", L"strCmapName", m.name);
    m_engine->segments.clear();
    m_doc->UpdateRavoLUTForMarking();
    EXPECT_EQ(m_engine->segments, std::vector<int>{0});
    EXPECT_EQ(m_engine->marking.iLevelCountMarked, 200);
    // Level 0 stands for unmarked and must stay fully transparent. Level 201 is past the marked
    // count of 200 and must be empty, so the ramp may not run on to the end of the table.
    EXPECT_EQ(m_engine->marking.m_rgb[0], 0u);
    EXPECT_EQ(m_engine->marking.m_dAlpha[0], 0.0);
    EXPECT_EQ(m_engine->marking.m_rgb[1], m.level1);
    EXPECT_EQ(m_engine->marking.m_rgb[200], m.level200);
    EXPECT_EQ(m_engine->marking.m_dAlpha[200], 1.0);
    EXPECT_EQ(m_engine->marking.m_rgb[201], 0u);
  }
}

TEST(MarkingTables, HueRampsAndElementForm) {
  const CLutForMarkingCool cool(200);
  // The hue runs from 300 down to 180 over 200 levels, a step of -0.6. Level 1 is already one step
  // in, at 299.4, and the end value is reached exactly at level 200. The tolerance covers the
  // rounding of float.
  for (int k = 1; k <= 200; ++k) EXPECT_NEAR(cool.HueOfLevel(k), 300.0 - 0.6 * k, 1e-3) << k;
  EXPECT_FLOAT_EQ(cool.HueOfLevel(1), 299.4f);
  EXPECT_FLOAT_EQ(cool.HueOfLevel(200), 180.0f);
  const CLutForMarkingRgb rgb(200);
  // The rgb ramp goes up from 0 to 240, so a step is 240 / 200 = 1.2 and level 1 is again one step
  // from the start.
  EXPECT_FLOAT_EQ(rgb.HueOfLevel(1), 1.2f);
  EXPECT_FLOAT_EQ(rgb.HueOfLevel(200), 240.0f);
  // Every level's colour against the hue: the largest channel is 255 and the smallest 0.
  for (int k = 1; k <= 200; ++k) {
    // The table holds colours with red in the high byte, and the shifts here depend on that. The
    // written element below uses the opposite order.
    const std::uint32_t c = cool.m_rgb[k];
    const unsigned r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
    EXPECT_EQ(std::max({r, g, b}), 255u) << k;
    EXPECT_EQ(std::min({r, g, b}), 0u) << k;
  }

  CLutForMarking table;
  // Assigning the hue table to a plain one takes over colours and count but not the type: the
  // plain table writes itself under its own element name.
  table.Assign(cool);
  const CNode node = table.WriteXML();
  EXPECT_EQ(node.GetName(), "CLutForMarking");
  EXPECT_EQ(node.FindChild("strName")->GetAttribute("value").GetValue(), "CLutForMarking");
  EXPECT_EQ(node.FindChild("iLevelCountMarked")->GetAttribute("value").GetValue(), "200");
  const CNode* clut = node.FindChild("CLUT");
  ASSERT_NE(clut, nullptr);
  // This is the capacity of the table and not the number of items: just level 0 and the 200 marked
  // levels are written, which makes the 201 items checked below.
  EXPECT_EQ(clut->FindChild("iLevelCountMax")->GetAttribute("value").GetValue(), "256");
  std::vector<const CNode*> items;
  for (const CNode& child : clut->Children())
    if (child.GetName() == "ITEM") items.push_back(&child);
  ASSERT_EQ(items.size(), 201u);
  EXPECT_EQ(items[0]->GetAttribute("crColor").GetValue(), "0X00000000");
  EXPECT_EQ(items[0]->GetAttribute("fAlpha").GetValue(), "0");
  EXPECT_EQ(items[0]->GetAttribute("iLevel").GetValue(), "0");
  // The items carry their data in named attributes, unlike the single fields above, which put it
  // in "value".
  EXPECT_EQ(items[0]->FindAttribute("value"), nullptr);
  EXPECT_EQ(items[200]->GetAttribute("crColor").GetValue(), "0X00FFFF00");  // cyan in red-low order
  EXPECT_EQ(items[200]->GetAttribute("fAlpha").GetValue(), "1");
  // Red and blue change places on the way out: level 1 is 0xFC00FF in the table and FF00FC in the
  // text.
  EXPECT_EQ(items[1]->GetAttribute("crColor").GetValue(), "0X00FF00FC");

  const CNode hue = cool.WriteXML();
  EXPECT_EQ(hue.GetName(), "CLutForMarkingHueSpectrum");
  // The element name and the strName field differ for a hue table, so neither may be derived from
  // the other. The start and end hue are written in addition, as fAS and fAE.
  EXPECT_EQ(hue.FindChild("strName")->GetAttribute("value").GetValue(), "CLutForAirway");
  EXPECT_EQ(hue.FindChild("fAS")->GetAttribute("value").GetValue(), "300");
  EXPECT_EQ(hue.FindChild("fAE")->GetAttribute("value").GetValue(), "180");
  // The target begins with 10 levels and a ramp of its own. Assigning has to replace the count and
  // the hue range along with the colours, or the hue of a level would no longer fit its colour.
  CLutForMarkingRgb other(10);
  other.Assign(cool);
  EXPECT_EQ(other.GetHueStart(), 300.0f);
  EXPECT_EQ(other.iLevelCountMarked, 200);
}

}  // namespace atttest
