// STL reading and writing and the custom implant body, checked with admesh and numpy-stl.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/Implant/Stl.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"

namespace {

using V = CVector3D<double>;

// Binary mode keeps the "\r\n" line ends and the raw records unchanged. The stream is a temporary,
// closed at the end of its statement, so the file is complete before its path is returned.
std::string WriteTemp(const std::string& name, const std::string& bytes) {
  const auto path = orvtest::MakeTempDir("stl") / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

// The script's report: one list of numbers per key, and the "facet" rows kept apart in the order
// they were printed.
struct Summary {
  std::map<std::string, std::vector<double>> values;
  std::vector<std::vector<double>> facets;
};

// Runs the script and parses its output. The function returns a value, so it can only use EXPECT.
// After a failed run a key may be absent, and values.at() then throws and fails the test.
Summary NumpyStl(const std::string& path) {
  std::string out;
  EXPECT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Script("stl_summary.py") +
                                    " " + orvtest::Quote(path),
                                &out),
            0);
  Summary s;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    std::vector<double> numbers;
    for (double d; words >> d;) numbers.push_back(d);
    // "facet" may occur many times and is appended. For another key that repeats, the last line
    // wins.
    if (key == "facet")
      s.facets.push_back(numbers);
    else
      s.values[key] = numbers;
  }
  return s;
}

// The number after "<label> :" or "<label> =" in admesh's report.
double AdmeshValue(const std::string& report, const std::string& label) {
  const std::size_t at = report.find(label);
  // NAN compares false with everything, so an absent label fails whichever check uses the value.
  if (at == std::string::npos) return NAN;
  // The search starts behind the label, and strtod then skips blanks and stops at the first
  // character that is not part of the number.
  const std::size_t mark = report.find_first_of(":=", at + label.size());
  return mark == std::string::npos ? NAN : std::strtod(report.c_str() + mark + 1, nullptr);
}

TEST(ParametricImplantStl, ReadByAdmeshNumpyStlAndOurReader) {
  // The body is centred on x = 0: lengths 4 and 8 give -6 to 6. The radius is the larger of the
  // two.
  const struct {
    double rU, rL, U, L;
    double xMin, xMax, radius;
  } cases[] = {
      {2, 2, 0, 10, -5, 5, 2},        // a library entry's plain cylinder: zero-area cylinder facets
      {2.5, 1.5, 4, 8, -6, 6, 2.5},   // a tapered custom body
      {2, 2, 0, 0, 0, 0, 2},          // both lengths 0: flat
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rU << "/" << c.rL << ", " << c.U << "/" << c.L);
    const std::string bytes = BuildParametricImplantSTL(c.rU, c.rL, c.U, c.L, 20);
    // 80 header bytes, 4 for the count and 50 per facet. Twenty segments of six facets make 120,
    // so 6084 bytes.
    ASSERT_EQ(bytes.size(), 84u + 50u * 120u);
    std::vector<CFacet> facets;
    ASSERT_TRUE(ParseBinarySTL(bytes, facets));
    ASSERT_EQ(facets.size(), 120u);
    double farthest = 0, xMin = 1e9, xMax = -1e9;
    int zeroNormals = 0;
    for (const CFacet& f : facets) {
      EXPECT_TRUE(f.normal.IsFinite());
      // A facet without area carries exactly the zero normal, not NaN, which the finite check
      // before this would catch.
      zeroNormals += f.normal == V(0, 0, 0);
      for (const V& v : f.vertex) {
        // The body's axis is x, so the distance from it uses y and z only.
        farthest = std::max(farthest, std::hypot(v.y, v.z));
        xMin = std::min(xMin, v.x), xMax = std::max(xMax, v.x);
      }
    }
    EXPECT_NEAR(xMin, c.xMin, 1e-6);
    EXPECT_NEAR(xMax, c.xMax, 1e-6);
    EXPECT_LE(farthest, c.radius + 1e-6);
    // Zero-area facets: the cylinder's two per segment when its length is 0, all four side facets
    // when both are.
    EXPECT_EQ(zeroNormals, c.U == 0 ? (c.L == 0 ? 80 : 40) : 0);

    ORVTEST_REQUIRE_PYTHON("numpy, stl");
    const std::string path = WriteTemp("body.stl", bytes);
    const Summary s = NumpyStl(path);
    EXPECT_EQ(s.values.at("facets"), std::vector<double>{120});
    EXPECT_NEAR(s.values.at("x")[0], c.xMin, 1e-6);
    EXPECT_NEAR(s.values.at("x")[1], c.xMax, 1e-6);
    EXPECT_LE(s.values.at("radius")[0], c.radius + 1e-6);
    EXPECT_EQ(s.values.at("nan"), std::vector<double>{0});
    // Every facet with a normal has it pointing out of the body (a flat body has no inside).
    if (c.L > 0) {
      // Facets with a zero normal point nowhere and are left out: 120 - 40 = 80 for the plain
      // cylinder, all 120 for the tapered body.
      EXPECT_EQ(s.values.at("outward")[0], 120 - zeroNormals);
    }

    ORVTEST_REQUIRE_PROGRAM("admesh");
    std::string report;
    // Error output is folded into the report, so a failure message shows it too.
    EXPECT_EQ(orvtest::RunCommand("admesh " + orvtest::Quote(path) + " 2>&1", &report), 0) << report;
    EXPECT_EQ(AdmeshValue(report, "Number of facets"), 120) << report;
    // These bounds come from printed text, so the tolerance is wider than the 1e-6 used above.
    EXPECT_NEAR(AdmeshValue(report, "Min X"), c.xMin, 1e-4) << report;
    EXPECT_NEAR(AdmeshValue(report, "Max X"), c.xMax, 1e-4) << report;
    EXPECT_LE(AdmeshValue(report, "Max Y"), c.radius + 1e-4) << report;
    EXPECT_GE(AdmeshValue(report, "Min Y"), -c.radius - 1e-4) << report;
    if (c.L > 0) {
      EXPECT_EQ(AdmeshValue(report, "Degenerate facets"), zeroNormals) << report;
    }
  }
  // With zero or negative segments there are no facets, just the 80-byte header and the 4-byte
  // count.
  EXPECT_EQ(BuildParametricImplantSTL(2, 2, 0, 10, 0).size(), 84u);
  EXPECT_EQ(BuildParametricImplantSTL(2, 2, 0, 10, -3).size(), 84u);
}

