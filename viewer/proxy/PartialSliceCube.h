// What the volume render call takes of a partial-slice cube of the document: its visibility, its
// cuboid (corners, placement, colour and show flag, copied into the render record) and the
// cuboid's element for the node form (a "CCuboid" node).
#pragma once
#include "geometry/Solids.h"
#include "nodetree/Node.h"

class CPartialSliceCube {
 public:
  bool m_bVisible = true;
  CCuboid<double> m_cuboid;
  CNode m_element{"CCuboid"};
};
