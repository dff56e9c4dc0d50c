// CBitmapWnd: the child window that shows one rendered slice. It keeps the image in three forms
// (raw 16-bit values and an 8-bit marking layer, both row 0 = bottom row, and the 32-bit display
// image, bottom-up), the plane the image was cut on, and maps between client pixels, plane
// millimetres (relative to the image centre, y up unless the plane is reversed vertically) and
// volume millimetres. The image rectangle is (m_ptImageOrigin, origin + the plane's display size);
// LayoutImage writes both. Without an image (display image of 4 pixels or fewer, or a pixel size
// that is not positive) the conversions give neutral values and only the background is drawn.
//   Drawing: Draw paints the picture into a device context: the display image blitted (GDI path:
// the plane is not high-resolution) or laid as texture tiles on the plane in an off-screen OpenGL
// scene (texture path), then background, rulers and annotations. One off-screen GL context serves
// every window of the process; a process-local lock guards it, and Draw holds that lock for the
// whole picture. OpenGL pixels that are black are transparent when composited over a GDI picture.
//   ApplyStateXML restores the "CAngle" and "CLine2D" measurements of this window's name from the
// document's loaded viewing state once, and removes them from the document's text.
//   User-interface thread only (the GL lock only keeps drawing windows apart).
#pragma once
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/bitmaptypes.h"
#include "platform/ui/widgets/Cursor.h"
#include "platform/ui/widgets/Tracker.h"
#include "platform/ui/widgets/Wnd.h"
#include "rendering/volume/Array2D.h"
#include "viewer/model/SlicePlane.h"
#include "viewer/model/Vector2D.h"
#include "viewer/model/ImageStatistics.h"

class CSellanDoc;
class C3DObjectBase;
class C3DObjectCollection;
class CAnnotationCollection;
class CEllipseTracker;
class CFreeHandStroke;
class CMagnifyTool;

// The magnifier block of the application settings the MAGNIFY tool reads.
struct CMagnifySettings {
  int iToolMagnificationFactor = 2;
  BOOL bRoundMagnifyTool = FALSE;
  int iMagnifyRadius = 0;  // below 1: taken from the screen height
  BOOL bMagnifyFastDraw = FALSE;
};
namespace plat {
class GlFramebuffer;
}

// A measurement window as its source image window sees it.
class IMeasurementWindow {
 public:
  virtual ~IMeasurementWindow() = default;
  // The source window is going: the measurement window forgets it.
  virtual void DetachSource() = 0;
};

// Window flag bits: which kinds of objects a window draws and hit-tests.
constexpr DWORD WF_ANNOTATIONS = 0x01;
constexpr DWORD WF_PARTIAL_SLICE_CUBES = 0x02;
constexpr DWORD WF_NERVE_CANALS = 0x04;
constexpr DWORD WF_IMPLANTS = 0x08;
constexpr DWORD WF_PANORAMA_ANNOTATIONS = 0x10;
constexpr DWORD WF_ARCH_CURVE = 0x20;
constexpr DWORD WF_TMJ_CURVES = 0x40;

struct CTrackingTip;
class CBitmapWnd : public CWnd, public IImageStatistics {
 public:
  CBitmapWnd(int nID, const std::wstring& strWindowName, CSellanDoc* pDoc);
  // The copy a measurement window shows: images, plane, ruler and display settings of the source;
  // no edit object, measurement window or magnifier, orientation indicator off.
  explicit CBitmapWnd(const CBitmapWnd& newWindow);
  CBitmapWnd& operator=(const CBitmapWnd&) = delete;
  ~CBitmapWnd() override;

  int OnCreate() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;

  // ---- image intake ----
  // Copies raw (and marking, when given; else a zeroed layer) and the plane; a high-resolution
  // plane also gets the whole image's mean and deviation. TRUE.
  virtual BOOL AddRawImage(const C3DSlicePlane& plane, const CArray2D<unsigned short>& raw,
                           const CArray2D<unsigned char>* pMarking);
  // After the view wrote m_a2dRGBImage: aspect, texture image (made when the texture path next
  // draws), layout into the client size, the image-added notification and the state restore. TRUE.
  virtual BOOL OnImageChanged();
  void ResetImage();
  // Blends marked pixels 70 % display, 30 % table colour (truncated per channel) and sets the marked
  // area in mm². FALSE (image unchanged) when the layers differ in pixel count.
  BOOL OverlayMark(const RGBQUAD* const* ppColourTable);
  void SetBrushColor(COLORREF colour);
  void SetRenderingModes(int implantsUnselected, int tubesUnselected, int implantsSelected, int tubesSelected);

