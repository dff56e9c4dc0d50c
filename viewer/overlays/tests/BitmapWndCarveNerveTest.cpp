// The image window's volume tools under scripted mouse (offscreen): nerve-canal tracing into the
// document's tube collection, carving through a fake carve list, and the airway box's six bound
// points against numpy.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/text/NumberText.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/widgets/Control.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/Attitude.h"
#include "viewer/model/CarveList.h"
#include "viewer/overlays/TubeOverlay.h"
#include "viewer/windows/BitmapWnd.h"

namespace carve_nerve_test {

// The document with its view updates recorded.
class CRecordingDoc : public CSellanDoc {
 public:
  using CSellanDoc::UpdateAllViews;
  void UpdateAllViews(void* pSender, LPARAM lHint, void* pHint) override {
    hints.push_back(lHint);
    CSellanDoc::UpdateAllViews(pSender, lHint, pHint);
  }
  std::vector<LPARAM> hints;
};

class CFakeCarveList : public ICarveList {
 public:
  void AddSculpt(const CRavoCarverData& data, BOOL bSculpt) override {
    sculpts.push_back(data);
    flags.push_back(bSculpt);
  }
  void UndoLastSculpt(bool) override {}
  void ResetSculpting(bool) override {}
  std::size_t GetCount() const override { return sculpts.size(); }
  std::wstring WriteXML() const override { return {}; }
  void ReadXML(const std::wstring&) override {}
  std::vector<CRavoCarverData> sculpts;
  std::vector<BOOL> flags;
};

// The window with its brush circles, tracker squares and airway submissions recorded; a volume
// miss can be forced.
class CToolWnd : public CBitmapWnd {
 public:
  using CBitmapWnd::CBitmapWnd;
  void DrawBrushCircle(CPoint pt, double radiusMM) override { circles.push_back({pt, radiusMM}); }
  LRESULT OnAdjustTrackerByMouseWheel(WPARAM wParam, LPARAM lParam) override {
    const LRESULT result = CBitmapWnd::OnAdjustTrackerByMouseWheel(wParam, lParam);
    squares.push_back(*reinterpret_cast<RECT*>(lParam));
    return result;
  }
  BOOL SubmitAirwayBounds(const std::vector<C3DVectorD>& points) override {
    bounds = points;
    return TRUE;
  }
  C3DVectorD ClientToVolume(CPoint pt) const override {
    return bMiss ? C3DVectorD(-99999999.5, 3, 4) : CBitmapWnd::ClientToVolume(pt);
  }
  struct Circle {
    CPoint pt;
    double radius;
  };
  std::vector<Circle> circles;
  std::vector<RECT> squares;
  std::vector<C3DVectorD> bounds;
  bool bMiss = false;
};

// The main window: records the commands it receives.
class CMainRecorder : public CWnd {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND) commands.push_back(static_cast<UINT>(wParam & 0xFFFF));
    return CWnd::WindowProc(message, wParam, lParam);
  }
  std::vector<UINT> commands;
};

