// The "Tools" pane as the user meets it in a main window of 1600 x 1000: Voxa started as it starts
// on the demo task, real wheel and mouse events, the event loop run, and the pane grabbed as it
// stands.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "platform/uikit/PropertyGrid.h"
#include "platform/uikit/ShortcutBar.h"
#include "platform/uikit/XTPButton.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/histogram/Histogram.h"
#include "viewer/panels/ApplicationSettingsView.h"
#include "viewer/shell/MainFrame.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/shell/ShortcutPaneMain.h"
#include "viewer/shell/ShortcutPaneSettings.h"

namespace tools_pane_on_screen {

namespace fs = std::filesystem;
using apptest::PumpFor;
using apptest::Shown;
using apptest::FindWindowOf;
using apptest::PumpUntil;
using apptest::StartedViewer;

// A wheel notch sent where the window system sends it: to the deepest widget under the point (a
// synthetic wheel event goes no further, so the points lie where no button is).
void TurnWheelAt(QWidget* pTop, QPoint at, int delta) {
  QWidget* pTarget = pTop->childAt(at);
  if (!pTarget) pTarget = pTop;
  const QPoint local = pTarget->mapFrom(pTop, at);
  QWheelEvent wheel(QPointF(local), QPointF(pTarget->mapToGlobal(local)), QPoint(), QPoint(0, delta), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(pTarget, &wheel);
}

class ToolsPaneOnScreen : public apptest::ProgramTest {
 protected:
  ToolsPaneOnScreen() : ProgramTest("toolspane") {}
  void SetUp() override {
    demo::PhantomOptions options;
    options.nx = 40, options.ny = 36, options.nz = 30, options.voxel = 0.5;
    UseFolder({.pTask = &options});
  }
  // Starts the program, waits for the end of the task's load and gives the main window 1600 x 1000.
  bool Start() {
    m_pVoxa = std::make_unique<StartedViewer>();
    if (!m_pVoxa->Loaded()) return false;
    QWidget* pMain = Frame().GetWidget();
    pMain->showNormal();
    pMain->setGeometry(0, 0, 1600, 1000);
    PumpFor(std::chrono::milliseconds(500));
    return pMain->size() == QSize(1600, 1000);
  }
  // The part of the pane its items show in: its width left of the scroll bar while that shows.
  static int ItemsWidth(CXTPShortcutBarPane& pane) {
    const QScrollBar* pScroll = pane.GetWidget()->findChild<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly);
    return pScroll && pScroll->isVisible() ? pScroll->geometry().left() : pane.GetWidget()->width();
  }

};

// The Main category's items do not fit at this size: the wheel, turned over the pane's buttons,
// scrolls until the last panel (the annotation list) is in view, and the pane then shows it.
TEST_F(ToolsPaneOnScreen, WheelBringsTheLastPanelIntoView) {
  ASSERT_TRUE(Start());
  ChooseCategory(ID_CATEGORY_MAIN);
  if (HasFatalFailure()) return;
  auto* pMain = FindWindowOf<CShortcutPaneMain>();
  ASSERT_NE(pMain, nullptr);
  QWidget* pPane = pMain->GetWidget();
  ASSERT_TRUE(pPane->isVisible());
  CXTPShortcutBarPaneItem* pLast = pMain->GetItem(pMain->GetItemCount() - 1);
  ASSERT_TRUE(pLast->IsExpanded());
  QWidget* pList = pLast->GetWindow()->GetWidget();
  const auto bottomOfList = [&] { return pList->geometry().bottom(); };
  ASSERT_GT(bottomOfList(), pPane->height()) << "the panels fit the pane at this size";

  // A notch over the empty left part of the first panel's window, then notches over the captions
  // in view.
  const QRect first = pMain->GetItem(1)->GetWindow()->GetWidget()->geometry();
  ASSERT_EQ(pPane->childAt(first.topLeft() + QPoint(3, 3)), pMain->GetItem(1)->GetWindow()->GetWidget());
  TurnWheelAt(pPane, first.topLeft() + QPoint(3, 3), -120);
  QCoreApplication::processEvents();
  EXPECT_LT(pMain->GetItem(1)->GetWindow()->GetWidget()->geometry().top(), first.top()) << "the notch did not scroll";
  const auto captionInView = [&] {
    for (int i = 0; i < pMain->GetItemCount(); ++i)
      if (const QRect caption = pMain->GetItem(i)->GetCaptionRect(); pPane->rect().contains(caption))
        return caption.center();
    return QPoint(2, 2);
  };
  for (int notch = 0; notch < 100 && bottomOfList() >= pPane->height(); ++notch) {
    TurnWheelAt(pPane, captionInView(), -120);
    QCoreApplication::processEvents();
  }
  PumpFor(std::chrono::milliseconds(200));
  EXPECT_LT(bottomOfList(), pPane->height()) << "the list ends at " << bottomOfList() << " in a pane of "
                                             << pPane->height();
  EXPECT_GE(pList->geometry().top(), 0);
  // The pane shows the list where it lies: the grab of the pane there is the list's own picture.
  const QImage pane = Shown(*pPane);
  const QImage list = Shown(*pList);
  const QRect at = pList->geometry().intersected(pane.rect());
  ASSERT_EQ(at.size(), list.size());
  int differ = 0;
  for (int y = 0; y < list.height(); ++y)
    for (int x = 0; x < list.width(); ++x) differ += pane.pixel(at.left() + x, at.top() + y) != list.pixel(x, y);
  EXPECT_LT(differ, list.width() * list.height() / 100) << differ << " pixels";
  // The wheel turned back brings the first panel back.
  for (int notch = 0; notch < 100; ++notch) TurnWheelAt(pPane, captionInView(), 120);
  PumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(pMain->GetItem(0)->GetWindow()->GetWidget()->geometry().top(), 0);
}

// Every button of the three categories shows its whole text (its label part: the split buttons'
// drop-down strip aside) and lies within the pane's width.
TEST_F(ToolsPaneOnScreen, ButtonsShowTheirWholeText) {
  ASSERT_TRUE(Start());
  for (const int nCategory : {static_cast<int>(ID_CATEGORY_MAIN), static_cast<int>(ID_CATEGORY_SETTINGS),
                              static_cast<int>(ID_CATEGORY_DATA)}) {
    SCOPED_TRACE(nCategory);
    ChooseCategory(nCategory);
    if (HasFatalFailure()) return;
    auto* pPane = dynamic_cast<CXTPShortcutBarPane*>(Bar().GetSelectedItem()->GetClientWindow());
    ASSERT_NE(pPane, nullptr);
    const int width = ItemsWidth(*pPane);
    int checked = 0;
    for (QAbstractButton* pButton : pPane->GetWidget()->findChildren<QAbstractButton*>()) {
      if (!pButton->isVisibleTo(pPane->GetWidget()) || qobject_cast<QScrollBar*>(pButton)) continue;
      QString text = pButton->text();
      text.remove(QLatin1Char('&'));
      const QRect place(pButton->mapTo(pPane->GetWidget(), QPoint(0, 0)), pButton->size());
      EXPECT_LE(place.right(), width - 1) << text.toStdString() << " reaches past the pane";
      if (text.isEmpty()) continue;
      int label = pButton->width();
      if (auto* pKit = dynamic_cast<CXTPButton*>(CWnd::FromWidget(pButton));
          pKit && pKit->GetPushButtonStyle() != xtpButtonNormal)
        label -= CXTPButton::DropDownWidth();
      const int need = pButton->fontMetrics().horizontalAdvance(text) + 4;
      EXPECT_LE(need, label) << "\"" << text.toStdString() << "\" needs " << need << " of " << label;
      ++checked;
    }
    if (nCategory == ID_CATEGORY_MAIN) {
      EXPECT_GT(checked, 5);
    }
  }
}

// The Settings category: the settings grid reaches down to the pane's bottom, and every group
// title (nested ones of the Dual-SLNR tab too) shows whole, right of its expand box.
TEST_F(ToolsPaneOnScreen, SettingsGridFillsThePaneAndShowsWholeGroupTitles) {
  ASSERT_TRUE(Start());
  auto* pTabs = dynamic_cast<CMainTabView*>(Frame().GetActiveView());
  ASSERT_NE(pTabs, nullptr);
  pTabs->ShowLayout(CMainTabView::LAYOUT_TMJ);
  PumpFor(std::chrono::milliseconds(500));
  ChooseCategory(ID_CATEGORY_SETTINGS);
  if (HasFatalFailure()) return;
  auto* pSettings = FindWindowOf<CShortcutPaneSettings>();
  ASSERT_NE(pSettings, nullptr);
  auto* pView = FindWindowOf<CApplicationSettingsView>();
  ASSERT_NE(pView, nullptr);
  QWidget* pPane = pSettings->GetWidget();
  const QRect view = pView->GetWidget()->geometry();
  EXPECT_EQ(view.bottom(), pPane->height() - 1) << "the grid ends at " << view.bottom() << " in a pane of "
                                                << pPane->height();

  CXTPPropertyGrid& grid = pView->m_wndGrid;
  const QImage shown = Shown(*grid.GetWidget());
  QFont bold = grid.GetWidget()->font();
  bold.setBold(true);
  const auto colour = [](COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); };
  int titles = 0, nested = 0;
  for (CXTPPropertyGridItem* pItem : grid.GetVisibleRows()) {
    if (!pItem->IsCategory()) continue;
    const QRect row = grid.GetItemRect(pItem);
    if (row.isEmpty()) continue;
    ++titles;
    nested += pItem->GetParentItem() && pItem->GetParentItem()->GetParentItem() ? 1 : 0;
    // The title as the grid's font draws it on the category colour; found whole in the row.
    const QString title = QString::fromStdWString(pItem->GetCaption());
    const int w = QFontMetrics(bold).horizontalAdvance(title);
    QImage alone(w + 2, row.height(), QImage::Format_RGB32);
    alone.fill(colour(grid.GetColors().viewLine));
    {
      QPainter painter(&alone);
      painter.setFont(bold);
      painter.setPen(colour(grid.GetColors().categoryFore));
      painter.drawText(QRect(0, 0, alone.width(), alone.height()), Qt::AlignVCenter | Qt::AlignLeft, title);
    }
    bool bFound = false;
    for (int x = 0; !bFound && x + alone.width() <= shown.width(); ++x) {
      int differ = 0;
      for (int y = 0; y < alone.height() && differ == 0; ++y)
        for (int i = 0; i < alone.width(); ++i) {
          const QRgb a = alone.pixel(i, y), b = shown.pixel(x + i, row.top() + y);
          if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 24) {
            ++differ;
            break;
          }
        }
      bFound = differ == 0;
    }
    EXPECT_TRUE(bFound) << "the title \"" << title.toStdString() << "\" is not shown whole";
  }
  EXPECT_GT(titles, 3);
  EXPECT_GT(nested, 0) << "no nested group title to look at";
}

}  // namespace tools_pane_on_screen
