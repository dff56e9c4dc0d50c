#include "viewer/panels/controls/CustomXTPPropertyGridItemFont.h"

#include "platform/ui/core/StringTable.h"
#include "viewer/panels/controls/CustomFontDialog.h"

namespace {

constexpr DWORD kScreenFonts = 0x1, kEffects = 0x100;

std::wstring FontCaption(UINT nID) {
  std::wstring text;
  plat::ui::LoadString(nID, text);
  return text;
}

}  // namespace

CCustomXTPPropertyGridItemFont::CCustomXTPPropertyGridItemFont(UINT nID, const LOGFONTW& font)
    : CXTPPropertyGridItemFont(FontCaption(nID), font) {
  SetID(nID);
}

void CCustomXTPPropertyGridItemFont::OnInplaceButtonDown() {
  CXTPPropertyGrid* pGrid = GetGrid();
  if (GetReadOnly()) return;
  LOGFONTW font{};
  GetFont(&font);
  CCustomFontDialog dialog(&font, kScreenFonts | kEffects, nullptr, pGrid);
  const COLORREF clr = GetColor();
  if (clr != static_cast<COLORREF>(-1)) dialog.m_crColor = clr;
  if (dialog.DoModal() != IDOK) return;
  dialog.GetCurrentFont(&font);
  SetFont(font);
  if (clr != static_cast<COLORREF>(-1)) SetColor(dialog.GetColor());
  Changed();
  if (pGrid) pGrid->Invalidate();
}
