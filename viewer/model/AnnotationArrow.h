// CAnnotationArrow: the arrow tool's line with a filled arrow head on vertex 0. It is drawn opaque in
// the line colour whatever the raster operation, w = thickness × slice zoom wide (at least 1): a
// head 2w long and 2w across with its tip on vertex 0, and a shaft w wide from the head's base to
// the last vertex; a pixel is covered when its centre lies inside that outline. Drags move the
// vertices at once (no rubber band: the arrow is redrawn, or the window repaints after a shape
// step). It keeps its own selected flag, so vertex handles are never drawn. Elements of version 1
// hold the head last and are reversed on reading; the version becomes 2. Thickness 16 at
// construction. Run-time class "CAnnotationArrow" (schema 0). UI thread only.
#pragma once
#include <vector>

#include "viewer/model/AnnotationLine.h"

class CAnnotationArrow : public CAnnotationLine {
  DECLARE_SERIAL(CAnnotationArrow)

 public:
  CAnnotationArrow() : CAnnotationArrow(C3DVectorD(0, 0, 0), C3DVectorD(0, 0, 0), std::wstring(), std::wstring()) {}
  CAnnotationArrow(const C3DVectorD& normal, const C3DVectorD& point, const std::wstring& strVolumeState,
                   const std::wstring& strMeta);
  ~CAnnotationArrow() override = default;

  int GetContextMenuIndex() const override { return 2; }
  int GetIconIndex() const override { return 3; }
  std::wstring GetTypeName() const override { return L"CAnnotationArrow"; }
  BOOL IsSelected() const override { return m_bArrowSelected; }
  void SetSelected(BOOL bSelect) override { m_bArrowSelected = bSelect ? TRUE : FALSE; }
  void SetFromXML(const std::wstring& strText) override;
  BOOL TrackPos(const C3DSlicePlane& plane, const C2DVectorD& scale, double fXmm, double fYmm, CDC* pDC) override;
  void DrawShape(int nFirst, int nLast, int rop2, const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC,
                 BOOL bHandles, const C2DVectorD* pOffset) override;
  void SetSelectedFlag(BOOL) override {}

 private:
  BOOL m_bArrowSelected = FALSE;
};
