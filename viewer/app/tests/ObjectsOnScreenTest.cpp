// Objects made, moved, hidden and deleted in one image window as the user does it, and what every
// other window of the SLNR and XYZ layouts that draws them shows: Voxa started as it starts on the
// demo task with its saved arch, real mouse and key events, and each window grabbed as it stands
// after one turn of the event loop (no tab switch, no wheel step).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/testsupport/RegistryValues.h"
#include "platform/text/Text.h"
#include "platform/uikit/ColorPopup.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/app/tests/AnnotationListRows.h"
#include "viewer/app/tests/MenusByHand.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/app/tests/SettingsByHand.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/model/AnnotationRectangle.h"
#include "viewer/model/AnnotationText.h"
#include "viewer/model/ContextMenu.h"
#include "viewer/model/Line2D.h"
#include "viewer/model/widgets/AnnotationRecord.h"
#include "viewer/imagedata/widgets/DecimalEdit.h"
#include "viewer/model/OverlayCollections.h"
#include "viewer/overlays/ImplantSettingsDialog.h"
#include "viewer/overlays/TubeRadiusDialog.h"
#include "viewer/panels/ApplicationSettingsView.h"
#include "viewer/panels/AnnotationReportView.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/slices/AxialBitmapWnd.h"
#include "viewer/slices/AxialView.h"
#include "viewer/slices/CrossSectionView.h"
#include "viewer/slices/PanBitmapWnd.h"
#include "viewer/slices/PanoramaView.h"
#include "viewer/xyz/XYZView.h"

