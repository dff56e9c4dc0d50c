#include "viewer/model/FreeHandLine.h"

#include <memory>

#include "viewer/model/PropertyItem.h"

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
  C3DObjectBase::FillPropertyGrid(pCategory);
  const BOOL bLock = IsLocked();
  auto thickness = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Number, IDS_PROP_THICKNESS);
  thickness->SetNumber(GetLineThickness());
  thickness->SetRange(1, GetMaxLineThickness());
  thickness->SetReadOnly(bLock);
  pCategory->AddChildItem(std::move(thickness));
  auto color = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Color, IDS_PROP_COLOR);
  color->SetColor(GetLineColor());
  color->SetReadOnly(bLock);
  pCategory->AddChildItem(std::move(color));
}
