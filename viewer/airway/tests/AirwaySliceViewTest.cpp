// The airway slice views: window creation and the requests of each axis, the request planes
// against numpy, the one-outstanding rule of low-quality requests, image routing by view number and
// suffix, the marking blend against numpy, the commands and the context menu.
#include <QScrollBar>
#include <QTest>
#include <random>
#include <sstream>
#include <tuple>

#include "../../xyz/tests/PlaneReferenceLine.h"
#include "AirwayFixture.h"
#include "platform/testsupport/GoldenImage.h"
#include "platform/testsupport/MouseEvents.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/text/NumberText.h"
#include "platform/ui/widgets/Control.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/model/ContextMenu.h"

namespace airwaytest {

IMPLEMENT_DYNAMIC(CMainTabView, CObject)

namespace {

struct AxisCase {
  const char* cls;
  const char* suffix;
  UINT own;
  double unlinkedThickness;  // with Z 2, X 3, Y 4 set apart
};
const AxisCase kAxes[] = {{"CAirwayZView", "ViewU", 129, 2}, {"CAirwayYView", "ViewF", 130, 4},
                          {"CAirwayXView", "ViewR", 131, 3}};

std::string Text(const std::vector<std::wstring>& texts) {
  std::string out;
  for (const std::wstring& t : texts) out += plat::ToUtf8(t) + "|";
  return out;
}

}  // namespace

class AirwaySliceViewTest : public AirwayFixture {
 protected:
  // The XYZ thicknesses Z 2, X 3 and Y 4, linked (every one 2) or not.
  void SetThicknesses(bool bLinked) {
    orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Images\\XYZ", L"bLinkXYZThickness",
                              bLinked ? 1 : 0);
    doc->m_xyzImageData = CXYZImageData();
    CXYZImageData& data = doc->m_xyzImageData;
    data.SetThickness(2);
    if (!bLinked) data.SetThicknessX(3), data.SetThicknessY(4);
  }
};

TEST_F(AirwaySliceViewTest, VolumeSetMakesTheThreeWindowsAndAsksOnlyTheOwnAxis) {
  for (bool bLinked : {false, true}) {
    SetThicknesses(bLinked);
    for (const AxisCase& c : kAxes) {
      CAirwaySliceView* pView = Make(c.cls);
      proxy.Take();
      proxy.slices.clear();
      pView->OnUpdate(nullptr, kVolumeSet, nullptr);
      const std::string where = std::string(c.cls) + (bLinked ? " linked" : "");
      ASSERT_TRUE(pView->m_pWndZ && pView->m_pWndY && pView->m_pWndX) << where;
      const struct { CPosBitmapWnd* pWnd; UINT id; const wchar_t* name; } made[] = {
          {pView->m_pWndZ, 129, L"ZSlice"}, {pView->m_pWndY, 130, L"YSlice"}, {pView->m_pWndX, 131, L"XSlice"}};
      for (const auto& m : made) {
        EXPECT_EQ(m.pWnd->GetDlgCtrlID(), m.id) << where;
        EXPECT_EQ(m.pWnd->GetWindowName(), m.name) << where;
        CRect rect;
        m.pWnd->GetClientRect(&rect);
        // The own window takes the client area, the others stay empty.
        EXPECT_EQ(rect.Width() > 0, m.id == c.own) << where << " " << m.id;
      }
      EXPECT_EQ(proxy.Take(), (Calls{Slice(pView, c.suffix, "full", 1)})) << where;
      ASSERT_EQ(proxy.slices.size(), 1u);
      EXPECT_EQ(proxy.slices[0].fLayerThickness, bLinked ? 2.0 : c.unlinkedThickness) << where;
      EXPECT_TRUE(pView->m_bWindowsCreated && pView->m_bFirstLayoutPending && pView->CanPrint()) << where;
      pView->OnUpdate(nullptr, 0x10000000 | 0x8000000, nullptr);
      EXPECT_FALSE(pView->m_pWndZ || pView->m_pWndY || pView->m_pWndX || pView->m_bWindowsCreated) << where;
      EXPECT_FALSE(pView->CanPrint());
    }
  }
}

