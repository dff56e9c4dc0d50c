// The XYZ view's interaction: the context menu and its commands, the splitter drag, the
// partial-slice mode with a cube of the document's collection, the slice navigation messages of
// the position windows, and the partial-slice XYZ view of the SLNR layout.
#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <bit>
#include <cmath>
#include <sstream>

#include "XYZFixture.h"
#include "platform/testsupport/MouseEvents.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/uikit/Gallery.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/overlays/PartialSliceCube.h"
#include "viewer/panels/controls/CustomMenu.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/slices/AxialView.h"
#include "viewer/xyz/PartialSliceXYZView.h"
#include "viewer/xyz/XYZView.h"

namespace xyz_interaction_test {

using Calls = std::vector<std::string>;
constexpr LPARAM kVolumeSet = 0x10000000 | 0x4000;

// The view with its menu choice, its output commands and its own updates recorded.
template <class Base>
class CRecordingView : public Base {
 public:
  UINT TrackObjectMenu(const CMenu& menu, CPoint) override {
    shown.clear();
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
      shown.push_back(menu.GetMenuItemID(i));
      if (const CMenu* pPopup = menu.GetSubMenu(i))
        for (int j = 0; j < pPopup->GetMenuItemCount(); ++j) shown.push_back(pPopup->GetMenuItemID(j));
    }
    return nChoose;
  }
  void SendOutputCommand(UINT nID) override { outputs.push_back(nID); }
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override {
    updates.push_back(lHint);
    Base::OnUpdate(pSender, lHint, pHint);
  }
  bool Shows(UINT nID) const { return std::find(shown.begin(), shown.end(), nID) != shown.end(); }
  std::vector<UINT> shown, outputs;
  std::vector<LPARAM> updates;
  UINT nChoose = 0;
};

float FloatOf(LPARAM lParam) { return std::bit_cast<float>(static_cast<std::uint32_t>(lParam)); }
LPARAM FloatParam(float f) { return static_cast<LPARAM>(std::bit_cast<std::uint32_t>(f)); }

class XYZInteractionTest : public xyztest::XYZFixture {
 protected:
  void SetUp() override {
    XYZFixture::SetUp();
    doc->AddView(&recorder);
    view = std::make_unique<CRecordingView<CXYZView>>();
    doc->AddView(view.get());
    view->Create(nullptr, CRect(0, 0, 806, 606), 0, true);
    view->OnInitialUpdate();
    view->OnUpdate(nullptr, kVolumeSet, nullptr);
    id = plat::ToUtf8(view->GetViewIdText());
    // Each slice window gets the image of the plane it asked for.
    for (const C3DSlicePlane& plane : proxy.slices) {
      CArray2D<unsigned short> image(0, plane.iWidthPx - 1, 0, plane.iHeightPx - 1);
      doc->OnSliceRendered(plane, image, nullptr, plane.szUID);
    }
    proxy.slices.clear();
    QCoreApplication::processEvents();
    proxy.Take();
    view->updates.clear();
    recorder.hints.clear();
    // No 3D image unless a case asks for it.
    doc->m_bSyncRavo = FALSE;
    doc->m_ravoImageData.bShowOverlay = FALSE;
    doc->m_ravoImageData.eCutMode = 0;
  }
  void TearDown() override {
    doc->RemoveView(view.get());
    doc->RemoveView(&recorder);
    view.reset();
    XYZFixture::TearDown();
  }
  // The slice requests without their binnings.
  std::vector<std::string> Requests() {
    std::vector<std::string> out;
    for (std::string call : proxy.Take()) out.push_back(call.substr(0, call.rfind(' ')));
    return out;
  }
  std::string Slice(const char* suffix, const char* quality) { return "slice " + id + "." + suffix + " " + quality; }
  static CPoint ScreenCentre(CWnd* pWnd) {
    CRect rect;
    pWnd->GetClientRect(&rect);
    POINT p{rect.Width() / 2, rect.Height() / 2};
    pWnd->ClientToScreen(&p);
    return CPoint(p.x, p.y);
  }
  void Click(UINT nID, int index) {
    std::unique_ptr<QWidget> gallery(doc->CreateCustomMenuGallery(nID));
    auto* pGallery = static_cast<CXTPControlGallery*>(gallery.get());
    ASSERT_NE(pGallery, nullptr);
    pGallery->resize(pGallery->sizeHint());
    QTest::mouseClick(pGallery, Qt::LeftButton, Qt::NoModifier, pGallery->GetItemRect(index).center());
  }

  xyztest::CHintRecorder recorder;
  std::unique_ptr<CRecordingView<CXYZView>> view;
  std::string id;
};

// ---- context menu and commands ----

