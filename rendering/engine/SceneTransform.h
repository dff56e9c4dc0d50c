// The view transform of the volume render's OpenGL passes and of the scene objects, and the
// drawing order of the XYZ-plane indicator.
//
// The viewpoint is the job's copy of the engine's sample-data geometry: eye E, point of interest C,
// up A, right B and forward D in the engine frame; rotation centre R = its volume centre for
// slices, scale s = its voxel ratio, angle t = its rotation angle (radians). With rot(v) = v turned
// by t about the volume z axis and disp(v) = (v.x, v.z, -v.y) (CVector3D::ToOpenGL):
//
//   glLoadIdentity(); ApplyViewLookAt(vp);   // look-at from (0, 0, d) to the origin, d = |E - C| / s
//   double adM[16]; ViewRotationMatrix(vp, adM);
//   ApplySceneTransform(vp, adM);            // M, then the translation by -disp(rot((C - R) / s))
//
// so that the point of interest lands in the view centre and the eye on the camera. Matrices are
// column-major, as glMultMatrixd takes them. The GL calls act on the current matrix of the
// calling thread's current context; nothing else is touched.
#pragma once
#include "geometry/Vector3D.h"
#include "rendering/engine/SampleDataGeometry.h"

// rot(v): v turned by angle t (radians) about the volume z axis.
CVector3D<double> TurnAboutVolumeZ(const CVector3D<double>& v, double t);
// |E / s - C / s|.
double CameraDistance(const CSampleDataGeometry& vp);
// M: rows disp(rot(B)), disp(rot(A)), -disp(rot(D)) (fourth components 0) and (0, 0, 0, 1).
void ViewRotationMatrix(const CSampleDataGeometry& vp, double adM[16]);
// -disp(rot((C - R) / s)).
CVector3D<double> SceneTranslation(const CSampleDataGeometry& vp);
// gluLookAt from (0, 0, CameraDistance) to the origin, up (0, 1, 0).
void ApplyViewLookAt(const CSampleDataGeometry& vp);
// glMultMatrixd(M), then glTranslated(SceneTranslation).
void ApplySceneTransform(const CSampleDataGeometry& vp, const double adM[16]);

// The fixed view of the image's overlays (orientation indicator, debug stamp): projection and
// model-view pushed, an orthographic box (-1, 1, -1, 1, 0, 100) seen from (0, 0, 5) toward the
// origin with up (0, 1, 0); the model-view current afterwards. PopOverlayView takes both back.
void PushOverlayView();
void PopOverlayView();

// Octants around a point: bit 1 set on the negative side along the first axis, 2 along the
// second, 4 along the third. The octant of a position (u, v, w), zero counting as positive.
int OctantOf(double u, double v, double w);
// The eight octants from the one opposite the eye to the eye's own: e ^ 7, e ^ 6, e ^ 5, e ^ 3,
// e ^ 4, e ^ 2, e ^ 1, e.
void OrderOctantsBackToFront(int iEyeOctant, int aiOrder[8]);

// One of the twelve rectangles of the XYZ-plane indicator: plane 0 (green, across the first
// axis), 1 (blue, across the second) or 2 (red, across the third), and the sides (+1 or -1) of
// the cursor along the plane's two other axes in axis order (green: second, third; blue: first,
// third; red: first, second).
struct CXyzPlaneRectangle {
  int iPlane = 0;
  int iSide1 = 1;
  int iSide2 = 1;
};
// The rectangles back to front for an eye in the given octant: the octants in
// OrderOctantsBackToFront order, each giving its green, blue and red rectangle unless given
// already. Each rectangle comes once.
void XyzPlaneRectangleOrder(int iEyeOctant, CXyzPlaneRectangle aOrder[12]);
