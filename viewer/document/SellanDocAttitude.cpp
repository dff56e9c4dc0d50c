// The document's attitudes: view updates after a change, the coupling of the volume rendering to
// the slices, the orientation presets, the alignment to an implant, the zoom field of view, the
// reconstruction request and the cross-section dimensions.
#include <algorithm>
#include <cmath>

#include "foundation/SmartLog.h"
#include "platform/text/Text.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/StringTable.h"
#include "viewer/core/CurveIds.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/shell/MainTabDocument.h"
#include "viewer/shell/SyncCommands.h"

namespace {

constexpr LPARAM kHintUpdateFov = 0x400000;
constexpr LPARAM kHintSlicesAndRavo = 0xFC;  // AXIAL, RAVO, X, Y, Z, RENDER
constexpr UINT kZoomOutOfPartialSlice = 33253;
constexpr int kXYZLayout = 0;

// ReconstructVolume shows these texts by number through AfxMessageBox, so an id changed here has
// to change there as well.
const plat::ui::NeutralTexts kAttitudeTexts{
    {314, L"Please DO NOT use extended FOV images for diagnosis."},
    {559, L"The current window width and window center values will be reset as the reconstruction filter has "
          L"been changed."},
    {620, L"Failed to reconstruct the volume because the selected reconstruction filter is not installed."},
};

// Up and fore of the orientation presets 2..7 with bAllViews (first) or without; a zero vector keeps
// the start frame's.
struct PresetFrame {
  C3DVectorD up, fore;
};
// The index is the preset number itself, so entries 0 and 1 are empty fillers that
// SetAttitudeOrientation does not read. Preset 5 sets up to (0, -1, 0) and fore to (0, 0, 1);
// preset 3 sets fore alone and preset 2 keeps both start axes.
constexpr PresetFrame kAllViews[8] = {
    {}, {}, {{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, -1, 0}}, {{0, 1, 0}, {0, 0, -1}}, {{0, -1, 0}, {0, 0, 1}},
    {{0, 0, 0}, {-1, 0, 0}}, {{0, 0, 0}, {1, 0, 0}},
};
// Same indexing as kAllViews, but here it is preset 4 that keeps both axes of the start frame.
constexpr PresetFrame kSingleView[8] = {
    {}, {}, {{0, -1, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}}, {{0, 0, 0}, {0, 0, 0}}, {{0, 0, -1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}},
};

// The exact comparison is enough because the tables hold literal zeros; this tests for a marker,
// not for a short vector.
bool IsZero(const C3DVectorD& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// The result is in voxels, the unit of v3dpoi: lengths of 400, 400 and 300 give (200, 200, 150).
C3DVectorD HalfVolume() {
  const CVolumeInfo& volume = ViewerGlobals().volume;
  return C3DVectorD(volume.m_dXLen / 2, volume.m_dYLen / 2, volume.m_dZLen / 2);
}

}  // namespace

// The sender goes into the log and has no other effect; a null one is logged as empty text, since
// %ls needs a valid string.
void CSellanDoc::UpdateAttitude(BOOL bUpdateHighRes, const wchar_t* lpszSender) {
  CSmartLog_ log(m_iLogChannel, L"b0ry| CSellanDoc::UpdateAttitude(bUpdateHighRes=%d, lpszSender=%ls)", bUpdateHighRes,
                 lpszSender ? lpszSender : L"");
  // While coupled, the slices share the attitude with the rendering, so the wider hint takes them
  // in; decoupled, the rendering alone is named. The second part chooses between a full-quality
  // and a low-quality pass.
  const LPARAM lHint = (m_bSyncRavo ? 0xF4 : DocHint::RAVO) | (bUpdateHighRes ? DocHint::RAVO : DocHint::LOWQUALITY);
  UpdateAllViews(nullptr, lHint, nullptr);
}

void CSellanDoc::SyncSliceToRavo() {
  CSmartLog_ log(m_iLogChannel, L"gqZS| CSellanDoc::SyncSliceToRavo()");
  // When coupled already, GetRavoAttitude works on the main attitude and the RAVO entry may be out
  // of date; copying it now would overwrite the slices with old values.
  if (m_bSyncRavo) return;
  m_bSyncRavo = TRUE;
  GetAttitude(ATTITUDE_MAIN).Assign(GetAttitude(ATTITUDE_RAVO));
  UpdateSyncCommands();
}

// Nothing is copied here, unlike in SyncSliceToRavo: once the flag is set, GetRavoAttitude hands
// out the main attitude, so the rendering follows the slices through the flag alone.
void CSellanDoc::SyncRavoToSlice() {
  CSmartLog_ log(m_iLogChannel, L"THQ2| CSellanDoc::SyncRavoToSlice()");
  if (m_bSyncRavo) return;
  m_bSyncRavo = TRUE;
  UpdateSyncCommands();
}

void CSellanDoc::DecoupleRavo() {
  CSmartLog_ log(m_iLogChannel, L"0nYA| CSellanDoc::DecoupleRavo()");
  if (!m_bSyncRavo) return;
  m_bSyncRavo = FALSE;
  // The rendering starts its independent life from the frame it was showing. Without this copy it
  // would jump back to whatever the RAVO entry held from before the coupling.
  GetAttitude(ATTITUDE_RAVO).Assign(GetAttitude(ATTITUDE_MAIN));
  UpdateSyncCommands();
}

// Refreshes the RAVO entry for code that reads it directly, or through GetRavoAttitude with bPick,
// while the views work on the main attitude. A decoupled rendering keeps its own frame.
void CSellanDoc::CopyMainAttitudeToRavo() {
  if (m_bSyncRavo) GetAttitude(ATTITUDE_RAVO).Assign(GetAttitude(ATTITUDE_MAIN));
}

void CSellanDoc::UpdateSyncCommands() {
  if (auto* pFrame = dynamic_cast<ISyncCommandsFrame*>(m_pMainWnd)) pFrame->ShowSyncCommands(m_bSyncRavo != FALSE);
}

// Layout 3 has its own rendering attitude, whatever the coupling. Elsewhere bPick asks for the
// RAVO entry itself even while coupled. The result is a reference, so a caller's change lands in
// the document.
CAttitude& CSellanDoc::GetRavoAttitude(int iLayout, bool bPick) {
  if (iLayout == 3) return GetAttitude(ATTITUDE_AIRWAY_RAVO);
  return GetAttitude(m_bSyncRavo && !bPick ? ATTITUDE_MAIN : ATTITUDE_RAVO);
}

double CSellanDoc::GetRavoDistanceToEye(int iLayout) { return GetRavoAttitude(iLayout, false).fDistanceToEye; }

// Preset 0 gives the default frame at the volume's centre, preset 1 the original frame and point,
// and presets 2 to 7 turn the default frame by the table while keeping the current point of
// interest.
void CSellanDoc::SetAttitudeOrientation(int iAttitude, int iPreset, BOOL bAllViews) {
  CSmartLog_ log(m_iLogChannel, L"3Ob7| CSellanDoc::SetAttitudeOrientation(%d, %d, %d)", iAttitude, iPreset, bAllViews);
  if (!m_bVolumeLoaded) return;
  CAttitude& a = GetAttitude(iAttitude);
  // This is a copy, so SetDefault below leaves the stored original attitude untouched for a later
  // preset 1.
  CAttitude start = GetAttitude(ATTITUDE_ORG);
  C3DVectorD poi = start.v3dpoi;
  if (iPreset != 1) {
    start.SetDefault();
    poi = iPreset == 0 ? HalfVolume() : a.v3dpoi;
  }
  C3DVectorD up = start.v3dup, fore = start.v3dfore;
  if (iPreset >= 2 && iPreset <= 7) {
    const PresetFrame& frame = (bAllViews ? kAllViews : kSingleView)[iPreset];
    if (!IsZero(frame.up)) up = frame.up;
    if (!IsZero(frame.fore)) fore = frame.fore;
  }
  a.v3dpoi = poi;
  a.v3dup = up.Normalized();
  a.v3dfore = fore.Normalized();
  // Runs after both axes are stored, because the right axis has to match the new up and fore.
  a.UpdateRight();
  // A change of the main attitude is passed on to the dependent ones. The SLNR and TMJ attitudes
  // follow just while their curves are not calculated; the two TMJ curves share one attitude, so
  // either of them is enough to hold it back.
  if (iAttitude == ATTITUDE_MAIN) {
    GetAttitude(ATTITUDE_RAVO).Assign(a);
    if (!m_splines[SLNR_CURVE_ID].m_bCalculated) GetAttitude(ATTITUDE_SLNR).Assign(a);
    if (!m_splines[TMJ1_CURVE_ID].m_bCalculated && !m_splines[TMJ2_CURVE_ID].m_bCalculated)
      GetAttitude(ATTITUDE_TMJ).Assign(a);
    // A decoupled rendering takes the new orientation but turns about the volume's centre instead
    // of the slices' point.
    if (!m_bSyncRavo) GetAttitude(ATTITUDE_RAVO).v3dpoi = HalfVolume();
  }
  if (m_pMainWnd) m_pMainWnd->PostMessage(WMU_UPDATE_POI, 0, reinterpret_cast<LPARAM>(this));
}

// With bAlignWithInitialPosition the volume state stored in the implant is restored; otherwise the
// main attitude is turned to the implant's present axes and moved to its position.
void CSellanDoc::AlignVolumeToImplant(const IImplantAxes* pImplant, BOOL bAlignWithInitialPosition) {
  CSmartLog_ log(m_iLogChannel, L"Rro8| CSellanDoc::AlignVolumeToImplant(bAlignWithInitialPosition=%d)",
                 bAlignWithInitialPosition);
  if (!pImplant) return;
  auto* pTabView = dynamic_cast<CCmdTarget*>(FindViewOfClassName("CMainTabView"));
  if (!pTabView) {
    log.LogFormatLineW(L"LIoV| Unable to get CMainTabView pointer");
    return;
  }
  if (auto* pLayout = dynamic_cast<IMainTabLayouts*>(pTabView)) pLayout->ShowLayout(kXYZLayout);
  if (bAlignWithInitialPosition) {
    if (IsPartialSliceCubeOpen()) {
      log.LogFormatLineW(L"FQh9| Partial slice zoomed. Resetting view");
      // The command is called directly on the view, so the zoom is reset before the stored state
      // is compared.
      pTabView->OnCmdMsg(kZoomOutOfPartialSlice, CN_COMMAND, nullptr);
    }
    if (!m_pVolumeStateLink) return;
    const std::wstring strState = pImplant->GetVolumeState();
    // Result 1 restores the state at once, result 2 first offers to save the present work, and for
    // other results the volume stays as it is.
    switch (m_pVolumeStateLink->CompareVolumeState(strState)) {
      case 1: {
        // The state brings the slice attitude only; the current cross section stays.
        const CCurveData* pBefore = m_splines.FindByName(SLNR_CURVE_ID);
        const int iCrossSection = pBefore ? pBefore->m_iCurrentCrossSection : -1;
        m_pVolumeStateLink->SetStateFromString(strState);
        UpdateAllViews(nullptr, kHintSlicesAndRavo, nullptr);
        if (CCurveData* pAfter = m_splines.FindByName(SLNR_CURVE_ID)) pAfter->SetCurrentCrossSection(iCrossSection, TRUE);
        break;
      }
      case 2:
        // Cancelling the save question ends here, before the state is replaced.
        if (!SaveModified()) return;
        m_pVolumeStateLink->SetStateFromString(strState);
        UpdateAllViews(nullptr, 0x200FF, const_cast<CObject*>(dynamic_cast<const CObject*>(pImplant)));
        break;
      default:
        break;
    }
    return;
  }
  CAttitude& a = GetAttitude(ATTITUDE_MAIN);
  const C3DVectorD main = pImplant->GetMainAxis();
  // The axis is flipped when it points away from the present up, so the volume turns by 90 degrees
  // at most. With up (0, 0, 1) and a main axis of (0, 0, -1) the product is -1, the sign flips the
  // axis, and up stays (0, 0, 1).
  const double sign = a.v3dup.Dot(main) >= 0 ? 1.0 : -1.0;
  a.v3dup = (main * sign).Normalized();
  a.v3dfore = a.v3dup.Cross(pImplant->GetSecondAxis()).Normalized();
  a.UpdateRight();
  // Implant positions are in millimetres, attitudes in voxels: 40 mm at a voxel size of 0.2 mm
  // becomes 200.
  const C3DVectorD centre = pImplant->GetPositionMM() / ViewerGlobals().GetVoxelSizeMM();
  if (IsPartialSliceCubeOpen()) {
    log.LogFormatLineW(L"b1QM| Partial slice zoomed. Setting attitude center to poi");
    a.v3dvolumeCenter = centre;
  }
  a.v3dpoi = centre;
  UpdateAllViews(nullptr, kHintSlicesAndRavo, nullptr);
}

double CSellanDoc::GetZoomFOVDiameterMM() {
  CSmartLog_ log(m_iLogChannel, L"Xj5p| CSellanDoc::GetZoomFOVDiameterMM()");
  return m_ZRKDDataZoom.m_dmmFovDiameter;
}

double CSellanDoc::GetZoomFOVDiameterVx() {
  CSmartLog_ log(m_iLogChannel, L"Xj5p| CSellanDoc::GetZoomFOVDiameterMM()");
  return m_ZRKDDataZoom.m_dmmFovDiameter / ViewerGlobals().GetVoxelSizeMM();
}

// Keeps the diameter between one voxel and the root volume's diameter. The lower limit is applied
// last, so it wins if the root diameter is smaller than a voxel. The views are told even when the
// value did not change.
void CSellanDoc::SetZoomFOVDiameterMM(double fDiameter) {
  CSmartLog_ log(m_iLogChannel, L"1yPx| CSellanDoc::SetZoomFOVDiameterMM(fDiameter = %f)", fDiameter);
  m_ZRKDDataZoom.m_dmmFovDiameter =
      std::max(m_ZRKDDataZoom.GetVoxelSize(), std::min(m_ZRKDDataZoom.m_dmmFovDiameterRootVolume, fDiameter));
  UpdateAllViews(nullptr, kHintUpdateFov, nullptr);
}

void CSellanDoc::SetZoomFOVDiameterVx(double fDiameter) {
  SetZoomFOVDiameterMM(fDiameter * m_ZRKDDataZoom.GetVoxelSize());
}

void CSellanDoc::SetZoomDefaults(double dVoxelSizeMM) {
  CZRKDData& zoom = m_ZRKDDataZoom;
  // The root diameter is derived here while no CT folder is set; a record with a folder keeps its
  // own voxel size and root diameter.
  if (zoom.m_strCtFolderPath.empty()) {
    zoom.m_bEnableAdvancedFeatures = TRUE;
    zoom.SetVoxelSize(dVoxelSizeMM);
    // The fraction of the cuboid's height is dropped before scaling: 300.7 at 0.2 mm gives 60 mm.
    zoom.m_dmmFovDiameterRootVolume = std::trunc(GetAttitude(1).v3dcuboid.z) * zoom.GetVoxelSize();
  }
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.LogFormatLineW(L"GQHO| Setting Zoom FOV diameter as %g", zoom.m_dmmFovDiameterRootVolume / 2);
  const double dRoot = zoom.m_dmmFovDiameterRootVolume;
  // The default is half the root diameter, but at least one voxel: a root of 60 mm gives 30 mm.
  zoom.m_dmmFovDiameter = std::max(zoom.GetVoxelSize(), std::min(dRoot, dRoot / 2));
}

// Settles which filter to use, asks the user where needed and then passes the request to the host.
// Both early returns come before rAttitude is changed and before anything is sent.
void CSellanDoc::ReconstructVolume(const C3DVectorD& v3dfmmPOI, CAttitude& rAttitude) {
  CSmartLog_ log(m_iLogChannel, L"KC3d| ReconstructVolume(v3dfmmPOI, rattitude)");
  const BOOL bZoom = IsZRKDToolEnabled();
  if (!bZoom && m_ZRKDDataNormal.m_bExtendBottom) AfxMessageBox(314, MB_OK);
  CZRKDData* pRecord = &GetZRKDData(bZoom);
  std::wstring strId = pRecord->m_strCurrentFilterId;
  std::wstring strDesc = pRecord->m_strCurrentFilterDesc;
  log.LogFormatLineW(L"7mcv| strCurrentFilterId   = %ls", strId.c_str());
  log.LogFormatLineW(L"7FjI| strCurrentFilterDesc = %ls", strDesc.c_str());
  // Without an id, the filter name is cut out of the description: "[This Volume] ABC" gives "ABC".
  // This must precede the next block, which reuses strDesc for the preset id.
  if (strId.empty()) {
    const std::size_t pos = strDesc.find(L"] ");
    strId = pos == std::wstring::npos ? strDesc : strDesc.substr(pos + 2);
  }
  if (strDesc.find(L"[This Volume] ") != std::wstring::npos) {
    strDesc = pRecord->FindFactoryPresetId(strId);
    if (strDesc.empty()) {
      AfxMessageBox(620, MB_OK | MB_ICONERROR);
      return;
    }
    pRecord->SelectVolumeFilterParamSet(strDesc);
  }
  const std::wstring strVolumeFilter = plat::FromUtf8(ViewerGlobals().volume.m_strReconstructionFilterId);
  log.LogFormatLineW(L"GV3K| Selected Filter       = %ls", strId.c_str());
  log.LogFormatLineW(L"YseI| Filter of this volume = %ls", strVolumeFilter.c_str());
  BOOL bResetWindow = FALSE;
  // The question is asked for a zoom reconstruction whose filter differs from the loaded volume's.
  // The answer travels on as bResetWindow; nothing is reset here.
  if (bZoom && strId != strVolumeFilter) {
    if (AfxMessageBox(559, MB_OKCANCEL) == IDCANCEL) {
      log.LogFormatLineW(L"sZJ7| Canceled.");
      return;
    }
    bResetWindow = TRUE;
  }
  rAttitude.v3dvolumeCenter = HalfVolume();
  if (m_pHostLink) m_pHostLink->FireReconstructVolumeRequest(bZoom, v3dfmmPOI, rAttitude, bResetWindow);
}

// A zero width or height leaves that dimension as it is. Other values are raised to at least one
// voxel, and telling the views is left to the caller.
void CSellanDoc::SetCrossSectionDimensions(double fWidth, double fHeight, const std::wstring& strCurveKey) {
  CSmartLog_ log(m_iLogChannel, L"pppU| CSellanDoc::SetCrossSectionDimensions(fWidth = %f, fHeight = %f)", fWidth,
                 fHeight);
  CCrossSectionImageData* pData = GetCrossSectionImageData(strCurveKey);
  if (!pData) return;
  constexpr double kTolerance = static_cast<double>(1e-6f);
  // The negated form also treats a difference that is not a number as no change.
  if (!(std::fabs(pData->GetHeightMM() - fHeight) >= kTolerance || std::fabs(pData->GetWidthMM() - fWidth) >= kTolerance))
    return;
  const double dVoxelSize = ViewerGlobals().GetVoxelSizeMM();
  if (fHeight != 0) pData->SetHeightMM(std::max(dVoxelSize, fHeight));
  if (fWidth != 0) pData->SetWidthMM(std::max(dVoxelSize, fWidth));
}
