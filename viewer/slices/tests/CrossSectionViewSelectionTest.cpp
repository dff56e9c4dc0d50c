// The cross-section view's selection by keys, clicks and the wheel (QTest on the view and its
// windows), and the commands that change the curve's cross-section parameters.
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <set>

#include "CrossSectionViewTestSupport.h"
#include "platform/ui/core/MessageBox.h"
#include "viewer/panels/controls/CustomValueDialogs.h"
#include "viewer/slices/SliceValueMenus.h"

namespace xsectest {

namespace {

std::set<int> Selected(const CCurveData* pCurve) {
  return std::set<int>(pCurve->m_setSelectedCrossSections.begin(), pCurve->m_setSelectedCrossSections.end());
}

void Key(CCrossSectionView& view, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(view.GetWidget(), key, modifiers);
}

void Wheel(CCrossSectionView& view, int delta) {
  QWidget* w = view.GetWidget();
  const QPointF pos(10, 10);
  QWheelEvent event(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &event);
}

}  // namespace

TEST_F(CrossSectionViewTest, ShiftArrowsSelectRangesFromThePivot) {
  MakeRendered(10, 700, 400, 40, 30);
  view->GetWidget()->setFocus();
  curve->SetCurrentCrossSection(3, TRUE);
  view->m_pairXSecPivot = {0, 1};
  Key(*view, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(Selected(curve), (std::set<int>{1, 2, 3, 4}));
  EXPECT_EQ(curve->m_iCurrentCrossSection, 4);
  EXPECT_EQ(view->m_pairXSecPivot.second, 1);
  Key(*view, Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(Selected(curve), (std::set<int>{1, 2, 3}));
  EXPECT_EQ(curve->m_iCurrentCrossSection, 3);
  // A plain step clears the selection; Ctrl+A selects every cross-section.
  Key(*view, Qt::Key_Right, Qt::NoModifier);
  EXPECT_TRUE(Selected(curve).empty());
  EXPECT_EQ(curve->m_iCurrentCrossSection, 4);
  Key(*view, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(Selected(curve).size(), 10u);
  // Range one row down in the grid: min(current + columns, n - 1).
  curve->SetSelectedCrossSections(nullptr, 0, TRUE);
  curve->SetCurrentCrossSection(8, TRUE);
  Key(*view, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(curve->m_iCurrentCrossSection, 9);
  EXPECT_EQ(Selected(curve), (std::set<int>{8, 9}));
}

TEST_F(CrossSectionViewTest, ClicksOnTheWindowsChooseAndToggle) {
  MakeRendered(6, 700, 400, 40, 30);
  curve->SetCurrentCrossSection(2, TRUE);
  ASSERT_EQ(view->GetWindow(2)->GetSelectionState(), 1);
  // Ctrl + click on the current with nothing selected in the grid: still nothing selected, the
  // selection marked as built by control-clicks.
  QWidget* current = view->GetWindow(2)->GetWidget();
  const auto framed = [&] {
    const COLORREF c = CCSBitmapWnd::kCurrentColour;
    const QImage shown = current->grab().toImage();
    int n = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) n += shown.pixelColor(x, y) == QColor(GetRValue(c), GetGValue(c), GetBValue(c));
    return n;
  };
  ASSERT_GT(framed(), 0) << "the current window shows its frame";
  QTest::mouseClick(current, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
  QCoreApplication::processEvents();
  EXPECT_TRUE(Selected(curve).empty());
  EXPECT_EQ(view->m_pairXSecPivot, std::make_pair(1, 2));
  EXPECT_EQ(curve->m_iCurrentCrossSection, 2);
  // The window's own selection state is cleared: no current frame once it is drawn again.
  EXPECT_EQ(view->GetWindow(2)->GetSelectionState(), 0);
  EXPECT_EQ(framed(), 0);
  // Ctrl + click on another window adds it; a plain click chooses one alone.
  QTest::mouseClick(view->GetWindow(4)->GetWidget(), Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
  QCoreApplication::processEvents();
  EXPECT_EQ(Selected(curve), (std::set<int>{4}));
  EXPECT_EQ(curve->m_iCurrentCrossSection, 4);
  QTest::mouseClick(view->GetWindow(0)->GetWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  QCoreApplication::processEvents();
  EXPECT_TRUE(Selected(curve).empty());
  EXPECT_EQ(curve->m_iCurrentCrossSection, 0);
  // Shift + click selects from the pivot.
  QTest::mouseClick(view->GetWindow(3)->GetWidget(), Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 5));
  QCoreApplication::processEvents();
  EXPECT_EQ(Selected(curve), (std::set<int>{0, 1, 2, 3}));
  EXPECT_EQ(curve->m_iCurrentCrossSection, 3);
}

TEST_F(CrossSectionViewTest, WheelStepsOnEverySecondNotchAndEndNeedsTwo) {
  curve->m_iCrossSectionVersion = 1;
  curve->m_iCrossSectionNum = 3;
  MakeRendered(8, 300, 200, 40, 30);
  curve->SetCurrentCrossSection(4, TRUE);
  Wheel(*view, -120);
  Wheel(*view, -120);
  EXPECT_EQ(curve->m_iCurrentCrossSection, 5);
  Wheel(*view, 120);
  Wheel(*view, 120);
  EXPECT_EQ(curve->m_iCurrentCrossSection, 4);
}

// In the grid the wheel scrolls: down by three tenths of the client a notch, never past the end,
// the windows moved with it.
TEST_F(CrossSectionViewTest, WheelScrollsTheGrid) {
  doc->m_bFixedScale = TRUE;
  MakeRendered(12, 300, 100, 40, 30);
  view->RecalcLayout();
  ASSERT_TRUE(view->IsScrollBarShown(SB_VERT));
  const int top = view->GetWindow(0)->GetWidget()->geometry().top();
  Wheel(*view, -120);
  EXPECT_EQ(view->GetScrollPos(SB_VERT), 30);
  EXPECT_EQ(view->GetWindow(0)->GetWidget()->geometry().top(), top - 30);
  for (int i = 0; i < 20; ++i) Wheel(*view, -120);
  EXPECT_EQ(view->GetScrollPos(SB_VERT), view->GetScrollLimit(SB_VERT));
  for (int i = 0; i < 20; ++i) Wheel(*view, 120);
  EXPECT_EQ(view->GetScrollPos(SB_VERT), 0);
  EXPECT_EQ(view->GetWindow(0)->GetWidget()->geometry().top(), top);
}

TEST_F(CrossSectionViewTest, EndWithOneCrossSectionDoesNothing) {
  MakeRendered(1, 300, 200, 40, 30);
  curve->SetCurrentCrossSection(0, TRUE);
  view->OnLast();
  EXPECT_EQ(curve->m_iCurrentCrossSection, 0);
  view->OnFirst();
  EXPECT_EQ(curve->m_iCurrentCrossSection, 0);
}

TEST_F(CrossSectionViewTest, CommandsChangeTheCurveAndNotify) {
  curve->m_iCrossSectionVersion = 1;
  MakeRendered(5, 500, 200, 40, 30);
  CHintRecorder other;
  curve->RegisterView(&other);
  // Visible count: whole, odd, at least 1.
  const struct {
    double value;
    int count;
  } kCounts[] = {{4, 5}, {0, 1}, {7, 7}, {2.9, 3}};
  for (const auto& c : kCounts) {
    view->SetVisibleCount(c.value, FALSE);
    EXPECT_EQ(curve->m_iCrossSectionNum, c.count) << c.value;
  }
  EXPECT_EQ(other.Count(0x80008000), 4);
  std::wstring message;
  EXPECT_FALSE(CCrossSectionView::IsValidVisibleCount(4, &message));
  EXPECT_EQ(message, L"Please enter odd numbers only.");
  EXPECT_FALSE(CCrossSectionView::IsValidVisibleCount(2.5, nullptr));
  EXPECT_TRUE(CCrossSectionView::IsValidVisibleCount(5, nullptr));

  // Flip and dimensions re-render the cross-sections; the ruler position relays the windows.
  other.hints.clear();
  view->OnCmdMsg(33359, CN_COMMAND, nullptr);
  EXPECT_TRUE(curve->m_bCrossSectionNormalReversed);
  curve->SetSelected(TRUE);  // the interval and dimensions are the selected curve's
  EXPECT_TRUE(SetSelectedCurveDimensions(*doc, 12, 8));
  EXPECT_EQ(other.Count(0x200081), 2);
  EXPECT_DOUBLE_EQ(data->GetWidthMM(), 12);
  view->OnCmdMsg(33340, CN_COMMAND, nullptr);
  EXPECT_EQ(other.Count(0x4008001), 1);
  EXPECT_EQ(data->GetRulerPosition(), 3);
  EXPECT_EQ(view->GetWindow(0)->m_iRulerPosition, 3);
  view->AnswerAll(40, 30);

  // An interval below the voxel size becomes the voxel size.
  ViewerGlobals().dVoxelsPerMM = 4.0;
  EXPECT_TRUE(SetSelectedCurveInterval(*doc, 0.01));
  EXPECT_DOUBLE_EQ(data->GetInterval(), 0.25);
  curve->UnregisterView(&other);
}

// The custom visible count: the dialog refuses an even number (string 623) and takes an odd one.
TEST_F(CrossSectionViewTest, CustomVisibleCountTakesOddNumbersOnly) {
  curve->m_iCrossSectionVersion = 1;
  MakeRendered(9, 500, 200, 40, 30);
  plat::ui::MessageBoxRecorder boxes;
  boxes.Answer(IDOK);
  bool bRan = false;
  QTimer::singleShot(0, [&] {
    auto* pDialog = dynamic_cast<CCustomDoubleDialog*>(CWnd::FromWidget(QApplication::activeModalWidget()));
    ASSERT_NE(pDialog, nullptr);
    EXPECT_EQ(pDialog->m_edit.GetWindowText(), L"3");
    auto type = [&](const char* text) {
      auto* line = static_cast<QLineEdit*>(pDialog->m_edit.GetWidget());
      line->setFocus();
      line->selectAll();
      QTest::keyClicks(line, text);
      QCoreApplication::processEvents();
    };
    type("4");
    pDialog->m_ok.Click();
    EXPECT_TRUE(pDialog->GetWidget()->isVisible()) << "an even number is refused";
    type("7");
    pDialog->m_ok.Click();
    bRan = true;
  });
  view->OnCmdMsg(33744, CN_COMMAND, nullptr);
  EXPECT_TRUE(bRan);
  EXPECT_EQ(curve->m_iCrossSectionNum, 7);
  const auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, L"Please enter odd numbers only.");
}

}  // namespace xsectest
