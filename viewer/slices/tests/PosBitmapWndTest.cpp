// The position window: line placement by mask, hit widths from the settings, rotation steps against
// a numpy signed angle, series bands against a Python reference, drags at the image edge, the
// coordinate read-out under a comma-decimal locale, arrow keys on reversed planes and the wheel.
#include <gtest/gtest.h>

#include <QTest>
#include <cmath>
#include <memory>
#include <random>
#include <sstream>

#include "platform/testsupport/CommaLocale.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/text/NumberText.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/shell/MainTabDocument.h"
#include "viewer/model/Line2D.h"
#include "viewer/slices/PosBitmapWnd.h"
#include "viewer/slices/tests/SliceTestSupport.h"
#include "viewer/windows/ResourceCursors.h"

namespace posbitmapwnd_test {
using slicetest::CRecordingParent;

constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\Halvex\\Orvella\\Settings";
constexpr int kId = 7;

// The layout tab view as the document finds it: by its class name.
class CMainTabView : public CCmdTarget, public plat::ui::IDocumentView, public IMainTabLayouts {
  DECLARE_DYNAMIC(CMainTabView)

 public:
  void OnDocumentUpdate(plat::ui::IDocumentView*, LPARAM, CObject*) override {}
  void OnDocumentAttached(CDocument*) override {}
  int GetCurrentLayout() const override { return layout; }
  void ShowLayout(int) override {}
  void LeaveAirwayLayout() override {}
  void ShowAirwayResultLayout() override {}
  int layout = 0;
};
IMPLEMENT_DYNAMIC(CMainTabView, CObject)

class PosBitmapWndTest : public slicetest::SliceWndTest<CPosBitmapWnd> {
 protected:
  void SetUp() override {
    SliceWndTest::SetUp();
    StartDocument(1);
    ASSERT_NO_FATAL_FAILURE(OpenWindow(std::make_unique<CPosBitmapWnd>(kId, L"Pos", doc.get()), kId));
    wnd->SetLineStyle(3, 2, FALSE);
    wnd->SetLinePosClient(1, 100, TRUE, TRUE);
    wnd->SetLinePosClient(2, 50, TRUE, TRUE);
    ForgetMessages();
  }
};

TEST_F(PosBitmapWndTest, SetLinePosClientMovesOneLineAndKeepsOutsideCoordinates) {
  struct Case {
    int mask, coordinate;
    double line0, line1;  // expected positions in mm (centre at (100, 50) pixels)
  } cases[] = {
      {3, 140, 10.0, 0.0},    // both bits: the vertical line alone
      {1, 20, -20.0, 0.0},
      {2, 10, 0.0, 10.0},     // y up: 40 pixels above the centre
      {2, 90, 0.0, -10.0},
      {1, 200, 0.0, 0.0},     // not below the client width
      {2, 100, 0.0, 0.0},
      {1, -1, 0.0, 0.0},
      {0, 30, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    wnd->SetLinePosClient(1, 100, TRUE, TRUE);
    wnd->SetLinePosClient(2, 50, TRUE, TRUE);
    wnd->SetLinePosClient(c.mask, c.coordinate, TRUE, TRUE);
    const auto [x, y] = wnd->GetLinePositions();
    EXPECT_NEAR(x, c.line0, 1e-9) << c.mask << " " << c.coordinate;
    EXPECT_NEAR(y, c.line1, 1e-9) << c.mask << " " << c.coordinate;
  }
}

TEST_F(PosBitmapWndTest, HitBandHalfWidthComesFromTheSettings) {
  // The crossing is at (100, 50). Each case: setting (or none), the largest offset that hits.
  struct Case {
    int setting;  // -1000: no value
    int reach;
  } cases[] = {{-1000, 4}, {8, 4}, {1, 0}, {2, 1}, {11, 5}, {-6, 0}};
  for (const Case& c : cases) {
    orvtest::ScopedRegistry fresh;
    if (c.setting != -1000)
      orvtest::SetRegistryDword(HKEY_CURRENT_USER, kSettingsKey, L"iHitTestWidthOfLineCursor",
                                static_cast<DWORD>(c.setting));
    EXPECT_EQ(wnd->HitTestLineCursors(CPoint(100 + c.reach, 10)), 1) << c.setting;
    EXPECT_EQ(wnd->HitTestLineCursors(CPoint(100 - c.reach, 10)), 1) << c.setting;
    EXPECT_EQ(wnd->HitTestLineCursors(CPoint(100 + c.reach + 1, 10)), 0) << c.setting;
    EXPECT_EQ(wnd->HitTestLineCursors(CPoint(20, 50 - c.reach)), 2) << c.setting;
    EXPECT_EQ(wnd->HitTestLineCursors(CPoint(20, 50 + c.reach + 1)), 0) << c.setting;
    EXPECT_EQ(wnd->HitTestLineCursors(CPoint(100, 50)), 3) << c.setting;
  }
  // A hidden line and a line being dragged are not hit.
  wnd->SetLineStyle(2, 1, FALSE);
  EXPECT_EQ(wnd->HitTestLineCursors(CPoint(100, 50)), 1);
  wnd->m_LineCursor[0].bDragging = 1;
  EXPECT_EQ(wnd->HitTestLineCursors(CPoint(100, 50)), 0);
}

TEST_F(PosBitmapWndTest, PoiModeOnTheXyzLayoutHitsBothLinesEverywhere) {
  CMainTabView tabs;
  doc->AddView(&tabs);
  // The layout panel's buttons set the document's mode (the active one's button sets 0).
  const auto setMode = [this](int iMode) {
    CXYZImageData& data = doc->m_xyzImageData;
    if (data.GetLayoutMode() != iMode) data.SetLayoutMode(iMode == 0 ? data.GetLayoutMode() : iMode);
  };
  struct Case {
    int layout, mode;
    int hit;  // at (20, 10), far from both lines
  } cases[] = {{0, 2, 3}, {1, 2, 0}, {2, 2, 0}, {0, 0, 0}, {0, 3, 0}};
  for (const Case& c : cases) {
    tabs.layout = c.layout;
    setMode(c.mode);
    EXPECT_EQ(wnd->HitTestLineCursors(CPoint(20, 10)), c.hit) << c.layout << " " << c.mode;
  }
  // A press anywhere drags both lines there.
  tabs.layout = 0;
  setMode(2);
  wnd->LButtonDownSelect(MK_LBUTTON, CPoint(20, 10));
  EXPECT_EQ(wnd->IsLineDragged(3), 1);
  EXPECT_NEAR(wnd->GetLinePositions().first, -20, 1e-9);
  EXPECT_NEAR(wnd->GetLinePositions().second, 10, 1e-9);
  wnd->LButtonUpSelect(0, CPoint(20, 10));
  doc->RemoveView(&tabs);
}

// Over an object away from the lines the hover shows the move cursor and the object's tooltip;
// away from it the arrow again.
TEST_F(PosBitmapWndTest, HoverOverAnObjectShowsTheMoveCursor) {
  const C3DSlicePlane& plane = wnd->m_slicePlane;
  auto* pLine = new CLine2D(plane.vectNormal, plane.GetCenterMM(), L"", L"");
  pLine->AddPoint(wnd->ClientToVolume(CPoint(20, 90)));
  pLine->AddPoint(wnd->ClientToVolume(CPoint(70, 90)));
  pLine->CompleteShape();
  pLine->szComments = L"8";
  doc->m_annotations.AddObject(pLine, TRUE, FALSE);
  wnd->OnMouseMove(0, CPoint(45, 90));
  EXPECT_EQ(wnd->m_hCursor, wnd->m_hCursor520);
  EXPECT_EQ(wnd->m_strTooltip, L"8");
  wnd->OnMouseMove(0, CPoint(45, 130));
  EXPECT_EQ(wnd->m_hCursor, wnd->m_hCursorArrow);
  EXPECT_EQ(wnd->m_strTooltip, L"");
}

TEST_F(PosBitmapWndTest, RotationStepsEqualTheNumpySignedAngle) {
  ORVTEST_REQUIRE_REFERENCE(orvtest::HavePythonModules("numpy"), orvtest::PythonReference("numpy"));
  wnd->SetLineStyle(3, 1, FALSE);  // no line to hit
  // Presses on the image centre's row or column start nothing; the centre is (100, 50).
  for (const CPoint p : {CPoint(100, 20), CPoint(150, 50), CPoint(100, 50)}) {
    wnd->LButtonDownSelect(MK_LBUTTON, p);
    EXPECT_EQ(wnd->m_bRotating, 0) << p.x << "," << p.y;
    wnd->LButtonUpSelect(0, p);
  }
  parent.messages.clear();
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> px(0, 199), py(0, 99);
  const CPoint press(160, 20);
  wnd->LButtonDownSelect(MK_LBUTTON, press);
  ASSERT_EQ(wnd->m_bRotating, 1);
  std::ostringstream input;
  std::vector<CPoint> moves{CPoint(160, 20), CPoint(165, 22)};  // the first arms it, the second sets the reference
  for (int i = 0; i < 60; ++i) moves.emplace_back(px(rng), py(rng));
  moves.emplace_back(moves.back());  // no step: nothing posted
  for (const CPoint& m : moves) {
    wnd->MouseMoveSelect(MK_LBUTTON, m);
    input << m.x << " " << m.y << "\n";
  }
  const std::vector<slicetest::Message> posted = parent.Of(WMU_ROTATE_SLICE);
  wnd->LButtonUpSelect(0, moves.back());
  ASSERT_EQ(parent.Of(WMU_RENDER_FINAL_IMAGE).size(), 1u);

  const std::string script = R"(
import sys, numpy as np
pts = [tuple(map(int, l.split())) for l in sys.stdin if l.strip()]
cx, cy = 100, 50
press = (160, 20); moved = False; ref = None
for (x, y) in pts:
    if not moved:
        if abs(x - press[0]) < 1 and abs(y - press[1]) < 1: continue
        ref = np.array([x - cx, y - cy], float); moved = True; continue
    v = np.array([x - cx, y - cy], float)
    if not v.any(): continue
    a = np.float32(np.arctan2(ref[0] * v[1] - ref[1] * v[0], ref @ v))
    if abs(a) < 1e-6: continue
    print(repr(float(a))); ref = v
)";
  std::istringstream out(slicetest::RunPython(script, input.str()));
  std::vector<double> expected;
  for (double a; out >> a;) expected.push_back(a);
  ASSERT_EQ(posted.size(), expected.size());
  ASSERT_GT(posted.size(), 40u);
  for (std::size_t i = 0; i < posted.size(); ++i) {
    EXPECT_EQ(posted[i].wParam, static_cast<WPARAM>(kId));
    EXPECT_NEAR(slicetest::FloatOf(posted[i].lParam), expected[i], 2e-5) << i;
  }
}

TEST_F(PosBitmapWndTest, SeriesBandsAndTheirClampEqualThePythonReference) {
  ORVTEST_REQUIRE_REFERENCE(orvtest::HavePythonModules("numpy"), orvtest::PythonReference("numpy"));
  // Plane 50 x 25 mm at 4 px/mm; logical rectangle of the prepared client area.
  const CRect logical(-100, -50, 100, 50);
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> pos(-30, 30), interval(0.3, 6), thickness(0, 3);
  std::uniform_int_distribution<int> count(0, 12), flag(0, 1);
  std::ostringstream input, got;
  for (int i = 0; i < 40; ++i) {
    CSeriesData series;
    series.m_dInterval = interval(rng), series.m_dThickness = thickness(rng), series.m_iCount = count(rng);
    const double p = pos(rng);
    const int vertical = flag(rng), reverseH = flag(rng), reverseV = flag(rng), extend = flag(rng);
    wnd->m_slicePlane.bReverseHorizontal = reverseH, wnd->m_slicePlane.bReverseVertical = reverseV;
    wnd->m_bExtendDicomRange = extend;
    input << plat::FormatText("%.17g %.17g %d %.17g %d %d %d %d\n", series.m_dInterval, series.m_dThickness,
                              series.m_iCount, p, vertical, reverseH, reverseV, extend);
    for (const auto& band : wnd->ComputeLineSeries(series, p, vertical, logical))
      got << band.q << " " << band.band.left << " " << band.band.top << " " << band.band.right << " "
          << band.band.bottom << "\n";
    got << "-\n";
  }
  const std::string script = R"(
import sys, math
def rnd(v): return int(math.floor(v + 0.5)) if v >= 0 else int(math.ceil(v - 0.5))
L, T, R, B = -100, -50, 100, 50
for line in sys.stdin:
    if not line.strip(): continue
    s, th, n, p, vert, rh, rv, ext = line.split()
    s, th, n, p = float(s), float(th), int(n), float(p)
    vert, rh, rv, ext = int(vert), int(rh), int(rv), int(ext)
    e = (200 if vert else 100) * 0.25
    ppm = 4.0
    if n == 0: c = 0.0
    else:
        span = (n - 1) * s; c = p
        if not ext:
            if c - span / 2 < -e / 2: c = -e / 2 + span / 2
            elif c + span / 2 > e / 2: c = e / 2 - span / 2
    b = rnd(th * ppm * 0.5)
    for k in range(n):
        q = rnd((c + (k - n // 2) * s) * ppm)
        if vert:
            l, t, r, bo = q - b, T, q + b, B
            if rh: l -= 1
            else: r += 1
        else:
            l, t, r, bo = L, q - b, R, q + b
            if rv: t += 1
            else: bo -= 1
        print(q, l, t, r, bo)
    print('-')
)";
  EXPECT_EQ(got.str(), slicetest::RunPython(script, input.str()));
}

TEST_F(PosBitmapWndTest, DragBelowTheImageStopsOnlyTheHorizontalLine) {
  ORVTEST_UNDER_COMMA_LOCALE(comma);
  wnd->LButtonDownSelect(MK_LBUTTON, CPoint(100, 50));  // the crossing: both lines
  ASSERT_EQ(wnd->m_bLineDrag, 1);
  EXPECT_EQ(wnd->IsLineDragged(3), 1);
  wnd->MouseMoveSelect(MK_LBUTTON, CPoint(120, 70));
  EXPECT_NEAR(wnd->GetLinePositions().first, 5.0, 1e-9);
  EXPECT_NEAR(wnd->GetLinePositions().second, -5.0, 1e-9);
  // Read-out: the crossing in the volume minus the plane centre (plane x = volume x, plane y = volume y).
  EXPECT_TRUE(wnd->m_trackingTip.bActive);
  EXPECT_EQ(wnd->m_trackingTip.strText, L"X:5.00 Y:-5.00 Z:0.00 mm");
  wnd->MouseMoveSelect(MK_LBUTTON, CPoint(140, 101));  // below the image
  EXPECT_NEAR(wnd->GetLinePositions().first, 10.0, 1e-9);
  EXPECT_NEAR(wnd->GetLinePositions().second, -5.0, 1e-9);
  wnd->LButtonUpSelect(0, CPoint(140, 101));
  EXPECT_FALSE(wnd->m_trackingTip.bActive);
  const auto finals = parent.Of(WMU_RENDER_FINAL_IMAGE);
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_EQ(finals[0].lParam, 3);
  std::vector<WPARAM> codes;
  for (const auto& m : parent.Of(WMU_UPDATE_VX_POS)) codes.push_back(m.wParam);
  const WPARAM id = static_cast<WPARAM>(kId) << 16;
  EXPECT_EQ(codes, (std::vector<WPARAM>{id + 2, id + 1, id + 2, id + 1, id + 1}));
}

TEST_F(PosBitmapWndTest, CarveDragShowsTheBrushCircleWithOrWithoutTheLines) {
  doc->m_dmmCarveDiameter = 5;  // radius 2.5 mm: 10 pixels
  const WPARAM id = static_cast<WPARAM>(kId) << 16;
  const struct {
    int keyBind;
    UINT flags;
    bool linesFollow;
  } cases[] = {{0, MK_RBUTTON, true}, {1, MK_RBUTTON, false}, {1, MK_RBUTTON | MK_SHIFT, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyBind * 10 + ((c.flags & MK_SHIFT) ? 1 : 0));
    doc->m_iCarveTrigger = c.keyBind;  // the sculpt trigger the settings pane edits
    wnd->SetLinePosClient(3, 100, TRUE, TRUE);
    wnd->SetLinePosClient(2, 50, TRUE, TRUE);
    ForgetMessages();
    wnd->BackingImage() = QImage(200, 100, QImage::Format_RGB32);
    wnd->BackingImage().fill(qRgb(200, 200, 200));
    const QImage before = wnd->BackingImage();
    wnd->MouseMoveCarve(c.flags, CPoint(60, 40));
    const QImage& after = wnd->BackingImage();
    EXPECT_NE(after.pixel(70, 40), before.pixel(70, 40));  // on the ring
    EXPECT_NE(after.pixel(60, 30), before.pixel(60, 30));
    EXPECT_EQ(after.pixel(60, 40), before.pixel(60, 40));  // inside and outside it
    EXPECT_EQ(after.pixel(75, 40), before.pixel(75, 40));
    EXPECT_EQ(wnd->m_ptLastMouse, CPoint(60, 40));
    EXPECT_EQ(wnd->GetCursorClientPoint(), c.linesFollow ? CPoint(60, 40) : CPoint(100, 50));
    std::vector<WPARAM> codes;
    for (const auto& m : parent.Of(WMU_UPDATE_VX_POS)) codes.push_back(m.wParam);
    const std::vector<WPARAM> expected = c.linesFollow ? std::vector<WPARAM>{id + 2, id + 1} : std::vector<WPARAM>{};
    EXPECT_EQ(codes, expected);
  }
}

TEST_F(PosBitmapWndTest, ArrowKeysStepInImageVoxelsAndFlipOnReversedPlanes) {
  wnd->m_iStep = 4;
  struct Case {
    UINT command;
    BOOL reverseH, reverseV;
    double dx, dy;  // expected change of the crossing in image voxels
    WPARAM code;
  } cases[] = {
      {32838, FALSE, FALSE, 4, 0, 0x101}, {32839, FALSE, FALSE, -4, 0, 0x101},
      {32850, FALSE, FALSE, 0, 4, 0x102}, {32849, FALSE, FALSE, 0, -4, 0x102},
      {32838, TRUE, FALSE, -4, 0, 0x101}, {32850, FALSE, TRUE, 0, -4, 0x102},
  };
  for (const Case& c : cases) {
    wnd->m_slicePlane.bReverseHorizontal = c.reverseH, wnd->m_slicePlane.bReverseVertical = c.reverseV;
    wnd->SetLinePosClient(1, 100, TRUE, TRUE);
    wnd->SetLinePosClient(2, 50, TRUE, TRUE);
    const auto before = wnd->GetCursorImageVoxel();
    parent.messages.clear();
    EXPECT_TRUE(wnd->OnCmdMsg(c.command, CN_COMMAND, nullptr));
    const auto after = wnd->GetCursorImageVoxel();
    EXPECT_NEAR(after.first - before.first, c.dx, 1e-9) << c.command;
    EXPECT_NEAR(after.second - before.second, c.dy, 1e-9) << c.command;
    const auto posted = parent.Of(WMU_UPDATE_VX_POS);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, (static_cast<WPARAM>(kId) << 16) + c.code);
  }
}

TEST_F(PosBitmapWndTest, WheelPostsTheDepthStepOnlyWhenNotZero) {
  struct Case {
    int step;
    short delta;
    float expected;  // 0: nothing posted
  } cases[] = {{0, 120, 0}, {3, 120, 3}, {3, 240, 6}, {2, -120, -2}, {5, 60, 2.5f}};
  for (const Case& c : cases) {
    parent.messages.clear();
    wnd->m_iStep = c.step;
    EXPECT_TRUE(wnd->MouseWheelSelect(0, c.delta, CPoint(0, 0)));
    const auto posted = parent.Of(WMU_UPDATE_VX_DEPTH);
    if (c.expected == 0) {
      EXPECT_TRUE(posted.empty()) << c.step;
    } else {
      ASSERT_EQ(posted.size(), 1u);
      EXPECT_EQ(slicetest::FloatOf(posted[0].lParam), c.expected);
    }
  }
}

TEST_F(PosBitmapWndTest, AltCtrlPressJumpsAndAltDragStartsDragAndDrop) {
  wnd->SetAltDown(TRUE);
  wnd->LButtonDownSelect(MK_LBUTTON | MK_CONTROL, CPoint(30, 80));
  EXPECT_NEAR(wnd->GetLinePositions().first, -17.5, 1e-9);
  EXPECT_NEAR(wnd->GetLinePositions().second, -7.5, 1e-9);
  const WPARAM id = static_cast<WPARAM>(kId) << 16;
  std::vector<WPARAM> codes;
  for (const auto& m : parent.Of(WMU_UPDATE_VX_POS)) codes.push_back(m.wParam);
  EXPECT_EQ(codes, (std::vector<WPARAM>{id + 2, id + 1}));
  const auto finals = parent.Of(WMU_RENDER_FINAL_IMAGE);
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_EQ(finals[0].lParam, 3);
  EXPECT_EQ(wnd->m_bLineDrag, 0);
  // Alt alone: no rotation, no line drag; a move with the button posts drag and drop.
  parent.messages.clear();
  wnd->LButtonDownSelect(MK_LBUTTON, CPoint(150, 20));
  EXPECT_EQ(wnd->m_bRotating, 0);
  wnd->MouseMoveSelect(MK_LBUTTON, CPoint(155, 22));
  const auto drops = parent.Of(WMU_DODRAGNDROP);
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].wParam, static_cast<WPARAM>(kId));
  EXPECT_TRUE(parent.Of(WMU_ROTATE_SLICE).empty());
}

