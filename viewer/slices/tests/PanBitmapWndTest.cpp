// The panorama window: the band edit from a press on the crossing, its limits and symmetry, the
// strips, the mid-sagittal line, the mapping of a straight arch against a scipy arc-length
// reference, the strip-composed picture against the one-plane texture picture (ImageMagick's
// compare) and what an off-screen rendering hides.
#include <gtest/gtest.h>

#include <QPainter>
#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>

#include "platform/gl/Gl.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "viewer/core/CurveIds.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/model/Line2D.h"
#include "viewer/model/OverlayCollections.h"
#include "viewer/slices/AxialView.h"
#include "viewer/slices/MeasurementFrameWnd.h"
#include "viewer/slices/PanBitmapWnd.h"
#include "viewer/slices/PanMeasurementView.h"
#include "viewer/slices/tests/SliceTestSupport.h"

namespace panbitmapwnd_test {
using slicetest::CRecordingParent;

constexpr int kId = 1002;
const std::wstring kKey = L"SLNR_AAD0DCB2-0987-4228-B129-8B47C11592C2";

// Strips of a straight arch: planes of the window's own plane, each centred on its columns.
class CStraightPanWnd : public CPanBitmapWnd {
 public:
  using CPanBitmapWnd::CPanBitmapWnd;
  BOOL GetStripPlanes(std::vector<C3DSlicePlane>& planes, std::vector<std::pair<int, int>>& strips) override {
    if (widths.empty()) return CPanBitmapWnd::GetStripPlanes(planes, strips);
    const C3DSlicePlane& p = m_slicePlane;
    const C3DVectorD horizontal = p.vectVertical.Cross(p.vectNormal).Normalized();
    planes.clear(), strips.clear();
    int left = 0;
    for (int w : widths) {
      C3DSlicePlane strip = p;
      strip.fWidthVx = w;
      strip.vectCenter = p.vectCenter + horizontal * (left + w / 2.0 - p.fWidthVx / 2);
      planes.push_back(strip);
      strips.emplace_back(left, w);
      left += w;
    }
    return TRUE;
  }
  void Draw(CDC* pDC, const RECT& rect) override {
    const CCurveData* pCurve = GetCurve();
    seen.push_back({m_bShowStrips, pCurve ? pCurve->m_bShowMidSagittalLine : -1, m_LineCursor[0].uStyle,
                    m_LineCursor[1].uStyle});
    CPanBitmapWnd::Draw(pDC, rect);
  }
  std::vector<int> widths;
  std::vector<std::array<int, 4>> seen;
};

class PanBitmapWndTest : public slicetest::SliceWndTest<CStraightPanWnd> {
 protected:
  void SetUp() override {
    SliceWndTest::SetUp();
    ViewerGlobals().dVoxelsPerMM = 4;  // 0.25 mm voxels, as the plane's
    StartDocument(1);
    doc->GetCrossSectionImageData(kKey)->SetHeightMM(10);  // 40 voxels: 40 pixels here
    ASSERT_NO_FATAL_FAILURE(OpenWindow(std::make_unique<CStraightPanWnd>(kId, L"Pan", doc.get(), kKey), kId));
    wnd->SetLineStyle(3, 2, FALSE);
    wnd->SetLineColor(3, RGB(255, 0, 0));
    wnd->SetLinePosClient(1, 100, TRUE, TRUE);
    wnd->SetLinePosClient(2, 50, TRUE, TRUE);
    ForgetMessages();
  }
  CCurveData& Curve() { return doc->m_splines[kKey]; }
  QImage Picture() {
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    CDC dc(&image);
    wnd->Draw(&dc, CRect(0, 0, 200, 100));
    return image;
  }
};

TEST_F(PanBitmapWndTest, PressOnTheCrossingOpensTheBandOfTheHorizontalLineOnly) {
  wnd->LButtonDownSelect(MK_LBUTTON, CPoint(100, 50));
  EXPECT_EQ(wnd->m_iBandDrag, 5);
  EXPECT_EQ(wnd->m_LineCursor[1].bDragging, 1);
  EXPECT_EQ(wnd->m_LineCursor[0].bDragging, 0);
  EXPECT_TRUE(wnd->IsBandEditOpen());
  EXPECT_EQ(wnd->m_rcBand, CRect(0, 30, 200, 70));
  EXPECT_EQ(wnd->m_rcBandMin, CRect(95, 45, 105, 55));   // 10 % of the image height
  EXPECT_EQ(wnd->m_rcBandMax, CRect(50, 0, 150, 100));   // the image height
  // A click leaves the edit open for the next press; a press outside the band closes it.
  wnd->LButtonUpSelect(0, CPoint(100, 50));
  EXPECT_TRUE(wnd->IsBandEditOpen());
  wnd->LButtonDownSelect(MK_LBUTTON, CPoint(20, 10));
  EXPECT_FALSE(wnd->IsBandEditOpen());
  EXPECT_TRUE(wnd->m_rcBand.IsRectEmpty());
  // Without a band (no cross-section height) the press opens nothing to drag.
  doc->GetCrossSectionImageData(kKey)->SetHeightMM(0);
  wnd->LButtonDownSelect(MK_LBUTTON, CPoint(100, 50));
  EXPECT_EQ(wnd->HitTestBand(CPoint(100, 50)), 0);
}

// The lines and the band's edges lie where the window stands them (client pixels): one vertical
// line, the band's dotted edges on its rows with brackets at its corners.
TEST_F(PanBitmapWndTest, LinesAndBandEdgesAreDrawnOnTheirOwnRowsAndColumns) {
  const auto red = [](const QImage& picture, const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += picture.pixel(x, y) == qRgb(255, 0, 0);
    return n;
  };
  const QImage plain = Picture();
  std::vector<int> columns;
  for (int x = 0; x < 200; ++x)
    if (red(plain, QRect(x, 0, 1, 100)) > 50) columns.push_back(x);
  EXPECT_EQ(columns, std::vector<int>{100});
  EXPECT_EQ(red(plain, QRect(0, 30, 200, 1)), 1);  // the vertical line only
  wnd->LButtonDownSelect(MK_LBUTTON, CPoint(100, 50));
  ASSERT_EQ(wnd->GetBandRect(), CRect(0, 30, 200, 70));
  const QImage band = Picture();
  for (const int y : {30, 70}) {
    EXPECT_GT(red(band, QRect(0, y, 200, 1)), 60) << "the dotted edge on row " << y;
    EXPECT_EQ(red(band, QRect(30, y - 1, 60, 1)), 0) << y;
    EXPECT_EQ(red(band, QRect(30, y + 1, 60, 1)), 0) << y;
  }
  EXPECT_EQ(red(band, QRect(0, 31, 1, 19)), 19) << "the top left bracket";
  EXPECT_EQ(red(band, QRect(199, 51, 1, 19)), 19) << "the bottom right bracket";
}

TEST_F(PanBitmapWndTest, BandEdgesStayWithinTenAndHundredPercentAndSymmetric) {
  wnd->LButtonDownSelect(MK_LBUTTON, CPoint(100, 50));
  wnd->LButtonUpSelect(0, CPoint(100, 50));
  struct Step {
    int edge;             // the edge pressed: its row
    std::vector<int> ys;  // rows moved to
    int top, bottom;      // the band afterwards
  } steps[] = {
      {30, {5}, 5, 95},        // top edge up
      {5, {-20}, 5, 95},       // outside the image rows: nothing
      {5, {48}, 45, 55},       // not lower than 10 %
      {45, {0}, 0, 100},       // as high as the image
      {100, {60}, 40, 60},     // bottom edge, the top follows
      {60, {99}, 1, 99},
  };
  for (const Step& s : steps) {
    wnd->LButtonDownSelect(MK_LBUTTON, CPoint(30, s.edge));
    ASSERT_TRUE(wnd->m_iBandDrag == 2 || wnd->m_iBandDrag == 4) << s.edge;
    wnd->MouseMoveSelect(MK_LBUTTON, CPoint(31, s.edge));  // the first move only arms the drag
    for (int y : s.ys) wnd->MouseMoveSelect(MK_LBUTTON, CPoint(31, y));
    EXPECT_EQ(wnd->m_rcBand.top, s.top) << s.edge;
    EXPECT_EQ(wnd->m_rcBand.bottom, s.bottom) << s.edge;
    EXPECT_EQ(wnd->m_rcBand.top + wnd->m_rcBand.bottom, 100) << s.edge;
    // Keep the edit open for the next step: back to the centre-line state without ending it.
    wnd->m_iBandDrag = 5;
    wnd->m_bLineDrag = 0;
    wnd->m_bMoved = 0;
  }
  const double height = (99 - 1) / 4.0;
  EXPECT_NE(wnd->m_trackingTip.strText.find(plat::FormatText(L"%.3fmm", height)), std::wstring::npos);
  wnd->m_iBandDrag = 4;
  wnd->m_bLineDrag = 1;
  wnd->LButtonUpSelect(0, CPoint(31, 99));
  const auto posted = parent.Of(WMU_CHANGE_XSEC_DIMENSIONS);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_FLOAT_EQ(slicetest::FloatOf(posted[0].lParam), static_cast<float>(height));
  EXPECT_FALSE(wnd->IsBandEditOpen());
}

TEST_F(PanBitmapWndTest, ZeroWidthStripIsOnePixelWide) {
  wnd->SetLineStyle(3, 1, FALSE);
  wnd->m_crStrips = RGB(0, 255, 0);
  wnd->m_byStripAlpha = 255;
  wnd->AddStrip(50, 50, FALSE);
  wnd->AddStrip(120, 130, FALSE);
  EXPECT_EQ(wnd->m_setStripsPx, (std::set<std::pair<int, int>>{{50, 51}, {120, 130}}));
  const QImage picture = Picture();
  const auto green = [&](int x) { return picture.pixel(x, 40) == qRgb(0, 255, 0); };
  EXPECT_FALSE(green(49));
  EXPECT_TRUE(green(50));
  EXPECT_FALSE(green(51));
  EXPECT_FALSE(green(119));
  EXPECT_TRUE(green(120));
  EXPECT_TRUE(green(129));
  EXPECT_FALSE(green(130));
  // A resize rebuilds the pixel strips from the voxel strips.
  wnd->ResizeWindow(100, 50, TRUE);
  EXPECT_EQ(wnd->m_setStripsPx, (std::set<std::pair<int, int>>{{25, 26}, {60, 65}}));
}

TEST_F(PanBitmapWndTest, MidSagittalLineHidesDuringTheBandEditAndWithAHiddenLine) {
  Curve().m_dmmMidSagittalLinePos = 35;  // 10 mm right of the centre: column 140
  ASSERT_TRUE(Curve().IsMidSagittalLineShown());
  const QImage plain = Picture();
  EXPECT_TRUE(wnd->m_bMidSagittalLineDrawn);
  EXPECT_TRUE(wnd->HitTestMidSagittalLine(CPoint(141, 20), FALSE));
  wnd->LButtonDownSelect(MK_LBUTTON, CPoint(100, 50));
  const QImage editing = Picture();
  EXPECT_FALSE(wnd->m_bMidSagittalLineDrawn);
  // The inverted column is there without the band edit only.
  EXPECT_NE(plain.pixel(140, 20), editing.pixel(140, 20));
  EXPECT_EQ(plain.pixel(139, 20), editing.pixel(139, 20));
  wnd->OnCmdMsg(32851, CN_COMMAND, nullptr);  // Esc ends the edit
  EXPECT_FALSE(wnd->IsBandEditOpen());
  Picture();
  EXPECT_TRUE(wnd->m_bMidSagittalLineDrawn);
  wnd->SetLineStyle(1, 1, FALSE);
  Picture();
  EXPECT_FALSE(wnd->m_bMidSagittalLineDrawn);
  // A locked line answers only the test that ignores the lock.
  wnd->SetLineStyle(1, 2, FALSE);
  Curve().m_bLockMidSagittalLine = TRUE;
  EXPECT_FALSE(wnd->HitTestMidSagittalLine(CPoint(141, 20), FALSE));
  EXPECT_TRUE(wnd->HitTestMidSagittalLine(CPoint(141, 20), TRUE));
}

TEST_F(PanBitmapWndTest, ZoomRegionFrameAtTheCrossingExceptDuringTheBandEdit) {
  // A 20 mm region at 4 pixels per mm about the crossing (100, 50): a square from (60, 10) to
  // (140, 90) in SELECT (right and bottom edges exclusive).
  slicetest::FillZoomRecord(*doc);
  doc->m_bZoomReconstructionMode = FALSE;
  const QImage plain = Picture();
  doc->m_bZoomReconstructionMode = TRUE;  // the document shows the region
  const QImage region = Picture();
  for (const CPoint p : {CPoint(60, 70), CPoint(139, 30), CPoint(80, 10), CPoint(120, 89)})
    EXPECT_NE(region.pixel(p.x, p.y), plain.pixel(p.x, p.y)) << p.x << "," << p.y;
  for (const CPoint p : {CPoint(80, 70), CPoint(40, 70), CPoint(160, 30)})
    EXPECT_EQ(region.pixel(p.x, p.y), plain.pixel(p.x, p.y)) << p.x << "," << p.y;
  wnd->LButtonDownSelect(MK_LBUTTON, CPoint(100, 50));  // the band edit hides it
  ASSERT_TRUE(wnd->IsBandEditOpen());
  EXPECT_EQ(Picture().pixel(60, 80), plain.pixel(60, 80));  // off the band's edges (rows 30 and 70)
  doc->GetZRKDData(TRUE).Clear();
}

TEST_F(PanBitmapWndTest, MidSagittalDragOnAReversedPanoramaKeepsTheLineUnderTheCursor) {
  Curve().m_dmmMidSagittalLinePos = 35;
  wnd->m_slicePlane.bReverseHorizontal = TRUE;  // shown 15 mm from the left end: plane x -10 mm, column 140
  wnd->SetLineStyle(3, 1, FALSE);
  wnd->m_LineCursor[0].uStyle = 2;
  wnd->SetLinePosClient(1, 10, TRUE, TRUE);  // the vertical line away from the mid-sagittal line
  wnd->LButtonDownSelect(MK_LBUTTON, CPoint(141, 20));
  ASSERT_EQ(wnd->m_bMidSagittalDrag, 1);
  wnd->MouseMoveSelect(MK_LBUTTON, CPoint(60, 20));  // plane x = +10 mm on the reversed plane
  const auto updates = parent.messages;
  ASSERT_FALSE(updates.empty());
  EXPECT_EQ(updates.back().message, WMU_UPDATE_MIDSAGITTAL);
  const float stored = slicetest::FloatOf(updates.back().lParam);
  Curve().m_dmmMidSagittalLinePos = stored;
  EXPECT_FLOAT_EQ(stored, 15.0f);
  EXPECT_EQ(wnd->PlaneMMToClient(C2DVectorD(wnd->GetMidSagittalOffsetMM(), 0)).x, 60);
  wnd->LButtonUpSelect(0, CPoint(60, 20));
  EXPECT_EQ(parent.messages.back().message, WMU_UPDATE_MIDSAGITTAL);
  EXPECT_EQ(parent.messages.back().wParam, 1u);
}

TEST_F(PanBitmapWndTest, StraightArchMapsByArcLengthAsScipy) {
  ORVTEST_REQUIRE_REFERENCE(orvtest::HavePythonModules("numpy, scipy.integrate"),
                            orvtest::PythonReference("numpy, scipy.integrate"));
  // A straight arch of 50 mm along x with unevenly spaced points, the panorama as long.
  const std::vector<C3DVectorD> points{{10, 20, 5}, {18, 20, 5}, {30, 20, 5}, {44, 20, 5}, {60, 20, 5}};
  wnd->m_spline = CCardinalSpline3D();
  for (const auto& p : points) wnd->m_spline.m_vecv3ddControlPoints.push_back(p);
  wnd->m_spline.Calculate(0.1, 0.5);
  wnd->m_slicePlane.fWidthVx = 200;  // 50 mm
  wnd->m_slicePlane.vectVertical = C3DVectorD(0, 0, 1);
  std::ostringstream input;
  std::vector<C3DVectorD> ours;
  for (double x = -25; x <= 25; x += 1.25)
    for (const double y : {-3.0, 0.0, 4.5}) {
      ours.push_back(wnd->PlaneMMToVolume(C2DVectorD(x, y)));
      input << plat::FormatText("%.17g %.17g\n", x, y);
    }
  const std::string script = R"(
import sys, numpy as np
from scipy.integrate import quad
from scipy.optimize import brentq
P = np.array([[10, 20, 5], [18, 20, 5], [30, 20, 5], [44, 20, 5], [60, 20, 5]], float)
n = len(P)
M = np.array([0.5 * (P[min(i + 1, n - 1)] - P[max(i - 1, 0)]) for i in range(n)])
def point(t):
    i = min(int(t), n - 2); u = t - i
    h = [2*u**3 - 3*u**2 + 1, u**3 - 2*u**2 + u, -2*u**3 + 3*u**2, u**3 - u**2]
    return h[0] * P[i] + h[1] * M[i] + h[2] * P[i + 1] + h[3] * M[i + 1]
def speed(t):
    i = min(int(t), n - 2); u = t - i
    d = [6*u**2 - 6*u, 3*u**2 - 4*u + 1, -6*u**2 + 6*u, 3*u**2 - 2*u]
    return np.linalg.norm(d[0] * P[i] + d[1] * M[i] + d[2] * P[i + 1] + d[3] * M[i + 1])
def length(t):
    return sum(quad(speed, k, min(k + 1, t), epsabs=1e-12)[0] for k in range(int(np.ceil(t))) if k < t)
for line in sys.stdin:
    if not line.strip(): continue
    x, y = map(float, line.split())
    s = x + 25
    t = 0.0 if s <= 0 else (n - 1.0 if s >= length(n - 1) else brentq(lambda t: length(t) - s, 0, n - 1, xtol=1e-12))
    p = point(t) + np.array([0, 0, 1.0]) * y
    print(repr(p[0]), repr(p[1]), repr(p[2]), repr(s))
)";
  std::istringstream out(slicetest::RunPython(script, input.str()));
  for (const C3DVectorD& p : ours) {
    double x = 0, y = 0, z = 0, s = 0;
    ASSERT_TRUE(out >> x >> y >> z >> s);
    // The sampler's lengths are sums of 1000 steps per segment and the search stops within
    // 1/1000 mm: within 0.2 % of the exact arc length.
    EXPECT_NEAR(p.x, x, 2e-3 * std::max(s, 1.0)) << s;
    EXPECT_NEAR(p.y, y, 1e-9) << s;
    EXPECT_NEAR(p.z, z, 1e-9) << s;
  }
  // Beyond the ends nothing is found: the origin.
  EXPECT_EQ(wnd->PlaneMMToVolume(C2DVectorD(26, 0)), C3DVectorD(0, 0, 0));
}