  // ---- coordinates ----
  BOOL HasImage() const;
  CSize GetOriginalImageSize() const;
  C2DVectorD GetPixelsPerMM() const;
  CRect GetImageRect() const;
  virtual void PrepareDC(CDC* pDC) const;
  C2DVectorD ClientToPlaneMM(CPoint pt) const;
  CPoint PlaneMMToClient(const C2DVectorD& p) const;
  virtual C3DVectorD PlaneMMToVolume(const C2DVectorD& p) const;
  virtual C3DVectorD ClientToVolume(CPoint pt) const;
  virtual C2DVectorD ClientToNormalized(CPoint pt) const;
  CRect ClientRectToRawRect(const RECT& rect) const;
  CPoint PlaneToClient(const C2DVectorD& voxels, const CDC* pDC) const;
  int GetRulerTextWidth();
  // Lays the image into (0, 0, cx, cy); (-1, -1) gives the natural size. The layout rectangle.
  CRect LayoutImage(int cx, int cy, BOOL bKeepAspect);
  virtual void ResizeWindow(int cx, int cy, BOOL bKeepAspect);

  // Mean and population deviation over an inclusive raw rectangle, in density units. FALSE and
  // zeros without an image or for an empty rectangle.
  BOOL ComputeImageStatistics(const RECT& rect, double& mean, double& sd) const;
  virtual BOOL ApplyStateXML(const std::wstring& strText);
  // The document's volume-state text that annotations made here carry ("InternalState", with the
  // curves when the window's state id says so); empty without a document.
  std::wstring GetVolumeStateText() const;

  virtual C3DSlicePlane& GetSlicePlane() { return m_slicePlane; }
  virtual CAnnotationCollection* GetAnnotationCollection();
  virtual double GetImageMean() const { return m_dImageMean; }
  virtual double GetImageStdDev() const { return m_dImageStdDev; }
  // The profile window's statistics of the whole image (high-resolution planes; -1 otherwise).
  double GetImageAverage() const override { return GetImageMean(); }
  double GetImageDeviation() const override { return GetImageStdDev(); }
  const std::wstring& GetWindowName() const { return m_strWindowName; }
  CSellanDoc* GetDocument() const { return m_pDoc; }

  // ---- drawing ----
  virtual void Draw(CDC* pDC, const RECT& rect);
  virtual void DrawBackground(CDC* pDC, const RECT& rect);
  virtual void DrawRulers(CDC* pDC, const RECT& rect, COLORREF colour, int iPosition);
  virtual void DrawHorizontalRuler(CDC* pDC, const RECT& rect, COLORREF colour, BOOL bTop, BOOL bUnit);
  virtual void DrawVerticalRuler(CDC* pDC, const RECT& rect, COLORREF colour, BOOL bLeft);
  virtual void BlitImage(CDC* pDC);
  // The GL scene of the rectangle's size: texture tiles when bTexture. Returns the scene's pixels
  // (32-bit BGRA, top row first), or a null image without a GL context.
  virtual QImage DrawOpenGLPart(const RECT& rect, const C3DSlicePlane& plane, BOOL bTexture);
  // A GL scene of the rectangle's size that fnDraw draws with its own viewports and matrices: the
  // shared context current, the window's framebuffer cleared to black (depth 1, stencil 0) and read
  // back once. Pixels and the measurement window's unselected active object as DrawOpenGLPart's.
  QImage DrawOpenGLScene(const RECT& rect, const std::function<void()>& fnDraw);
  // Rebuilds the power-of-two texture image; returns the number of image rows.
  virtual int PrepareTextureImage();
  // The picture of the rectangle's size with the given ruler setting; null without an image.
  virtual QImage RenderToBitmap(const RECT& rect, BOOL bShowRulers);
  void DrawOutlinedText(CDC* pDC, const std::wstring& text, const RECT& rect, COLORREF textColour,
                        COLORREF outlineColour, const LOGFONTW& logFont);

  // GL_MAX_TEXTURE_SIZE of the shared context, or a smaller value set for a window (tiles).
  int GetMaxTextureSize() const { return m_iMaxTextureSize; }
  void SetMaxTextureSize(int iSize) { m_iMaxTextureSize = iSize; }
  // Copies the GL scene onto the device context's image; black scene pixels leave it unchanged.
  static void CompositeTransparentBlack(const QImage& scene, QImage& target);

