// The empty-space distance table: the built grid against scipy's chessboard distance transform on
// random volumes (opacity and marking visibility, the outer voxel layer, the border faces and the
// margin), at several thread counts of the voxel sweep; fixed cases (all transparent, one centre
// voxel); the build thread's start rules, its rebuild when the colour version moves during a
// build, and its log lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/SmartLog.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "rendering/engine/DistanceTable.h"

namespace disttabletest {

namespace fs = std::filesystem;

constexpr short kClear = 100;        // opacity 0
constexpr short kNegative = 2500;    // opacity -0.5: not visible
constexpr short kOpaque = 1500;      // opacity 0.25
constexpr short kFaint = 1999;       // opacity 1e-30: visible
constexpr short kBelow = -7;         // outside the opacity table: the label decides
constexpr short kAbove = 32000;
constexpr short kTop = 32767;

// A voxel record with its label volume (empty: none) and the colour setting's two tables.
struct DtVolume {
  int nx = 0, ny = 0, nz = 0;
  std::vector<short> voxels;
  std::vector<std::uint8_t> labels;
  std::vector<float> opacity = std::vector<float>(32000, 0.0f);
  std::vector<std::int32_t> marking = std::vector<std::int32_t>(32000, 0);

  DtVolume(int x, int y, int z) : nx(x), ny(y), nz(z), voxels(static_cast<std::size_t>(x) * y * z, kClear) {
    for (int s = 1000; s < 2000; ++s) opacity[s] = 0.25f;
    opacity[kFaint] = 1e-30f;
    opacity[kNegative] = -0.5f;
    marking[30000 + 0] = 1;  // label 0 never counts
    marking[30000 + 3] = 1;
    marking[30000 + 5] = 0;
    marking[30000 + 7] = -4;
    marking[30000 + 255] = 9;
  }
  std::size_t At(int x, int y, int z) const { return (static_cast<std::size_t>(z) * ny + y) * nx + x; }

  SDistTableInputs Inputs(std::function<std::int32_t()> version) const {
    return {voxels.data(), nx, ny, nz, labels.empty() ? nullptr : labels.data(), opacity.data(), marking.data(),
            std::move(version)};
  }
};

// Builds the table of the volume with genDistTable on this thread (and helpers of the sweep).
std::vector<std::uint8_t> DtBuild(const DtVolume& v, int threads = 0) {
  const int gx = DistGridCells(v.nx), gy = DistGridCells(v.ny), gz = DistGridCells(v.nz);
  std::vector<std::uint8_t> cells(static_cast<std::size_t>(gx) * gy * gz, 77);
  SDistDataThreadParam p;
  p.pfOpacity = v.opacity.data();
  p.piMarking = v.marking.data();
  p.grid = {cells.data(), gx, gy, gz};
  p.volume = {v.voxels.data(), v.nx, v.ny, v.nz};
  p.pucLabels = v.labels.empty() ? nullptr : v.labels.data();
  p.iThreadCount = threads;
  genDistTable(p);
  return cells;
}

template <class T>
void DtWrite(const fs::path& path, const std::vector<T>& data) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size() * sizeof(T)));
}

// File-name stem of the i-th volume of a reference run.
std::string DtStem(std::size_t i) {
  std::string stem = std::to_string(i);
  stem.insert(stem.begin(), 'v');
  stem.push_back('_');
  return stem;
}

