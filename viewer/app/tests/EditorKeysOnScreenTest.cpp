// Keys in focused text fields of the running program against the main frame's shortcuts, in panes
// docked and floated: the settings pane's row editors take Esc (cancel), Return (commit) and a spin
// box's Up and Down themselves; a key the grey-scale pane's WW field leaves alone (Esc) still runs
// the frame's command.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "platform/uikit/DockingPaneManager.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/app/tests/SettingsByHand.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/ImageDataRows.h"
#include "viewer/panels/ApplicationSettingsView.h"
#include "viewer/panels/HistogramGrayView.h"
#include "viewer/print/TemplateDialog.h"
#include "viewer/shell/MainFrame.h"

namespace editor_keys {

using apptest::PumpUntil;

constexpr UINT kEscCommand = 32851, kReturnCommand = 32854, kUpCommand = 32850, kDownCommand = 32849;
constexpr UINT kAxialDepthRow = 489, kIndicatorPositionRow = 378, kPrintCommand = 33089;

class EditorKeysOnScreen : public apptest::ProgramTest {
 protected:
  EditorKeysOnScreen() : ProgramTest("editorkeys") {}
  void SetUp() override {
    demo::PhantomOptions options;
    options.nx = 40, options.ny = 36, options.nz = 30, options.voxel = 0.5;
    UseFolder({.pTask = &options});
  }
  // The settings pane's row editors with the keys typed in them (see the test below), the thickness
  // and the axial depth typed as given.
  void RowEditorsTakeTheirKeys(int thickness, int depth);
  // The pane floated with a double click on its title bar, and its window made the active one, as a
  // click into it makes it.
  void Float(UINT nPane) {
    CXTPDockingPane* pPane = Frame().GetDockingPaneManager()->FindPane(nPane);
    ASSERT_NE(pPane, nullptr);
    QDockWidget* pDock = pPane->GetDockWidget();
    ASSERT_NE(pDock, nullptr);
    ASSERT_FALSE(pDock->isFloating());
    const int titleHeight = pDock->widget()->geometry().top();
    ASSERT_GT(titleHeight, 0) << "the pane shows its title bar";
    QTest::mouseDClick(pDock, Qt::LeftButton, {}, QPoint(pDock->width() / 2, titleHeight / 2));
    ASSERT_TRUE(PumpUntil([&] { return pDock->isFloating() && pDock->isVisible(); }, std::chrono::seconds(10)));
    ASSERT_NE(pDock->window(), Frame().GetWidget()->window()) << "a window of its own";
    pDock->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pDock));
    ASSERT_TRUE(apptest::PostedEventsRun());
  }
  // The frame's commands of the keys the editors take, each counted when its action fires.
  struct FrameKeys {
    explicit FrameKeys(CMainFrame& frame) {
      for (const UINT nID : {kEscCommand, kReturnCommand, kUpCommand, kDownCommand}) {
        QAction* pAction = frame.FindCommand(nID);
        EXPECT_TRUE(pAction && pAction->isEnabled()) << nID << ": its key would run it";
        if (pAction) spies.emplace_back(std::make_unique<QSignalSpy>(pAction, &QAction::triggered));
      }
    }
    int Fired() const {
      int n = 0;
      for (const auto& spy : spies) n += static_cast<int>(spy->count());
      return n;
    }
    std::vector<std::unique_ptr<QSignalSpy>> spies;
  };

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

