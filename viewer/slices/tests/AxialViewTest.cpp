// The axial and TMJ axial views with a recording proxy: slice planes against a Python reference,
// update hints, the attitude drag against scipy's rotations, arch-curve codes and depth and field
// of view limits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QScrollBar>
#include <QUrl>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/ResourceModule.h"
#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/FileDialog.h"
#include "platform/uikit/Gallery.h"
#include "viewer/core/ClipboardFormats.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/AxialImageData.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/imagedata/ImageFilters.h"
#include "viewer/model/ColorControls.h"
#include "viewer/panels/controls/CustomMenu.h"
#include "viewer/panels/controls/CustomValueDialogs.h"
#include "viewer/slices/AxialView.h"
#include "viewer/slices/PanoramaView.h"
#include "viewer/slices/SliceTransfer.h"
#include "viewer/slices/TMJAxialView.h"
#include "viewer/slices/tests/SliceTestSupport.h"

namespace axialviewtest {

// Keys under which the document hands out its curves through GetCurveData. The main curve's key
// also finds its CAxialImageData, which holds the attitude lock.
const std::wstring kMainCurve = L"SLNR_AAD0DCB2-0987-4228-B129-8B47C11592C2";
const std::wstring kTMJ1 = L"TMJ1_02B7BE7D-1BD6-49ab-B56E-9658D51BE598";
const std::wstring kTMJ2 = L"TMJ2_F87EE623-FA54-410e-85AD-818DC7245CA6";

// One call of PlaceImplant, kept by value so the tests can read it after the caller's vectors are
// gone. bHasUid tells a null uid pointer from an empty string, since both leave uid empty.
struct Placement {
  C3DVectorD main, sub, poi;
  bool bHasUid = false;
  std::wstring uid;
};

// Stands in for a view and keeps its outgoing calls in lists instead of carrying them out. As a
// template over the base it serves the axial and the TMJ axial view alike. Tests clear the lists
// after setup when they want to count only what a later step causes.
template <class Base>
class CRecording : public Base {
 public:
  // Reports success but delivers no image. A test that needs a picture passes one to AddRawData
  // itself, with the recorded plane and its id.
  BOOL RequestSlice(const C3DSlicePlane& plane, const wchar_t*) override {
    requests.push_back(plane);
    return TRUE;
  }
  void PlaceImplant(const C3DVectorD& main, const C3DVectorD& sub, const C3DVectorD& poi,
                    const std::wstring* pUid) override {
    placements.push_back({main, sub, poi, pUid != nullptr, pUid ? *pUid : std::wstring()});
  }
  // Keeps the point before spoiling the attitude it was given. If the view passed its own attitude
  // rather than a copy, the reconstruction test would find the view's point moved to (-1, -1, -1).
  void RequestReconstruction(const C3DVectorD& poi, CAttitude& attitude) override {
    reconstructions.push_back(poi);
    attitude.v3dpoi = C3DVectorD(-1, -1, -1);  // the view's own attitude must not follow
  }
  // Returns 0, so no command is chosen and the call does not block. Only the item count and the
  // point are kept; the menu itself is not, so its entries cannot be looked at later.
  UINT TrackObjectMenu(const CMenu& menu, CPoint point) override {
    menus.push_back({menu.GetMenuItemCount(), point});
    return 0;
  }
  std::vector<Placement> placements;
  std::vector<C3DVectorD> reconstructions;
  std::vector<std::pair<int, CPoint>> menus;
  // Keeps only hints with a null sender, and does so before the base class acts on them, so a hint
  // raised while another is handled is listed after it. Direct calls from a test with a null
  // sender land here too, which is why the drag test clears the list after its setup.
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override {
    if (!pSender) ownHints.push_back(static_cast<std::uint32_t>(lHint));
    Base::OnUpdate(pSender, lHint, pHint);
  }
  std::vector<C3DSlicePlane> requests;
  std::vector<std::uint32_t> ownHints;
};

// Accepts a panorama request without rendering, so a real panorama view can follow hints in the
// TMJ test with no image behind it.
class CRecordingPanorama : public CPanoramaView {
 public:
  BOOL RequestPanorama(const C3DSlicePlane&, const CCurveData&) override { return TRUE; }
};

// Records the hints the document and the curves hand to it.
class CHintView : public CView {
 public:
  void OnUpdate(CView*, LPARAM lHint, CObject*) override { docHints.push_back(static_cast<std::uint32_t>(lHint)); }
  // Curves reach their registered views by a WMU_UPDATE message with the hint in lParam, while the
  // document calls OnUpdate. Two lists keep the paths apart, so a test can tell which of the two
  // spoke.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WMU_UPDATE) curveHints.push_back(static_cast<std::uint32_t>(lParam));
    return CView::WindowProc(message, wParam, lParam);
  }
  std::vector<std::uint32_t> docHints, curveHints;
};

LPARAM FloatBitsOf(float f) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return static_cast<LPARAM>(bits);
}

// Catches what a command handler sets on its item. check starts at -1 so that a handler that never
// called SetCheck differs from one that set it to 0. bEnabled starts at FALSE, so only an expected
// TRUE proves that Enable was called.
class CCheckRecorder : public CCmdUI {
 public:
  using CCmdUI::CCmdUI;
  void Enable(BOOL bOn) override { bEnabled = bOn; }
  void SetCheck(int nCheck) override { check = nCheck; }
  BOOL bEnabled = FALSE;
  int check = -1;
};

// Fills an attitude with values that make mistakes visible. The point differs from the volume
// centre on all three axes, and the cuboid's x and y have fractions so that rounding up matters.
// up and fore are normalised but not made perpendicular; a test that needs a right angle must see
// to it and call UpdateRight again.
void SetAttitude(CAttitude& a, const C3DVectorD& up, const C3DVectorD& fore, bool bZFlipped) {
  a.v3dup = up.Normalized();
  a.v3dfore = fore.Normalized();
  a.UpdateRight();
  a.v3dpoi = C3DVectorD(60, 70, 50);
  a.v3dvolumeCenter = C3DVectorD(64, 64, 48);
  a.v3dvolumeDimensions = C3DVectorD(128, 128, 96);
  a.v3dcuboid = C3DVectorD(100.5, 90.25, 80);
  a.fDistanceToEye = -30;
  a.fVoxelRatio = 1;
  a.bZFlipped = bZFlipped;
}

// Gives each test a new document with known attitudes and a recorder that is one of the document's
// views. Tests then build the view they need, either through MakeView or by hand when it must have
// a parent window.
class AxialViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    slicetest::App();
    ResetViewerGlobals();
    doc = std::make_unique<CSellanDoc>();
    doc->m_iBinningHigh = 1;
    // The attitudes the tests work with: the axial view starts on 1 and goes to 3 once a finished
    // curve is locked, and the TMJ tests choose 4 themselves.
    for (int i : {1, 3, 4}) SetAttitude(doc->GetAttitude(i), C3DVectorD(0, 0, 1), C3DVectorD(0, 1, 0), false);
    recorder = std::make_unique<CHintView>();
    doc->AddView(recorder.get());
  }
  // The views hold a raw pointer to the document, so they are destroyed first and the document
  // last. The globals are reset here and in SetUp, which keeps one test's settings out of the
  // next.
  void TearDown() override {
    tmj.reset();
    view.reset();
    recorder.reset();
    doc.reset();
    ResetViewerGlobals();
  }
  // Brings a view up in the order it needs: document, window, membership in the document's view
  // list, then OnInitialUpdate. The low binning becomes 4 while the document's high binning is 1,
  // so the iBinning of a recorded request tells the two render qualities apart.
  template <class V>
  void Attach(V& v) {
    v.SetDocument(doc.get());
    ASSERT_TRUE(v.Create(nullptr, CRect(0, 0, 400, 300)));
    doc->AddView(&v);
    v.OnInitialUpdate();
    CAxialViewSettings settings;
    settings.iBinningLow = 4;
    v.SetSettings(settings);
  }
  // Leaves the view without a volume. Tests that need the image window m_pWnd follow this with the
  // hint 0x10004000, which also records one slice request.
  void MakeView() {
    view = std::make_unique<CRecording<CAxialView>>();
    Attach(*view);
  }
  // Lays the points on a straight line, 10 voxels apart: three points give (20, 40, 50), (30, 40,
  // 50) and (40, 40, 50). Old points are cleared first so a curve can be made anew, and the
  // validity is worked out only once the new points are in.
  void MakeCurve(const std::wstring& key, int points) {
    CCurveData* pCurve = doc->GetCurveData(key);
    pCurve->ClearPoints();
    for (int i = 0; i < points; ++i) pCurve->AddPoint(C3DVectorD(20.0 + 10 * i, 40, 50));
    pCurve->UpdateValidity();
  }
  // Curve hints reach the recorder only after this call; being a view of the document is not
  // enough.
  void RegisterRecorder(const std::wstring& key) { doc->GetCurveData(key)->RegisterView(recorder.get()); }
  // The main curve with one 80 x 40 panorama strip that holds the zoom position, taken by the
  // view's window with the zoom region on: `centre` is the zoom centre in voxels.
  void MakeCurveWithZoomRegion(C3DVectorD& centre) {
    MakeCurve(kMainCurve, 3);
    CCurveData* pCurve = doc->GetCurveData(kMainCurve);
    pCurve->SetAttitude(&doc->GetAttitude(1));
    // The strip is centred at (50, 60, 50) and faces along y with z upwards. Its 80 voxels of
    // width therefore run from 10 to 90 along x and its 40 of height from 30 to 70 along z.
    C3DSlicePlane strip;
    strip.SetDefault();
    strip.fWidthVx = 80, strip.fHeightVx = 40, strip.fMMPerVoxel = 0.25;
    strip.vectCenter = C3DVectorD(50, 60, 50), strip.vectNormal = C3DVectorD(0, 1, 0);
    strip.vectVertical = C3DVectorD(0, 0, 1);
    pCurve->m_vecPanoramaPlanes = {{strip}};
    pCurve->m_iPanoramaIndex = 0;
    view->OnUpdate(nullptr, 0x10004000, nullptr);  // the window takes the curve
    // Twenty voxels turned into the document's length unit by the curve's voxel size. That lies
    // within the strip's width of 80 voxels, so the window can find a zoom centre.
    doc->m_dmmZoomPosition = 20 * pCurve->VoxelSize();
    ASSERT_TRUE(view->m_pWnd->GetZoomCenterVx(centre));
  }

  // Declared first, so it exists before the document and the views and is destroyed after them.
  // Registry values that tests write stay inside this scope.
  orvtest::ScopedRegistry registry;
  std::unique_ptr<CSellanDoc> doc;
  std::unique_ptr<CHintView> recorder;
  std::unique_ptr<CRecording<CAxialView>> view;
  std::unique_ptr<CRecording<CTMJAxialView>> tmj;
};

// ---- planes ----

