// The record of one slice job: a copy of a slice section with its volume, sizes, thickness and
// binning already set, and the plane in the volume's frame. The queue sets m_piAbort when the job
// starts; the job reads it as its stop flag (m_piStopFlag) and owns nothing else of the queue's.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "geometry/Vector3D.h"
#include "rendering/engine/ThreadQueue.h"
#include "rendering/render/CrossSection.h"

class CCrossSectionParams : public ThreadQueueParam {
 public:
  // The queue's stop flag of the running job; null while the job is queued.
  const std::atomic<std::int32_t>* StopFlag() const { return m_piAbort; }

  std::int32_t m_iSliceId = 4;  // image type: 2 X slice, 4 Y slice and the free slice, 8 Z slice
  std::string m_strThreadId;    // the job's name
  CCrossSection m_CrossSection;
  CVector3D<double> m_vec3ddHorizontal;  // image rows, left to right
  CVector3D<double> m_vec3ddVertical;    // image columns, bottom to top
  CVector3D<double> m_vec3ddNormal;      // step between the planes of the slab
  CVector3D<double> m_vec3ddImageCenter;
  std::int32_t m_iInterpolationType = 1;  // 0 nearest voxel, 1 trilinear
  std::uint32_t m_uiAddSliceMarking = 0;  // bit 0: the marking image too
  std::string m_strBinaryPart;            // handed back unchanged with the event
};
