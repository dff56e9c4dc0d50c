/*
 * Moves masks between the OpenGL stencil buffer and byte images, one byte per pixel, and edits
 * such images in memory. An object drawn with DrawIntoStencil leaves ones in the buffer,
 * ReadStencilImage copies them out, and DrawThroughMask later puts an image back and lets an
 * object show only where it is nonzero. Outline, dilation and subtraction need no OpenGL context,
 * since they work on the arrays alone. Scope objects restore attributes and matrices for the fill
 * and the image write, whereas the functions that draw objects set state directly and leave some
 * of it changed.
 */
#include <algorithm>
#include <cstring>

#include "geometry/GeometricObject.h"
#include "platform/gl/Gl.h"

namespace {

// Saves both matrices and loads identity matrices; restores them on leaving.
class CIdentityMatrices {
 public:
  // Leaves the matrix mode at GL_MODELVIEW, as the destructor does, so a caller that needs its own
  // mode back must save the attributes around it.
  CIdentityMatrices() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
  }
  ~CIdentityMatrices() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
  }
  // A copy would pop both matrix stacks a second time.
  CIdentityMatrices(const CIdentityMatrices&) = delete;
  CIdentityMatrices& operator=(const CIdentityMatrices&) = delete;
};

// Every attribute saved; restored on leaving.
class CAttributeScope {
 public:
  CAttributeScope() { glPushAttrib(GL_ALL_ATTRIB_BITS); }
  ~CAttributeScope() { glPopAttrib(); }
  CAttributeScope(const CAttributeScope&) = delete;
  CAttributeScope& operator=(const CAttributeScope&) = delete;
};

// Every attribute saved, then identity matrices; restored in the reverse order on leaving.
class CIdentityScope {
  // The declaration order matters: members are destroyed in reverse, so the matrices are popped
  // first and the attribute pop then brings back the caller's matrix mode.
  CAttributeScope m_attributes;
  CIdentityMatrices m_matrices;
};

// Guards the pixel transfer against reading past the array. The factors are widened before
// multiplying because 65536 x 65536 would overflow an int.
bool HoldsImage(const CStencilImage& image, int width, int height) {
  return width > 0 && height > 0 &&
         image.pixels.size() >= static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

}  // namespace

// Negative sizes become 0, and the old pixels are dropped rather than rescaled.
void CStencilImage::Resize(int w, int h) {
  width = std::max(w, 0);
  height = std::max(h, 0);
  pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
}

void COpenGLStencilUtil::FillStencilArea(std::uint32_t rgba) {
  FillStencilArea(rgba, GL_NOTEQUAL, 0, 0xFFFFFFFFu);
}

// Blends one colour over the pixels whose stencil value passes the test and keeps the stencil
// itself. Red is the lowest byte: 0x80FF0000 gives red 0, green 0, blue 255, alpha 128.
void COpenGLStencilUtil::FillStencilArea(std::uint32_t rgba, unsigned func, int reference, unsigned mask) {
  const CAttributeScope attributes;  // the quad loads identity matrices itself
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(static_cast<GLenum>(func), reference, mask);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glColor4ub(static_cast<GLubyte>(rgba & 0xFF), static_cast<GLubyte>((rgba >> 8) & 0xFF),
             static_cast<GLubyte>((rgba >> 16) & 0xFF), static_cast<GLubyte>(rgba >> 24));
  DrawViewportQuad();
}

// With identity matrices the corners at -1 and 1 are the edges of the viewport, whatever its size.
void COpenGLStencilUtil::DrawViewportQuad() {
  const CIdentityMatrices identity;
  glBegin(GL_QUADS);
  glVertex3d(-1, -1, 0);
  glVertex3d(1, -1, 0);
  glVertex3d(1, 1, 0);
  glVertex3d(-1, 1, 0);
  glEnd();
}

void COpenGLStencilUtil::WriteStencilImage(int width, int height, const CStencilImage& image,
                                           int reference) {
  WriteStencilImage(width, height, image, true, reference);
}

