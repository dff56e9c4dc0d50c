/*
 * Lays out the two joints' panoramas and cross-sections around one axial view in nested splitters,
 * and routes the frame's menu commands to those panes. OnCreate builds the splitters first and
 * then binds the joint panes, because GetPaneView finds a pane only through its splitter. Save and
 * export commands are translated into the pane's own command, while DICOM commands run a dialog,
 * gather raw files from the chosen panes and hand them to the host. Which pane a command means is
 * fixed by the tables at the top, so a new command starts there.
 */
#include "viewer/slices/TMJFrame.h"

#include "viewer/slices/PanoramaView.h"
#include "viewer/slices/TMJAxialView.h"

#include <QWidget>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "platform/registry/WinReg.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/widgets/Control.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/core/CurveIds.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/shell/ST_SplitterWnd.h"
#include "viewer/slices/CrossSectionView.h"
#include "viewer/windows/BaseView.h"

IMPLEMENT_DYNCREATE(CTMJFrame, CView)

namespace {

constexpr DWORD kFeatureDicomToDisk = 0x10;
constexpr DWORD kFeatureDicomToServer = 0x08;
// Equals the own attitude the TMJ axial view sets for itself, so all five panes share one
// attitude.
constexpr int kTMJAttitude = 4;
// The same filter key as the axial view's; panes bound to it change contrast together with that
// view.
constexpr const wchar_t* kXYZFilters = L"XYZImageFilters";

// The binding of the four joint panes.
struct PaneBinding {
  CTMJFrame::Pane pane;
  const wchar_t* curveKey;
  const wchar_t* filterKey;
  WORD printType;
};
// The axial pane is absent because its view sets its curve key, filter key and attitude in its
// constructor.
const PaneBinding kBindings[] = {
    {CTMJFrame::PANE_PANORAMA_1, TMJ1_CURVE_ID, L"TMJ1PanoramaImageFilters", 19},
    {CTMJFrame::PANE_CROSS_SECTIONS_1, TMJ1_CURVE_ID, L"TMJ1CrossSectionImageFilters", 20},
    {CTMJFrame::PANE_PANORAMA_2, TMJ2_CURVE_ID, L"TMJ2PanoramaImageFilters", 21},
    {CTMJFrame::PANE_CROSS_SECTIONS_2, TMJ2_CURVE_ID, L"TMJ2CrossSectionImageFilters", 22},
};

// Save and export commands: the pane and the pane's own command.
struct PaneCommand {
  UINT id;
  CTMJFrame::Pane pane;
  UINT paneCommand;
};
// Both joints use the same pane command and differ only in the pane: 33706 and 33708 each become
// 32888, sent to the first or the second panorama.
constexpr PaneCommand kPaneCommands[] = {
    {33706, CTMJFrame::PANE_PANORAMA_1, 32888},       {33707, CTMJFrame::PANE_CROSS_SECTIONS_1, 32890},
    {33708, CTMJFrame::PANE_PANORAMA_2, 32888},       {33709, CTMJFrame::PANE_CROSS_SECTIONS_2, 32890},
    {33710, CTMJFrame::PANE_PANORAMA_1, 32889},       {33711, CTMJFrame::PANE_CROSS_SECTIONS_1, 32891},
    {33712, CTMJFrame::PANE_CROSS_SECTIONS_2, 32891}, {33713, CTMJFrame::PANE_PANORAMA_2, 32889},
};

// DICOM commands: the joint (0 none, 1, 2), the choices offered, the dialog mode and the disk flag.
struct DicomCommand {
  UINT id;
  int nJoint;
  // Each flag both offers a choice and ticks it at first; OnDicomStorage exports a pane only if it
  // was offered and is still ticked.
  bool bAxial, bPanorama, bCrossSections;
  // In the table, single-image commands use 2 or 3 and three-image commands 0 or 1; the even mode
  // of each pair goes with writing to disk.
  int nMode;
  bool bWriteToDisk;
};
constexpr DicomCommand kDicomCommands[] = {
    {33395, 0, true, false, false, 2, true},  {33396, 1, false, true, false, 2, true},
    {33397, 1, false, false, true, 2, true},  {33398, 1, true, true, true, 0, true},
    {33399, 2, false, true, false, 2, true},  {33400, 2, false, false, true, 2, true},
    {33401, 2, true, true, true, 0, true},    {33721, 0, true, false, false, 3, false},
    {33402, 1, false, true, false, 3, false}, {33403, 1, false, false, true, 3, false},
    {33404, 1, true, true, true, 1, false},   {33405, 2, false, true, false, 3, false},
    {33406, 2, false, false, true, 3, false}, {33407, 2, true, true, true, 1, false},
};

// Returns a pointer into the static table, or null for a command the table does not hold, which
// OnCmdMsg takes as a sign to look further.
template <class T, std::size_t N>
const T* FindCommand(const T (&table)[N], UINT nID) {
  for (const T& entry : table)
    if (entry.id == nID) return &entry;
  return nullptr;
}

// Null without a splitter or when the set's current index lies outside its views, so callers must
// check the result.
CWnd* ShownView(const ST_SplitterWnd* pSplitter, int nSet) {
  if (!pSplitter) return nullptr;
  const auto& views = pSplitter->m_views[nSet];
  const int nView = pSplitter->GetCurrentViewIndex(nSet);
  return nView >= 0 && nView < static_cast<int>(views.size()) ? views[static_cast<std::size_t>(nView)] : nullptr;
}

}  // namespace

