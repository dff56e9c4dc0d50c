/*
 * Draws a stored display list in its own colour, keeps an orthonormal pair of directions as an
 * object's frame, turns that frame into 4x4 matrices, and sends triangle facets to OpenGL.
 * SetDirections supplies the unit, perpendicular pair that the matrix methods rely on without
 * checking.
 */
#include "geometry/GeometricObject.h"

#include <cmath>

#include "platform/gl/Gl.h"

void COpenGLDisplayList::ApplyColor() const {
  GLubyte bytes[4];
  static_assert(sizeof bytes == sizeof m_uirgbaColor);
  // The colour word holds its bytes in memory order red, green, blue, alpha.
  bytes[0] = static_cast<GLubyte>(m_uirgbaColor & 0xFF);
  bytes[1] = static_cast<GLubyte>((m_uirgbaColor >> 8) & 0xFF);
  bytes[2] = static_cast<GLubyte>((m_uirgbaColor >> 16) & 0xFF);
  bytes[3] = static_cast<GLubyte>((m_uirgbaColor >> 24) & 0xFF);
  glColor4ubv(bytes);
}

void COpenGLDisplayList::Draw() {
  if (!IsVisible()) return;
  // The pushes keep the colour, and state or matrix changes made by the list, from reaching later
  // drawing; the pops must mirror them.
  glPushAttrib(0xFFFFF);
  glPushMatrix();
  ApplyColor();
  glCallList(static_cast<GLuint>(m_iListName));
  glPopMatrix();
  glPopAttrib();
}

template <class T>
T CGeometricObject<T>::SetDirections(const Vector& main, const Vector& other) {
  const T mainLength = main.Length();
  // The negated comparison also rejects NaN. Each return of 0 leaves the stored directions
  // unchanged.
  if (!(mainLength > 0) || !std::isfinite(mainLength)) return 0;
  // Keeps the part of other perpendicular to main, scaled by main's squared length: (2,0,0) and
  // (1,3,0) give (0,12,0), so 12 is returned. Parallel inputs give zero.
  const Vector sub = main.Cross(other).Cross(main);
  const T subLength = sub.Length();
  if (!(subLength > 0) || !std::isfinite(subLength)) return 0;
  const Vector unitMain = main / mainLength;
  const Vector unitSub = sub / subLength;
  if (!unitMain.IsFinite() || !unitSub.IsFinite()) return 0;
  v3dtfMainDirection = unitMain;
  v3dtfSubDirection = unitSub;
  return subLength;
}

template <class T>
std::array<double, 16> CGeometricObject<T>::FrameMatrixRowMajor(const Vector& m, const Vector& s) {
  const Vector t = m.Cross(s);
  // The columns are m, m x s and -s, each with (x, y, z) rewritten as (x, z, -y); a perpendicular
  // unit pair makes this a pure rotation.
  return {static_cast<double>(m.x),  static_cast<double>(t.x),  static_cast<double>(-s.x), 0.0,
          static_cast<double>(m.z),  static_cast<double>(t.z),  static_cast<double>(-s.z), 0.0,
          static_cast<double>(-m.y), static_cast<double>(-t.y), static_cast<double>(s.y),  0.0,
          0.0,                       0.0,                       0.0,                       1.0};
}

template <class T>
std::array<double, 16> CGeometricObject<T>::FrameMatrixRowMajor() const {
  return FrameMatrixRowMajor(v3dtfMainDirection, v3dtfSubDirection);
}

template <class T>
std::array<double, 16> CGeometricObject<T>::FrameMatrixColumnMajor() const {
  const std::array<double, 16> r = FrameMatrixRowMajor();
  std::array<double, 16> c{};
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) c[col * 4 + row] = r[row * 4 + col];
  return c;
}

template <class T>
void CGeometricObject<T>::DrawFacets(const std::vector<CFacet>& facets) {
  // One block of triangles: the driver draws it as one primitive run, where a polygon each would
  // be a run of its own.
  glBegin(GL_TRIANGLES);
  for (const CFacet& f : facets) {
    glNormal3d(f.normal.x, f.normal.y, f.normal.z);
    for (const CVector3D<double>& v : f.vertex) glVertex3d(v.x, v.y, v.z);
  }
  glEnd();
}

// The template bodies live here, so another element type needs its own instantiation.
template class CGeometricObject<double>;
