/*
 * Pins down how an attitude is set up, copied, written to XML, read back and turned. Most tests
 * start from one filled sample, change or serialise it and then check both what must change and
 * what must stay. The written form and the rotations are compared with a Python script's answers,
 * and those tests need the outside tools named at their start. Reading goes through a cache of the
 * last parsed text, whose parse counter is shared, so the test of it measures differences.
 */
#include "viewer/model/Attitude.h"

#include <gtest/gtest.h>

#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ReferenceRows.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "viewer/model/ObjectCollection.h"

namespace {

using AttitudeVector = CVector3D<double>;

// One script serves two commands here: "children" lists the elements of a file, "rotations" turns
// vectors.
std::string AttitudeReference() { return orvtest::Script("model_reference.py"); }

// Every field away from its default.
CAttitude AttitudeSample() {
  CAttitude a(L"ATTITUDE_MAIN_4CE6BD34-7FD1-49de-9848-CE9EEDBCB954");
  // Up and fore are built from 0.6 and 0.8, so both have length 1 (0.36 + 0.64) and their product
  // is 0.48 - 0.48 = 0. The frame is orthonormal without rounded square roots.
  a.v3dup = {0, 0.6, 0.8};
  a.v3dfore = {0, 0.8, -0.6};
  a.v3dright = {1, 0, 0};  // fore x up
  a.v3dpoi = {10.25, -20.5, 30};
  a.v3dcuboid = {40, 50, 60};
  a.v3dvolumeDimensions = {400, 401, 402};
  a.v3dvolumeCenter = {200, 200.5, 201};
  a.fDistanceToEye = 1800;
  a.fVoxelRatio = 2;
  a.bZFlipped = true;
  a.bXFlipped = false;
  a.dMinCuboidSize = 12.5;
  a.dMaxCuboidSize = 700;
  return a;
}

// The tolerance holds for each component, not for the distance. A tolerance of 0 demands equal
// values.
void AttitudeExpectNear(const AttitudeVector& actual, const AttitudeVector& expected, double tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(Attitude, Defaults) {
  const CAttitude a(L"id");
  EXPECT_EQ(a.v3dright, (AttitudeVector{1, 0, 0}));
  EXPECT_EQ(a.v3dup, (AttitudeVector{0, 0, 1}));
  EXPECT_EQ(a.v3dfore, (AttitudeVector{0, 1, 0}));
  EXPECT_EQ(a.v3dpoi, (AttitudeVector{1, 1, 1}));
  EXPECT_EQ(a.v3dcuboid, AttitudeVector());
  EXPECT_EQ(a.v3dvolumeDimensions, AttitudeVector());
  EXPECT_EQ(a.v3dvolumeCenter, AttitudeVector());
  EXPECT_EQ(a.fDistanceToEye, 30.0);
  EXPECT_EQ(a.fVoxelRatio, 1.0);
  EXPECT_FALSE(a.bZFlipped);
  EXPECT_FALSE(a.bXFlipped);
  EXPECT_EQ(a.uid, L"id");
  EXPECT_TRUE(CAttitude().uid.empty());

  // SetDefault leaves flags, voxel ratio, uid and the 64-bit values alone.
  CAttitude b = AttitudeSample();
  b.uid = L"kept";
  b.fVoxelRatio = 3;
  b.SetDefault();
  EXPECT_EQ(b.v3dpoi, (AttitudeVector{1, 1, 1}));
  EXPECT_EQ(b.v3dright, (AttitudeVector{1, 0, 0}));
  EXPECT_EQ(b.v3dvolumeCenter, AttitudeVector());
  EXPECT_EQ(b.fDistanceToEye, 30.0);
  EXPECT_EQ(b.fVoxelRatio, 3.0);
  EXPECT_TRUE(b.bZFlipped);
  EXPECT_EQ(b.uid, L"kept");
  EXPECT_EQ(b.dMinCuboidSize, 12.5);

  // UpdateRight returns the length of fore x up and stores the unit vector.
  b.v3dfore = {0, 3, 0};
  b.v3dup = {0, 0, -2};
  // (0, 3, 0) x (0, 0, -2) is (-6, 0, 0): the length 6 is returned and (-1, 0, 0) stored. The
  // inputs need not be unit vectors.
  EXPECT_EQ(b.UpdateRight(), 6.0);
  EXPECT_EQ(b.v3dright, (AttitudeVector{-1, 0, 0}));
}

TEST(Attitude, CopiesCarryGeometryButNotIdentity) {
  const CAttitude sample = AttitudeSample();
  const CAttitude copy(sample);
  EXPECT_TRUE(copy.uid.empty());
  // A copy starts with the default ratio 1, not with the sample's 2. Code that needs ratio or uid
  // in a copy has to set them itself.
  EXPECT_EQ(copy.fVoxelRatio, 1.0);
  CAttitude assigned(L"ATTITUDE_RAVO");
  assigned.fVoxelRatio = 4;
  assigned = sample;
  EXPECT_EQ(assigned.uid, L"ATTITUDE_RAVO");
  // Assignment differs from construction here: the target keeps its own uid and ratio instead of
  // falling back to defaults.
  EXPECT_EQ(assigned.fVoxelRatio, 4.0);
  // The cast gives both pointers one type, which the braced list needs. Apart from uid and ratio,
  // both kinds of copy must carry the same fields.
  for (const CAttitude* a : {&copy, static_cast<const CAttitude*>(&assigned)}) {
    EXPECT_EQ(a->v3dup, sample.v3dup);
    EXPECT_EQ(a->v3dright, sample.v3dright);
    EXPECT_EQ(a->v3dfore, sample.v3dfore);
    EXPECT_EQ(a->v3dpoi, sample.v3dpoi);
    EXPECT_EQ(a->v3dcuboid, sample.v3dcuboid);
    EXPECT_EQ(a->v3dvolumeDimensions, sample.v3dvolumeDimensions);
    EXPECT_EQ(a->v3dvolumeCenter, sample.v3dvolumeCenter);
    EXPECT_EQ(a->fDistanceToEye, 1800.0);
    EXPECT_TRUE(a->bZFlipped);
    EXPECT_EQ(a->dMinCuboidSize, sample.dMinCuboidSize);
    EXPECT_EQ(a->dMaxCuboidSize, 700.0);
  }
}

// Checks the text first for being well-formed, then element by element in written order. The order
// matters because the reader searches forwards.
TEST(Attitude, WrittenElementsChildrenInOrder) {
  ORVTEST_REQUIRE_PROGRAM("xmllint");
  ORVTEST_REQUIRE_PYTHON("xml.etree.ElementTree");
  const std::filesystem::path folder = orvtest::MakeTempDir("attitude");
  // The part both forms share. Vectors are written with 15 decimals.
  const std::string head =
      "CAttitude uid=ATTITUDE_MAIN_4CE6BD34-7FD1-49de-9848-CE9EEDBCB954\n"
      "v3dpoi\t10.250000000000000,-20.500000000000000,30.000000000000000\n"
      "v3dfore\t0.000000000000000,0.800000000000000,-0.600000000000000\n"
      "v3dup\t0.000000000000000,0.600000000000000,0.800000000000000\n";
  const std::string flags = "bZFlipped\tTRUE\nbXFlipped\tFALSE\n";
  // The core-only form writes the cuboid under a name of its own and leaves out right, the
  // volume's dimensions and centre, the voxel ratio and the eye distance.
  const struct {
    bool coreOnly;
    std::string expected;
  } cases[] = {
      {false, head + "v3dright\t1.000000000000000,0.000000000000000,0.000000000000000\n"
                     "v3dcuboid\t40.000000000000000,50.000000000000000,60.000000000000000\n"
                     "v3dvolumeDimensions\t400.000000000000000,401.000000000000000,402.000000000000000\n"
                     "v3dvolumeCenter\t200.000000000000000,200.500000000000000,201.000000000000000\n"
                     "fVoxelRatio\t2\n"
                     "fDistanceToEye\t1800\n" +
                  flags},
      {true, head + "v3dcuboidCoreOnly\t40.000000000000000,50.000000000000000,60.000000000000000\n" + flags},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.coreOnly);
    const std::filesystem::path file = folder / (c.coreOnly ? "core.xml" : "full.xml");
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before xmllint opens it. Binary mode keeps the line ends as they are.
    std::ofstream(file, std::ios::binary) << orvtest::Narrow(AttitudeSample().GetXML(c.coreOnly));
    EXPECT_EQ(orvtest::RunCommand("xmllint --noout " + orvtest::Quote(file) + " 2>&1"), 0);
    std::string output;
    ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Quote(AttitudeReference()) +
                                      " children " + orvtest::Quote(file),
                                  &output),
              0);
    EXPECT_EQ(output, c.expected);
  }
}

