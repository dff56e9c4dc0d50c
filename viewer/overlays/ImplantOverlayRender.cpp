// The implant's drawing over the slice images and its hit tests.
#include <algorithm>
#include <array>
#include <cmath>

#include "foundation/SmartLog.h"
#include "geometry/DebugOutput.h"
#include "platform/gl/Gl.h"
#include "platform/gl/GlLighting.h"
#include "viewer/model/RenderContext.h"
#include "viewer/model/SlicePlane.h"
#include "viewer/overlays/ImplantOverlay.h"
#include "viewer/overlays/OverlayStencilPasses.h"

namespace {

constexpr double kHitMargin = 0.1;  // millimetres

// Clip plane 0 keeps the normal side of the slice, clip plane 1 the other side; scene coordinates
// (x, z, -y) of the volume.
void SetClipPlanes(const C3DSlicePlane& plane) {
  const C3DVectorD& n = plane.vectNormal;
  const double d = n.Dot(plane.vectCenter) * plane.fMMPerVoxel;
  const GLdouble normalSide[4] = {n.x, n.z, -n.y, -d};
  const GLdouble otherSide[4] = {-n.x, -n.z, n.y, d};
  glClipPlane(GL_CLIP_PLANE0, normalSide);
  glClipPlane(GL_CLIP_PLANE1, otherSide);
}

void SetLitMaterial() {
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_NORMALIZE);
  plat::GlSetGreyMaterial();
}

// The window rectangle that holds everything the solid can draw: the projection of the cube around
// its bounding sphere (handle included), grown by two pixels and cut to the image (window
// pixels). Every stencil value outside it stays 0, so finding the outline only inside it gives the
// same picture as in the whole image. False when nothing of it lies in the image.
bool SolidWindowRect(const CImplant& solid, const CPixelRect& image, CPixelRect& rect) {
  GLdouble model[16], projection[16];
  GLint viewport[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  const CBoundingSphere<double>* pSphere = solid.CoarseBounding();
  const double radius = std::max(pSphere ? pSphere->tfRadius : 0.0, solid.m_handle.m_boundingSphere.tfRadius);
  const C3DVectorD centre = solid.v3dtfPosition.ToOpenGL();
  double lowX = 1e300, lowY = 1e300, highX = -1e300, highY = -1e300;
  for (int corner = 0; corner < 8; ++corner) {
    const double px = centre.x + ((corner & 1) ? radius : -radius);
    const double py = centre.y + ((corner & 2) ? radius : -radius);
    const double pz = centre.z + ((corner & 4) ? radius : -radius);
    GLdouble wx = 0, wy = 0, wz = 0;
    if (gluProject(px, py, pz, model, projection, viewport, &wx, &wy, &wz) != GL_TRUE) {
      rect = image;  // a projection that cannot be taken: the whole image
      return image.width > 0 && image.height > 0;
    }
    lowX = std::min(lowX, wx), highX = std::max(highX, wx);
    lowY = std::min(lowY, wy), highY = std::max(highY, wy);
  }
  return GrownInto(image, lowX, lowY, highX, highY, rect);
}

// Model coordinates of the facets to scene coordinates, as CImplant::DrawBody places them
// (column-major).
std::array<GLdouble, 16> BodyToScene(const CImplant& solid) {
  std::array<GLdouble, 16> matrix{};
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  solid.MultBodyMatrix();
  glGetDoublev(GL_MODELVIEW_MATRIX, matrix.data());
  glPopMatrix();
  return matrix;
}

// The facets' vertices as glVertex3d hands them on, three floats each, less the facets that clip
// plane 0 cuts away whole with the current model-view matrix: they leave nothing in any buffer.
// Only facets more than a micrometre (of eye space) beyond the plane are left out, far above the
// rounding of the clipping itself.
std::vector<float> KeptFacetVertices(const CImplant& solid) {
  GLdouble eye[4] = {0, 0, 0, 0}, model[16], body[4];
  glGetClipPlane(GL_CLIP_PLANE0, eye);
  glPushMatrix();
  solid.MultBodyMatrix();
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  glPopMatrix();
  ClipPlane0Through(model, body);
  const double margin = -1e-3 * std::sqrt(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]);
  const auto cut = [&](const C3DVectorD& v) { return body[0] * v.x + body[1] * v.y + body[2] * v.z + body[3] < margin; };
  std::vector<float> vertices;
  vertices.reserve(solid.Facets().size() * 9);
  for (const CFacet& facet : solid.Facets()) {
    if (cut(facet.vertex[0]) && cut(facet.vertex[1]) && cut(facet.vertex[2])) continue;
    for (const C3DVectorD& v : facet.vertex) {
      vertices.push_back(static_cast<float>(v.x));
      vertices.push_back(static_cast<float>(v.y));
      vertices.push_back(static_cast<float>(v.z));
    }
  }
  return vertices;
}

