// The airway views: CAirwayZView, CAirwayYView and CAirwayXView show one slice each through the
// document's airway attitude (index 7) with the airway marking blended in; CAirwayRavoView
// (AirwayRavoView.h) shows the volume rendering of the marking.
//   The three slice views are one design that differs by axis (CAirwayAxis). Each makes all three
// position windows of the XYZ layout (Z 129 "ZSlice", Y 130 "YSlice", X 131 "XSlice") but asks
// images only for its own, which takes the whole client area; the other two stay at zero size and
// get no images. A low-quality request for a window goes only while its ready flag is set (sending
// clears it, any image for the window sets it); full-quality requests always go.
//   Moving a line, the depth, turning, zooming or a thickness change alters the shared attitude
// and asks the other views for images through document update hints. Rendered slices arrive
// through the document (AddRawData), routed by "<view number>.<suffix>".
//   User-interface thread only.
#pragma once
#include <QDateTime>
#include <QMimeData>
#include <memory>
#include <string>

#include "viewer/document/DocumentLinks.h"
#include "viewer/document/DocumentViewLinks.h"
#include "viewer/document/PrintHandOver.h"
#include "viewer/model/Attitude.h"
#include "viewer/panels/controls/QuadSplitter.h"
#include "viewer/slices/PosBitmapWnd.h"
#include "viewer/slices/ViewScrollBars.h"
#include "viewer/windows/BaseView.h"

class CCmdUI;
class CXTPControlGalleryItem;

// What differs between the axes: the own window and the hints and commands of that axis.
struct CAirwayAxis {
  int nOwnWnd;          // 129 Z, 130 Y, 131 X; 0 for the volume view
  int iContextIndex;    // 0 Z, 1 Y, 2 X
  COLORREF crLine1, crLine2;
  LPARAM hintAxis;      // the own axis bit
  LPARAM hintRotation;  // sent to itself after a rotation
  LPARAM hintExtra;     // added for the other views after a line or depth move
  LPARAM hintRuler;
  UINT nSave, nExport;  // the menu commands of "Save" and "Export"
  bool bFilterAllWindows;  // FILTER_IMAGES rebuilds all three windows
  const wchar_t* lpszClass;
  const wchar_t* lpszStem;
  const wchar_t* lpszCreateSender;  // the request of VOLUME with SET
  const wchar_t* lpszRenderSender;  // the request of RENDER
};

