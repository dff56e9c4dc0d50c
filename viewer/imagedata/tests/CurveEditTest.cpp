// The arch curve on the axial image: drags, hit tests, rectangle selection, drawing against
// reference pictures, the property grid and re-projection.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "platform/ui/core/CmdTarget.h"
#include "platform/ui/gdi/DC.h"
#include "viewer/core/CurveIds.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/imagedata/CurveDocument.h"
#include "viewer/imagedata/CrossSectionImageData.h"
#include "viewer/imagedata/PanoramaImageData.h"

namespace curve_edit {

using V = C3DVectorD;

// Stands in for the document that owns the curve. The volume is 400 x 400 x 200 voxels of 0.25 mm,
// so 100 x 100 x 50 mm. The same two image data objects answer to any key, and the reported
// dimensions are only recorded, so the markers keep the width the fixture gave them.
class EditTestDocument : public ICurveDocument {
 public:
  double GetVoxelSize() const override { return 0.25; }
  V GetVolumeSize() const override { return {400, 400, 200}; }
  int GetBinningHigh() const override { return 2; }
  CCrossSectionImageData* GetCrossSectionImageData(const std::wstring&) override { return &crossSection; }
  CPanoramaImageData* GetPanoramaImageData(const std::wstring&) override { return &panorama; }
  BOOL IsPanoramaAnnotationOnPlane(const C3DSlicePlane&) const override { return FALSE; }
  void SetCrossSectionDimensions(double dWidthMM, double dHeightMM, const std::wstring& strKey) override {
    widths.push_back(dWidthMM);
    heights.push_back(dHeightMM);
    keys.push_back(strKey);
  }

  CCrossSectionImageData crossSection;
  CPanoramaImageData panorama;
  std::vector<double> widths, heights;
  std::vector<std::wstring> keys;
};

// Collects the lParam of each WMU_UPDATE message, in order of arrival; other messages are
// swallowed, so a test can compare the complete list of hints.
class EditTestView : public CCmdTarget {
 public:
  LRESULT WindowProc(UINT message, WPARAM, LPARAM lParam) override {
    if (message == WMU_UPDATE) hints.push_back(lParam);
    return 0;
  }
  std::vector<LPARAM> hints;
};

// A U-shaped arch in millimetres (volume centre 50, 50, 25).
const std::vector<V> kArch = {{20, 60, 25}, {28, 35, 25}, {50, 22, 25}, {72, 35, 25}, {80, 60, 25}};

// The axial plane through the volume centre: plane x, y are volume x, y minus 50 mm.
C3DSlicePlane AxialPlane(const wchar_t* uid = L"axial") {
  C3DSlicePlane plane;
  plane.szUID = uid;
  // In voxels, unlike kArch: 200 x 0.25 mm = 50 mm, and 100 x 0.25 mm = 25 mm, the height of all
  // arch points, so the arch lies exactly in this plane.
  plane.vectCenter = {200, 200, 100};
  plane.vectNormal = {0, 0, 1};
  plane.vectVertical = {0, 1, 0};
  plane.fMMPerVoxel = 0.25;
  plane.fHeightVx = 400;
  plane.iHeightPx = 400;
  return plane;
}

// An image window's context: the origin at the image centre, y mirrored on request.
struct Canvas {
  explicit Canvas(bool bMirrorY = false, QRgb fill = 0xFF303030u) : image(160, 150, QImage::Format_RGB32), dc(&image) {
    image.fill(fill);
    dc.SetMapMode(MM_ANISOTROPIC);
    // A window extent of -1 turns y round: with the origin at device (80, 75), logical y 10 lands
    // on row 85 unmirrored and on row 65 mirrored.
    dc.SetWindowExt(1, bMirrorY ? -1 : 1);
    dc.SetViewportExt(1, 1);
    dc.SetViewportOrg(80, 75);
  }
  // Takes logical coordinates and maps them as the drawing code's context does. The mask drops the
  // alpha byte, so results compare with plain 0xRRGGBB values.
  QRgb At(const POINT& logical) const {
    POINT p = logical;
    dc.LPtoDP(&p);
    return image.pixel(p.x, p.y) & 0xFFFFFFu;
  }
  // Must stay declared before dc: members are built in this order, and dc is constructed on the
  // finished image.
  QImage image;
  CDC dc;
};

// The fixed seed gives the same picture on every run. On noise, a band that is shifted or only
// partly erased leaves visible differences, which a flat background could hide less reliably where
// inverted pixels overlap.
void FillNoise(QImage& image) {
  std::mt19937 rng(11);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, 0xFF000000u | (rng() & 0xFFFFFFu));
}

// The curve is handed the addresses of doc, attitude and random, so these are declared before it
// and destroyed after it. The curve starts empty and not calculated; tests that need markers call
// Build first.
struct CurveEditTest : ::testing::Test {
  CurveEditTest() : curve(0.5, &doc, SLNR_CURVE_ID) {
    orvtest::QtApplication<QGuiApplication>();
    ResetViewerGlobals();
    attitude.v3dup = {0, 0, 1};
    attitude.v3dfore = {0, 1, 0};
    attitude.UpdateRight();
    attitude.v3dvolumeCenter = {200, 200, 100};
    attitude.v3dcuboid = {400, 400, 200};
    attitude.v3dpoi = {200, 200, 100};
    doc.crossSection.SetInterval(4);  // labels every 3 markers
    doc.crossSection.SetWidthMM(10);
    doc.crossSection.SetHeightMM(10);
    curve.SetAttitude(&attitude);
    curve.SetRandomSource(&random);
    curve.v3DdPlaneNormal = {0, 0, 1};
    curve.logFont.lfHeight = -10;
  }
  // Fills in the arch and calculates the sections, then checks what the tests rely on: labels at
  // every third marker, and at least 11 markers, since indices up to 10 are used. It returns void
  // because the ASSERT macros need that.
  void Build() {
    for (const V& p : kArch) curve.AddPoint(p);
    curve.UpdateXSections(plane, TRUE);
    ASSERT_TRUE(curve.m_bCalculated);
    ASSERT_EQ(curve.m_iLabelInterval, 3);
    ASSERT_GT(curve.m_vecXSecDrawingPoints.size(), 10u);
  }
  // Drops the component along the normal and gives the plane position in millimetres that the hit
  // tests expect: control point 3 at (72, 35, 25) becomes (22, -15).
  C2DVectorD OnPlane(const V& volume) const {
    const V p = plane.VolumeToPlane(volume);
    return {p.x, p.y};
  }
  // The result is in the logical units of the context, not in image pixels: Canvas::At still has
  // to map it.
  POINT Device(double x, double y) const { return CAnnotationBase::PlaneToDevice(scale, x, y, &canvas.dc); }