// Draws the solid as CImplant::Draw does into the stencil and depth, its body from `vertices`
// (KeptFacetVertices) unless it comes from a display list. Colour and lighting are left out:
// colour writes are off while it counts.
void DrawKeptSolid(CImplant& solid, const std::vector<float>& vertices, bool withLineHandle) {
  if (solid.GetListName() != 0) {
    solid.Draw();
    return;
  }
  if (solid.iHandleMode == 1 || (withLineHandle && solid.iHandleMode == 2)) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    solid.DrawHandle();
    glPopAttrib();
  }
  if (vertices.empty()) return;
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, vertices.data());
  glPushMatrix();
  solid.MultBodyMatrix();
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size() / 3));
  glPopMatrix();
  glPopClientAttrib();
}

C3DVectorD Transform(const std::array<GLdouble, 16>& m, const C3DVectorD& p) {
  return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
          m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// Collects the window bounds of what clip plane 0 keeps of convex hulls in scene coordinates:
// their kept corners and where their edges (pairs of corners) cross the plane.
class CKeptBounds {
 public:
  CKeptBounds() {
    glGetDoublev(GL_MODELVIEW_MATRIX, m_model);
    glGetDoublev(GL_PROJECTION_MATRIX, m_projection);
    glGetIntegerv(GL_VIEWPORT, m_viewport);
    ClipPlane0Through(m_model, m_plane);
  }
  // The eight corners of a box (corner i takes bit 0, 1, 2 for its first, second, third axis).
  void AddBox(const C3DVectorD (&corners)[8]) {
    double side[8];
    for (int i = 0; i < 8; ++i) {
      side[i] = Side(corners[i]);
      if (side[i] >= 0) Add(corners[i]);
    }
    for (int i = 0; i < 8; ++i)
      for (int bit = 1; bit < 8; bit <<= 1) {
        const int j = i | bit;
        if (j == i || (side[i] >= 0) == (side[j] >= 0)) continue;
        const double t = side[i] / (side[i] - side[j]);
        Add(corners[i] + (corners[j] - corners[i]) * t);
      }
  }
  // False when no point was kept.
  bool Rect(const CPixelRect& image, CPixelRect& rect) const {
    if (!m_bAny) return false;
    if (!m_bProjected) {
      rect = image;
      return image.width > 0 && image.height > 0;
    }
    return GrownInto(image, m_lowX, m_lowY, m_highX, m_highY, rect);
  }

 private:
  double Side(const C3DVectorD& p) const {
    return m_plane[0] * p.x + m_plane[1] * p.y + m_plane[2] * p.z + m_plane[3];
  }
  void Add(const C3DVectorD& p) {
    m_bAny = true;
    GLdouble wx = 0, wy = 0, wz = 0;
    if (gluProject(p.x, p.y, p.z, m_model, m_projection, m_viewport, &wx, &wy, &wz) != GL_TRUE) {
      m_bProjected = false;  // a point the projection cannot take: the whole image
      return;
    }
    m_lowX = std::min(m_lowX, wx), m_highX = std::max(m_highX, wx);
    m_lowY = std::min(m_lowY, wy), m_highY = std::max(m_highY, wy);
  }

  GLdouble m_plane[4];
  GLdouble m_model[16], m_projection[16];
  GLint m_viewport[4];
  bool m_bAny = false, m_bProjected = true;
  double m_lowX = 1e300, m_lowY = 1e300, m_highX = -1e300, m_highY = -1e300;
};

// The window rectangle that holds every pixel the capping passes can leave non-zero: what clip
// plane 0 keeps of the box around the facets and, when the handle is drawn as a solid, of the
// handle cylinder's box, projected and grown by two pixels. False when nothing is kept. A body
// drawn from a display list may hold anything: the whole image.
bool SectionWindowRect(const CImplant& solid, const CPixelRect& image, CPixelRect& rect) {
  const std::vector<CFacet>& facets = solid.Facets();
  if (facets.empty() || !solid.IsVisible()) return false;
  if (solid.GetListName() != 0) {
    rect = image;
    return image.width > 0 && image.height > 0;
  }
  C3DVectorD low = facets.front().vertex[0], high = low;
  for (const CFacet& facet : facets)
    for (const C3DVectorD& v : facet.vertex) {
      low = C3DVectorD(std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z));
      high = C3DVectorD(std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z));
    }
  const std::array<GLdouble, 16> toScene = BodyToScene(solid);
  C3DVectorD corners[8];
  for (int i = 0; i < 8; ++i)
    corners[i] = Transform(toScene, C3DVectorD((i & 1) ? high.x : low.x, (i & 2) ? high.y : low.y,
                                                (i & 4) ? high.z : low.z));
  CKeptBounds bounds;
  bounds.AddBox(corners);
  if (solid.iHandleMode == 1) {
    // The handle's unit cylinder scaled to its radius, from its minimum to its maximum on the axis.
    const CCylinder<double>& handle = solid.m_handle;
    const C3DVectorD& m = handle.v3dtfMainDirection;
    const C3DVectorD s = handle.v3dtfSubDirection, t = m.Cross(s);
    const double r = handle.GetRadius();
    for (int i = 0; i < 8; ++i)
      corners[i] = (handle.v3dtfPosition + m * ((i & 1) ? handle.GetMaxMainAxis() : handle.GetMinMainAxis()) +
                    s * ((i & 2) ? r : -r) + t * ((i & 4) ? r : -r))
                       .ToOpenGL();
    bounds.AddBox(corners);
  }
  return bounds.Rect(image, rect);
}

}  // namespace

