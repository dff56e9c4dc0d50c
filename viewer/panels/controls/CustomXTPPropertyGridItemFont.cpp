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
  // The owner may remove the row in any of its checks or rebuild the grid while the dialog runs; a
  // row gone by then takes nothing.
  const std::weak_ptr<const void> life = GetLifeToken();
  if (GetReadOnly() || NotifyInplaceButtonDown() || life.expired() || !OnRequestEdit() || life.expired()) return;
  CXTPPropertyGrid* pGrid = GetGrid();
  LOGFONTW font{};
  GetFont(&font);
  const COLORREF clr = GetColor();
  CCustomFontDialog dialog(&font, kScreenFonts | kEffects, nullptr, pGrid);
  dialog.m_crColor = clr;
  const INT_PTR result = dialog.DoModal();
  if (life.expired()) return;
  if (result != IDOK) {
    OnCancelEdit();
    return;
  }
  dialog.GetCurrentFont(&font);
  std::wstring text = FontToString(font);
  if (!OnAfterEdit(text) || life.expired()) return;
  SetFont(font);
  if (text != GetValue()) ParseValue(text);  // the owner's text
  if (clr != static_cast<COLORREF>(-1)) SetColor(dialog.GetColor());
  Changed();
  if (pGrid) pGrid->Invalidate();
}
