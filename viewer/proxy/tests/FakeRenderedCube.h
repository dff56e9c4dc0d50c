// A partial-slice cube as the proxy sees it, with its answers set by the test.
#pragma once
#include "viewer/proxy/PartialSliceCube.h"

class CFakeRenderedCube : public IPartialSliceCubeRenderSource {
 public:
  bool IsCubeShown() const override { return m_bVisible; }
  const CCuboid<double>& GetCuboid() const override { return m_cuboid; }
  CNode GetRenderNode() const override { return m_element; }

  bool m_bVisible = true;
  CCuboid<double> m_cuboid;
  CNode m_element{"CCuboid"};
};