// scipy's tables of the volumes (dist_table_reference.py, one run for all).
std::vector<std::vector<std::uint8_t>> DtReferences(const std::vector<const DtVolume*>& volumes) {
  const fs::path dir = orvtest::MakeTempDir("dist");
  std::string command = orvtest::kPython;
  auto arg = [&](const std::string& text) {
    command += ' ';
    command += text;
  };
  arg(orvtest::Quote(orvtest::Script("dist_table_reference.py")));
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    const DtVolume& v = *volumes[i];
    const std::string stem = DtStem(i);
    DtWrite(dir / (stem + "voxels.raw"), v.voxels);
    DtWrite(dir / (stem + "opacity.raw"), v.opacity);
    DtWrite(dir / (stem + "marking.raw"), v.marking);
    arg(orvtest::Quote(dir / (stem + "voxels.raw")));
    if (v.labels.empty()) {
      arg("-");
    } else {
      DtWrite(dir / (stem + "labels.raw"), v.labels);
      arg(orvtest::Quote(dir / (stem + "labels.raw")));
    }
    arg(orvtest::Quote(dir / (stem + "opacity.raw")));
    arg(orvtest::Quote(dir / (stem + "marking.raw")));
    for (int n : {v.nx, v.ny, v.nz}) arg(std::to_string(n));
    arg(orvtest::Quote(dir / (stem + "table.raw")));
  }
  std::string output;
  arg("2>&1");
  EXPECT_EQ(orvtest::RunCommand(command, &output), 0) << output;
  std::vector<std::vector<std::uint8_t>> tables;
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    const std::string bytes = orvtest::ReadFile(dir / (DtStem(i) + "table.raw"));
    tables.emplace_back(bytes.begin(), bytes.end());
  }
  return tables;
}

// Random voxels: visible kinds with the given density, the rest from the invisible kinds; labels
// (when asked) at random from 0, 3, 5, 7, 255.
DtVolume DtRandom(int nx, int ny, int nz, double density, unsigned seed, bool withLabels) {
  DtVolume v(nx, ny, nz);
  std::mt19937 gen(seed);
  std::bernoulli_distribution visible(density);
  const short shown[] = {kOpaque, kFaint};
  const short hidden[] = {kClear, kClear, kClear, kNegative, kBelow, kAbove, kTop};
  const short outside[] = {kBelow, kAbove, kTop};
  const std::uint8_t labelSet[] = {0, 3, 5, 7, 255};
  for (short& s : v.voxels) s = visible(gen) ? shown[gen() % 2] : hidden[gen() % 7];
  if (withLabels) {
    v.labels.resize(v.voxels.size());
    for (std::size_t i = 0; i < v.voxels.size(); ++i) {
      v.labels[i] = labelSet[gen() % 5];
      // Marked voxels outside the opacity table; a label on an in-table sample changes nothing.
      if (visible(gen)) v.voxels[i] = outside[gen() % 3];
    }
  }
  return v;
}

// Visible voxels on the whole outer layer (the six faces of the record): none may count.
void DtVisibleOuterLayer(DtVolume& v) {
  for (int z = 0; z < v.nz; ++z)
    for (int y = 0; y < v.ny; ++y)
      for (int x = 0; x < v.nx; ++x)
        if (x == 0 || x == v.nx - 1 || y == 0 || y == v.ny - 1 || z == 0 || z == v.nz - 1)
          v.voxels[v.At(x, y, z)] = kOpaque;
}

// Equal grids, or the number of differing cells and the first of them.
void DtExpectSame(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want, const DtVolume& v) {
  ASSERT_EQ(got.size(), want.size());
  const int gx = DistGridCells(v.nx), gy = DistGridCells(v.ny);
  std::size_t differing = 0, first = 0;
  for (std::size_t i = got.size(); i-- > 0;)
    if (got[i] != want[i]) ++differing, first = i;
  const int x = static_cast<int>(first % gx), y = static_cast<int>(first / gx % gy), z = static_cast<int>(first / gx / gy);
  EXPECT_EQ(differing, 0u) << "first at cell (" << x << ", " << y << ", " << z << "): " << int{got[first]}
                           << " instead of " << int{want[first]};
}

class DistanceTableScipy : public ::testing::Test {
 protected:
  void SetUp() override { ORVTEST_REQUIRE_PYTHON("numpy, scipy.ndimage"); }

