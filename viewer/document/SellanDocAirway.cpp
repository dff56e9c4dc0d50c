// The document's side of the airway analysis: whether the volume qualifies, the marking request
// and its record, the engine's completion or failure, the airway volume of interest, clearing.
#include <algorithm>
#include <cmath>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "foundation/StringUtil.h"
#include "platform/text/NumberText.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/StringTable.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"

namespace {

constexpr const wchar_t* kDebugKey = L"SOFTWARE\\Halvex\\Orvella\\Debug";
constexpr const wchar_t* kAirwaySettingsKey = L"SOFTWARE\\Halvex\\Orvella\\Settings";
constexpr UINT IDS_AIRWAY_FAILED = 527;
constexpr WPARAM kAirwayProgressStart = 0x20001;
constexpr WPARAM kAirwayProgressEnd = 0x20004;
constexpr LPARAM kHintAirwayVOI = 0x2080088;  // COLOR | VOI | RAVO | RENDER

const plat::ui::NeutralTexts kAirwayTexts{
    {IDS_AIRWAY_FAILED, L"Failed to draw the airway in the selected area. Please select a new bounding box."}};

std::pair<int, int> g_airwayColorScaleRange{2, 400};

// A single-precision setting kept as a string value: the default travels as "%.7f" text, and a
// text that is no number reads as 0.
float ReadFloatSetting(const wchar_t* lpszName, float fDefault) {
  const CRegistryEx key(HKEY_CURRENT_USER, kDebugKey);
  const std::wstring text = key.ReadString(lpszName, plat::FormatText(L"%.7f", static_cast<double>(fDefault)));
  return static_cast<float>(plat::ParseDouble(text));
}

std::string PointText(const C3DVectorD& p) { return plat::FormatText("%.15f,%.15f,%.15f", p.x, p.y, p.z); }

}  // namespace

std::pair<int, int> CSellanDoc::GetAirwayColorScaleRange() { return g_airwayColorScaleRange; }

IMainTabLayouts* CSellanDoc::GetTabLayouts() const {
  return dynamic_cast<IMainTabLayouts*>(FindViewOfClassName("CMainTabView"));
}

bool CSellanDoc::IsVolumeAirwayReady() const {
  CSmartLog_ log(m_iLogChannel, L"LCoc| CSellanDoc::IsVolumeAirwayReady()");
  if (!m_bVolumeLoaded) {
    log.LogFormatLineW(L"fKq9| m_bVolumeLoaded = false");
    return false;
  }
  const float fmmDiameterMin = ReadFloatSetting(L"fmmAirwayAvailableVolumeDiameterMin", 98.0f);
  const float fmmHeightMin = ReadFloatSetting(L"fmmAirwayAvailableVolumeHeightMin", 72.0f);
  const CVolumeInfo& volume = ViewerGlobals().volume;
  const auto fmmDiameter = static_cast<float>(volume.m_dXLen * volume.m_dVoxelSizeX);
  const auto fmmHeight = static_cast<float>(volume.m_dZLen * volume.m_dVoxelSizeZ);
  log.LogFormatLineW(L"pWE4| fmmDiameter = %f", static_cast<double>(fmmDiameter));
  log.LogFormatLineW(L"sFEs| fmmHeight   = %f", static_cast<double>(fmmHeight));
  bool bReady = true;
  if (fmmDiameterMin > fmmDiameter || fmmHeightMin > fmmHeight) {
    log.LogFormatLineW(L"3iFk| Insufficient FOV size");
    bReady = false;
  }
  log.LogFormatLineW(L"UFrY| iHUReliability = %d", m_hounsfieldUnits.iReliability);
  if (m_hounsfieldUnits.iReliability == 0) {
    log.LogFormatLineW(L"z3uc| Not HU value ready volume");
    bReady = false;
  }
  return bReady;
}

