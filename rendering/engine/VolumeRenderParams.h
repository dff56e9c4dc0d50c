// Records of a volume render: the overlay settings of the 3D image, the queued job with copies of
// everything the render reads (so commands may change the engine's settings while it runs), and
// the turn that carries the movie's cutting plane with the camera.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "geometry/Vector3D.h"
#include "rendering/engine/SampleDataGeometry.h"
#include "rendering/engine/ThreadQueue.h"
#include "rendering/render/TeskRavoParam.h"

class CImplantRegistry;
class CTubeRegistry;
class CCuboidArray;

// Overlay settings of the volume image: the XYZ-plane indicator and the orientation indicator.
struct CRavoOverlaySettings {
  CVector3D<double> v3ddPlaneCenter;
  CVector3D<double> v3ddPlaneAxisX;  // unit length
  CVector3D<double> v3ddPlaneAxisY;  // unit length
  double dPlaneAlpha = 0;
  std::int32_t iShowXyzPlanes = 0;
  std::int32_t iOrientationIndicator = 0;  // 0 off, 1 to 4 its place
  std::uint32_t crOrientationIndicatorColor = 0;
};

// One volume render: the ray caster's record, the camera and the overlays as they were when the
// job was queued, and the engine's scene collections (shared, not copied).
class CVolumeRendererThreadParams : public ThreadQueueParam {
 public:
  // The queue's stop flag of the running job; null while queued and for a synchronous render.
  const std::atomic<std::int32_t>* StopFlag() const { return m_piAbort; }

  TeskRavoParam m_ravoparam;
  std::string m_strThreadId;    // the job's name
  std::string m_strBinaryPart;  // handed back unchanged with the event
  CSampleDataGeometry m_viewpoint;
  CRavoOverlaySettings m_overlay;
  const CTubeRegistry* m_pTubes = nullptr;
  const CImplantRegistry* m_pImplants = nullptr;
  const CCuboidArray* m_pCuboids = nullptr;
};

// A turn by angle (radians) about an axis through a centre.
struct CAxisRotation {
  double dAngle = 0;
  CVector3D<double> v3dAxis;
  CVector3D<double> v3dCenter;
  // centre + the point turned by -angle about the axis around the centre.
  CVector3D<double> RotateBack(const CVector3D<double>& point) const;
};
