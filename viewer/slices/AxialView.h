// CAxialView: the axial slice of the curved multi-planar layout in one CAxialBitmapWnd (owned,
// control id 1001, "ZSlice"), made by a VOLUME | SET hint and destroyed by the next VOLUME hint.
//   Images: CreateImage builds the plane of the current attitude (the volume centre projected onto
// the slice through the point of interest) and asks the rendering proxy (RequestSlice); the answer
// comes back through AddRawData. Drags and field-of-view steps render this view alone at the low
// binning with the curves hidden; releases render at the high binning.
//   Mouse: the window's advanced mouse events tilt the slice about the right vector (turn in plane
// with Ctrl) unless the attitude is locked; the wheel steps the depth and the right-button zoom
// the field of view, both kept within the attitude's limits.
//   Arch curves: m_listCurves (not owned) are drawn and edited in the window; starting, finishing
// and moving one is answered by OnSplineDataChanged, which switches to the view's own attitude.
//   Output (AxialViewOutput.cpp): file names, raw dumps, copy and drag data, printing.
//   UI thread only.
#pragma once
#include <QDateTime>
#include <QMimeData>
#include <memory>
#include <string>
#include <vector>

#include "viewer/document/DocumentLinks.h"
#include "viewer/document/DocumentViewLinks.h"
#include "viewer/document/PrintHandOver.h"
#include "viewer/model/Attitude.h"
#include "viewer/slices/AxialBitmapWnd.h"
#include "viewer/slices/SliceContextMenus.h"
#include "viewer/slices/ViewScrollBars.h"
#include "viewer/windows/BaseView.h"

class CCurveData;
class CAxialImageData;
class CImageFilters;
class CCmdUI;
class CXTPControlGalleryItem;
class C3DObjectBase;
class CSmartLog_;


// Values of the viewer's settings that the view reads.
struct CAxialViewSettings {
  // The context menu's host-dependent items: opening another data set, the debug switch
  // bAllowChangeRootFolder, and the host link's stand-alone operation.
  BOOL bOpenPermitted = FALSE;
  BOOL bAllowChangeRootFolder = FALSE;
  BOOL bStandAlone = FALSE;
  std::wstring strQuickSave;  // the quick-save template: "&Save" replaces "&Save..." while it is set
  int iBinningLow = 2;
  int ivxSliceDepthAxial = 1;
  BOOL bAutoLockAttitudeWhenSplineExists = TRUE;
  DWORD dwMeasureCursorID = 0;
  DWORD dwDrawCursorID = 0;
  int iBitDepthForDICOM = 8;
  BOOL bColorDICOM = FALSE;
  std::wstring strTempFolder;  // where files of copies, drags and saves go; empty: the system's
};