namespace objects_on_screen {

namespace fs = std::filesystem;
using apptest::PumpFor;
using apptest::PumpUntil;
using apptest::ChangedPixels;
using apptest::Shown;

QRect Image(const CBitmapWnd& wnd) { return apptest::PictureRect(wnd); }

QPoint At(const CBitmapWnd& wnd, double fx, double fy) {
  const QRect r = Image(wnd);
  return QPoint(r.left() + static_cast<int>(fx * r.width()), r.top() + static_cast<int>(fy * r.height()));
}

// A move with the buttons held, as the window system sends it while the user drags.
void MoveWith(QWidget* pWidget, QPoint point, Qt::MouseButtons buttons) {
  QMouseEvent move(QEvent::MouseMove, QPointF(point), pWidget->mapToGlobal(QPointF(point)), Qt::NoButton, buttons,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(pWidget, &move);
}

// A left drag from one point to another in steps.
void Drag(QWidget* pWidget, QPoint from, QPoint to) {
  MoveWith(pWidget, from, Qt::NoButton);
  QTest::mousePress(pWidget, Qt::LeftButton, {}, from);
  for (int step = 1; step <= 6; ++step) {
    MoveWith(pWidget, from + (to - from) * step / 6, Qt::LeftButton);
    QCoreApplication::processEvents();
  }
  QTest::mouseRelease(pWidget, Qt::LeftButton, {}, to);
}

// The open in-place box of a text in the window, once it shows; null when none came.
QPlainTextEdit* TextBoxIn(const CBitmapWnd& wnd) {
  QPlainTextEdit* pBox = nullptr;
  PumpUntil([&] {
    for (QPlainTextEdit* p : wnd.GetWidget()->findChildren<QPlainTextEdit*>())
      if (p->isVisible()) pBox = p;
    return pBox != nullptr;
  }, std::chrono::seconds(10));
  return pBox;
}

// Windows checked together, each with the name a failure gives.
using Windows = std::vector<std::pair<const char*, CBitmapWnd*>>;

std::vector<QImage> Shots(const Windows& windows) {
  std::vector<QImage> pictures;
  for (const auto& w : windows) pictures.push_back(Shown(*w.second));
  return pictures;
}

// Each window's changed pixels from the pictures, after one turn of the event loop.
std::vector<int> Changes(const Windows& windows, const std::vector<QImage>& from) {
  QCoreApplication::processEvents();
  const std::vector<QImage> now = Shots(windows);
  std::vector<int> counts;
  for (std::size_t i = 0; i < windows.size(); ++i) counts.push_back(ChangedPixels(from[i], now[i], Image(*windows[i].second), 30));
  return counts;
}

// Every window changed (more than 10 pixels) or kept its picture (5 at most).
void ExpectAll(const Windows& windows, const std::vector<int>& counts, bool bChanged, const char* step) {
  for (std::size_t i = 0; i < windows.size(); ++i) {
    if (bChanged)
      EXPECT_GT(counts[i], 10) << step << ", " << windows[i].first;
    else
      EXPECT_LE(counts[i], 5) << step << ", " << windows[i].first;
  }
}

// The box of ink (pixels that differ between the pictures) inside the area.
QRect Ink(const QImage& before, const QImage& after, const QRect& area) {
  QRect ink;
  const QRect r = area.intersected(before.rect()).intersected(after.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (ChangedPixels(before, after, QRect(x, y, 1, 1), 30)) ink |= QRect(x, y, 1, 1);
  return ink;
}

class ObjectsOnScreen : public apptest::ProgramTest {
 protected:
  ObjectsOnScreen() : ProgramTest("objectsonscreen") {}
  void SetUp() override {
    m_options.nx = 80, m_options.ny = 80, m_options.nz = 60, m_options.voxel = 1.0, m_options.noise = 0;
    UseFolder({.pTask = &m_options, .bViewingState = true});
  }
  void TearDown() override {
    QObject::disconnect(m_idle);
    ProgramTest::TearDown();
  }

  CMainTabView* Tabs() { return dynamic_cast<CMainTabView*>(Frame().GetActiveView()); }

  // The program on the demo's saved arch, the XYZ layout shown until its slices show their images,
  // then the SLNR layout until the panorama, the axial slice and the cross-sections show theirs.
  bool StartBothLayouts() {
    if (!Start()) return false;
    m_idle = apptest::RunIdleWhenTheLoopWaits(m_pVoxa->app);
    if (!apptest::OpenDemoState(Doc(), m_dir / "task") || !Tabs()) return false;
    Frame().GetWidget()->resize(1600, 1000);
    Tabs()->ShowLayout(CMainTabView::LAYOUT_XYZ);
    m_pXYZ = View<CXYZView>();
    if (!m_pXYZ || !PumpUntil([&] {
          return m_pXYZ->m_pWndZ && m_pXYZ->m_pWndY && m_pXYZ->m_pWndX && m_pXYZ->m_pWndZ->HasImage() &&
                 m_pXYZ->m_pWndY->HasImage() && m_pXYZ->m_pWndX->HasImage() &&
                 m_pXYZ->m_pWndZ->m_slicePlane.bHighResolution;
        }))
      return false;
    Tabs()->ShowLayout(CMainTabView::LAYOUT_SLNR);
    const auto shows = [](const CBitmapWnd* pWnd) {
      return pWnd && pWnd->HasImage() && pWnd->m_slicePlane.bHighResolution;
    };
    if (!PumpUntil([&] {
          m_pAxial = nullptr, m_pPan = nullptr, m_pCross = nullptr;
          for (plat::ui::IDocumentView* pView : Doc().GetViews()) {
            if (auto* p = dynamic_cast<CAxialView*>(pView); p && typeid(*p) == typeid(CAxialView) && p->GetWindow() &&
                                                             p->GetWindow()->IsWindowVisible())
              m_pAxial = p->GetWindow();
            if (auto* p = dynamic_cast<CPanoramaView*>(pView); p && p->m_pWnd && p->m_pWnd->IsWindowVisible())
              m_pPan = p->m_pWnd;
            if (auto* p = dynamic_cast<CCrossSectionView*>(pView); p && p->IsWindowVisible() && p->GetWindowCount() > 0)
              m_pCross = p;
          }
          return shows(m_pAxial) && shows(m_pPan) && m_pCross && shows(m_pCross->GetWindow(0));
        }))
      return false;
    return Settled();
  }

  // Whether every render asked for has come and the windows the tests grab show their full-quality
  // pictures: the SLNR axial window, the panorama, each cross-section and the XYZ Z window.
  bool ShowsSettled() {
    const auto shows = [](const CBitmapWnd* pWnd) {
      return pWnd && pWnd->HasImage() && pWnd->m_slicePlane.bHighResolution;
    };
    if (!apptest::RendersAreIn(Doc()) || !shows(m_pAxial) || !shows(m_pPan) || !m_pCross) return false;
    if (m_pXYZ && !shows(m_pXYZ->m_pWndZ)) return false;
    for (int i = 0; i < m_pCross->GetWindowCount(); ++i)
      if (!shows(m_pCross->GetWindow(i))) return false;
    return true;
  }
  // Until the windows have settled, and still are once the events that came meanwhile have run.
  bool Settled() {
    return apptest::HoldsAfterTheEvents([&] { return ShowsSettled(); }, std::chrono::seconds(90), false);
  }


  // The annotation list's row of the object, or -1.
  int ListRow(const C3DObjectBase& object) {
    auto* pList = View<CAnnotationReportView>();
    return pList ? apptest::AnnotationListRow(*pList, object.uid) : -1;
  }
  // The Show box of the object's row toggled: a click on the cell, then the space bar.
  bool ToggleShowBox(const C3DObjectBase& object) {
    auto* pList = View<CAnnotationReportView>();
    return pList && apptest::ToggleShowBox(*pList, object.uid);
  }
  // "Delete" from the context menu of the object's row in the list.
  bool DeleteFromList(const C3DObjectBase& object) {
    auto* pList = View<CAnnotationReportView>();
    return pList && apptest::ChooseFromRowMenu(*pList, object.uid, CAnnotationReportView::ID_DELETE) && ActiveAgain();
  }

  // A right click at the point that opens the window's menu: when the menus are not armed (after
  // another tool or a right drag), a first right click arms them, which opens none.
  void RightClickOpeningTheMenu(QWidget* pWidget, QPoint at) {
    QCursor::setPos(pWidget->mapToGlobal(at));
    if (!Doc().IsContextMenuArmed()) QTest::mouseClick(pWidget, Qt::RightButton, {}, at);
    QTest::mouseClick(pWidget, Qt::RightButton, {}, at);
  }
  // A desktop makes the main window active again once a menu or dialog of it has closed; the
  // offscreen platform leaves no window active, and the keys and the focus would go nowhere.
  bool ActiveAgain() {
    Frame().GetWidget()->activateWindow();
    return QTest::qWaitForWindowActive(Frame().GetWidget());
  }
  // The command's item chosen in the menu that a right click at the point opens, the main window
  // active again after it.
  bool ChooseInMenuAt(QWidget* pWidget, QPoint at, UINT nID) {
    return apptest::RightClickChoosing(pWidget, at, nID) && ActiveAgain();
  }

  // The save item (Data set > Save... or its quick form, as the settings choose) of the SLNR axial
  // window's own right-click menu opened at a point where nothing lies, once Esc has ended the
  // selection (a selected object's menu would come instead): 1 enabled, 0 greyed, -1 when no menu
  // with the item came. The menu is closed again.
  int AxialSaveItemShown(QPoint nothing) {
    QWidget* pWidget = m_pAxial->GetWidget();
    QTest::keyClick(pWidget, Qt::Key_Escape);
    if (Doc().GetActiveObject()) return -1;
    int shown = -1;
    bool bSeen = false;
    std::function<void(int)> look = [&](int attempts) {
      auto* pTop = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!pTop) {
        if (attempts > 0) QTimer::singleShot(10, [&look, attempts] { look(attempts - 1); });
        return;
      }
      bSeen = true;
      const std::function<void(QMenu&)> find = [&](QMenu& menu) {
        for (QAction* pAction : menu.actions()) {
          if (pAction->menu()) find(*pAction->menu());
          const UINT nID = pAction->data().toUInt();
          if ((nID == 57603 || nID == 33731) && pAction->isVisible()) shown = pAction->isEnabled() ? 1 : 0;
        }
      };
      find(*pTop);
      QTest::keyClick(pTop, Qt::Key_Escape);
    };
    QTimer::singleShot(10, [&look] { look(300); });
    RightClickOpeningTheMenu(pWidget, nothing);
    PumpUntil([&] { return bSeen; }, std::chrono::seconds(10));
    if (!ActiveAgain()) return -1;
    return shown;
  }

  // The select tool chosen and the cross-section window made current with a click, once the
  // windows have settled.
  bool MakeCurrentSection(int index) {
    CBitmapWnd* pSection = m_pCross ? m_pCross->GetWindow(index) : nullptr;
    const CCurveData* pCurve = Doc().GetCurveData(apptest::kDemoArch);
    if (!pSection || !pCurve || !RunCommand(32782)) return false;
    QTest::mouseClick(pSection->GetWidget(), Qt::LeftButton, {}, At(*pSection, 0.3, 0.8));
    return PumpUntil([&] { return pCurve->m_iCurrentCrossSection == index; }, std::chrono::seconds(10)) && Settled();
  }
  // An implant placed at the point of the window with "Add Implant > Select..." of the window's
  // menu, then OK in the implant dialog once it is up; null when none came (the boxes the program
  // showed are reported).
  C3DObjectBase* PlaceImplant(CBitmapWnd& wnd, QPoint at) {
    const std::size_t count = Doc().m_implants.GetObjects().size();
    const apptest::ModalAnswer<CImplantSettingsDialog> answer([](CImplantSettingsDialog& dialog) {
      QTest::mouseClick(dialog.GetOkButton().GetWidget(), Qt::LeftButton);
    });
    if (!apptest::RightClickChoosing(wnd.GetWidget(), at, 33642) ||
        !PumpUntil([&] { return answer.Answered() && !QApplication::activeModalWidget(); }, std::chrono::seconds(30)))
      return nullptr;
    for (const auto& box : m_pVoxa->boxes.Boxes()) ADD_FAILURE() << plat::ToUtf8(box.text);
    if (!ActiveAgain() || Doc().m_implants.GetObjects().size() != count + 1) return nullptr;
    return Doc().m_implants.GetObjects().back();
  }

  // The annotation the action added to the document, or null.
  template <class T>
  T* NewAnnotation(const std::function<void()>& action) {
    const std::list<C3DObjectBase*> before = Doc().m_annotations.GetObjects();
    action();
    for (C3DObjectBase* pObject : Doc().m_annotations.GetObjects())
      if (std::find(before.begin(), before.end(), pObject) == before.end()) return dynamic_cast<T*>(pObject);
    return nullptr;
  }

  // A length drawn with the Length tool from a to b in the window, as a user clicks it out; null
  // when none was added.
  CLine2D* DrawLength(QWidget* pWidget, QPoint a, QPoint b) {
    return NewAnnotation<CLine2D>([&] {
      ASSERT_TRUE(RunCommand(32791));
      QTest::mouseClick(pWidget, Qt::LeftButton, {}, a);
      MoveWith(pWidget, (a + b) / 2, Qt::NoButton);
      MoveWith(pWidget, b, Qt::NoButton);
      QTest::mouseClick(pWidget, Qt::LeftButton, {}, b);
      QTest::mouseDClick(pWidget, Qt::LeftButton, {}, b);
      QTest::mouseRelease(pWidget, Qt::LeftButton, {}, b);
    });
  }

  demo::PhantomOptions m_options;
  QMetaObject::Connection m_idle;
  CXYZView* m_pXYZ = nullptr;
  CAxialBitmapWnd* m_pAxial = nullptr;
  CPanBitmapWnd* m_pPan = nullptr;
  CCrossSectionView* m_pCross = nullptr;
};

// A length, a rectangle and a text made on one axial slice (the SLNR axial window or the XYZ Z
// window, which show the same plane), moved with the select tool, hidden and shown again with the
// list's Show box and deleted from the list: both windows show each step after one turn of the
// event loop, the window that made it as well as the other, hidden, layout's.
TEST_F(ObjectsOnScreen, AnnotationsOnTheAxialPlaneShowEveryChangeInBothLayouts) {
  ASSERT_TRUE(StartBothLayouts());
  CPosBitmapWnd* pZ = m_pXYZ->m_pWndZ;
  ASSERT_TRUE(m_pAxial->m_slicePlane.ContainsPlane(pZ->m_slicePlane.vectNormal, pZ->m_slicePlane.vectCenter))
      << "the two windows show one plane";
  enum Kind { LENGTH, RECTANGLE, TEXT };
  const struct {
    const char* name;
    Kind kind;
    bool bInXYZ;  // made in the XYZ Z window (else in the SLNR axial window)
    double x0, y0, x1, y1;
  } kCases[] = {
      {"length in the SLNR axial window", LENGTH, false, 0.15, 0.2, 0.45, 0.3},
      {"rectangle in the XYZ Z window", RECTANGLE, true, 0.6, 0.15, 0.85, 0.35},
      {"text in the SLNR axial window", TEXT, false, 0.55, 0.65, 0.9, 0.85},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CBitmapWnd* pMaker = c.bInXYZ ? static_cast<CBitmapWnd*>(pZ) : m_pAxial;
    QWidget* pWidget = pMaker->GetWidget();
    const QPoint a = At(*pMaker, c.x0, c.y0), b = At(*pMaker, c.x1, c.y1);
    const std::vector<CBitmapWnd*> windows{m_pAxial, pZ};
    const auto shots = [&] {
      std::vector<QImage> pictures;
      for (CBitmapWnd* pWnd : windows) pictures.push_back(Shown(*pWnd));
      return pictures;
    };
    const auto changes = [&](const std::vector<QImage>& from) {
      QCoreApplication::processEvents();
      std::vector<int> counts;
      const std::vector<QImage> now = shots();
      for (std::size_t i = 0; i < windows.size(); ++i)
        counts.push_back(ChangedPixels(from[i], now[i], Image(*windows[i]), 30));
      return counts;
    };
    ASSERT_TRUE(RunCommand(32782));
    ASSERT_TRUE(Settled());
    const std::vector<QImage> empty = shots();

    // Made.
    C3DObjectBase* pObject = nullptr;
    if (c.kind == LENGTH) {
      pObject = DrawLength(pWidget, a, b);
    } else if (c.kind == RECTANGLE) {
      pObject = NewAnnotation<CAnnotationRectangle>([&] {
        ASSERT_TRUE(RunCommand(33275));
        Drag(pWidget, a, b);
      });
    } else {
      pObject = NewAnnotation<CAnnotationText>([&] {
        ASSERT_TRUE(RunCommand(33242));
        Drag(pWidget, a, b);
        QPlainTextEdit* pBox = TextBoxIn(*pMaker);
        ASSERT_NE(pBox, nullptr);
        QTest::keyClicks(pBox, QStringLiteral("WWW MMM"));
        // A click elsewhere in the window ends the typing.
        QTest::mouseClick(pWidget, Qt::LeftButton, {}, At(*pMaker, 0.05, 0.95));
        ASSERT_TRUE(PumpUntil([&] { return Doc().FindEditingText(nullptr) == nullptr; }, std::chrono::seconds(10)));
      });
    }
    ASSERT_NE(pObject, nullptr) << "the object was made";
    ASSERT_TRUE(RunCommand(32782));
    QCoreApplication::processEvents();
    std::vector<QImage> made = shots();
    for (std::size_t i = 0; i < windows.size(); ++i)
      EXPECT_GT(ChangedPixels(empty[i], made[i], Image(*windows[i]), 30), 20) << "made, window " << i;

    // Moved: its middle (a side for the rectangle) dragged with the select tool.
    const QPoint grip = c.kind == RECTANGLE ? QPoint((a.x() + b.x()) / 2, a.y()) : (a + b) / 2;
    const QPoint offset(0, Image(*pMaker).height() / 12);
    std::vector<QImage> before = shots();
    Drag(pWidget, grip, grip + offset);
    std::vector<int> counts = changes(before);
    for (std::size_t i = 0; i < windows.size(); ++i) EXPECT_GT(counts[i], 20) << "moved, window " << i;

    // Hidden from the list, then shown again.
    before = shots();
    ASSERT_TRUE(ToggleShowBox(*pObject));
    EXPECT_FALSE(pObject->IsVisible());
    counts = changes(empty);
    std::vector<int> hidden = changes(before);
    for (std::size_t i = 0; i < windows.size(); ++i) {
      EXPECT_GT(hidden[i], 20) << "hidden, window " << i;
      EXPECT_LE(counts[i], 5) << "hidden shows the window as it was before, window " << i;
    }
    before = shots();
    ASSERT_TRUE(ToggleShowBox(*pObject));
    EXPECT_TRUE(pObject->IsVisible());
    counts = changes(before);
    for (std::size_t i = 0; i < windows.size(); ++i) EXPECT_GT(counts[i], 20) << "shown again, window " << i;

    // Deleted from the list.
    ASSERT_TRUE(DeleteFromList(*pObject));
    counts = changes(empty);
    for (std::size_t i = 0; i < windows.size(); ++i) EXPECT_LE(counts[i], 5) << "deleted, window " << i;
  }
}


// A nerve canal traced with the right button through three cross-sections, its middle control point
// widened through "Edit Control Point" (the diameter typed into its dialog), hidden and shown with
// the list's Show box and deleted from the list. The panorama,
// the SLNR axial window and the XYZ Z window (hidden layout) show each step after one turn of the
// event loop.
TEST_F(ObjectsOnScreen, NerveCanalShowsEveryChangeInEveryWindow) {
  ASSERT_TRUE(StartBothLayouts());
  CPosBitmapWnd* pZ = m_pXYZ->m_pWndZ;
  const Windows windows{{"panorama", m_pPan}, {"SLNR axial", m_pAxial}, {"XYZ Z", pZ}};
  const auto shots = [&] { return Shots(windows); };
  const auto changes = [&](const std::vector<QImage>& from) { return Changes(windows, from); };
  const auto expectAll = [&](const std::vector<int>& counts, bool bChanged, const char* step) {
    ExpectAll(windows, counts, bChanged, step);
  };
  ASSERT_TRUE(RunCommand(32782));
  ASSERT_TRUE(Settled());
  const std::vector<QImage> empty = shots();

  // The canal: a right click at the middle of three cross-sections (the panorama's slab is too
  // thick to trace on), a right double click at the last.
  const int kSections[] = {4, 6, 8};
  ASSERT_GT(m_pCross->GetWindowCount(), 8);
  ASSERT_TRUE(RunCommand(33192));
  for (int index : kSections) {
    CBitmapWnd* pWnd = m_pCross->GetWindow(index);
    const QPoint p = At(*pWnd, 0.5, 0.5);
    MoveWith(pWnd->GetWidget(), p, Qt::NoButton);
    QTest::mouseClick(pWnd->GetWidget(), Qt::RightButton, {}, p);
    QCoreApplication::processEvents();
    if (index == kSections[2]) QTest::mouseDClick(pWnd->GetWidget(), Qt::RightButton, {}, p);
  }
  for (const auto& box : m_pVoxa->boxes.Boxes()) ADD_FAILURE() << plat::ToUtf8(box.text);
  ASSERT_EQ(Doc().m_tubes.GetObjects().size(), 1u);
  C3DObjectBase* pTube = Doc().m_tubes.GetObjects().front();
  ASSERT_TRUE(RunCommand(32782));
  ASSERT_TRUE(Settled());
  std::vector<QImage> drawn = shots();
  for (std::size_t i = 0; i < windows.size(); ++i)
    EXPECT_GT(ChangedPixels(empty[i], drawn[i], Image(*windows[i].second), 30), 10)
        << "canal made, " << windows[i].first;

  // The middle control point chosen with a click, then "Edit Control Point..." of the canal's
  // right-click menu there, and a diameter of 9 mm typed into its dialog.
  CBitmapWnd* pMiddle = m_pCross->GetWindow(kSections[1]);
  const QPoint point = At(*pMiddle, 0.5, 0.5);
  // A right press on a control point sizes it, so a right click there arms no menu: the menus are
  // armed with one beside the canal first.
  if (!Doc().IsContextMenuArmed()) QTest::mouseClick(pMiddle->GetWidget(), Qt::RightButton, {}, At(*pMiddle, 0.15, 0.15));
  ASSERT_TRUE(Doc().IsContextMenuArmed());
  QTest::mouseClick(pMiddle->GetWidget(), Qt::LeftButton, {}, point);
  QCoreApplication::processEvents();
  auto* pCanal = dynamic_cast<ITubeOverlayObject*>(pTube);
  ASSERT_NE(pCanal, nullptr);
  ASSERT_EQ(pCanal->GetSelectedPart(), 2) << "the middle control point";
  EXPECT_NEAR(pCanal->GetRadiusAt(1), 1.5, 1e-9) << "the canal's default 3 mm";
  const apptest::ModalAnswer<CTubeRadiusDialog> answer([](CTubeRadiusDialog& dialog) {
    ASSERT_NE(dialog.GetEdit(), nullptr);
    dialog.GetEdit()->selectAll();
    QTest::keyClicks(dialog.GetEdit(), QStringLiteral("9"));
    QTest::keyClick(dialog.GetEdit(), Qt::Key_Return);
  });
  const std::vector<QImage> before = shots();
  const QImage section = Shown(*pMiddle);
  ASSERT_TRUE(ChooseInMenuAt(pMiddle->GetWidget(), point, 33288));
  ASSERT_TRUE(PumpUntil([&] { return answer.Answered() && !QApplication::activeModalWidget(); }, std::chrono::seconds(30)))
      << "the dialog opened and closed";
  EXPECT_NEAR(pCanal->GetRadiusAt(1), 4.5, 1e-9);
  EXPECT_NEAR(pCanal->GetRadiusAt(0), 1.5, 1e-9) << "the other points keep theirs";
  ASSERT_TRUE(Settled());
  std::vector<int> counts = changes(before);
  EXPECT_GT(counts[0], 10) << "widened, panorama";
  EXPECT_GT(counts[1], 10) << "widened, SLNR axial";
  EXPECT_GT(ChangedPixels(section, Shown(*pMiddle), Image(*pMiddle), 30), 10) << "widened, its cross-section";

  // Hidden and shown again from the list (the windows as they were), then deleted (as hidden).
  const std::vector<QImage> shown = shots();
  ASSERT_TRUE(ToggleShowBox(*pTube));
  expectAll(changes(shown), true, "canal hidden");
  const std::vector<QImage> hidden = shots();
  ASSERT_TRUE(ToggleShowBox(*pTube));
  expectAll(changes(hidden), true, "canal shown again");
  expectAll(changes(shown), false, "canal shown again as before");
  ASSERT_TRUE(DeleteFromList(*pTube));
  expectAll(changes(hidden), false, "canal deleted");
}


// An implant placed off the arch's middle in a cross-section window (made current with a click)
// through the window's menu "Add Implant > Select..." and its dialog's OK, dragged with the select
// tool in that window, hidden and shown with the list's Show box and deleted from the list:
// the cross-section, the panorama, the SLNR axial window and the XYZ Z window (hidden layout) show
// each step after one turn of the event loop.
TEST_F(ObjectsOnScreen, ImplantShowsEveryChangeInEveryWindow) {
  ASSERT_TRUE(StartBothLayouts());
  ASSERT_GT(m_pCross->GetWindowCount(), 5);
  CBitmapWnd* pMaker = m_pCross->GetWindow(5);
  QWidget* pWidget = pMaker->GetWidget();
  const Windows windows{
      {"cross-section", pMaker}, {"panorama", m_pPan}, {"SLNR axial", m_pAxial}, {"XYZ Z", m_pXYZ->m_pWndZ}};
  const auto shots = [&] { return Shots(windows); };
  const auto changes = [&](const std::vector<QImage>& from) { return Changes(windows, from); };
  const auto expectAll = [&](const std::vector<int>& counts, bool bChanged, const char* step) {
    ExpectAll(windows, counts, bChanged, step);
  };

  // The window made current with a click, the select tool chosen.
  ASSERT_TRUE(MakeCurrentSection(5));
  const std::vector<QImage> empty = shots();

  // Placed off the arch's middle.
  const C2DVectorD perMM = pMaker->GetPixelsPerMM();
  const auto mm = [&](double x, double y) { return QPoint(static_cast<int>(x * perMM.x), static_cast<int>(y * perMM.y)); };
  const QPoint at = At(*pMaker, 0.5, 0.5) + mm(1, 1.5);
  C3DObjectBase* pImplant = PlaceImplant(*pMaker, at);
  ASSERT_NE(pImplant, nullptr);
  ASSERT_TRUE(RunCommand(32782));
  const std::vector<int> made = changes(empty);
  Save(Shown(*m_pPan), "implant_panorama.png");
  Save(Shown(*m_pAxial), "implant_axial.png");
  Save(Shown(*pMaker), "implant_cross.png");
  Save(Shown(*m_pXYZ->m_pWndZ), "implant_z.png");
  expectAll(made, true, "placed");

  // Moved: its body dragged up and across the arch in the cross-section, still through the axial
  // plane and the panorama's surface.
  std::vector<QImage> before = shots();
  Drag(pWidget, at, at + mm(-1.5, -2));
  expectAll(changes(before), true, "moved");

  // Hidden and shown again from the list (the windows as they were), then deleted (as hidden).
  const std::vector<QImage> shown = shots();
  ASSERT_TRUE(ToggleShowBox(*pImplant));
  EXPECT_FALSE(pImplant->IsVisible());
  expectAll(changes(shown), true, "hidden");
  expectAll(changes(empty), false, "hidden as before it was placed");
  const std::vector<QImage> hidden = shots();
  ASSERT_TRUE(ToggleShowBox(*pImplant));
  expectAll(changes(hidden), true, "shown again");
  expectAll(changes(shown), false, "shown again as before");
  ASSERT_TRUE(DeleteFromList(*pImplant));
  EXPECT_TRUE(Doc().m_implants.GetObjects().empty());
  expectAll(changes(empty), false, "deleted");
}


// An implant placed in a cross-section window, then selected with a click where it crosses the SLNR
// axial slice and labelled there with "Show Text" of its right-click menu: a text holding the
// implant's label (its dimensions) is made at the implant, linked to it and selected, and the axial
// window draws it there, off the window's middle.
TEST_F(ObjectsOnScreen, ImplantIsLabelledWithShowTextOfItsMenu) {
  ASSERT_TRUE(StartBothLayouts());
  ASSERT_GT(m_pCross->GetWindowCount(), 5);
  CBitmapWnd* pMaker = m_pCross->GetWindow(5);
  ASSERT_TRUE(MakeCurrentSection(5));
  const C2DVectorD perMM = pMaker->GetPixelsPerMM();
  // Placed 4 mm across the arch from its middle: the axial window gives a press on the arch's line
  // to the arch.
  C3DObjectBase* pImplant = PlaceImplant(
      *pMaker, At(*pMaker, 0.5, 0.5) + QPoint(static_cast<int>(4 * perMM.x), static_cast<int>(2 * perMM.y)));
  ASSERT_NE(pImplant, nullptr);
  auto* pLabelled = dynamic_cast<IImplantOverlayObject*>(pImplant);
  ASSERT_NE(pLabelled, nullptr);
  ASSERT_TRUE(RunCommand(32782));
  ASSERT_TRUE(Settled());

  // Where it stands on the axial slice: its point seen along the slice's normal.
  QWidget* pWidget = m_pAxial->GetWidget();
  const C3DVectorD onPlane = m_pAxial->m_slicePlane.VolumeToPlane(pLabelled->GetPlacement());
  const CPoint client = m_pAxial->PlaneMMToClient(C2DVectorD(onPlane.x, onPlane.y));
  const QPoint at(client.x, client.y);
  const QRect image = Image(*m_pAxial);
  ASSERT_TRUE(image.contains(at));
  EXPECT_GT(std::abs(at.x() - image.center().x()) + std::abs(at.y() - image.center().y()), image.width() / 10);
  // Esc ends the selection first: a press along the selected arch would take the arch.
  QTest::keyClick(pWidget, Qt::Key_Escape);
  ASSERT_EQ(Doc().GetActiveObject(), nullptr);
  QTest::mouseClick(pWidget, Qt::LeftButton, {}, at);
  ASSERT_EQ(Doc().GetActiveObject(), pImplant) << "selected with a click";
  QCoreApplication::processEvents();
  const QImage before = Shown(*m_pAxial);

  auto* pText = NewAnnotation<CAnnotationText>([&] { ASSERT_TRUE(ChooseInMenuAt(pWidget, at, 33606)); });
  ASSERT_NE(pText, nullptr) << "a label was made";
  EXPECT_FALSE(pText->szComments.empty());
  EXPECT_EQ(pText->szComments, pLabelled->GetLabelText());
  EXPECT_EQ(pText->GetLineColor(), pImplant->GetLineColor());
  const std::vector<std::wstring>& linked = pLabelled->GetLinkedLabelUids();
  EXPECT_NE(std::find(linked.begin(), linked.end(), pText->uid), linked.end()) << "linked to the implant";
  EXPECT_EQ(Doc().GetActiveObject(), pText);

  // Drawn at the implant: the new ink, a line of text, stands about the implant's point.
  QCoreApplication::processEvents();
  const QImage after = Shown(*m_pAxial);
  Save(after, "implant_label.png");
  const QRect ink = Ink(before, after, image);
  ASSERT_FALSE(ink.isEmpty()) << "the label is drawn";
  EXPECT_LE(std::abs(ink.center().x() - at.x()), ink.width() / 4 + 3) << ink.center().x() << " for " << at.x();
  EXPECT_LE(std::abs(ink.center().y() - at.y()), ink.height() / 4 + 3) << ink.center().y() << " for " << at.y();
  EXPECT_GT(ink.width(), ink.height()) << "a line of text";
}

// The cross-section markers on the SLNR axial window, with the zoom-reconstruction setting off (the
// region it shows hides the markers, and it is on unless the setting says otherwise): every marker
// crosses the arch where its cross-section window's plane does, the markers at the label interval
// carry their numbers, and the current one, a section off the arch's middle made current with a
// click, is drawn in the current-section colour.
class CrossSectionMarkers : public ObjectsOnScreen {
 protected:
  void SetUp() override {
    m_options.nx = 160, m_options.ny = 160, m_options.nz = 120, m_options.voxel = 0.5, m_options.noise = 0;
    UseFolder({.pTask = &m_options, .bViewingState = true});
    orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings", L"bZoomReconstructionMode", 0);
  }
};

TEST_F(CrossSectionMarkers, AxialShowsTheNumberedMarkersAndTheCurrentOne) {
  ASSERT_TRUE(StartBothLayouts());
  ASSERT_TRUE(RunCommand(32782));
  const int kCurrent = 3;
  CBitmapWnd* pSection = m_pCross->GetWindow(kCurrent);
  QTest::mouseClick(pSection->GetWidget(), Qt::LeftButton, {}, At(*pSection, 0.3, 0.8));
  const CCurveData* pCurve = Doc().GetCurveData(apptest::kDemoArch);
  ASSERT_TRUE(PumpUntil([&] { return pCurve->m_iCurrentCrossSection == kCurrent; }, std::chrono::seconds(10)));
  const int count = m_pCross->GetWindowCount();
  ASSERT_GE(count, 9);
  ASSERT_TRUE(PumpUntil([&] {
    for (int i = 0; i < count; ++i)
      if (!m_pCross->GetWindow(i)->HasImage()) return false;
    return true;
  }));
  QCoreApplication::processEvents();
  const QImage shown = Shown(*m_pAxial);
  Save(shown, "axial_markers.png");

  // Each section's marker on the axial window: its plane's centre +- half its width along its
  // right axis, as the section's own window renders it.
  struct Marker {
    QPointF a, b;
  };
  std::vector<Marker> markers;
  const C3DSlicePlane& axial = m_pAxial->m_slicePlane;
  const auto toWindow = [&](const C3DVectorD& mm) {
    const C3DVectorD p = axial.VolumeToPlane(mm);
    const CPoint q = m_pAxial->PlaneMMToClient(C2DVectorD(p.x, p.y));
    return QPointF(q.x, q.y);
  };
  for (int i = 0; i < count; ++i) {
    const C3DSlicePlane& plane = m_pCross->GetWindow(i)->m_slicePlane;
    const C3DVectorD half = plane.GetRight() * (plane.fWidthVx * plane.fMMPerVoxel / 2);
    markers.push_back({toWindow(plane.GetCenterMM() - half), toWindow(plane.GetCenterMM() + half)});
  }
  const auto along = [](const Marker& m, double t) { return m.a + (m.b - m.a) * t; };
  // Whether a pixel within `radius` of the point passes the test.
  const auto near = [&](QPointF at, int radius, const std::function<bool(QRgb)>& test) {
    for (int dy = -radius; dy <= radius; ++dy)
      for (int dx = -radius; dx <= radius; ++dx) {
        const QPoint p = at.toPoint() + QPoint(dx, dy);
        if (shown.rect().contains(p) && test(shown.pixel(p))) return true;
      }
    return false;
  };
  // The marker colour (the curve's yellow over the grey image) and the current-section green.
  const auto yellowish = [](QRgb c) {
    return qRed(c) > 80 && std::abs(qRed(c) - qGreen(c)) < 40 && qRed(c) - qBlue(c) > 50;
  };
  const auto green = [](QRgb c) { return qGreen(c) > 200 && qRed(c) < 90 && qBlue(c) < 90; };

  // The current marker: off the image's middle on both axes, green along its whole length and
  // nowhere else.
  const Marker& current = markers[kCurrent];
  const QPointF mid = along(current, 0.5);
  const QRect image = Image(*m_pAxial);
  EXPECT_GT(std::abs(mid.x() - image.center().x()), image.width() / 8);
  EXPECT_GT(std::abs(mid.y() - image.center().y()), image.height() / 8);
  for (double t : {0.1, 0.3, 0.7, 0.9}) EXPECT_TRUE(near(along(current, t), 2, green)) << "current marker at " << t;
  int greenAway = 0, greenTotal = 0;
  for (int y = image.top(); y <= image.bottom(); ++y)
    for (int x = image.left(); x <= image.right(); ++x) {
      if (!green(shown.pixel(x, y))) continue;
      ++greenTotal;
      const QPointF d = current.b - current.a, p = QPointF(x, y) - current.a;
      const double t = std::clamp(QPointF::dotProduct(p, d) / QPointF::dotProduct(d, d), 0.0, 1.0);
      const QPointF off = p - d * t;
      if (std::hypot(off.x(), off.y()) > 4) ++greenAway;
    }
  EXPECT_GT(greenTotal, 10);
  EXPECT_EQ(greenAway, 0) << "green only on the current marker";

  // Every other marker in the curve's colour, away from the arch line it crosses. A number lies
  // beyond an end of each marker at the label interval, and of none before the first of them.
  const int interval = pCurve->m_iLabelInterval;
  ASSERT_GT(interval, 2);
  ASSERT_LT(interval, count);
  const auto labelled = [&](const Marker& m) {
    bool bInk = false;
    for (const auto& [end, other] : {std::pair(m.a, m.b), std::pair(m.b, m.a)}) {
      const QPointF out = (end - other) / std::hypot((end - other).x(), (end - other).y());
      bInk = bInk || near(end + out * 8, 5, yellowish);
    }
    return bInk;
  };
  for (int i = 0; i < count; ++i) {
    if (i == kCurrent) continue;
    SCOPED_TRACE(i + 1);
    for (double t : {0.15, 0.85}) EXPECT_TRUE(near(along(markers[i], t), 1, yellowish)) << "marker at " << t;
    if ((i + 1) % interval == 0) {
      EXPECT_TRUE(labelled(markers[i])) << "number beside marker " << i + 1;
    } else if (i + 1 < interval) {
      EXPECT_FALSE(labelled(markers[i])) << "no number beside marker " << i + 1;
    }
  }
}



// A rectangle, an ellipse and a text drawn on the SLNR axial slice, each then worked with the select
// tool as a user does, what the window shows checked after each step: a still click inside it (it
// deselected) leaves it as drawn, a drag of a corner or of an edge's middle moves that handle
// only, a drag of its body moves all of it, and after each release nothing is left pending (the save
// item of the window's own menu shows enabled). A press held while Esc or another tool comes leaves nothing
// pending either, and a text opened with a double click and closed again still moves.
TEST_F(ObjectsOnScreen, PressedHandleOrBodyOfAShapeIsWhatMoves) {
  ASSERT_TRUE(StartBothLayouts());
  QWidget* pWidget = m_pAxial->GetWidget();
  ASSERT_TRUE(RunCommand(32782));
  ASSERT_TRUE(Settled());
  const QImage empty = Shown(*m_pAxial);
  const int d = Image(*m_pAxial).width() / 40;
  ASSERT_GE(d, 8);
  enum Kind { RECTANGLE, ELLIPSE, TEXT };
  const struct {
    const char* name;
    Kind kind;
    UINT nTool;
    double x0, y0, x1, y1;
  } kCases[] = {
      {"rectangle", RECTANGLE, 33275, 0.75, 0.05, 0.9, 0.14},
      {"ellipse", ELLIPSE, 33276, 0.375, 0.05, 0.575, 0.15},
      {"text", TEXT, 33242, 0.425, 0.375, 0.6, 0.525},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const QPoint a = At(*m_pAxial, c.x0, c.y0), b = At(*m_pAxial, c.x1, c.y1);
    const QPoint elsewhere = At(*m_pAxial, 0.05, 0.6);
    auto* pShape = NewAnnotation<CAnnotationRectangle>([&] {
      ASSERT_TRUE(RunCommand(c.nTool));
      Drag(pWidget, a, b);
      if (c.kind != TEXT) return;
      QPlainTextEdit* pBox = TextBoxIn(*m_pAxial);
      ASSERT_NE(pBox, nullptr);
      QTest::keyClicks(pBox, QStringLiteral("Upper molar"));
      QTest::mouseClick(pWidget, Qt::LeftButton, {}, elsewhere);
      ASSERT_TRUE(PumpUntil([&] { return Doc().FindEditingText(nullptr) == nullptr; }, std::chrono::seconds(10)));
    });
    ASSERT_NE(pShape, nullptr);
    ASSERT_TRUE(RunCommand(32782));
    // Deselected with a click on nothing.
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, elsewhere);
    ASSERT_EQ(Doc().GetActiveObject(), nullptr);
    ASSERT_EQ(AxialSaveItemShown(elsewhere), 1) << "made";

    // The selected shape's box as the window draws it: its outline and handles (a text's handles
    // stand one line width outside its rectangle), found as the ink over the empty picture.
    const QRect area = QRect(a, b).adjusted(-3 * d, -3 * d, 3 * d, 3 * d);
    const auto shownBox = [&] {
      QCoreApplication::processEvents();
      return Ink(empty, Shown(*m_pAxial), area);
    };
    const auto expectBox = [&](const QRect& want, const char* step) {
      const QRect got = shownBox();
      Save(Shown(*m_pAxial), std::string("shape_") + c.name + "_" + step + ".png");
      const int slack = 4;
      EXPECT_LE(std::abs(got.left() - want.left()), slack) << step << ": " << got.left() << " for " << want.left();
      EXPECT_LE(std::abs(got.top() - want.top()), slack) << step << ": " << got.top() << " for " << want.top();
      EXPECT_LE(std::abs(got.right() - want.right()), slack) << step << ": " << got.right() << " for " << want.right();
      EXPECT_LE(std::abs(got.bottom() - want.bottom()), slack) << step << ": " << got.bottom() << " for "
                                                               << want.bottom();
      EXPECT_EQ(AxialSaveItemShown(elsewhere), 1) << step;
    };

    // A still click inside it, off its middle.
    const QPoint inside = a + (b - a) / 3;
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, inside);
    ASSERT_EQ(Doc().GetActiveObject(), pShape);
    QRect want(a, b);
    expectBox(want, "still click");

    // Corner a, then the opposite corner, then the top edge's middle.
    Drag(pWidget, a, a - QPoint(d, d));
    want.setTopLeft(a - QPoint(d, d));
    expectBox(want, "first corner dragged");
    Drag(pWidget, b, b + QPoint(d, d / 2));
    want.setBottomRight(b + QPoint(d, d / 2));
    expectBox(want, "second corner dragged");
    const QPoint top((want.left() + want.right()) / 2, want.top());
    Drag(pWidget, top, top + QPoint(d / 2, -d));
    want.setTop(want.top() - d);
    expectBox(want, "top edge dragged");

    // The body, from a point off its middle.
    const QPoint body = want.topLeft() + QPoint(want.width() / 3, want.height() * 2 / 3);
    Drag(pWidget, body, body + QPoint(-d, d / 2));
    want.translate(-d, d / 2);
    expectBox(want, "body dragged");

    // A press held on it, then Esc: nothing stays pending.
    const QPoint held = want.topLeft() + QPoint(want.width() / 3, want.height() * 2 / 3);
    QTest::mousePress(pWidget, Qt::LeftButton, {}, held);
    EXPECT_EQ(Doc().GetPendingObject(), pShape) << "held";
    QTest::keyClick(pWidget, Qt::Key_Escape);
    EXPECT_EQ(Doc().GetPendingObject(), nullptr) << "after Esc";
    QTest::mouseRelease(pWidget, Qt::LeftButton, {}, held);
    EXPECT_EQ(AxialSaveItemShown(elsewhere), 1) << "after Esc";
    // Held again, then another tool.
    QTest::mousePress(pWidget, Qt::LeftButton, {}, held);
    EXPECT_EQ(Doc().GetPendingObject(), pShape) << "held again";
    ASSERT_TRUE(RunCommand(32791));
    EXPECT_EQ(Doc().GetPendingObject(), nullptr) << "after another tool";
    QTest::mouseRelease(pWidget, Qt::LeftButton, {}, held);
    ASSERT_TRUE(RunCommand(32782));
    EXPECT_EQ(AxialSaveItemShown(elsewhere), 1) << "after another tool";

    if (c.kind != TEXT) continue;
    // The text opened with a double click, closed with a click elsewhere, then moved.
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, held);
    QTest::mouseDClick(pWidget, Qt::LeftButton, {}, held);
    QTest::mouseRelease(pWidget, Qt::LeftButton, {}, held);
    QPlainTextEdit* pBox = TextBoxIn(*m_pAxial);
    ASSERT_NE(pBox, nullptr);
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, elsewhere);
    ASSERT_TRUE(PumpUntil([&] { return Doc().FindEditingText(nullptr) == nullptr; }, std::chrono::seconds(10)));
    EXPECT_EQ(AxialSaveItemShown(elsewhere), 1) << "after the double click";
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, held);
    expectBox(want, "clicked after editing");
    Drag(pWidget, held, held + QPoint(d, d));
    want.translate(d, d);
    expectBox(want, "moved after editing");
  }
}

