// Off-screen drawing of tubes, implants and solids on Mesa (llvmpipe, EGL surfaceless). The
// scene is seen along OpenGL -z with an orthographic projection of -20 ... 20 mm on 200 x 200
// pixels, so a volume point (x, y, z), drawn at OpenGL (x, z, -y), lands on screen (x, z).
#define GL_GLEXT_PROTOTYPES 1
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "geometry/DebugOutput.h"
#include "geometry/Implant/Implant.h"
#include "geometry/Solids.h"
#include "geometry/Tube.h"
#include "platform/gl/Gl.h"
#include "platform/gl/GlOffscreen.h"
#include "platform/testsupport/GlTestTarget.h"
#include "platform/testsupport/TestSupport.h"
#include "geometry/tests/GeometryTestTools.h"

namespace {

using V = CVector3D<double>;
using geomtest::kPi;
constexpr int kSize = 200;
constexpr double kHalf = 20.0;                    // millimetres from the centre to an edge
constexpr double kPixelsPerMm = kSize / (2 * kHalf);
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;     // colour words: bytes R, G, B, A
constexpr std::uint32_t kYellow = 0xFF00FFFFu;

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(orvtest::OpenOrthoGlTarget(m_target, kSize, kHalf));
    glEnable(GL_DEPTH_TEST);
    Clear();
  }
  void TearDown() override { m_target.Release(); }

  void Clear() {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  void Read() {
    ASSERT_TRUE(orvtest::ReadRgbaPixels(m_target, m_pixels));
  }
  // The pixel under a screen point in millimetres, as a colour word without alpha.
  std::uint32_t At(double sx, double sy) const {
    const int px = static_cast<int>(std::floor((sx + kHalf) * kPixelsPerMm));
    const int py = static_cast<int>(std::floor((sy + kHalf) * kPixelsPerMm));
    EXPECT_TRUE(px >= 0 && px < kSize && py >= 0 && py < kSize);
    return m_pixels[static_cast<std::size_t>(py * kSize + px)] & 0xFFFFFFu;
  }
  bool Covered(double sx, double sy) const { return At(sx, sy) != 0; }
  double CoveredArea() const {
    std::size_t n = 0;
    for (std::uint32_t p : m_pixels) n += (p & 0xFFFFFFu) != 0;
    return static_cast<double>(n) / (kPixelsPerMm * kPixelsPerMm);
  }

  // Every covered pixel shows a unit normal, and (at least the given share of them) on a face
  // turned to the viewer: with the shader below, red = |normal| / 2, green = 255 on front faces.
  void ExpectUnitNormals(double frontShare) const {
    std::size_t covered = 0, front = 0;
    for (std::uint32_t p : m_pixels) {
      if ((p & 0xFF0000u) == 0) continue;  // blue marks covered pixels
      ++covered;
      const unsigned red = p & 0xFF, green = (p >> 8) & 0xFF;
      EXPECT_NEAR(red, 127.5, 1.0) << std::hex << p;
      front += green == 255;
    }
    EXPECT_GT(covered, 100u);
    EXPECT_GE(static_cast<double>(front), frontShare * static_cast<double>(covered));
  }

  plat::GlOffscreenTarget m_target;
  std::vector<std::uint32_t> m_pixels;
};

// A program that paints |gl_Normal| / 2 in red, front faces in green, coverage in blue.
class NormalLengthShader {
 public:
  NormalLengthShader() {
    const char* vertex =
        "#version 120\n"
        "varying float normalLength;\n"
        "void main() { normalLength = length(gl_Normal); gl_Position = ftransform(); }\n";
    const char* fragment =
        "#version 120\n"
        "varying float normalLength;\n"
        "void main() {\n"
        "  gl_FragColor = vec4(normalLength * 0.5, gl_FrontFacing ? 1.0 : 0.0, 1.0, 1.0);\n"
        "}\n";
    m_program = glCreateProgram();
    for (auto [type, source] : {std::pair{GL_VERTEX_SHADER, vertex}, {GL_FRAGMENT_SHADER, fragment}}) {
      const GLuint shader = glCreateShader(type);
      glShaderSource(shader, 1, &source, nullptr);
      glCompileShader(shader);
      GLint ok = 0;
      glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
      EXPECT_TRUE(ok);
      glAttachShader(m_program, shader);
      glDeleteShader(shader);
    }
    glLinkProgram(m_program);
    GLint linked = 0;
    glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
    EXPECT_TRUE(linked);
    glUseProgram(m_program);
  }
  ~NormalLengthShader() {
    glUseProgram(0);
    glDeleteProgram(m_program);
  }

