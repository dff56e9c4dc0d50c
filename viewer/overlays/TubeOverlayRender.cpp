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

// Window rectangles of boxes in volume coordinates, projected with the current matrices and
// viewport, grown by two pixels and cut to the image.
class CBoxProjector {
 public:
  explicit CBoxProjector(const CPixelRect& image) : m_image(image) {
    glGetDoublev(GL_MODELVIEW_MATRIX, m_model);
    glGetDoublev(GL_PROJECTION_MATRIX, m_projection);
    glGetIntegerv(GL_VIEWPORT, m_viewport);
  }
  // Adds the rectangle of [low, high] unless nothing of it is left in the image; the whole image
  // when a corner cannot be projected.
  void Add(const C3DVectorD& low, const C3DVectorD& high, std::vector<CPixelRect>& rects) const {
    double lowX = 1e300, lowY = 1e300, highX = -1e300, highY = -1e300;
    for (int corner = 0; corner < 8; ++corner) {
      const C3DVectorD scene =
          C3DVectorD((corner & 1) ? high.x : low.x, (corner & 2) ? high.y : low.y, (corner & 4) ? high.z : low.z)
              .ToOpenGL();
      GLdouble wx = 0, wy = 0, wz = 0;
      if (gluProject(scene.x, scene.y, scene.z, m_model, m_projection, m_viewport, &wx, &wy, &wz) != GL_TRUE) {
        rects.push_back(m_image);
        return;
      }
      lowX = std::min(lowX, wx), highX = std::max(highX, wx);
      lowY = std::min(lowY, wy), highY = std::max(highY, wy);
    }
    CPixelRect rect;
    if (GrownInto(m_image, lowX, lowY, highX, highY, rect)) rects.push_back(rect);
  }

 private:
  CPixelRect m_image;
  GLdouble m_model[16], m_projection[16];
  GLint m_viewport[4];
};

// The markers the plane (n . p = d) cuts, drawn as CTube2::Draw draws them (the sphere list, a
// unit sphere, scaled to 0.3 times the point's radius): their indices, and the window rectangles
// outside which the markers' capping leaves the stencil 0, around each of them grown by two
// pixels, cut to the image and merged where they overlap.
std::vector<CPixelRect> CutMarkers(const CTube2& tube, const C3DVectorD& n, double d, const CPixelRect& image,
                                   std::vector<std::size_t>& indices) {
  std::vector<CPixelRect> rects;
  indices.clear();
  if (!tube.m_bVisible || !tube.m_bShowControlPoints || tube.m_controlCurve.Count() == 0) return rects;
  const CBoxProjector projector(image);
  const double length = n.Length();
  for (std::size_t j = 0; j < tube.m_vecControlSpheres.size(); ++j) {
    const CSphere<double>& marker = tube.m_vecControlSpheres[j];
    const double r = tube.MarkerRadius(j);
    const C3DVectorD centre = marker.v3dtfPosition;
    if (!marker.IsVisible() || std::abs(n.Dot(centre) - d) > r * length) continue;
    indices.push_back(j);
    projector.Add(centre - C3DVectorD(r, r, r), centre + C3DVectorD(r, r, r), rects);
  }
  return MergeOverlapping(std::move(rects));
}

// The window rectangles outside which the body's capping leaves the stencil 0: around the mesh
// pieces the plane (n . p = d) may cut. Every strip between two centre-line points lies in the
// box around their spheres, each cap in its end's sphere. A mesh from a display list may hold
// anything: the whole image.
std::vector<CPixelRect> CutBodyPieces(const CTube2& tube, const C3DVectorD& n, double d, const CPixelRect& image) {
  std::vector<CPixelRect> rects;
  const CPrimitiveTube& mesh = tube.m_mesh;
  if (!tube.m_bVisible || !tube.m_bShowTube || tube.m_controlCurve.Count() == 0 || !mesh.IsVisible()) return rects;
  if (mesh.GetListName() != 0) return {image};
  const std::vector<C3DVectorD>& p = mesh.Points();
  const std::vector<double>& r = mesh.Radii();
  if (p.empty() || r.size() != p.size()) return rects;
  const CBoxProjector projector(image);
  const double length = n.Length();
  for (std::size_t i = 0; i == 0 || i + 1 < p.size(); ++i) {
    const std::size_t j = std::min(i + 1, p.size() - 1);
    const double ri = std::abs(r[i]), rj = std::abs(r[j]);
    const double si = n.Dot(p[i]) - d, sj = n.Dot(p[j]) - d;
    const double margin = 1e-6 * (std::abs(d) + length * (p[i].Length() + p[j].Length() + ri + rj)) + 1e-9;
    // Not a number keeps the piece.
    if (std::min(si - ri * length, sj - rj * length) > margin || std::max(si + ri * length, sj + rj * length) < -margin)
      continue;
    const C3DVectorD low(std::min(p[i].x - ri, p[j].x - rj), std::min(p[i].y - ri, p[j].y - rj),
                         std::min(p[i].z - ri, p[j].z - rj));
    const C3DVectorD high(std::max(p[i].x + ri, p[j].x + rj), std::max(p[i].y + ri, p[j].y + rj),
                          std::max(p[i].z + ri, p[j].z + rj));
    projector.Add(low, high, rects);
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
  GLdouble model[16], plane[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  ClipPlane0Through(model, plane);
  const C3DVectorD normal(plane[0], plane[1], plane[2]);
  const double length = normal.Length();
  for (std::size_t j = 0; j < tube.m_vecControlSpheres.size(); ++j) {
    const CSphere<double>& marker = tube.m_vecControlSpheres[j];
    const double r = std::abs(tube.MarkerRadius(j));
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
  // The first pass writes no depth, so the depth the second one starts from is the cleared one.
  GLboolean depthWrites = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
  BeginSectionCapping(GL_BACK);
  glDepthMask(GL_FALSE);
  m_tube.DrawSelected(list, markers, bWithBody != FALSE);
  glDepthMask(depthWrites);
  CountBackFacesDownOnClearedDepth(GL_FRONT);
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
      // Where the capping with the body leaves the stencil non-zero: the body's cut pieces and
      // the cut markers.
      std::vector<CPixelRect> sections = CutBodyPieces(m_tube, n, d, image);
      sections.insert(sections.end(), markers.begin(), markers.end());
      sections = MergeOverlapping(std::move(sections));
      SetFlatSectionState();
      // The section's outline, found in the stencil the capping pass left, in the boxes.
      const auto markBodyOutline = [&] {
        MarkSectionOutline(sections, [&] { m_tube.Draw(list, true, false); });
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
        inBoxes(sections, [&] { FillStencilArea(WithAlpha(L, c8)); });
        DrawSectionToStencil(FALSE);
        inBoxes(markers, [&] { FillStencilArea(WithAlpha(P, c8)); });
      } else {
        markBodyOutline();
        inBoxes(sections, [&] { FillSectionOutline(L); });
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