class CAxialView : public CBaseView,
                   public IRenderedImageView,
                   public IAxialDisplayModeView,
                   public ICanSaveView,
                   public IPrintableView {
  DECLARE_DYNCREATE(CAxialView)

 public:
  CAxialView();
  ~CAxialView() override;

  void SetSettings(const CAxialViewSettings& settings) { m_settings = settings; }
  const CAxialViewSettings& GetSettings() const { return m_settings; }

  // ---- CView ----
  void OnInitialUpdate() override;
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  void OnSize(UINT nType, int cx, int cy) override;
  // The client area in the background colour, but for the window's rectangle.
  BOOL OnEraseBkgnd(CDC* pDC) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // WMU_SHOW_CONTEXT_MENU (from the window) shows it at the cursor.
  void OnContextMenu(CWnd* pWnd, CPoint point) override;
  // The state that decides the context menu's items.
  SliceMenuState GetMenuState() const;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;

  // ---- IRenderedImageView ----
  std::wstring GetViewIdText() const override;
  void AddRawData(const C3DSlicePlane& plane, const CArray2D<unsigned short>& image,
                  const CArray2D<unsigned char>* pMask, const std::wstring& strMessageID) override;
  // ---- IAxialDisplayModeView ----
  void SetDisplayMode(int iMode) override { m_iDisplayMode = iMode; }
  int GetDisplayMode() const { return m_iDisplayMode; }
  // ---- ICanSaveView ----
  // FALSE while the window exists and an object or one of the view's curves is being drawn or
  // dragged.
  BOOL CanSaveImage() const override;

  // ---- images ----
  // The plane of the attitude: sizes, centre, normal and vertical (negated when z-flipped).
  static C3DSlicePlane MakeSlicePlane(const CAttitude& attitude, int nBinning, float fLayerThickness,
                                      float fScaleFactor, BOOL bIsHighRes, double dMMPerVoxel);
  void CreateImage(int nBinning, float fLayerThickness, float fScaleFactor, BOOL bIsHighRes);
  // Asks the rendering proxy for the plane; FALSE when it cannot be asked.
  virtual BOOL RequestSlice(const C3DSlicePlane& plane, const wchar_t* lpszSender);
  void ApplyImageFilters();
  void DestroyImageWindow();
  void UpdateScrollSizes();
  CViewScrollBars m_bars{*this};  // shown while a fixed scale makes the image larger than the view
  CPoint m_ptScroll{0, 0};
  std::wstring GetImageGroupId() const override;

  // ---- attitude and curves ----
  virtual BOOL IsAttitudeLocked() const;
  virtual CCurveData* GetValidCurve() const;
  CAttitude& CurrentAttitude() const;
  // The hint of an attitude change by the rendering rule: with RAVO (0x8) unless the 3D window
  // does not follow the slices.
  LPARAM RenderingRule(LPARAM lWithRavo) const;

  // ---- messages ----
  LRESULT OnAdvancedMouseEvent(WPARAM nFlags, LPARAM lParam);
  LRESULT OnSplineDataChanged(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnUpdateVxDepth(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnUpdateZoomLevel(WPARAM wParam, LPARAM lParam);
  // The current attitude's cuboid grown by the step (voxels), within the attitude's minimum and
  // maximum cuboid size; answers whether its size changed.
  bool StepCuboidSize(LPARAM lStep);
  virtual LRESULT OnNotifyImageAdded(WPARAM wParam, LPARAM lParam);
  void OnLockAttitude();
  // A partial-slice cube (lParam) opened in the layout; with lParam 0 a cube around the zoom
  // region is made and added first. 2 when no cube can be made (no curve: message 377), else 1.
  LRESULT OnOpenPartialSliceCube(WPARAM wParam, LPARAM lParam);
  // A new cube (not added) of the side length in voxels around the attitude's point of interest;
  // null when the document's cube collection makes none.
  C3DObjectBase* MakePartialSliceCube(const CAttitude& attitude, double dSizeVx, double dMMPerVoxel,
                                      const std::wstring& strState);
  // "Reconstruct Volume" (33256): around the zoom region's centre with a copy of the attitude;
  // without a centre, message 374.
  void OnReconstructVolume();
  virtual void RequestReconstruction(const C3DVectorD& v3dPoi, CAttitude& attitude);
  void OnRulerPosition(UINT nID);
  LRESULT OnDoDragDrop(WPARAM wParam, LPARAM lParam);

  // ---- output (AxialViewOutput.cpp) ----
  // The copy's or drag's file: strNamingFormat (m_strNamingFormat) at the time, in the temp folder.
  std::wstring TransferFilePath(const QDateTime& now) const;
  // The window's image written to the transfer file, with the list's XML and, for a copy, the
  // image; null without a window or when the file cannot be written. The file goes with the data.
  std::unique_ptr<QMimeData> MakeTransferData(BOOL bForCopy, const QDateTime& now);
  void OnCopyImage();
  // The raw dump "Axial_%Y%m%d_%H%M%S.raw" at the time in the temp folder; the host's description
  // of it, or empty (also without a window).
  std::wstring ExportRawImage(const QDateTime& now);
  // The window's image as "Axial_<data set date>.bmp" in the folder; FALSE without an image or
  // while HKCU Images bPrintAxialImage (default 1) is off.
  BOOL PrintView(IPrintImageList* pList, const std::wstring& strFolder, const QDateTime& dataSetDate);
  // The print job's image: PrintView into its StaticImages folder.
  void AddPrintImages(IVarnelJob& job) override;
  std::wstring m_strNamingFormat;  // the registry's strNamingFormat; empty: the default

  // ---- saving (AxialViewOutput.cpp); none of them does anything without a window ----
  // "Save" (33198, 33229, WMU_IMAGE_SNAPSHOT): "Axial_%Y%m%d_%H%M%S.bmp" at the time in the temp
  // folder, reported to the host; without the host's database the export command is posted.
  void SaveAxial(const QDateTime& now);
  // "Export" (33199, 33230): the file dialog, named "Axial_" and the data set's date.
  void OnExportAxial();
  // The raw dump of ExportRawImage at the present time; its description appended.
  BOOL ExportRawImages(std::vector<std::wstring>& paths) override;
  // WMU_DICOM_SNAPSHOT: the raw dump at the time for DICOM, only with the host's database.
  void DicomSnapshot(const QDateTime& now);
  // WMU_PRINT_SNAPSHOT: a print job in the temp folder with the window's picture as
  // "CT_Z_<data set date>.bmp" in its static images; the host is told of it. FALSE when no picture
  // was added.
  BOOL PrintSnapshot(CBitmapWnd* pWnd);
  void OnSaveAxial();
  void OnUpdateSaveCommand(CCmdUI* pCmdUI);
  // New, Open: disabled while the window exists and an object is pending, else the next target's.
  void OnUpdatePendingObject(CCmdUI* pCmdUI);
  // "Draw MPR Spline": unchecked and disabled without a window, else the document's.
  void OnUpdateDrawSpline(CCmdUI* pCmdUI);

  // ---- thickness and implants (AxialViewOutput.cpp) ----
  // The thickness gallery's clicked value (33625); the custom dialog (33626).
  void OnGalleryThickness();
  void OnUpdateGalleryThickness(CCmdUI* pCmdUI);
  void OnThicknessCustom();
  // A thickness differing from the image data's by 1e-6 or more is set, the curve's views get
  // UPDATE_CONTROLS and the view renders again (0x84).
  void SetThickness(double value);
  // An implant from the favourites gallery's item (its payload the model's uid) or, from
  // "Select..." (33642), through the implant dialog, at the last context-menu point.
  void OnGalleryImplantFavourites(const CXTPControlGalleryItem* pItem);
  void OnAddImplantSelect();
  void OnGalleryImplantFavouritesCommand();
  // Hands the placement to the document.
  virtual void PlaceImplant(const C3DVectorD& main, const C3DVectorD& sub, const C3DVectorD& poi,
                            const std::wstring* pUid);
  // The window point of the last context menu as a volume point.
  C3DVectorD ContextMenuVolumePoint() const;

  // ---- state ----
  CSellanDoc* Doc() const { return GetSellanDocument(); }
  CAxialImageData* GetAxialImageData() const;
  CAxialBitmapWnd* GetWindow() const { return m_pWnd; }

  std::vector<CCurveData*> m_listCurves;
  DWORD m_dwWndFlags = WF_ARCH_CURVE;
  int m_nDragState = 0;
  int m_iOwnAttitude = 3;
  CAxialBitmapWnd* m_pWnd = nullptr;

 protected:
  void CreateImageWindow();
  void NotifyCurveViews(CCurveData* pCurve, LPARAM lHint);
  // The arch-curve display commands (colours, opacities), run on the document's active curve.
  BOOL RouteCurveCommand(UINT nID, int nCode, void* pExtra);
  CAxialViewSettings m_settings;
  int m_nSettingsRead = -1;  // the document's settings read count when the view took them
  int m_iDisplayMode = 0;
};

// The arch-curve display commands (selection and current colours with their selectors and "More
// Colors...", the opacities) on the document's active curve, else the view's curve; FALSE for
// another command or without a curve.
BOOL RouteCurveColourCommand(CSellanDoc* pDoc, CCurveData* pViewCurve, UINT nID, int nCode, void* pExtra);

// Registers the slice views by class name, so that frames can make them, and the measurement
// window as the opener of every image window's.
void RegisterSliceViews();

// The value of the gallery item last clicked in the document's number menu of the command; FALSE
// when none was clicked.
BOOL ClickedMenuValue(CSellanDoc& doc, UINT nID, double& value);
// Selects, in the galleries of the document's number menu of the command, the first item whose
// value is within 1e-6 of the value (none when no item is), and enables the command.
void SelectMenuGalleryValue(CSellanDoc& doc, CCmdUI* pCmdUI, double value);
// The implant identifier an implant-favourites gallery item carries, logged; null (logged too)
// when the item carries none.
const std::wstring* ClickedImplantUid(const CXTPControlGalleryItem* pItem, CSmartLog_& log);
// Fills the view's client area around its image window (all of it without one) with the colour.
void FillAroundImageWindow(CWnd& view, CWnd* pImageWnd, CDC* pDC, COLORREF colour);
// The custom-value dialog of a thickness menu, seeded with the value and the document's menu (its
// edits kept); TRUE with the value taken on OK.
BOOL AskCustomThickness(CWnd* pParent, CSellanDoc& doc, UINT nMenuID, double& value);
// The data set's date, or now when it has none.
QDateTime DataSetDateOf(const CSellanDoc& doc);
// The data set's date (the present time without one) in a strftime format.
std::wstring FormatDataSetDate(const CSellanDoc& doc, const wchar_t* lpszFormat);
