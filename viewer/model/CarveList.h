// The carve list: the sculpting steps done on the volume rendering, in order, so that a saved
// viewing state can replay them. AddSculpt appends a step and, with bSculpt, has the rendering
// library carve the volume; the XYZ views own the list.
#pragma once
#include "platform/wintypes.h"
#include "viewer/model/VectorText.h"

// One sculpting step: the centre in volume millimetres, the diameter in millimetres and the shape
// (1 a ball).
struct CRavoCarverData {
  CRavoCarverData() = default;
  CRavoCarverData(const C3DVectorD& v3dmmCenter, double dmmDiameter, int iType)
      : v3ddmmCenter(v3dmmCenter), dmmDiameter(dmmDiameter), iSculptType(iType) {}
  C3DVectorD v3ddmmCenter;
  double dmmDiameter = 0;
  int iSculptType = 1;
};

class ICarveList {
 public:
  virtual ~ICarveList() = default;
  virtual void AddSculpt(const CRavoCarverData& data, BOOL bSculpt) = 0;
};
