// CDC: a device context drawing into a window's backing image (QImage, RGB32), with Windows'
// semantics made exact.
// - Mapping: MM_TEXT, MM_ANISOTROPIC and MM_ISOTROPIC with window and viewport origins and extents;
//   negative extents mirror an axis. LPtoDP maps x to vOrg + (x - wOrg) * vExt / wExt in 64-bit
//   integers, the quotient rounded to nearest with halves away from zero; DPtoLP is the inverse
//   formula with the same rounding. Extents of 0 are refused; in MM_TEXT extents are ignored. In
//   MM_ISOTROPIC (square device pixels) setting either extent shrinks the viewport extent of the
//   axis with the larger scale to the other axis's scale, keeping its sign, never below 1 in size.
// - Raster operations: every binary raster operation R2_BLACK ... R2_WHITE is applied per pixel to
//   the colour bits of the image (alpha stays opaque), each pixel once per primitive, so drawing a
//   shape twice with R2_NOT, R2_XORPEN or R2_NOTXORPEN restores the image. Lines of width 0 or 1
//   are Bresenham lines in device space without their end point (a polyline touches each joint
//   once); wider pens are stroked by Qt without anti-aliasing. Lines are walked pixel by pixel: one
//   that crosses the image from far outside costs time (one wholly outside costs none). Rectangle
//   excludes the right and bottom edges: the pen draws the one-pixel outer ring (whatever its
//   width), the brush the inside; without a pen the brush fills a figure one pixel narrower and
//   lower. Text ignores the raster operation, as on Windows, and is drawn without a background.
// - Fonts come from a LOGFONTW through the face substitution table (FontFromLogFont). A font's
//   height is in logical units and is mapped to device pixels along y; text extents come back in
//   logical units (magnitudes, whatever the extents' signs).
// - A PS_DOT pen of width 0 or 1 draws every other pixel of its Bresenham line, starting with the
//   first; wider dotted pens draw solid, as on Windows. The background mode is kept for callers
//   that restore it; text is always drawn without a background.
// - DrawText places the text in a logical rectangle (normalised in device space), clipped to it
//   unless DT_NOCLIP; DT_CALCRECT only measures, setting the rectangle's right and bottom.
// - A clip region (SelectClipRgn with a rectangle or a CRgn, device pixels; ExtSelectClipRgn and
//   ExcludeClipRect change it) limits every primitive; without one only the image clips. GetClipBox
//   answers its bounding box (or the image) in logical units.
// - Paths: between BeginPath and EndPath, MoveTo, LineTo, Polyline and CloseFigure record device
//   points instead of drawing. WidenPath turns the path into the outline of its stroke with the
//   current pen (round caps and joins); PathToRegion, StrokePath and StrokeAndFillPath use it up
//   (fill alternate: a point inside an odd number of times is inside; the stroke is the pen's line
//   along each figure, closed figures back to their start).
// - BitBlt and StretchBlt copy (SRCCOPY) from another device context through the clip region;
//   StretchBlt in HALFTONE mode averages, in the other modes it takes the nearest pixel.
// Pixels outside the image are clipped. The image must outlive the CDC.
#pragma once
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QRegion>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/core/WinGeometry.h"
#include "platform/wintypes.h"

constexpr int MM_TEXT = 1;
constexpr int MM_ISOTROPIC = 7;
constexpr int MM_ANISOTROPIC = 8;

constexpr int R2_BLACK = 1;
constexpr int R2_NOTMERGEPEN = 2;
constexpr int R2_MASKNOTPEN = 3;
constexpr int R2_NOTCOPYPEN = 4;
constexpr int R2_MASKPENNOT = 5;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTMASKPEN = 8;
constexpr int R2_MASKPEN = 9;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_NOP = 11;
constexpr int R2_MERGENOTPEN = 12;
constexpr int R2_COPYPEN = 13;
constexpr int R2_MERGEPENNOT = 14;
constexpr int R2_MERGEPEN = 15;
constexpr int R2_WHITE = 16;

