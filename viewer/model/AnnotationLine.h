// CAnnotationLine: the plain two-vertex line of the line tool. It never shows a label (SetShowText
// always clears the flag, there is no text box to hit) and grows or shrinks by a tenth of the
// maximum thickness (7) per step, within 1 .. 72. Complete with two vertices. Run-time class
// "CAnnotationLine" (schema 0); everything else is the length line's. UI thread only.
#pragma once
#include "viewer/model/Line2D.h"

class CAnnotationLine : public CLine2D {
  DECLARE_SERIAL(CAnnotationLine)

 public:
  CAnnotationLine() : CAnnotationLine(C3DVectorD(0, 0, 0), C3DVectorD(0, 0, 0), std::wstring(), std::wstring()) {}
  CAnnotationLine(const C3DVectorD& normal, const C3DVectorD& point, const std::wstring& strVolumeState,
                  const std::wstring& strMeta);
  ~CAnnotationLine() override = default;

  int GetContextMenuIndex() const override { return 6; }
  int GetIconIndex() const override { return 8; }
  std::wstring GetTypeName() const override { return L"CAnnotationLine"; }
  // The object's uid item, Thickness (slider 1 .. maximum), Color and Points Color; no font.
  void FillPropertyGrid(CPropertyGridItem* pCategory) override;
  void IncreaseSize() override;
  void DecreaseSize() override;
  void SetShowText(BOOL) override { bShowText = FALSE; }
  BOOL HitTestTextBox(const C3DSlicePlane&, const C2DVectorD&, const C2DVectorD&, CDC*) override { return FALSE; }
  BOOL IsComplete() const override { return GetPointCount() > 1 ? TRUE : FALSE; }

 protected:
  // A tenth of the maximum thickness, halves away from zero.
  int GetSizeStep() const;
};
