// Drawing of the nerve-canal tube: its section with the slice plane through the stencil buffer,
// and its two halves in 3D.
#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/DebugOutput.h"
#include "platform/gl/Gl.h"
#include "platform/gl/GlLighting.h"
#include "viewer/model/SlicePlane.h"
#include "viewer/overlays/OverlayStencilPasses.h"
#include "viewer/overlays/TubeOverlay.h"

namespace {

// Red, green and blue inverted, opaque.
std::uint32_t Inverted(std::uint32_t color) { return (~color & 0xFFFFFFu) | 0xFF000000u; }

// Every row of the hidden outline's stipple: 0x0FF0F0F0, low byte first.
void SetHiddenOutlineStipple() {
  GLubyte pattern[32 * 4];
  for (int row = 0; row < 32; ++row) {
    pattern[row * 4 + 0] = 0xF0;
    pattern[row * 4 + 1] = 0xF0;
    pattern[row * 4 + 2] = 0xF0;
    pattern[row * 4 + 3] = 0x0F;
  }
  glPolygonStipple(pattern);
}

// The markers the plane (n . p = d) cuts, drawn as CTube2::Draw draws them (the sphere list, a
// unit sphere, scaled to 0.3 times the point's radius): their indices, and the window rectangles
// outside which the markers' capping leaves the stencil 0, around each of them grown by two
// pixels, cut to the image and merged where they overlap.
std::vector<CPixelRect> CutMarkers(const CTube2& tube, const C3DVectorD& n, double d, const CPixelRect& image,
                                   std::vector<std::size_t>& indices) {
  std::vector<CPixelRect> rects;
  indices.clear();
  if (!tube.m_bVisible || !tube.m_bShowControlPoints || tube.m_controlCurve.Count() == 0) return rects;
  GLdouble model[16], projection[16];
  GLint viewport[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  const double length = n.Length();
  for (std::size_t j = 0; j < tube.m_vecControlSpheres.size(); ++j) {
    const CSphere<double>& marker = tube.m_vecControlSpheres[j];
    const double r = j < tube.vecdRadius.size() ? 0.3 * tube.vecdRadius[j] : marker.GetRadius();
    const C3DVectorD centre = marker.v3dtfPosition;
    if (!marker.IsVisible() || std::abs(n.Dot(centre) - d) > r * length) continue;
    indices.push_back(j);
    const C3DVectorD scene = centre.ToOpenGL();
    double lowX = 1e300, lowY = 1e300, highX = -1e300, highY = -1e300;
    bool projected = true;
    for (int corner = 0; corner < 8 && projected; ++corner) {
      GLdouble wx = 0, wy = 0, wz = 0;
      projected = gluProject(scene.x + ((corner & 1) ? r : -r), scene.y + ((corner & 2) ? r : -r),
                             scene.z + ((corner & 4) ? r : -r), model, projection, viewport, &wx, &wy, &wz) == GL_TRUE;
      lowX = std::min(lowX, wx), highX = std::max(highX, wx);
      lowY = std::min(lowY, wy), highY = std::max(highY, wy);
    }
    if (!projected) {
      rects.push_back(image);  // a corner the projection cannot take: the whole image
      continue;
    }
    const double x0 = std::max<double>(image.x, std::floor(lowX) - 2);
    const double y0 = std::max<double>(image.y, std::floor(lowY) - 2);
    const double x1 = std::min<double>(image.x + image.width, std::ceil(highX) + 2);
    const double y1 = std::min<double>(image.y + image.height, std::ceil(highY) + 2);
    if (x1 > x0 && y1 > y0)
      rects.push_back({static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)});
  }
  return MergeOverlapping(std::move(rects));
}

// The markers clip plane 0 may cut, drawn as CTube2::Draw draws them: a marker wholly on one side
// counts up and down alike in the capping passes (or is clipped away), so it leaves the stencil
// as it was. The plane is taken back from eye to object coordinates with the current model-view
// matrix; a margin well above float rounding keeps every marker near the plane.
std::vector<std::size_t> MarkersNearClipPlane0(const CTube2& tube) {
  std::vector<std::size_t> near;
  if (!tube.m_bVisible || !tube.m_bShowControlPoints) return near;
  GLdouble eye[4], model[16];
  glGetClipPlane(GL_CLIP_PLANE0, eye);
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  double plane[4];
  for (int j = 0; j < 4; ++j)
    plane[j] = eye[0] * model[j * 4] + eye[1] * model[j * 4 + 1] + eye[2] * model[j * 4 + 2] + eye[3] * model[j * 4 + 3];
  const C3DVectorD normal(plane[0], plane[1], plane[2]);
  const double length = normal.Length();
  for (std::size_t j = 0; j < tube.m_vecControlSpheres.size(); ++j) {
    const CSphere<double>& marker = tube.m_vecControlSpheres[j];
    const double r = std::abs(j < tube.vecdRadius.size() ? 0.3 * tube.vecdRadius[j] : marker.GetRadius());
    const C3DVectorD centre = marker.v3dtfPosition.ToOpenGL();
    const double side = normal.Dot(centre) + plane[3];
    const double margin = 1e-5 * (length * (centre.Length() + r) + std::abs(plane[3])) + 1e-9;
    // Not a number keeps the marker.
    if (!(std::abs(side) > r * length + margin)) near.push_back(j);
  }
  return near;
}

}  // namespace