TEST_F(XYZInteractionTest, ContextMenuStartsWithTheCopyOfTheWindowUnderIt) {
  const struct {
    CWnd* pWnd;
    int index;
    UINT copy;
    bool bThickness;
  } cases[] = {{view->m_pWndZ, 0, 253, true},
               {view->m_pWndY, 1, 252, true},
               {view->m_pWndX, 2, 251, true},
               {view->m_pRavoWnd, 3, 254, false}};
  for (const bool bCarve : {false, true}) {
    if (bCarve) doc->m_pCarveList->AddSculpt(CRavoCarverData({1, 2, 3}, 4, 1), TRUE);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.index);
      CWnd* pWnd = c.pWnd;
      ASSERT_NE(pWnd, nullptr);
      view->OnContextMenu(view.get(), ScreenCentre(pWnd));
      EXPECT_EQ(view->m_iContextWindow, c.index);
      ASSERT_FALSE(view->shown.empty());
      EXPECT_EQ(view->shown.front(), c.copy);
      EXPECT_FALSE(view->Shows(33226));  // "Save" is never offered
      EXPECT_TRUE(view->Shows(33227));
      EXPECT_FALSE(view->Shows(33647));
      EXPECT_EQ(view->Shows(33621), c.bThickness);
      EXPECT_EQ(view->Shows(33624), c.bThickness);
      EXPECT_EQ(view->Shows(33262), bCarve && c.index == 3);  // "Undo Last Carve"
    }
  }
  // Off the windows: no copy item and no context window.
  view->OnContextMenu(view.get(), CPoint(-5000, -5000));
  EXPECT_EQ(view->m_iContextWindow, -1);
  EXPECT_EQ(view->shown.front(), 33132u);
}

// "Copy All Images" needs the volume and the slice windows; the save and export items need an image
// in every window, the 3D window's included.
TEST_F(XYZInteractionTest, OutputItemsAreEnabledOnlyWhileEveryWindowHoldsAnImage) {
  const auto enabled = [&](UINT nID) {
    CCmdUI ui(nID);
    view->OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &ui);
    return ui.m_enabled;
  };
  doc->m_bVolumeLoaded = TRUE;
  const UINT outputs[] = {33208, 33209, 33210, 33211, 33212, 33215, 33217, 33219, 33221, 33223};
  EXPECT_EQ(enabled(33132), std::optional<bool>(true));
  for (UINT nID : outputs) EXPECT_EQ(enabled(nID), std::optional<bool>(false)) << nID << ": no 3D image";
  CBitmapWnd* pRavo = view->m_pRavoWnd;
  ASSERT_NE(pRavo, nullptr);
  pRavo->m_a2dRGBImage = CArray2D<RGBQUAD>(0, 3, 0, 3);
  pRavo->m_slicePlane.fMMPerVoxel = 0.5f;
  for (UINT nID : outputs) EXPECT_EQ(enabled(nID), std::optional<bool>(true)) << nID;
  doc->m_bVolumeLoaded = FALSE;
  EXPECT_EQ(enabled(33132), std::optional<bool>(false));
}

