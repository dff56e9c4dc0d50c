// The image window's overlays: the 3D objects and the orientation indicator in the GL scene, the
// area and volume labels, the brush circle, the zoom-region frame and its hit test, and the drawing
// and measuring cursors.
#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/SmartLog.h"
#include "platform/gl/GlLighting.h"
#include "platform/gl/GlOffscreen.h"
#include "platform/text/NumberText.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/AnnotationBase.h"
#include "viewer/model/ObjectCollection.h"
#include "viewer/model/OverlayCollections.h"
#include "viewer/model/RenderContext.h"
#include "viewer/model/WinMath.h"
#include "viewer/shell/FeatureSet.h"
#include "viewer/windows/BitmapWnd.h"
#include "viewer/windows/ResourceCursors.h"
#include "viewer/windows/TrackingTip.h"

namespace {

// The document's zoom-reconstruction tool mode.
constexpr int kToolZoomRecon = 8;

// A closed ellipse outline through the device context, as one polyline (so an inverting raster
// operation touches every pixel once and a second drawing removes it).
void EllipseOutline(CDC* pDC, int left, int top, int right, int bottom) {
  // Corners may come in either order, as DrawRegionFrame's mapped points do, so they are sorted
  // first and both radii stay non-negative. Left 30 and right 10 become 10 and 30, with centre 20
  // and radius 10.
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
  const double rx = (right - left) / 2.0, ry = (bottom - top) / 2.0;
  // The number of segments grows with the size: radii 10 and 10 give 80 segments, and radii adding
  // up to 180 or more stay at 720. The lower limit of 8 keeps n above zero for the modulo and the
  // division below.
  const int n = std::clamp(static_cast<int>(4 * (rx + ry)), 8, 720);
  std::vector<POINT> points;
  points.reserve(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    // The last step wraps to angle 0 through i % n, so the outline ends on exactly the point it
    // began with, without the rounding error of cos and sin at a full turn.
    const double a = 2 * M_PI * (i % n) / n;
    const POINT p{static_cast<LONG>(model::RoundHalfAway(cx + rx * std::cos(a))),
                  static_cast<LONG>(model::RoundHalfAway(cy + ry * std::sin(a)))};
    // Neighbouring steps that round to the same pixel are merged. Otherwise a small ellipse would
    // pass the polyline repeated points.
    if (points.empty() || points.back().x != p.x || points.back().y != p.y) points.push_back(p);
  }
  pDC->Polyline(points.data(), static_cast<int>(points.size()));
}

// The label band at the bottom of the rectangle.
CRect LabelBand(const RECT& rect) { return CRect(0, rect.bottom - 100, rect.right, rect.bottom); }

// Colour and font of the labels: the document's airway annotation settings.
void LabelStyle(const CSellanDoc* pDoc, COLORREF& colour, LOGFONTW& font) {
  // The defaults are filled in before anything is looked up, so a null document or a missing
  // template still leaves a usable style: yellow Arial. The negative height asks for character
  // height, not cell height.
  colour = RGB(255, 255, 0);
  font = LOGFONTW{};
  font.lfHeight = -16;
  // At most 31 characters are copied into the 32-character field. The structure was zeroed above,
  // so the terminator stays in place.
  std::wcsncpy(font.lfFaceName, L"Arial", 31);
  if (!pDoc) return;
  // The cast gives null both when no template is found and when it has another type. In either
  // case the defaults stand.
  if (const auto* pAirway = dynamic_cast<const CAnnotationBase*>(pDoc->FindToolTemplate(L"CAnnotationAirway"))) {
    colour = pAirway->GetLineColor();
    font = pAirway->logFont;
  }
}

}  // namespace

// One settings object serves all callers. It is built on the first call and handed out by
// reference, so a change made through it is seen at the next use anywhere.
CBitmapWnd::CDrawSettings& CBitmapWnd::DrawSettings() {
  static CDrawSettings settings;
  return settings;
}

namespace {
// The loader lives in a function static, so it is constructed before its first use whichever
// initialiser gets here first.
std::function<void(CBitmapWnd::CDrawSettings&)>& SettingsLoader() {
  static std::function<void(CBitmapWnd::CDrawSettings&)> loader;
  return loader;
}
bool g_bSettingsLoaded = false;
}  // namespace

// Installing a loader clears the loaded flag, so the next LoadSettings runs the new one even if an
// earlier loader has already filled the settings.
void CBitmapWnd::SetSettingsLoader(std::function<void(CDrawSettings&)> loader) {
  SettingsLoader() = std::move(loader);
  g_bSettingsLoaded = false;
}