// An implant that draws a red rectangle tilted through the window's plane (volume z = 2.5 mm):
// x 10 to 40 mm, y 5 to 20 mm, behind the plane left of x = 25 mm and in front of it to the right,
// depth-tested, so only its right half (columns 100 to 160, rows 20 to 80) shows over the image.
class CTiltedImplant : public C3DObjectBase, public IImplantOverlayObject {
 public:
  bool HasModelData() const override { return true; }
  std::vector<std::wstring>& GetLinkedLabelUids() override { return m_labels; }
  void Render(CRenderContext*, COLORREF, BOOL) override {
    method = GetRenderingMethod();
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    viewports.push_back(viewport);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glColor3f(1, 0, 0);
    glBegin(GL_QUADS);
    for (const auto& [x, y] : {std::pair{10.0, 5.0}, {40.0, 5.0}, {40.0, 20.0}, {10.0, 20.0}})
      glVertex3d(x, 2.5 + (x - 25) * 0.2, -y);  // GL (x, z, -y)
    glEnd();
  }
  BOOL HitTestBodyAndHandle(const C3DVectorD&, const C3DVectorD&) override { return FALSE; }
  BYTE method = 0xFF;
  std::vector<std::array<GLint, 4>> viewports;

 private:
  std::vector<std::wstring> m_labels;
};