CTMJFrame::CTMJFrame() : m_iLogChannel(CSmartLog_::GetLogChannelId("Orvella")) {
  CSmartLog_ log(m_iLogChannel, L"CTMJFrame::CTMJFrame()");
}

// The frame owns all four splitters, the three made by CreatePane included.
CTMJFrame::~CTMJFrame() {
  delete m_pSplitterMain;
  delete m_pSplitterCrossSections;
  delete m_pSplitterTop;
  delete m_pSplitterTopRight;
}

CSellanDoc* CTMJFrame::GetSellanDoc() const { return dynamic_cast<CSellanDoc*>(GetDocument()); }

// The axial view and the second panorama are the two sets of the inner top-right splitter, not of
// the top one.
CWnd* CTMJFrame::GetPaneView(Pane pane) const {
  switch (pane) {
    case PANE_PANORAMA_1:
      return ShownView(m_pSplitterTop, 0);
    case PANE_AXIAL:
      return ShownView(m_pSplitterTopRight, 0);
    case PANE_PANORAMA_2:
      return ShownView(m_pSplitterTopRight, 1);
    case PANE_CROSS_SECTIONS_1:
      return ShownView(m_pSplitterCrossSections, 0);
    case PANE_CROSS_SECTIONS_2:
      return ShownView(m_pSplitterCrossSections, 1);
  }
  return nullptr;
}