TEST_F(AxialViewTest, SlicePlanesOfAttitudesEqualThePythonReference) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  // Each case feeds the same numbers to MakeSlicePlane and to the script. The plane's centre
  // should be the volume centre moved along up onto the plane through the attitude's point.
  struct Case {
    C3DVectorD up, fore;
    bool bZFlipped;
    float fScale, fVoxelRatio;
  };
  // Traced for the first case: the offset along up is 48 - 50 = -2, so the centre is (64, 64, 50),
  // and the size is 101 x 91 pixels from 100.5 and 90.25 rounded up. In the second, 1.5 / 0.75
  // doubles the cuboid: 201 x 181 pixels, and both normal and vertical change sign because of the
  // flip.
  const Case cases[] = {{C3DVectorD(0, 0, 1), C3DVectorD(0, 1, 0), false, 1.0f, 1.0f},
                        {C3DVectorD(0.2, -0.1, 0.97), C3DVectorD(0, 1, 0.1), true, 1.5f, 0.75f},
                        {C3DVectorD(1, 0.3, 0.2), C3DVectorD(-0.3, 1, 0), false, 0.7f, 1.25f}};
  std::ostringstream in;
  // Seventeen significant digits carry a double through text without loss, so a difference found
  // later comes from the calculation and not from the printing.
  in.precision(17);
  std::vector<C3DSlicePlane> planes;
  for (const Case& c : cases) {
    CAttitude a;
    SetAttitude(a, c.up, c.fore, c.bZFlipped);
    a.fVoxelRatio = c.fVoxelRatio;
    planes.push_back(CAxialView::MakeSlicePlane(a, 2, 0.5f, c.fScale, TRUE, 0.125));
    in << a.v3dup.x << ' ' << a.v3dup.y << ' ' << a.v3dup.z << ' ' << a.v3dfore.x << ' ' << a.v3dfore.y << ' '
       << a.v3dfore.z << ' ' << a.v3dpoi.x << ' ' << a.v3dpoi.y << ' ' << a.v3dpoi.z << ' ' << a.v3dvolumeCenter.x
       << ' ' << a.v3dvolumeCenter.y << ' ' << a.v3dvolumeCenter.z << ' ' << a.v3dcuboid.x << ' ' << a.v3dcuboid.y
       << ' ' << c.fScale << ' ' << c.fVoxelRatio << ' ' << (c.bZFlipped ? 1 : 0) << '\n';
  }
  // The scale is narrowed to float32 before use because the view gets it as a float: 0.7 is not
  // exact, and the ceiling must see the same value on both sides. The twelve printed decimals are
  // finer than the 1e-9 allowed below.
  const std::string script = R"(
import sys, math
import numpy as np
for line in sys.stdin:
    v = [float(t) for t in line.split()]
    if not v: continue
    up, fore, poi, centre = np.array(v[0:3]), np.array(v[3:6]), np.array(v[6:9]), np.array(v[9:12])
    cx, cy, scale, ratio, flip = v[12], v[13], np.float32(v[14]), v[15], v[16]
    t = np.dot(centre - poi, up)
    c = centre - up * t
    n = up / np.linalg.norm(up)
    f = fore / np.linalg.norm(fore)
    if flip: n, f = -n, -f
    w = math.ceil(cx * float(scale) / ratio)
    h = math.ceil(cy * float(scale) / ratio)
    print(' '.join('%.12f' % x for x in list(c) + list(n) + list(f)), w, h, int(flip))
)";
  std::istringstream out(slicetest::RunPython(script, in.str()));
  // The script answers one line per plane in input order, so both are read in step. The stream
  // check stops the test if a line is missing, instead of comparing against leftover numbers.
  for (const C3DSlicePlane& p : planes) {
    double ref[9];
    int w = 0, h = 0, flip = 0;
    for (double& r : ref) out >> r;
    out >> w >> h >> flip;
    ASSERT_TRUE(out) << "no reference line";
    const C3DVectorD got[3] = {p.vectCenter, p.vectNormal, p.vectVertical};
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(got[i].x, ref[3 * i], 1e-9);
      EXPECT_NEAR(got[i].y, ref[3 * i + 1], 1e-9);
      EXPECT_NEAR(got[i].z, ref[3 * i + 2], 1e-9);
    }
    EXPECT_EQ(p.iWidthPx, w);
    EXPECT_EQ(p.iHeightPx, h);
    EXPECT_EQ(p.bReverseVertical != FALSE, flip != 0);
    // The attitude holds -30 as its distance to the eye; the plane is to carry it as a positive
    // number.
    EXPECT_DOUBLE_EQ(p.dDistanceFromEye, 30.0);
  }
}

// ---- hints ----

TEST_F(AxialViewTest, VolumeSetMakesTheWindowAndRendersAtTheHighBinningWithTheViewsId) {
  MakeView();
  // 0x10000000 is the VOLUME bit and 0x4000 the SET bit. Other tests write the pair as 0x10004000.
  view->OnUpdate(nullptr, 0x10000000 | 0x4000, nullptr);
  ASSERT_NE(view->m_pWnd, nullptr);
  EXPECT_EQ(view->m_pWnd->GetDlgCtrlID(), 1001u);
  EXPECT_EQ(view->m_pWnd->GetWindowName(), L"ZSlice");
  // The mask covers five flag bits and asks for all of them; bit 0x10 is not looked at, whatever
  // its state.
  EXPECT_EQ(view->m_pWnd->m_dwFlags & 0x2F, 0x2Fu);
  ASSERT_EQ(view->requests.size(), 1u);
  EXPECT_EQ(view->requests[0].iBinning, 1);
  EXPECT_TRUE(view->requests[0].bHighResolution);
  // The id in the request is what ties an answer to this view: tests hand the same id back to
  // AddRawData along with the picture.
  EXPECT_EQ(view->requests[0].szUID, view->GetViewIdText());
  EXPECT_FALSE(view->requests[0].szUID.empty());
  // The next VOLUME hint without SET takes the window away.
  view->OnUpdate(nullptr, 0x10000000 | 0x8000000, nullptr);
  EXPECT_EQ(view->m_pWnd, nullptr);
}

// A load first has the frame of the main curve's axial view close its partial-slice cube.
TEST_F(AxialViewTest, ALoadClosesThePartialSliceCubeThroughTheAxialViewsFrame) {
  class CClosingFrame : public CWnd {
   public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
      if (message == WMU_CLOSE_PARTIAL_SLICE_CUBE) ++closes;
      return CWnd::WindowProc(message, wParam, lParam);
    }
    int closes = 0;
  };
  RegisterSliceViews();
  CClosingFrame frame;
  ASSERT_TRUE(frame.Create(nullptr, CRect(0, 0, 500, 400)));
  // Built by hand instead of through MakeView, because the view must be a child of this frame for
  // the close message to have somewhere to go.
  view = std::make_unique<CRecording<CAxialView>>();
  view->SetDocument(doc.get());
  ASSERT_TRUE(view->Create(&frame, CRect(0, 0, 400, 300)));
  doc->AddView(view.get());
  view->OnInitialUpdate();
  // The new folder has nothing to load, so LoadData fails. The cube must still be closed exactly
  // once, which shows the message is sent before the outcome of the load is known.
  EXPECT_FALSE(doc->LoadData(orvtest::W(orvtest::MakeTempDir("cubeclose")), L"", L"", L"", FALSE, 0, 0));
  EXPECT_EQ(frame.closes, 1);
  // The frame is a local object and ends before TearDown runs, so its child view has to go here.
  view.reset();
}

TEST_F(AxialViewTest, LowQualityRenderHidesTheCurvesAndOwnHintsAreIgnored) {
  MakeCurve(kMainCurve, 3);
  MakeView();
  view->OnUpdate(nullptr, 0x10004000, nullptr);
  // Drops the request that the VOLUME hint caused, so the counts below belong to the quality hints
  // alone.
  view->requests.clear();
  // The bit 0x100 makes the difference between the two renders: with it the request has binning 4
  // and the curve is hidden, while 0x84 alone, further down, gives binning 1 and shows the curve
  // again.
  view->OnUpdate(nullptr, 0x4 | 0x80 | 0x100, nullptr);
  ASSERT_EQ(view->requests.size(), 1u);
  EXPECT_EQ(view->requests[0].iBinning, 4);
  EXPECT_FALSE(view->requests[0].bHighResolution);
  EXPECT_FALSE(doc->GetCurveData(kMainCurve)->bVisible);
  EXPECT_TRUE(view->m_pWnd->m_bNotifyImageAdded);
  // The view itself is the sender here, so the hint must not lead to another request. The count
  // stays at 1.
  view->OnUpdate(view.get(), 0x84, nullptr);
  EXPECT_EQ(view->requests.size(), 1u);
  view->OnUpdate(nullptr, 0x84, nullptr);
  ASSERT_EQ(view->requests.size(), 2u);
  EXPECT_EQ(view->requests[1].iBinning, 1);
  EXPECT_TRUE(doc->GetCurveData(kMainCurve)->bVisible);
}

TEST_F(AxialViewTest, FilterImagesWithoutACurveCopiesTheChainToPanoramaAndCrossSections) {
  MakeView();
  view->OnUpdate(nullptr, 0x10004000, nullptr);
  CImageFilters* pAxial = doc->m_imageFilterCollection.Lookup(L"XYZImageFilters");
  ASSERT_NE(pAxial, nullptr);
  // Width and level are set to values of their own first, so that finding them in the other two
  // chains proves a copy was made.
  pAxial->m_densityConversion.SetWindowWidth(1200);
  pAxial->m_densityConversion.SetWindowLevel(2400);
  view->OnUpdate(nullptr, 0x40000000, nullptr);
  for (const wchar_t* key : {L"PanoramaImageFilters", L"CrossSectionImageFilters"}) {
    const CImageFilters* p = doc->m_imageFilterCollection.Lookup(key);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_densityConversion.GetWindowWidth(), pAxial->m_densityConversion.GetWindowWidth()) << key;
    EXPECT_EQ(p->m_densityConversion.GetWindowLevel(), pAxial->m_densityConversion.GetWindowLevel()) << key;
  }
  // With a curve the chains stay their own.
  MakeCurve(kMainCurve, 2);
  // 300 differs from the 1200 copied before. If the hint still copied the chain once a curve
  // exists, the two widths would be equal again.
  pAxial->m_densityConversion.SetWindowWidth(300);
  pAxial->m_densityConversion.SetWindowLevel(900);
  view->OnUpdate(nullptr, 0x40000000, nullptr);
  EXPECT_NE(doc->m_imageFilterCollection.Lookup(L"PanoramaImageFilters")->m_densityConversion.GetWindowWidth(),
            pAxial->m_densityConversion.GetWindowWidth());
}

// ---- attitude drag ----

