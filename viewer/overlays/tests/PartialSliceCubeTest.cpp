// The partial-slice cube: its cutting geometry against numpy, picking near the cross-section,
// placing from an attitude, the property grid, the registry and the OBJECT_3D element, and the
// outline drawn on Mesa (llvmpipe, EGL surfaceless: 400 x 400 pixels over -20 ... 20 mm, looking
// along volume +y, so screen (sx, sy) shows volume (sx, ., sy)).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/Xml/XmlDocument.h"
#include "nodetree/Node.h"
#include "platform/gl/Gl.h"
#include "platform/gl/GlOffscreen.h"
#include "platform/testsupport/GlTestTarget.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "viewer/model/PropertyItem.h"
#include "viewer/model/SlicePlane.h"
#include "viewer/overlays/CutCube.h"
#include "viewer/overlays/PartialSliceCube.h"

namespace partial_slice_cube_test {

using V = C3DVectorD;

// Both file names are fixed and rewritten on each call, so two calls must not overlap. The unnamed
// ofstream objects close at the end of their statements, which puts the text on disk before the
// command reads it. The result of RunCommand is dropped: a failing script shows only as empty or
// short output, which callers must check before trusting a comparison.
std::string Python(const std::string& script, const std::string& input) {
  const std::string scriptPath = ::testing::TempDir() + "/cube_script.py";
  const std::string inPath = ::testing::TempDir() + "/cube_in.txt";
  std::ofstream(scriptPath) << script;
  std::ofstream(inPath) << input;
  std::string out;
  orvtest::RunCommand(std::string(orvtest::kPython) + " " + scriptPath + " < " + inPath, &out);
  return out;
}

// 17 significant digits bring a double back unchanged from text. The trailing space lets calls be
// strung together into one input line.
std::string VectorLine(const V& v) { return plat::FormatText("%.17g %.17g %.17g ", v.x, v.y, v.z); }

// ---- CCutCube ----

TEST(CutCube, EdgesRunAlongTheThreeVectorsAndNeighboursShareAFace) {
  // A skewed box with three different edge lengths and a volume of about 62, so an edge running
  // along the wrong vector cannot pass by symmetry.
  const V o(1, 2, 3), a(4, 0.5, 0), b(-1, 3, 0.25), c(0.5, 0.5, 5);
  const CCutCube cube(o, a, b, c);
  ASSERT_EQ(cube.size(), 12u);
  // Each edge is one of a, b, c, each corner of the box meets three edges.
  const V corners[8] = {o, o + a, o + b, o + c, o + a + b, o + a + c, o + b + c, o + a + b + c};
  std::vector<int> meets(8, 0);
  // Gives the index of the matching corner, or -1. The tolerance is there because the same corner
  // may be summed in another order and differ in its last bits.
  const auto corner = [&](const V& p) {
    for (int i = 0; i < 8; ++i)
      if ((corners[i] - p).Length() < 1e-12) return i;
    return -1;
  };
  for (const CEdge& e : cube) {
    const V d = e.v3ddPoint1 - e.v3ddPoint0;
    // Distance from the edge to the nearest of the six signed vectors; both signs count because
    // either end of an edge may come first.
    const double along = std::min({(d - a).Length(), (d + a).Length(), (d - b).Length(), (d + b).Length(),
                                   (d - c).Length(), (d + c).Length()});
    EXPECT_LT(along, 1e-12);
    // These two checks must stay ahead of the counting below, where -1 would index in front of the
    // vector.
    ASSERT_GE(corner(e.v3ddPoint0), 0);
    ASSERT_GE(corner(e.v3ddPoint1), 0);
    ++meets[corner(e.v3ddPoint0)], ++meets[corner(e.v3ddPoint1)];
  }
  // 12 edges with 2 ends make 24 meetings, 3 at each of the 8 corners.
  EXPECT_EQ(meets, std::vector<int>(8, 3));
  // Neighbours, by numpy: two edges share a face when their four end points have one box
  // coordinate (in the a, b, c frame) in common. Six entries each, all different.
  ORVTEST_REQUIRE_PYTHON("numpy");
  // Twelve lines of one edge each, then the box as the last line, which the script picks out with
  // rows[-1]. Edges keep their order, so output line i belongs to edge i.
  std::string input;
  for (const CEdge& e : cube) input += VectorLine(e.v3ddPoint0) + VectorLine(e.v3ddPoint1) + "\n";
  input += VectorLine(o) + VectorLine(a) + VectorLine(b) + VectorLine(c) + "\n";
  // M turns a point into box coordinates, and rint makes them exactly 0 or 1 so that == works. The
  // edge from (0,0,0) to (1,0,0), for example, lies in the faces y = 0 and z = 0; each holds three
  // more edges, which makes its six neighbours.
  const std::string out = Python(R"(import sys, numpy as np
rows = [np.array(list(map(float, l.split()))) for l in sys.stdin if l.strip()]
o, a, b, c = rows[-1].reshape(4, 3)
M = np.linalg.inv(np.column_stack([a, b, c]))
ends = [np.rint(M @ (r.reshape(2, 3) - o).T).T for r in rows[:-1]]
for i, e in enumerate(ends):
    near = [j for j, f in enumerate(ends) if j != i and any(np.all(np.concatenate([e, f])[:, k] == v) for k in range(3) for v in (0, 1))]
    print(' '.join(map(str, near)))
)", input);
  std::istringstream lines(out);
  for (std::size_t i = 0; i < 12; ++i) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << out;
    std::istringstream numbers(line);
    std::set<int> expected;
    for (int j; numbers >> j;) expected.insert(j);
    const std::vector<int>& near = cube.GetNeighbours()[i];
    // The size is checked apart from the set, because the set would swallow an edge listed twice.
    EXPECT_EQ(near.size(), 6u) << i;
    EXPECT_EQ(std::set<int>(near.begin(), near.end()), expected) << i;
  }
}

