#include "viewer/app/ObjectCommandDialogs.h"

#include <QFontDialog>
#include <QWidget>
#include <cmath>

#include "platform/ui/widgets/Wnd.h"

namespace {
constexpr double kPixelsPerPoint = 96.0 / 72.0;
constexpr double kDefaultTubeDiameterMM = 3.0;
}  // namespace

QFont DialogFontFromLogFont(const LOGFONTW& logFont) {
  QFont font = plat::ui::FontFromLogFont(logFont);
  if (logFont.lfHeight != 0) font.setPointSizeF(std::abs(logFont.lfHeight) / kPixelsPerPoint);
  return font;
}

void UpdateLogFontFromDialogFont(const QFont& font, LOGFONTW& logFont) {
  const std::wstring face = font.family().toStdWString().substr(0, 31);
  std::fill(std::begin(logFont.lfFaceName), std::end(logFont.lfFaceName), L'\0');
  std::copy(face.begin(), face.end(), logFont.lfFaceName);
  const double pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * kPixelsPerPoint;
  if (pixels > 0) logFont.lfHeight = -static_cast<LONG>(std::lround(pixels));
  logFont.lfWeight = static_cast<LONG>(font.weight());
  logFont.lfItalic = font.italic() ? 1 : 0;
  logFont.lfUnderline = font.underline() ? 1 : 0;
  logFont.lfStrikeOut = font.strikeOut() ? 1 : 0;
}

bool CObjectCommandDialogs::EditTubeDiameter(double& dDiameterMM, double dMaxMM) {
  return m_diameterDialog && m_diameterDialog(dDiameterMM, dMaxMM, m_pParent);
}

double CObjectCommandDialogs::GetDefaultTubeDiameter() const {
  return m_diameterDefault ? m_diameterDefault() : kDefaultTubeDiameterMM;
}

bool CObjectCommandDialogs::ChooseFont(LOGFONTW& logFont, DWORD, COLORREF) {
  bool bOK = false;
  const QFont chosen = QFontDialog::getFont(&bOK, DialogFontFromLogFont(logFont),
                                            m_pParent ? m_pParent->GetWidget() : nullptr, QStringLiteral("Font"));
  if (!bOK) return false;
  UpdateLogFontFromDialogFont(chosen, logFont);
  return true;
}

CObjectCommandDialogs& ObjectCommandDialogs() {
  static CObjectCommandDialogs dialogs;
  return dialogs;
}