 private:
  GLuint m_program = 0;
};

CTube2 MakeTube(const std::vector<V>& points, double radius) {
  CTube2 tube;
  for (const V& p : points) tube.AddControlPoint(p, radius);
  tube.Rebuild();
  tube.m_mesh.SetColor(kWhite);
  return tube;
}

TEST_F(RenderTest, TubeCoverageFollowsTheAxisExchange) {
  // A tube along volume x at height z = 5: on screen a band around y = 5.
  CTube2 along = MakeTube({{-10, 0, 5}, {0, 0, 5}, {10, 0, 5}}, 2.0);
  along.m_mesh.Draw();
  Read();
  EXPECT_EQ(At(0, 5), 0xFFFFFFu);
  EXPECT_TRUE(Covered(-10, 5.0) && Covered(9.5, 6.5) && Covered(0, 3.3));
  EXPECT_TRUE(Covered(11.5, 5));   // the end cap
  EXPECT_FALSE(Covered(12.5, 5));  // past the cap
  EXPECT_FALSE(Covered(0, 7.5));
  EXPECT_FALSE(Covered(0, 0.5));   // where it would lie if volume y were drawn upwards
  // 20 mm of 4 mm band and two half discs of radius 2.
  EXPECT_NEAR(CoveredArea(), 20 * 4 + kPi * 4, 5.0);

  // A tube along volume y is seen end on: a disc around screen (x, z).
  Clear();
  CTube2 deep = MakeTube({{-8, -10, -6}, {-8, 0, -6}, {-8, 10, -6}}, 3.0);
  deep.m_mesh.Draw();
  Read();
  EXPECT_TRUE(Covered(-8, -6) && Covered(-5.6, -6) && Covered(-8, -3.6));
  EXPECT_FALSE(Covered(-4.6, -6));
  EXPECT_FALSE(Covered(-8, 0));
  EXPECT_NEAR(CoveredArea(), kPi * 9, 2.0);
}

// Points on a helix that winds about volume z, gently enough for rings not to fold.
std::vector<V> Helix() {
  std::vector<V> points;
  for (int k = 0; k <= 16; ++k) {
    const double a = k * kPi / 10;
    points.emplace_back(12 * std::cos(a), 12 * std::sin(a), -10 + 1.2 * k);
  }
  return points;
}

TEST_F(RenderTest, TubeMeshNormalsAreUnitLengthOnOutwardFaces) {
  const NormalLengthShader shader;
  // Faces wind outward. Where the centre line bends, a ring of one strip and the same ring of
  // the next meet at different angles, and a few edge pixels show the far side through the seam.
  struct Case {
    const char* name;
    std::vector<V> points;
    std::vector<double> radii;
    double frontShare;
  };
  const Case cases[] = {
      {"one point: a sphere", {{2, 0, 3}}, {6}, 1.0},
      {"two points: a strip and two caps", {{-9, 2, -4}, {8, -3, 6}}, {3, 2}, 1.0},
      {"centre line bent in space", Helix(), std::vector<double>(Helix().size(), 2.0), 0.995},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    CPrimitiveTube mesh;
    ASSERT_TRUE(mesh.SetCentreLine(c.points, c.radii));
    mesh.Draw();
    Read();
    ExpectUnitNormals(c.frontShare);
    EXPECT_TRUE(Covered(c.points.front().x, c.points.front().z));
  }
  // A tube from its control points, as the scene draws it.
  Clear();
  CTube2 tube = MakeTube({{-10, 0, -10}, {-3, 5, 0}, {4, -2, 6}, {12, 0, 10}}, 2.5);
  tube.m_mesh.Draw();
  Read();
  ExpectUnitNormals(0.995);
}