CMouseEventInfo DragRecord(double x, double y, double dx, double dy, bool bCtrl) {
  // The position is where the drag has arrived and the deltas are the step that led there, so the
  // previous point is (x - dx, y - dy), as the reference script takes it.
  CMouseEventInfo info;
  info.m_bLeftDrag = true;
  info.m_dX = x, info.m_dY = y, info.m_dDX = dx, info.m_dDY = dy;
  info.m_bDragWithControl = bCtrl;
  return info;
}

TEST_F(AxialViewTest, TiltAndTurnEqualScipyRotations) {
  ORVTEST_REQUIRE_PYTHON("numpy, scipy.spatial.transform");
  MakeView();
  view->OnUpdate(nullptr, 0x10004000, nullptr);
  struct Case {
    double x, y, dx, dy;
    bool bCtrl, bZFlipped;
  };
  const Case cases[] = {{0.5, 0.5, 0.03, 0.04, false, false},
                        {0.2, 0.7, -0.01, 0.05, false, true},
                        {0.8, 0.3, 0.02, -0.03, true, false},
                        {0.4, 0.6, -0.05, 0.02, true, true}};
  std::ostringstream in;
  in.precision(17);
  std::vector<std::pair<C3DVectorD, C3DVectorD>> got;
  for (const Case& c : cases) {
    CAttitude& a = doc->GetAttitude(1);
    SetAttitude(a, C3DVectorD(0.1, -0.2, 0.97), C3DVectorD(0, 0.98, 0.2), c.bZFlipped);
    // As given, the vectors are not quite at right angles: the dot product before normalising is
    // -0.196 + 0.194 = -0.002. The part of fore along up is removed, and right is worked out again
    // because SetAttitude derived it from the old fore.
    a.v3dfore = (a.v3dfore - a.v3dup * a.v3dfore.Dot(a.v3dup)).Normalized();
    a.UpdateRight();
    in << a.v3dup.x << ' ' << a.v3dup.y << ' ' << a.v3dup.z << ' ' << a.v3dfore.x << ' ' << a.v3dfore.y << ' '
       << a.v3dfore.z << ' ' << a.v3dright.x << ' ' << a.v3dright.y << ' ' << a.v3dright.z << ' ' << c.x << ' ' << c.y
       << ' ' << c.dx << ' ' << c.dy << ' ' << c.bCtrl << ' ' << c.bZFlipped << '\n';
    // The starting attitude is already in the stream at this point. The event changes the
    // document's attitude in place, and a refers to it, so the result can be read from a straight
    // afterwards.
    CMouseEventInfo info = DragRecord(c.x, c.y, c.dx, c.dy, c.bCtrl);
    view->OnAdvancedMouseEvent(0x1, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(view->m_nDragState, 2);
    got.emplace_back(a.v3dup, a.v3dfore);
  }
  // Without Ctrl the quaternion holds sin(L) and cos(L), so the turn is by about twice the step:
  // (0.03, 0.04) gives L = 0.05, an axis of 0.8 times right after scaling by dy / L, and about
  // 0.08 radians. With Ctrl, fore turns about up by the angle between the previous and the new
  // position seen from the origin: from (0.78, 0.33) to (0.8, 0.3) it is about -0.0415, negated
  // when the volume is not flipped.
  const std::string script = R"(
import sys, math
import numpy as np
from scipy.spatial.transform import Rotation
for line in sys.stdin:
    v = [float(t) for t in line.split()]
    if not v: continue
    up, fore, right = np.array(v[0:3]), np.array(v[3:6]), np.array(v[6:9])
    x, y, dx, dy, ctrl, flip = v[9:15]
    if ctrl:
        a = math.atan2((x - dx) * y - (y - dy) * x, (x - dx) * x + (y - dy) * y)
        if not flip: a = -a
        fore = Rotation.from_rotvec(up / np.linalg.norm(up) * a).apply(fore)
        fore /= np.linalg.norm(fore)
    else:
        L = math.hypot(dx, dy)
        axis = right * (dy / L)
        s, c = math.sin(L), math.cos(L)
        r = Rotation.from_quat([s * axis[0], s * axis[1], s * axis[2], c])
        up = r.apply(up); up /= np.linalg.norm(up)
        fore = r.apply(fore); fore /= np.linalg.norm(fore)
    print(' '.join('%.14f' % t for t in list(up) + list(fore)))
)";
  std::istringstream out(slicetest::RunPython(script, in.str()));
  // up and fore are both compared. In the Ctrl cases the script returns up unchanged, so a turn
  // that also tilted the attitude would show here.
  for (const auto& [up, fore] : got) {
    double r[6];
    for (double& t : r) out >> t;
    ASSERT_TRUE(out) << "no reference line";
    EXPECT_NEAR(up.x, r[0], 1e-10);
    EXPECT_NEAR(up.y, r[1], 1e-10);
    EXPECT_NEAR(up.z, r[2], 1e-10);
    EXPECT_NEAR(fore.x, r[3], 1e-10);
    EXPECT_NEAR(fore.y, r[4], 1e-10);
    EXPECT_NEAR(fore.z, r[5], 1e-10);
  }
}

TEST_F(AxialViewTest, HorizontalTiltAndLockedAttitudeLeaveTheAttitude) {
  MakeView();
  view->OnUpdate(nullptr, 0x10004000, nullptr);
  CAttitude& a = doc->GetAttitude(1);
  // This has to be a copy: a refers to the document's own attitude and follows each change made to
  // it.
  const CAttitude before = a;
  // The tilt axis is right times dy / L, so with dy = 0 no rotation remains, however large dx is.
  CMouseEventInfo horizontal = DragRecord(0.5, 0.5, 0.07, 0.0, false);
  view->OnAdvancedMouseEvent(0x1, reinterpret_cast<LPARAM>(&horizontal));
  EXPECT_NEAR((a.v3dup - before.v3dup).Length(), 0, 1e-12);
  EXPECT_NEAR((a.v3dfore - before.v3dfore).Length(), 0, 1e-12);
  // A curve with the lock: nothing moves, nothing is sent.
  MakeCurve(kMainCurve, 3);
  doc->GetAxialImageData(kMainCurve)->SetAttitudeLocked(TRUE);
  recorder->docHints.clear();
  view->requests.clear();
  // Tries both a tilt and a turn, since Ctrl takes a separate path and the lock has to stop both.
  for (const CMouseEventInfo& info :
       {DragRecord(0.5, 0.5, 0.1, 0.2, false), DragRecord(0.5, 0.5, 0.1, 0.2, true)}) {
    // The handler receives the record's address through a plain LPARAM, so it gets a writable copy
    // instead of the constant list element.
    CMouseEventInfo copy = info;
    view->OnAdvancedMouseEvent(0x1, reinterpret_cast<LPARAM>(&copy));
  }
  // In a free drag the release sends a hint to the document's views. Under the lock it must stay
  // silent too, so the lists are checked only after it.
  CMouseEventInfo end;
  end.m_bLeftReleased = true;
  view->OnAdvancedMouseEvent(0x1, reinterpret_cast<LPARAM>(&end));
  EXPECT_TRUE(CAttitude::IsEqual(a, doc->GetAttitude(1)));
  EXPECT_NEAR((a.v3dup - before.v3dup).Length(), 0, 1e-12);
  EXPECT_TRUE(recorder->docHints.empty());
  EXPECT_TRUE(view->requests.empty());
}