// A shown 200 x 200 window with a 100 x 100 image of 0.25 mm voxels filling it (8 pixels per mm).
class CarveNerveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orvtest::QtApp();
    ResetViewerGlobals();
    doc = std::make_unique<CRecordingDoc>();
    doc->m_pCarveList = &carves;
    wnd = std::make_unique<CToolWnd>(1, L"W1", doc.get());
    ASSERT_TRUE(wnd->Create(nullptr, CRect(0, 0, 200, 200), 1, true));
    const int n = 100;
    CArray2D<unsigned short> raw(0, n - 1, 0, n - 1);
    C3DSlicePlane plane;
    plane.fWidthVx = n, plane.fHeightVx = n, plane.fMMPerVoxel = 0.25;
    plane.vectNormal = C3DVectorD(0, 0, 1), plane.vectVertical = C3DVectorD(0, 1, 0);
    plane.vectCenter = C3DVectorD(n / 2.0, n / 2.0, 20);
    plane.fLayerThickness = 0.5;
    wnd->AddRawImage(plane, raw, nullptr);
    wnd->m_a2dRGBImage.SetBoundsWithMode(0, n - 1, 0, n - 1, 0);
    wnd->m_dAspectRatio = 1.0;
    wnd->LayoutImage(200, 200, TRUE);
    ViewerGlobals().volume.m_dXLen = 100, ViewerGlobals().volume.m_dYLen = 120, ViewerGlobals().volume.m_dZLen = 80;
    ViewerGlobals().dVoxelsPerMM = 4.0;
    QApplication::processEvents();
  }
  void TearDown() override {
    wnd.reset();
    doc.reset();
    ResetViewerGlobals();
  }

  QWidget* W() const { return wnd->GetWidget(); }
  void Right(QPoint p, Qt::KeyboardModifiers keys = {}) { QTest::mouseClick(W(), Qt::RightButton, keys, p); }
  CTubeOverlay* Pending() const { return dynamic_cast<CTubeOverlay*>(doc->m_tubes.GetPendingObject()); }
  std::size_t TubeCount() const { return doc->m_tubes.GetObjects().size(); }
  C3DVectorD VolumeAt(QPoint p) const { return wnd->PlaneMMToVolume(wnd->ClientToPlaneMM(CPoint(p.x(), p.y()))); }

  CFakeCarveList carves;
  std::unique_ptr<CRecordingDoc> doc;
  std::unique_ptr<CToolWnd> wnd;
};

// ---- nerve-canal tracing ----

TEST_F(CarveNerveTest, RightClicksAppendControlPointsAtTheBrushRadius) {
  doc->SetToolMode(9, 0);
  doc->m_dmmNerveBrushDiameter = 3.0;
  const std::vector<QPoint> clicks = {{50, 60}, {100, 120}, {150, 70}};
  for (const QPoint& p : clicks) Right(p);
  CTubeOverlay* tube = Pending();
  ASSERT_NE(tube, nullptr);
  EXPECT_EQ(TubeCount(), 1u);
  ASSERT_EQ(tube->GetControlPointCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(tube->GetTube().m_controlCurve.Points()[static_cast<std::size_t>(i)], VolumeAt(clicks[static_cast<std::size_t>(i)]));
    EXPECT_EQ(tube->GetRadiusAt(i), 1.5);
  }
  EXPECT_EQ(std::count(doc->hints.begin(), doc->hints.end(), 0x800088), 3);
  // The first press drew the brush at the press point with the brush radius.
  ASSERT_FALSE(wnd->circles.empty());
  EXPECT_EQ(wnd->circles.front().pt, CPoint(50, 60));
  EXPECT_EQ(wnd->circles.front().radius, 1.5);

  // A right double click ends the tube; the next press starts another.
  QTest::mouseDClick(W(), Qt::RightButton, {}, clicks.back());
  EXPECT_EQ(Pending(), nullptr);
  Right(QPoint(30, 30));
  EXPECT_EQ(TubeCount(), 2u);
  ASSERT_NE(Pending(), nullptr);
  EXPECT_NE(Pending(), tube);
  EXPECT_EQ(Pending()->GetControlPointCount(), 1);
}

TEST_F(CarveNerveTest, WheelDuringThePressResizesSquareAndBrush) {
  doc->SetToolMode(9, 0);
  doc->m_dmmNerveBrushDiameter = 3.0;
  doc->m_dmmTubeRadiusStep = 0.5;
  QTest::mousePress(W(), Qt::RightButton, {}, QPoint(100, 100));
  const QPoint global = W()->mapToGlobal(QPoint(100, 100));
  wnd->OnMouseWheel(MK_RBUTTON, 120, CPoint(global.x(), global.y()));
  QTest::mouseRelease(W(), Qt::RightButton, {}, QPoint(100, 100));
  EXPECT_DOUBLE_EQ(doc->m_dmmNerveBrushDiameter, 4.0);
  ASSERT_EQ(wnd->squares.size(), 1u);
  // Radius 2 mm at 8 pixels per mm about the press point.
  EXPECT_EQ(CRect(wnd->squares[0]), CRect(84, 84, 116, 116));
  ASSERT_NE(Pending(), nullptr);
  EXPECT_EQ(Pending()->GetRadiusAt(0), 2.0);
  // The radius stays within the voxel size and the largest extent (120 x 0.25 = 30 mm).
  QTest::mousePress(W(), Qt::RightButton, {}, QPoint(60, 60));
  for (int k = 0; k < 100; ++k) wnd->OnMouseWheel(MK_RBUTTON, -120, CPoint(global.x(), global.y()));
  QTest::mouseRelease(W(), Qt::RightButton, {}, QPoint(60, 60));
  EXPECT_DOUBLE_EQ(doc->m_dmmNerveBrushDiameter, 0.5);
  EXPECT_EQ(Pending()->GetRadiusAt(1), 0.25);
}