  // ---- 3D objects, orientation indicator, labels, brush, region frame and zoom region ----
  // (BitmapWndOverlays.cpp) The 3D passes run with the shared GL context current.
  virtual void DrawOpenGLPart_Render3DObjects(const C3DSlicePlane& plane);
  virtual void DrawOpenGLPart_RenderOrientationIndicator(const C3DSlicePlane& plane);
  // "Area: %.1lf mm²" when the area label is on and the marked area positive.
  void DrawAreaLabel(CDC* pDC, const RECT& rect);
  // "Volume: %.1lf mm³" when the document's airway volume is positive.
  virtual void DrawVolumeLabel(CDC* pDC, const RECT& rect);
  // The brush circle drawn inverting (twice removes it) into the window's own image; nothing for a
  // point with a negative coordinate.
  virtual void DrawBrushCircle(CPoint pt, double radiusMM);
  virtual void DrawRegionFrame(CDC* pDC, double xMM, double yMM, double halfMM, BOOL bCircle);
  // The square of the document's carve brush about the client point.
  virtual CRect GetBrushRect(CPoint pt) const;
  virtual BOOL HitTestImageFrame(const C2DVectorD& centreMM, CPoint pt, BOOL bCircle);
  virtual BOOL IsZoomRegionShown() const;
  // The zoom region's frame about its centre (plane millimetres), the document's diameter across:
  // a circle in the zoom-reconstruction tool, else a square. Nothing without a document.
  void DrawZoomRegionFrame(CDC* pDC, const C2DVectorD& centreMM);
  // Whether the client point lies on that frame while the zoom region is shown.
  BOOL HitTestZoomRegionFrame(const C2DVectorD& centreMM, CPoint point);
  // The frame dragged to the client point: the document's diameter follows (twice the distance in
  // the zoom-reconstruction tool, else twice the larger offset) and the tip shows it.
  void DragZoomRegionFrame(const C2DVectorD& centreMM, CPoint point, CTrackingTip& tip);
  // The client point on the screen (unchanged without a widget).
  CPoint ClientToScreenPoint(CPoint point) const;
  // A new drawing or measuring cursor: the system cursor of the id, or the tool's own for 0.
  virtual void SetDrawCursor(DWORD id);
  virtual void SetMeasureCursor(DWORD id);

  // Settings of the program that image windows read: one process-wide record with the settings'
  // defaults. The program's loader fills it from its settings once, before the first window reads
  // it (LoadSettings runs it the first time after it was set; null keeps the record).
  struct CDrawSettings {
    BOOL bEnable3DDrawingOnPlanes = FALSE;  // "3D Drawing on Slices"
    CMagnifySettings magnify;                // the MAGNIFY tool's lens
    DWORD dwChangeContrastThreshold = 12;   // pixels before a right drag stops counting as a click
    DWORD dwRotationThreshold = 1;          // pixels before a drag turns a position window's slice
    BOOL bExtendDicomRange = FALSE;         // slab series may reach past the image
    int iSculptKeyBind = 0;                 // 0: carving moves the line cursors with the brush
  };
  static CDrawSettings& DrawSettings();
  static void SetSettingsLoader(std::function<void(CDrawSettings&)> loader);
  static void LoadSettings();
  // The first of the seven display lists on the shared GL context; 0 before a context exists.
  static unsigned GetSharedListBase();

  // ---- mouse: dispatch over the tool modes (BitmapWndMouse.cpp), selection and erasing
  // (BitmapWndSelect.cpp), drawing tools (BitmapWndTools.cpp), right button, window/level, zoom,
  // magnifier and snapshots (BitmapWndRight.cpp); edit ending, tool cursors and the object hit test
  // (BitmapWndEdit.cpp) ----
  enum class MouseEvent { LButtonDown, LButtonUp, LButtonDblClk, MouseMove, RButtonDown, RButtonUp, RButtonDblClk,
                          MouseWheel };
  using MouseOp = void (CBitmapWnd::*)(UINT, CPoint);
  using WheelOp = BOOL (CBitmapWnd::*)(UINT, short, CPoint);
  // One cell of the dispatch table: the operation (none: default processing), and whether the
  // profile window is notified and the cursor value reported after it.
  struct MouseDispatch {
    MouseOp pOp = nullptr;
    WheelOp pWheel = nullptr;
    BOOL bNotify = FALSE;
    BOOL bValue = FALSE;
  };
  // The cell of (mode, event); bZoomReconstruction is the ZRKD gate of mode 8.
  static MouseDispatch GetMouseDispatch(int iMode, MouseEvent event, BOOL bZoomReconstruction);

  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnLButtonDblClk(UINT nFlags, CPoint point) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
  void OnRButtonDown(UINT nFlags, CPoint point) override;
  void OnRButtonUp(UINT nFlags, CPoint point) override;
  void OnRButtonDblClk(UINT nFlags, CPoint point) override;
  void OnMButtonDown(UINT nFlags, CPoint point) override;
  void OnMButtonUp(UINT nFlags, CPoint point) override;
  virtual void OnMiddleOrXButton(UINT nFlags, CPoint point);
  void OnMouseLeave() override;
  void OnKillFocus(CWnd* pNewWnd) override;
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  void OnCaptureChanged(CWnd* pWnd) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;
  // Default window processing of a mouse message; nothing happens here.
  virtual LRESULT Default() { return 0; }
  // The ZRKD gate: the document's zoom reconstruction is on and enabled.
  virtual BOOL IsZoomReconstructionActive() const;