  EditTestDocument doc;
  CAttitude attitude;
  plat::MsvcRand random{7};
  CCurveData curve;
  C3DSlicePlane plane = AxialPlane();
  C2DVectorD scale{2, 2};
  Canvas canvas;
};

// ---------------------------------------------------------------------------------------------
// Drags

TEST_F(CurveEditTest, PointDragCommitsOnePointAndRebuildsTheSections) {
  Build();
  const std::vector<V> before = curve.m_arrControlPoints;
  const std::wstring calculation = curve.m_strCalculationUID;
  ASSERT_TRUE(curve.BeginTrackPoint(0, 0, 2));
  EXPECT_TRUE(curve.IsTracking());
  EXPECT_TRUE(curve.TrackPos(plane, scale, 1, -20, &canvas.dc));
  // Only the last position counts at the commit; the step to (1, -20) must leave no trace in the
  // control points.
  EXPECT_TRUE(curve.TrackPos(plane, scale, 2, -25, &canvas.dc));
  EXPECT_TRUE(curve.EndTrack(&plane, TRUE));
  EXPECT_FALSE(curve.IsTracking());
  for (std::size_t i = 0; i < before.size(); ++i) {
    // Plane position (2, -25) plus the volume centre (50, 50) gives (52, 25); the height stays
    // that of the plane, 25 mm. All other points must be untouched.
    const V expected = i == 2 ? V(52, 25, 25) : before[i];
    EXPECT_NEAR((curve.m_arrControlPoints[i] - expected).Length(), 0, 1e-9) << i;
  }
  EXPECT_TRUE(curve.m_bCalculated);
  // A changed identifier shows that the sections were calculated anew and not merely left valid.
  EXPECT_NE(curve.m_strCalculationUID, calculation);

  // An index equal to the count stands for a point to append: on a calculated curve it changes none.
  const std::vector<V> moved = curve.m_arrControlPoints;
  ASSERT_TRUE(curve.BeginTrackPoint(0, 0, curve.GetPointCount()));
  EXPECT_TRUE(curve.TrackPos(plane, scale, 30, 30, &canvas.dc));
  EXPECT_TRUE(curve.EndTrack(&plane, TRUE));
  EXPECT_EQ(curve.m_arrControlPoints, moved);

  // A curve being made takes the committed point at its end.
  CCurveData making(0.5, &doc, SLNR_CURVE_ID);
  making.SetAttitude(&attitude);
  making.AddPoint(kArch[0]);
  // The index equals the count of 1, so this is a point to append. No TrackPos follows: the start
  // position (5, 6) itself is committed and becomes (55, 56, 25).
  ASSERT_TRUE(making.BeginTrackPoint(5, 6, 1));
  EXPECT_TRUE(making.EndTrack(&plane, TRUE));
  ASSERT_EQ(making.GetPointCount(), 2);
  EXPECT_EQ(making.m_arrControlPoints[1], V(55, 56, 25));
}

TEST_F(CurveEditTest, LineAndWidthDrags) {
  Build();
  const std::vector<V> before = curve.m_arrControlPoints;
  ASSERT_TRUE(curve.BeginTrackLine(1, 1, plane, scale, &canvas.dc));
  EXPECT_TRUE(curve.TrackPos(plane, scale, 2.5, 0, &canvas.dc));
  EXPECT_TRUE(curve.TrackPos(plane, scale, 4, -1, &canvas.dc));
  EXPECT_TRUE(curve.EndTrack(&plane, TRUE));
  // The shift is the last position minus the grabbed one, (4, -1) - (1, 1) = (3, -2), the same for
  // every point. Intermediate steps do not add up, and the height is kept.
  for (std::size_t i = 0; i < before.size(); ++i)
    EXPECT_NEAR((curve.m_arrControlPoints[i] - (before[i] + V(3, -2, 0))).Length(), 0, 1e-9) << i;
  EXPECT_TRUE(curve.m_bCalculated);

  // Without commit nothing moves and the answer is FALSE.
  const std::vector<V> shifted = curve.m_arrControlPoints;
  ASSERT_TRUE(curve.BeginTrackLine(0, 0, plane, scale, &canvas.dc));
  EXPECT_TRUE(curve.TrackPos(plane, scale, 9, 9, &canvas.dc));
  EXPECT_FALSE(curve.EndTrack(&plane, FALSE));
  EXPECT_EQ(curve.m_arrControlPoints, shifted);

  // The width follows twice the mouse's offset along the grabbed marker, between 10 % and all of
  // the largest extent (here 40 mm).
  const XSecMarker m = curve.m_vecXSecDrawingPoints[3];
  const double cx = (m.fX0 + m.fX1) / 2.0, cy = (m.fY0 + m.fY1) / 2.0;
  const double len = std::hypot(m.fX1 - m.fX0, m.fY1 - m.fY0);
  const double ux = (m.fX1 - m.fX0) / len, uy = (m.fY1 - m.fY0) / len;
  ASSERT_TRUE(curve.BeginTrackEndPoint(3, &canvas.dc, 40));
  EXPECT_NEAR(curve.GetTrackWidth(), 10, 1e-4);
  // Twice the offset, whichever side the mouse is on: 7 gives 14 and -9 gives 18. An offset of 1
  // would give 2 and is raised to 4, 10 % of 40; an offset of 35 would give 70 and is cut to 40.
  const struct {
    double along;
    double width;
  } kSteps[] = {{7, 14}, {-9, 18}, {1, 4}, {0, 4}, {35, 40}};
  for (const auto& s : kSteps) {
    EXPECT_TRUE(curve.TrackPos(plane, scale, cx + ux * s.along, cy + uy * s.along, &canvas.dc));
    EXPECT_NEAR(curve.GetTrackWidth(), s.width, 1e-4) << s.along;
  }
  EXPECT_TRUE(curve.EndTrack(&plane, TRUE));
  // The document hears of the new width once, at the commit, and not at each of the five steps. It
  // gets the last width under the curve's key, with 0 as the height.
  ASSERT_EQ(doc.widths.size(), 1u);
  EXPECT_NEAR(doc.widths[0], 40, 1e-9);
  EXPECT_EQ(doc.heights[0], 0);
  EXPECT_EQ(doc.keys[0], SLNR_CURVE_ID);
  // A width of 0 means that no width drag is running; the precedence test below relies on this
  // too.
  EXPECT_EQ(curve.GetTrackWidth(), 0);
}

