// The document's commands: the tool buttons, the data-set, display, cut and synchronisation
// commands, the galleries' states and the commands on the selected object.
#include <QString>

#include "foundation/Registry/RegistryEx.h"
#include "viewer/core/ViewerGlobals.h"
#include "foundation/SmartLog.h"
#include "platform/text/Text.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/StringTable.h"
#include "viewer/core/CurveIds.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/document/SellanDocFiles.h"
#include "viewer/model/AnnotationBase.h"
#include "viewer/model/AnnotationText.h"
#include "viewer/model/CarveList.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/shell/MainTabDocument.h"

namespace {

// OnExportState loads this text by its number.
const plat::ui::NeutralTexts kCommandTexts{
    {145, L"You must save the data set before you can export it.\nWould you like to save the data set now?"},
};

// In mode kZrkd RouteToolButton disables the tool buttons, and kSelect is the mode a tool falls
// back to when its button is pressed again.
constexpr int kSelect = 1, kMeasureSpline = 5, kCarve = 12, kZrkd = 8;

// The tool buttons: command, tool mode.
constexpr std::pair<UINT, int> kToolButtons[] = {
    {32782, 1},  {32794, 2},  {32791, 3},  {26009, 4},  {32795, 6},  {241, 7},   {33192, 9},  {33237, 10}, {33242, 11},
    {33260, 12}, {33274, 13}, {33275, 14}, {33276, 15}, {522, 19},   {594, 20},  {595, 21},   {526, 22},
};

// OnCmdMsg takes a result of 0 or more as the sign of a tool button, so -1 must stay free of
// meaning as a mode.
int ToolModeOf(UINT nID) {
  for (const auto& [id, mode] : kToolButtons)
    if (id == nID) return mode;
  return -1;
}

// The annotation gallery's item for a tool mode; -1 for the others.
int AnnotationItemOf(int iMode) {
  // The pairs repeat those of kToolButtons in the other direction; a mode changed in one place has
  // to change in the other, or the gallery marks the wrong item.
  switch (iMode) {
    case 10: return 33237;
    case 11: return 33242;
    case 13: return 33274;
    case 14: return 33275;
    case 15: return 33276;
    case 19: return 522;
    case 20: return 594;
    case 21: return 595;
    default: return -1;
  }
}

// The snapshot gallery's items and their modes.
constexpr std::pair<UINT, int> kSnapshotItems[] = {{33660, 16}, {33661, 17}, {33662, 18}};

// The command part of OnCmdMsg: with pExtra it only says that there is a handler.
template <class Run>
BOOL HandleCommand(void* pExtra, Run run) {
  // For a command, a non-null pExtra is a question, not an order: the flag is set and run is not
  // called. Otherwise asking whether a command has a handler would already carry it out.
  if (pExtra) {
    *static_cast<bool*>(pExtra) = true;
    return TRUE;
  }
  run();
  return TRUE;
}

constexpr LPARAM kObjectChanged = 0x800088;
constexpr UINT kWmCommand = 0x0111;
constexpr UINT ID_PRINT = 33089, ID_SHOW_CT_FOLDER = 33127;

}  // namespace