TEST_F(PanBitmapWndTest, StripComposedPictureEqualsTheOnePlaneTexturePicture) {
  ORVTEST_REQUIRE_REFERENCE(orvtest::HaveProgram("compare"), "ImageMagick's compare");
  // A smooth pattern over 200 x 100; strips of uneven widths, one of a single column.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x)
      wnd->m_a2dRGBImage(x, y) =
          RGBQUAD{static_cast<BYTE>(128 + 100 * std::sin(x * 0.07)), static_cast<BYTE>(128 + 90 * std::cos(y * 0.11)),
                  static_cast<BYTE>((x + 2 * y) % 256), 0};
  wnd->widths = {17, 1, 40, 33, 9, 64, 36};
  const int sharedMax = wnd->GetMaxTextureSize();
  const struct {
    const char* what;
    int maxTexture;       // 64: the image in 4 x 2 tiles, strips crossing tile edges
    bool implant;         // each strip draws it on its own plane against the plane's depth
    double sectionWidth;  // the objects' depth range: half of it before and behind the eye
    std::array<bool, 3> red;  // at columns 70 (behind the plane), 110 and 130 of row 50
    bool hidden = false;      // a hidden implant is not drawn (this one draws whenever asked)
  } cases[] = {
      {"one texture", sharedMax, false, 250, {false, false, false}},
      {"64-texel tiles", 64, false, 250, {false, false, false}},
      {"tilted implant", sharedMax, true, 250, {false, true, true}},
      {"tilted implant, 64-texel tiles", 64, true, 250, {false, true, true}},
      // The eye 0.25 mm before the plane, the range 1 mm either side: the implant is cut at x =
      // 31.25 mm (column 125); this one differs from the image window's pass.
      {"tilted implant, 2 mm sections", sharedMax, true, 2, {false, true, false}},
      {"hidden implant", sharedMax, true, 250, {false, false, false}, true},
  };
  const std::filesystem::path dir = orvtest::MakeTempDir("panstrips");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    wnd->SetMaxTextureSize(c.maxTexture);
    doc->GetCrossSectionImageData(kKey)->SetWidthMM(c.sectionWidth);
    if (c.implant && doc->m_implants.IsEmpty()) doc->m_implants.AddObject(new CTiltedImplant, TRUE, FALSE);
    auto* pImplant = c.implant ? dynamic_cast<CTiltedImplant*>(doc->m_implants.GetObjects().front()) : nullptr;
    if (pImplant) pImplant->viewports.clear(), pImplant->SetVisible(!c.hidden);
    const QImage strips = wnd->ComposeStrips();
    ASSERT_FALSE(strips.isNull()) << "no GL context";
    ASSERT_EQ(strips.size(), QSize(200, 100));
    const QRgb red = qRgb(255, 0, 0);
    EXPECT_EQ((std::array<bool, 3>{strips.pixel(70, 50) == red, strips.pixel(110, 50) == red,
                                   strips.pixel(130, 50) == red}),
              c.red);
    if (pImplant) {
      // Each strip's objects are drawn in place: the viewport is the strip's own columns.
      std::vector<std::array<GLint, 4>> expected;
      int left = 0;
      if (!c.hidden)
        for (int width : wnd->widths) expected.push_back({left, 0, width, 100}), left += width;
      EXPECT_EQ(pImplant->viewports, expected);
    }
    if (c.sectionWidth < 250 || c.hidden) continue;
    wnd->CBitmapWnd::PrepareTextureImage();
    const QImage single = wnd->DrawOpenGLPart(CRect(0, 0, 200, 100), wnd->m_slicePlane, TRUE);
    ASSERT_FALSE(single.isNull());
    const std::filesystem::path a = dir / "strips.png", b = dir / "single.png";
    ASSERT_TRUE(strips.convertToFormat(QImage::Format_RGB888).save(QString::fromStdString(a.string()), "PNG"));
    ASSERT_TRUE(single.convertToFormat(QImage::Format_RGB888).save(QString::fromStdString(b.string()), "PNG"));
    std::string metric;
    const int rc = orvtest::RunCommand("compare -metric AE -fuzz 0.8% " + orvtest::Quote(a) + " " + orvtest::Quote(b) +
                                           " null: 2>&1",
                                       &metric);
    EXPECT_NE(rc, 2) << metric;
    char* end = nullptr;
    const double differing = plat::ParseDouble(metric.c_str(), &end);
    ASSERT_NE(end, metric.c_str()) << metric;
    EXPECT_EQ(differing, 0) << metric;
  }
  // The implants' rendering method follows "3D Drawing on Slices", as in the image window's pass.
  ASSERT_FALSE(doc->m_implants.IsEmpty());
  auto* pImplant = dynamic_cast<CTiltedImplant*>(doc->m_implants.GetObjects().front());
  ASSERT_NE(pImplant, nullptr);
  pImplant->SetVisible(TRUE);
  for (const auto& [on, method] : {std::pair{TRUE, 1}, {FALSE, 4}}) {
    CBitmapWnd::DrawSettings().bEnable3DDrawingOnPlanes = on;
    wnd->ComposeStrips();
    EXPECT_EQ(pImplant->method, method) << on;
  }
  CBitmapWnd::DrawSettings() = CBitmapWnd::CDrawSettings();
}

