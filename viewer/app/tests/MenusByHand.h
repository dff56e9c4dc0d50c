// Menus as the user works them in the running program: the next pop-up menu's item (or an item
// of one of its sub-menus) chosen with the keys, and a right click that opens a window's menu.
#pragma once
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QWidgetAction>
#include <chrono>

#include "platform/uikit/CommandBars.h"
#include "platform/uikit/Gallery.h"

#include "platform/wintypes.h"
#include "viewer/app/tests/RunningProgram.h"

namespace apptest {

// Chooses the command's item in the next pop-up menu or one of its sub-menus once it is up, with
// the keys as a user does; `done` tells whether it was found, `pChecked` (when given) whether the
// item showed checked. A menu without the item is closed; `pSeen` (when given) tells that a menu
// came up, with the item or without it.
inline void ChooseInNextMenu(UINT nID, bool& done, int attempts = 300, bool* pChecked = nullptr,
                             bool* pSeen = nullptr) {
  QTimer::singleShot(10, [nID, &done, attempts, pChecked, pSeen] {
    auto* pTop = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!pTop) {
      if (attempts > 0) ChooseInNextMenu(nID, done, attempts - 1, pChecked, pSeen);
      return;
    }
    if (pSeen) *pSeen = true;
    for (QAction* pAction : pTop->actions()) {
      QMenu* pSub = pAction->menu();
      if (pAction->data().toUInt() == nID) {
        done = true;
        if (pChecked) *pChecked = pAction->isCheckable() && pAction->isChecked();
        pTop->setActiveAction(pAction);
        QTest::keyClick(pTop, Qt::Key_Return);
        return;
      }
      if (!pSub) continue;
      for (QAction* pItem : pSub->actions()) {
        if (pItem->data().toUInt() != nID) continue;
        pTop->setActiveAction(pAction);
        QCoreApplication::processEvents();
        pSub->setActiveAction(pItem);
        done = true;
        if (pChecked) *pChecked = pItem->isCheckable() && pItem->isChecked();
        QTest::keyClick(pSub, Qt::Key_Return);
        return;
      }
    }
    pTop->close();
  });
}

// Right clicks until the next menu came up (the first right click may only arm the menus) and
// chooses the item there; false when the menu lacks it or none came. The menus open where the
// pointer is, as the desktop puts it at a click. `pChecked` as in ChooseInNextMenu.
inline bool RightClickChoosing(QWidget* pWidget, QPoint at, UINT nID, bool* pChecked = nullptr) {
  QCursor::setPos(pWidget->mapToGlobal(at));
  bool chosen = false, seen = false;
  ChooseInNextMenu(nID, chosen, 300, pChecked, &seen);
  for (int i = 0; i < 2 && !seen; ++i) {
    QTest::mouseClick(pWidget, Qt::RightButton, {}, at);
    QCoreApplication::processEvents();
  }
  PumpUntil([&] { return seen; }, std::chrono::seconds(20));
  return chosen;
}

// The top-level menu of the frame's menu bar with the title, opened with a click on its title; null
// when it did not open.
inline QMenu* OpenMenuBarMenu(CMainFrame& frame, const QString& title) {
  QMenuBar* pBar = frame.GetCommandBars()->GetMenuBar();
  for (QAction* pAction : pBar->actions())
    if (pAction->menu() && pAction->text().remove(QLatin1Char('&')) == title) {
      QTest::mouseClick(pBar, Qt::LeftButton, {}, pBar->actionGeometry(pAction).center());
      return PumpUntil([&] { return pAction->menu()->isVisible(); }, std::chrono::seconds(5)) ? pAction->menu() : nullptr;
    }
  return nullptr;
}

// The sub-menu of the entry, opened with a click on it; null when it did not open.
inline QMenu* OpenSubMenu(QMenu* pMenu, const QString& title) {
  for (QAction* pAction : pMenu->actions())
    if (pAction->menu() && pAction->text().remove(QLatin1Char('&')) == title) {
      QTest::mouseClick(pMenu, Qt::LeftButton, {}, pMenu->actionGeometry(pAction).center());
      return PumpUntil([&] { return pAction->menu()->isVisible(); }, std::chrono::seconds(5)) ? pAction->menu() : nullptr;
    }
  return nullptr;
}

// The gallery the menu holds, or null.
inline CXTPControlGallery* GalleryIn(QMenu* pMenu) {
  for (QAction* pAction : pMenu->actions())
    if (auto* pWidget = qobject_cast<QWidgetAction*>(pAction))
      if (auto* pGallery = dynamic_cast<CXTPControlGallery*>(pWidget->defaultWidget())) return pGallery;
  return nullptr;
}

inline bool AnyMenuOpen() {
  for (QWidget* pWidget : QApplication::topLevelWidgets())
    if (qobject_cast<QMenu*>(pWidget) && pWidget->isVisible()) return true;
  return QApplication::activePopupWidget() != nullptr;
}

}  // namespace apptest