// SELECT: a right press on a control point of the selected canal lets the wheel resize that point
// until the release; the other point keeps its radius. A press that leaves the radius asks the
// parent for the context menu.
TEST_F(CarveNerveTest, RightDragOnAControlPointResizesItsRadius) {
  wnd->m_dwFlags |= WF_NERVE_CANALS;
  doc->SetToolMode(9, 0);
  doc->m_dmmNerveBrushDiameter = 3.0;
  Right(QPoint(50, 60));
  Right(QPoint(150, 70));
  CTubeOverlay* tube = Pending();
  ASSERT_NE(tube, nullptr);
  QTest::mouseDClick(W(), Qt::RightButton, {}, QPoint(150, 70));
  doc->SetToolMode(1, 0);
  doc->SelectObject(tube);
  doc->m_dmmTubeRadiusStep = 0.25;
  const QPoint global = W()->mapToGlobal(QPoint(50, 60));
  QTest::mousePress(W(), Qt::RightButton, {}, QPoint(50, 60));
  EXPECT_EQ(doc->GetActiveObject(), static_cast<C3DObjectBase*>(tube));
  EXPECT_EQ(tube->GetSelectedPart(), 0);
  EXPECT_TRUE(wnd->m_bTubeRadiusDrag);
  for (int k = 0; k < 2; ++k) wnd->OnMouseWheel(MK_RBUTTON, 120, CPoint(global.x(), global.y()));
  QTest::mouseRelease(W(), Qt::RightButton, {}, QPoint(50, 60));
  EXPECT_FALSE(wnd->m_bTubeRadiusDrag);
  EXPECT_EQ(tube->GetRadiusAt(0), 2.0);
  EXPECT_EQ(tube->GetRadiusAt(1), 1.5);
}

TEST_F(CarveNerveTest, CtrlRightClickRemovesTheLastPointAndTheEmptyTube) {
  doc->SetToolMode(9, 0);
  Right(QPoint(50, 50));
  Right(QPoint(90, 90));
  CTubeOverlay* tube = Pending();
  ASSERT_NE(tube, nullptr);
  ASSERT_EQ(tube->GetControlPointCount(), 2);
  doc->hints.clear();
  Right(QPoint(10, 10), Qt::ControlModifier);
  EXPECT_EQ(tube->GetControlPointCount(), 1);
  EXPECT_EQ(doc->hints, std::vector<LPARAM>{0x800088});
  Right(QPoint(10, 10), Qt::ControlModifier);
  EXPECT_EQ(Pending(), nullptr);
  EXPECT_EQ(TubeCount(), 0u);
  // Without a pending tube nothing happens.
  Right(QPoint(10, 10), Qt::ControlModifier);
  EXPECT_EQ(TubeCount(), 0u);
}

TEST_F(CarveNerveTest, ThickSliceShowsTheToleranceAndAddsNothing) {
  doc->SetToolMode(9, 0);
  doc->m_dmmMaxSliceThicknessForTube = 0.25;
  plat::ui::MessageBoxRecorder boxes;
  boxes.Expect(L"The slice thickness exceeds the maximum tolerance of 0.250mm\nfor accurate nerve canal placement.\n\n"
               L"Please reduce the slice thickness and try again.",
               0, MB_OK, IDOK);
  Right(QPoint(50, 50));
  EXPECT_TRUE(boxes.Failures().empty()) << boxes.Failures().front();
  EXPECT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(TubeCount(), 0u);
  EXPECT_EQ(Pending(), nullptr);
}

// ---- carving ----