  // Each volume's table equals scipy's, with 1, 3 and 8 threads sweeping the voxels.
  static void ExpectLikeScipy(const std::vector<const DtVolume*>& volumes) {
    const std::vector<std::vector<std::uint8_t>> want = DtReferences(volumes);
    for (std::size_t i = 0; i < volumes.size(); ++i) {
      const DtVolume& v = *volumes[i];
      SCOPED_TRACE(std::to_string(v.nx) + " x " + std::to_string(v.ny) + " x " + std::to_string(v.nz));
      ASSERT_EQ(want[i].size(),
                static_cast<std::size_t>(DistGridCells(v.nx)) * DistGridCells(v.ny) * DistGridCells(v.nz));
      for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        DtExpectSame(DtBuild(v, threads), want[i], v);
      }
    }
  }
};

TEST_F(DistanceTableScipy, RandomVolumes) {
  const struct {
    int nx, ny, nz;
    double density;
    unsigned seed;
  } cases[] = {
      {37, 29, 23, 0.0005, 1},   // a dozen visible voxels, sizes not multiples of 4
      {64, 48, 40, 0.00003, 2},  // three or four: long distances
      {21, 18, 13, 0.01, 3},     // dense: mostly 0
      {9, 6, 3, 0.2, 4},         // 3 x 2 x 1 cells, all on the border
      {90, 70, 12, 0.0, 5},      // nothing visible inside: only the outer layer
  };
  std::vector<DtVolume> volumes;
  for (const auto& c : cases) {
    volumes.push_back(DtRandom(c.nx, c.ny, c.nz, c.density, c.seed, false));
    DtVisibleOuterLayer(volumes.back());
  }
  std::vector<const DtVolume*> list;
  for (const DtVolume& v : volumes) list.push_back(&v);
  ExpectLikeScipy(list);
}

TEST_F(DistanceTableScipy, MarkingLabelsDecideOutsideTheOpacityTable) {
  const DtVolume v = DtRandom(41, 33, 27, 0.002, 6, true);
  // The same samples without labels: the marked voxels no longer count.
  DtVolume unlabelled = v;
  unlabelled.labels.clear();
  ExpectLikeScipy({&v, &unlabelled});
  EXPECT_NE(DtBuild(unlabelled), DtBuild(v));
}

TEST(DistanceTable, AllTransparentIsFarEverywhereInside) {
  DtVolume v(30, 26, 22);  // 8 x 7 x 6 cells
  DtVisibleOuterLayer(v);
  const std::vector<std::uint8_t> cells = DtBuild(v);
  for (int z = 0; z < 6; ++z)
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool border = x == 0 || x == 7 || y == 0 || y == 6 || z == 0 || z == 5;
        ASSERT_EQ(cells[(z * 7 + y) * 8 + x], border ? 0 : 254) << x << " " << y << " " << z;
      }
}

TEST(DistanceTable, SingleCentreVoxel) {
  DtVolume v(64, 64, 64);  // 16 x 16 x 16 cells
  v.voxels[v.At(33, 34, 35)] = kOpaque;  // cell (8, 8, 8)
  const std::vector<std::uint8_t> cells = DtBuild(v);
  auto cell = [&](int x, int y, int z) { return static_cast<int>(cells[(z * 16 + y) * 16 + x]); };
  for (int dz = -1; dz <= 1; ++dz)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) EXPECT_EQ(cell(8 + dx, 8 + dy, 8 + dz), 0);
  EXPECT_EQ(cell(10, 8, 8), 1);
  EXPECT_EQ(cell(6, 7, 10), 1);
  EXPECT_EQ(cell(8, 11, 8), 2);
  EXPECT_EQ(cell(5, 5, 5), 2);
  EXPECT_EQ(cell(1, 1, 1), 6);     // 7 cells away
  EXPECT_EQ(cell(14, 8, 8), 5);    // the last inner cell
  EXPECT_EQ(cell(15, 8, 8), 0);    // border face
}