TEST(BinaryStlWriter, LaysOutHeaderCountAndRecords) {
  CFacet a, b;
  a.normal = V(0, 0, 1), a.vertex[0] = V(1, 2, 3), a.vertex[1] = V(4, 5, 6), a.vertex[2] = V(7, 8, 9.5);
  b.normal = V(1, 0, 0), b.vertex[0] = V(-1, -2, -3), b.vertex[1] = V(0.25, 0, 0), b.vertex[2] = V(0, 0, 1e-3);
  const std::string bytes = WriteBinarySTL({a, b});
  // 84 + 2 x 50. Each record is twelve 4-byte floats and two further bytes.
  ASSERT_EQ(bytes.size(), 184u);
  EXPECT_EQ(bytes.substr(0, 9), "BINARYSTL");
  EXPECT_EQ(bytes.substr(9, 71), std::string(71, '\0'));
  std::uint32_t count = 0;
  // The count sits right behind the header. Copying it as raw bytes reads it in the host's order,
  // which matches STL's on little-endian machines.
  std::memcpy(&count, &bytes[80], 4);
  EXPECT_EQ(count, 2u);
  float record[12];
  // The second record starts at byte 134. Floats 0 to 2 are the normal and 3 to 11 the vertices,
  // so float 11 is z of the last vertex.
  std::memcpy(record, &bytes[84 + 50], sizeof record);
  EXPECT_EQ(record[0], 1.0f);
  EXPECT_EQ(record[11], 1e-3f);
  EXPECT_EQ(bytes.substr(84 + 48, 2), std::string(2, '\0'));
  EXPECT_EQ(bytes.substr(182, 2), std::string(2, '\0'));

  std::vector<CFacet> back;
  ASSERT_TRUE(ParseBinarySTL(bytes, back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].vertex[2], V(7, 8, 9.5));
  // 1e-3 has no exact float form, so it returns as the nearest float. 9.5 above is exact and
  // compares directly.
  EXPECT_EQ(back[1].vertex[2].z, static_cast<double>(1e-3f));
  EXPECT_FALSE(IsAsciiSTL(bytes));
  // A header of 100 characters is cut to 80, and the empty list still writes its count of zero.
  EXPECT_EQ(WriteBinarySTL({}, std::string(100, 'h')).substr(0, 84), std::string(80, 'h') + std::string(4, '\0'));
}