// Random planes through random boxes: the segments are the sides of numpy's cross-section polygon
// (its vertices in turn around their centre), none with an end off the box.
TEST(CutCube, CrossSectionOfRandomPlanesIsNumpysPolygon) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  // The fixed seed repeats the same boxes from run to run with one toolchain. Another standard
  // library may draw other numbers, so no expectation may rest on a particular case.
  std::mt19937 random(82);
  std::uniform_real_distribution<double> unit(-1, 1);
  const auto vec = [&] { return V(unit(random), unit(random), unit(random)); };
  // A box as corner o and edge vectors a, b, c; a plane as normal n, not of unit length, and a
  // point q on it.
  struct Case {
    V o, a, b, c, n, q;
  };
  std::vector<Case> cases;
  std::string input;
  while (cases.size() < 40) {
    Case k{vec() * 5, vec() * 4, vec() * 4, vec() * 4, vec(), V()};
    // The triple product is the box's signed volume. Nearly flat boxes are drawn again, as their
    // cross-section vertices could fall too close together to be told apart.
    if (std::fabs(k.a.Cross(k.b).Dot(k.c)) < 2) continue;
    // Each factor lies between 0.2 and 0.8, so q is well inside the box and the plane is certain
    // to cut it; no case has an empty cross-section.
    k.q = k.o + k.a * (0.2 + 0.6 * std::fabs(unit(random))) + k.b * (0.2 + 0.6 * std::fabs(unit(random))) +
          k.c * (0.2 + 0.6 * std::fabs(unit(random)));
    cases.push_back(k);
    input += VectorLine(k.o) + VectorLine(k.a) + VectorLine(k.b) + VectorLine(k.c) + VectorLine(k.n) + VectorLine(k.q) + "\n";
  }
  // A step from a corner counts as an edge only if it ends on another corner. The crossing is at
  // d0 / (d0 - d1): distances 1 and -3 give 0.25 of the way. Rounding and unique merge a vertex
  // found on two edges. Since n is not of unit length, v is stretched, but this leaves the order
  // by angle unchanged.
  const std::string out = Python(R"(import sys, itertools, numpy as np
for line in sys.stdin:
    if not line.strip(): continue
    o, a, b, c, n, q = np.array(list(map(float, line.split()))).reshape(6, 3)
    pts = []
    for i, j, k in itertools.product((0, 1), repeat=3):
        p0 = o + i * a + j * b + k * c
        for d in (a, b, c):
            p1 = p0 + d
            if any(np.allclose(p1, o + x * a + y * b + z * c) for x, y, z in itertools.product((0, 1), repeat=3)):
                d0, d1 = (p0 - q) @ n, (p1 - q) @ n
                if d0 != d1 and 0 <= d0 / (d0 - d1) <= 1:
                    pts.append(p0 + d0 / (d0 - d1) * (p1 - p0))
    pts = np.unique(np.round(np.array(pts), 9), axis=0)
    m = pts.mean(axis=0)
    u = pts[0] - m; u /= np.linalg.norm(u); v = np.cross(n, u)
    pts = pts[np.argsort(np.arctan2((pts - m) @ v, (pts - m) @ u))]
    print(' '.join('%.12f' % x for x in pts.ravel()))
)", input);
  std::istringstream lines(out);
  for (const Case& k : cases) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << out;
    std::istringstream numbers(line);
    std::vector<V> polygon;
    for (double x, y, z; numbers >> x >> y >> z;) polygon.emplace_back(x, y, z);
    // A closed polygon has as many sides as vertices, so equal sizes rule out missing and doubled
    // sides before the ends are matched.
    const std::vector<CEdge> sides = CCutCube(k.o, k.a, k.b, k.c).IntersectWithPlane(k.n, k.q);
    ASSERT_EQ(sides.size(), polygon.size());
    // 1e-7 is wider than the script's rounding to 9 decimals, which alone may move a vertex by
    // some 1e-9.
    const auto vertex = [&](const V& p) {
      for (std::size_t i = 0; i < polygon.size(); ++i)
        if ((polygon[i] - p).Length() < 1e-7) return static_cast<int>(i);
      return -1;
    };
    for (const CEdge& side : sides) {
      const int i = vertex(side.v3ddPoint0), j = vertex(side.v3ddPoint1);
      ASSERT_GE(i, 0);
      ASSERT_GE(j, 0);
      const int n = static_cast<int>(polygon.size());
      // The modulo closes the ring: of 5 vertices, 4 and 0 are neighbours. Both orders are
      // accepted because a side may run either way.
      EXPECT_TRUE((i + 1) % n == j || (j + 1) % n == i) << i << " " << j;
    }
  }
}

