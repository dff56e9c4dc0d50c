/*
 * Sets up a line annotation without a label and supplies its thickness steps and property items,
 * leaving the rest to CLine2D.
 */
#include "viewer/model/AnnotationLine.h"

#include <cmath>
#include <memory>

#include "viewer/model/PropertyItem.h"

IMPLEMENT_SERIAL(CAnnotationLine, CLine2D, 0)

CAnnotationLine::CAnnotationLine(const C3DVectorD& normal, const C3DVectorD& point,
                                 const std::wstring& strVolumeState, const std::wstring& strMeta)
    : CLine2D(normal, point, strVolumeState, strMeta) {
  bShowText = FALSE;
}

// A maximum of 72 gives 7.2, hence a step of 7; a maximum below 5 would round to 0 and sizing
// would have no effect.
int CAnnotationLine::GetSizeStep() const { return static_cast<int>(std::lround(GetMaxLineThickness() / 10.0)); }

void CAnnotationLine::IncreaseSize() { SetLineThickness(GetLineThickness() + GetSizeStep()); }

void CAnnotationLine::DecreaseSize() { SetLineThickness(GetLineThickness() - GetSizeStep()); }

void CAnnotationLine::FillPropertyGrid(CPropertyGridItem* pCategory) {
  if (!pCategory) return;
  // Naming C3DObjectBase bypasses CLine2D's own version of this method.
  C3DObjectBase::FillPropertyGrid(pCategory);
  AddLinePropertyItems(pCategory);
}
