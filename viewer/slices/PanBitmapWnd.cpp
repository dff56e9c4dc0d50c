// The panorama image window: band edit, strips, mid-sagittal line, strip-composed picture.
#include "viewer/slices/PanBitmapWnd.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "foundation/SmartLog.h"
#include "platform/text/NumberText.h"
#include "platform/ui/core/StringTable.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/model/Attitude.h"
#include "viewer/model/OverlayCollections.h"
#include "viewer/model/WinMath.h"
#include "viewer/slices/MeasurementFrameWnd.h"
#include "viewer/slices/PanMeasurementView.h"
#include "viewer/windows/BaseView.h"
#include "viewer/windows/ResourceCursors.h"

#ifndef GL_CLAMP_TO_EDGE
// The GL headers of some platforms stop at OpenGL 1.1, which has neither this name nor GL_BGRA;
// both values are the standard ones and are defined only where the header lacks them.
#define GL_CLAMP_TO_EDGE 0x812F
#endif
#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif

namespace {
constexpr UINT kCmdEscape = 32851;
// Reach in client pixels to each side of a band line, both ends included for rows, so a line at
// row 200 is hit from row 196 to 204.
constexpr int kBandReach = 4;

// The float travels as its bit pattern because a plain conversion to the integer parameter would
// cut 12.5 to 12. 1.0f becomes 0x3F800000, and going through an unsigned type keeps a negative
// float from spreading its sign into the upper half of a 64-bit LPARAM.
LPARAM Bits(float f) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return static_cast<LPARAM>(bits);
}

// Without a document the window behaves as in mode 1, the mode in which Draw shows both lines and
// the mid-sagittal line can be hit.
int ToolMode(const CSellanDoc* pDoc) { return pDoc ? pDoc->GetToolMode() : 1; }

// A context's mapping, given back to it when this ends.
class CKeptMapping {
 public:
  explicit CKeptMapping(CDC& dc)
      : m_dc(dc),
        m_mapMode(dc.GetMapMode()),
        m_windowOrg(dc.GetWindowOrg()),
        m_viewportOrg(dc.GetViewportOrg()),
        m_windowExt(dc.GetWindowExt()),
        m_viewportExt(dc.GetViewportExt()) {}
  ~CKeptMapping() {
    // The mode goes back first. By GDI rules, choosing a mode can reset the extents, and extents
    // are accepted only in the scalable modes, so extents restored earlier would be lost.
    m_dc.SetMapMode(m_mapMode);
    m_dc.SetWindowExt(m_windowExt.cx, m_windowExt.cy);
    m_dc.SetViewportExt(m_viewportExt.cx, m_viewportExt.cy);
    m_dc.SetWindowOrg(m_windowOrg.x, m_windowOrg.y);
    m_dc.SetViewportOrg(m_viewportOrg.x, m_viewportOrg.y);
  }
  CKeptMapping(const CKeptMapping&) = delete;
  CKeptMapping& operator=(const CKeptMapping&) = delete;

 private:
  CDC& m_dc;
  int m_mapMode;
  CPoint m_windowOrg, m_viewportOrg;
  CSize m_windowExt, m_viewportExt;
};

// GL coordinates of a volume point (x, y, z): (x, z, -y).
void GlVertex(const C3DVectorD& v) { glVertex3d(v.x, v.z, -v.y); }

// The display image (bottom row first) as texture tiles of at most iMax x iMax texels, uploaded
// once, sampled as the image window samples its texture (linear, clamped to the edge texels,
// replacing the colour). Needs the GL context current for its whole life.
class CImageTiles {
 public:
  // Cuts the image into a grid. An image of 5000 x 1000 with a limit of 2048 gives three tiles,
  // 2048, 2048 and 904 columns wide. GL copies the pixels during the upload, so the image itself
  // need not outlive the constructor.
  CImageTiles(const CArray2D<RGBQUAD>& image, int iMax) : m_iHeight(image.YLen()) {
    const int w = image.XLen(), h = image.YLen();
    // A limit of zero or less means that none is known, and the whole image becomes one tile. For
    // an empty image neither loop runs, so the step of zero does no harm.
    const int M = iMax > 0 ? iMax : std::max(w, h);
    // The row length tells GL that rows are a full image width apart, although a tile may be
    // narrower. Together with the skip values set per tile, it lets every upload start from the
    // same image pointer.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (int y = 0; y < h; y += M) {
      for (int x = 0; x < w; x += M) {
        STile tile{0, x, y, std::min(M, w - x), std::min(M, h - y)};
        glGenTextures(1, &tile.uName);
        glBindTexture(GL_TEXTURE_2D, tile.uName);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, x);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, y);
        glTexImage2D(GL_TEXTURE_2D, 0, 4, tile.iWidth, tile.iHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, image.m_ptData);
        m_tiles.push_back(tile);
      }
    }
    // Unpack settings belong to the context and not to a texture. Left as they are, they would
    // shift and shear the next upload made by other code, so they return to GL's defaults.
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  ~CImageTiles() {
    for (const STile& tile : m_tiles) glDeleteTextures(1, &tile.uName);
  }
  // A copy would hold the same texture names, and the second destructor would delete names that GL
  // may already have given to another texture.
  CImageTiles(const CImageTiles&) = delete;
  CImageTiles& operator=(const CImageTiles&) = delete;

  // Columns [a, b) of every row on a wMM x hMM rectangle about centreMM, column a at its left edge,
  // depth-tested (the rectangle's depth is the plane's).
  void DrawOnPlane(int a, int b, const C3DVectorD& centreMM, const C3DVectorD& horizontal, const C3DVectorD& vertical,
                   double wMM, double hMM) const {
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // The range must not be empty, since its width is the divisor. With a = 100, b = 200 and 10
    // mm, a column is 0.1 mm wide and column 150 lies at -5 + 5 = 0, the middle of the rectangle.
    const double mmPerColumn = wMM / (b - a), mmPerRow = hMM / m_iHeight;
    const auto corner = [&](int column, int row) {
      return centreMM + horizontal * (-wMM / 2 + (column - a) * mmPerColumn) + vertical * (-hMM / 2 + row * mmPerRow);
    };
    for (const STile& tile : m_tiles) {
      // Only the part of the range that lies in this tile is drawn. Texture coordinates count
      // within the tile: for a tile starting at column 2048 and 904 wide, column 2500 has s = 452
      // / 904 = 0.5.
      const int c0 = std::max(a, tile.iX), c1 = std::min(b, tile.iX + tile.iWidth);
      if (c0 >= c1) continue;
      const double s0 = static_cast<double>(c0 - tile.iX) / tile.iWidth;
      const double s1 = static_cast<double>(c1 - tile.iX) / tile.iWidth;
      const int r0 = tile.iY, r1 = tile.iY + tile.iHeight;
      glBindTexture(GL_TEXTURE_2D, tile.uName);
      glBegin(GL_POLYGON);
      glTexCoord2d(s0, 0);
      GlVertex(corner(c0, r0));
      glTexCoord2d(s1, 0);
      GlVertex(corner(c1, r0));
      glTexCoord2d(s1, 1);
      GlVertex(corner(c1, r1));
      glTexCoord2d(s0, 1);
      GlVertex(corner(c0, r1));
      glEnd();
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // The depth test and texturing are switched off here, not put back to their former state, so a
    // caller that needs either afterwards has to enable it again.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
  }

  // A range [first, last) of columns at a depth (window z, -1 to 1).
  struct SColumns {
    int iFirst, iLast;
    double dZ = 0;
  };

  // Each range of columns, all rows, onto the same window columns and rows 0 to the image height
  // at its depth (projection and viewport in window pixels; the depth test is the caller's).
  // Ranges at one depth that overlap or touch are one rectangle: rasterising a few large
  // rectangles is much cheaper than many narrow ones, and the pixels are the same.
  void DrawColumns(std::vector<SColumns> columns) const {
    // Sorting by depth and then by first column puts ranges that can be joined next to each other,
    // so one comparison with the last run is enough. At one depth, [4, 9), [0, 4) and [12, 15)
    // become [0, 9) and [12, 15).
    std::sort(columns.begin(), columns.end(), [](const SColumns& p, const SColumns& q) {
      return std::tie(p.dZ, p.iFirst, p.iLast) < std::tie(q.dZ, q.iFirst, q.iLast);
    });
    std::vector<SColumns> runs;
    for (const SColumns& c : columns) {
      if (c.iFirst >= c.iLast) continue;
      // Depths are compared exactly: joining ranges at even slightly different depths would move
      // part of the picture in depth.
      if (!runs.empty() && c.dZ == runs.back().dZ && c.iFirst <= runs.back().iLast)
        runs.back().iLast = std::max(runs.back().iLast, c.iLast);
      else
        runs.push_back(c);
    }
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    for (const STile& tile : m_tiles) {
      glBindTexture(GL_TEXTURE_2D, tile.uName);
      glBegin(GL_QUADS);
      const int r0 = tile.iY, r1 = tile.iY + tile.iHeight;
      for (const SColumns& run : runs) {
        const int c0 = std::max(run.iFirst, tile.iX), c1 = std::min(run.iLast, tile.iX + tile.iWidth);
        if (c0 >= c1) continue;
        const double s0 = static_cast<double>(c0 - tile.iX) / tile.iWidth;
        const double s1 = static_cast<double>(c1 - tile.iX) / tile.iWidth;
        // The corners lie on whole pixel edges, so a pixel centre meets a texel centre and the
        // linear filter returns the texel unchanged. This holds only under a projection with one
        // unit per pixel, such as windowPixels in ComposeStrips sets.
        glTexCoord2d(s0, 0);
        glVertex3d(c0, r0, run.dZ);
        glTexCoord2d(s1, 0);
        glVertex3d(c1, r0, run.dZ);
        glTexCoord2d(s1, 1);
        glVertex3d(c1, r1, run.dZ);
        glTexCoord2d(s0, 1);
        glVertex3d(c0, r1, run.dZ);
      }
      glEnd();
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
  }

 private:
  // iX and iY are the tile's first column and row in the whole image. The size may be below the
  // limit for tiles at the right and upper ends.
  struct STile {
    GLuint uName;
    int iX, iY, iWidth, iHeight;
  };
  std::vector<STile> m_tiles;
  int m_iHeight;
};
}  // namespace

