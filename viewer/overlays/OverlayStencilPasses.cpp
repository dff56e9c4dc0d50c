// glStencilOpSeparate (OpenGL 2.0) from the library, as gl.h declares it with prototypes on.
#define GL_GLEXT_PROTOTYPES 1
#include "viewer/overlays/OverlayStencilPasses.h"

#include <algorithm>
#include <cmath>

namespace {

// The surface count lives in the low six stencil bits, 0 to 63. The section and inside bits lie
// above them, so a count and a mark can be written or tested apart through a mask.
constexpr unsigned kCountBits = 0x3Fu;

}  // namespace

void SetFlatSectionState() {
  glDisable(GL_LIGHTING);
  glDisable(GL_LIGHT0);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_DEPTH_TEST);
}

namespace {

// The face passed in is the one dropped, so GL_FRONT counts back faces. Each fragment adds one
// whether it passes the depth test or not. Colour writes, the stencil test and the clip plane stay
// switched when this returns.
void BeginCounting(GLbitfield clear, GLenum cullFace) {
  glEnable(GL_STENCIL_TEST);
  glClear(clear);
  glStencilFunc(GL_ALWAYS, 0, 0xFFFFFFFFu);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glEnable(GL_CLIP_PLANE0);
  glEnable(GL_CULL_FACE);
  glCullFace(cullFace);
  glStencilOp(GL_KEEP, GL_INCR, GL_INCR);
}

}  // namespace

// glGetClipPlane returns the plane in eye space; multiplying it by the column-major model matrix
// gives the same plane in model coordinates. With eye plane (0, 0, 1, 0) and a translation of 5 in
// z (model[14] = 5), the result is (0, 0, 1, 5).
void ClipPlane0Through(const GLdouble (&model)[16], GLdouble (&plane)[4]) {
  GLdouble eye[4] = {0, 0, 0, 0};
  glGetClipPlane(GL_CLIP_PLANE0, eye);
  for (int j = 0; j < 4; ++j)
    plane[j] = eye[0] * model[j * 4] + eye[1] * model[j * 4 + 1] + eye[2] * model[j * 4 + 2] + eye[3] * model[j * 4 + 3];
}

void BeginSectionStencil(GLenum cullFace) { BeginCounting(GL_STENCIL_BUFFER_BIT, cullFace); }

void BeginSectionCapping(GLenum cullFace) {
  // Clearing the stencil alone keeps the depth bits beside it, pixel by pixel; both together is
  // a plain fill.
  BeginCounting(GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, cullFace);
}

void CountBackFacesDown(GLenum cullFace) {
  glClear(GL_DEPTH_BUFFER_BIT);
  CountBackFacesDownOnClearedDepth(cullFace);
}

// Needs the counts of a preceding Begin call: GL_DECR stops at 0, so drawing this pass first would
// lose its decrements. What remains is the surplus of the first pass.
void CountBackFacesDownOnClearedDepth(GLenum cullFace) {
  glCullFace(cullFace);
  glStencilOp(GL_KEEP, GL_DECR, GL_DECR);
}

// The colour mask and the stencil test are left as they were, so the counts can still be used and
// the caller turns colour back on.
void EndSectionStencil(GLenum clipPlane) {
  glDisable(GL_CULL_FACE);
  glDisable(clipPlane);
  glEnable(GL_DEPTH_TEST);
}

// glPopAttrib brings back the state but not the stencil contents, so counts or marks held there
// before the call are gone.
void PaintMask(int x, int y, int width, int height, const CStencilImage& mask, std::uint32_t rgba) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glClear(GL_STENCIL_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  COpenGLStencilUtil::WriteStencilImage(x, y, width, height, mask, true, 1);
  COpenGLStencilUtil::FillStencilArea(rgba);
  glPopAttrib();
}

// Only ever narrows an active scissor: a box over x 0 to 100 and a rect at 80 of width 50 leave 80
// to 100. Without overlap the size is held at 0, which blocks all drawing, since glScissor rejects
// a negative size.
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

// Replaces the scissor box instead of narrowing it, and only sets the clear value; nothing is
// cleared here.
void BeginStencilOnly(const CPixelRect& box) {
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glDepthMask(GL_FALSE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_CLIP_PLANE0);
  glDisable(GL_CLIP_PLANE1);
  glDisable(GL_BLEND);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_POLYGON_STIPPLE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_STENCIL_TEST);
  glEnable(GL_SCISSOR_TEST);
  glScissor(box.x, box.y, box.width, box.height);
  glClearStencil(0);
}

CPixelRect CurrentScissorBox() {
  GLint box[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_SCISSOR_BOX, box);
  return {box[0], box[1], box[2], box[3]};
}

CPixelRect ViewportRect() {
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int x0 = std::max(0, viewport[0]), y0 = std::max(0, viewport[1]);
  return {x0, y0, std::max(0, viewport[0] + viewport[2] - x0), std::max(0, viewport[1] + viewport[3] - y0)};
}

