// The airway window's frame as a user meets it: Voxa started on a demo task large enough for the
// analysis, Tools > Draw Airway, the tool bar's and the tabs' controls clicked with the mouse, the
// box drawn with real clicks and the result layout's panes right-clicked; the windows are grabbed
// as they stand.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/widgets/FileDialog.h"
#include "platform/uikit/CommandBars.h"
#include "platform/uikit/Gallery.h"
#include "platform/uikit/TabControl.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/airway/AirwayFrame.h"
#include "viewer/airway/AirwayRavoView.h"
#include "viewer/airway/AirwaySliceView.h"
#include "viewer/app/tests/AirwayBoxDrawing.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/shell/MainFrame.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/xyz/XYZView.h"

namespace airway_frame_on_screen {

using apptest::PumpFor;
using apptest::PumpUntil;
using apptest::Shown;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

int Luma(QRgb p) { return (299 * qRed(p) + 587 * qGreen(p) + 114 * qBlue(p)) / 1000; }

// How far the caption of a tab button stands out of its face: the largest brightness difference
// between a pixel right of the icon and the face's colour (taken at the button's right end).
int CaptionContrast(const QToolButton& button) {
  const QImage shown = Shown(button);
  const QRgb face = shown.pixel(shown.width() - 3, shown.height() / 2);
  int most = 0;
  for (int y = 2; y < shown.height() - 2; ++y)
    for (int x = button.iconSize().width() + 6; x < shown.width() - 3; ++x)
      most = std::max(most, std::abs(Luma(shown.pixel(x, y)) - Luma(face)));
  return most;
}

// The commands of a menu's shown items, separators left out.
std::vector<UINT> ShownCommands(const QMenu& menu) {
  std::vector<UINT> ids;
  for (QAction* pAction : menu.actions())
    if (pAction->isVisible() && !pAction->isSeparator()) ids.push_back(pAction->data().toUInt());
  return ids;
}

class AirwayFrameOnScreen : public apptest::ProgramTest {
 protected:
  AirwayFrameOnScreen() : ProgramTest("airwayframe") {}
  void SetUp() override { UseFolder({.pTask = &m_options, .bSystemLog = true}); }
  bool Start() {
    m_pVoxa = std::make_unique<apptest::StartedViewer>();
    if (!m_pVoxa->started || !m_pVoxa->pDoc) return false;
    m_pVoxa->pFrame->GetWidget()->resize(1600, 1000);
    return m_pVoxa->Loaded();
  }
  CMainTabView& Tabs() { return *dynamic_cast<CMainTabView*>(Frame().GetActiveView()); }
  QToolButton* TabButton(int nLayout) { return Tabs().GetTabControl().GetItemButton(nLayout); }
  // The XYZ slices dragged onto the air column and Tools > Draw Airway: the airway window in its
  // drawing layout with the airway tool, or null.
  CAirwayFrame* DrawAirway() {
    CXYZView* pXYZ = View<CXYZView>();
    if (!pXYZ) return nullptr;
    if (const std::string placed = airwaybox::PlaceSlicesOn(*pXYZ, Axis()); !placed.empty()) {
      ADD_FAILURE() << placed;
      return nullptr;
    }
    auto* pAirway = RunCommand(CMainTabView::ID_DRAW_AIRWAY) ? apptest::FindWindowOf<CAirwayFrame>() : nullptr;
    if (!pAirway || Tabs().GetCurrentLayout() != CMainTabView::LAYOUT_AIRWAY || Doc().GetToolMode() != 22 ||
        pAirway->GetPaneLayout() != 1) {
      ADD_FAILURE() << "Tools > Draw Airway shows no airway tab with the airway tool";
      return nullptr;
    }
    return pAirway;
  }
  C3DVectorD Axis() const { return airwaybox::ColumnAxis(m_options, 32.0); }
  // The drop-down part of a tool-bar button clicked and the command's item chosen in the menu it
  // opens (none for 0: the menu is closed): the commands the menu showed.
  std::vector<UINT> ChooseFromDropDown(QToolButton& button, UINT nID) {
    QStyleOptionToolButton option;
    option.initFrom(&button);
    option.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
    option.features = QStyleOptionToolButton::MenuButtonPopup | QStyleOptionToolButton::HasMenu;
    const QRect arrow = button.style()->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButtonMenu, &button);
    std::vector<UINT> shown;
    const MenuWatch watch([&](QMenu& menu) {
      shown = ShownCommands(menu);
      if (nID == 0) QTimer::singleShot(0, &menu, &QMenu::close);
    });
    std::optional<apptest::PopupChoice> choice;
    if (nID != 0) choice.emplace(nID);
    QTest::mouseClick(&button, Qt::LeftButton, {}, arrow.center());
    PumpFor(200ms);
    return shown;
  }
  // A right click on a window at its client point, with the cursor there as the user's is; once
  // more when the first click only armed the menu (the first release after another tool does).
  // The commands of the menu shown, after the command's item was chosen in it.
  std::vector<UINT> ChooseFromContextMenu(QWidget& window, QPoint at, UINT nID) {
    std::vector<UINT> shown;
    bool bShown = false;
    const MenuWatch watch([&](QMenu& menu) {
      shown = ShownCommands(menu);
      bShown = true;
    });
    const apptest::PopupChoice choice(nID);
    for (int click = 0; click < 2 && !bShown; ++click) {
      QTest::mouseMove(&window, at);
      QTest::mousePress(&window, Qt::RightButton, {}, at);
      QTest::mouseRelease(&window, Qt::RightButton, {}, at);
      PumpFor(300ms);
    }
    return shown;
  }
  // Calls the function with each pop-up menu as it shows.
  class MenuWatch : public QObject {
   public:
    explicit MenuWatch(std::function<void(QMenu&)> seen) : m_seen(std::move(seen)) { qApp->installEventFilter(this); }
    ~MenuWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* pObject, QEvent* pEvent) override {
      if (auto* pMenu = qobject_cast<QMenu*>(pObject); pMenu && pEvent->type() == QEvent::Show) m_seen(*pMenu);
      return false;
    }