CPanBitmapWnd::CPanBitmapWnd(int nID, const std::wstring& strWindowName, CSellanDoc* pDoc,
                             const std::wstring& strCurveKey)
    : CPosBitmapWnd(nID, strWindowName, pDoc), m_strCurveKey(strCurveKey) {
  m_bRotationEnabled = 0;
  m_dwFlags = WF_ANNOTATIONS | WF_NERVE_CANALS | WF_IMPLANTS | WF_PANORAMA_ANNOTATIONS;
  m_iViewStateId = 1;
  m_bDrawOrientationIndicator = FALSE;
  // These are only the starting modes. While cubes, canals or implants are switched on in the
  // flags, ComposeStrips sets the modes again from the draw settings on each pass.
  SetRenderingModes(1, 1, 3, 3);
  m_hCursorPanorama = LoadResourceCursor(kCursorSnapshot);
}

// Every field of this class that a copy should carry over has to be named here: a hand-written
// copy constructor gives a member it leaves out its default value, without a warning that can be
// relied on.
CPanBitmapWnd::CPanBitmapWnd(const CPanBitmapWnd& other)
    : CPosBitmapWnd(other),
      m_iBandDrag(other.m_iBandDrag),
      m_rcBand(other.m_rcBand),
      m_rcBandMin(other.m_rcBandMin),
      m_rcBandMax(other.m_rcBandMax),
      m_bMidSagittalDrag(other.m_bMidSagittalDrag),
      m_strCurveKey(other.m_strCurveKey),
      m_bScaleRulerToCrossSections(other.m_bScaleRulerToCrossSections),
      m_dScaleFactor(other.m_dScaleFactor),
      m_setStripsVx(other.m_setStripsVx),
      m_setStripsPx(other.m_setStripsPx),
      m_crStrips(other.m_crStrips),
      m_bShowStrips(other.m_bShowStrips),
      m_uStripModifiers(other.m_uStripModifiers),
      m_bHasSelection(other.m_bHasSelection),
      m_byStripAlpha(other.m_byStripAlpha) {
  m_iLogChannel = other.m_iLogChannel;
  m_hCursorPanorama = LoadResourceCursor(kCursorSnapshot);
}

CAnnotationCollection* CPanBitmapWnd::GetAnnotationCollection() {
  return m_pDoc ? &m_pDoc->m_panoramaAnnotations : nullptr;
}

// The curve is looked up by its key on each call and no pointer to it is kept, so callers check
// for null each time and treat it as having no curve.
CCurveData* CPanBitmapWnd::GetCurve() const { return m_pDoc ? m_pDoc->GetCurveData(m_strCurveKey) : nullptr; }

// ---- operations the panorama does not have ----

void CPanBitmapWnd::LButtonDownAngle(UINT, CPoint) {}
void CPanBitmapWnd::MouseMoveZoom(UINT, CPoint) {}
void CPanBitmapWnd::RButtonUpZoom(UINT, CPoint) {}
void CPanBitmapWnd::MoveLineCursors(int, int) {}
// No texture is built here, only the row count is returned: ComposeStrips uploads the display
// image itself as tiles.
int CPanBitmapWnd::PrepareTextureImage() { return m_a2dRGBImage.YLen(); }
// The lines do not follow a carve drag here and the wheel changes no depth: the image window's
// own handling is all.
void CPanBitmapWnd::MouseMoveCarve(UINT nFlags, CPoint point) { CBitmapWnd::MouseMoveCarve(nFlags, point); }
void CPanBitmapWnd::RButtonUpCarve(UINT nFlags, CPoint point) { CBitmapWnd::RButtonUpCarve(nFlags, point); }
BOOL CPanBitmapWnd::MouseWheelSelect(UINT nFlags, short zDelta, CPoint point) {
  return CBitmapWnd::MouseWheelSelect(nFlags, zDelta, point);
}

// Bit 1 stands for the vertical line and bit 2 for the horizontal one. Where they cross, both are
// hit and 3 becomes 2, so a press there takes hold of the horizontal line and opens the band edit.
int CPanBitmapWnd::HitTestLineCursors(CPoint point) {
  const int mask = CPosBitmapWnd::HitTestLineCursors(point);
  return mask == 3 ? 2 : mask;
}

void CPanBitmapWnd::SetLinePosClient(int mask, int iCoordinate, BOOL bClientCoordinate, BOOL bErase) {
  CPosBitmapWnd::SetLinePosClient(mask, iCoordinate, bClientCoordinate, bErase);
  // The band is centred on the horizontal line, so moving the line also moves the band edges that
  // Draw paints far away from it. The whole window is therefore repainted.
  if ((mask & 2) && GetWidget()) Invalidate(bErase);
}

// The base class's own test has the first say. If it finds nothing, the point is carried onto the
// curved surface and tried against the tubes and then the implants. An implant counts only when
// its body and handle test answers 1.
C3DObjectBase* CPanBitmapWnd::HitTestObjects(CPoint point) {
  C3DObjectBase* pHit = CPosBitmapWnd::HitTestObjects(point);
  if (!pHit && m_pDoc) {
    const C3DVectorD v = ClientToVolume(point);
    const C3DVectorD& normal = m_slicePlane.vectNormal;
    pHit = m_pDoc->m_tubes.HitTest3D(v);
    if (!pHit) {
      C3DObjectBase* pImplant = m_pDoc->m_implants.HitTest3D(v, normal);
      auto* pOverlay = dynamic_cast<IImplantOverlayObject*>(pImplant);
      if (pOverlay && pOverlay->HitTestBodyAndHandle(v, normal) == 1) pHit = pImplant;
    }
  }
  // Partial slice cubes can be drawn in the panorama but not picked in it. A null hit passes
  // through as null, because the cast of null is null.
  return dynamic_cast<IPartialSliceCubeObject*>(pHit) ? nullptr : pHit;
}