constexpr int PS_SOLID = 0;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr UINT DT_TOP = 0x0;
constexpr UINT DT_LEFT = 0x0;
constexpr UINT DT_CENTER = 0x1;
constexpr UINT DT_RIGHT = 0x2;
constexpr UINT DT_VCENTER = 0x4;
constexpr UINT DT_BOTTOM = 0x8;
constexpr UINT DT_WORDBREAK = 0x10;
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_EXPANDTABS = 0x40;
constexpr UINT DT_NOCLIP = 0x100;
constexpr UINT DT_CALCRECT = 0x400;
constexpr UINT DT_NOPREFIX = 0x800;
constexpr UINT DT_EDITCONTROL = 0x2000;
constexpr UINT DT_END_ELLIPSIS = 0x8000;
constexpr UINT DT_WORD_ELLIPSIS = 0x40000;

constexpr int TA_LEFT = 0;
constexpr int TA_TOP = 0;
constexpr int TA_RIGHT = 2;
constexpr int TA_CENTER = 6;
constexpr int TA_BOTTOM = 8;
constexpr int TA_BASELINE = 24;

// Region kinds (SelectClipRgn, GetClipBox, CombineRgn).
constexpr int RGN_ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;

constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;

constexpr DWORD SRCCOPY = 0x00CC0020;

constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;

struct LOGFONTW {
  LONG lfHeight = 0;  // < 0: character height, > 0: cell height, 0: default (logical units)
  LONG lfWidth = 0;
  LONG lfEscapement = 0;  // tenths of a degree, counter-clockwise
  LONG lfOrientation = 0;
  LONG lfWeight = FW_DONTCARE;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = 0;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;
  BYTE lfPitchAndFamily = 0;
  wchar_t lfFaceName[32] = {};
};

namespace plat::ui {

// The Debian family that stands in for a Windows face: Arial and the default UI faces → Liberation
// Sans, Times New Roman and Century → Liberation Serif, Courier New → Liberation Mono, MS UI Gothic,
// MS Gothic (also in its Japanese spelling), MS PGothic, Meiryo and Yu Gothic → IPAGothic/IPAPGothic,
// Consolas, Lucida Console and Terminal → DejaVu Sans Mono. Faces compare without case; an unknown face is kept as it is.
QString SubstituteFace(const std::wstring& windowsFace);

// The font of a LOGFONTW whose height is already in device pixels: a negative height is the pixel
// size of the characters, a positive one the cell height (ascent + descent), 0 a 12-pixel default.
// Weight FW_DONTCARE is normal. Never hinted differently from Qt's default.
QFont FontFromLogFont(const LOGFONTW& logFont);

// One binary raster operation on 24 colour bits (pen and destination as 0x00RRGGBB).
std::uint32_t ApplyRop2(int rop2, std::uint32_t pen, std::uint32_t destination);

}  // namespace plat::ui

// A region in device pixels (QRegion). Elliptic regions take the bounding box without its right
// and bottom edges, as rectangles do.
class CRgn {
 public:
  BOOL CreateRectRgn(int left, int top, int right, int bottom);
  BOOL CreateRectRgnIndirect(const RECT* pRect);
  BOOL CreateEllipticRgn(int left, int top, int right, int bottom);
  BOOL CreateEllipticRgnIndirect(const RECT* pRect);
  // This region becomes a combination of the two (the second is ignored for RGN_COPY); the kind
  // of the result, RGN_ERROR when an operand does not exist.
  int CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int mode);
  BOOL PtInRegion(int x, int y) const;
  BOOL PtInRegion(POINT point) const { return PtInRegion(point.x, point.y); }
  int GetRgnBox(RECT* pRect) const;
  int OffsetRgn(int dx, int dy);
  BOOL DeleteObject();
  // The region exists (created and not deleted).
  bool GetSafeHandle() const { return m_bCreated; }
  const QRegion& Region() const { return m_region; }
  void SetRegion(const QRegion& region) {
    m_region = region;
    m_bCreated = true;
  }

 private:
  QRegion m_region;
  bool m_bCreated = false;
};

class CDC {
 public:
  explicit CDC(QImage* pImage);
  // The image drawn into (device pixels), for blits the facade does not offer and for painters
  // that draw on the same pixels (alpha pens, arrow caps).
  QImage* GetImage() const { return m_pImage; }

