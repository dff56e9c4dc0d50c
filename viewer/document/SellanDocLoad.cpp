// Loading a data set: LoadData, LoadVolume, OnVolumeLoaded and LoadDataSet, and the engine and host
// link start-up.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "foundation/StringUtil.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/WinApp.h"
#include "platform/ui/widgets/Wnd.h"
#include "platform/uikit/TaskDialog.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ImageFilterSetNames.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/histogram/Histogram.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/document/SellanDocFiles.h"

namespace {

// String 178 of the warning; the program's table gives 178 to the "Color" command.
constexpr wchar_t kBinningRaised[] =
    L"The binning value has been automatically increased from %d to %d in order to allow the volume to load.";

// The text with its two "%d" replaced by the numbers, in order.
std::wstring WithTwoNumbers(std::wstring text, int iFirst, int iSecond) {
  // The second search starts again at the front and still finds the right place, because the first
  // "%d" has by then become digits: with 1 and 2 the text reads "from 1 to 2". A text with fewer
  // placeholders simply leaves the surplus numbers out.
  for (const int value : {iFirst, iSecond})
    if (const std::size_t at = text.find(L"%d"); at != std::wstring::npos) text.replace(at, 2, std::to_wstring(value));
  return text;
}

// Pairs each curve identifier with the per-user registry key holding its saved cross-section size;
// OnVolumeLoaded walks the table once per loaded volume.
constexpr const wchar_t* kCrossSectionKeys[3][2] = {
    {SLNR_CURVE_ID, L"SOFTWARE\\Halvex\\Orvella\\Images\\SLNR\\CrossSections"},
    {TMJ1_CURVE_ID, L"SOFTWARE\\Halvex\\Orvella\\Images\\TMJ1\\CrossSections"},
    {TMJ2_CURVE_ID, L"SOFTWARE\\Halvex\\Orvella\\Images\\TMJ2\\CrossSections"},
};

// Text 152 is shown by LoadDataSet when a requested state cannot be read, and 453 heads the dialog
// of ShowBinningChangedWarning.
const plat::ui::NeutralTexts kLoadTexts{
    {152, L"Failed to open the requested dataset.\nOnly the Sellan volume will be loaded."},
    {453, L"There was insufficient memory to load the volume with the settings chosen."},
};

// The volume file of a data set: "CT_<id>.vol"; without an identifier (or with "0") "CT_0.vol" when
// it exists, else "Volume.1".
std::wstring VolumeFilePath(const std::wstring& strFolder, const std::wstring& strVolumeID) {
  // An identifier of "12" gives "CT_12.vol" whether or not the file exists; LoadData makes that
  // check itself.
  if (!strVolumeID.empty() && strVolumeID != L"0") return plat::JoinPath(strFolder, L"CT_" + strVolumeID + L".vol");
  const std::wstring strZero = plat::JoinPath(strFolder, L"CT_0.vol");
  // "Volume.1" is returned without a check too, so a result from here is a candidate and not proof
  // of a file.
  return plat::IsRegularFile(strZero) ? strZero : plat::JoinPath(strFolder, L"Volume.1");
}

// Decides in LoadData whether the requested file is the one already loaded. Only letter case is
// levelled: two spellings of one location, such as a relative and a full path, count as different
// and lead to a full load.
bool SamePathIgnoringCase(const std::wstring& a, const std::wstring& b) {
  // The lengths must be compared first, since this form of std::equal reads as many characters
  // from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
         });
}

}  // namespace

// Gives the width and height of a cross section in millimetres, between one voxel and the volume's
// largest extent. A null or unopened key leaves the built-in 30 by 40. With an extent of 25 both
// become 25; with an extent of 80 they stay 30 and 40.
CrossSectionSize DefaultCrossSectionSize(double dVoxelSizeMM, double dLargestExtentMM, const CRegistryEx* pKey) {
  CrossSectionSize size;
  // The outer max makes the voxel size win should the extent be smaller than one voxel.
  size.dHeightMM = std::max(dVoxelSizeMM, std::min(40.0, dLargestExtentMM));
  size.dWidthMM = std::max(dVoxelSizeMM, std::min(30.0, dLargestExtentMM));
  if (pKey && pKey->IsOpen()) {
    // The computed default is passed as text with 15 decimals, so a missing value parses back to
    // practically the same number.
    const double dWidth = plat::ParseDouble(pKey->ReadString(L"dWidthMM", plat::FormatText(L"%.15f", size.dWidthMM)));
    const double dHeight =
        plat::ParseDouble(pKey->ReadString(L"dHeightMM", plat::FormatText(L"%.15f", size.dHeightMM)));
    // Saved sizes come from whatever volume was open before, so they are limited again: a stored
    // width of 100 becomes 80 in a volume of extent 80.
    size.dWidthMM = std::max(dVoxelSizeMM, std::min(dWidth, dLargestExtentMM));
    size.dHeightMM = std::max(dVoxelSizeMM, std::min(dHeight, dLargestExtentMM));
  }
  return size;
}