  // Per-tool operations, in the window's order.
  virtual void ReportCursorValue(CPoint point);
  virtual void LButtonDownErase(UINT nFlags, CPoint point);
  virtual void LButtonDownSelect(UINT nFlags, CPoint point);
  virtual void LButtonDownContrast(UINT nFlags, CPoint point);
  virtual void LButtonDownMagnify(UINT nFlags, CPoint point);
  virtual void LButtonDownLength(UINT nFlags, CPoint point);
  virtual void LButtonDownAngle(UINT nFlags, CPoint point);
  virtual void LButtonDownArrow(UINT nFlags, CPoint point);
  virtual void LButtonDownText(UINT nFlags, CPoint point);
  virtual void LButtonDownSpline(UINT, CPoint) {}
  virtual void LButtonDownZRKD(UINT nFlags, CPoint point);
  virtual void LButtonDownNerve(UINT nFlags, CPoint point) { LButtonDownSelect(nFlags, point); }
  virtual void LButtonDownCarve(UINT nFlags, CPoint point) { LButtonDownSelect(nFlags, point); }
  virtual void LButtonDownLine(UINT nFlags, CPoint point);
  virtual void LButtonDownRectangle(UINT nFlags, CPoint point);
  virtual void LButtonDownEllipse(UINT nFlags, CPoint point);
  virtual void LButtonDownSnapshot(UINT nFlags, CPoint point);
  virtual void LButtonDownFreeHand(UINT nFlags, CPoint point);
  virtual void LButtonDownProfile(UINT nFlags, CPoint point);
  virtual void LButtonDownArea(UINT nFlags, CPoint point);
  virtual void LButtonUpErase(UINT, CPoint) {}
  virtual void LButtonUpContrast(UINT nFlags, CPoint point);
  virtual void LButtonUpSelect(UINT nFlags, CPoint point);
  virtual void LButtonUpCommon(UINT nFlags, CPoint point);
  virtual void LButtonUpLength(UINT, CPoint) {}
  virtual void LButtonUpAngle(UINT, CPoint) {}
  virtual void LButtonUpArrow(UINT, CPoint) {}
  virtual void LButtonUpSpline(UINT, CPoint) {}
  virtual void LButtonUpZRKD(UINT nFlags, CPoint point) { LButtonUpSelect(nFlags, point); }
  virtual void LButtonUpNerve(UINT nFlags, CPoint point) { LButtonUpSelect(nFlags, point); }
  virtual void LButtonUpText(UINT, CPoint) {}
  virtual void LButtonUpCarve(UINT nFlags, CPoint point) { LButtonUpSelect(nFlags, point); }
  virtual void LButtonUpLine(UINT, CPoint) {}
  virtual void LButtonUpRectangle(UINT nFlags, CPoint point);
  virtual void LButtonUpEllipse(UINT nFlags, CPoint point) { LButtonUpRectangle(nFlags, point); }
  virtual void LButtonUpProfile(UINT, CPoint) {}
  virtual void LButtonUpArea(UINT, CPoint) {}
  virtual void LButtonUpSnapshot(UINT nFlags, CPoint point);
  virtual void LButtonUpAirway(UINT, CPoint) {}
  virtual void LButtonDblClkErase(UINT nFlags, CPoint point);
  virtual void LButtonDblClkSelect(UINT nFlags, CPoint point);
  virtual void LButtonDblClkMagnify(UINT, CPoint) {}
  virtual void LButtonDblClkLength(UINT nFlags, CPoint point);
  virtual void LButtonDblClkAngle(UINT, CPoint) {}
  virtual void LButtonDblClkArrow(UINT, CPoint) {}
  virtual void LButtonDblClkSpline(UINT, CPoint) {}
  virtual void LButtonDblClkNerve(UINT, CPoint) {}
  virtual void LButtonDblClkText(UINT, CPoint) {}
  virtual void LButtonDblClkCarve(UINT nFlags, CPoint point) { LButtonDblClkSelect(nFlags, point); }
  virtual void LButtonDblClkLine(UINT, CPoint) {}
  virtual void LButtonDblClkRectangle(UINT, CPoint) {}
  virtual void LButtonDblClkEllipse(UINT, CPoint) {}
  virtual void LButtonDblClkProfile(UINT nFlags, CPoint point);
  virtual void LButtonDblClkArea(UINT nFlags, CPoint point);
  virtual void MouseMoveSelect(UINT nFlags, CPoint point);
  virtual void MouseMoveErase(UINT nFlags, CPoint point);
  virtual void MouseMoveMagnify(UINT nFlags, CPoint point);
  virtual void MouseMoveLength(UINT nFlags, CPoint point);
  virtual void MouseMoveAngle(UINT nFlags, CPoint point) { MouseMoveLength(nFlags, point); }
  virtual void MouseMoveArrow(UINT nFlags, CPoint point);
  virtual void MouseMoveSpline(UINT, CPoint) {}
  virtual void MouseMoveContrast(UINT nFlags, CPoint point, BOOL bNotify);
  virtual void MouseMoveZRKD(UINT, CPoint) {}
  virtual void MouseMoveText(UINT nFlags, CPoint point);
  virtual void MouseMoveLine(UINT nFlags, CPoint point) { MouseMoveLength(nFlags, point); }
  virtual void MouseMoveRectangle(UINT nFlags, CPoint point);
  virtual void MouseMoveFreeHand(UINT nFlags, CPoint point) { MouseMoveLength(nFlags, point); }
  virtual void MouseMoveEllipse(UINT nFlags, CPoint point) { MouseMoveRectangle(nFlags, point); }
  virtual void MouseMoveZoom(UINT nFlags, CPoint point);
  virtual void MouseMoveProfile(UINT nFlags, CPoint point) { MouseMoveLength(nFlags, point); }
  virtual void MouseMoveArea(UINT nFlags, CPoint point) { MouseMoveLength(nFlags, point); }
  virtual void MouseMoveSnapshot(UINT nFlags, CPoint point) { MouseMoveSelect(nFlags, point); }
  virtual void RButtonDownErase(UINT nFlags, CPoint point);
  virtual void RButtonDownSelect(UINT nFlags, CPoint point);
  virtual void RButtonDownMagnify(UINT nFlags, CPoint point);
  virtual void RButtonDownDefault(UINT nFlags, CPoint point);
  virtual void RButtonDownAngle(UINT nFlags, CPoint point) { RButtonDownDefault(nFlags, point); }
  virtual void RButtonDownArrow(UINT nFlags, CPoint point) { RButtonDownDefault(nFlags, point); }
  virtual void RButtonDownSpline(UINT nFlags, CPoint point);
  virtual void RButtonDownContrast(UINT nFlags, CPoint point);
  virtual void RButtonDownZRKD(UINT, CPoint) {}
  virtual void RButtonDownText(UINT nFlags, CPoint point);
  virtual void RButtonDownLine(UINT nFlags, CPoint point) { RButtonDownDefault(nFlags, point); }
  virtual void RButtonDownRectangle(UINT nFlags, CPoint point) { RButtonDownDefault(nFlags, point); }
  virtual void RButtonDownEllipse(UINT nFlags, CPoint point) { RButtonDownRectangle(nFlags, point); }
  virtual void RButtonDownSnapshot(UINT nFlags, CPoint point);
  virtual void RButtonDownAirway(UINT nFlags, CPoint point);
  virtual void RButtonUpErase(UINT, CPoint) {}
  virtual void RButtonUpSelect(UINT nFlags, CPoint point);
  virtual void RButtonUpMagnify(UINT, CPoint) {}
  virtual void RButtonUpLength(UINT, CPoint) {}
  virtual void RButtonUpAngle(UINT, CPoint) {}
  virtual void RButtonUpArrow(UINT, CPoint) {}
  virtual void RButtonUpSpline(UINT, CPoint) {}
  virtual void RButtonUpZRKD(UINT, CPoint) {}
  virtual void RButtonUpNerve(UINT, CPoint) {}
  virtual void RButtonUpText(UINT, CPoint) {}
  virtual void RButtonUpLine(UINT, CPoint) {}
  virtual void RButtonUpRectangle(UINT, CPoint) {}
  virtual void RButtonUpEllipse(UINT, CPoint) {}
  virtual void RButtonUpContrast(UINT nFlags, CPoint point);
  virtual void RButtonUpZoom(UINT nFlags, CPoint point);
  virtual void RButtonUpSpare(UINT, CPoint) {}
  virtual BOOL MouseWheelSelect(UINT nFlags, short zDelta, CPoint point);
  virtual BOOL HitTestRegionFrame(CPoint) { return FALSE; }