void CImplantOverlay::Render(CRenderContext* pContext, COLORREF type, BOOL bCheck) {
  if (!pContext) return;
  // The solid draws its facets itself; the handle is the window's closed unit cylinder.
  m_implant.SetListNames(0, static_cast<int>(pContext->GetList(6)));
  Render(&pContext->GetPlane(), static_cast<int>(type), bCheck);
}

void CImplantOverlay::SetSolidColors(std::uint32_t rgbaImplant, std::uint32_t rgbaHandle, BYTE alpha) {
  m_implant.SetImplantColor(WithAlpha(rgbaImplant, alpha));
  m_implant.SetHandleColor(WithAlpha(rgbaHandle, alpha));
}

void CImplantOverlay::Render(const C3DSlicePlane* pPlane, int iType, BOOL bCheck) {
  CSmartLog_ log(GetLogChannel(), L"x7ON| CImplantOverlay::Render()");
  if (!pPlane || !IsVisible()) return;
  if (Is3ShapeModel()) iType = 5;
  if (bCheck && !m_implant.IsCutByPlane(pPlane->GetCenterMM(), pPlane->vectNormal, 0.0)) return;
  const std::uint32_t rgbaImplant = WithAlpha(m_implant.GetImplantColor(), 0xFF);
  const std::uint32_t rgbaHandle = WithAlpha(m_implant.GetHandleColor(), 0xFF);
  const CPixelRect image = ViewportRect();
  SetClipPlanes(*pPlane);
  switch (iType) {
    case 0:
    case 3: DrawLit(*pPlane, iType, rgbaImplant, rgbaHandle); break;
    case 1:
    case 4: DrawCrossSection(iType, rgbaImplant, image); break;
    case 5: DrawContour(rgbaImplant, rgbaHandle, image); break;
    default:
      FormatOutput("%s(%d):", "ImplantOverlay", 409);
      FormatOutput("\u2605\u2605\u2605\u2605\u2605\u2605\u2605\u2605 Unknown Rendering method.\n");
      break;
  }
}

void CImplantOverlay::DrawLit(const C3DSlicePlane&, int iType, std::uint32_t rgbaImplant, std::uint32_t rgbaHandle) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  SetLitMaterial();
  if (iType == 3) {
    // The far side first, translucent.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    SetSolidColors(rgbaImplant, rgbaHandle, m_byteOpacity3D);
    DrawFarSideBlended([this] { m_implant.Draw(); });
    glPopAttrib();
  }
  glEnable(GL_CLIP_PLANE0);
  glPushMatrix();
  SetSolidColors(rgbaImplant, rgbaHandle, 0xFF);
  m_implant.Draw();
  glPopMatrix();
  glDisable(GL_CLIP_PLANE0);
  glPopAttrib();
}