// Makes the engine object on the first call and keeps it afterwards; later calls only initialize
// it again, which LoadData relies on when it changes from one volume to another.
BOOL CSellanDoc::InitializeEngine() {
  CSmartLog_ log(m_iLogChannel, L"UIPD| CSellanDoc::InitializeEngine()");
  if (!m_pEngine) m_pEngine = MakeRenderingEngine();
  const BOOL bInit = m_pEngine->Initialize(this);
  log.LogFormatLineW(L"G0D4| bInitSuccess   = %d", bInit);
  // A configured limit replaces the current one only when positive; zero or a negative value
  // leaves m_nMaxCuttingPlanes as it was, and also keeps the cast to unsigned from wrapping.
  if (m_iMaxCuttingPlane > 0) m_nMaxCuttingPlanes = static_cast<unsigned>(m_iMaxCuttingPlane);
  // The limit lives in three places, the document, the viewer globals and g_nMaxCutPlanes, which
  // have to be changed together.
  ViewerGlobals().nMaxCuttingPlanes = m_nMaxCuttingPlanes;
  g_nMaxCutPlanes = m_nMaxCuttingPlanes;
  return bInit;
}

// Shuts the engine down but keeps the object, so InitializeEngine can follow. Without an engine
// the answer is FALSE.
BOOL CSellanDoc::FinalizeEngine() {
  CSmartLog_ log(m_iLogChannel, L"a8hv| CSellanDoc::FinalizeEngine()");
  return m_pEngine ? m_pEngine->FinalizeEngine() : FALSE;
}

// LoadData calls this before FinalizeEngine, while the engine is still initialized. Without an
// engine it answers FALSE.
BOOL CSellanDoc::ReleaseVolume() {
  CSmartLog_ log(m_iLogChannel, L"28hv| CSellanDoc::ReleaseVolume()");
  return m_pEngine ? m_pEngine->ReleaseVolume() : FALSE;
}

// FALSE has two meanings here: the link did not start, or it had been made by an earlier call. The
// log line tells them apart.
BOOL CSellanDoc::InitializeNexaInterface() {
  CSmartLog_ log(m_iLogChannel, L"LLEH| CSellanDoc::InitializeNexaInterface()");
  if (m_pHostLink) {
    log.LogFormatLineW(L"8swQ| Already initialized");
    return FALSE;
  }
  // The link is stored before it is started, so m_pHostLink is already set while Start runs.
  m_pHostLink = MakeHostLink(this);
  const BOOL bInit = m_pHostLink->Start();
  log.LogFormatLineW(L"bk0U| bInitSuccess   = %d", bInit);
  return bInit;
}

void CSellanDoc::AbandonCurrentCTTaskData() { CDocumentBase::AbandonCurrentCTTaskData(); }

// The main tab view is looked up for each message, so progress sent while no such view exists is
// dropped silently.
void CSellanDoc::SendProgress(WPARAM wParam, LPARAM lParam) {
  if (auto* pTabView = dynamic_cast<CCmdTarget*>(FindViewOfClassName("CMainTabView")))
    pTabView->SendMessage(WMU_PROGRESS, wParam, lParam);
}

// Passes zero direction vectors, which keep the default attitude, and an empty state text, which
// applies nothing after the load.
BOOL CSellanDoc::LoadData(const std::wstring& strVolumeFolder, const std::wstring& strVolumeID,
                          const std::wstring& strStatusID, const std::wstring& strCTTaskID,
                          BOOL bUseCurrentVolumeFilter, double dWindowWidth, double dWindowCenter) {
  return LoadData(strVolumeFolder, strVolumeID, strStatusID, strCTTaskID, bUseCurrentVolumeFilter, C3DVectorD(),
                  C3DVectorD(), dWindowWidth, dWindowCenter, L"");
}

// Keeps the current task and lets the filters be chosen anew. The zero window width means that no
// window was given, so LoadDataSet's choice of contrast stands.
BOOL CSellanDoc::LoadData(const std::wstring& strVolumeFolder, const std::wstring& strVolumeID,
                          const std::wstring& strStatusID) {
  return LoadData(strVolumeFolder, strVolumeID, strStatusID, FALSE, C3DVectorD(), C3DVectorD(), 0, 0, L"");
}