// Each axis's request plane against numpy, flipped either way; with the view's own attitude set
// the request carries it in millimetres and the data set cannot be saved.
TEST_F(AirwaySliceViewTest, RequestPlanesMatchNumpyAndCarryTheOwnAttitude) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1, 1), pos(0, 400), size(1, 300), ratio(0.5, 2);
  std::ostringstream in;
  int rows = 0;
  for (const AxisCase& c : kAxes) {
    CAirwaySliceView* pView = Make(c.cls);
    for (int i = 0; i < 8; ++i, ++rows) {
      CAttitude& a = doc->GetAttitude(7);
      a.v3dup = C3DVectorD(u(rng), u(rng), u(rng)).Normalized();
      a.v3dfore = C3DVectorD(u(rng), u(rng), u(rng)) * 2;
      a.UpdateRight();
      a.v3dpoi = C3DVectorD(pos(rng), pos(rng), pos(rng));
      a.v3dvolumeCenter = C3DVectorD(pos(rng), pos(rng), pos(rng));
      a.v3dcuboid = i == 0 ? C3DVectorD(199.9, 199.9, 199.9) : C3DVectorD(size(rng), size(rng), size(rng));
      a.fDistanceToEye = i % 2 ? -pos(rng) : pos(rng);
      a.fVoxelRatio = i == 0 ? 1 : ratio(rng);
      a.bZFlipped = i % 2, a.bXFlipped = (i / 2) % 2;
      const double scale = i == 0 ? 1 : ratio(rng);
      proxy.slices.clear();
      pView->CreateImage(c.own, 1, 2.5, scale, TRUE, L"test");
      ASSERT_EQ(proxy.slices.size(), 1u);
      const C3DSlicePlane& p = proxy.slices[0];
      if (i == 0) {
        EXPECT_EQ(p.iWidthPx, 199) << "pixel sizes truncate";
      }
      EXPECT_TRUE(p.szMetaData.empty());
      in << xyztest::SlicePlaneReferenceLine(static_cast<int>(c.own), a, scale, p);
    }
    // The own attitude replaces attitude 7 and travels in millimetres.
    EXPECT_TRUE(pView->CanSaveImage());
    CAttitude own = doc->GetAttitude(1);
    own.v3dcuboid = C3DVectorD(40, 50, 60);
    own.v3dpoi = C3DVectorD(100, 120, 80);
    pView->m_attitude = own;
    proxy.slices.clear();
    pView->CreateImage(c.own, 1, 2.5, 1, TRUE, L"test");
    ASSERT_EQ(proxy.slices.size(), 1u);
    CAttitude mm = own;
    mm.v3dpoi *= 0.25, mm.v3dcuboid *= 0.25, mm.v3dvolumeDimensions *= 0.25, mm.v3dvolumeCenter *= 0.25;
    mm.fDistanceToEye *= 0.25;
    EXPECT_EQ(proxy.slices[0].szMetaData, mm.GetXML(false)) << c.cls;
    EXPECT_EQ(pView->m_attitude.v3dpoi, C3DVectorD(100, 120, 80)) << "the attitude itself stays";
    EXPECT_FALSE(pView->CanSaveImage()) << c.cls;
  }
  ORVTEST_REQUIRE_PYTHON("numpy");
  const std::string script = std::string(ORVELLA_XYZ_TEST_DIR) + "/scripts/planes_reference.py";
  EXPECT_EQ(RunPython(script, in.str()), "checked " + std::to_string(rows) + "\n");
}

TEST_F(AirwaySliceViewTest, ALowQualityRequestWaitsForAnImageOfItsWindow) {
  CAirwaySliceView* pView = Make("CAirwayYView");
  pView->OnUpdate(nullptr, kVolumeSet, nullptr);
  proxy.Take();
  const LPARAM lowY = 0x20 | 0x80 | 0x10100;
  pView->OnUpdate(nullptr, lowY, nullptr);
  pView->OnUpdate(nullptr, lowY, nullptr);
  EXPECT_EQ(proxy.Take(), (Calls{Slice(pView, "ViewF", "low", 3)}));
  // Full-quality requests always go and leave the flag as it is.
  pView->OnUpdate(nullptr, 0x20 | 0x80, nullptr);
  EXPECT_EQ(proxy.Take(), (Calls{Slice(pView, "ViewF", "full", 1)}));
  EXPECT_FALSE(pView->m_bReadyY);
  // Other axes' bits ask nothing of this view; another window's image does not free the Y window.
  pView->OnUpdate(nullptr, 0x10 | 0x40 | 0x80 | 0x10100, nullptr);
  Deliver(pView, L"ViewU");
  pView->OnUpdate(nullptr, lowY, nullptr);
  EXPECT_TRUE(proxy.Take().empty());
  Deliver(pView, L"ViewF");
  EXPECT_TRUE(pView->m_bReadyY);
  pView->OnUpdate(nullptr, lowY, nullptr);
  EXPECT_EQ(proxy.Take(), (Calls{Slice(pView, "ViewF", "low", 3)}));
}

