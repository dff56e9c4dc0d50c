// The nerve canal drawn on Mesa (llvmpipe, EGL surfaceless): 400 x 400 pixels over -20 ... 20 mm,
// orthographic along OpenGL -z. A volume point (x, y, z) is drawn at OpenGL (x, z, -y), so the
// viewer looks along volume +y, slice planes with the normal (0, -1, 0) face it and screen (sx, sy)
// shows volume (sx, ., sy).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gl/Gl.h"
#include "platform/gl/GlOffscreen.h"
#include "platform/testsupport/GlTestTarget.h"
#include "viewer/model/SlicePlane.h"
#include "viewer/overlays/OverlayStencilPasses.h"
#include "viewer/overlays/TubeOverlay.h"

namespace tube_render_test {

using V = C3DVectorD;
constexpr int kSize = 400;
constexpr double kHalf = 20.0;
constexpr double kPixelsPerMm = kSize / (2 * kHalf);
constexpr double kPi = 3.141592653589793;

class TubeRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(orvtest::OpenOrthoGlTarget(m_target, kSize, kHalf));
    glEnable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    GLUquadric* quadric = gluNewQuadric();
    m_sphereList = glGenLists(1);
    glNewList(m_sphereList, GL_COMPILE);
    gluSphere(quadric, 1.0, 48, 24);
    glEndList();
    gluDeleteQuadric(quadric);
  }
  void TearDown() override { m_target.Release(); }

  // The coronal plane y = level with the normal (0, sign, 0) (towards the viewer by default), 1 mm
  // per voxel.
  static C3DSlicePlane Plane(double level, double sign = -1.0) {
    C3DSlicePlane plane;
    plane.vectNormal = V(0, sign, 0);
    plane.vectVertical = V(0, 0, 1);
    plane.vectCenter = V(0, level, 0);
    plane.fMMPerVoxel = 1.0;
    return plane;
  }

  std::unique_ptr<CTubeOverlay> Tube(const std::vector<V>& points, double radius) {
    auto tube = std::make_unique<CTubeOverlay>(L"");
    for (const V& p : points) EXPECT_GE(tube->AddPoint(tube->GetControlPointCount(), p, radius), 0);
    tube->SetDisplayLists(0, m_sphereList);
    return tube;
  }

  void Read() {
    ASSERT_TRUE(orvtest::ReadRgbaPixels(m_target, m_pixels));
  }
  std::uint32_t Pixel(int px, int py) const { return m_pixels[static_cast<std::size_t>(py * kSize + px)] & 0xFFFFFFu; }
  // The pixel under screen millimetres.
  std::uint32_t At(double sx, double sy) const {
    return Pixel(static_cast<int>(std::floor((sx + kHalf) * kPixelsPerMm)),
                 static_cast<int>(std::floor((sy + kHalf) * kPixelsPerMm)));
  }
  std::size_t Count(std::uint32_t rgb) const {
    std::size_t n = 0;
    for (std::uint32_t p : m_pixels) n += (p & 0xFFFFFFu) == rgb;
    return n;
  }
  std::size_t NonBlack() const {
    std::size_t n = 0;
    for (std::uint32_t p : m_pixels) n += (p & 0xFFFFFFu) != 0;
    return n;
  }

  plat::GlOffscreenTarget m_target;
  GLuint m_sphereList = 0;
  std::vector<std::uint32_t> m_pixels;
};

constexpr std::uint32_t kBlue = 0xFF0000u;   // COLORREF: red in the low byte
constexpr std::uint32_t kWhite = 0xFFFFFFu;
constexpr std::uint32_t kYellow = 0x00FFFFu;

