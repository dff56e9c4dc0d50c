// The implant drawn over an axial slice on Mesa's off-screen context (llvmpipe, EGL surfaceless),
// and its hit tests. The scene is seen down the volume's z axis with an orthographic projection of
// -20 ... 20 mm on 200 x 200 pixels: a volume point (x, y, z) lands on pixel ((x + 20) * 5,
// (y + 20) * 5).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "platform/gl/Gl.h"
#include "platform/gl/GlOffscreen.h"
#include "platform/testsupport/GlTestTarget.h"
#include "viewer/model/SlicePlane.h"
#include "viewer/overlays/ImplantOverlay.h"
#include "viewer/overlays/OverlayStencilPasses.h"

namespace implant_render_test {

using V = C3DVectorD;
constexpr int kSize = 200;
constexpr double kPixelsPerMm = 5;
constexpr COLORREF kRed = 0x0000FF;

C3DSlicePlane AxialPlane(double z) {
  C3DSlicePlane plane;
  plane.vectNormal = V(0, 0, 1);
  plane.vectVertical = V(0, 1, 0);
  plane.vectCenter = V(0, 0, z);
  plane.fMMPerVoxel = 1;
  return plane;
}

// A custom cylinder of radius 2 mm and length 10 mm standing on the slice at z = 0 (it spans z
// -5 ... 5), in red.
void MakeCylinder(CImplantOverlay& implant) {
  ASSERT_TRUE(implant.SetCustomManufacturer(4, 4, 0, 10, L"Cyl", L""));
  implant.LoadModelMesh();
  implant.SetAxis(V(0, 0, 1), V(1, 0, 0));
  implant.MoveTo(0, 0, 0);
  implant.SetLineColor(kRed);
  implant.SetSelected(FALSE);  // the line handle along the axis
}

class ImplantRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(orvtest::OpenOrthoGlTarget(m_target, kSize, 20));
    glRotated(90, 1, 0, 0);  // scene (x, z, -y) back to the volume's (x, y, z)
    MakeCylinder(m_implant);
  }
  void TearDown() override { m_target.Release(); }

  void Clear(float grey) {
    glClearColor(grey, grey, grey, 1);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
  std::vector<std::uint32_t> Pixels() {
    std::vector<std::uint32_t> pixels;
    EXPECT_TRUE(orvtest::ReadRgbaPixels(m_target, pixels));
    for (std::uint32_t& p : pixels) p &= 0xFFFFFFu;
    return pixels;
  }
  // Pixels that differ from the background, and its outline with the stencil helper's rule.
  static CStencilImage Changed(const std::vector<std::uint32_t>& pixels, std::uint32_t background) {
    CStencilImage mask(kSize, kSize);
    for (std::size_t i = 0; i < pixels.size(); ++i) mask.pixels[i] = pixels[i] != background;
    return mask;
  }
  static std::size_t Count(const CStencilImage& mask) {
    std::size_t n = 0;
    for (std::uint8_t p : mask.pixels) n += p != 0;
    return n;
  }

  plat::GlOffscreenTarget m_target;
  CImplantOverlay m_implant;
};