TEST_F(CurveEditTest, DragStatesRefusalsAndPrecedence) {
  // Nothing to serve.
  const QImage untouched = canvas.image;
  EXPECT_FALSE(curve.EndTrack(&plane, TRUE));
  EXPECT_FALSE(curve.TrackPos(plane, scale, 1, 1, &canvas.dc));
  EXPECT_EQ(canvas.image, untouched);
  // A curve not calculated refuses the whole-curve and width drags.
  EXPECT_FALSE(curve.BeginTrackLine(0, 0, plane, scale, &canvas.dc));
  EXPECT_FALSE(curve.BeginTrackEndPoint(0, &canvas.dc, 40));
  EXPECT_FALSE(curve.IsTracking());

  Build();
  // The accepted range is 0 to the count inclusive, here 0 to 5, as the count itself stands for a
  // point to append. Just outside it, -1 and 6 are refused.
  for (int index : {-1, 6}) EXPECT_FALSE(curve.BeginTrackPoint(0, 0, index)) << index;
  EXPECT_FALSE(curve.SetTrackPoint(0, 0, 1));  // no point drag
  ASSERT_TRUE(curve.BeginTrackPoint(0, 0, 1));
  // A refused index must not end the drag: the next call still succeeds and switches the running
  // drag to index 5, the append position.
  EXPECT_FALSE(curve.SetTrackPoint(0, 0, 6));
  EXPECT_TRUE(curve.SetTrackPoint(-5, 3, 5));
  EXPECT_EQ(curve.m_trackPoint.dA, 5);
  EXPECT_EQ(curve.m_trackPoint.dC, -5);

  // Starting another drag ends the running one without commit.
  const std::vector<V> before = curve.m_arrControlPoints;
  ASSERT_TRUE(curve.BeginTrackLine(0, 0, plane, scale, &canvas.dc));
  EXPECT_EQ(curve.m_trackPoint.dA, -1);
  EXPECT_TRUE(curve.TrackPos(plane, scale, 6, 6, &canvas.dc));
  // This ends the whole-curve drag that had already been moved by (6, 6). The control points must
  // still be the old ones, so the implicit end discards the shift.
  ASSERT_TRUE(curve.BeginTrackPoint(0, 0, 0));
  EXPECT_FALSE(curve.m_trackLine.bDrawn);
  EXPECT_EQ(curve.m_arrControlPoints, before);

  // With all three set, the point drag is served first, then the whole curve, then the width.
  ASSERT_TRUE(curve.BeginTrackEndPoint(2, &canvas.dc, 40));
  ASSERT_TRUE(curve.BeginTrackLine(0, 0, plane, scale, &canvas.dc));
  // Each Begin call ends the drag before it, so three running drags cannot be had through the
  // calls alone. The width state that BeginTrackLine has just cleared is put back by hand, and the
  // next line does the same for the point drag.
  curve.m_dmmTrackWidthMax = 40, curve.m_dmmTrackWidthMin = 4, curve.m_iTrackMarker = 2, curve.m_dmmTrackWidth = 10;
  curve.m_trackPoint.dA = curve.m_trackPoint.dB = 1;
  // The last three columns tell which drags must still be running after the call. The result
  // differs by kind even without commit: TRUE for point and width, FALSE for the whole curve.
  const struct {
    const char* served;
    BOOL result;
    bool point, line, width;
  } kOrder[] = {{"point", TRUE, false, true, true},
                {"line (no commit)", FALSE, false, false, true},
                {"width", TRUE, false, false, false},
                {"none", FALSE, false, false, false}};
  // Each EndTrack serves and clears exactly one drag and leaves the others running, so three calls
  // are needed and the fourth finds nothing. As none commits, neither the points nor the document
  // may change.
  for (const auto& s : kOrder) {
    EXPECT_EQ(curve.EndTrack(&plane, FALSE), s.result) << s.served;
    EXPECT_EQ(curve.m_trackPoint.dA >= 0, s.point) << s.served;
    EXPECT_EQ(curve.m_trackLine.bDrawn != FALSE, s.line) << s.served;
    EXPECT_EQ(curve.GetTrackWidth() > 0, s.width) << s.served;
  }
  EXPECT_EQ(curve.m_arrControlPoints, before);
  EXPECT_TRUE(doc.widths.empty());
}