TEST_F(AxialViewTest, DragRendersLowThenReleaseSendsTheRenderingRuleHint) {
  MakeView();
  view->OnUpdate(nullptr, 0x10004000, nullptr);
  view->requests.clear();
  view->ownHints.clear();
  CMouseEventInfo start;
  start.m_bLeftPressed = true;
  view->OnAdvancedMouseEvent(0x1, reinterpret_cast<LPARAM>(&start));
  EXPECT_EQ(view->m_nDragState, 1);
  CMouseEventInfo drag = DragRecord(0.5, 0.5, 0.01, 0.02, false);
  view->OnAdvancedMouseEvent(0x1, reinterpret_cast<LPARAM>(&drag));
  // Press and drag each render once, both at low quality.
  ASSERT_EQ(view->requests.size(), 2u);
  for (const C3DSlicePlane& p : view->requests) EXPECT_EQ(p.iBinning, 4);
  // 0x10184 is the low-quality hint 0x184 with the bit 0x10000 added, which the TMJ test uses as
  // well.
  EXPECT_EQ(view->ownHints, (std::vector<std::uint32_t>{0x10184, 0x10184}));
  // The 3D window is left out when decoupled, unless the airway marking or the dynamic Y cut runs.
  struct Case {
    BOOL bSync;
    BYTE byAirway;
    int iDynamicCut;
    std::uint32_t expected;
  };
  // The expected hints differ in one bit: 0xFF without 0x08 is 0xF7, and 0x08 stands for the 3D
  // window. It drops out only in the second case, where the sync, the airway marking and the cut
  // are all off.
  for (const Case& c : {Case{TRUE, 0, 0, 0xFF}, Case{FALSE, 0, 0, 0xF7}, Case{FALSE, 1, 0, 0xFF},
                        Case{FALSE, 0, 2, 0xFF}, Case{TRUE, 1, 2, 0xFF}}) {
    SCOPED_TRACE(testing::Message() << c.bSync << " " << int(c.byAirway) << " " << c.iDynamicCut);
    doc->m_bSyncRavo = c.bSync;
    doc->m_byAirwayMarking = c.byAirway;
    doc->m_ravoImageData.eCutMode = c.iDynamicCut;
    recorder->docHints.clear();
    CMouseEventInfo end;
    end.m_bLeftReleased = true;
    view->OnAdvancedMouseEvent(0x1, reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(view->m_nDragState, 3);
    // One release must give exactly one hint to the document's views, so the list is cleared
    // before each case.
    ASSERT_EQ(recorder->docHints.size(), 1u);
    EXPECT_EQ(recorder->docHints[0], c.expected);
  }
  doc->m_byAirwayMarking = 0;
  doc->m_ravoImageData.eCutMode = 0;
}

// "&Open..." stays in the view's menu only while the program shows the volume hierarchy (HKLM)
// and the debug switch allows another root folder; the view takes both from the document's
// settings after they were read again.
TEST_F(AxialViewTest, OpenItemNeedsTheVolumeHierarchyAndTheDebugSwitch) {
  MakeView();
  struct Case {
    DWORD dwHierarchy;
    BOOL bAllowRoot;
    bool bOpen;
  };
  for (const Case& c : {Case{1, TRUE, true}, Case{0, TRUE, false}, Case{1, FALSE, false}}) {
    orvtest::SetRegistryDword(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvex\\Orvella\\Settings", L"bShowVolumeHierarchy",
                              c.dwHierarchy);
    // The source is kept by the class and called later by ReloadRegistrySettings, so the case is
    // captured by value.
    CSellanDoc::SetViewSettingsSource([c] {
      CViewSettings settings;
      settings.bAllowChangeRootFolder = c.bAllowRoot;
      return settings;
    });
    doc->ReloadRegistrySettings();
    // The order matters: the document reads its settings first, then this hint lets the view take
    // them over, and only then does the menu state reflect the case.
    view->OnUpdate(nullptr, 0x8000, nullptr);
    const std::unique_ptr<CMenu> pMenu = BuildAxialContextMenu(view->GetMenuState());
    ASSERT_NE(pMenu, nullptr);
    // RemoveMenu succeeds only if the command is in the menu, so its result tells whether the item
    // was there. The menu is built anew for each case, so removing it does no harm.
    EXPECT_EQ(pMenu->RemoveMenu(57601, MF_BYCOMMAND) != FALSE, c.bOpen) << c.dwHierarchy << c.bAllowRoot;
  }
  // The source is static and would otherwise stay in force for later tests.
  CSellanDoc::SetViewSettingsSource(nullptr);
}

TEST_F(AxialViewTest, DepthAndFieldOfViewStopAtTheirLimits) {
  MakeView();
  view->OnUpdate(nullptr, 0x10004000, nullptr);
  CAttitude& a = doc->GetAttitude(1);
  // Turns the attitude's point into attitude coordinates and returns its position along the view's
  // axis. It works on a copy because ToAttitudeCoordinates changes its argument.
  const auto depth = [&] {
    C3DVectorD p = a.v3dpoi;
    ToAttitudeCoordinates(p, a);
    return p.z;
  };
  struct Case {
    float step;
    double expected;
  };
  // The steps add up on one attitude: -1000 stops at 0, 5 then leads to 5, and 1000 stops at 80,
  // which equals the cuboid's z from SetAttitude.
  for (const Case& c : {Case{-1000.0f, 0.0}, Case{5.0f, 5.0}, Case{1000.0f, 80.0}}) {
    view->SendMessage(WMU_UPDATE_VX_DEPTH, 0, FloatBitsOf(c.step));
    EXPECT_NEAR(depth(), c.expected, 1e-9) << c.step;
  }
  a.dMinCuboidSize = 20;
  a.dMaxCuboidSize = 120;
  view->requests.clear();
  // The first parameter is 1 while a drag runs and 0 at its end, as sent further down. A step of
  // 1000 would go far past the limit, so the cuboid becomes 120 on each side, with one render.
  view->SendMessage(WMU_UPDATE_ZOOM_LEVEL, 1, 1000);
  EXPECT_DOUBLE_EQ(a.v3dcuboid.z, 120);
  EXPECT_DOUBLE_EQ(a.v3dcuboid.x, 120);
  EXPECT_EQ(view->requests.size(), 1u);
  // At the limit a further step changes nothing and renders nothing while the drag runs.
  view->SendMessage(WMU_UPDATE_ZOOM_LEVEL, 1, 5);
  EXPECT_EQ(view->requests.size(), 1u);
  view->SendMessage(WMU_UPDATE_ZOOM_LEVEL, 1, -1000);
  EXPECT_DOUBLE_EQ(a.v3dcuboid.y, 20);

  // The TMJ view's end of the drag with a joint curve keeps to its own attitude's limits.
  tmj = std::make_unique<CRecording<CTMJAxialView>>();
  Attach(*tmj);
  tmj->OnUpdate(nullptr, 0x10004000, nullptr);
  MakeCurve(kTMJ1, 3);
  tmj->m_iAttitudeIndex = 4;
  CAttitude& own = doc->GetAttitude(4);
  // The limits 30 and 60 lie inside the 20 and 120 of attitude 1, so a view that took its limits
  // from the wrong attitude would end at other sizes.
  own.dMinCuboidSize = 30;
  own.dMaxCuboidSize = 60;
  struct Zoom {
    LPARAM step;
    double expected;
  };
  for (const Zoom& z : {Zoom{1000, 60.0}, Zoom{-1000, 30.0}}) {
    tmj->SendMessage(WMU_UPDATE_ZOOM_LEVEL, 0, z.step);
    EXPECT_DOUBLE_EQ(own.v3dcuboid.z, z.expected) << z.step;
  }
}

// The main tab view as the document asks it whether a partial-slice cube is open.
class CTabViewStandIn : public CView {
 public:
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The answer is itself a message number: the open message for an open cube, the close message
    // otherwise.
    if (message == WMU_QUERY_IS_PARTIAL_SLICE) return bOpen ? WMU_OPEN_PARTIAL_SLICE_CUBE : WMU_CLOSE_PARTIAL_SLICE_CUBE;
    return CView::WindowProc(message, wParam, lParam);
  }
  bool bOpen = true;
  static const CRuntimeClass kClass;
};
const CRuntimeClass CTabViewStandIn::kClass = {"CMainTabView", sizeof(CTabViewStandIn), 1, nullptr,
                                               RUNTIME_CLASS(CView)};

// An edit of the curve while a cube is open asks the layout's frame (the view's notification
// window), not the splitter the view sits in, to close it; with no cube open nobody is asked.
TEST_F(AxialViewTest, CurveEditClosesTheOpenCubeThroughTheNotificationWindow) {
  slicetest::CRecordingParent frame, splitter;
  ASSERT_TRUE(frame.Create(nullptr, CRect(0, 0, 400, 300), 0, false));
  // The splitter is the view's parent and the frame is the splitter's. Two separate recorders show
  // which of them the close message reached.
  ASSERT_TRUE(splitter.Create(&frame, CRect(0, 0, 400, 300)));
  view = std::make_unique<CRecording<CAxialView>>();
  view->SetDocument(doc.get());
  ASSERT_TRUE(view->Create(&splitter, CRect(0, 0, 400, 300)));
  doc->AddView(view.get());
  view->OnInitialUpdate();
  // Without this the view would only have its parent, the splitter, to go by. The notification
  // window is what names the frame.
  view->SetNotifyWindow(&frame);
  view->OnUpdate(nullptr, 0x10004000, nullptr);
  CTabViewStandIn tabs;
  doc->AddView(&tabs);
  MakeCurve(kMainCurve, 3);
  CCurveData* pCurve = doc->GetCurveData(kMainCurve);
  for (const bool bOpen : {true, false}) {
    tabs.bOpen = bOpen;
    frame.messages.clear();
    splitter.messages.clear();
    // Code 1 is the end of an edit, the same code that finishes a curve in the arch-curve test.
    view->SendMessage(WMU_SPLINEDATA_CHANGED_MSG, reinterpret_cast<WPARAM>(pCurve), 1);
    const std::vector<slicetest::Message> closes = frame.Of(WMU_CLOSE_PARTIAL_SLICE_CUBE);
    ASSERT_EQ(closes.size(), bOpen ? 1u : 0u);
    if (bOpen) {
      EXPECT_EQ(closes[0].lParam, 1);
    }
    EXPECT_TRUE(splitter.Of(WMU_CLOSE_PARTIAL_SLICE_CUBE).empty());
  }
  // tabs is a local object, so the document must drop its pointer before the test ends. The view
  // likewise goes before its two parent windows.
  doc->RemoveView(&tabs);
  view.reset();
}

// ---- scrolling ----

// With a fixed scale an image larger than the view gets scroll bars; their lines and ends move the
// window, the position stays within the image; without the fixed scale the bars go.
TEST_F(AxialViewTest, FixedScaleImageLargerThanTheViewScrollsByTheBars) {
  doc->m_bFixedScale = TRUE;
  MakeView();
  view->GetWidget()->show();
  view->OnUpdate(nullptr, 0x10004000, nullptr);
  ASSERT_EQ(view->requests.size(), 1u);
  const int w = 900, h = 700;
  // The bounds are inclusive, hence w - 1 and h - 1.
  CArray2D<unsigned short> image(0, w - 1, 0, h - 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image(x, y) = static_cast<unsigned short>(x + y);
  view->AddRawData(view->requests[0], image, nullptr, view->requests[0].szUID);
  // The scroll ranges depend on the picture's size, which is known only once the picture has
  // arrived.
  view->UpdateScrollSizes();
  const CSize full = view->m_pWnd->GetOriginalImageSize();
  ASSERT_GT(full.cx, 400);
  ASSERT_GT(full.cy, 300);
  CScrollBar* pVert = view->m_bars.Get(SB_VERT);
  CScrollBar* pHorz = view->m_bars.Get(SB_HORZ);
  ASSERT_NE(pVert, nullptr);
  ASSERT_NE(pHorz, nullptr);
  EXPECT_TRUE(pVert->IsWindowVisible());
  EXPECT_TRUE(pHorz->IsWindowVisible());
  QWidget* pImage = view->m_pWnd->GetWidget();
  EXPECT_EQ(pImage->pos(), QPoint(0, 0));

  // The view is 300 high, so one line is 30. The window moves by the negative amount: scrolling
  // down shifts the image up.
  pVert->GetScrollBarWidget()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(pImage->pos(), QPoint(0, -30)) << "a line is a tenth of the view";
  pHorz->GetScrollBarWidget()->triggerAction(QAbstractSlider::SliderToMaximum);
  pVert->GetScrollBarWidget()->triggerAction(QAbstractSlider::SliderToMaximum);
  // At the end of the range the image's far edge meets the view's far edge. An image of 900 x 700
  // would sit at (-500, -400).
  EXPECT_EQ(pImage->pos(), QPoint(400 - full.cx, 300 - full.cy)) << "the ends stop at the image's edges";
  EXPECT_EQ(pVert->GetScrollPos(), full.cy - 300);

  // Changing the setting alone does nothing to the bars; the hint that follows makes the view look
  // at it again, hide them and put the window back at the origin.
  doc->m_bFixedScale = FALSE;
  view->OnUpdate(nullptr, 0x80000000, nullptr);
  EXPECT_FALSE(pVert->IsWindowVisible());
  EXPECT_FALSE(pHorz->IsWindowVisible());
  EXPECT_EQ(pImage->pos(), QPoint(0, 0));
}

// ---- output ----

TEST_F(AxialViewTest, RawDumpOfTheArrivedImageEqualsNumpy) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  MakeView();
  view->OnUpdate(nullptr, 0x10004000, nullptr);
  ASSERT_EQ(view->requests.size(), 1u);
  const int w = 37, h = 23;
  CArray2D<unsigned short> image(0, w - 1, 0, h - 1);
  // The factors spread the values over the full 16 bits and wrap past 65535, so a lost high byte
  // or a sign error shows. The unequal sides of 37 and 23 reveal swapped rows and columns.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image(x, y) = static_cast<unsigned short>((x * 1237 + y * 4099) % 65536);
  view->AddRawData(view->requests[0], image, nullptr, view->requests[0].szUID);
  CAxialViewSettings settings = view->GetSettings();
  // The pattern needs all 16 bits, so the export has to be set to that depth to be compared value
  // for value.
  settings.iBitDepthForDICOM = 16;
  settings.strTempFolder = std::filesystem::path(::testing::TempDir()).wstring();
  view->SetSettings(settings);
  // The time is passed in, which makes the file name predictable: 9 January 2025, 07:08:09 becomes
  // 20250109_070809.
  const std::wstring description = view->ExportRawImage(QDateTime(QDate(2025, 1, 9), QTime(7, 8, 9)));
  EXPECT_FALSE(description.empty());
  const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "Axial_20250109_070809.raw";
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(slicetest::RawDumpOfPattern(file.string(), w, h, 1237, 4099), "equal\n");
  // Without a window nothing is written.
  view->OnUpdate(nullptr, 0x10000000, nullptr);
  EXPECT_TRUE(view->ExportRawImage(QDateTime::currentDateTime()).empty());
}

