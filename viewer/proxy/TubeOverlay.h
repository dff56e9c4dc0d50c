// What the volume render call takes of a nerve-canal tube of the document: its visibility, its
// tube (the curve with its radii, colours, accuracy and tension, copied into the render record)
// and its element as the tube writes it for the node form (a "CTube2" node).
#pragma once
#include "geometry/Tube.h"
#include "nodetree/Node.h"

class CTubeOverlay {
 public:
  bool m_bVisible = true;
  CTube2 m_tube;
  CNode m_element{"CTube2"};
};
