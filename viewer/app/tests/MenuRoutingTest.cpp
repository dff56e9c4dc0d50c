// Commands of the menus and buttons in the program as Voxa starts it on a small demo task: each
// layout's views take the commands the main frame routes to them and their right-click menus show
// the state of their items (checks, the current gallery item) and send their commands on, as the
// user sees it. Everything goes through the real frame, the real views and the real renderer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QWidgetAction>
#include <QImage>
#include <any>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "platform/uikit/Gallery.h"
#include "tools/demo/DemoViewingState.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/airway/AirwayFrame.h"
#include "viewer/airway/AirwaySliceView.h"
#include "viewer/app/SellanApp.h"
#include "viewer/app/tests/AcceptCaution.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/histogram/Histogram.h"
#include "viewer/panels/XYZLayoutView.h"
#include "viewer/shell/MainFrame.h"
#include "viewer/shell/MainTabDocument.h"
#include "viewer/slices/AxialView.h"
#include "viewer/slices/TMJAxialView.h"
#include "viewer/xyz/XYZView.h"

namespace menu_routing {

namespace fs = std::filesystem;
using apptest::Shown;
using apptest::FindWindowOf;

// The action of the command in the menu or its pop-ups, and the menu that holds it.
QAction* FindAction(QMenu* pMenu, UINT nID, QMenu** ppHolder = nullptr) {
  for (QAction* pAction : pMenu->actions()) {
    if (pAction->menu() && !pAction->data().isValid()) {
      if (QAction* pFound = FindAction(pAction->menu(), nID, ppHolder)) return pFound;
      continue;
    }
    if (pAction->data().isValid() && pAction->data().toUInt() == nID) {
      if (ppHolder) *ppHolder = pMenu;
      return pAction;
    }
  }
  return nullptr;
}

// The pop-up action of the menu that leads to the holder.
QAction* PopupActionOf(QMenu* pMenu, QMenu* pHolder) {
  for (QAction* pAction : pMenu->actions())
    if (pAction->menu() == pHolder) return pAction;
  return nullptr;
}

// The command of the item whose check mark shows among the commands first..last; 0 for none.
UINT CheckedOf(QMenu* pMenu, UINT first, UINT last) {
  for (UINT nID = first; nID <= last; ++nID)
    if (QAction* pAction = FindAction(pMenu, nID); pAction && pAction->isCheckable() && pAction->isChecked())
      return nID;
  return 0;
}

// The value of the item the gallery of the command shows selected; NaN when none is.
double GallerySelection(QMenu* pMenu, UINT nID) {
  auto* pAction = qobject_cast<QWidgetAction*>(FindAction(pMenu, nID));
  auto* pGallery = pAction ? dynamic_cast<CXTPControlGallery*>(pAction->defaultWidget()) : nullptr;
  const CXTPControlGalleryItem* pItem =
      pGallery ? pGallery->GetItems()->GetItem(pGallery->GetItems()->GetSelectedItem()) : nullptr;
  const auto* pValue = pItem ? std::any_cast<double>(&pItem->GetPayload()) : nullptr;
  return pValue ? *pValue : std::nan("");
}

// Clicks the item as the user does: the pop-up that holds it is opened by a click on its entry.
void ClickItem(QMenu* pMenu, UINT nID) {
  QMenu* pHolder = nullptr;
  QAction* pAction = FindAction(pMenu, nID, &pHolder);
  ASSERT_NE(pAction, nullptr) << nID;
  if (pHolder != pMenu) {
    QAction* pEntry = PopupActionOf(pMenu, pHolder);
    ASSERT_NE(pEntry, nullptr);
    QTest::mouseClick(pMenu, Qt::LeftButton, {}, pMenu->actionGeometry(pEntry).center());
    ASSERT_TRUE(orvtest::PumpUntil([&] { return pHolder->isVisible(); }, std::chrono::seconds(5)));
  }
  QTest::mouseClick(pHolder, Qt::LeftButton, {}, pHolder->actionGeometry(pAction).center());
}

// Right-clicks the middle of the image window until its view's context menu shows (the first
// click of the select tool may only arm it), runs the steps on the shown menu and lets them end it.
// False when no menu showed.
bool WithContextMenu(CWnd* pImageWnd, const std::function<void(QMenu*)>& steps) {
  QWidget* pWidget = pImageWnd->GetWidget();
  const QPoint local = pWidget->rect().center();
  bool bShown = false;
  for (int attempt = 0; attempt < 3 && !bShown; ++attempt) {
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!pMenu || !pMenu->isVisible() || bShown) return;
      bShown = true;
      poll.stop();
      steps(pMenu);
      if (pMenu->isVisible()) pMenu->close();
    });
    poll.start();
    QCursor::setPos(pWidget->mapToGlobal(local));
    QTest::mousePress(pWidget, Qt::RightButton, {}, local);
    QTest::mouseRelease(pWidget, Qt::RightButton, {}, local);
    orvtest::PumpUntil([&] { return bShown; }, std::chrono::seconds(2));
    poll.stop();
  }
  QCoreApplication::processEvents();
  return bShown;
}

