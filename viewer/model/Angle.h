// CAngle: the angle measurement. Four vertices make two segments, 0 → 1 and 2 → 3, joined by a dotted
// connector from vertex 1 to vertex 2; the value is 180° minus the angle between the two segment
// directions (so two segments meeting at a vertex give the angle there), 0 .. 180 degrees. The label
// shows the value and its complement to 360, each followed by "deg. ". A segment of zero length gives
// the value 0 and an empty label. Complete with four vertices (a fifth AddPoint is refused).
// Run-time class "CAngle" (schema 0); everything else is the length line's. UI thread only.
#pragma once
#include "viewer/model/Line2D.h"

// String id of the angle unit text "deg. ".
constexpr UINT IDS_ANGLE_UNIT = 132;

class CAngle : public CLine2D {
  DECLARE_SERIAL(CAngle)

 public:
  CAngle() : CAngle(C3DVectorD(0, 0, 0), C3DVectorD(0, 0, 0), std::wstring(), std::wstring()) {}
  CAngle(const C3DVectorD& normal, const C3DVectorD& point, const std::wstring& strVolumeState,
         const std::wstring& strMeta)
      : CLine2D(normal, point, strVolumeState, strMeta) {}
  ~CAngle() override = default;

  int GetContextMenuIndex() const override { return 1; }
  int GetIconIndex() const override { return 2; }
  std::wstring GetTypeName() const override { return L"CAngle"; }
  void UpdateLabel() override;
  BOOL IsComplete() const override { return GetPointCount() > 3 ? TRUE : FALSE; }
  void DrawShape(int nFirst, int nLast, int rop2, const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC,
                 BOOL bHandles, const C2DVectorD* pOffset) override;
};