TEST_F(CurveEditTest, RubberBandsEraseThemselves) {
  Build();
  FillNoise(canvas.image);
  const QImage original = canvas.image;
  ASSERT_TRUE(curve.BeginTrackPoint(0, 0, 2));
  ASSERT_TRUE(curve.TrackPos(plane, scale, 3, -30, &canvas.dc));
  const QImage first = canvas.image;
  EXPECT_NE(first, original);
  ASSERT_TRUE(curve.TrackPos(plane, scale, -6, -18, &canvas.dc));
  EXPECT_NE(canvas.image, first);
  // Going back to the first position must give the first picture bit for bit. That holds only if
  // the band of each step is removed completely before the next is drawn.
  ASSERT_TRUE(curve.TrackPos(plane, scale, 3, -30, &canvas.dc));
  EXPECT_EQ(canvas.image, first);
  // Without commit no plane is needed, so null is passed. No context is passed either, so the band
  // stays on the image, and the test puts the original back itself before the next drag.
  curve.EndTrack(nullptr, FALSE);

  // The whole-curve band starts as the curve shown: the first step inverts it, the step back
  // restores the image.
  canvas.image = original;
  ASSERT_TRUE(curve.BeginTrackLine(0, 0, plane, scale, &canvas.dc));
  ASSERT_TRUE(curve.TrackPos(plane, scale, 4, 4, &canvas.dc));
  EXPECT_NE(canvas.image, original);
  ASSERT_TRUE(curve.TrackPos(plane, scale, 0, 0, &canvas.dc));
  // The position is repeated on purpose: a step that does not move must not leave half of an
  // inversion behind.
  ASSERT_TRUE(curve.TrackPos(plane, scale, 0, 0, &canvas.dc));
  EXPECT_EQ(canvas.image, original);
  curve.EndTrack(nullptr, FALSE);

  // The width band: each marker at the new width, erased by the next step.
  canvas.image = original;
  ASSERT_TRUE(curve.BeginTrackEndPoint(4, &canvas.dc, 40));
  ASSERT_TRUE(curve.TrackPos(plane, scale, 0, 0, &canvas.dc));
  const QImage wide = canvas.image;
  EXPECT_NE(wide, original);
  const XSecMarker m = curve.m_vecXSecDrawingPoints[4];
  // The marker's own end lies half its width from its centre, so this step shows the present width
  // of 10 mm. The step after it returns to the position of the first picture.
  ASSERT_TRUE(curve.TrackPos(plane, scale, m.fX1, m.fY1, &canvas.dc));
  ASSERT_TRUE(curve.TrackPos(plane, scale, 0, 0, &canvas.dc));
  EXPECT_EQ(canvas.image, wide);
}

// A picture drawn afresh under a running drag gets the drag's band back as its steps drew it, so
// that the next step erases it: for the point, the whole-curve and the width drag, before the first
// step (nothing drawn yet) and after one.
TEST_F(CurveEditTest, RubberBandDrawnAgainOnAFreshPictureIsTheOneTheStepsDrew) {
  Build();
  FillNoise(canvas.image);
  const QImage original = canvas.image;
  const XSecMarker m = curve.m_vecXSecDrawingPoints[4];
  // The drags differ only in how they begin; steps, repaint and checks are shared. The lambdas
  // work on the fixture's curve and canvas, so each one starts its drag at the moment it is
  // called.
  const struct {
    const char* name;
    std::function<bool()> begin;
  } kDrags[] = {
      {"point", [&] { return curve.BeginTrackPoint(0, 0, 2) != FALSE; }},
      {"whole curve", [&] { return curve.BeginTrackLine(0, 0, plane, scale, &canvas.dc) != FALSE; }},
      {"width", [&] { return curve.BeginTrackEndPoint(4, &canvas.dc, 40) != FALSE; }},
  };
  for (const auto& d : kDrags) {
    SCOPED_TRACE(d.name);
    canvas.image = original;
    ASSERT_TRUE(d.begin());
    curve.DrawTrackAgain(plane, scale, &canvas.dc);
    EXPECT_EQ(canvas.image, original) << "nothing drawn before the first step";
    ASSERT_TRUE(curve.TrackPos(plane, scale, 3, -30, &canvas.dc));
    // Two steps are made, so that the state kept by the drag is that of a later step and not just
    // of the first one.
    ASSERT_TRUE(curve.TrackPos(plane, scale, m.fX1 + 2, m.fY1 - 3, &canvas.dc));
    const QImage stepped = canvas.image;
    ASSERT_NE(stepped, original);
    // Plays the part of a repaint: the band is gone from the picture while the drag still runs.
    // Drawing it again must give exactly what the steps had left, or the next inversion would not
    // cancel it.
    canvas.image = original;
    curve.DrawTrackAgain(plane, scale, &canvas.dc);
    EXPECT_EQ(canvas.image, stepped);
    curve.EndTrack(nullptr, FALSE);
    curve.DrawTrackAgain(plane, scale, &canvas.dc);
    // Ending the drag did not touch the image, so it still shows the stepped band. With no drag
    // running, the call must not invert that band away.
    EXPECT_EQ(canvas.image, stepped) << "nothing drawn after the drag";
  }
}

// ---------------------------------------------------------------------------------------------
// Hit tests and selection