void EditorKeysOnScreen::RowEditorsTakeTheirKeys(int thickness, int depth) {
  auto* pSettings = View<CApplicationSettingsView>();
  ASSERT_NE(pSettings, nullptr);
  CXTPPropertyGrid& grid = pSettings->m_wndGrid;
  const FrameKeys frameKeys(Frame());
  const struct {
    UINT nRow;
    double dTyped;
    std::function<double()> value;
  } kRows[] = {{imagedatarows::kThickness, static_cast<double>(thickness), [&] { return Doc().m_xyzImageData.GetThickness(); }},
               {kAxialDepthRow, static_cast<double>(depth),
                [&] { return static_cast<double>(Doc().GetViewSettings().ivxSliceDepthAxial); }}};
  // The editor opened on the row, with the focus, as a click on its value leaves it.
  const auto openEditor = [&](UINT nRow) {
    QWidget* pEditor = apptest::OpenRowEditor(grid, grid.FindItem(nRow));
    EXPECT_NE(pEditor, nullptr);
    EXPECT_TRUE(pEditor && PumpUntil([&] { return pEditor->hasFocus() || pEditor->isAncestorOf(QApplication::focusWidget()); }))
        << "the editor has the focus";
    return pEditor;
  };
  for (const auto& r : kRows) {
    // The grid may build its rows anew after a change: the row is looked up each time.
    const auto row = [&] { return grid.FindItem(r.nRow); };
    ASSERT_NE(row(), nullptr);
    const double dBefore = r.value();
    ASSERT_GT(std::abs(dBefore - r.dTyped), 0.2) << "the typed value differs from the old one";
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
      SCOPED_TRACE(plat::ToUtf8(row()->GetCaption()) + (key == Qt::Key_Escape ? " Esc" : " Return"));
      const std::wstring before = row()->GetValue();
      QWidget* pEditor = openEditor(r.nRow);
      ASSERT_NE(pEditor, nullptr);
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
  // Up, Up and Down in the spin box: one step up, taken with Return.
  const int typedDepth = Doc().GetViewSettings().ivxSliceDepthAxial;
  auto* pSpin = qobject_cast<QAbstractSpinBox*>(openEditor(kAxialDepthRow));
  ASSERT_NE(pSpin, nullptr);
  for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Down}) QTest::keyClick(QApplication::focusWidget(), key);
  EXPECT_EQ(grid.GetEditor(), pSpin) << "the editor stays open";
  EXPECT_EQ(pSpin->text(), QString::number(typedDepth + 1));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(PumpUntil([&] { return grid.GetEditor() == nullptr; }, std::chrono::seconds(5))) << "the editor closed";
  EXPECT_EQ(Doc().GetViewSettings().ivxSliceDepthAxial, typedDepth + 1);
  // The drop-down of "Orientation Indicator Position": Esc and Return close it with the corner kept;
  // Down on the closed list takes the next corner at once.
  const int corner = Doc().GetOrientationIndicatorCorner();
  ASSERT_LT(corner, 4) << "a next corner";
  for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Down}) {
    SCOPED_TRACE(QKeySequence(key).toString().toStdString());
    auto* pCombo = qobject_cast<QComboBox*>(openEditor(kIndicatorPositionRow));
    ASSERT_NE(pCombo, nullptr);
    QTest::keyClick(QApplication::focusWidget(), key);
    EXPECT_TRUE(PumpUntil([&] { return grid.GetEditor() == nullptr; }, std::chrono::seconds(5))) << "the editor closed";
    EXPECT_EQ(Doc().GetOrientationIndicatorCorner(), key == Qt::Key_Down ? corner + 1 : corner);
    if (grid.GetEditor()) QTest::mouseClick(grid.GetWidget(), Qt::LeftButton, {}, QPoint(2, grid.GetWidget()->height() - 2));
  }
  EXPECT_EQ(frameKeys.Fired(), 0) << "a frame command of the editors' keys ran";
}

// Rows of the settings pane typed over in their editors, "Thickness" of the XYZ images (a line
// editor) and the wheel's axial depth (a spin box): Esc closes the editor with the old value kept
// and without the frame's Esc command; Return closes it with the typed value taken; Up and Down in
// the spin box step its value without the frame's slice commands; the drop-down of a list row
// closes on Esc and Return and takes a key's step at once. The settings pane docked, then floated
// in a window of its own.
TEST_F(EditorKeysOnScreen, SettingsRowEditorTakesEscAndReturn) {
  ASSERT_NO_FATAL_FAILURE(StartActive());
  ASSERT_NO_FATAL_FAILURE(ChooseCategory(ID_CATEGORY_SETTINGS));
  ASSERT_NO_FATAL_FAILURE(RowEditorsTakeTheirKeys(3, 5));
  ASSERT_NO_FATAL_FAILURE(Float(ID_PANE_TOOLS));
  ASSERT_NO_FATAL_FAILURE(RowEditorsTakeTheirKeys(2, 8));
}

