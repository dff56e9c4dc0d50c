/*
 * Checks binary STL parsing, the cylinder fitted around the facets, and the implant built on both.
 * MakeStl has a script write a model plus reference values; the first test passes the bytes
 * through ParseBinarySTL, then hands the facets to CBoundingCylinder and to an implant. The
 * implant tests fill Facets() before SetModel, because the volumes and the handle size are worked
 * out from the facets in that call; hit tests in world space need position and directions set as
 * well. The last two tests build a binary record and a node text in memory and load them, the
 * record being sensitive to field order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/Implant/Implant.h"
#include "nodetree/Loader.h"
#include "nodetree/Node.h"
#include "nodetree/Saver.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"

namespace {

using V = CVector3D<double>;

// Facets keep the order of the reference text, and cylinders the order of the requested axes, so
// the test can match both by index.
struct StlReference {
  std::string bytes;
  std::vector<CFacet> facets;
  // Distance of the farthest vertex; the coarse radius must equal it and the handle's upper end
  // must be twice as far out.
  double farthest = 0;
  struct Cylinder {
    double max, min, radius;
  };
  std::vector<Cylinder> cylinders;
};

// numpy writes the STL and computes what a reader must make of it.
StlReference MakeStl(const std::vector<std::pair<V, V>>& axes) {
  const auto dir = orvtest::MakeTempDir("stl");
  const std::string stl = (dir / "implant.stl").string(), ref = (dir / "implant.ref").string();
  std::ostringstream command;
  // Seventeen significant digits carry a double through decimal text unchanged, so the script
  // works with exactly the axes the test uses.
  command.precision(17);
  command << "/usr/bin/python3 " << orvtest::Script("make_stl.py") << ' ' << stl << ' '
          << ref;
  // Six numbers per pair, main axis first and sub axis second.
  for (const auto& [m, s] : axes)
    command << ' ' << m.x << ' ' << m.y << ' ' << m.z << ' ' << s.x << ' ' << s.y << ' ' << s.z;
  // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns a
  // value. After a failure the reading goes on, and the caller's size checks stop the test.
  EXPECT_EQ(std::system(command.str().c_str()), 0) << command.str();
  StlReference out;
  out.bytes = orvtest::ReadFile(stl);
  std::ifstream text(ref);
  std::string kind;
  // Each entry starts with a keyword that decides how many numbers follow: twelve for a facet, one
  // for the farthest distance, three for a cylinder.
  while (text >> kind) {
    if (kind == "facet") {
      CFacet f;
      text >> f.normal.x >> f.normal.y >> f.normal.z;
      for (V& v : f.vertex) text >> v.x >> v.y >> v.z;
      out.facets.push_back(f);
    } else if (kind == "farthest") {
      text >> out.farthest;
    } else if (kind == "cylinder") {
      StlReference::Cylinder c{};
      text >> c.max >> c.min >> c.radius;
      out.cylinders.push_back(c);
    } else {
      // Skips the rest of an unknown entry's line; otherwise its values would be read as keywords.
      std::string rest;
      std::getline(text, rest);
    }
  }
  return out;
}

// Builds a zero-filled model with the triangle count at offset 80, after the header. Count and
// size are independent, so a test can make them disagree. Below 84 bytes the count is left out, as
// the copy would run past the end of the string.
std::string StlBytes(std::uint32_t count, std::size_t size) {
  std::string bytes(size, '\0');
  if (size >= 84) std::memcpy(&bytes[80], &count, 4);
  return bytes;
}

TEST(BinaryStl, LoadsANumpyModelAndFitsTheCylinderNumpyFits) {
  // The second pair is oblique but perpendicular: 0.2 * 1 + 1 * -0.2 = 0. The third points down
  // the z axis, and its vectors have lengths 3 and 2 instead of 1.
  const std::vector<std::pair<V, V>> axes = {{{0, 0, 1}, {1, 0, 0}},
                                             {{0.2, 0.1, 1}, {1, 0, -0.2}},
                                             {{0, 0, -3}, {0, 2, 0}}};
  ORVTEST_REQUIRE_PYTHON("numpy");
  const StlReference ref = MakeStl(axes);
  ASSERT_EQ(ref.facets.size(), 96u);
  ASSERT_EQ(ref.cylinders.size(), axes.size());

  // Starts with one stale facet, so the size check also proves that parsing replaces the contents
  // instead of appending.
  std::vector<CFacet> facets = {CFacet{}};
  ASSERT_TRUE(ParseBinarySTL(ref.bytes, facets));
  ASSERT_EQ(facets.size(), ref.facets.size());
  for (std::size_t i = 0; i < facets.size(); ++i) {
    SCOPED_TRACE(i);
    // Vertices are compared exactly, because widening a float to a double loses nothing. Normals
    // get a tolerance, since scaling them to unit length rounds.
    for (int v = 0; v < 3; ++v) EXPECT_EQ(facets[i].vertex[v], ref.facets[i].vertex[v]);
    EXPECT_NEAR((facets[i].normal - ref.facets[i].normal).Length(), 0.0, 1e-12);
    // Facet 5 of the model has a zero normal, which must stay zero and not be divided by its
    // length.
    EXPECT_NEAR(facets[i].normal.Length(), i == 5 ? 0.0 : 1.0, 1e-12);
  }

  for (std::size_t k = 0; k < axes.size(); ++k) {
    SCOPED_TRACE(k);
    const CBoundingCylinder<double> cylinder(facets, axes[k].first, axes[k].second);
    EXPECT_NEAR(cylinder.tfMaxMainAxis, ref.cylinders[k].max, 1e-9);
    EXPECT_NEAR(cylinder.tfMinMainAxis, ref.cylinders[k].min, 1e-9);
    EXPECT_NEAR(cylinder.tfRadius, ref.cylinders[k].radius, 1e-9);
  }

  // The implant fits the same cylinder and sizes its handle from the farthest vertex.
  CImplant implant;
  implant.Facets() = facets;
  ASSERT_TRUE(implant.SetModel(axes[1].first, axes[1].second));
  // ExactBounding returns a base pointer. The cast gives null both for a missing volume and for
  // one of another type, so one assertion covers both.
  const auto* exact = dynamic_cast<const CBoundingCylinder<double>*>(implant.ExactBounding());
  ASSERT_NE(exact, nullptr);
  EXPECT_NEAR(exact->tfRadius, ref.cylinders[1].radius, 1e-9);
  ASSERT_NE(implant.CoarseBounding(), nullptr);
  EXPECT_NEAR(implant.CoarseBounding()->tfRadius, ref.farthest, 1e-9);
  EXPECT_NEAR(implant.m_handle.GetMaxMainAxis(), 2 * ref.farthest, 1e-9);
  // The axis passed in, (0.2, 0.1, 1), is about 1.0247 long, so a length of 1 shows that SetModel
  // normalises what it stores.
  EXPECT_NEAR(implant.v3dtfMainAxis.Length(), 1.0, 1e-15);
  EXPECT_NEAR(implant.v3dtfSubAxis.Length(), 1.0, 1e-15);
}

TEST(BinaryStl, ChecksSizes) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    std::size_t facets;
  };
  // A model needs 84 + 50 * count bytes: 134 for one triangle and 184 for two, so 183 is refused
  // while 140 passes with six bytes to spare. With the wrapped product the sum would be 84 + 4 =
  // 88, and 134 bytes would wrongly seem enough.
  const Case cases[] = {
      {"empty", "", false, 0},
      {"shorter than the header", std::string(83, '\0'), false, 0},
      {"no triangles", StlBytes(0, 84), true, 0},
      {"one triangle", StlBytes(1, 134), true, 1},
      {"trailing bytes are ignored", StlBytes(1, 140), true, 1},
      {"one byte short", StlBytes(2, 183), false, 0},
      // 50 * count wraps to 4 in 32 bits; counted in 64 bits it is far too large.
      {"count that wraps in 32 bits", StlBytes(85899346u, 134), false, 0},
      {"largest count", StlBytes(0xFFFFFFFFu, 134), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Three old facets go in, so an expected size of 0 shows that a refused model also empties the
    // vector.
    std::vector<CFacet> facets(3);
    EXPECT_EQ(ParseBinarySTL(c.bytes, facets), c.ok);
    EXPECT_EQ(facets.size(), c.facets);
  }
  std::vector<CFacet> facets(1);
  // A null pointer is refused even with a size large enough for a header, and the vector is
  // emptied here too.
  EXPECT_FALSE(ParseBinarySTL(nullptr, 100, facets));
  EXPECT_TRUE(facets.empty());
}

TEST(BinaryStl, TakesStoredNormalsAsUnitOrZero) {
  std::string bytes = StlBytes(2, 184);
  // Twelve floats make up the normal and three vertices, 48 bytes in all; the remaining 2 bytes of
  // the 50-byte record stay zero.
  const float zero[12] = {0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 3, 0};
  const float tall[12] = {0, 0, 3, 0, 0, 0, 0, 2, 0, 3, 0, 0};
  std::memcpy(&bytes[84], zero, sizeof zero);
  // The second record starts at 84 + 50 = 134.
  std::memcpy(&bytes[134], tall, sizeof tall);
  std::vector<CFacet> facets;
  ASSERT_TRUE(ParseBinarySTL(bytes, facets));
  ASSERT_EQ(facets.size(), 2u);
  // Never recomputed from the vertices: a zero normal stays zero, whatever the winding.
  EXPECT_EQ(facets[0].normal, V(0, 0, 0));
  EXPECT_EQ(facets[0].vertex[2], V(0, 3, 0));
  // The stored (0, 0, 3) is scaled to unit length. The winding of these vertices would give a
  // normal along negative z, so the result can only come from the stored value.
  EXPECT_EQ(facets[1].normal, V(0, 0, 1));
  EXPECT_EQ(facets[1].vertex[1], V(0, 2, 0));
}

// A small mesh whose farthest vertex lies 5 mm from the model origin, along model z from 0 to 4.
std::vector<CFacet> SmallMesh() {
  CFacet a, b;
  a.normal = b.normal = V(1, 0, 0);
  // (0, 3, 4) is the farthest vertex, sqrt(9 + 16) = 5. Seen from the z axis the largest distance
  // is 3, which becomes the radius of the exact cylinder.
  a.vertex[0] = V(0, 3, 0), a.vertex[1] = V(0, 3, 4), a.vertex[2] = V(1, 0, 2);
  b.vertex[0] = V(-1, 0, 0), b.vertex[1] = V(0, -1, 4), b.vertex[2] = V(0, 0, 1);
  return {a, b};
}

TEST(Implant, ConstructionAndModel) {
  CImplant implant;
  EXPECT_EQ(implant.v3dtfMainDirection, V(0, 1, 0));
  EXPECT_EQ(implant.v3dtfSubDirection, V(0, 0, 1));
  EXPECT_EQ(implant.GetColor(), 0xFFFFFFFFu);
  EXPECT_TRUE(implant.IsVisible());
  EXPECT_EQ(implant.iHandleMode, 0);
  EXPECT_EQ(implant.v3dtfMainAxis, V());
  EXPECT_TRUE(implant.m_bShaded);
  // Before SetModel there is no exact volume: every test answers false.
  EXPECT_FALSE(implant.ContainsPoint(V(0, 0, 0), 100));
  // With a tolerance of 100 a volume around the origin would surely be hit, so false here comes
  // from having none.
  EXPECT_FALSE(implant.IsLineNear(V(0, 0, 0), V(1, 0, 0), 100));
  EXPECT_FALSE(implant.IsRayNear(V(0, 0, 0), V(1, 0, 0), 100));
  EXPECT_FALSE(implant.IsCutByPlane(V(0, 0, 0), V(1, 0, 0), 100));

  implant.Facets() = SmallMesh();
  // A zero main axis is refused, and so is a sub axis antiparallel to the main one, which leaves
  // no perpendicular part to use. Neither refusal creates an exact volume.
  EXPECT_FALSE(implant.SetModel(V(0, 0, 0), V(1, 0, 0)));
  EXPECT_FALSE(implant.SetModel(V(0, 0, 2), V(0, 0, -1)));
  EXPECT_EQ(implant.ExactBounding(), nullptr);
  ASSERT_TRUE(implant.SetModel(V(0, 0, 2), V(3, 0, 0)));
  EXPECT_EQ(implant.v3dtfMainAxis, V(0, 0, 1));
  EXPECT_EQ(implant.v3dtfSubAxis, V(1, 0, 0));
  EXPECT_DOUBLE_EQ(implant.CoarseBounding()->tfRadius, 5.0);
  EXPECT_DOUBLE_EQ(implant.m_handle.GetMaxMainAxis(), 10.0);
  EXPECT_DOUBLE_EQ(implant.m_handle.GetMinMainAxis(), -10.0);
  EXPECT_DOUBLE_EQ(implant.m_handle.GetRadius(), 0.2);
  // The sphere must reach the rim of the handle's end: 10 along the axis and 0.2 across.
  EXPECT_DOUBLE_EQ(implant.m_handle.m_boundingSphere.tfRadius, std::sqrt(100.0 + 0.04));

  // Without facets: radius 0, handle of zero size.
  CImplant bare;
  ASSERT_TRUE(bare.SetModel(V(0, 0, 1), V(1, 0, 0)));
  EXPECT_EQ(bare.CoarseBounding()->tfRadius, 0.0);
  EXPECT_EQ(bare.m_handle.GetRadius(), 0.0);
}

TEST(Implant, HitTestsInItsPlacement) {
  CImplant implant;
  implant.Facets() = SmallMesh();
  ASSERT_TRUE(implant.SetModel(V(0, 0, 1), V(1, 0, 0)));  // exact cylinder 0..4 along model z
  // World points are written as o plus an offset: x runs along the cylinder's axis from 0 to 4, y
  // and z across it up to the radius 3.
  implant.v3dtfPosition = V(10, 20, 30);
  ASSERT_GT(implant.SetDirections(V(1, 0, 0), V(0, 1, 0)), 0.0);  // model z runs along world x
  const double radius = dynamic_cast<const CBoundingCylinder<double>&>(*implant.ExactBounding()).tfRadius;
  EXPECT_DOUBLE_EQ(radius, 3.0);
  const V o(10, 20, 30);
  EXPECT_TRUE(implant.ContainsPoint(o + V(3.9, 0, 2.9), 0));
  EXPECT_FALSE(implant.ContainsPoint(o + V(4.1, 0, 0), 0));
  EXPECT_FALSE(implant.ContainsPoint(o + V(-0.1, 0, 0), 0));
  // The point lies 0.1 before the cylinder's end, which a tolerance of 0.2 covers.
  EXPECT_TRUE(implant.ContainsPoint(o + V(-0.1, 0, 0), 0.2));
  EXPECT_TRUE(implant.IsLineNear(o + V(2, -9, 0), V(0, 1, 0), 0));
  // This line passes about 4.03 from the position, inside the coarse sphere, so the exact cylinder
  // has to reject it.
  EXPECT_FALSE(implant.IsLineNear(o + V(2, -9, 3.5), V(0, 1, 0), 0));
  EXPECT_TRUE(implant.IsRayNear(o + V(2, -9, 0), V(0, 1, 0), 0));
  // The same line as before but pointing away from its start, so the ray misses where an endless
  // line would hit.
  EXPECT_FALSE(implant.IsRayNear(o + V(2, -9, 0), V(0, -1, 0), 0));
  EXPECT_TRUE(implant.IsCutByPlane(o + V(2, 0, 0), V(1, 0, 0), 0));
  // The plane only touches the end face at 4; with no tolerance, touching is not a cut.
  EXPECT_FALSE(implant.IsCutByPlane(o + V(4, 0, 0), V(1, 0, 0), 0));
  // The coarse sphere (5 mm about the position) rejects first.
  EXPECT_FALSE(implant.IsCutByPlane(o + V(0, 0, 5.5), V(0, 0, 1), 0));

  // Copies own their volumes.
  CImplant copy(implant);
  // Emptying the copy and modelling it again shrinks its volume to nothing. Had the two shared it,
  // the original would lose its hit below.
  copy.Facets().clear();
  ASSERT_TRUE(copy.SetModel(V(0, 0, 1), V(1, 0, 0)));
  EXPECT_TRUE(implant.ContainsPoint(o + V(3.9, 0, 2.9), 0));
  EXPECT_FALSE(copy.ContainsPoint(o + V(3.9, 0, 2.9), 0));
  CImplant assigned;
  assigned = implant;
  EXPECT_TRUE(assigned.ContainsPoint(o + V(3.9, 0, 2.9), 0));
  EXPECT_EQ(assigned.Facets().size(), 2u);
}

TEST(Implant, ColoursAndListNames) {
  CImplant implant;
  implant.SetColors(0x11223344u);
  EXPECT_EQ(implant.GetImplantColor(), 0x11223344u);
  EXPECT_EQ(implant.GetHandleColor(), 0x11223344u);
  // The handle is set first and the implant second, so the checks show that neither setter
  // disturbs the other's colour.
  implant.SetHandleColor(0xFF0000FFu);
  implant.SetImplantColor(0xFF00FF00u);
  EXPECT_EQ(implant.GetHandleColor(), 0xFF0000FFu);
  EXPECT_EQ(implant.GetImplantColor(), 0xFF00FF00u);
  implant.SetListNames(7, 9);
  EXPECT_EQ(implant.GetImplantListName(), 7);
  EXPECT_EQ(implant.GetHandleListName(), 9);
}

// Writes 24 bytes without a name. The array guarantees three adjacent doubles, whatever the layout
// of the vector type.
void WriteRaw(CSaver& saver, const V& v) {
  const double xyz[3] = {v.x, v.y, v.z};
  saver.Write(sizeof xyz, xyz);
}

TEST(ImplantRecord, LoadsModelAxesPlacementAndHandle) {
  CSaveToString saver;
  WriteRaw(saver, V(0, 0, 1));
  WriteRaw(saver, V(1, 0, 0));
  saver.WriteNamedInt("iHandleMode", 2);
  WriteRaw(saver, V(1, 2, 3));   // position
  WriteRaw(saver, V(0, 3, 0));   // main direction
  // Not perpendicular to the main direction on purpose: taking out the part along y turns (1, 1,
  // 0) into (1, 0, 0).
  WriteRaw(saver, V(1, 1, 0));   // sub direction
  // The writer takes a signed value; the cast keeps the bit pattern, so the colour reads back
  // unchanged as unsigned.
  saver.WriteNamedInt("m_uirgbaColor", static_cast<std::int32_t>(0xFF102030u));
  saver.WriteBool(false);
  saver.WriteDouble(6.0);        // handle max
  saver.WriteDouble(-2.0);       // handle min
  saver.WriteDouble(1.5);        // handle radius
  WriteRaw(saver, V(9, 9, 9));   // handle position (replaced by the implant's)
  WriteRaw(saver, V(1, 0, 0));
  WriteRaw(saver, V(0, 0, 1));
  saver.WriteNamedInt("m_uirgbaColor", 0x0000FF00);
  saver.WriteBool(true);

  CLoadFromString loader(saver.GetString());
  CImplant implant;
  implant.LoadRecord(loader);
  // Nothing may be left over, which shows that the loader reads the same fields and sizes as
  // written above.
  EXPECT_EQ(loader.Remaining(), 0u);
  EXPECT_EQ(implant.v3dtfMainAxis, V(0, 0, 1));
  EXPECT_EQ(implant.iHandleMode, 2);
  EXPECT_EQ(implant.v3dtfPosition, V(1, 2, 3));
  EXPECT_EQ(implant.v3dtfMainDirection, V(0, 1, 0));
  EXPECT_EQ(implant.v3dtfSubDirection, V(1, 0, 0));
  EXPECT_EQ(implant.GetColor(), 0xFF102030u);
  EXPECT_FALSE(implant.IsVisible());
  EXPECT_EQ(implant.m_handle.GetMaxMainAxis(), 6.0);
  EXPECT_EQ(implant.m_handle.GetMinMainAxis(), -2.0);
  EXPECT_EQ(implant.m_handle.GetRadius(), 1.5);
  EXPECT_EQ(implant.m_handle.v3dtfPosition, V(1, 2, 3));
  EXPECT_EQ(implant.m_handle.v3dtfMainDirection, V(0, 1, 0));
  EXPECT_EQ(implant.m_handle.v3dtfSubDirection, V(1, 0, 0));
  EXPECT_EQ(implant.GetHandleColor(), 0x0000FF00u);
  EXPECT_TRUE(implant.m_handle.IsVisible());
  // No facets or volumes travel in the record.
  EXPECT_TRUE(implant.Facets().empty());
  EXPECT_EQ(implant.ExactBounding(), nullptr);
}

TEST(ImplantNode, ReadsPlacementModeAndHandle) {
  std::istringstream in(
      "<CImplant>"
      "<CGeometricObject><v3dtfPosition value=\"4,5,6\"/>"
      "<v3dtfMainDirection value=\"0,0,2\"/><v3dtfSubDirection value=\"1,0,1\"/></CGeometricObject>"
      "<COpenGLDisplayList><uirgbaColor value=\"0xFF00FF00\"/><bShow value=\"1\"/></COpenGLDisplayList>"
      "<eHandleMode value=\"1\"/>"
      "<CCylinder><tfMaxMainAxis value=\"3\"/><tfMinMainAxis value=\"-3\"/><tfRadius value=\"0.25\"/>"
      "<COpenGLDisplayList><uirgbaColor value=\"0xFF0000FF\"/></COpenGLDisplayList></CCylinder>"
      "</CImplant>");
  const CNode node(in);
  ASSERT_EQ(node.GetParseResult(), 0);
  CImplant implant;
  implant.FromNode(node);
  EXPECT_EQ(implant.v3dtfPosition, V(4, 5, 6));
  EXPECT_EQ(implant.v3dtfMainDirection, V(0, 0, 1));
  // (1, 0, 1) loses its part along the main direction z.
  EXPECT_EQ(implant.v3dtfSubDirection, V(1, 0, 0));
  EXPECT_EQ(implant.iHandleMode, 1);
  EXPECT_EQ(implant.GetImplantColor(), 0xFF00FF00u);
  EXPECT_EQ(implant.GetHandleColor(), 0xFF0000FFu);
  EXPECT_EQ(implant.m_handle.GetRadius(), 0.25);
  EXPECT_DOUBLE_EQ(implant.m_handle.m_boundingSphere.tfRadius, std::sqrt(9.0 + 0.0625));
  EXPECT_EQ(implant.m_handle.v3dtfPosition, V(4, 5, 6));

  // A node without children resets rather than keeps: the mode falls from 2 to 0, and the main
  // direction becomes (1, 0, 0), not the constructor's (0, 1, 0).
  CImplant plain;
  plain.iHandleMode = 2;
  plain.FromNode(CNode("CImplant"));
  EXPECT_EQ(plain.iHandleMode, 0);
  EXPECT_EQ(plain.v3dtfMainDirection, V(1, 0, 0));
  EXPECT_EQ(plain.m_handle.GetMaxMainAxis(), 0.5);
}

}  // namespace
