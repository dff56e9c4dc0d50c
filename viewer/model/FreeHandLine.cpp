/*
 * Sets up a stroke with its text off and both selected flags cleared.
 */
#include "viewer/model/FreeHandLine.h"

IMPLEMENT_SERIAL(CFreeHandLine, CLine2D, 0)

CFreeHandLine::CFreeHandLine(const C3DVectorD& normal, const C3DVectorD& point, const std::wstring& strVolumeState,
                             const std::wstring& strMeta)
    : CLine2D(normal, point, strVolumeState, strMeta) {
  bShowText = FALSE;
  m_bSelected = FALSE;
  m_bFreeHandSelected = FALSE;
}

void CFreeHandLine::FillPropertyGrid(CPropertyGridItem* pCategory) {
  if (!pCategory) return;
  // Skips CLine2D's own version, which would add the two text check items.
  C3DObjectBase::FillPropertyGrid(pCategory);
  AddLinePropertyItems(pCategory, false);
}