  // Selection, erasing, readouts and tooltips.
  virtual BOOL TryBeginObjectDrag(UINT nFlags, const C2DVectorD& point, CDC* pDC, C3DObjectBase* pObject);
  virtual LRESULT TrackObjectDrag(UINT nFlags, const C3DSlicePlane& plane, const C2DVectorD& point, CDC* pDC,
                                  C3DObjectBase* pObject);
  // Opens the measurement window of this window (the opener set by the slice views) on the view
  // given (taken over, deleted when nothing opens) or a view of its own; null when none can be made.
  virtual CWnd* OpenMeasurementWindow(CWnd* pView);
  // Shows the open measurement window again, or opens one (popups enabled); FALSE when none shows.
  BOOL ShowMeasurementWindow(const std::function<CWnd*()>& fnOpen);
  // Forgets the measurement window after detaching it from this window, then closes it.
  void CloseMeasurementWindow();
  virtual void SetTooltipText(BOOL bShow, CPoint point, const std::wstring& text);
  virtual void ShowObjectTooltip(BOOL bShow, CPoint point, C3DObjectBase* pObject);
  virtual void NotifyProfileWindow(BOOL bSend);
  virtual void OnDeleteSelected();
  virtual void OnShowText();
  LRESULT OnUpdateTooltipText(CEllipseTracker* pTracker);
  LRESULT OnTextBoxKillFocus(WPARAM wParam);
  LRESULT OnMeasurementWndClosed();
  // Window/level region statistics with the density calibration when bCalibrate.
  virtual void TrackRegionStatistics(UINT nFlags, CPoint point, BOOL bCalibrate);
  // The region statistics text of a client rectangle: "Voxel Value: AV %.1f, SD %.1f".
  std::wstring RegionStatisticsText(const RECT& clientRect) const;
  // The magnifier lens radius of the settings (screen height / 6.25 without a radius).
  static int MagnifierRadius(const CMagnifySettings& settings, int iScreenHeight);
  // Zoom steps of a Ctrl + right drag from (dx, dy) with q pixels a step.
  static long ZoomDragSteps(int dx, int dy, double q);