// Esc in the grey-scale pane's WW field, which a line edit leaves to its window, runs the frame's
// Esc command once; the field keeps its text and the focus. The pane docked, then floated in a
// window of its own.
TEST_F(EditorKeysOnScreen, EscTheWidthFieldLeavesRunsTheFramesCommand) {
  ASSERT_NO_FATAL_FAILURE(StartActive());
  auto* pGray = apptest::FindWindowOf<CHistogramGrayView>();
  ASSERT_NE(pGray, nullptr);
  auto* pWidth = qobject_cast<QLineEdit*>(pGray->GetWidthEdit().GetWidget());
  ASSERT_NE(pWidth, nullptr);
  for (const bool bFloated : {false, true}) {
    SCOPED_TRACE(bFloated ? "floated" : "docked");
    if (bFloated) {
      ASSERT_NO_FATAL_FAILURE(Float(ID_PANE_HISTOGRAM_GRAY));
    }
    ASSERT_TRUE(pWidth->isVisible());
    QTest::mouseClick(pWidth, Qt::LeftButton, {}, pWidth->rect().center());
    ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == pWidth; }));
    QSignalSpy escCommand(Frame().FindCommand(kEscCommand), &QAction::triggered);
    const QString text = pWidth->text();
    QTest::keyClick(pWidth, Qt::Key_Escape);
    ASSERT_TRUE(apptest::PostedEventsRun());
    EXPECT_EQ(escCommand.count(), 1);
    EXPECT_EQ(pWidth->text(), text);
    EXPECT_EQ(QApplication::focusWidget(), pWidth);
  }
}

// Ctrl+P, pressed while the print command's action still shows the state of an earlier moment (no
// idle update has run since), asks the command's update rule first: with a print application (the
// registry names its program) the "Select Template" dialog opens over the main window and is
// cancelled; once the program is gone, nothing opens.
TEST_F(EditorKeysOnScreen, CtrlPOpensTheTemplateDialogOnlyWithAPrintApplication) {
  // The demo task names no patient: printing is allowed without one.
  orvtest::SetRegistryDword(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvex\\Orvella\\Settings", L"bRequirePatientForPrint", 0);
  ASSERT_NO_FATAL_FAILURE(StartActive());
  QAction* pPrint = Frame().FindCommand(kPrintCommand);
  ASSERT_NE(pPrint, nullptr);
  const std::filesystem::path program = m_dir / "varnel";
  std::ofstream(program) << "#!/bin/sh\nexit 0\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvex\\ZRK", L"Varnel", plat::FromUtf8(program.string()));
  for (const bool bPrintApplication : {true, false}) {
    SCOPED_TRACE(bPrintApplication ? "a print application" : "no print application");
    if (!bPrintApplication) std::filesystem::remove(program);
    ASSERT_TRUE(pPrint->isEnabled()) << "the action shows the command enabled, as it was";
    // The main window active again after the dialog, as the keys find it.
    Frame().GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frame().GetWidget()));
    QSignalSpy pressed(pPrint, &QAction::triggered);
    QImage dialogShown;
    QString title;
    apptest::ModalAnswer<CTemplateDialog> answer([&](CTemplateDialog& dialog) {
      dialogShown = apptest::Shown(dialog);
      title = dialog.GetWidget()->windowTitle();
      for (QPushButton* pButton : dialog.GetWidget()->findChildren<QPushButton*>())
        if (pButton->text() == QStringLiteral("Cancel")) QTest::mouseClick(pButton, Qt::LeftButton);
    });
    // The shortcut runs its command before the key returns: a dialog would have been up and
    // answered by then.
    QTest::keyClick(Frame().GetWidget(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(pressed.count(), 1) << "the key reached the shortcut";
    EXPECT_EQ(answer.Answered(), bPrintApplication);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(pPrint->isEnabled(), bPrintApplication) << "the action shows the rule's answer";
    if (bPrintApplication) {
      EXPECT_TRUE(title.startsWith(QStringLiteral("Select Template"))) << title.toStdString();
      ASSERT_FALSE(dialogShown.isNull());
      apptest::KeepPicture(dialogShown, "select_template.png");
    }
  }
}

}  // namespace editor_keys
