// Drawing of the nerve-canal tube: its section with the slice plane through the stencil buffer,
// and its two halves in 3D.
#include <vector>

#include "geometry/DebugOutput.h"
#include "platform/gl/Gl.h"
#include "viewer/model/SlicePlane.h"
#include "viewer/overlays/TubeOverlay.h"

namespace {

// COLORREF with its alpha byte replaced.
std::uint32_t WithAlpha(std::uint32_t color, unsigned alpha) {
  return (color & 0xFFFFFFu) | ((alpha & 0xFFu) << 24);
}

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

}  // namespace

void CTubeOverlay::DrawSectionToStencil(BOOL bWithBody) {
  m_bReverseFaces = 0;
  m_iClipPlane = 0;
  const int list = static_cast<int>(m_uiSphereList);
  glEnable(GL_STENCIL_TEST);
  glClear(GL_STENCIL_BUFFER_BIT);
  glStencilFunc(GL_ALWAYS, 0, 0xFFFFFFFFu);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glEnable(GL_CLIP_PLANE0);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glStencilOp(GL_KEEP, GL_INCR, GL_INCR);
  m_tube.Draw(list, bWithBody != FALSE, false);
  glClear(GL_DEPTH_BUFFER_BIT);
  glCullFace(GL_FRONT);
  glStencilOp(GL_KEEP, GL_DECR, GL_DECR);
  m_tube.Draw(list, bWithBody != FALSE, false);
  glDisable(GL_CULL_FACE);
  glDisable(GL_CLIP_PLANE0);
  glEnable(GL_DEPTH_TEST);
}

void CTubeOverlay::Render(const C3DSlicePlane* pPlane, int method, BOOL bOnlyIfCut) {
  if (!pPlane || !IsVisible()) return;
  const C3DVectorD c = pPlane->GetCenterMM();
  const C3DVectorD n = pPlane->vectNormal;
  if (bOnlyIfCut && m_tube.PlaneHits(c, n, 0).empty()) return;
  const std::uint32_t P = WithAlpha(GetPointColor(), 0xFF);
  const std::uint32_t L = WithAlpha(GetLineColor(), 0xFF);
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int w = viewport[0] + viewport[2], h = viewport[1] + viewport[3];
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
      const GLfloat grey[4] = {0.5f, 0.5f, 0.5f, 1.0f}, white[4] = {1, 1, 1, 1};
      glMaterialfv(GL_FRONT, GL_AMBIENT, grey);
      glMaterialfv(GL_FRONT, GL_DIFFUSE, grey);
      glMaterialfv(GL_FRONT, GL_SPECULAR, white);
      glMaterialf(GL_FRONT, GL_SHININESS, 50.0f);
      if (method == 3) {
        glEnable(GL_CLIP_PLANE1);
        glPushMatrix();
        m_tube.m_dwColorControlPoint = WithAlpha(P, ucOpacity3D);
        m_tube.m_dwColorOther = WithAlpha(L, ucOpacity3D);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        m_tube.Draw(list, true, true);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glDisable(GL_CLIP_PLANE1);
        glPopMatrix();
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
      glDisable(GL_LIGHTING);
      glDisable(GL_LIGHT0);
      glEnable(GL_COLOR_MATERIAL);
      glEnable(GL_DEPTH_TEST);
      CStencilImage a(w, h), b(w, h);
      DrawSectionToStencil(TRUE);
      if (method == 1) {
        FillStencilArea(WithAlpha(L, c8));
        a.Resize(w, h);
        b.Resize(w, h);
        DrawSectionToStencil(FALSE);
        ReadStencilImage(w, h, a);
        ExtractOutline(a, b);
        FillStencilArea(WithAlpha(P, c8));
      } else {
        ReadStencilImage(w, h, a);
        ExtractOutline(a, b);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glClear(GL_STENCIL_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        WriteStencilImage(w, h, b, 1);
        FillStencilArea(L);
        glPopAttrib();
        a.Resize(w, h);
        b.Resize(w, h);
        DrawSectionToStencil(FALSE);
        ReadStencilImage(w, h, a);
        ExtractOutline(a, b);
      }
      glPushAttrib(GL_ALL_ATTRIB_BITS);
      glClear(GL_STENCIL_BUFFER_BIT);
      glDisable(GL_DEPTH_TEST);
      WriteStencilImage(w, h, b, 1);
      FillStencilArea(P);
      glPopAttrib();
      glDisable(GL_STENCIL_TEST);
      glPopAttrib();
      break;
    }
    case 2: {
      const std::uint32_t Li = Inverted(L), Pi = Inverted(P);
      const std::uint32_t F = WithAlpha(P, (2u * ucOpacityCS) % 256u);
      glPushAttrib(GL_ALL_ATTRIB_BITS);
      glDisable(GL_LIGHTING);
      glDisable(GL_LIGHT0);
      glEnable(GL_COLOR_MATERIAL);
      glEnable(GL_DEPTH_TEST);
      CStencilImage m1(w, h), m2(w, h), m3(w, h), e1(w, h), e2(w, h), e3(w, h);
      DrawSectionToStencil(TRUE);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      FillStencilArea(F);
      ReadStencilImage(w, h, m1);
      ExtractOutline(m1, e1);

      glClear(GL_DEPTH_BUFFER_BIT);
      glEnable(GL_DEPTH_TEST);
      PrepareStencilCount();
      glEnable(GL_CLIP_PLANE0);
      m_tube.Draw(list, true, false);
      glDisable(GL_CLIP_PLANE0);
      glDisable(GL_STENCIL_TEST);
      ReadStencilImage(w, h, m2);
      ExtractOutline(m2, e2);

      glClear(GL_DEPTH_BUFFER_BIT);
      glDisable(GL_DEPTH_TEST);
      PrepareStencilCount();
      glEnable(GL_CLIP_PLANE1);
      m_tube.Draw(list, true, false);
      glDisable(GL_CLIP_PLANE1);
      glDisable(GL_STENCIL_TEST);
      ReadStencilImage(w, h, m3);
      ExtractOutline(m3, e3);

      glEnable(GL_DEPTH_TEST);
      glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
      WriteStencilImage(w, h, e2, 1);
      FillStencilArea(Li);
      glDisable(GL_STENCIL_TEST);

      glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
      WriteStencilImage(w, h, e3, 1);
      SetHiddenOutlineStipple();
      glEnable(GL_POLYGON_STIPPLE);
      FillStencilArea(Li);
      glDisable(GL_POLYGON_STIPPLE);
      glDisable(GL_STENCIL_TEST);

      glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
      WriteStencilImage(w, h, e1, 1);
      FillStencilArea(Pi);
      glDisable(GL_STENCIL_TEST);
      glPopAttrib();
      break;
    }
    default:
      FormatOutput("%s(%d):", "TubeOverlay", 360);
      FormatOutput("%s", "\u2605\u2605\u2605\u2605\u2605\u2605\u2605\u2605 Unknown Rendering method.\n");
      break;
  }
}