// ---- band ----

CRect CPanBitmapWnd::BandRectOfHeight(int iHeight, CPoint c) const {
  // A square about c, with the odd pixel on the right and bottom side: height 5 about row 100
  // gives rows 98 to 103. Subtracting the half from the full height, and not adding the half
  // twice, keeps the height exact.
  return CRect(c.x - iHeight / 2, c.y - iHeight / 2, c.x + iHeight - iHeight / 2, c.y + iHeight - iHeight / 2);
}

CRect CPanBitmapWnd::GetBandRect() const {
  const CCrossSectionImageData* pData =
      m_pDoc ? m_pDoc->GetCrossSectionImageData(m_strCurveKey) : nullptr;
  // The empty rectangle is the sign for no cross-sections; Draw and HitTestBand draw or hit
  // nothing with it.
  if (!pData) return CRect(0, 0, 0, 0);
  const double heightVx =
      static_cast<double>(model::RoundHalfAway(pData->GetHeightMM() * ViewerGlobals().dVoxelsPerMM));
  // The height is the distance between two mapped points, which cancels the image's scroll offset.
  // For example, 20 mm at 4 voxels per mm is 80 voxels; at 2.5 pixels per voxel that is 200
  // pixels, and with the line on row 300 the band runs from row 200 to 400.
  const int h = std::abs(ImageVoxelToClient(C2DVectorD(0, heightVx)).y - ImageVoxelToClient(C2DVectorD(0, 0)).y);
  const CPoint c = GetCursorClientPoint();
  const CRect image = GetImageRect();
  return CRect(image.left, c.y - h / 2, image.left + image.Width(), c.y + h / 2);
}

// The result is 5 for the centre line, 2 for the top edge, 4 for the bottom edge and 0 for none,
// the same codes that m_iBandDrag holds. The centre is tried first, so in a band only a few pixels
// high the line wins over the edges.
int CPanBitmapWnd::HitTestBand(CPoint point) const {
  if (m_rcBand.IsRectEmpty() || m_rcBandMin.IsRectEmpty() || m_rcBandMax.IsRectEmpty()) return 0;
  if (point.x < m_rcBand.left - kBandReach || point.x >= m_rcBand.right + kBandReach) return 0;
  const int middle = (m_rcBand.top + m_rcBand.bottom) / 2;
  if (std::abs(point.y - middle) <= kBandReach) return 5;
  if (std::abs(point.y - m_rcBand.top) <= kBandReach) return 2;
  if (std::abs(point.y - m_rcBand.bottom) <= kBandReach) return 4;
  return 0;
}

void CPanBitmapWnd::InvalidateBand() {
  if (GetWidget()) Invalidate(TRUE);
}

// Ends a mid-sagittal drag first and then a drag of the lines or the band. It can be called when
// nothing is being dragged: each half checks its own flags. Callers that want to drop a changed
// band height must empty the band rectangles before the call.
void CPanBitmapWnd::EndLineDrag() {
  if (m_bMidSagittalDrag) {
    // The first parameter is 1 at the end of the drag and 0 for the moves sent from
    // MouseMoveSelect; the position is not repeated.
    if (CWnd* pParent = GetParent()) pParent->SendMessage(WMU_UPDATE_MIDSAGITTAL, 1, 0);
    m_bMidSagittalDrag = 0;
  }
  const bool bDragged = m_LineCursor[0].bDragging || m_LineCursor[1].bDragging;
  if (!bDragged) return;
  m_trackingTip.Hide();
  SetLineStyle(1, m_LineCursor[1].uStyle, TRUE);
  m_hCursor = m_hCursorArrow;
  if (m_bLineDrag) {
    // The closing message carries 0x101 in its low word where the moves carry 1, so the receiver
    // can tell the end of the drag from a step of it.
    if (m_LineCursor[0].bDragging)
      PostToParent(WMU_UPDATE_VX_POS, (static_cast<WPARAM>(m_nID) << 16) + 0x101,
                   FloatBits(static_cast<float>(GetCursorImageVoxel().first)));
    if (!m_rcBand.IsRectEmpty() && !m_rcBandMin.IsRectEmpty() && !m_rcBandMax.IsRectEmpty() &&
        !(m_rcBand == GetBandRect())) {
      if (m_pDoc) m_pDoc->SetModifiedFlag(TRUE);
      // The height is measured between the two edges in plane millimetres, where the column does
      // not matter. It must be read here, because the rectangles are emptied further down.
      const double height =
          std::fabs(ClientToPlaneMM(CPoint(0, m_rcBand.top)).y - ClientToPlaneMM(CPoint(0, m_rcBand.bottom)).y);
      PostToParent(WMU_CHANGE_XSEC_DIMENSIONS, 0, Bits(static_cast<float>(height)));
    }
    m_bLineDrag = 0;
    InvalidateBand();
  }
  m_LineCursor[0].bDragging = m_LineCursor[1].bDragging = 0;
  if (GetCapture() == this) ReleaseCapture();
  m_bMoved = 0;
  m_iBandDrag = 0;
  // Empty rectangles mean that the band edit is closed: HitTestBand then answers 0 until the next
  // press on the horizontal line fills them again.
  m_rcBand = m_rcBandMin = m_rcBandMax = CRect(0, 0, 0, 0);
  if (GetWidget()) Invalidate(TRUE);
}

// ---- mouse ----

void CPanBitmapWnd::LButtonDownSelect(UINT nFlags, CPoint point) {
  const BOOL bWasOpen = IsBandEditOpen();
  const BOOL bAlt = IsAltDown();
  if (m_pDoc) m_pDoc->SelectObject(nullptr);
  m_pEditObject = nullptr;
  const WPARAM id = static_cast<WPARAM>(m_nID) << 16;
  const CRect image = GetImageRect();
  const auto clamped = [&](CPoint p) {
    return CPoint(std::clamp(p.x, image.left, image.right), std::clamp(p.y, image.top, image.bottom));
  };
  // Alt with Ctrl sets the vertical line to the click without starting a drag. While the band edit
  // is open the press is swallowed, so the line cannot move under the edit.
  if (bAlt && (nFlags & MK_CONTROL)) {
    if (!bWasOpen) {
      const double x = ClientToImageVoxel(clamped(point)).x;
      SetLinePosClient(1, point.x, TRUE, TRUE);
      if (GetWidget()) UpdateWindow();
      PostToParent(WMU_UPDATE_VX_POS, id + 1, Bits(static_cast<float>(x)));
    }
    return;
  }
  if (bWasOpen) {
    const int s = HitTestBand(point);
    if (s != 0) {
      m_iBandDrag = s;
      if (GetWidget()) SetCapture();
      m_hCursor = m_hCursorSizeNS;
    } else {
      // A press beside the open band closes it. The horizontal line's bDragging is still set from
      // the press that opened the edit, which is why EndLineDrag does its full work here.
      EndLineDrag();
    }
  } else if (m_ptPress = point; C3DObjectBase* pObject = HitTestObjects(point)) {
    CClientDC dc(this);
    PrepareDC(&dc);
    TryBeginObjectDrag(nFlags, ClientToPlaneMM(point), &dc, pObject);
  } else {
    if (m_pDoc) m_pDoc->SelectObject(nullptr);
    const int mask = HitTestLineCursors(point);
    if (mask & 2) {
      m_hCursor = m_hCursorSizeNS;
      m_LineCursor[1].bDragging = 1;
      // Opening the edit takes the band from the section data and fixes its limits at a tenth of
      // the image height and the full height. With 600 rows and the centre on row 300, the
      // smallest band is 270 to 330 and the largest 0 to 600.
      m_rcBand = GetBandRect();
      const CPoint c((m_rcBand.left + m_rcBand.right) / 2, (m_rcBand.top + m_rcBand.bottom) / 2);
      const int H = image.Height(), g = static_cast<int>(0.1 * H);
      m_rcBandMin = BandRectOfHeight(g, c);
      m_rcBandMax = BandRectOfHeight(H, c);
      // The press that opens the edit already holds the centre line, so moving on without a
      // release drags the line up or down.
      m_iBandDrag = 5;
    } else if (mask & 1) {
      m_hCursor = m_hCursorSizeWE;
      m_LineCursor[0].bDragging = 1;
    }
    if (mask) {
      InvalidateLineCursors(3, TRUE);
      // The flag makes MouseMoveSelect use up the first real move, so a click with a tiny shake
      // does not displace the line.
      m_bMoved = 0;
      if (GetWidget()) SetCapture();
    } else if (HitTestMidSagittalLine(point, FALSE)) {
      m_bMidSagittalDrag = 1;
      if (GetWidget()) SetCapture();
    }
  }
  // Opening or closing the edit changes what Draw shows over the whole window, including whether
  // the mid-sagittal line appears.
  if (bWasOpen != IsBandEditOpen() && GetWidget()) Invalidate(TRUE);
  if (m_bHasSelection) {
    // The dragged lines are reported as the same bits as in the hit test, and 0 when the press
    // took hold of neither.
    const int dragged = (m_LineCursor[0].bDragging ? 1 : 0) | (m_LineCursor[1].bDragging ? 2 : 0);
    PostToParent(WMU_NOTIFY_CAPTURE, static_cast<WPARAM>(dragged), 0);
  }
}