void CBitmapWnd::LoadSettings() {
  if (!SettingsLoader() || g_bSettingsLoaded) return;
  // The flag is set before the loader runs, so a loader that reaches LoadSettings again returns at
  // once and does not recurse.
  g_bSettingsLoaded = true;
  SettingsLoader()(DrawSettings());
}

// ---- drawing and measuring cursors ----

// A cursor is made again only for a new id: the views set the ids at every low-quality update.
void CBitmapWnd::SetDrawCursor(DWORD id) {
  // An unchanged id is skipped only while a cursor exists. With no handle the creation is tried
  // again.
  if (m_hCursorDraw && id == m_dwDrawCursorId) return;
  m_dwDrawCursorId = id;
  // This must be asked before the old cursor is destroyed. m_hCursor may hold the same handle, and
  // it has to be moved to the new one below or it would keep a destroyed cursor.
  const bool bCurrent = m_hCursor && m_hCursor == m_hCursorDraw;
  if (m_hCursorDraw) DestroyCursor(m_hCursorDraw);
  m_hCursorDraw = id ? LoadCursor(nullptr, id) : nullptr;
  if (!m_hCursorDraw) m_hCursorDraw = LoadResourceCursor(kCursorDraw);  // the tool's own cursor
  if (bCurrent) m_hCursor = m_hCursorDraw;
}

// Works like SetDrawCursor: the current cursor is compared first, then the old one is destroyed,
// the new one made, and m_hCursor moved on if it held the old handle. Id 0, or an id that gives no
// cursor, falls back to the tool's resource cursor.
void CBitmapWnd::SetMeasureCursor(DWORD id) {
  if (m_hCursorMeasure && id == m_dwMeasureCursorId) return;
  m_dwMeasureCursorId = id;
  const bool bCurrent = m_hCursor && m_hCursor == m_hCursorMeasure;
  if (m_hCursorMeasure) DestroyCursor(m_hCursorMeasure);
  m_hCursorMeasure = id ? LoadCursor(nullptr, id) : nullptr;
  if (!m_hCursorMeasure) m_hCursorMeasure = LoadResourceCursor(kCursorMeasure);
  if (bCurrent) m_hCursor = m_hCursorMeasure;
}

// ---- GL scene: 3D objects and the orientation indicator ----

// Whether a collection has anything to render: an object or a pending one. An empty collection
// is skipped with its state save, which costs in every panorama strip.
static bool Renders(const C3DObjectCollection& collection) {
  return collection.GetCount() > 0 || collection.GetPendingObject() != nullptr;
}