// ---- the cube ----

// A cube of side 8 mm (16 voxels of 0.5 mm) at the volume point (20, 20, 20) voxels, axis-aligned.
std::unique_ptr<CPartialSliceCube> AlignedCube() {
  // Up and fore are left at the defaults of CAttitude, and the axis-aligned placement rests on
  // them. In millimetres the centre is 20 * 0.5 = 10 and the box spans 6 to 14 on each axis.
  auto cube = std::make_unique<CPartialSliceCube>(L"");
  CAttitude a;
  a.v3dpoi = V(20, 20, 20);
  a.fDistanceToEye = 300;
  cube->SetFromAttitude(a, 16, 0.5);
  return cube;
}

// The axial plane z = 10 mm through the cube's centre, 0.5 mm per voxel.
C3DSlicePlane AxialPlane() {
  C3DSlicePlane plane;
  plane.vectNormal = V(0, 0, 1);
  plane.vectVertical = V(0, 1, 0);
  // In voxels, and the same point as the cube's centre, so plane coordinate (0, 0) falls in the
  // middle of the cross-section.
  plane.vectCenter = V(20, 20, 20);
  plane.fMMPerVoxel = 0.5;
  return plane;
}

TEST(PartialSliceCube, PlacedFromAnAttitudeWithItsZoomBounds) {
  // Locking must change only the zoom bounds; the placing itself is expected to be the same in
  // both passes.
  for (const bool bLocked : {false, true}) {
    SCOPED_TRACE(bLocked);
    CPartialSliceCube cube(L"<state/>");
    cube.SetLocked(bLocked);
    const std::wstring uid = cube.uid;
    CAttitude a;
    // Neither vector has unit length and their dot product is 0.6, so the test sees both the
    // normalising of fore and the straightening of up.
    a.v3dup = V(0, 0, 2), a.v3dfore = V(0, 3, 0.3);
    a.v3dpoi = V(100, 90, 80);
    a.dMaxCuboidSize = 400;
    a.fDistanceToEye = 700;
    a.bXFlipped = true;
    cube.SetFromAttitude(a, 40, 0.25);
    const CAttitude& placed = cube.GetCubeAttitude();
    EXPECT_EQ(placed.v3dcuboid, V(40, 40, 40));
    EXPECT_EQ(placed.v3dpoi, a.v3dpoi);
    EXPECT_EQ(placed.v3dvolumeCenter, a.v3dpoi);
    EXPECT_NEAR((placed.v3dfore - a.v3dfore.Normalized()).Length(), 0, 1e-12);
    EXPECT_TRUE(placed.bXFlipped);
    // A locked cube gets its own size, 40, as both bounds, which leaves no range to zoom in.
    EXPECT_EQ(placed.dMinCuboidSize, bLocked ? 40.0 : 20.0);  // 5 mm of 0.25 mm voxels
    EXPECT_EQ(placed.dMaxCuboidSize, bLocked ? 40.0 : 400.0);
    // Millimetres from voxels: 100, 90, 80 times 0.25 give the position, and half of 40 * 0.25
    // gives the corners at 5. A factor of 0.25 is exact in binary, so plain equality holds.
    EXPECT_EQ(cube.m_cuboid.v3dtfPosition, V(25, 22.5, 20));
    EXPECT_EQ(cube.m_cuboid.v3dtfMaxCorner, V(5, 5, 5));
    EXPECT_EQ(cube.m_cuboid.v3dtfMinCorner, V(-5, -5, -5));
    // Sub direction: up made perpendicular to fore.
    EXPECT_NEAR(cube.m_cuboid.v3dtfSubDirection.Dot(cube.m_cuboid.v3dtfMainDirection), 0, 1e-12);
    EXPECT_EQ(cube.uid, uid);
    EXPECT_EQ(cube.strVolumeState, L"<state/>");
  }
}

