// CCustomXTPPropertyGridItemFont: the kit's font row (caption: the string of its id) whose "..."
// button opens CCustomFontDialog on the row's font, with the grid as parent and the row's colour as
// the dialog's colour. The grid's owner hears of the press first and may take it; a read-only row
// opens nothing. OK stores the chosen font (and the dialog's colour when the row has a colour),
// sets the row's text and reports the change to the grid's owner; Cancel changes nothing.
// User-interface thread only.
#pragma once
#include "platform/uikit/PropertyGrid.h"

class CCustomXTPPropertyGridItemFont : public CXTPPropertyGridItemFont {
 public:
  CCustomXTPPropertyGridItemFont(UINT nID, const LOGFONTW& font);
  void OnInplaceButtonDown() override;
};
