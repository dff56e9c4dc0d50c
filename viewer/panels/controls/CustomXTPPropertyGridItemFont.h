// CCustomXTPPropertyGridItemFont: the kit's font row (caption: the string of its id) whose "..."
// button opens CCustomFontDialog on the row's font, with the grid as parent and the row's colour as
// the dialog's colour. The grid's owner hears of the press first and may take it, or refuse the edit
// (request-edit); a read-only row opens nothing. On OK the chosen font's text goes through the
// owner's after-edit check, which may change or refuse it; an accepted font (and the dialog's colour
// when the row has a colour) is stored, with the owner's text, and reported once to the owner.
// Cancel changes nothing and reports the cancelled edit.
// User-interface thread only.
#pragma once
#include "platform/uikit/PropertyGrid.h"

class CCustomXTPPropertyGridItemFont : public CXTPPropertyGridItemFont {
 public:
  CCustomXTPPropertyGridItemFont(UINT nID, const LOGFONTW& font);
  void OnInplaceButtonDown() override;
};