TEST_F(CurveEditTest, HitTestsUseThePixelTolerances) {
  Build();
  const C2DVectorD p = OnPlane(curve.m_arrControlPoints[3]);
  // The tolerances fit the thickness plus 2 pixels, but at least 4: thickness 1 gives 4 and not 3,
  // thickness 6 gives 8.
  const struct {
    int thickness, pixels;
  } kPoints[] = {{1, 4}, {2, 4}, {3, 5}, {6, 8}};
  for (const auto& c : kPoints) {
    curve.SetLineThickness(c.thickness);
    for (const double sign : {1.0, -1.0}) {
      // Pixels are turned into millimetres by the scale: for 4 pixels at scale 2, 1.875 mm is
      // still inside and 2.125 mm is outside.
      const double inside = sign * (c.pixels - 0.25) / scale.x, outside = sign * (c.pixels + 0.25) / scale.x;
      // Both axes are off by nearly the full tolerance at once. With 3.75 pixels each, the
      // distance is about 5.3 pixels and still a hit, so the tolerance is a square around the
      // point and not a circle.
      EXPECT_EQ(curve.HitTestPoint(plane, scale, {p.x + inside, p.y + inside}), 3) << c.thickness;
      EXPECT_EQ(curve.HitTestPoint(plane, scale, {p.x + outside, p.y}), -1) << c.thickness;
      EXPECT_EQ(curve.HitTestPoint(plane, scale, {p.x, p.y + outside}), -1) << c.thickness;
    }
  }

  // Marker ends within thickness + 6 pixels, starts tested first (at 4 pixels per millimetre the
  // markers lie 16 pixels apart).
  curve.SetLineThickness(1);
  const C2DVectorD fine{4, 4};
  const XSecMarker m = curve.m_vecXSecDrawingPoints[5];
  EXPECT_EQ(curve.HitTestMarkerEnd(plane, fine, {m.fX0 + 6.75 / 4, m.fY0 - 6.75 / 4}), 5);
  EXPECT_EQ(curve.HitTestMarkerEnd(plane, fine, {m.fX1 - 6.75 / 4, m.fY1}), 5);
  EXPECT_EQ(curve.HitTestMarkerEnd(plane, fine, {m.fX1 + 7.25 / 4, m.fY1}), -1);
  // The tolerance grows with the line from 7 to 9 pixels: 7.25 pixels missed at thickness 1, while
  // 8.75 hits at thickness 3.
  curve.SetLineThickness(3);
  EXPECT_EQ(curve.HitTestMarkerEnd(plane, fine, {m.fX1 + 8.75 / 4, m.fY1}), 5);
  EXPECT_TRUE(curve.HitTest(plane, fine, {m.fX1 + 8.75 / 4, m.fY1}, &canvas.dc));
  curve.SetLineThickness(1);
  // Moves the start of marker 7 onto the end of marker 2. The answer must be 7 although 2 has the
  // lower index: the starts of all markers are tested before any end.
  XSecMarker& shared = curve.m_vecXSecDrawingPoints[7];
  shared.fX0 = curve.m_vecXSecDrawingPoints[2].fX1, shared.fY0 = curve.m_vecXSecDrawingPoints[2].fY1;
  EXPECT_EQ(curve.HitTestMarkerEnd(plane, fine, {shared.fX0, shared.fY0}), 7);

  // The band: thickness + 13 = 14 pixels wide around the sampled curve (markers out of the way).
  curve.m_vecXSecDrawingPoints.clear();
  std::vector<POINT> points;
  curve.GetControlPointsOnScreen(points, plane, scale, &canvas.dc);
  const std::vector<QPointF> line = curve.BuildScreenPolyline(points);
  // A sample a third of the way along, clear of the curve's ends, so both neighbours exist. Their
  // difference gives the direction of the curve, and turning it by 90 degrees gives the unit
  // normal along which the probes are moved.
  const std::size_t k = line.size() / 3;
  const QPointF d = line[k + 1] - line[k - 1];
  const double norm = std::hypot(d.x(), d.y());
  const QPointF n(-d.y() / norm, d.x() / norm);
  // A band 14 pixels wide reaches 7 pixels to each side, so 5 is a hit and 10 a miss on either
  // side.
  const struct {
    double pixels;
    BOOL hit;
  } kBand[] = {{0, TRUE}, {5, TRUE}, {-5, TRUE}, {10, FALSE}, {-10, FALSE}};
  for (const auto& c : kBand) {
    const QPointF q = line[k] + n * c.pixels;
    EXPECT_EQ(curve.HitTest(plane, scale, {q.x() / scale.x, q.y() / scale.y}, &canvas.dc), c.hit) << c.pixels;
  }
  // Clearing the flag alone must switch the hit tests off, though the control points are still
  // there.
  curve.m_bCalculated = FALSE;
  EXPECT_EQ(curve.HitTestPoint(plane, scale, p), -1);
  EXPECT_FALSE(curve.HitTest(plane, scale, {line[k].x() / 2, line[k].y() / 2}, &canvas.dc));
}