BOOL CSellanDoc::LoadData(const std::wstring& strVolumeFolder, const std::wstring& strVolumeID,
                          const std::wstring& strStatusID, BOOL bUseCurrentVolumeFilter, const C3DVectorD& v3DFore,
                          const C3DVectorD& v3DUp, double dWindowWidth, double dWindowCenter,
                          const std::wstring& strMetaData) {
  CSmartLog_ log(m_iLogChannel, L"5GE7| CSellanDoc::LoadData(lpszVolumeFolder = %ls, lpszVolumeID = %ls, lpszStatusID = %ls)",
                 strVolumeFolder.c_str(), strVolumeID.c_str(), strStatusID.c_str());
  const std::wstring strCTTaskID = m_szCTTaskID;  // LoadData stores the task it is given
  return LoadData(strVolumeFolder, strVolumeID, strStatusID, strCTTaskID, bUseCurrentVolumeFilter, v3DFore, v3DUp,
                  dWindowWidth, dWindowCenter, strMetaData);
}

// The overload the others end in. It settles folder, identifier, attitude and filters, then either
// reuses the volume in memory or has the engine load the file. TRUE after LoadVolume means only
// that the load has started; OnVolumeLoaded completes it.
BOOL CSellanDoc::LoadData(const std::wstring& strVolumeFolder, const std::wstring& strVolumeID,
                          const std::wstring& strStatusID, const std::wstring& strCTTaskID,
                          BOOL bUseCurrentVolumeFilter, const C3DVectorD& v3DFore, const C3DVectorD& v3DUp,
                          double dWindowWidth, double dWindowCenter, const std::wstring& strMetaData) {
  CSmartLog_ log(m_iLogChannel,
                 L"sfp0| CSellanDoc::LoadData(lpszVolumeFolder = %ls, lpszVolumeID = %ls, lpszStatusID = %ls, "
                 L"lpszCTTaskID = %ls, bUseCurrentVolumeFilter = %d)",
                 strVolumeFolder.c_str(), strVolumeID.c_str(), strStatusID.c_str(), strCTTaskID.c_str(),
                 bUseCurrentVolumeFilter);
  // Asked before anything is changed, so a refusal leaves the open data set and the busy state
  // untouched.
  if (!SaveModified()) return FALSE;
  // From here the document is busy until LoadDataSet ends or one of the failure exits below clears
  // it; a new early return has to do the same.
  SetBusyEvent(true);
  ClosePartialSliceCubes();

  // Copied before the contents are deleted. The decisions below use this copy, and the shortcut
  // for an unchanged volume sets the member to TRUE again.
  const BOOL bVolumeLoaded = m_bVolumeLoaded;
  log.LogFormatLineW(L"m6oQ| bVolumeLoaded = %d", bVolumeLoaded);
  m_strCurrentStatusXML.clear();
  DeleteContents();
  // Kept filters also mean kept VOIs. When they are cleared, LoadVolume finds a count of zero.
  if (!bUseCurrentVolumeFilter) m_vois.Clear();
  // Must be worked out before the folder and identifier members are overwritten, as it is compared
  // with the new path to see whether the volume can stay in memory.
  const std::wstring strCurrentPath = VolumeFilePath(m_szVolumeFolder, m_szVolumeID);

  std::wstring strFolder = strVolumeFolder;
  // With a data client the folder argument is ignored and the directory obtained for the task
  // takes its place. If none can be had the folder is empty and the load ends below as a missing
  // file.
  if (m_pDataClient) {
    strFolder = OwnCTTaskData(strCTTaskID);
    log.LogFormatLineW(strFolder.empty() ? L"Wb8S| Cannot own CT DIR. of ID %ls" : L"KgBP| szCTDirPath = %ls",
                       strFolder.empty() ? strCTTaskID.c_str() : strFolder.c_str());
  }
  if (strFolder != m_szVolumeFolder) {
    m_szVolumeFolder = strFolder;
    NotifyDataSetsChanged();
  }
  m_szCTTaskID = strCTTaskID;
  const std::wstring strPath = VolumeFilePath(m_szVolumeFolder, strVolumeID);
  // The empty identifier and "0" both open CT_0.vol when it is there: the identifier is the one the
  // opened volume file carries, so that the state file saved to is the one listed and read.
  m_szVolumeID = strVolumeID.empty() || strVolumeID == L"0" ? GetDataSetIdFromFileName(strPath) : strVolumeID;
  log.LogFormatLineW(L"aHjx| szPath        = %ls", strPath.c_str());
  // The empty folder is tested separately, because a bare file name would otherwise be looked up
  // relative to the current directory.
  if (m_szVolumeFolder.empty() || !plat::IsRegularFile(strPath)) {
    log.LogFormatLineW(L"YkLg| Volume file not found.");
    SetBusyEvent(false);
    m_bBusy = false;
    UpdateAllViews(nullptr, DocHint::VOLUME_FILE_MISSING, nullptr);
    return FALSE;
  }

  // Attitude 0 is the original orientation. It has to be reset here since LoadDataSet turns
  // whatever vectors it finds in it.
  CAttitude& org = GetAttitude(0);
  org.SetDefault();
  // Both vectors are needed; if either has zero length the defaults stay, which is also how the
  // shorter overloads ask for them.
  if (v3DFore.Length() > 0 && v3DUp.Length() > 0) {
    org.v3dfore = v3DFore.Normalized();
    org.v3dup = v3DUp.Normalized();
    org.UpdateRight();
  }

  // A change of filters forces a full load even of the same file, so it is settled before the
  // paths are compared.
  bool bFiltersChanged = false;
  if (!bUseCurrentVolumeFilter) {
    // The filters the state to apply was saved with, else the defaults.
    CVolumeFilterSettings ravo = m_filterRavoDefault, slice = m_filterSliceDefault;
    if (!strStatusID.empty()) {
      // The state is looked up with m_szVolumeID, not with the argument, so this must come after
      // the identifier has been settled above.
      const std::wstring strState =
          ReadStatusEntry(FindDataSetFile(m_szVolumeFolder, m_szVolumeID, L".xml"), strStatusID);
      if (!strState.empty()) {
        ravo.ReadXML(strState, L"CVolumeFilterSettings");
        // Slice starts as a copy of the ravo settings, so whatever its own section does not set
        // stays equal to them.
        slice = ravo;
        slice.ReadXML(strState, L"CSliceFilterSettings");
        // In a state of version 7 with a ravo binning of 1 the slice settings serve both.
        if (GetStatusDataVersion(strState) == 7 && ravo.iBinning == 1) ravo = slice;
      } else if (!ReadRenderingStatusEntry(m_szVolumeFolder, strStatusID).empty()) {
        // A state of the older renderer: its filters (asked for when unknown).
        if (m_legacyFilterSettings) ravo = slice = m_legacyFilterSettings();
      }
    }
    // Cleared on both before the comparison, so the flag is the same however the settings were
    // obtained.
    ravo.bEditable = slice.bEditable = false;
    if (!ravo.IsEqual(m_filterRavo) || !slice.IsEqual(m_filterSlice)) {
      m_filterRavo = ravo, m_filterSlice = slice;
      bFiltersChanged = true;
    }
  }

  // The shortcut needs all three: unchanged filters, a volume that was loaded, and the same file.
  // Only the state is then applied again, which spares the engine a load.
  if (!bFiltersChanged && bVolumeLoaded && SamePathIgnoringCase(strCurrentPath, strPath)) {
    log.LogFormatLineW(L"lOYm| paths are same and volume was loaded so just set flag");
    m_bVolumeLoaded = TRUE;
    // TRUE sends the marking table to the engine, as OnVolumeLoaded does not run on this path.
    LoadDataSet(strStatusID, TRUE);
    UpdateAllViews(nullptr, DocHint::SAME_VOLUME_RELOADED, nullptr);
    if (m_pDataClient) log.LogFormatLineW(L"eVe3| AbandonCtTaskData result: %d", CDocumentBase::AbandonCurrentCTTaskData());
    return TRUE;
  }

  // The data of the previous acquisition goes first, then the fields taken from it, so the
  // document shows no old values while the next volume loads.
  m_ancillaryData.Reset();
  TakeAcquisitionFromAncillaryData();
  ViewerGlobals().ResetVolume();
  UpdateAllViews(nullptr, DocHint::NEW_VOLUME, nullptr);
  log.LogFormatLineW(L"yARN| paths are Not same and volume needs to be loaded");
  // An engine that held a volume is released, finalized and initialized again, in this order,
  // before it gets the next file. On a first load there is nothing to release and the step is
  // skipped.
  if (bVolumeLoaded) {
    ReleaseVolume();
    FinalizeEngine();
    InitializeEngine();
  }
  if (!LoadVolume(strPath, strStatusID, dWindowWidth, dWindowCenter, strMetaData)) {
    // The engine refused the load: it ends here rather than leaving the document busy.
    SetBusyEvent(false);
    m_bBusy = false;
    return FALSE;
  }
  return TRUE;
}