BOOL CSellanDoc::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
  // Built once, on the first call, and shared by all documents; the entries are member pointers
  // and Route gets the document to call them on. An entry with nullptr as its handler, such as
  // kCmdSaveState, supplies just the state of the command.
  static const plat::ui::CommandMap<CSellanDoc> map{
      {ID_PRINT, &CSellanDoc::OnPrint, &CSellanDoc::OnUpdatePrint},
      {ID_SHOW_CT_FOLDER, &CSellanDoc::OnShowCTFolder},
      {kCmdOpenDataSet, &CSellanDoc::OnFileOpenDataSet, &CSellanDoc::OnUpdateOpenDataSet},
      {kCmdNew, &CSellanDoc::OnFileNew, &CSellanDoc::OnUpdateFileNew},
      {kCmdNewFilterPreset, &CSellanDoc::OnNewFilterPreset, &CSellanDoc::OnUpdateFileNew},
      {kCmdExport, &CSellanDoc::OnExportState, &CSellanDoc::OnUpdateExportState},
      {kCmdSavePrompt, &CSellanDoc::OnFileSave, &CSellanDoc::OnUpdateSave},
      {kCmdQuickSave, &CSellanDoc::OnFileQuicksave, &CSellanDoc::OnUpdateSave},
      {kCmdSaveState, nullptr, &CSellanDoc::OnUpdateSaveState},
      {kCmdFitToWindow, &CSellanDoc::OnFitToWindow},
      {kCmdScoutImage, &CSellanDoc::OnShowScoutImage, &CSellanDoc::OnUpdateScoutImage},
      {kCmdUndoCut, &CSellanDoc::OnUndoLastCut},
      {kCmdDynamicCutY, &CSellanDoc::OnCutYDynamic, &CSellanDoc::OnUpdateCutYDynamic},
      {kCmdSyncToRavo, &CSellanDoc::OnToolsSyncToRavo},
      {kCmdSyncToSlice, &CSellanDoc::OnToolsSyncToSlice},
      {kCmdSyncDecouple, &CSellanDoc::OnToolsSyncDecouple},
      {kCmdAutoContrast, &CSellanDoc::OnAutoContrast},
      {kCmdResetContrast, &CSellanDoc::OnResetContrast},
      {kCmdCancelJob, &CSellanDoc::OnCancelJob},
      {kCmdImplants, &CSellanDoc::OnPlaceImplant, &CSellanDoc::OnUpdateVolumeLoaded},
      {kCmdAnnotationGallery, nullptr, &CSellanDoc::OnUpdateAnnotationGallery},
      {kCmdSnapshotGallery, nullptr, &CSellanDoc::OnUpdateSnapshotGallery},
      {kCmdOrientationGallery, nullptr, &CSellanDoc::OnUpdateOrientationGallery},
      {kCmdXInvert, nullptr, &CSellanDoc::OnUpdateInvert},
      {kCmdZInvert, nullptr, &CSellanDoc::OnUpdateInvert},
      {kCmdObjectIncrease, &CSellanDoc::OnObjectIncreaseSize, &CSellanDoc::OnUpdateObjectIncreaseSize},
      {kCmdObjectDecrease, &CSellanDoc::OnObjectDecreaseSize, &CSellanDoc::OnUpdateObjectDecreaseSize},
      {kCmdObjectShow, &CSellanDoc::OnObjectShow, &CSellanDoc::OnUpdateObjectShow},
      {kCmdObjectLock, &CSellanDoc::OnObjectLock, &CSellanDoc::OnUpdateObjectLock},
      {kCmdObjectDelete, &CSellanDoc::OnObjectDelete},
      {kCmdTextOutline, &CSellanDoc::OnObjectTextOutline, &CSellanDoc::OnUpdateObjectTextOutline},
      {kCmdShowText, &CSellanDoc::OnObjectShowText, &CSellanDoc::OnUpdateObjectShowText},
      {kCmdRulersOnImage, &CSellanDoc::OnRulersOnImage, &CSellanDoc::OnUpdateRulersOnImage},
      {kCmdMoreLineColors, &CSellanDoc::OnObjectLineColor},
      {kCmdMorePointColors, &CSellanDoc::OnObjectPointColor},
      {kCmdLineColorControl, nullptr, &CSellanDoc::OnUpdateLineColorControl},
      {kCmdPointColorControl, nullptr, &CSellanDoc::OnUpdatePointColorControl},
      {kCmdAlignLeft, &CSellanDoc::OnTextAlignLeft, &CSellanDoc::OnUpdateTextAlign},
      {kCmdAlignCenter, &CSellanDoc::OnTextAlignCenter, &CSellanDoc::OnUpdateTextAlign},
      {kCmdAlignRight, &CSellanDoc::OnTextAlignRight, &CSellanDoc::OnUpdateTextAlign},
      {kCmdUndoCarve, &CSellanDoc::OnUndoLastCarve, &CSellanDoc::OnUpdateUndoLastCarve},
      {kCmdTubeRemovePoint, &CSellanDoc::OnTubeRemoveControlPoint},
      {kCmdTubeInsertPoint, &CSellanDoc::OnTubeInsertControlPoint},
      {kCmdTubeEditPoint, &CSellanDoc::OnTubeEditControlPoint},
      {kCmdObjectFont, &CSellanDoc::OnObjectFont},
      {kCmdLineColorSelector, nullptr, &CSellanDoc::OnUpdateLineColorSelector},
      {kCmdPointColorSelector, nullptr, &CSellanDoc::OnUpdatePointColorSelector},
  };
  // The map is asked first, then the id ranges and galleries, then the tool buttons; what none of
  // them takes goes to the base class.
  if (map.Route(*this, nID, nCode, pExtra)) return TRUE;
  // Five consecutive ids, whose offset from the first is the corner number RouteIndicator uses.
  if (nID >= kCmdIndicatorNone && nID <= kCmdIndicatorNone + 4) return RouteIndicator(nID, nCode, pExtra);
  if (nID >= kCmdOrientationFirst && nID <= kCmdOrientationLast) return RouteOrientationItem(nID, nCode, pExtra);
  for (const auto& [id, mode] : kSnapshotItems)
    if (nID == id) return RouteSnapshotItem(nID, nCode, pExtra);
  // The update request alone is answered here; the gallery's command itself passes on down to the
  // base class.
  if (nID == kCmdCutGallery && nCode == CN_UPDATE_COMMAND_UI) {
    // Another cut only while the engine has a plane left.
    static_cast<CCmdUI*>(pExtra)->Enable(m_bVolumeLoaded && m_cutPlanes.size() < m_nMaxCuttingPlanes ? TRUE : FALSE);
    return TRUE;
  }
  // kCmdDrawSpline has no entry in kToolButtons, hence the separate test.
  if (ToolModeOf(nID) >= 0 || nID == kCmdDrawSpline) return RouteToolButton(nID, nCode, pExtra);
  return CDocumentBase::OnCmdMsg(nID, nCode, pExtra);
}

