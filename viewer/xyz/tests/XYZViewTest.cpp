// The XYZ view: window creation and its requests, the one-outstanding rule of low-resolution
// slices, image routing by message identifier, slice planes against numpy, the pane layout of
// flipped attitudes and the splitter positions of the layout hints.
#include <QScrollBar>
#include <QTest>
#include <random>
#include <sstream>

#include "PlaneReferenceLine.h"
#include "XYZFixture.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "viewer/core/ImageFilterSetNames.h"
#include "viewer/xyz/XYZView.h"

namespace xyzview_test {

using Calls = std::vector<std::string>;
constexpr LPARAM kVolumeSet = 0x10000000 | 0x4000;

class XYZViewTest : public xyztest::XYZFixture {
 protected:
  void SetUp() override {
    XYZFixture::SetUp();
    view = std::make_unique<CXYZView>();
    doc->AddView(view.get());
    view->Create(nullptr, CRect(0, 0, 806, 606), 0, true);
    view->OnInitialUpdate();
    id = plat::ToUtf8(view->GetViewIdText());
  }
  void TearDown() override {
    doc->RemoveView(view.get());
    view.reset();
    XYZFixture::TearDown();
  }
  std::string Slice(const char* suffix, const char* quality, int binning = 0) {
    return "slice " + id + "." + suffix + " " + quality + " " + std::to_string(binning);
  }
  // An image of the size for the window of the suffix, through the document.
  void Deliver(const wchar_t* suffix, int w = 64, int h = 48, int binning = 0,
               const C3DVectorD& centre = C3DVectorD(0, 0, 0)) {
    CArray2D<unsigned short> image(0, w - 1, 0, h - 1);
    C3DSlicePlane plane;
    plane.iBinning = binning;
    plane.fWidthVx = w, plane.fHeightVx = h, plane.fMMPerVoxel = 0.25;
    plane.vectCenter = centre;
    plane.vectNormal = C3DVectorD(0, 0, 1), plane.vectVertical = C3DVectorD(0, 1, 0);
    doc->OnSliceRendered(plane, image, nullptr, view->GetViewIdText() + L"." + suffix);
  }
  std::unique_ptr<CXYZView> view;
  std::string id;
};

TEST_F(XYZViewTest, VolumeSetRecreatesTheWindowsAndAsksXYZThen3D) {
  view->OnUpdate(nullptr, kVolumeSet, nullptr);
  ASSERT_TRUE(view->m_pWndZ && view->m_pWndY && view->m_pWndX && view->m_pRavoWnd);
  proxy.Take();
  view->m_bLowResReadyZ = FALSE;
  view->OnUpdate(nullptr, kVolumeSet, nullptr);
  ASSERT_TRUE(view->m_pWndZ && view->m_pWndY && view->m_pWndX && view->m_pRavoWnd);
  EXPECT_EQ(proxy.Take(), (Calls{Slice("ViewR", "full"), Slice("ViewF", "full"), Slice("ViewU", "full"), "ravo 0 full 0"}));
  EXPECT_TRUE(view->m_bFitPending);
  EXPECT_EQ(view->m_pRavoWnd->m_strMsgID, view->GetViewIdText() + L".ViewRavo");
  EXPECT_TRUE(view->CanPrint());
  view->OnUpdate(nullptr, 0x10000000 | 0x8000000, nullptr);
  EXPECT_FALSE(view->m_pWndZ || view->m_pWndY || view->m_pWndX || view->m_pRavoWnd);
  EXPECT_FALSE(view->CanPrint());
}

// A press in a window makes its filter set current: the 3D window's in maximum-intensity or
// ray-sum rendering, the view's own otherwise; images can be saved except in partial-slice mode.
TEST_F(XYZViewTest, PressedWindowsChooseTheirFilterSet) {
  view->OnUpdate(nullptr, kVolumeSet, nullptr);
  CImageFilterCollection& chains = doc->m_imageFilterCollection;
  const struct {
    unsigned method;
    bool bRavo;
    const wchar_t* expected;
  } cases[] = {{2, true, RAVO_MIPS_IMAGE_FILTERS}, {3, true, RAVO_RAYSUM_IMAGE_FILTERS}, {0, true, XYZ_IMAGE_FILTERS},
               {2, false, XYZ_IMAGE_FILTERS}, {3, true, RAVO_RAYSUM_IMAGE_FILTERS}};
  for (const auto& c : cases) {
    doc->m_ravoImageData.uiRenderingMethod = c.method;
    CBitmapWnd* pWnd = c.bRavo ? static_cast<CBitmapWnd*>(view->m_pRavoWnd) : view->m_pWndY;
    pWnd->OnLButtonDown(MK_LBUTTON, CPoint(5, 5));
    pWnd->OnLButtonUp(0, CPoint(5, 5));
    EXPECT_EQ(chains.GetCurrent(), chains.Lookup(c.expected)) << c.method << " " << c.bRavo;
  }
  EXPECT_TRUE(view->CanSaveImage());
  view->m_attitude.v3dcuboid = C3DVectorD(10, 10, 10);
  EXPECT_FALSE(view->CanSaveImage());
}

TEST_F(XYZViewTest, OneLowResolutionRequestPerWindowIsOutstanding) {
  view->OnUpdate(nullptr, kVolumeSet, nullptr);
  proxy.Take();
  XYZSettings().iBinningLow = 2;
  const LPARAM lowZ = 0x40 | 0x80 | 0x10100;
  view->OnUpdate(nullptr, lowZ, nullptr);
  view->OnUpdate(nullptr, lowZ, nullptr);
  EXPECT_EQ(proxy.Take(), (Calls{Slice("ViewU", "low", 2)}));
  // A full request goes while the low one is out and keeps the flag.
  view->OnUpdate(nullptr, 0x40 | 0x80, nullptr);
  EXPECT_EQ(proxy.Take(), (Calls{Slice("ViewU", "full")}));
  EXPECT_FALSE(view->m_bLowResReadyZ);
  // Any image for the window sets it again; images of other windows do not.
  Deliver(L"ViewF");
  view->OnUpdate(nullptr, lowZ, nullptr);
  EXPECT_TRUE(proxy.Take().empty());
  Deliver(L"ViewU");
  EXPECT_TRUE(view->m_bLowResReadyZ);
  // While dragging the 3D image goes ahead of the slices; full-quality renders keep X, Y, Z, 3D.
  view->OnUpdate(nullptr, lowZ | 0x10 | 0x20 | 0x8, nullptr);
  EXPECT_EQ(proxy.Take(), (Calls{"ravo 0 low 2", Slice("ViewR", "low", 2), Slice("ViewF", "low", 2),
                                 Slice("ViewU", "low", 2)}));
  view->OnUpdate(nullptr, 0x80 | 0x10 | 0x20 | 0x40 | 0x8, nullptr);
  EXPECT_EQ(proxy.Take(), (Calls{Slice("ViewR", "full"), Slice("ViewF", "full"), Slice("ViewU", "full"),
                                 "ravo 0 full 0"}));
}

TEST_F(XYZViewTest, ImagesReachTheWindowOfTheirSuffix) {
  view->OnUpdate(nullptr, kVolumeSet, nullptr);
  struct Case { const wchar_t* suffix; CPosBitmapWnd* CXYZView::*wnd; int w, h; };
  const Case cases[] = {{L"ViewU", &CXYZView::m_pWndZ, 30, 20}, {L"ViewF", &CXYZView::m_pWndY, 40, 25},
                        {L"ViewR", &CXYZView::m_pWndX, 50, 35}};
  for (const Case& c : cases) {
    Deliver(c.suffix, c.w, c.h);
    const CBitmapWnd* pWnd = (*view).*c.wnd;
    EXPECT_EQ(pWnd->m_a2dRawImage.XLen(), c.w) << plat::ToUtf8(c.suffix);
    EXPECT_EQ(pWnd->m_a2dRGBImage.YLen(), c.h) << plat::ToUtf8(c.suffix);
  }
  // Another view's identifier or an unknown suffix changes nothing.
  CArray2D<unsigned short> image(0, 9, 0, 9);
  doc->OnSliceRendered(C3DSlicePlane(), image, nullptr, L"999999.ViewU");
  view->AddRawData(C3DSlicePlane(), image, nullptr, view->GetViewIdText() + L".ViewQ");
  EXPECT_EQ(view->m_pWndZ->m_a2dRawImage.XLen(), 30);

  CArray2D<RGBQUAD> rgba(0, 79, 0, 59);
  rgba(5, 6) = RGBQUAD{1, 2, 3, 4};
  view->m_bRavoImageReceived = FALSE;
  C3DSlicePlane plane;
  plane.fMMPerVoxel = 0.25;
  doc->OnRavoRendered(plane, rgba, view->GetViewIdText() + L".ViewRavo");
  EXPECT_EQ(view->m_pRavoWnd->m_a2dRGBImage.XLen(), 80);
  EXPECT_EQ(view->m_pRavoWnd->m_a2dRGBImage(5, 6).rgbGreen, 2);
  EXPECT_TRUE(view->m_bRavoImageReceived);
}

// An image comes with the lines crossing at the point of interest. The window paints it at once;
// lines that stay where they are cost no second painting, lines that move are painted with it.
TEST_F(XYZViewTest, ASliceIsPaintedOnceWhileItsLinesStay) {
  view->OnUpdate(nullptr, kVolumeSet, nullptr);
  view->GetWidget()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view->GetWidget()));
  const C3DVectorD poi = doc->GetAttitude(1).v3dpoi;
  Deliver(L"ViewU", 64, 48, 0, poi);
  QCoreApplication::processEvents();
  QWidget* pZ = view->m_pWndZ->GetWidget();
  struct CPaints : QObject {
    bool eventFilter(QObject*, QEvent* e) override { return n += e->type() == QEvent::Paint, false; }
    int n = 0;
  } paints;
  pZ->installEventFilter(&paints);
  const auto deliver = [&] {
    paints.n = 0;
    Deliver(L"ViewU", 64, 48, 0, poi);
    const int atOnce = paints.n;
    QCoreApplication::processEvents();
    return std::pair(atOnce, paints.n);
  };
  EXPECT_EQ(deliver(), std::pair(1, 1));
  EXPECT_EQ(view->m_pWndZ->GetLinePositions(), std::pair(0.0, 0.0));
  // The point of interest moves 8 voxels right and 4 up: 2 and 1 mm on the plane.
  for (int i = 0; i < 9; ++i) doc->GetAttitude(i).v3dpoi = poi + C3DVectorD(8, 4, 0);
  EXPECT_EQ(deliver(), std::pair(1, 2));
  const auto [x, y] = view->m_pWndZ->GetLinePositions();
  EXPECT_NEAR(x, 2.0, 0.25);
  EXPECT_NEAR(y, 1.0, 0.25);
  EXPECT_EQ(deliver(), std::pair(1, 1));
  pZ->removeEventFilter(&paints);
}