TEST_F(CarveNerveTest, CarveTriggerChoosesReleaseOrDoubleClick) {
  doc->SetToolMode(12, 0);
  doc->m_dmmCarveDiameter = 6.0;
  doc->m_iCarveTrigger = 1;
  QTest::mousePress(W(), Qt::RightButton, {}, QPoint(40, 50));
  EXPECT_TRUE(carves.sculpts.empty());
  QTest::mouseRelease(W(), Qt::RightButton, {}, QPoint(40, 50));
  ASSERT_EQ(carves.sculpts.size(), 1u);
  EXPECT_EQ(carves.sculpts[0].Vector, VolumeAt(QPoint(40, 50)));
  EXPECT_EQ(carves.sculpts[0].DiameterMM, 6.0);
  EXPECT_EQ(carves.sculpts[0].eSculptType, 1);
  EXPECT_EQ(carves.flags[0], TRUE);
  // A Shift release carves nothing.
  Right(QPoint(40, 50), Qt::ShiftModifier);
  EXPECT_EQ(carves.sculpts.size(), 1u);

  doc->m_iCarveTrigger = 0;
  Right(QPoint(60, 70));
  EXPECT_EQ(carves.sculpts.size(), 1u);
  QTest::mouseDClick(W(), Qt::RightButton, {}, QPoint(60, 70));
  ASSERT_EQ(carves.sculpts.size(), 2u);
  EXPECT_EQ(carves.sculpts[1].Vector, VolumeAt(QPoint(60, 70)));
  // A point that missed the volume carves nothing.
  wnd->bMiss = true;
  QTest::mouseDClick(W(), Qt::RightButton, {}, QPoint(60, 70));
  EXPECT_EQ(carves.sculpts.size(), 2u);
}

TEST_F(CarveNerveTest, CtrlRightPressUndoesTheLastCarve) {
  doc->SetToolMode(12, 0);
  doc->m_iCarveTrigger = 1;
  CWinApp app;
  CMainRecorder main;
  app.m_pMainWnd = &main;
  wnd->m_ptLastMouse = CPoint(5, 5);
  Right(QPoint(40, 50), Qt::ControlModifier);
  EXPECT_EQ(main.commands, std::vector<UINT>{33262});
  EXPECT_TRUE(carves.sculpts.empty());
  EXPECT_EQ(wnd->m_ptLastMouse, CPoint(-1, -1));
  app.m_pMainWnd = nullptr;
}

TEST_F(CarveNerveTest, RightButtonWheelChangesTheCarveDiameterWithinItsLimits) {
  doc->SetToolMode(12, 0);
  doc->m_dmmCarveStep = 0.5;
  const QPoint global = W()->mapToGlobal(QPoint(70, 80));
  const CPoint screen(global.x(), global.y());
  struct Case {
    double before;
    short delta;
    double after;
    const wchar_t* tip;
  };
  // 2 x step per notch (parts of a notch count); never below 2 x step (1 mm) nor above the largest extent (30 mm).
  const Case cases[] = {{10.0, 120, 11.0, L"11.000mm"},
                        {10.0, -240, 8.0, L"8.000mm"},
                        {1.5, -120, 1.0, L"1.000mm"},
                        {29.5, 360, 30.0, L"30.000mm"},
                        {10.0, 60, 10.5, L"10.500mm"}};  // half a notch of a fine wheel
  for (const Case& c : cases) {
    doc->m_dmmCarveDiameter = c.before;
    EXPECT_TRUE(wnd->MouseWheelCarve(MK_RBUTTON, c.delta, screen));
    EXPECT_DOUBLE_EQ(doc->m_dmmCarveDiameter, c.after) << c.before;
    EXPECT_EQ(wnd->m_strTooltip, c.tip);
    EXPECT_EQ(wnd->m_ptLastMouse, CPoint(70, 80));
    EXPECT_EQ(wnd->circles.back().radius, c.after / 2);
  }
  // At the limit nothing changes and no circle is drawn.
  const std::size_t drawn = wnd->circles.size();
  doc->m_dmmCarveDiameter = 1.0;
  EXPECT_TRUE(wnd->MouseWheelCarve(MK_RBUTTON, -120, screen));
  EXPECT_EQ(doc->m_dmmCarveDiameter, 1.0);
  EXPECT_EQ(wnd->circles.size(), drawn);
}

// ---- airway box ----