BOOL CSellanDoc::MakeAirwayMarkingRavo(const std::vector<C3DVectorD>& points) {
  CSmartLog_ log(m_iLogChannel, L"Z69c| CSellanDoc::MakeAirwayMarkingRavo()");
  if (m_bAirwayMarkingPending) return FALSE;
  if (points.size() < 6) {
    log.LogFormatLineW(L"VInY| Invalid input.");
    return FALSE;
  }
  for (std::size_t i = 0; i < points.size(); ++i)
    log.PrintfToWide("QSTl| vecv3ddmmAirwayBoundingPoints[%d] = %s", static_cast<int>(i), PointText(points[i]).c_str());

  const BOOL bIsFromState = m_pAirwayMarkingRecord ? TRUE : FALSE;
  if (!m_pAirwayMarkingRecord) m_pAirwayMarkingRecord = std::make_unique<AirwayMarkingRecord>();
  AirwayMarkingRecord& record = *m_pAirwayMarkingRecord;
  record.attitude = GetAttitude(ATTITUDE_AIRWAY_XYZ_ORG);
  record.vecv3ddmmAirwayBoundingPoints.assign(points.begin(), points.begin() + 6);
  const CRegistryEx settings(HKEY_CURRENT_USER, kAirwaySettingsKey);
  const int iScaleMin = settings.ReadInt(L"imm2AirwayColorScaleMin", 2);
  const int iScaleMax = settings.ReadInt(L"imm2AirwayColorScaleMax", 400);
  record.dmm2MarkMin = iScaleMin;
  record.dmm2MarkStep = static_cast<double>(iScaleMax - iScaleMin) / 199;
  g_airwayColorScaleRange = {iScaleMin, iScaleMax};

  const CAttitude& attitude = record.attitude;
  m_bAirwayMarkingPending =
      m_pEngine ? m_pEngine->MakeAirwayMarking(attitude.v3dpoi, attitude.v3dright, attitude.v3dfore, attitude.v3dup,
                                               points, record.iLevelCountMarked, record.dmm2MarkMin,
                                               record.dmm2MarkStep, bIsFromState)
                : FALSE;
  SetBusyEvent(true);
  SendProgress(kAirwayProgressStart, 100);
  if (!m_bAirwayMarkingPending) {
    // Nothing was queued, so no event will end it: it ends here, as a failure does, without the box.
    log.LogFormatLineW(L"Z69d| The engine refused the airway marking");
    EndAirwayMarking(false);
    return FALSE;
  }
  return TRUE;
}

void CSellanDoc::MakeAirwayMarkingByState() {
  CSmartLog_ log(m_iLogChannel, L"8pHX| CSellanDoc::MakeAirwayMarkingByState()");
  if (!m_pAirwayMarkingRecord) {
    LeaveAirwayLayout();
    return;
  }
  m_pAirwayMarkingRecord->byRestored = 1;
  m_pAirwayMarkingRecord->byKeepVOI = 1;
  const std::vector<C3DVectorD> points = m_pAirwayMarkingRecord->vecv3ddmmAirwayBoundingPoints;
  MakeAirwayMarkingRavo(points);
  // The request turns the marking display on; a box the state keeps hidden keeps it off until its
  // row is ticked again.
  if (IsAirwayBoxHidden()) SetShowAirwayMarking(FALSE);
  if (IMainTabLayouts* pTabView = GetTabLayouts()) pTabView->ShowLayout(3);
}

void CSellanDoc::OnAirwayMarked(const C3DVectorD& v3dfvoxPointInitial, const short* pasMode, int iModeCount) {
  CSmartLog_ log(m_iLogChannel, L"6Cr4| CSellanDoc::OnAirwayMarked()");
  const BOOL bModified = IsModified() ? TRUE : FALSE;
  if (IMainTabLayouts* pTabView = GetTabLayouts()) pTabView->ShowAirwayResultLayout();
  m_bVolumeLoaded = TRUE;
  m_bAirwayMarkingPending = FALSE;
  SendProgress(kAirwayProgressEnd, 0);
  SetBusyEvent(false);
  log.PrintfToWide("jSIu| v3ddPosInitial = %s",
                   plat::FormatText("%+f, %+f, %+f", v3dfvoxPointInitial.x, v3dfvoxPointInitial.y, v3dfvoxPointInitial.z)
                       .c_str());
  // The airway views start at the initial point's height: only the up component moves.
  CAttitude& airway = GetAttitude(ATTITUDE_AIRWAY_XYZ);
  airway.UpdateRight();
  const C3DVectorD poi = airway.v3dpoi;
  airway.v3dpoi = airway.v3dfore * airway.v3dfore.Dot(poi) + airway.v3dright * airway.v3dright.Dot(poi) +
                  airway.v3dup * airway.v3dup.Dot(v3dfvoxPointInitial);
  airway.UpdateRight();
  if (!m_pAirwayMarkingRecord || m_pAirwayMarkingRecord->byKeepVOI == 0) CreateAirwayVOI(pasMode, iModeCount);
  UpdateAllViews(nullptr, DocHint::HISTOGRAM_LOADED, nullptr);
  SetModifiedFlag(bModified);
}

void CSellanDoc::OnAirwayMarkingFailed() {
  EndAirwayMarking(true);
  // The message asks for a new box: in the airway layout the tool is ready for it.
  if (const IMainTabLayouts* pTabView = GetTabLayouts(); pTabView && pTabView->GetCurrentLayout() == 3)
    SetToolMode(22, 0);
}