// Tells the views to close their partial slice cubes before LoadData deletes the contents. Views
// that are not open are passed over.
void CSellanDoc::ClosePartialSliceCubes() {
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.LogFormatLineW(L"zvdz| Closing any partial slice cubes...");
  const CRuntimeClass* pAxialClass = CRuntimeClass::FromName("CAxialView");
  // The axial view is reached through the SLNR curve; a missing curve, an unknown class or no such
  // view all end in a null pointer and skip the search.
  const CCurveData* pCurve = m_splines.FindByName(SLNR_CURVE_ID);
  // The layout's frame: the first window up the axial view's parents that takes the message.
  if (auto* pAxial = dynamic_cast<CWnd*>(pCurve && pAxialClass ? pCurve->FindView(pAxialClass) : nullptr))
    for (CWnd* pFrame = pAxial->GetParent(); pFrame; pFrame = pFrame->GetParent())
      if (pFrame->SendMessage(WMU_CLOSE_PARTIAL_SLICE_CUBE, 0, 0)) break;
  if (auto* pXYZView = dynamic_cast<CCmdTarget*>(FindViewOfClassName("CXYZView")))
    pXYZView->SendMessage(WMU_CLOSE_PARTIAL_SLICE_CUBE, 0, 0);
}

// Clears what belonged to the previous volume and starts the engine on the new file. A missing
// engine counts as a refusal, and LoadData then ends the busy state.
BOOL CSellanDoc::LoadVolume(const std::wstring& strPath, const std::wstring& strStatusID, double dWindowWidth,
                            double dWindowCenter, const std::wstring& strMetaData) {
  CSmartLog_ log(m_iLogChannel, L"0Pq8| CSellanDoc::LoadVolume(lpszVolumePath = %ls, lpszStatusID = %ls)",
                 strPath.c_str(), strStatusID.c_str());
  ViewerGlobals().ResetVolume();
  m_strCurrentJobId.clear();
  m_bAirwayMarkingPending = FALSE;
  VolumeHistogram().Reset();
  m_hounsfieldUnits.SetReliability(0);  // slope 1, intercept 0
  m_hounsfieldUnits.ResetCalibration();
  m_strHounsfieldSnapshot.clear();
  // Nothing of the previous task's reconstruction is read while this volume loads, or after it failed.
  m_ZRKDDataZoom.Clear();
  m_ZRKDDataNormal.Clear();
  m_ZRKDResliceData.Reset();
  m_nVOICount = m_vois.GetCount();  // an empty set takes the volume's initial one
  UpdateAllViews(nullptr, DocHint::REMOVE | DocHint::VOLUME, nullptr);
  // Stays FALSE until OnVolumeLoaded, so a load that fails is not taken for a reusable volume by
  // the next LoadData.
  m_bVolumeLoaded = FALSE;
  SendProgress(1, 100);
  const BOOL bStarted = m_pEngine ? m_pEngine->LoadVolume(strPath, strStatusID, dWindowWidth, dWindowCenter, strMetaData)
                                  : FALSE;
  // Sent only when the load did not start, so the progress begun above does not stay open.
  if (!bStarted) SendProgress(4, 0);
  return bStarted;
}

