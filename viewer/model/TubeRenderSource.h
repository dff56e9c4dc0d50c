// What the rendering engine proxy reads of a nerve-canal tube for volume renderings: whether it is
// shown, its "CTube2" node (the render parameters' geometric object) and the tube model itself (a
// volume render record carries a copy). Implemented by the tube overlay; the proxy never sees the
// overlay class. UI thread only.
#pragma once
#include "geometry/Tube.h"
#include "nodetree/Node.h"

class ITubeRenderSource {
 public:
  virtual ~ITubeRenderSource() = default;
  virtual bool IsTubeShown() const = 0;
  virtual CNode GetRenderNode() const = 0;
  virtual const CTube2& GetTubeSolid() const = 0;
};