int CSellanDoc::EndAirwayMarking(bool bShowMessage) {
  // The engine's progress cleared the loaded flag of a marking that ran; a refused one never
  // started, so its flag stays as it was.
  if (bShowMessage) m_bVolumeLoaded = TRUE;
  m_bAirwayMarkingPending = FALSE;
  m_pAirwayMarkingRecord.reset();
  RemoveAirwayMarkings();
  SendProgress(kAirwayProgressEnd, 0);
  SetBusy(false);
  if (!bShowMessage) return 0;
  std::wstring text;
  plat::ui::LoadString(IDS_AIRWAY_FAILED, text);
  return AfxMessageBox(text, MB_ICONWARNING);
}

void CSellanDoc::CreateAirwayVOI(const short* pasMode, int iModeCount) {
  CSmartLog_ log(m_iLogChannel, L"8ec7| CSellanDoc::CreateAirwayVOI()");
  const double dLevel1500 = (1500 - m_hounsfieldUnits.dIntercept) / m_hounsfieldUnits.dSlope;
  int iWindowLevel = std::isfinite(dLevel1500) ? static_cast<int>(std::round(dLevel1500)) : 0;
  log.LogFormatLineW(L"qua0| iWindowLevel = %d", iWindowLevel);
  if (pasMode && iModeCount >= 2) {
    const float m0 = pasMode[0], m1 = pasMode[1];
    const float fFactor = ReadFloatSetting(L"fhuWindowLevelForAirway", 600.0f);
    iWindowLevel = static_cast<int>(std::trunc(m1 + (m1 - m0) * fFactor / 1000.0f));
    log.LogFormatLineW(L"FdP7| iWindowLevel = %d", iWindowLevel);
  }
  const float fOpacity = std::clamp(ReadFloatSetting(L"fAirwayMarkedOpacity", 1.0f), 0.0f, 1.0f);
  // The set becomes the volume's initial VOIs, the first of them the airway VOI, selected: the
  // selected VOI is painted over the others.
  m_vois.Clear();
  m_vois.ReadFromText(Unicode2SJis(m_strInitialVOI));
  if (m_vois.GetCount() == 0) {
    // No airway VOI: the emptied set still reaches the views and the engine, so none of them
    // shows or paints VOIs the document no longer has.
    log.LogFormatLineW(L"8ec8| The initial VOI text gives no VOI");
  } else {
    CVOI2& airway = m_vois[0];
    airway.iWindowLevel = iWindowLevel;
    airway.SetWindowWidth(199);
    airway.fOpacity = fOpacity;
    airway.strName = L"Airway VOI";
    m_vois.SetSelectedIndex(0);
  }
  RebuildMarkingLUT();
  SendMarkingLUTToEngine();
  SetModifiedFlag(TRUE);
  UpdateAllViews(nullptr, kHintAirwayVOI, nullptr);
}

int CSellanDoc::ResetAirway() {
  CSmartLog_ log(m_iLogChannel, L"Rs1A| CSellanDoc::ResetAirway()");
  SetBusyEvent(true);
  if (m_pEngine) m_pEngine->RemoveAirwayMarking();
  m_cutPlanes.RemoveAll();
  RemoveAirwayMarkings();
  m_pAirwayMarkingRecord.reset();
  return 1;
}

bool CSellanDoc::IsAirwayAnalysisApplied() const {
  return m_pAirwayMarkingRecord && m_pAirwayMarkingRecord->byApplied != 0;
}

void CSellanDoc::SetAirwayAnalysisApplied(bool bApplied) {
  if (m_pAirwayMarkingRecord) m_pAirwayMarkingRecord->byApplied = bApplied ? 1 : 0;
}

bool CSellanDoc::IsAirwayMarkingLocked() const {
  for (const C3DObjectBase* pObject : m_markingAnnotations.GetObjects())
    if (pObject && pObject->GetTypeName() == L"CAnnotationAirway" && pObject->IsLocked()) return true;
  return false;
}

bool CSellanDoc::IsAirwayBoxHidden() const {
  for (const C3DObjectBase* pObject : m_markingAnnotations.GetObjects())
    if (pObject && pObject->GetTypeName() == L"CAnnotationAirway" && !pObject->IsVisible()) return true;
  return false;
}

void CSellanDoc::RemoveAirwayMarkings() { m_markingAnnotations.RemoveAllOfClass(L"CAnnotationAirway"); }

void CSellanDoc::LeaveAirwayLayout() {
  if (IMainTabLayouts* pTabView = GetTabLayouts()) pTabView->LeaveAirwayLayout();
}