TEST_F(CurveEditTest, RectangleSelectionReplacesAddsAndToggles) {
  Build();
  // Builds the smallest box holding the centres of the given markers. The bounds start inside out
  // so that the first marker replaces them, and 1 is added at the right and bottom so that the box
  // is not empty for a single marker.
  auto rectAround = [&](std::initializer_list<int> markers) {
    CRect r(10000, 10000, -10000, -10000);
    for (int i : markers) {
      const XSecMarker& m = curve.m_vecXSecDrawingPoints[static_cast<std::size_t>(i)];
      const POINT a = Device(m.fX0, m.fY0), b = Device(m.fX1, m.fY1);
      const POINT mid{a.x + (b.x - a.x) / 2, a.y + (b.y - a.y) / 2};
      r.left = std::min(r.left, mid.x), r.top = std::min(r.top, mid.y);
      r.right = std::max(r.right, mid.x + 1), r.bottom = std::max(r.bottom, mid.y + 1);
    }
    return RECT{r.right, r.bottom, r.left, r.top};  // given the wrong way round: normalised
  };
  // The steps build on each other. Toggling {2, 3} on {0, 1, 2, 5} takes 2 out and puts 3 in,
  // which gives {0, 1, 3, 5}; the final replace drops all of these for {8}.
  const struct {
    const char* what;
    std::initializer_list<int> box;
    int mode;
    std::set<int> selected;
  } kSteps[] = {{"replace", {0, 1, 2}, 0, {0, 1, 2}},
                {"add (Shift)", {5}, 1, {0, 1, 2, 5}},
                {"toggle (Ctrl)", {2, 3}, 2, {0, 1, 3, 5}},
                {"replace", {8}, 0, {8}}};
  for (const auto& s : kSteps) {
    EXPECT_TRUE(curve.SelectRegion(rectAround(s.box), s.mode, plane, scale, &canvas.dc)) << s.what;
    EXPECT_EQ(curve.m_setSelectedCrossSections, s.selected) << s.what;
  }
  // An unknown mode is refused and leaves the selection as it was, unlike a box that hits nothing.
  EXPECT_FALSE(curve.SelectRegion(rectAround({4}), 3, plane, scale, &canvas.dc));
  EXPECT_EQ(curve.m_setSelectedCrossSections, std::set<int>{8});
  // A click (an empty rectangle) or a box off the curve empties the selection once.
  EXPECT_TRUE(curve.SelectRegion(RECT{0, 0, 0, 0}, 0, plane, scale, &canvas.dc));
  EXPECT_TRUE(curve.m_setSelectedCrossSections.empty());
  // The result tells whether the selection changed: emptying an already empty one gives FALSE.
  EXPECT_FALSE(curve.SelectRegion(RECT{0, 0, 0, 0}, 0, plane, scale, &canvas.dc));
  curve.m_setSelectedCrossSections = {1};
  // At scale 2 this box covers x from -39.5 to -35 mm, left of the arch, which begins at -30 mm.
  // Even in the adding mode a miss empties the selection.
  EXPECT_TRUE(curve.SelectRegion(RECT{-79, 60, -70, 70}, 1, plane, scale, &canvas.dc));
  EXPECT_TRUE(curve.m_setSelectedCrossSections.empty());
  curve.m_bCalculated = FALSE;
  EXPECT_FALSE(curve.SelectRegion(rectAround({0}), 0, plane, scale, &canvas.dc));
}

// ---------------------------------------------------------------------------------------------
// Drawing

TEST_F(CurveEditTest, CurveBeingMadeDrawsWithInversionOnly) {
  // Three points without UpdateXSections: the curve is not calculated and therefore drawn as one
  // still being made.
  for (std::size_t i = 0; i < 3; ++i) curve.AddPoint(kArch[i]);
  FillNoise(canvas.image);
  const QImage original = canvas.image;
  curve.Draw2D(plane, scale, &canvas.dc, 0);
  EXPECT_NE(canvas.image, original);
  // Every changed pixel is the inverse of the original.
  for (int y = 0; y < original.height(); ++y)
    for (int x = 0; x < original.width(); ++x) {
      const QRgb was = original.pixel(x, y) & 0xFFFFFFu, now = canvas.image.pixel(x, y) & 0xFFFFFFu;
      if (was != now) {
        ASSERT_EQ(now, was ^ 0xFFFFFFu) << x << "," << y;
      }
    }
  // Inverting the same pixels a second time restores them, so the curve can be taken off the image
  // without a repaint.
  curve.Draw2D(plane, scale, &canvas.dc, 0);
  EXPECT_EQ(canvas.image, original);
  curve.bVisible = FALSE;
  curve.Draw2D(plane, scale, &canvas.dc, 0);
  EXPECT_EQ(canvas.image, original);
}

TEST_F(CurveEditTest, MarkerCoverageAndHighlights) {
  Build();
  // Full opacity keeps the colours pure, so they can be compared exactly. The mid-sagittal line is
  // switched off so that it cannot colour a probed pixel.
  curve.m_iOpacity = 255;
  curve.m_bShowMidSagittalLine = FALSE;
  curve.m_iCurrentCrossSection = 6;
  curve.m_setSelectedCrossSections = {3};
  const QRgb background = 0x303030u, line = 0xFFFF00u, selection = 0x00FFFFu, current = 0x00FF00u;
  // The colour drawn around a point of a marker (3 x 3 pixels), or the background when none is.
  auto pixelAt = [&](const Canvas& c, int marker, double t) {
    const XSecMarker& m = curve.m_vecXSecDrawingPoints[static_cast<std::size_t>(marker)];
    const POINT p = Device(m.fX0 + (m.fX1 - m.fX0) * t, m.fY0 + (m.fY1 - m.fY0) * t);
    QRgb found = background;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (const QRgb v = c.At({p.x + dx, p.y + dy}); v != background) found = v;
    return found;
  };
  // t runs from 0 at the marker's start to 1 at its end. A marker is 10 mm or 20 pixels long, so a
  // quarter stub covers 5 pixels: 0.15 lies 3 pixels in, on the stub, and 0.35 lies 7 pixels in,
  // clear of it even with the 3 x 3 search. Indices count from 0, so the labelled third and sixth
  // markers are 2 and 5.
  const struct {
    int coverage;
    BOOL bSelection;
    int marker;
    double t;
    QRgb expected;
  } kProbes[] = {
      // Whole lines everywhere; the selection and the current section drawn over them.
      {100, TRUE, 0, 0.35, line},
      {100, TRUE, 3, 0.35, selection},
      {100, TRUE, 6, 0.35, current},
      {100, FALSE, 3, 0.35, line},
      // Half coverage: quarter stubs at both ends of unlabelled markers; labelled ones (3, 6, ...) whole.
      {50, FALSE, 0, 0.15, line},
      {50, FALSE, 0, 0.35, background},
      {50, FALSE, 0, 0.85, line},
      {50, FALSE, 2, 0.35, line},
      {50, FALSE, 5, 0.35, line},
      {50, FALSE, 4, 0.35, background},
      // None: only the selected and current markers, whole.
      {0, TRUE, 0, 0.35, background},
      {0, TRUE, 1, 0.15, background},
      {0, TRUE, 3, 0.35, selection},
      {0, TRUE, 6, 0.35, current},
      {0, FALSE, 3, 0.35, line},
  };
  for (const auto& p : kProbes) {
    // A fresh canvas for each probe, so that no line of an earlier coverage is left under the
    // present one.
    Canvas c;
    curve.m_iCrossSectionCoveragePercent = p.coverage;
    curve.m_bDrawSelection = p.bSelection;
    curve.Draw2D(plane, scale, &c.dc, 0);
    EXPECT_EQ(pixelAt(c, p.marker, p.t), p.expected)
        << "coverage " << p.coverage << " marker " << p.marker << " at " << p.t;
  }
  // Drawing only the selected sections, at full coverage.
  curve.m_iCrossSectionCoveragePercent = 100;
  curve.m_bDrawSelectedSectionsOnly = TRUE;
  curve.m_bDrawSelection = TRUE;
  Canvas c;
  curve.Draw2D(plane, scale, &c.dc, 0);
  EXPECT_EQ(pixelAt(c, 4, 0.35), background);
  EXPECT_EQ(pixelAt(c, 3, 0.35), selection);
}

