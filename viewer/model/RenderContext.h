// What the 3D objects' rendering gets from the image window that draws them: the slice plane and
// the window's shared display lists (base + 1 unit square, + 2 sphere, + 3 open cylinder, + 4 unit
// cube edges, + 5 solid unit cube, + 6 closed cylinder; + 0 the orientation indicator), compiled
// once on the one GL context of the process, which is current while objects render.
#pragma once
#include "viewer/model/SlicePlane.h"

class CRenderContext {
 public:
  CRenderContext(const C3DSlicePlane& plane, unsigned uListBase) : m_plane(plane), m_uListBase(uListBase) {}
  const C3DSlicePlane& GetPlane() const { return m_plane; }
  // The display list at that offset from the base (0 to 6).
  unsigned GetList(int iOffset) const { return m_uListBase + static_cast<unsigned>(iOffset); }

 private:
  const C3DSlicePlane& m_plane;
  unsigned m_uListBase;
};