TEST_F(XYZViewTest, SlicePlanesMatchNumpy) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1, 1), pos(0, 400), size(1, 300), ratio(0.5, 2);
  std::ostringstream in;
  for (int i = 0; i < 24; ++i) {
    CAttitude& a = doc->GetAttitude(1);
    a.v3dup = C3DVectorD(u(rng), u(rng), u(rng)).Normalized();
    a.v3dfore = C3DVectorD(u(rng), u(rng), u(rng)) * 2;
    a.UpdateRight();
    a.v3dpoi = C3DVectorD(pos(rng), pos(rng), pos(rng));
    a.v3dvolumeCenter = C3DVectorD(pos(rng), pos(rng), pos(rng));
    a.v3dcuboid = i < 3 ? C3DVectorD(199.9, 199.9, 199.9) : C3DVectorD(size(rng), size(rng), size(rng));
    a.fDistanceToEye = i % 2 ? -pos(rng) : pos(rng);
    a.fVoxelRatio = i < 3 ? 1 : ratio(rng);
    a.bZFlipped = (i / 3) % 2, a.bXFlipped = (i / 6) % 2;
    const double scale = i < 3 ? 1 : ratio(rng);
    const int win = 129 + i % 3;
    C3DSlicePlane p;
    ASSERT_TRUE(view->BuildSlicePlane(win, 1, 2.5, scale, TRUE, p));
    if (i < 3) {
      EXPECT_EQ(p.iWidthPx, 199);
    }
    EXPECT_EQ(p.fLayerThickness, 2.5);
    in << xyztest::SlicePlaneReferenceLine(win, a, scale, p);
  }
  C3DSlicePlane none;
  EXPECT_FALSE(view->BuildSlicePlane(221, 0, 1, 1, TRUE, none));
  ORVTEST_REQUIRE_PYTHON("numpy");
  EXPECT_EQ(RunPython(Script("planes_reference.py"), in.str()), "checked 24\n");
}