void CTubeOverlay::DrawSectionToStencil(BOOL bWithBody) {
  m_bReverseFaces = 0;
  m_iClipPlane = 0;
  const int list = static_cast<int>(m_uiSphereList);
  const std::vector<std::size_t> markers = MarkersNearClipPlane0(m_tube);
  BeginSectionStencil(GL_BACK);
  m_tube.DrawSelected(list, markers, bWithBody != FALSE);
  CountBackFacesDown(GL_FRONT);
  m_tube.DrawSelected(list, markers, bWithBody != FALSE);
  EndSectionStencil(GL_CLIP_PLANE0);
}

void CTubeOverlay::Render(const C3DSlicePlane* pPlane, int method, BOOL bOnlyIfCut) {
  if (!pPlane || !IsVisible()) return;
  const C3DVectorD c = pPlane->GetCenterMM();
  const C3DVectorD n = pPlane->vectNormal;
  if (bOnlyIfCut && m_tube.PlaneHits(c, n, 0).empty()) return;
  const std::uint32_t P = WithAlpha(GetPointColor(), 0xFF);
  const std::uint32_t L = WithAlpha(GetLineColor(), 0xFF);
  const CPixelRect view = ViewportRect();
  const int w = view.width, h = view.height;
  const double d = n.Dot(c);
  const GLdouble plane0[4] = {n.x, n.z, -n.y, -d};
  const GLdouble plane1[4] = {-n.x, -n.z, n.y, d};
  glClipPlane(GL_CLIP_PLANE0, plane0);
  glClipPlane(GL_CLIP_PLANE1, plane1);
  const int list = static_cast<int>(m_uiSphereList);

  switch (method) {
    case 0:
    case 3: {
      glPushAttrib(GL_ALL_ATTRIB_BITS);
      glEnable(GL_COLOR_MATERIAL);
      glEnable(GL_LIGHTING);
      glEnable(GL_LIGHT0);
      glEnable(GL_NORMALIZE);
      plat::GlSetGreyMaterial();
      if (method == 3) {
        m_tube.m_dwColorControlPoint = WithAlpha(P, ucOpacity3D);
        m_tube.m_dwColorOther = WithAlpha(L, ucOpacity3D);
        DrawFarSideBlended([&] { m_tube.Draw(list, true, true); });
      }
      glEnable(GL_CLIP_PLANE0);
      glPushMatrix();
      m_tube.m_dwColorControlPoint = P;
      m_tube.m_dwColorOther = L;
      m_tube.Draw(list, true, false);
      glPopMatrix();
      glDisable(GL_CLIP_PLANE0);
      glPopAttrib();
      break;
    }
    case 1:
    case 4: {
      const unsigned c8 = ucOpacityCS;
      glPushAttrib(GL_ALL_ATTRIB_BITS);
      ScissorTo(view);
      const CPixelRect image = CurrentScissorBox();
      // Only the cut markers leave the stencil non-zero in the pass without the body; a marker
      // the plane misses counts up and down alike.
      std::vector<std::size_t> cut;
      const std::vector<CPixelRect> markers = CutMarkers(m_tube, n, d, image, cut);
      SetFlatSectionState();
      // The section's outline, found in the stencil the capping pass left, in the boxes.
      const auto markBodyOutline = [&] {
        MarkSectionOutline({image}, [&] { m_tube.Draw(list, true, false); });
      };
      const auto markMarkerOutline = [&] {
        MarkSectionOutline(markers, [&] {
          for (std::size_t j : cut) m_tube.m_vecControlSpheres[j].Draw();
        });
      };
      const auto inBoxes = [&](const std::vector<CPixelRect>& boxes, auto fill) {
        for (const CPixelRect& box : boxes) {
          SetScissor(box);
          fill();
        }
        SetScissor(image);
      };
      DrawSectionToStencil(TRUE);
      if (method == 1) {
        FillStencilArea(WithAlpha(L, c8));
        DrawSectionToStencil(FALSE);
        inBoxes(markers, [&] { FillStencilArea(WithAlpha(P, c8)); });
      } else {
        markBodyOutline();
        FillSectionOutline(L);
        DrawSectionToStencil(FALSE);
      }
      markMarkerOutline();
      inBoxes(markers, [&] { FillSectionOutline(P); });
      glDisable(GL_STENCIL_TEST);
      glPopAttrib();
      break;
    }
    case 2: {
      const std::uint32_t Li = Inverted(L), Pi = Inverted(P);
      const std::uint32_t F = WithAlpha(P, (2u * ucOpacityCS) % 256u);
      glPushAttrib(GL_ALL_ATTRIB_BITS);
      SetFlatSectionState();
      CStencilImage m1(w, h), m2(w, h), m3(w, h), e1(w, h), e2(w, h), e3(w, h);
      DrawSectionToStencil(TRUE);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      FillStencilArea(F);
      ReadStencilImage(view.x, view.y, w, h, m1);
      ExtractOutline(m1, e1);

      // The outline of the half of the tube that a clip plane keeps, counted in the stencil.
      auto halfOutline = [&](bool bDepthTest, GLenum clipPlane, CStencilImage& mask, CStencilImage& edge) {
        glClear(GL_DEPTH_BUFFER_BIT);
        if (bDepthTest)
          glEnable(GL_DEPTH_TEST);
        else
          glDisable(GL_DEPTH_TEST);
        PrepareStencilCount();
        glEnable(clipPlane);
        m_tube.Draw(list, true, false);
        glDisable(clipPlane);
        glDisable(GL_STENCIL_TEST);
        ReadStencilImage(view.x, view.y, w, h, mask);
        ExtractOutline(mask, edge);
      };
      halfOutline(true, GL_CLIP_PLANE0, m2, e2);
      halfOutline(false, GL_CLIP_PLANE1, m3, e3);

      // An outline painted in a colour, stippled or solid.
      auto paintOutline = [&](const CStencilImage& edge, std::uint32_t colour, bool bStippled) {
        glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        WriteStencilImage(view.x, view.y, w, h, edge, true, 1);
        if (bStippled) {
          SetHiddenOutlineStipple();
          glEnable(GL_POLYGON_STIPPLE);
        }
        FillStencilArea(colour);
        if (bStippled) glDisable(GL_POLYGON_STIPPLE);
        glDisable(GL_STENCIL_TEST);
      };
      glEnable(GL_DEPTH_TEST);
      paintOutline(e2, Li, false);
      paintOutline(e3, Li, true);
      paintOutline(e1, Pi, false);
      glPopAttrib();
      break;
    }
    default:
      FormatOutput("%s(%d):", "TubeOverlay", 360);
      FormatOutput("%s", "\u2605\u2605\u2605\u2605\u2605\u2605\u2605\u2605 Unknown Rendering method.\n");
      break;
  }
}