// Mean absolute difference of the grey values of two pictures of one size.
double MeanDifference(const QImage& a, const QImage& b) {
  const QImage ga = a.convertToFormat(QImage::Format_Grayscale8), gb = b.convertToFormat(QImage::Format_Grayscale8);
  double sum = 0;
  for (int y = 0; y < ga.height(); ++y) {
    const uchar* pa = ga.constScanLine(y);
    const uchar* pb = gb.constScanLine(y);
    for (int x = 0; x < ga.width(); ++x) sum += std::abs(int(pa[x]) - int(pb[x]));
  }
  return sum / std::max(1, ga.width() * ga.height());
}

// Pixels of the band whose colour lies within 60 of the ruler's (201, 182, 50).
int RulerPixels(const QImage& image, const QRect& band) {
  return apptest::PixelsNear(image, band, qRgb(201, 182, 50), 60);
}

// The edges a window's rulers lie along, from its picture: bit 1 top, 2 bottom, 4 left, 8 right
// (the middle third of each edge, 16 pixels deep, holding ruler-coloured ticks).
int RulerEdges(const QImage& image) {
  const int w = image.width(), h = image.height(), d = 16;
  const QRect bands[] = {{w / 3, 0, w / 3, d}, {w / 3, h - d, w / 3, d}, {0, h / 3, d, h / 3}, {w - d, h / 3, d, h / 3}};
  int edges = 0;
  for (int i = 0; i < 4; ++i) edges |= RulerPixels(image, bands[i]) >= 12 ? 1 << i : 0;
  return edges;
}