TEST_F(AirwaySliceViewTest, ImagesReachOnlyTheViewTheyNameAndItsWindowOfTheSuffix) {
  CAirwaySliceView* pY = Make("CAirwayYView");
  CAirwaySliceView* pZ = Make("CAirwayZView");
  for (CAirwaySliceView* pView : {pY, pZ}) pView->OnUpdate(nullptr, kVolumeSet, nullptr);
  pY->m_bReadyX = pZ->m_bReadyX = FALSE;
  Deliver(pY, L"ViewR", 30, 20);
  EXPECT_EQ(pY->m_pWndX->m_a2dRawImage.XLen(), 30) << "the hidden X window of the Y view takes it";
  EXPECT_TRUE(pY->m_bReadyX);
  EXPECT_LE(pZ->m_pWndX->m_a2dRawImage.XLen(), 1) << "another view's number";
  EXPECT_FALSE(pZ->m_bReadyX);
  // An unknown suffix is dropped.
  pY->m_bReadyY = FALSE;
  Deliver(pY, L"ViewQ", 40, 20);
  for (CPosBitmapWnd* pWnd : {pY->m_pWndZ, pY->m_pWndY}) EXPECT_LE(pWnd->m_a2dRawImage.XLen(), 1);
  EXPECT_FALSE(pY->m_bReadyY);
}

// The marking blend of a delivered slice against numpy: trunc(0.7 p + 0.3 table[m]) where marked,
// and the area the marked pixel count times the voxel size squared.
TEST_F(AirwaySliceViewTest, TheMarkingBlendsAsNumpyComputesIt) {
  CAirwaySliceView* pView = Make("CAirwayYView");
  pView->OnUpdate(nullptr, kVolumeSet, nullptr);
  constexpr int w = 16, h = 12;
  CArray2D<unsigned char> marks(0, w - 1, 0, h - 1);
  std::mt19937 rng(11);
  int marked = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      marks(x, y) = static_cast<unsigned char>((x + y) % 3 ? 0 : 1 + rng() % 199);
      marked += marks(x, y) ? 1 : 0;
    }
  // The same slice without and with its marking.
  Deliver(pView, L"ViewF", w, h, nullptr, 1200);
  const CArray2D<RGBQUAD> before = pView->m_pWndY->m_a2dRGBImage;
  Deliver(pView, L"ViewF", w, h, &marks, 1200);
  const CArray2D<RGBQUAD>& after = pView->m_pWndY->m_a2dRGBImage;
  ASSERT_EQ(after.XLen(), w);
  std::vector<RGBQUAD> table;
  MarkingColourTable(*doc, table);
  std::ostringstream in;
  in << w << ' ' << h << " 0.25\n";
  const auto pixels = [&in](const CArray2D<RGBQUAD>& image) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        in << int(image(x, y).rgbBlue) << ' ' << int(image(x, y).rgbGreen) << ' ' << int(image(x, y).rgbRed) << ' ';
    in << '\n';
  };
  pixels(before);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) in << int(marks(x, y)) << ' ';
  in << '\n';
  for (const RGBQUAD& q : table) in << int(q.rgbBlue) << ' ' << int(q.rgbGreen) << ' ' << int(q.rgbRed) << ' ';
  in << '\n';
  pixels(after);
  ASSERT_GT(marked, 0);
  EXPECT_NEAR(pView->m_pWndY->m_fMarkedAreaMM2, marked * 0.0625, 1e-4);
  ORVTEST_REQUIRE_PYTHON("numpy");
  EXPECT_EQ(RunPython(std::string(ORVELLA_AIRWAY_TEST_DIR) + "/scripts/blend_reference.py", in.str()),
            plat::FormatText("ok %.6f\n", marked * 0.0625));
}