// Picking at 4 pixels per millimetre: 1.25 mm of margin around the 8 mm square at (-4..4) mm of the
// plane, compared strictly, and only beside a side.
TEST(PartialSliceCube, PicksOnlyNearTheCrossSection) {
  auto cube = AlignedCube();
  const C3DSlicePlane plane = AxialPlane();
  // The margin of 1.25 mm is 5 pixels at this scale.
  const C2DVectorD scale(4, 4);
  // The right side is at x = 4: 5.2 is 1.2 mm outside and hits, while 5.25 is exactly 1.25 mm away
  // and misses. Inwards, 2.8 hits and 2.75 misses in the same way. The point (5, 5) is 1 mm from
  // the lines of two sides but past the end of both.
  const struct {
    double x, y;
    bool hit;
  } cases[] = {{4.0, 0.0, true},   {5.2, 0.0, true},   {5.25, 0.0, false}, {2.75, 1.0, false},
               {2.8, 1.0, true},   {0.0, -4.0, true},  {0.0, 0.0, false},  {5.0, 5.0, false},
               {4.0, 5.5, false},  {-4.0, -6.0, false}};  // the last two: beyond a side's end
  for (const auto& c : cases)
    EXPECT_EQ(cube->HitTest(plane, scale, C2DVectorD(c.x, c.y), nullptr) != FALSE, c.hit) << c.x << " " << c.y;
  // A plane beside the box has no cross-section, a hidden cube never hits.
  C3DSlicePlane beside = plane;
  // At z = 40 voxels, 20 mm, the parallel plane lies beyond the box, which ends at 14 mm.
  beside.vectCenter = V(20, 20, 40);
  EXPECT_FALSE(cube->HitTest(beside, scale, C2DVectorD(4, 0), nullptr));
  // The point (4, 0) hit while the cube was shown, so only the visibility can turn it into a miss.
  cube->SetVisible(FALSE);
  EXPECT_FALSE(cube->HitTest(plane, scale, C2DVectorD(4, 0), nullptr));
}

TEST(PartialSliceCube, ThicknessOfTheGridIsAtLeastOne) {
  CPartialSliceCube cube(L"");
  CPropertyGridItem category(CPropertyGridItem::Kind::Category, 0);
  cube.FillPropertyGrid(&category);
  CPropertyGridItem* pThickness = category.FindItem(IDS_PROP_CUBE_THICKNESS);
  ASSERT_NE(pThickness, nullptr);
  // One grid item drives both thicknesses, and 0.3 is raised to 1 in each.
  pThickness->SetValue(L"0.3");
  cube.OnPropertyGridItemChanged(pThickness);
  EXPECT_EQ(cube.fLineThicknessKocchi, 1.0f);
  EXPECT_EQ(cube.fLineThicknessAttchi, 1.0f);
  pThickness->SetValue(L"2.5");
  cube.OnPropertyGridItemChanged(pThickness);
  EXPECT_EQ(cube.fLineThicknessAttchi, 2.5f);
  // A fresh fill shows what the cube holds. The text is parsed to a number so that the count of
  // decimals shown does not matter.
  CPropertyGridItem again(CPropertyGridItem::Kind::Category, 0);
  cube.FillPropertyGrid(&again);
  EXPECT_EQ(plat::ParseDouble(again.FindItem(IDS_PROP_CUBE_THICKNESS)->GetValue()), 2.5);
  // A locked cube keeps its values and shows them read-only.
  cube.SetLocked(TRUE);
  // This item was filled before the lock and is reused on purpose: the change must be refused in
  // OnPropertyGridItemChanged itself, not just by a read-only item.
  pThickness->SetValue(L"4");
  cube.OnPropertyGridItemChanged(pThickness);
  EXPECT_EQ(cube.fLineThicknessAttchi, 2.5f);
  CPropertyGridItem locked(CPropertyGridItem::Kind::Category, 0);
  cube.FillPropertyGrid(&locked);
  EXPECT_TRUE(locked.FindItem(IDS_PROP_CUBE_THICKNESS)->GetReadOnly());
}

