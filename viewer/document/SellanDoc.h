// CSellanDoc: the main viewer's one document. It owns the object collections, the three arch curves,
// the nine view attitudes, the volume and slice filter settings (current and registry defaults), the
// volume-of-interest tables, the rendering engine proxy and the host link, holds the tool mode, and
// tells its views of every change through update hints (UpdateAllViews, logged) and nothing else.
// It loads a data set through the proxy: LoadData decides between applying another viewing state to
// the loaded volume and loading the volume, OnVolumeLoaded publishes the engine's description
// (ViewerGlobals) and LoadDataSet applies the state and the initial contrast.
//   The busy state (m_bBusy and the busy flag the host link reports) is set while a load runs; each
//   change sends UPDATE_CONTROLS. A status identifier that neither state file holds takes the
//   failure path (message 152). The document owns the filter chains (the contrast drag's
//   IDocumentImageFilters), the image records per curve key and the arch curves (ICurveDocument).
//   UI thread only.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sync/NamedEvent.h"
#include "rendering/voi/VolumeOfInterest.h"
#include "viewer/core/FeatureSet.h"
#include "viewer/core/SeriesData.h"
#include "viewer/core/ZRKDData.h"
#include "viewer/document/AttitudeLinks.h"
#include "rendering/frame/HumanHeadModel.h"
#include "viewer/document/DocumentBase.h"
#include "viewer/document/DocumentImageFilters.h"
#include "viewer/document/DocumentViewLinks.h"
#include "viewer/document/ImplantPlacement.h"
#include "viewer/document/ObjectCommandServices.h"
#include "viewer/document/PrintHandOver.h"
#include "viewer/document/StartupDocument.h"
#include "viewer/document/ViewSettings.h"
#include "viewer/imagedata/AxialImageData.h"
#include "viewer/panels/controls/CustomMenu.h"
#include "viewer/panels/presets/CustomFilterPresets.h"
#include "viewer/panels/presets/FilterPresetPrompt.h"
#include "viewer/imagedata/CrossSectionImageData.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/imagedata/CurveDocument.h"
#include "viewer/imagedata/ImageFilterCollection.h"
#include "viewer/imagedata/PanoramaImageData.h"
#include "viewer/imagedata/XYZImageData.h"
#include "viewer/model/AnnotationAirway.h"
#include "viewer/model/OleDateTime.h"
#include "viewer/model/HounsfieldUnits.h"
#include "viewer/model/ObjectCollection.h"
#include "viewer/model/ObjectDocument.h"
#include "viewer/model/OverlayCollections.h"
#include "viewer/model/SplineCollection.h"
#include "viewer/proxy/LutForMarking.h"
#include "viewer/proxy/SellanDoc.h"
#include "viewer/shell/MainFrameDocument.h"
#include "viewer/shell/MainTabDocument.h"

class CSmartLog_;
class CAnnotationText;
class CXTPControlGallery;
class CXTPControlGalleryItem;

// One contrast preset of the volume rendering, as the registry stores it.
struct CVOIPreset {
  COLORREF crRight = 0x00FFFFFF;
  COLORREF crLeft = 0x00FFFFC0;
  float fOpacity = 0.5f;
  int enumType = 2;
  std::wstring strName = L"New VOI";
  int iWindowWidth = 1000;
  int iWindowLevel = 3000;
  float fSharpness = 0.5f;
};

// Width and height (mm) of the cross sections of one arch curve.
struct CrossSectionSize {
  double dWidthMM = 30;
  double dHeightMM = 40;
};
class CRegistryEx;
class ICarveList;
// 40 by 30 mm, or the curve key's dWidthMM and dHeightMM when the key opens, each kept between
// the voxel size and the largest extent.
CrossSectionSize DefaultCrossSectionSize(double dVoxelSizeMM, double dLargestExtentMM, const CRegistryEx* pKey);

