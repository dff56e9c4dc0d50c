// CAnnotationEllipse: the ellipse inscribed in a rectangle annotation's rectangle. It differs from
// the rectangle in its menu and icon (5 and 10), its drawing (the ellipse, handles of half size
// equal to the line thickness), its label (the area |width/2 x pi x height/2|, updated also while
// unfinished) and its statistics region: a pixel counts when the sum of its distances to the two
// foci is at most the major axis (boundary included). Hit testing is the rectangle's: the whole
// bounding rectangle is the body. Run-time class "CAnnotationEllipse" (schema 0). UI thread only.
#pragma once
#include "viewer/model/AnnotationRectangle.h"

class CAnnotationEllipse : public CAnnotationRectangle {
  DECLARE_SERIAL(CAnnotationEllipse)

 public:
  CAnnotationEllipse()
      : CAnnotationEllipse(C3DVectorD(0, 0, 0), C3DVectorD(0, 0, 0), std::wstring(), std::wstring()) {}
  CAnnotationEllipse(const C3DVectorD& normal, const C3DVectorD& point, const std::wstring& strVolumeState,
                     const std::wstring& strMeta)
      : CAnnotationRectangle(normal, point, strVolumeState, strMeta) {}
  ~CAnnotationEllipse() override = default;

  int GetContextMenuIndex() const override { return 5; }
  int GetIconIndex() const override { return 10; }
  std::wstring GetTypeName() const override { return L"CAnnotationEllipse"; }
  void Draw2D(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC, DWORD dwFlags) override;
  void UpdateLabel() override;
  BOOL IsPointInShape(const RECT& R, int x, int y) const override;
};