// Moves are handled in order of priority: an object being tracked, the right button, then the
// lines. Only the last part, past the m_bLineDrag = 1 below, moves a line or a band edge.
void CPanBitmapWnd::MouseMoveSelect(UINT nFlags, CPoint point) {
  const bool bLeft = (nFlags & MK_LBUTTON) != 0;
  m_uStripModifiers = bLeft ? static_cast<int>(nFlags & (MK_SHIFT | MK_CONTROL)) : 0;
  C3DObjectBase* pPending = m_pDoc ? m_pDoc->GetPendingObject() : nullptr;
  if (bLeft && pPending && pPending->IsTracking()) {
    CClientDC dc(this);
    PrepareDC(&dc);
    TrackObjectDrag(nFlags, m_slicePlane, ClientToPlaneMM(point), &dc, pPending);
    return;
  }
  if (nFlags & MK_RBUTTON) {
    if (m_pDoc && m_pDoc->IsContextMenuArmed()) {
      // While the context menu is armed, a shift up to the threshold in both directions is
      // ignored, so a right click with an unsteady hand still opens the menu. With a threshold of
      // 3, the fourth pixel disarms the menu and starts the contrast drag.
      const long t = static_cast<long>(m_dwChangeContrastThreshold);
      if (std::abs(point.x - m_ptLastMouse.x) <= t && std::abs(point.y - m_ptLastMouse.y) <= t) return;
      m_pDoc->SetContextMenuArmed(FALSE);
    }
    MouseMoveContrast(nFlags, point, TRUE);
    return;
  }
  const int mask = HitTestLineCursors(point);
  // The line being dragged decides the cursor before the hit test does, because the pointer may
  // run ahead of the line or leave the image.
  if (m_LineCursor[0].bDragging)
    m_hCursor = m_hCursorSizeWE;
  else if ((mask & 2) || (bLeft && m_iBandDrag) || HitTestBand(point))
    m_hCursor = m_hCursorSizeNS;
  else if (!m_iBandDrag && (mask & 1))
    m_hCursor = m_hCursorSizeWE;
  else
    m_hCursor = m_hCursorArrow;

  if (!bLeft || (!m_LineCursor[0].bDragging && m_iBandDrag == 0)) {
    m_bLineDrag = 0;
    const BOOL bAlt = IsAltDown();
    if (bAlt && bLeft && !(nFlags & (MK_RBUTTON | MK_CONTROL)) && !(m_pDoc && m_pDoc->GetPendingObject())) {
      CPoint screen = point;
      if (GetWidget()) ClientToScreen(&screen);
      // Both screen coordinates are packed into 16 bits each, x in the low half. -10 is sent as
      // 0xFFF6, so the halves have to be read as signed numbers to work left of or above the
      // primary screen.
      PostToParent(WMU_DODRAGNDROP, 0, static_cast<LPARAM>((screen.x & 0xFFFF) | ((screen.y & 0xFFFF) << 16)));
    } else if (m_bMidSagittalDrag) {
      m_hCursor = m_hCursorSizeWE;
      const double w = GetPanoramaWidthMM();
      // The position is counted from the left end of the picture as shown and kept within the
      // panorama. With a width of 120 mm, plane x = -20 gives 40; in a reversed panorama 120 - 40
      // = 80 is what gets sent.
      const double p = std::clamp(ClientToPlaneMM(point).x + w / 2, 0.0, w);
      if (std::fabs(GetMidSagittalLinePos() - p) >= 1e-6) {
        // Stored from the curve's own left end, so a reversed panorama keeps the line under the cursor.
        const double stored = m_slicePlane.bReverseHorizontal ? w - p : p;
        if (CWnd* pParent = GetParent())
          pParent->SendMessage(WMU_UPDATE_MIDSAGITTAL, 0, Bits(static_cast<float>(stored)));
      }
    } else if (HitTestMidSagittalLine(point, FALSE)) {
      m_hCursor = m_hCursorSizeWE;
    } else if (const int tool = ToolMode(m_pDoc); tool == 16 || tool == 17 || tool == 18) {
      m_hCursor = m_hCursorPanorama;
    } else {
      CPosBitmapWnd::MouseMoveSelect(nFlags, point);
    }
    return;
  }
  m_bLineDrag = 1;
  // The first move away from the press point is only noted, and a move reported at that same point
  // is not counted. Lines and edges follow from the next move on.
  if (!m_bMoved) {
    if (!(point == m_ptPress)) m_bMoved = 1;
    return;
  }
  const CRect image = GetImageRect();
  const CPoint inside(std::clamp(point.x, image.left, image.right), std::clamp(point.y, image.top, image.bottom));
  const C2DVectorD voxel = ClientToImageVoxel(inside);
  const WPARAM id = static_cast<WPARAM>(m_nID) << 16;
  // The row has to be inside the image for a band drag; beyond it the line or edge stays at its
  // last place, although the drag goes on.
  if (m_iBandDrag && point.y >= image.top && point.y <= image.bottom) {
    if (m_iBandDrag == 5) {
      SetLinePosClient(2, point.y, TRUE, TRUE);
      if (GetWidget()) UpdateWindow();
      PostToParent(WMU_UPDATE_VX_POS, id + 2, Bits(static_cast<float>(voxel.y)));
    } else {
      InvalidateBand();
      const int centre2 = m_rcBand.top + m_rcBand.bottom;  // twice the centre row
      if (m_iBandDrag == 2) {
        // The dragged edge is held between the limits and the other one is mirrored about the
        // centre. With a band of 200 to 400, twice the centre is 600; pulling the top to 150 puts
        // the bottom at 450. Using the doubled value avoids a half-pixel drift when the sum is
        // odd.
        m_rcBand.top = std::min(m_rcBandMin.top, std::max(m_rcBandMax.top, point.y));
        m_rcBand.bottom = centre2 - m_rcBand.top;
      } else if (m_iBandDrag == 4) {
        m_rcBand.bottom = std::min(m_rcBandMax.bottom, std::max(m_rcBandMin.bottom, point.y));
        m_rcBand.top = centre2 - m_rcBand.bottom;
      }
      InvalidateBand();
      std::wstring strHeight;
      if (!plat::ui::LoadString(169, strHeight)) strHeight = L"Height";
      // This height is only shown in the tip. The new height is posted once, from EndLineDrag,
      // when the button is released.
      const double height =
          std::fabs(ClientToPlaneMM(CPoint(0, m_rcBand.top)).y - ClientToPlaneMM(CPoint(0, m_rcBand.bottom)).y);
      CPoint screen = point;
      if (GetWidget()) ClientToScreen(&screen);
      m_trackingTip.Show(plat::FormatText(L"%ls: %.3fmm", strHeight.c_str(), height), CPoint(screen.x + 20, screen.y + 20));
    }
  }
  if (m_LineCursor[0].bDragging && point.x >= image.left && point.x <= image.right) {
    SetLinePosClient(1, point.x, TRUE, TRUE);
    if (GetWidget()) UpdateWindow();
    PostToParent(WMU_UPDATE_VX_POS, id + 1, Bits(static_cast<float>(voxel.x)));
  }
}

