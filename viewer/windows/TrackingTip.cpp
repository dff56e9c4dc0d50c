/*
 * Shows the text in Qt's application-wide tooltip, so a new text replaces whatever tooltip is up,
 * whichever window it belongs to.
 */
#include "viewer/windows/TrackingTip.h"

#include <QToolTip>

#include "platform/ui/widgets/Wnd.h"

void ShowTrackingText(const CWnd* pWnd, const std::wstring& text, CPoint screen) {
  QWidget* pWidget = pWnd ? pWnd->GetWidget() : nullptr;
  if (!pWidget) return;
  if (text.empty())
    QToolTip::hideText();
  else
    QToolTip::showText(QPoint(screen.x, screen.y), QString::fromStdWString(text), pWidget);
}