TEST_F(XYZViewTest, FlipsMoveTheZWindowDownAndSwapTheColumns) {
  view->OnUpdate(nullptr, kVolumeSet, nullptr);
  const CRect rc(0, 0, 806, 606);
  struct Case { bool z, x; int zRow, zCol, xRow, xCol, ravoRow, ravoCol; };
  // Row and column of each window: 0 top or left, 1 bottom or right.
  const Case cases[] = {{false, false, 0, 0, 1, 1, 0, 1}, {true, false, 1, 0, 0, 1, 1, 1},
                        {false, true, 0, 1, 1, 0, 0, 0}, {true, true, 1, 1, 0, 0, 1, 0}};
  for (const Case& c : cases) {
    CAttitude& a = doc->GetAttitude(1);
    a.bZFlipped = c.z, a.bXFlipped = c.x;
    view->LayoutPanes(rc.Width(), rc.Height());
    const auto rowCol = [](CWnd* pWnd) {
      CRect r;
      pWnd->GetWindowRect(&r);
      CPoint p(r.left, r.top);
      pWnd->GetParent()->ScreenToClient(&p);
      return std::make_pair(p.y >= 303 ? 1 : 0, p.x >= 403 ? 1 : 0);
    };
    EXPECT_EQ(rowCol(view->m_pWndZ), std::make_pair(c.zRow, c.zCol)) << c.z << c.x;
    EXPECT_EQ(rowCol(view->m_pWndX), std::make_pair(c.xRow, c.xCol)) << c.z << c.x;
    EXPECT_EQ(rowCol(view->m_pRavoWnd), std::make_pair(c.ravoRow, c.ravoCol)) << c.z << c.x;
  }
}

