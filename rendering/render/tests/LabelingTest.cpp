// Connected-component labelling against scipy.ndimage.label (face connectivity, its numbering),
// the label-table compaction, running out of labels and the joining step on its own.
#include <gtest/gtest.h>

#include <fstream>
#include <numeric>
#include <random>
#include <set>
#include <sstream>

#include "foundation/SmartLog.h"
#include "rendering/render/Labeling3D.h"
#include "rendering/render/tests/RenderTestTools.h"

namespace {

using namespace rendertest;
using Field = CArray3D<unsigned short>;
using Labeling = CLabeling3D<unsigned short>;

Field EmptyField(int xmin, int xmax, int ymin, int ymax, int zmin, int zmax) {
  Field f;
  f.SetBounds(xmin, xmax, ymin, ymax, zmin, zmax);
  return f;
}

// Labels the field in place; returns Do's result.
unsigned Label(Field& f, unsigned short max = 65535, int iLogChannel = -1, bool* succeeded = nullptr) {
  Labeling labeling(&f, max);
  labeling.pa3dtuiField = &f;
  labeling.m_iLogChannel = iLogChannel;
  const unsigned n = labeling.Do(&f);
  if (succeeded) *succeeded = labeling.m_bSucceeded;
  return n;
}

// scipy's labels of the mask (same storage order: y, x, z) and their count.
std::vector<unsigned short> ScipyLabels(const Field& mask, int& count) {
  const fs::path dir = orvtest::MakeTempDir("label");
  WriteRaw(dir / "mask.raw", mask.m_ptData, mask.m_llCount);
  std::string out;
  const std::string args = Quote(dir / "mask.raw") + " " + std::to_string(mask.YLen()) + " " +
                           std::to_string(mask.XLen()) + " " + std::to_string(mask.ZLen()) + " " +
                           Quote(dir / "labels.raw");
  EXPECT_EQ(Python("label_reference.py", args, &out), 0) << out;
  count = static_cast<int>(Numbers(out).at(0));
  return ReadRaw<unsigned short>(dir / "labels.raw");
}

// Labels a copy of the mask and checks it against scipy: the same labels voxel for voxel, Do's
// count N + 1 and success. Returns scipy's count.
int ExpectLikeScipy(const Field& mask, unsigned short max = 65535, int iLogChannel = -1) {
  int count = 0;
  const std::vector<unsigned short> expected = ScipyLabels(mask, count);
  Field f(mask);
  bool ok = false;
  EXPECT_EQ(Label(f, max, iLogChannel, &ok), static_cast<unsigned>(count) + 1);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Elements(f), expected);
  return count;
}

void SetBox(Field& f, int x0, int x1, int y0, int y1, int z0, int z1) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      for (int z = z0; z <= z1; ++z) f(x, y, z) = 1;
}

// Blocks along y, three planes apart: in the first plane two separate voxels (two provisional
// labels), in the second a bar joining them. Each block is one region.
Field JoinedPairs(int blocks) {
  Field f = EmptyField(0, 2, 0, 3 * blocks - 1, 0, 0);
  for (int b = 0; b < blocks; ++b) {
    f(0, 3 * b, 0) = f(2, 3 * b, 0) = 1;
    SetBox(f, 0, 2, 3 * b + 1, 3 * b + 1, 0, 0);
  }
  return f;
}

class LabelingScipy : public ::testing::Test {
 protected:
  void SetUp() override {
    ORVTEST_REQUIRE_PYTHON("numpy, scipy.ndimage");
  }
};

TEST_F(LabelingScipy, RandomMasksOfEveryDensity) {
  // Sparse masks give many small regions, dense ones few large ones with many joins.
  const struct {
    double density;
    unsigned seed;
  } cases[] = {{0.1, 1}, {0.3, 2}, {0.5, 3}, {0.7, 4}, {0.9, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.density);
    Field mask = EmptyField(-3, 14, 2, 21, -5, 10);  // bounds away from 0 on purpose
    std::mt19937 gen(c.seed);
    std::bernoulli_distribution in(c.density);
    for (long long i = 0; i < mask.m_llCount; ++i) mask.m_ptData[i] = in(gen) ? 1 : 0;
    ExpectLikeScipy(mask);
  }
}