// Log file of the "RavoD" channel in a fresh folder.
fs::path DtLogToTemp() {
  const fs::path dir = orvtest::MakeTempDir("distlog");
  const int channel = CSmartLog_::GetiLogFileAccessKey((dir / "RavoD").wstring(), "RavoD", L"_%Y%m%d", false, false, false);
  EXPECT_GE(channel, 0);
  return fs::path(CSmartLog_::GetFilePath(channel));
}

int DtCount(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = 0; (p = text.find(what, p)) != std::string::npos; p += what.size()) ++n;
  return n;
}

TEST(DistanceTableThread, VersionMovedDuringABuildBuildsAgainBeforePublishing) {
  const fs::path log = DtLogToTemp();
  DtVolume v(40, 36, 32);
  v.voxels[v.At(20, 18, 16)] = kOpaque;
  CDistanceTable table;
  ASSERT_TRUE(table.Resize(v.nx, v.ny, v.nz));
  EXPECT_EQ(table.GetBuiltVersion(), -1);
  EXPECT_FALSE(table.IsReady());

  // Calls: the start's check, the thread's first read, the read after the first build (the setting
  // has changed meanwhile: everything transparent now, version 6), the read after the second.
  std::atomic<int> calls{0};
  auto version = [&]() -> std::int32_t {
    const int n = ++calls;
    if (n == 3) std::fill(v.opacity.begin(), v.opacity.end(), 0.0f);
    return n < 3 ? 5 : 6;
  };
  ASSERT_TRUE(table.StartIfNeeded(v.Inputs(version)));
  table.Wait();
  EXPECT_EQ(calls.load(), 4);
  EXPECT_EQ(table.GetBuiltVersion(), 6);
  EXPECT_TRUE(table.IsReady());
  EXPECT_FALSE(table.IsRunning());
  const std::string text = orvtest::ReadFile(log);
  EXPECT_EQ(DtCount(text, "Dt03<| ThreadGenDistTable(SDistDataThreadParam)"), 1) << text;
  EXPECT_EQ(DtCount(text, "Dt01<| "), 2) << text;  // two builds
  EXPECT_EQ(DtCount(text, "ThreadGenDistTable : new alphatableversion = 6"), 1) << text;

  // The published table is that of the changed setting.
  const SDistGridView grid = table.GetGridView();
  const std::vector<std::uint8_t> cells(grid.pucCells, grid.pucCells + grid.iCellsX * grid.iCellsY * grid.iCellsZ);
  DtExpectSame(cells, DtBuild(v), v);
  EXPECT_EQ(cells[(4 * 9 + 4) * 10 + 5], 254);
}

// Whoever changes the tables holds their lock: a build copies them under it, so one started while
// they change builds what they hold once the change is over.
TEST(DistanceTableThread, BuildsCopyTheTablesUnderTheirLock) {
  DtVolume v(20, 20, 20);
  v.voxels[v.At(10, 10, 10)] = kOpaque;
  std::shared_mutex tables;
  std::atomic<std::int32_t> current{1};
  SDistTableInputs in = v.Inputs([&] { return current.load(); });
  in.pTablesLock = &tables;
  CDistanceTable table;
  ASSERT_TRUE(table.Resize(v.nx, v.ny, v.nz));
  {
    const std::unique_lock<std::shared_mutex> changing(tables);
    ASSERT_TRUE(table.StartIfNeeded(in));
    std::fill(v.opacity.begin(), v.opacity.end(), 0.0f);
    current = 2;
    EXPECT_FALSE(table.IsReady());
  }
  table.Wait();
  EXPECT_TRUE(table.IsReady());
  EXPECT_EQ(table.GetBuiltVersion(), 2);
  const SDistGridView grid = table.GetGridView();
  const std::vector<std::uint8_t> cells(grid.pucCells, grid.pucCells + grid.iCellsX * grid.iCellsY * grid.iCellsZ);
  DtExpectSame(cells, DtBuild(v), v);
  EXPECT_EQ(cells[(2 * 5 + 2) * 5 + 2], 254) << "all transparent: far";
}