TEST_F(AirwaySliceViewTest, InvertAndRulerCommandsTellTheViews) {
  CAirwaySliceView* pView = Make("CAirwayYView");
  pView->OnUpdate(nullptr, kVolumeSet, nullptr);
  TakeHints();
  struct Case { UINT id; LPARAM hint; bool x, z; };
  const Case cases[] = {{33144, 0x8090, true, false}, {33145, 0x80C4, true, true}, {33144, 0x8090, false, true}};
  for (const Case& c : cases) {
    pView->SendMessage(WM_COMMAND, c.id, 0);
    EXPECT_EQ(TakeHints(), std::vector<LPARAM>{c.hint}) << c.id;
    for (int index : {1, 7}) {
      EXPECT_EQ(doc->GetAttitude(index).bXFlipped, c.x) << c.id;
      EXPECT_EQ(doc->GetAttitude(index).bZFlipped, c.z) << c.id;
    }
    EXPECT_FALSE(doc->GetAttitude(8).bXFlipped || doc->GetAttitude(8).bZFlipped);
  }
  pView->SendMessage(WM_COMMAND, 33340, 0);
  EXPECT_EQ(doc->m_xyzImageData.GetRulerPosition(), 3);
  EXPECT_EQ(TakeHints(), std::vector<LPARAM>{0x04008050});
  EXPECT_EQ(pView->m_pWndY->m_iRulerPosition, 3);
  CCmdUI ui(33340);
  ASSERT_TRUE(pView->OnCmdMsg(33340, CN_UPDATE_COMMAND_UI, &ui));
  EXPECT_EQ(ui.m_check, std::optional<int>(1));
}

TEST_F(AirwaySliceViewTest, ACustomThicknessChangesTheContextAxisOnlyWhenItDiffers) {
  CAirwaySliceView* pView = Make("CAirwayXView");
  pView->OnUpdate(nullptr, kVolumeSet, nullptr);
  proxy.Take();
  struct Case { bool linked; int context; double value; LPARAM own; double z, x, y; };
  const Case cases[] = {{false, 2, 3 + 5e-7, 0, 2, 3, 4},      // equal within 1e-6: nothing
                        {false, 2, 3.5, 0x90, 2, 3.5, 4},    // the X axis alone
                        {false, 1, 4.25, 0xA0, 2, 3, 4.25},  // the Y axis alone
                        {true, 2, 1.5, 0xF0, 1.5, 1.5, 1.5},  // linked: the common one
                        {false, 3, 9, 0, 2, 3, 4}};            // the 3D window: nothing
  for (const Case& c : cases) {
    SetThicknesses(c.linked);
    TakeHints();
    pView->m_iContextWindow = c.context;
    pView->SetContextThickness(c.value);
    const CXYZImageData& d = doc->m_xyzImageData;
    EXPECT_EQ(d.GetThickness(), c.z) << c.value;
    EXPECT_FLOAT_EQ(static_cast<float>(d.GetThicknessX()), static_cast<float>(c.x)) << c.value;
    EXPECT_FLOAT_EQ(static_cast<float>(d.GetThicknessY()), static_cast<float>(c.y)) << c.value;
    EXPECT_EQ(TakeHints(), c.own ? std::vector<LPARAM>{0x8000} : std::vector<LPARAM>{}) << c.value;
    // The view's own update renders its axis whenever the hint has it.
    EXPECT_EQ(proxy.Take().size(), (c.own & 0x10) ? 1u : 0u) << c.value;
  }
}

// The context menu as the user sees it, by calibration and by the window under the point.
template <class Base>
class CMenuSpy : public Base {
 public:
  UINT TrackObjectMenu(const CMenu& menu, CPoint) override {
    texts = Text(menu.GetItemTexts());
    firstId = menu.GetMenuItemID(0);
    presets = texts.find("Contrast && Color Presets") != std::string::npos;
    return 0;
  }
  std::string texts;
  UINT firstId = 0;
  bool presets = false;
};