void CPanBitmapWnd::LButtonUpSelect(UINT nFlags, CPoint point) {
  CBitmapWnd::LButtonUpSelect(nFlags, point);
  // A press in the band edit (on the line or on an edge) released without a move leaves it open for
  // the next press.
  if (IsBandEditOpen() && !m_bLineDrag && !m_bMidSagittalDrag) return;
  // Every other release ends the drag, and for a changed band this is where its height is posted
  // to the parent.
  EndLineDrag();
}

BOOL CPanBitmapWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
  if (nID != kCmdEscape || nCode != CN_COMMAND) return CPosBitmapWnd::OnCmdMsg(nID, nCode, pExtra);
  // A non-null pExtra means that the caller only asks whether the command is available. It gets
  // true and nothing is cancelled.
  if (pExtra) {
    *static_cast<bool*>(pExtra) = true;
    return TRUE;
  }
  // Emptying the rectangles before EndLineDrag discards an edge that has been moved, since no
  // height is posted without them. With the centre line held (5) they are kept, and the drag ends
  // as it does on a release.
  if (!m_rcBand.IsRectEmpty() && !m_rcBandMin.IsRectEmpty() && !m_rcBandMax.IsRectEmpty() && m_iBandDrag != 5) {
    m_iBandDrag = 0;
    m_rcBand = m_rcBandMin = m_rcBandMax = CRect(0, 0, 0, 0);
  }
  EndLineDrag();
  CancelEdit(TRUE);
  return TRUE;
}

void CPanBitmapWnd::RButtonDownSelect(UINT nFlags, CPoint point) {
  if (!m_LineCursor[0].bDragging && !m_LineCursor[1].bDragging) {
    CPosBitmapWnd::RButtonDownSelect(nFlags, point);
    return;
  }
  // The parent answers on this thread: the time-out of the notification cannot trigger here.
  if (CWnd* pParent = GetParent())
    pParent->SendMessage(WM_PARENTNOTIFY, WM_RBUTTONDOWN, static_cast<LPARAM>((point.x & 0xFFFF) | ((point.y & 0xFFFF) << 16)));
  // The right button breaks off a drag: the emptied rectangles keep EndLineDrag from posting a
  // band height. A vertical line that has been moved still reports its final position.
  m_iBandDrag = 0;
  m_rcBand = m_rcBandMin = m_rcBandMax = CRect(0, 0, 0, 0);
  EndLineDrag();
}

void CPanBitmapWnd::RButtonDownNerve(UINT nFlags, CPoint point) {
  // The vertical line moves to the click and the parent is told before the base class handles the
  // nerve tool, so that its handling starts from the new position.
  SetLinePosClient(1, point.x, TRUE, TRUE);
  if (GetWidget()) UpdateWindow();
  const CRect image = GetImageRect();
  const CPoint inside(std::clamp(point.x, image.left, image.right), std::clamp(point.y, image.top, image.bottom));
  const std::uint32_t low = static_cast<std::uint32_t>(Bits(static_cast<float>(ClientToImageVoxel(inside).x)));
  // Two values share the parameter: the low 32 bits hold the float bits of the image column, the
  // high 32 bits the client row. This needs an LPARAM of 64 bits.
  const auto lParam = static_cast<LPARAM>(static_cast<std::uint64_t>(low) |
                                          (static_cast<std::uint64_t>(static_cast<std::uint32_t>(point.y)) << 32));
  PostToParent(WMU_UPDATE_VX_POS, (static_cast<WPARAM>(m_nID) << 16) + 1, lParam);
  CPosBitmapWnd::RButtonDownNerve(nFlags, point);
}

void CPanBitmapWnd::OnLButtonDblClk(UINT nFlags, CPoint point) {
  CSmartLog_ log(m_iLogChannel, L"CPanBitmapWnd::OnLButtonDblClk()");
  // Only tool mode 1 opens a measurement window; in the other modes the double click belongs to
  // the tool and goes to the base class.
  if (GetToolMode() != 1) {
    CPosBitmapWnd::OnLButtonDblClk(nFlags, point);
    return;
  }
  if (m_pDoc) {
    ShowMeasurementWindow([this] {
      // The hosting view's filter chain.
      const auto* pHost = dynamic_cast<const CBaseView*>(GetParent());
      CImageFilters* pFilters = pHost ? pHost->GetImageFilters() : nullptr;
      // Taken over by the opener, whether a window opens or not.
      return OpenMeasurementWindow(new CPanMeasurementView(this, m_pDoc, pFilters));
    });
  }
  SetCursor(m_hCursor);
}

// ---- mid-sagittal line ----

double CPanBitmapWnd::GetMidSagittalLinePos() {
  CCurveData* pCurve = GetCurve();
  if (!pCurve) return -1;
  // The curve stores the position from its own left end, and here it is turned into the distance
  // from the left edge as shown: 40 mm stored in a reversed panorama of 120 mm gives 80. The -1
  // for a missing curve is not a position.
  const double pos = pCurve->GetMidSagittalLinePosMM();
  return m_slicePlane.bReverseHorizontal ? GetPanoramaWidthMM() - pos : pos;
}

// The offset is negative left of the middle. Callers check for a curve first, because the -1 of a
// missing one would pass here as an ordinary distance.
double CPanBitmapWnd::GetMidSagittalOffsetMM() { return GetMidSagittalLinePos() - GetPanoramaWidthMM() / 2; }

BOOL CPanBitmapWnd::HitTestMidSagittalLine(CPoint point, BOOL bIgnoreLock) {
  CCurveData* pCurve = GetCurve();
  // A locked line cannot be hit unless the caller ignores the lock. The line is also out of reach
  // while the vertical line has style bit 0x1, the style that RenderToBitmap sets to keep the
  // lines out of its picture.
  if (!pCurve || (pCurve->m_bLockMidSagittalLine && !bIgnoreLock) || !pCurve->IsMidSagittalLineShown() ||
      (m_LineCursor[0].uStyle & 0x1))
    return FALSE;
  const int tool = ToolMode(m_pDoc);
  if (tool != 1 && tool != 8) return FALSE;
  const int x = PlaneMMToClient(C2DVectorD(GetMidSagittalOffsetMM(), 0)).x;
  // The reach is eight columns: for a line at x = 100, columns 96 to 103.
  return point.x >= x - 4 && point.x < x + 4 ? TRUE : FALSE;
}

void CPanBitmapWnd::DrawMidSagittalLine(CDC* pDC, double dmmOffset, int iRop2, int iGap) {
  CRect client;
  GetClientRect(&client);
  // A window without a size of its own, for example when drawing into a picture, takes the size of
  // the picture as its height and width.
  if (client.IsRectEmpty()) client = CRect(0, 0, pDC->GetImage()->width(), pDC->GetImage()->height());
  const int x = PlaneMMToClient(C2DVectorD(dmmOffset, 0)).x;
  CDCDrawState state(*pDC);
  pDC->SetPen(PS_SOLID, 0, RGB(255, 255, 255));
  pDC->SetROP2(iRop2);
  // With a gap, only a stub of that many pixels is drawn at the top and at the bottom, leaving the
  // image between them free; zero or less draws the full line.
  if (iGap > 0) {
    pDC->MoveTo(x, client.top), pDC->LineTo(x, client.top + iGap);
    pDC->MoveTo(x, client.bottom - iGap), pDC->LineTo(x, client.bottom);
  } else {
    pDC->MoveTo(x, client.top), pDC->LineTo(x, client.bottom);
  }
}