// Second half of a load: takes over the volume's measures and calibration, sets what depends on
// them, then applies the state through LoadDataSet. The window and state text given with the load
// come after that, because LoadDataSet chooses a contrast and clears the modified flag itself.
void CSellanDoc::OnVolumeLoaded(const CVolumeInfo& info, const std::wstring& strStatusID,
                                const std::wstring& strMetaData, double dHUSlope, double dHUIntercept,
                                int iHUReliability, double dWindowWidth, double dWindowCenter, bool bInformNexa,
                                bool bApplyInitialVOI) {
  CSmartLog_ log(m_iLogChannel, L"VUau| CSellanDoc::OnVolumeLoaded(volume, lpszStatusID = %ls, bInformNexa = %d)",
                 strStatusID.c_str(), bInformNexa ? 1 : 0);
  m_bVolumeLoaded = TRUE;
  m_dXLen = info.m_dXLen, m_dYLen = info.m_dYLen, m_dZLen = info.m_dZLen;
  m_dVoxelSizeZ = info.m_dVoxelSizeZ;
  CViewerGlobals& globals = ViewerGlobals();
  // Must come before the cross-section sizes and the menu step, which read the voxel size and the
  // extent from the globals.
  globals.SetVolume(info, m_filterSlice.iBinning);
  // A binning below 1 is raised to 1 for the annotations.
  CAnnotationBase::SetSliceBinning(std::max(1, m_filterSlice.iBinning));

  m_hounsfieldUnits.dSlope = dHUSlope, m_hounsfieldUnits.dIntercept = dHUIntercept;
  m_hounsfieldUnits.SetReliability(iHUReliability);
  const CRegistryEx machine(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvex\\Orvella\\Settings");
  const CRegistryEx user(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings");
  // The user's value wins, then the machine's, and TRUE applies when neither exists.
  m_hounsfieldUnits.SetEnabled(
      user.ReadDWord(L"bEnableHounsfieldUnits", machine.ReadDWord(L"bEnableHounsfieldUnits", TRUE)) != 0 ? TRUE : FALSE);

  for (const auto& [key, subKey] : kCrossSectionKeys) {
    const CRegistryEx curveKey(HKEY_CURRENT_USER, subKey);
    // A curve without image data is skipped, and its saved size stays in the registry for later.
    if (CCrossSectionImageData* pData = GetCrossSectionImageData(key)) {
      const CrossSectionSize size = DefaultCrossSectionSize(globals.GetVoxelSizeMM(), globals.dLargestExtentMM, &curveKey);
      pData->SetWidthMM(size.dWidthMM);
      pData->SetHeightMM(size.dHeightMM);
    }
  }
  SetValueMenuStep(globals.GetVoxelSizeMM());
  if (m_pEngine) m_pEngine->RequestCumulativeFrequencyTable();
  m_dtLoaded = QDateTime::currentDateTime();
  if (bInformNexa && m_pHostLink) m_pHostLink->FireLoadVolumeFinished(0, L"", VolumeFilePath(m_szVolumeFolder, m_szVolumeID));
  // A request that fails (always so stand-alone) leaves its record cleared.
  if (!m_pHostLink || !m_pHostLink->GetZoomReconstruction()) m_ZRKDDataZoom.Clear();
  if (!m_pHostLink || !m_pHostLink->GetNormalReconstruction()) m_ZRKDDataNormal.Clear();
  if (!m_pHostLink || !m_pHostLink->GetResliceParameters()) m_ZRKDResliceData.Reset();
  InitInformationPane();
  TakeAcquisitionFromAncillaryData();
  // The flips come from the ancillary data only when no state was asked for; with a state
  // identifier both are set to FALSE here.
  GetAttitude(1).bZFlipped = strStatusID.empty() && m_ancillaryData.m_iCommentFlag1 != 0;
  GetAttitude(1).bXFlipped = strStatusID.empty() && m_ancillaryData.m_iCommentFlag0 != 0;
  m_pAirwayMarkingRecord.reset();
  RemoveAirwayMarkings();
  if (IMainTabLayouts* pTabView = GetTabLayouts()) pTabView->ResetAirwayLayout();
  // Set before LoadDataSet, whose first step reads m_strInitialVOI.
  if (bApplyInitialVOI) m_strInitialVOI = m_strInitialLut;
  LoadDataSet(strStatusID, bApplyInitialVOI ? TRUE : FALSE);
  // A window given with the load (a NaN width counts as given) goes to the host contrast record.
  if (dWindowWidth != 0 && strStatusID.empty()) {
    m_strInitialContrast = L"WINDOW";
    SelectByName(XYZ_IMAGE_FILTERS, TRUE);
    // The window arrives in the volume's own values and is converted here: the centre is a
    // position and the width a distance, hence two different conversions.
    SetWindowRange(m_hounsfieldUnits.ToHU(dWindowCenter), m_hounsfieldUnits.ScaleToHU(dWindowWidth), FALSE);
  }
  // A state text that was applied marks the document as modified again, which keeps changes
  // carried over by ReloadData from being lost unasked.
  if (!strMetaData.empty() && SetStateFromString(strMetaData)) SetModifiedFlag(TRUE);
  SetZoomDefaults(info.m_dVoxelSizeZ);
}

// Applies a data set to the volume already described by the globals: VOIs, attitudes, the
// requested state, then the contrast. Both paths of LoadData end here, and it clears the busy
// state.
void CSellanDoc::LoadDataSet(const std::wstring& strStatusID, BOOL bApplyInitialVOI) {
  CSmartLog_ log(m_iLogChannel, L"Lhil| CSellanDoc::LoadDataSet()");
  SetBusyEvent(true);
  // Comes before the state is read, so that the state has the last word.
  ApplyInitialVOI(bApplyInitialVOI);
  const CVolumeInfo& volume = ViewerGlobals().volume;
  CAttitude& main = GetAttitude(1);
  main.SetDefault();
  main.v3dvolumeDimensions = C3DVectorD(volume.m_dXLen, volume.m_dYLen, volume.m_dZLen);
  main.v3dvolumeCenter = main.v3dvolumeDimensions * 0.5;
  // The eye is placed at the longest edge: 200 for a volume of 200 by 200 by 100.
  main.fDistanceToEye = std::max({volume.m_dXLen, volume.m_dYLen, volume.m_dZLen});
  // The views show the whole volume around its centre until a state says otherwise.
  main.v3dpoi = main.v3dvolumeCenter;
  main.ComputeBoundingBox();
  // The field of view may grow from the bounding cube's edge up to the volume's diagonal.
  main.dMinCuboidSize = main.v3dcuboid.z;
  // For a volume of 200 by 200 by 100 this is the root of 200² + 100², about 223.6; the larger of
  // the x and y edges is paired with z.
  main.dMaxCuboidSize = std::hypot(std::max(volume.m_dXLen, volume.m_dYLen), volume.m_dZLen);
  // The volume's own turn about its z axis gives the original orientation.
  CAttitude& org = GetAttitude(0);
  const double dAngle = volume.m_dInitialAngleInDegree * std::numbers::pi / 180.0;
  const C3DVectorD axis(0.0, 0.0, 1.0);
  // The turn is added to the vectors as they stand, so this expects an attitude 0 freshly set by
  // LoadData; a second run without that would turn it twice. An angle of 90 degrees becomes about
  // 1.571 radians.
  org.v3dfore.RotateAbout(dAngle, axis);
  org.v3dup.RotateAbout(dAngle, axis);
  org.v3dfore = org.v3dfore.Normalized();
  org.v3dup = org.v3dup.Normalized();
  org.UpdateRight();
  org.v3dpoi = main.v3dvolumeCenter;
  // Orientation 1 is used only when both vectors have a length; degenerate ones fall back to 0.
  SetAttitudeOrientation(1, org.v3dfore.Length() >= 1e-6 && org.v3dup.Length() >= 1e-6 ? 1 : 0, TRUE);
  // Copied once attitude 1 is complete and before the state is read, so these views start equal
  // and the state can still change them.
  for (int i : {2, 3, 6, 7, 8}) GetAttitude(i) = main;

  // No state asked for counts as read, which passes over both the search and the error message.
  bool bStateRead = strStatusID.empty();
  if (!bStateRead) {
    // The older format is tried only when the current one does not yield the state.
    bStateRead = ReadXMLFile(FindDataSetFile(m_szVolumeFolder, m_szVolumeID, L".xml"), strStatusID) != FALSE ||
                 ReadLegacyXMLFile(m_szVolumeFolder, strStatusID) != FALSE;
    if (bStateRead) SendMarkingLUTToEngine();
  }
  // The data set still opens, with the initial VOIs. They are sent to the engine this time, since
  // the first call may have been made with FALSE.
  if (!bStateRead) {
    ApplyInitialVOI(TRUE);
    std::wstring text;
    plat::ui::LoadString(152, text);
    AfxMessageBox(text, MB_ICONSTOP);
  }
  // The views' image windows serve the applied data set.
  for (plat::ui::IDocumentView* pView : GetViews())
    if (auto* pWindows = dynamic_cast<IImageWindowsView*>(pView)) pWindows->EnableImageWindows(TRUE);
  // Only a state that was asked for and read brings its own contrast; after a failed read the
  // choice below is made as for a plain load.
  const bool bOwnContrast = !strStatusID.empty() && bStateRead;
  if (!bOwnContrast) SelectByName(XYZ_IMAGE_FILTERS, TRUE);
  if (bOwnContrast) {
    // The host's contrast is dropped, so it cannot be applied over the one from the state.
    m_hostContrast.iValid = 0;
  } else if (m_hostContrast.iValid) {
    LoadNEXAContrastSettings();
    m_strInitialContrast = L"HOST";
  } else if (m_strCustomFilterPresetDefault.empty() || m_strCustomFilterPresetDefault == kPresetAuto) {
    m_strInitialContrast = L"AUTO";
    AutoAdjustContrast(nullptr);
  } else if (m_strCustomFilterPresetDefault == kPresetReset) {
    m_strInitialContrast = L"RESET";
    m_imageFilterCollection.ResetAll();
  } else {
    // The preset of the uid, when the calibration holds (its windows are densities) and it exists.
    const bool bCalibrated = m_hounsfieldUnits.bEnabled && m_hounsfieldUnits.iReliability >= 1;
    // An uncalibrated volume gives -1 just like an unknown uid, and both end in the automatic
    // contrast.
    const int iPreset = bCalibrated ? m_filterPresets.FindPreset(m_strCustomFilterPresetDefault) : -1;
    if (iPreset >= 0) {
      m_strInitialContrast = m_strCustomFilterPresetDefault;
      ApplyFilterPreset(m_filterPresets.GetAt(iPreset).value, FALSE);
    } else {
      m_strInitialContrast = L"AUTO";
      AutoAdjustContrast(nullptr);
    }
  }
  if (!bOwnContrast) {
    // The contrast was settled on the XYZ set alone, so the other sets take it over here.
    m_imageFilterCollection.CopyToAll(XYZ_IMAGE_FILTERS);
    RelayoutXYZView();
  }
  UpdateSyncCommands();
  // Loading has changed the document, but nothing of that is the user's edit. OnVolumeLoaded may
  // set the flag again afterwards.
  SetModifiedFlag(FALSE);
  m_bBusy = false;
  SetBusyEvent(false);
  if (m_pHostLink) m_pHostLink->FireSetWindowTitle(m_szVolumeFolder, L"", m_acquisition.exposureDate);
}

// Loads the current volume again through LoadData, for instance after its filters were changed.
BOOL CSellanDoc::ReloadData(BOOL bUseCurrentVolumeFilter, BOOL bKeepState) {
  CSmartLog_ log(m_iLogChannel, L"CSellanDoc::ReloadData(bUseCurrentVolumeFilter = %d, bKeepState = %d)",
                 bUseCurrentVolumeFilter, bKeepState);
  // Copied first because the member is emptied on the next line. With no folder the old path
  // differs from the new one, so LoadData cannot take its shortcut for an unchanged volume.
  const std::wstring strFolder = m_szVolumeFolder;
  m_szVolumeFolder.clear();  // a new folder to LoadData
  std::wstring strState;
  if (bKeepState) {
    // The state travels with the load and is applied when the volume has loaded.
    strState = GetCurrentStateXML(TRUE, TRUE, L"CSellanDoc::ReloadData()-MetaData");
    // The changes are now held in strState, so LoadData need not ask about saving them.
    SetModifiedFlag(FALSE);
  }
  return LoadData(strFolder, m_szVolumeID, L"", bUseCurrentVolumeFilter, C3DVectorD(), C3DVectorD(), 0, 0, strState);
}

// Sets the VOIs from the initial text. With FALSE the engine's table is left alone, for a caller
// that sends it later.
void CSellanDoc::ApplyInitialVOI(BOOL bSendToEngine) {
  CSmartLog_ log(m_iLogChannel, L"CSellanDoc::ApplyInitialVOI(bSendToEngine = %d)", bSendToEngine);
  m_vois.ReadFromText(Unicode2SJis(m_strInitialVOI));
  if (bSendToEngine) {
    // The table is built from the VOIs just read, so it must be rebuilt before it is sent.
    RebuildMarkingLUT();
    SendMarkingLUTToEngine();
  }
}


// Called after the ancillary data was reset, which empties the fields, and again once the volume
// has loaded.
void CSellanDoc::TakeAcquisitionFromAncillaryData() {
  const CAncillaryData& data = m_ancillaryData;
  m_acquisition.strTubeVoltage = data.GetTubeVoltageText();
  m_acquisition.strTubeCurrent = data.GetTubeCurrentText();
  m_acquisition.strCTDIw = data.GetCTDIwText();
  m_acquisition.strDAP = data.GetDAPText();
  m_acquisition.strExposureTime = data.GetExposureTimeText();
  m_acquisition.strConfidential = data.GetEntry16Text();
  const COleDateTime& date = data.m_dtExposureDate;
  // A date that is not valid becomes a null QDateTime rather than being built from meaningless
  // parts.
  m_acquisition.exposureDate =
      date.GetStatus() == COleDateTime::valid
          ? QDateTime(QDate(date.GetYear(), date.GetMonth(), date.GetDay()),
                      QTime(date.GetHour(), date.GetMinute(), date.GetSecond()))
          : QDateTime();
}

// Blocks until the dialog is closed and returns whether the box was ticked; remembering that
// answer is left to the caller.
bool CSellanDoc::ShowBinningChangedWarning(int iRequested, int iReported) {
  CSmartLog_ log(m_iLogChannel, L"CSellanDoc::ShowBinningChangedWarning(%d, %d)", iRequested, iReported);
  CXTPTaskDialog dialog(AfxGetMainWnd());
  dialog.SetMainIcon(TD_WARNING_ICON);
  dialog.SetMainInstruction(plat::ui::Text(453));
  dialog.SetContent(WithTwoNumbers(kBinningRaised, iRequested, iReported));
  dialog.SetVerificationText(L"Do not show this message again");
  dialog.SetCommonButtons(TDCBF_OK_BUTTON);
  dialog.DoModal();
  return dialog.IsVerificationChecked();
}
