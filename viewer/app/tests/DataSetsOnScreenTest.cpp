// Saved data sets as a user keeps them: Voxa started on the demo task with its saved state "Demo
// arch", a length drawn and the window typed, the state saved with Ctrl+Shift+S under a name, then
// found again in File > Data Sets and in the Data tree and opened from there; the Information pane
// names the volume as the tree does.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QDateTime>
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWidgetAction>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/text/Text.h"
#include "platform/uikit/CommandBars.h"
#include "platform/uikit/Gallery.h"
#include "platform/uikit/ShortcutBar.h"
#include "tools/demo/DemoViewingState.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/app/tests/MenusByHand.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/app/tests/SettingsByHand.h"
#include "viewer/core/CurveIds.h"
#include "viewer/core/ImageFilterSetNames.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/document/SellanDocFiles.h"
#include "viewer/panels/ApplicationSettingsView.h"
#include "viewer/panels/DataSetDialogs.h"
#include "viewer/panels/DataView.h"
#include "viewer/panels/HistogramGrayView.h"
#include "viewer/panels/InformationView.h"
#include "viewer/shell/MainFrame.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/shell/QVXKPropertyGrid.h"
#include "viewer/slices/CrossSectionView.h"
#include "viewer/slices/PosBitmapWnd.h"
#include "viewer/xyz/XYZView.h"

namespace data_sets_on_screen {

namespace fs = std::filesystem;
using apptest::AnyMenuOpen;
using apptest::FindWindowOf;
using apptest::GalleryIn;
using apptest::OpenSubMenu;
using apptest::PumpFor;
using apptest::PumpUntil;

// What a reopened state must bring back.
struct Kept {
  std::vector<C3DVectorD> curve;
  std::size_t nMeasurements = 0;
  std::wstring strWindow;
  bool operator==(const Kept&) const = default;
};

class DataSetsOnScreen : public apptest::ProgramTest {
 protected:
  DataSetsOnScreen() : ProgramTest("datasetsonscreen") {}
  void SetUp() override {
    m_options.nx = 40, m_options.ny = 36, m_options.nz = 30, m_options.voxel = 0.5;
    UseFolder({.pTask = &m_options, .bViewingState = true});
  }
  fs::path Task() const { return m_dir / "task"; }
  Kept Now() {
    Kept kept;
    if (const CCurveData* pCurve = Doc().GetCurveData(apptest::kDemoArch)) kept.curve = pCurve->m_arrControlPoints;
    kept.nMeasurements = Doc().m_annotations.GetObjects().size();
    kept.strWindow = Doc().m_imageFilterCollection.Lookup(XYZ_IMAGE_FILTERS)->m_densityConversion.WriteXML();
    return kept;
  }
  bool Idle() { return apptest::Loaded(Doc()); }
  QMenu* OpenMenuBarMenu(const QString& title) { return apptest::OpenMenuBarMenu(Frame(), title); }
  // File > Data Sets opened with clicks: the two menus and the gallery of the states (nulls from
  // the first that did not come).
  struct DataSetsMenu {
    QMenu* pFile = nullptr;
    QMenu* pSets = nullptr;
    CXTPControlGallery* pGallery = nullptr;
  };
  DataSetsMenu OpenDataSetsMenu() {
    DataSetsMenu menu;
    menu.pFile = OpenMenuBarMenu(QStringLiteral("File"));
    if (menu.pFile) menu.pSets = OpenSubMenu(menu.pFile, QStringLiteral("Data Sets"));
    if (menu.pSets) menu.pGallery = GalleryIn(menu.pSets);
    return menu;
  }

  // The program started, its window active, on the demo's state in the XYZ layout with the Z
  // slice shown; null when any step failed.
  CXYZView* StartOnTheDemoStateInXYZ() {
    if (!Start()) return nullptr;
    Frame().GetWidget()->activateWindow();
    if (!QTest::qWaitForWindowActive(Frame().GetWidget()) || !apptest::OpenDemoState(Doc(), Task())) return nullptr;
    auto* pTabs = dynamic_cast<CMainTabView*>(Frame().GetActiveView());
    if (!pTabs) return nullptr;
    pTabs->ShowLayout(CMainTabView::LAYOUT_XYZ);
    CXYZView* pXYZ = View<CXYZView>();
    if (!pXYZ || !PumpUntil([&] { return pXYZ->m_pWndZ && pXYZ->m_pWndZ->HasImage(); })) return nullptr;
    return pXYZ;
  }

