#include "viewer/overlays/OverlayStencilPasses.h"

void SetFlatSectionState() {
  glDisable(GL_LIGHTING);
  glDisable(GL_LIGHT0);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_DEPTH_TEST);
}

void BeginSectionStencil(GLenum cullFace) {
  glEnable(GL_STENCIL_TEST);
  glClear(GL_STENCIL_BUFFER_BIT);
  glStencilFunc(GL_ALWAYS, 0, 0xFFFFFFFFu);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glEnable(GL_CLIP_PLANE0);
  glEnable(GL_CULL_FACE);
  glCullFace(cullFace);
  glStencilOp(GL_KEEP, GL_INCR, GL_INCR);
}

void CountBackFacesDown(GLenum cullFace) {
  glClear(GL_DEPTH_BUFFER_BIT);
  glCullFace(cullFace);
  glStencilOp(GL_KEEP, GL_DECR, GL_DECR);
}

void EndSectionStencil(GLenum clipPlane) {
  glDisable(GL_CULL_FACE);
  glDisable(clipPlane);
  glEnable(GL_DEPTH_TEST);
}

void PaintMask(int x, int y, int width, int height, const CStencilImage& mask, std::uint32_t rgba) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glClear(GL_STENCIL_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  COpenGLStencilUtil::WriteStencilImage(x, y, width, height, mask, true, 1);
  COpenGLStencilUtil::FillStencilArea(rgba);
  glPopAttrib();
}
