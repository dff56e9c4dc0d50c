// Objects made, moved, hidden and deleted in one image window as the user does it, and what every
// other window of the SLNR and XYZ layouts that draws them shows: Voxa started as it starts on the
// demo task with its saved arch, real mouse and key events, and each window grabbed as it stands
// after one turn of the event loop (no tab switch, no wheel step).
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/text/Text.h"
#include "platform/uikit/ColorPopup.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/app/tests/SettingsByHand.h"
#include "viewer/model/AnnotationRectangle.h"
#include "viewer/model/AnnotationText.h"
#include "viewer/model/ContextMenu.h"
#include "viewer/model/Line2D.h"
#include "viewer/model/widgets/AnnotationRecord.h"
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

QRect Image(const CBitmapWnd& wnd) {
  const CRect r = wnd.GetImageRect();
  return QRect(r.left, r.top, r.Width(), r.Height());
}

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
    PumpFor(std::chrono::milliseconds(500));
    return true;
  }

  // The annotation list's row of the object, or -1.
  int ListRow(const C3DObjectBase& object) {
    auto* pList = View<CAnnotationReportView>();
    if (!pList) return -1;
    for (int i = 0; i < pList->GetReportCtrl().GetRecordCount(); ++i)
      if (pList->GetRow(i)->GetUid() == object.uid) return i;
    return -1;
  }
  // The rectangle of the list's cell, in its tree's viewport.
  QRect ListCell(int row, int column) {
    QTreeView* pTree = View<CAnnotationReportView>()->GetReportCtrl().GetTreeView();
    return pTree->visualRect(pTree->model()->index(row, column));
  }
  QWidget* ListViewport() { return View<CAnnotationReportView>()->GetReportCtrl().GetTreeView()->viewport(); }
  // The Show box of the object's row toggled: a click on the cell, then the space bar.
  bool ToggleShowBox(const C3DObjectBase& object) {
    const int row = ListRow(object);
    if (row < 0) return false;
    const QRect cell = ListCell(row, CAnnotationRecord::kVisibleColumn);
    QTest::mouseClick(ListViewport(), Qt::LeftButton, {}, QPoint(cell.right() - 3, cell.center().y()));
    QTest::keyClick(ListViewport(), Qt::Key_Space);
    return true;
  }
  // "Delete" from the context menu of the object's row in the list.
  bool DeleteFromList(const C3DObjectBase& object) {
    const int row = ListRow(object);
    if (row < 0) return false;
    const QRect cell = ListCell(row, CAnnotationRecord::kDateColumn);
    QWidget* pViewport = ListViewport();
    QTest::mouseClick(pViewport, Qt::LeftButton, {}, cell.center());
    const apptest::PopupChoice choice(CAnnotationReportView::ID_DELETE);
    QTest::mousePress(pViewport, Qt::RightButton, {}, cell.center());
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, cell.center(), pViewport->mapToGlobal(cell.center()));
    QCoreApplication::sendEvent(pViewport, &menuEvent);
    QTest::mouseRelease(pViewport, Qt::RightButton, {}, cell.center());
    return PumpUntil([&] { return choice.Done(); }, std::chrono::seconds(10));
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
    PumpFor(std::chrono::milliseconds(200));
    const std::vector<QImage> empty = shots();

    // Made.
    C3DObjectBase* pObject = nullptr;
    if (c.kind == LENGTH) {
      pObject = NewAnnotation<CLine2D>([&] {
        ASSERT_TRUE(RunCommand(32791));
        QTest::mouseClick(pWidget, Qt::LeftButton, {}, a);
        MoveWith(pWidget, (a + b) / 2, Qt::NoButton);
        MoveWith(pWidget, b, Qt::NoButton);
        QTest::mouseClick(pWidget, Qt::LeftButton, {}, b);
        QTest::mouseDClick(pWidget, Qt::LeftButton, {}, b);
        QTest::mouseRelease(pWidget, Qt::LeftButton, {}, b);
      });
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
        PumpFor(std::chrono::milliseconds(100));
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
  const std::vector<std::pair<const char*, CBitmapWnd*>> windows{
      {"panorama", m_pPan}, {"SLNR axial", m_pAxial}, {"XYZ Z", pZ}};
  const auto shots = [&] {
    std::vector<QImage> pictures;
    for (const auto& w : windows) pictures.push_back(Shown(*w.second));
    return pictures;
  };
  // Each window's changed pixels from the pictures, after one turn of the event loop.
  const auto changes = [&](const std::vector<QImage>& from) {
    QCoreApplication::processEvents();
    const std::vector<QImage> now = shots();
    std::vector<int> counts;
    for (std::size_t i = 0; i < windows.size(); ++i)
      counts.push_back(ChangedPixels(from[i], now[i], Image(*windows[i].second), 30));
    return counts;
  };
  const auto expectAll = [&](const std::vector<int>& counts, bool bChanged, const char* step) {
    for (std::size_t i = 0; i < windows.size(); ++i) {
      if (bChanged)
        EXPECT_GT(counts[i], 10) << step << ", " << windows[i].first;
      else
        EXPECT_LE(counts[i], 5) << step << ", " << windows[i].first;
    }
  };
  ASSERT_TRUE(RunCommand(32782));
  PumpFor(std::chrono::milliseconds(200));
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
  PumpFor(std::chrono::milliseconds(300));
  std::vector<QImage> drawn = shots();
  for (std::size_t i = 0; i < windows.size(); ++i)
    EXPECT_GT(ChangedPixels(empty[i], drawn[i], Image(*windows[i].second), 30), 10)
        << "canal made, " << windows[i].first;

  // The middle control point chosen with a click, its diameter typed into "Edit Control Point".
  CBitmapWnd* pMiddle = m_pCross->GetWindow(kSections[1]);
  QTest::mouseClick(pMiddle->GetWidget(), Qt::LeftButton, {}, At(*pMiddle, 0.5, 0.5));
  QCoreApplication::processEvents();
  bool bTyped = false;
  std::function<void(int)> answer = [&](int attempts) {
    QWidget* pModal = QApplication::activeModalWidget();
    auto* pEdit = pModal ? pModal->findChild<QLineEdit*>() : nullptr;
    if (!pEdit) {
      if (attempts > 0) QTimer::singleShot(20, [&answer, attempts] { answer(attempts - 1); });
      return;
    }
    pEdit->selectAll();
    QTest::keyClicks(pEdit, QStringLiteral("9"));
    bTyped = true;
    QTest::keyClick(pEdit, Qt::Key_Return);
  };
  QTimer::singleShot(20, [&answer] { answer(300); });
  std::vector<QImage> before = shots();
  ASSERT_TRUE(RunCommand(33288));
  ASSERT_TRUE(bTyped);
  std::vector<int> counts = changes(before);
  EXPECT_GT(counts[0], 10) << "widened, panorama";
  EXPECT_GT(counts[1], 10) << "widened, SLNR axial";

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


// The box of ink (pixels that differ between the pictures) inside the area.
QRect Ink(const QImage& before, const QImage& after, const QRect& area) {
  QRect ink;
  const QRect r = area.intersected(before.rect()).intersected(after.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (ChangedPixels(before, after, QRect(x, y, 1, 1), 30)) ink |= QRect(x, y, 1, 1);
  return ink;
}

// A text typed on the SLNR axial slice, then opened again with a double click, retyped longer than
// its narrow rectangle is wide, and ended with a click elsewhere: the box closes, the text keeps the
// new words (in the list's Comments cell and in the annotation series that is saved), and the
// window draws it word-wrapped, every line inside its rectangle.
TEST_F(ObjectsOnScreen, EditedTextIsKeptListedAndDrawnWrappedInItsRectangle) {
  ASSERT_TRUE(StartBothLayouts());
  QWidget* pWidget = m_pAxial->GetWidget();
  ASSERT_TRUE(RunCommand(32782));
  PumpFor(std::chrono::milliseconds(200));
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


// Settings > Cross Sections > Thickness typed as 5 (was 1): every cross-section window the view
// shows draws its new, thicker slab, not only the current one.
TEST_F(ObjectsOnScreen, CrossSectionThicknessRedrawsEveryVisibleSection) {
  ASSERT_TRUE(StartBothLayouts());
  ASSERT_TRUE(PumpUntil([&] {
    for (int i = 0; i < m_pCross->GetWindowCount(); ++i)
      if (!m_pCross->GetWindow(i)->HasImage() || !m_pCross->GetWindow(i)->m_slicePlane.bHighResolution) return false;
    return true;
  }));
  PumpFor(std::chrono::milliseconds(300));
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
  auto* pLength = NewAnnotation<CLine2D>([&] {
    ASSERT_TRUE(RunCommand(32791));
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, a);
    MoveWith(pWidget, (a + b) / 2, Qt::NoButton);
    MoveWith(pWidget, b, Qt::NoButton);
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, b);
    QTest::mouseDClick(pWidget, Qt::LeftButton, {}, b);
    QTest::mouseRelease(pWidget, Qt::LeftButton, {}, b);
  });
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
