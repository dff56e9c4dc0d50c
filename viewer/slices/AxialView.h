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
#include "viewer/slices/SliceView.h"

class CCurveData;
class CAxialImageData;
class CImageFilters;
class CCmdUI;
class CXTPControlGalleryItem;
class C3DObjectBase;
class CSmartLog_;


// Values of the viewer's settings that the view reads.
struct CAxialViewSettings : CSliceViewSettings {
  int iBinningLow = 2;
  int ivxSliceDepthAxial = 1;
  BOOL bAutoLockAttitudeWhenSplineExists = TRUE;
};

class CAxialView : public CSliceView,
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
  // The current attitude's point of interest moved along its depth by the step (the 32-bit float
  // of the parameter), within 0 and the cuboid's depth.
  void StepDepth(LPARAM lStep);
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

  // ---- output (AxialViewOutput.cpp; the rest is the slice view's) ----
  // The window's image as "Axial_<data set date>.bmp" in the folder; FALSE without an image or
  // while HKCU Images bPrintAxialImage (default 1) is off.
  BOOL PrintView(IPrintImageList* pList, const std::wstring& strFolder, const QDateTime& dataSetDate) override;
  // "Save" (33198, 33229, WMU_IMAGE_SNAPSHOT): "Axial_%Y%m%d_%H%M%S.bmp" at the time in the temp
  // folder, reported to the host; without the host's database the export command is posted.
  void SaveAxial(const QDateTime& now) { SaveForHost(now); }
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
  // A thickness (33625, 33626) differing from the image data's by 1e-6 or more is set, the curve's
  // views get UPDATE_CONTROLS and the view renders again (0x84).
  void SetThickness(double value) override;

  // ---- state ----
  CAxialImageData* GetAxialImageData() const;
  CAxialBitmapWnd* GetWindow() const { return m_pWnd; }

  std::vector<CCurveData*> m_listCurves;
  DWORD m_dwWndFlags = WF_ARCH_CURVE;
  int m_nDragState = 0;
  int m_iOwnAttitude = 3;
  CAxialBitmapWnd* m_pWnd = nullptr;

 protected:
  CBitmapWnd* GetOutputWindow() const override { return m_pWnd; }
  SliceOutputNames GetOutputNames() const override;
  const CSliceViewSettings& GetSliceSettings() const override { return m_settings; }
  CImageData* GetThicknessImageData() const override;
  // Along the attitude's up vector, with its right vector as the second axis.
  void GetImplantAxes(C3DVectorD& main, C3DVectorD& sub) const override;
  CAnnotationCollection& GetDragAnnotations() const override;
  void OnScrolled() override { UpdateScrollSizes(); }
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