  // Ending edits, cursors and the object hit test (shared with the drawing code).
  virtual void CancelEdit(BOOL bEndTool);
  virtual void CloseMagnifier(BOOL bRedraw);
  virtual HCURSOR GetToolCursor() const;
  virtual C3DObjectBase* HitTestObjects(CPoint point);
  // Clamps the mouse to the image rectangle while the capture lasts.
  void ClipCursorToImage();
  // Where the document sets its tool mode; the window reads it at every message.
  int GetToolMode() const;

  // ---- carving, nerve-canal tracing and the airway box (BitmapWndCarveNerve.cpp) ----
  // CARVE: the brush circle follows the mouse; a right click (trigger 1, on release) or a right
  // double click (trigger 0) carves at the volume point, Ctrl + right press undoes the last carve
  // (command 33262 to the main window), the wheel with the right button held changes the diameter.
  virtual void MouseMoveCarve(UINT nFlags, CPoint point);
  virtual BOOL MouseWheelCarve(UINT nFlags, short zDelta, CPoint point);
  virtual void RButtonDownCarve(UINT nFlags, CPoint point);
  virtual void RButtonUpCarve(UINT nFlags, CPoint point);
  virtual void RButtonDblClkCarve(UINT nFlags, CPoint point);
  // Hands a sculpt at the volume point to the carve list; a point that missed the volume
  // (-99999999) carves nothing.
  virtual void CarveAt(CPoint point, BOOL bSculpt);
  // NERVE: right presses append control points to the pending tube at the brush radius (a tracker
  // square that the wheel resizes), Ctrl + right press removes the last one, a right double click
  // ends the tube.
  virtual void MouseMoveNerve(UINT nFlags, CPoint point);
  virtual void RButtonDownNerve(UINT nFlags, CPoint point);
  virtual void RButtonDblClkNerve(UINT nFlags, CPoint point);
  // AIRWAY (only with m_bAirwayBoxEnabled): the first press starts the box, a double click after
  // the second press builds the airway marking from the six bound points.
  virtual void LButtonDownAirway(UINT nFlags, CPoint point);
  virtual void MouseMoveAirway(UINT nFlags, CPoint point);
  virtual void LButtonDblClkAirway(UINT nFlags, CPoint point);
  // Drops an airway box still being drawn with its capture and clicks (the right button, Esc, or
  // the tool left while it was open); a focus change keeps it.
  void DropAirwayBox();
  // SELECT, a right press on a control point of the active tube: a tracker about the point whose
  // wheel changes the point's radius; the release ends it (LButtonUpSelect), and posts
  // WMU_SHOW_CONTEXT_MENU to the parent when the radius stayed and the menu flag is armed.
  void BeginTubeRadiusDrag(UINT nFlags, CPoint point);
  BOOL m_bTubeRadiusDrag = FALSE;
  double m_dTubeRadiusAtPress = 0;
  UINT m_nTubeRadiusFlags = 0;
  // The wheel during a nerve or tube-radius tracker: 1 when it changed the radius (and the RECT).
  virtual LRESULT OnAdjustTrackerByMouseWheel(WPARAM wParam, LPARAM lParam);
  // Hands the six airway bound points (mm) to the document's marking.
  virtual BOOL SubmitAirwayBounds(const std::vector<C3DVectorD>& points);
  // The six bound points: (-w, 0, 0), (w, 0, 0), then the corners (min A, min B), (max A, max B),
  // (max A, min B), (min A, max B) over the start and current values.
  static std::vector<C3DVectorD> AirwayBounds(const double start[2], const double current[2], double dHalfWidth);
  // The largest volume extent in mm (largest size in voxels times the voxel size).
  double GetLargestVolumeExtent() const;
  BOOL m_bAirwayBoxEnabled = FALSE;
  int m_iBoundingClkNumber = 0;
  double m_dAirwayStart[2] = {0, 0};
  double m_dAirwayCurrent[2] = {0, 0};
  double m_dAirwayHalfWidth[2] = {0, 0};
  std::unique_ptr<CEllipseTracker> m_pNerveTracker;
  HCURSOR m_hCursorBeforeNerve = nullptr;
  // Ends a nerve tracker: an accepted square appends its centre as a control point.
  void FinishNerveTracker();