std::string RunPython(const std::string& script) {
  const std::string path = ::testing::TempDir() + "/carve_nerve_airway.py";
  std::ofstream(path) << script;
  std::string out;
  if (FILE* p = popen((std::string(orvtest::kPython) + " " + path).c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// A numpy vector literal, written in the C locale.
std::string Vec(const C3DVectorD& v) { return plat::FormatText("[%.17g, %.17g, %.17g]", v.x, v.y, v.z); }

TEST_F(CarveNerveTest, AirwayBoundsAgreeWithNumpy) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  doc->SetToolMode(22, 0);
  wnd->m_bAirwayBoxEnabled = TRUE;
  CAttitude& a8 = doc->GetAttitude(7);
  a8.v3dup = C3DVectorD(0.0, 0.6, 0.8);
  a8.v3dfore = C3DVectorD(0.0, 0.8, -0.6);
  a8.fDistanceToEye = 40;
  a8.UpdateRight();
  // The first press starts the box, a double click straight after it does nothing; the second
  // press and its double click end the box.
  QTest::mouseClick(W(), Qt::LeftButton, {}, QPoint(40, 150));
  QTest::mouseDClick(W(), Qt::LeftButton, {}, QPoint(40, 150));
  EXPECT_TRUE(wnd->bounds.empty());
  EXPECT_EQ(wnd->m_iBoundingClkNumber, 1);
  QTest::mouseClick(W(), Qt::LeftButton, {}, QPoint(170, 30));
  EXPECT_EQ(wnd->m_iBoundingClkNumber, 2);
  QTest::mouseDClick(W(), Qt::LeftButton, {}, QPoint(170, 30));
  ASSERT_EQ(wnd->bounds.size(), 6u);
  EXPECT_EQ(wnd->m_iBoundingClkNumber, 0);
  EXPECT_EQ(doc->m_markingAnnotations.GetObjects().size(), 1u);

  const C3DVectorD start = VolumeAt(QPoint(40, 150)), current = VolumeAt(QPoint(170, 30));
  const std::string script =
      "import numpy as np\n"
      "size = np.array([100.0, 120.0, 80.0]); voxel = 0.25\n"
      "centre = size * voxel / 2\n"
      "up = np.array(" + Vec(a8.v3dup) + "); fore = np.array(" + Vec(a8.v3dfore) + ")\n"
      "right = np.cross(fore, up); right /= np.linalg.norm(right)\n"
      "s = np.array(" + Vec(start) + ") - centre; c = np.array(" + Vec(current) + ") - centre\n"
      "A = [s @ fore, c @ fore]; B = [s @ up, c @ up]\n"
      "# across the slice the box is centred on the slice the box was drawn on\n"
      "w = size[0] * voxel / 2; d = c @ right\n"
      "pts = [(d - w, 0, 0), (d + w, 0, 0), (0, min(A), min(B)), (0, max(A), max(B)), (0, max(A), min(B)), (0, min(A), max(B))]\n"
      "# attitude 9: fore turned 90 degrees about up (Rodrigues), right = up x fore\n"
      "k = up / np.linalg.norm(up); th = np.pi / 2\n"
      "f9 = fore * np.cos(th) + np.cross(k, fore) * np.sin(th) + k * (k @ fore) * (1 - np.cos(th))\n"
      "f9 /= np.linalg.norm(f9); r9 = np.cross(up, f9); r9 /= np.linalg.norm(r9)\n"
      "# the 3D view's point of interest counts in voxels: the volume's centre\n"
      "for p in pts + [tuple(f9), tuple(r9), tuple(size / 2)]: print('%.17g %.17g %.17g' % p)\n";
  std::istringstream out(RunPython(script));
  std::vector<C3DVectorD> expected;
  C3DVectorD v;
  while (out >> v.x >> v.y >> v.z) expected.push_back(v);
  ASSERT_EQ(expected.size(), 9u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(wnd->bounds[i].x, expected[i].x, 1e-9) << i;
    EXPECT_NEAR(wnd->bounds[i].y, expected[i].y, 1e-9) << i;
    EXPECT_NEAR(wnd->bounds[i].z, expected[i].z, 1e-9) << i;
  }
  const CAttitude& a7 = doc->GetAttitude(6);
  const CAttitude& a9 = doc->GetAttitude(8);
  EXPECT_EQ(a7.v3dfore, a8.v3dfore);
  for (const auto& [got, want] : {std::pair{a9.v3dfore, expected[6]}, std::pair{a9.v3dright, expected[7]},
                                  std::pair{a9.v3dpoi, expected[8]}}) {
    EXPECT_NEAR(got.x, want.x, 1e-9);
    EXPECT_NEAR(got.y, want.y, 1e-9);
    EXPECT_NEAR(got.z, want.z, 1e-9);
  }
}

// A box in progress dropped by the right button or Esc goes with its capture and click count; the
// next press starts a new box.
TEST_F(CarveNerveTest, AirwayCancelDropsTheBoxInProgress) {
  doc->SetToolMode(22, 0);
  wnd->m_bAirwayBoxEnabled = TRUE;
  for (const bool bEsc : {false, true}) {
    SCOPED_TRACE(bEsc ? "Esc" : "right press");
    doc->SetToolMode(22, 0);
    QTest::mousePress(W(), Qt::LeftButton, {}, QPoint(40, 150));
    ASSERT_NE(wnd->m_pEditObject, nullptr);
    ASSERT_EQ(wnd->m_iBoundingClkNumber, 1);
    if (bEsc)
      wnd->OnCmdMsg(32851, CN_COMMAND, nullptr);
    else
      QTest::mousePress(W(), Qt::RightButton, {}, QPoint(60, 120));
    EXPECT_EQ(wnd->m_pEditObject, nullptr);
    EXPECT_EQ(wnd->m_iBoundingClkNumber, 0);
    EXPECT_NE(CWnd::GetCapture(), wnd.get());
    EXPECT_EQ(doc->GetToolMode(), 1);
    EXPECT_TRUE(doc->m_markingAnnotations.GetObjects().empty());
    QTest::mouseRelease(W(), bEsc ? Qt::LeftButton : Qt::RightButton, {}, QPoint(60, 120));
  }
}

// A box in progress outlives a focus change (a button or menu chosen meanwhile): it stays drawn
// with its clicks, and its double click ends it with the start of its first press.
TEST_F(CarveNerveTest, AirwayBoxOutlivesAFocusChange) {
  doc->SetToolMode(22, 0);
  wnd->m_bAirwayBoxEnabled = TRUE;
  CAttitude& a = doc->GetAttitude(7);
  a.v3dup = C3DVectorD(0.0, 0.6, 0.8);
  a.v3dfore = C3DVectorD(0.0, 0.8, -0.6);
  a.UpdateRight();
  QTest::mouseClick(W(), Qt::LeftButton, {}, QPoint(40, 150));
  wnd->OnMouseMove(0, CPoint(170, 30));
  QTest::mouseClick(W(), Qt::LeftButton, {}, QPoint(170, 30));
  C3DObjectBase* pBox = wnd->m_pEditObject;
  ASSERT_NE(pBox, nullptr);
  wnd->OnKillFocus(nullptr);
  EXPECT_EQ(wnd->m_pEditObject, pBox);
  EXPECT_EQ(wnd->m_iBoundingClkNumber, 2);
  EXPECT_EQ(doc->GetToolMode(), 22);
  QTest::mouseDClick(W(), Qt::LeftButton, {}, QPoint(170, 30));
  ASSERT_EQ(wnd->bounds.size(), 6u);
  EXPECT_EQ(wnd->m_pEditObject, nullptr);
  EXPECT_EQ(doc->m_markingAnnotations.GetObjects().size(), 1u);
  // The box spans from the first press to the double click along the slice.
  const C3DVectorD centre = doc->GetVolumeSize() * (doc->GetVoxelSize() / 2);
  const double a0 = (VolumeAt(QPoint(40, 150)) - centre).Dot(a.v3dfore);
  const double a1 = (VolumeAt(QPoint(170, 30)) - centre).Dot(a.v3dfore);
  EXPECT_NEAR(wnd->bounds[2].y, std::min(a0, a1), 1e-9);
  EXPECT_NEAR(wnd->bounds[3].y, std::max(a0, a1), 1e-9);
}

}  // namespace carve_nerve_test
