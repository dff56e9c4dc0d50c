// The carve list: the sculpting steps done on the volume rendering, in order, so that a saved
// viewing state can replay them. ICarveList is what an image window's sculpt needs of it; the XYZ
// tab's sculpt records implement it.
//   CRavoCarverData: one sculpt, a sphere of DiameterMM around Vector (mm from the volume's corner)
// removed from the volume rendering with the engine's sculpt type (1 a ball). Its XML element
// RavoCarverData has the children Vector ("%.15f,%.15f,%.15f"), DiameterMM ("%g") and eSculptType,
// written and read in the C locale.
#pragma once
#include <string>

#include "geometry/Vector3D.h"
#include "platform/wintypes.h"

class CRavoCarverData {
 public:
  CRavoCarverData() = default;
  CRavoCarverData(const CVector3D<double>& point, double dDiameterMM, int iSculptType)
      : Vector(point), DiameterMM(dDiameterMM), eSculptType(iSculptType) {}
  virtual ~CRavoCarverData() = default;
  CRavoCarverData(const CRavoCarverData&) = default;
  CRavoCarverData& operator=(const CRavoCarverData&) = default;

  virtual std::wstring WriteXML() const;
  // Resets to the defaults, then reads the children of a RavoCarverData element in any order.
  virtual void ReadXML(const std::wstring& strText);

  CVector3D<double> Vector{0, 0, 0};
  double DiameterMM = 0;
  int eSculptType = 1;
};

class ICarveList {
 public:
  virtual ~ICarveList() = default;
  virtual void AddSculpt(const CRavoCarverData& data, BOOL bSculpt) = 0;
};