TEST_F(TubeRenderTest, SectionFillsTheCutAreaInTheBodyColour) {
  // A straight tube of radius 5 along y, cut across at y = 0 away from its control points.
  auto tube = Tube({V(0, -15, 0), V(0, -5, 0), V(0, 15, 0)}, 5.0);
  tube->SetLineColor(kBlue);
  tube->SetPointColor(kWhite);
  tube->ucOpacityCS = 255;
  auto markerHit = [&](double d) {
    const std::vector<int> parts = tube->HitTestParts(V(d, -5, 0));
    return std::find(parts.begin(), parts.end(), 2) != parts.end();
  };
  // Before any drawing a marker picks within its full radius + 0.2 mm.
  EXPECT_TRUE(markerHit(5.19));
  EXPECT_FALSE(markerHit(5.21));
  const C3DSlicePlane plane = Plane(0.0);
  tube->Render(&plane, 1, TRUE);
  Read();
  const double area = static_cast<double>(Count(kBlue)) / (kPixelsPerMm * kPixelsPerMm);
  EXPECT_NEAR(area, kPi * 25.0, 0.02 * kPi * 25.0);
  EXPECT_EQ(Count(kWhite), 0u);  // no marker is cut
  EXPECT_EQ(NonBlack(), Count(kBlue));
  // The tube's colours come back opaque and the markers shrink to 0.3 r after drawing.
  EXPECT_EQ(tube->GetTube().m_dwColorOther, 0xFFFF0000u);
  EXPECT_DOUBLE_EQ(tube->GetTube().m_vecControlSpheres[1].GetRadius(), 1.5);
  // Drawn, the marker picks within 0.3 r + 0.2 mm only.
  EXPECT_TRUE(markerHit(1.69));
  EXPECT_FALSE(markerHit(1.71));
}

// The outlines drawn are exactly ExtractOutline of the section masks the capping passes leave in a
// stencil read back whole, with and without the body, for a canal weaving through the slice with
// markers cut in the middle and at the image's corner.
TEST_F(TubeRenderTest, OutlinesEqualTheReadBackSectionOutlines) {
  auto tube = Tube({V(-18, -4, -12), V(-10, 0.3, -6), V(-2, 3, 0), V(5, -0.2, 6), V(12, -3, 12), V(19.7, 0, 19.6)}, 2.0);
  tube->SetLineColor(kBlue);
  tube->SetPointColor(kWhite);
  tube->ucOpacityCS = 128;
  const C3DSlicePlane plane = Plane(0.0);
  // The section masks and their outlines, as the capping on the whole image leaves them.
  CStencilImage sections[2], outlines[2];
  for (int withBody = 0; withBody < 2; ++withBody) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    const GLdouble keptSide[4] = {0, 0, 1, 0};  // the normal (0, -1, 0) in the scene, through y = 0
    glClipPlane(GL_CLIP_PLANE0, keptSide);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    BeginSectionStencil(GL_BACK);
    tube->GetTube().Draw(static_cast<int>(m_sphereList), withBody != 0, false);
    CountBackFacesDown(GL_FRONT);
    tube->GetTube().Draw(static_cast<int>(m_sphereList), withBody != 0, false);
    EndSectionStencil(GL_CLIP_PLANE0);
    glPopAttrib();
    COpenGLStencilUtil::ReadStencilImage(kSize, kSize, sections[withBody]);
    COpenGLStencilUtil::ExtractOutline(sections[withBody], outlines[withBody]);
  }
  const CStencilImage& markerOutline = outlines[0];
  ASSERT_GT(std::count(markerOutline.pixels.begin(), markerOutline.pixels.end(), 1), 60);
  ASSERT_EQ(markerOutline.At(kSize - 1, kSize - 1), 0) << "the corner marker's border pixels are inside";
  ASSERT_NE(sections[0].At(kSize - 1, kSize - 1), 0);
  for (const int method : {1, 4}) {
    SCOPED_TRACE(testing::Message() << "method " << method);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    tube->Render(&plane, method, TRUE);
    Read();
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < m_pixels.size(); ++i) {
      const std::uint32_t p = m_pixels[i] & 0xFFFFFFu;
      bool expected = (p == kWhite) == (markerOutline.pixels[i] != 0);
      if (method == 1)
        expected = expected && (p != 0) == (sections[1].pixels[i] != 0);
      else if (!markerOutline.pixels[i])
        expected = expected && p == (outlines[1].pixels[i] ? kBlue : 0u);
      if (!expected && ++mismatches <= 5)
        ADD_FAILURE() << "pixel (" << i % kSize << ", " << i / kSize << "): " << std::hex << p;
    }
    EXPECT_EQ(mismatches, 0u);
  }
}