// ---- tool buttons ----

BOOL CSellanDoc::RouteToolButton(UINT nID, int nCode, void* pExtra) {
  // The spline command gets its mode here because ToolModeOf would give -1 for it.
  const int iMode = nID == kCmdDrawSpline ? kMeasureSpline : ToolModeOf(nID);
  if (nCode == CN_UPDATE_COMMAND_UI) {
    auto* pCmdUI = static_cast<CCmdUI*>(pExtra);
    // While a spline is being drawn, the select and spline buttons stay enabled and the other
    // tools are disabled. In mode 5, for example, 32782 can be pressed and 32794 cannot; in mode
    // kZrkd neither can.
    const bool bSelectLike = nID == 32782 || nID == kCmdDrawSpline;
    bool bEnable = m_bVolumeLoaded && m_iToolMode != kZrkd;
    if (!bSelectLike) bEnable = bEnable && m_iToolMode != kMeasureSpline;
    pCmdUI->Enable(bEnable ? TRUE : FALSE);
    pCmdUI->SetCheck(m_iToolMode == iMode ? 1 : 0);
    return TRUE;
  }
  // FALSE tells the caller that the message was not handled here.
  if (nCode != CN_COMMAND) return FALSE;
  if (nID == kCmdDrawSpline) return FALSE;  // the axial view handles it
  if (pExtra) {
    *static_cast<bool*>(pExtra) = true;
    return TRUE;
  }
  CSmartLog_ log(m_iLogChannel, L"CDocumentBase::OnTool(%u)", nID);
  // Select is not a toggle: pressing it again keeps the select mode.
  if (nID == 32782) {
    SetToolMode(kSelect, FALSE);
    return TRUE;
  }
  // Each press of this button drops the tube selection and puts the brush back to the default
  // diameter, including the press that switches the mode off. Without object services the
  // document's own default is used.
  if (iMode == 9) {
    m_tubes.SetSelection(nullptr, FALSE);
    m_dmmNerveBrushDiameter =
        m_pObjectServices ? m_pObjectServices->GetDefaultTubeDiameter() : m_fmmTubeDiameterDefault;
  }
  // Entering the carve mode ends the coupling of rendering and slices. The test needs the old
  // mode, so it must stay before SetToolMode; leaving the mode does not couple them again.
  if (iMode == kCarve && m_iToolMode != kCarve) DecoupleRavo();
  // A second press of the active tool goes back to select: 33237 gives mode 10 when another tool
  // is active, and mode 1 when 10 is active already.
  SetToolMode(m_iToolMode == iMode ? kSelect : iMode, FALSE);
  return TRUE;
}

// ---- data set ----