  // Ctrl+Shift+S in the main window (made active again, as after an earlier dialog), the name typed
  // into the Save Data Set dialog and Return; true once the state is saved (the document's current
  // state is the new one).
  bool SaveStateAs(const QString& name) {
    Frame().GetWidget()->activateWindow();
    if (!QTest::qWaitForWindowActive(Frame().GetWidget())) return false;
    bool bAsked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* pDialog = QApplication::activeModalWidget();
      auto* pName = pDialog ? pDialog->findChild<QLineEdit*>() : nullptr;
      if (pName && !bAsked) {  // the dialog's name field, once
        bAsked = true;
        pName->selectAll();
        QTest::keyClicks(pName, name);
        QTest::keyClick(pName, Qt::Key_Return);
      }
    });
    poll.start(20);
    const std::wstring before = Doc().GetCurrentStatusUID();
    QTest::keyClick(Frame().GetWidget(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    return PumpUntil([&] { return bAsked && !Doc().IsModified() && Doc().GetCurrentStatusUID() != before; },
                     std::chrono::seconds(20));
  }

  demo::PhantomOptions m_options;
};

// A state saved under a name goes into the file the program lists: File > Data Sets and the Data
// tree show it beside "Demo arch", a choice in the gallery closes the menus, and the saved state
// opens again with its curve, its length and its window. The Information pane names the volume "0",
// as the tree does; a task opened without a host has no CT task identifier, so no such row.
TEST_F(DataSetsOnScreen, ASavedStateIsListedAndOpensAgain) {
  CXYZView* pXYZ = StartOnTheDemoStateInXYZ();
  ASSERT_NE(pXYZ, nullptr);
  ASSERT_TRUE(apptest::FullPicturesIn(Doc(), {pXYZ->m_pWndZ, pXYZ->m_pWndY, pXYZ->m_pWndX}));
  const Kept demo = Now();
  ASSERT_GT(demo.curve.size(), 1u);

  // A length on the Z slice, off the centre.
  ASSERT_TRUE(RunCommand(32791));
  QWidget* pZ = pXYZ->m_pWndZ->GetWidget();
  const CRect image = pXYZ->m_pWndZ->GetImageRect();
  const QPoint a(image.left + image.Width() / 5, image.top + image.Height() / 4);
  const QPoint b(image.left + image.Width() * 3 / 5, image.top + image.Height() / 3);
  QTest::mouseClick(pZ, Qt::LeftButton, {}, a);
  QTest::mouseMove(pZ, b);
  QTest::mouseClick(pZ, Qt::LeftButton, {}, b);
  QTest::mouseDClick(pZ, Qt::LeftButton, {}, b);
  QTest::mouseRelease(pZ, Qt::LeftButton, {}, b);
  ASSERT_TRUE(PumpUntil([&] { return Doc().m_annotations.GetObjects().size() == demo.nMeasurements + 1; },
                        std::chrono::seconds(10)));
  ASSERT_TRUE(RunCommand(32782));

  // The window typed in the grey pane.
  auto* pGray = FindWindowOf<CHistogramGrayView>();
  ASSERT_NE(pGray, nullptr);
  auto* pWidth = qobject_cast<QLineEdit*>(pGray->GetWidthEdit().GetWidget());
  ASSERT_NE(pWidth, nullptr);
  QTest::mouseClick(pWidth, Qt::LeftButton);
  pWidth->selectAll();
  QTest::keyClicks(pWidth, QStringLiteral("1500"));
  QTest::keyClick(pWidth, Qt::Key_Return);
  QTest::mouseClick(pZ, Qt::LeftButton, {}, a);  // the edit hands the focus on
  ASSERT_TRUE(PumpUntil([&] { return Now().strWindow != demo.strWindow; }, std::chrono::seconds(10)));
  const Kept plan = Now();

  ASSERT_TRUE(SaveStateAs(QStringLiteral("Implant plan"))) << "Ctrl+Shift+S saved the state under the typed name";

  // The file the list reads holds both states; no second state file beside it.
  const std::wstring folder = plat::FromUtf8(Task().string());
  EXPECT_FALSE(fs::exists(Task() / "DVStatus.xml"));
  std::vector<std::wstring> names;
  for (const auto& [name, uid] : ListStatusEntries(folder, Doc().m_szVolumeID)) names.push_back(GetStatusNameLabel(name));
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Demo arch", L"Implant plan"}));

  // File > Data Sets lists both, newest first; choosing "Demo arch" closes the menus and opens it.
  const DataSetsMenu menu = OpenDataSetsMenu();
  QMenu *pFile = menu.pFile, *pSets = menu.pSets;
  CXTPControlGallery* pGallery = menu.pGallery;
  ASSERT_NE(pGallery, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return pGallery->GetItems()->GetItemCount() == 2; }, std::chrono::seconds(5)));
  const QString newest = QString::fromStdWString(pGallery->GetItems()->GetItem(0)->GetCaption());
  EXPECT_TRUE(newest.endsWith(QStringLiteral(" - Implant plan"))) << newest.toStdString();
  const QString older = QString::fromStdWString(pGallery->GetItems()->GetItem(1)->GetCaption());
  EXPECT_TRUE(older.endsWith(QStringLiteral(" - Demo arch"))) << older.toStdString();
  QTest::mouseMove(pGallery, pGallery->GetItemRect(1).center());
  QTest::mouseClick(pGallery, Qt::LeftButton, {}, pGallery->GetItemRect(1).center());
  EXPECT_TRUE(PumpUntil([&] { return !AnyMenuOpen(); }, std::chrono::seconds(5))) << "the menus closed";
  ASSERT_TRUE(PumpUntil([&] { return Idle() && Doc().GetCurrentStatusUID() == demo::kDemoStateUid; }));
  EXPECT_FALSE(pFile->isVisible());
  EXPECT_FALSE(pSets->isVisible());
  EXPECT_EQ(Now(), demo);

  // The Data tree lists "Implant plan" under the volume "0"; a double click opens it as it was.
  auto* pBar = static_cast<CXTPShortcutBar*>(Frame().GetShortcutBar());
  ASSERT_NE(pBar, nullptr);
  pBar->SelectItem(pBar->FindItem(431));
  CDataView* pData = nullptr;
  ASSERT_TRUE(apptest::LoopUntil(
      [&] {
        pData = View<CDataView>();
        return pData && pData->GetTreeCtrl().GetTree()->isVisible() && pData->GetTreeCtrl().GetRootItem();
      },
      std::chrono::seconds(10)));
  CTreeCtrl& tree = pData->GetTreeCtrl();
  HTREEITEM hVolume = tree.GetRootItem();
  ASSERT_NE(hVolume, nullptr);
  EXPECT_EQ(tree.GetItemText(hVolume), L"0");
  HTREEITEM hPlan = nullptr;
  for (HTREEITEM h = tree.GetRootItem(); h; h = tree.GetNextItem(h))
    if (tree.GetItemText(h).ends_with(L" Implant plan")) hPlan = h;
  ASSERT_NE(hPlan, nullptr) << "the saved state in the Data tree";
  tree.GetTree()->scrollToItem(hPlan);
  const QRect rect = tree.GetTree()->visualItemRect(hPlan);
  ASSERT_FALSE(rect.isEmpty());
  QTest::mouseClick(tree.GetTree()->viewport(), Qt::LeftButton, {}, rect.center());
  QTest::mouseDClick(tree.GetTree()->viewport(), Qt::LeftButton, {}, rect.center());
  ASSERT_TRUE(PumpUntil([&] { return Idle() && Doc().GetCurrentStatusUID() != demo::kDemoStateUid; }));
  EXPECT_EQ(Now(), plan);

  // The Information pane: "Volume ID" 0, and no "CT Task ID" row without a host's task.
  auto* pInfo = FindWindowOf<CInformationView>();
  ASSERT_NE(pInfo, nullptr);
  const std::vector<std::pair<std::wstring, std::wstring>> rows = apptest::GridRows(pInfo->GetGrid());
  const auto row = [&](const std::wstring& caption) {
    return std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.first == caption; });
  };
  ASSERT_NE(row(L"Volume ID"), rows.end());
  EXPECT_EQ(row(L"Volume ID")->second, L"0");
  EXPECT_EQ(row(L"CT Task ID"), rows.end());
}

