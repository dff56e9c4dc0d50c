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
#include <memory>
#include <string>

#include "platform/bitmaptypes.h"
#include "platform/ui/widgets/Cursor.h"
#include "platform/ui/widgets/Wnd.h"
#include "rendering/volume/Array2D.h"
#include "viewer/model/SlicePlane.h"
#include "viewer/model/Vector2D.h"

class CSellanDoc;
class C3DObjectBase;
class C3DObjectCollection;
class CAnnotationCollection;
class CMagnifyTool;
namespace plat {
class GlFramebuffer;
}

// Window flag bits: which kinds of objects a window draws and hit-tests.
constexpr DWORD WF_ANNOTATIONS = 0x01;
constexpr DWORD WF_PARTIAL_SLICE_CUBES = 0x02;
constexpr DWORD WF_NERVE_CANALS = 0x04;
constexpr DWORD WF_IMPLANTS = 0x08;
constexpr DWORD WF_PANORAMA_ANNOTATIONS = 0x10;
constexpr DWORD WF_ARCH_CURVE = 0x20;
constexpr DWORD WF_TMJ_CURVES = 0x40;

class CBitmapWnd : public CWnd {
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
  // After the view wrote m_a2dRGBImage: aspect, texture image, layout into the client size, the
  // image-added notification and the state restore. TRUE.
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

  virtual C3DSlicePlane& GetSlicePlane() { return m_slicePlane; }
  virtual CAnnotationCollection* GetAnnotationCollection();
  virtual double GetImageMean() const { return m_dImageMean; }
  virtual double GetImageStdDev() const { return m_dImageStdDev; }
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

  // ---- 3D objects, orientation indicator, labels, brush, cursors and hit tests ----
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
  virtual CRect GetBrushRect(CPoint pt) const;
  // The object under the client point, in the document's hit-test order; null when none.
  virtual C3DObjectBase* HitTestObjects(CPoint pt);
  virtual BOOL HitTestImageFrame(const C2DVectorD& centreMM, CPoint pt, BOOL bCircle);
  virtual BOOL HitTestRegionFrame(CPoint) { return FALSE; }
  virtual BOOL IsZoomRegionShown() const;
  // The cursor of the document's tool mode.
  virtual HCURSOR GetToolCursor() const;
  virtual void SetDrawCursor(DWORD id);
  virtual void SetMeasureCursor(DWORD id);
  virtual void CloseMagnifier(BOOL bRedraw);

  // Settings of the program that the drawing and the cursors read (set from its settings record).
  struct CDrawSettings {
    BOOL bEnable3DDrawingOnPlanes = FALSE;  // "3D Drawing on Slices"
    DWORD dwDrawCursorID = 0, dwMeasureCursorID = 0;
    double dmmBrushDiameter = 10.0;
  };
  static CDrawSettings& DrawSettings();
  // The first of the seven display lists on the shared GL context; 0 before a context exists.
  static unsigned GetSharedListBase();

  CMagnifyTool* m_pMagnifier = nullptr;
  std::wstring m_strToolTipText;
  // Cursors of the tools (system cursors; the resource cursors map to the nearest system cursor).
  HCURSOR m_hCursorErase = nullptr, m_hCursorMagnify = nullptr, m_hCursorArrow = nullptr,
          m_hCursorMeasure = nullptr, m_hCursorDraw = nullptr, m_hCursorCarve = nullptr,
          m_hCursorSnapshot = nullptr, m_hCursor140 = nullptr, m_hCursor518 = nullptr,
          m_hCursor520 = nullptr, m_hCursorHand = nullptr, m_hCursor440 = nullptr, m_hCursor = nullptr;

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
  int m_iMaxTextureSize = 0;
  BOOL m_bDrawOrientationIndicator = FALSE;
  int m_iRenderingModes[4] = {1, 1, 3, 3};
  BYTE m_b3DFlags[2] = {1, 1};
  float m_fMarkedAreaMM2 = 0;
  BYTE m_bShowAreaLabel = FALSE, m_bShowVolumeLabel = FALSE;

 private:
  void InitDefaults();
  void LoadCursors();
  void DestroyCursors();
  // The window's framebuffer on the shared GL context, freed under the drawing lock.
  void ReleaseGlFramebuffer();
  std::unique_ptr<plat::GlFramebuffer> m_pGlFramebuffer;
  QImage m_glScene;  // the scene's pixels, kept between drawings of one size
  void DrawOpenGLPart_PatchTexture(const C3DVectorD& centreMM, const C3DVectorD& horizontal,
                                   const C3DVectorD& vertical, double wMM, double hMM);
};