TEST_F(CurveEditTest, DrawingMatchesTheReferencePictures) {
  ORVTEST_REQUIRE_PROGRAM("compare");
  Build();
  curve.SetSelected(TRUE);
  curve.m_iCurrentCrossSection = 10;
  curve.m_setSelectedCrossSections = {1, 7};
  const auto dir = orvtest::MakeTempDir("curve-draw");
  const struct {
    const char* name;
    bool bMirrorY;
    int coverage;
  } kCases[] = {{"curve_whole", false, 100}, {"curve_mirrored", true, 100}, {"curve_stubs", false, 50}};
  for (const auto& c : kCases) {
    Canvas canvasCase(c.bMirrorY);
    curve.m_iCrossSectionCoveragePercent = c.coverage;
    curve.Draw2D(plane, scale, &canvasCase.dc, 0);
    const auto ours = dir / (std::string(c.name) + ".png");
    ASSERT_TRUE(canvasCase.image.convertToFormat(QImage::Format_RGB888).save(QString::fromStdString(ours.string()), "PNG"));
    const auto golden = std::filesystem::path(ORVELLA_TEST_DATA) / (std::string(c.name) + ".png");
    std::string out;
    // AE counts the differing pixels, and the fuzz lets small colour differences pass. compare
    // writes the count to its error stream, hence the redirection, and null: drops the difference
    // picture. The verdict rests on the parsed number, not on the exit code.
    orvtest::RunCommand("compare -metric AE -fuzz 3% " + orvtest::Quote(ours) + " " + orvtest::Quote(golden) +
                            " null: 2>&1",
                        &out);
    char* end = nullptr;
    const double differing = plat::ParseDouble(out.c_str(), &end);
    // If no number could be read, end stays at the start of the text. Without this check an error
    // message from compare would count as 0 differing pixels and pass.
    ASSERT_NE(end, out.c_str()) << c.name << ": " << out;
    // Glyph edges may differ by a few pixels between font versions.
    EXPECT_LE(differing, 12) << c.name << ": " << out << " (ours: " << ours << ")";
  }
}

// ---------------------------------------------------------------------------------------------
// Property grid, re-projection and plane lists

TEST_F(CurveEditTest, PropertyGridShowsAndTakesTheValues) {
  CPropertyGridItem category(CPropertyGridItem::Kind::Category, 0);
  curve.FillPropertyGrid(&category);
  std::vector<UINT> ids;
  for (int i = 0; i < category.GetChildCount(); ++i) ids.push_back(category.GetChild(i)->GetID());
  EXPECT_EQ(ids, (std::vector<UINT>{337, 336, 340, 289, 338, 732, 339, 302, 301, 303, 296, 621}));
  // 104 x 100 / 255 = 40.78, shown as 40. The other way the value is rounded: 41 % is 104.55 and
  // is stored as 105.
  EXPECT_EQ(category.FindItem(289)->GetNumber(), 40);  // alpha 104, truncated
  EXPECT_EQ(category.FindItem(289)->GetCaption(), L"Opacity");
  EXPECT_EQ(category.FindItem(621)->GetCaption(), L"Visible Cross Sections");
  EXPECT_EQ(category.FindItem(296)->GetMax(), 100);

  EditTestView view;
  curve.RegisterView(&view);
  // Coverage is clamped to 0 to 100 in the curve while the item keeps what was typed. The number
  // of visible sections is made odd and at least 1, 4 becoming 5 and 0 becoming 1, and this
  // correction is written back to the item.
  const struct {
    UINT id;
    long entered;
    long shown;  // in the item afterwards
    int CCurveData::*field;
    int stored;
  } kEdits[] = {{289, 40, 40, &CCurveData::m_iOpacity, 102},
                {303, 41, 41, &CCurveData::m_iPanoramaSelectionOpacity, 105},
                {296, 130, 130, &CCurveData::m_iCrossSectionCoveragePercent, 100},
                {296, -4, -4, &CCurveData::m_iCrossSectionCoveragePercent, 0},
                {732, 9, 9, &CCurveData::m_iSplinePointSize, 9},
                {621, 4, 5, &CCurveData::m_iCrossSectionNum, 5},
                {621, 0, 1, &CCurveData::m_iCrossSectionNum, 1},
                {621, 7, 7, &CCurveData::m_iCrossSectionNum, 7}};
  for (const auto& e : kEdits) {
    CPropertyGridItem* item = category.FindItem(e.id);
    item->SetNumber(e.entered);
    curve.OnPropertyGridItemChanged(item);
    EXPECT_EQ(curve.*e.field, e.stored) << e.id << " " << e.entered;
    EXPECT_EQ(item->GetNumber(), e.shown) << e.id << " " << e.entered;
  }
  // Three hints for eight edits, as many as there are edits of item 621. The check stands before
  // the colour and thickness edits, so whatever those send is not counted here.
  EXPECT_EQ(view.hints, (std::vector<LPARAM>(3, static_cast<LPARAM>(0x80000000u))));
  category.FindItem(301)->SetColor(0x112233);
  curve.OnPropertyGridItemChanged(category.FindItem(301));
  category.FindItem(338)->SetColor(0x445566);
  curve.OnPropertyGridItemChanged(category.FindItem(338));
  category.FindItem(340)->SetNumber(4);
  curve.OnPropertyGridItemChanged(category.FindItem(340));
  EXPECT_EQ(curve.m_crCrossSectionSelection, 0x112233u);
  EXPECT_EQ(curve.crLine, 0x445566u);
  EXPECT_EQ(curve.GetLineThickness(), 4);
}