// Draws cubes, tubes and implants in that order, each under its own window flag. The modelview
// matrix is saved once around the three, and the attributes around each collection, so state set
// for one does not reach the next.
void CBitmapWnd::DrawOpenGLPart_Render3DObjects(const C3DSlicePlane& plane) {
  CSmartLog_ log(m_iLogChannel, L"urH9| CBitmapWnd::DrawOpenGLPart_Render3DObjects()");
  if (!m_pDoc) return;
  // Display lists are addressed from this base: the tubes are given base + 6 and base + 2, and the
  // orientation indicator calls the base list itself. Renumbering the shared lists means changing
  // these offsets too.
  const unsigned base = GetSharedListBase();
  CRenderContext context(plane, base);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  if ((m_dwFlags & WF_PARTIAL_SLICE_CUBES) && Renders(m_pDoc->m_cubes)) {
    // glPushAttrib does not save matrix contents, so it does not replace the glPushMatrix above.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    m_pDoc->m_cubes.RenderAll(&context);
    glPopAttrib();
  }
  if ((m_dwFlags & WF_NERVE_CANALS) && Renders(m_pDoc->m_tubes)) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // The tubes use entries 1 and 3 of the rendering modes and 3D flag 1. The implants below use
    // entries 0 and 2 and flag 0.
    m_pDoc->m_tubes.RenderAll(&context, base + 6, base + 2, static_cast<COLORREF>(m_iRenderingModes[1]),
                              static_cast<COLORREF>(m_iRenderingModes[3]), m_b3DFlags[1]);
    glPopAttrib();
  }
  if ((m_dwFlags & WF_IMPLANTS) && Renders(m_pDoc->m_implants)) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // Entry 0 is passed twice: cut to its low byte, then whole as a colour. 0x00FF8040 gives 0x40
    // for the first.
    m_pDoc->m_implants.RenderAll(&context, static_cast<BYTE>(m_iRenderingModes[0]),
                                 static_cast<COLORREF>(m_iRenderingModes[0]),
                                 static_cast<COLORREF>(m_iRenderingModes[2]), m_b3DFlags[0]);
    glPopAttrib();
  }
  // The mode is selected again so that the pop acts on the modelview stack whatever was current
  // before.
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// Draws shared display list 0 in a corner of the view, turned to match the slice plane. It works
// under its own projection and modelview matrices, both pushed here and popped at the end, so the
// scene's matrices come back unchanged.
void CBitmapWnd::DrawOpenGLPart_RenderOrientationIndicator(const C3DSlicePlane& plane) {
  CSmartLog_ log(m_iLogChannel, L"CBitmapWnd::DrawOpenGLPart_RenderOrientationIndicator()");
  if (!m_pDoc) return;
  // The third axis is the cross product of vertical and normal. Only this one is normalised; the
  // other two are used as given, so the matrix is a pure rotation only if they are perpendicular
  // unit vectors.
  const C3DVectorD h = plane.vectVertical.Cross(plane.vectNormal).Normalized();
  const C3DVectorD rows[3] = {h, plane.vectVertical, plane.vectNormal};
  // Rows in GL coordinates (x, z, -y); OpenGL takes the matrix column by column.
  GLdouble m[16] = {};
  for (int i = 0; i < 3; ++i) {
    // A normal of (0, 1, 0) becomes (0, 0, -1) here.
    const double gl[3] = {rows[i].x, rows[i].z, -rows[i].y};
    // Index j * 4 + i is column j, row i. The z part of the vertical row (i = 1, j = 2) lands in
    // m[9].
    for (int j = 0; j < 3; ++j) m[j * 4 + i] = gl[j];
  }
  m[15] = 1;
  plat::GlSetIndicatorLighting(static_cast<std::uint32_t>(m_pDoc->m_crOrientationIndicator));
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(-1, 1, -1, 1, 0, 100);
  glColor4d(1, 1, 1, 0.3);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // The eye stands 5 units in front of the origin, so the indicator, drawn around z = 0, falls
  // inside the 0 to 100 depth range set above.
  gluLookAt(0, 0, 5, 0, 0, 0, 0, 1, 0);
  // The 0.3 scale below also changes the length of the normals. Without renormalising, the
  // lighting would come out wrong.
  glEnable(GL_NORMALIZE);
  const GLfloat light[4] = {1, 0, -3, 1};
  // OpenGL transforms a light position by the modelview matrix current at this call. Setting it
  // after gluLookAt and before the plane's rotation keeps the light fixed to the viewer while the
  // indicator turns.
  glLightfv(GL_LIGHT1, GL_POSITION, light);
  // The projection runs from -1 to 1 with y upwards, so the default is the lower left corner.
  // Position 2 is lower right, 3 upper left and 4 upper right.
  double x = -0.7, y = -0.7;
  switch (m_pDoc->m_ravoImageData.uiOrientationIndicatorPos) {
    case 2:
      x = 0.7;
      break;
    case 3:
      y = 0.7;
      break;
    case 4:
      x = 0.7, y = 0.7;
      break;
    default:
      break;
  }
  // The transforms apply to the vertices in reverse order: the quarter turn, the scale, the
  // plane's rotation, then the move to the corner. Moving the translation after the rotation would
  // swing the indicator out of its corner.
  glTranslated(x, y, 0);
  glMultMatrixd(m);
  glScaled(0.3, 0.3, 0.3);
  // Turning by -90 degrees about x takes (x, y, z) to (x, z, -y), the same axis change used for
  // the matrix rows above.
  glRotated(-90, 1, 0, 0);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glCallList(GetSharedListBase());
  glDisable(GL_CULL_FACE);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

// ---- labels, brush and region frame ----

void CBitmapWnd::DrawAreaLabel(CDC* pDC, const RECT& rect) {
  // Written as !(area > 0), the test also rejects a NaN. A null document is allowed here, since
  // the area belongs to the window and LabelStyle copes with null.
  if (!m_bShowAreaLabel || !(m_fMarkedAreaMM2 > 0) || CRect(rect).IsRectEmpty()) return;
  COLORREF colour = 0;
  LOGFONTW font;
  LabelStyle(m_pDoc, colour, font);
  const std::wstring text = plat::FormatText(L"Area: %.1f mm\u00B2", static_cast<double>(m_fMarkedAreaMM2));
  DrawOutlinedText(pDC, text, LabelBand(rect), colour, RGB(0, 0, 0), font);
}

void CBitmapWnd::DrawVolumeLabel(CDC* pDC, const RECT& rect) {
  // The volume is held by the document, so without one there is nothing to show. The label uses
  // the same bottom band as the area label.
  if (!m_pDoc || !(m_pDoc->m_fAirwayVolume > 0)) return;
  COLORREF colour = 0;
  LOGFONTW font;
  LabelStyle(m_pDoc, colour, font);
  const std::wstring text = plat::FormatText(L"Volume: %.1f mm\u00B3", static_cast<double>(m_pDoc->m_fAirwayVolume));
  DrawOutlinedText(pDC, text, LabelBand(rect), colour, RGB(0, 0, 0), font);
}

// Draws straight into the backing image by inversion, so a second call with the same point and
// radius erases the circle. A negative coordinate means there is no brush position, and nothing is
// drawn.
void CBitmapWnd::DrawBrushCircle(CPoint pt, double radiusMM) {
  if (pt.x < 0 || pt.y < 0) return;
  const C2DVectorD scale = GetPixelsPerMM();
  // Each axis uses its own scale: 5 mm at 4 and 3 pixels per mm gives radii 20 and 15.
  const long rx = model::RoundHalfAway(radiusMM * scale.x), ry = model::RoundHalfAway(radiusMM * scale.y);
  CDC dc(&BackingImage());
  if (!dc.GetImage() || dc.GetImage()->isNull()) return;
  CDCDrawState state(dc);
  dc.SetPen(PS_DOT, 1, RGB(0, 0, 0));
  dc.SetNullBrush();
  // With a black pen this operation inverts the pixel: a channel value of 200 becomes 55 and,
  // drawn again, 200. Another pen colour would give a different first result.
  dc.SetROP2(R2_NOTXORPEN);
  EllipseOutline(&dc, static_cast<int>(pt.x - rx), static_cast<int>(pt.y - ry), static_cast<int>(pt.x + rx),
                 static_cast<int>(pt.y + ry));
  if (GetWidget()) UpdateWindow();
}

CRect CBitmapWnd::GetBrushRect(CPoint pt) const {
  const double diameter = m_pDoc ? m_pDoc->m_dmmCarveDiameter : 0.0;
  // The half width is rounded before it is applied to both sides, so the width is always even: 5
  // mm at 3 pixels per mm gives 7.5, rounded to 8, so 16 pixels. Without a document the rectangle
  // is empty.
  const long half = model::RoundHalfAway(diameter * GetPixelsPerMM().x * 0.5);
  return CRect(static_cast<int>(pt.x - half), static_cast<int>(pt.y - half), static_cast<int>(pt.x + half),
               static_cast<int>(pt.y + half));
}

void CBitmapWnd::DrawRegionFrame(CDC* pDC, double xMM, double yMM, double halfMM, BOOL bCircle) {
  // Without a zoom field of view (no zoom-reconstruction record) there is no frame.
  if (!(halfMM > 0)) return;
  POINT corners[2] = {PlaneMMToClient({xMM - halfMM, yMM - halfMM}), PlaneMMToClient({xMM + halfMM, yMM + halfMM})};
  // The corners arrive in client pixels, while the drawing calls take logical units, so they are
  // converted with the mapping of this device context.
  pDC->DPtoLP(corners, 2);
  CDCDrawState state(*pDC);
  if (bCircle) {
    pDC->SetPen(PS_SOLID, 3, RGB(255, 255, 0));
  } else {
    COLORREF colour = RGB(255, 255, 0);
    int width = 1;
    // The square frame takes colour and width from the partial-slice cube template. Without one it
    // stays yellow and 1 wide. A thickness such as 0.3 rounds to 0 and is raised to 1.
    if (const C3DObjectBase* pCube = m_pDoc ? m_pDoc->FindToolTemplate(L"CPartialSliceCube") : nullptr) {
      colour = pCube->GetLineColor();
      if (const auto* pLined = dynamic_cast<const IPartialSliceCubeObject*>(pCube))
        width = std::max(1, static_cast<int>(model::RoundHalfAway(pLined->GetLargerLineThickness())));
    }
    pDC->SetPen(PS_SOLID, width, colour);
  }
  pDC->SetNullBrush();
  if (bCircle)
    EllipseOutline(pDC, corners[0].x, corners[0].y, corners[1].x, corners[1].y);
  else
    pDC->Rectangle(std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                   std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y));
}

