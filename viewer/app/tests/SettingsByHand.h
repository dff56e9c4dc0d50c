// The settings as a user changes them in the running program: a category of the shortcut bar
// chosen, a list row of a property grid set to a choice, a text row typed, each with real events.
#pragma once
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/uikit/PropertyGrid.h"
#include "platform/uikit/ShortcutBar.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/shell/MainFrame.h"

namespace apptest {

// The row's value clicked as the user does, the row scrolled into view first; the grid's editor
// that opens, or null (a failure) when the row is not shown.
inline QWidget* OpenRowEditor(CXTPPropertyGrid& grid, CXTPPropertyGridItem* pItem) {
  if (!pItem) {
    ADD_FAILURE() << "no such row";
    return nullptr;
  }
  for (CXTPPropertyGridItem* p = pItem->GetParentItem(); p; p = p->GetParentItem()) p->Expand();
  grid.RecalcLayout();
  const std::vector<CXTPPropertyGridItem*> rows = grid.GetVisibleRows();
  for (int i = 0; i < static_cast<int>(rows.size()); ++i)
    if (rows[i] == pItem) grid.SetTopIndex(std::max(0, i - 2));
  const QRect rc = grid.GetValueRect(pItem);
  if (rc.isEmpty()) {
    ADD_FAILURE() << "the row is not shown";
    return nullptr;
  }
  QTest::mouseClick(grid.GetWidget(), Qt::LeftButton, {}, rc.center());
  return grid.GetEditor();
}

// A list row set to the choice: its value clicked, the choice picked in the drop-down list, and a
// click elsewhere.
inline void ChooseInListRow(CXTPPropertyGrid& grid, CXTPPropertyGridItem* pItem, const QString& choice) {
  auto* pCombo = qobject_cast<QComboBox*>(OpenRowEditor(grid, pItem));
  ASSERT_NE(pCombo, nullptr);
  const int index = pCombo->findText(choice);
  ASSERT_GE(index, 0);
  pCombo->setCurrentIndex(index);
  QTest::mouseClick(grid.GetWidget(), Qt::LeftButton, {}, QPoint(2, grid.GetWidget()->height() - 2));
}

// A text row typed: its value clicked, the text typed over it and Return pressed.
inline void TypeInRow(CXTPPropertyGrid& grid, CXTPPropertyGridItem* pItem, const QString& text) {
  auto* pEdit = qobject_cast<QLineEdit*>(OpenRowEditor(grid, pItem));
  ASSERT_NE(pEdit, nullptr);
  pEdit->selectAll();
  QTest::keyClicks(pEdit, text);
  QTest::keyClick(pEdit, Qt::Key_Return);
}

// A row typed, its editor a line or a spin box: the text typed over its value and committed with
// a click beside the editor.
inline void TypeIntoRow(CXTPPropertyGrid& grid, CXTPPropertyGridItem* pItem, const QString& text) {
  QWidget* pEditor = OpenRowEditor(grid, pItem);
  ASSERT_NE(pEditor, nullptr);
  auto* pLine = qobject_cast<QLineEdit*>(pEditor);
  if (!pLine) pLine = pEditor->findChild<QLineEdit*>();
  ASSERT_NE(pLine, nullptr);
  pLine->selectAll();
  QTest::keyClicks(pLine, text);
  QTest::mouseClick(grid.GetWidget(), Qt::LeftButton, {}, QPoint(2, grid.GetWidget()->height() - 2));
}

// The shortcut bar's category of the caption chosen with a click on its button, as the user does,
// and waited for until it is the selected one.
inline void ChooseCategory(CMainFrame& frame, const std::wstring& caption) {
  CMainShortcutBar* pBar = frame.GetShortcutBar();
  ASSERT_NE(pBar, nullptr);
  CXTPShortcutBarItem* pItem = nullptr;
  for (int i = 0; i < pBar->GetItemCount(); ++i)
    if (pBar->GetItem(i)->GetCaption() == caption) pItem = pBar->GetItem(i);
  ASSERT_NE(pItem, nullptr);
  ASSERT_FALSE(pItem->GetItemRect().isEmpty());
  QTest::mouseClick(pBar->GetWidget(), Qt::LeftButton, {}, pItem->GetItemRect().center());
  ASSERT_TRUE(PumpUntil([pItem] { return pItem->IsSelected(); }, std::chrono::seconds(10)));
}

}  // namespace apptest