// Bounds 10.4 to 20.2 become 8 to 23 before clamping to the image. Clamping in double comes before
// the casts, so huge values cannot overflow an int. On false the rect is left untouched.
bool GrownInto(const CPixelRect& image, double lowX, double lowY, double highX, double highY, CPixelRect& rect) {
  const double x0 = std::max<double>(image.x, std::floor(lowX) - 2);
  const double y0 = std::max<double>(image.y, std::floor(lowY) - 2);
  const double x1 = std::min<double>(image.x + image.width, std::ceil(highX) + 2);
  const double y1 = std::min<double>(image.y + image.height, std::ceil(highY) + 2);
  if (!(x1 > x0) || !(y1 > y0)) return false;
  rect = {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
  return true;
}

// The rect is overwritten even when the result is false. Rectangles that merely touch, 0 to 10 and
// 10 to 20, do not intersect.
bool Intersect(const CPixelRect& bounds, CPixelRect& rect) {
  const int x0 = std::max(bounds.x, rect.x), y0 = std::max(bounds.y, rect.y);
  const int x1 = std::min(bounds.x + bounds.width, rect.x + rect.width);
  const int y1 = std::min(bounds.y + bounds.height, rect.y + rect.height);
  rect = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  return x1 > x0 && y1 > y0;
}

CPixelRect Union(const std::vector<CPixelRect>& rects) {
  if (rects.empty()) return {};
  int x0 = rects.front().x, y0 = rects.front().y;
  int x1 = x0 + rects.front().width, y1 = y0 + rects.front().height;
  for (const CPixelRect& r : rects) {
    x0 = std::min(x0, r.x), y0 = std::min(y0, r.y);
    x1 = std::max(x1, r.x + r.width), y1 = std::max(y1, r.y + r.height);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

std::vector<CPixelRect> MergeOverlapping(std::vector<CPixelRect> rects) {
  std::erase_if(rects, [](const CPixelRect& r) { return r.width <= 0 || r.height <= 0; });
  // Each merge restarts the search, because the bounding box may reach a rectangle already found
  // separate. Every merge removes one entry, so the loop ends with no two overlapping.
  for (bool merged = true; merged;) {
    merged = false;
    for (std::size_t i = 0; i < rects.size() && !merged; ++i)
      for (std::size_t j = i + 1; j < rects.size() && !merged; ++j) {
        CPixelRect overlap = rects[j];
        if (!Intersect(rects[i], overlap)) continue;
        rects[i] = Union({rects[i], rects[j]});
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
        merged = true;
      }
  }
  return rects;
}

void MarkSection() {
  // One quad: the reference compares as 0 under the count mask and is written whole, so a count
  // becomes kSectionBit | kInsideBit and a zero count stays 0 (counts of 64 and its multiples,
  // beyond any solid's nesting, count as zero, as in the moved passes).
  glStencilMask(0xFFu);
  glStencilFunc(GL_LESS, static_cast<GLint>(kSectionBit | kInsideBit), kCountBits);
  // A failed test writes too, wiping old marks where the count is 0. The count itself is
  // overwritten, so counting must be finished by now.
  glStencilOp(GL_ZERO, GL_REPLACE, GL_REPLACE);
  COpenGLStencilUtil::DrawViewportQuad();
}

void SetMovedCount() {
  glEnable(GL_CLIP_PLANE0);
  glDisable(GL_CULL_FACE);
  glStencilMask(kCountBits);
  glStencilFunc(GL_ALWAYS, 0, 0xFFu);
  // The write mask keeps the wrap inside the count bits: 63 + 1 gives 0 there, 0 - 1 gives 63.
  glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_INCR_WRAP, GL_INCR_WRAP);
  glStencilOpSeparate(GL_BACK, GL_KEEP, GL_DECR_WRAP, GL_DECR_WRAP);
}

void EndMovedCount(const CPixelRect& box, int dx, int dy, bool clearCounts) {
  glDisable(GL_CLIP_PLANE0);
  glDisable(GL_CULL_FACE);
  // A pixel moved in from (x - dx, y - dy): the box's first column or row (dx or dy 1) or its last
  // (-1) has that neighbour outside the box.
  CPixelRect inner = box;
  if (dx != 0) inner.width -= 1;
  if (dy != 0) inner.height -= 1;
  if (dx > 0) inner.x += 1;
  if (dy > 0) inner.y += 1;
  if (inner.width > 0 && inner.height > 0) {
    glScissor(inner.x, inner.y, inner.width, inner.height);
    // Only the inside bit can change: it goes where the moved count is 0, while the section bit
    // stays.
    glStencilMask(kInsideBit);
    glStencilFunc(GL_EQUAL, 0, kCountBits);
    glStencilOp(GL_KEEP, GL_ZERO, GL_ZERO);
    COpenGLStencilUtil::DrawViewportQuad();
  }
  glScissor(box.x, box.y, box.width, box.height);
  if (!clearCounts) return;
  // The counts back to 0 by a quad: a scissored clear costs the driver far more.
  glStencilMask(kCountBits);
  glStencilFunc(GL_ALWAYS, 0, 0xFFu);
  glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
  COpenGLStencilUtil::DrawViewportQuad();
}

// Paints section pixels that lost their inside bit in some EndMovedCount, so MarkSection and the
// moved counts must come first.
void FillSectionOutline(std::uint32_t rgba) {
  COpenGLStencilUtil::FillStencilArea(rgba, GL_EQUAL, static_cast<GLint>(kSectionBit), kSectionBit | kInsideBit);
}