TEST_F(TubeRenderTest, ZeroOpacityLeavesOnlyTheMarkersOutline) {
  // Control point 1 lies in the plane: its marker (0.3 x 5 = 1.5 mm) is cut through its centre.
  auto tube = Tube({V(0, -15, 0), V(0, 0, 0), V(0, 15, 0)}, 5.0);
  tube->SetLineColor(kBlue);
  tube->SetPointColor(kWhite);
  tube->ucOpacityCS = 0;
  const C3DSlicePlane plane = Plane(0.0);
  tube->Render(&plane, 1, TRUE);  // the first drawing sets the marker radii
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  tube->Render(&plane, 1, TRUE);
  Read();
  EXPECT_EQ(Count(kBlue), 0u);
  const std::size_t outline = Count(kWhite);
  EXPECT_GT(outline, 20u);
  EXPECT_EQ(NonBlack(), outline);
  // Every outline pixel lies on the marker's cut circle (1.5 mm = 15 pixels about the centre).
  for (int py = 0; py < kSize; ++py)
    for (int px = 0; px < kSize; ++px)
      if (Pixel(px, py) == kWhite) {
        const double r = std::hypot(px + 0.5 - kSize / 2.0, py + 0.5 - kSize / 2.0);
        EXPECT_NEAR(r, 15.0, 2.0) << px << "," << py;
      }
}

// A marker the plane grazes on either side shows its section, one the plane just misses none,
// also with the scene moved and turned by the model-view matrix.
TEST_F(TubeRenderTest, MarkerShowsItsSectionExactlyWhenThePlaneCutsIt) {
  struct Case {
    double offset;  // the plane's distance from the marker's centre, in marker radii
    bool turned;
    bool cut;
  };
  const Case cases[] = {{0.9, false, true},  {-0.9, false, true},  {1.1, false, false},
                        {-1.1, false, false}, {0.9, true, true},   {-0.9, true, true},
                        {1.1, true, false},   {-1.1, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << (c.turned ? " turned" : ""));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (c.turned) {
      glTranslated(2.0, -1.5, 0.5);
      glRotated(35.0, 0.2, 0.3, 1.0);
    }
    // The markers are 0.3 x 5 = 1.5 mm; the middle one sits at y = -5.
    auto tube = Tube({V(0, -15, 0), V(0, -5, 0), V(0, 15, 0)}, 5.0);
    tube->SetLineColor(kBlue);
    tube->SetPointColor(kWhite);
    tube->ucOpacityCS = 255;
    const C3DSlicePlane plane = Plane(-5.0 + 1.5 * c.offset);
    tube->Render(&plane, 1, TRUE);
    glLoadIdentity();
    Read();
    EXPECT_GT(Count(kBlue), 0u);
    EXPECT_EQ(Count(kWhite) > 0, c.cut);
  }
}

// The body drawn after edits follows the new centre line and radii, not the mesh drawn before.
TEST_F(TubeRenderTest, SectionFollowsMovedPointsAndNewRadii) {
  auto tube = Tube({V(0, -15, 0), V(0, -5, 0), V(0, 15, 0)}, 5.0);
  tube->SetLineColor(kBlue);
  tube->SetPointColor(kWhite);
  tube->ucOpacityCS = 255;
  const C3DSlicePlane plane = Plane(0.0);
  const auto sectionArea = [&] {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    tube->Render(&plane, 1, TRUE);
    Read();
    return static_cast<double>(Count(kBlue)) / (kPixelsPerMm * kPixelsPerMm);
  };
  EXPECT_NEAR(sectionArea(), kPi * 25.0, 0.02 * kPi * 25.0);
  EXPECT_EQ(At(0.0, 0.0), kBlue);

  const std::vector<V> moved = {V(8, -15, 0), V(8, -5, 0), V(8, 15, 0)};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(tube->MovePoint(i, moved[static_cast<std::size_t>(i)]), i);
  EXPECT_NEAR(sectionArea(), kPi * 25.0, 0.02 * kPi * 25.0);
  EXPECT_EQ(At(8.0, 0.0), kBlue);
  EXPECT_EQ(At(0.0, 0.0), 0u);

  for (int i = 0; i < 3; ++i) tube->SetRadiusAt(i, 2.0);
  EXPECT_NEAR(sectionArea(), kPi * 4.0, 0.03 * kPi * 4.0);
  EXPECT_EQ(At(8.0, 0.0), kBlue);
  EXPECT_EQ(At(11.0, 0.0), 0u);
}