// The program on a small demo task, the volume loaded.
class MenuRoutingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orvtest::QtApp();
    m_dir = orvtest::MakeTempDir("menurouting");
    demo::PhantomOptions options;
    // The whole phantom (jaw and teeth), coarsely sampled.
    options.nx = 100, options.ny = 100, options.nz = 76, options.voxel = 1.0, options.noise = 0;
    apptest::UseProgramFolder(m_dir, {.pTask = &options});
    ResetViewerGlobals();
    m_app = std::make_unique<CSellanApp>(
        (apptest::AcceptCautionDialog(), plat::FromUtf8((fs::path(ORVELLA_BIN_DIR) / "Voxa").string())),
        std::vector<std::wstring>{});
    ASSERT_TRUE(m_app->InitInstance());
    m_pFrame = dynamic_cast<CMainFrame*>(m_app->m_pMainWnd);
    ASSERT_NE(m_pFrame, nullptr);
    m_pDoc = dynamic_cast<CSellanDoc*>(m_pFrame->GetActiveDocument());
    ASSERT_NE(m_pDoc, nullptr);
    ASSERT_TRUE(orvtest::PumpUntil([&] { return apptest::Loaded(*m_pDoc); }));
  }
  void TearDown() override {
    if (m_app) m_app->ExitInstance();
    m_app.reset();
    ResetViewerGlobals();
  }
  void ShowLayout(int nLayout) {
    for (plat::ui::IDocumentView* pView : m_pDoc->GetViews())
      if (auto* pTabs = dynamic_cast<IMainTabLayouts*>(pView)) pTabs->ShowLayout(nLayout);
    QCoreApplication::processEvents();
  }
  static bool WaitForImage(CBitmapWnd* pWnd) {
    return pWnd && orvtest::PumpUntil([&] { return pWnd->HasImage() != FALSE; });
  }
  // Lets the renderer's answers arrive and the windows repaint.
  void Settle() {
    orvtest::PumpUntil([&] { return !m_pDoc->IsBusyEventSet(); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    while (std::chrono::steady_clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }

  // The "&Open..." item of the right-click menus of the XYZ slice, both SLNR axial slices and the
  // airway Z, X and Y slices: enabled when the settings allow another data set, else not offered
  // (or greyed). The menus of the XYZ and airway slices show the data-set gallery as the menu bar
  // does, never its item's text.
  void ExpectOpenItems(bool bAllowed) {
    const auto airway = [] { return FindWindowOf<CAirwayFrame>(); };
    const struct {
      const char* name;
      int nLayout;
      std::function<CBitmapWnd*()> find;
      bool bDatasetGallery;
    } menus[] = {
        {"XYZ", 0, [] { return static_cast<CBitmapWnd*>(FindWindowOf<CXYZView>()->m_pWndZ); }, true},
        {"SLNR axial", 1, [] { return static_cast<CBitmapWnd*>(FindWindowOf<CAxialView>()->GetWindow()); }, false},
        {"dual SLNR axial", 2,
         [] { return static_cast<CBitmapWnd*>(static_cast<CAxialView*>(FindWindowOf<CTMJAxialView>())->GetWindow()); },
         false},
        {"airway Z", 3, [&] { return static_cast<CBitmapWnd*>(airway()->m_pZView->m_pWndZ); }, true},
        {"airway X", 3, [&] { return static_cast<CBitmapWnd*>(airway()->m_pRightXView->m_pWndX); }, true},
        {"airway Y", 3, [&] { return static_cast<CBitmapWnd*>(airway()->m_pYView->m_pWndY); }, true},
    };
    for (const auto& menu : menus) {
      SCOPED_TRACE(menu.name);
      ShowLayout(menu.nLayout);
      CBitmapWnd* pWnd = menu.find();
      ASSERT_TRUE(WaitForImage(pWnd));
      bool bShown = false, bEnabled = false, bGallery = false, bGalleryText = false;
      ASSERT_TRUE(WithContextMenu(pWnd, [&](QMenu* pMenu) {
        const QAction* pOpen = FindAction(pMenu, 57601);
        bShown = pOpen && pOpen->isVisible();
        bEnabled = bShown && pOpen->isEnabled();
        const auto* pDataset = qobject_cast<QWidgetAction*>(FindAction(pMenu, 33618));
        bGallery = pDataset && dynamic_cast<CXTPControlGallery*>(pDataset->defaultWidget());
        for (QAction* pAction : pMenu->findChildren<QAction*>())
          bGalleryText = bGalleryText || pAction->text().contains(QStringLiteral("<<Dataset Gallery>>"));
      })) << "no context menu showed";
      EXPECT_EQ(bGallery, menu.bDatasetGallery);
      EXPECT_FALSE(bGalleryText);
      EXPECT_EQ(bEnabled, bAllowed);
      if (bAllowed) {
        EXPECT_TRUE(bShown);
      }
    }
  }

  orvtest::ScopedRegistry m_registry;
  fs::path m_dir;
  std::unique_ptr<CSellanApp> m_app;
  CMainFrame* m_pFrame = nullptr;
  CSellanDoc* m_pDoc = nullptr;
};

// The XYZ right-click menu shows the ruler position, the pane's state and the current thickness
// checked, and "Panels > Histogram" hides the histogram pane as the shortcut bar's command does.
TEST_F(MenuRoutingTest, XYZContextMenuShowsItsChecksAndReachesTheMainWindow) {
  ShowLayout(0);
  CXYZView* pXYZ = FindWindowOf<CXYZView>();
  ASSERT_NE(pXYZ, nullptr);
  ASSERT_TRUE(WaitForImage(pXYZ->m_pWndZ));
  ASSERT_TRUE(m_pFrame->IsHistogramVisible());
  UINT nRuler = 0, nHistogramChecked = 0;
  double dThickness = 0;
  bool bOpen = true;
  ASSERT_TRUE(WithContextMenu(pXYZ->m_pWndZ, [&](QMenu* pMenu) {
    nRuler = CheckedOf(pMenu, 33337, 33341);
    nHistogramChecked = CheckedOf(pMenu, 33018, 33018);
    dThickness = GallerySelection(pMenu, 33621);
    bOpen = FindAction(pMenu, 57601) != nullptr;
    ClickItem(pMenu, 33018);
  })) << "no context menu showed";
  EXPECT_EQ(nRuler, 33337u + static_cast<UINT>(m_pDoc->m_xyzImageData.GetRulerPosition()));
  EXPECT_EQ(nHistogramChecked, 33018u) << "the shown pane is checked";
  EXPECT_DOUBLE_EQ(dThickness, m_pDoc->m_xyzImageData.GetThickness());
  EXPECT_DOUBLE_EQ(dThickness, 1.0);
  EXPECT_FALSE(bOpen) << "the document allows no other data set to be opened";
  EXPECT_FALSE(m_pFrame->IsHistogramVisible()) << "Panels > Histogram hid the pane";

  // A preset of the contrast pop-up's gallery is applied: the slices' grey window changes.
  const CImageFilters* pFilters = m_pDoc->m_imageFilterCollection.GetCurrent();
  ASSERT_NE(pFilters, nullptr);
  const int iWidthBefore = pFilters->m_densityConversion.GetWindowWidth();
  const int iLevelBefore = pFilters->m_densityConversion.GetWindowLevel();
  int nPresets = 0;
  ASSERT_TRUE(WithContextMenu(pXYZ->m_pWndZ, [&](QMenu* pMenu) {
    QMenu* pContrast = nullptr;
    auto* pAction = qobject_cast<QWidgetAction*>(FindAction(pMenu, 33668, &pContrast));
    ASSERT_NE(pAction, nullptr) << "the presets gallery";
    QTest::mouseClick(pMenu, Qt::LeftButton, {}, pMenu->actionGeometry(PopupActionOf(pMenu, pContrast)).center());
    ASSERT_TRUE(orvtest::PumpUntil([&] { return pContrast->isVisible(); }, std::chrono::seconds(5)));
    auto* pGallery = dynamic_cast<CXTPControlGallery*>(pAction->defaultWidget());
    ASSERT_NE(pGallery, nullptr);
    nPresets = pGallery->GetItems()->GetItemCount();
    ASSERT_GT(nPresets, 0);
    QTest::mouseClick(pGallery, Qt::LeftButton, {}, pGallery->GetItemRect(0).center());
  }));
  Settle();
  pFilters = m_pDoc->m_imageFilterCollection.GetCurrent();
  ASSERT_NE(pFilters, nullptr);
  EXPECT_TRUE(pFilters->m_densityConversion.GetWindowWidth() != iWidthBefore ||
              pFilters->m_densityConversion.GetWindowLevel() != iLevelBefore)
      << "the preset changed the grey window (" << nPresets << " presets)";
}

// The data-set gallery of the XYZ slice's menu: an item clicked while a gallery update refills the
// items inside the menu's loop (the clicked item freed, its saved state gone from the task) opens
// nothing and reads nothing freed (checked under valgrind); the same click without the refill
// opens the data set.
TEST_F(MenuRoutingTest, DataSetPickAfterTheGalleryIsRefilledOpensNothing) {
  ShowLayout(0);
  CXYZView* pXYZ = FindWindowOf<CXYZView>();
  ASSERT_NE(pXYZ, nullptr);
  ASSERT_TRUE(WaitForImage(pXYZ->m_pWndZ));
  demo::PhantomOptions options;
  options.nx = 100, options.ny = 100, options.nz = 76, options.voxel = 1.0, options.noise = 0;
  const std::wstring task = plat::FromUtf8((m_dir / "task").string());
  const fs::path state = demo::WriteDemoViewingState(task, options);
  const auto refill = [&] {
    m_pFrame->SendMessage(WMU_UPDATE_GALLERY, reinterpret_cast<WPARAM>(static_cast<CDocument*>(m_pDoc)), 33618);
  };
  refill();
  for (const bool bRefill : {true, false}) {
    SCOPED_TRACE(bRefill ? "refilled in the menu's loop" : "not refilled");
    std::wstring clicked;
    ASSERT_TRUE(WithContextMenu(pXYZ->m_pWndZ, [&](QMenu* pMenu) {
      auto* pAction = qobject_cast<QWidgetAction*>(FindAction(pMenu, 33618));
      auto* pGallery = pAction ? dynamic_cast<CXTPControlGallery*>(pAction->defaultWidget()) : nullptr;
      ASSERT_NE(pGallery, nullptr);
      const CXTPControlGalleryItem* pItem = pGallery->GetItems()->GetItem(0);
      if (const auto* pStatus = pItem ? std::any_cast<std::wstring>(&pItem->GetPayload()) : nullptr) clicked = *pStatus;
      if (clicked.empty()) return;
      QTest::mouseClick(pGallery, Qt::LeftButton, {}, pGallery->GetItemRect(0).center());
      if (!bRefill) return;
      fs::remove(state);
      refill();
    }));
    ASSERT_FALSE(clicked.empty()) << "the task's saved state is listed";
    // The document comes to hold the clicked state only when it was opened.
    if (bRefill) {
      Settle();
      EXPECT_NE(m_pDoc->GetCurrentStatusUID(), clicked);
      demo::WriteDemoViewingState(task, options);
      refill();
    } else {
      EXPECT_TRUE(orvtest::PumpUntil([&] { return m_pDoc->GetCurrentStatusUID() == clicked; }, std::chrono::seconds(60)));
    }
    ASSERT_TRUE(orvtest::PumpUntil([&] { return apptest::Loaded(*m_pDoc); }));
    Settle();
  }
}

// The axial views of the SLNR and dual SLNR layouts: their menus check the current thickness and
// ruler position, and a ruler item moves the window's ruler.
TEST_F(MenuRoutingTest, AxialContextMenusShowTheThicknessAndMoveTheRuler) {
  struct Layout {
    int nLayout;
    const char* name;
    CAxialView* (*find)();
  };
  const Layout layouts[] = {{1, "SLNR", [] { return FindWindowOf<CAxialView>(); }},
                            {2, "dual SLNR", [] { return static_cast<CAxialView*>(FindWindowOf<CTMJAxialView>()); }}};
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    ShowLayout(layout.nLayout);
    CAxialView* pAxial = layout.find();
    ASSERT_NE(pAxial, nullptr);
    ASSERT_TRUE(pAxial->IsWindowVisible());
    CBitmapWnd* pWnd = pAxial->GetWindow();
    ASSERT_TRUE(WaitForImage(pWnd));
    UINT nRuler = 0;
    double dThickness = 0;
    const int iRulerBefore = pWnd->m_iRulerPosition;
    ASSERT_NE(iRulerBefore, 3);
    ASSERT_TRUE(WithContextMenu(pWnd, [&](QMenu* pMenu) {
      nRuler = CheckedOf(pMenu, 33337, 33341);
      dThickness = GallerySelection(pMenu, 33625);
      ClickItem(pMenu, 33340);  // "&Top Left"
    })) << "no context menu showed";
    EXPECT_EQ(nRuler, 33337u + static_cast<UINT>(iRulerBefore));
    EXPECT_DOUBLE_EQ(dThickness, 1.0);
    Settle();
    EXPECT_EQ(pWnd->m_iRulerPosition, 3);
  }
}

// In the Airway tab the views take the commands: the enabled "X Rev." button flips the X window
// (its picture becomes the mirror of the one before), and the views' menu is menu 446 with the
// current thickness checked, "Copy All Images" reaching the frame and "Panels > Histogram" the main
// window.
TEST_F(MenuRoutingTest, AirwayViewsTakeTheFramesCommandsAndShowMenu446) {
  ShowLayout(3);
  auto* pAirway = FindWindowOf<CAirwayFrame>();
  ASSERT_NE(pAirway, nullptr);
  ASSERT_NE(pAirway->m_pRightXView, nullptr);
  CPosBitmapWnd* pWndX = pAirway->m_pRightXView->m_pWndX;
  ASSERT_TRUE(WaitForImage(pWndX));
  ASSERT_TRUE(pAirway->m_pZView && WaitForImage(pAirway->m_pZView->m_pWndZ));
  ASSERT_TRUE(WaitForImage(pAirway->m_pYView->m_pWndY));
  Settle();
  const QImage before = pWndX->GetWidget()->grab().toImage();

  CXYZLayoutView* pPanel = FindWindowOf<CXYZLayoutView>();
  ASSERT_NE(pPanel, nullptr);
  ASSERT_TRUE(pPanel->m_btnXRev.IsWindowEnabled());
  ASSERT_NE(pPanel->m_btnXRev.GetButton(), nullptr);
  QTest::mouseClick(pPanel->m_btnXRev.GetButton(), Qt::LeftButton);
  ASSERT_TRUE(orvtest::PumpUntil([&] { return pWndX->m_slicePlane.bReverseHorizontal != FALSE; },
                                 std::chrono::seconds(20)))
      << "X Rev. did not reach the airway views";
  EXPECT_TRUE(m_pDoc->GetAttitude(7).bXFlipped);
  Settle();
  const QImage after = pWndX->GetWidget()->grab().toImage();
  ASSERT_EQ(after.size(), before.size());
  // The jaw's bone changes sides; the rulers' numbers, the orientation figure and the airway box
  // (drawn where it stands in the volume) keep theirs, so the mirror is only much nearer.
  const double dMirror = MeanDifference(after, before.mirrored(true, false)), dSame = MeanDifference(after, before);
  EXPECT_GT(dSame, 3.0) << "the picture changed";
  EXPECT_LT(dMirror, dSame * 0.8) << "mirror " << dMirror << ", unchanged " << dSame;

  ASSERT_TRUE(m_pFrame->IsHistogramVisible());
  double dThickness = 0;
  bool bCopyAll = false, bCopyAllEnabled = false, bPanels = false;
  ASSERT_TRUE(WithContextMenu(pAirway->m_pZView->m_pWndZ, [&](QMenu* pMenu) {
    dThickness = GallerySelection(pMenu, 33621);
    QAction* pCopyAll = FindAction(pMenu, 33132);
    bCopyAll = pCopyAll != nullptr;
    bCopyAllEnabled = pCopyAll && pCopyAll->isEnabled();
    bPanels = FindAction(pMenu, 33018) && FindAction(pMenu, 33344) && FindAction(pMenu, 33610);
    ClickItem(pMenu, 33018);
  })) << "no context menu showed";
  EXPECT_DOUBLE_EQ(dThickness, 1.0);
  EXPECT_TRUE(bCopyAll && bCopyAllEnabled);
  EXPECT_TRUE(bPanels) << "menu 446 has the panels and the orientation indicator";
  EXPECT_FALSE(m_pFrame->IsHistogramVisible());

  QGuiApplication::clipboard()->clear();
  ASSERT_TRUE(WithContextMenu(pAirway->m_pZView->m_pWndZ, [&](QMenu* pMenu) { ClickItem(pMenu, 33132); }));
  const QMimeData* pMime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(pMime, nullptr);
  EXPECT_TRUE(pMime->hasImage()) << "Copy All Images put the airway picture on the clipboard";
}

// A ruler item of the right-click menu moves the window's rulers to the chosen corner's edges at
// once (none for "&None"), and the menu then checks that item: in the XYZ slice, the SLNR axial
// slice and the airway Z slice.
TEST_F(MenuRoutingTest, RulerItemsDrawTheRulersAtTheChosenEdgesAtOnce) {
  struct Layout {
    int nLayout;
    const char* name;
    CBitmapWnd* (*find)();
  };
  const Layout layouts[] = {{0, "XYZ", [] { return static_cast<CBitmapWnd*>(FindWindowOf<CXYZView>()->m_pWndZ); }},
                            {1, "SLNR", [] { return static_cast<CBitmapWnd*>(FindWindowOf<CAxialView>()->GetWindow()); }},
                            {3, "airway Z", [] {
                               return static_cast<CBitmapWnd*>(FindWindowOf<CAirwayFrame>()->m_pZView->m_pWndZ);
                             }}};
  // The item and the edges its rulers lie along (bit 1 top, 2 bottom, 4 left, 8 right).
  const struct {
    UINT nID;
    int edges;
  } kChoices[] = {{33341, 1 | 8}, {33337, 0}, {33340, 1 | 4}, {33339, 2 | 8}, {33338, 2 | 4}};
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    ShowLayout(layout.nLayout);
    CBitmapWnd* pWnd = layout.find();
    ASSERT_TRUE(WaitForImage(pWnd));
    Settle();
    for (const auto& choice : kChoices) {
      SCOPED_TRACE(choice.nID);
      ASSERT_TRUE(WithContextMenu(pWnd, [&](QMenu* pMenu) { ClickItem(pMenu, choice.nID); }));
      Settle();
      EXPECT_EQ(RulerEdges(Shown(*pWnd)), choice.edges);
      UINT nChecked = 0;
      ASSERT_TRUE(WithContextMenu(pWnd, [&](QMenu* pMenu) { nChecked = CheckedOf(pMenu, 33337, 33341); }));
      EXPECT_EQ(nChecked, choice.nID);
    }
  }
}