// ---- arch curve ----

TEST_F(AxialViewTest, CurveStartFinishAndMarkerEndCodes) {
  MakeView();
  view->OnUpdate(nullptr, 0x10004000, nullptr);
  RegisterRecorder(kMainCurve);
  CCurveData* pCurve = doc->GetCurveData(kMainCurve);
  CAxialImageData* pData = doc->GetAxialImageData(kMainCurve);
  // Locked on purpose, so that the unlocking by the start of a new curve can be seen.
  pData->SetAttitudeLocked(TRUE);
  // This code starts a new curve: the tool mode changes, the lock goes and the curve is empty.
  view->SendMessage(WMU_SPLINEDATA_CHANGED_MSG, reinterpret_cast<WPARAM>(pCurve), 0x01010002);
  EXPECT_EQ(doc->GetToolMode(), 5);
  EXPECT_FALSE(pData->IsAttitudeLocked());
  EXPECT_EQ(pCurve->GetPointCount(), 0);
  ASSERT_FALSE(recorder->curveHints.empty());
  EXPECT_EQ(recorder->curveHints.back(), 0x20083u);

  MakeCurve(kMainCurve, 3);
  // Code 1 finishes the curve. With the automatic lock on, the view goes over to attitude 3 and
  // its window stops sending drag events, so the attitude the curve was drawn on stays put.
  view->SendMessage(WMU_SPLINEDATA_CHANGED_MSG, reinterpret_cast<WPARAM>(pCurve), 1);
  EXPECT_TRUE(pData->IsAttitudeLocked());
  EXPECT_EQ(view->m_iAttitudeIndex, 3);
  EXPECT_EQ(view->m_pWnd->m_bAdvancedMouseEvents, 0);
  EXPECT_EQ(recorder->curveHints.back(), 0x20083u);

  // Without the automatic lock a finish leaves the attitude free.
  CAxialViewSettings settings = view->GetSettings();
  settings.bAutoLockAttitudeWhenSplineExists = FALSE;
  view->SetSettings(settings);
  // The earlier finish locked the attitude, so it is freed by hand; otherwise a lock left over
  // would look like a new one.
  pData->SetAttitudeLocked(FALSE);
  view->SendMessage(WMU_SPLINEDATA_CHANGED_MSG, reinterpret_cast<WPARAM>(pCurve), 1);
  EXPECT_FALSE(pData->IsAttitudeLocked());

  // A selection is made first so that its removal by code 3 can be seen. The hint 0x81 tells the
  // curve's views about it.
  pCurve->SelectCrossSection(0, FALSE);
  view->SendMessage(WMU_SPLINEDATA_CHANGED_MSG, reinterpret_cast<WPARAM>(pCurve), 3);
  EXPECT_EQ(recorder->curveHints.back(), 0x81u);
  EXPECT_TRUE(pCurve->m_setSelectedCrossSections.empty());
}

// ---- TMJ ----

TEST_F(AxialViewTest, TMJViewKeepsTheOtherSideAndItsWindowShowsNoCubes) {
  tmj = std::make_unique<CRecording<CTMJAxialView>>();
  Attach(*tmj);
  ASSERT_EQ(tmj->m_listCurves.size(), 2u);
  tmj->OnUpdate(nullptr, 0x10004000, nullptr);
  ASSERT_NE(tmj->m_pWnd, nullptr);
  EXPECT_EQ(tmj->m_pWnd->m_dwFlags & WF_PARTIAL_SLICE_CUBES, 0u);
  EXPECT_FALSE(tmj->m_pWnd->m_bShowZoomRegion);
  EXPECT_EQ(tmj->m_pWnd->m_dwFlags & WF_TMJ_CURVES, WF_TMJ_CURVES);
  // Only the second curve drawn: it is the valid one.
  MakeCurve(kTMJ2, 3);
  EXPECT_EQ(tmj->GetValidCurve(), doc->GetCurveData(kTMJ2));
  // A full-quality render of the first curve recomputes the second one's cross-sections.
  MakeCurve(kTMJ1, 3);
  RegisterRecorder(kTMJ2);
  CCurveData* pSecond = doc->GetCurveData(kTMJ2);
  // The selected cross-section serves as a tracer: when the cross-sections are worked out again
  // the selection is lost, and when they are left alone it stays.
  pSecond->SelectCrossSection(0, FALSE);
  // The hint object names the curve the render belongs to; the view has to find the other side
  // from it.
  tmj->OnUpdate(nullptr, 0x84, doc->GetCurveData(kTMJ1));
  EXPECT_TRUE(pSecond->m_setSelectedCrossSections.empty());
  ASSERT_FALSE(recorder->curveHints.empty());
  EXPECT_EQ(recorder->curveHints.back(), 0x81u);
  // Low quality: the other side's cross-sections stay and only its panorama's level line moves.
  CRecordingPanorama panorama;
  panorama.SetDocument(doc.get());
  panorama.m_strCurveKey = kTMJ2;
  // The panorama shares attitude 4 with the TMJ view, so a level measured in that attitude means
  // the same to both.
  panorama.m_iAttitudeIndex = 4;
  ASSERT_TRUE(panorama.Create(nullptr, CRect(0, 0, 300, 200)));
  panorama.OnInitialUpdate();
  panorama.OnUpdate(nullptr, 0x82, nullptr);
  ASSERT_NE(panorama.m_pWnd, nullptr);
  tmj->m_iAttitudeIndex = 4;
  CAttitude& a = doc->GetAttitude(4);
  // Moves the point 7 voxels along up, away from where the panorama saw it at its own setup. Only
  // an update sent afterwards can bring its level line to the new place.
  a.v3dpoi = a.v3dpoi + a.v3dup * 7.0;
  C3DVectorD level = a.v3dpoi;
  ToAttitudeCoordinates(level, a);
  recorder->curveHints.clear();
  pSecond->SelectCrossSection(1, FALSE);
  tmj->OnUpdate(nullptr, 0x10184, doc->GetCurveData(kTMJ1));
  for (std::uint32_t h : recorder->curveHints) EXPECT_NE(h, 0x81u);
  EXPECT_EQ(pSecond->m_setSelectedCrossSections.size(), 1u);
  EXPECT_NEAR(panorama.m_dAxialPosVx, level.z, 1e-4);
  // The curve belongs to the document and outlives the local panorama, so it must not keep a
  // pointer to it.
  pSecond->UnregisterView(&panorama);
}

TEST_F(AxialViewTest, TMJMidSagittalCommandShowsBothThenHidesBoth) {
  tmj = std::make_unique<CRecording<CTMJAxialView>>();
  Attach(*tmj);
  MakeCurve(kTMJ1, 3);
  MakeCurve(kTMJ2, 3);
  CCurveData* p1 = doc->GetCurveData(kTMJ1);
  CCurveData* p2 = doc->GetCurveData(kTMJ2);
  for (CCurveData* p : {p1, p2}) p->ResetMidSagittalLinePos(30);
  p1->m_bShowMidSagittalLine = TRUE;
  p2->m_bShowMidSagittalLine = FALSE;
  // Makes sure the two lines really start in different states; otherwise the mixed check mark
  // tested next would mean nothing.
  ASSERT_NE(p1->IsMidSagittalLineShown(), p2->IsMidSagittalLineShown());
  CCheckRecorder state(CTMJAxialView::ID_SHOW_MID_SAGITTAL_LINE);
  tmj->OnCmdMsg(CTMJAxialView::ID_SHOW_MID_SAGITTAL_LINE, CN_UPDATE_COMMAND_UI, &state);
  // 2 is the undetermined check state, for when one line is shown and the other is not. From there
  // the command first brings both to shown, and only from a common state does it hide them.
  EXPECT_EQ(state.check, 2);
  EXPECT_TRUE(state.bEnabled);
  tmj->OnCmdMsg(CTMJAxialView::ID_SHOW_MID_SAGITTAL_LINE, CN_COMMAND, nullptr);
  EXPECT_TRUE(p1->IsMidSagittalLineShown());
  EXPECT_TRUE(p2->IsMidSagittalLineShown());
  tmj->OnCmdMsg(CTMJAxialView::ID_SHOW_MID_SAGITTAL_LINE, CN_COMMAND, nullptr);
  EXPECT_FALSE(p1->IsMidSagittalLineShown());
  EXPECT_FALSE(p2->IsMidSagittalLineShown());
  // The command shows and hides; the setting's enable flag stays on.
  EXPECT_TRUE(p1->m_bMidSagittalLineEnabled);
  EXPECT_TRUE(p2->m_bMidSagittalLineEnabled);
}

// ---- saving, snapshots, thickness and implants ----

// The view with its window holding a 37 x 23 image, its files in a fresh folder, and a host link.
class CAnsweringColourDialog : public IColorDialogService {
 public:
  // Answers in place of a real dialog and notes the colour it was opened with. When cancelled it
  // returns before touching clrChosen, so the caller's value stays as it was.
  BOOL DoModal(COLORREF clrNew, COLORREF, DWORD, COLORREF& clrChosen) override {
    shown.push_back(clrNew);
    if (!bOk) return FALSE;
    clrChosen = answer;
    return TRUE;
  }
  BOOL bOk = TRUE;
  COLORREF answer = 0;
  std::vector<COLORREF> shown;
};