// A nerve canal hit within 1 mm of its point, and an implant that answers a given part (1 body,
// 2 handle) within 1 mm of its point.
class CPointTube : public C3DObjectBase, public ITubeOverlayObject {
 public:
  explicit CPointTube(const C3DVectorD& centre) : m_centre(centre) {}
  void SetDisplayValues(double, double) override {}
  void Render(CRenderContext*, COLORREF, BOOL) override {}
  std::vector<int> GetHitList(const C3DVectorD& point) override {
    return (point - m_centre).Length() < 1 ? std::vector<int>{1} : std::vector<int>{};
  }

 private:
  C3DVectorD m_centre;
};

class CPointImplant : public C3DObjectBase, public IImplantOverlayObject {
 public:
  CPointImplant(const C3DVectorD& centre, BOOL part) : m_centre(centre), m_part(part) {}
  bool HasModelData() const override { return true; }
  std::vector<std::wstring>& GetLinkedLabelUids() override { return m_labels; }
  void Render(CRenderContext*, COLORREF, BOOL) override {}
  BOOL HitTestBodyAndHandle(const C3DVectorD& point, const C3DVectorD& direction) override {
    directions.push_back(direction);
    return (point - m_centre).Length() < 1 ? m_part : 0;
  }
  std::vector<C3DVectorD> directions;