TEST_F(AirwaySliceViewTest, TheContextMenuFollowsCalibrationAndTheWindowUnderThePoint) {
  auto* pView = Adopt<CMenuSpy<CAirwayYView>>();
  CPoint inside(100, 100);
  pView->ClientToScreen(&inside);
  // Without an image the point takes no window.
  pView->OnContextMenu(pView, inside);
  EXPECT_EQ(pView->m_iContextWindow, -1);
  EXPECT_NE(pView->firstId, 252u);
  EXPECT_FALSE(pView->presets) << "no HU: the No HU menu";
  Deliver(pView, L"ViewF", 64, 48);
  doc->m_hounsfieldUnits.bEnabled = TRUE;
  doc->m_hounsfieldUnits.iReliability = 1;
  pView->OnContextMenu(pView, inside);
  EXPECT_EQ(pView->m_iContextWindow, 1);
  EXPECT_EQ(pView->firstId, 252u);
  EXPECT_TRUE(pView->presets) << "reliable HU: the XYZ Context Menu";
  EXPECT_EQ(pView->texts.find("Undo Last Carve"), std::string::npos);
  EXPECT_EQ(pView->texts.find("Save|"), std::string::npos);
  EXPECT_EQ(pView->texts.find("&New..."), std::string::npos);
  EXPECT_EQ(pView->texts.find("Add Implant"), std::string::npos) << "emptied, so removed";
  // Menu 446 as the XYZ view shows it.
  for (const char* text : {"Copy All Images", "Thickness", "&Orientation Indicator Position", "P&anels", "&Data set",
                           "R&uler Position"})
    EXPECT_NE(pView->texts.find(text), std::string::npos) << text;
  // A reliability of 0 keeps the No HU menu.
  doc->m_hounsfieldUnits.iReliability = 0;
  pView->OnContextMenu(pView, inside);
  EXPECT_FALSE(pView->presets);
}

TEST_F(AirwaySliceViewTest, CopyNamesTheOwnWindowOfEachAxis) {
  auto* pZ = Adopt<CMenuSpy<CAirwayZView>>();
  auto* pX = Adopt<CMenuSpy<CAirwayXView>>();
  Deliver(pZ, L"ViewU", 64, 48);
  Deliver(pX, L"ViewR", 64, 48);
  for (auto [pView, id, index] : {std::tuple<CAirwaySliceView*, UINT, int>{pZ, 253u, 0}, {pX, 251u, 2}}) {
    CPoint inside(200, 150);
    pView->ClientToScreen(&inside);
    pView->OnContextMenu(pView, inside);
    EXPECT_EQ(pView->m_iContextWindow, index);
    EXPECT_EQ(pView == pZ ? pZ->firstId : pX->firstId, id);
  }
}

}  // namespace airwaytest

