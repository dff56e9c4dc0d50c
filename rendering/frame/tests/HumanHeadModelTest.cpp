#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "rendering/frame/HumanHeadModel.h"
#include "rendering/frame/RavoEResources.h"

namespace {

// Binary STL bytes: an 80-byte header, the count as written (it need not match the triangles),
// 50 bytes per triangle of twelve floats (normal, three vertices) and a 2-byte attribute.
std::string StlBytes(std::int32_t count, const std::vector<std::array<float, 12>>& triangles,
                     std::uint16_t attribute = 0) {
  std::string out(80, ' ');
  out.replace(0, 9, "BINARYSTL");
  auto put = [&](const void* p, std::size_t n) { out.append(static_cast<const char*>(p), n); };
  put(&count, 4);
  for (const auto& t : triangles) {
    put(t.data(), 48);
    put(&attribute, 2);
  }
  return out;
}

const std::array<float, 12> kStlFacetA = {0, 0, 2, 1.5f, -2, 0.25f, 3, 4, 5, -6, 7, -8};
const std::array<float, 12> kStlFacetB = {3, 4, 0, 0.5f, 0.5f, 0.5f, 1, 0, 0, 0, 1, 0};

std::array<float, 12> StlFloats(const CRavoHumanHeadTriangle& t) {
  std::array<float, 12> out{};
  std::memcpy(out.data(), &t, sizeof t);
  return out;
}

TEST(ReadBinaryStlTest, CountAndLengthDecideBetweenEmptyAndFalse) {
  struct Case {
    const char* what;
    std::string bytes;
    bool result;
  };
  std::string shortByOne = StlBytes(2, {kStlFacetA, kStlFacetB});
  shortByOne.pop_back();
  const Case cases[] = {
      {"no bytes", "", false},
      {"83 bytes", StlBytes(0, {}).substr(0, 83), false},
      {"84 bytes, count 0", StlBytes(0, {}), true},
      {"84 bytes, count 1", StlBytes(1, {}), false},
      {"84 bytes, count -1", StlBytes(-1, {}), true},
      {"negative count before triangles", StlBytes(std::numeric_limits<std::int32_t>::min(), {kStlFacetA}), true},
      {"two triangles, one byte short", shortByOne, false},
      {"count INT32_MAX", StlBytes(std::numeric_limits<std::int32_t>::max(), {kStlFacetA, kStlFacetB}), false},
      // 50 x 85899346 is 2^32 + 4: a 32-bit bound would wrap to 88 and pass.
      {"count whose bound wraps 32 bits", StlBytes(85899346, {kStlFacetA}), false},
  };
  for (const Case& c : cases) {
    CRavoHumanHead model;  // earlier content is always cleared
    for (int i = 0; i < 3; ++i) model.Add(CRavoHumanHeadTriangle{});
    EXPECT_EQ(ReadBinaryStl(c.bytes, model), c.result) << c.what;
    EXPECT_TRUE(model.Empty()) << c.what;
  }
}

TEST(ReadBinaryStlTest, NormalisesStoredNormalsAndCopiesVertices) {
  CRavoHumanHead model;
  // Three triangles follow but the count names two; the attribute is not read.
  ASSERT_TRUE(ReadBinaryStl(StlBytes(2, {kStlFacetA, kStlFacetB, kStlFacetA}, 0xBEEF), model));
  ASSERT_EQ(model.Size(), 2u);
  const std::array<float, 12> first = StlFloats(model[0]);
  const std::array<float, 12> second = StlFloats(model[1]);
  EXPECT_EQ((std::array<float, 3>{first[0], first[1], first[2]}), (std::array<float, 3>{0, 0, 1}));
  EXPECT_EQ((std::array<float, 3>{second[0], second[1], second[2]}), (std::array<float, 3>{0.6f, 0.8f, 0}));
  for (int k = 3; k < 12; ++k) {
    EXPECT_EQ(first[k], kStlFacetA[k]) << k;
    EXPECT_EQ(second[k], kStlFacetB[k]) << k;
  }
  // The model's storage is the twelve floats per triangle in order.
  EXPECT_EQ(reinterpret_cast<const float*>(model.data())[12 + 3], 0.5f);
}

// The shipped mesh facet for facet as Python's struct module reads it; cut short by one byte, or
// with the count 0xFFFFFFFF, it gives an empty model.
TEST(HumanHeadResourceTest, LoadsAsPythonStructReadsIt) {
  ORVTEST_REQUIRE_PYTHON("struct");
  const std::string_view stl = FindRavoEResource(kRavoEResourceTypeStl, kRavoEHumanHeadStlId);
  ASSERT_GE(stl.size(), 84u);
  const std::filesystem::path dir = orvtest::MakeTempDir("stl");
  std::ofstream(dir / "head.stl", std::ios::binary).write(stl.data(), static_cast<std::streamsize>(stl.size()));
  std::string out;
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Quote(orvtest::Script("read_stl.py")) +
                                    " " + orvtest::Quote(dir / "head.stl") + " " + orvtest::Quote(dir / "head.bin") +
                                    " 2>&1",
                                &out),
            0)
      << out;
  const std::string reference = orvtest::ReadFile(dir / "head.bin");
  ASSERT_GE(reference.size(), 4u);
  std::int32_t count = 0;
  std::memcpy(&count, reference.data(), 4);
  ASSERT_EQ(reference.size(), 4u + 96u * static_cast<std::size_t>(count));
  EXPECT_EQ(count, 3000);

  CRavoHumanHead model;
  ASSERT_TRUE(ReadBinaryStl(stl, model));
  ASSERT_EQ(model.Size(), static_cast<std::size_t>(count));
  int differing = 0;
  for (std::size_t i = 0; i < model.Size(); ++i) {
    double expected[12];
    std::memcpy(expected, reference.data() + 4 + 96 * i, sizeof expected);
    const std::array<float, 12> got = StlFloats(model[i]);
    for (int k = 0; k < 12; ++k) {
      // Vertices exactly; the normal is divided in single precision here.
      const bool same = k < 3 ? std::fabs(got[k] - expected[k]) <= 1e-6 : got[k] == expected[k];
      if (!same && ++differing <= 3)
        ADD_FAILURE() << "facet " << i << " value " << k << ": " << got[k] << " != " << expected[k];
    }
  }
  EXPECT_EQ(differing, 0);

  const std::string shortByOne(stl.substr(0, stl.size() - 1));
  std::string huge(stl);
  huge.replace(80, 4, "\xFF\xFF\xFF\xFF");
  for (const std::string* bytes : {&shortByOne, static_cast<const std::string*>(&huge)}) {
    CRavoHumanHead cut;
    cut.Add(CRavoHumanHeadTriangle{});
    ReadBinaryStl(*bytes, cut);
    EXPECT_TRUE(cut.Empty()) << bytes->size();
  }
  CRavoHumanHead truncated;
  EXPECT_FALSE(ReadBinaryStl(shortByOne, truncated));
}