// The first facet ends its lines with "\n", the second with "\r\n", which also lets "endloop\r"
// find the second one alone. The normals include one that is not of unit length and one with an
// exponent.
const char* const kTwoFacets =
    "solid part\n"
    "  facet normal 0 0 2\n    outer loop\n      vertex 0 0 0\n      vertex 1.5 0 0\n"
    "      vertex 0 1 0\n    endloop\n  endfacet\n"
    "  facet normal -1e0 0 0\r\n    outer loop\r\n      vertex 0 0 0\r\n      vertex 0 0 -2.25\r\n"
    "      vertex 0 3 0\r\n    endloop\r\n  endfacet\r\n"
    "endsolid part\n";

TEST(AsciiStl, ReadsFacetsAndFailsOnCutText) {
  const std::string full = kTwoFacets;
  const std::size_t secondVertex = full.find("vertex 0 0 -2.25");
  // Keeps the text through the second facet's second vertex, so that facet lacks its third.
  const std::string cut = full.substr(0, full.find('\n', secondVertex) + 1);
  // The facet count is checked on failure too: two vertices leave one facet, but a third vertex
  // line completes the second although endloop is missing. "solid x" alone parses, yet is not
  // recognised as ASCII.
  const struct {
    const char* name;
    std::string text;
    bool ok;
    std::size_t facets;
    bool ascii;
  } cases[] = {
      {"two facets", full, true, 2, true},
      {"without endsolid", full.substr(0, full.find("endsolid")), true, 2, true},
      {"solid and endsolid only", "solid x\nendsolid x\n", true, 0, true},
      {"cut after a vertex", cut, false, 1, true},
      {"cut after the third vertex line", full.substr(0, full.find("endloop\r")), false, 2, true},
      {"first line without solid", "part\n" + full.substr(full.find('\n') + 1), false, 0, false},
      {"one line", "solid x", true, 0, false},
      {"empty", "", false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting with four entries shows that old contents are dropped, even when parsing fails.
    std::vector<CFacet> facets(4);
    EXPECT_EQ(ParseAsciiSTL(c.text, facets), c.ok);
    EXPECT_EQ(facets.size(), c.facets);
    EXPECT_EQ(IsAsciiSTL(c.text), c.ascii);
  }
  std::vector<CFacet> facets;
  ASSERT_TRUE(ParseAsciiSTL(full, facets));
  // The stored normals as they are written (never recomputed or normalised).
  EXPECT_EQ(facets[0].normal, V(0, 0, 2));
  EXPECT_EQ(facets[1].normal, V(-1, 0, 0));
  EXPECT_EQ(facets[1].vertex[1], V(0, 0, -2.25));

  ORVTEST_REQUIRE_PYTHON("numpy, stl");
  const Summary s = NumpyStl(WriteTemp("part.stl", full));
  ASSERT_EQ(s.facets.size(), facets.size());
  for (std::size_t i = 0; i < facets.size(); ++i) {
    SCOPED_TRACE(i);
    // Twelve numbers per facet: the normal, then the vertices, so vertex 1 starts at 3 + 3 x 1 =
    // 6. Exact comparison works because the coordinates in the text fit a float without rounding.
    const std::vector<double>& r = s.facets[i];
    ASSERT_EQ(r.size(), 12u);
    for (int v = 0; v < 3; ++v) {
      EXPECT_EQ(facets[i].vertex[v].x, r[3 + 3 * v]);
      EXPECT_EQ(facets[i].vertex[v].y, r[4 + 3 * v]);
      EXPECT_EQ(facets[i].vertex[v].z, r[5 + 3 * v]);
    }
    EXPECT_EQ(facets[i].normal, V(r[0], r[1], r[2]));
  }
}

}  // namespace