 private:
  C3DVectorD m_centre;
  BOOL m_part;
  std::vector<std::wstring> m_labels;
};

TEST_F(PanBitmapWndTest, HitTestFindsCanalsAndImplantBodiesOnTheArch) {
  // A straight arch of 50 mm along x at y 20, z 5 mm: client column x is arc length (x - 100) / 4 +
  // 25 mm, row 50 the arch's height. The flat plane's own mapping (y 12.5 mm) misses both objects.
  wnd->m_spline = CCardinalSpline3D();
  for (const double x : {10.0, 30.0, 60.0}) wnd->m_spline.m_vecv3ddControlPoints.push_back(C3DVectorD(x, 20, 5));
  wnd->m_spline.Calculate(0.1, 0.5);
  wnd->m_slicePlane.fWidthVx = 200;
  wnd->m_slicePlane.vectVertical = C3DVectorD(0, 0, 1);
  wnd->m_slicePlane.vectNormal = C3DVectorD(0, 1, 0);
  auto* pTube = new CPointTube(C3DVectorD(20, 20, 5));  // arc 10 mm: column 40
  doc->m_tubes.AddObject(pTube, TRUE, FALSE);
  const struct {
    const char* what;
    BOOL part;     // what the implant at arc 35 mm (column 140) answers
    int column;
    bool found;    // the tube at column 40, the implant at 140
  } cases[] = {
      {"canal", 1, 40, true},          {"implant body", 1, 140, true}, {"implant handle", 2, 140, false},
      {"nothing there", 1, 100, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto* pImplant = new CPointImplant(C3DVectorD(45, 20, 5), c.part);
    doc->m_implants.AddObject(pImplant, TRUE, FALSE);
    C3DObjectBase* pExpected = !c.found ? nullptr : c.column == 40 ? static_cast<C3DObjectBase*>(pTube) : pImplant;
    EXPECT_EQ(wnd->HitTestObjects(CPoint(c.column, 50)), pExpected);
    // Past the canals the implants are asked along the plane's normal.
    if (c.column != 40) {
      ASSERT_FALSE(pImplant->directions.empty());
      EXPECT_EQ(pImplant->directions.back(), wnd->m_slicePlane.vectNormal);
    }
    doc->m_implants.RemoveAll();
  }
}

TEST_F(PanBitmapWndTest, JumpsReportTheVoxelColumnOfTheClick) {
  // Alt + Ctrl press: the vertical line jumps, the column (clamped to the image) as float bits.
  wnd->SetAltDown(TRUE);
  wnd->LButtonDownSelect(MK_LBUTTON | MK_CONTROL, CPoint(150, 20));
  wnd->SetAltDown(FALSE);
  EXPECT_NEAR(wnd->GetLinePositions().first, 12.5, 1e-9);
  auto posted = parent.Of(WMU_UPDATE_VX_POS);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].wParam, (static_cast<WPARAM>(kId) << 16) + 1);
  EXPECT_FLOAT_EQ(slicetest::FloatOf(posted[0].lParam), 150.0f);
  // Right press in the nerve tool: the column in the low half, the click's row in the high half.
  parent.messages.clear();
  wnd->RButtonDownNerve(MK_RBUTTON, CPoint(40, 77));
  posted = parent.Of(WMU_UPDATE_VX_POS);
  ASSERT_EQ(posted.size(), 1u);
  const auto bits = static_cast<std::uint64_t>(posted[0].lParam);
  EXPECT_FLOAT_EQ(slicetest::FloatOf(static_cast<LPARAM>(bits & 0xFFFFFFFFu)), 40.0f);
  EXPECT_EQ(bits >> 32, 77u);
  EXPECT_NEAR(wnd->GetLinePositions().first, -15.0, 1e-9);
}