TEST_F(XYZViewTest, LayoutHintsRecentreTheSplitter) {
  view->OnUpdate(nullptr, kVolumeSet, nullptr);
  for (LPARAM hint : {LPARAM(0x8280FF), LPARAM(0x8000807F), kVolumeSet}) {
    view->m_Splitter.m_dVertBarPos = 0.3, view->m_Splitter.m_dHorzBarPos = -0.4;
    view->OnUpdate(nullptr, hint, nullptr);
    EXPECT_EQ(view->m_Splitter.m_dVertBarPos, 0) << std::hex << hint;
    EXPECT_EQ(view->m_Splitter.m_dHorzBarPos, 0) << std::hex << hint;
  }
  view->m_Splitter.m_dVertBarPos = 0.3;
  view->OnUpdate(nullptr, 0x8280FE, nullptr);
  EXPECT_EQ(view->m_Splitter.m_dVertBarPos, 0.3) << "other hints leave it";
  doc->m_bFixedScale = TRUE;
  view->OnUpdate(nullptr, 0x8280FF, nullptr);
  EXPECT_EQ(view->m_Splitter.m_dVertBarPos, 0.3) << "not in fixed-scale mode";
}

// The top-left corner of a window in the view's client area.
CPoint OriginOf(CWnd* pWnd) {
  CRect r;
  pWnd->GetWindowRect(&r);
  CPoint p(r.left, r.top);
  pWnd->GetParent()->ScreenToClient(&p);
  return p;
}

// The document's relayout lays the panes out again for the view's client size.
TEST_F(XYZViewTest, DocumentRelayoutLaysThePanesOutForTheClient) {
  view->OnUpdate(nullptr, kVolumeSet, nullptr);
  CRect laidOut;
  view->m_pWndZ->GetWindowRect(&laidOut);
  view->LayoutPanes(40, 30);
  CRect squeezed;
  view->m_pWndZ->GetWindowRect(&squeezed);
  ASSERT_LT(squeezed.Width(), laidOut.Width());
  doc->RelayoutXYZView();
  CRect again;
  view->m_pWndZ->GetWindowRect(&again);
  EXPECT_EQ(again, laidOut);
}

