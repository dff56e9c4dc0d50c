// Job records of the panorama jobs. Both are owned by the engine's job queue from the moment
// they are queued; the queue sets m_piAbort (the stop flag) when the job starts. The section
// copies record the engine's panorama section as it stood at queue time; the jobs render with the
// engine's own section.
#pragma once
#include <string>

#include "geometry/Vector3D.h"
#include "rendering/engine/ThreadQueue.h"
#include "rendering/frame/RenderParams.h"
#include "rendering/render/CrossSection.h"

// "RenderPanorama": the arch as node XML text, the rest as numbers.
class CRenderPanoramaThreadParams : public ThreadQueueParam {
 public:
  double m_dmmImageHeight = 0;
  double m_dmmThickness = 0;
  int m_ipixelImageWidth = 0;
  CVector3D<double> m_v3ddUp;
  CCrossSection m_CrossSection;
  std::string m_strEncodedArch;
  std::string m_strThreadId;
  std::string m_strBinaryPart;  // the request's metadata in saver form
};

// "RenderPanorama2": a copy of the whole request record, its arch already decoded.
class CRenderPanorama2ThreadParams : public ThreadQueueParam {
 public:
  CRenderPanoramaParams m_renderpanoramaparams;
  CCrossSection m_CrossSection;
  std::string m_strThreadId;
};

// The error text of a command refused because its arch has fewer than two control points.
inline constexpr const char* kPanoramaShortArchError = "The arch has fewer than two control points.";