void CSellanDoc::OnFileOpenDataSet() {
  if (!m_pDataSetDialogs) return;
  OpenDataSetRequest request;
  // The setting is read on each call and is off by default. It enables the folder tree, and it
  // also enables the back button, which the volume hierarchy can do alone.
  const DWORD dwAllowRoot =
      CRegistryEx(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Debug").ReadDWord(L"bAllowChangeRootFolder", 0);
  request.bShowFolderTree = dwAllowRoot ? TRUE : FALSE;
  request.bShowBackButton = dwAllowRoot || m_bShowVolumeHierarchy ? TRUE : FALSE;
  request.strFolder = m_szVolumeFolder;
  request.strDataSetID = m_szVolumeID;
  // The request carries the choice back in its own fields; when the dialog reports no choice, the
  // document stays as it was.
  if (!m_pDataSetDialogs->OpenDataSet(request)) return;
  // Windows paths ignore case, so C:\Data and c:\data count as the same folder and cause no
  // update.
  if (QString::fromStdWString(request.strFolder).compare(QString::fromStdWString(m_szVolumeFolder), Qt::CaseInsensitive) != 0) {
    // The views read the folder from the document, so the new one is put in place for the length
    // of the update. The old one is then restored, because LoadData gets the new folder as an
    // argument and should find the document still describing the loaded volume.
    const std::wstring old = m_szVolumeFolder;
    m_szVolumeFolder = request.strFolder;
    UpdateAllViews(nullptr, 0x104000, nullptr);
    m_szVolumeFolder = old;
  }
  LoadData(request.strFolder, request.strDataSetID, request.strStatusID);
}

// Always enabled: the rule answers before the main frame's, which keeps its own Open disabled.
void CSellanDoc::OnUpdateOpenDataSet(CCmdUI* pCmdUI) { pCmdUI->Enable(TRUE); }

// Loads the current data set again with an empty status id in place of a stored state.
void CSellanDoc::OnFileNew() {
  LoadData(m_szVolumeFolder, m_szVolumeID, L"");
}

// Shared by the new-document and the new-filter-preset commands; both wait until the document is
// not busy.
void CSellanDoc::OnUpdateFileNew(CCmdUI* pCmdUI) { pCmdUI->Enable(m_bVolumeLoaded && !m_bBusy ? TRUE : FALSE); }

void CSellanDoc::OnFileSave() { DoFileSave(); }

void CSellanDoc::OnUpdateSave(CCmdUI* pCmdUI) { pCmdUI->Enable(CanSaveDataset()); }

void CSellanDoc::OnUpdateSaveState(CCmdUI* pCmdUI) { pCmdUI->Enable(m_bVolumeLoaded && CanSaveDataset() ? TRUE : FALSE); }

// A link in stand-alone mode counts as closed, so the export and scout image commands are disabled
// with it.
bool CSellanDoc::IsHostLinkOpen() const { return m_pHostLink && !m_pHostLink->IsStandAlone(); }

// The host is sent a status id, not the data, so the state on screen must have been saved first.
// An unmodified document with an id is exported without a question.
void CSellanDoc::OnExportState() {
  std::wstring strStatusID = GetCurrentStatusUID();
  if (strStatusID.empty() || IsModified()) {
    // The old id is dropped first because it describes the state before the changes. Answering No,
    // or a failed save, leaves it empty and ends the export below.
    strStatusID.clear();
    std::wstring text;
    plat::ui::LoadString(145, text);
    // The save runs just after a Yes, and the id is read again just after a successful save.
    if (AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDYES &&
        OnSaveDocument(DataSetStateFilePath(m_szVolumeFolder, m_szVolumeID)))
      strStatusID = GetCurrentStatusUID();
  }
  if (strStatusID.empty() || !m_pHostLink) return;
  m_pHostLink->FireExportRequest({{m_szVolumeFolder, m_szVolumeID, {strStatusID}}});
}

void CSellanDoc::OnUpdateExportState(CCmdUI* pCmdUI) {
  pCmdUI->Enable(m_bVolumeLoaded && IsHostLinkOpen() && CanSaveDataset() ? TRUE : FALSE);
}

void CSellanDoc::OnShowScoutImage() {
  if (m_pHostLink) m_pHostLink->FireShowScoutImage(m_szCTTaskID);
}

void CSellanDoc::OnUpdateScoutImage(CCmdUI* pCmdUI) {
  pCmdUI->Enable(m_bHasScoutImage && m_bVolumeLoaded && IsHostLinkOpen() ? TRUE : FALSE);
}

// ---- display ----

void CSellanDoc::OnFitToWindow() {
  // The views show the images at their size while the fixed scale is set.
  m_bFixedScale = !m_bFixedScale;
  // The setting also changes without a volume; there is then no image to redraw.
  if (m_bVolumeLoaded) UpdateAllViews(nullptr, static_cast<LPARAM>(0x8000807F), nullptr);
}

BOOL CSellanDoc::RouteIndicator(UINT nID, int nCode, void* pExtra) {
  // The first id stands for corner 0, so kCmdIndicatorNone + 3 gives corner 3.
  const int iCorner = static_cast<int>(nID - kCmdIndicatorNone);
  if (nCode == CN_UPDATE_COMMAND_UI) {
    auto* pCmdUI = static_cast<CCmdUI*>(pExtra);
    pCmdUI->Enable(m_bVolumeLoaded);
    pCmdUI->SetCheck(GetOrientationIndicatorCorner() == iCorner ? 1 : 0);
    return TRUE;
  }
  if (nCode != CN_COMMAND) return FALSE;
  if (pExtra) {
    *static_cast<bool*>(pExtra) = true;
    return TRUE;
  }
  SetOrientationIndicatorCorner(iCorner);
  UpdateAllViews(nullptr, 0x807C, nullptr);
  return TRUE;
}

// The document can veto the command but has no handler for it. With a volume loaded, routing goes
// on so that the command's real owner sets its state.
void CSellanDoc::OnUpdateInvert(CCmdUI* pCmdUI) {
  if (!m_bVolumeLoaded) pCmdUI->Enable(FALSE);
  else pCmdUI->ContinueRouting();
}

// ---- cuts, sculpts and synchronisation ----

void CSellanDoc::OnUndoLastCut() { m_cutPlanes.RemoveLast(); }

void CSellanDoc::OnCutYDynamic() {
  CSmartLog_ log(m_iLogChannel, L"mn2h| CSellanDoc::OnCutYDynamic()");
  // The 3D window moves the last cut plane with the slices while the cut mode is 2.
  int& eCutMode = m_ravoImageData.eCutMode;
  if (eCutMode == 2) {
    eCutMode = 0;
  } else {
    eCutMode = 2;
    // SendMessage returns after the command was handled, so the cut is in place before the views
    // update their controls. Switching the mode off sends no command and leaves the cut planes
    // alone.
    if (m_pMainWnd) m_pMainWnd->SendMessage(kWmCommand, kCmdCutYPlus, 0);
  }
  UpdateAllViews(nullptr, DocHint::UPDATE_CONTROLS, nullptr);
}

void CSellanDoc::OnUpdateCutYDynamic(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_ravoImageData.eCutMode == 2 ? 1 : 0); }