// A text typed on the SLNR axial slice, then opened again with a double click, retyped longer than
// its narrow rectangle is wide, and ended with a click elsewhere: the box closes, the text keeps the
// new words (in the list's Comments cell and in the annotation series that is saved), and the
// window draws it word-wrapped, every line inside its rectangle.
TEST_F(ObjectsOnScreen, EditedTextIsKeptListedAndDrawnWrappedInItsRectangle) {
  ASSERT_TRUE(StartBothLayouts());
  QWidget* pWidget = m_pAxial->GetWidget();
  ASSERT_TRUE(RunCommand(32782));
  ASSERT_TRUE(Settled());
  const QImage empty = Shown(*m_pAxial);
  const QPoint a = At(*m_pAxial, 0.62, 0.12), b = At(*m_pAxial, 0.8, 0.75);
  const QRect box(a, b);
  const QPoint elsewhere = At(*m_pAxial, 0.1, 0.9);
  const auto typeAndLeave = [&](const QString& text) {
    QPlainTextEdit* pBox = TextBoxIn(*m_pAxial);
    if (!pBox) return false;
    QTest::keyClicks(pBox, text);
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, elsewhere);
    return PumpUntil([&] { return Doc().FindEditingText(nullptr) == nullptr; }, std::chrono::seconds(10));
  };
  auto* pText = NewAnnotation<CAnnotationText>([&] {
    ASSERT_TRUE(RunCommand(33242));
    Drag(pWidget, a, b);
    ASSERT_TRUE(typeAndLeave(QStringLiteral("Hi")));
  });
  ASSERT_NE(pText, nullptr);
  EXPECT_EQ(pText->szComments, L"Hi");
  ASSERT_TRUE(RunCommand(32782));
  QCoreApplication::processEvents();
  const QRect oneLine = Ink(empty, Shown(*m_pAxial), box);
  ASSERT_FALSE(oneLine.isEmpty()) << "the new text is drawn";

  // Opened again and retyped (the whole text is selected when the box opens).
  QTest::mouseDClick(pWidget, Qt::LeftButton, {}, (a + b) / 2);
  EXPECT_TRUE(typeAndLeave(QStringLiteral("Tooth molar canine incisor"))) << "the box closed";
  EXPECT_EQ(pText->szComments, L"Tooth molar canine incisor");
  QCoreApplication::processEvents();
  const QImage drawn = Shown(*m_pAxial);
  Save(drawn, "text_wrapped.png");
  const QRect wrapped = Ink(empty, drawn, box.adjusted(-40, -5, 40, 40));
  EXPECT_GE(wrapped.height(), 3 * oneLine.height()) << "four lines, one word each";
  EXPECT_TRUE(box.adjusted(-2, -2, 2, 2).contains(wrapped)) << "inside the rectangle";

  // The list's Comments cell and the annotation series the data set saves.
  const int row = ListRow(*pText);
  ASSERT_GE(row, 0);
  EXPECT_EQ(View<CAnnotationReportView>()->GetRow(row)->GetItem(CAnnotationRecord::kCommentColumn)->GetCaption(),
            L"Tooth molar canine incisor");
  EXPECT_NE(Doc().m_annotations.GetSeriesXML().find(L"<szComments>Tooth molar canine incisor</szComments>"),
            std::wstring::npos);
}