TEST(HumanHeadResourceTest, IsAClosedOutwardHeadInsideTheNormalisedRange) {
  EXPECT_TRUE(FindRavoEResource("STL", 999).empty());
  EXPECT_TRUE(FindRavoEResource("BMP", 1000).empty());
  EXPECT_EQ(FindRavoEResource("stl", 1000).size(), FindRavoEResource("STL", 1000).size());
  const std::string_view stl = FindRavoEResource(kRavoEResourceTypeStl, kRavoEHumanHeadStlId);
  ASSERT_GE(stl.size(), 84u);
  EXPECT_EQ(stl.substr(0, 9), "BINARYSTL");
  std::int32_t count = 0;
  std::memcpy(&count, stl.data() + 80, 4);
  EXPECT_EQ(stl.size(), 84u + 50u * static_cast<std::size_t>(count));
  EXPECT_GE(count, 2000);
  EXPECT_LE(count, 5000);

  CRavoHumanHead model;
  ASSERT_TRUE(ReadBinaryStl(stl, model));
  ASSERT_EQ(model.Size(), static_cast<std::size_t>(count));

  // Vertices shared by position; every directed edge once, each with its reverse.
  using Vertex = std::array<float, 3>;
  std::map<Vertex, int> ids;
  std::set<std::pair<int, int>> edges;
  double volume = 0;
  Vertex low{1, 1, 1}, high{-1, -1, -1};
  int misdirected = 0;
  for (const CRavoHumanHeadTriangle& t : model.Triangles()) {
    int v[3];
    for (int k = 0; k < 3; ++k) {
      const Vertex p{t.afVertex[k][0], t.afVertex[k][1], t.afVertex[k][2]};
      v[k] = ids.emplace(p, static_cast<int>(ids.size())).first->second;
      for (int a = 0; a < 3; ++a) {
        low[a] = std::min(low[a], p[a]);
        high[a] = std::max(high[a], p[a]);
      }
    }
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(edges.emplace(v[k], v[(k + 1) % 3]).second) << "edge used twice";
    const auto& a = t.afVertex[0];
    const auto& b = t.afVertex[1];
    const auto& c = t.afVertex[2];
    const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double w[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    // The stored normal is a unit vector along the winding's normal.
    EXPECT_NEAR(std::hypot(t.afNormal[0], t.afNormal[1], t.afNormal[2]), 1.0, 1e-5);
    if (n[0] * t.afNormal[0] + n[1] * t.afNormal[1] + n[2] * t.afNormal[2] <= 0) ++misdirected;
    volume += (a[0] * (double(b[1]) * c[2] - double(b[2]) * c[1]) - a[1] * (double(b[0]) * c[2] - double(b[2]) * c[0]) +
               a[2] * (double(b[0]) * c[1] - double(b[1]) * c[0])) / 6.0;
  }
  EXPECT_EQ(misdirected, 0);
  int open = 0;
  for (const auto& [from, to] : edges) open += edges.count({to, from}) ? 0 : 1;
  EXPECT_EQ(open, 0);
  EXPECT_EQ(edges.size(), 3u * model.Size());
  // A closed surface of genus 0: V - E + F = 2.
  EXPECT_EQ(static_cast<long>(ids.size()) - static_cast<long>(edges.size() / 2) + static_cast<long>(model.Size()), 2);
  EXPECT_GT(volume, 0.05);

  for (int a = 0; a < 3; ++a) {
    EXPECT_GE(low[a], -0.57f) << "axis " << a;
    EXPECT_LE(high[a], 0.53f) << "axis " << a;
  }
  // Upright (taller than deep, deeper than wide), the face toward -y: the front-most point is
  // the tip of the nose on the midline, well above the bottom of the neck.
  const float width = high[0] - low[0], depth = high[1] - low[1], height = high[2] - low[2];
  EXPECT_GT(height, depth);
  EXPECT_GT(depth, width);
  const Vertex* front = nullptr;
  for (const auto& [p, id] : ids)
    if (!front || p[1] < (*front)[1]) front = &p;
  ASSERT_NE(front, nullptr);
  EXPECT_LT(std::fabs((*front)[0]), 0.05f);
  EXPECT_GT((*front)[2], low[2] + 0.4f * height);
  EXPECT_LT((*front)[2], low[2] + 0.7f * height);
}

}  // namespace