TEST_F(AxialViewTest, CurveColourAndOpacityCommandsChangeTheSelectedCurveAndTellItsViews) {
  MakeView();
  MakeCurve(kMainCurve, 3);
  RegisterRecorder(kMainCurve);
  CCurveData* pCurve = doc->GetCurveData(kMainCurve);
  pCurve->m_crCrossSectionSelection = 0xFFFF00;
  pCurve->m_crCurrentCrossSection = 0x00FF00;
  // Nothing selected: the commands are not the view's.
  EXPECT_FALSE(view->OnCmdMsg(725, CN_COMMAND, nullptr));
  EXPECT_EQ(pCurve->m_iOpacity, 104);
  // The colour and opacity commands act on a selected curve; without this line the view would
  // refuse them, as the check above shows.
  pCurve->SetSelected(TRUE);

  CAnsweringColourDialog dialog;
  SetColorDialogService(&dialog);
  struct Case {
    const char* what;
    std::function<void()> run;
    COLORREF selection, current;
    int opacity, stripOpacity;
    std::uint32_t hint;  // 0: the views are told nothing
  };
  // These helpers return functions that run later, in the loop. Ids and colours are therefore
  // captured by value, while the view and the dialog, which live through the whole test, are
  // captured by reference.
  const auto command = [&](UINT nID) { return [&, nID] { view->OnCmdMsg(nID, CN_COMMAND, nullptr); }; };
  const auto pick = [&](UINT nSelector, COLORREF colour) {
    return [&, nSelector, colour] { EXPECT_TRUE(doc->OnColorSelected(nSelector, colour)); };
  };
  const auto answer = [&](BOOL bOk, COLORREF colour, UINT nID) {
    return [&, bOk, colour, nID] {
      dialog.bOk = bOk;
      dialog.answer = colour;
      view->OnCmdMsg(nID, CN_COMMAND, nullptr);
    };
  };
  // Alphas: round(percent x 255 / 100), halves away from zero.
  const Case cases[] = {
      {"selection pick", pick(33040, 0x123456), 0x123456, 0x00FF00, 104, 104, 0x2202007},
      {"same pick again", pick(33040, 0x123456), 0x123456, 0x00FF00, 104, 104, 0},
      {"current pick", pick(33041, 0x0000FF), 0x123456, 0x0000FF, 104, 104, 0x2201007},
      {"selection dialog", answer(TRUE, 0x00AABB, 26000), 0x00AABB, 0x0000FF, 104, 104, 0x2202007},
      {"current dialog cancelled", answer(FALSE, 0x111111, 26003), 0x00AABB, 0x0000FF, 104, 104, 0},
      {"current dialog", answer(TRUE, 0x222222, 26003), 0x00AABB, 0x222222, 104, 104, 0x2201007},
      {"curve 50%", command(725), 0x00AABB, 0x222222, 128, 104, 0x200004},
      {"curve 0%", command(720), 0x00AABB, 0x222222, 0, 104, 0x200004},
      {"strip 30%", command(703), 0x00AABB, 0x222222, 0, 77, 0x8002},
      {"strip 100%", command(710), 0x00AABB, 0x222222, 0, 255, 0x8002},
  };
  // The rows build on one another: each gives the full state after its own step, with earlier
  // changes still in place. For the rounding, 50 % of 255 is 127.5 and becomes 128, and 30 % is
  // 76.5 and becomes 77.
  for (const Case& c : cases) {
    recorder->curveHints.clear();
    recorder->docHints.clear();
    c.run();
    EXPECT_EQ(pCurve->m_crCrossSectionSelection, c.selection) << c.what;
    EXPECT_EQ(pCurve->m_crCurrentCrossSection, c.current) << c.what;
    EXPECT_EQ(pCurve->m_iOpacity, c.opacity) << c.what;
    EXPECT_EQ(pCurve->m_iPanoramaSelectionOpacity, c.stripOpacity) << c.what;
    // A change must be told exactly once to the curve's views and once to the document's. Picking
    // the same colour again or cancelling must be silent in both lists.
    EXPECT_EQ(recorder->curveHints, c.hint ? std::vector<std::uint32_t>{c.hint} : std::vector<std::uint32_t>{})
        << c.what;
    EXPECT_EQ(recorder->docHints, c.hint ? std::vector<std::uint32_t>{0x8000} : std::vector<std::uint32_t>{})
        << c.what;
  }
  // Three dialogs were opened, each with the colour then in force. The last two start from the
  // same colour because the first of them was cancelled.
  EXPECT_EQ(dialog.shown, (std::vector<COLORREF>{0x123456, 0x0000FF, 0x0000FF}));
  // The service points to a local object and has to be withdrawn before that object ends.
  SetColorDialogService(nullptr);

  // States: the colours in their controls, the check on the opacity of the curve's value.
  CColorControl control(CColorControl::Style::Selector);
  for (const auto& [nID, colour] : std::vector<std::pair<UINT, COLORREF>>{
           {33040, 0x00AABB}, {198, 0x00AABB}, {33041, 0x222222}, {218, 0x222222}}) {
    CColorBarCmdUI ui(nID, {&control}, 0);
    EXPECT_TRUE(view->OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &ui));
    EXPECT_EQ(control.GetColor(), colour) << nID;
  }
  // After the last case the curve is at 0 and the strip at 255, so the checks belong on the 0 %
  // and 100 % commands, and their neighbours stay unchecked.
  for (const auto& [nID, check] : std::vector<std::pair<UINT, int>>{{720, 1}, {721, 0}, {710, 1}, {709, 0}}) {
    CCheckRecorder ui(nID);
    EXPECT_TRUE(view->OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &ui));
    EXPECT_EQ(ui.check, check) << nID;
  }
}

// The document's partial-slice cube as its collection makes it by name, keeping what it was
// placed from.
class CSliceTestCube : public C3DObjectBase, public IPartialSliceCubeObject {
 public:
  void SetFromXML(const std::wstring&) override {}
  std::wstring GetXML() const override { return L"<CUBE/>"; }
  CAttitude& GetCubeAttitude() override { return attitude; }
  // Copies what it was placed from, so the test can compare the cube with the view's state from
  // before the call.
  void SetFromAttitude(const CAttitude& a, double s, double m) override {
    attitude = a;
    dSide = s;
    dMMPerVoxel = m;
  }
  void SetDisplayListNames(int, int) override {}
  void RenderSection(const C3DSlicePlane*, int) override {}
  CAttitude attitude;
  double dSide = 0, dMMPerVoxel = 0;
};
CObject* MakeSliceTestCube() { return new CSliceTestCube; }
// Carries the name the collection looks for, so creating an object by that name yields the test's
// cube.
const CRuntimeClass kSliceTestCubeClass = {"CPartialSliceCube", sizeof(CSliceTestCube), 1, &MakeSliceTestCube,
                                           RUNTIME_CLASS(C3DObjectBase)};

TEST_F(AxialViewTest, PartialSliceCubeIsMadeAroundTheZoomCentreAndOpenedInTheLayout) {
  slicetest::CRecordingParent frame;
  frame.Create(nullptr, CRect(0, 0, 400, 300), 0, false);
  view = std::make_unique<CRecording<CAxialView>>();
  view->SetDocument(doc.get());
  ASSERT_TRUE(view->Create(&frame, CRect(0, 0, 400, 300)));
  doc->AddView(view.get());
  view->OnInitialUpdate();
  view->OnUpdate(nullptr, 0x10004000, nullptr);
  const auto opened = [&] { return frame.Of(WMU_OPEN_PARTIAL_SLICE_CUBE); };

  // No curve: message 377, nothing made or opened.
  {
    // The box recorder lives only in this block. The later steps expect no message, so its
    // expectation must not reach into them.
    plat::ui::MessageBoxRecorder boxes;
    boxes.Expect(L"There is no spline data from which to determine the FOV for partial slicing.", 0, MB_OK, IDOK);
    // The result is 2 when no cube could be made and 1 when one was opened.
    EXPECT_EQ(view->SendMessage(WMU_OPEN_PARTIAL_SLICE_CUBE, 7, 0), 2);
    EXPECT_TRUE(boxes.Failures().empty());
    EXPECT_EQ(boxes.Boxes().size(), 1u);
  }
  EXPECT_EQ(doc->m_cubes.GetCount(), 0u);
  EXPECT_TRUE(opened().empty());

  // A curve whose one panorama strip holds the zoom position.
  C3DVectorD centre;
  ASSERT_NO_FATAL_FAILURE(MakeCurveWithZoomRegion(centre));
  doc->SetZoomFOVDiameterVx(40);
  // The diameter is read back instead of assuming the 40 just set, because the document may have
  // stored another value.
  const double side = doc->GetZoomFOVDiameterVx();
  const CAttitude before = view->CurrentAttitude();

  // Without a cube class nothing is made, and the layout is not asked (it would ask this view again).
  if (!CRuntimeClass::FromName("CPartialSliceCube")) {
    EXPECT_EQ(view->SendMessage(WMU_OPEN_PARTIAL_SLICE_CUBE, 7, 0), 2);
    EXPECT_EQ(doc->m_cubes.GetCount(), 0u);
    EXPECT_TRUE(opened().empty());
  }
  // A static local registers the class when control first gets here, after the check without it,
  // and keeps it registered until the program ends.
  static const CClassInit cubeClass(&kSliceTestCubeClass);
  EXPECT_EQ(view->SendMessage(WMU_OPEN_PARTIAL_SLICE_CUBE, 7, 0), 1);
  ASSERT_EQ(doc->m_cubes.GetCount(), 1u);
  auto* pCube = dynamic_cast<CSliceTestCube*>(doc->m_cubes.GetObjects().front());
  ASSERT_NE(pCube, nullptr);
  EXPECT_NEAR((pCube->attitude.v3dpoi - centre).Length(), 0, 1e-9);
  EXPECT_EQ(pCube->dSide, side);
  EXPECT_EQ(pCube->dMMPerVoxel, doc->GetVoxelSizeMM());
  EXPECT_EQ(pCube->attitude.fDistanceToEye, before.fDistanceToEye);
  EXPECT_NEAR((pCube->attitude.v3dup - before.v3dup).Length(), 0, 1e-12);
  EXPECT_NEAR((pCube->attitude.v3dfore - before.v3dfore).Length(), 0, 1e-12);
  EXPECT_NE(pCube->strVolumeState.find(L"<DV_STATUS name=\"InternalState\""), std::wstring::npos);
  // The view's attitude is only copied.
  EXPECT_NEAR((view->CurrentAttitude().v3dpoi - before.v3dpoi).Length(), 0, 1e-12);
  std::vector<slicetest::Message> sent = opened();
  ASSERT_EQ(sent.size(), 1u);
  // The first parameter is passed on unchanged from the view's message to the layout, and the
  // second carries the cube.
  EXPECT_EQ(sent[0].wParam, 7u);
  EXPECT_EQ(sent[0].lParam, reinterpret_cast<LPARAM>(pCube));

  // A given cube is opened as it is.
  frame.messages.clear();
  // With a cube in the second parameter no new one is made: the collection still holds one, and
  // the layout is sent the same pointer.
  EXPECT_EQ(view->SendMessage(WMU_OPEN_PARTIAL_SLICE_CUBE, 3, reinterpret_cast<LPARAM>(pCube)), 1);
  EXPECT_EQ(doc->m_cubes.GetCount(), 1u);
  sent = opened();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].lParam, reinterpret_cast<LPARAM>(pCube));
  view.reset();
  frame.DestroyWindow();
}