  // Opens the measurement frame for a window; set once by the slice views' library.
  using MeasurementOpener = CWnd* (*)(CBitmapWnd* pSource, CWnd* pView);
  static void SetMeasurementOpener(MeasurementOpener pOpener);

  // ---- members ----
  CWnd* m_pMeasurementWnd = nullptr;
  DWORD m_dwFlags = WF_ANNOTATIONS;
  int m_iLogChannel = -1;
  CSellanDoc* m_pDoc = nullptr;
  BOOL m_bStateApplied = FALSE;
  BOOL m_bNotifyImageAdded = FALSE;
  C3DSlicePlane m_slicePlane;
  CArray2D<unsigned short> m_a2dRawImage;
  CArray2D<unsigned char> m_a2dMarking;
  C3DObjectBase* m_pEditObject = nullptr;
  CPoint m_ptLastMouse{-1, -1};
  int m_nID = 0;
  std::wstring m_strWindowName;
  int m_iDrawAllArgument = 0;
  BOOL m_bEnablePopups = TRUE;
  int m_iViewStateId = 0;
  BOOL m_bShowZoomRegion = TRUE;
  double m_dImageMean = -1.0, m_dImageStdDev = -1.0;
  LOGFONTW m_rulerFont{};
  COLORREF m_crRuler = 0xFF6000;
  BOOL m_bShowRulers = TRUE;
  int m_iRulerMargin = 20;
  int m_iRulerPosition = 1;
  CArray2D<RGBQUAD> m_a2dRGBImage;
  CArray2D<RGBQUAD> m_a2dRGBTexture;
  CPoint m_ptImageOrigin{0, 0};
  double m_dAspectRatio = 1.0;
  COLORREF m_crBackground = 0;
  BOOL m_bHighResolution = FALSE;
  BOOL m_bInactive = FALSE;  // the inactive mark, set by the owning view
  int m_iMaxTextureSize = 0;
  BOOL m_bDrawOrientationIndicator = FALSE;
  int m_iRenderingModes[4] = {1, 1, 3, 3};
  BYTE m_b3DFlags[2] = {1, 1};
  float m_fMarkedAreaMM2 = 0;
  BYTE m_bShowAreaLabel = FALSE, m_bShowVolumeLabel = FALSE;
  // Cross-section windows: hover highlight and the index caption in the corner.
  BOOL m_bHoverHighlight = FALSE;
  BOOL m_bShowIndexCaption = TRUE;