class CAirwaySliceView : public CBaseView,
                         public IRenderedImageView,
                         public ICanSaveView,
                         public IImageWindowsView,
                         public IPrintableView {
 public:
  enum { WND_Z = 129, WND_Y = 130, WND_X = 131, WND_RAVO = 221 };
  enum : UINT {
    ID_COPY_X = 251, ID_COPY_Y = 252, ID_COPY_Z = 253, ID_COPY_3D = 254, ID_X_INVERT = 33144, ID_Z_INVERT = 33145,
    ID_SAVE = 33226, ID_EXPORT = 33227, ID_RECONSTRUCT = 33256, ID_UNDO_CARVE = 33262, ID_RULER_NONE = 33337,
    ID_THICKNESS_GALLERY = 33621, ID_THICKNESS_CUSTOM = 33624, ID_IMPLANT_SELECT = 33642,
    ID_IMPLANT_GALLERY = 33643
  };
  static constexpr UINT IDR_XYZ_CONTEXT_MENU = 446;

  explicit CAirwaySliceView(const CAirwayAxis& axis);
  ~CAirwaySliceView() override;

  // ---- IRenderedImageView ----
  std::wstring GetViewIdText() const override;
  void AddRawData(const C3DSlicePlane& plane, const CArray2D<unsigned short>& image,
                  const CArray2D<unsigned char>* pMask, const std::wstring& strMessageID) override;

  // ---- ICanSaveView: FALSE with the own attitude set, or while the own window drags or turns ----
  BOOL CanSaveImage() const override;
  // ---- IImageWindowsView: each existing slice window's inactive mark = !bEnable ----
  void EnableImageWindows(BOOL bEnable) override;

  // ---- view ----
  void OnInitialUpdate() override;
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  void OnSize(UINT nType, int cx, int cy) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnDestroy() override;
  void OnContextMenu(CWnd* pWnd, CPoint point) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnLButtonDblClk(UINT nFlags, CPoint point) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;
  void ActivateImageFilters(HWND hWnd, CPoint point) override;

  BOOL CanPrint() const override;
  // The print hand-over: the Y and X windows' images and the Z window's unless bPrintAxialImage is
  // on outside the first layout tab (and the 3D window's), as files of the job's static images.
  void AddPrintImages(IVarnelJob& job) override;
  // Commands 251-254: the window's image to the clipboard (file, image list, picture).
  void OnCopyWindow(UINT nWnd);
  // WMU_DODRAGNDROP: drags the image of the window of that id; returns 1.
  LRESULT OnDoDragDrop(WPARAM wParam, LPARAM lParam);
  // Save (33226) or export (33227) of the context window, when it is the view's own: the airway
  // frame's command for the view's axis.
  void OnFrameImageCommand(UINT nID);
  // WMU_CREATE_SERIES (a series command): the reslice dialog, the folders and the host's request
  // (AirwaySeriesServices.h); returns 1.
  LRESULT OnCreateSeries(WPARAM wParam);
  // The window a copy, drag or print takes by id (221: the 3D window); null when none.
  CBitmapWnd* TransferWindow(UINT nWnd) const;
  // The window's image written to the temporary folder as the transfer data of a copy or drag.
  std::unique_ptr<QMimeData> MakeTransferData(UINT nWnd, BOOL bForCopy, const QDateTime& now);
  virtual void LayoutWindows(int cx, int cy);
  virtual void UpdateScrollLayout();
  virtual void DestroyImageWindows();
  void SetRotationEnabled(BYTE bEnable);
  void CreateImage(UINT nWnd, int nBinning, double fLayerThickness, double fScaleFactor, BOOL bIsHighRes,
                   const wchar_t* lpszSender);
  virtual void MakePresentationImage(CPosBitmapWnd* pWnd);

  // ---- handlers of the windows' messages (each returns what the message answers) ----
  virtual LRESULT OnUpdatePosition(WPARAM wParam);
  virtual LRESULT OnUpdateDepth(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnRenderFinalImage(WPARAM wParam, LPARAM lParam);
  LRESULT OnNotifyImageAdded(WPARAM wParam);
  virtual LRESULT OnRotateSlice(WPARAM wParam, LPARAM lParam);
  LRESULT OnUpdateZoomLevel(WPARAM wParam, LPARAM lParam);

  // ---- commands ----
  void OnXInvert();
  void OnZInvert();
  void OnRulerPosition(UINT nID);
  void OnUpdateRulerPosition(CCmdUI* pCmdUI);
  void OnThicknessGallery();
  void OnUpdateThicknessGallery(CCmdUI* pCmdUI);
  void OnThicknessCustom();
  // A thickness chosen for the context window's axis: nothing when it equals the current one
  // within 1e-6, nothing for the 3D window.
  void SetContextThickness(double value);
  void OnGalleryImplantFavourites(const CXTPControlGalleryItem* pItem);
  void OnImplantSelect();
  void OnReconstructVolume();
  virtual void OnUpdateSaveExport(CCmdUI* pCmdUI);

  // The attitude the view works on: its own when its cuboid is longer than 0, else the document's
  // at m_iAttitudeIndex.
  CAttitude& GetViewAttitude() const;
  BOOL HasOwnAttitude() const { return m_attitude.v3dcuboid.Length() > 0 ? TRUE : FALSE; }
  CSellanDoc* Doc() const { return GetSellanDocument(); }
  const CAirwayAxis& Axis() const { return m_axis; }
  CPosBitmapWnd* GetOwnWindow() const { return WindowOf(static_cast<UINT>(m_axis.nOwnWnd)); }
  CPosBitmapWnd* WindowOf(UINT nWnd) const;
  // The 3D window of the volume view; null in the slice views.
  virtual CBitmapWnd* GetRavoWindow() const { return nullptr; }
  // The thickness a window's axis asks for (linked: the common one); 0 for another window.
  double ThicknessOf(UINT nWnd) const;
  // The layout size of a client size (fixed scale: large enough for two images and the bars).
  CSize GetLayoutSize(int cx, int cy) const;
  CSize GetScrollSizes() const { return m_sizeScroll; }
  // The rectangle of a layout size as the windows take it: moved by the scroll position.
  CRect ScrolledLayout(int cx, int cy) const;
  // The hint without RAVO unless the 3D view follows the slices.
  LPARAM ApplyRavoRule(LPARAM lHint) const;
  // With ORVELLA_LOG_AIRWAY_PANES set, a shown view writes its pane and its image's rectangle (screen
  // coordinates, pixels per millimetre) to stderr, for checks of the running program.
  void LogPane() const;

  CPosBitmapWnd* m_pWndZ = nullptr;
  CPosBitmapWnd* m_pWndY = nullptr;
  CPosBitmapWnd* m_pWndX = nullptr;
  BOOL m_bReadyZ = TRUE, m_bReadyY = TRUE, m_bReadyX = TRUE;
  BOOL m_bFirstLayoutPending = FALSE;
  int m_iContextWindow = -1;
  CQuadSplitter m_Splitter;
  BOOL m_bWindowsCreated = FALSE;
  CWnd* m_pAirwayFrame = nullptr;  // the airway frame; takes snapshot requests
  BYTE m_bRotationEnabled = 1;
  CAttitude m_attitude;  // the view's own attitude; unset while its cuboid is 0
  CPoint m_ptScroll{0, 0};
  CViewScrollBars m_bars{*this};  // shown while the scroll size is larger than the view

 protected:
  // Which windows a context-menu point hits; the index, -1 for none. The volume view adds its own.
  virtual int HitContextWindow(CPoint point);
  // The menu before tracking: the volume view prunes it further for its window.
  virtual void PruneContextMenu(CMenu& menu);
public:
  // The window of the context index (3: the volume view's 3D window).
  virtual CBitmapWnd* ContextWindow() const;

 protected:
  void ApplyTomosynthesisLayout();
  BOOL* ReadyFlagOf(const std::wstring& strMessageID, CPosBitmapWnd** ppWnd);
  void CreateSliceWindows();
  void NotifyCurves(LPARAM lHint);
  // The view as the document's sender of an update (the document skips it).
  void* AsSender() { return static_cast<plat::ui::IDocumentView*>(this); }
  CSize m_sizeScroll{10, 10};
  // The view as a listener of the volume-rendering chains.
  CImageFilterViewOf<CBaseView> m_ravoChainLink{*this};

 private:
  CRect QuadrantRect() const;
  void UnregisterFromRavoChains();

  CAirwayAxis m_axis;
  int m_nViewNumber;
};

class CAirwayZView : public CAirwaySliceView {
  DECLARE_DYNCREATE(CAirwayZView)

 public:
  CAirwayZView();
};

class CAirwayYView : public CAirwaySliceView {
  DECLARE_DYNCREATE(CAirwayYView)

 public:
  CAirwayYView();
};

class CAirwayXView : public CAirwaySliceView {
  DECLARE_DYNCREATE(CAirwayXView)

 public:
  CAirwayXView();
  void AddRawData(const C3DSlicePlane& plane, const CArray2D<unsigned short>& image,
                  const CArray2D<unsigned char>* pMask, const std::wstring& strMessageID) override;
};

// Both cursor lines of a position window plain (style 1) without redrawing while it lives; their
// styles back after. Nothing for other windows.
class CPlainCursorLines {
 public:
  explicit CPlainCursorLines(CBitmapWnd* pWnd) : m_pWnd(dynamic_cast<CPosBitmapWnd*>(pWnd)) {
    if (!m_pWnd) return;
    m_previous[0] = m_pWnd->SetLineStyle(1, 1, FALSE);
    m_previous[1] = m_pWnd->SetLineStyle(2, 1, FALSE);
  }
  ~CPlainCursorLines() {
    if (!m_pWnd) return;
    m_pWnd->SetLineStyle(1, m_previous[0], FALSE);
    m_pWnd->SetLineStyle(2, m_previous[1], FALSE);
  }
  CPlainCursorLines(const CPlainCursorLines&) = delete;
  CPlainCursorLines& operator=(const CPlainCursorLines&) = delete;

 private:
  CPosBitmapWnd* m_pWnd;
  int m_previous[2] = {0, 0};
};

// Whether the airway views write their panes to stderr (ORVELLA_LOG_AIRWAY_PANES).
bool AirwayPaneLogging();

// The colours of the document's marking table as the windows blend them.
void MarkingColourTable(const CSellanDoc& doc, std::vector<RGBQUAD>& table);