void CImplantOverlay::DrawCrossSection(int iType, std::uint32_t rgbaImplant, const CPixelRect& image) {
  // Nothing of the solid reaches the window outside `rect`, nothing of its section outside `box`:
  // the stencil work stays in the box, and outside it the stencil would have stayed 0.
  CPixelRect rect, box;
  if (!SolidWindowRect(m_implant, image, rect)) return;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  ScissorTo(rect);
  rect = CurrentScissorBox();
  const bool bSection = SectionWindowRect(m_implant, image, box) && Intersect(rect, box);
  SetFlatSectionState();

  m_bReverseFaces = 0;
  m_iClipPlane = 0;
  if (bSection) {
    // Stencil capping: front faces of the clipped solid count up, back faces down; what stays
    // non-zero is where the slice plane cuts through the solid. Stencil and depth are cleared in
    // the whole rectangle, as the capping there would leave them.
    const std::vector<float> vertices = m_implant.GetListName() == 0 ? KeptFacetVertices(m_implant) : std::vector<float>();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // The first pass writes no depth, so the second starts from the depth cleared here.
    GLboolean depthWrites = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    SetScissor(rect);
    BeginSectionCapping(GL_BACK);
    SetScissor(box);
    glDepthMask(GL_FALSE);
    DrawKeptSolid(m_implant, vertices, true);
    glDepthMask(depthWrites);
    CountBackFacesDownOnClearedDepth(m_bReverseFaces ? GL_BACK : GL_FRONT);
    DrawKeptSolid(m_implant, vertices, true);
    EndSectionStencil(static_cast<GLenum>(GL_CLIP_PLANE0 + m_iClipPlane));
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    // The cut area tinted (type 1) or left as it is (type 4: alpha 0).
    FillStencilArea(WithAlpha(rgbaImplant, iType == 1 ? m_byteOpacityCS : 0));
    // The line handle counts up and down alike: only a solid handle is drawn.
    MarkSectionOutline({box}, [&] { DrawKeptSolid(m_implant, vertices, false); });
  } else {
    glClear(GL_DEPTH_BUFFER_BIT);
  }

  // The line handle only outside the cut area, through the stencil, which the capping cleared in
  // the whole rectangle (the handle lies in it too).
  if (m_implant.iHandleMode == 2) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_DEPTH_TEST);
    SetScissor(rect);
    if (bSection) {
      glEnable(GL_STENCIL_TEST);
      glStencilFunc(GL_EQUAL, 0, kSectionBit);
      glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    } else {
      glDisable(GL_STENCIL_TEST);
    }
    m_implant.DrawHandle();
    glPopAttrib();
  }

  // The one-pixel outline, opaque.
  if (bSection) FillSectionOutline(WithAlpha(rgbaImplant, 0xFF));
  glDisable(GL_STENCIL_TEST);
  glPopAttrib();
}

void CImplantOverlay::DrawContour(std::uint32_t rgbaImplant, std::uint32_t rgbaHandle, const CPixelRect& image) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  SetFlatSectionState();
  CStencilImage contour(image.width, image.height);

  // With both clip planes on, only the facet edges in the slice plane reach the stencil.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  m_bReverseFaces = 1;
  m_iClipPlane = 0;
  BeginSectionStencil(GL_FRONT);
  m_bReverseFaces = 0;
  m_iClipPlane = 1;
  glEnable(GL_CLIP_PLANE1);
  glCullFace(GL_BACK);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  if (!m_implant.Facets().empty()) m_implant.DrawBody();
  glDisable(GL_CULL_FACE);
  glDisable(GL_CLIP_PLANE1);
  glEnable(GL_DEPTH_TEST);
  glPopAttrib();

  ReadStencilImage(image.x, image.y, image.width, image.height, contour);
  if (m_bSelected) DilateMask(contour, 1);

  PaintMask(image.x, image.y, image.width, image.height, contour, WithAlpha(rgbaImplant, 0xFF));
  glDisable(GL_STENCIL_TEST);
  glPopAttrib();

  if (m_bSelected) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    SetSolidColors(rgbaImplant, rgbaHandle, m_byteOpacity3D);
    DrawFarSideBlended([this] { m_implant.DrawHandle(); });
    glPopAttrib();
  }

  // The handle lit on the normal side.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  SetLitMaterial();
  glEnable(GL_CLIP_PLANE0);
  glPushMatrix();
  SetSolidColors(rgbaImplant, rgbaHandle, 0xFF);
  UpdateHandleMode();
  m_implant.DrawHandle();
  glPopMatrix();
  glDisable(GL_CLIP_PLANE0);
  glPopAttrib();
}

// ---- Hit tests ----

BOOL CImplantOverlay::HitTestBodyAndHandle(const C3DVectorD& point, const C3DVectorD& direction) {
  if (!IsVisible()) return 0;
  const auto hits = [&](CGeometricObject<double>& solid) {
    return m_bSelected ? solid.IsRayNear(point, direction, kHitMargin) : solid.ContainsPoint(point, kHitMargin);
  };
  if (Is3ShapeModel()) {
    if (hits(m_implant.m_handle)) return 2;
    if (hits(m_implant)) return 1;
    return 0;
  }
  if (hits(m_implant)) return 1;
  if (hits(m_implant.m_handle)) return 2;
  return 0;
}

BOOL CImplantOverlay::HitTest(const C3DSlicePlane& plane, const C2DVectorD&, const C2DVectorD& point, CDC*) {
  const C3DVectorD volumePoint = plane.PlaneToVolume(C3DVectorD(point.x, point.y, 0));
  return HitTestBodyAndHandle(volumePoint, plane.vectNormal) != 0 ? TRUE : FALSE;
}