TEST_F(TubeRenderTest, ProjectionMethodFillsWithDoubledOpacityAndStipplesTheFarHalf) {
  // A tube across the plane along the diagonal of x and y: the half with y < 0 (the normal's side)
  // projects to the left, the other half to the right.
  auto tube = Tube({V(-14, -14, 0), V(14, 14, 0)}, 2.0);
  tube->SetLineColor(kBlue);   // outlines of the projections in yellow
  tube->SetPointColor(kWhite); // the cut face filled with white at alpha 144
  tube->ucOpacityCS = 200;
  const C3DSlicePlane plane = Plane(0.0);
  tube->Render(&plane, 2, TRUE);
  Read();
  const std::uint32_t centre = At(0.05, 0.05);
  EXPECT_NEAR(static_cast<double>(centre & 0xFF), 144.0, 1.5) << std::hex << centre;
  // The far half's outline is stippled: on the right only columns whose bit of 0x0FF0F0F0 (bytes
  // F0 F0 F0 0F, most significant bit first) is set carry yellow; on the left the line is solid.
  auto on = [](int px) {
    const int k = px % 32;
    return (k < 4) || (k >= 8 && k < 12) || (k >= 16 && k < 20) || k >= 28;
  };
  std::size_t farOn = 0, farOff = 0, nearOff = 0;
  for (int py = 0; py < kSize; ++py)
    for (int px = 0; px < kSize; ++px) {
      if (Pixel(px, py) != kYellow) continue;
      const double sx = (px + 0.5) / kPixelsPerMm - kHalf;
      if (sx > 4) (on(px) ? farOn : farOff) += 1;
      if (sx < -4 && !on(px)) ++nearOff;
    }
  EXPECT_GT(farOn, 20u);
  EXPECT_EQ(farOff, 0u);
  EXPECT_GT(nearOff, 20u);
}

