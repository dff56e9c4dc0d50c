// The two sync commands in real command bars: exactly one shows, in the menu and the tool bar.
#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QToolBar>
#include <memory>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/uikit/CommandBars.h"
#include "viewer/shell/SyncCommands.h"

namespace {

// Builds a real frame with a menu and a tool bar, so that a command in both has two placed
// actions. The frame is declared before the bars, which hold a pointer to it, and so outlives
// them.
struct SyncBars {
  CFrameWnd frame;
  std::unique_ptr<CXTPCommandBars> bars;
  explicit SyncBars(bool bBothCommands) {
    // Qt needs its application object before Create makes a widget.
    orvtest::QtApp();
    frame.Create(nullptr, RECT{0, 0, 400, 200});
    bars = std::make_unique<CXTPCommandBars>(&frame);
    frame.AddCommand(ID_TOOLS_SYNC_TO_SLICE, "Synchroni&ze to Slice Images");
    frame.AddCommand(ID_TOOLS_SYNC_DECOUPLE, "&Decouple Volume Rendering");
    std::vector<XTPMenuEntry> menu = {{0, 0, L"&3D"}, {1, ID_TOOLS_SYNC_DECOUPLE, L"&Decouple Volume Rendering"}};
    std::vector<UINT> tools = {ID_TOOLS_SYNC_DECOUPLE};
    // With false, the slice command is known to the frame but placed in neither bar.
    if (bBothCommands) {
      menu.push_back({1, ID_TOOLS_SYNC_TO_SLICE, L"Synchroni&ze to Slice Images"});
      tools.push_back(ID_TOOLS_SYNC_TO_SLICE);
    }
    bars->SetMenu(L"Menu", menu);
    bars->AddToolBar(L"Sync", 1, tools);
  }
  // Visible placed actions of the command; -1 when one is visible and another not.
  int Visible(UINT nID) const {
    // Two shown actions give 2 and two hidden ones 0. One of each gives -1, so a menu and tool bar
    // that disagree fail both expectations.
    int visible = 0, hidden = 0;
    for (QAction* pAction : bars->GetPlacedActions(nID)) (pAction->isVisible() ? visible : hidden)++;
    return visible && hidden ? -1 : visible;
  }
};

TEST(SyncCommands, ExactlyOneOfTheTwoIsShown) {
  SyncBars s(true);
  ASSERT_EQ(s.bars->GetPlacedActions(ID_TOOLS_SYNC_TO_SLICE).size(), 2u);
  // The sequence covers both switches and a repeat of the same state, which must change nothing.
  for (bool bSync : {false, true, true, false}) {
    ShowSyncCommands(s.bars.get(), bSync);
    EXPECT_EQ(s.Visible(ID_TOOLS_SYNC_DECOUPLE), bSync ? 2 : 0) << bSync;
    EXPECT_EQ(s.Visible(ID_TOOLS_SYNC_TO_SLICE), bSync ? 0 : 2) << bSync;
  }
  // The tool bar of the decoupled state, for a look.
  ShowSyncCommands(s.bars.get(), false);
  s.frame.GetWidget()->show();
  QToolBar* pBar = s.bars->GetToolBar(1)->GetWidget();
  const char* keep = std::getenv("ORVELLA_SHOT_DIR");
  const std::filesystem::path png = (keep ? std::filesystem::path(keep) : orvtest::MakeTempDir("synccommands")) / "toolbar.png";
  EXPECT_TRUE(pBar->grab().save(QString::fromStdString(png.string())));
  ShowSyncCommands(nullptr, true);  // no command bars: nothing
}

TEST(SyncCommands, NothingWithoutBothCommands) {
  SyncBars s(false);
  ShowSyncCommands(s.bars.get(), false);
  // The same call with false hides this command when both are placed. With its partner missing it
  // has to stay visible.
  EXPECT_EQ(s.Visible(ID_TOOLS_SYNC_DECOUPLE), 2);
  EXPECT_FALSE(s.bars->IsCommandHidden(ID_TOOLS_SYNC_DECOUPLE));
}

}  // namespace