TEST_F(PanBitmapWndTest, CrossSectionRulerCountsIntervals) {
  // Interval 2.5 mm at 4 px/mm: a tick every 10 pixels from the image's left edge (the right edge
  // when reversed); ticks 0, 10, 20 long, 5 and 15 medium.
  doc->GetCrossSectionImageData(kKey)->SetInterval(2.5);
  wnd->m_bScaleRulerToCrossSections = 1;
  for (const BOOL reversed : {FALSE, TRUE}) {
    wnd->m_slicePlane.bReverseHorizontal = reversed;
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    CDC dc(&image);
    wnd->DrawHorizontalRuler(&dc, CRect(0, 0, 200, 100), RGB(255, 255, 255), FALSE, FALSE);
    const auto tickLength = [&](int x) {
      int n = 0;
      for (int y = 97; y > 80 && image.pixel(x, y) == qRgb(255, 255, 255); --y) ++n;
      return n;
    };
    for (int k = 0; k < 20; ++k) {
      const int x = reversed ? 200 - 10 * k : 10 * k;
      if (x >= 200) continue;
      const int expected = k % 10 == 0 ? 11 : k % 5 == 0 ? 8 : 4;
      EXPECT_EQ(tickLength(x), expected) << k << (reversed ? " reversed" : "");
      EXPECT_EQ(tickLength(reversed ? x - 5 : x + 5), 0) << k;
    }
  }
}