TEST(Attitude, CoreOnlyRoundTripLeavesTheRestAlone) {
  const CAttitude written = AttitudeSample();
  // The cuboid alone is divided by the scale: at 4, (40, 50, 60) is read as (10, 12.5, 15), while
  // point and axes stay.
  for (double scale : {1.0, 4.0}) {
    SCOPED_TRACE(scale);
    CAttitude read(L"other");
    // These values differ from the sample's, so a field that reading touches by mistake is
    // noticed.
    read.v3dright = {9, 9, 9};
    read.v3dvolumeDimensions = {1, 2, 3};
    read.v3dvolumeCenter = {4, 5, 6};
    read.fDistanceToEye = 77;
    read.bZFlipped = false;
    read.bXFlipped = true;
    read.ReadXML(written.GetXML(true), scale);
    EXPECT_EQ(read.uid, written.uid);
    EXPECT_EQ(read.v3dpoi, written.v3dpoi);
    EXPECT_EQ(read.v3dfore, written.v3dfore);
    EXPECT_EQ(read.v3dup, written.v3dup);
    EXPECT_EQ(read.v3dcuboid, written.v3dcuboid / scale);
    EXPECT_TRUE(read.bZFlipped);
    EXPECT_FALSE(read.bXFlipped);
    EXPECT_EQ(read.v3dright, (AttitudeVector{9, 9, 9}));  // not recomputed
    EXPECT_EQ(read.v3dvolumeDimensions, (AttitudeVector{1, 2, 3}));
    EXPECT_EQ(read.v3dvolumeCenter, (AttitudeVector{4, 5, 6}));
    EXPECT_EQ(read.fDistanceToEye, 77.0);
  }
  // The full element restores everything but the voxel ratio.
  CAttitude full;
  // The full element does hold a ratio, 2, but reading passes over it and 0.5 stays.
  full.fVoxelRatio = 0.5;
  full.ReadXML(written.GetXML(false), 1.0);
  EXPECT_EQ(full.v3dright, written.v3dright);
  EXPECT_EQ(full.v3dcuboid, written.v3dcuboid);
  EXPECT_EQ(full.v3dvolumeDimensions, written.v3dvolumeDimensions);
  EXPECT_EQ(full.v3dvolumeCenter, written.v3dvolumeCenter);
  EXPECT_EQ(full.fDistanceToEye, 1800.0);
  EXPECT_EQ(full.fVoxelRatio, 0.5);
}