TEST(PartialSliceCube, ThicknessesAreRegistryTextsOfSevenDecimals) {
  orvtest::ScopedRegistry registry;
  const std::wstring key = L"SOFTWARE\\Halvex\\Orvella\\Annotations\\PartialSliceCube";
  CPartialSliceCube cube(L"");
  // Values with short binary fractions, so seven decimals lose nothing and the floats compare
  // equal after reading.
  cube.fLineThicknessKocchi = 1.5f;
  cube.fLineThicknessAttchi = 2.25f;
  cube.SaveSettings(HKEY_CURRENT_USER, key);
  const CRegistryEx written(HKEY_CURRENT_USER, key);
  EXPECT_EQ(written.ReadString(L"fLineThicknessKocchi", L""), L"1.5000000");
  EXPECT_EQ(written.ReadString(L"fLineThicknessAttchi", L""), L"2.2500000");
  // Only one of the two texts is replaced; the other must still come back as saved, which shows
  // that each is read under its own name.
  orvtest::SetRegistryString(HKEY_CURRENT_USER, key, L"fLineThicknessKocchi", L"3.1250000");
  CPartialSliceCube loaded(L"");
  loaded.LoadSettings(HKEY_CURRENT_USER, key);
  EXPECT_EQ(loaded.fLineThicknessKocchi, 3.125f);
  EXPECT_EQ(loaded.fLineThicknessAttchi, 2.25f);
}

// ---- the OBJECT_3D element ----

std::wstring Element(const std::wstring& children, const std::wstring& attributes = L" uid=\"u1\"") {
  // The default attributes carry no version, the case in which the reader is expected to settle on
  // 1.
  return L"<OBJECT_3D value=\"CPartialSliceCube\"" + attributes + L">" + children + L"</OBJECT_3D>";
}

