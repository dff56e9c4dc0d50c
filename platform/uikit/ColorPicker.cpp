/*
 * Shows the colour as a filled pixmap set as the button's icon. The icon size is fixed in
 * CreateWidget, and ShowSwatch reads it back to size the pixmap.
 */
#include "platform/uikit/ColorPicker.h"

#include <QAbstractButton>
#include <QPixmap>

void CXTPColorPicker::SetColor(COLORREF color) {
  m_color = color;
  ShowSwatch();
}

QWidget* CXTPColorPicker::CreateWidget(QWidget* pParent) {
  QWidget* pWidget = CButton::CreateWidget(pParent);
  if (auto* pButton = qobject_cast<QAbstractButton*>(pWidget)) pButton->setIconSize(QSize(10, 10));
  return pWidget;
}

void CXTPColorPicker::ShowSwatch() {
  QAbstractButton* pButton = GetButton();
  // Without a button there is nothing to paint, and SetColor only stores the value.
  if (!pButton) return;
  const QSize size = pButton->iconSize();
  QPixmap swatch(size);
  swatch.fill(QColor(GetRValue(m_color), GetGValue(m_color), GetBValue(m_color)));
  SetIcon(QIcon(swatch));
}
