/*
 * Paints a gallery item as a menu entry in layers: gripper column, highlight, check mark, caption.
 * Later layers cover earlier ones, so the order matters.
 */
#include "viewer/panels/controls/GalleryItemMenu.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

QRect CGalleryItemMenu::CheckRect(const QRect& r) {
  // QRect built from two points includes both corners: an item at 0,0 that is 22 high gives 1,1 to
  // 20,20, a 20 by 20 box.
  return QRect(QPoint(r.left() + 1, r.top() + 1), QPoint(r.left() + kGripperWidth - 4, r.bottom() - 1));
}

void CGalleryItemMenu::Draw(QPainter& painter, const QRect& r, const QPalette& palette, bool bHot, bool bChecked) const {
  painter.fillRect(QRect(r.left() - 1, r.top(), kGripperWidth, r.height()), palette.color(QPalette::Button));
  if (bHot) painter.fillRect(r, palette.color(QPalette::Highlight));
  if (bChecked) {
    const QRect check = CheckRect(r);
    painter.setPen(palette.color(QPalette::Dark));
    painter.setBrush(palette.color(QPalette::Midlight));
    // A one-pixel outline extends past the rectangle's right and bottom, hence the reduction by
    // one.
    painter.drawRect(check.adjusted(0, 0, -1, -1));
    // The tick: down from the left, then up to the right.
    const QPointF c = QRectF(check).center();
    QPainterPath tick;
    tick.moveTo(c.x() - 4, c.y());
    tick.lineTo(c.x() - 1, c.y() + 3);
    tick.lineTo(c.x() + 4, c.y() - 3);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette.color(QPalette::Text), 2));
    painter.drawPath(tick);
  }
  painter.setPen(palette.color(bHot ? QPalette::HighlightedText : QPalette::Text));
  // The width loses exactly what the left edge gains: a 120 wide item at 0 has its text from 33,
  // 87 wide, ending at the item's edge.
  const QRect text(r.left() + kGripperWidth + kTextGap - 1, r.top(), r.width() - kGripperWidth - kTextGap + 1, r.height());
  const QString caption =
      QFontMetrics(painter.font()).elidedText(QString::fromStdWString(GetCaption()), Qt::ElideRight, text.width());
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
}