int CTMJFrame::OnCreate() {
  if (CView::OnCreate() == -1) return -1;
  CCreateContext context{GetDocument()};
  const CRuntimeClass* pPanorama = RUNTIME_CLASS(CPanoramaView);
  const CRuntimeClass* pAxial = RUNTIME_CLASS(CTMJAxialView);
  m_pSplitterMain = new ST_SplitterWnd(0);
  m_pSplitterMain->CreateStaticPanes(this, nullptr, nullptr, &context, false, 0xE900);
  // The main splitter's first row holds the panoramas and the axial view, its second row the
  // cross-sections. The top row's second column is split once more.
  m_pSplitterTop = m_pSplitterMain->CreatePane(0, pPanorama, nullptr, &context, true);
  m_pSplitterCrossSections = m_pSplitterMain->CreatePane(1, RUNTIME_CLASS(CCrossSectionView),
                                                         RUNTIME_CLASS(CCrossSectionView), &context, true);
  m_pSplitterTopRight = m_pSplitterTop->CreatePane(1, pAxial, pPanorama, &context, true);

  const CRegistryEx settings(HKEY_CURRENT_USER, kSettingsKey);
  // Contrast is shared unless the setting is present and zero; then each joint pane gets its own
  // filter chain.
  const bool bSyncContrast = settings.ReadInt(L"bSyncContrast", 1) != 0;
  for (const PaneBinding& b : kBindings) {
    auto* pView = dynamic_cast<CBaseView*>(GetPaneView(b.pane));
    if (!pView) continue;
    pView->m_strCurveKey = b.curveKey;
    pView->m_strImageFilterKey = bSyncContrast ? kXYZFilters : b.filterKey;
    pView->m_iAttitudeIndex = kTMJAttitude;
    pView->SetPrintImageType(b.printType);
    pView->SetNotifyWindow(this);
  }
  m_pSplitterMain->RestoreLayout(400);
  for (ST_SplitterWnd* p : {m_pSplitterMain, m_pSplitterTop, m_pSplitterCrossSections, m_pSplitterTopRight})
    p->SetFlatLook();
  return 0;
}

void CTMJFrame::OnSize(UINT nType, int cx, int cy) {
  // A zero width or height leaves the proportions alone, so they are not collapsed to nothing.
  if (cx != 0 && cy != 0 && m_pSplitterMain) {
    int cur = 0, min = 0;
    m_pSplitterMain->GetRowInfo(0, cur, min);
    m_pSplitterMain->SetRowInfo(0, cy / 2, min);
    // The top-right splitter starts after the first third, so a third for its first column leaves
    // three equal columns. At 1200 by 800 the rows are 400 high, the top columns 400 wide and the
    // cross-sections 600 each.
    const std::pair<ST_SplitterWnd*, int> columns[] = {
        {m_pSplitterTop, cx / 3}, {m_pSplitterTopRight, cx / 3}, {m_pSplitterCrossSections, cx / 2}};
    for (const auto& [pSplitter, size] : columns) {
      pSplitter->GetColumnInfo(0, cur, min);
      pSplitter->SetColumnInfo(0, size, min);
    }
  }
  CView::OnSize(nType, cx, cy);
  // Moving the splitter needs its widget; the sizes set above take effect in RecalcLayout.
  if (m_pSplitterMain && m_pSplitterMain->GetWidget()) {
    m_pSplitterMain->MoveWindow(CRect(0, 0, cx, cy), TRUE);
    m_pSplitterMain->RecalcLayout();
  }
}

// The checks run from document to host, and a missing link makes the cast give null, so the answer
// is then false.
bool CTMJFrame::CanUseDatabaseFeature(DWORD dwFeature) const {
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc || !(pDoc->GetFeatureSet() & dwFeature) || !pDoc->m_bVolumeLoaded) return false;
  const auto* pLink = dynamic_cast<const IHostLink*>(pDoc->GetHostLink());
  return pLink && pLink->IsDatabaseAvailable();
}