TEST(PartialSliceCube, ElementReaderFollowsTheWrittenOrder) {
  // Lower-case "true" makes the cube visible yet does not lock it, so the two flags are not read
  // by the same comparison. In the last case crColor is skipped and the colour stays 0x00FFFF
  // instead of 255.
  const struct {
    const wchar_t* name;
    std::wstring text;
    int version;
    bool visible, locked;
    COLORREF colour;
  } cases[] = {
      {L"no version", Element(L"<bVisible>FALSE</bVisible><bLocked>TRUE</bLocked>"), 1, false, true, 0x00FFFF},
      {L"case", Element(L"<bVisible>true</bVisible><bLocked>true</bLocked>", L" uid=\"u1\" version=\"3\""), 3, true,
       false, 0x00FFFF},
      // crColor before bLocked: found after bLocked, the search for crColor finds nothing.
      {L"order", Element(L"<bVisible>FALSE</bVisible><crColor>255</crColor><bLocked>TRUE</bLocked>"), 1, false, true,
       0x00FFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CPartialSliceCube cube(L"");
    // Starting from the opposite state means the expected visibility can only come from the
    // element.
    cube.SetVisible(!c.visible);
    cube.SetFromXML(c.text);
    EXPECT_EQ(cube.uid, L"u1");
    EXPECT_EQ(cube.GetCubeAttitude().uid, L"u1");
    EXPECT_EQ(cube.version, c.version);
    EXPECT_EQ(cube.IsVisible() != FALSE, c.visible);
    EXPECT_EQ(cube.IsLocked() != FALSE, c.locked);
    EXPECT_EQ(cube.GetLineColor(), c.colour);
  }
  // The children after an earlier one read after a later one are lost too.
  CPartialSliceCube cube(L"");
  cube.SetFromXML(Element(L"<fLineThicknessAttchi>3</fLineThicknessAttchi><szComments>x</szComments>"
                          L"<fLineThicknessKocchi>2</fLineThicknessKocchi>"));
  EXPECT_EQ(cube.szComments, L"x");
  EXPECT_EQ(cube.fLineThicknessKocchi, 2.0f);
  // A thickness that is not found ends up as 0. The reader does not lift it to 1 as the property
  // grid does.
  EXPECT_EQ(cube.fLineThicknessAttchi, 0.0f);
}

TEST(PartialSliceCube, ElementKeepsTheCubeAndItsCuboidNodeIsShiftJisXml) {
  auto cube = AlignedCube();
  // A character outside ASCII, to show that the comment survives the round trip through the
  // element.
  cube->szComments = L"Kommentar \u65E5";
  cube->dtDate = COleDateTime(2024, 2, 29, 13, 4, 5);
  cube->SetLineColor(0x123456);
  cube->fLineThicknessKocchi = 1.5f;
  cube->strVolumeState = L"<DV_STATUS name=\"InternalState\"/>";
  const std::wstring text = cube->GetXML();
  CPartialSliceCube back(L"");
  back.SetFromXML(text);
  EXPECT_EQ(back.uid, cube->uid);
  EXPECT_EQ(back.szComments, cube->szComments);
  EXPECT_EQ(back.dtDate.Format(L"%Y.%m.%d.%H.%M.%S"), L"2024.02.29.13.04.05");
  EXPECT_EQ(back.GetLineColor(), 0x123456u);
  EXPECT_EQ(back.fLineThicknessKocchi, 1.5f);
  // Line breaks after the state are cut off before comparing. If the text held nothing else, npos
  // + 1 would wrap to 0 and leave an empty string.
  EXPECT_EQ(back.strVolumeState.substr(0, back.strVolumeState.find_last_not_of(L"\r\n") + 1), cube->strVolumeState);
  EXPECT_EQ(back.GetCubeAttitude().v3dpoi, V(20, 20, 20));
  EXPECT_EQ(back.GetCubeAttitude().v3dcuboid, V(16, 16, 16));
  // 20 voxels of 0.5 mm, with the corners below at half of 16 * 0.5 mm.
  EXPECT_EQ(back.m_cuboid.v3dtfPosition, V(10, 10, 10));
  EXPECT_EQ(back.m_cuboid.v3dtfMaxCorner, V(4, 4, 4));
  EXPECT_EQ(back.m_cuboid.GetColor(), cube->m_cuboid.GetColor());
  // The node form: a Shift_JIS document that xmllint reads once iconv made it UTF-8.
  cube->m_cuboid.SetColor(0xFF123456u);
  const std::string xml = cube->m_cuboid.ToXml();
  // rfind with start 0 can match only at the beginning, so this is a prefix test. The declaration
  // must fill the first line alone, as the sed step further down removes exactly that line.
  EXPECT_EQ(xml.rfind("<?xml version='1.0' encoding='Shift_JIS' ?>\n<CCuboid>", 0), 0u) << xml;
  // Corners are written without a plus sign and the position with one; both have 15 decimals.
  EXPECT_NE(xml.find("value=\"4.000000000000000,4.000000000000000,4.000000000000000\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("value=\"+10.000000000000000,+10.000000000000000,+10.000000000000000\""), std::string::npos);
  ORVTEST_REQUIRE_PROGRAM("xmllint");
  ORVTEST_REQUIRE_PROGRAM("iconv");
  const std::string path = ::testing::TempDir() + "/cuboid.xml";
  std::ofstream(path, std::ios::binary) << xml;
  std::string out;
  // After iconv the bytes are UTF-8 while the declaration still names Shift_JIS, so sed drops it
  // and xmllint falls back to UTF-8.
  EXPECT_EQ(orvtest::RunCommand("iconv -f SHIFT_JIS -t UTF-8 " + path + " | sed 1d | xmllint --xpath "
                                "'string(/CCuboid/COpenGLDisplayList/uirgbaColor/@value)' -",
                                &out),
            0);
  EXPECT_EQ(out.substr(0, out.find_last_not_of("\n") + 1), "0XFF123456");
}

// ---- drawing ----

constexpr int kSize = 400;
constexpr double kHalf = 20.0;
// 400 / 40 = 10, so one pixel covers 0.1 mm.
constexpr double kPixelsPerMm = kSize / (2 * kHalf);

// Supplies a cleared target and a solid to draw. A test hands m_list to its cube, renders, then
// calls Read; PixelsOf and NonBlack look only at the copy made by the last Read. The target is
// cleared once in SetUp, so drawings within a test add up.
class CubeRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so nothing is drawn without a
    // target.
    ASSERT_TRUE(orvtest::OpenOrthoGlTarget(m_target, kSize, kHalf));
    glEnable(GL_DEPTH_TEST);
    // With a black background, each pixel that NonBlack counts was drawn by the test.
    glClearColor(0, 0, 0, 0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // A solid unit cube about the origin, faces counter-clockwise from outside.
    m_list = glGenLists(1);
    // GL_COMPILE records the quads without drawing them, so building the list leaves the picture
    // black.
    glNewList(m_list, GL_COMPILE);
    glBegin(GL_QUADS);
    const double h = 0.5;
    const double faces[6][4][3] = {{{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}},
                                   {{-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}},
                                   {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}},
                                   {{-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}},
                                   {{-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}},
                                   {{h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}}};
    for (const auto& face : faces)
      for (const auto& p : face) glVertex3d(p[0], p[1], p[2]);
    glEnd();
    glEndList();
  }
  void TearDown() override { m_target.Release(); }
  // The assertion returns from Read alone; after a failure the calling test goes on with the old
  // pixels.
  void Read() { ASSERT_TRUE(orvtest::ReadRgbaPixels(m_target, m_pixels)); }
  // Read must have filled m_pixels first, since the loops index all kSize * kSize entries. The
  // mask drops the top byte, so alpha has no say in the match.
  std::vector<std::pair<int, int>> PixelsOf(std::uint32_t rgb) const {
    std::vector<std::pair<int, int>> found;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        if ((m_pixels[static_cast<std::size_t>(y * kSize + x)] & 0xFFFFFFu) == rgb) found.emplace_back(x, y);
    return found;
  }
  std::size_t NonBlack() const {
    return static_cast<std::size_t>(
        std::count_if(m_pixels.begin(), m_pixels.end(), [](std::uint32_t p) { return (p & 0xFFFFFFu) != 0; }));
  }

  plat::GlOffscreenTarget m_target;
  GLuint m_list = 0;
  std::vector<std::uint32_t> m_pixels;
};