// A text on the SLNR axial slice whose rectangle is then made lower than its lines (its bottom
// edge dragged up into the third line) shows the lines that fit whole and nothing of the third,
// as an edit control shows its text.
TEST_F(ObjectsOnScreen, TextLongerThanItsRectangleShowsNoCutLine) {
  ASSERT_TRUE(StartBothLayouts());
  QWidget* pWidget = m_pAxial->GetWidget();
  ASSERT_TRUE(RunCommand(32782));
  ASSERT_TRUE(Settled());
  const QImage empty = Shown(*m_pAxial);
  const QPoint a = At(*m_pAxial, 0.6, 0.1), b = At(*m_pAxial, 0.78, 0.9);
  const QPoint elsewhere = At(*m_pAxial, 0.45, 0.06);
  auto* pText = NewAnnotation<CAnnotationText>([&] {
    ASSERT_TRUE(RunCommand(33242));
    Drag(pWidget, a, b);
    QPlainTextEdit* pBox = TextBoxIn(*m_pAxial);
    ASSERT_NE(pBox, nullptr);
    QTest::keyClicks(pBox, QStringLiteral("Tooth Molar Canal Bone Root"));
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, elsewhere);
    ASSERT_TRUE(PumpUntil([&] { return Doc().FindEditingText(nullptr) == nullptr; }, std::chrono::seconds(10)));
  });
  ASSERT_NE(pText, nullptr);
  ASSERT_TRUE(RunCommand(32782));
  QTest::mouseClick(pWidget, Qt::LeftButton, {}, elsewhere);
  ASSERT_EQ(Doc().GetActiveObject(), nullptr);
  // The runs of rows with ink over the empty picture inside the text's columns: its lines.
  const QRect columns(QPoint(a.x() - 2, 0), QPoint(b.x() + 2, Image(*m_pAxial).bottom()));
  const auto lines = [&] {
    QCoreApplication::processEvents();
    const QImage now = Shown(*m_pAxial);
    std::vector<std::pair<int, int>> runs;
    for (int y = columns.top(); y <= columns.bottom(); ++y) {
      if (!ChangedPixels(empty, now, QRect(columns.left(), y, columns.width(), 1), 30)) continue;
      if (!runs.empty() && runs.back().second == y - 1)
        runs.back().second = y;
      else
        runs.emplace_back(y, y);
    }
    return runs;
  };
  const std::vector<std::pair<int, int>> whole = lines();
  Save(Shown(*m_pAxial), "text_whole.png");
  ASSERT_GE(whole.size(), 4u) << "one word a line";
  ASSERT_GE(whole[2].second - whole[2].first, 4) << "a third line to cut";

  // The bottom edge dragged up into the middle of the third line, the text then deselected.
  QTest::mouseClick(pWidget, Qt::LeftButton, {}, (a + b) / 2);
  ASSERT_EQ(Doc().GetActiveObject(), pText);
  const int cut = (whole[2].first + whole[2].second) / 2;
  const QPoint bottom((a.x() + b.x()) / 2, b.y());
  Drag(pWidget, bottom, QPoint(bottom.x(), cut));
  QTest::mouseClick(pWidget, Qt::LeftButton, {}, elsewhere);
  ASSERT_EQ(Doc().GetActiveObject(), nullptr);
  const std::vector<std::pair<int, int>> shown = lines();
  Save(Shown(*m_pAxial), "text_cut.png");
  ASSERT_GE(shown.size(), 2u) << "the lines that fit";
  EXPECT_EQ(shown[0], whole[0]);
  EXPECT_EQ(shown[1], whole[1]);
  for (std::size_t i = 2; i < shown.size(); ++i)
    ADD_FAILURE() << "ink in rows " << shown[i].first << " to " << shown[i].second << ", below the whole lines"
                  << " (the rectangle ends at " << cut << ")";
}

