// The stencil passes the implant and the tube share for their section with the slice plane, on
// the current OpenGL context, and their colour arithmetic (COLORREF: red in the low byte, alpha in
// the high byte).
//   Section capping: BeginSectionStencil clears the stencil, turns colour writes off, clip plane 0
// and face culling on, and counts up the faces the given cull face lets through; the caller draws
// the solid. CountBackFacesDown clears the depth and counts down the faces `cullFace` lets through;
// the caller draws the solid again. EndSectionStencil turns culling and `clipPlane` off and the
// depth test on; what stays non-zero is where the plane cuts the solid. Colour writes stay off.
// BeginSectionCapping is BeginSectionStencil that clears the depth too, for a capping pair: the
// depth the first pass leaves is cleared again before the second, and both its depth tests'
// outcomes count up alike, so only the time differs (one fill of both is far cheaper). When the
// first pass of such a pair wrote no depth, CountBackFacesDownOnClearedDepth counts down without
// clearing it again (a clear of the depth alone keeps the stencil bits beside it, pixel by pixel).
//   PaintMask writes a mask (width x height from the window point (x, y)) into a cleared stencil
// and fills it in a colour with the depth test off; the attributes are restored after.
//   MarkSectionOutline finds the section's one-pixel outline inside the stencil without reading it
// back: it turns the counts a capping pass left into kSectionBit and, by counting the solid again
// with the viewport moved one pixel each way, keeps kInsideBit only on section pixels whose four
// neighbours are section pixels too (neighbours outside the box count as section pixels, as in
// ExtractOutline of the box's image). The outline is then kSectionBit without kInsideBit
// (FillSectionOutline). The moved passes count front faces up and back faces down together,
// modulo 64.
#pragma once
#include <cstdint>
#include <vector>

#include "geometry/GeometricObject.h"
#include "platform/gl/Gl.h"

// Unlit, colour from glColor, depth-tested: the state the section pictures draw in.
void SetFlatSectionState();

// Clip plane 0, which OpenGL keeps in eye coordinates, in the object coordinates of the model-view
// matrix `model` (column-major): the points p with plane . (p, 1) >= 0 are kept.
void ClipPlane0Through(const GLdouble (&model)[16], GLdouble (&plane)[4]);

void BeginSectionStencil(GLenum cullFace);
void BeginSectionCapping(GLenum cullFace);
void CountBackFacesDown(GLenum cullFace);
void CountBackFacesDownOnClearedDepth(GLenum cullFace);
void EndSectionStencil(GLenum clipPlane);
void PaintMask(int x, int y, int width, int height, const CStencilImage& mask, std::uint32_t rgba);

// A rectangle of window pixels.
struct CPixelRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// Turns the scissor test on with the rectangle, cut to the scissor box already set.
void ScissorTo(const CPixelRect& rect);
// glScissor of the rectangle.
inline void SetScissor(const CPixelRect& rect) { glScissor(rect.x, rect.y, rect.width, rect.height); }
CPixelRect CurrentScissorBox();
// The current viewport less what lies left of or below the framebuffer's origin: the picture the
// overlays draw on, which need not start at the framebuffer's origin (a strip of a composed
// picture, an image inside its window).
CPixelRect ViewportRect();
// The window pixels around [lowX, highX] x [lowY, highY] grown by two pixels, cut to the image;
// false when nothing is left.
bool GrownInto(const CPixelRect& image, double lowX, double lowY, double highX, double highY, CPixelRect& rect);
// Cuts `rect` to `bounds`; false when nothing is left.
bool Intersect(const CPixelRect& bounds, CPixelRect& rect);
// The rectangle around all of them (none: empty).
CPixelRect Union(const std::vector<CPixelRect>& rects);
// Joins overlapping rectangles (into the rectangle around both) until none overlap; empty ones
// are dropped.
std::vector<CPixelRect> MergeOverlapping(std::vector<CPixelRect> rects);

// The stencil bits the section outline passes leave.
constexpr unsigned kSectionBit = 0x80u;
constexpr unsigned kInsideBit = 0x40u;

// The steps of MarkSectionOutline, each on the state the one before left.
// Stencil-only drawing inside the box (the scissor box): colour and depth writes off; no depth
// test, blending, lighting, clip planes or culling.
void BeginStencilOnly(const CPixelRect& box);
// Section pixels (a count that is not 0 modulo 64) take kSectionBit | kInsideBit, the rest 0,
// inside the scissor box.
void MarkSection();
// Sets up one pass of the solid counted in the stencil's low six bits, modulo 64, front faces up
// and back faces down, with clip plane 0 on; the other bits stay as they are.
void SetMovedCount();
// After the passes drawn with the viewport moved by (dx, dy) pixels: the box's section pixels
// whose neighbour (x - dx, y - dy) was not counted lose kInsideBit, except on the box's edge where
// that neighbour lies outside the box. Clears the count bits for the next move when asked; clip
// plane 0 and culling off.
void EndMovedCount(const CPixelRect& box, int dx, int dy, bool clearCounts);

// After a capping pass that ended with the stencil counts of the section (EndSectionStencil):
// marks, inside the boxes (disjoint window rectangles outside which the counts are 0), the section
// and its inside by drawing the solid (`draw`) four more times, front faces counting up and back
// faces down. Between the boxes the stencil is left as the counting leaves it, and in them the
// count bits as the last move left them (the result is in kSectionBit and kInsideBit). Colour
// and depth stay untouched; the attributes are restored after.
template <class Draw>
void MarkSectionOutline(const std::vector<CPixelRect>& boxes, Draw draw) {
  if (boxes.empty()) return;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  const CPixelRect all = Union(boxes);
  BeginStencilOnly(all);
  for (const CPixelRect& box : boxes) {
    SetScissor(box);
    MarkSection();
  }
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  static constexpr int kMoves[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (const auto& move : kMoves) {
    glViewport(viewport[0] + move[0], viewport[1] + move[1], viewport[2], viewport[3]);
    SetScissor(all);
    SetMovedCount();
    draw();
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    for (const CPixelRect& box : boxes) EndMovedCount(box, move[0], move[1], &move != &kMoves[3]);
  }
  glPopAttrib();
}

// Fills in the colour, blended by its alpha, the pixels where the stencil holds the section bit
// but not the inside bit: the outline MarkSectionOutline found.
void FillSectionOutline(std::uint32_t rgba);

// The colour with its alpha byte replaced.
inline std::uint32_t WithAlpha(std::uint32_t color, unsigned alpha) {
  return (color & 0xFFFFFFu) | ((alpha & 0xFFu) << 24);
}

// Draws, blended and back faces culled, what clip plane 1 keeps (the far side of the slice); the
// depth is cleared first and the matrix and the state left as they were, attributes aside, which
// the caller saves.
template <class Draw>
void DrawFarSideBlended(Draw draw) {
  glEnable(GL_CLIP_PLANE1);
  glPushMatrix();
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  draw();
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_CLIP_PLANE1);
  glPopMatrix();
}