// ---- strips ----

void CPanBitmapWnd::AddStrip(double dStart, double dEnd, BOOL bInvalidate) {
  // The voxel range is the lasting value and the pixel range is derived from it for the present
  // size. Both are sets, so adding the same strip twice does not lay the translucent fill twice.
  m_setStripsVx.insert({dStart, dEnd});
  int a = ImageVoxelToClient(C2DVectorD(dStart, 0)).x, b = ImageVoxelToClient(C2DVectorD(dEnd, 0)).x;
  // A mirrored mapping can swap the ends, and a strip narrower than a pixel can collapse to
  // nothing: ends at 57 and 57 become 57 and 58, so the strip stays visible.
  if (a > b) std::swap(a, b);
  if (a == b) b = a + 1;
  m_setStripsPx.insert({a, b});
  if (bInvalidate && GetWidget()) Invalidate(TRUE);
}

void CPanBitmapWnd::ClearStrips(BOOL bInvalidate) {
  // The test for existing strips has to come before the sets are emptied, or no repaint would be
  // asked for.
  if (bInvalidate && !m_setStripsPx.empty() && GetWidget()) Invalidate(TRUE);
  m_setStripsVx.clear();
  m_setStripsPx.clear();
}

void CPanBitmapWnd::SetShowStrips(BOOL bShow, BOOL bInvalidate) {
  m_bShowStrips = bShow ? 1 : 0;
  if (bInvalidate && !m_setStripsPx.empty() && GetWidget()) Invalidate(TRUE);
}

void CPanBitmapWnd::ResizeWindow(int cx, int cy, BOOL bKeepAspect) {
  CPosBitmapWnd::ResizeWindow(cx, cy, bKeepAspect);
  // The pixel ranges are worked out again for the new size. The loop runs over a copy because
  // AddStrip inserts into m_setStripsVx itself.
  const std::set<std::pair<double, double>> strips = m_setStripsVx;
  m_setStripsPx.clear();
  for (const auto& [a, b] : strips) AddStrip(a, b, FALSE);
}

// ---- mapping ----

C3DVectorD CPanBitmapWnd::PlaneMMToVolume(const C2DVectorD& p) const {
  // The horizontal plane coordinate is a distance along the curve, counted from the middle. With a
  // width of 120 mm, x = -20 is 40 mm along the curve, or 80 mm when reversed. The point on the
  // spline there is then moved by y along the vertical direction.
  const double w = GetPanoramaWidthMM();
  double s = p.x + w / 2;
  if (m_slicePlane.bReverseHorizontal) s = w - s;
  const double t = m_spline.FindParameterAtLength(s, 1000);
  // A negative parameter means that the length was not found on the spline. The result is then the
  // origin, which a caller cannot tell from a real point there.
  if (t < 0) return C3DVectorD(0, 0, 0);
  return m_spline.GetPoint(t) + m_slicePlane.vectVertical * p.y;
}

BOOL CPanBitmapWnd::OnImageChanged() {
  const BOOL bReverse = m_slicePlane.bReverseHorizontal;
  // The base class handles the new image with the reversal off, and the flag gets its value back
  // afterwards. A return placed between the two would leave the panorama unreversed.
  m_slicePlane.bReverseHorizontal = FALSE;
  const BOOL result = CPosBitmapWnd::OnImageChanged();
  m_slicePlane.bReverseHorizontal = bReverse;
  if (CCurveData* pCurve = GetCurve(); pCurve && pCurve->m_pAttitude) {
    // The spline is what PlaneMMToVolume walks along, so it is rebuilt with every image. Without a
    // curve or its attitude the previous spline stays.
    pCurve->GetSplineInVolume(m_spline, pCurve->m_pAttitude->v3dvolumeCenter);
    m_spline.Calculate(0.1, 0.5);
  }
  return result;
}

// ---- drawing ----

BOOL CPanBitmapWnd::GetStripPlanes(std::vector<C3DSlicePlane>& planes, std::vector<std::pair<int, int>>& strips) {
  CCurveData* pCurve = GetCurve();
  if (!pCurve || !pCurve->GetPanoramaPlanes(planes, m_dScaleFactor, m_slicePlane.fLayerThickness, 0)) return FALSE;
  strips = pCurve->GetScaledPanoramaStrips(m_dScaleFactor);
  // Planes and strips are used as pairs by index, so differing counts are a failure. ComposeStrips
  // then returns a null image, and Draw falls back to BlitImage.
  return !planes.empty() && planes.size() == strips.size() ? TRUE : FALSE;
}