// Distance in pixels from a pixel centre to the polygon's outline (screen millimetres).
double DistanceToOutline(const std::vector<std::pair<double, double>>& polygon, double px, double py) {
  double best = 1e30;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const auto [ax, ay] = polygon[i];
    const auto [bx, by] = polygon[(i + 1) % polygon.size()];
    const double dx = bx - ax, dy = by - ay;
    // The foot of the perpendicular, held to the side. For a side from (0, 0) to (4, 0) and the
    // point (6, 0), t is 24 / 16 = 1.5, clamped to 1, which gives 2 mm or 20 pixels. Neighbouring
    // vertices must differ, or the division is by zero.
    const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    best = std::min(best, std::hypot(px - ax - t * dx, py - ay - t * dy));
  }
  return best * kPixelsPerMm;
}

TEST_F(CubeRenderTest, ObliqueCutIsOutlinedInTheLineColour) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  // A cube of 16 mm turned about two axes around the volume point (0, 0, 0) mm, 1 mm per voxel,
  // cut by a plane facing the viewer at a slant.
  CPartialSliceCube cube(L"");
  CAttitude a;
  a.v3dup = V(0.2, -0.3, 1).Normalized();
  a.v3dfore = V(0.3, 1, 0.25);
  // Takes away the part of fore along up, leaving the two perpendicular. The turned frame keeps
  // the box's edges off the screen axes.
  a.v3dfore = (a.v3dfore - a.v3dup * a.v3dfore.Dot(a.v3dup)).Normalized();
  a.v3dpoi = V(1, 0, -1);
  cube.SetFromAttitude(a, 16, 1.0);
  cube.SetDisplayListNames(0, static_cast<int>(m_list));
  C3DSlicePlane plane;
  plane.vectNormal = V(0.3, -1, 0.4).Normalized();
  plane.vectVertical = V(0, 0, 1);
  // 2 mm behind the cube's centre in y, about 1.8 mm along the normal, so the plane still cuts
  // well inside the half side of 8 mm.
  plane.vectCenter = V(1, 2, -1);
  plane.fMMPerVoxel = 1.0;
  cube.RenderSection(&plane, 1);
  Read();
  const std::vector<std::pair<int, int>> outline = PixelsOf(0x00FFFFu);
  ASSERT_GT(outline.size(), 100u);
  // Equal counts mean that nothing but the pure line colour was drawn: no filled faces and no
  // blended edge pixels.
  EXPECT_EQ(NonBlack(), outline.size());
  // numpy's polygon: where the plane cuts the box's edges, around the centre, seen along y.
  const V side = cube.m_cuboid.v3dtfMaxCorner - cube.m_cuboid.v3dtfMinCorner;
  const V ex = cube.m_cuboid.v3dtfMainDirection * side.x, ey = cube.m_cuboid.v3dtfSubDirection * side.y;
  const V ez = ex.Cross(ey).Normalized() * side.z;
  const V origin = cube.m_cuboid.v3dtfPosition - (ex + ey + ez) / 2.0;
  // Skipping s[k] = 1 visits each of the 12 edges once, from its lower end. Dropping y gives the
  // screen position, and sorting by angle still works there because a convex polygon stays convex
  // when projected.
  const std::string out = Python(R"(import sys, itertools, numpy as np
o, a, b, c, n, q = np.array(list(map(float, sys.stdin.read().split()))).reshape(6, 3)
pts = []
for s in itertools.product((0, 1), repeat=3):
    p0 = o + s[0] * a + s[1] * b + s[2] * c
    for k, d in enumerate((a, b, c)):
        if s[k]: continue
        d0, d1 = (p0 - q) @ n, (p0 + d - q) @ n
        if d0 != d1 and 0 <= d0 / (d0 - d1) <= 1: pts.append(p0 + d0 / (d0 - d1) * d)
pts = np.array(pts)[:, [0, 2]]
m = pts.mean(axis=0)
pts = pts[np.argsort(np.arctan2(pts[:, 1] - m[1], pts[:, 0] - m[0]))]
print(' '.join('%.12f' % x for x in pts.ravel()))
)", VectorLine(origin) + VectorLine(ex) + VectorLine(ey) + VectorLine(ez) + VectorLine(plane.vectNormal) +
                                           VectorLine(plane.vectCenter));
  std::istringstream numbers(out);
  std::vector<std::pair<double, double>> polygon;
  for (double x, y; numbers >> x >> y;) polygon.emplace_back(x, y);
  ASSERT_GE(polygon.size(), 3u) << out;
  // Millimetre position of a pixel's centre: pixel 0 lies at -19.95 and pixel 399 at 19.95.
  const auto mm = [](int pixel) { return (pixel + 0.5) / kPixelsPerMm - kHalf; };
  // This direction finds stray pixels; the loop over the sides finds gaps. Neither check is enough
  // without the other.
  double worst = 0;
  for (const auto& [x, y] : outline) worst = std::max(worst, DistanceToOutline(polygon, mm(x), mm(y)));
  EXPECT_LE(worst, 1.0);
  // Every side is drawn: points along each lie within a pixel of an outline pixel.
  for (std::size_t i = 0; i < polygon.size(); ++i)
    for (double t = 0.05; t < 1; t += 0.1) {
      // t takes ten values from 0.05 to 0.95, so the samples keep away from the corners, where a
      // neighbouring side could stand in for a missing one.
      const double sx = polygon[i].first + t * (polygon[(i + 1) % polygon.size()].first - polygon[i].first);
      const double sy = polygon[i].second + t * (polygon[(i + 1) % polygon.size()].second - polygon[i].second);
      double nearest = 1e30;
      for (const auto& [x, y] : outline) nearest = std::min(nearest, std::hypot(mm(x) - sx, mm(y) - sy) * kPixelsPerMm);
      EXPECT_LE(nearest, 1.0) << i << " " << t;
    }
}