TEST_F(XYZInteractionTest, SaveAndExportGoToTheWindowUnderTheMenu) {
  const struct {
    int index;
    UINT save, exports;
  } cases[] = {{0, 33217, 33210}, {1, 33219, 33209}, {2, 33215, 33208}, {3, 33221, 33211}};
  for (const auto& c : cases) {
    view->m_iContextWindow = c.index;
    view->outputs.clear();
    view->OnCmdMsg(33226, CN_COMMAND, nullptr);
    view->OnCmdMsg(33227, CN_COMMAND, nullptr);
    EXPECT_EQ(view->outputs, (std::vector<UINT>{c.save, c.exports})) << c.index;
  }
  view->m_iContextWindow = -1;
  view->outputs.clear();
  view->OnCmdMsg(33227, CN_COMMAND, nullptr);
  view->OnCmdMsg(33226, CN_COMMAND, nullptr);
  EXPECT_TRUE(view->outputs.empty());
  // A click of the snapshot tool saves its window at once; with Shift everything.
  doc->SetToolMode(16, 0);
  QTest::mouseClick(view->m_pWndY->GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(view->m_pWndY->GetWidget(), Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 5));
  QTest::mouseClick(view->m_pWndX->GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(view->m_pRavoWnd->GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
  QCoreApplication::processEvents();
  EXPECT_EQ(view->outputs, (std::vector<UINT>{33219, 33223, 33215, 33221}));
}

TEST_F(XYZInteractionTest, InversionFlipsBothSliceAttitudesAndSwapsThePanes) {
  CRect client;
  view->GetClientRect(&client);
  view->m_Splitter.m_dVertBarPos = -0.5;
  const CRect before = view->GetPaneOf(CXYZView::WND_X, client);
  view->OnCmdMsg(33144, CN_COMMAND, nullptr);
  EXPECT_TRUE(doc->GetAttitude(1).bXFlipped);
  EXPECT_TRUE(doc->GetAttitude(7).bXFlipped);
  EXPECT_FALSE(doc->GetAttitude(2).bXFlipped);
  EXPECT_NE(view->GetPaneOf(CXYZView::WND_X, client).left, before.left);
  view->OnCmdMsg(33145, CN_COMMAND, nullptr);
  EXPECT_TRUE(doc->GetAttitude(7).bZFlipped);
  EXPECT_EQ(recorder.hints, (std::vector<LPARAM>{0x8090, 0x80C4}));
}

TEST_F(XYZInteractionTest, RulerPositionIsCheckedAndAnnounced) {
  view->OnCmdMsg(33339, CN_COMMAND, nullptr);
  EXPECT_EQ(doc->m_xyzImageData.GetRulerPosition(), 2);
  EXPECT_EQ(recorder.hints, (std::vector<LPARAM>{0x4008070}));
  for (UINT nID = 33337; nID <= 33341; ++nID) {
    CCmdUI ui(nID);
    ASSERT_TRUE(view->OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &ui));
    EXPECT_EQ(ui.m_check.value_or(-1), nID == 33339 ? 1 : 0) << nID;
  }
}

TEST_F(XYZInteractionTest, ThicknessOfTheWindowUnderTheMenu) {
  // The user's thickness menu of the XYZ views: 0.5, 2 and 4 mm.
  const std::filesystem::path menus = orvtest::MakeTempDir("menus");
  orvtest::SetRegistryString(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings", L"strCustomMenuFolder",
                             orvtest::W(menus));
  std::filesystem::create_directories(menus / "CustomMenu");
  CCustomMenuDouble saved(L"Thickness_XYZ");
  for (double v : {0.5, 2.0, 4.0}) saved.AddItem(L"t", v);
  ASSERT_TRUE(saved.Save(saved.GetCustomDataFolderPath()));
  doc->InitCustomMenus(nullptr);
  // Unlinked thicknesses (the registry decides when the record is made).
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Images\\XYZ", L"bLinkXYZThickness", 0);
  doc->m_xyzImageData = CXYZImageData();
  ASSERT_FALSE(doc->m_xyzImageData.IsThicknessLinked());
  const struct {
    int index;
    LPARAM hint;
  } cases[] = {{0, 0xC0}, {1, 0xA0}, {2, 0x90}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    view->m_iContextWindow = c.index;
    Click(33621, 2);
    double value = 0;
    ASSERT_TRUE(ClickedMenuValue(*doc, 33621, value));
    view->updates.clear();
    recorder.hints.clear();
    view->OnCmdMsg(33621, CN_COMMAND, nullptr);
    EXPECT_EQ(view->updates, (std::vector<LPARAM>{0x8000, c.hint}));
    EXPECT_EQ(recorder.hints, (std::vector<LPARAM>{0x8000}));
    // The current value again changes nothing and sends nothing.
    view->updates.clear();
    recorder.hints.clear();
    view->OnCmdMsg(33621, CN_COMMAND, nullptr);
    EXPECT_TRUE(view->updates.empty());
    EXPECT_TRUE(recorder.hints.empty());
  }
  EXPECT_NE(doc->m_xyzImageData.GetThicknessX(), 0);
  // Linked: every slice.
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Images\\XYZ", L"bLinkXYZThickness", 1);
  doc->m_xyzImageData = CXYZImageData();
  view->m_iContextWindow = 1;
  Click(33621, 1);
  view->updates.clear();
  view->OnCmdMsg(33621, CN_COMMAND, nullptr);
  EXPECT_EQ(view->updates, (std::vector<LPARAM>{0x8000, 0xF0}));
}

// ---- splitter ----

TEST_F(XYZInteractionTest, SplitterFollowsTheDragAndADoubleClickCentresIt) {
  CRect client;
  view->GetClientRect(&client);
  ASSERT_TRUE(view->m_Splitter.m_bEnabled);
  const CRect bar(view->m_Splitter.GetVertBarRect(client));
  const CPoint onBar((bar.left + bar.right) / 2, client.top + 40);
  view->OnLButtonDown(MK_LBUTTON, onBar);
  EXPECT_EQ(view->m_Splitter.m_iDragMode, 1);
  const int cx = (client.left + client.right) / 2;
  for (const int x : {cx + 100, cx - 250, client.right + 300}) {
    view->OnMouseMove(MK_LBUTTON, CPoint(x, 40));
    const double expected = std::clamp((x - cx) * 2.0 / client.Width(), -1.0, 1.0);
    EXPECT_DOUBLE_EQ(view->m_Splitter.m_dVertBarPos, expected) << x;
  }
  EXPECT_EQ(view->m_Splitter.m_dHorzBarPos, 0.0);
  view->OnLButtonUp(0, CPoint(client.right, 40));
  EXPECT_EQ(view->m_Splitter.m_iDragMode, 0);
  view->OnMouseMove(MK_LBUTTON, CPoint(cx, 40));
  EXPECT_EQ(view->m_Splitter.m_dVertBarPos, 1.0);  // no drag, nothing moves
  // A crossing double click on a volume that is no tomosynthesis centres both bars.
  view->m_Splitter.m_dHorzBarPos = 0.4;
  const CPoint crossing((view->m_Splitter.GetVertBarRect(client).left + view->m_Splitter.GetVertBarRect(client).right) / 2,
                        (view->m_Splitter.GetHorzBarRect(client).top + view->m_Splitter.GetHorzBarRect(client).bottom) / 2);
  view->OnLButtonDblClk(MK_LBUTTON, crossing);
  EXPECT_EQ(view->m_Splitter.m_dVertBarPos, 0.0);
  EXPECT_EQ(view->m_Splitter.m_dHorzBarPos, 0.0);
}

// ---- partial-slice mode ----

class XYZPartialTest : public XYZInteractionTest {
 protected:
  CPartialSliceCube* MakeCube(bool bLocked, double dMaxCuboidSize = 300) {
    doc->SetZoomDefaults(0.25);  // the zoom field of view may reach the whole volume
    doc->GetAttitude(1).dMaxCuboidSize = dMaxCuboidSize;
    auto* pCube = dynamic_cast<CPartialSliceCube*>(
        doc->m_cubes.CreateFromSlicePlane(doc->GetAttitude(1), 40, 0.25, L"<DV_STATUS name=\"InternalState\"/>"));
    EXPECT_NE(pCube, nullptr);
    if (!pCube) return nullptr;
    pCube->SetLocked(bLocked);
    pCube->SetFromAttitude(doc->GetAttitude(1), 40, 0.25);
    doc->m_cubes.AddObject(pCube, TRUE, FALSE);
    return pCube;
  }
};

TEST_F(XYZPartialTest, OpeningShowsTheCubeAndClosingKeepsItsTurn) {
  CPartialSliceCube* pCube = MakeCube(false);
  ASSERT_NE(pCube, nullptr);
  EXPECT_EQ(view->SendMessage(WMU_QUERY_IS_PARTIAL_SLICE, 0, 0), static_cast<LRESULT>(WMU_CLOSE_PARTIAL_SLICE_CUBE));
  doc->SetToolMode(3, 0);
  EXPECT_EQ(view->SendMessage(WMU_OPEN_PARTIAL_SLICE_CUBE, 0, reinterpret_cast<LPARAM>(pCube)), 1);
  view->updates.clear();
  proxy.Take();
  EXPECT_EQ(view->SendMessage(WMU_QUERY_IS_PARTIAL_SLICE, 0, 0), static_cast<LRESULT>(WMU_OPEN_PARTIAL_SLICE_CUBE));
  EXPECT_EQ(view->m_attitude.uid, pCube->uid);
  EXPECT_EQ(view->m_attitude.v3dcuboid, C3DVectorD(40, 40, 40));
  EXPECT_DOUBLE_EQ(doc->GetZoomFOVDiameterVx(), 40);
  EXPECT_EQ(doc->GetToolMode(), 0);
  EXPECT_FALSE(view->m_pWndZ->m_dwFlags & WF_PARTIAL_SLICE_CUBES);
  // The posted final image: every slice in full, no axial hint, the attitude in millimetres.
  QCoreApplication::processEvents();
  const Calls requests = Requests();
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(Calls(requests.begin(), requests.begin() + 3),
            (Calls{Slice("ViewR", "full"), Slice("ViewF", "full"), Slice("ViewU", "full")}));
  EXPECT_EQ(view->updates, (std::vector<LPARAM>{0xF8}));
  ASSERT_FALSE(proxy.slices.empty());
  CAttitude carried;
  carried.ReadXML(proxy.slices.back().szMetaData, 1.0);
  EXPECT_NEAR((carried.v3dpoi - C3DVectorD(200, 150, 100) * 0.25).Length(), 0, 1e-9);
  EXPECT_NEAR(carried.v3dcuboid.z, 10.0, 1e-9);

  // A rotation in the Y window turns the cube with the view (the 3D image follows the cube).
  view->updates.clear();
  view->SendMessage(WMU_ROTATE_SLICE, CXYZView::WND_Y, FloatParam(0.3f));
  EXPECT_EQ(view->updates, (std::vector<LPARAM>{0x101F8}));
  EXPECT_NEAR((pCube->GetCubeAttitude().v3dup - view->m_attitude.v3dup).Length(), 0, 1e-12);
  // The zoom stays within 5 mm (20 voxels) and the maximum.
  view->SendMessage(WMU_UPDATE_ZOOM_LEVEL, 1, -100);
  EXPECT_EQ(view->m_attitude.v3dcuboid, C3DVectorD(20, 20, 20));
  EXPECT_EQ(pCube->GetCubeAttitude().v3dcuboid, C3DVectorD(20, 20, 20));
  view->updates.clear();
  view->SendMessage(WMU_UPDATE_ZOOM_LEVEL, 1, -1);  // no change during the gesture
  EXPECT_TRUE(view->updates.empty());

  // Closing with the cube kept: the mode ends, the views are told, the slices drawn again.
  recorder.hints.clear();
  view->updates.clear();
  const C3DVectorD turnedUp = view->m_attitude.v3dup;
  EXPECT_EQ(view->SendMessage(WMU_CLOSE_PARTIAL_SLICE_CUBE, 0, 1), 1);
  EXPECT_EQ(view->SendMessage(WMU_QUERY_IS_PARTIAL_SLICE, 0, 0), static_cast<LRESULT>(WMU_CLOSE_PARTIAL_SLICE_CUBE));
  EXPECT_NEAR((pCube->GetCubeAttitude().v3dup - turnedUp).Length(), 0, 1e-12);
  EXPECT_TRUE(view->m_pWndZ->m_dwFlags & WF_PARTIAL_SLICE_CUBES);
  EXPECT_EQ(recorder.hints, (std::vector<LPARAM>{0x8000}));
  QCoreApplication::processEvents();
  EXPECT_EQ(view->updates, (std::vector<LPARAM>{0x8000, 0xFC}));
  // Outside the mode closing only answers.
  view->updates.clear();
  EXPECT_EQ(view->SendMessage(WMU_CLOSE_PARTIAL_SLICE_CUBE, 0, 1), 1);
  QCoreApplication::processEvents();
  EXPECT_TRUE(view->updates.empty());
}

TEST_F(XYZPartialTest, ALockedCubeFreezesTheZoom) {
  CPartialSliceCube* pCube = MakeCube(true);
  ASSERT_NE(pCube, nullptr);
  view->SendMessage(WMU_OPEN_PARTIAL_SLICE_CUBE, 0, reinterpret_cast<LPARAM>(pCube));
  EXPECT_EQ(view->m_attitude.dMinCuboidSize, 40.0);
  EXPECT_EQ(view->m_attitude.dMaxCuboidSize, 40.0);
  QCoreApplication::processEvents();
  view->updates.clear();
  view->SendMessage(WMU_UPDATE_ZOOM_LEVEL, 0, 10);
  EXPECT_EQ(view->m_attitude.v3dcuboid, C3DVectorD(40, 40, 40));
  EXPECT_TRUE(view->updates.empty());
  // A locked cube is not moved by the view.
  view->SendMessage(WMU_ROTATE_SLICE, CXYZView::WND_Z, FloatParam(0.5f));
  EXPECT_EQ(pCube->GetCubeAttitude().v3dfore, doc->GetAttitude(1).v3dfore);
  EXPECT_EQ(view->updates, (std::vector<LPARAM>{0x101F0}));
}

// A maximum below the 5 mm minimum (attitudes without zoom bounds) keeps the cube at the minimum:
// the display never shrinks to nothing.
TEST_F(XYZPartialTest, ZoomNeverGoesBelowTheMinimum) {
  CPartialSliceCube* pCube = MakeCube(false, 0);
  ASSERT_NE(pCube, nullptr);
  view->SendMessage(WMU_OPEN_PARTIAL_SLICE_CUBE, 0, reinterpret_cast<LPARAM>(pCube));
  for (const LPARAM step : {-100, -1, 10}) {
    view->SendMessage(WMU_UPDATE_ZOOM_LEVEL, 0, step);
    EXPECT_EQ(view->m_attitude.v3dcuboid, C3DVectorD(20, 20, 20)) << step;
    EXPECT_TRUE(view->IsPartialSliceMode());
  }
}

// The viewing state holds the cubes in millimetres and gives them back in voxels; the volume
// rendering's parameters carry one cuboid per shown cube.
TEST_F(XYZPartialTest, CubesTravelInMillimetresAndIntoTheVolumeRendering) {
  CPartialSliceCube* pShown = MakeCube(false);
  CPartialSliceCube* pHidden = MakeCube(true);
  ASSERT_TRUE(pShown && pHidden);
  pHidden->SetVisible(FALSE);
  pShown->szComments = L"left molar";
  pShown->dtDate = COleDateTime(2025, 6, 30, 8, 15, 0);
  pShown->SetLineColor(0x00336699);
  const std::wstring uid = pShown->uid;
  const std::wstring series = doc->m_cubes.GetSeriesXML();
  EXPECT_NE(series.find(L"<v3dpoi>50.000000000000000,37.500000000000000,25.000000000000000</v3dpoi>"),
            std::wstring::npos)
      << series;
  EXPECT_EQ(pShown->GetCubeAttitude().v3dpoi, C3DVectorD(200, 150, 100));  // back in voxels
  doc->m_cubes.RemoveAll();
  doc->m_cubes.SetSeriesFromXML(series);
  ASSERT_EQ(doc->m_cubes.GetCount(), 2u);
  auto* pBack = dynamic_cast<CPartialSliceCube*>(doc->m_cubes.FindByUID(uid));
  ASSERT_NE(pBack, nullptr);
  EXPECT_EQ(pBack->szComments, L"left molar");
  EXPECT_EQ(pBack->dtDate.Format(L"%Y.%m.%d.%H.%M.%S"), L"2025.06.30.08.15.00");
  EXPECT_EQ(pBack->GetLineColor(), 0x00336699u);
  EXPECT_NEAR((pBack->GetCubeAttitude().v3dpoi - C3DVectorD(200, 150, 100)).Length(), 0, 1e-9);
  EXPECT_NEAR(pBack->GetCubeAttitude().v3dcuboid.z, 40, 1e-9);

  CRenderingEngine engine((std::filesystem::path(ORVELLA_BIN_DIR) / "libRavoE.so").wstring());
  ASSERT_TRUE(engine.Initialize_(doc.get()));
  doc->CollectSceneObjects();
  CNode node("Ravo");
  C3DSlicePlane plane;
  plane.SetDefault();
  engine.MakeRenderParamsNode(node, 0, plane, doc->m_ravoImageData, nullptr, FALSE);
  const CNode objects = node.GetCopyByPath("Overlay/GeometricObjects");
  ASSERT_EQ(objects.Children().size(), 1u);
  EXPECT_EQ(objects.Children().front().GetName(), "CCuboid");
  EXPECT_EQ(objects.Children().front().GetAttribute("iIndex").GetValue(), "0");
  doc->m_partialSliceCubes.clear();
}

// ---- navigation ----

TEST_F(XYZInteractionTest, DraggingTheZWindowsVerticalLineMovesTheXSlice) {
  const C3DVectorD before = doc->GetAttitude(1).v3dpoi;
  // The line 40 pixels right of the centre.
  CPosBitmapWnd* pZ = view->m_pWndZ;
  pZ->SetLinePosMM(1, 4.0, TRUE);
  const C3DVectorD mm = pZ->GetCursorVolumePoint();
  for (const bool bRavo : {false, true}) {
    SCOPED_TRACE(bRavo);
    doc->m_bSyncRavo = bRavo ? TRUE : FALSE;
    view->updates.clear();
    EXPECT_EQ(view->SendMessage(WMU_UPDATE_VX_POS, (CXYZView::WND_Z << 16) | 1, 0), 1);
    view->m_bLowResReadyX = TRUE;
    EXPECT_EQ(view->updates, (std::vector<LPARAM>{0x10190 | (bRavo ? 0x8 : 0)}));
    const Calls requests = Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back(), Slice("ViewR", "low"));
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const std::string& r) { return r[0] == 's'; }), 1);
  }
  EXPECT_NEAR((doc->GetAttitude(1).v3dpoi - mm / 0.25).Length(), 0, 1e-9);
  EXPECT_NE(doc->GetAttitude(1).v3dpoi.x, before.x);
  // The Y window's vertical line marks the same X slice.
  const C3DVectorD p = view->m_pWndY->m_slicePlane.VolumeToPlane(mm);
  EXPECT_NEAR(view->m_pWndY->GetLinePositions().first, p.x, 0.5);
  // The end of the drag asks for the full image.
  doc->m_bSyncRavo = FALSE;
  view->SendMessage(WMU_UPDATE_VX_POS, (CXYZView::WND_Z << 16) | 0x101, 0);
  EXPECT_EQ(Requests(), (Calls{Slice("ViewR", "full")}));
  // A point outside the volume is refused.
  const C3DVectorD kept = doc->GetAttitude(1).v3dpoi;
  pZ->m_LineCursor[0].dmmPos = -1000;
  EXPECT_EQ(view->SendMessage(WMU_UPDATE_VX_POS, (CXYZView::WND_Z << 16) | 1, 0), 2);
  EXPECT_EQ(doc->GetAttitude(1).v3dpoi, kept);
  EXPECT_TRUE(proxy.Take().empty());
}

