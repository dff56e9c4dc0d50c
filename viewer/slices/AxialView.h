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
#include "viewer/model/Attitude.h"
#include "viewer/slices/AxialBitmapWnd.h"
#include "viewer/slices/SliceContextMenus.h"
#include "viewer/windows/BaseView.h"

class CCurveData;
class CAxialImageData;
class CImageFilters;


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
  // Field-of-view limits of the cuboid in voxels; a maximum of 0: the volume's largest dimension.
  double dMinCuboidVx = 16;
  double dMaxCuboidVx = 0;
  std::wstring strTempFolder;  // where files of copies, drags and saves go; empty: the system's
};

class CAxialView : public CBaseView,
                   public IRenderedImageView,
                   public IAxialDisplayModeView,
                   public ICanSaveView {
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
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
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
  virtual LRESULT OnNotifyImageAdded(WPARAM wParam, LPARAM lParam);
  void OnLockAttitude();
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
  // The window's image as "Axial_<data set date>.bmp" in the folder; FALSE without an image.
  BOOL PrintView(IPrintImageList* pList, const std::wstring& strFolder, const QDateTime& dataSetDate);
  std::wstring m_strNamingFormat;  // the registry's strNamingFormat; empty: the default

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
  CAxialViewSettings m_settings;
  int m_iDisplayMode = 0;
};

// Registers the slice views by class name, so that frames can make them.
void RegisterSliceViews();
