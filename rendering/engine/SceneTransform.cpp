/*
 * Turns the engine camera into OpenGL transforms and works out the drawing order of the XYZ-plane
 * rectangles. The camera's distance goes into a look-at on the z axis, its orientation into a
 * matrix and its point of interest into a translation. The overlay view uses fixed values instead,
 * and the ordering functions work on their arguments alone.
 */
#include "rendering/engine/SceneTransform.h"

#include <cmath>

#include "platform/gl/Gl.h"

CVector3D<double> TurnAboutVolumeZ(const CVector3D<double>& v, double t) {
  const double c = std::cos(t), s = std::sin(t);
  return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

double CameraDistance(const CSampleDataGeometry& vp) {
  const double s = vp.GetVoxelRatio();
  return (vp.GetEye() / s - vp.GetPointOfInterest() / s).Length();
}

void ViewRotationMatrix(const CSampleDataGeometry& vp, double adM[16]) {
  const double t = vp.GetRotationAngle();
  // Forward is negated because an OpenGL camera looks along its negative z axis.
  const CVector3D<double> rows[3] = {TurnAboutVolumeZ(vp.GetRight(), t).ToOpenGL(),
                                     TurnAboutVolumeZ(vp.GetUp(), t).ToOpenGL(),
                                     -TurnAboutVolumeZ(vp.GetForward(), t).ToOpenGL()};
  for (int r = 0; r < 3; ++r) {
    adM[0 + r] = rows[r].x;
    adM[4 + r] = rows[r].y;
    adM[8 + r] = rows[r].z;
    adM[12 + r] = 0.0;
  }
  adM[3] = adM[7] = adM[11] = 0.0;
  adM[15] = 1.0;
}

CVector3D<double> SceneTranslation(const CSampleDataGeometry& vp) {
  const CVector3D<double> offset = (vp.GetPointOfInterest() - vp.GetVolumeCenterForSlice()) / vp.GetVoxelRatio();
  return -TurnAboutVolumeZ(offset, vp.GetRotationAngle()).ToOpenGL();
}

void ApplyViewLookAt(const CSampleDataGeometry& vp) {
  gluLookAt(0.0, 0.0, CameraDistance(vp), 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
}

// Each call needs a matching PopOverlayView, or both matrix stacks keep growing.
void PushOverlayView() {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(-1.0, 1.0, -1.0, 1.0, 0.0, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  gluLookAt(0.0, 0.0, 5.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
}

void PopOverlayView() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void ApplySceneTransform(const CSampleDataGeometry& vp, const double adM[16]) {
  glMultMatrixd(adM);
  // Issued after the rotation, the translation reaches vertices first, so the scene turns about
  // the point of interest.
  const CVector3D<double> move = SceneTranslation(vp);
  glTranslated(move.x, move.y, move.z);
}

int OctantOf(double u, double v, double w) { return (u < 0 ? 1 : 0) | (v < 0 ? 2 : 0) | (w < 0 ? 4 : 0); }

void OrderOctantsBackToFront(int iEyeOctant, int aiOrder[8]) {
  // Octants differing from the eye's on more axes come earlier, so none is drawn over a nearer
  // neighbour. Eye octant 5 gives 2, 3, 0, 6, 1, 7, 4, 5.
  static constexpr int kFlips[8] = {7, 6, 5, 3, 4, 2, 1, 0};
  for (int i = 0; i < 8; ++i) aiOrder[i] = (iEyeOctant & 7) ^ kFlips[i];
}

void XyzPlaneRectangleOrder(int iEyeOctant, CXyzPlaneRectangle aOrder[12]) {
  int aiOctants[8];
  OrderOctantsBackToFront(iEyeOctant, aiOctants);
  bool abDone[3][2][2] = {};
  int n = 0;
  for (const int octant : aiOctants) {
    // The octant's side along each axis: index 1 (side -1) when its bit is set.
    const int u = (octant & 1) ? 1 : 0, v = (octant & 2) ? 1 : 0, w = (octant & 4) ? 1 : 0;
    const int sides[3][2] = {{v, w}, {u, w}, {u, v}};
    for (int plane = 0; plane < 3; ++plane) {
      bool& done = abDone[plane][sides[plane][0]][sides[plane][1]];
      // Two octants on either side of a plane share its rectangle, and the farther one emits it.
      // The 24 visits thus fill exactly 12 entries.
      if (done) continue;
      done = true;
      aOrder[n++] = {plane, sides[plane][0] ? -1 : 1, sides[plane][1] ? -1 : 1};
    }
  }
}
