/*
 * Measures the font once; the header's conversions then work on two stored integers.
 */
#include "platform/ui/widgets/DialogUnits.h"

#include <QFontMetrics>

namespace plat::ui {

CDialogUnits::CDialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  // Dividing the 52 letters' width by 26 gives twice the average; halving rounds up, so 13 becomes
  // 7.
  m_baseX = (metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2;
  m_baseY = metrics.height();
}

}  // namespace plat::ui
