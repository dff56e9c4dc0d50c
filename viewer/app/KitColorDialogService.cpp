/*
 * Runs the kit's dialog modally and writes clrChosen only on IDOK, so after any other result the
 * caller's colour stands.
 */
#include "viewer/app/KitColorDialogService.h"

#include "platform/ui/core/MessageBox.h"
#include "platform/ui/widgets/WinApp.h"
#include "platform/uikit/ColorDialog.h"

BOOL CKitColorDialogService::DoModal(COLORREF clrNew, COLORREF clrCurrent, DWORD dwFlags, COLORREF& clrChosen) {
  CXTPColorDialog dialog(clrNew, clrCurrent, dwFlags, AfxGetMainWnd());
  if (dialog.DoModal() != IDOK) return FALSE;
  clrChosen = dialog.GetColor();
  return TRUE;
}