// A picture composed of strips, each drawn in place (viewport and scissor box on its columns,
// the projection on its part of the scene), equals each strip drawn alone on a target of its own
// size: outlines treat the strip's edges as the image's, and what the strips before it left in the
// stencil does not leak in. (The projection method's stipple follows the window, so its tube here
// lies on the near side only.)
TEST_F(TubeRenderTest, StripsDrawnInPlaceEqualStripsDrawnAlone) {
  const std::pair<int, int> strips[] = {{0, 150}, {150, 190}, {190, 191}, {191, 230}, {230, 262}, {262, 400}};
  const struct {
    const char* name;
    int method;
    V from, to;
  } cases[] = {
      {"filled", 1, V(-14, -14, 0), V(14, 14, 0)},
      {"outlined", 4, V(-14, -14, 0), V(14, 14, 0)},
      {"projected", 2, V(-14, -10, 0), V(14, -4, 1)},
  };
  const auto clear = [] {
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  };
  const C3DSlicePlane plane = Plane(0.0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto tube = Tube({c.from, c.to}, 2.0);
    tube->SetLineColor(kBlue);
    tube->SetPointColor(kWhite);
    tube->ucOpacityCS = 200;
    const auto drawStrip = [&](int left, int first, int last) {
      glEnable(GL_SCISSOR_TEST);
      glViewport(left, 0, last - first, kSize);
      glScissor(left, 0, last - first, kSize);
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      glOrtho(-kHalf + first / kPixelsPerMm, -kHalf + last / kPixelsPerMm, -kHalf, kHalf, -100, 100);
      glMatrixMode(GL_MODELVIEW);
      tube->Render(&plane, c.method, FALSE);
      glDisable(GL_SCISSOR_TEST);
    };
    clear();
    for (const auto& [first, last] : strips) drawStrip(first, first, last);
    Read();
    const std::vector<std::uint32_t> inPlace = m_pixels;
    std::size_t drawn = 0, mismatches = 0;
    for (const auto& [first, last] : strips) {
      clear();
      drawStrip(0, first, last);
      Read();
      for (int py = 0; py < kSize; ++py)
        for (int px = first; px < last; ++px) {
          const std::uint32_t expected = Pixel(px - first, py);
          const std::uint32_t actual = inPlace[static_cast<std::size_t>(py * kSize + px)] & 0xFFFFFFu;
          drawn += expected != 0;
          if (actual != expected && ++mismatches <= 5)
            ADD_FAILURE() << "pixel (" << px << ", " << py << "): " << std::hex << actual << " alone " << expected;
        }
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_GT(drawn, 100u);
  }
  glViewport(0, 0, kSize, kSize);
}

TEST_F(TubeRenderTest, TranslucentHalfBlendsOverlappingMarkersOnce) {
  // Two overlapping markers (centres 2.5 mm apart, radius 2 before any plain drawing), both behind
  // the plane y = -10 (on the side away from its normal): the nearer one (y = 2) takes the pixels
  // they share.
  auto both = Tube({V(0, 4, 0), V(1.5, 2, 0)}, 2.0);
  auto front = Tube({V(1.5, 2, 0)}, 2.0);
  for (CTubeOverlay* t : {both.get(), front.get()}) {
    t->GetTube().m_bShowTube = false;
    t->SetPointColor(kWhite);
    t->ucOpacity3D = 128;
  }
  const C3DSlicePlane plane = Plane(-10.0);
  both->Render(&plane, 3, FALSE);
  Read();
  const std::vector<std::uint32_t> twoMarkers = m_pixels;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  front->Render(&plane, 3, FALSE);
  Read();
  // In the shared part each pixel equals the front marker's alone; a second blend would lighten it.
  const int py = kSize / 2;
  int compared = 0;
  for (double sx = 0.0; sx <= 0.4; sx += 0.1) {
    const int px = static_cast<int>(std::floor((sx + kHalf) * kPixelsPerMm));
    const std::uint32_t a = twoMarkers[static_cast<std::size_t>(py * kSize + px)] & 0xFF;
    const std::uint32_t b = Pixel(px, py) & 0xFF;
    EXPECT_GT(b, 0u);
    EXPECT_NEAR(static_cast<double>(a), static_cast<double>(b), 1.0) << sx;
    ++compared;
  }
  EXPECT_EQ(compared, 5);
  // The far marker alone shows where only it lies.
  EXPECT_NE(twoMarkers[static_cast<std::size_t>(py * kSize + static_cast<int>((-1.8 + kHalf) * kPixelsPerMm))] & 0xFF,
            0u);
}

TEST_F(TubeRenderTest, UnknownMethodAndUncutTubesDrawNothing) {
  auto tube = Tube({V(0, -15, 0), V(0, -5, 0), V(0, 15, 0)}, 3.0);
  const C3DSlicePlane cutting = Plane(0.0);
  // An unknown method only writes its debug line.
  ::setenv("HALVEX_DEBUG_OUTPUT", "1", 1);
  ::testing::internal::CaptureStderr();
  tube->Render(&cutting, 7, FALSE);
  const std::string debug = ::testing::internal::GetCapturedStderr();
  ::unsetenv("HALVEX_DEBUG_OUTPUT");
  EXPECT_EQ(debug, "TubeOverlay(360):\u2605\u2605\u2605\u2605\u2605\u2605\u2605\u2605 Unknown Rendering method.\n");
  Read();
  EXPECT_EQ(NonBlack(), 0u);
  // A plane beyond the tube's end: nothing for any method when asked to draw only when cut.
  const C3DSlicePlane beyond = Plane(30.0);
  for (int method : {0, 1, 2, 3, 4}) {
    tube->Render(&beyond, method, TRUE);
    Read();
    EXPECT_EQ(NonBlack(), 0u) << method;
  }
  // Not asked: the 3D method draws the half on the normal's side of the plane at y = 30 ...
  const C3DSlicePlane before = Plane(30.0);
  tube->Render(&before, 0, FALSE);
  Read();
  EXPECT_GT(NonBlack(), 100u);
  // ... and a hidden tube nothing.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  tube->SetVisible(FALSE);
  tube->Render(&cutting, 1, FALSE);
  Read();
  EXPECT_EQ(NonBlack(), 0u);
}

}  // namespace tube_render_test