// Ruler position, thickness and scale of the XYZ settings typed in the settings pane, saved with a
// state under a name, then changed and saved under another: the first state opened from File >
// Data Sets brings them back
// to the three slice windows, which draw their rulers bottom left (the ruler's colour along the
// left and bottom edges, none along the right and top ones) on pictures of that thickness and
// scale, and to the settings pane.
TEST_F(DataSetsOnScreen, AnOpenedStateBringsItsXYZRulerThicknessAndScaleToTheSliceWindows) {
  CXYZView* pXYZ = StartOnTheDemoStateInXYZ();
  ASSERT_NE(pXYZ, nullptr);
  apptest::ChooseCategory(Frame(), L"Settings");
  auto* pSettings = View<CApplicationSettingsView>();
  ASSERT_NE(pSettings, nullptr);
  CQVXKPropertyGrid& grid = pSettings->m_wndGrid;
  ASSERT_NE(grid.FindItem(570), nullptr) << "the XYZ rows";
  const auto setXYZ = [&](const char* ruler, const char* thickness, const char* scale) {
    apptest::ChooseInListRow(grid, grid.FindItem(529), QString::fromLatin1(ruler));
    apptest::TypeIntoRow(grid, grid.FindItem(499), QString::fromLatin1(thickness));
    apptest::ChooseInListRow(grid, grid.FindItem(500), QString::fromLatin1(scale));
    ASSERT_TRUE(apptest::PostedEventsRun());
  };
  CPosBitmapWnd* windows[] = {pXYZ->m_pWndZ, pXYZ->m_pWndY, pXYZ->m_pWndX};
  // Every window shows a full picture of the thickness and the scale (pixels a voxel of the
  // attitude's voxel ratio).
  const auto showPictures = [&](double dThickness, double dScale) {
    return PumpUntil([&] {
      return std::all_of(std::begin(windows), std::end(windows), [&](CPosBitmapWnd* pWnd) {
        const C3DSlicePlane& plane = pWnd->m_slicePlane;
        return pWnd->HasImage() && plane.bHighResolution && std::abs(plane.fLayerThickness - dThickness) < 1e-6 &&
               pWnd->m_a2dRawImage.XLen() == static_cast<int>(plane.fWidthVx * dScale / Doc().GetAttitude(1).fVoxelRatio);
      });
    }, std::chrono::seconds(30));
  };
  const auto pictures = [&] {
    std::string text;
    for (CPosBitmapWnd* pWnd : windows) {
      const C3DSlicePlane& plane = pWnd->m_slicePlane;
      text += plat::FormatText("%ls: %s, thickness %g, %d pixels over %g voxels; ", pWnd->m_strWindowName.c_str(),
                               plane.bHighResolution ? "full" : "low", plane.fLayerThickness,
                               pWnd->m_a2dRawImage.XLen(), plane.fWidthVx);
    }
    return text;
  };
  setXYZ("Bottom Left", "2", "200%");
  ASSERT_EQ(Doc().m_xyzImageData.GetRulerPosition(), 1);
  ASSERT_TRUE(showPictures(2.0, 2.0)) << pictures();
  ASSERT_TRUE(SaveStateAs(QStringLiteral("Bottom left"))) << "Ctrl+Shift+S saved the state";
  const std::wstring saved = Doc().GetCurrentStatusUID();
  // The list files the states by their names' times: the next one is saved a second later at least.
  const qint64 savedAt = QDateTime::currentSecsSinceEpoch();
  setXYZ("Top Right", "1", "100%");
  ASSERT_EQ(Doc().m_xyzImageData.GetRulerPosition(), 4);
  ASSERT_TRUE(showPictures(1.0, 1.0)) << pictures();
  ASSERT_TRUE(PumpUntil([&] { return QDateTime::currentSecsSinceEpoch() > savedAt; }, std::chrono::seconds(5)));
  ASSERT_TRUE(SaveStateAs(QStringLiteral("Top right")));
  ASSERT_NE(Doc().GetCurrentStatusUID(), saved);

  // File > Data Sets, the saved state chosen.
  CXTPControlGallery* pGallery = OpenDataSetsMenu().pGallery;
  ASSERT_NE(pGallery, nullptr);
  // Newest first: "Top right", "Bottom left", "Demo arch".
  ASSERT_TRUE(PumpUntil([&] { return pGallery->GetItems()->GetItemCount() == 3; }, std::chrono::seconds(5)))
      << pGallery->GetItems()->GetItemCount() << " states listed, the last "
      << QString::fromStdWString(pGallery->GetItems()->GetItem(pGallery->GetItems()->GetItemCount() - 1)->GetCaption()).toStdString();
  const QString caption = QString::fromStdWString(pGallery->GetItems()->GetItem(1)->GetCaption());
  ASSERT_TRUE(caption.endsWith(QStringLiteral(" - Bottom left"))) << caption.toStdString();
  QTest::mouseMove(pGallery, pGallery->GetItemRect(1).center());
  QTest::mouseClick(pGallery, Qt::LeftButton, {}, pGallery->GetItemRect(1).center());
  ASSERT_TRUE(PumpUntil([&] { return !AnyMenuOpen() && Idle() && Doc().GetCurrentStatusUID() == saved; }));
  EXPECT_EQ(Doc().m_xyzImageData.GetRulerPosition(), 1);
  EXPECT_TRUE(showPictures(2.0, 2.0)) << "the state's thickness and scale: " << pictures();
  ASSERT_TRUE(apptest::FullPicturesIn(Doc(), {windows[0], windows[1], windows[2]}));

  // The ruler's colour (0x32B6C9) in the outer 20 pixels of each edge, along its middle half (the
  // other ruler's ends reach the corners).
  for (CPosBitmapWnd* pWnd : windows) {
    const std::string name = plat::ToUtf8(pWnd->m_strWindowName);
    const QImage shot = apptest::Shown(*pWnd);
    Save(shot, "opened_state_" + name + ".png");
    const QRgb ruler = qRgb(0xC9, 0xB6, 0x32);
    const int w = shot.width(), h = shot.height();
    int left = 0, right = 0, top = 0, bottom = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (shot.pixel(x, y) != ruler) continue;
        const bool bMiddleRow = y >= h / 4 && y < h * 3 / 4, bMiddleColumn = x >= w / 4 && x < w * 3 / 4;
        left += x < 20 && bMiddleRow, right += x >= w - 20 && bMiddleRow;
        top += y < 20 && bMiddleColumn, bottom += y >= h - 20 && bMiddleColumn;
      }
    EXPECT_GT(left, 5) << name;
    EXPECT_GT(bottom, 5) << name;
    EXPECT_EQ(right, 0) << name;
    EXPECT_EQ(top, 0) << name;
  }
  // The settings pane shows the state's values.
  EXPECT_EQ(grid.FindItem(529)->GetValue(), L"Bottom Left");
  EXPECT_EQ(grid.FindItem(500)->GetValue(), L"200%");
}