TEST_F(XYZViewTest, FixedScaleGrowsTheLayoutWithScrollBars) {
  doc->m_bFixedScale = TRUE;
  doc->m_xyzImageData.SetScale(3);  // the 200 x 200 voxel cuboid is 600 x 600 pixels
  view->OnUpdate(nullptr, kVolumeSet, nullptr);
  EXPECT_FALSE(view->m_Splitter.m_bEnabled);
  EXPECT_TRUE(view->m_pWndZ->m_bHighResolution && view->m_pRavoWnd->m_bHighResolution);
  // The client is 806 x 606, the bars 6 wide: 2 x max(400, 600) + 6 and 2 x max(300, 600) + 6.
  EXPECT_EQ(view->GetLayoutSize(806, 606), CSize(1206, 1206));
  EXPECT_EQ(OriginOf(view->m_pWndX), CPoint(606, 606));
  EXPECT_EQ(view->GetScrollSizes(), CSize(10, 10)) << "until the first Z image";
  // The first Z image: 300 x 300 at binning 1 is 600 x 600 unbinned; the scroll sizes follow.
  Deliver(L"ViewU", 300, 300, 1);
  EXPECT_FALSE(view->m_bFitPending);
  EXPECT_EQ(view->GetScrollSizes(), CSize(1206, 1206));
  EXPECT_TRUE(view->IsScrollBarShown(0) && view->IsScrollBarShown(1));
  const QList<QScrollBar*> bars = view->GetWidget()->findChildren<QScrollBar*>();
  ASSERT_EQ(bars.size(), 2);
  for (const QScrollBar* pBar : bars) EXPECT_FALSE(pBar->isHidden());
  // Scrolling moves the panes, within 0 .. total - client.
  view->ScrollTo(CPoint(1000, 1000));
  EXPECT_EQ(view->GetScrollPosition(), CPoint(400, 600));
  EXPECT_EQ(OriginOf(view->m_pWndZ), CPoint(-400, -600));
  EXPECT_EQ(OriginOf(view->m_pWndX), CPoint(206, 6));
  // A larger image grows the layout further.
  Deliver(L"ViewU", 500, 350, 1);
  EXPECT_EQ(view->GetLayoutSize(806, 606), CSize(2006, 1406));

  // Fixed scale off: the client again, no bars, the splitter movable.
  doc->m_bFixedScale = FALSE;
  view->OnUpdate(nullptr, static_cast<LPARAM>(0x80000000u), nullptr);
  EXPECT_TRUE(view->m_Splitter.m_bEnabled);
  EXPECT_FALSE(view->m_pWndZ->m_bHighResolution || view->m_pRavoWnd->m_bHighResolution);
  EXPECT_EQ(view->GetScrollSizes(), CSize(10, 10));
  EXPECT_EQ(view->GetScrollPosition(), CPoint(0, 0));
  EXPECT_FALSE(view->IsScrollBarShown(0) || view->IsScrollBarShown(1));
  for (const QScrollBar* pBar : bars) EXPECT_TRUE(pBar->isHidden());
  EXPECT_EQ(view->GetLayoutSize(806, 606), CSize(806, 606));
  EXPECT_EQ(OriginOf(view->m_pWndZ), CPoint(0, 0));
  EXPECT_EQ(OriginOf(view->m_pWndX), CPoint(406, 306));
}