// The orientation indicator: the XYZ menu checks the corner the head figure is drawn in, and an
// item draws the figure in its corner at once (nowhere for "&None").
TEST_F(MenuRoutingTest, OrientationIndicatorItemsDrawTheFigureInTheCheckedCorner) {
  ShowLayout(0);
  CXYZView* pXYZ = FindWindowOf<CXYZView>();
  ASSERT_NE(pXYZ, nullptr);
  CBitmapWnd* pWnd = pXYZ->m_pWndZ;
  ASSERT_TRUE(WaitForImage(pWnd));
  Settle();
  const QImage start = Shown(*pWnd);
  UINT nChecked = 0;
  ASSERT_TRUE(WithContextMenu(pWnd, [&](QMenu* pMenu) {
    nChecked = CheckedOf(pMenu, 33610, 33614);
    ClickItem(pMenu, 33610);  // "&None"
  }));
  Settle();
  const QImage none = Shown(*pWnd);
  const int w = none.width(), h = none.height();
  // The corners' squares (bottom left, bottom right, top left, top right), each a quarter of the side.
  const QRect corners[] = {{0, h * 3 / 4, w / 4, h / 4},
                           {w * 3 / 4, h * 3 / 4, w / 4, h / 4},
                           {0, 0, w / 4, h / 4},
                           {w * 3 / 4, 0, w / 4, h / 4}};
  // What the start showed in its corners beyond the bare picture: the checked item's corner only.
  int iStartCorner = 0;
  for (int i = 0; i < 4; ++i)
    if (apptest::ChangedGreyPixels(start, none, corners[i], 40) > 40) iStartCorner = iStartCorner == 0 ? i + 1 : -1;
  ASSERT_GT(iStartCorner, 0) << "the figure showed in one corner at the start";
  EXPECT_EQ(nChecked, 33610u + static_cast<UINT>(iStartCorner)) << "the checked item names the corner drawn";

  for (const UINT nID : {33613u, 33612u, 33614u, 33611u}) {
    SCOPED_TRACE(nID);
    ASSERT_TRUE(WithContextMenu(pWnd, [&](QMenu* pMenu) { ClickItem(pMenu, nID); }));
    Settle();
    const QImage shown = Shown(*pWnd);
    for (int i = 0; i < 4; ++i) {
      const int changed = apptest::ChangedGreyPixels(shown, none, corners[i], 40);
      if (static_cast<UINT>(i + 1) == nID - 33610)
        EXPECT_GT(changed, 40) << "corner " << i + 1;
      else
        EXPECT_LT(changed, 10) << "corner " << i + 1;
    }
    ASSERT_TRUE(WithContextMenu(pWnd, [&](QMenu* pMenu) { nChecked = CheckedOf(pMenu, 33610, 33614); }));
    EXPECT_EQ(nChecked, nID);
  }
}

// With "bAllowChangeRootFolder" set the right-click menus of the XYZ slice, both SLNR axial slices
// and the airway Z, X and Y slices offer "&Open..." enabled, as the document opens a data set then.
// The program reads the setting once per process: the case runs in a process started afresh.
class MenuRoutingOpenAllowed : public MenuRoutingTest {
 public:
  void TestBody() override {}
  void Run() {
    orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Debug", L"bAllowChangeRootFolder", 1);
    SetUp();
    if (!HasFailure()) ExpectOpenItems(true);
    TearDown();
  }
};

TEST(MenuRoutingOpenAllowedTest, OpenIsEnabledInTheSixViewMenus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the whole test program started anew
  EXPECT_EXIT(
      {
        MenuRoutingOpenAllowed().Run();
        std::fflush(nullptr);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(MenuRoutingTest, OpenIsNotOfferedInTheSixViewMenusWithoutTheSetting) { ExpectOpenItems(false); }

}  // namespace menu_routing
