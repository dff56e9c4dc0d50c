// CCustomFontDialog: the font dialog without a colour choice (strikeout and underline stay), on a
// LOGFONT. It starts from the given font; the flags argument changes nothing (screen fonts with
// effects, always). The colour is the one given and comes back unchanged. The document's "Font..."
// command and the property grid's font rows open it. User-interface thread only.
#pragma once
#include <QFont>

#include "platform/ui/gdi/DC.h"
#include "platform/ui/widgets/Dialog.h"
#include "platform/wintypes.h"

class CWnd;
class QFontDialog;

// A LOGFONT height of -n is n pixels at 96 dpi; the dialog works in points.
QFont DialogFontFromLogFont(const LOGFONTW& logFont);
// The face, size, weight, italic, underline and strikeout of the font replace those of logFont.
void UpdateLogFontFromDialogFont(const QFont& font, LOGFONTW& logFont);

class CCustomFontDialog {
 public:
  explicit CCustomFontDialog(const LOGFONTW* pLogFont = nullptr, DWORD dwFlags = 0, void* pPrinterDC = nullptr,
                             CWnd* pParentWnd = nullptr);

  // IDOK with the chosen font kept, IDCANCEL.
  INT_PTR DoModal();
  void GetCurrentFont(LOGFONTW* pLogFont) const;
  COLORREF GetColor() const { return m_crColor; }
  // The dialog's starting colour (kept as it is: there is no colour choice).
  COLORREF m_crColor = 0;

 private:
  LOGFONTW m_logFont{};
  CWnd* m_pParentWnd;
};