// The owner may wait for the build while it holds the tables lock (a sculpt does): the build then
// ends without publishing instead of waiting for the lock, and the next start builds the table.
TEST(DistanceTableThread, AWaitUnderTheTablesLockEndsTheBuildUnpublished) {
  DtVolume v(20, 20, 20);
  v.voxels[v.At(10, 10, 10)] = kOpaque;
  std::shared_mutex tables;
  SDistTableInputs in = v.Inputs([] { return 3; });
  in.pTablesLock = &tables;
  CDistanceTable table;
  ASSERT_TRUE(table.Resize(v.nx, v.ny, v.nz));
  {
    const std::unique_lock<std::shared_mutex> sculpting(tables);
    ASSERT_TRUE(table.StartIfNeeded(in));
    table.Wait();
    EXPECT_FALSE(table.IsRunning());
    EXPECT_FALSE(table.IsReady());
    EXPECT_EQ(table.GetBuiltVersion(), -1);
  }
  ASSERT_TRUE(table.StartIfNeeded(in));
  table.Wait();
  EXPECT_TRUE(table.IsReady());
  EXPECT_EQ(table.GetBuiltVersion(), 3);
  EXPECT_EQ(table.GetGridView().pucCells[(2 * 5 + 2) * 5 + 2], 0);
}

TEST(DistanceTableThread, StartsOnlyWhenNeeded) {
  DtVolume v(20, 20, 20);
  v.voxels[v.At(10, 10, 10)] = kOpaque;
  std::atomic<std::int32_t> current{3};
  auto version = [&] { return current.load(); };
  CDistanceTable table;
  EXPECT_FALSE(table.StartIfNeeded(v.Inputs(version)));  // no grid
  ASSERT_TRUE(table.Resize(24, 20, 20));
  EXPECT_FALSE(table.StartIfNeeded(v.Inputs(version)));  // grid of another volume
  ASSERT_TRUE(table.Resize(v.nx, v.ny, v.nz));
  EXPECT_EQ(table.GetGridView().iCellsX, 5);
  SDistTableInputs incomplete = v.Inputs(version);
  incomplete.pfOpacity = nullptr;
  EXPECT_FALSE(table.StartIfNeeded(incomplete));
  EXPECT_FALSE(table.IsRunning());

  // The first build's thread is held in its first version read, so the test sees it run.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  const std::thread::id testThread = std::this_thread::get_id();
  auto held = [&]() -> std::int32_t {
    if (std::this_thread::get_id() != testThread) released.wait();
    return current.load();
  };
  ASSERT_TRUE(table.StartIfNeeded(v.Inputs(held)));
  EXPECT_TRUE(table.IsRunning());
  EXPECT_FALSE(table.IsReady());
  current = 4;
  EXPECT_FALSE(table.StartIfNeeded(v.Inputs(version)));  // one thread at a time
  current = 3;
  release.set_value();
  table.Wait();
  EXPECT_TRUE(table.IsReady());
  EXPECT_EQ(table.GetBuiltVersion(), 3);
  EXPECT_FALSE(table.StartIfNeeded(v.Inputs(version)));  // version already built

  current = 8;
  ASSERT_TRUE(table.StartIfNeeded(v.Inputs(version)));
  table.Wait();
  EXPECT_EQ(table.GetBuiltVersion(), 8);
  EXPECT_EQ(table.GetGridView().pucCells[(2 * 5 + 2) * 5 + 2], 0);

  // A new grid starts empty (0: no skipping); freeing leaves none.
  ASSERT_TRUE(table.Resize(v.nx, v.ny, v.nz));
  const SDistGridView g = table.GetGridView();
  EXPECT_EQ(std::count(g.pucCells, g.pucCells + 125, 0), 125);
  table.Free();
  EXPECT_FALSE(table.HasGrid());
  EXPECT_EQ(table.GetGridView().pucCells, nullptr);
}

}  // namespace disttabletest
