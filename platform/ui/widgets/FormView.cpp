#include "platform/ui/widgets/FormView.h"

#include <QFontMetrics>

IMPLEMENT_DYNAMIC(CFormView, CView)

CRect CFormView::MapDialogRect(int x, int y, int cx, int cy) const {
  const QFontMetrics metrics(GetWidget() ? GetWidget()->font() : QFont());
  // The average width of the alphabet, as dialog units are defined.
  const int baseX = (metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2;
  const int baseY = metrics.height();
  const auto mapX = [baseX](int v) { return (v * baseX + 2) / 4; };
  const auto mapY = [baseY](int v) { return (v * baseY + 4) / 8; };
  return CRect(mapX(x), mapY(y), mapX(x + cx), mapY(y + cy));
}