  // Mapping.
  int SetMapMode(int mapMode);  // returns the previous mode; 0 for an unknown mode
  int GetMapMode() const { return m_mapMode; }
  CPoint SetWindowOrg(int x, int y);  // each setter returns the previous value
  CPoint SetViewportOrg(int x, int y);
  CPoint OffsetViewportOrg(int dx, int dy);
  CSize SetWindowExt(int cx, int cy);
  CSize SetViewportExt(int cx, int cy);
  CPoint GetWindowOrg() const { return m_windowOrg; }
  CPoint GetViewportOrg() const { return m_viewportOrg; }
  CSize GetWindowExt() const { return m_windowExt; }
  CSize GetViewportExt() const { return m_viewportExt; }
  void LPtoDP(POINT* pPoints, int count = 1) const;
  void DPtoLP(POINT* pPoints, int count = 1) const;
  void LPtoDP(RECT* pRect) const;
  void DPtoLP(RECT* pRect) const;

  // Drawing state.
  int SetROP2(int rop2);  // returns the previous operation; 0 (and no change) for an unknown one
  int GetROP2() const { return m_rop2; }
  void SetPen(int style, int width, COLORREF color);  // width in logical units, 0 = one pixel
  void SetBrush(COLORREF color);
  void SetNullBrush();
  bool HasBrush() const { return m_bBrush; }
  COLORREF GetBrushColor() const { return m_brushColor; }
  COLORREF SetTextColor(COLORREF color);
  UINT SetTextAlign(UINT align);
  void SelectFont(const LOGFONTW& logFont);
  const LOGFONTW& GetFont() const { return m_logFont; }
  int GetPenStyle() const { return m_penStyle; }
  int GetPenWidth() const { return m_penWidth; }
  COLORREF GetPenColor() const { return m_penColor; }
  COLORREF GetTextColor() const { return m_textColor; }
  int SetBkMode(int mode);  // returns the previous mode
  int GetBkMode() const { return m_bkMode; }
  // Extent of one line of text in the selected font, in logical units.
  CSize GetTextExtent(const std::wstring& text) const;

  // Drawing in logical coordinates.
  CPoint MoveTo(int x, int y);  // returns the previous position
  CPoint GetCurrentPosition() const { return m_position; }
  BOOL LineTo(int x, int y);
  BOOL Polyline(const POINT* pPoints, int count);
  BOOL Rectangle(int left, int top, int right, int bottom);
  void FillSolidRect(const RECT& rect, COLORREF color);  // COPYPEN, whatever the raster operation
  BOOL InvertRect(const RECT& rect);
  COLORREF SetPixel(int x, int y, COLORREF color);  // the colour set; -1 outside the image
  COLORREF GetPixel(int x, int y) const;           // CLR_INVALID outside the image
  BOOL TextOut(int x, int y, const std::wstring& text);
  // The clip rectangle in device pixels; null removes it. NULLREGION for an empty rectangle.
  int SelectClipRgn(const RECT* pDeviceRect);
  // A copy of the region as the clip; null removes it.
  int SelectClipRgn(const CRgn* pRgn);
  int SelectClipRgn(std::nullptr_t) { return SelectClipRgn(static_cast<const RECT*>(nullptr)); }
  // Combines the clip with the region (a missing clip counts as the whole image).
  int ExtSelectClipRgn(const CRgn* pRgn, int mode);
  // Takes the logical rectangle out of the clip.
  int ExcludeClipRect(const RECT& rect);
  int GetClipBox(RECT* pRect) const;

  // Paths, in device pixels.
  BOOL BeginPath();
  BOOL EndPath();
  BOOL AbortPath();
  BOOL CloseFigure();
  BOOL WidenPath();
  // The closed path as a region; FALSE (region untouched) without a finished path.
  BOOL PathToRegion(CRgn* pRgn);
  BOOL StrokePath();
  BOOL StrokeAndFillPath();

  // Outline of a logical rectangle: top and left edges in one colour, bottom and right in the
  // other (right and bottom edges excluded, as Rectangle).
  void Draw3dRect(const RECT& rect, COLORREF topLeft, COLORREF bottomRight);