class CSellanDoc : public CDocumentBase,
                   public CEngineDocument,
                   public IStartupDocument,
                   public IMainFrameDocument,
                   public IMainTabDocument,
                   public IObjectDocument,
                   public ICurveDocument,
                   public IDocumentImageFilters,
                   public IVolumeStateLink,
                   public IAirwayMarkingDocument {
  DECLARE_DYNCREATE(CSellanDoc)

 public:
  static constexpr std::size_t kVOITableSize = 8000;
  static constexpr const wchar_t* kPresetAuto = L"AUTO-9707184D-1957-4a3a-89BB-757AE7EFEB27";
  static constexpr const wchar_t* kPresetReset = L"RESET-7F49CB53-16B2-42c8-87F9-D1FA4820AE23";

  // The named manual-reset event set while the document is busy, for a host to watch.
  static constexpr const wchar_t* kBusyEventName = L"Voxa-Event-Busy-14BCBFAD-2779-41c3-9462-48D0CDEB6A83";

  CSellanDoc();
  ~CSellanDoc() override;

  // ---- core ----
  void UpdateAllViews(void* pSender, LPARAM lHint, void* pHint) override;
  void UpdateAllViews(LPARAM lHint, C3DObjectBase* pHint) override { UpdateAllViews(nullptr, lHint, pHint); }
  // The airway box's visibility: whether the renders ask for the airway marking.
  void SetShowAirwayMarking(BOOL bShow) override { m_byAirwayMarking = bShow ? 1 : 0; }
  void UpdateAllViews(LPARAM lHint) override { UpdateAllViews(nullptr, lHint, nullptr); }
  void SetModifiedFlag(BOOL bModified = TRUE) override;
  void SetBusy(bool bBusy) override;
  bool IsBusyEventSet() const { return m_bBusyEventSet; }
  void SelectObject(C3DObjectBase* pObject);
  C3DObjectBase* GetActiveObject() const;
  // The text annotation whose in-place box is open (with a handle, the one of that box); null when
  // none is.
  CAnnotationText* FindEditingText(HWND hBox) const;
  C3DObjectBase* GetPendingObject() const;
  // Null, or a locked object, ends placing in every collection; otherwise the object's collection
  // takes it as the object being placed (an arch curve being drawn or dragged: the document).
  void SetPendingObject(C3DObjectBase* pObject);
  C3DObjectBase* FindObjectByUid(const std::wstring& uid) const;
  C3DObjectBase* m_pPendingCurve = nullptr;  // the arch curve being drawn or dragged
  // The uid is a copy: the caller's text may belong to the object that goes.
  void ClearObject(std::wstring uid, BOOL bUpdateViews);
  CAttitude& GetAttitude(int index);  // std::out_of_range outside 0..8
  CCurveData* GetCurveData(const std::wstring& key) { return m_splines.FindByName(key); }
  // The first view derived from the class that has a live window; null when none.
  CObject* GetView(const CRuntimeClass* pClass) const;
  // The next such view (with a live window) from nPos (an index into the view list, left just past the view found, or at
  // the list's end with null).
  CObject* GetNextViewOfClass(const CRuntimeClass* pClass, std::size_t& nPos) const;
  // The first named view whose name equals the text before its first '.'.
  plat::ui::IDocumentView* FindViewByName(const std::wstring& strName) const;
  // The same search continued from nPos, as GetNextViewOfClass moves it.
  plat::ui::IDocumentView* FindNextViewByName(const std::wstring& strName, std::size_t& nPos) const;
  // Whether the host link reaches the database (never in stand-alone operation).
  BOOL IsDatabaseAvailable() const;
  int GetMainCurveMidSagittalLineEnabled();
  int GetMainCurveCrossSectionVersion();
  // Whether the main tab view has a partial-slice cube open; FALSE without a tab view.
  BOOL IsPartialSliceCubeOpen() const;
  // The rendering method of 3D objects; nerve canals and implants learn whether it is 1.
  void SetObjectRenderingMethod(int iMethod);
  // "3D Drawing on Slices": kept in the view settings and given to every nerve canal and implant
  // and to their tool templates (rendering method 1 when on, 0 when off).
  void Set3DDrawingOnSlices(BOOL bOn);
  int GetObjectRenderingMethod() const { return m_iObjectRenderingMethod; }
  void ReloadSettings() { LoadRegistrySettings(); }
  // The program's source of the views' settings, run whenever the document loads its settings.
  static void SetViewSettingsSource(std::function<CViewSettings()> source);
  const CViewSettings& GetViewSettings() const { return m_viewSettings; }
  // The one way the view settings change (a registry load, an edit in the settings pane): the
  // count below moves on, so every view takes them again at its next update.
  void SetViewSettings(const CViewSettings& settings);
  // How often the view settings were set.
  int GetViewSettingsReads() const { return m_nViewSettingsReads; }
  // The registry settings and the XYZ image parameters back to their stored values.
  void ReloadRegistrySettings();
  // The uid, else the name, of the DV_STATUS element of the state text last applied.
  std::wstring GetCurrentStatusUID() const;
  static const wchar_t* GetToolModeName(int iMode);

  // ---- settings ----
  void LoadRegistrySettings() override;
  void StoreRegistrySettings() override;
  void DeleteContents() override;
  static void LoadVOISettings(CVOIPreset& voi, HKEY hRoot, const wchar_t* lpszSubKey);

  // ---- loading ----
  BOOL InitializeEngine() override;
  BOOL InitializeNexaInterface() override;
  BOOL FinalizeEngine();
  BOOL ReleaseVolume();
  BOOL LoadData(const std::wstring& strVolumeFolder, const std::wstring& strVolumeID, const std::wstring& strStatusID,
                const std::wstring& strCTTaskID, BOOL bUseCurrentVolumeFilter, double dWindowWidth,
                double dWindowCenter) override;
  // A data set opened without a task of its own (the commands, the data browser, the data-set
  // gallery, ReloadData): the document's CT task goes with it unchanged.
  BOOL LoadData(const std::wstring& strVolumeFolder, const std::wstring& strVolumeID,
                const std::wstring& strStatusID) override;
  BOOL LoadData(const std::wstring& strVolumeFolder, const std::wstring& strVolumeID, const std::wstring& strStatusID,
                BOOL bUseCurrentVolumeFilter, const C3DVectorD& v3DFore, const C3DVectorD& v3DUp, double dWindowWidth,
                double dWindowCenter, const std::wstring& strMetaData);
  virtual BOOL LoadData(const std::wstring& strVolumeFolder, const std::wstring& strVolumeID,
                        const std::wstring& strStatusID, const std::wstring& strCTTaskID,
                        BOOL bUseCurrentVolumeFilter, const C3DVectorD& v3DFore, const C3DVectorD& v3DUp,
                        double dWindowWidth, double dWindowCenter, const std::wstring& strMetaData);
  BOOL LoadVolume(const std::wstring& strPath, const std::wstring& strStatusID, double dWindowWidth,
                  double dWindowCenter, const std::wstring& strMetaData);
  void OnVolumeLoaded(const CVolumeInfo& info, const std::wstring& strStatusID, const std::wstring& strMetaData,
                      double dHUSlope, double dHUIntercept, int iHUReliability, double dWindowWidth,
                      double dWindowCenter, bool bInformNexa, bool bApplyInitialVOI) override;
  // The task dialog over the main window; true when the user ticked "do not show again".
  bool ShowBinningChangedWarning(int iRequested, int iReported) override;
  void LoadDataSet(const std::wstring& strStatusID, BOOL bApplyInitialVOI);
  // The load's progress bar: its position, and its end when the frequency table arrives.
  void OnLoadProgress(float fPercent) override;
  void OnHistogramLoaded(const std::uint64_t* pCounts, std::size_t nBytes, short sMinLevel, short sMaxLevel) override;
  void AbandonCurrentCTTaskData() override;
  // Loads the data set shown again from its folder; with bKeepState the current state travels with
  // the load and is applied when the volume has loaded.
  BOOL ReloadData(BOOL bUseCurrentVolumeFilter, BOOL bKeepState);
  // Reads the initial VOI text into the VOI set (which comes later: the text is kept only).
  void ApplyInitialVOI(BOOL bSendToEngine);
  // ---- custom value menus (SellanDocMenus.cpp) ----
  // The thickness step of the four thickness menus (33625, 33621, 33629, 33627), their galleries
  // refilled; it holds for menus made later too.
  void SetValueMenuStep(double dVoxelSizeMM);
  // The thickness step a menu has taken (0 without precision thickness values or for another menu).
  double GetValueMenuStep(UINT nID) const;
  // Once: the six number menus and the dimensions menu from their defaults (a user's saved copy
  // replaces a default), each with its gallery filled.
  void InitCustomMenus(CXTPCommandBars* pCommandBars) override;
  // The gallery of a menu's command: at most iMaxCustomMenuItems rows, scrolling beyond; a click
  // remembers the item and sends the command to the main window. Null for other commands.
  QWidget* CreateCustomMenuGallery(UINT nID) override;
  CCustomMenuDouble* GetNumberMenu(UINT nID);
  CCustomMenuPointF* GetPointMenu(UINT nID);
  // The gallery item last clicked for a menu command (its entry index), -1 when none.
  int GetClickedMenuItem(UINT nID) const;
  // The gallery of the command's menu for a pop-up menu: a click records the item and calls back
  // (which closes the pop-up) instead of sending the command to the main window.
  QWidget* CreatePopupMenuGallery(UINT nID, std::function<void()> onClick);
  // A menu edited on a copy: replaces the document's, saved to the user's file, gallery refilled.
  void ReplaceNumberMenu(UINT nID, const CCustomMenuDouble& menu);
  void ReplacePointMenu(UINT nID, const CCustomMenuPointF& menu);
  // ---- filter presets (SellanDocMenus.cpp) ----
  static constexpr UINT kCmdNewFilterPreset = 33647, kCmdPresetsGallery = 33668;
  // Asks the preset dialog (label string 587, the two boxes from the arguments) and appends the
  // preset of the current settings under the label: with the maximum-intensity or ray-sum
  // rendering, that chain and a slice chain; otherwise the current chain and the VOI set. Then the
  // presets file is rewritten, the gallery refilled (newest first) and, with bNotify, the presets
  // view told (WMU_UPDATE, 0x10004000). FALSE on Cancel, without the dialog or when the preset
  // would hold nothing.
  BOOL NewFilterPreset(BOOL bSlice, BOOL bRavo, CWnd* pParent, BOOL bNotify);
  BOOL AddFilterPreset(BOOL bSlice, BOOL bRavo, CWnd* pParent, BOOL bNotify) {
    return NewFilterPreset(bSlice, bRavo, pParent, bNotify);
  }
  // A presets gallery item clicked: its preset applied with notification (none: logged only).
  void OnGalleryDataset(CXTPControlGallery* pGallery, CXTPControlGalleryItem* pItem);
  // The preset dialog (not owned); the program installs it.
  void SetFilterPresetPrompt(IFilterPresetPrompt* pPrompt) { m_pFilterPresetPrompt = pPrompt; }
  // Made with the document: the factory presets, replaced by the user's presets file when it reads.
  CCustomFilterPresets m_filterPresets{L"FilterPresets"};

 private:
  void OnNewFilterPreset();
  IFilterPresetPrompt* m_pFilterPresetPrompt = nullptr;
  std::map<UINT, CCustomMenuDouble> m_numberMenus;
  std::map<UINT, CCustomMenuPointF> m_pointMenus;
  std::map<UINT, std::shared_ptr<CXTPControlGalleryItems>> m_menuGalleryItems;
  std::map<UINT, int> m_clickedMenuItems;
  double m_dMenuThicknessStep = 0;

 public:
  // Tests and the program put the engine and host link in place before InitializeEngine.
  void SetEngine(std::unique_ptr<IDocumentEngine> pEngine) { m_pEngine = std::move(pEngine); }
  void SetHostLink(std::unique_ptr<IHostLink> pHostLink) { m_pHostLink = std::move(pHostLink); }
  IDocumentEngine* GetDocumentEngine() const { return m_pEngine.get(); }
  // The contrast the load chose last: "AUTO", "RESET", "HOST" or the preset name.
  const std::wstring& GetInitialContrast() const { return m_strInitialContrast; }

  // ---- main frame, tab view and object collections ----
  // Asks string 144 when modified: Cancel refuses, No drops the changes, Yes saves (DoFileSave).
  BOOL SaveModified() override;
  // ---- saving and quick save (SellanDocSave.cpp) ----
  // The data set's state file, unless it exists in a read-only folder (string 26008).
  BOOL DoFileSave();
  BOOL DoSave(const std::wstring& strPathName, BOOL bReplace);
  // Asks the entry name in the Save Data Set dialog, then saves (string 612 when that fails).
  BOOL OnSaveDocument(const std::wstring& strPathName);
  // Saves under the expanded quick-save template and the local time (string 300 when it fails).
  void OnFileQuicksave();
  // Writes the entry; with a data client owns the task (string 496 when held elsewhere); with the
  // host link open reports the thumbnail; clears the modified flag and sends hint 0x100000.
  BOOL SaveState(const std::wstring& strPathName, const std::wstring& strHeaderName);
  // The host link's variant: the thumbnail's path (empty without one) instead of the events.
  virtual BOOL SaveState(const std::wstring& strPathName, const std::wstring& strHeaderName,
                         std::wstring& strImagePath);
  // IDYES, IDNO or IDCANCEL of the calibration prompt (string 545); IDNO when nothing changed.
  int SaveModifiedHU();
  // A volume is loaded and no view is in the middle of an edit.
  BOOL CanSaveDataset();
  std::wstring m_strQuickStateSaveName;  // Settings strQuickStateSaveName (HKCU over HKLM)
  void SetDataSetDialogs(IDataSetDialogs* pDialogs) { m_pDataSetDialogs = pDialogs; }
  // The local time saves are named by (tests fix it).
  void SetLocalTimeSource(std::function<std::tm()> source) { m_localTimeSource = std::move(source); }
  std::tm LocalNow() const;

 private:
  IDataSetDialogs* m_pDataSetDialogs = nullptr;
  std::function<std::tm()> m_localTimeSource;
  // The expanded quick-save template, or "SLNR" (string 148) when that is empty.
  std::wstring QuickSaveName() const;
  // The thumbnail of the active layout as the saved state's report picture; empty without one.
  std::wstring WriteStateThumbnail();

 public:
  IFrameEngineProxy* GetEngineProxy() override { return &m_engineShutdown; }
  IFrameHostLink* GetHostLink() override { return m_pHostLink.get(); }
  int GetToolMode() const override { return m_iToolMode; }
  void SetToolMode(int nMode, int nOption) override;
  bool HasReconstructionData() const override {
    return !m_ZRKDDataNormal.m_strCtFolderPath.empty() && !m_ZRKDDataZoom.m_strCtFolderPath.empty();
  }
  int GetCursorFlags() const override { return m_nCursorFlags; }
  void SetCursorFlags(int nFlags) override { m_nCursorFlags = nFlags; }
  bool GetDeviceSettingsSwitch() const override { return false; }
  void UpdateViewsForObject(CObject* pObject) override;
  void NotifyImageFilterViews(bool bAllViews) override;
  std::wstring GetVolumeFolder() const override { return m_szVolumeFolder; }
  std::wstring GetVolumeID() const override { return m_szVolumeID; }
  void SetSnapshotGalleryItems(CXTPControlGalleryItems* pItems) override { m_pSnapshotItems = pItems; }
  // The curve's selected cross sections and its own selection flag.
  CrossSectionSelection GetCrossSectionSelection(const std::wstring& strCurveKey) override;
  void SetCurrentImageFilters(const std::wstring& name, bool) override { m_strImageFilters = name; }
  void ChangeToolMode(int nOption) override;
  bool GetToolModeOption() const override { return m_bPartialSliceMode != FALSE; }
  bool HasAirwayAnalysis() const override { return m_pAirwayMarkingRecord != nullptr; }
  bool IsAirwayAnalysisApplied() const override;
  void SetAirwayAnalysisApplied(bool bApplied) override;
  void CopyAttitude(int nFrom, int nTo) override;
  bool IsVolumeAirwayReady() const override;
  int ResetAirway() override;  // 1
  void SetAirwayRedraw(bool bRedraw) override { m_bAirwayRedraw = bRedraw; }
  bool IsAirwayRedraw() const { return m_bAirwayRedraw; }
  bool IsAirwayMarkingLocked() const override;
  // Whether an airway box of the marking collection is hidden (its row unticked).
  bool IsAirwayBoxHidden() const;
  void RemoveAirwayMarkings() override;
  void NotifyAllSplines(int nCode) override { m_splines.NotifyAll(nullptr, nCode, nullptr); }
  CView* GetApplicationSettingsView() const override {
    auto* pView = dynamic_cast<CView*>(FindViewOfClassName("CApplicationSettingsView"));
    return pView && pView->GetWidget() ? pView : nullptr;
  }
  CXTPControlGalleryItems* GetSnapshotGalleryItems() const override { return m_pSnapshotItems; }
  void ClearViewingState() override { m_strCurrentStatusXML.clear(); }
  const C3DObjectBase* GetToolTemplate(const std::wstring& strClassName) const override {
    return FindToolTemplate(strClassName);
  }
  double GetVoxelSizeMM() const override;
  int Get3DRenderingMode() const override { return m_iObjectRenderingMethod; }
  CAnnotationCollection* GetFirstAnnotationCollection() override { return &m_annotations; }
  // To the rendering library through the engine (nothing without one, or for a non-implant).
  void LoadImplant(C3DObjectBase* pImplant) override;
  void UnloadImplant(const std::wstring& uid) override;
  void LeaveAirwayLayout() override;
  DWORD GetFeatureSet() const override { return GetEnabledFeatures(); }
  // The engine's scene lists: the cubes, tubes and implants of the collections, in their order.
  void CollectSceneObjects() override;

  // ---- attitudes, synchronisation, zoom field of view; volumes of interest and marking tables ----
  // (SellanDocAttitude.cpp, SellanDocVoi.cpp)
  // The main window: WMU_UPDATE_POI goes to it, and the sync commands when it is an ISyncCommandsFrame.
  void SetMainWindow(CCmdTarget* pMainWnd) { m_pMainWnd = pMainWnd; }
  // Before a load: the partial-slice cube of the arch-curve layout (through the main axial view's
  // frame) and of the XYZ view close.
  void ClosePartialSliceCubes();
  // The folder's data sets changed (another folder, a saved state): the views get FOLDER and the
  // main window lists the data sets in its gallery again.
  void NotifyDataSetsChanged();
  CCmdTarget* GetMainWindow() const { return m_pMainWnd; }
  // The reconstruction parameters of the host, zoom or normal, and those of the current kind (zoom
  // while zoom reconstruction is on).
  CZRKDData& GetZRKDData(BOOL bZoom) { return bZoom ? m_ZRKDDataZoom : m_ZRKDDataNormal; }
  CZRKDData& GetCurrentZRKDData() { return GetZRKDData(IsZRKDToolEnabled()); }
  // The reslice intervals and thicknesses the host offers for the loaded volume.
  CZRKDResliceData& GetZRKDResliceData() { return m_ZRKDResliceData; }
  void SetVolumeStateLink(IVolumeStateLink* pLink) { m_pVolumeStateLink = pLink; }
  void UpdateAttitude(BOOL bUpdateHighRes, const wchar_t* lpszSender);
  void SyncSliceToRavo();
  void SyncRavoToSlice();
  void DecoupleRavo();
  // While synchronised, the 3D window's own attitude takes the slices' one.
  void CopyMainAttitudeToRavo();
  void UpdateSyncCommands();
  // The 3D window's attitude: the airway one in the airway layout (3), else the slices' one while
  // synchronised (unless for a pick), else its own.
  CAttitude& GetRavoAttitude(int iLayout, bool bPick);
  double GetRavoDistanceToEye(int iLayout);
  // The renders take their zoom from the attitude the 3D window zooms: the slices' one while
  // synchronised.
  bool RavoUsesMainAttitude() const override { return m_bSyncRavo != FALSE; }
  // iAttitude 0..8 (std::out_of_range outside), iPreset 0..7 (others keep the start frame).
  void SetAttitudeOrientation(int iAttitude, int iPreset, BOOL bAllViews);
  void AlignVolumeToImplant(const IImplantAxes* pImplant, BOOL bAlignWithInitialPosition);
  // The zoom record's diameter: 0, and setting does nothing, without a zoom record.
  double GetZoomFOVDiameterMM();
  double GetZoomFOVDiameterVx();
  void SetZoomFOVDiameterMM(double fDiameter);
  void SetZoomFOVDiameterVx(double fDiameter);
  // After a load: a zoom record without host data takes the volume's voxel size (any size allowed)
  // and the root diameter of the zoom attitude's cuboid height; the FOV becomes half the root
  // diameter, at least one voxel.
  void SetZoomDefaults(double dVoxelSizeMM);
  void ReconstructVolume(const C3DVectorD& v3dfmmPOI, CAttitude& rAttitude);
  void RebuildMarkingLUT();
  void SendMarkingLUTToEngine() override;
  void ApplyMarkingLUT(BOOL bModified, BOOL bRender);
  void UpdateRavoLUTForMarking() override;
  CMultiVOI m_vois;                                            // the volume-of-interest set
  CLutForMarking m_lutForMarking{CLutForMarkingCool(200)};     // the airway marking table
  // ---- filter presets, cross-section view mode, read-outs and the XYZ layout (SellanDocViewLinks.cpp) ----
  // The appliers of the preset parts (not owned): the filter presets' own unless others are set;
  // null: a preset changes nothing.
  void SetFilterPresetAppliers(IFilterPresetAppliers* pAppliers) { m_pFilterPresetAppliers = pAppliers; }
  IFilterPresetAppliers* GetFilterPresetAppliers() const { return m_pFilterPresetAppliers; }
  // Replaces the slice chain, the volume-rendering chain and the VOI set by the preset's parts.
  void ApplyFilterPreset(const std::wstring& strPreset, BOOL bNotify);
  // 0 show all, 1 region of interest, on the three arch curves; no view is told.
  void SetCrossSectionViewMode(int iMode);
  void ShowDensityValue(double dValue, std::intptr_t extra);
  void ShowCursorPosition(const C3DVectorD& point, std::intptr_t extra);
  void RelayoutXYZView();

 private:
  class CPresetAppliers : public IFilterPresetAppliers {
   public:
    BOOL ApplySlicePreset(const std::wstring& strPreset, const CHounsfieldUnits& units, CImageFilters& filters) override {
      return CCustomFilterPresets::ApplySlicePreset(strPreset, units, filters);
    }
    std::wstring ApplyRavoFilter(const std::wstring& strPreset, const CHounsfieldUnits& units,
                                 CImageFilters& filters) override {
      return CCustomFilterPresets::ApplyRavoFilter(strPreset, units, filters);
    }
    BOOL ApplyRavoPreset(const std::wstring& strPreset, const CHounsfieldUnits& units, CMultiVOI& vois) override {
      return CCustomFilterPresets::ApplyRavoPreset(strPreset, units, vois);
    }
  };
  CPresetAppliers m_presetAppliers;
  IFilterPresetAppliers* m_pFilterPresetAppliers = &m_presetAppliers;

 public:
  // ---- engine events and rendered results (SellanDocEvents.cpp) ----
  // Rendered slices go to every view whose id text is the message identifier's text before its
  // first '.'; a volume-rendering image only to the first of them.
  void OnSliceRendered(const C3DSlicePlane& plane, const CArray2D<unsigned short>& image,
                       const CArray2D<unsigned char>* pMask, const std::wstring& strMessageID) override;
  void OnRavoRendered(const C3DSlicePlane& plane, const CArray2D<RGBQUAD>& image,
                      const std::wstring& strMessageID) override;
  // Movie and airway-marking progress: the first event clears m_bVolumeLoaded (UPDATE_CONTROLS).
  void OnEngineProgress(float fPercent, int iErrorCode) override;
  void OnAirwayMarkingProgress(float fPercent, int iErrorCode) override;
  // Writes the movie's frames, moves the movie or hands it to the host, as its settings say. An
  // empty path (a failed job) only restores the flags, the busy event and the views.
  void OnMovieCreated(const std::wstring& strPath, const CRavoMovieData& movie) override;
  // The engine's automatic window on the conversion (null: the current one); without an answer
  // nothing changes. The caller updates the views.
  virtual void AutoAdjustContrast(CDensityConversion* pConversion);
  // Fills the host contrast record from a window (8-bit values when b8BitInput, mapped onto
  // 0 .. 7999; a negative width gives a falling line); the current conversion stays as it is.
  virtual void SetWindowRange(double dWinC, double dWinW, BOOL b8BitInput);
  // The head model: the STL file named by the Debug key's strFullPathRavoHumanHeadStl, else the
  // program's resource. FALSE when the resource cannot be had.
  BOOL LoadRavoHumanHead(CRavoHumanHead& head);
  // Sets or resets the busy event and sends UPDATE_CONTROLS; m_bBusy stays as it is.
  void SetBusyEvent(bool bSet);
  // The density conversion of the current image-filter chain ("XYZImageFilters" when none is
  // current; a spare full-range one when the collection has no chains).
  CDensityConversion& GetCurrentDensityConversion();
  CDensityConversion* GetHostContrastConversion() override { return &GetCurrentDensityConversion(); }
  // The conversion of the chain of the volume-rendering method: "RavoMIPSImageFilters" for 2,
  // "RavoRaySumImageFilters" for 3, "XYZImageFilters" for the others.
  CDensityConversion GetConversionForRenderingMethod(unsigned uiRenderingMethod) const override;
  const CRavoHumanHead& GetRavoHumanHead() const { return m_ravoHumanHead; }
  std::string m_strCurrentJobId;  // the running engine job
  // ---- services for views and tools; implant placement ----
  // Window width and level by a contrast drag: dx, dy are fractions of the data range; a drag to
  // the right narrows the window, one downwards lowers the level. Marks the document modified.
  void AdjustWindowLevelByDrag(float dx, float dy, BOOL bNotify, LPARAM lHint);
  // The object under a window point (plane millimetres) in the select and erase tools and mode 8:
  // kinds 0x10 panorama annotations, else 0x1 annotations; 0x2 partial-slice cubes; 0x8 implants;
  // 0x4 nerve canals; then the arch curves of the layout bits. Null in other tools.
  C3DObjectBase* HitTestObjectsByKind(const C3DSlicePlane& plane, const C2DVectorD& scale, const C2DVectorD& point,
                                      CDC* pDC, DWORD dwKinds);
  // 0 volume rendering ("XYZImageFilters"), 2 maximum intensity ("RavoMIPSImageFilters"), 3 ray
  // sum ("RavoRaySumImageFilters"). FALSE for the current kind, or (after storing it) for an
  // unknown kind when a chain is to be selected.
  BOOL SetXYZFilterSetKind(unsigned uiKind, BOOL bSelectChain, BOOL bNotify);
  void SetMidSagittalLineVisible(BOOL bShow);
  // (right · d, fore · d, up · d) with d = (point - volume centre) x the z voxel size.
  C3DVectorD VolumeToAttitudeMM(const C3DVectorD& point, const CAttitude& attitude) const;
  // (right · d, up · d, fore · d) with d = (point - volume centre) x the loaded volume's z voxel size.
  static C3DVectorD VoxelToCuboidMm(const C3DVectorD& point, const CAttitude& attitude);
  // Divides by the length and returns it (non-numbers for a zero vector).
  static double NormalizeVector(C3DVectorD& v);
  // Places an implant of the model identifier (or, with none, through the implant dialog) at the
  // position with the view's axes, replacing the selected implant when there is one.
  void SetImplantAt(const C3DVectorD& v3DdMain, const C3DVectorD& v3DdSub, const C3DVectorD& v3DdPoi,
                    const std::wstring* pUid);
  // The standard implant database list, as the program's static settings read it.
  static void SetImplantDatabasePath(const std::wstring& strPath);
  // What makes each new document's sculpt records (the program's partner; none: no records until a
  // view hands its own).
  static void SetCarveListFactory(std::function<std::unique_ptr<ICarveList>(CSellanDoc&)> factory);
  static const std::wstring& GetImplantDatabasePath();
  // The model file of a standard-database implant (ImplantDatabase.h), from the list set above.
  static std::wstring FindImplantModelFile(const std::wstring& uid);
  // The contrast drag's view of the chains: the document's own collection unless replaced.
  void SetImageFilters(IDocumentImageFilters* pFilters) { m_pImageFilters = pFilters ? pFilters : this; }
  bool GetCurrentWindow(CDensityWindow& window) const override;
  void SetCurrentWindowLevel(int iLevel) override;
  void SetCurrentWindowWidth(int iWidth) override;
  BOOL SelectByName(const std::wstring& strName, BOOL bNotify) override;
  void NotifyViews(BOOL bAll) override;
  void SetImplantPlacement(std::unique_ptr<IImplantPlacement> pPlacement) { m_pImplantPlacement = std::move(pPlacement); }
  CRavoImageData m_ravoImageData;  // the volume-rendering image data of the XYZ layout
  CXYZImageData m_xyzImageData;
  CImageFilterCollection m_imageFilterCollection;  // the chains by their ImageFilterSetNames.h keys
  // Cross-section images being computed: the flag, the busy event and UPDATE_CONTROLS.
  void SetRenderingCrossSections(BOOL bRendering) {
    isRenderingCrossSections = bRendering;
    SetBusyEvent(bRendering != FALSE);
  }
  BOOL isRenderingCrossSections = FALSE;
  CViewSettings m_viewSettings;
  int m_nViewSettingsReads = 0;

  // ---- data ----
  CAnnotationCollection m_annotations;
  CAnnotationCollection m_panoramaAnnotations;
  CTubeOverlayCollection m_tubes;
  CPartialSliceCubeCollection m_cubes;
  CImplantOverlayCollection m_implants;
  CSplineCollectionT<CCurveData, CCmdTarget> m_splines;
  CVolumeFilterSettings m_filterRavoDefault;   // SOFTWARE\Halvex\Orvella\Volume
  CVolumeFilterSettings m_filterSliceDefault;  // SOFTWARE\Halvex\Orvella\Slice
  CVOIPreset m_voiDefault, m_voiInitialPreset;
  std::vector<std::uint32_t> m_vecVOIColors;  // kVOITableSize entries
  std::vector<double> m_vecVOIOpacities;
  BOOL m_bSyncRavo = TRUE;
  unsigned m_nMaxCuttingPlanes = 6;
  int m_iHistogramAxis = 0;
  std::wstring m_strCustomFilterPresetDefault = kPresetAuto;
  std::wstring m_strInitialVOI;
  std::wstring m_strImageFilters;
  CRavoMovieData m_movieSettings;  // SOFTWARE\Halvex\Orvella\Movie

  // ---- arch curves and their image data (SellanDocImageData.cpp) ----
  double GetVoxelSize() const override { return GetVoxelSizeMM(); }
  CVector3D<double> GetVolumeSize() const override;
  int GetBinningHigh() const override { return m_iBinningHigh; }
  // Null for a key without a record; the axial map keeps the main and TMJ1 keys only.
  CCrossSectionImageData* GetCrossSectionImageData(const std::wstring& strKey) override;
  CPanoramaImageData* GetPanoramaImageData(const std::wstring& strKey) override;
  CAxialImageData* GetAxialImageData(const std::wstring& strKey);
  BOOL IsPanoramaAnnotationOnPlane(const C3DSlicePlane& plane) const override;
  // Changes the cross-section record of the key (at least the voxel size; 0 keeps a dimension);
  // no view is told.
  void SetCrossSectionDimensions(double fWidth, double fHeight, const std::wstring& strCurveKey) override;
  std::map<std::wstring, CCrossSectionImageData> m_crossSectionImageData;  // by curve key
  std::map<std::wstring, CPanoramaImageData> m_panoramaImageData;
  std::map<std::wstring, CAxialImageData> m_axialImageData;
  int m_iBinningHigh = 0;  // Settings iBinningHigh: the binning of every cross-section plane
  double m_dCurrentCrossSectionPosVx = 0;  // the panorama's current cross-section, plane voxels
  // The zoom-reconstruction region's position along the arch, mm: the panorama's current
  // cross-section, where the panorama draws the region.
  double m_dmmZoomPosition = 0;

  // ---- density calibration (SellanDocImageData.cpp) ----
  // Keeps the calibration's element text as the snapshot unless one is kept already; the
  // measurement view calls it when it opens.
  void RememberDensityCalibration();
  CHounsfieldUnits m_hounsfieldUnits;
  // The calibration the user started changing from (recorded when a measurement window opens);
  // emptied when a volume load starts and once the change was answered.
  std::wstring m_strHounsfieldSnapshot;

  // ---- viewing state and data-set files (SellanDocState.cpp, SellanDocFiles.cpp) ----
  // The folder's saved states of the volume by date, for the data-set gallery and dialog.
  void CollectDataSetEntries(const std::wstring& strFolder, const std::wstring& strID, DataSetEntries& entries) override;
  // Through the implant placement; none without it.
  std::vector<ImplantFavourite> GetImplantFavourites() override {
    return m_pImplantPlacement ? m_pImplantPlacement->LoadFavourites() : std::vector<ImplantFavourite>();
  }
  // Appends one DV_STATUS (data version 9) to the document, as its top element when it is empty,
  // else as the last child of the current element; the new uid comes back in strUid.
  void WriteCurrentStateToXML(std::wstring& strUid, CXmlDocument& doc, const wchar_t* lpszHeader, BOOL bFullState,
                              BOOL bWithCurves);
  std::wstring GetCurrentStateXML(BOOL bWithCurves, BOOL bFullState, const wchar_t* lpszHeader);
  // Appends a full entry to the viewing-state file: a missing file is started, one that cannot be
  // read or parsed is left alone (FALSE). The file is replaced by a flushed temporary in its folder
  // under a named mutex of the file, so concurrent savers keep each other's entries.
  BOOL WriteXMLFile(const std::wstring& strPath, const std::wstring& strHeader);
  static int GetStatusDataVersion(const std::wstring& strText);
  static COleDateTime GetStatusEntryDate(const std::wstring& strText);
  // The volume-of-interest set as node text with its Shift_JIS declaration.
  static std::string WriteNodeAsXMLText(const CMultiVOI& vois) { return vois.ToXmlText(); }
  // The records of one arch curve the viewing state carries (main curve and the two TMJ curves):
  // the document's own curve and its image records under the curve's key.
  struct CCurveStateRecords {
    CCurveData& curve;
    CCrossSectionImageData& crossSection;
    CPanoramaImageData& panorama;
    CAxialImageData& axial;
  };
  CCurveStateRecords GetCurveStateRecords(const std::wstring& strKey);
  std::wstring m_strPrintTemplatePath;  // the print application's template (VARNEL_TEMPLATE_PATH)

  // ---- airway analysis, patient header files and printing ----
  // The airway marking requested last: the box the user drew and the colour levels of the request.
  struct AirwayMarkingRecord {
    CAttitude attitude;
    std::vector<C3DVectorD> vecv3ddmmAirwayBoundingPoints = std::vector<C3DVectorD>(6);
    std::int32_t iLevelCountMarked = 200;
    double dmm2MarkMin = 2.0;
    double dmm2MarkStep = 2.0;
    BYTE byRestored = 0;
    BYTE byKeepVOI = 0;  // a finished marking leaves the VOI set alone
    BYTE byApplied = 0;  // the XYZ tab has taken the airway attitudes back
  };
  // Starts the engine's segmentation in the box of the first six points (mm); FALSE while one is
  // pending, with fewer than six points, or when the engine refused (record and boxes removed).
  BOOL MakeAirwayMarkingRavo(const std::vector<C3DVectorD>& points);
  // Restarts the marking of the record kept from a viewing state; without one, leaves the airway
  // layout.
  virtual void MakeAirwayMarkingByState();
  void OnAirwayMarked(const C3DVectorD& v3dfvoxPointInitial, const short* pasMode, int iModeCount) override;
  // Clears the airway analysis and shows message 527.
  void OnAirwayMarkingFailed() override;
  // The airway VOI from the initial VOI text: nothing when the text gives no entry.
  void CreateAirwayVOI(const short* pasMode, int iModeCount);
  const AirwayMarkingRecord* GetAirwayMarkingRecord() const { return m_pAirwayMarkingRecord.get(); }
  BOOL IsAirwayMarkingPending() const { return m_bAirwayMarkingPending; }
  // The area range (mm2) of the airway colour legend, set with every marking request.
  static std::pair<int, int> GetAirwayColorScaleRange();

  // The header files, then the acquisition's slice thickness on the SLNR and TMJ1 axial records
  // and the XYZ record; a data set that gives no thickness leaves them as they are.
  void InitInformationPane() override;

  // series.dat's window: the exported 8-bit window of the comment file through the series mapping
  // becomes the initial window of the volume; TRUE only when a window was set.
  BOOL ParseSeriesFile(const std::wstring& strPath, int nVersion) override;

  // Whether the images of the current layout can go to the print application.
  BOOL CanPrint();
  // Collects the printable images of the current layout into a print job and hands it over.
  virtual void OnVarnel(HWND hWndVarnel);
  // Command 33089: panel 266 of the main window when the tool mode is 8, then the select tool, the
  // template dialog and OnVarnel; command 33127: the CT folder's message.
  void OnPrint();
  void OnShowCTFolder();
  // Command 33089 enabled by CanPrint.
  void OnUpdatePrint(CCmdUI* pCmdUI);
  // The document's commands: print (33089) and the CT folder (33127).
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;

  // ---- commands (SellanDocCommands.cpp) ----
  static constexpr UINT kCmdOpenDataSet = 57601, kCmdNew = 33619, kCmdExport = 33190, kCmdSavePrompt = 57603,
                        kCmdQuickSave = 33731, kCmdSaveState = 368, kCmdFitToWindow = 33029, kCmdScoutImage = 33297,
                        kCmdUndoCut = 33178, kCmdDynamicCutY = 33277, kCmdCutYPlus = 33168, kCmdSyncToRavo = 33182,
                        kCmdSyncToSlice = 33183, kCmdSyncDecouple = 33184, kCmdAutoContrast = 584,
                        kCmdResetContrast = 585, kCmdCancelJob = 32851, kCmdImplants = 33300,
                        kCmdAnnotationGallery = 2000, kCmdSnapshotGallery = 33655, kCmdOrientationGallery = 33363,
                        kCmdOrientationFirst = 551, kCmdOrientationLast = 558, kCmdCutGallery = 33293,
                        kCmdXInvert = 33144, kCmdZInvert = 33145, kCmdIndicatorNone = 33610,
                        kCmdObjectIncrease = 32917, kCmdObjectDecrease = 32918, kCmdObjectShow = 33307,
                        kCmdObjectLock = 33308, kCmdObjectDelete = 33309, kCmdTextOutline = 33361,
                        kCmdShowText = 33653, kCmdDrawSpline = 32783, kCmdRulersOnImage = 33104,
                        kCmdMoreLineColors = 26004, kCmdMorePointColors = 26005, kCmdLineColorControl = 178,
                        kCmdPointColorControl = 258, kCmdAlignLeft = 33247, kCmdAlignCenter = 33248,
                        kCmdAlignRight = 33249, kCmdUndoCarve = 33262;
  // The rotation movie of the active layout (a cross section for the panorama layouts); FALSE while
  // a job runs, without a layout or when the engine starts none.
  BOOL StartRavoMovie(const C3DSlicePlane& crossSection);
  // A snapshot gallery item clicked: toggles its tool; FALSE when refused.
  BOOL OnSnapshotItem(UINT nItemID);
  BOOL RouteOrientationItem(UINT nID, int nCode, void* pExtra);
  BOOL RouteSnapshotItem(UINT nID, int nCode, void* pExtra);
  // An orientation gallery item clicked (551 is preset 0).
  void OnOrientationItem(UINT nItemID);
  bool IsHostLinkOpen() const;
  // The corner the image windows draw the orientation indicator in (0 none, 1 bottom left, 2 bottom
  // right, 3 top left, 4 top right): the volume rendering data's, saved with it.
  int GetOrientationIndicatorCorner() const { return static_cast<int>(m_ravoImageData.uiOrientationIndicatorPos); }
  void SetOrientationIndicatorCorner(int iCorner) {
    m_ravoImageData.uiOrientationIndicatorPos = static_cast<unsigned>(iCorner);
  }
  BOOL m_bHasScoutImage = FALSE;          // the host announced a scout image
  BOOL m_bShowVolumeHierarchy = TRUE;     // Settings bShowVolumeHierarchy (HKLM)
  double m_fmmTubeDiameterDefault = 3.0;  // the nerve canal's fmmDiameter without the services
  // ---- nerve-canal, font and colour commands on the selected object (SellanDocObjectCommands.cpp) ----
  static constexpr UINT kCmdTubeRemovePoint = 33187, kCmdTubeInsertPoint = 33188, kCmdTubeEditPoint = 33288,
                        kCmdObjectFont = 33119, kCmdLineColorSelector = 238, kCmdPointColorSelector = 344;
  // The application's dialogs (not owned).
  void SetObjectCommandServices(IObjectCommandServices* pServices) { m_pObjectServices = pServices; }
  // The selected nerve canal's selected handle h (2j control point j, 2j + 1 the segment after it):
  // remove control point j (the canal goes with its last one), insert one into the segment at the
  // hit point, or edit control point j's diameter.
  void OnTubeRemoveControlPoint();
  void OnTubeInsertControlPoint();
  void OnTubeEditControlPoint();
  // Annotations: the font dialog; the chosen colour is not taken.
  void OnObjectFont();
  // A colour popup's choice for selector 238 (line) or 344 (points) of the selected object; false
  // when nothing took it.
  bool OnColorSelected(UINT nSelectorID, COLORREF color) override;
  int GetGallerySelection(UINT nGalleryID) const override {
    return nGalleryID == kCmdAnnotationGallery ? m_iAnnotationGallerySelection
           : nGalleryID == kCmdSnapshotGallery ? m_iSnapshotGallerySelection
                                               : -1;
  }
  void OnUpdateLineColorSelector(CCmdUI* pCmdUI);
  void OnUpdatePointColorSelector(CCmdUI* pCmdUI);
  IObjectCommandServices* m_pObjectServices = nullptr;

 private:
  // The selected object of the nerve-canal collection when it is a canal.
  ITubeOverlayObject* GetSelectedTube(C3DObjectBase** ppObject) const;
  // Modified, and hint 0x800088.
  void TubeChanged();

 public:
  int m_iAnnotationGallerySelection = -1, m_iSnapshotGallerySelection = -1;

 private:
  BOOL RouteToolButton(UINT nID, int nCode, void* pExtra);
  BOOL RouteIndicator(UINT nID, int nCode, void* pExtra);
  bool IsCurveValid(const wchar_t* lpszKey);
  void ObjectChanged();
  void OnFileOpenDataSet();
  void OnUpdateOpenDataSet(CCmdUI* pCmdUI);
  void OnFileNew();
  void OnUpdateFileNew(CCmdUI* pCmdUI);
  void OnFileSave();
  void OnUpdateSave(CCmdUI* pCmdUI);
  void OnUpdateSaveState(CCmdUI* pCmdUI);
  void OnExportState();
  void OnUpdateExportState(CCmdUI* pCmdUI);
  void OnShowScoutImage();
  void OnUpdateScoutImage(CCmdUI* pCmdUI);
  void OnFitToWindow();
  void OnUpdateInvert(CCmdUI* pCmdUI);
  void OnUndoLastCut();
  void OnCutYDynamic();
  void OnUpdateCutYDynamic(CCmdUI* pCmdUI);
  void OnToolsSyncToRavo();
  void OnToolsSyncToSlice();
  void OnToolsSyncDecouple();
  void OnAutoContrast();
  void OnResetContrast();
  void OnCancelJob();
  void OnUpdateVolumeLoaded(CCmdUI* pCmdUI);
  void OnPlaceImplant();
  void OnUpdateAnnotationGallery(CCmdUI* pCmdUI);
  void OnUpdateSnapshotGallery(CCmdUI* pCmdUI);
  void OnUpdateOrientationGallery(CCmdUI* pCmdUI);
  void OnObjectIncreaseSize();
  void OnObjectDecreaseSize();
  void OnUpdateObjectIncreaseSize(CCmdUI* pCmdUI);
  void OnUpdateObjectDecreaseSize(CCmdUI* pCmdUI);
  void OnObjectShow();
  void OnUpdateObjectShow(CCmdUI* pCmdUI);
  void OnObjectLock();
  void OnUpdateObjectLock(CCmdUI* pCmdUI);
  void OnObjectDelete();
  void OnObjectTextOutline();
  void OnUpdateObjectTextOutline(CCmdUI* pCmdUI);
  void OnObjectShowText();
  void OnUpdateObjectShowText(CCmdUI* pCmdUI);
  void OnRulersOnImage();
  void OnUpdateRulersOnImage(CCmdUI* pCmdUI);
  void OnObjectLineColor();
  void OnObjectPointColor();
  void OnUpdateLineColorControl(CCmdUI* pCmdUI);
  void OnUpdatePointColorControl(CCmdUI* pCmdUI);
  void SetTextAlignment(DWORD dwAlignment);
  void OnTextAlignLeft();
  void OnTextAlignCenter();
  void OnTextAlignRight();
  void OnUpdateTextAlign(CCmdUI* pCmdUI);
  void OnUndoLastCarve();
  void OnUpdateUndoLastCarve(CCmdUI* pCmdUI);

 public:
  // Process-wide: whether a print application takes jobs. FALSE until the host link decides.
  static void SetVarnelAvailable(BOOL bAvailable);
  static BOOL IsVarnelAvailable();
  void SetVarnelJobFactory(VarnelJobFactory factory) { m_varnelJobFactory = std::move(factory); }
  // The template dialog; without one the dialog commands end as after Cancel.
  void SetPrintTemplateDialog(IPrintTemplateDialog* pDialog) { m_pPrintTemplateDialog = pDialog; }
  // The print application's template (m_strPrintTemplatePath) chosen in the template dialog: TRUE
  // with the new path after OK; FALSE after Cancel, the path kept.
  BOOL ChooseVarnelTemplate();
  // The layout of the main tab view (0 to 3); kNoLayoutTab without one or with no layout active.
  static constexpr int kNoLayoutTab = 4;
  int GetCurrentLayoutTab() const;
  std::wstring m_strVarnelTemplate;  // the print template chosen last
  CMarkingAnnotationCollection m_markingAnnotations;  // the airway boxes

 protected:
  // The template dialog of the print command: TRUE with the chosen template on OK.
  virtual BOOL SelectPrintTemplate(std::wstring& strTemplate);

 private:
  // Ends a marking that will not come: record and boxes removed, pending and busy cleared, the
  // progress ended. With bShowMessage, message 527 and its result.
  int EndAirwayMarking(bool bShowMessage);
  IMainTabLayouts* GetTabLayouts() const;
  // Rendering method 1 (on) or 0 for the nerve canals, the implants and their tool templates.
  void ApplyCanalAndImplantDrawing(bool bOn);
  std::unique_ptr<AirwayMarkingRecord> m_pAirwayMarkingRecord;
  // m_dtLoaded from a status date (invalid when the date is).
  void SetLoadedDate(const COleDateTime& date);
  // Puts the axial view registered with the curve of the key into a display mode.
  void SetAxialDisplayMode(const wchar_t* lpszCurveKey, int iMode);
  BOOL m_bAirwayMarkingPending = FALSE;
  bool m_bAirwayRedraw = false;  // the airway views draw again once the analysis is reset
  VarnelJobFactory m_varnelJobFactory;
  IPrintTemplateDialog* m_pPrintTemplateDialog = nullptr;
  // ---- end of airway analysis, patient header files and printing ----
 public:
  // ---- image window and view base: the acquisition values the print records carry ----
  struct CAcquisitionTable {
    std::wstring strTubeVoltage, strTubeCurrent, strCTDIw, strDAP, strExposureTime;
    QDateTime exposureDate;
    std::wstring strConfidential;  // the unlabelled entry 16
  };
  CAcquisitionTable m_acquisition;
  // Fills the table from the acquisition information of the loaded data set.
  void TakeAcquisitionFromAncillaryData();
  // ---- end of image window and view base ----
  // ---- viewing-state reader (SellanDocStateRead.cpp) ----
  // Applies one DV_STATUS entry (data versions 1 to 9). FALSE for empty or unparsable text, a
  // version of 0 or less, or (after the attitudes and the main image data) no CARDINAL_SPLINE.
  BOOL SetStateFromString(const std::wstring& strText) override;
  // The entry of the viewing-state file whose name or uid is strHeaderName; m_dtLoaded from its name.
  BOOL ReadXMLFile(const std::wstring& strPath, const std::wstring& strHeaderName);
  // The older renderer's entry for the status id in the folder's "Ravo.xml", converted by an
  // importer of the factory's making; FALSE without a factory or when nothing converts.
  BOOL ReadLegacyXMLFile(const std::wstring& strFolder, const std::wstring& strStatusID);
  using LegacyImportFactory =
      std::function<std::unique_ptr<ILegacyRavoStateImport>(const LegacyRavoImportInputs&)>;
  void SetLegacyImportFactory(LegacyImportFactory factory) { m_legacyImportFactory = std::move(factory); }
  // The volume filter of a data set opened on an older renderer's state; without a source the
  // default filters stay.
  void SetLegacyFilterSettingsSource(std::function<CVolumeFilterSettings()> source) {
    m_legacyFilterSettings = std::move(source);
  }

 private:
  LegacyImportFactory m_legacyImportFactory;
  std::function<CVolumeFilterSettings()> m_legacyFilterSettings;

 public:
  // 0 the same, 1 only the slice attitude differs, 2 the main curve, its interval or attitude, or
  // the TMJ part differs; against the short state with curves.
  int CompareVolumeState(const std::wstring& strState) override;
  // The airway result discarded and its boxes ("CAnnotationAirway") removed.
  void ClearAirwayMarking();

 private:
  // Viewing-state reader helpers: an attitude read in millimetres, the angle of versions 1 to 3
  // (radians), the airway part cleared, and the MARKING_SERIES element the cursor is on.
  void ReadAttitudeScaled(int iAttitude, const std::wstring& strMarkup);
  static double GetLegacyAngle();
  void ReadMarkingSeries(CXmlDocument& doc, CSmartLog_& log);

  class CCutPlaneLink : public ICutPlaneOwner {
   public:
    explicit CCutPlaneLink(CSellanDoc& doc) : m_doc(doc) { doc.m_cutPlanes.SetOwner(this); }
    double GetCutPlaneVoxelSize() const override { return m_doc.m_dVoxelSizeZ; }
    void SetModifiedFlag(BOOL bModified) override { m_doc.SetModifiedFlag(bModified); }
    void UpdateAllViews(void* pSender, LPARAM lHint, void* pHint) override { m_doc.UpdateAllViews(pSender, lHint, pHint); }
    void ResetCutMode() override { m_doc.m_ravoImageData.eCutMode = 0; }

   private:
    CSellanDoc& m_doc;
  };
  CCutPlaneLink m_cutPlaneLink{*this};

  class CEngineShutdown : public IFrameEngineProxy {
   public:
    explicit CEngineShutdown(CSellanDoc& doc) : m_doc(doc) {}
    void Shutdown() override;

   private:
    CSellanDoc& m_doc;
  };
  void SendProgress(WPARAM wParam, LPARAM lParam);
  CObject* FindViewOfClassName(std::string_view className) const;
  // The movie's frames as image files of the format (QImage's name; null: raw bytes), numbered
  // from the stream start; the host's descriptions of those written when bCollectDicom.
  std::vector<std::wstring> WriteMovieFrames(const std::wstring& strMoviePath, const CRavoMovieData& movie,
                                             const char* lpszImageFormat, BOOL bColour, bool bCollectDicom);

  std::unique_ptr<IDocumentEngine> m_pEngine;
  std::unique_ptr<IHostLink> m_pHostLink;
  CEngineShutdown m_engineShutdown{*this};
  bool m_bBusyEventSet = false;  // as this document last set the busy event
  std::unique_ptr<plat::NamedEvent> m_pBusyEvent;
  int m_nCursorFlags = 6;
  std::wstring m_strInitialContrast;
  int m_iObjectRenderingMethod = 0;
  CXTPControlGalleryItems* m_pSnapshotItems = nullptr;
  // Attitudes and reconstruction partners (not owned).
  CCmdTarget* m_pMainWnd = nullptr;
  CZRKDData m_ZRKDDataNormal;
  CZRKDData m_ZRKDDataZoom;
  CZRKDResliceData m_ZRKDResliceData;
  IVolumeStateLink* m_pVolumeStateLink = this;
  std::unique_ptr<ICarveList> m_pOwnedCarveList;  // the sculpt records m_pCarveList names
  // Engine events and rendered results.
  CDensityConversion m_spareDensityConversion = DefaultRenderConversion();
  CRavoHumanHead m_ravoHumanHead;
  // Services for views and tools; implant placement.
  IDocumentImageFilters* m_pImageFilters = nullptr;
  std::unique_ptr<IImplantPlacement> m_pImplantPlacement;
};