namespace airwaytest {

// The Y view as the user sees it: a grey ramp with a round airway marking in the table's colours.
TEST_F(AirwaySliceViewTest, TheYViewShowsTheMarkingOverTheSlice) {
  CAirwaySliceView* pView = Make("CAirwayYView", 200, 150);
  pView->OnUpdate(nullptr, kVolumeSet, nullptr);
  // The size of the attitude's cuboid, so that the lines cross at the point of interest.
  constexpr int w = 200, h = 200;
  CArray2D<unsigned short> image(0, w - 1, 0, h - 1);
  CArray2D<unsigned char> marks(0, w - 1, 0, h - 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      image(x, y) = static_cast<unsigned short>(x * 250 + y * 60);
      const int dx = x - 70, dy = y - 120;
      marks(x, y) = dx * dx + dy * dy < 1600 ? static_cast<unsigned char>(1 + (dx + 40) * 198 / 80) : 0;
    }
  C3DSlicePlane plane;
  plane.fWidthVx = w, plane.fHeightVx = h, plane.fMMPerVoxel = 0.25;
  plane.iWidthPx = w, plane.iHeightPx = h;
  plane.vectCenter = C3DVectorD(200, 150, 100);
  plane.vectNormal = C3DVectorD(0, -1, 0), plane.vectVertical = C3DVectorD(0, 0, 1);
  doc->OnSliceRendered(plane, image, &marks, pView->GetViewIdText() + L".ViewF");
  QApplication::processEvents();
  const QImage shot = pView->GetWidget()->grab().toImage();
  ASSERT_EQ(shot.size(), QSize(200, 150));
  orvtest::ExpectMatchesGolden(shot, std::filesystem::path(ORVELLA_AIRWAY_TEST_DIR) / "data" / "airway_y_view.png");
}

// A picture of the own slice arriving while the user drags the window's vertical line (a press,
// one move, a release), or after the release before the window's last position message is read,
// leaves the line where the mouse let it go and the point of interest there; the other line goes
// through the point of interest as before.
TEST_F(AirwaySliceViewTest, APictureArrivingDuringOrRightAfterALineDragLeavesTheLineWhereTheMouseLetGo) {
  CAirwaySliceView* pView = Make("CAirwayYView", 200, 150);
  pView->OnUpdate(nullptr, kVolumeSet, nullptr);
  Deliver(pView, L"ViewF", 200, 200);
  QApplication::processEvents();
  CPosBitmapWnd* pOwn = pView->GetOwnWindow();
  QWidget* pWidget = pOwn->GetWidget();
  for (const bool bAfterRelease : {false, true}) {
    SCOPED_TRACE(bAfterRelease ? "the picture after the release" : "the picture during the drag");
    const C3DVectorD before = pView->GetViewAttitude().v3dpoi;
    const CPoint c = pOwn->GetCursorClientPoint();
    const QPoint press(c.x, c.y + 30), to(c.x + 30, c.y + 30);
    orvtest::SendMouse(pWidget, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(pOwn->IsLineDragged(1));
    orvtest::SendMouse(pWidget, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    if (bAfterRelease) orvtest::SendMouse(pWidget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    Deliver(pView, L"ViewF", 200, 200);
    EXPECT_EQ(pOwn->GetCursorClientPoint().x, to.x()) << "the picture moved the line";
    EXPECT_EQ(pOwn->GetCursorClientPoint().y, c.y);
    if (!bAfterRelease) orvtest::SendMouse(pWidget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    EXPECT_FALSE(pOwn->IsLineDragged(1));
    EXPECT_EQ(pOwn->GetCursorClientPoint().x, to.x());
    // The crossing (millimetres) over the voxel size of 0.25 mm is the point of interest.
    const C3DVectorD poi = pView->GetViewAttitude().v3dpoi;
    EXPECT_NEAR((poi - pOwn->GetCursorVolumePoint() / 0.25).Length(), 0, 1e-9);
    // 30 pixels right at the window's scale.
    const double voxelsPerPixel = 1 / (pOwn->GetPixelsPerMM().x * 0.25);
    EXPECT_NEAR(poi.x - before.x, 30 * voxelsPerPixel, voxelsPerPixel) << "the X slice is not where the line was let go";
  }
}

}  // namespace airwaytest

namespace airwaytest {

// Fixed scale: before the Z window holds an image the layout and scroll sizes come from the
// attitude's cuboid; the first image-added notice of the Z window lays the view out again, and
// the window's lines take the cursor style.
TEST_F(AirwaySliceViewTest, FixedScaleSizesComeFromTheCuboidUntilTheFirstZImage) {
  doc->m_bFixedScale = TRUE;
  doc->m_xyzImageData.SetScale(1.5);
  XYZSettings().eCursorViewStyle = 4;
  CAirwaySliceView* pView = Make("CAirwayZView");
  pView->OnUpdate(nullptr, kVolumeSet, nullptr);
  EXPECT_FALSE(pView->m_Splitter.m_bEnabled);
  // 200 voxels x 1.5 = 300 pixels a pane.
  EXPECT_EQ(pView->GetLayoutSize(406, 306), CSize(606, 606));
  EXPECT_EQ(pView->GetLayoutSize(900, 700), CSize(900, 700));
  ASSERT_TRUE(pView->m_bFirstLayoutPending);
  EXPECT_EQ(pView->GetScrollSizes(), CSize(10, 10));
  doc->GetAttitude(7).fVoxelRatio = 2;  // 150 pixels a pane now
  pView->SendMessage(WMU_NOTIFY_IMAGE_ADDED, 130, 0);
  EXPECT_TRUE(pView->m_bFirstLayoutPending) << "only the Z window's notice counts";
  pView->SendMessage(WMU_NOTIFY_IMAGE_ADDED, 129, 0);
  EXPECT_FALSE(pView->m_bFirstLayoutPending);
  EXPECT_EQ(pView->GetScrollSizes(), CSize(306, 306));
  EXPECT_EQ(pView->m_pWndZ->m_LineCursor[0].uStyle, 4);
  EXPECT_EQ(pView->m_pWndZ->m_LineCursor[1].uStyle, 4);
  // The notice of another window changes nothing.
  EXPECT_EQ(pView->SendMessage(WMU_NOTIFY_IMAGE_ADDED, 221, 0), 1);
}

}  // namespace airwaytest

namespace airwaytest {

// Fixed scale with slices larger than the view: scroll bars show, their lines and ends move the own
// window within the layout; without the fixed scale, or once the windows go, the bars go.
TEST_F(AirwaySliceViewTest, AFixedScaleLargerThanTheViewScrollsTheOwnWindowByTheBars) {
  doc->m_bFixedScale = TRUE;
  doc->m_xyzImageData.SetScale(2.0);  // 200 voxels: 400 pixels a pane
  CAirwaySliceView* pView = Make("CAirwayYView");
  pView->GetWidget()->show();
  pView->OnUpdate(nullptr, kVolumeSet, nullptr);
  pView->OnUpdate(nullptr, 0x80000000, nullptr);  // FIXED_SCALE
  ASSERT_EQ(pView->GetScrollSizes(), CSize(806, 806));
  CScrollBar* pVert = pView->m_bars.Get(SB_VERT);
  CScrollBar* pHorz = pView->m_bars.Get(SB_HORZ);
  ASSERT_NE(pVert, nullptr);
  ASSERT_NE(pHorz, nullptr);
  EXPECT_TRUE(pVert->IsWindowVisible());
  EXPECT_TRUE(pHorz->IsWindowVisible());
  QWidget* pOwn = pView->m_pWndY->GetWidget();
  EXPECT_EQ(pOwn->geometry(), QRect(0, 0, 806, 806));

  pVert->GetScrollBarWidget()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(pOwn->pos(), QPoint(0, -30)) << "a line is a tenth of the view";
  pHorz->GetScrollBarWidget()->triggerAction(QAbstractSlider::SliderToMaximum);
  pVert->GetScrollBarWidget()->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(pOwn->pos(), QPoint(406 - 806, 306 - 806)) << "the ends stop at the layout's edges";
  EXPECT_EQ(pHorz->GetScrollPos(), 400);
  for (CPosBitmapWnd* pHidden : {pView->m_pWndZ, pView->m_pWndX})
    EXPECT_EQ(pHidden->GetWidget()->size(), QSize(0, 0)) << "the hidden windows stay empty";
  // A larger client keeps the position within the new range.
  pView->MoveWindow(CRect(0, 0, 606, 706), TRUE);
  EXPECT_EQ(pOwn->pos(), QPoint(606 - 806, 706 - 806));

  doc->m_bFixedScale = FALSE;
  pView->OnUpdate(nullptr, 0x80000000, nullptr);
  EXPECT_FALSE(pVert->IsWindowVisible());
  EXPECT_FALSE(pHorz->IsWindowVisible());
  EXPECT_EQ(pOwn->geometry(), QRect(0, 0, 606, 706));

  doc->m_bFixedScale = TRUE;
  pView->OnUpdate(nullptr, 0x80000000, nullptr);
  EXPECT_TRUE(pVert->IsWindowVisible());
  pView->OnUpdate(nullptr, 0x10000000 | 0x08000000, nullptr);  // VOLUME with REMOVE
  EXPECT_FALSE(pVert->IsWindowVisible());
  EXPECT_FALSE(pHorz->IsWindowVisible());
}

// The document enables the views' image windows once it has applied a data set.
TEST_F(AirwaySliceViewTest, ApplyingADataSetClearsTheInactiveMarkOfEveryWindow) {
  CAirwaySliceView* pY = Make("CAirwayYView");
  CAirwaySliceView* pX = Make("CAirwayXView");
  for (CAirwaySliceView* pView : {pY, pX}) {
    pView->OnUpdate(nullptr, kVolumeSet, nullptr);
    pView->EnableImageWindows(FALSE);
    for (CPosBitmapWnd* pWnd : {pView->m_pWndZ, pView->m_pWndY, pView->m_pWndX}) EXPECT_TRUE(pWnd->m_bInactive);
  }
  doc->LoadDataSet(L"", FALSE);
  for (CAirwaySliceView* pView : {pY, pX})
    for (CPosBitmapWnd* pWnd : {pView->m_pWndZ, pView->m_pWndY, pView->m_pWndX}) EXPECT_FALSE(pWnd->m_bInactive);
  // Without windows there is nothing to mark.
  pY->OnUpdate(nullptr, 0x10000000 | 0x08000000, nullptr);
  pY->EnableImageWindows(FALSE);
  EXPECT_FALSE(pY->m_pWndZ || pY->m_pWndY || pY->m_pWndX);
}

}  // namespace airwaytest

namespace airwaytest {

namespace {

// The marking engine keeping the boxes it is asked to segment.
class CBoxEngine : public CMarkingEngine {
 public:
  explicit CBoxEngine(std::vector<std::vector<C3DVectorD>>& boxes) : m_boxes(boxes) {}
  BOOL MakeAirwayMarking(const C3DVectorD&, const C3DVectorD&, const C3DVectorD&, const C3DVectorD&,
                         const std::vector<C3DVectorD>& points, int, double, double, BOOL) override {
    m_boxes.push_back(points);
    return TRUE;
  }

 private:
  std::vector<std::vector<C3DVectorD>>& m_boxes;
};

}  // namespace

// The airway tool draws its box in the X view's slice: a press, then a press and double click
// there ask the document for the marking; the same clicks in the Y and Z views' slices do nothing.
TEST_F(AirwaySliceViewTest, TheAirwayBoxIsDrawnInTheXSliceOnly) {
  std::vector<std::vector<C3DVectorD>> boxes;
  doc->SetEngine(std::make_unique<CBoxEngine>(boxes));
  double drawnAt = 0;  // the volume's x (mm) where the X view's box ends
  for (const AxisCase& axis : kAxes) {
    SCOPED_TRACE(axis.cls);
    CAirwaySliceView* pView = Make(axis.cls);
    pView->GetWidget()->show();
    pView->OnUpdate(nullptr, kVolumeSet, nullptr);
    CPosBitmapWnd* pOwn = pView->GetOwnWindow();
    Deliver(pView, plat::FromUtf8(axis.suffix).c_str(), 200, 200);
    for (CPosBitmapWnd* pWnd : {pView->m_pWndZ, pView->m_pWndY, pView->m_pWndX})
      EXPECT_EQ(pWnd->m_bAirwayBoxEnabled, pWnd == pOwn && axis.own == 131);
    doc->SetToolMode(22, 0);
    const std::size_t before = boxes.size();
    QTest::mouseClick(pOwn->GetWidget(), Qt::LeftButton, {}, QPoint(150, 100));
    QTest::mouseClick(pOwn->GetWidget(), Qt::LeftButton, {}, QPoint(250, 200));
    QTest::mouseDClick(pOwn->GetWidget(), Qt::LeftButton, {}, QPoint(250, 200));
    EXPECT_EQ(boxes.size(), before + (axis.own == 131 ? 1 : 0));
    if (axis.own == 131) drawnAt = pOwn->ClientToVolume(CPoint(250, 200)).x;
    doc->SetToolMode(1, 0);
  }
  ASSERT_EQ(boxes.size(), 1u);
  // Across the slice the box is as wide as the volume, centred where the box was drawn (right is
  // the volume's x; its centre lies at 50 mm).
  EXPECT_DOUBLE_EQ(boxes[0][1].x - boxes[0][0].x, 100);
  EXPECT_NEAR((boxes[0][0].x + boxes[0][1].x) / 2, drawnAt - 50, 1e-9);
}

// A box the X view's window holds open goes when the airway tool is left (another tool chosen
// while it was open); the next airway press starts a new one.
TEST_F(AirwaySliceViewTest, AnOpenAirwayBoxGoesWhenTheToolIsLeft) {
  CAirwaySliceView* pView = Make("CAirwayXView");
  pView->GetWidget()->show();
  pView->OnUpdate(nullptr, kVolumeSet, nullptr);
  CPosBitmapWnd* pOwn = pView->GetOwnWindow();
  Deliver(pView, L"ViewR", 200, 200);
  doc->SetToolMode(22, 0);
  QTest::mouseClick(pOwn->GetWidget(), Qt::LeftButton, {}, QPoint(150, 100));
  pOwn->OnMouseMove(0, CPoint(250, 200));
  ASSERT_NE(pOwn->m_pEditObject, nullptr);
  doc->SetToolMode(3, 0);
  EXPECT_EQ(pOwn->m_pEditObject, nullptr);
  EXPECT_EQ(pOwn->m_iBoundingClkNumber, 0);
  doc->SetToolMode(22, 0);
  QTest::mouseClick(pOwn->GetWidget(), Qt::LeftButton, {}, QPoint(120, 80));
  EXPECT_NE(pOwn->m_pEditObject, nullptr);
  EXPECT_EQ(pOwn->m_iBoundingClkNumber, 1);
}

}  // namespace airwaytest