  // Copies from the source device context; only SRCCOPY. Sizes and positions are logical units of
  // each device context.
  int SetStretchBltMode(int mode);  // the previous mode; 0 for an unknown one
  int GetStretchBltMode() const { return m_stretchMode; }
  BOOL BitBlt(int x, int y, int width, int height, const CDC* pSrcDC, int xSrc, int ySrc, DWORD rop);
  BOOL StretchBlt(int x, int y, int width, int height, const CDC* pSrcDC, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, DWORD rop);

  // Resolution of the device (LOGPIXELSX, LOGPIXELSY): 96 pixels per inch, the screen's.
  int GetDeviceCaps(int index) const;
  // The height of the text drawn, in logical units. With DT_WORDBREAK (and no DT_SINGLELINE) the
  // text is broken into lines at words and line feeds to fit the rectangle's width (DT_EDITCONTROL:
  // a word too long for a line is broken too); DT_CALCRECT then gives the rectangle the height of
  // all the lines.
  int DrawText(const std::wstring& text, RECT& rect, UINT format);

  static constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

 private:
  // Device pixels touched by one primitive, each once.
  class Coverage;
  void Apply(const Coverage& coverage, COLORREF color, int rop2);
  void DeviceLine(Coverage& coverage, POINT from, POINT to) const;
  int DevicePenWidth() const;
  void FixIsotropic();
  QFont DeviceFont() const;
  int DrawWrappedText(const QString& text, RECT& rect, UINT format);
  void SetClip(const QRegion& region);
  bool Clipped(LONG x, LONG y) const;
  void StrokeFigures(Coverage& coverage) const;
  void CopyDevice(const QRect& target, const QImage& picture);

  QImage* m_pImage;
  int m_mapMode = MM_TEXT;
  CPoint m_windowOrg{0, 0};
  CPoint m_viewportOrg{0, 0};
  CSize m_windowExt{1, 1};
  CSize m_viewportExt{1, 1};
  int m_rop2 = R2_COPYPEN;
  int m_penStyle = PS_SOLID;
  int m_penWidth = 0;
  COLORREF m_penColor = 0;
  bool m_bBrush = true;
  COLORREF m_brushColor = RGB(255, 255, 255);
  COLORREF m_textColor = 0;
  UINT m_textAlign = TA_LEFT | TA_TOP;
  int m_bkMode = OPAQUE;
  bool m_bClip = false;
  CRect m_clip;  // device pixels, when m_bClip: the clip's bounding box
  QRegion m_clipRgn;  // device pixels, when m_bClip
  bool m_bClipRect = true;  // the clip is its bounding box
  // The path being recorded (m_bPathOpen) or finished (m_bPathDone), in device pixels.
  QPainterPath m_path;
  bool m_bPathOpen = false;
  bool m_bPathDone = false;
  bool m_bPathWidened = false;
  int m_stretchMode = BLACKONWHITE;
  LOGFONTW m_logFont;
  CPoint m_position{0, 0};
};

// Keeps a device context's pen, brush, raster operation and background mode while a shape draws,
// and puts them back when it goes.
class CDCDrawState {
 public:
  explicit CDCDrawState(CDC& dc)
      : m_dc(dc),
        m_penStyle(dc.GetPenStyle()),
        m_penWidth(dc.GetPenWidth()),
        m_penColor(dc.GetPenColor()),
        m_bBrush(dc.HasBrush()),
        m_brushColor(dc.GetBrushColor()),
        m_rop2(dc.GetROP2()),
        m_bkMode(dc.GetBkMode()) {}
  ~CDCDrawState() {
    m_dc.SetBkMode(m_bkMode);
    m_dc.SetROP2(m_rop2);
    m_dc.SetPen(m_penStyle, m_penWidth, m_penColor);
    if (m_bBrush)
      m_dc.SetBrush(m_brushColor);
    else
      m_dc.SetNullBrush();
  }
  CDCDrawState(const CDCDrawState&) = delete;
  CDCDrawState& operator=(const CDCDrawState&) = delete;

 private:
  CDC& m_dc;
  int m_penStyle, m_penWidth;
  COLORREF m_penColor;
  bool m_bBrush;
  COLORREF m_brushColor;
  int m_rop2, m_bkMode;
};