   private:
    std::function<void(QMenu&)> m_seen;
  };

  const demo::PhantomOptions m_options = airwaybox::AirwayTask();
};

// Draw Airway opens the Airway tab, disabled until an analysis exists: its caption on the selected
// tab's face stands out as the XYZ tab's does. The tool bar's Save drop-down offers the airway
// window's saves, and the snapshot gallery its one-click save, whose tool saves the clicked slice.
TEST_F(AirwayFrameOnScreen, TheDrawingLayoutsTabCaptionReadsAndItsSavesAreOffered) {
  ASSERT_TRUE(Start());
  QToolButton* pXYZTab = TabButton(CMainTabView::LAYOUT_XYZ);
  ASSERT_TRUE(pXYZTab && pXYZTab->isChecked());
  const int xyzContrast = CaptionContrast(*pXYZTab);
  Save(Shown(*pXYZTab), "xyz_tab.png");
  CAirwayFrame* pAirway = DrawAirway();
  ASSERT_NE(pAirway, nullptr);
  QToolButton* pAirwayTab = TabButton(CMainTabView::LAYOUT_AIRWAY);
  ASSERT_TRUE(pAirwayTab && pAirwayTab->isChecked());
  Save(Shown(*pAirwayTab), "airway_tab_drawing.png");
  EXPECT_GE(CaptionContrast(*pAirwayTab) * 5, xyzContrast * 4)
      << "the Airway caption stands out by " << CaptionContrast(*pAirwayTab) << " grey levels, the XYZ one by "
      << xyzContrast;

  // The tool bar's Save drop-down: the airway window's image saves, the volume rendering's
  // disabled in this layout. Its Z Image without a host's database exports the Z slice.
  CXTPToolBar* pBar = Frame().GetCommandBars()->GetToolBar(59392);
  ASSERT_NE(pBar, nullptr);
  QToolButton* pSave = pBar->GetButton(ID_SAVE_STATE);
  ASSERT_NE(pSave, nullptr);
  ASSERT_EQ(ChooseFromDropDown(*pSave, 0),
            (std::vector<UINT>{CAirwayFrame::ID_SAVE_X, CAirwayFrame::ID_SAVE_Y, CAirwayFrame::ID_SAVE_Z,
                               CAirwayFrame::ID_SAVE_3D, CAirwayFrame::ID_SAVE_ALL}));
  CCmdUI state3D(CAirwayFrame::ID_SAVE_3D);
  state3D.DoUpdate(&Frame(), TRUE);
  EXPECT_TRUE(state3D.m_enabled && !*state3D.m_enabled) << "the volume rendering's save in the drawing layout";
  const fs::path out = m_dir / "out";
  fs::create_directories(out);
  plat::ui::FileDialogRecorder files;
  files.Answer(plat::FromUtf8((out / "zslice").string()), 2);
  ASSERT_TRUE(PumpUntil([&] { return pAirway->m_pZView->GetOwnWindow()->HasImage(); }, 30s));
  ChooseFromDropDown(*pSave, CAirwayFrame::ID_SAVE_Z);
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(out / "zslice.bmp"); }, 20s)) << "no Z image was exported";
  const CSize z = pAirway->m_pZView->GetOwnWindow()->GetOriginalImageSize();
  std::string size;
  orvtest::RunCommand("identify -format %m:%wx%h " + orvtest::Quote(out / "zslice.bmp") + " 2>&1", &size);
  EXPECT_EQ(size.substr(0, 3) + size.substr(size.find(":")), "BMP:" + std::to_string(z.cx) + "x" + std::to_string(z.cy));

  // The snapshot gallery of this layout holds the one-click save alone; its tool saves the clicked
  // slice (the export without a host's database) and stays the tool until the right button ends it.
  QToolButton* pSnapshot = Frame().GetCommandBars()->GetToolBar(59420)->GetButton(ID_GALLERY_SNAPSHOT);
  ASSERT_NE(pSnapshot, nullptr);
  std::vector<UINT> offered;
  {
    const MenuWatch watch([&](QMenu& menu) {
      for (QAction* pAction : menu.actions())
        if (auto* pWidget = qobject_cast<QWidgetAction*>(pAction))
          if (auto* pGallery = dynamic_cast<CXTPControlGallery*>(pWidget->defaultWidget())) {
            for (int i = 0; i < pGallery->GetItems()->GetItemCount(); ++i)
              offered.push_back(pGallery->GetItems()->GetItem(i)->GetID());
            QTimer::singleShot(0, pGallery, [pGallery] {
              QTest::mouseMove(pGallery, pGallery->GetItemRect(0).center());
              QTest::mouseClick(pGallery, Qt::LeftButton, {}, pGallery->GetItemRect(0).center());
            });
          }
    });
    QTest::mouseClick(pSnapshot, Qt::LeftButton, {}, QPoint(pSnapshot->width() / 2, pSnapshot->height() / 2));
    PumpFor(200ms);
  }
  ASSERT_EQ(offered, std::vector<UINT>{33660});
  ASSERT_TRUE(PumpUntil([&] { return Doc().GetToolMode() == 16; }, 5s)) << "tool " << Doc().GetToolMode();
  CPosBitmapWnd& zWindow = *pAirway->m_pZView->GetOwnWindow();
  const QPoint inZ(zWindow.GetWidget()->width() / 3, zWindow.GetWidget()->height() * 2 / 3);
  files.Answer(plat::FromUtf8((out / "zsnapshot").string()), 2);
  QTest::mouseClick(zWindow.GetWidget(), Qt::LeftButton, {}, inZ);
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(out / "zsnapshot.bmp"); }, 20s)) << "the snapshot saved nothing";
  PumpFor(200ms);
  EXPECT_EQ(Doc().GetToolMode(), 16) << "the snapshot tool stays after a save";
  QTest::mousePress(zWindow.GetWidget(), Qt::RightButton, {}, inZ);
  QTest::mouseRelease(zWindow.GetWidget(), Qt::RightButton, {}, inZ);
  EXPECT_TRUE(PumpUntil([&] { return Doc().GetToolMode() == 1; }, 5s)) << "tool " << Doc().GetToolMode();
  for (const auto& box : m_pVoxa->boxes.Boxes()) ADD_FAILURE() << "message: " << plat::ToUtf8(box.text);
}

