#include <algorithm>

#include "geometry/GeometricObject.h"
#include "platform/gl/Gl.h"

namespace {

// Saves all attributes and both matrices and loads identities; the destructor restores them.
class IdentityScope {
 public:
  IdentityScope() {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
  }
  ~IdentityScope() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
  }
  IdentityScope(const IdentityScope&) = delete;
  IdentityScope& operator=(const IdentityScope&) = delete;
};

}  // namespace

void COpenGLStencilUtil::FillStencilArea(std::uint32_t rgba) {
  IdentityScope scope;
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_NOTEQUAL, 0, 0xFFFFFFFFu);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glColor4ub(static_cast<GLubyte>(rgba & 0xFF), static_cast<GLubyte>((rgba >> 8) & 0xFF),
             static_cast<GLubyte>((rgba >> 16) & 0xFF), static_cast<GLubyte>(rgba >> 24));
  glBegin(GL_QUADS);
  glVertex3d(-1, -1, 0);
  glVertex3d(1, -1, 0);
  glVertex3d(1, 1, 0);
  glVertex3d(-1, 1, 0);
  glEnd();
}

void COpenGLStencilUtil::WriteStencilImage(int w, int h, const unsigned char* mask, bool replace,
                                           int reference) {
  if (w <= 0 || h <= 0 || !mask) return;
  IdentityScope scope;
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, reference, 0xFFFFFFFFu);
  const GLenum op = replace ? GL_REPLACE : GL_KEEP;
  glStencilOp(GL_KEEP, op, op);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glDepthMask(GL_FALSE);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glViewport(0, 0, w, h);
  // Stencil indices go straight into the stencil buffer from the lower-left corner.
  glRasterPos2d(-1, -1);
  glDrawPixels(w, h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, mask);
}

void COpenGLStencilUtil::ReadStencilImage(int w, int h, unsigned char* mask) {
  if (w <= 0 || h <= 0 || !mask) return;
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, mask);
  glPopClientAttrib();
}

void COpenGLStencilUtil::ExtractOutline(int w, int h, const unsigned char* mask,
                                        unsigned char* outline) {
  if (w <= 0 || h <= 0) return;
  std::fill(outline, outline + static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  auto at = [&](int x, int y) { return mask[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)]; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!at(x, y)) continue;
      const bool edge = (x > 0 && !at(x - 1, y)) || (x + 1 < w && !at(x + 1, y)) ||
                        (y > 0 && !at(x, y - 1)) || (y + 1 < h && !at(x, y + 1));
      if (edge) outline[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] = 1;
    }
}

void COpenGLStencilUtil::SubtractMask(int w, int h, unsigned char* target,
                                      const unsigned char* source) {
  if (w <= 0 || h <= 0) return;
  const std::size_t size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  for (std::size_t i = 0; i < size; ++i)
    if (source[i]) target[i] = 0;
}

void COpenGLStencilUtil::DrawIntoStencil(COpenGLDisplayList& object, bool depthWrites) {
  glClear(GL_STENCIL_BUFFER_BIT);
  glEnable(GL_STENCIL_TEST);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(depthWrites ? GL_TRUE : GL_FALSE);
  glStencilFunc(GL_ALWAYS, 1, 0xFFFFFFFFu);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  object.Draw();
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glDisable(GL_STENCIL_TEST);
}

void COpenGLStencilUtil::PrepareStencilCount() {
  glEnable(GL_STENCIL_TEST);
  glClear(GL_STENCIL_BUFFER_BIT);
  glStencilFunc(GL_ALWAYS, 0, 0xFFFFFFFFu);
  glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
}

void COpenGLStencilUtil::DrawThroughMask(COpenGLDisplayList& object, int w, int h,
                                         const unsigned char* mask) {
  glClear(GL_STENCIL_BUFFER_BIT);
  WriteStencilImage(w, h, mask, false, 0);
  glEnable(GL_STENCIL_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glStencilFunc(GL_NOTEQUAL, 0, 0xFFFFFFFFu);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  object.Draw();
  glDisable(GL_STENCIL_TEST);
}