TEST_F(RenderTest, TubeInTheSceneDrawsControlSpheresAndMesh) {
  GLUquadric* quadric = gluNewQuadric();
  const GLuint sphereList = glGenLists(1);
  glNewList(sphereList, GL_COMPILE);
  gluSphere(quadric, 1.0, 24, 12);
  glEndList();
  gluDeleteQuadric(quadric);

  CTube2 tube = MakeTube({{-10, 0, 0}, {10, 0, 0}}, 10.0 / 3.0);  // control spheres of 1 mm
  tube.m_dwColorControlPoint = kYellow;
  tube.m_dwColorOther = kWhite;
  tube.m_bShowTube = false;
  tube.DrawInScene(static_cast<int>(sphereList));
  Read();
  EXPECT_EQ(At(-10, 0), kYellow & 0xFFFFFFu);
  EXPECT_EQ(At(10, 0.8), kYellow & 0xFFFFFFu);
  EXPECT_FALSE(Covered(10, 1.3));  // 0.3 times the control radius
  EXPECT_FALSE(Covered(0, 0));
  EXPECT_NEAR(CoveredArea(), 2 * kPi, 0.6);
  EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));

  Clear();
  tube.m_bShowTube = true;
  tube.m_bShowControlPoints = false;
  tube.DrawInScene(static_cast<int>(sphereList));
  Read();
  EXPECT_EQ(At(0, 2), 0xFFFFFFu);
  Clear();
  tube.m_bVisible = false;
  tube.DrawInScene(static_cast<int>(sphereList));
  Read();
  EXPECT_EQ(CoveredArea(), 0.0);
  glDeleteLists(sphereList, 1);
}

// A capped cylinder along model z from 0 to 12 with radius 2.
std::vector<CFacet> ImplantMesh() {
  std::vector<CFacet> facets;
  const int segments = 24;
  auto ring = [](int k, double z) {
    const double a = 2 * kPi * k / segments;
    return V(2 * std::cos(a), 2 * std::sin(a), z);
  };
  auto add = [&](const V& a, const V& b, const V& c) {
    CFacet f;
    f.vertex[0] = a, f.vertex[1] = b, f.vertex[2] = c;
    const V n = (b - a).Cross(c - a);
    f.normal = n / n.Length();
    facets.push_back(f);
  };
  for (int k = 0; k < segments; ++k) {
    add(ring(k, 0), ring(k + 1, 0), ring(k + 1, 12));
    add(ring(k, 0), ring(k + 1, 12), ring(k, 12));
    add(V(0, 0, 12), ring(k, 12), ring(k + 1, 12));
    add(V(0, 0, 0), ring(k + 1, 0), ring(k, 0));
  }
  return facets;
}

// An implant pointing down volume z from (5.1, 0, 8) to (5.1, 0, -4).
CImplant MakeImplant() {
  CImplant implant;
  implant.Facets() = ImplantMesh();
  EXPECT_TRUE(implant.SetModel(V(0, 0, 1), V(1, 0, 0)));
  implant.v3dtfPosition = V(5.1, 0, 8);
  EXPECT_GT(implant.SetDirections(V(0, 0, -1), V(1, 0, 0)), 0.0);
  implant.m_handle.v3dtfPosition = implant.v3dtfPosition;
  implant.m_handle.SetDirections(implant.v3dtfMainDirection, implant.v3dtfSubDirection);
  implant.SetImplantColor(kWhite);
  implant.SetHandleColor(kYellow);
  return implant;
}