TEST_F(XYZViewTest, SliceWindowsMarkTheOtherSlicesWithTheirLines) {
  XYZSettings().ivxSliceDepthX = 2, XYZSettings().ivxSliceDepthY = 3, XYZSettings().ivxSliceDepthZ = 4;
  view->OnUpdate(nullptr, kVolumeSet, nullptr);
  struct Case { const char* name; CPosBitmapWnd* CXYZView::*wnd; COLORREF vertical, horizontal; int step; };
  const Case cases[] = {{"Z", &CXYZView::m_pWndZ, 0x00FF00, 0xFF0000, 4},
                        {"Y", &CXYZView::m_pWndY, 0x00FF00, 0x0000FF, 3},
                        {"X", &CXYZView::m_pWndX, 0xFF0000, 0x0000FF, 2}};
  for (const Case& c : cases) {
    const CPosBitmapWnd* pWnd = (*view).*c.wnd;
    EXPECT_EQ(pWnd->m_LineCursor[0].crColor, c.vertical) << c.name;
    EXPECT_EQ(pWnd->m_LineCursor[1].crColor, c.horizontal) << c.name;
    EXPECT_EQ(pWnd->m_LineCursor[0].uStyle, 1) << c.name << ": hidden until the cursor style comes";
    EXPECT_EQ(pWnd->m_LineCursor[1].uStyle, 1) << c.name;
    EXPECT_EQ(pWnd->m_iStep, c.step) << c.name;
  }
  XYZSettings().eCursorViewStyle = 6, XYZSettings().ivxSliceDepthZ = 7;
  view->OnUpdate(nullptr, 0x1000000 | 0x4000 | 0x10000, nullptr);  // CURSORS, SET, slice steps
  for (const Case& c : cases) EXPECT_EQ(((*view).*c.wnd)->m_LineCursor[1].uStyle, 6) << c.name;
  EXPECT_EQ(view->m_pWndZ->m_iStep, 7);
  EXPECT_EQ(view->m_pRavoWnd->GetCursorViewStyle(), 6);

  // An image puts the lines through the point of interest: 20 voxels right of and 10 behind the
  // Z slice's centre, 0.25 mm each.
  doc->GetAttitude(1).v3dpoi = C3DVectorD(220, 140, 120);
  const auto deliver = [this](const wchar_t* suffix, const C3DVectorD& normal, const C3DVectorD& vertical) {
    C3DSlicePlane plane;
    plane.vectCenter = C3DVectorD(200, 150, 100), plane.vectNormal = normal, plane.vectVertical = vertical;
    plane.fWidthVx = plane.fHeightVx = 200, plane.fMMPerVoxel = 0.25;
    CArray2D<unsigned short> image(0, 99, 0, 99);
    doc->OnSliceRendered(plane, image, nullptr, view->GetViewIdText() + L"." + suffix);
  };
  deliver(L"ViewU", C3DVectorD(0, 0, 1), C3DVectorD(0, 1, 0));
  EXPECT_NEAR(view->m_pWndZ->m_LineCursor[0].dmmPos, 5, 0.05);
  EXPECT_NEAR(view->m_pWndZ->m_LineCursor[1].dmmPos, -2.5, 0.05);
  // An axial render moves the horizontal lines of X and Y to the point's height: 20 voxels up.
  deliver(L"ViewR", C3DVectorD(1, 0, 0), C3DVectorD(0, 0, 1));
  deliver(L"ViewF", C3DVectorD(0, -1, 0), C3DVectorD(0, 0, 1));
  doc->GetAttitude(1).v3dpoi = C3DVectorD(220, 140, 80);
  view->OnUpdate(nullptr, 0x4 | 0x40 | 0x80, nullptr);
  EXPECT_NEAR(view->m_pWndX->m_LineCursor[1].dmmPos, -5, 0.05);
  EXPECT_NEAR(view->m_pWndY->m_LineCursor[1].dmmPos, -5, 0.05);
}

TEST_F(XYZViewTest, SettingsLoadOnceAndKeepTheirChangesOverVolumeLoads) {
  int loads = 0;
  SetXYZSettingsLoader([&loads](CXYZSettings& s) {
    ++loads;
    s.fRavoCarverDiameterMM = 7;
  });
  view->OnInitialUpdate();
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(XYZSettings().fRavoCarverDiameterMM, 7);
  XYZSettings().fRavoCarverDiameterMM = 12.5;  // as the right wheel of the sculpt tool changes it
  view->OnUpdate(nullptr, kVolumeSet, nullptr);
  view->OnUpdate(nullptr, 0x10000000 | 0x8000000, nullptr);
  view->OnUpdate(nullptr, kVolumeSet, nullptr);
  view->OnInitialUpdate();
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(XYZSettings().fRavoCarverDiameterMM, 12.5);
}

class TomosynthesisViewTest : public XYZViewTest {
 protected:
  void SetUp() override {
    bTomosynthesis = true;
    XYZViewTest::SetUp();
  }
};

TEST_F(TomosynthesisViewTest, LayoutUsesTheRegistryPositionsFlipped) {
  doc->GetAttitude(1).bXFlipped = true;
  view->OnUpdate(nullptr, 0x8280FF, nullptr);
  EXPECT_EQ(view->m_Splitter.m_dVertBarPos, -0.5);
  EXPECT_EQ(view->m_Splitter.m_dHorzBarPos, -0.5);
  doc->GetAttitude(1).bXFlipped = false, doc->GetAttitude(1).bZFlipped = true;
  view->OnUpdate(nullptr, 0x8280FF, nullptr);
  EXPECT_EQ(view->m_Splitter.m_dVertBarPos, 0.5);
  EXPECT_EQ(view->m_Splitter.m_dHorzBarPos, 0.5);
}

}  // namespace xyzview_test