TEST_F(ImplantRenderTest, CrossSectionFilledOrOutlined) {
  const double circle = std::numbers::pi * 2 * 2 * kPixelsPerMm * kPixelsPerMm;
  const C3DSlicePlane plane = AxialPlane(0);
  const struct {
    int type;
    float grey;
    double x;  // the implant's position; at 20 mm the image border halves the disc
  } cases[] = {{1, 0.0f, 0}, {4, 0.5f, 0}, {1, 0.0f, 20}, {4, 0.5f, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.x);
    m_implant.MoveTo(c.x, 0, 0);
    Clear(c.grey);
    const std::vector<std::uint32_t> before = Pixels();
    const std::uint32_t background = before[0];
    m_implant.Render(&plane, c.type, TRUE);
    const std::vector<std::uint32_t> after = Pixels();
    const CStencilImage changed = Changed(after, background);
    CStencilImage outline;
    COpenGLStencilUtil::ExtractOutline(changed, outline);
    std::size_t red = 0, tinted = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (outline.pixels[i]) {
        EXPECT_EQ(after[i], 0x0000FFu) << i;  // the outline opaque in the implant colour
        ++red;
      } else if (changed.pixels[i]) {
        EXPECT_NE(after[i], 0x0000FFu) << i;  // inside: tinted, not outlined
        ++tinted;
      }
    }
    if (c.x != 0) {
      // Cut by the border: the pixels on the image's last column are inside, never outline.
      const int column = kSize - 1;
      EXPECT_TRUE(changed.At(column, 100) || c.type == 4);
      EXPECT_NE(after[100 * kSize + column], 0x0000FFu);
      if (c.type == 1) {
        EXPECT_NEAR(static_cast<double>(Count(changed)), 0.5 * circle, 0.05 * circle);
      }
      continue;
    }
    if (c.type == 1) {
      // The cut disc: about pi r^2 pixels, its inside tinted at the cross-section opacity (80).
      EXPECT_NEAR(static_cast<double>(Count(changed)), circle, 0.02 * circle);
      EXPECT_GT(tinted, 200u);
      const std::uint32_t centre = after[100 * kSize + 100];
      EXPECT_NEAR(static_cast<double>(centre & 0xFF), 80, 1);
      EXPECT_EQ(centre & 0xFFFF00u, 0u);
    } else {
      // Only the outline: the image inside is unchanged.
      EXPECT_EQ(tinted, 0u);
      EXPECT_EQ(after[100 * kSize + 100], background);
    }
    // The outline is a closed one-pixel ring around the centre.
    EXPECT_NEAR(static_cast<double>(red), 2 * std::numbers::pi * 2 * kPixelsPerMm, 16);
    EXPECT_TRUE(changed.At(100, 100) || c.type == 4);
    EXPECT_TRUE(changed.At(100 + 9, 100));
    EXPECT_FALSE(changed.At(100 + 11, 100));
  }
}

// The outline drawn is exactly ExtractOutline of the section mask that the capping passes leave in
// a stencil read back whole, for tilted, tapered, selected (solid handle through the body),
// nearly lying and border-cut implants.
TEST_F(ImplantRenderTest, OutlineEqualsTheReadBackSectionOutline) {
  constexpr std::uint32_t kGreen = 0x00FF00u, kBackground = 0x000000u;
  const struct {
    const char* name;
    double upper, lower;  // diameters
    V axis, position;
    double planeZ;
    bool selected;
    int type;
  } cases[] = {
      {"tilted", 4, 4, V(0.3, 0.2, 1), V(3, -2, 0), 0, false, 1},
      {"tilted, selected", 4, 4, V(0.3, 0.2, 1), V(3, -2, 0), 0, true, 1},
      {"tapered near its apex", 4.5, 3, V(-0.2, 0.1, 1), V(-4, 5, 0), 4.2, false, 4},
      {"nearly lying in the slice", 4, 4, V(1, 0.1, 0.15), V(0, 0, 0.4), 0, false, 1},
      {"lying, selected", 4, 4, V(1, 0.1, 0.15), V(0, 0, 0.4), 0, true, 4},
      {"cut by the image's upper right corner", 4, 4, V(0.2, -0.3, 1), V(19, 19.2, 0), 0, false, 1},
      {"cut by the image's lower left corner", 4, 4, V(0.2, -0.3, 1), V(-19.3, -18.8, 0), 0, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CImplantOverlay implant;
    ASSERT_TRUE(implant.SetCustomManufacturer(c.upper, c.lower, 2, 10, L"Cyl", L""));
    implant.LoadModelMesh();
    implant.SetAxis(c.axis, V(1, 0, 0));
    implant.MoveTo(c.position.x, c.position.y, c.position.z);
    implant.SetLineColor(kRed);
    implant.SetHandleColor(kGreen);
    implant.SetSelected(c.selected ? TRUE : FALSE);
    const C3DSlicePlane plane = AxialPlane(c.planeZ);

    // The reference: the capping passes on the whole image, read back.
    Clear(0.0f);
    const GLdouble keptSide[4] = {0, 1, 0, -c.planeZ};  // the volume's normal (0, 0, 1) in the scene
    glClipPlane(GL_CLIP_PLANE0, keptSide);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    BeginSectionStencil(GL_BACK);
    implant.m_implant.Draw();
    CountBackFacesDown(GL_FRONT);
    implant.m_implant.Draw();
    EndSectionStencil(GL_CLIP_PLANE0);
    glPopAttrib();
    CStencilImage section, outline;
    COpenGLStencilUtil::ReadStencilImage(kSize, kSize, section);
    COpenGLStencilUtil::ExtractOutline(section, outline);
    ASSERT_GT(Count(outline), 20u);

    Clear(0.0f);
    implant.Render(&plane, c.type, TRUE);
    const std::vector<std::uint32_t> after = Pixels();
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
      bool expected;
      if (outline.pixels[i])
        expected = after[i] == kRed;
      else if (section.pixels[i])
        expected = c.type == 1 ? after[i] != kRed && after[i] != kBackground : after[i] == kBackground;
      else
        expected = after[i] == kBackground || after[i] == kGreen;
      if (!expected && ++mismatches <= 5)
        ADD_FAILURE() << "pixel (" << i % kSize << ", " << i / kSize << "): " << std::hex << after[i];
    }
    EXPECT_EQ(mismatches, 0u);
  }
}