TEST_F(RenderTest, ImplantCoverageFollowsItsPlacement) {
  glEnable(GL_LIGHT0);  // the body enables lighting itself
  CImplant implant = MakeImplant();
  implant.Draw();
  Read();
  EXPECT_TRUE(Covered(5.1, 2) && Covered(3.5, 7.5) && Covered(6.7, -3.5));
  EXPECT_FALSE(Covered(7.6, 2));
  EXPECT_FALSE(Covered(5.1, 8.5));   // above the top
  EXPECT_FALSE(Covered(5.1, -4.5));  // below the apex
  EXPECT_FALSE(Covered(5.1, -8));    // where volume y upwards would have put it
  EXPECT_NEAR(CoveredArea(), 12 * 4, 2.5);
  // Mode 0 draws no handle: nothing above the body.
  EXPECT_FALSE(Covered(5.1, 12));
}

TEST_F(RenderTest, ImplantNormalsAreUnitLength) {
  const NormalLengthShader shader;
  CImplant implant = MakeImplant();
  implant.Draw();
  Read();
  ExpectUnitNormals(0.0);
}

TEST_F(RenderTest, ImplantHandleModes) {
  GLUquadric* quadric = gluNewQuadric();
  const GLuint cylinderList = glGenLists(1);
  glNewList(cylinderList, GL_COMPILE);
  gluCylinder(quadric, 1.0, 1.0, 1.0, 16, 1);
  glEndList();
  gluDeleteQuadric(quadric);

  const std::uint32_t handle = kYellow & 0xFFFFFFu;
  // Mode 2: the axis line in the handle's colour with lighting off, 2R beyond the position.
  CImplant implant = MakeImplant();
  glEnable(GL_LIGHTING);
  implant.iHandleMode = 2;
  implant.Draw();
  Read();
  EXPECT_EQ(At(5.1, 12), handle);
  EXPECT_EQ(At(5.1, 19), handle);
  EXPECT_FALSE(Covered(5.6, 12));
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));  // the attributes were restored
  glDisable(GL_LIGHTING);

  // Mode 1: the handle cylinder from its list, radius 2R / 50 about the axis.
  Clear();
  implant.iHandleMode = 1;
  implant.SetListNames(0, static_cast<int>(cylinderList));
  implant.Draw();
  Read();
  EXPECT_EQ(At(5.1, 12), handle);
  EXPECT_EQ(At(5.4, 15), handle);
  EXPECT_FALSE(Covered(5.1 + 0.8, 15));

  // Nothing at all without facets, or while hidden.
  for (int hidden = 0; hidden < 2; ++hidden) {
    Clear();
    CImplant other = MakeImplant();
    other.iHandleMode = 2;
    if (hidden)
      other.SetVisible(false);
    else
      other.Facets().clear();
    other.Draw();
    Read();
    EXPECT_EQ(CoveredArea(), 0.0) << hidden;
  }
  glDeleteLists(cylinderList, 1);
}