QImage CPanBitmapWnd::ComposeStrips() {
  std::vector<C3DSlicePlane> planes;
  std::vector<std::pair<int, int>> strips;
  if (!HasImage() || !GetStripPlanes(planes, strips)) return QImage();
  const int w = m_a2dRGBImage.XLen(), h = m_a2dRGBImage.YLen();
  std::vector<std::pair<int, int>> columns;  // [first, last) of each strip, clamped to the image
  columns.reserve(strips.size());
  for (const auto& [first, width] : strips) {
    // In an image of 1000 columns, a strip of width 20 starting at 990 becomes [990, 1000). One
    // starting beyond the right edge becomes an empty range, which the drawing below leaves out.
    const int left = std::clamp(first, 0, w);
    columns.emplace_back(left, left + std::max(0, std::min(width, w - left)));
  }
  // Visible objects of a collection: in its list or being placed (hidden ones draw nothing).
  const auto drawn = [&](DWORD dwFlag, const C3DObjectCollection& objects) {
    if (!(m_dwFlags & dwFlag)) return false;
    const C3DObjectBase* pPending = objects.GetPendingObject();
    return (pPending && pPending->IsVisible()) ||
           std::any_of(objects.GetObjects().begin(), objects.GetObjects().end(),
                       [](const C3DObjectBase* p) { return p && p->IsVisible(); });
  };
  const bool b3DObjects = m_pDoc && (drawn(WF_PARTIAL_SLICE_CUBES, m_pDoc->m_cubes) ||
                                     drawn(WF_NERVE_CANALS, m_pDoc->m_tubes) || drawn(WF_IMPLANTS, m_pDoc->m_implants));
  if (m_dwFlags & (WF_PARTIAL_SLICE_CUBES | WF_NERVE_CANALS | WF_IMPLANTS)) {
    if (DrawSettings().bEnable3DDrawingOnPlanes)
      SetRenderingModes(1, 1, 3, 3);
    else
      SetRenderingModes(4, 4, 1, 1);
  }
  // Objects show within half the cross-section width before and behind the surface (without a
  // width, as far as the image window's own pass reaches).
  const CCrossSectionImageData* pSections = m_pDoc ? m_pDoc->GetCrossSectionImageData(m_strCurveKey) : nullptr;
  const double depthMM = pSections && pSections->GetWidthMM() > 0 ? pSections->GetWidthMM() / 2 : 1000.0;
  // One pass and one read-back. A strip plane is seen face-on, its texture filling its columns,
  // so the image goes up once and, without 3D objects, all strips are drawn in one batch of
  // texture-coordinate rectangles, each on the same columns of the texture. The objects need each
  // strip's plane: they are drawn strip by strip in place, the viewport and scissor box on the
  // strip's columns (the overlays take the viewport for their picture).
  const QImage scene = DrawOpenGLScene(CRect(0, 0, w, h), [&] {
    // The tiles are created inside the callback so that both their upload and the deletion of the
    // textures at its end happen while the scene's GL context is current.
    const CImageTiles tiles(m_a2dRGBImage, GetMaxTextureSize());
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    const auto windowPixels = [&] {  // projection and viewport in framebuffer pixels
      glViewport(0, 0, w, h);
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      // One unit is one pixel and row 0 is at the bottom, like the first row of the display image.
      // With the limits -1 and 1, a vertex at z gets the normalised depth -z.
      glOrtho(0, w, 0, h, -1, 1);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
    };
    if (!b3DObjects) {
      windowPixels();
      std::vector<CImageTiles::SColumns> runs;
      for (const auto& [first, last] : columns) runs.push_back({first, last});
      tiles.DrawColumns(std::move(runs));
    } else {
      // Each strip in its columns: viewport and scissor box on them, the view along its plane.
      const double s = ViewerGlobals().GetVoxelSizeMM();
      const auto place = [&](std::size_t k) {
        const auto [left, right] = columns[k];
        C3DSlicePlane plane = planes[k];
        // The plane takes its height from the picture, so that the image rows fill the viewport
        // exactly: 600 rows at a scale factor of 2 are 300 voxels.
        plane.fHeightVx = h / m_dScaleFactor;
        glViewport(left, 0, right - left, h);
        glScissor(left, 0, right - left, h);
        const double wMM = plane.fMMPerVoxel * plane.fWidthVx, hMM = plane.fMMPerVoxel * plane.fHeightVx;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-wMM / 2, wMM / 2, -hMM / 2, hMM / 2, -depthMM, depthMM);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        const C3DVectorD centre = plane.vectCenter * plane.fMMPerVoxel;
        const C3DVectorD eye = (plane.vectCenter + plane.vectNormal * plane.dDistanceFromEye) * s;
        const C3DVectorD& up = plane.vectVertical;
        // Eye, centre and up direction all go through the same exchange of axes as GlVertex, (x,
        // z, -y). Changing it in one place only would tilt the objects against the texture.
        gluLookAt(eye.x, eye.z, -eye.y, centre.x, centre.z, -centre.y, up.x, up.z, -up.y);
        return plane;
      };
      const auto texture = [&](std::size_t k, const C3DSlicePlane& plane) {
        const double wMM = plane.fMMPerVoxel * plane.fWidthVx, hMM = plane.fMMPerVoxel * plane.fHeightVx;
        tiles.DrawOnPlane(columns[k].first, columns[k].second, plane.vectCenter * plane.fMMPerVoxel,
                          plane.vectVertical.Cross(plane.vectNormal).Normalized(), plane.vectVertical, wMM, hMM);
      };
      std::vector<std::size_t> order;
      for (std::size_t k = 0; k < columns.size(); ++k)
        if (columns[k].second > columns[k].first) order.push_back(k);
      // The target starts cleared and a strip draws only in its columns. Strips on columns of
      // their own: first all textures in one batch, each strip's columns at the depth of its
      // plane's centre (the plane is seen face-on) so that its objects are depth-tested against
      // it, then each strip's objects. Else each strip over columns another one drew is cleared
      // again, and its objects follow its texture on its plane.
      std::vector<std::pair<int, int>> sorted;
      for (std::size_t k : order) sorted.push_back(columns[k]);
      std::sort(sorted.begin(), sorted.end());
      bool bDisjoint = true;
      // After sorting, comparing neighbours is enough to find any overlap. Strips that only touch,
      // such as [0, 5) and [5, 9), count as separate.
      for (std::size_t i = 1; i < sorted.size(); ++i) bDisjoint = bDisjoint && sorted[i - 1].second <= sorted[i].first;
      glEnable(GL_SCISSOR_TEST);
      if (bDisjoint) {
        std::vector<CImageTiles::SColumns> runs;
        for (std::size_t k : order) {
          // The centre lies on the line of sight, its distance from the eye in front of it: window
          // z from the orthographic projection of -depthMM ... depthMM.
          const C3DSlicePlane& plane = planes[k];
          const C3DVectorD centre = plane.vectCenter * plane.fMMPerVoxel;
          const C3DVectorD eye = (plane.vectCenter + plane.vectNormal * plane.dDistanceFromEye) * s;
          // The minus sign makes up for the one in the window projection. At 2.5 mm from the eye
          // and a depth range of 10 mm, z = -0.25 ends at normalised depth 0.25, the same value
          // that the plane's centre gets under the projection set in place().
          runs.push_back({columns[k].first, columns[k].second, -(eye - centre).Length() / depthMM});
        }
        windowPixels();
        glScissor(0, 0, w, h);
        // GL writes depth only while the depth test is enabled, so it is switched on with a
        // comparison that always passes: the textures leave their depth for the objects. The saved
        // attributes bring back the former comparison and enable state.
        glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        tiles.DrawColumns(std::move(runs));
        glPopAttrib();
        for (std::size_t k : order) DrawOpenGLPart_Render3DObjects(place(k));
      } else {
        std::vector<std::pair<int, int>> drawn;
        for (std::size_t k : order) {
          const int left = columns[k].first, right = columns[k].second;
          const C3DSlicePlane plane = place(k);
          // The clear obeys the scissor box that place() has set, so only this strip's columns
          // lose their colour and depth, and the neighbours keep their finished picture.
          if (std::any_of(drawn.begin(), drawn.end(), [&](const auto& d) { return d.first < right && left < d.second; }))
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
          drawn.emplace_back(left, right);
          texture(k, plane);
          DrawOpenGLPart_Render3DObjects(plane);
        }
      }
      glDisable(GL_SCISSOR_TEST);
    }
    // Each matrix stack is popped in its own mode to match the pushes above, and the mode ends as
    // modelview.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
  });
  return scene;
}

void CPanBitmapWnd::DrawBandEdges(CDC* pDC, const CRect& band, COLORREF colour, int iRop2) {
  CDCDrawState state(*pDC);
  pDC->SetROP2(iRop2);
  pDC->SetPen(PS_DOT, 0, colour);
  pDC->MoveTo(band.left, band.top), pDC->LineTo(band.right, band.top);
  pDC->MoveTo(band.left, band.bottom), pDC->LineTo(band.right, band.bottom);
  pDC->SetPen(PS_SOLID, 0, colour);
  constexpr int kBracket = 20;
  for (const int y : {static_cast<int>(band.top), static_cast<int>(band.bottom)}) {
    // The brackets point into the band: 20 pixels down from the top edge and 20 up from the bottom
    // edge. The right one stands at right - 1, since the right side of a rectangle is exclusive.
    const int dy = y == band.top ? kBracket : -kBracket;
    pDC->MoveTo(band.left, y + dy), pDC->LineTo(band.left, y), pDC->LineTo(band.left + kBracket, y);
    pDC->MoveTo(band.right - 1, y + dy), pDC->LineTo(band.right - 1, y), pDC->LineTo(band.right - 1 - kBracket, y);
  }
}