void CSellanDoc::OnToolsSyncToRavo() {
  // The coupling has to come first: UpdateAttitude reads the flag to decide whether the slices are
  // redrawn as well.
  SyncSliceToRavo();
  UpdateAttitude(TRUE, L"CSellanDoc::OnToolsSyncToRavo");
  UpdateAllViews(nullptr, DocHint::UPDATE_CONTROLS, nullptr);
}

void CSellanDoc::OnToolsSyncToSlice() {
  // The slices keep their attitude here, so the hint differs from the one OnToolsSyncToRavo causes
  // through UpdateAttitude.
  SyncRavoToSlice();
  UpdateAllViews(nullptr, 0x8088, nullptr);
}

void CSellanDoc::OnToolsSyncDecouple() {
  DecoupleRavo();
  UpdateAllViews(nullptr, DocHint::UPDATE_CONTROLS, nullptr);
}

// ---- contrast and jobs ----

void CSellanDoc::OnAutoContrast() {
  AutoAdjustContrast(nullptr);
  m_imageFilterCollection.NotifyViews(TRUE);
  SetModifiedFlag(TRUE);
}

void CSellanDoc::OnResetContrast() {
  // Acts on the density conversion that is current at the time of the call, then has the views
  // refreshed and marks the document as modified.
  GetCurrentDensityConversion().ResetToFullRange();
  m_imageFilterCollection.NotifyViews(TRUE);
  SetModifiedFlag(TRUE);
}

void CSellanDoc::OnCancelJob() {
  // The id is the one StartRavoMovie stored. It is not emptied here, so StartRavoMovie goes on
  // refusing a new job until it is.
  if (!m_strCurrentJobId.empty() && m_pEngine)
    if (CRenderingEngine* pEngine = m_pEngine->GetRenderingEngine()) pEngine->CancelJob(m_strCurrentJobId);
}

void CSellanDoc::OnUpdateVolumeLoaded(CCmdUI* pCmdUI) { pCmdUI->Enable(m_bVolumeLoaded); }

void CSellanDoc::OnPlaceImplant() {
  // The main attitude supplies the default placement, used unless the tab shows a calculated curve
  // with a current cross section.
  const CAttitude& main = GetAttitude(1);
  C3DVectorD mainAxis = main.v3dup, subAxis = main.v3dright;
  // SetImplantAt is given millimetres while the attitude is in voxels: 200 at 0.2 mm becomes 40
  // mm.
  C3DVectorD point = main.v3dpoi * ViewerGlobals().GetVoxelSizeMM();
  if (GetCurrentLayoutTab() == 1)
    if (const CCurveData* pCurve = m_splines.FindByName(SLNR_CURVE_ID)) {
      // An index below 0 means that no cross section is current; the implant then keeps the main
      // attitude's placement.
      if (pCurve->m_bCalculated && pCurve->m_iCurrentCrossSection >= 0) {
        // The cast is needed because GetCrossSectionPlane is not a const method. The implant's
        // main axis becomes the plane's normal and its second axis the plane's vertical, with the
        // centre converted to millimetres as above.
        const C3DSlicePlane plane = const_cast<CCurveData*>(pCurve)->GetCrossSectionPlane(
            pCurve->m_iCurrentCrossSection, GetCurveStateRecords(SLNR_CURVE_ID).crossSection);
        mainAxis = plane.vectNormal;
        subAxis = plane.vectVertical;
        point = plane.vectCenter * ViewerGlobals().GetVoxelSizeMM();
      }
    }
  SetImplantAt(mainAxis, subAxis, point, nullptr);
}

// ---- galleries ----

void CSellanDoc::OnUpdateAnnotationGallery(CCmdUI* pCmdUI) {
  pCmdUI->Enable(m_bVolumeLoaded);
  // Updated on each state request, so the gallery's selection follows the tool mode without a
  // notification of its own; modes that are no annotation tool clear it with -1.
  m_iAnnotationGallerySelection = AnnotationItemOf(m_iToolMode);
}

