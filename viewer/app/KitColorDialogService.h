// The colour dialogs of the viewer's "More Colors..." items: the UI kit's colour dialog over the
// main window.
#pragma once
#include "viewer/model/ColorControls.h"

class CKitColorDialogService : public IColorDialogService {
 public:
  BOOL DoModal(COLORREF clrNew, COLORREF clrCurrent, DWORD dwFlags, COLORREF& clrChosen) override;
};
