// The settings grid on the viewer's document: the groups of each layout, edits typed into the grid
// as the user does, the values they reach and the hints that follow.
#include <QLineEdit>
#include <algorithm>
#include <QTest>

#include "viewer/core/CurveIds.h"
#include "viewer/panels/ApplicationSettingsView.h"
#include "viewer/panels/controls/CustomItemChilds.h"
#include "viewer/panels/controls/XTPPropertyGridItemSizeF.h"
#include "viewer/panels/tests/ShortcutPanelsFixture.h"
#include "viewer/xyz/XYZSettings.h"

namespace settings_view_test {

using panelstest::PanelsFixture;

// Records the hints the document broadcasts and those the SLNR curve sends.
class HintRecorder : public CView {
 public:
  // Keeps just the hint value in arrival order, so a test can compare the whole list and also
  // notice a broadcast too many.
  void OnUpdate(CView*, LPARAM lHint, CObject*) override { documentHints.push_back(lHint); }
  // Curve updates arrive as a window message with the hint in lParam. The message still goes on to
  // the base class, so recording it changes nothing in how the view behaves.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WMU_UPDATE) curveHints.push_back(lParam);
    return CView::WindowProc(message, wParam, lParam);
  }
  std::vector<LPARAM> documentHints, curveHints;
};

class ApplicationSettingsViewTest : public PanelsFixture {
 protected:
  void SetUp() override {
    PanelsFixture::SetUp();
    // XYZSettings() hands out one shared object, so it is reset here and again in TearDown;
    // otherwise an edit made by one test would be the starting value of the next.
    XYZSettings() = CXYZSettings();
    doc.m_bVolumeLoaded = TRUE;  // settings are edited while a volume is shown
    ASSERT_TRUE(recorder.Create(&mainWnd, RECT{0, 0, 10, 10}, 0, false));
    doc.AddView(&recorder);
    view = &Attach<CApplicationSettingsView>(360, 1800);
    // The recorder joined the document before the pane was attached, so hints sent while attaching
    // are dropped and each test counts from zero.
    recorder.documentHints.clear();
  }
  void TearDown() override {
    // The document was given the recorder's address. The recorder is a member of this derived
    // fixture and is destroyed before the base's members, so it has to leave the view list first.
    doc.RemoveView(&recorder);
    PanelsFixture::TearDown();
    XYZSettings() = CXYZSettings();
  }
  CXTPPropertyGrid& Grid() { return view->m_wndGrid; }
  // Types into the row's in-place editor and presses Return.
  void Type(CXTPPropertyGridItem* pItem, const QString& text) {
    // A failed ASSERT returns from this helper alone; the calling test goes on with its next line.
    ASSERT_NE(pItem, nullptr);
    // A row under a collapsed parent has no place on screen, so every ancestor is opened and the
    // layout recomputed before the value rectangle is read.
    for (CXTPPropertyGridItem* p = pItem->GetParentItem(); p; p = p->GetParentItem()) p->Expand();
    Grid().RecalcLayout();
    const QRect rc = Grid().GetValueRect(pItem);
    ASSERT_FALSE(rc.isEmpty()) << "row shown";
    QTest::mouseClick(Grid().GetWidget(), Qt::LeftButton, {}, rc.center());
    QWidget* pEditor = Grid().GetEditor();
    ASSERT_NE(pEditor, nullptr) << "enabled " << Grid().GetWidget()->isEnabled() << " selected "
                                << (Grid().GetSelectedItem() ? Grid().GetSelectedItem()->GetID() : 0) << " rect "
                                << rc.x() << "," << rc.y() << " h " << Grid().GetWidget()->height();
    if (auto* pLine = qobject_cast<QLineEdit*>(pEditor)) {
      // Selecting everything first makes the typed text replace the old value instead of being
      // added to it.
      pLine->selectAll();
      QTest::keyClicks(pLine, text);
      QTest::keyClick(pLine, Qt::Key_Return);
    } else {
      // A spin editor: the text, then a click beside it commits.
      auto* pSpinLine = pEditor->findChild<QLineEdit*>();
      ASSERT_NE(pSpinLine, nullptr);
      pSpinLine->selectAll();
      QTest::keyClicks(pSpinLine, text);
      QTest::mouseClick(Grid().GetWidget(), Qt::LeftButton, {}, QPoint(2, Grid().GetWidget()->height() - 2));
    }
  }
  CXTPPropertyGridItem* Item(UINT nID) { return Grid().FindItem(nID); }
  HintRecorder recorder;
  CApplicationSettingsView* view = nullptr;
};