// The orientation gallery's items: presets 0 .. 7 under the gallery's state rule.
BOOL CSellanDoc::RouteOrientationItem(UINT nID, int nCode, void* pExtra) {
  if (nCode == CN_UPDATE_COMMAND_UI) {
    OnUpdateOrientationGallery(static_cast<CCmdUI*>(pExtra));
    return TRUE;
  }
  if (nCode != CN_COMMAND) return FALSE;
  // The item runs inside HandleCommand, so a mere question about the handler does not turn the
  // volume.
  return HandleCommand(pExtra, [&] { OnOrientationItem(nID); });
}

// The snapshot gallery's items: a tool mode each, checked while it is the current one.
BOOL CSellanDoc::RouteSnapshotItem(UINT nID, int nCode, void* pExtra) {
  // Item 33660 works without a database; the other two also need one to be available.
  const bool bDatabaseItem = nID != 33660;
  const bool bAvailable = m_bVolumeLoaded && (!bDatabaseItem || IsDatabaseAvailable());
  if (nCode == CN_UPDATE_COMMAND_UI) {
    auto* pCmdUI = static_cast<CCmdUI*>(pExtra);
    pCmdUI->Enable(bAvailable ? TRUE : FALSE);
    int iMode = 0;
    for (const auto& [id, mode] : kSnapshotItems)
      if (id == nID) iMode = mode;
    pCmdUI->SetCheck(m_iToolMode == iMode ? 1 : 0);
    return TRUE;
  }
  if (nCode != CN_COMMAND) return FALSE;
  return HandleCommand(pExtra, [&] { OnSnapshotItem(nID); });
}

BOOL CSellanDoc::OnSnapshotItem(UINT nItemID) {
  for (const auto& [id, mode] : kSnapshotItems) {
    if (id != nItemID) continue;
    // The conditions are tested again here because a command can arrive without its state having
    // been updated first.
    const bool bAccepted = m_bVolumeLoaded && (id == 33660 || IsDatabaseAvailable());
    if (!bAccepted) return FALSE;
    // Toggles like the tool buttons: choosing the active snapshot mode returns to select.
    SetToolMode(m_iToolMode == mode ? kSelect : mode, FALSE);
    return TRUE;
  }
  return FALSE;
}

void CSellanDoc::OnUpdateSnapshotGallery(CCmdUI* pCmdUI) {
  pCmdUI->Enable(m_bVolumeLoaded);
  // Cleared first, so that no item stays marked once the tool mode is not a snapshot mode.
  m_iSnapshotGallerySelection = -1;
  for (const auto& [id, mode] : kSnapshotItems)
    if (m_iToolMode == mode) m_iSnapshotGallerySelection = static_cast<int>(id);
}

void CSellanDoc::OnOrientationItem(UINT nItemID) {
  // The items are numbered from 551 in preset order: item 556 is preset 5.
  const int iPreset = static_cast<int>(nItemID) - 551;
  const int iLayout = GetCurrentLayoutTab();
  int iAttitude = 1;
  BOOL bAllViews = TRUE;
  LPARAM lHint = 0xFC;
  // These two tabs use the single-view presets and a narrower update hint. The preset goes to the
  // tab's own attitude once its curve is calculated; before that it goes to attitude 1.
  if (iLayout == 1 || iLayout == 2) {
    bAllViews = FALSE;
    lHint = 0x87;
    if (iLayout == 1 && IsCurveValid(SLNR_CURVE_ID)) iAttitude = 3;
    if (iLayout == 2 && (IsCurveValid(TMJ1_CURVE_ID) || IsCurveValid(TMJ2_CURVE_ID))) iAttitude = 4;
  }
  SetAttitudeOrientation(iAttitude, iPreset, bAllViews);
  UpdateAllViews(nullptr, lHint, nullptr);
}

void CSellanDoc::OnUpdateOrientationGallery(CCmdUI* pCmdUI) {
  BOOL bEnable = m_bVolumeLoaded;
  const int iLayout = GetCurrentLayoutTab();
  // The lock matters just when OnOrientationItem would turn the curve's own attitude, so the tab
  // and curve conditions here must match the ones there.
  if (bEnable && iLayout == 1 && IsCurveValid(SLNR_CURVE_ID))
    bEnable = !GetCurveStateRecords(SLNR_CURVE_ID).axial.IsAttitudeLocked();
  else if (bEnable && iLayout == 2 && (IsCurveValid(TMJ1_CURVE_ID) || IsCurveValid(TMJ2_CURVE_ID)))
    bEnable = !GetCurveStateRecords(TMJ1_CURVE_ID).axial.IsAttitudeLocked();
  pCmdUI->Enable(bEnable);
}

