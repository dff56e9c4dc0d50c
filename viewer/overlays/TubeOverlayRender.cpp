// Drawing of the nerve-canal tube: its section with the slice plane through the stencil buffer,
// and its two halves in 3D.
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

}  // namespace

void CTubeOverlay::DrawSectionToStencil(BOOL bWithBody) {
  m_bReverseFaces = 0;
  m_iClipPlane = 0;
  const int list = static_cast<int>(m_uiSphereList);
  BeginSectionStencil(GL_BACK);
  m_tube.Draw(list, bWithBody != FALSE, false);
  CountBackFacesDown(GL_FRONT);
  m_tube.Draw(list, bWithBody != FALSE, false);
  EndSectionStencil(GL_CLIP_PLANE0);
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
      ScissorTo({0, 0, w, h});
      GLint box[4] = {0, 0, 0, 0};
      glGetIntegerv(GL_SCISSOR_BOX, box);
      const CPixelRect image{box[0], box[1], box[2], box[3]};
      SetFlatSectionState();
      // The section's outline, found in the stencil the capping pass left.
      const auto markOutline = [&](bool bWithBody) {
        MarkSectionOutline(image, GL_BACK, GL_FRONT, [&] { m_tube.Draw(list, bWithBody, false); });
      };
      DrawSectionToStencil(TRUE);
      if (method == 1) {
        FillStencilArea(WithAlpha(L, c8));
        DrawSectionToStencil(FALSE);
        FillStencilArea(WithAlpha(P, c8));
      } else {
        markOutline(true);
        FillSectionOutline(L);
        DrawSectionToStencil(FALSE);
      }
      markOutline(false);
      FillSectionOutline(P);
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
      ReadStencilImage(w, h, m1);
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
        ReadStencilImage(w, h, mask);
        ExtractOutline(mask, edge);
      };
      halfOutline(true, GL_CLIP_PLANE0, m2, e2);
      halfOutline(false, GL_CLIP_PLANE1, m3, e3);

      // An outline painted in a colour, stippled or solid.
      auto paintOutline = [&](const CStencilImage& edge, std::uint32_t colour, bool bStippled) {
        glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        WriteStencilImage(w, h, edge, 1);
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