TEST_F(ApplicationSettingsViewTest, EachLayoutHasItsImageGroups) {
  struct Case {
    int layout;
    std::vector<std::wstring> groups;
  };
  // The two curve captions are built from the curves' own comments, so the expectation follows the
  // document's data and not a fixed text.
  const std::wstring tmj1 = L"Dual-SLNR (" + doc.GetCurveData(TMJ1_CURVE_ID)->GetComments() + L")";
  const std::wstring tmj2 = L"Dual-SLNR (" + doc.GetCurveData(TMJ2_CURVE_ID)->GetComments() + L")";
  const Case cases[] = {
      {0, {L"XYZ and Ravo"}},
      {1, {L"Axial", L"Cross Sections", L"Panorama"}},
      {2, {L"Axial", tmj1, tmj2}},
      {3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    tabView.ShowLayout(c.layout);
    EXPECT_EQ(view->GetLayoutTab(), c.layout) << "the tab view tells the pane";
    // Looked up again in each pass because the groups below it change with the layout. Layout 3
    // expects the row itself to exist with no children.
    CXTPPropertyGridItem* pImages = Item(566);
    ASSERT_NE(pImages, nullptr);
    std::vector<std::wstring> groups;
    for (int i = 0; i < pImages->GetChildCount(); ++i) groups.push_back(pImages->GetChild(i)->GetCaption());
    EXPECT_EQ(groups, c.groups);
    ASSERT_NE(Item(488), nullptr) << "Other stays";
    EXPECT_NE(Item(517), nullptr);
  }
}

TEST_F(ApplicationSettingsViewTest, EditsAreBoundedAndReachTheirRecords) {
  // 1.7 lies above the upper bound: the record gets 1.0 and the row is rewritten as 1.000. The
  // list comparison below also demands that the edit broadcast exactly one hint.
  Type(Item(517), QStringLiteral("1.7"));
  EXPECT_EQ(doc.m_viewSettings.dWindowSharpness, 1.0);
  EXPECT_EQ(Item(517)->GetValue(), L"1.000");
  EXPECT_EQ(recorder.documentHints, std::vector<LPARAM>{0x10000});

  auto* pAnimation = dynamic_cast<CXTPPropertyGridItemList*>(Item(501));
  ASSERT_NE(pAnimation, nullptr);
  ASSERT_EQ(pAnimation->GetOptions().size(), 4u);
  // The order 3, 0, 2 changes the selection between passes, so a value left over from the pass
  // before fails. Each choice has to reach both the document's settings and the shared XYZ
  // settings.
  for (int i : {3, 0, 2}) {
    pAnimation->SetSelected(i);
    EXPECT_EQ(doc.m_viewSettings.iBinningLow, i);
    EXPECT_EQ(XYZSettings().iBinningLow, i);
  }
  auto* pCursor = dynamic_cast<CXTPPropertyGridItemList*>(Item(432));
  ASSERT_NE(pCursor, nullptr);
  pCursor->SetSelected(1);
  EXPECT_EQ(doc.m_viewSettings.dwMeasureCursorID, 32515u);
  EXPECT_EQ(recorder.documentHints.back(), 0x817F);

  // Linked thicknesses: one slice depth for all three axes.
  ASSERT_TRUE(doc.m_xyzImageData.IsThicknessLinked());
  EXPECT_EQ(Item(719)->GetCaption(), L"Slice Depth [voxel]");
  // Typing 3 into this one row must set X, Y and Z alike, which is what the linked state asserted
  // above means for the records.
  Type(Item(719), QStringLiteral("3"));
  EXPECT_EQ(XYZSettings().ivxSliceDepthX, 3);
  EXPECT_EQ(XYZSettings().ivxSliceDepthY, 3);
  EXPECT_EQ(XYZSettings().ivxSliceDepthZ, 3);
  Type(Item(516), QStringLiteral("9"));
  EXPECT_EQ(doc.m_iWindowLevelStep, 9);

  // "3D Drawing on Slices" reaches the nerve canals and implants.
  auto* pCanal = new C3DObjectBase;
  auto* pImplant = new C3DObjectBase;
  doc.m_tubes.AddObject(pCanal, TRUE, FALSE);
  doc.m_implants.AddObject(pImplant, TRUE, FALSE);
  for (const bool bOn : {true, false}) {
    auto* pDrawing = dynamic_cast<CXTPPropertyGridItemBool*>(Item(315));
    ASSERT_NE(pDrawing, nullptr);
    // A click toggles the value, so it is sent just when the row differs from the wanted state.
    // After the first pass the row is on, and the second pass therefore clicks it off.
    if (pDrawing->GetBool() != bOn) pDrawing->OnValueClick();
    EXPECT_EQ(doc.m_viewSettings.bEnable3DDrawingOnPlanes != FALSE, bOn);
    EXPECT_EQ(pCanal->GetRenderingMethod(), bOn ? 1 : 0);
    EXPECT_EQ(pImplant->GetRenderingMethod(), bOn ? 1 : 0);
  }
}

TEST_F(ApplicationSettingsViewTest, AnAxialEditOfTheSLNRLayoutIsTheCurvesUpdateOnly) {
  CCurveData* pCurve = doc.GetCurveData(SLNR_CURVE_ID);
  ASSERT_NE(pCurve, nullptr);
  // From here the recorder listens on two channels: the curve's messages fill curveHints and the
  // document's broadcasts fill documentHints. The test tells the two paths apart by which list
  // grows.
  pCurve->RegisterView(&recorder);
  tabView.ShowLayout(1);
  recorder.documentHints.clear();
  CXTPPropertyGridItem* pAxial = Item(566)->GetChild(0);
  ASSERT_EQ(pAxial->GetCaption(), L"Axial");
  // Searched among the Axial group's own children, so a row with the same ID in another group
  // cannot be taken by mistake. If none matches, the pointer stays null and Type() reports it.
  CXTPPropertyGridItem* pThickness = nullptr;
  for (int i = 0; i < pAxial->GetChildCount(); ++i)
    if (pAxial->GetChild(i)->GetID() == 499) pThickness = pAxial->GetChild(i);
  Type(pThickness, QStringLiteral("2"));
  EXPECT_EQ(recorder.curveHints, std::vector<LPARAM>{0x8084});
  EXPECT_TRUE(recorder.documentHints.empty()) << "no second broadcast";

  // A width typed into the cross sections' dimensions reaches the record through its row.
  recorder.curveHints.clear();
  // Child 1 is the Cross Sections group of this layout; the cast confirms that its fourth row is
  // the size row before its parts are used.
  auto* pSize = dynamic_cast<CXTPPropertyGridItemSizeF*>(Item(566)->GetChild(1)->GetChild(3));
  ASSERT_NE(pSize, nullptr);
  // The text goes into the height part of the size row. The check compares the record with the
  // second value of the row's pair, not with 0.5, so both must agree even if the entry was
  // adjusted.
  Type(pSize->GetHeightItem(), QStringLiteral("0.5"));
  EXPECT_EQ(doc.GetCrossSectionImageData(SLNR_CURVE_ID)->GetHeightMM(), pSize->GetSize().second);
  // The curve tells of its emptied cross-section selection, then of the new planes.
  ASSERT_FALSE(recorder.curveHints.empty());
  EXPECT_EQ(recorder.curveHints.back(), 0x228081) << "the planes are computed again";
  // Other curve hints may come earlier, but this one must come last and once; a second one would
  // mean the planes were computed twice.
  EXPECT_EQ(std::count(recorder.curveHints.begin(), recorder.curveHints.end(), 0x228081), 1);
  EXPECT_TRUE(recorder.documentHints.empty());
  pCurve->UnregisterView(&recorder);
}

}  // namespace settings_view_test