TEST_F(LabelingScipy, ShapesTouchingAtEdgesAndCornersStaySeparate) {
  struct Shape {
    const char* name;
    int boxes[3][6];  // x0 x1 y0 y1 z0 z1; empty when x0 > x1
    int regions;
  };
  const Shape shapes[] = {
      {"edge along z", {{0, 1, 0, 1, 0, 1}, {2, 3, 2, 3, 0, 1}, {1, 0, 0, 0, 0, 0}}, 2},
      {"edge along x", {{0, 1, 0, 1, 0, 1}, {0, 1, 2, 3, 2, 3}, {1, 0, 0, 0, 0, 0}}, 2},
      {"corner", {{0, 1, 0, 1, 0, 1}, {2, 3, 2, 3, 2, 3}, {1, 0, 0, 0, 0, 0}}, 2},
      {"corner of three", {{0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2}}, 3},
      // A U whose arms join only in the last plane of the scan: one region.
      {"late U", {{0, 0, 0, 4, 0, 0}, {4, 4, 0, 4, 0, 0}, {0, 4, 5, 5, 0, 0}}, 1},
      // Voxels on the first row, column and slice.
      {"lower faces", {{0, 4, 0, 0, 0, 0}, {0, 0, 2, 4, 0, 4}, {3, 4, 2, 2, 4, 4}}, 3},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    Field mask = EmptyField(0, 4, 0, 5, 0, 4);
    for (const auto& b : s.boxes)
      if (b[0] <= b[1]) SetBox(mask, b[0], b[1], b[2], b[3], b[4], b[5]);
    EXPECT_EQ(ExpectLikeScipy(mask), s.regions);
  }
}

TEST_F(LabelingScipy, CompactingTheTableKeepsTheNumbering) {
  // Six labels for 12 provisional ones: the table is compacted again and again during the scan.
  ExpectLikeScipy(JoinedPairs(6), 7);
  // A random dense mask under a maximum it fits only with compaction.
  Field mask = EmptyField(0, 11, 0, 11, 0, 11);
  std::mt19937 gen(7);
  std::bernoulli_distribution in(0.62);
  for (long long i = 0; i < mask.m_llCount; ++i) mask.m_ptData[i] = in(gen) ? 1 : 0;
  int count = 0;
  ScipyLabels(mask, count);
  ExpectLikeScipy(mask, static_cast<unsigned short>(count + 40));
}

TEST(Labeling, CompactionShowsInTheLog) {
  const fs::path dir = orvtest::MakeTempDir("log");
  const int channel = CSmartLog_::GetiLogFileAccessKey((dir / "Label").wstring(), "", L"_%Y%m%d", false, false, false);
  ASSERT_GE(channel, 0);
  Field f = JoinedPairs(4);
  bool ok = false;
  EXPECT_EQ(Label(f, 5, channel, &ok), 5u);
  EXPECT_TRUE(ok);
  const std::string log = orvtest::ReadFile(fs::path(CSmartLog_::GetFilePath(channel)));
  int joins = 0;
  for (std::size_t p = 0; (p = log.find("JoinLabels()", p)) != std::string::npos; ++p) ++joins;
  EXPECT_GE(joins, 3);  // compactions during the scan plus the final join
  for (const char* id : {"iew3", "EUhc", "0LSM", "P89M", "Yz0U", "KRqv", "kzqB", "5Rpl", "Tfpc", "a40z", "Qw46"})
    EXPECT_NE(log.find(std::string("|") + id), std::string::npos) << id;
}

TEST(Labeling, EmptyFieldIsTheBackgroundAlone) {
  Field f = EmptyField(-2, 3, 0, 4, 1, 3);
  bool ok = false;
  EXPECT_EQ(Label(f, 65535, -1, &ok), 1u);
  EXPECT_TRUE(ok);
  EXPECT_EQ(std::count(f.m_ptData, f.m_ptData + f.m_llCount, 0), f.m_llCount);
}

TEST(Labeling, OutsideValueIsRestoredAndMaximumZeroDoesNothing) {
  Field f = JoinedPairs(2);
  f.m_tDefault = 77;
  EXPECT_EQ(Label(f), 3u);
  EXPECT_EQ(f.m_tDefault, 77);
  Field g = JoinedPairs(2);
  const std::vector<unsigned short> before = Elements(g);
  EXPECT_EQ(Label(g, 0), 0u);
  EXPECT_EQ(Elements(g), before);
}

// Isolated voxels of a 3D checkerboard: every one its own region.
Field Checkerboard(int xlen, int ylen, int zlen, int keep) {
  Field f = EmptyField(0, xlen - 1, 0, ylen - 1, 0, zlen - 1);
  int n = 0;
  for (int y = 0; y < ylen; ++y)
    for (int x = 0; x < xlen; ++x)
      for (int z = 0; z < zlen; ++z)
        if ((x + y + z) % 2 == 0 && n < keep) f(x, y, z) = 1, ++n;
  return f;
}

