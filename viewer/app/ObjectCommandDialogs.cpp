/*
 * Answers the document's object commands with modal dialogs over one shared parent, going through
 * the tube callbacks where they are set.
 */
#include "viewer/app/ObjectCommandDialogs.h"

#include "platform/ui/widgets/Wnd.h"

namespace {
constexpr double kDefaultTubeDiameterMM = 3.0;
}  // namespace

bool CObjectCommandDialogs::EditTubeDiameter(double& dDiameterMM, double dMinMM, double dMaxMM) {
  // Calling an empty std::function throws, so the test comes first; dDiameterMM then stays
  // untouched.
  return m_diameterDialog && m_diameterDialog(dDiameterMM, dMinMM, dMaxMM, m_pParent);
}

double CObjectCommandDialogs::GetDefaultTubeDiameter() const {
  return m_diameterDefault ? m_diameterDefault() : kDefaultTubeDiameterMM;
}

bool CObjectCommandDialogs::ChooseFont(LOGFONTW& logFont, DWORD dwFlags, COLORREF initialColor) {
  // logFont both seeds the dialog and receives the result, and is rewritten only after IDOK.
  CCustomFontDialog dialog(&logFont, dwFlags, nullptr, m_pParent);
  dialog.m_crColor = initialColor;
  if (dialog.DoModal() != IDOK) return false;
  dialog.GetCurrentFont(&logFont);
  return true;
}

CObjectCommandDialogs& ObjectCommandDialogs() {
  static CObjectCommandDialogs dialogs;
  return dialogs;
}
