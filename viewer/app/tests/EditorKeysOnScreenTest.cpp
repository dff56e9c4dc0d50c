// Keys in focused text fields of the running program against the main frame's shortcuts: the
// settings pane's row editor takes Esc (cancel) and Return (commit) itself; a key the grey-scale
// pane's WW field leaves alone (Esc) still runs the frame's command.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/app/tests/SettingsByHand.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/ImageDataRows.h"
#include "viewer/panels/ApplicationSettingsView.h"
#include "viewer/panels/HistogramGrayView.h"
#include "viewer/shell/MainFrame.h"

namespace editor_keys {

using apptest::PumpFor;
using apptest::PumpUntil;

constexpr UINT kEscCommand = 32851;

class EditorKeysOnScreen : public apptest::ProgramTest {
 protected:
  EditorKeysOnScreen() : ProgramTest("editorkeys") {}
  void SetUp() override {
    demo::PhantomOptions options;
    options.nx = 40, options.ny = 36, options.nz = 30, options.voxel = 0.5;
    UseFolder({.pTask = &options});
  }
  // The program started with its window active, as the user's keys find it.
  void StartActive() {
    ASSERT_TRUE(Start());
    Frame().GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frame().GetWidget()));
    // The commands' enabled states as the idle update leaves them.
    ASSERT_TRUE(PumpUntil([&] {
      const QAction* pEsc = Frame().FindCommand(kEscCommand);
      return pEsc && pEsc->isEnabled();
    }));
  }
};

// Rows of the settings pane typed over in their editors, "Thickness" of the XYZ images (a line
// editor) and the wheel's axial depth (a spin box): Esc closes the editor with the old value kept
// and without the frame's Esc command; Return closes it with the typed value taken.
TEST_F(EditorKeysOnScreen, SettingsRowEditorTakesEscAndReturn) {
  ASSERT_NO_FATAL_FAILURE(StartActive());
  ChooseCategory(ID_CATEGORY_SETTINGS);
  if (HasFatalFailure()) return;
  auto* pSettings = View<CApplicationSettingsView>();
  ASSERT_NE(pSettings, nullptr);
  CXTPPropertyGrid& grid = pSettings->m_wndGrid;
  QSignalSpy escCommand(Frame().FindCommand(kEscCommand), &QAction::triggered);
  constexpr UINT kAxialDepthRow = 489;
  const struct {
    UINT nRow;
    double dTyped;
    std::function<double()> value;
  } kRows[] = {{imagedatarows::kThickness, 3.0, [&] { return Doc().m_xyzImageData.GetThickness(); }},
               {kAxialDepthRow, 5.0, [&] { return static_cast<double>(Doc().GetViewSettings().ivxSliceDepthAxial); }}};
  for (const auto& r : kRows) {
    // The grid may build its rows anew after a change: the row is looked up each time.
    const auto row = [&] { return grid.FindItem(r.nRow); };
    ASSERT_NE(row(), nullptr);
    const double dBefore = r.value();
    ASSERT_GT(std::abs(dBefore - r.dTyped), 0.2) << "the typed value differs from the old one";
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
      SCOPED_TRACE(plat::ToUtf8(row()->GetCaption()) + (key == Qt::Key_Escape ? " Esc" : " Return"));
      const std::wstring before = row()->GetValue();
      QWidget* pEditor = apptest::OpenRowEditor(grid, row());
      ASSERT_NE(pEditor, nullptr);
      ASSERT_TRUE(PumpUntil([&] { return pEditor->hasFocus() || pEditor->isAncestorOf(QApplication::focusWidget()); }));
      if (auto* pLine = qobject_cast<QLineEdit*>(pEditor)) pLine->selectAll();
      if (auto* pSpin = qobject_cast<QAbstractSpinBox*>(pEditor)) pSpin->selectAll();
      QTest::keyClicks(QApplication::focusWidget(), QString::number(static_cast<int>(r.dTyped)));
      QTest::keyClick(QApplication::focusWidget(), key);
      EXPECT_TRUE(PumpUntil([&] { return grid.GetEditor() == nullptr; }, std::chrono::seconds(5))) << "the editor closed";
      EXPECT_NEAR(r.value(), key == Qt::Key_Escape ? dBefore : r.dTyped, 1e-9);
      ASSERT_NE(row(), nullptr);
      if (key == Qt::Key_Escape) EXPECT_EQ(plat::ToUtf8(row()->GetValue()), plat::ToUtf8(before));
      else EXPECT_NE(plat::ToUtf8(row()->GetValue()), plat::ToUtf8(before));
      // A leftover editor is left with a click beside it, not to take the next case's keys.
      if (grid.GetEditor()) QTest::mouseClick(grid.GetWidget(), Qt::LeftButton, {}, QPoint(2, grid.GetWidget()->height() - 2));
    }
  }
  EXPECT_EQ(escCommand.count(), 0) << "the frame's Esc command ran";
}

// Esc in the grey-scale pane's WW field, which a line edit leaves to its window, runs the frame's
// Esc command once; the field keeps its text and the focus.
TEST_F(EditorKeysOnScreen, EscTheWidthFieldLeavesRunsTheFramesCommand) {
  ASSERT_NO_FATAL_FAILURE(StartActive());
  auto* pGray = apptest::FindWindowOf<CHistogramGrayView>();
  ASSERT_NE(pGray, nullptr);
  auto* pWidth = qobject_cast<QLineEdit*>(pGray->GetWidthEdit().GetWidget());
  ASSERT_NE(pWidth, nullptr);
  ASSERT_TRUE(pWidth->isVisible());
  QTest::mouseClick(pWidth, Qt::LeftButton, {}, pWidth->rect().center());
  ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == pWidth; }));
  QSignalSpy escCommand(Frame().FindCommand(kEscCommand), &QAction::triggered);
  const QString text = pWidth->text();
  QTest::keyClick(pWidth, Qt::Key_Escape);
  PumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(escCommand.count(), 1);
  EXPECT_EQ(pWidth->text(), text);
  EXPECT_EQ(QApplication::focusWidget(), pWidth);
}

}  // namespace editor_keys
