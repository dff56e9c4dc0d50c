/*
 * Tests that CXTPCommandBars turns tables and id lists into Qt menus and tool bars that drive a
 * frame's commands. Each test starts from a BarsFixture, whose frame writes down the ids that
 * reach it, so triggering an action and comparing that list checks the whole path from widget to
 * frame. A create-control handler has to be set before SetMenu or AddToolBar, because it is asked
 * while the items are placed. Drop-downs given as a function are filled when their menu emits
 * aboutToShow, which the tests emit themselves. The layout test saves from one fixture and loads
 * into another.
 */
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/testsupport/TestSupport.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/uikit/ColorPopup.h"
#include "platform/uikit/CommandBars.h"
#include "platform/uikit/Gallery.h"
#include "platform/uikit/tests/UikitTestApp.h"

namespace {

// A frame that records the commands it receives; the update rule disables those of `disabled`.
class CBarsTestFrame : public CFrameWnd {
 public:
  std::vector<UINT> commands;
  std::set<UINT> disabled;

 protected:
  BOOL OnFrameCmdMsg(UINT nID, int nCode, void* pExtra) override {
    if (nID == 9999) return FALSE;  // a command nobody handles
    // Comes before the command branch and answers only for listed ids; other update requests fall
    // through to FALSE, so this frame sets no state for them.
    if (nCode == CN_UPDATE_COMMAND_UI && disabled.count(nID)) {
      static_cast<CCmdUI*>(pExtra)->Enable(FALSE);
      return TRUE;
    }
    if (nCode == CN_COMMAND) {
      // With pExtra set the call only asks whether a handler exists, so it answers through the
      // flag and records nothing; without it the command really runs.
      if (pExtra) {
        *static_cast<bool*>(pExtra) = true;
      } else {
        commands.push_back(nID);
      }
      return TRUE;
    }
    return FALSE;
  }
};

// Holds the frame and the bars built on it. The application object has to exist before the frame
// creates its widget, and the bars, which were given the frame's address, have to go before the
// frame.
struct BarsFixture {
  CBarsTestFrame frame;
  std::unique_ptr<CXTPCommandBars> bars;

