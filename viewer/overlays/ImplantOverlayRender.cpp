// The implant's drawing over the slice images and its hit tests.
#include <algorithm>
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
// its bounding sphere (handle included), grown by two pixels and cut to the image. Every stencil
// value outside it stays 0, so reading, outlining and writing back only this rectangle gives the
// same picture as the whole image. False when nothing of it lies in the image.
struct CPixelRect {
  int x = 0, y = 0, width = 0, height = 0;
};

bool SolidWindowRect(const CImplant& solid, int imageWidth, int imageHeight, CPixelRect& rect) {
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
      rect = {0, 0, imageWidth, imageHeight};  // a projection that cannot be taken: the whole image
      return imageWidth > 0 && imageHeight > 0;
    }
    lowX = std::min(lowX, wx), highX = std::max(highX, wx);
    lowY = std::min(lowY, wy), highY = std::max(highY, wy);
  }
  const double x0 = std::max(0.0, std::floor(lowX) - 2), y0 = std::max(0.0, std::floor(lowY) - 2);
  const double x1 = std::min<double>(imageWidth, std::ceil(highX) + 2);
  const double y1 = std::min<double>(imageHeight, std::ceil(highY) + 2);
  if (!(x1 > x0) || !(y1 > y0)) return false;
  rect = {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
  return true;
}

// A scissor box of the rectangle (within a scissor box already set), so the clears and fills of the
// section stay inside it.
void ScissorTo(const CPixelRect& rect) {
  int x0 = rect.x, y0 = rect.y, x1 = rect.x + rect.width, y1 = rect.y + rect.height;
  if (glIsEnabled(GL_SCISSOR_TEST)) {
    GLint box[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    x0 = std::max(x0, box[0]), y0 = std::max(y0, box[1]);
    x1 = std::min(x1, box[0] + box[2]), y1 = std::min(y1, box[1] + box[3]);
  }
  glEnable(GL_SCISSOR_TEST);
  glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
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
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int width = viewport[0] + viewport[2], height = viewport[1] + viewport[3];
  SetClipPlanes(*pPlane);
  switch (iType) {
    case 0:
    case 3: DrawLit(*pPlane, iType, rgbaImplant, rgbaHandle); break;
    case 1:
    case 4: DrawCrossSection(iType, rgbaImplant, width, height); break;
    case 5: DrawContour(rgbaImplant, rgbaHandle, width, height); break;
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

void CImplantOverlay::DrawCrossSection(int iType, std::uint32_t rgbaImplant, int width, int height) {
  // Nothing of the solid reaches the window outside this rectangle.
  CPixelRect rect;
  if (!SolidWindowRect(m_implant, width, height, rect)) return;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  ScissorTo(rect);
  SetFlatSectionState();
  CStencilImage area, outline;

  // Stencil capping: front faces of the clipped solid count up, back faces down; what stays
  // non-zero is where the slice plane cuts through the solid.
  m_bReverseFaces = 0;
  m_iClipPlane = 0;
  BeginSectionStencil(GL_BACK);
  m_implant.Draw();
  CountBackFacesDown(m_bReverseFaces ? GL_BACK : GL_FRONT);
  m_implant.Draw();
  EndSectionStencil(static_cast<GLenum>(GL_CLIP_PLANE0 + m_iClipPlane));
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

  ReadStencilImage(rect.x, rect.y, rect.width, rect.height, area);
  ExtractOutline(area, outline);
  // The cut area tinted (type 1) or left as it is (type 4: alpha 0).
  FillStencilArea(WithAlpha(rgbaImplant, iType == 1 ? m_byteOpacityCS : 0));

  // The line handle only outside the cut area (the rectangle holds the handle too).
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glEnable(GL_STENCIL_TEST);
  glDisable(GL_DEPTH_TEST);
  glStencilFunc(GL_EQUAL, 0, 0xFFFFFFFFu);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  if (m_implant.iHandleMode == 2) m_implant.DrawHandle();
  glPopAttrib();

  // The one-pixel outline, opaque.
  PaintMask(rect.x, rect.y, rect.width, rect.height, outline, WithAlpha(rgbaImplant, 0xFF));
  glDisable(GL_STENCIL_TEST);
  glPopAttrib();
}

void CImplantOverlay::DrawContour(std::uint32_t rgbaImplant, std::uint32_t rgbaHandle, int width, int height) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  SetFlatSectionState();
  CStencilImage contour(width, height);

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

  ReadStencilImage(width, height, contour);
  if (m_bSelected) DilateMask(contour, 1);

  PaintMask(0, 0, width, height, contour, WithAlpha(rgbaImplant, 0xFF));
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
    return m_bSelected ? solid.IsLineNear(point, direction, kHitMargin) : solid.ContainsPoint(point, kHitMargin);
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
