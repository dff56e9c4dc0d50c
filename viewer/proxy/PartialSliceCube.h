// What the volume render call takes of a partial-slice cube of the document: whether it is shown
// its cuboid (corners, placement, colour and show flag, copied into the render record) and the
// cuboid's "CCuboid" element for the node form.
// Implemented by the cube overlay; the proxy never sees the overlay class. UI thread only.
#pragma once
#include "geometry/Solids.h"
#include "nodetree/Node.h"

class IPartialSliceCubeRenderSource {
 public:
  virtual ~IPartialSliceCubeRenderSource() = default;
  virtual bool IsCubeShown() const = 0;
  virtual const CCuboid<double>& GetCuboid() const = 0;
  virtual CNode GetRenderNode() const = 0;
};