  BarsFixture() {
    uikittest::App();
    frame.Create(nullptr, RECT{0, 0, 800, 600});
    bars = std::make_unique<CXTPCommandBars>(&frame);
  }
  ~BarsFixture() { bars.reset(); }
};

// Each entry gives depth, command id and text. Id 0 with a text opens a submenu, id 0 with an
// empty text is a separator. Here File holds Open, a separator, Export and Print, and DICOM and
// Folder at depth 2 belong to Export.
const std::vector<XTPMenuEntry> kBarsMenu = {
    {0, 0, L"&File"}, {1, 57601, L"&Open"}, {1, 0, L""}, {1, 0, L"Export"}, {2, 33190, L"DICOM"},
    {2, 33227, L"Folder"}, {1, 33089, L"&Print"}, {0, 0, L"&View"}, {1, 33018, L"Histogram"},
    {1, 2000, L"Annotation tools"},
};

TEST(CommandBars, MenuFromATableTriggersTheFrameCommands) {
  BarsFixture f;
  ASSERT_TRUE(f.bars->IsValid());
  ASSERT_TRUE(f.bars->SetMenu(L"Menu Bar", kBarsMenu));
  QMenuBar* menuBar = f.bars->GetMenuBar();
  ASSERT_NE(menuBar, nullptr);
  EXPECT_EQ(f.bars->GetMenuBarTitle(), L"Menu Bar");
  const QList<QAction*> top = menuBar->actions();
  ASSERT_EQ(top.size(), 2);
  EXPECT_EQ(top[0]->text(), QStringLiteral("&File"));
  QMenu* file = top[0]->menu();
  ASSERT_NE(file, nullptr);
  const QList<QAction*> fileItems = file->actions();
  ASSERT_EQ(fileItems.size(), 4);
  EXPECT_EQ(fileItems[0]->data().toUInt(), 57601u);
  EXPECT_TRUE(fileItems[1]->isSeparator());
  ASSERT_NE(fileItems[2]->menu(), nullptr);
  EXPECT_EQ(fileItems[2]->menu()->title(), QStringLiteral("Export"));
  EXPECT_EQ(fileItems[2]->menu()->actions().size(), 2);
  EXPECT_EQ(fileItems[3]->text(), QStringLiteral("&Print"));

  // Triggered in the opposite of table order, so the recorded list shows the order of the calls,
  // not of the menu.
  fileItems[2]->menu()->actions()[1]->trigger();
  fileItems[0]->trigger();
  EXPECT_EQ(f.frame.commands, (std::vector<UINT>{33227, 57601}));

  // The frame's command state shows in the menu.
  QAction* source = f.frame.FindCommand(33089);
  ASSERT_NE(source, nullptr);
  // Only the frame's action is changed; the menu's own item is a separate action that has to
  // follow it.
  source->setEnabled(false);
  EXPECT_FALSE(fileItems[3]->isEnabled());
  source->setCheckable(true);
  source->setChecked(true);
  EXPECT_TRUE(fileItems[3]->isChecked());

  // Malformed tables are refused and leave the menu as it was.
  EXPECT_FALSE(f.bars->SetMenu(L"x", {{0, 0, L"A"}, {2, 1, L"too deep"}}));
  EXPECT_FALSE(f.bars->SetMenu(L"x", {{0, 5, L"command at the top"}}));
  // Entry B is a command because it has an id, so nothing may sit below it at depth 2.
  EXPECT_FALSE(f.bars->SetMenu(L"x", {{0, 0, L"A"}, {1, 5, L"B"}, {2, 6, L"under a command"}}));
  EXPECT_EQ(f.bars->GetMenuBar()->actions().size(), 2);
}

// Hiding must work whichever comes first, the hiding or the placing, so one id is hidden before
// and the other after.
TEST(CommandBars, HiddenCommandsLeaveMenusAndToolBarsButKeepWorking) {
  BarsFixture f;
  f.bars->HideCommand(33089);  // before placing
  ASSERT_TRUE(f.bars->SetMenu(L"Menu Bar", kBarsMenu));
  CXTPToolBar* bar = f.bars->AddToolBar(L"Standard", 59392, {57601, 0, 33089, 33018});
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(f.bars->AddToolBar(L"again", 59392, {}), nullptr);
  f.bars->HideCommand(57601);  // after placing
  // Buttons report isVisible only once their window is shown, and the tool bar lays itself out
  // through events.
  f.frame.ShowWindow(SW_SHOW);
  QApplication::processEvents();

  for (UINT id : {33089u, 57601u}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(f.bars->IsCommandHidden(id));
    const std::vector<QAction*> placed = f.bars->GetPlacedActions(id);
    ASSERT_EQ(placed.size(), 2u);  // menu and tool bar
    for (QAction* a : placed) EXPECT_FALSE(a->isVisible());
    // The frame's own action (its shortcut) stays live.
    EXPECT_TRUE(f.frame.FindCommand(id)->isVisible());
  }
  ASSERT_NE(bar->GetButton(33018), nullptr);
  EXPECT_TRUE(bar->GetButton(33018)->isVisible());
  ASSERT_NE(bar->GetButton(57601), nullptr);
  EXPECT_FALSE(bar->GetButton(57601)->isVisible());
  // Hidden from menu and bar, the command still runs, as a shortcut would run it.
  f.frame.FindCommand(33089)->trigger();
  EXPECT_EQ(f.frame.commands, (std::vector<UINT>{33089}));

  f.bars->HideCommand(57601, FALSE);
  EXPECT_FALSE(f.bars->IsCommandHidden(57601));
  for (QAction* a : f.bars->GetPlacedActions(57601)) EXPECT_TRUE(a->isVisible());
  QApplication::processEvents();
  EXPECT_TRUE(bar->GetButton(57601)->isVisible());
}

TEST(CommandBars, ToolBarIconsInSixteenAndThirtyTwoPixels) {
  BarsFixture f;
  // A colour for each size tells which pixmap the icon hands back.
  QPixmap small(16, 16), large(32, 32);
  small.fill(Qt::red);
  large.fill(Qt::blue);
  CXTPToolBar* bar = f.bars->AddToolBar(L"Standard", 59392, {33018});
  f.bars->GetImageManager()->SetIcon(33018, QIcon(small), 16);  // after placing
  f.bars->GetImageManager()->SetIcon(33018, QIcon(large), 32);
  ASSERT_NE(bar->GetButton(33018), nullptr);
  const QIcon icon = bar->GetButton(33018)->icon();
  // The second SetIcon adds its size to the icon instead of replacing the first.
  EXPECT_EQ(icon.availableSizes().size(), 2);
  EXPECT_EQ(icon.pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
  EXPECT_EQ(icon.pixmap(32, 32).toImage().pixelColor(8, 8), QColor(Qt::blue));

  EXPECT_EQ(bar->GetWidget()->iconSize(), QSize(16, 16));
  f.bars->SetLargeIcons(TRUE);
  EXPECT_EQ(bar->GetWidget()->iconSize(), QSize(32, 32));
  // A bar added after the switch takes the large size from the start.
  EXPECT_EQ(f.bars->AddToolBar(L"Later", 59393, {})->GetWidget()->iconSize(), QSize(32, 32));
}

TEST(CommandBars, CreateControlHandlerMakesGalleriesPopupsAndDropDowns) {
  BarsFixture f;
  // Shared by the gallery in the menu and the one on the tool bar, so both show the same items.
  auto galleryItems = std::make_shared<CXTPControlGalleryItems>(2000);
  galleryItems->SetItemSize(CSize(48, 48));
  for (UINT id : {33274u, 522u, 33275u}) galleryItems->AddItem(id, std::wstring(L"tool"));
  std::vector<std::pair<UINT, bool>> asked;
  f.bars->SetCreateControlHandler([&](XTPCreateControl& request) {
    asked.emplace_back(request.nID, request.bToolBar);
    if (request.nID == 2000) {
      auto* gallery = new CXTPControlGallery(galleryItems, 2000);
      // 96 by 192 pixels with 48-pixel items gives two columns and four rows.
      gallery->SetControlSize(CSize(48 * 2, 48 * 4));
      request.pControl = gallery;
      return true;
    }
    if (request.nID == 198) {
      request.pControl = new CXTPColorPopup(198, 33040, 26000, L"Selection Color", 198);
      return true;
    }
    if (request.nID == 368 && request.bToolBar) {
      request.controlType = xtpControlSplitButtonPopup;
      request.dropDownCommands = {57603, 0, 33731};
      return true;
    }
    return false;
  });
  ASSERT_TRUE(f.bars->SetMenu(L"Menu Bar", {{0, 0, L"View"}, {1, 2000, L"Tools"}, {1, 198, L"Selection Color"}}));
  CXTPToolBar* bar = f.bars->AddToolBar(L"Standard", 59392, {368, 2000, 33018});
  // One request for each placed command, in placing order: 2000 is asked for twice, once for each
  // place, and 33018 too, though the handler declines it. The top entry View has no id and is not
  // asked about.
  EXPECT_EQ(asked, (std::vector<std::pair<UINT, bool>>{{2000, false}, {198, false}, {368, true}, {2000, true}, {33018, true}}));

  // In the menu the gallery sits inline; the colour popup is a submenu.
  const QList<QAction*> view = f.bars->GetMenuBar()->actions()[0]->menu()->actions();
  ASSERT_EQ(view.size(), 2);
  auto* inline_ = qobject_cast<QWidgetAction*>(view[0]);
  ASSERT_NE(inline_, nullptr);
  EXPECT_NE(dynamic_cast<CXTPControlGallery*>(inline_->defaultWidget()), nullptr);
  ASSERT_NE(dynamic_cast<CXTPColorPopup*>(view[1]->menu()), nullptr);
  EXPECT_EQ(view[1]->menu()->title(), QStringLiteral("Selection Color"));

  // On the tool bar: 368 is a button with a drop-down part, 2000 a button that pops the gallery.
  QToolButton* save = bar->GetButton(368);
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->popupMode(), QToolButton::MenuButtonPopup);
  ASSERT_NE(save->menu(), nullptr);
  const QList<QAction*> drop = save->menu()->actions();
  ASSERT_EQ(drop.size(), 3);
  EXPECT_EQ(drop[0]->data().toUInt(), 57603u);
  EXPECT_TRUE(drop[1]->isSeparator());
  drop[2]->trigger();
  // The button's main part runs its own command 368, apart from the 33731 chosen in the drop-down.
  save->defaultAction()->trigger();
  EXPECT_EQ(f.frame.commands, (std::vector<UINT>{33731, 368}));

  QToolButton* tools = bar->GetButton(2000);
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(tools->popupMode(), QToolButton::InstantPopup);
  ASSERT_NE(tools->menu(), nullptr);
  auto* holder = qobject_cast<QWidgetAction*>(tools->menu()->actions().value(0));
  ASSERT_NE(holder, nullptr);
  auto* popupGallery = dynamic_cast<CXTPControlGallery*>(holder->defaultWidget());
  ASSERT_NE(popupGallery, nullptr);
  EXPECT_EQ(popupGallery->GetColumns(), 2);
  EXPECT_EQ(popupGallery->GetItems(), galleryItems.get());
  // Hiding a replaced command hides its control too.
  f.bars->HideCommand(2000);
  for (QAction* a : f.bars->GetPlacedActions(2000)) EXPECT_FALSE(a->isVisible());
}

// A drop-down whose items the owner gives when it opens: each opening shows the items of the
// moment with their texts (or the command's own), hidden commands stay hidden, and the items run
// the frame's commands.
TEST(CommandBars, ADropDownAskedAtEachOpeningShowsTheItemsOfTheMoment) {
  BarsFixture f;
  std::vector<XTPMenuEntry> items{{1, 33748, L"&X Image"}, {1, 0, L""}, {1, 33753, L"All"}};
  f.bars->SetCreateControlHandler([&](XTPCreateControl& request) {
    if (request.nID != 368) return false;
    request.controlType = xtpControlSplitButtonPopup;
    // Captures items by reference, so the later assignment reaches the next opening.
    request.dropDownItems = [&] { return items; };
    return true;
  });
  CXTPToolBar* bar = f.bars->AddToolBar(L"Standard", 59392, {368});
  QToolButton* save = bar->GetButton(368);
  ASSERT_TRUE(save && save->menu());
  EXPECT_EQ(save->popupMode(), QToolButton::MenuButtonPopup);
  const auto open = [&] {
    // Emitting the signal refills the menu without putting a popup on screen.
    Q_EMIT save->menu()->aboutToShow();
    std::vector<std::pair<UINT, QString>> shown;
    for (QAction* a : save->menu()->actions())
      if (a->isVisible()) shown.emplace_back(a->isSeparator() ? 0u : a->data().toUInt(), a->text());
    return shown;
  };
  EXPECT_EQ(open(), (std::vector<std::pair<UINT, QString>>{{33748, "&X Image"}, {0, ""}, {33753, "All"}}));
  items = {{1, 33215, L"&X Image"}, {1, 33223, L"XYZ + Volume &Rendering"}};
  f.bars->HideCommand(33215);
  // Two items are given, but 33215 is hidden, which leaves one visible.
  EXPECT_EQ(open(), (std::vector<std::pair<UINT, QString>>{{33223, "XYZ + Volume &Rendering"}}));
  save->menu()->actions().back()->trigger();
  EXPECT_EQ(f.frame.commands, (std::vector<UINT>{33223}));
  // The items of earlier openings are gone from the command's placed actions.
  EXPECT_EQ(f.bars->GetPlacedActions(33748).size(), 0u);
}

// A drop-down with a popup widget and items asked for at each opening: the widget stays at the top
// at every opening, and the items show their commands' states at once, before any idle update, for
// commands the frame meets there for the first time too.
TEST(CommandBars, ADropDownKeepsItsWidgetAndShowsItsItemsStatesAtOnce) {
  BarsFixture f;
  f.frame.disabled = {33223};
  auto galleryItems = std::make_shared<CXTPControlGalleryItems>(368);
  galleryItems->AddItem(33274, std::wstring(L"tool"));
  // Turns null if the gallery is deleted, so a refill that destroyed the widget would be caught at
  // the second opening.
  QPointer<CXTPControlGallery> gallery;
  f.bars->SetCreateControlHandler([&](XTPCreateControl& request) {
    if (request.nID != 368) return false;
    request.controlType = xtpControlSplitButtonPopup;
    gallery = new CXTPControlGallery(galleryItems, 368);
    request.pControl = gallery;
    request.dropDownItems = [] { return std::vector<XTPMenuEntry>{{1, 33215, L"&X Image"}, {1, 33223, L"Volume Rendering"}}; };
    return true;
  });
  CXTPToolBar* bar = f.bars->AddToolBar(L"Standard", 59392, {368});
  QToolButton* save = bar->GetButton(368);
  ASSERT_TRUE(save && save->menu());
  ASSERT_EQ(f.frame.FindCommand(33223), nullptr) << "the frame meets the command at the opening";
  // The second round shows that a refill neither loses the gallery nor adds the items twice: the
  // count stays at three.
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    Q_EMIT save->menu()->aboutToShow();
    const QList<QAction*> shown = save->menu()->actions();
    ASSERT_EQ(shown.size(), 3);
    auto* holder = qobject_cast<QWidgetAction*>(shown[0]);
    ASSERT_NE(holder, nullptr);
    ASSERT_FALSE(gallery.isNull());
    EXPECT_EQ(holder->defaultWidget(), gallery.data());
    EXPECT_EQ(shown[1]->data().toUInt(), 33215u);
    EXPECT_TRUE(shown[1]->isEnabled());
    EXPECT_EQ(shown[2]->data().toUInt(), 33223u);
    // The state comes from the frame's update answer, asked for during the opening, with no event
    // loop run in between.
    EXPECT_FALSE(shown[2]->isEnabled()) << "its update rule disables it";
  }
}