// A Z picture asked for before a drag of the Z window's vertical line (a press, one move, a
// release) and arriving while the line is dragged, or after the release before the window's last
// position message is read: the line stays where the mouse let it go, and the X slice moves there.
TEST_F(XYZInteractionTest, AZPictureArrivingDuringOrRightAfterALineDragLeavesTheLineWhereTheMouseLetGo) {
  CPosBitmapWnd* pZ = view->m_pWndZ;
  QWidget* pWidget = pZ->GetWidget();
  for (const bool bAfterRelease : {false, true}) {
    SCOPED_TRACE(bAfterRelease ? "the picture after the release" : "the picture during the drag");
    view->OnUpdate(nullptr, 0x40 | 0x80, nullptr);
    ASSERT_EQ(Requests(), (Calls{Slice("ViewU", "full")}));
    ASSERT_FALSE(proxy.slices.empty());
    const C3DSlicePlane asked = proxy.slices.back();
    const auto deliver = [&] {
      CArray2D<unsigned short> image(0, asked.iWidthPx - 1, 0, asked.iHeightPx - 1);
      doc->OnSliceRendered(asked, image, nullptr, asked.szUID);
    };
    proxy.slices.clear();
    const C3DVectorD before = doc->GetAttitude(1).v3dpoi;
    const CPoint c = pZ->GetCursorClientPoint();
    const QPoint press(c.x, c.y + 40), to(c.x + 40, c.y + 40);
    orvtest::SendMouse(pWidget, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_TRUE(pZ->IsLineDragged(1));
    // The move's position message is still queued when the picture comes.
    orvtest::SendMouse(pWidget, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    if (bAfterRelease) {
      orvtest::SendMouse(pWidget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
      EXPECT_FALSE(pZ->IsLineDragged(1));
    }
    deliver();
    EXPECT_EQ(pZ->GetCursorClientPoint().x, to.x()) << "the picture moved the line";
    EXPECT_EQ(pZ->GetCursorClientPoint().y, c.y) << "the other line left the point of interest";
    QCoreApplication::processEvents();
    if (!bAfterRelease) {
      orvtest::SendMouse(pWidget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
      QCoreApplication::processEvents();
    }
    EXPECT_FALSE(pZ->IsLineDragged(1));
    EXPECT_EQ(pZ->GetCursorClientPoint().x, to.x());
    const C3DVectorD poi = doc->GetAttitude(1).v3dpoi;
    EXPECT_NEAR((poi - pZ->GetCursorVolumePoint() / 0.25).Length(), 0, 1e-9);
    // 40 pixels right at the window's scale, in voxels of 0.25 mm.
    const double voxelsPerPixel = 1 / (pZ->GetPixelsPerMM().x * 0.25);
    EXPECT_NEAR(poi.x - before.x, 40 * voxelsPerPixel, voxelsPerPixel) << "the X slice is not where the line was let go";
    EXPECT_EQ(poi.y, before.y);
    // The X window's full picture is asked for at the new X slice.
    const Calls requests = Requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), Slice("ViewR", "full")), requests.end());
    ASSERT_FALSE(proxy.slices.empty());
    const C3DSlicePlane& last = proxy.slices.back();
    EXPECT_EQ(plat::ToUtf8(last.szUID), id + ".ViewR");
    EXPECT_TRUE(last.bHighResolution);
    EXPECT_NEAR(last.vectCenter.x, poi.x, 1e-9);
  }
}

// The Right arrow's step of the Z window's vertical line with a Z picture arriving before the
// window's position message is read: the line keeps its step, and the X slice takes it.
TEST_F(XYZInteractionTest, AZPictureArrivingBeforeAnArrowStepIsReadKeepsTheStep) {
  CPosBitmapWnd* pZ = view->m_pWndZ;
  ASSERT_GT(pZ->m_iStep, 0);
  view->OnUpdate(nullptr, 0x40 | 0x80, nullptr);
  ASSERT_FALSE(proxy.slices.empty());
  const C3DSlicePlane asked = proxy.slices.back();
  proxy.Take();
  const C3DVectorD before = doc->GetAttitude(1).v3dpoi;
  const CPoint c = pZ->GetCursorClientPoint();
  ASSERT_TRUE(pZ->OnCmdMsg(32838, CN_COMMAND, nullptr));  // Right
  const int stepped = pZ->GetCursorClientPoint().x;
  ASSERT_GT(stepped, c.x);
  CArray2D<unsigned short> image(0, asked.iWidthPx - 1, 0, asked.iHeightPx - 1);
  doc->OnSliceRendered(asked, image, nullptr, asked.szUID);
  EXPECT_EQ(pZ->GetCursorClientPoint().x, stepped) << "the picture took the step back";
  QCoreApplication::processEvents();
  EXPECT_EQ(pZ->GetCursorClientPoint().x, stepped);
  const C3DVectorD poi = doc->GetAttitude(1).v3dpoi;
  EXPECT_NEAR((poi - pZ->GetCursorVolumePoint() / 0.25).Length(), 0, 1e-9);
  EXPECT_GT(poi.x, before.x) << "the X slice did not take the step";
  EXPECT_EQ(poi.y, before.y);
  EXPECT_EQ(Requests(), (Calls{Slice("ViewR", "full")})) << "the step's own full X picture";
}

TEST_F(XYZInteractionTest, WheelStepsStopAtTheCuboid) {
  const struct {
    int nID;
    float step;
    double frame;  // the frame coordinate after the step
    LPARAM hint;
  } cases[] = {{CXYZView::WND_Z, -1000, 0, 0xC0},  {CXYZView::WND_Z, 1000, 200, 0xC0},
               {CXYZView::WND_Y, -1000, 0, 0xA0},  {CXYZView::WND_X, 1000, 200, 0x90},
               {CXYZView::WND_Z, -50.0f, 150, 0xC0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nID);
    view->updates.clear();
    view->SendMessage(WMU_UPDATE_VX_DEPTH, static_cast<WPARAM>(c.nID), FloatParam(c.step));
    C3DVectorD frame;
    ToAttitudeCoordinates(doc->GetAttitude(1).v3dpoi, frame, doc->GetAttitude(1));
    const double value = c.nID == CXYZView::WND_Z ? frame.z : c.nID == CXYZView::WND_Y ? frame.y : frame.x;
    EXPECT_NEAR(value, c.frame, 1e-9);
    EXPECT_EQ(view->updates, (std::vector<LPARAM>{c.hint}));
  }
  // The 3D image follows when the document couples it to the slices.
  doc->m_bSyncRavo = TRUE;
  view->updates.clear();
  view->SendMessage(WMU_UPDATE_VX_DEPTH, CXYZView::WND_Y, FloatParam(1));
  EXPECT_EQ(view->updates, (std::vector<LPARAM>{0xA8}));
}

TEST_F(XYZInteractionTest, FinalImagesAndZoomBounds) {
  const struct {
    WPARAM nID;
    LPARAM lines;
    LPARAM hint;
  } cases[] = {{0, 0, 0xFC},      {CXYZView::WND_Z, 1, 0x98}, {CXYZView::WND_Z, 3, 0xB8},
               {CXYZView::WND_Y, 2, 0xCC}, {CXYZView::WND_X, 1, 0xA8}, {7, 1, 0x88}};
  for (const auto& c : cases) {
    view->updates.clear();
    view->SendMessage(WMU_RENDER_FINAL_IMAGE, c.nID, c.lines);
    EXPECT_EQ(view->updates, (std::vector<LPARAM>{c.hint})) << c.nID << " " << c.lines;
  }
  // Line 2 of the Z window asks the X window again in full.
  EXPECT_TRUE(view->m_pWndX->m_slicePlane.bHighResolution);
  // Equal zoom bounds: nothing.
  view->updates.clear();
  EXPECT_EQ(view->SendMessage(WMU_UPDATE_ZOOM_LEVEL, 0, 10), 1);
  EXPECT_TRUE(view->updates.empty());
  EXPECT_EQ(doc->GetAttitude(1).v3dcuboid, C3DVectorD(200, 200, 200));
}

TEST_F(XYZInteractionTest, YWindowRotationTurnsUpByTheNegatedAngle) {
  ORVTEST_REQUIRE_PYTHON("numpy, scipy.spatial.transform");
  std::string input;
  std::vector<C3DVectorD> ups;
  const float angles[] = {0.25f, -0.7f, 1.3f};
  for (const bool bFlipped : {false, true}) {
    for (const float angle : angles) {
      CAttitude& a = doc->GetAttitude(1);
      a.bXFlipped = a.bZFlipped = bFlipped;
      input += plat::FormatText("%.17g %.17g %.17g %.17g %.17g %.17g %.9g\n", a.v3dup.x, a.v3dup.y, a.v3dup.z,
                                a.v3dfore.x, a.v3dfore.y, a.v3dfore.z, static_cast<double>(angle));
      view->SendMessage(WMU_ROTATE_SLICE, CXYZView::WND_Y, FloatParam(angle));
      ups.push_back(a.v3dup);
      EXPECT_NEAR(a.v3dright.Dot(a.v3dup), 0, 1e-12);
    }
  }
  const std::string out = RunPython("-c \"import sys, numpy as np\nfrom scipy.spatial.transform import Rotation\n"
                                    "for l in sys.stdin:\n    u0,u1,u2,f0,f1,f2,t = map(float, l.split())\n"
                                    "    f = np.array([f0,f1,f2]); f /= np.linalg.norm(f)\n"
                                    "    u = Rotation.from_rotvec(-t * f).apply([u0,u1,u2])\n"
                                    "    print('%.15f %.15f %.15f' % tuple(u / np.linalg.norm(u)))\"",
                                    input);
  std::istringstream lines(out);
  for (const C3DVectorD& up : ups) {
    double x = 0, y = 0, z = 0;
    ASSERT_TRUE(lines >> x >> y >> z) << out;
    EXPECT_NEAR((up - C3DVectorD(x, y, z)).Length(), 0, 1e-6);
  }
}

// ---- the partial-slice XYZ view ----

class PartialSliceViewTest : public xyztest::XYZFixture {
 protected:
  void SetUp() override {
    XYZFixture::SetUp();
    view = std::make_unique<CPartialSliceXYZView>();
    doc->AddView(view.get());
    view->Create(nullptr, CRect(0, 0, 600, 300), 0, false);
    view->OnInitialUpdate();
  }
  void TearDown() override {
    doc->RemoveView(view.get());
    view.reset();
    XYZFixture::TearDown();
  }
  std::unique_ptr<CPartialSliceXYZView> view;
};

TEST_F(PartialSliceViewTest, ThreeFramedWindowsInARowAtTheImageSize) {
  EXPECT_FALSE(view->m_Splitter.m_bEnabled);
  view->OnUpdate(nullptr, kVolumeSet, nullptr);
  ASSERT_TRUE(view->m_pWndZ && view->m_pWndY && view->m_pWndX);
  EXPECT_EQ(view->m_pRavoWnd, nullptr);
  EXPECT_FALSE(view->m_Splitter.m_bEnabled);
  EXPECT_TRUE(view->m_pWndZ->m_bStateApplied);
  EXPECT_EQ(view->m_attitude.v3dcuboid, C3DVectorD(200, 200, 200));  // the attitude in use, taken
  proxy.Take();
  // A cursor hint while no cube is open leaves the view alone.
  view->OnUpdate(nullptr, 0x1000000 | 0x4000 | 0x80 | 0x70, nullptr);
  EXPECT_TRUE(proxy.Take().empty());
  // Fixed scale with 100-pixel images in a 600-pixel client.
  doc->m_bFixedScale = TRUE;
  CArray2D<unsigned short> image(0, 99, 0, 79);
  C3DSlicePlane plane;
  plane.fWidthVx = 100, plane.fHeightVx = 80, plane.fMMPerVoxel = 0.25;
  plane.vectNormal = C3DVectorD(0, 0, 1), plane.vectVertical = C3DVectorD(0, 1, 0);
  doc->OnSliceRendered(plane, image, nullptr, view->GetViewIdText() + L".ViewU");
  ASSERT_EQ(view->m_pWndZ->GetOriginalImageSize(), CSize(100, 80));
  view->OnSize(0, 600, 300);
  const auto placed = [](CWnd* pWnd) {
    const QRect g = pWnd->GetWidget()->geometry();
    return CRect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
  };
  CRect z = placed(view->m_pWndZ), y = placed(view->m_pWndY), x = placed(view->m_pWndX);
  EXPECT_EQ(z.Width(), 198);
  EXPECT_EQ(z.Height(), 294);
  EXPECT_EQ(y.left, 198 + 9);
  EXPECT_EQ(x.left, 2 * 198 + 15);
  EXPECT_EQ(x.right, 612 - 3);  // the layout is 612 wide
  // Before a Z image the attitude's image size is used: 200 voxels of scale 1.
  view->UpdateScrollSizes();
  EXPECT_EQ(view->GetScrollSizes(), CSize(3 * 200 + 18, 200 + 6));
  // The frames: 3 pixels in the slice's colour, one pixel outside each window.
  view->GetWidget()->show();
  QCoreApplication::processEvents();
  const QImage grab = view->GetWidget()->grab().toImage();
  z = placed(view->m_pWndZ);
  const struct {
    CRect rect;
    QColor colour;
  } frames[] = {{z, QColor(255, 0, 0)}, {y, QColor(0, 0, 255)}, {x, QColor(0, 255, 0)}};
  for (const auto& f : frames) {
    const int mid = (f.rect.top + f.rect.bottom) / 2;
    EXPECT_EQ(grab.pixelColor(f.rect.left - 2, mid), f.colour) << f.rect.left;
    EXPECT_EQ(grab.pixelColor((f.rect.left + f.rect.right) / 2, f.rect.top - 2), f.colour);
  }
}

TEST_F(PartialSliceViewTest, KeepsTheDocumentFromSavingOnlyWhileShown) {
  EXPECT_TRUE(view->CanSaveDataset());
  EXPECT_TRUE(doc->CanSaveDataset());
  view->GetWidget()->show();
  EXPECT_FALSE(view->CanSaveDataset());
  EXPECT_FALSE(doc->CanSaveDataset());
  view->GetWidget()->hide();
  EXPECT_TRUE(doc->CanSaveDataset());
}

}  // namespace xyz_interaction_test