void CPanBitmapWnd::Draw(CDC* pDC, const RECT& rect) {
  CSmartLog_ log(m_iLogChannel, L"CPanBitmapWnd::Draw()");
  if (HasImage()) {
    const QImage composite = ComposeStrips();
    const CRect image = GetImageRect();
    QPainter painter(pDC->GetImage());
    // The composed picture is scaled by nearest pixel, without smoothing.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (!composite.isNull()) {
      painter.drawImage(QRect(image.left, image.top, image.Width(), image.Height()), composite);
    } else {
      // Qt allows one active painter on an image at a time, so this one has to end before
      // BlitImage draws into the same picture.
      painter.end();
      BlitImage(pDC);
    }
  }
  {
    // The position window's background leaves the context in plane coordinates; the rest is drawn
    // in the context's own.
    const CKeptMapping kept(*pDC);
    DrawBackground(pDC, rect);
  }

  const CRect clip(rect);
  // Length of the stubs drawn for lines that leave the middle free: a twentieth of the longer side
  // and at least 26 pixels. A side of 1000 gives 50, one of 400 gives 26.
  const int t = std::max(26, static_cast<int>(0.05 * std::max(clip.Width(), clip.Height())));
  const CPoint c = GetCursorClientPoint();
  const int tool = ToolMode(m_pDoc);
  const BOOL bRegion = IsZoomRegionShown();
  const BOOL bBandOpen = IsBandEditOpen();
  bool bHorizontal = false, bVertical = false;
  const structLineCursor& horizontal = m_LineCursor[1];
  if ((horizontal.uStyle & 0x2) && (tool == 1 || tool == 9 || tool == 12 || bRegion)) {
    pDC->SetPen(PS_SOLID, 0, horizontal.crColor);
    // Style bit 0x4 asks for stubs at the two ends. During a drag the full line is drawn, so that
    // it can be placed against the image.
    if ((horizontal.uStyle & 0x4) && !m_bLineDrag) {
      pDC->MoveTo(clip.left, c.y), pDC->LineTo(clip.left + t, c.y);
      pDC->MoveTo(clip.right - t, c.y), pDC->LineTo(clip.right, c.y);
    } else {
      pDC->MoveTo(clip.left, c.y), pDC->LineTo(clip.right, c.y);
    }
    bHorizontal = true;
    const CRect band = GetBandRect();
    if (bBandOpen && !band.IsRectEmpty()) {
      DrawBandEdges(pDC, band, horizontal.crColor, R2_COPYPEN);
      // The band being dragged is drawn by inversion over the stored one, and only where the two
      // differ; over an identical band it would invert the lines just drawn.
      if (!(m_rcBand == band) && !m_rcBand.IsRectEmpty()) DrawBandEdges(pDC, m_rcBand, horizontal.crColor, R2_NOT);
    }
  }
  if (m_bShowStrips && !m_setStripsPx.empty()) {
    QPainter painter(pDC->GetImage());
    const QColor fill(GetRValue(m_crStrips), GetGValue(m_crStrips), GetBValue(m_crStrips), m_byStripAlpha);
    // In bands of 64 rows: Qt hands a taller translucent fill to its thread pool, and for a strip a
    // few pixels wide the hand-off costs more than the fill (the pixels are the same).
    constexpr int kBand = 64;
    for (const auto& [x0, x1] : m_setStripsPx)
      for (int y = clip.top; y < clip.bottom; y += kBand)
        painter.fillRect(QRect(x0, y, std::max(1, x1 - x0), std::min<int>(kBand, clip.bottom - y)), fill);
  }
  const structLineCursor& vertical = m_LineCursor[0];
  if ((vertical.uStyle & 0x2) && (tool == 1 || bRegion)) {
    pDC->SetPen(PS_SOLID, 0, vertical.crColor);
    if ((vertical.uStyle & 0x4) && !m_bLineDrag) {
      pDC->MoveTo(c.x, clip.top), pDC->LineTo(c.x, clip.top + t);
      pDC->MoveTo(c.x, clip.bottom - t), pDC->LineTo(c.x, clip.bottom);
    } else {
      pDC->MoveTo(c.x, clip.top), pDC->LineTo(c.x, clip.bottom);
    }
    bVertical = true;
  }
  log.LogFormatLineW(L"Draw Vertical Cursor Line");
  m_bMidSagittalLineDrawn = FALSE;
  // While the band is being edited, neither the zoom region frame nor the mid-sagittal line is
  // drawn, and m_bMidSagittalLineDrawn stays FALSE to say so.
  if (bBandOpen) return;
  if (bRegion && m_pDoc) {
    const C2DVectorD crossing = ClientToPlaneMM(c);
    DrawZoomRegionFrame(pDC, crossing);
  }
  CCurveData* pCurve = GetCurve();
  if (bHorizontal && bVertical && pCurve && pCurve->IsMidSagittalLineShown()) {
    // The mid-sagittal line runs the full height while it is dragged; otherwise it takes the stubs
    // of the vertical line when that has them.
    const int gap = m_bMidSagittalDrag ? 0 : ((vertical.uStyle & 0x4) ? t : 0);
    DrawMidSagittalLine(pDC, GetMidSagittalOffsetMM(), R2_NOT, gap);
    m_bMidSagittalLineDrawn = TRUE;
  }
}

// The picture is made without strips, lines and mid-sagittal line by switching them off for the
// base class's drawing and putting them back. Any return added in between would have to restore
// them too.
QImage CPanBitmapWnd::RenderToBitmap(const RECT& rect, BOOL bShowRulers) {
  const int bShowStrips = m_bShowStrips;
  SetShowStrips(FALSE, FALSE);
  CCurveData* pCurve = GetCurve();
  const BOOL bMidSagittal = pCurve ? pCurve->IsMidSagittalLineShown() : FALSE;
  // This flag belongs to the document's curve and not to this window, so it is off for every user
  // of the curve until it is restored below.
  if (pCurve) pCurve->m_bShowMidSagittalLine = FALSE;
  const int style0 = SetLineStyle(1, 1, FALSE), style1 = SetLineStyle(2, 1, FALSE);
  QImage bitmap = CPosBitmapWnd::RenderToBitmap(rect, bShowRulers);
  SetShowStrips(bShowStrips, FALSE);
  SetLineStyle(1, style0, FALSE);
  SetLineStyle(2, style1, FALSE);
  if (pCurve) pCurve->m_bShowMidSagittalLine = bMidSagittal;
  return bitmap;
}

void CPanBitmapWnd::DrawHorizontalRuler(CDC* pDC, const RECT& rect, COLORREF colour, BOOL bTop, BOOL bUnit) {
  const CCrossSectionImageData* pData = m_pDoc ? m_pDoc->GetCrossSectionImageData(m_strCurveKey) : nullptr;
  // A cross-section interval of zero or less would put all ticks on one spot, so the ordinary
  // millimetre ruler is drawn instead.
  if (!m_bScaleRulerToCrossSections || !pData || pData->GetInterval() <= 0) {
    CPosBitmapWnd::DrawHorizontalRuler(pDC, rect, colour, bTop, bUnit);
    return;
  }
  CDCDrawState state(*pDC);
  pDC->SetPen(PS_SOLID, 1, colour);
  pDC->SelectFont(m_rulerFont);
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetTextColor(colour);
  const int labelHeight = pDC->GetTextExtent(L"0123456789").cy;
  const CRect image = GetImageRect();
  const double ppm = GetPixelsPerMM().x;
  const bool bReversed = m_slicePlane.bReverseHorizontal != FALSE;
  for (long k = 0;; ++k) {
    // Each tick is rounded from its own number and not added to the one before, so rounding errors
    // do not pile up. With 1.5 mm and 4.3 pixels per mm the ticks stand at 0, 6, 13 and 19 pixels.
    const long offset = model::RoundHalfAway(k * pData->GetInterval() * ppm);
    const int x = static_cast<int>(bReversed ? image.right - offset : image.left + offset);
    if (x < image.left || x > image.right) break;
    static constexpr int kLength[3] = {13, 10, 6};
    // Every tenth section has the longest tick and a number, every fifth a middle one, the others
    // the shortest. The numbers count sections, not millimetres, and in a reversed panorama they
    // start at the right edge.
    const int kind = k % 10 == 0 ? 0 : k % 5 == 0 ? 1 : 2;
    if (bTop)
      pDC->MoveTo(x, rect.top + 2), pDC->LineTo(x, rect.top + kLength[kind]);
    else
      pDC->MoveTo(x, rect.bottom - kLength[kind]), pDC->LineTo(x, rect.bottom - 2);
    if (kind == 0) {
      RECT box = bTop ? RECT{x - 20, rect.top + 15, x + 22, rect.top + 15 + labelHeight}
                      : RECT{x - 20, rect.bottom - 15 - labelHeight, x + 22, rect.bottom - 15};
      pDC->DrawText(plat::FormatText(L"%ld", k), box, bTop ? DT_CENTER | DT_SINGLELINE : DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
    }
    if (offset == 0 && k > 0) break;  // an interval below half a pixel
  }
}