// Adds to the base fixture a view that already holds a picture, an empty folder for its files and
// a recording host. Tests can check names, files and the calls to the host without a database.
class AxialSavingTest : public AxialViewTest {
 protected:
  void SetUp() override {
    AxialViewTest::SetUp();
    MakeView();
    view->OnUpdate(nullptr, 0x10004000, nullptr);
    ASSERT_EQ(view->requests.size(), 1u);
    CArray2D<unsigned short> image(0, 36, 0, 22);
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x) image(x, y) = static_cast<unsigned short>(100 * x + y);
    view->AddRawData(view->requests[0], image, nullptr, view->requests[0].szUID);
    folder = orvtest::MakeTempDir("axial_out");
    CAxialViewSettings settings = view->GetSettings();
    settings.strTempFolder = orvtest::W(folder);
    view->SetSettings(settings);
    auto pHost = std::make_unique<slicetest::CRecordingHost>();
    // The document takes ownership of the host; the plain pointer is kept for reading its records
    // and is valid as long as the document keeps it.
    host = pHost.get();
    doc->SetHostLink(std::move(pHost));
    // Some file names use the time the data was loaded and others the time of saving. Different
    // years keep them apart: 20240307_0905 comes from here, 20250109_070809 from now.
    doc->m_dtLoaded = QDateTime(QDate(2024, 3, 7), QTime(9, 5, 30));
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(folder / name); }
  std::optional<bool> Enabled(UINT nID) { return slicetest::CommandEnabled(*view, nID); }

  std::filesystem::path folder;
  slicetest::CRecordingHost* host = nullptr;
  const QDateTime now{QDate(2025, 1, 9), QTime(7, 8, 9)};
};

TEST_F(AxialSavingTest, SaveAndDicomSnapshotGoToTheHostWithItsDatabase) {
  view->SaveAxial(now);
  ASSERT_EQ(host->saved.size(), 1u);
  EXPECT_EQ(host->saved[0].strImagePath, orvtest::W(folder / "Axial_20250109_070809.bmp"));
  EXPECT_EQ(host->saved[0].strComments, L"CT_Z");
  EXPECT_EQ(host->saved[0].iWidthPx, view->m_pWnd->GetOriginalImageSize().cx);
  EXPECT_TRUE(Exists("Axial_20250109_070809.bmp"));

  view->DicomSnapshot(now);
  ASSERT_EQ(host->dicom.size(), 1u);
  EXPECT_EQ(host->dicom[0].size(), 1u);
  EXPECT_TRUE(Exists("Axial_20250109_070809.raw"));

  // The frames' DICOM storage collects the raw dump too.
  std::vector<std::wstring> paths{L"earlier"};
  EXPECT_TRUE(view->ExportRawImages(paths));
  EXPECT_EQ(paths.size(), 2u);
}

TEST_F(AxialSavingTest, WithoutTheDatabaseSaveBecomesTheExportAndDicomDoesNothing) {
  // Without the database the save command turns into an export with a file dialog. The dialog is
  // answered with cancel, so the folder must still be empty at the end.
  host->bDatabase = false;
  plat::ui::FileDialogRecorder dialogs;
  dialogs.AnswerCancel();
  view->SendMessage(WMU_IMAGE_SNAPSHOT, 0, 0);
  EXPECT_TRUE(dialogs.Requests().empty()) << "the export is posted";
  // The export was posted, not called directly, so its dialog appears only once the waiting
  // messages are delivered.
  slicetest::CRecordingParent::Deliver();
  ASSERT_EQ(dialogs.Requests().size(), 1u);
  EXPECT_FALSE(dialogs.Requests()[0].bOpen);
  EXPECT_EQ(dialogs.Requests()[0].fileName, L"Axial_20240307_0905");
  view->SendMessage(WMU_DICOM_SNAPSHOT, 0, 0);
  EXPECT_TRUE(host->saved.empty());
  EXPECT_TRUE(host->dicom.empty());
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(AxialSavingTest, WithoutAWindowNothingIsSavedOrPosted) {
  view->OnUpdate(nullptr, 0x10000000, nullptr);
  ASSERT_EQ(view->m_pWnd, nullptr);
  plat::ui::FileDialogRecorder dialogs;
  // Both ways are tried, because with a database the save goes to the host and without one it
  // would post an export.
  for (bool bDatabase : {true, false}) {
    host->bDatabase = bDatabase;
    view->SaveAxial(now);
    view->DicomSnapshot(now);
    view->OnCmdMsg(33230, CN_COMMAND, nullptr);
    std::vector<std::wstring> paths;
    EXPECT_FALSE(view->ExportRawImages(paths));
    EXPECT_FALSE(view->PrintSnapshot(nullptr));
  }
  // Runs whatever was posted, so that an export wrongly posted would bring up its dialog before
  // the check.
  slicetest::CRecordingParent::Deliver();
  EXPECT_TRUE(dialogs.Requests().empty());
  EXPECT_TRUE(host->saved.empty() && host->dicom.empty() && host->prints.empty());
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(AxialSavingTest, PrintSnapshotMakesAJobPerSnapshotAndTellsTheHost) {
  // The message carries the handle of the window to print, and the view answers only for its own.
  // One more than the handle therefore serves as a foreign window.
  const LPARAM hWnd = reinterpret_cast<LPARAM>(view->m_pWnd->GetSafeHwnd());
  view->SendMessage(WMU_PRINT_SNAPSHOT, 0, hWnd);
  view->SendMessage(WMU_PRINT_SNAPSHOT, 0, hWnd);
  view->SendMessage(WMU_PRINT_SNAPSHOT, 0, hWnd + 1);  // another window's: not this view's
  ASSERT_EQ(host->prints.size(), 2u);
  // The second job finds the folder of the first already there and gets a number: Varnel, then
  // Varnel(1).
  const std::vector<std::pair<std::string, std::size_t>> jobs{{"Varnel", 0}, {"Varnel(1)", 1}};
  for (const auto& [name, i] : jobs) {
    const slicetest::CRecordingHost::Print& p = host->prints[i];
    EXPECT_EQ(p.folder, orvtest::W(folder / name));
    EXPECT_EQ(p.image, orvtest::W(folder / name / "StaticImages" / "CT_Z_20240307_0905.bmp"));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(p.image)));
    EXPECT_EQ(p.type, L"CT_Z");
    EXPECT_EQ(QSize(p.width, p.height), QSize(view->m_pWnd->GetOriginalImageSize().cx,
                                              view->m_pWnd->GetOriginalImageSize().cy));
    EXPECT_NE(p.xml.find(L"CT_Z_20240307_0905.bmp"), std::wstring::npos);
  }
  // A window without a picture: the host hears nothing and no job is left behind.
  view->OnUpdate(nullptr, 0x10004000, nullptr);
  view->SendMessage(WMU_PRINT_SNAPSHOT, 0, reinterpret_cast<LPARAM>(view->m_pWnd->GetSafeHwnd()));
  EXPECT_EQ(host->prints.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(folder / "Varnel(2)"));
}

TEST_F(AxialSavingTest, CopyAndDragDataCarryTheFileTheListAndForACopyTheImage) {
  ORVTEST_REQUIRE_PROGRAM("xmllint");
  for (const BOOL bCopy : {TRUE, FALSE}) {
    std::unique_ptr<QMimeData> pMime = view->MakeTransferData(bCopy, now);
    ASSERT_NE(pMime, nullptr);
    ASSERT_EQ(pMime->urls().size(), 1);
    const std::filesystem::path file(pMime->urls()[0].toLocalFile().toStdWString());
    EXPECT_EQ(file, folder / "Axial_20250109_070809.bmp");
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(pMime->hasImage(), bCopy == TRUE);
    // The print application's image list with its terminating zero byte.
    QByteArray xml = pMime->data(QString::fromWCharArray(CF_ZRKDATA_TEXT));
    ASSERT_TRUE(xml.endsWith('\0'));
    // The zero byte belongs to the transfer format but is not allowed in XML, so it is cut off
    // before the checker sees the text.
    xml.chop(1);
    EXPECT_TRUE(xml.startsWith("<IMAGE_LIST version=\"1\">")) << xml.toStdString();
    const std::filesystem::path xmlPath = folder / "transfer.xml";
    std::ofstream(xmlPath, std::ios::binary) << xml.toStdString();
    EXPECT_EQ(orvtest::RunCommand("xmllint --noout " + orvtest::Quote(xmlPath) + " 2>/dev/null"), 0);
    EXPECT_NE(xml.indexOf("Axial_20250109_070809.bmp"), -1);
    // The file belongs to the transfer data: it must exist while the data does and be gone with
    // it.
    pMime.reset();
    EXPECT_FALSE(std::filesystem::exists(file)) << "the file goes with the data";
  }
}

TEST_F(AxialSavingTest, PrintingFollowsTheRegistrySwitch) {
  slicetest::CRecordingPrintList list;
  EXPECT_TRUE(view->PrintView(&list, orvtest::W(folder), doc->m_dtLoaded));
  ASSERT_EQ(list.GetRecords().size(), 1u);
  EXPECT_EQ(std::filesystem::path(list.GetRecords()[0].strPath), folder / "Axial_20240307_0905.bmp");
  // With the switch at 0 the view reports that it printed nothing, and the list keeps the one
  // record from before.
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Images", L"bPrintAxialImage", 0);
  EXPECT_FALSE(view->PrintView(&list, orvtest::W(folder), doc->m_dtLoaded));
  EXPECT_EQ(list.GetRecords().size(), 1u);
}

TEST_F(AxialSavingTest, SaveCommandsNeedAnImageAndAnIdleDocument) {
  const UINT ids[] = {33198, 33199, 33229, 33230};
  // Compared as an optional, so a command that gave no answer fails the test instead of passing
  // for a disabled one.
  for (UINT id : ids) EXPECT_EQ(Enabled(id), std::optional<bool>(true)) << id;
  doc->SetBusyEvent(true);
  for (UINT id : ids) EXPECT_EQ(Enabled(id), std::optional<bool>(false)) << id << " busy";
  doc->SetBusyEvent(false);
  view->OnUpdate(nullptr, 0x10004000, nullptr);  // a new window, no image yet
  for (UINT id : ids) EXPECT_EQ(Enabled(id), std::optional<bool>(false)) << id << " no image";
  view->OnUpdate(nullptr, 0x10000000, nullptr);
  for (UINT id : ids) EXPECT_EQ(Enabled(id), std::optional<bool>(false)) << id << " no window";
  // Without a window the spline command is unchecked and disabled; with one the document decides.
  CCheckRecorder spline(32783);
  view->OnCmdMsg(32783, CN_UPDATE_COMMAND_UI, &spline);
  EXPECT_FALSE(spline.bEnabled);
  // The recorder starts at -1, so 0 proves that the view really cleared the check.
  EXPECT_EQ(spline.check, 0);
}

