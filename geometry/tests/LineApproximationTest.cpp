/*
 * Checks a polyline that keeps its points and a table of segment lengths in step, through editing,
 * evaluation by parameter, nearest point search and loading. Curves are built by Make through
 * Append, so the rule against equal adjacent points already applies to the test data. A parameter
 * counts points: the whole part picks a segment and the fraction a place on it. The editing tests
 * also compare the operation log, which is filled only while m_bRecordOperation is set. The node
 * and record tests show that loading replaces the old points and drops repetitions in the same
 * way.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "geometry/SplineCurve.h"
#include "nodetree/Loader.h"
#include "nodetree/Node.h"
#include "nodetree/Saver.h"

namespace {

using V = CVector3D<double>;
using Curve = CLineApproximation<double>;
using Strings = std::vector<std::string>;

// Appends one by one with recording off, so the log of the returned curve is empty. A point equal
// to its predecessor would be silently dropped.
Curve Make(const std::vector<V>& points) {
  Curve c;
  for (const V& p : points) c.Append(p);
  return c;
}

// The segment lengths always follow the points.
void ExpectLengthsConsistent(const Curve& c) {
  const auto& p = c.Points();
  // One length fewer than points. The empty curve needs its own case, because size() - 1 would
  // wrap to a huge unsigned number.
  ASSERT_EQ(c.Lengths().size(), p.empty() ? 0 : p.size() - 1);
  for (std::size_t k = 0; k + 1 < p.size(); ++k)
    EXPECT_DOUBLE_EQ(c.Lengths()[k], (p[k + 1] - p[k]).Length()) << k;
}

// Add clamps its index: zero or less goes to the head, the count or more to the tail, and an empty
// curve takes its first point at any index. Only direct neighbours are compared for equality, and
// a refused point leaves points, lengths and log untouched.
TEST(LineApproximation, Add) {
  const V a(0, 0, 0), b(1, 0, 0), c(3, 0, 0);
  struct Case {
    const char* name;
    std::vector<V> start;
    int index;
    V point;
    bool accepted;
    std::vector<V> result;
    Strings log;
  };
  const Case cases[] = {
      {"first point", {}, 7, a, true, {a}, {"AddInitial"}},
      {"tail", {a, b}, 2, c, true, {a, b, c}, {"AddTail"}},
      {"index past the end appends", {a, b}, 99, c, true, {a, b, c}, {"AddTail"}},
      {"negative index inserts at the head", {b, c}, -5, a, true, {a, b, c}, {"AddHead"}},
      {"second point at index 1", {a}, 1, b, true, {a, b}, {"AddTail"}},
      {"inside", {a, c}, 1, b, true, {a, b, c}, {"AddAt1"}},
      {"repeat of the tail refused", {a, b}, 2, b, false, {a, b}, {}},
      {"repeat of the head refused", {a, b}, 0, a, false, {a, b}, {}},
      {"repeat of the left neighbour refused", {a, c}, 1, a, false, {a, c}, {}},
      {"repeat of the right neighbour refused", {a, c}, 1, c, false, {a, c}, {}},
      {"same point away from it accepted", {a, b}, 2, a, true, {a, b, a}, {"AddTail"}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    Curve curve = Make(t.start);
    // Switched on after Make, so the log holds just the operation under test.
    curve.m_bRecordOperation = true;
    EXPECT_EQ(curve.Add(t.index, t.point), t.accepted);
    EXPECT_EQ(curve.Points(), t.result);
    EXPECT_EQ(curve.m_vecstrOperation, t.log);
    ExpectLengthsConsistent(curve);
  }
}

// Unlike Add, Remove refuses an index outside the curve instead of clamping it. Taking the only
// point away is logged as Clear.
TEST(LineApproximation, Remove) {
  const V a(0, 0, 0), b(1, 0, 0), c(3, 0, 0), d(3, 4, 0);
  struct Case {
    const char* name;
    std::vector<V> start;
    int index;
    bool removed;
    std::vector<V> result;
    Strings log;
  };
  // Removing b at 2 from c, a, b, a, d brings the two a's together. The second has slid into index
  // 2, so RemoveAt2 is logged twice. In a, b, a the leftover a is the last point and is logged as
  // RemoveTail.
  const Case cases[] = {
      {"empty", {}, 0, false, {}, {}},
      {"negative", {a, b}, -1, false, {a, b}, {}},
      {"past the end", {a, b}, 2, false, {a, b}, {}},
      {"only point", {a}, 0, true, {}, {"Clear"}},
      {"head", {a, b, c}, 0, true, {b, c}, {"RemoveHead"}},
      {"tail", {a, b, c}, 2, true, {a, b}, {"RemoveTail"}},
      {"inside", {a, b, c, d}, 2, true, {a, b, d}, {"RemoveAt2"}},
      // The neighbours that meet coincide: the second of them goes as well.
      {"inside, neighbours coincide", {a, b, a}, 1, true, {a}, {"RemoveAt1", "RemoveTail"}},
      {"inside, coinciding pair in the middle", {c, a, b, a, d}, 2, true, {c, a, d},
       {"RemoveAt2", "RemoveAt2"}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    Curve curve = Make(t.start);
    curve.m_bRecordOperation = true;
    EXPECT_EQ(curve.Remove(t.index), t.removed);
    EXPECT_EQ(curve.Points(), t.result);
    EXPECT_EQ(curve.m_vecstrOperation, t.log);
    ExpectLengthsConsistent(curve);
  }
}

TEST(LineApproximation, ClearKeepsTheLogAndRecordsOnlyWhenAsked) {
  Curve curve = Make({{0, 0, 0}, {1, 0, 0}});
  EXPECT_TRUE(curve.m_vecstrOperation.empty());  // a fresh curve does not record
  curve.m_bRecordOperation = true;
  curve.Clear();
  EXPECT_EQ(curve.Count(), 0);
  EXPECT_TRUE(curve.Lengths().empty());
  // The emptied curve starts afresh, so this point is logged as AddInitial and not as AddTail.
  curve.Append({2, 2, 2});
  curve.Clear();
  EXPECT_EQ(curve.m_vecstrOperation, (Strings{"Clear", "AddInitial", "Clear"}));
  EXPECT_TRUE(curve.m_bRecordOperation);
}

// Parameters outside the curve are clamped to its ends. For 1.25 the segment from (4, 0, 0) to (4,
// 4, 0) is followed for a quarter of its length, giving (4, 1, 0).
TEST(LineApproximation, PointAt) {
  const Curve curve = Make({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}});
  struct Case {
    double parameter;
    V expected;
  };
  const Case cases[] = {{1.25, {4, 1, 0}}, {7, {4, 4, 0}},    {-1, {0, 0, 0}},
                        {0.5, {2, 0, 0}},  {2.0, {4, 4, 0}}, {1.0, {4, 0, 0}}};
  for (const Case& c : cases) EXPECT_EQ(curve.PointAt(c.parameter), c.expected) << c.parameter;
  EXPECT_EQ(Make({{5, 6, 7}}).PointAt(3.0), V(5, 6, 7));
  // Written as try and catch because the message is checked along with the type. An empty curve
  // has no point to clamp to and therefore throws.
  try {
    Curve().PointAt(0.0);
    FAIL() << "no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid vector subscript");
  }
}

TEST(LineApproximation, LengthBetween) {
  const Curve curve = Make({{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {6, 0, 0}});  // lengths 1, 2, 3
  struct Case {
    double a, b, expected;
  };
  // From 0.5 to 2.5 is half of 1, all of 2 and half of 3: 0.5 + 2 + 1.5 = 4, in either order of
  // the arguments. The range -4 to 10 is clamped to 0 to 3 and gives the full length 6.
  const Case cases[] = {
      {2.5, 0.5, 4.0}, {0.5, 2.5, 4.0}, {0, 3, 6.0},    {-4, 10, 6.0}, {1, 1, 0.0},
      {1.5, 1.75, 0.5}, {3, 3, 0.0},    {2.5, 3, 1.5},  {0, 0.25, 0.25},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(curve.LengthBetween(c.a, c.b), c.expected) << c.a << " " << c.b;
  EXPECT_EQ(Curve().LengthBetween(0, 5), 0.0);
  EXPECT_EQ(Make({{1, 1, 1}}).LengthBetween(0, 5), 0.0);
  // Refused repetitions leave the length table as it was.
  Curve repeated = Make({{0, 0, 0}, {1, 0, 0}});
  EXPECT_FALSE(repeated.Append({1, 0, 0}));
  EXPECT_DOUBLE_EQ(repeated.LengthBetween(0, 1), 1.0);
}

// Tangents keep their length and are not unit vectors. At the inner point the neighbours are (0,
// 0, 0) and (2, 4, 0), and half their difference is (1, 2, 0).
TEST(LineApproximation, TangentAt) {
  const Curve curve = Make({{0, 0, 0}, {2, 0, 0}, {2, 4, 0}});
  struct Case {
    double parameter;
    V expected;
  };
  const Case cases[] = {
      {0, {2, 0, 0}},    // first point: the full first segment
      {-3, {2, 0, 0}},   // clamped to the first point
      {0.5, {1, 0, 0}},  // inside a segment: half of it
      {1, {1, 2, 0}},    // inner point: half the span of its neighbours
      {1.5, {0, 2, 0}},
      {2, {0, 4, 0}},  // last point: the full last segment
      {9, {0, 4, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(curve.TangentAt(c.parameter), c.expected) << c.parameter;
  EXPECT_EQ(Make({{0, 0, 0}, {2, 0, 0}}).TangentAt(0.5), V(1, 0, 0));
  // Without a segment there is no direction, so one point or none gives the zero vector.
  EXPECT_EQ(Make({{1, 1, 1}}).TangentAt(0), V());
  EXPECT_EQ(Curve().TangentAt(0), V());
}

TEST(LineApproximation, NearestPoint) {
  const Curve curve = Make({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}});
  struct Case {
    const char* name;
    V query, point;
    double distance;
  };
  // The foot is limited to each segment. For (6, 2, 0) the first segment offers (4, 0, 0) at about
  // 2.83, but the second offers (4, 2, 0) at 2 and wins.
  const Case cases[] = {
      {"foot inside the first segment", {1, 3, 0}, {1, 0, 0}, 3},
      {"before the start", {-3, 4, 0}, {0, 0, 0}, 5},
      {"past the end", {4, 7, 0}, {4, 4, 0}, 3},
      {"foot on the second segment", {6, 2, 0}, {4, 2, 0}, 2},
      {"tie keeps the earlier segment", {5, -1, 0}, {4, 0, 0}, std::sqrt(2.0)},
      {"on the curve", {4, 1, 0}, {4, 1, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A value no case expects, so the check fails if the distance is not written.
    double distance = 99;
    EXPECT_EQ(curve.NearestPoint(c.query, distance), c.point);
    EXPECT_DOUBLE_EQ(distance, c.distance);
  }
  double distance = 0;
  EXPECT_EQ(Curve().NearestPoint({1, 1, 1}, distance), V());
  // A distance of -1 marks the empty curve; the returned zero vector alone could be mistaken for a
  // real point.
  EXPECT_EQ(distance, -1.0);
  EXPECT_EQ(Make({{1, 2, 2}}).NearestPoint({0, 0, 0}, distance), V(1, 2, 2));
  EXPECT_DOUBLE_EQ(distance, 3.0);
}

TEST(LineApproximationNode, WritesAndReadsTheNodeForm) {
  const Curve curve = Make({{-0.5, 0, 1}, {1.0 / 3.0, 2, -7.25}});
  const CNode node = curve.ToNode();
  EXPECT_EQ(node.GetName(), "CLineApproximation");
  ASSERT_EQ(node.Children().size(), 1u);
  const CNode& inner = node.Children().front();
  EXPECT_EQ(inner.GetName(), "CSplineCurve");
  ASSERT_EQ(inner.Children().size(), 2u);
  EXPECT_EQ(inner.Children().front().GetName(), "Point");
  // Coordinates are written with 15 decimals. That is exact for -0.5 but cuts 1/3 short, hence the
  // tolerance when it is read back below.
  EXPECT_EQ(inner.Children().front().GetAttribute("value").GetValue(),
            "-0.500000000000000,0.000000000000000,1.000000000000000");

  const std::string xml = curve.ToXml();
  // rfind from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(xml.rfind("<?xml version='1.0' encoding='Shift_JIS' ?>", 0), 0u) << xml;
  Curve back;
  back.FromXml(xml);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.Points()[0], V(-0.5, 0, 1));
  EXPECT_NEAR(back.Points()[1].x, 1.0 / 3.0, 1e-15);
  ExpectLengthsConsistent(back);
}

TEST(LineApproximationNode, ReadsOnlyPointsAndDropsRepetitions) {
  std::istringstream in(
      "<Tube><CSplineCurve>"
      "<Point value=\"1,2,3\"/><point value=\"5,5,5\"/><Point value=\"1,2,3\"/>"
      "<Point value=\"4,5\"/><Point/></CSplineCurve></Tube>");
  CNode node(in);
  ASSERT_EQ(node.GetParseResult(), 0);
  Curve curve = Make({{9, 9, 9}});
  curve.FromNode(node);
  // The lower-case point is skipped, which makes the two (1, 2, 3) entries adjacent and drops the
  // second. A missing coordinate reads as 0, and a Point without a value as the origin.
  EXPECT_EQ(curve.Points(), (std::vector<V>{{1, 2, 3}, {4, 5, 0}, {0, 0, 0}}));
  // Without the child the curve is emptied and the child is added to the node.
  CNode bare("Tube");
  curve.FromNode(bare);
  EXPECT_EQ(curve.Count(), 0);
  EXPECT_NE(bare.FindChild("CSplineCurve"), nullptr);
}

TEST(LineApproximationRecord, LoadsPointsFromARecord) {
  CSaveToString saver;
  saver.WriteNamedInt("iCount", 3);
  const double raw[9] = {0, 0, 0, 1, 1, 1, 1, 1, 1};
  saver.Write(sizeof raw, raw);
  CLoadFromString loader(saver.GetString());
  Curve curve = Make({{5, 5, 5}});
  curve.m_bRecordOperation = true;
  curve.LoadControlPoints(loader);
  // The repeated last point is dropped like any Append.
  EXPECT_EQ(curve.Points(), (std::vector<V>{{0, 0, 0}, {1, 1, 1}}));
  // The log shows how loading works: it clears the curve, then appends point by point, and the
  // refused third point leaves no entry.
  EXPECT_EQ(curve.m_vecstrOperation, (Strings{"Clear", "AddInitial", "AddTail"}));

  CSaveToString empty;
  empty.WriteNamedInt("iCount", 0);
  CLoadFromString emptyLoader(empty.GetString());
  curve.LoadRecord(emptyLoader);
  EXPECT_EQ(curve.Count(), 0);

  // A count larger than the points carried fails with the loader's error.
  CSaveToString shortRecord;
  shortRecord.WriteNamedInt("iCount", 2);
  // 24 bytes hold one point while the count promises two, so reading the second runs out of data.
  shortRecord.Write(24, raw);
  CLoadFromString shortLoader(shortRecord.GetString());
  EXPECT_THROW(curve.LoadRecord(shortLoader), std::out_of_range);
}

}  // namespace