TEST_F(PosBitmapWndTest, SeriesMessageCopiesOrResetsTheLinesSeries) {
  CSeriesData series;
  series.m_dInterval = 2, series.m_dThickness = 1, series.m_iCount = 5;
  EXPECT_EQ(wnd->SendMessage(WMU_UPDATE_SERIES, reinterpret_cast<WPARAM>(&series), 2), 1);
  EXPECT_FALSE(wnd->m_LineCursor[0].series.IsValid());
  EXPECT_TRUE(wnd->m_LineCursor[1].series.IsValid());
  EXPECT_EQ(wnd->m_LineCursor[1].series.m_iCount, 5);
  wnd->SendMessage(WMU_UPDATE_SERIES, 0, 3);
  EXPECT_FALSE(wnd->m_LineCursor[1].series.IsValid());
}

}  // namespace posbitmapwnd_test

namespace posbitmapwnd_test {

// A position window takes the settings the program's loader gave the image windows when it is made.
TEST_F(PosBitmapWndTest, NewWindowsTakeTheLoadedSettings) {
  CBitmapWnd::SetSettingsLoader([](CBitmapWnd::CDrawSettings& record) {
    record.dwRotationThreshold = 9;
    record.bExtendDicomRange = TRUE;
    record.iSculptKeyBind = 1;
    record.dwChangeContrastThreshold = 20;
  });
  CPosBitmapWnd loaded(8, L"Loaded", doc.get());
  CBitmapWnd::SetSettingsLoader(nullptr);
  CBitmapWnd::DrawSettings() = CBitmapWnd::CDrawSettings();
  EXPECT_EQ(loaded.m_iRotationThreshold, 9);
  EXPECT_EQ(loaded.m_bExtendDicomRange, TRUE);
  EXPECT_EQ(loaded.m_iSculptKeyBind, 1);
  EXPECT_EQ(loaded.m_dwChangeContrastThreshold, 20u);
}

// The zoom region about the crossing (100, 50) as the document shows it: a 20 mm square at 4
// pixels per mm from (60, 10) to (140, 90), found and resized by a ZRKD press on its edge; without
// the document's region mode, or without a zoom field of view, neither drawn nor hit.
TEST_F(PosBitmapWndTest, ZoomRegionOfTheDocumentIsDrawnHitAndResizedAtTheCrossing) {
  const auto picture = [&] {
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    CDC dc(&image);
    wnd->Draw(&dc, CRect(0, 0, 200, 100));
    return image;
  };
  doc->m_bZoomReconstructionMode = TRUE;
  doc->GetZRKDData(TRUE).Clear();  // no field of view: no region
  const QImage withoutRecord = picture();
  EXPECT_FALSE(wnd->HitTestRegionFrame(CPoint(60, 70)));
  slicetest::FillZoomRecord(*doc);
  doc->m_bZoomReconstructionMode = FALSE;
  const QImage plain = picture();
  EXPECT_EQ(plain, withoutRecord);
  EXPECT_FALSE(wnd->HitTestRegionFrame(CPoint(60, 70)));
  doc->m_bZoomReconstructionMode = TRUE;
  const QImage region = picture();
  for (const CPoint p : {CPoint(60, 70), CPoint(139, 30), CPoint(80, 10), CPoint(120, 89)})
    EXPECT_NE(region.pixel(p.x, p.y), plain.pixel(p.x, p.y)) << p.x << "," << p.y;
  for (const CPoint p : {CPoint(80, 70), CPoint(40, 70), CPoint(160, 30)})
    EXPECT_EQ(region.pixel(p.x, p.y), plain.pixel(p.x, p.y)) << p.x << "," << p.y;
  // ZRKD: a press inside the frame starts no resize, one on its edge does; the drag sets the
  // diameter from the crossing (a circle in ZRKD: twice the distance).
  doc->SetToolMode(8, 0);
  wnd->LButtonDownZRKD(MK_LBUTTON, CPoint(80, 70));
  EXPECT_FALSE(wnd->m_bRegionDrag);
  wnd->LButtonUpZRKD(0, CPoint(80, 70));
  wnd->LButtonDownZRKD(MK_LBUTTON, CPoint(60, 50));
  ASSERT_TRUE(wnd->m_bRegionDrag);
  wnd->MouseMoveZRKD(MK_LBUTTON, CPoint(50, 50));
  EXPECT_NEAR(doc->GetZoomFOVDiameterMM(), 25.0, 1e-9);
  doc->GetZRKDData(TRUE).Clear();
}


// The cursor shown over the window, as the UI layer names it, follows what the pointer is on: the
// lines (crossing at (100, 50)), the zoom region's frame (the move cursor), empty image (the tool's
// arrow); a press on empty image turns the slice under the rotation cursor, the wheel shows depth.
TEST_F(PosBitmapWndTest, CursorsFollowTheLinesTheRegionFrameAndTheDrags) {
  slicetest::FillZoomRecord(*doc);
  doc->m_bZoomReconstructionMode = TRUE;
  QWidget* w = wnd->GetWidget();
  ASSERT_TRUE(w);
  parent.GetWidget()->show();
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(parent.GetWidget()));
  const auto shown = [&](QPoint p) {
    QTest::mouseEvent(QTest::MouseMove, w, Qt::NoButton, {}, p);
    return GetCursorId(GetCursor());
  };
  struct Case {
    QPoint point;
    std::uintptr_t cursor;
  } cases[] = {{{100, 50}, IDC_SIZEALL}, {{102, 15}, IDC_SIZEWE}, {{20, 48}, IDC_SIZENS},
               {{60, 70}, kCursorMove},  {{80, 70}, IDC_ARROW},    {{139, 30}, kCursorMove},
               {{170, 20}, IDC_ARROW}};
  for (const Case& c : cases) EXPECT_EQ(shown(c.point), c.cursor) << c.point.x() << "," << c.point.y();
  // Rotation drag, then the tool's cursor again on release.
  QTest::mousePress(w, Qt::LeftButton, {}, QPoint(170, 20));
  QTest::mouseEvent(QTest::MouseMove, w, Qt::LeftButton, {}, QPoint(175, 30));
  QTest::mouseEvent(QTest::MouseMove, w, Qt::LeftButton, {}, QPoint(178, 40));
  EXPECT_EQ(GetCursorId(GetCursor()), static_cast<std::uintptr_t>(kCursorRoll));
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(178, 40));
  EXPECT_EQ(GetCursorId(GetCursor()), IDC_ARROW);
  // A line drag keeps its cursor wherever the pointer goes.
  QTest::mousePress(w, Qt::LeftButton, {}, QPoint(100, 20));
  QTest::mouseEvent(QTest::MouseMove, w, Qt::LeftButton, {}, QPoint(120, 70));
  EXPECT_EQ(GetCursorId(GetCursor()), IDC_SIZEWE);
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(120, 70));
  wnd->m_iStep = 1;
  QWheelEvent wheel(QPointF(50, 50), w->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w, &wheel);
  EXPECT_EQ(GetCursorId(GetCursor()), static_cast<std::uintptr_t>(kCursorZoom));
  doc->GetZRKDData(TRUE).Clear();
}

}  // namespace posbitmapwnd_test
