// CLineProfile: the line of the profile tool. The image values along the polyline are sampled one
// voxel apart (in image pixels, the spacing running on across vertices; positions within one step of
// a segment's end are not sampled) into the profile samples: the bin of the 16-bit pixel under each
// position, truncated toward zero, or 0 outside the image; the colour variant takes the red byte of a
// 32-bit pixel and sets no bin window. The profile window may mark a distance along the line (the
// cursor, millimetres, −1 for none), drawn as a small filled circle while the line is selected;
// recomputing the length clears it. The label is computed but never shown. Version 1; colours red 128,
// green 128, blue 255 (points black) until the tool defaults replace them. Run-time class
// "CLineProfile" (schema 0). UI thread only.
#pragma once

#include "viewer/model/Line2D.h"

class CLineProfile : public CLine2D {
  DECLARE_SERIAL(CLineProfile)

 public:
  CLineProfile() : CLineProfile(C3DVectorD(0, 0, 0), C3DVectorD(0, 0, 0), std::wstring(), std::wstring()) {}
  CLineProfile(const C3DVectorD& normal, const C3DVectorD& point, const std::wstring& strVolumeState,
               const std::wstring& strMeta);
  ~CLineProfile() override = default;

  int GetContextMenuIndex() const override { return 11; }
  int GetIconIndex() const override { return 12; }
  std::wstring GetTypeName() const override { return L"CLineProfile"; }
  void Draw2D(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC, DWORD dwFlags) override;
  // "(Debug) UID", "Font", "Thickness" (1 to 72), "Color", "Points Color"; read-only while locked.
  void FillPropertyGrid(CPropertyGridItem* pCategory) override;
  void UpdateLabel() override;
  void SetShowText(BOOL) override { bShowText = FALSE; }
  void ComputeColorProfile(const C3DSlicePlane& plane, const CImage32View& image, BOOL bNotify) override;
  void ComputeProfile(const C3DSlicePlane& plane, const CImage16View& image, std::uint16_t usWidth,
                      std::int16_t sLevel, BOOL bInverted, BOOL bNotify) override;
  BOOL HasProfile() const override { return TRUE; }

  // The marked distance along the line (mm); −1 for none. The profile window sets it.
  double GetProfileCursor() const { return m_dProfileCursor; }
  void SetProfileCursor(double dDistance) { m_dProfileCursor = dDistance; }
  // Marks the point at the distance along the line (the last vertex at or beyond the end): an ellipse
  // of the thickness + 2 around its window point, pen (255, 0, 0) and brush (255, 255, 0), or
  // (0, 255, 255) and (0, 0, 255) highlighted. Nothing with fewer than two vertices.
  void DrawProfileCursor(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC, double dDistance,
                         BOOL bHighlight);

 private:
  template <class Sample>
  void SampleLine(const C3DSlicePlane& plane, int width, int height, Sample sample, BOOL bNotify);

  double m_dProfileCursor = -1;
};
