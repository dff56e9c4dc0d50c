// Dialog units of a font in pixels, counted as the Windows dialog manager counts them: a
// horizontal unit is a quarter of the alphabet's average character width, a vertical one an eighth
// of the line height; each value is rounded to the nearest pixel on its own.
#pragma once
#include <QFont>
#include <QString>
#include <QWidget>

#include "platform/wintypes.h"

namespace plat::ui {

class CDialogUnits {
 public:
  explicit CDialogUnits(const QFont& font);
  int X(int units) const { return (units * m_baseX + 2) / 4; }
  int Y(int units) const { return (units * m_baseY + 4) / 8; }
  // Places the widget at (x, y) with the size (cx, cy), all in dialog units.
  void Place(QWidget* pWidget, int x, int y, int cx, int cy) const { pWidget->setGeometry(X(x), Y(y), X(cx), Y(cy)); }

 private:
  int m_baseX;
  int m_baseY;
};

// A child control of a dialog, with its id as object name.
template <class Control>
Control* AddDialogControl(QWidget* pParent, UINT nID, const QString& text) {
  auto* pControl = new Control(text, pParent);
  pControl->setObjectName(QString::number(nID));
  return pControl;
}

}  // namespace plat::ui
