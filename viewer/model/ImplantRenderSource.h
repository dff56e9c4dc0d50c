// What the rendering engine proxy reads of an implant to load it into the rendering library and to
// place it in volume renderings: its identifier, whether it is shown, the solid's node with the
// identifier attached, the solid itself, the model bytes it holds (binary or ASCII STL; empty when
// it holds none) and the path of its library model file (empty when there is none). Implemented by
// the implant overlay; the proxy never sees the overlay class. UI thread only.
#pragma once
#include <string>

#include "geometry/Implant/Implant.h"
#include "nodetree/Node.h"

class IImplantRenderSource {
 public:
  virtual ~IImplantRenderSource() = default;
  virtual std::wstring GetImplantId() const = 0;
  virtual bool IsImplantShown() const = 0;
  virtual CNode BuildLoadImplantNode() const = 0;
  virtual const CImplant& GetImplantSolid() const = 0;
  virtual const std::string& GetRawModelBytes() const = 0;
  virtual std::wstring GetModelFilePath() const = 0;
};