// A choice in the gallery of File > Snapshot or 3D > Cut closes both menus it drops from, and the
// choice acts: the snapshot tool is the current tool, the volume has one cut more.
TEST_F(DataSetsOnScreen, GalleryMenusCloseAfterTheChoice) {
  CXYZView* pXYZ = StartOnTheDemoStateInXYZ();
  ASSERT_NE(pXYZ, nullptr);
  const std::size_t cuts = Doc().m_cutPlanes.size();
  const struct {
    const char *menu, *sub;
    int item;
    std::function<bool()> acted;
  } kCases[] = {
      {"File", "Snapshot", 0, [&] { return Doc().m_iToolMode == 16; }},
      {"3D", "Cut", 0, [&] { return Doc().m_cutPlanes.size() == cuts + 1; }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sub);
    QMenu* pMenu = OpenMenuBarMenu(QString::fromLatin1(c.menu));
    ASSERT_NE(pMenu, nullptr);
    QMenu* pSub = OpenSubMenu(pMenu, QString::fromLatin1(c.sub));
    ASSERT_NE(pSub, nullptr);
    CXTPControlGallery* pGallery = GalleryIn(pSub);
    ASSERT_NE(pGallery, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return pGallery->GetItems()->GetItemCount() > c.item; }, std::chrono::seconds(5)));
    const QPoint at = pGallery->GetItemRect(c.item).center();
    QTest::mouseMove(pGallery, at);
    QTest::mouseClick(pGallery, Qt::LeftButton, {}, at);
    EXPECT_TRUE(PumpUntil([&] { return !AnyMenuOpen(); }, std::chrono::seconds(5))) << "the menus closed";
    EXPECT_FALSE(pMenu->isVisible());
    EXPECT_FALSE(pSub->isVisible());
    EXPECT_TRUE(PumpUntil(c.acted, std::chrono::seconds(10))) << "the choice acted";
  }
}