// The panorama's plane keeps plane millimetres (as the curve's pseudo panorama does); the arch
// bends 3 mm out of the straight line, so a vertex taken through it would not lie on the plane.
class PanoramaMeasureTest : public PanBitmapWndTest {
 protected:
  void SetUp() override {
    PanBitmapWndTest::SetUp();
    wnd->m_slicePlane.b2DMode = TRUE;
    wnd->m_spline = CCardinalSpline3D();
    for (const C3DVectorD& p : {C3DVectorD(0, 0, 5), C3DVectorD(20, 3, 5), C3DVectorD(40, 0, 5), C3DVectorD(60, -3, 5)})
      wnd->m_spline.m_vecv3ddControlPoints.push_back(p);
    wnd->m_spline.Calculate(0.1, 0.5);
    doc->SetToolMode(3, 0);
  }
  const std::list<C3DObjectBase*>& Objects() const { return doc->m_panoramaAnnotations.GetObjects(); }
};

TEST_F(PanoramaMeasureTest, LengthShowsThePanoramaDistanceAtItsLastVertex) {
  // (20, 20) to (140, 70) at 4 pixels per mm: 30 mm across, 12.5 mm down, 32.5 mm.
  wnd->OnLButtonDown(MK_LBUTTON, CPoint(20, 20));
  wnd->OnLButtonUp(0, CPoint(20, 20));
  wnd->OnMouseMove(0, CPoint(80, 45));
  wnd->OnLButtonDown(MK_LBUTTON, CPoint(140, 70));
  wnd->OnLButtonUp(0, CPoint(140, 70));
  wnd->OnLButtonDblClk(MK_LBUTTON, CPoint(140, 70));
  ASSERT_EQ(Objects().size(), 1u);
  EXPECT_TRUE(doc->m_annotations.GetObjects().empty());
  auto* pLine = dynamic_cast<CLine2D*>(Objects().front());
  ASSERT_NE(pLine, nullptr);
  EXPECT_NEAR(pLine->m_dValue, 32.5, 1e-9);
  EXPECT_EQ(pLine->m_strLabel, L" 32.50 mm ");
  for (const C3DVectorD& v : pLine->GetVertices()) EXPECT_EQ(v.z, 0.0);
  // The value is drawn beside the last vertex: the text's pixels are there.
  const QImage withText = Picture();
  const RECT label = pLine->GetDragRect();
  pLine->bShowText = FALSE;
  const QImage withoutText = Picture();
  QRect changed;
  for (int y = 0; y < withText.height(); ++y)
    for (int x = 0; x < withText.width(); ++x)
      if (withText.pixel(x, y) != withoutText.pixel(x, y)) changed |= QRect(x, y, 1, 1);
  ASSERT_FALSE(changed.isEmpty());
  const QPoint centre = changed.center();
  EXPECT_LT(std::abs(centre.x() - 140) + std::abs(centre.y() - 70), 60)
      << centre.x() << "," << centre.y() << " label " << label.left << "," << label.top << "," << label.right << ","
      << label.bottom;
}

TEST_F(PanoramaMeasureTest, EscEndsAnOpenLengthThenTheToolAndTheBandEdit) {
  wnd->OnLButtonDown(MK_LBUTTON, CPoint(20, 20));
  ASSERT_NE(wnd->m_pEditObject, nullptr);
  wnd->OnCmdMsg(32851, CN_COMMAND, nullptr);
  EXPECT_EQ(wnd->m_pEditObject, nullptr);
  EXPECT_EQ(doc->m_iToolMode, 3);
  EXPECT_TRUE(Objects().empty());
  wnd->OnCmdMsg(32851, CN_COMMAND, nullptr);
  EXPECT_EQ(doc->m_iToolMode, 1);
  // In SELECT a band edit closes and the selection goes.
  wnd->LButtonDownSelect(MK_LBUTTON, CPoint(100, 50));
  wnd->LButtonUpSelect(0, CPoint(100, 50));
  ASSERT_TRUE(wnd->IsBandEditOpen());
  wnd->OnCmdMsg(32851, CN_COMMAND, nullptr);
  EXPECT_FALSE(wnd->IsBandEditOpen());
  EXPECT_EQ(doc->GetActiveObject(), nullptr);
}