TEST_F(ImplantRenderTest, DrawsNothingWhenHiddenDistantOrUnknown) {
  const struct {
    const char* name;
    double planeZ;
    int type;
    BOOL check;
    bool visible;
    bool drawn;
  } cases[] = {
      {"unknown type", 0, 2, TRUE, true, false},
      {"hidden, filled", 0, 1, TRUE, false, false},
      {"hidden, solid", -20, 0, FALSE, false, false},
      {"distant plane, checked", -20, 0, TRUE, true, false},
      {"distant plane, unchecked", -20, 0, FALSE, true, true},
      {"cut, solid", 0, 0, TRUE, true, true},
      {"cut, translucent far side", 0, 3, TRUE, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Clear(0.25f);
    const std::vector<std::uint32_t> before = Pixels();
    m_implant.SetVisible(c.visible ? TRUE : FALSE);
    const C3DSlicePlane plane = AxialPlane(c.planeZ);
    m_implant.Render(&plane, c.type, c.check);
    EXPECT_EQ(Pixels() != before, c.drawn);
  }
  // Drawing leaves the stored colours opaque and reports them without alpha.
  EXPECT_EQ(m_implant.m_implant.GetImplantColor(), 0xFF0000FFu);
  EXPECT_EQ(m_implant.GetLineColor(), kRed);
  m_implant.Render(static_cast<const C3DSlicePlane*>(nullptr), 1, TRUE);  // no plane: nothing
}

TEST_F(ImplantRenderTest, ThreeShapeModelsDrawTheirContourNotTheSolid) {
  const C3DSlicePlane plane = AxialPlane(0);
  const auto changedPixels = [&](int type) {
    Clear(0.0f);
    const std::vector<std::uint32_t> before = Pixels();
    m_implant.Render(&plane, type, TRUE);
    return Count(Changed(Pixels(), before[0]));
  };
  const double disc = std::numbers::pi * 2 * 2 * kPixelsPerMm * kPixelsPerMm;
  EXPECT_NEAR(static_cast<double>(changedPixels(0)), disc, 0.05 * disc);  // the lit solid from above
  m_implant.m_strManufacturer = L"3Shape";
  // The side facets cross the slice: no facet edge lies in it, so at most the handle's end shows.
  EXPECT_LT(changedPixels(0), 10u);
  EXPECT_EQ(m_implant.m_implant.iHandleMode, 2);  // recomputed for the 3Shape model, unselected
}

// A picture composed of strips, each drawn in place (viewport and scissor box on its columns,
// the projection on its part of the scene), equals each strip drawn alone on a target of its own
// size: the outline treats the strip's edges as the image's, and what the strips before it left
// in the stencil does not leak in.
TEST_F(ImplantRenderTest, StripsDrawnInPlaceEqualStripsDrawnAlone) {
  const std::pair<int, int> strips[] = {{0, 100}, {100, 108}, {108, 109}, {109, 118}, {118, 131}, {131, 200}};
  const struct {
    const char* name;
    int type;
    double planeZ;
    V axis;
    bool selected;
  } cases[] = {
      {"filled", 1, 0, V(0.3, 0.2, 1), false},
      {"outlined, selected", 4, 0, V(0.3, 0.2, 1), true},
      {"outlined, lying", 4, 0.4, V(1, 0.1, 0.15), false},
  };
  const auto drawStrip = [&](const C3DSlicePlane& plane, int type, int left, int first, int last) {
    glEnable(GL_SCISSOR_TEST);
    glViewport(left, 0, last - first, kSize);
    glScissor(left, 0, last - first, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-20 + first / kPixelsPerMm, -20 + last / kPixelsPerMm, -20, 20, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    m_implant.Render(&plane, type, TRUE);
    glDisable(GL_SCISSOR_TEST);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_implant.SetAxis(c.axis, V(1, 0, 0));
    m_implant.MoveTo(3, -2, c.planeZ);  // about pixel (115, 90)
    m_implant.SetSelected(c.selected ? TRUE : FALSE);
    const C3DSlicePlane plane = AxialPlane(c.planeZ);
    Clear(0.0f);
    for (const auto& [first, last] : strips) drawStrip(plane, c.type, first, first, last);
    const std::vector<std::uint32_t> inPlace = Pixels();
    std::set<int> stripsDrawn;
    std::size_t mismatches = 0;
    for (std::size_t k = 0; k < std::size(strips); ++k) {
      const auto [first, last] = strips[k];
      Clear(0.0f);
      drawStrip(plane, c.type, 0, first, last);
      const std::vector<std::uint32_t> alone = Pixels();
      for (int y = 0; y < kSize; ++y)
        for (int x = first; x < last; ++x) {
          const std::uint32_t expected = alone[static_cast<std::size_t>(y) * kSize + (x - first)];
          const std::uint32_t actual = inPlace[static_cast<std::size_t>(y) * kSize + x];
          if (expected != 0) stripsDrawn.insert(static_cast<int>(k));
          if (actual != expected && ++mismatches <= 5)
            ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << actual << " alone " << expected;
        }
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_GE(stripsDrawn.size(), 4u);  // the section crosses the narrow strips
  }
  glViewport(0, 0, kSize, kSize);
}

TEST(ImplantHitTest, BodyHandleAndMargins) {
  CImplantOverlay custom, library, threeShape;
  MakeCylinder(custom);
  // A library model: the same body from a model file's bytes, its main axis along model x.
  const std::wstring entry =
      L"<ImplantDataList><Manufacturer Company='Acme'><System Name='S'><ProductLine Type='P'>"
      L"<ProductNumber GUID='g' No.='L'><FileName>l.stl</FileName><EnossalDiameter>4</EnossalDiameter>"
      L"<EnossalLength>10</EnossalLength><MainAxis>1,0,0</MainAxis><SubAxis>0,1,0</SubAxis></ProductNumber>"
      L"</ProductLine></System></Manufacturer></ImplantDataList>";
  for (CImplantOverlay* implant : {&library, &threeShape}) {
    ASSERT_TRUE(implant->ReadLibraryEntry(entry, L"g"));
    implant->m_strRawSTLData = BuildParametricImplantSTL(2, 2, 0, 10, 20);
    implant->LoadModelMesh();
    implant->SetAxis(V(0, 0, 1), V(1, 0, 0));
    implant->MoveTo(0, 0, 0);
  }
  threeShape.m_strManufacturer = L"3Shape";
  // R = sqrt(29): the handle runs from -10.77 to 10.77 mm along z with radius 0.215 mm.
  const V along(0, 0, 1), across(1, 0, 0);
  const struct {
    const char* name;
    V point, direction;
    bool selected;
    int body, threeShapeHit;  // custom and library alike, then the 3Shape model
  } cases[] = {
      {"centre", V(0, 0, 0), along, false, 1, 2},
      {"centre, selected", V(0, 0, 0), along, true, 1, 2},
      {"side within 0.1 mm", V(2.05, 0, 0), along, false, 1, 1},
      {"side beyond 0.1 mm", V(2.15, 0, 0), along, false, 0, 0},
      {"end within 0.1 mm", V(1, 0, 5.05), across, false, 1, 1},
      {"handle beyond the body", V(0, 0, 8), along, false, 2, 2},
      {"handle end beyond 0.1 mm", V(0, 0, 10.9), along, false, 0, 0},
      {"line past the body, unselected", V(2.05, 0, 30), along, false, 0, 0},
      {"ray towards the body, selected", V(2.05, 0, 30), V(0, 0, -1), true, 1, 1},
      {"body behind the ray, selected", V(2.05, 0, 30), along, true, 0, 0},
      {"ray across the handle, selected", V(0.2, -40, 8), V(0, 1, 0), true, 2, 2},
      {"handle behind the ray, selected", V(0.2, -40, 8), V(0, -1, 0), true, 0, 0},
      {"line across the handle, unselected", V(0.2, -40, 8), V(0, 1, 0), false, 0, 0},
      {"line missing both, selected", V(3, 0, 30), along, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (CImplantOverlay* implant : {&custom, &library, &threeShape}) {
      implant->SetSelected(c.selected ? TRUE : FALSE);
      const int expected = implant == &threeShape ? c.threeShapeHit : c.body;
      EXPECT_EQ(implant->HitTestBodyAndHandle(c.point, c.direction), expected)
          << (implant == &custom ? "custom" : implant == &library ? "library" : "3Shape");
    }
  }
  // The image windows' drag: the tracked part and offset, moving and turning through the interface.
  IImplantOverlayObject& dragged = custom;
  dragged.SetDragState(1, V(0.5, 0, 0));
  EXPECT_TRUE(custom.IsTracking());
  EXPECT_EQ(dragged.GetDragOffset(), V(0.5, 0, 0));
  dragged.MoveImplantTo(V(3, 4, 5));
  EXPECT_EQ(dragged.GetPlacement(), V(3, 4, 5));
  EXPECT_EQ(custom.m_implant.m_handle.v3dtfPosition, V(3, 4, 5));
  dragged.SetMainAxis(V(1, 0, 0));  // parallel to the sub axis: the old main axis helps
  EXPECT_EQ(dragged.GetMainAxis(), V(1, 0, 0));
  EXPECT_EQ(custom.m_implant.m_handle.v3dtfMainDirection, V(1, 0, 0));
  EXPECT_NEAR(custom.m_implant.v3dtfSubDirection.Dot(V(1, 0, 0)), 0, 1e-12);
  EXPECT_EQ(custom.HitTestBodyAndHandle(V(3 + 4.9, 4, 5), along), 1);  // the body now lies along x
  dragged.SetDragState(0, V(0, 0, 0));
  EXPECT_FALSE(custom.IsTracking());
  dragged.MoveImplantTo(V(0, 0, 0));
  dragged.SetMainAxis(V(0, 0, 1));

  // A hidden implant is never hit; the plane test maps the plane point into the volume.
  custom.SetSelected(FALSE);
  const C3DSlicePlane plane = AxialPlane(0);
  EXPECT_TRUE(custom.HitTest(plane, C2DVectorD(5, 5), C2DVectorD(-2.05, 0), nullptr));
  EXPECT_FALSE(custom.HitTest(plane, C2DVectorD(5, 5), C2DVectorD(-2.15, 0), nullptr));
  custom.SetVisible(FALSE);
  EXPECT_EQ(custom.HitTestBodyAndHandle(V(0, 0, 0), along), 0);
  EXPECT_FALSE(custom.HitTest(plane, C2DVectorD(5, 5), C2DVectorD(0, 0), nullptr));
}

}  // namespace implant_render_test