// A user's thickness menu (0.5, 2 and 4 mm) and a click on its gallery's item.
class AxialThicknessTest : public AxialSavingTest {
 protected:
  // The order matters: the registry names the folder, the folder is made, the menu file is saved
  // into it, and only then does the document read its menus.
  void SetUp() override {
    AxialSavingTest::SetUp();
    const std::filesystem::path menus = orvtest::MakeTempDir("menus");
    orvtest::SetRegistryString(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings", L"strCustomMenuFolder",
                               orvtest::W(menus));
    std::filesystem::create_directories(menus / "CustomMenu");
    CCustomMenuDouble saved(L"Thickness_Axial");
    for (double v : {0.5, 2.0, 4.0}) saved.AddItem(L"t", v);
    ASSERT_TRUE(saved.Save(saved.GetCustomDataFolderPath()));
    doc->InitCustomMenus(nullptr);
    MakeCurve(kMainCurve, 3);
    RegisterRecorder(kMainCurve);
  }
  void Click(UINT nID, int index) {
    // The widget lasts only for the click. The chosen item is kept by the document's menu, where
    // the command that follows finds it.
    std::unique_ptr<QWidget> gallery(doc->CreateCustomMenuGallery(nID));
    auto* pGallery = static_cast<CXTPControlGallery*>(gallery.get());
    ASSERT_NE(pGallery, nullptr);
    // The gallery is never shown, so it must be given its size by hand before item rectangles can
    // be asked for and clicked.
    pGallery->resize(pGallery->sizeHint());
    QTest::mouseClick(pGallery, Qt::LeftButton, Qt::NoModifier, pGallery->GetItemRect(index).center());
  }
};

TEST_F(AxialThicknessTest, GalleryAndCustomValueSetTheThicknessAndRenderAgain) {
  CAxialImageData* pData = view->GetAxialImageData();
  pData->SetThickness(2.0);
  struct Case {
    int item;
    double expected;
    bool bRenders;
  };
  // The second case picks the 4 mm item again: the thickness does not change, so neither a render
  // nor a hint may follow.
  for (const Case& c : {Case{2, 4.0, true}, Case{2, 4.0, false}, Case{0, 0.5, true}}) {
    Click(33625, c.item);
    // Cleared after the click, so the counts cover the command alone.
    view->requests.clear();
    recorder->curveHints.clear();
    view->OnCmdMsg(33625, CN_COMMAND, nullptr);
    EXPECT_DOUBLE_EQ(pData->GetThickness(), c.expected);
    EXPECT_EQ(view->requests.size(), c.bRenders ? 1u : 0u) << c.item;
    EXPECT_EQ(std::count(recorder->curveHints.begin(), recorder->curveHints.end(), 0x8000u), c.bRenders ? 1 : 0);
    if (c.bRenders) {
      EXPECT_FLOAT_EQ(view->requests[0].fLayerThickness, static_cast<float>(c.expected));
    }
  }
  // The custom dialog starts from the thickness and takes the typed one; its texts come from the
  // string table, the program's resource module first.
  plat::ui::SetResourceModule(
      plat::ui::ResourceModule::Parse("[Strings]\n478=Eigene Dicke\n426=Dickenmen\xc3\xbc\n477=Dicke:\n", L"x"));
  bool bRan = false;
  // The dialog is modal and blocks the command below, so the work on it is queued first and runs
  // inside the dialog's own event loop. If a check in here fails, only this function is left and
  // bRan stays false.
  QTimer::singleShot(0, [&] {
    auto* pDialog = dynamic_cast<CCustomDoubleDialog*>(CWnd::FromWidget(QApplication::activeModalWidget()));
    ASSERT_NE(pDialog, nullptr);
    EXPECT_EQ(pDialog->m_strTitle, L"Eigene Dicke");
    EXPECT_EQ(pDialog->m_strEditTitle, L"Dickenmen\u00fc");
    EXPECT_EQ(pDialog->m_strLabel, L"Dicke:");
    // The last gallery case left 0.5, shown with three decimals.
    EXPECT_EQ(pDialog->m_edit.GetWindowText(), L"0.500");
    EXPECT_EQ(pDialog->m_menu.GetSize(), 3);
    auto* line = static_cast<QLineEdit*>(pDialog->m_edit.GetWidget());
    line->setFocus();
    line->selectAll();
    QTest::keyClicks(line, "1.25");
    pDialog->m_ok.Click();
    bRan = true;
  });
  view->OnCmdMsg(33626, CN_COMMAND, nullptr);
  // Takes the test's texts out again so later dialogs do not show them.
  plat::ui::SetResourceModule(nullptr);
  EXPECT_TRUE(bRan);
  EXPECT_DOUBLE_EQ(pData->GetThickness(), 1.25);
}

TEST_F(AxialThicknessTest, GalleryUpdateSelectsTheItemOfTheThickness) {
  CAxialImageData* pData = view->GetAxialImageData();
  CXTPControlGalleryItems* pItems = doc->GetNumberMenu(33625)->m_pGalleryItems;
  ASSERT_NE(pItems, nullptr);
  std::unique_ptr<QWidget> gallery(doc->CreateCustomMenuGallery(33625));
  struct Case {
    double thickness;
    int selected;
  };
  // Items 0.5, 2 and 4: equal within 1e-6, else nothing selected.
  for (const Case& c : {Case{2.0, 1}, Case{4.0 + 5e-7, 2}, Case{0.5, 0}, Case{3.0, -1}, Case{2.0 + 2e-6, -1}}) {
    // Starts from a different selection than the one expected: item 0 where none is expected, and
    // none where an item is. An update that did nothing would therefore fail.
    pItems->SetSelectedItem(c.selected < 0 ? 0 : -1);  // something else beforehand
    pData->SetThickness(c.thickness);
    CCheckRecorder ui(33625);
    EXPECT_TRUE(view->OnCmdMsg(33625, CN_UPDATE_COMMAND_UI, &ui));
    EXPECT_TRUE(ui.bEnabled);
    EXPECT_EQ(pItems->GetSelectedItem(), c.selected) << c.thickness;
  }
}

TEST_F(AxialSavingTest, ImplantsArePlacedAtTheContextMenuPointAlongTheAttitude) {
  CPoint screen(12, 9);
  view->m_pWnd->ClientToScreen(&screen);
  // The menu point is kept in screen coordinates, so the client point (12, 9) is converted first.
  // The expected volume point comes from the same client point.
  view->m_ptContextMenu = screen;
  const C3DVectorD expected = view->m_pWnd->ClientToVolume(CPoint(12, 9));
  CXTPControlGalleryItems items;
  CXTPControlGalleryItem* pItem = items.AddItem(4, std::wstring(L"Favourite"));
  pItem->SetPayload(std::wstring(L"uid-42"));
  CXTPControlGalleryItem* pBare = items.AddItem(5, std::wstring(L"No model"));
  view->OnGalleryImplantFavourites(pItem);
  view->OnGalleryImplantFavourites(pBare);  // no model: only logged
  view->OnCmdMsg(33643, CN_COMMAND, nullptr);  // no item
  // Places an implant without a model, so this second record has no uid but the same point and
  // axes as the first.
  view->OnCmdMsg(33642, CN_COMMAND, nullptr);
  ASSERT_EQ(view->placements.size(), 2u);
  const CAttitude& a = view->CurrentAttitude();
  const bool uids[] = {true, false};
  for (std::size_t i = 0; i < 2; ++i) {
    const Placement& p = view->placements[i];
    EXPECT_EQ(p.bHasUid, uids[i]);
    // The main direction is the attitude's up and the second one its right, both taken as they
    // are.
    EXPECT_NEAR((p.main - a.v3dup).Length(), 0, 1e-12);
    EXPECT_NEAR((p.sub - a.v3dright).Length(), 0, 1e-12);
    EXPECT_NEAR((p.poi - expected).Length(), 0, 1e-9);
  }
  EXPECT_EQ(view->placements[0].uid, L"uid-42");
}

TEST_F(AxialSavingTest, ReconstructionNeedsTheZoomCentreAndSendsACopyOfTheAttitude) {
  plat::ui::MessageBoxRecorder boxes;
  boxes.Expect(L"Unable to determine the center point of the FOV for zoom reconstruction.\nPlease ensure it appears "
               L"within the volume's range.",
               MB_ICONERROR, MB_OK, IDOK);
  view->OnCmdMsg(33256, CN_COMMAND, nullptr);  // no curve: no centre
  EXPECT_TRUE(view->reconstructions.empty());
  EXPECT_TRUE(boxes.Failures().empty());
  ASSERT_EQ(boxes.Boxes().size(), 1u);

  // A computed curve whose one panorama strip holds the zoom position.
  C3DVectorD centre;
  ASSERT_NO_FATAL_FAILURE(MakeCurveWithZoomRegion(centre));
  // Read before the command, because the recorder overwrites the point in the attitude it is
  // handed.
  const C3DVectorD poi = view->CurrentAttitude().v3dpoi;
  view->OnCmdMsg(33256, CN_COMMAND, nullptr);
  ASSERT_EQ(view->reconstructions.size(), 1u);
  EXPECT_NEAR((view->reconstructions[0] - centre).Length(), 0, 1e-12);
  EXPECT_NEAR((view->CurrentAttitude().v3dpoi - poi).Length(), 0, 1e-12);
  EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST_F(AxialSavingTest, BackgroundSparesTheWindowAndTheWindowAsksForTheMenuAtTheCursor) {
  constexpr QRgb kMarker = 0xFF123456u, kBlack = 0xFF000000u;
  // Paints the background onto a surface filled with a marker colour and counts the pixels that
  // turned black. Pixels the view left alone still have the marker.
  const auto blackPixels = [&] {
    QImage backing(400, 300, QImage::Format_RGB32);
    backing.fill(kMarker);
    CDC dc(&backing);
    view->OnEraseBkgnd(&dc);
    int n = 0;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x) n += backing.pixel(x, y) == kBlack;
    return n;
  };
  view->m_pWnd->MoveWindow(CRect(50, 20, 250, 220), FALSE);
  // The window covers 200 x 200 pixels, so 120000 - 40000 = 80000 must be painted.
  EXPECT_EQ(blackPixels(), 400 * 300 - 200 * 200);
  view->m_pWnd->MoveWindow(CRect(300, 200, 500, 400), FALSE);  // partly outside the client
  // Only the corner from (300, 200) to (400, 300) lies in the client area, so just 100 x 100
  // pixels are spared.
  EXPECT_EQ(blackPixels(), 400 * 300 - 100 * 100);
  view->OnUpdate(nullptr, 0x10000000, nullptr);
  EXPECT_EQ(blackPixels(), 400 * 300) << "no window";

  QCursor::setPos(321, 123);
  view->SendMessage(WMU_SHOW_CONTEXT_MENU, 0, 0);
  ASSERT_EQ(view->menus.size(), 1u);
  EXPECT_GT(view->menus[0].first, 0);
  // The position is read back from the cursor instead of repeating 321 and 123, so the check holds
  // even where the platform places the cursor elsewhere.
  EXPECT_EQ(view->menus[0].second, CPoint(QCursor::pos().x(), QCursor::pos().y()));
}

}  // namespace axialviewtest