void COpenGLStencilUtil::WriteStencilImage(int width, int height, const CStencilImage& image,
                                           bool replace, int reference) {
  WriteStencilImage(0, 0, width, height, image, replace, reference);
}

// An image with too few pixels is ignored and the stencil stays as it was. Rows are taken as width
// bytes each, so width has to match the layout of the image.
void COpenGLStencilUtil::WriteStencilImage(int x, int y, int width, int height, const CStencilImage& image,
                                           bool replace, int reference) {
  if (!HoldsImage(image, width, height)) return;
  CIdentityScope scope;
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, reference, 0xFFFFFFFFu);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glDepthMask(GL_FALSE);
  const GLenum op = replace ? GL_REPLACE : GL_KEEP;
  glStencilOp(GL_KEEP, op, op);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glViewport(x, y, width, height);
  // From the viewport's lower-left corner whatever raster position was current.
  glRasterPos2d(-1.0, -1.0);
  glDrawPixels(width, height, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, image.pixels.data());
}

void COpenGLStencilUtil::ReadStencilImage(int width, int height, CStencilImage& image) {
  ReadStencilImage(0, 0, width, height, image);
}

// The image is resized first, so its old contents are lost even when the size is empty and nothing
// is read.
void COpenGLStencilUtil::ReadStencilImage(int x, int y, int width, int height, CStencilImage& image) {
  image.Resize(width, height);
  if (image.pixels.empty()) return;
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  // Rows must be packed tightly: with an alignment of 4, a row of 5 pixels would take 8 bytes and
  // overrun the array.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glReadPixels(x, y, width, height, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, image.pixels.data());
  glPopClientAttrib();
}

// Marks with 1 the pixels where the object passes the depth test. Depth is not cleared, so
// geometry drawn earlier can hide parts of the object; with depthWrites the object in turn hides
// what follows. The depth test stays enabled on return.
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

// Each fragment that passes the depth test adds one to its pixel, stopping at the largest stencil
// value. Colour writes and the stencil test are left for the caller to reset.
void COpenGLStencilUtil::PrepareStencilCount() {
  glEnable(GL_STENCIL_TEST);
  glClear(GL_STENCIL_BUFFER_BIT);
  glStencilFunc(GL_ALWAYS, 0, 0xFFFFFFFFu);
  glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
}

// The mask bytes become the stencil values, and the object is drawn where they are not 0. If the
// mask is too small, the cleared stencil remains and nothing passes.
void COpenGLStencilUtil::DrawThroughMask(COpenGLDisplayList& object, int width, int height,
                                         const CStencilImage& mask) {
  glClear(GL_STENCIL_BUFFER_BIT);
  WriteStencilImage(width, height, mask, false, 0);
  glEnable(GL_STENCIL_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glStencilFunc(GL_NOTEQUAL, 0, 0xFFFFFFFFu);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  object.Draw();
  glDisable(GL_STENCIL_TEST);
}

namespace {

// Sixteen mask bytes as one vector (GCC and clang vector extensions: SSE2 on x86-64).
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));

