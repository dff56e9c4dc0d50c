// The scene over the volume rendering: the view transform, the drawing order of the XYZ planes,
// and implants, cuboids and the orientation indicator drawn by an initialised engine. OpenGL runs
// in forked children.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/gl/Gl.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/engine/SceneRegistries.h"
#include "rendering/engine/SceneTransform.h"
#include "rendering/engine/tests/EngineTestTools.h"
#include "rendering/engine/tests/ExportTestTools.h"
#include "rendering/engine/tests/SceneTestTools.h"
#include "rendering/frame/HumanHeadModel.h"
#include "rendering/frame/RavoEResources.h"

namespace {

using enginetest::CScopedEngine;
using V3 = CVector3D<double>;

constexpr int kSceneSize = 64;

// M applied to a display-axes point (column-major, no translation part).
V3 SceneRotate(const double m[16], const V3& p) {
  return {m[0] * p.x + m[4] * p.y + m[8] * p.z, m[1] * p.x + m[5] * p.y + m[9] * p.z,
          m[2] * p.x + m[6] * p.y + m[10] * p.z};
}

// A camera set in the viewer's frame (volume turned by 30 degrees, voxel ratio 2, the volume's
// minimum index at minus its centre) must see viewer-frame objects where a camera at the eye
// looking at the point of interest sees them: the point of interest in the view centre, the eye on
// the camera, the camera's right and up one unit right and up (object points in rendering
// voxels, that is slice voxels / 2).
TEST(SceneTransform, ViewerFrameObjectsLandWhereTheCameraLooks) {
  CVolumeShort<> volume;
  volume.SetBounds(-32, 31, -20, 19, -8, 7);
  volume.m_tfXGridSize = 0.25f;
  volume.m_tfAntiAliasAngleInDegree = 30.0f;
  volume.m_tfInitialAngleInRadian = 0.0f;
  CSampleDataGeometry vp;
  ASSERT_TRUE(vp.SetLoadedVolume(&volume, CRavoHolderScales{}, 0.5));
  ASSERT_EQ(vp.GetVoxelRatio(), 2.0);
  const double s = 2.0;
  const V3 R = vp.GetVolumeCenterForSlice();

  const V3 P(5, -3, 7), E(45, 27, 17);
  const V3 forward = (P - E).Normalized();
  const V3 up = forward.Cross(V3(0, 0, 1)).Cross(forward).Normalized();  // at right angles to forward
  const V3 right = forward.Cross(up);
  vp.SetViewPoint(P, E, up, VolumeRotationAngle(volume), VolumeMinimumIndices(volume));

  double M[16];
  ViewRotationMatrix(vp, M);
  const double d = CameraDistance(vp);
  EXPECT_NEAR(d, (E - P).Length() / s, 1e-9);
  // Eye space of a viewer-frame point: the object transform without the millimetre scale, M, the
  // look-at.
  auto eyeSpace = [&](const V3& q) {
    const V3 v = SceneRotate(M, (q / s - R / s).ToOpenGL() + SceneTranslation(vp));
    return V3(v.x, v.y, v.z - d);
  };
  const std::tuple<V3, V3, const char*> kCases[] = {
      {P, V3(0, 0, -d), "point of interest"},
      {E, V3(0, 0, 0), "eye"},
      {P + right * s, V3(1, 0, -d), "right"},
      {P + up * s, V3(0, 1, -d), "up"},
      {P - forward * s, V3(0, 0, 1 - d), "towards the eye"},
  };
  for (const auto& [q, want, what] : kCases) {
    const V3 got = eyeSpace(q);
    EXPECT_NEAR(got.x, want.x, 1e-9) << what;
    EXPECT_NEAR(got.y, want.y, 1e-9) << what;
    EXPECT_NEAR(got.z, want.z, 1e-9) << what;
  }
  // The last row of M is (0, 0, 0, 1), the fourth components of the rows 0.
  EXPECT_EQ((std::vector<double>{M[3], M[7], M[11], M[12], M[13], M[14], M[15]}),
            (std::vector<double>{0, 0, 0, 0, 0, 0, 1}));
}

// For every eye octant: the octants run from the opposite one to the eye's, each of the twelve
// rectangles comes once, the first three border the opposite octant and the last three the eye's.
TEST(SceneTransform, XyzRectanglesBackToFrontOncePerRectangle) {
  EXPECT_EQ(OctantOf(0, 0, 0), 0);
  EXPECT_EQ(OctantOf(-1, 2, -0.5), 5);
  EXPECT_EQ(OctantOf(1, -1e-300, 3), 2);
  // Whether rectangle r borders octant o: its plane's two other axes have o's sides.
  auto borders = [](const CXyzPlaneRectangle& r, int o) {
    const int side[3] = {(o & 1) ? -1 : 1, (o & 2) ? -1 : 1, (o & 4) ? -1 : 1};
    const int axes[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    return side[axes[r.iPlane][0]] == r.iSide1 && side[axes[r.iPlane][1]] == r.iSide2;
  };
  for (int e = 0; e < 8; ++e) {
    int octants[8];
    OrderOctantsBackToFront(e, octants);
    EXPECT_EQ(octants[0], e ^ 7) << e;
    EXPECT_EQ(octants[7], e) << e;
    EXPECT_EQ(std::set<int>(octants, octants + 8).size(), 8u) << e;

    CXyzPlaneRectangle order[12];
    XyzPlaneRectangleOrder(e, order);
    std::set<std::tuple<int, int, int>> seen;
    for (int i = 0; i < 12; ++i) {
      const CXyzPlaneRectangle& r = order[i];
      EXPECT_TRUE(r.iPlane >= 0 && r.iPlane < 3 && std::abs(r.iSide1) == 1 && std::abs(r.iSide2) == 1);
      seen.insert({r.iPlane, r.iSide1, r.iSide2});
      const int mustBorder = i < 3 ? e ^ 7 : i >= 9 ? e : -1;
      if (mustBorder >= 0) {
        EXPECT_TRUE(borders(r, mustBorder)) << "eye octant " << e << ", rectangle " << i;
      }
      // The plane order within a visited octant: green, blue, red.
      if (i < 3) {
        EXPECT_EQ(r.iPlane, i);
      }
    }
    EXPECT_EQ(seen.size(), 12u) << e;
  }
}

// Up to ten cuboids are counted; a slot of 10 or more, or an eleventh cuboid, is refused.
TEST(SceneRegistries, CuboidArrayCountsUpToTen) {
  CCuboidArray cuboids;
  EXPECT_EQ(cuboids.TakeSlot(10), nullptr);
  EXPECT_EQ(cuboids.GetCount(), 0);
  for (std::uint32_t i = 0; i < 10; ++i) EXPECT_EQ(cuboids.TakeSlot(9 - i), &cuboids.Slot(static_cast<int>(9 - i)));
  EXPECT_EQ(cuboids.TakeSlot(0), nullptr);
  EXPECT_EQ(cuboids.GetCount(), 10);
  EXPECT_FALSE(cuboids.SetCount(11));
  EXPECT_FALSE(cuboids.SetCount(-1));
  EXPECT_EQ(cuboids.GetCount(), 10);
  cuboids.ClearCount();
  EXPECT_NE(cuboids.TakeSlot(4), nullptr);
  EXPECT_EQ(cuboids.GetCount(), 1);
}

// An initialised engine with a 64 x 64 target current and the scene volume and camera of
// SetUpSceneVolume.
class CSceneRig {
 public:
  CSceneRig() {
    m_ok = m_engine->InitializeEngine() == 0 && m_engine->m_uiDisplayListBase != 0;
    m_ok = enginetest::SetUpSceneVolume(*m_engine, m_viewpoint, m_adM) && m_ok;
    m_ok = m_ok && m_engine->m_oglDib.Resize(kSceneSize, kSceneSize) && m_engine->m_oglDib.MakeCurrent();
  }
  ~CSceneRig() { m_engine->m_oglDib.ReleaseCurrent(); }
  CSceneRig(const CSceneRig&) = delete;
  CSceneRig& operator=(const CSceneRig&) = delete;

  bool Ok() const { return m_ok; }
  CRavoEngine& Engine() { return *m_engine; }
  const CSampleDataGeometry& Viewpoint() const { return m_viewpoint; }
  const double* M() const { return m_adM; }

  // Clears to grey, sets the projection and the look-at, as the render passes do.
  void Begin() { enginetest::BeginSceneView(m_viewpoint, kSceneSize); }
  // The image, pixel (x, y) from the bottom at y * 64 + x, as 0xAARRGGBB.
  std::vector<std::uint32_t> Image() {
    const unsigned char* p = m_engine->m_oglDib.Pixels();
    std::vector<std::uint32_t> image(kSceneSize * kSceneSize);
    if (!p) return image;
    for (std::size_t i = 0; i < image.size(); ++i)
      image[i] = p[4 * i] | (p[4 * i + 1] << 8) | (p[4 * i + 2] << 16) | (std::uint32_t{p[4 * i + 3]} << 24);
    return image;
  }
  // The depth buffer.
  static std::vector<float> Depth() {
    std::vector<float> depth(kSceneSize * kSceneSize);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, kSceneSize, kSceneSize, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    return depth;
  }

 private:
  CScopedEngine m_engine;
  CSampleDataGeometry m_viewpoint;
  double m_adM[16] = {};
  bool m_ok = false;
};

constexpr std::uint32_t kSceneGrey = 0xFF404040u;

// The count of pixels of a colour (or of any colour but it) inside [x0, x1) x [y0, y1).
int SceneCount(const std::vector<std::uint32_t>& image, int x0, int x1, int y0, int y1, std::uint32_t colour,
               bool other = false) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += (image[static_cast<std::size_t>(y) * kSceneSize + x] == colour) != other;
  return n;
}

TEST(SceneDrawing, NothingToShowLeavesColourAndDepthUntouched) {
  enginetest::InFreshChild([] {
    CSceneRig rig;
    ASSERT_TRUE(rig.Ok());
    CRavoEngine& engine = rig.Engine();
    CImplantRegistry implants, emptyImplants;
    CTubeRegistry tubes, emptyTubes;
    CCuboidArray cuboids, emptyCuboids;
    {
      // An implant without facets, a hidden tube, a tube without control points, and a cuboid in
      // a slot that is not counted.
      CImplantRegistry::accessor a;
      implants.insert(a, "no facets");
      a->second.pImplant = std::make_unique<CImplant>();
      CTubeRegistry::accessor t;
      tubes.insert(t, "Tube_0");
      t->second.pTube = std::make_unique<CTube2>();
      t->second.pTube->AddControlPoint(V3(16, 8, 32), 2.0);
      t->second.pTube->AddControlPoint(V3(18, 8, 32), 2.0);
      t->second.pTube->m_bVisible = false;
      t.release();
      tubes.insert(t, "Tube_1");
      t->second.pTube = std::make_unique<CTube2>();
    }
    cuboids.Slot(0).SetCorners(V3(5, 5, 5), V3(-5, -5, -5));
    cuboids.Slot(0).v3dtfPosition = V3(16, 8, 32);
    cuboids.Slot(0).SetColor(0xFF0000FFu);
    ASSERT_EQ(cuboids.GetCount(), 0);

    GLint depthBefore = 0, depthAfter = 0;
    struct Case {
      const CImplantRegistry* implants;
      const CCuboidArray* cuboids;
      const CTubeRegistry* tubes;
      const char* what;
    };
    const Case kCases[] = {{nullptr, nullptr, nullptr, "no collections"},
                           {&emptyImplants, &emptyCuboids, &emptyTubes, "empty collections"},
                           {&implants, &cuboids, &tubes, "nothing drawable"}};
    for (const Case& c : kCases) {
      rig.Begin();
      glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
      engine.Draw3DObjects(c.implants, c.cuboids, c.tubes, rig.M(), rig.Viewpoint());
      CRavoOverlaySettings overlay;  // XYZ planes and indicator off
      engine.DrawXyzPlanes(overlay, rig.Viewpoint());
      engine.DrawOrientationIndicator(overlay, rig.M());
      glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
      EXPECT_EQ(depthAfter, depthBefore) << c.what;
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.what;
      const auto image = rig.Image();
      EXPECT_EQ(SceneCount(image, 0, kSceneSize, 0, kSceneSize, kSceneGrey, true), 0) << c.what;
      const auto depth = CSceneRig::Depth();
      EXPECT_EQ(std::count(depth.begin(), depth.end(), 1.0f), kSceneSize * kSceneSize) << c.what;
    }
  });
}

// Draws depth only, nearer than the scene's objects, over pixel columns below xEnd.
void SceneOccludeLeftOf(int xEnd) {
  glPushMatrix();
  glLoadIdentity();
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  const double x = xEnd - kSceneSize / 2;
  glBegin(GL_QUADS);
  glVertex3d(-40, -40, -50);
  glVertex3d(x, -40, -50);
  glVertex3d(x, 40, -50);
  glVertex3d(-40, 40, -50);
  glEnd();
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPopMatrix();
}

// A red cuboid: visible edges solid red, hidden edges dashed in cyan (red, green and blue
// inverted) through whatever hides them, at the pixels that millimetres of the volume's
// anisotropic voxels give.
TEST(SceneDrawing, CuboidShowsHiddenEdgesDashedInTheComplementaryColour) {
  enginetest::InFreshChild([] {
    CSceneRig rig;
    ASSERT_TRUE(rig.Ok());
    constexpr std::uint32_t kRed = 0xFFFF0000u, kCyan = 0xFF00FFFFu;
    CCuboidArray cuboids;
    CCuboid<double>* cuboid = cuboids.TakeSlot(0);
    ASSERT_NE(cuboid, nullptr);
    cuboid->SetDirections(V3(1, 0, 0), V3(0, 1, 0));
    // 20 x 20 x 10 voxels around voxel (32.5, 32.5, 32), seen from above: edges through pixel
    // columns and rows 22 and 42. The left half lies behind a nearer depth.
    cuboid->SetCorners(V3(5, 2.5, 5), V3(-5, -2.5, -5));
    cuboid->v3dtfPosition = V3(32.5 * 0.5, 32.5 * 0.25, 32.0);
    cuboid->SetColor(0xFF0000FFu);
    rig.Begin();
    SceneOccludeLeftOf(32);
    rig.Engine().Draw3DObjects(nullptr, &cuboids, nullptr, rig.M(), rig.Viewpoint());
    auto image = rig.Image();
    EXPECT_EQ(SceneCount(image, 42, 43, 22, 43, kRed), 21) << "right edge";
    EXPECT_EQ(SceneCount(image, 33, 43, 22, 23, kRed), 10) << "bottom edge, right half";
    EXPECT_EQ(SceneCount(image, 33, 43, 42, 43, kRed), 10) << "top edge, right half";
    EXPECT_GE(SceneCount(image, 22, 23, 22, 43, kCyan), 10) << "left edge";
    EXPECT_EQ(SceneCount(image, 0, 31, 0, kSceneSize, kRed), 0);
    EXPECT_EQ(SceneCount(image, 33, kSceneSize, 0, kSceneSize, kCyan), 0);
    // Nothing off the outline.
    EXPECT_EQ(SceneCount(image, 23, 42, 23, 42, kSceneGrey, true), 0);
    EXPECT_EQ(SceneCount(image, 0, 22, 0, kSceneSize, kSceneGrey, true), 0);
    EXPECT_EQ(SceneCount(image, 43, kSceneSize, 0, kSceneSize, kSceneGrey, true), 0);
    EXPECT_EQ(SceneCount(image, 0, kSceneSize, 0, 22, kSceneGrey, true), 0);
    EXPECT_EQ(SceneCount(image, 0, kSceneSize, 43, kSceneSize, kSceneGrey, true), 0);
    // The engine's slot keeps its own colour and list.
    EXPECT_EQ(cuboids.Slot(0).GetColor(), 0xFF0000FFu);
    EXPECT_EQ(cuboids.Slot(0).GetListName(), 0);

    // Turned so that its edges part on screen: all visible, solid red over the dashes; all
    // hidden, cyan dashes on a part of those pixels only.
    const double a = 20 * std::numbers::pi / 180, b = 30 * std::numbers::pi / 180;
    cuboid->SetDirections(V3(std::cos(a), std::sin(a), 0), V3(-std::sin(a) * std::cos(b), std::cos(a) * std::cos(b), std::sin(b)));
    cuboid->SetCorners(V3(4, 2, 4), V3(-4, -2, -4));
    rig.Begin();
    rig.Engine().Draw3DObjects(nullptr, &cuboids, nullptr, rig.M(), rig.Viewpoint());
    const auto visible = rig.Image();
    // (A pixel where a far edge crosses a near one may keep the dash: the far edge's solid pass
    // fails the depth test there.)
    const int solid = SceneCount(visible, 0, kSceneSize, 0, kSceneSize, kSceneGrey, true);
    EXPECT_LE(solid - SceneCount(visible, 0, kSceneSize, 0, kSceneSize, kRed), 2);
    rig.Begin();
    SceneOccludeLeftOf(kSceneSize);
    rig.Engine().Draw3DObjects(nullptr, &cuboids, nullptr, rig.M(), rig.Viewpoint());
    image = rig.Image();
    const int dashed = SceneCount(image, 0, kSceneSize, 0, kSceneSize, kCyan);
    EXPECT_EQ(SceneCount(image, 0, kSceneSize, 0, kSceneSize, kSceneGrey, true), dashed);
    EXPECT_GT(dashed, solid * 4 / 10);
    EXPECT_LT(dashed, solid * 85 / 100);
    int offEdge = 0;
    for (std::size_t i = 0; i < image.size(); ++i) offEdge += image[i] == kCyan && visible[i] == kSceneGrey;
    EXPECT_EQ(offEdge, 0);
  });
}

// An implant drawn through its entry's list at its millimetre position; handle mode 0 becomes 2,
// other modes stay.
TEST(SceneDrawing, ImplantDrawsItsListAtItsPositionAndTakesTheLineHandle) {
  enginetest::InFreshChild([] {
    CSceneRig rig;
    ASSERT_TRUE(rig.Ok());
    // A 10 x 10 voxel square (5 x 2.5 mm) at z = 0 of the model, both windings.
    auto implant = std::make_unique<CImplant>();
    const V3 a(-2.5, -1.25, 0), b(2.5, -1.25, 0), c(2.5, 1.25, 0), d(-2.5, 1.25, 0);
    for (const auto& [p, q, r] : {std::tuple{a, b, c}, std::tuple{a, c, d}, std::tuple{a, c, b}, std::tuple{a, d, c}}) {
      CFacet f;
      f.normal = (q - p).Cross(r - p).Normalized();
      f.vertex[0] = p;
      f.vertex[1] = q;
      f.vertex[2] = r;
      implant->Facets().push_back(f);
    }
    ASSERT_TRUE(implant->SetModel(V3(1, 0, 0), V3(0, 1, 0)));
    implant->SetDirections(V3(1, 0, 0), V3(0, 1, 0));
    // Centre at voxel (32 - 10, 32 + 9, 32).
    implant->v3dtfPosition = V3(22 * 0.5, 41 * 0.25, 32.0);
    implant->m_handle.v3dtfPosition = implant->v3dtfPosition;
    implant->m_handle.SetDirections(V3(0, 0, 1), V3(1, 0, 0));  // along the view: no visible line
    implant->iHandleMode = 0;
    // The facets as one triangle block (Mesa 22 leaks a little memory for a display list of
    // several GL_POLYGON blocks, which the address sanitizer reports).
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    for (const CFacet& f : implant->Facets()) {
      glNormal3d(f.normal.x, f.normal.y, f.normal.z);
      for (const V3& v : f.vertex) glVertex3d(v.x, v.y, v.z);
    }
    glEnd();
    glEndList();

    CImplantRegistry implants;
    CImplant* pImplant = implant.get();
    {
      CImplantRegistry::accessor entry;
      implants.insert(entry, "implant");
      entry->second.pImplant = std::move(implant);
      entry->second.uiDisplayList = list;
      CImplantRegistry::accessor other;
      implants.insert(other, "handle 1");
      other->second.pImplant = std::make_unique<CImplant>();
      other->second.pImplant->iHandleMode = 1;
    }

    rig.Begin();
    rig.Engine().Draw3DObjects(&implants, nullptr, nullptr, rig.M(), rig.Viewpoint());
    const auto image = rig.Image();
    EXPECT_EQ(pImplant->iHandleMode, 2);
    {
      CImplantRegistry::const_accessor other;
      ASSERT_TRUE(implants.find(other, "handle 1"));
      EXPECT_EQ(other->second.pImplant->iHandleMode, 1);
    }
    EXPECT_EQ(pImplant->GetImplantListName(), static_cast<int>(list));
    EXPECT_EQ(pImplant->GetHandleListName(), static_cast<int>(rig.Engine().m_uiDisplayListBase + kListClosedCylinder));
    // Columns 17 to 26, rows 36 to 45 hold the square.
    EXPECT_EQ(SceneCount(image, 17, 27, 36, 46, kSceneGrey, true), 100);
    EXPECT_EQ(SceneCount(image, 0, kSceneSize, 0, kSceneSize, kSceneGrey, true), 100);
    glDeleteLists(list, 1);
  });
}

// Translucent planes seen obliquely: drawn back to front, a far plane shows through a near one,
// so pixels mix two plane colours; front to back, the near plane's depth would hide the far one.
// From the opposite side the same holds. With the flag off nothing is drawn.
TEST(SceneDrawing, XyzPlanesBlendBackToFrontFromEitherSide) {
  enginetest::InFreshChild([] {
    CSceneRig rig;
    ASSERT_TRUE(rig.Ok());
    CRavoOverlaySettings overlay;
    overlay.v3ddPlaneCenter = V3(40, 28, 36);
    overlay.v3ddPlaneAxisX = V3(1, 0, 0);
    overlay.v3ddPlaneAxisY = V3(0, 1, 0);
    overlay.dPlaneAlpha = 0.5;
    for (const V3 offset : {V3(60, -50, 70), V3(-60, 50, -70)}) {
      CSampleDataGeometry vp = rig.Viewpoint();
      vp.SetCamera(V3(32, 32, 32), V3(32, 32, 32) + offset, V3(0, 0, 1));
      double M[16];
      ViewRotationMatrix(vp, M);
      for (const int flag : {0, 1}) {
        overlay.iShowXyzPlanes = flag;
        rig.Begin();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-60, 60, -60, 60, 1, 1000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        ApplyViewLookAt(vp);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        ApplySceneTransform(vp, M);
        rig.Engine().DrawXyzPlanes(overlay, vp);
        glDisable(GL_BLEND);
        const auto image = rig.Image();
        int drawn = 0, mixed = 0;
        for (const std::uint32_t p : image) {
          const int channels = ((p >> 16 & 0xFF) > 20) + ((p >> 8 & 0xFF) > 20) + ((p & 0xFF) > 20);
          drawn += channels > 0;
          mixed += channels == 2;
        }
        if (flag == 0) {
          EXPECT_EQ(drawn, 0);
        } else {
          EXPECT_GT(drawn, 800) << offset.x;
          EXPECT_GT(mixed, 300) << offset.x;
        }
      }
    }
  });
}

// Position 0 draws nothing; 1 to 4 their corners; any other value the lower left one.
TEST(SceneDrawing, OrientationIndicatorSitsInItsCorner) {
  enginetest::InFreshChild([] {
    CSceneRig rig;
    ASSERT_TRUE(rig.Ok());
    CRavoHumanHead head;
    ASSERT_TRUE(ReadBinaryStl(FindRavoEResource("STL", 1000), head));
    // Compiling the model releases the context; take it back.
    ASSERT_EQ(rig.Engine().SetOrientationIndicator(&head), 0);
    ASSERT_TRUE(rig.Engine().m_oglDib.MakeCurrent());
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    enum Corner { kNone, kLowerLeft, kLowerRight, kUpperLeft, kUpperRight };
    const std::pair<int, Corner> kCases[] = {{0, kNone},       {1, kLowerLeft},  {2, kLowerRight}, {3, kUpperLeft},
                                             {4, kUpperRight}, {5, kLowerLeft}, {-1, kLowerLeft}};
    for (const auto& [position, corner] : kCases) {
      rig.Begin();
      CRavoOverlaySettings overlay;
      overlay.iOrientationIndicator = position;
      overlay.crOrientationIndicatorColor = 0x00FFFFFF;
      rig.Engine().DrawOrientationIndicator(overlay, identity);
      const auto image = rig.Image();
      const int h = kSceneSize / 2;
      const int ink[5] = {0, SceneCount(image, 0, h, 0, h, kSceneGrey, true),
                          SceneCount(image, h, kSceneSize, 0, h, kSceneGrey, true),
                          SceneCount(image, 0, h, h, kSceneSize, kSceneGrey, true),
                          SceneCount(image, h, kSceneSize, h, kSceneSize, kSceneGrey, true)};
      for (int q = 1; q < 5; ++q) {
        if (q == corner)
          EXPECT_GT(ink[q], 20) << "position " << position << ", quadrant " << q;
        else
          EXPECT_EQ(ink[q], 0) << "position " << position << ", quadrant " << q;
      }
    }
  });
}

}  // namespace
