// The panels' form view base: which hints refresh the controls, the save drop-down by the
// document's quick-save template, the keys of the main accelerator table inside the panel and the
// mouse moves relayed to the panel's tooltip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <set>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "platform/ui/widgets/FrameWnd.h"
#include "viewer/windows/BaseFormView.h"

namespace base_form_view {

class Panel : public CBaseFormView {
 public:
  void UpdateControls() override { ++updates; }
  void OnPaint() override { ++paints; }
  int updates = 0, paints = 0;
};

TEST(BaseFormView, BusyHintsRefreshTheControlsAndZeroRepaints) {
  orvtest::QtApp();
  orvtest::ScopedRegistry registry;
  CSellanDoc doc;
  Panel panel;
  ASSERT_TRUE(panel.Create(nullptr, CRect(0, 0, 200, 100), 1, true));
  doc.AddView(&panel);
  panel.GetWidget()->show();
  QApplication::processEvents();
  const int paintsBefore = panel.paints;
  doc.UpdateAllViews(nullptr, 0, nullptr);
  QApplication::processEvents();
  EXPECT_EQ(panel.updates, 0);
  EXPECT_GT(panel.paints, paintsBefore);
  for (const LPARAM hint : {LPARAM(0x8000), LPARAM(0x18000), LPARAM(0x4000)}) doc.UpdateAllViews(nullptr, hint, nullptr);
  EXPECT_EQ(panel.updates, 2) << "only hints with 0x8000";

  const std::vector<UINT> menu = {368, 57603, 33731, 33190};
  doc.m_strQuickStateSaveName.clear();
  EXPECT_EQ(panel.FilterSaveCommands(menu), (std::vector<UINT>{368, 57603, 33190}));
  doc.m_strQuickStateSaveName = L"Scan_{now14}";
  EXPECT_EQ(panel.FilterSaveCommands(menu), (std::vector<UINT>{368, 33731, 33190}));
  doc.RemoveView(&panel);
}

// The main window: records the commands its shortcuts send.
class Frame : public CFrameWnd {
 public:
  std::vector<UINT> commands;

 protected:
  BOOL OnFrameCmdMsg(UINT nID, int nCode, void*) override {
    if (nCode == CN_COMMAND) commands.push_back(nID);
    return TRUE;
  }
};

// A panel that handles Esc (32851) and is offered every command.
class KeyPanel : public CBaseFormView {
 public:
  std::vector<UINT> offered;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override {
    if (nCode != CN_COMMAND) return CBaseFormView::OnCmdMsg(nID, nCode, pExtra);
    offered.push_back(nID);
    return nID == 32851;
  }
};

class FormInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(frame.Create(nullptr, CRect(0, 0, 400, 300), 0, false));
    ASSERT_TRUE(panel.Create(&frame, CRect(0, 0, 300, 200), 1, true));
    ASSERT_TRUE(first.Create(&panel, CRect(10, 10, 60, 40), 2, true));
    ASSERT_TRUE(second.Create(&panel, CRect(70, 10, 120, 40), 3, true));
    ASSERT_TRUE(plain.Create(&panel, CRect(130, 10, 180, 40), 4, true));
    ASSERT_TRUE(outside.Create(&frame, CRect(310, 10, 360, 40), 5, true));
    for (CWnd* pChild : {&first, &outside}) pChild->GetWidget()->setFocusPolicy(Qt::StrongFocus);
    frame.GetWidget()->show();
    frame.GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.GetWidget()));
  }
  // The application exists before the panel, as in the program: the panel hooks its input then.
  bool m_bApp = (orvtest::QtApp(), true);
  Frame frame;
  KeyPanel panel;
  CWnd first, second, plain, outside;
};

// A key of the table pressed inside the panel reaches the panel as its command first; one the panel
// handles stops there, any other goes on to the main window's shortcut. Keys outside the table, or
// pressed outside the panel, are the main window's alone.
TEST_F(FormInputTest, TableKeysReachThePanelAndTheMainWindowsShortcutsStillWork) {
  frame.AddCommand(32851, "Escape", QKeySequence(Qt::Key_Escape));
  frame.AddCommand(57601, "Open", QKeySequence(Qt::CTRL | Qt::Key_O));
  frame.AddCommand(900, "Refresh", QKeySequence(Qt::Key_F5));
  const struct {
    CWnd* focus;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::vector<UINT> panel, frame;
  } cases[] = {
      {&first, Qt::Key_Escape, Qt::NoModifier, {32851}, {}},
      {&first, Qt::Key_O, Qt::ControlModifier, {57601}, {57601}},
      {&first, Qt::Key_F5, Qt::NoModifier, {}, {900}},
      {&outside, Qt::Key_Escape, Qt::NoModifier, {}, {32851}},
  };
  for (const auto& c : cases) {
    c.focus->SetFocus();
    ASSERT_TRUE(c.focus->GetWidget()->hasFocus());
    panel.offered.clear();
    frame.commands.clear();
    QTest::keyClick(c.focus->GetWidget(), c.key, c.modifiers);
    EXPECT_EQ(panel.offered, c.panel) << c.key;
    EXPECT_EQ(frame.commands, c.frame) << c.key;
  }
}

// With the relay on, a mouse move over one of the panel's tools shows that tool's text; a move over
// another control or a press hides it. Without the relay the tooltip hears nothing.
TEST_F(FormInputTest, RelayedMouseMovesReachTheTooltip) {
  ASSERT_TRUE(panel.m_wndToolTip.Create(&panel));
  ASSERT_TRUE(panel.m_wndToolTip.AddTool(&first, L"Open"));
  ASSERT_TRUE(panel.m_wndToolTip.AddTool(&second, L"Save"));
  plain.GetWidget()->setMouseTracking(true);
  int step = 0;  // each move to a new point, so that each is a move
  const auto moveTo = [&step](CWnd& wnd) { QTest::mouseMove(wnd.GetWidget(), QPoint(10 + ++step, 15)); };
  moveTo(first);
  EXPECT_EQ(panel.m_wndToolTip.GetShownText(), L"") << "no relay yet";
  panel.m_bRelayToolTip = TRUE;
  moveTo(first);
  EXPECT_EQ(panel.m_wndToolTip.GetShownText(), L"Open");
  moveTo(second);
  EXPECT_EQ(panel.m_wndToolTip.GetShownText(), L"Save");
  moveTo(plain);
  EXPECT_EQ(panel.m_wndToolTip.GetShownText(), L"");
  moveTo(first);
  ASSERT_EQ(panel.m_wndToolTip.GetShownText(), L"Open");
  QTest::mousePress(first.GetWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 15));
  EXPECT_EQ(panel.m_wndToolTip.GetShownText(), L"");
  QTest::mouseRelease(first.GetWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 15));
}

}  // namespace base_form_view