TEST(Attitude, ReadingPartialForeignAndOlderElements) {
  struct Case {
    const char* name;
    std::wstring text;
    // A root that is accepted always sets these three: one that is not found becomes zero instead
    // of keeping its old value.
    AttitudeVector poi, fore, up;
    // An empty or absent uid attribute keeps the former uid.
    std::wstring uid;
    bool zFlipped;
    // Flags and eye distance keep their old values when their element is absent.
    double eye;
  };
  const CAttitude before = AttitudeSample();
  const AttitudeVector zero;
  // A search that finds nothing does not move on, so v3dfore is still found when v3dpoi is
  // missing. One that succeeds does: after v3dpoi, an earlier v3dup is out of reach. A missing
  // third component is 0, so "7,8" gives (7, 8, 0). A foreign root or broken XML changes nothing.
  const Case cases[] = {
      {"no v3dpoi", L"<CAttitude uid=\"\"><v3dfore>1,2,3</v3dfore><v3dup>4,5,6</v3dup></CAttitude>", zero, {1, 2, 3},
       {4, 5, 6}, before.uid, true, 1800},
      // In sequence: v3dup before v3dfore is not seen.
      {"out of order", L"<CAttitude><v3dup>4,5,6</v3dup><v3dpoi>7,8</v3dpoi><v3dfore>1,2,3</v3dfore></CAttitude>",
       {7, 8, 0}, {1, 2, 3}, zero, before.uid, true, 1800},
      {"flags and eye", L"<CAttitude uid=\"U2\"><bZFlipped>yes</bZFlipped><fDistanceToEye>12.5</fDistanceToEye></CAttitude>",
       zero, zero, zero, L"U2", false, 12.5},
      {"flag case", L"<CAttitude><bZFlipped>tRuE</bZFlipped></CAttitude>", zero, zero, zero, before.uid, true, 1800},
      {"older element", L"<ATTITUDE><POI>1,1,2</POI><UP>0,0,1</UP></ATTITUDE>", {1, 1, 2}, zero, {0, 0, 1}, before.uid,
       true, 1800},
      {"foreign root", L"<Other><CAttitude><v3dpoi>1,2,3</v3dpoi></CAttitude></Other>", before.v3dpoi, before.v3dfore,
       before.v3dup, before.uid, true, 1800},
      {"not XML", L"<CAttitude><v3dpoi>1,2,3</v3dp", before.v3dpoi, before.v3dfore, before.v3dup, before.uid, true, 1800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAttitude a = before;
    // The copy above drops the uid, so it is set again to have something to keep.
    a.uid = before.uid;
    a.ReadXML(c.text, 1.0);
    EXPECT_EQ(a.v3dpoi, c.poi);
    EXPECT_EQ(a.v3dfore, c.fore);
    EXPECT_EQ(a.v3dup, c.up);
    EXPECT_EQ(a.uid, c.uid);
    EXPECT_EQ(a.bZFlipped, c.zFlipped);
    EXPECT_EQ(a.fDistanceToEye, c.eye);
    EXPECT_EQ(a.v3dcuboid, before.v3dcuboid);
  }
}

TEST(Attitude, ReadingValueTextsAndScale) {
  struct Case {
    const char* name;
    std::wstring text;
    double scale;
    AttitudeVector poi, up, cuboid;
    bool zFlipped;
  };
  const CAttitude before = AttitudeSample();
  const AttitudeVector zero;
  // A flag is true just for the word "true" in any letter case; "1" is false. The core-only cuboid
  // goes before the plain one and is divided by the scale: 10 / 0.5 = 20. Components are read
  // leniently: "x" and an empty one give 0, "5q" gives 5, and a fourth is ignored.
  const Case cases[] = {
      {"missing up, cuboid kept", L"<CAttitude><v3dpoi>1,2</v3dpoi><v3dfore>0,1,0</v3dfore></CAttitude>", 1.0,
       {1, 2, 0}, zero, before.v3dcuboid, true},
      {"flag true", L"<CAttitude><bZFlipped>true</bZFlipped></CAttitude>", 1.0, zero, zero, before.v3dcuboid, true},
      {"flag 1", L"<CAttitude><bZFlipped>1</bZFlipped></CAttitude>", 1.0, zero, zero, before.v3dcuboid, false},
      {"core-only cuboid wins", L"<CAttitude><v3dcuboidCoreOnly>10,20,30</v3dcuboidCoreOnly><v3dcuboid>1,1,1</v3dcuboid></CAttitude>",
       0.5, zero, zero, {20, 40, 60}, true},
      {"components after the third", L"<CAttitude><v3dpoi>1,2,3,4</v3dpoi><v3dfore/><v3dup>x,,5q</v3dup></CAttitude>", 1.0,
       {1, 2, 3}, {0, 0, 5}, before.v3dcuboid, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAttitude a = before;
    a.uid = before.uid;
    a.ReadXML(c.text, c.scale);
    EXPECT_EQ(a.v3dpoi, c.poi);
    EXPECT_EQ(a.v3dup, c.up);
    EXPECT_EQ(a.v3dcuboid, c.cuboid);
    EXPECT_EQ(a.bZFlipped, c.zFlipped);
    // Reading new axes does not derive right again; the caller has to do so where it matters.
    EXPECT_EQ(a.v3dright, before.v3dright);
    EXPECT_EQ(a.uid, before.uid);
  }
  // The older element touches the point and the two axes only.
  CAttitude older = before;
  // The scale of 2 has nothing to act on, since the cuboid inside this element is not read.
  older.ReadXML(L"<ATTITUDE><POI>1,2,3</POI><FORE>0,1,0</FORE><UP>0,0,1</UP><v3dcuboid>9,9,9</v3dcuboid></ATTITUDE>", 2.0);
  EXPECT_EQ(older.v3dpoi, (AttitudeVector{1, 2, 3}));
  EXPECT_EQ(older.v3dfore, (AttitudeVector{0, 1, 0}));
  EXPECT_EQ(older.v3dup, (AttitudeVector{0, 0, 1}));
  EXPECT_EQ(older.v3dcuboid, before.v3dcuboid);
  EXPECT_EQ(older.v3dright, before.v3dright);
  EXPECT_EQ(older.fDistanceToEye, before.fDistanceToEye);
  EXPECT_EQ(older.bZFlipped, before.bZFlipped);
}

TEST(Attitude, TheSameTextIsParsedOnce) {
  // The added XML comment makes the text unlike those of the other tests, so it cannot be in the
  // cache already.
  const std::wstring text = AttitudeSample().GetXML(false) + L"<!-- once -->";
  const std::wstring other = AttitudeSample().GetXML(true);
  // The counter runs on across tests, so just the difference from here counts.
  const int start = GetCachedXmlDocumentParseCount();
  CAttitude a, b;
  a.ReadXML(text, 1.0);
  b.ReadXML(text, 1.0);
  EXPECT_EQ(GetCachedXmlDocumentParseCount() - start, 1);
  EXPECT_EQ(a.v3dpoi, b.v3dpoi);
  EXPECT_EQ(b.v3dcuboid, AttitudeSample().v3dcuboid) << "a reused document is read from its start";
  a.ReadXML(other, 1.0);
  a.ReadXML(text, 1.0);
  // One parse for the first text, one for the other and one more for the first again: the cache
  // holds a single document.
  EXPECT_EQ(GetCachedXmlDocumentParseCount() - start, 3) << "a different text replaces the cached one";
}

TEST(Attitude, RotationsEqualScipy) {
  ORVTEST_REQUIRE_PYTHON("numpy, scipy.spatial.transform");
  std::mt19937 gen(108);
  // Angles up to 7 go past a full turn of about 6.28 in both directions.
  std::uniform_real_distribution<double> unit(-1, 1), angle(-7, 7);
  struct Row {
    AttitudeVector v, axis;
    double angle;
  };
  std::vector<Row> rows;
  std::ostringstream input;
  input.precision(17);
  for (int i = 0; i < 40; ++i) {
    // A braced list is evaluated from left to right, so the random numbers go to the same fields
    // with each compiler.
    Row r{{unit(gen) * 50, unit(gen) * 50, unit(gen) * 50}, {unit(gen), unit(gen), unit(gen)}, angle(gen)};
    // Needs unit length, because the axis length would otherwise change the angle turned.
    r.axis = r.axis.Normalized();
    // Sent as vector, angle, axis, which is not the order of the struct.
    input << r.v.x << ' ' << r.v.y << ' ' << r.v.z << ' ' << r.angle << ' ' << r.axis.x << ' ' << r.axis.y << ' '
          << r.axis.z << '\n';
    rows.push_back(r);
  }
  const std::vector<std::vector<double>> answers =
      modeltest::ReferenceRows(AttitudeReference(), "rotations", input.str());
  ASSERT_EQ(answers.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(answers[i].size(), 3u);
    const AttitudeVector expected{answers[i][0], answers[i][1], answers[i][2]};
    AttitudeVector v = rows[i].v;
    RotateVectorByQuaternion(v, rows[i].angle, rows[i].axis);
    AttitudeExpectNear(v, expected, 1e-11);
  }
}

TEST(Attitude, RotationEdgeCases) {
  AttitudeVector v{1, 0, 0};
  // Fixes the sense of turning: a positive quarter turn about z takes x to y.
  RotateVectorByQuaternion(v, std::numbers::pi / 2, AttitudeVector{0, 0, 1});
  AttitudeExpectNear(v, {0, 1, 0}, 1e-15);
  // A zero axis leaves the vector as it is, at pi too (where the scalar part is only rounding).
  for (double angle : {std::numbers::pi, 1.0, -std::numbers::pi}) {
    SCOPED_TRACE(angle);
    AttitudeVector w{3, -4, 5};
    RotateVectorByQuaternion(w, angle, AttitudeVector());
    AttitudeExpectNear(w, {3, -4, 5}, 1e-12);
  }
  // A longer axis turns further but keeps the length.
  AttitudeVector w{3, -4, 5};
  // The axis length of 2.5 makes the angle differ from 0.3, so the check is on what still holds:
  // the length sqrt(9 + 16 + 25) and the component along the axis.
  RotateVectorByQuaternion(w, 0.3, AttitudeVector{0, 0, 2.5});
  EXPECT_NEAR(w.Length(), std::sqrt(50.0), 1e-12);
  EXPECT_NEAR(w.z, 5, 1e-12);
}

// Turning about the world z axis through the volume centre: the point of interest about the centre,
// fore and up normalised, right from up x fore; cuboid and centre stay.
TEST(Attitude, TurnsAboutTheVolumeZAxis) {
  CAttitude a;
  // Away from the origin, so a turn about the origin instead of the centre would give another
  // point.
  a.v3dvolumeCenter = {10, 20, 0};
  a.v3dpoi = {11, 20, 5};
  a.v3dfore = {0, 2, 0};
  a.v3dup = {0, 0, 3};
  a.v3dcuboid = {4, 5, 6};
  a.RotateAboutVolumeZ(std::numbers::pi / 2);
  // Relative to the centre the point is (1, 0, 5); the quarter turn makes it (0, 1, 5), and adding
  // the centre gives (10, 21, 5).
  AttitudeExpectNear(a.v3dpoi, {10, 21, 5}, 1e-12);
  AttitudeExpectNear(a.v3dfore, {-1, 0, 0}, 1e-15);
  AttitudeExpectNear(a.v3dup, {0, 0, 1}, 1e-15);
  // (0, 0, 1) x (-1, 0, 0) is (0, -1, 0), the opposite sign to UpdateRight, which takes fore x up.
  AttitudeExpectNear(a.v3dright, {0, -1, 0}, 1e-15);
  AttitudeExpectNear(a.v3dvolumeCenter, {10, 20, 0}, 0);
  AttitudeExpectNear(a.v3dcuboid, {4, 5, 6}, 0);
}

}  // namespace