TEST_F(CubeRenderTest, HiddenCubesAndModeFourDrawNothing) {
  auto cube = AlignedCube();
  cube->SetDisplayListNames(0, static_cast<int>(m_list));
  C3DSlicePlane plane = AxialPlane();
  // The axial plane would be seen edge-on from along y, so it is turned to face the viewer through
  // the same centre.
  plane.vectNormal = V(0, -1, 0);
  plane.vectVertical = V(0, 0, 1);
  // Both calls come before one Read: ink from mode 4 or from the null plane would show in the same
  // count.
  cube->RenderSection(&plane, 4);
  cube->RenderSection(nullptr, 1);
  Read();
  EXPECT_EQ(NonBlack(), 0u);
  cube->SetVisible(FALSE);
  cube->RenderSection(&plane, 1);
  Read();
  EXPECT_EQ(NonBlack(), 0u);
  // Shown, the same call outlines the 8 mm square (x 6 .. 14, z 6 .. 14 mm).
  cube->SetVisible(TRUE);
  // The picture was not cleared in between, so this count also relies on the earlier calls having
  // left it black.
  cube->RenderSection(&plane, 1);
  Read();
  const std::vector<std::pair<int, int>> outline = PixelsOf(0x00FFFFu);
  // Four sides of 8 mm at 10 pixels per mm make 320 pixels for a line one pixel wide; the
  // tolerance of 8 leaves room for how corners and line ends are rasterised.
  EXPECT_NEAR(static_cast<double>(outline.size()), 4 * 8 * kPixelsPerMm, 8.0);
}

}  // namespace partial_slice_cube_test