TEST(CommandBars, LayoutRoundTripsThroughTheRegistry) {
  const auto dir = orvtest::MakeTempDir("barsreg");
  // Sends the registry to a temporary directory for this test, so the round trip touches no real
  // settings.
  orvtest::ScopedEnv env("HALVEX_REGISTRY_DIR", dir.string().c_str());
  const std::wstring key = L"SOFTWARE\\Halvex\\Orvella\\CommandBarsMain";
  // Run on both fixtures so that the loading side has the same three bar ids before the layout is
  // applied.
  auto build = [](BarsFixture& f) {
    f.bars->AddToolBar(L"Standard", 100, {57601});
    f.bars->AddToolBar(L"Tools", 101, {33018});
    f.bars->AddToolBar(L"View", 102, {33029});
  };
  {
    BarsFixture f;
    build(f);
    auto* main = qobject_cast<QMainWindow*>(f.frame.GetWidget());
    // addToolBar moves a bar that is already in the window: 102 goes left first, 100 after it.
    main->addToolBar(Qt::LeftToolBarArea, f.bars->GetToolBar(102)->GetWidget());
    main->addToolBar(Qt::LeftToolBarArea, f.bars->GetToolBar(100)->GetWidget());
    f.bars->GetToolBar(101)->SetVisible(FALSE);
    f.bars->SetLargeIcons(TRUE);
    f.frame.ShowWindow(SW_SHOW);
    QApplication::processEvents();
    ASSERT_TRUE(f.bars->SaveCommandBars(key));
  }
  BarsFixture f;
  build(f);
  // A key that was never saved makes the load return false; the real one is loaded after it.
  EXPECT_FALSE(f.bars->LoadCommandBars(L"SOFTWARE\\Halvex\\Orvella\\Nothing"));
  ASSERT_TRUE(f.bars->LoadCommandBars(key));
  f.frame.ShowWindow(SW_SHOW);
  QApplication::processEvents();
  auto* main = qobject_cast<QMainWindow*>(f.frame.GetWidget());
  EXPECT_TRUE(f.bars->IsLargeIcons());
  EXPECT_EQ(f.bars->GetToolBar(100)->GetWidget()->iconSize(), QSize(32, 32));
  EXPECT_EQ(main->toolBarArea(f.bars->GetToolBar(100)->GetWidget()), Qt::LeftToolBarArea);
  EXPECT_EQ(main->toolBarArea(f.bars->GetToolBar(102)->GetWidget()), Qt::LeftToolBarArea);
  // Bar 101 was never moved, and being hidden does not cost it its place at the top.
  EXPECT_EQ(main->toolBarArea(f.bars->GetToolBar(101)->GetWidget()), Qt::TopToolBarArea);
  EXPECT_FALSE(f.bars->GetToolBar(101)->IsVisible());
  EXPECT_TRUE(f.bars->GetToolBar(100)->IsVisible());
  // 102 was put on the left first, so it stays above 100.
  EXPECT_LT(f.bars->GetToolBar(102)->GetWidget()->y(), f.bars->GetToolBar(100)->GetWidget()->y());
}

}  // namespace