// The result layout's 3D view: a right click there opens the airway views' menu with the 3D
// window's Copy on top and without the thickness items; Copy puts the 3D picture on the clipboard
// and Export writes it with the legend beside it. While the job runs, the tab control is disabled
// and the Airway caption still stands out of the selected tab's face.
TEST_F(AirwayFrameOnScreen, TheResultLayouts3DViewOpensItsMenuAndItsCommandsAct) {
  ASSERT_TRUE(Start());
  const int xyzContrast = CaptionContrast(*TabButton(CMainTabView::LAYOUT_XYZ));
  CAirwayFrame* pAirway = DrawAirway();
  ASSERT_NE(pAirway, nullptr);
  ASSERT_TRUE(airwaybox::ClickBoxAroundColumn(*pAirway->m_pRightXView->m_pWndX, Axis(), Doc().GetAttitude(7).v3dfore));
  ASSERT_TRUE(Doc().IsAirwayMarkingPending());
  QToolButton* pAirwayTab = TabButton(CMainTabView::LAYOUT_AIRWAY);
  ASSERT_TRUE(PumpUntil([&] { return !pAirwayTab->isEnabled() || !Doc().IsAirwayMarkingPending(); }, 20s));
  if (Doc().IsAirwayMarkingPending()) {
    Save(Shown(*pAirwayTab), "airway_tab_job.png");
    EXPECT_GE(CaptionContrast(*pAirwayTab) * 5, xyzContrast * 4)
        << "during the job the Airway caption stands out by " << CaptionContrast(*pAirwayTab)
        << " grey levels, the XYZ one by " << xyzContrast;
  }
  ASSERT_TRUE(PumpUntil([&] { return !Doc().IsAirwayMarkingPending(); }, 3min));
  ASSERT_TRUE(PumpUntil([&] { return pAirway->GetPaneLayout() == 2; }, 10s));
  CAirwayRavoView& ravo = *pAirway->m_pRavoView;
  ASSERT_TRUE(PumpUntil([&] { return ravo.m_pRavoWnd && ravo.m_pRavoWnd->HasImage(); }, 60s));
  ASSERT_TRUE(PumpUntil([&] { return !pAirway->IsHoldingPicture(); }, 30s));
  QWidget& window = *ravo.m_pRavoWnd->GetWidget();
  // Off the centre on both axes.
  const QPoint at(window.width() / 3, window.height() * 2 / 3);

  QGuiApplication::clipboard()->clear();
  const std::vector<UINT> items = ChooseFromContextMenu(window, at, CAirwaySliceView::ID_COPY_3D);
  ASSERT_FALSE(items.empty()) << "no menu opened on the 3D view";
  EXPECT_EQ(items.front(), CAirwaySliceView::ID_COPY_3D);
  for (UINT nGone : {33621u, 33624u, 33226u})
    EXPECT_EQ(std::count(items.begin(), items.end(), nGone), 0) << nGone << " is offered on the 3D view";
  Save(Shown(*pAirway), "airway_result.png");
  ASSERT_TRUE(PumpUntil([] { return QGuiApplication::clipboard()->mimeData()->hasImage(); }, 10s))
      << "Copy put no picture on the clipboard";
  const QImage copied = QGuiApplication::clipboard()->image();
  const CSize size = ravo.m_pRavoWnd->GetOriginalImageSize();
  EXPECT_EQ(copied.size(), QSize(size.cx, size.cy));

  const fs::path out = m_dir / "out";
  fs::create_directories(out);
  plat::ui::FileDialogRecorder files;
  files.Answer(plat::FromUtf8((out / "rendering").string()), 2);
  ChooseFromContextMenu(window, at, 33227);
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(out / "rendering.bmp"); }, 20s)) << "Export wrote no file";
  std::string written;
  orvtest::RunCommand("identify -format %m:%wx%h " + orvtest::Quote(out / "rendering.bmp") + " 2>&1", &written);
  EXPECT_EQ(written.substr(0, 3) + written.substr(written.find(":")), "BMP:" + std::to_string(static_cast<int>(1.1 * size.cx)) + "x" + std::to_string(size.cy));
  for (const auto& box : m_pVoxa->boxes.Boxes()) ADD_FAILURE() << "message: " << plat::ToUtf8(box.text);
}

}  // namespace airway_frame_on_screen
