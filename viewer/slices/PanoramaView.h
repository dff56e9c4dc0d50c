// CPanoramaView: the curved panorama of one arch curve in one CPanBitmapWnd (owned, control id 1000,
// "Panorama"), made by a PANORAMA | RENDER hint while image creation is enabled and the curve is
// valid. The window's vertical line is the curve's current cross-section (dragging it steps the
// current one and, with Ctrl or Shift, toggles or extends the selection), its horizontal line the
// axial level (dragging it moves the attitude's point of interest) and its band the cross-section
// height. Output (saving, printing, copying; PanoramaViewOutput.cpp) draws the window without its
// lines, strips and mid-sagittal line. The layout sets the curve key, chain key, attitude index and
// print image type after construction. UI thread only.
#pragma once
#include <QDateTime>
#include <QMimeData>
#include <memory>
#include <string>
#include <vector>

#include "viewer/document/DocumentLinks.h"
#include "viewer/document/DocumentViewLinks.h"
#include "viewer/document/PrintHandOver.h"
#include "viewer/slices/PanBitmapWnd.h"
#include "viewer/slices/SliceView.h"

class CCurveData;
class CPanoramaImageData;
class CImageFilters;
class CCmdUI;
class CXTPControlGalleryItem;

// Values of the viewer's settings that the view reads.
struct CPanoramaViewSettings : CSliceViewSettings {
  int eCursorViewStyle = 2;
};

class CPanoramaView : public CSliceView, public IRenderedImageView, public ICanSaveView {
  DECLARE_DYNCREATE(CPanoramaView)

 public:
  CPanoramaView();
  ~CPanoramaView() override;

  void SetSettings(const CPanoramaViewSettings& settings) { m_settings = settings; }

  // ---- CView ----
  void OnInitialUpdate() override;
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  void OnSize(UINT nType, int cx, int cy) override;
  // The client area in the background colour, but for the window's rectangle while it holds an
  // image.
  BOOL OnEraseBkgnd(CDC* pDC) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnContextMenu(CWnd* pWnd, CPoint point) override;
  // The base's object menu, else menu 622 when the point (screen) lies on the mid-sagittal line.
  BOOL ShowObjectContextMenu(CPoint point) override;
  // The state that decides the context menu's items.
  SliceMenuState GetMenuState() const;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;

  // ---- IRenderedImageView ----
  std::wstring GetViewIdText() const override;
  void AddRawData(const C3DSlicePlane& plane, const CArray2D<unsigned short>& image,
                  const CArray2D<unsigned char>* pMask, const std::wstring& strMessageID) override;
  // ---- ICanSaveView: FALSE while the horizontal line is being dragged ----
  BOOL CanSaveImage() const override;
  BOOL CanPrint() const override;

  // Asks the rendering proxy for the panorama of the plane; FALSE when it cannot be asked.
  virtual BOOL RequestPanorama(const C3DSlicePlane& plane, const CCurveData& curve);
  void DeleteWindow();
  void ApplyImageFilters(BOOL bSetLines);
  void SetLinePos(DWORD dwLine);
  std::wstring GetImageGroupId() const override;

  // ---- messages ----
  LRESULT OnUpdateVxPos(WPARAM wParam, LPARAM lParam);
  LRESULT OnChangeXSecDimensions(WPARAM wParam, LPARAM lParam);
  LRESULT OnNotifyCapture(WPARAM wParam, LPARAM lParam);
  LRESULT OnUpdateMidSagittal(WPARAM wParam, LPARAM lParam);
  LRESULT OnEnableImageCreation(WPARAM wParam, LPARAM lParam);

  // ---- output (PanoramaViewOutput.cpp; the rest is the slice view's) ----
  // The print snapshot's one image "CT_PANORAMA_<data set date>.bmp" in the folder: both lines
  // hidden for the picture, each given its own style back. FALSE when no image was added.
  BOOL AddPrintSnapshot(IPrintImageList* pList, const std::wstring& strFolder, const QDateTime& dataSetDate);
  // The panorama as "PAN_<data set date>.bmp" in the folder ("TMJ1" or "TMJ2" inside it for the
  // joint panoramas' print image types 19, 20 and 21, 22); FALSE without an image or a curve.
  BOOL PrintView(IPrintImageList* pList, const std::wstring& strFolder, const QDateTime& dataSetDate) override;
  // "Save" (32888, 33232, WMU_IMAGE_SNAPSHOT): "PAN_%Y%m%d_%H%M.bmp" at the time in the temp
  // folder, reported to the host; without the host's database the export command is posted.
  void SavePanorama(const QDateTime& now) { SaveForHost(now); }
  void OnSavePanorama();
  // WMU_PRINT_SNAPSHOT: AddPrintSnapshot into a print job in the temp folder; the host is told of
  // the picture. FALSE when none was added.
  BOOL PrintSnapshot();
  // While image creation is enabled: disabled without a window holding an image and while the
  // horizontal line is dragged; otherwise left as it is.
  void OnUpdateSaveCommand(CCmdUI* pCmdUI);
  void OnUpdateCopy(CCmdUI* pCmdUI);

  // ---- thickness (33627, 33628), rulers, the mid-sagittal lock (PanoramaViewOutput.cpp) ----
  // A thickness differing from the image data's by 1e-6 or more is set, all views get
  // UPDATE_CONTROLS and the view renders again (0x82).
  void SetThickness(double value) override;
  void OnRulerPosition(UINT nID);
  void OnUpdateRulerPosition(CCmdUI* pCmdUI);
  void OnLockMidSagittalLine();
  void OnUpdateLockMidSagittalLine(CCmdUI* pCmdUI);
  void OnCancelEdit();
  // 33256 "Reconstruct Volume": the curve's axial view reconstructs around the zoom region.
  void OnReconstructVolume();

  // ---- state ----
  CCurveData* GetCurve() const;
  CPanoramaImageData* GetPanoramaImageData() const;
  static bool IsValid(const CCurveData* pCurve);
  // Plane voxels per cross-section step; 0 when the interval gives none.
  double CrossSectionStepVx() const;

  BOOL m_bEnableImageCreation = TRUE;
  BOOL m_bCurveVectorsStale = FALSE;
  double m_dCrossSectionPosVx = 0;
  double m_dAxialPosVx = 0;
  CPanBitmapWnd* m_pWnd = nullptr;

 protected:
  CBitmapWnd* GetOutputWindow() const override { return m_pWnd; }
  SliceOutputNames GetOutputNames() const override;
  const CSliceViewSettings& GetSliceSettings() const override { return m_settings; }
  CImageData* GetThicknessImageData() const override;
  // Along the window plane's vertical, with its normal as the second axis.
  void GetImplantAxes(C3DVectorD& main, C3DVectorD& sub) const override;
  BOOL IsRulerScaledToCrossSections() const override;
  CAnnotationCollection& GetDragAnnotations() const override;
  void OnScrolled() override;

 private:
  // The filtered image taken into the window (its lines placed with bSetLines) without painting;
  // FALSE when there is none.
  BOOL TakeFilteredImage(BOOL bSetLines);
  CPanoramaViewSettings m_settings;
  int m_nSettingsRead = -1;  // the document's settings read count when the view took them
};
