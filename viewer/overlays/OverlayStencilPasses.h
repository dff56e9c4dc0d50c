// The stencil passes the implant and the tube share for their section with the slice plane, on
// the current OpenGL context, and their colour arithmetic (COLORREF: red in the low byte, alpha in
// the high byte).
//   Section capping: BeginSectionStencil clears the stencil, turns colour writes off, clip plane 0
// and face culling on, and counts up the faces the given cull face lets through; the caller draws
// the solid. CountBackFacesDown clears the depth and counts down the faces `cullFace` lets through;
// the caller draws the solid again. EndSectionStencil turns culling and `clipPlane` off and the
// depth test on; what stays non-zero is where the plane cuts the solid. Colour writes stay off.
//   PaintMask writes a mask (width x height from the window point (x, y)) into a cleared stencil
// and fills it in a colour with the depth test off; the attributes are restored after.
#pragma once
#include <cstdint>

#include "geometry/GeometricObject.h"
#include "platform/gl/Gl.h"

// Unlit, colour from glColor, depth-tested: the state the section pictures draw in.
void SetFlatSectionState();

void BeginSectionStencil(GLenum cullFace);
void CountBackFacesDown(GLenum cullFace);
void EndSectionStencil(GLenum clipPlane);
void PaintMask(int x, int y, int width, int height, const CStencilImage& mask, std::uint32_t rgba);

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