TEST_F(RenderTest, ImplantSendsTwoDebugLinesWhenAsked) {
  const std::string path = (orvtest::MakeTempDir("dbg") / "stderr.txt").string();
  CImplant implant = MakeImplant();
  auto capture = [&](bool attached) {
    if (attached)
      ::setenv("HALVEX_DEBUG_OUTPUT", "1", 1);
    else
      ::unsetenv("HALVEX_DEBUG_OUTPUT");
    std::fflush(stderr);
    const int saved = ::dup(2);
    FILE* file = std::fopen(path.c_str(), "w");
    ::dup2(::fileno(file), 2);
    implant.Draw();
    FormatOutput("%s=%d|", "value", 42);
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::fclose(file);
    ::unsetenv("HALVEX_DEBUG_OUTPUT");
    return orvtest::ReadFile(path);
  };
  // "<source>(<line>):" then "MainAxis: " with the model axis, then the caller's own text.
  const std::string text = capture(true);
  const std::string tail = "):MainAxis: +0.00, +0.00, +1.00\nvalue=42|";
  const std::size_t open = text.find("Implant.cpp(");
  ASSERT_NE(open, std::string::npos) << text;
  ASSERT_GT(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  const std::string line = text.substr(open + 12, text.size() - tail.size() - open - 12);
  EXPECT_FALSE(line.empty());
  EXPECT_EQ(line.find_first_not_of("0123456789"), std::string::npos) << text;
  EXPECT_EQ(capture(false), "");
}

TEST_F(RenderTest, SolidsDrawTheirListsInPlace) {
  GLUquadric* quadric = gluNewQuadric();
  const GLuint lists = glGenLists(3);
  glNewList(lists, GL_COMPILE);  // unit sphere
  gluSphere(quadric, 1.0, 24, 12);
  glEndList();
  glNewList(lists + 1, GL_COMPILE);  // cylinder of radius 1 from z = 0 to 1
  gluCylinder(quadric, 1.0, 1.0, 1.0, 24, 1);
  glEndList();
  gluDeleteQuadric(quadric);
  glNewList(lists + 2, GL_COMPILE);  // unit cube about the origin
  glBegin(GL_QUADS);
  for (int axis = 0; axis < 3; ++axis)
    for (double side : {-0.5, 0.5}) {
      const double square[4][2] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};
      for (const auto& q : square) {
        double v[3];
        v[axis] = side, v[(axis + 1) % 3] = q[0], v[(axis + 2) % 3] = q[1];
        glVertex3dv(v);
      }
    }
  glEnd();
  glEndList();

  CSphere<double> sphere(V(-10, 3, -10), 2);
  sphere.SetListName(static_cast<int>(lists));
  sphere.Draw();
  // A box turned so that its local x runs along volume z and local y along volume x.
  CCuboid<double> box;
  box.v3dtfPosition = V(10, 0, 10);
  ASSERT_GT(box.SetDirections(V(0, 0, 1), V(1, 0, 0)), 0.0);
  box.SetCorners(V(1, 2, 3), V(-1, -2, -3));
  box.SetListName(static_cast<int>(lists + 2));
  box.Draw();
  // A frustum from radius 3 to radius 1 along volume x.
  CTruncatedCone<double> cone(V(-15, 0, 12), V(-5, 0, 12), 3, 1);
  cone.SetColor(kYellow);
  cone.Draw();
  Read();
  EXPECT_TRUE(Covered(-10, -10) && Covered(-8.3, -10));
  EXPECT_FALSE(Covered(-7.6, -10));
  EXPECT_TRUE(Covered(8.3, 10) && Covered(11.7, 10.8));  // 4 mm wide (local y), 2 mm high (local x)
  EXPECT_FALSE(Covered(10, 11.3));
  EXPECT_FALSE(Covered(12.3, 10));
  EXPECT_EQ(At(-14.5, 14.2), kYellow & 0xFFFFFFu);  // the wide end
  EXPECT_FALSE(Covered(-5.5, 14.2));                // the narrow end

  // A cylinder along volume +y (OpenGL -z): seen from the side it must lie towards OpenGL -z.
  Clear();
  CCylinder<double> cylinder;  // main direction (0, 1, 0)
  cylinder.SetShape(5, 0, 1);
  cylinder.SetListName(static_cast<int>(lists + 1));
  glPushMatrix();
  glRotated(-90, 0, 1, 0);  // OpenGL -z to screen +x
  cylinder.Draw();
  glPopMatrix();
  Read();
  EXPECT_TRUE(Covered(0.5, 0) && Covered(4.5, 0.8));
  EXPECT_FALSE(Covered(-0.5, 0));
  EXPECT_FALSE(Covered(5.5, 0));

  // Hidden solids draw nothing.
  Clear();
  sphere.SetVisible(false);
  box.SetVisible(false);
  cone.SetVisible(false);
  cylinder.SetVisible(false);
  sphere.Draw(), box.Draw(), cone.Draw(), cylinder.Draw();
  Read();
  EXPECT_EQ(CoveredArea(), 0.0);
  glDeleteLists(lists, 3);
}

}  // namespace