// A curve that does not exist and one that is not calculated yet both count as not valid.
bool CSellanDoc::IsCurveValid(const wchar_t* lpszKey) {
  const CCurveData* pCurve = m_splines.FindByName(lpszKey);
  return pCurve && pCurve->m_bCalculated;
}

// ---- the selected object ----

void CSellanDoc::ObjectChanged() {
  // The handlers below call this after a successful change, which keeps the modified flag and the
  // redraw together.
  SetModifiedFlag(TRUE);
  UpdateAllViews(nullptr, kObjectChanged, nullptr);
}

void CSellanDoc::OnObjectIncreaseSize() {
  // Without an active object the command does nothing, and the document is not marked as modified.
  if (C3DObjectBase* pObject = GetActiveObject()) {
    pObject->IncreaseSize();
    ObjectChanged();
  }
}

void CSellanDoc::OnObjectDecreaseSize() {
  if (C3DObjectBase* pObject = GetActiveObject()) {
    pObject->DecreaseSize();
    ObjectChanged();
  }
}

void CSellanDoc::OnUpdateObjectIncreaseSize(CCmdUI* pCmdUI) {
  // The object sets the state itself, since the limits of its size are its own; with no object the
  // command is disabled.
  if (C3DObjectBase* pObject = GetActiveObject()) pObject->OnUpdateIncreaseSize(pCmdUI);
  else pCmdUI->Enable(FALSE);
}

void CSellanDoc::OnUpdateObjectDecreaseSize(CCmdUI* pCmdUI) {
  if (C3DObjectBase* pObject = GetActiveObject()) pObject->OnUpdateDecreaseSize(pCmdUI);
  else pCmdUI->Enable(FALSE);
}

void CSellanDoc::OnObjectShow() {
  if (C3DObjectBase* pObject = GetActiveObject()) {
    pObject->SetVisible(!pObject->IsVisible());
    ObjectChanged();
  }
}

void CSellanDoc::OnUpdateObjectShow(CCmdUI* pCmdUI) {
  const C3DObjectBase* pObject = GetActiveObject();
  pCmdUI->Enable(pObject ? TRUE : FALSE);
  // The check mark shows the present visibility; the null test comes first because the command is
  // also updated with no object active.
  pCmdUI->SetCheck(pObject && pObject->IsVisible() ? 1 : 0);
}

void CSellanDoc::OnObjectLock() {
  if (C3DObjectBase* pObject = GetActiveObject()) {
    pObject->SetLocked(!pObject->IsLocked());
    ObjectChanged();
  }
}

void CSellanDoc::OnUpdateObjectLock(CCmdUI* pCmdUI) {
  const C3DObjectBase* pObject = GetActiveObject();
  pCmdUI->Enable(pObject ? TRUE : FALSE);
  pCmdUI->SetCheck(pObject && pObject->IsLocked() ? 1 : 0);
}

void CSellanDoc::OnObjectDelete() {
  C3DObjectBase* pObject = GetActiveObject();
  if (!pObject) return;
  // Deleting a curve first offers to save the document, and cancelling that keeps the curve. Other
  // objects are deleted without the question.
  if (dynamic_cast<CCurveData*>(pObject) && !SaveModified()) return;
  ClearObject(pObject->uid, TRUE);
}

void CSellanDoc::OnObjectTextOutline() {
  // The cast gives null for an object of another kind and also when nothing is active, so one test
  // covers both.
  if (auto* pAnnotation = dynamic_cast<CAnnotationBase*>(GetActiveObject())) {
    pAnnotation->SetShowTextOutline(!pAnnotation->IsShowTextOutline());
    ObjectChanged();
  }
}

void CSellanDoc::OnUpdateObjectTextOutline(CCmdUI* pCmdUI) {
  const auto* pAnnotation = dynamic_cast<const CAnnotationBase*>(GetActiveObject());
  pCmdUI->Enable(pAnnotation ? TRUE : FALSE);
  pCmdUI->SetCheck(pAnnotation && pAnnotation->IsShowTextOutline() ? 1 : 0);
}

void CSellanDoc::OnObjectShowText() {
  // The same rule as for the outline: the command acts on annotations and ignores other objects.
  if (auto* pAnnotation = dynamic_cast<CAnnotationBase*>(GetActiveObject())) {
    pAnnotation->SetShowText(!pAnnotation->IsShowText());
    ObjectChanged();
  }
}

void CSellanDoc::OnUpdateObjectShowText(CCmdUI* pCmdUI) {
  const auto* pAnnotation = dynamic_cast<const CAnnotationBase*>(GetActiveObject());
  pCmdUI->Enable(pAnnotation ? TRUE : FALSE);
  pCmdUI->SetCheck(pAnnotation && pAnnotation->IsShowText() ? 1 : 0);
}

