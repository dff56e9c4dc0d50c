// CAngle: the Angle tool's measurement, a CLine2D of four points whose first two and last two
// points are the arms (the connector between them drawn dotted), labelled with the angle between
// the arms and its complement to 360 degrees.
#pragma once
#include "packageviewer/model/Line2D.h"

namespace pellar {

class CAngle : public CLine2D {
 public:
  using CLine2D::CLine2D;

  BOOL IsComplete() const { return GetPointCount() > 3; }
  int AppendPoint(double x, double y) { return IsComplete() ? -1 : CLine2D::AppendPoint(x, y); }
  void UpdateLengthText() override;
  void DrawPolyline(int first, int last, int rop, CDC* pDC, BOOL bHandles, const POINT* pOffset,
                    const POINT* pExtra) override;
};

}  // namespace pellar