BOOL CTMJFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
  if (const PaneCommand* pCommand = FindCommand(kPaneCommands, nID)) {
    CWnd* pView = GetPaneView(pCommand->pane);
    if (!pView) return FALSE;
    if (nCode == CN_COMMAND) {
      // With pExtra the caller asks whether the command has a handler, so the question is passed
      // on and nothing is executed.
      if (pExtra) return pView->OnCmdMsg(pCommand->paneCommand, CN_COMMAND, pExtra);
      pView->SendMessage(WM_COMMAND, pCommand->paneCommand, 0);
      return TRUE;
    }
    if (nCode == CN_UPDATE_COMMAND_UI) return pView->OnCmdMsg(pCommand->paneCommand, nCode, pExtra);
    return FALSE;
  }
  if (const DicomCommand* pCommand = FindCommand(kDicomCommands, nID)) {
    if (nCode == CN_COMMAND) {
      if (pExtra) {
        *static_cast<bool*>(pExtra) = true;
        return TRUE;
      }
      OnDicomStorage(nID);
      return TRUE;
    }
    if (nCode != CN_UPDATE_COMMAND_UI) return FALSE;
    bool bEnable = CanUseDatabaseFeature(pCommand->bWriteToDisk ? kFeatureDicomToDisk : kFeatureDicomToServer);
    // The axial commands belong to no joint and need no curve. The others wait for an idle
    // document and a calculated curve.
    if (bEnable && pCommand->nJoint != 0) {
      CSellanDoc* pDoc = GetSellanDoc();
      const CCurveData* pCurve = pDoc->GetCurveData(pCommand->nJoint == 1 ? TMJ1_CURVE_ID : TMJ2_CURVE_ID);
      bEnable = !pDoc->m_bBusy && pCurve && pCurve->m_bCalculated;
    }
    static_cast<CCmdUI*>(pExtra)->Enable(bEnable ? TRUE : FALSE);
    return TRUE;
  }
  return CView::OnCmdMsg(nID, nCode, pExtra);
}

// The request goes to the dialog holding the offered choices and the last folder, and is read back
// afterwards for ticks, folder and comments.
void CTMJFrame::OnDicomStorage(UINT nID) {
  CSellanDoc* pDoc = GetSellanDoc();
  const DicomCommand* pCommand = FindCommand(kDicomCommands, nID);
  if (!pDoc || !pCommand) return;
  CTMJDicomRequest request;
  request.nMode = pCommand->nMode;
  request.bAxial = pCommand->bAxial;
  request.bPanorama = pCommand->bPanorama;
  request.bCrossSections = pCommand->bCrossSections;
  request.strFolder = ReadDicomExportFolder();
  // Without a dialog, or when it is declined, nothing is exported and the remembered folder stays.
  if (!m_dicomDialog || !m_dicomDialog(request)) return;
  SaveDicomExportFolder(request.strFolder);
  const bool bJoint2 = pCommand->nJoint == 2;
  std::vector<std::wstring> files;
  // Appends a pane's files to the common list. For 33401 with the panorama unticked, the axial
  // view and the second joint's cross-sections are exported.
  auto collect = [&](bool bOffered, bool bTicked, Pane pane) {
    if (auto* pView = dynamic_cast<CBaseView*>(GetPaneView(pane)); bOffered && bTicked && pView)
      pView->ExportRawImages(files);
  };
  collect(pCommand->bAxial, request.bAxial, PANE_AXIAL);
  collect(pCommand->bPanorama, request.bPanorama, bJoint2 ? PANE_PANORAMA_2 : PANE_PANORAMA_1);
  collect(pCommand->bCrossSections, request.bCrossSections, bJoint2 ? PANE_CROSS_SECTIONS_2 : PANE_CROSS_SECTIONS_1);
  // The host is told only when at least one file was written.
  if (files.empty()) return;
  if (auto* pLink = dynamic_cast<IHostLink*>(pDoc->GetHostLink()))
    pLink->FireImagesSavedForDICOM(files, pDoc->m_szPatientID, pDoc->m_szCTTaskID, pCommand->bWriteToDisk ? TRUE : FALSE,
                                   request.strFolder, request.strComments);
}

// The function-local static registers the class once, however often this is called.
void RegisterTMJFrame() { static const CClassInit tmjFrame(RUNTIME_CLASS(CTMJFrame)); }

void CTMJFrame::OnInitialUpdate() {
  CView::OnInitialUpdate();
  for (ST_SplitterWnd* pSplitter : std::initializer_list<ST_SplitterWnd*>{m_pSplitterMain, m_pSplitterCrossSections, m_pSplitterTop, m_pSplitterTopRight})
    if (pSplitter) pSplitter->JoinDocument(GetDocument());
}