TEST_F(PanBitmapWndTest, DoubleClickInSelectOpensThePanoramaMeasurementWindow) {
  RegisterSliceViews();  // as the program starts: the measurement window is the opener
  wnd->AddStrip(10, 20, FALSE);
  wnd->m_bScaleRulerToCrossSections = 1;
  doc->SetToolMode(3, 0);  // another tool: no window
  wnd->OnLButtonDblClk(MK_LBUTTON, CPoint(60, 40));
  EXPECT_EQ(wnd->m_pMeasurementWnd, nullptr);
  doc->SetToolMode(1, 0);
  wnd->OnLButtonDblClk(MK_LBUTTON, CPoint(60, 40));
  auto* pFrame = dynamic_cast<CMeasurementFrameWnd*>(wnd->m_pMeasurementWnd);
  ASSERT_NE(pFrame, nullptr);
  auto* pView = dynamic_cast<CPanMeasurementView*>(pFrame->GetView());
  ASSERT_NE(pView, nullptr);
  auto* pCopy = dynamic_cast<CPanBitmapWnd*>(pView->m_pImageWnd.get());
  ASSERT_NE(pCopy, nullptr);
  EXPECT_NE(pCopy, wnd.get());
  // Both line cursors hidden in the copy; the panorama's own state copied.
  EXPECT_EQ(pCopy->m_LineCursor[0].uStyle, 1);
  EXPECT_EQ(pCopy->m_LineCursor[1].uStyle, 1);
  EXPECT_EQ(pCopy->m_setStripsVx, wnd->m_setStripsVx);
  EXPECT_EQ(pCopy->m_strCurveKey, kKey);
  EXPECT_EQ(pCopy->m_bScaleRulerToCrossSections, 1);
  EXPECT_FALSE(pCopy->m_bEnablePopups);
  // The source keeps its lines.
  EXPECT_EQ(wnd->m_LineCursor[0].uStyle, 2);
  // A second double click brings the open window back: still one.
  wnd->OnLButtonDblClk(MK_LBUTTON, CPoint(60, 40));
  EXPECT_EQ(wnd->m_pMeasurementWnd, pFrame);
  // Closed, the next double click opens a new one; the source going closes it without a call back.
  pFrame->OnClose();
  QApplication::processEvents();
  EXPECT_EQ(wnd->m_pMeasurementWnd, nullptr);
  wnd->OnLButtonDblClk(MK_LBUTTON, CPoint(60, 40));
  ASSERT_NE(wnd->m_pMeasurementWnd, nullptr);
  EXPECT_NE(wnd->m_pMeasurementWnd->GetWidget(), nullptr);
  wnd.reset();
  QApplication::processEvents();
  QApplication::processEvents();
}

TEST_F(PanBitmapWndTest, SourceGoneWhileTheCalibrationQuestionKeepsTheWindow) {
  RegisterSliceViews();
  wnd->OnLButtonDblClk(MK_LBUTTON, CPoint(60, 40));
  auto* pFrame = dynamic_cast<CMeasurementFrameWnd*>(wnd->m_pMeasurementWnd);
  ASSERT_NE(pFrame, nullptr);
  // The calibration changed meanwhile; the user cancels the question the closing asks.
  doc->m_hounsfieldUnits.dIntercept += 100;
  plat::ui::MessageBoxRecorder boxes;
  boxes.Expect(L"Create a new volume with the modified hounsfield unit offset?", MB_ICONQUESTION, MB_YESNOCANCEL,
               IDCANCEL);
  wnd.reset();
  EXPECT_TRUE(boxes.Failures().empty()) << ::testing::PrintToString(boxes.Failures());
  ASSERT_NE(pFrame->GetWidget(), nullptr);  // still open, its source forgotten
  EXPECT_EQ(pFrame->m_pOwner, nullptr);
  boxes.Expect(L"Create a new volume with the modified hounsfield unit offset?", MB_ICONQUESTION, MB_YESNOCANCEL,
               IDNO);
  pFrame->OnClose();
  EXPECT_EQ(pFrame->GetWidget(), nullptr);
  QApplication::processEvents();
  QApplication::processEvents();
}

TEST_F(PanBitmapWndTest, RenderToBitmapHidesLinesStripsAndMidSagittalLineThenRestores) {
  wnd->AddStrip(10, 20, FALSE);
  wnd->SetLineStyle(1, 6, FALSE);
  struct Case {
    double pos;  // -1: no position, so the shown flag comes back cleared
    BOOL after;
  } cases[] = {{30, TRUE}, {-1, FALSE}};
  for (const Case& c : cases) {
    Curve().m_dmmMidSagittalLinePos = c.pos;
    Curve().m_bShowMidSagittalLine = TRUE;
    wnd->seen.clear();
    EXPECT_FALSE(wnd->RenderToBitmap(CRect(0, 0, 200, 100), FALSE).isNull());
    ASSERT_EQ(wnd->seen.size(), 1u);
    EXPECT_EQ(wnd->seen[0], (std::array<int, 4>{0, 0, 1, 1}));
    EXPECT_EQ(wnd->m_bShowStrips, 1);
    EXPECT_EQ(wnd->m_LineCursor[0].uStyle, 6);
    EXPECT_EQ(wnd->m_LineCursor[1].uStyle, 2);
    EXPECT_EQ(Curve().m_bShowMidSagittalLine, c.after);
  }
}

}  // namespace panbitmapwnd_test