TEST(Labeling, RunningOutOfLabels) {
  // Four separate voxels under a maximum of 3: "Too many regions", partly labelled.
  Field four = Checkerboard(8, 1, 1, 4);
  bool ok = true;
  EXPECT_EQ(Label(four, 3, -1, &ok), 4u);  // the set holds 0..3 when the run stops
  EXPECT_FALSE(ok);
  EXPECT_EQ(four(6, 0, 0), 1);  // the fourth voxel keeps its marker

  // With the full 16-bit range 65535 regions fit; Do reports the set of 0..65535 in full.
  Field most = Checkerboard(64, 64, 32, 65535);
  EXPECT_EQ(Label(most, 65535, -1, &ok), 65536u);
  EXPECT_TRUE(ok);
  unsigned short top = 0;
  for (long long i = 0; i < most.m_llCount; ++i) top = std::max(top, most.m_ptData[i]);
  EXPECT_EQ(top, 65535);
  Field all = Checkerboard(64, 64, 32, 65536);
  EXPECT_EQ(Label(all, 65535, -1, &ok), 65536u);
  EXPECT_FALSE(ok);
}

// The slab pass gives the serial scan's labels, set, table and result for every thread count; so
// do the cases it hands back to the serial scan (a value other than 0 and 1, a table that would
// need compacting, labels that run out).
TEST(Labeling, EveryThreadCountGivesTheSerialLabels) {
  auto random = [](double density, unsigned seed) {
    Field f = EmptyField(-2, 30, 3, 52, 1, 27);
    std::mt19937 gen(seed);
    std::bernoulli_distribution in(density);
    for (long long i = 0; i < f.m_llCount; ++i) f.m_ptData[i] = in(gen) ? 1 : 0;
    return f;
  };
  Field marked = random(0.4, 12);
  marked(10, 40, 5) = 2;
  Field spiral = EmptyField(0, 9, 0, 39, 0, 9);  // one region crossing every slab face twice
  for (int y = 0; y < 40; ++y) spiral(y % 2 == 0 ? 0 : 9, y, 0) = 1, SetBox(spiral, 0, 9, y, y, y % 10, y % 10);
  const struct {
    const char* what;
    Field mask;
    unsigned short max;
  } cases[] = {
      {"sparse", random(0.15, 8), 65535},   {"near the threshold", random(0.31, 9), 65535},
      {"dense", random(0.7, 10), 65535},    {"one plane", EmptyField(0, 5, 0, 0, 0, 5), 65535},
      {"a value of 2", marked, 65535},      {"compacting", random(0.3, 11), 900},
      {"running out", random(0.1, 13), 40}, {"crossing every face", spiral, 65535},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned short> serialField, serialTable;
    std::set<unsigned short> serialSet;
    unsigned serialCount = 0;
    bool serialOk = false;
    for (int threads : {1, 2, 3, 8, 13}) {
      SCOPED_TRACE(threads);
      Field f(c.mask);
      Labeling labeling(&f, c.max);
      labeling.pa3dtuiField = &f;
      labeling.m_iThreadCount = threads;
      const unsigned n = labeling.Do(&f);
      const std::vector<unsigned short> table(labeling.m_a1dtuiLabelTable.m_ptData,
                                              labeling.m_a1dtuiLabelTable.m_ptData + labeling.m_a1dtuiLabelTable.m_llCount);
      if (threads == 1) {
        serialField = Elements(f), serialTable = table, serialSet = labeling.m_settuiLabels;
        serialCount = n, serialOk = labeling.m_bSucceeded;
        continue;
      }
      EXPECT_EQ(n, serialCount);
      EXPECT_EQ(labeling.m_bSucceeded, serialOk);
      EXPECT_EQ(Elements(f), serialField);
      EXPECT_EQ(labeling.m_settuiLabels, serialSet);
      EXPECT_EQ(table, serialTable);
    }
  }
}

TEST(Labeling, JoiningStepResolvesChainsAndIsStable) {
  // Provisional labels 1..6 joined in chains: {1, 3, 5} through 5 -> 3 -> 1, {2, 6}, {4}.
  Field f = EmptyField(0, 5, 0, 0, 0, 0);
  for (int x = 0; x < 6; ++x) f(x, 0, 0) = static_cast<unsigned short>(x + 1);
  Labeling labeling(&f, 10);
  labeling.pa3dtuiField = &f;
  for (int i = 1; i <= 6; ++i) labeling.m_a1dtuiLabelTable(i) = static_cast<unsigned short>(i);
  labeling.MergeLabels(5, 3);
  labeling.MergeLabels(6, 2);
  labeling.MergeLabels(3, 1);
  labeling.MergeLabels(6, 2);  // joined already: nothing changes
  std::set<unsigned short> labels{0, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(labeling.JoinLabels(f, labels), 4);
  EXPECT_EQ(Elements(f), (std::vector<unsigned short>{1, 2, 1, 3, 1, 2}));
  EXPECT_EQ(labels, (std::set<unsigned short>{0, 1, 2, 3}));
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(labeling.m_a1dtuiLabelTable(i), i < 4 ? i : 0) << i;
  EXPECT_EQ(labeling.JoinLabels(f, labels), 4);
  EXPECT_EQ(Elements(f), (std::vector<unsigned short>{1, 2, 1, 3, 1, 2}));
}

}  // namespace
