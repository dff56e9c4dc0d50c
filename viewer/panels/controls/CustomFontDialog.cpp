/*
 * Converts between a LOGFONT and a Qt font and runs Qt's font dialog on the result. The dialog
 * class works on its own copy of the LOGFONT, which it takes at construction, overwrites when the
 * dialog is accepted and hands out by copy. A cancelled dialog therefore leaves that copy as it
 * was.
 */
#include "viewer/panels/controls/CustomFontDialog.h"

#include <QFontDialog>
#include <algorithm>
#include <cmath>

#include "platform/ui/core/MessageBox.h"
#include "platform/ui/gdi/DC.h"
#include "platform/ui/widgets/Wnd.h"

namespace {
constexpr double kPixelsPerPoint = 96.0 / 72.0;
}  // namespace

QFont DialogFontFromLogFont(const LOGFONTW& logFont) {
  QFont font = plat::ui::FontFromLogFont(logFont);
  // The sign of the height is dropped: -16 gives 16 / (96 / 72) = 12 points. A height of 0 keeps
  // the size FontFromLogFont chose.
  if (logFont.lfHeight != 0) font.setPointSizeF(std::abs(logFont.lfHeight) / kPixelsPerPoint);
  return font;
}

void UpdateLogFontFromDialogFont(const QFont& font, LOGFONTW& logFont) {
  // lfFaceName holds 32 characters, so 31 leave room for the closing zero.
  const std::wstring face = font.family().toStdWString().substr(0, 31);
  std::fill(std::begin(logFont.lfFaceName), std::end(logFont.lfFaceName), L'\0');
  std::copy(face.begin(), face.end(), logFont.lfFaceName);
  // pixelSize() is -1 for a font sized in points, so 12 points become 16 pixels and a height of
  // -16.
  const double pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * kPixelsPerPoint;
  if (pixels > 0) logFont.lfHeight = -static_cast<LONG>(std::lround(pixels));
  logFont.lfWeight = static_cast<LONG>(font.weight());
  logFont.lfItalic = font.italic() ? 1 : 0;
  logFont.lfUnderline = font.underline() ? 1 : 0;
  logFont.lfStrikeOut = font.strikeOut() ? 1 : 0;
}

CCustomFontDialog::CCustomFontDialog(const LOGFONTW* pLogFont, DWORD, void*, CWnd* pParentWnd)
    : m_pParentWnd(pParentWnd) {
  if (pLogFont) m_logFont = *pLogFont;
}

INT_PTR CCustomFontDialog::DoModal() {
  // Qt's dialog offers face, style, size and the effects, and no colour.
  QFontDialog dialog(DialogFontFromLogFont(m_logFont), m_pParentWnd ? m_pParentWnd->GetWidget() : nullptr);
  dialog.setWindowTitle(QStringLiteral("Font"));
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted) return IDCANCEL;
  UpdateLogFontFromDialogFont(dialog.selectedFont(), m_logFont);
  return IDOK;
}

void CCustomFontDialog::GetCurrentFont(LOGFONTW* pLogFont) const {
  if (pLogFont) *pLogFont = m_logFont;
}