// Settings > Cross Sections > Thickness typed as 5 (was 1): every cross-section window the view
// shows draws its new, thicker slab, not only the current one.
TEST_F(ObjectsOnScreen, CrossSectionThicknessRedrawsEveryVisibleSection) {
  ASSERT_TRUE(StartBothLayouts());
  std::vector<std::pair<int, QImage>> before;
  const QRect viewArea(QPoint(0, 0), m_pCross->GetWidget()->size());
  for (int i = 0; i < m_pCross->GetWindowCount(); ++i) {
    QWidget* pWidget = m_pCross->GetWindow(i)->GetWidget();
    const QRect shownArea(pWidget->mapTo(m_pCross->GetWidget(), QPoint(0, 0)), pWidget->size());
    if (pWidget->isVisible() && viewArea.intersects(shownArea)) before.emplace_back(i, Shown(*m_pCross->GetWindow(i)));
  }
  ASSERT_GE(before.size(), 3u) << "several sections show";

  apptest::ChooseCategory(Frame(), L"Settings");
  auto* pSettings = View<CApplicationSettingsView>();
  ASSERT_NE(pSettings, nullptr);
  CXTPPropertyGrid& grid = pSettings->m_wndGrid;
  CXTPPropertyGridItem* pCategory = grid.FindItem(486u);  // "Cross Sections"
  ASSERT_NE(pCategory, nullptr);
  CXTPPropertyGridItem* pThickness = nullptr;
  for (int i = 0; i < pCategory->GetChildCount(); ++i)
    if (pCategory->GetChild(i)->GetID() == 499u) pThickness = pCategory->GetChild(i);
  ASSERT_NE(pThickness, nullptr);
  const std::vector<CXTPPropertyGridItem*> rows = grid.GetVisibleRows();
  for (int i = 0; i < static_cast<int>(rows.size()); ++i)
    if (rows[i] == pThickness) grid.SetTopIndex(std::max(0, i - 2));
  const QRect value = grid.GetValueRect(pThickness);
  ASSERT_FALSE(value.isEmpty());
  QTest::mouseClick(grid.GetWidget(), Qt::LeftButton, {}, value.center());
  auto* pEdit = qobject_cast<QLineEdit*>(grid.GetEditor());
  ASSERT_NE(pEdit, nullptr);
  pEdit->selectAll();
  QTest::keyClicks(pEdit, QStringLiteral("5"));
  // A click beside the editor leaves it with the value typed.
  QTest::mouseClick(grid.GetWidget(), Qt::LeftButton, {}, QPoint(2, grid.GetWidget()->height() - 2));
  ASSERT_NEAR(Doc().GetCrossSectionImageData(apptest::kDemoArch)->GetThickness(), 5.0, 1e-9);
  ASSERT_TRUE(PumpUntil([&] {
    for (const auto& [i, picture] : before) {
      const C3DSlicePlane& plane = m_pCross->GetWindow(i)->m_slicePlane;
      if (std::fabs(plane.fLayerThickness - 5.0f) > 1e-3f || !plane.bHighResolution) return false;
    }
    return true;
  }, std::chrono::seconds(30))) << m_pCross->GetWindow(before.front().first)->m_slicePlane.fLayerThickness;
  QCoreApplication::processEvents();
  for (const auto& [i, picture] : before) {
    const QImage now = Shown(*m_pCross->GetWindow(i));
    EXPECT_GT(ChangedPixels(picture, now, Image(*m_pCross->GetWindow(i)), 30), 20) << "section " << i + 1;
  }
}


