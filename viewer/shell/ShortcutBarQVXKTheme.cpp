/*
 * Paints the shortcut bar from the Xtreme colour table and the two caption bitmaps given through
 * SetCaptionBitmaps. The bar's background and frame depend only on its client rectangle; a
 * category button's look comes from its selected, hot and pressed flags together with whether any
 * button of the bar is pressed. Captions use the bitmaps only as a pair, so with one missing the
 * text keeps its normal left margin.
 */
#include "viewer/shell/ShortcutBarQVXKTheme.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

CShortcutBarQVXKTheme::CShortcutBarQVXKTheme() : m_bNoGripper(false) {}
CShortcutBarQVXKTheme::~CShortcutBarQVXKTheme() = default;

// Both members are replaced even when the answer is false.
bool CShortcutBarQVXKTheme::SetCaptionBitmaps(QImage collapsed, QImage expanded) {
  m_bmpCollapsed = std::move(collapsed);
  m_bmpExpanded = std::move(expanded);
  return !m_bmpCollapsed.isNull() && !m_bmpExpanded.isNull();
}

void CShortcutBarQVXKTheme::FillShortcutBar(QPainter& painter, CXTPShortcutBar* pBar) {
  RECT rc;
  pBar->GetClientRect(&rc);
  painter.fillRect(QRect(0, 0, rc.right, rc.bottom), GetXtremeColor(30));
}

// Shadow at the top and left, highlight at the bottom and right give a sunken edge. The highlight
// is drawn last and so owns the two corners both colours touch.
void CShortcutBarQVXKTheme::DrawShortcutBarFrame(QPainter& painter, CXTPShortcutBar* pBar) {
  RECT rc;
  pBar->GetClientRect(&rc);
  const int r = rc.right - 1;
  const int b = rc.bottom - 1;
  painter.setPen(GetXtremeColor(COLOR_BTNSHADOW));
  painter.drawLine(0, 0, r, 0);
  painter.drawLine(0, 0, 0, b);
  painter.setPen(GetXtremeColor(COLOR_BTNHIGHLIGHT));
  painter.drawLine(0, b, r, b);
  painter.drawLine(r, 0, r, b);
}

void CShortcutBarQVXKTheme::DrawShortcutItem(QPainter& painter, CXTPShortcutBarItem* pItem) {
  const bool selected = pItem->IsSelected();
  const bool hot = pItem->IsHot();
  const bool pressed = pItem->IsPressed();
  // While some button is pressed, merely hovering over another one must not light it. An
  // unselected one then matches no branch and keeps fill 0, which means neither background nor
  // frame; a selected one falls to its plain selected look.
  const bool anyPressed = pItem->GetShortcutBar()->GetPressedItem() != nullptr;
  const QColor highlighted = QApplication::palette().color(QPalette::HighlightedText);
  int fill = 0;
  int frame = 0;
  QColor text;
  if (selected && hot && (!anyPressed || pressed)) {
    fill = 33, frame = 50, text = highlighted;
  } else if (selected) {
    fill = 36, frame = 50, text = GetXtremeColor(45);
  } else if (hot && pressed) {
    fill = 33, frame = 50, text = highlighted;
  } else if ((hot && !anyPressed) || (pressed && !hot)) {
    // The second half is a button pressed and then left by the pointer: it shows the ordinary
    // hover look until release.
    fill = 31, frame = 32, text = GetXtremeColor(45);
  }
  const QRect rc = pItem->GetItemRect();
  if (fill != 0) {
    painter.fillRect(rc, GetXtremeColor(fill));
    painter.setPen(GetXtremeColor(frame));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel past the rectangle's size, so width and height shrink
    // by one to stay inside the item.
    painter.drawRect(rc.adjusted(0, 0, -1, -1));
  } else {
    text = GetXtremeColor(COLOR_BTNTEXT);
  }
  const int textLeft = DrawItemIcon(painter, pItem);
  // A collapsed item shows its icon alone.
  if (!pItem->IsExpanded()) return;
  painter.setPen(text);
  painter.setFont(m_fntText);
  painter.drawText(QRect(textLeft, rc.top(), rc.right() - textLeft, rc.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::fromStdWString(pItem->GetCaption()));
}

int CShortcutBarQVXKTheme::DrawGripper(QPainter& painter, CXTPShortcutBar* pBar, const QRect& rc, bool bDraw) {
  // Nothing is drawn, and minus one item size stands in for the gripper's height.
  if (m_bNoGripper) return -pBar->GetItemSize();
  return CXTPShortcutBarPaintManager::DrawGripper(painter, pBar, rc, bDraw);
}

// With bDraw false it only measures and leaves the painter untouched.
int CShortcutBarQVXKTheme::DrawPaneItemCaption(QPainter& painter, CXTPShortcutBarPaneItem* pItem, bool bDraw) {
  if (bDraw) {
    const QRect rc = pItem->GetCaptionRect();
    painter.setFont(m_fntPaneItemCaption);
    painter.fillRect(rc, GetXtremeColor(COLOR_BTNFACE));
    painter.setPen(GetXtremeColor(COLOR_BTNSHADOW));
    painter.drawLine(rc.left(), rc.bottom(), rc.right(), rc.bottom());
    QRect text = rc.marginsRemoved(m_rcCaptionMargin);
    if (!m_bmpCollapsed.isNull() && !m_bmpExpanded.isNull()) {
      const QImage& bmp = pItem->IsExpanded() ? m_bmpExpanded : m_bmpCollapsed;
      painter.drawImage(QPoint(rc.left(), rc.top() + m_rcCaptionMargin.top()), bmp);
      text.setLeft(rc.left() + bmp.width() + m_rcCaptionMargin.left());
    }
    painter.setPen(GetXtremeColor(COLOR_BTNTEXT));
    painter.setBackgroundMode(Qt::TransparentMode);
    const QString caption = QFontMetrics(m_fntPaneItemCaption)
                                .elidedText(QString::fromStdWString(pItem->GetCaption()), Qt::ElideRight, text.width());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, caption);
  }
  return m_nPaneItemCaptionHeight;
}

// The first state that applies wins: disabled, checked, selected and pressed, then either one
// alone. In that last case the icon moves up and left by 1 and its shadow down and right by 1, so
// the two lie 2 pixels apart.
void CShortcutBarQVXKTheme::DrawImage(QPainter& painter, QPoint pt, QSize sz, CXTPShortcutBarIcon* pImage,
                                      bool bSelected, bool bPressed, bool bChecked, bool bEnabled) {
  if (!pImage) return;
  const QRect at(pt, sz);
  if (!bEnabled) {
    painter.drawImage(at, pImage->disabled.isNull() ? pImage->normal : pImage->disabled);
  } else if (bChecked) {
    painter.drawImage(at, bSelected || bPressed ? pImage->GetHotImage()
                                                : (pImage->checked.isNull() ? pImage->normal : pImage->checked));
  } else if (bSelected && bPressed) {
    painter.drawImage(at, pImage->GetHotImage());
  } else if (bSelected || bPressed) {
    if (!pImage->shadow.isNull()) painter.drawImage(at.translated(1, 1), pImage->shadow);
    painter.drawImage(at.translated(-1, -1), pImage->GetHotImage());
  } else {
    painter.drawImage(at, pImage->GetFadedImage());
  }
}
