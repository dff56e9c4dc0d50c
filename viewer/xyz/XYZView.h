// CXYZView: the XYZ tab. Three orthogonal slice windows (Z 129 "ZSlice", Y 130 "YSlice", X 131
// "XSlice") and the 3D window (221 "VolumeRenderer", CRavoWnd) in four panes around the splitter
// cross. The windows exist between a VOLUME+SET hint and a VOLUME+REMOVE hint (or the view's end).
//   Slice requests (CreateImage) are built from the attitude in use (the view's own when its cuboid
// is longer than 0, else the document's at m_iAttitudeIndex) and carry "<id>.ViewU/F/R" as szUID;
// at most one low-resolution request per slice window is outstanding (its ready flag), any image
// for the window sets the flag again; full-resolution requests always go and leave the flag alone.
// A low-quality render hint asks for the 3D image before the slices (the library renders one job
// at a time, and the dragged image should not wait for them); full-quality ones keep X, Y, Z, 3D.
//   The slice windows are position windows (CPosBitmapWnd): their two lines mark the other slices
// and cross at the point of interest of each image. In fixed-scale mode the panes grow beyond the
// client (GetLayoutSize) and the view scrolls them with its own scroll bars.
//   Rendered images come back through the document (AddRawData for slices, AddRavoImage for the 3D
// window), routed by the text after the first point of the message identifier.
//   The 3D window asks for renders with the registered WMU_UPDATE (hints in lParam), which runs
// OnUpdate. User-interface thread only.
#pragma once
#include <QPointer>
#include <QScrollBar>
#include <array>
#include <memory>
#include <string>

#include "viewer/document/DocumentLinks.h"
#include "viewer/document/DocumentViewLinks.h"
#include "viewer/document/PrintHandOver.h"
#include "viewer/model/Attitude.h"
#include "viewer/model/ContextMenu.h"
#include "viewer/panels/controls/QuadSplitter.h"
#include "viewer/slices/PosBitmapWnd.h"
#include "viewer/windows/BaseView.h"
#include "viewer/xyz/RavoCarverCollection.h"
#include "viewer/xyz/RavoWnd.h"