  // ---- mouse members ----
  HCURSOR m_hCursor = nullptr;
  HCURSOR m_hCursorArrow = nullptr, m_hCursorHand = nullptr, m_hCursor520 = nullptr, m_hCursorErase = nullptr,
          m_hCursorMeasure = nullptr, m_hCursorDraw = nullptr, m_hCursorMagnify = nullptr,
          m_hCursorCarve = nullptr, m_hCursorSnapshot = nullptr;
  // The system cursor ids the drawing and measuring cursors were made from (0: the tools' own).
  DWORD m_dwDrawCursorId = 0, m_dwMeasureCursorId = 0;
  // The program's rotation (140), depth (518) and move (520) cursors the derived windows select,
  // and its turn cursor (440).
  HCURSOR m_hCursor140 = nullptr, m_hCursor518 = nullptr, m_hCursor440 = nullptr;
  BOOL m_bMouseTracking = FALSE;
  BOOL m_bDragging = FALSE;
  BOOL m_bRegionDrag = FALSE;
  BOOL m_bContrastDrag = FALSE;
  BOOL m_bRightDragZoom = FALSE;
  std::unique_ptr<CMagnifyTool> m_pMagnifier;
  const CMagnifySettings* m_pMagnifySettings = nullptr;
  DWORD m_dwChangeContrastThreshold = 12;
  std::wstring m_strTooltip;
  BOOL m_bTooltipActive = FALSE;
  CPoint m_ptTooltip{0, 0};  // screen
  // The capture trackers of a running press: the region tracker, the text band, the free-hand stroke.
  std::unique_ptr<CEllipseTracker> m_pRegionTracker;
  BOOL m_bRegionCalibrate = FALSE;
  std::unique_ptr<plat::ui::CRubberBandTracker> m_pTextBand;
  std::unique_ptr<CFreeHandStroke> m_pStroke;
  std::unique_ptr<C3DObjectBase> m_pStrokeLine;  // the free-hand line of the running stroke
  // The 3D-overlay drags: the tube part being dragged and the last volume point of an implant turn.
  int m_iDragTubePart = -1;
  C3DVectorD m_v3DLastDrag{0, 0, 0};

 private:
  void InitDefaults();
  void InitCursors();
  void TakeDocumentCursors();
  void FinishEditObject(BOOL bCommit);
  // The object's statistics over the window's image, shown in the profile pane.
  void RecomputeProfile(C3DObjectBase* pObject);
  // A new annotation of the class on the window's plane with the tool's defaults copied.
  C3DObjectBase* NewAnnotation(const wchar_t* lpszClass);
  // A vertex of an annotation drawn here: the plane point through the window's slice plane (a
  // panorama's plane keeps plane millimetres; the arch serves only volume points).
  C3DVectorD AnnotationPoint(const C2DVectorD& p) const;
  void FinishRegionTracker();
  void FinishTextBand();
  void FinishStroke();
  void MouseMoveContrastTool(UINT nFlags, CPoint point) { MouseMoveContrast(nFlags, point, TRUE); }
  BOOL ForwardToTrackers(MouseEvent event, CPoint point);
  void DrawOpenGLPart_PatchTexture(const C3DVectorD& centreMM, const C3DVectorD& horizontal,
                                   const C3DVectorD& vertical, double wMM, double hMM);

  // Renders the GL scene of the rectangle's size into the window's framebuffer and hands it to the
  // driver; on success the context stays current with the framebuffer bound (EndOpenGLScene), so
  // the CPU can blit while the driver rasterises. Needs the drawing lock.
  bool BeginOpenGLScene(const RECT& rect, const C3DSlicePlane& plane, BOOL bTexture);
  void EndOpenGLScene();
  bool BindOpenGLTarget(const RECT& rect);
  QImage ReadOpenGLScene(const RECT& rect);
  C3DObjectBase* DeselectForMeasurement();
  // Reads the scene begun and composites it onto the image, black transparent, and ends it.
  void CompositeOpenGLScene(QImage& target);

  // The window's framebuffer on the shared GL context, freed under the drawing lock.
  void ReleaseGlFramebuffer();
  std::unique_ptr<plat::GlFramebuffer> m_pGlFramebuffer;
  QImage m_glScene;  // the scene's pixels, kept between drawings of one size
  std::vector<std::uint32_t> m_glPixels;  // the GDI path's scene read back, rows bottom-up
  QImage m_displayImage;  // the display image top-down for scaled blits, kept between blits
  QImage m_scaledImage;  // the display image scaled into m_scaledRect, the last target's size
  CRect m_scaledRect;  // empty while the kept scaled pixels are not the display image's
  // The display image changed since the texture image was made: the texture path makes it first.
  BOOL m_bTextureStale = FALSE;
};