// memcpy permits any address; the callers load from x - 1 and x + 1, which cannot both be aligned.
inline Bytes16 Load16(const std::uint8_t* p) {
  Bytes16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// One row of the outline: a set pixel with an unset left, right, lower or upper neighbour. A
// neighbour outside the image counts as set (the caller passes the row itself for a missing row).
// The inner pixels go sixteen at a time.
void OutlineRow(const std::uint8_t* row, const std::uint8_t* below, const std::uint8_t* above, std::uint8_t* out,
                int w) {
  if (w == 1) {
    out[0] = static_cast<std::uint8_t>(row[0] != 0 && (below[0] == 0 || above[0] == 0));
    return;
  }
  out[0] = static_cast<std::uint8_t>(row[0] != 0 && (row[1] == 0 || below[0] == 0 || above[0] == 0));
  int x = 1;
  const Bytes16 zero = {};
  // The right neighbours reach x + 16, which must stay inside the row. With w = 20 one block
  // covers 1 to 16, the scalar loop does 17 and 18, and the last pixel follows separately.
  for (; x + 16 < w; x += 16) {
    const auto open = (Load16(row + x - 1) == zero) | (Load16(row + x + 1) == zero) | (Load16(below + x) == zero) |
                      (Load16(above + x) == zero);
    // A true comparison fills its byte with ones; the final & 1 turns that into the 0 or 1 the
    // scalar code writes.
    const Bytes16 edge = reinterpret_cast<Bytes16>((Load16(row + x) != zero) & open) & 1;
    std::memcpy(out + x, &edge, sizeof edge);
  }
  for (; x < w - 1; ++x)
    out[x] = static_cast<std::uint8_t>(row[x] != 0 && (row[x - 1] == 0 || row[x + 1] == 0 || below[x] == 0 || above[x] == 0));
  const int last = w - 1;
  out[last] = static_cast<std::uint8_t>(row[last] != 0 && (row[last - 1] == 0 || below[last] == 0 || above[last] == 0));
}

}  // namespace

// The two images must be different objects, because resizing the outline zeroes it before the mask
// is read. A mask with too few pixels gives an all-zero outline.
void COpenGLStencilUtil::ExtractOutline(const CStencilImage& mask, CStencilImage& outline) {
  const int w = mask.width, h = mask.height;
  outline.Resize(w, h);
  if (mask.pixels.size() < outline.pixels.size() || w == 0) return;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = mask.pixels.data() + static_cast<std::size_t>(y) * w;
    OutlineRow(row, y > 0 ? row - w : row, y + 1 < h ? row + w : row,
               outline.pixels.data() + static_cast<std::size_t>(y) * w, w);
  }
}

// Gives each inner pixel the maximum of the square of side 2 * radius + 1 around it. An image no
// larger than 2 * radius in either direction is left unchanged.
void COpenGLStencilUtil::DilateMask(CStencilImage& image, int radius) {
  const int w = image.width, h = image.height;
  if (radius <= 0 || w <= 2 * radius || h <= 2 * radius ||
      image.pixels.size() < static_cast<std::size_t>(w) * h)
    return;
  // Separable maximum: along the rows into the columns radius .. w - radius - 1 of every row, then
  // along the columns for the rows radius .. h - radius - 1; the border band keeps its values.
  const int inner = w - 2 * radius;
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(inner) * h, 0);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* in = image.pixels.data() + static_cast<std::size_t>(y) * w;
    std::uint8_t* out = rows.data() + static_cast<std::size_t>(y) * inner;
    // Column x of the buffer stands for image column x + radius: with radius 2, out[0] is the
    // maximum of in[0] to in[4], centred on column 2.
    for (int k = 0; k <= 2 * radius; ++k)
      for (int x = 0; x < inner; ++x) out[x] = std::max(out[x], in[x + k]);
  }
  std::vector<std::uint8_t> column(static_cast<std::size_t>(inner));
  // Reads only the row buffer, so writing the result into the image cannot spread a pixel further.
  for (int y = radius; y < h - radius; ++y) {
    std::fill(column.begin(), column.end(), 0);
    for (int k = -radius; k <= radius; ++k) {
      const std::uint8_t* in = rows.data() + static_cast<std::size_t>(y + k) * inner;
      for (int x = 0; x < inner; ++x) column[x] = std::max(column[x], in[x]);
    }
    std::copy(column.begin(), column.end(), image.pixels.data() + static_cast<std::size_t>(y) * w + radius);
  }
}

// Clears target pixels where the source is set. Both must hold width * height pixels, otherwise
// the target stays unchanged.
void COpenGLStencilUtil::SubtractMask(int width, int height, CStencilImage& target,
                                      const CStencilImage& source) {
  if (width <= 0 || height <= 0) return;
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (target.pixels.size() < n || source.pixels.size() < n) return;
  for (std::size_t i = 0; i < n; ++i)
    if (source.pixels[i] != 0) target.pixels[i] = 0;
}
