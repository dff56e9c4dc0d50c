// A tube as the proxy sees it, with its answers set by the test.
#pragma once
#include "viewer/model/TubeRenderSource.h"

class CFakeRenderedTube : public ITubeRenderSource {
 public:
  bool IsTubeShown() const override { return m_bVisible; }
  CNode GetRenderNode() const override { return m_element; }
  const CTube2& GetTubeSolid() const override { return m_tube; }

  bool m_bVisible = true;
  CTube2 m_tube;
  CNode m_element{"CTube2"};
};
