// The rows of the annotation list as a user works them: a row's menu opened with a right click and
// a command chosen from it, and a row's Show box ticked or unticked.
#pragma once
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QTest>
#include <QTreeView>
#include <chrono>
#include <string>

#include "platform/uikit/ReportControl.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/model/widgets/AnnotationRecord.h"
#include "viewer/panels/AnnotationReportView.h"

namespace apptest {

// The list's row of the object with that uid, or -1.
inline int AnnotationListRow(CAnnotationReportView& list, const std::wstring& uid) {
  CXTPReportControl& report = list.GetReportCtrl();
  for (int i = 0; i < report.GetRecordCount(); ++i)
    if (list.GetRow(i) && list.GetRow(i)->GetUid() == uid) return i;
  return -1;
}

// The rectangle of a cell of that row, in the list's viewport.
inline QRect AnnotationListCell(CAnnotationReportView& list, int row, int column) {
  QTreeView* pTree = list.GetReportCtrl().GetTreeView();
  return pTree->visualRect(pTree->model()->index(row, column));
}

// The object's row chosen with the mouse and the command taken from its menu, as a user
// right-clicks it; false when the row or the command was not there.
inline bool ChooseFromRowMenu(CAnnotationReportView& list, const std::wstring& uid, UINT nCommand) {
  const int row = AnnotationListRow(list, uid);
  if (row < 0) return false;
  QWidget* pViewport = list.GetReportCtrl().GetTreeView()->viewport();
  const QPoint at = AnnotationListCell(list, row, CAnnotationRecord::kDateColumn).center();
  QTest::mouseClick(pViewport, Qt::LeftButton, {}, at);
  const PopupChoice choice(nCommand);
  QTest::mousePress(pViewport, Qt::RightButton, {}, at);
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, pViewport->mapToGlobal(at));
  QCoreApplication::sendEvent(pViewport, &menuEvent);
  QTest::mouseRelease(pViewport, Qt::RightButton, {}, at);
  return PumpUntil([&] { return choice.Done(); }, std::chrono::seconds(10));
}

// The Show box of the object's row toggled: a click on the cell, then the space bar; false when
// the row is not there.
inline bool ToggleShowBox(CAnnotationReportView& list, const std::wstring& uid) {
  const int row = AnnotationListRow(list, uid);
  if (row < 0) return false;
  QWidget* pViewport = list.GetReportCtrl().GetTreeView()->viewport();
  const QRect cell = AnnotationListCell(list, row, CAnnotationRecord::kVisibleColumn);
  QTest::mouseClick(pViewport, Qt::LeftButton, {}, QPoint(cell.right() - 3, cell.center().y()));
  QTest::keyClick(pViewport, Qt::Key_Space);
  return true;
}

}  // namespace apptest
