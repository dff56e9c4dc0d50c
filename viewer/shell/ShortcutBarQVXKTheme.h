// CShortcutBarQVXKTheme: the viewer's paint manager of the shortcut bar when a theme is loaded:
// accent colours for the bar and its category buttons, plain button-face captions with the
// theme's collapsed/expanded bitmaps at their left, and no gripper when asked.
#pragma once
#include <QImage>

#include "platform/uikit/ShortcutBar.h"

class CShortcutBarQVXKTheme : public CXTPShortcutBarPaintManager {
 public:
  CShortcutBarQVXKTheme();
  ~CShortcutBarQVXKTheme() override;

  void FillShortcutBar(QPainter& painter, CXTPShortcutBar* pBar) override;
  void DrawShortcutBarFrame(QPainter& painter, CXTPShortcutBar* pBar) override;
  void DrawShortcutItem(QPainter& painter, CXTPShortcutBarItem* pItem) override;
  int DrawGripper(QPainter& painter, CXTPShortcutBar* pBar, const QRect& rc, bool bDraw) override;
  int DrawPaneItemCaption(QPainter& painter, CXTPShortcutBarPaneItem* pItem, bool bDraw) override;
  void DrawImage(QPainter& painter, QPoint pt, QSize sz, CXTPShortcutBarIcon* pImage, bool bSelected, bool bPressed,
                 bool bChecked, bool bEnabled) override;

  // Replaces both bitmaps; true when both are images.
  bool SetCaptionBitmaps(QImage collapsed, QImage expanded);

  QImage m_bmpCollapsed;
  QImage m_bmpExpanded;
  bool m_bNoGripper;
};
