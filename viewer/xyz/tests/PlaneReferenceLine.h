// One "S" line of scripts/planes_reference.py: a slice window's attitude, voxel ratio and scale,
// and the request plane that was built from them.
#pragma once
#include <string>

#include "platform/text/NumberText.h"
#include "viewer/model/Attitude.h"
#include "viewer/model/SlicePlane.h"

namespace xyztest {

inline std::string SlicePlaneReferenceLine(int win, const CAttitude& a, double scale, const C3DSlicePlane& p) {
  std::string line = plat::FormatText("S %d %d %d", win, a.bZFlipped ? 1 : 0, a.bXFlipped ? 1 : 0);
  for (const C3DVectorD& v : {a.v3dup, a.v3dfore, a.v3dright, a.v3dpoi, a.v3dvolumeCenter, a.v3dcuboid})
    line += plat::FormatText(" %.17g %.17g %.17g", v.x, v.y, v.z);
  line += plat::FormatText(" %.17g %.17g %.17g", a.fDistanceToEye, a.fVoxelRatio, scale);
  line += plat::FormatText(
      " | %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %d %d %.17g %.17g %d %d\n", p.vectNormal.x,
      p.vectNormal.y, p.vectNormal.z, p.dDistanceFromEye, p.vectVertical.x, p.vectVertical.y, p.vectVertical.z,
      p.vectCenter.x, p.vectCenter.y, p.vectCenter.z, p.iWidthPx, p.iHeightPx, p.fWidthVx, p.fHeightVx,
      p.bReverseVertical ? 1 : 0, p.bReverseHorizontal ? 1 : 0);
  return line;
}

}  // namespace xyztest