class CXYZView : public CBaseView,
                 public IRenderedImageView,
                 public IXYZViewLayout,
                 public ICanSaveView,
                 public IReportBitmapView,
                 public IPrintableView {
  DECLARE_DYNCREATE(CXYZView)

 public:
  enum { WND_Z = 129, WND_Y = 130, WND_X = 131, WND_RAVO = 221 };

  CXYZView();
  ~CXYZView() override;

  // ---- IRenderedImageView ----
  std::wstring GetViewIdText() const override;
  void AddRawData(const C3DSlicePlane& plane, const CArray2D<unsigned short>& image,
                  const CArray2D<unsigned char>* pMask, const std::wstring& strMessageID) override;
  void AddRavoImage(const C3DSlicePlane& plane, const CArray2D<RGBQUAD>& image,
                    const std::wstring& strMessageID) override;

  // ---- IXYZViewLayout: the panes laid out again for a client size ----
  void GetClientSize(int& cx, int& cy) const override;
  void LayoutWindows(int cx, int cy) override;

  // ---- ICanSaveView: FALSE in partial-slice mode, while a slice line is dragged or a slice turns ----
  BOOL CanSaveImage() const override;

  // ---- view ----
  void OnInitialUpdate() override;
  // The selected object's menu (the window under the point becomes the context window).
  void OnContextMenu(CWnd* pWnd, CPoint point) override;
  // The window pressed makes its filter set current (ActivateWindowFilters).
  void ActivateImageFilters(HWND hWnd, CPoint point) override;
  // The 3D window in maximum-intensity or ray-sum rendering selects that rendering's set, every
  // other window the view's own; nothing when that set is current already.
  void ActivateWindowFilters(const CWnd* pWnd);
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  void OnSize(UINT nType, int cx, int cy) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnDestroy() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  BOOL CanPrint() const override;
  void PrepareStateRestore(BOOL bRestore);
  virtual void LayoutPanes(int cx, int cy);
  virtual void UpdateScrollSizes();
  // The size the panes are laid out on for a client size: the client size, or in fixed-scale mode
  // at least the bars plus twice the Z window's unbinned image (the attitude's scaled cuboid,
  // rounded up, before the first image).
  CSize GetLayoutSize(int cx, int cy) const;
  // Scrolling of the grown layout: the total size (10 x 10 without fixed scale), the position
  // (0 .. total - client on each axis; the panes move by it) and the bars, shown on the axes whose
  // total exceeds the client.
  void SetScrollSizes(CSize sizeTotal);
  CSize GetScrollSizes() const { return m_sizeScroll; }
  CPoint GetScrollPosition() const { return m_ptScroll; }
  void ScrollTo(CPoint position);
  // nBar 0 horizontal, 1 vertical.
  BOOL IsScrollBarShown(int nBar) const;

  void CreateImage(int nWnd, int nBinning, double fLayerThickness, double fScaleFactor, BYTE bIsHighRes,
                   const wchar_t* lpszSender);
  // The request plane of a slice window (129..131); FALSE for any other number.
  BOOL BuildSlicePlane(int nWnd, int nBinning, double fLayerThickness, double fScaleFactor, BYTE bIsHighRes,
                       C3DSlicePlane& plane) const;
  void MakePresentationImage(CBitmapWnd* pWnd);
  void DestroyPaneWindows();
  void CreatePaneWindows();

  // The attitude in use: the view's own when its cuboid is longer than 0, else the document's.
  CAttitude& GetAttitudeInUse() const;
  CSellanDoc* GetSellanDoc() const;
  // The pane of a window (Z, Y, X, 3D) in the client rectangle, from the splitter.
  CRect GetPaneOf(int nWnd, const RECT& rc) const;

  CPosBitmapWnd* m_pWndZ = nullptr;
  CPosBitmapWnd* m_pWndY = nullptr;
  CPosBitmapWnd* m_pWndX = nullptr;
  BOOL m_bLowResReadyZ = TRUE, m_bLowResReadyY = TRUE, m_bLowResReadyX = TRUE;
  BOOL m_bRavoImageReceived = TRUE;
  CRavoWnd* m_pRavoWnd = nullptr;
  BOOL m_bFitPending = FALSE;
  int m_iContextWindow = -1;
  CQuadSplitter m_Splitter;
  BOOL m_bHasRavoPane = TRUE;
  BOOL m_bWindowsCreated = FALSE;
  BOOL m_bSmoothReportDraw = FALSE;
  CAttitude m_attitude;  // the view's own attitude (partial-slice mode)

  // ---- report images, copies, saves, exports and hand-overs (XYZViewOutput.cpp) ----
  // The windows of the XYZ layout in one picture: (3D width + Z width) x (Y height + Z height) of
  // their unbinned image sizes, each fitted into its quadrant as laid out (flips and split
  // positions, no bars); the 3D quadrant keeps the Z size, black, without a live 3D window. Null
  // without the three slice windows or when none of them is a live window.
  QImage GetXYZViewHBITMAP();
  QImage GetXYZViewBitmap() override { return GetXYZViewHBITMAP(); }
  QImage GetSellanViewBitmap() override;
  QImage GetDualSLNRViewBitmap() override;
  // The DICOM export folder of the document's patient (see DicomFolder.h), now.
  std::wstring GetDICOMFolder(const std::wstring& strFormat, const std::wstring& strFolder,
                              const std::wstring& strSuffix) const;
  void AddPrintImages(IVarnelJob& job) override;
  // The slice windows from Z (Y when bPrintAxialImage is set outside the XYZ tab) and the 3D
  // window into the list, named by the data set's date, in the folder.
  void AddImagesForPrint(IPrintImageList* pList, const std::wstring& strFolder);
  // Copy, save and export commands (251-254, 33132, 33208-33212, 33215-33223); FALSE for others.
  BOOL RouteOutputCommand(UINT nID, int nCode, void* pExtra);
  // WMU_DODRAGNDROP, WMU_DICOM_SNAPSHOT, WMU_PRINT_SNAPSHOT and WMU_CREATE_SERIES; FALSE for others.
  BOOL HandleOutputMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  void CopyWindow(int nWnd);
  void CopyAll();
  // The composite saved as a file and dragged out (Alt held during a splitter drag).
  void DragComposite(CPoint ptScreen);
  void SaveImage(UINT nCommand);
  void ExportWindow(int nWnd);
  void ExportAll();
  // The composite saved as JPEG (quality 100, ".jpg"/".JPG") or BMP; FALSE (nothing left) on failure, with
  // the writer's reason in *pReason when given.
  static BOOL SaveComposite(const QImage& image, const std::wstring& strPath, std::wstring* pReason = nullptr);
  LRESULT DicomSnapshot(BOOL bAll, int nWnd);
  LRESULT PrintSnapshot(BOOL bAll, int nWnd);
  LRESULT CreateDicomSeries(UINT nCommand);
  // The slice or 3D window of an identifier (129, 130, 131, 221); null for others.
  CBitmapWnd* WindowOfId(int nWnd) const;
  // The identifier of the view's window with the handle (the snapshot messages carry it); 0 for
  // any other handle.
  int WindowIdOfHandle(HWND hWnd) const;
  // Where copies, drags and saves write their files; empty: the program's temp folder.
  std::wstring m_strTempFolder;

  // ---- interaction (XYZViewCommands.cpp, XYZViewNavigation.cpp): messages, commands, the context
  // menu, the splitter drag, the partial-slice mode and the slice navigation ----
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnLButtonDblClk(UINT nFlags, CPoint point) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  // The view's registered messages; FALSE for any other message.
  BOOL HandleViewMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // The context menu as it would be shown at the screen point (m_iContextWindow set); null when
  // the selected object's menu was shown instead.
  std::unique_ptr<CMenu> BuildContextMenu(CPoint point);
  // The save and export commands of a window (issue of the outputs): sent to the view itself.
  virtual void SendOutputCommand(UINT nID);
  LRESULT OnUpdatePosition(WPARAM wParam, LPARAM lParam);
  LRESULT OnUpdateDepth(WPARAM wParam, LPARAM lParam);
  LRESULT OnRenderFinalImage(WPARAM wParam, LPARAM lParam);
  LRESULT OnRotateSlice(WPARAM wParam, LPARAM lParam);
  LRESULT OnUpdateZoomLevel(WPARAM wParam, LPARAM lParam);
  LRESULT OnNotifyImageAdded(WPARAM wParam, LPARAM lParam);
  // Partial-slice mode: a cube of the document's collection (null: a new one around the attitude
  // in use) shown through the view's own attitude.
  void OpenPartialSliceCube(C3DObjectBase* pCube);
  // The open cube placed from the view's attitude (not when locked); TRUE when it was placed.
  BOOL SyncPartialSliceCube(BOOL bRestore);
  LRESULT OnClosePartialSliceCube(WPARAM wParam, LPARAM lParam);
  BOOL IsPartialSliceMode() const { return m_attitude.v3dcuboid.Length() > 0 ? TRUE : FALSE; }
  // The 3D bit kept only when the 3D image follows the slices outside partial-slice mode, shows the
  // slice planes or cuts dynamically.
  LPARAM ApplyRavoRule(LPARAM lHint) const;
  // The splitter's default: the centre, or the tomosynthesis layout's positions (the registry's,
  // turned with the document attitude's flips).
  void DefaultSplitPositions(double& x, double& y) const;

 private:
  // Which quadrant a window (Z, Y, X, 3D) takes for the flips of the attitude in use.
  void GetPaneSide(int nWnd, BOOL& bBottom, BOOL& bRight) const;
  void ApplyTomosynthesisLayout();
  // LayoutPanes on the layout size of the client.
  void LayoutClient();
  void UpdateScrollBars();
  void SetFixedScaleMarks(BOOL bFixedScale);
  CPosBitmapWnd* WindowOfSuffix(const std::wstring& strMessageID, BOOL** ppReady);
  // Every slice window's wheel and arrow-key step from the settings (Z, Y, X: their directions).
  void SetSliceSteps();
  double ThicknessX() const;
  double ThicknessY() const;

  // The view as a listener of the maximum-intensity and ray-sum chains, whose changes the 3D window
  // shows.
  void UnregisterFromRavoChains();
  CImageFilterViewOf<CBaseView> m_ravoChainLink{*this};
  bool m_bRavoChainsJoined = false;

  int m_nViewNumber;
  CSize m_sizeScroll{10, 10};
  CPoint m_ptScroll{0, 0};
  QPointer<QScrollBar> m_pScrollBars[2];
  std::unique_ptr<CRavoCarverCollection> m_pCarvers;
};