// Keys of the main accelerator table act in the main window: Ctrl+O opens the Open Data Set
// dialog, Shift+F1 to Shift+F3 show the three layouts, Ctrl+A selects every cross-section of the
// focused cross-section view, Ctrl+N opens the volume with a fresh state.
TEST_F(DataSetsOnScreen, KeysOfTheAcceleratorTableAct) {
  ASSERT_TRUE(Start());
  // The program's idle processing runs the commands' update rules, which enable the keys.
  const QMetaObject::Connection idle = apptest::RunIdleWhenTheLoopWaits(m_pVoxa->app);
  QWidget* pMain = Frame().GetWidget();
  pMain->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(pMain));
  ASSERT_TRUE(apptest::OpenDemoState(Doc(), Task()));
  // The keys are tried once the commands' rules ran while the program idled.
  const auto idled = [] {
    int nIdle = 0;
    const QMetaObject::Connection counted = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, qApp, [&] { ++nIdle; });
    QEventLoop loop;  // the program's own loop, which idles when it waits
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
      if (nIdle > 2) loop.quit();
    });
    check.start(10);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(counted);
    return nIdle > 2;
  };
  ASSERT_TRUE(idled());

  bool bOpened = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* pDialog = dynamic_cast<COpenDatasetDialog*>(CWnd::FromWidget(QApplication::activeModalWidget()));
    if (!pDialog || bOpened) return;
    bOpened = true;
    pDialog->EndDialog(IDCANCEL);
  });
  poll.start(20);
  QTest::keyClick(pMain, Qt::Key_O, Qt::ControlModifier);
  EXPECT_TRUE(PumpUntil([&] { return bOpened; }, std::chrono::seconds(10))) << "Ctrl+O";
  poll.stop();

  auto* pTabs = dynamic_cast<CMainTabView*>(Frame().GetActiveView());
  ASSERT_NE(pTabs, nullptr);
  pMain->activateWindow();  // the window the dialog gave the focus back to
  ASSERT_TRUE(QTest::qWaitForWindowActive(pMain));
  for (const auto& [key, nLayout] : {std::pair{Qt::Key_F3, 2}, std::pair{Qt::Key_F1, 0}, std::pair{Qt::Key_F2, 1}}) {
    QTest::keyClick(pMain, key, Qt::ShiftModifier);
    EXPECT_TRUE(PumpUntil([&] { return pTabs->GetCurrentLayout() == nLayout; }, std::chrono::seconds(10)))
        << "Shift+F" << nLayout + 1;
  }

  // Ctrl+A in a cross-section window that a click made current selects every cross-section.
  CCrossSectionView* pCross = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    pCross = View<CCrossSectionView>();
    return pCross && pCross->IsWindowVisible() && pCross->GetWindowCount() > 2 && pCross->GetWindow(1)->HasImage();
  }));
  const CCurveData* pCurve = Doc().GetCurveData(apptest::kDemoArch);
  ASSERT_NE(pCurve, nullptr);
  QWidget* pSection = pCross->GetWindow(1)->GetWidget();
  QTest::mouseClick(pSection, Qt::LeftButton, {}, QPoint(pSection->width() / 3, pSection->height() * 2 / 3));
  ASSERT_TRUE(PumpUntil([&] { return pCurve->m_iCurrentCrossSection == 1; }, std::chrono::seconds(10)));
  EXPECT_TRUE(pCurve->m_setSelectedCrossSections.empty());
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  ASSERT_TRUE(idled());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(PumpUntil([&] { return static_cast<int>(pCurve->m_setSelectedCrossSections.size()) == pCurve->GetCrossSectionCount(); },
                        std::chrono::seconds(10)))
      << "Ctrl+A: " << pCurve->m_setSelectedCrossSections.size() << " of " << pCurve->GetCrossSectionCount();

  ASSERT_EQ(Doc().GetCurrentStatusUID(), demo::kDemoStateUid);
  QTest::keyClick(pMain, Qt::Key_N, Qt::ControlModifier);
  EXPECT_TRUE(PumpUntil([&] { return Idle() && Doc().GetCurrentStatusUID().empty(); }, std::chrono::seconds(30)))
      << "Ctrl+N";
  QObject::disconnect(idle);
}

}  // namespace data_sets_on_screen