// ---- hit tests ----

BOOL CBitmapWnd::HitTestImageFrame(const C2DVectorD& centreMM, CPoint pt, BOOL bCircle) {
  // Half the field of view is the circle's radius or half the square's side. Without a document it
  // is 0, and the test fails.
  const double a = (m_pDoc ? m_pDoc->GetZoomFOVDiameterMM() : 0.0) / 2;
  if (!(a > 0)) return FALSE;
  if (bCircle) {
    const C2DVectorD p = ClientToPlaneMM(pt);
    // The circle is tested in millimetres. Five pixels are turned into millimetres with the
    // coarser axis: at 4 pixels per mm the tolerance is 1.25, so a radius of 20 is hit between
    // 18.75 and 21.25.
    const double d = std::hypot(p.x - centreMM.x, p.y - centreMM.y);
    const C2DVectorD scale = GetPixelsPerMM();
    const double t = 5 * std::max(std::abs(1 / scale.x), std::abs(1 / scale.y));
    return a - t < d && d < a + t ? TRUE : FALSE;
  }
  // The square is tested in client pixels. A frame edge from 100 to 200 gives an outer rectangle
  // of 95 to 205 and an inner one of 105 to 195, which leaves a band 10 pixels wide centred on the
  // line.
  const CPoint p1 = PlaneMMToClient({centreMM.x - a, centreMM.y - a});
  const CPoint p2 = PlaneMMToClient({centreMM.x + a, centreMM.y + a});
  const CRect outer(std::min(p1.x, p2.x) - 5, std::min(p1.y, p2.y) - 5, std::max(p1.x, p2.x) + 5,
                    std::max(p1.y, p2.y) + 5);
  const CRect inner(outer.left + 10, outer.top + 10, outer.right - 10, outer.bottom - 10);
  if (!outer.PtInRect(pt)) return FALSE;
  // A frame of 10 pixels or less leaves no inner rectangle, so the whole outer one counts as a
  // hit.
  return inner.IsRectEmpty() || !inner.PtInRect(pt) ? TRUE : FALSE;
}