TEST_F(CurveEditTest, ReprojectionKeepsInPlaneCoordinates) {
  Build();
  const std::vector<V> before = curve.m_arrControlPoints;
  C3DSlicePlane tilted = AxialPlane(L"tilted");
  // The centre is in voxels, so (52.5, 47.5, 35) mm. Normal and vertical have length 1 and are
  // perpendicular, -0.6 x 0.8 + 0.8 x 0.6 = 0, as the plane's coordinates require.
  tilted.vectCenter = {210, 190, 140};
  tilted.vectNormal = V(0, -0.6, 0.8);
  tilted.vectVertical = V(0, 0.8, 0.6);
  // The empty string clears the identifier of the source plane, the other one that of the target.
  // Either way the call must leave the points alone.
  for (const wchar_t* uid : {L"", L"x"}) {
    C3DSlicePlane from = plane, to = tilted;
    (uid[0] ? to : from).szUID.clear();
    curve.ReprojectToPlane(from, to, TRUE);
    EXPECT_EQ(curve.m_arrControlPoints, before);
  }
  curve.ReprojectToPlane(plane, tilted, TRUE);
  for (std::size_t i = 0; i < before.size(); ++i) {
    // Each point keeps its x and y within the plane while the plane itself moves and tilts; the
    // zero distance along the normal shows that it really lies on the new plane.
    const V was = plane.VolumeToPlane(before[i]), now = tilted.VolumeToPlane(curve.m_arrControlPoints[i]);
    EXPECT_NEAR(was.x, now.x, 1e-9) << i;
    EXPECT_NEAR(was.y, now.y, 1e-9) << i;
    EXPECT_NEAR(tilted.vectNormal.Dot(curve.m_arrControlPoints[i] - tilted.GetCenterMM()), 0, 1e-9) << i;
  }
  EXPECT_EQ(curve.v3DdPlaneNormal, tilted.vectNormal);
  EXPECT_EQ(curve.m_v3DFore, tilted.vectVertical);
  EXPECT_EQ(curve.v3DdPlanePoint, tilted.GetCenterMM());
}

TEST_F(CurveEditTest, PlaneListsForTheImageWindows) {
  std::vector<C3DSlicePlane> planes;
  // Without a calculation there are no sections, so both lists are refused.
  EXPECT_FALSE(curve.GetCrossSectionPlanes(planes, doc.crossSection));
  EXPECT_FALSE(curve.GetPanoramaPlanes(planes, 2, 8, 0));
  Build();
  ASSERT_TRUE(curve.GetCrossSectionPlanes(planes, doc.crossSection));
  ASSERT_EQ(planes.size(), curve.m_arrCrossSections.size());
  EXPECT_EQ(planes[0].fWidthVx, 40);  // 10 mm at 0.25 mm
  EXPECT_TRUE(planes[0].bHighResolution);
  ASSERT_TRUE(curve.GetPanoramaPlanes(planes, 1.5, 6, 0));
  ASSERT_EQ(planes.size(), curve.m_vecPanoramaPlanes[0].size());
  // The pixel width is the voxel width times the zoom, rounded up so that a fraction of a voxel at
  // the edge still gets a pixel.
  EXPECT_EQ(planes[1].iWidthPx, static_cast<int>(std::ceil(1.5 * planes[1].fWidthVx)));
  EXPECT_EQ(planes[1].fLayerThickness, 6);
  EXPECT_EQ(curve.m_vecPanoramaPlanes[0][1].fLayerThickness, 6);  // the stored planes are updated
  // An index beyond the calculated panoramas is refused.
  EXPECT_FALSE(curve.GetPanoramaPlanes(planes, 1.5, 6, 5));
  curve.m_vecPanoramaStrips = {{0, 7}, {7, 9}};
  // Limits are scaled and cut to whole pixels: 7 x 1.5 = 10.5 gives 10, and 9 x 1.5 = 13.5 gives
  // 13. The end of one strip and the start of the next come from the same value, so no gap opens
  // between them.
  EXPECT_EQ(curve.GetScaledPanoramaStrips(1.5), (std::vector<std::pair<int, int>>{{0, 10}, {10, 13}}));
}

}  // namespace curve_edit