void CSellanDoc::OnRulersOnImage() {
  // A display setting, so unlike the object commands it does not set the modified flag here.
  SetShowRulers(!GetShowRulers());
  // The qualified name calls CDocument's own version directly, bypassing an override in a derived
  // class.
  CDocument::UpdateAllViews(nullptr, DocHint::UPDATE_CONTROLS, nullptr);
}

void CSellanDoc::OnUpdateRulersOnImage(CCmdUI* pCmdUI) { pCmdUI->SetCheck(GetShowRulers() ? 1 : 0); }

void CSellanDoc::OnObjectLineColor() {
  // ChooseLineColor returning false means no change, and the document is then not marked as
  // modified.
  if (C3DObjectBase* pObject = GetActiveObject(); pObject && pObject->ChooseLineColor()) ObjectChanged();
}

void CSellanDoc::OnObjectPointColor() {
  if (C3DObjectBase* pObject = GetActiveObject(); pObject && pObject->ChoosePointColor()) ObjectChanged();
}

void CSellanDoc::OnUpdateLineColorControl(CCmdUI* pCmdUI) {
  // The object fills in the control itself, because the command knows nothing of its colours.
  if (C3DObjectBase* pObject = GetActiveObject()) pObject->UpdateLineColorControl(pCmdUI);
  else pCmdUI->Enable(FALSE);
}

void CSellanDoc::OnUpdatePointColorControl(CCmdUI* pCmdUI) {
  if (C3DObjectBase* pObject = GetActiveObject()) pObject->UpdatePointColorControl(pCmdUI);
  else pCmdUI->Enable(FALSE);
}

void CSellanDoc::SetTextAlignment(DWORD dwAlignment) {
  // Alignment exists for text annotations alone; other active objects are left untouched.
  if (auto* pText = dynamic_cast<CAnnotationText*>(GetActiveObject())) {
    pText->SetHorizontalAlignment(dwAlignment);
    ObjectChanged();
  }
}

// The values 0, 1 and 2 must match the order of the three command ids, from which
// OnUpdateTextAlign derives them.
void CSellanDoc::OnTextAlignLeft() { SetTextAlignment(0); }
void CSellanDoc::OnTextAlignCenter() { SetTextAlignment(1); }
void CSellanDoc::OnTextAlignRight() { SetTextAlignment(2); }

void CSellanDoc::OnUpdateTextAlign(CCmdUI* pCmdUI) {
  const auto* pText = dynamic_cast<const CAnnotationText*>(GetActiveObject());
  pCmdUI->Enable(pText ? TRUE : FALSE);
  // The distance from kCmdAlignLeft is the alignment value, so the three ids must be consecutive:
  // the right-align command gives 2 and is checked for a text with alignment 2.
  pCmdUI->SetCheck(pText && pText->dwTextAlignHorizontal == pCmdUI->m_nID - kCmdAlignLeft ? 1 : 0);
}

// ---- the rotation movie ----

BOOL CSellanDoc::StartRavoMovie(const C3DSlicePlane& crossSection) {
  if (!m_strCurrentJobId.empty()) return FALSE;  // a job runs already
  const IMainTabLayouts* pTabView = GetTabLayouts();
  // Layout 4 cannot start a movie, and neither can a document without its tab view.
  if (!pTabView || pTabView->GetCurrentLayout() == 4) return FALSE;
  CRenderingEngine* pEngine = m_pEngine ? m_pEngine->GetRenderingEngine() : nullptr;
  if (!pEngine) return FALSE;
  // The stored id marks the running job: it blocks a second movie and is what OnCancelJob passes
  // to the engine. An empty id means that the engine did not take the job.
  m_strCurrentJobId = pEngine->CreateRavoMovie(pTabView->GetCurrentLayout(), m_movieSettings, crossSection, m_ravoImageData);
  if (m_strCurrentJobId.empty()) return FALSE;
  // The busy state and the progress start after the job was accepted, so the refusals above have
  // nothing to undo.
  SetBusyEvent(true);
  UpdateAllViews(nullptr, DocHint::UPDATE_CONTROLS, nullptr);
  SendProgress(0x10001, 100);
  return TRUE;
}

// ---- sculpting ----

void CSellanDoc::OnUndoLastCarve() {
  // The carve list need not exist; the command then does nothing.
  if (m_pCarveList) m_pCarveList->UndoLastSculpt(true);
}

void CSellanDoc::OnUpdateUndoLastCarve(CCmdUI* pCmdUI) {
  // Enabled while there is at least one sculpt to take back; the list is tested before its count
  // is read.
  pCmdUI->Enable(m_bVolumeLoaded && m_pCarveList && m_pCarveList->GetCount() > 0 ? TRUE : FALSE);
}