// Without a widget the point comes back unchanged, still in client coordinates.
CPoint CBitmapWnd::ClientToScreenPoint(CPoint point) const {
  if (GetWidget()) ClientToScreen(&point);
  return point;
}

void CBitmapWnd::DrawZoomRegionFrame(CDC* pDC, const C2DVectorD& centreMM) {
  // The shape follows the tool mode: a circle for zoom reconstruction, a square otherwise.
  // HitTestZoomRegionFrame makes the same choice, and the two must agree or the frame would be
  // grabbed where it is not drawn.
  if (m_pDoc)
    DrawRegionFrame(pDC, centreMM.x, centreMM.y, m_pDoc->GetZoomFOVDiameterMM() / 2,
                    m_pDoc->GetToolMode() == kToolZoomRecon ? TRUE : FALSE);
}

BOOL CBitmapWnd::HitTestZoomRegionFrame(const C2DVectorD& centreMM, CPoint point) {
  if (!IsZoomRegionShown() || !m_pDoc) return FALSE;
  return HitTestImageFrame(centreMM, point, m_pDoc->GetToolMode() == kToolZoomRecon ? TRUE : FALSE);
}

void CBitmapWnd::DragZoomRegionFrame(const C2DVectorD& centreMM, CPoint point, CTrackingTip& tip) {
  if (!m_pDoc) return;
  const C2DVectorD p = ClientToPlaneMM(point);
  const double dx = p.x - centreMM.x, dy = p.y - centreMM.y;
  // The frame's edge follows the pointer. An offset of (3, -4) gives half 5 and diameter 10 for
  // the circle, but half 4 and diameter 8 for the square, whose side is set by the larger axis.
  const double half = m_pDoc->GetToolMode() == kToolZoomRecon ? std::hypot(dx, dy) : std::max(std::fabs(dx), std::fabs(dy));
  m_pDoc->SetZoomFOVDiameterMM(2 * half);
  const CPoint screen = ClientToScreenPoint(point);
  // The value is read back from the document instead of showing 2 * half, so the tip gives the
  // diameter the document holds after the call.
  tip.Show(plat::FormatText(L"%.2f mm", m_pDoc->GetZoomFOVDiameterMM()), CPoint(screen.x + 20, screen.y + 20));
}

BOOL CBitmapWnd::IsZoomRegionShown() const {
  // The hit test asks this itself, but DrawZoomRegionFrame does not, so whoever draws the frame
  // has to check first.
  if (!m_bShowZoomRegion || !m_pDoc || !m_pDoc->m_bZoomReconstructionMode) return FALSE;
  // The zoom-reconstruction tool also needs the feature.
  if (m_pDoc->GetToolMode() == kToolZoomRecon && !(GetEnabledFeatures() & FEATURE_ZOOM_RECONSTRUCTION)) return FALSE;
  return TRUE;
}