// "Color" of a length's right-click menu opens the colour pop-up with the length's colour; a swatch
// clicked there colours the length, and the window draws it in that colour at once.
TEST_F(ObjectsOnScreen, ColorOfTheObjectMenuColoursTheLength) {
  ASSERT_TRUE(StartBothLayouts());
  QWidget* pWidget = m_pAxial->GetWidget();
  const QPoint a = At(*m_pAxial, 0.15, 0.07), b = At(*m_pAxial, 0.4, 0.07);
  auto* pLength = DrawLength(pWidget, a, b);
  ASSERT_NE(pLength, nullptr);
  ASSERT_TRUE(RunCommand(32782));
  const QPoint edge = (a + b) / 2;
  QTest::mouseClick(pWidget, Qt::LeftButton, {}, edge);
  QCoreApplication::processEvents();
  ASSERT_EQ(Doc().GetActiveObject(), pLength);
  const COLORREF old = pLength->GetLineColor();
  const std::vector<COLORREF>& swatches = CXTPColorPopup::StandardColors();
  std::size_t pick = 0;
  while (pick < swatches.size() && (swatches[pick] == old || GetRValue(swatches[pick]) < 200 ||
                                    GetGValue(swatches[pick]) > 60 || GetBValue(swatches[pick]) > 60))
    ++pick;
  ASSERT_LT(pick, swatches.size()) << "a red swatch";

  // The menu's "Color" opened with the arrow key, the swatch clicked.
  COLORREF marked = 0xFFFFFFFF;
  bool bClicked = false;
  std::function<void(int)> choose = [&](int attempts) {
    QWidget* pPopup = QApplication::activePopupWidget();
    if (auto* pColours = dynamic_cast<CXTPColorPopup*>(pPopup)) {
      marked = pColours->GetColor();
      QTest::mouseClick(pColours->GetSwatch(pick), Qt::LeftButton, {});
      bClicked = true;
      return;
    }
    if (auto* pMenu = qobject_cast<QMenu*>(pPopup); pMenu && !dynamic_cast<CXTPColorPopup*>(pPopup)) {
      for (QAction* pAction : pMenu->actions())
        if (pAction->data().toUInt() == ID_OBJECT_COLOR && pAction->menu() && pMenu->activeAction() != pAction) {
          pMenu->setActiveAction(pAction);
          QTest::keyClick(pMenu, Qt::Key_Right);
        }
    }
    if (attempts > 0) QTimer::singleShot(20, [&choose, attempts] { choose(attempts - 1); });
  };
  QTimer::singleShot(20, [&choose] { choose(400); });
  const QImage before = Shown(*m_pAxial);
  // The first right click after another tool only arms the menus.
  for (int click = 0; click < 2 && !bClicked; ++click) {
    QTest::mouseClick(pWidget, Qt::RightButton, {}, edge);
    PumpUntil([&] { return bClicked; }, std::chrono::seconds(3));
  }
  ASSERT_TRUE(bClicked) << "the colour pop-up opened from the menu";
  EXPECT_EQ(marked, old) << "the pop-up marks the length's colour";
  EXPECT_EQ(pLength->GetLineColor(), swatches[pick]);
  QCoreApplication::processEvents();
  const QImage after = Shown(*m_pAxial);
  int coloured = 0;
  const QRgb want = qRgb(GetRValue(swatches[pick]), GetGValue(swatches[pick]), GetBValue(swatches[pick]));
  for (int x = a.x(); x <= b.x(); ++x)
    for (int y = a.y() - 3; y <= a.y() + 3; ++y)
      if (ChangedPixels(after, before, QRect(x, y, 1, 1), 30) &&
          std::abs(qRed(after.pixel(x, y)) - qRed(want)) + std::abs(qGreen(after.pixel(x, y)) - qGreen(want)) +
                  std::abs(qBlue(after.pixel(x, y)) - qBlue(want)) < 60)
        ++coloured;
  Save(after, "length_coloured.png");
  EXPECT_GT(coloured, (b.x() - a.x()) / 2) << "the length drawn in the new colour";
}

}  // namespace objects_on_screen
