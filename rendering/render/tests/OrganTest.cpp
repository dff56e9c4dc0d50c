// The ray caster's volume holder: install and release in the engine's order, the byte grids'
// failures, value counts, carving against a Python reference and its undo, marking and its undo,
// the views of byte grids and the render buffers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <numeric>
#include <set>
#include <tuple>

#include "platform/text/NumberText.h"
#include "rendering/render/Organ.h"
#include "rendering/render/RenderBuffer.h"
#include "rendering/render/tests/RenderTestTools.h"

namespace {

// What f prints on the standard output.
std::string OrganConsole(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// Deletes the holder with its destructor's lines swallowed.
void OrganDelete(std::unique_ptr<Organ>& organ) {
  OrganConsole([&] { organ.reset(); });
}

using OrganPosition = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;

// Voxels owned by the test and a holder installed over them as the engine installs one; the
// holder's console lines are swallowed.
class OrganOverVoxels {
 public:
  OrganOverVoxels(std::uint64_t x, std::uint64_t y, std::uint64_t z, std::vector<short> samples)
      : nx(x), ny(y), nz(z), voxels(std::move(samples)), organ(std::make_unique<Organ>()) {
    OrganConsole([&] {
      organ->useBricks = 0;
      organ->FreeVolume();
      organ->InstallVolume(voxels.data(), nx, ny, nz, 0.25, 0.25, 0.25);
      installed = organ->ResizeMist(nx, ny, nz, 0.25, 0.25, 0.25) == 0 && organ->FinishInstall() == 0;
    });
  }
  ~OrganOverVoxels() {
    OrganConsole([&] {
      organ->FreeVolume();
      organ.reset();
    });
  }
  OrganOverVoxels(const OrganOverVoxels&) = delete;
  OrganOverVoxels& operator=(const OrganOverVoxels&) = delete;

  std::uint64_t Index(std::uint64_t x, std::uint64_t y, std::uint64_t z) const { return (z * ny + y) * nx + x; }
  short& At(std::uint64_t x, std::uint64_t y, std::uint64_t z) { return voxels[Index(x, y, z)]; }
  unsigned char& Mark(std::uint64_t x, std::uint64_t y, std::uint64_t z) {
    return organ->dataMist.pucData[Index(x, y, z)];
  }
  // Positions whose voxel differs from before.
  std::set<OrganPosition> ChangedFrom(const std::vector<short>& before) const {
    std::set<OrganPosition> out;
    for (std::uint64_t z = 0; z < nz; ++z)
      for (std::uint64_t y = 0; y < ny; ++y)
        for (std::uint64_t x = 0; x < nx; ++x)
          if (voxels[Index(x, y, z)] != before[Index(x, y, z)]) out.insert({x, y, z});
    return out;
  }

  std::uint64_t nx, ny, nz;
  std::vector<short> voxels;
  std::unique_ptr<Organ> organ;
  bool installed = false;
};

std::string OrganRecordText(const VoxelChange& c) {
  return std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.z) + " " + std::to_string(c.value);
}

TEST(Organ, NewHolderDefaultsAndDestructorLines) {
  auto organ = std::make_unique<Organ>();
  EXPECT_EQ(organ->volume, nullptr);
  EXPECT_EQ(organ->mist, nullptr);
  EXPECT_EQ(organ->maskMist, nullptr);
  EXPECT_EQ(organ->markVolume, nullptr);
  EXPECT_EQ(organ->bricks, nullptr);
  EXPECT_EQ(organ->voxelSizeX, 0.625);
  EXPECT_EQ(organ->voxelSizeZ, 0.625);
  EXPECT_EQ(organ->voxelRatio, 1.0);
  EXPECT_EQ(organ->statusText, "None");
  EXPECT_EQ(organ->volumeChanged, 1);
  EXPECT_EQ(organ->hasMaskMist, 1);
  EXPECT_EQ(organ->ready | organ->dataChanged | organ->useBricks | organ->hasMarkAndMask, 0);
  EXPECT_EQ(OrganConsole([&] { organ.reset(); }), " destructore is called\n destructor end\n");
}

TEST(Organ, InstallInTheEnginesOrderAndRelease) {
  std::vector<short> voxels(6 * 5 * 4);
  for (std::size_t i = 0; i < voxels.size(); ++i) voxels[i] = static_cast<short>(i % 7 * 10);
  auto holder = std::make_unique<Organ>();
  Organ& organ = *holder;
  std::string console = OrganConsole([&] {
    organ.FreeVolume();
    organ.InstallVolume(voxels.data(), 6, 5, 4, 0.3, 0.4, 0.5);
  });
  EXPECT_EQ(console, "");
  ASSERT_NE(organ.volume, nullptr);
  EXPECT_EQ(organ.volume->data, voxels.data());
  EXPECT_EQ(organ.voxelRatio, 0.5 / 0.3);
  // The voxel size came before the mark view existed: the voxel view keeps its 1.0 lengths.
  EXPECT_EQ(organ.volume->sx, 1.0);
  EXPECT_EQ(organ.volume->sz, 1.0);

  console = OrganConsole([&] { EXPECT_EQ(organ.ResizeMist(6, 5, 4, 0.3, 0.4, 0.5), 0); });
  EXPECT_EQ(console,
            "before dataMist resize 6 5 4\nafter dataMist resize 6 5 4\n"
            "before dataMaskMist resize 6 5 4\nafter dataMaskMist resize 6 5 4\n");
  ASSERT_NE(organ.mist, nullptr);
  ASSERT_NE(organ.maskMist, nullptr);
  for (const VolumeView<unsigned char>* view : {organ.mist, organ.maskMist}) {
    EXPECT_NE(view->data, nullptr);
    EXPECT_EQ(std::make_tuple(view->nx, view->ny, view->nz), std::make_tuple(6u, 5u, 4u));
    EXPECT_EQ(std::make_tuple(view->sx, view->sy, view->sz), std::make_tuple(0.3, 0.4, 0.5));
  }
  EXPECT_EQ(organ.mist->data, organ.dataMist.pucData);
  EXPECT_EQ(organ.markVolume, organ.mist);
  EXPECT_EQ(organ.maskVolume, organ.maskMist);
  EXPECT_EQ(organ.hasMarkAndMask, 1);
  EXPECT_EQ(organ.ready, 0);

  std::fill_n(organ.dataMist.pucData, 120, 9);
  console = OrganConsole([&] { EXPECT_EQ(organ.FinishInstall(), 0); });
  EXPECT_EQ(console, "Organ::hookedFunctionBySliceLoaded called\n");
  EXPECT_EQ(std::count(organ.dataMist.pucData, organ.dataMist.pucData + 120, 0), 120);
  EXPECT_EQ(std::count(organ.dataMaskMist.pucData, organ.dataMaskMist.pucData + 120, 255), 120);
  EXPECT_EQ(organ.ready, 1);
  EXPECT_EQ(organ.dataChanged, 1);
  EXPECT_EQ(organ.volumeChanged, 1);
  EXPECT_EQ(organ.modeValue, 0);  // values 0..60 step 10; 120 = 7 * 17 + 1, so 0 comes 18 times
  EXPECT_EQ(organ.modeCount, 18u);

  // With both views there the voxel size reaches the voxel and mark views, not the mask view.
  EXPECT_EQ(organ.SetVoxelSize(1.0, 2.0, 4.0), 4.0);
  EXPECT_EQ(std::make_tuple(organ.volume->sx, organ.volume->sy, organ.volume->sz), std::make_tuple(1.0, 2.0, 4.0));
  EXPECT_EQ(std::make_tuple(organ.mist->sx, organ.mist->sy, organ.mist->sz), std::make_tuple(1.0, 2.0, 4.0));
  EXPECT_EQ(organ.maskMist->sz, 0.5);

  organ.FreeVolume();
  EXPECT_EQ(organ.ready, 0);
  EXPECT_EQ(organ.volume, nullptr);
  EXPECT_EQ(organ.mist, nullptr);
  EXPECT_EQ(organ.maskMist, nullptr);
  EXPECT_EQ(organ.markVolume, nullptr);
  EXPECT_EQ(organ.hasMarkAndMask, 0);
  EXPECT_EQ(organ.dataMist.llCount, 120u);  // the bytes stay with the grid until it goes
  EXPECT_EQ(voxels[13], 60);                // the voxels stay with their owner
  OrganDelete(holder);
}

TEST(Organ, ResizeMistFailuresLeaveNoMarkOrMaskBytes) {
  // Lent memory of 10 bytes holds 2 x 2 x 2 cells but not 4 x 4 x 4: a grid that cannot be had.
  const struct {
    const char* what;
    bool markFails, maskFails;
    int hasMaskMist;
    const char* console;
  } cases[] = {
      {"mark bytes", true, false, 1,
       "before dataMist resize 4 4 4\ninsufficient memory\nafter dataMist resize 4 4 4\n"
       "before dataMaskMist resize 4 4 4\nafter dataMaskMist resize 4 4 4\n"},
      {"mask bytes, not reported", false, true, 1,
       "before dataMist resize 4 4 4\nafter dataMist resize 4 4 4\n"
       "before dataMaskMist resize 4 4 4\nafter dataMaskMist resize 4 4 4\n"},
      {"mark bytes of a holder without mask", true, false, 0,
       "before dataMist resize 4 4 4\ninsufficient memory\nafter dataMist resize 4 4 4\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    unsigned char markMemory[10], maskMemory[10];
    auto organ = std::make_unique<Organ>();
    organ->hasMaskMist = c.hasMaskMist;
    if (c.markFails) {
      organ->dataMist.pExternalMemory = markMemory;
      organ->dataMist.llExternalCapacity = sizeof markMemory;
    }
    if (c.maskFails) {
      organ->dataMaskMist.pExternalMemory = maskMemory;
      organ->dataMaskMist.llExternalCapacity = sizeof maskMemory;
    }
    std::vector<short> voxels(64, 1);
    OrganConsole([&] {
      organ->InstallVolume(voxels.data(), 4, 4, 4, 1, 1, 1);
      EXPECT_EQ(organ->ResizeMist(2, 2, 2, 1, 1, 1), 0);
    });
    EXPECT_EQ(organ->hasMarkAndMask, c.hasMaskMist);
    int result = 0;
    EXPECT_EQ(OrganConsole([&] { result = organ->ResizeMist(4, 4, 4, 1, 1, 1); }), c.console);
    EXPECT_EQ(result, -1);
    // Both grids empty, the views without data, nothing left pointing at them.
    EXPECT_EQ(organ->dataMist.pucData, nullptr);
    EXPECT_EQ(organ->dataMist.llCount | organ->dataMaskMist.llCount, 0u);
    ASSERT_NE(organ->mist, nullptr);
    EXPECT_EQ(organ->mist->data, nullptr);
    if (organ->maskMist) {
      EXPECT_EQ(organ->maskMist->data, nullptr);
    }
    EXPECT_EQ(organ->markVolume, nullptr);
    EXPECT_EQ(organ->maskVolume, nullptr);
    EXPECT_EQ(organ->hasMarkAndMask, 0);
    // The engine's load stops here: the holder never becomes ready.
    EXPECT_EQ(organ->FinishInstall(), -1);
    EXPECT_EQ(organ->ready, 0);
    organ->FreeVolume();
    OrganDelete(organ);
  }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // their allocators stop the process on such a request
TEST(Organ, MarkBytesNoAllocatorCanGive) {
  // 2^62 bytes: refused by the allocator, reported, never a crash.
  auto organ = std::make_unique<Organ>();
  int result = 0;
  const std::string console = OrganConsole([&] { result = organ->ResizeMist(1u << 21, 1u << 21, 1u << 20, 1, 1, 1); });
  EXPECT_EQ(console,
            "before dataMist resize 2097152 2097152 1048576\ninsufficient memory\n"
            "after dataMist resize 2097152 2097152 1048576\n"
            "before dataMaskMist resize 2097152 2097152 1048576\nafter dataMaskMist resize 2097152 2097152 1048576\n");
  EXPECT_EQ(result, -1);
  EXPECT_EQ(organ->hasMarkAndMask, 0);
  EXPECT_EQ(organ->mist->data, nullptr);
  organ->FreeVolume();
  OrganDelete(organ);
}
#endif

TEST(Organ, AnalyseVolumeCountsValuesAndTakesTheFirstMode) {
  std::vector<short> voxels = {-5, 32000, 32767, 7, 7, 7, 3, 3, 3, 0, 31999, -32768};
  OrganOverVoxels o(3, 2, 2, voxels);
  ASSERT_TRUE(o.installed);
  for (int call = 0; call < 2; ++call) {  // a second call starts from cleared counts
    o.organ->AnalyseVolume();
    ASSERT_EQ(o.organ->valueCounts.size(), 32000u);
    EXPECT_EQ(o.organ->modeValue, 3);  // 3 and 7 both three times: the lower value
    EXPECT_EQ(o.organ->modeCount, 3u);
    EXPECT_EQ(o.organ->valueCounts[0], 1u);
    EXPECT_EQ(o.organ->valueCounts[31999], 1u);
    EXPECT_EQ(std::accumulate(o.organ->valueCounts.begin(), o.organ->valueCounts.end(), 0u), 8u);
  }
  auto empty = std::make_unique<Organ>();
  empty->AnalyseVolume();
  EXPECT_EQ(empty->modeValue, 0);
  EXPECT_EQ(empty->modeCount, 0u);
  OrganDelete(empty);
}

TEST(Organ, CarveOfRadiusZeroAndItsUndo) {
  // One voxel cleared, then the positions within distance 1 smoothed: each of them sees the
  // cleared voxel, so exactly those voxels change. The centre is recorded twice.
  std::set<OrganPosition> sphere, cube;
  for (int dz = -1; dz <= 1; ++dz)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const OrganPosition p{4 + dx, 4 + dy, 4 + dz};
        cube.insert(p);
        if (dx * dx + dy * dy + dz * dz <= 1) sphere.insert(p);
      }
  const struct {
    int type;
    const std::set<OrganPosition>* changed;
  } cases[] = {{1, &sphere}, {0, &cube}, {-3, &sphere}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const std::vector<short> before(9 * 9 * 9, 100);
    OrganOverVoxels o(9, 9, 9, before);
    const double centre[3] = {4.7, 4.2, 4.99};
    o.organ->Sculpt(centre, 0, c.type);
    EXPECT_EQ(o.ChangedFrom(before), *c.changed);
    ASSERT_EQ(o.organ->sculptHistory.size(), 1u);
    const std::vector<VoxelChange>& changes = o.organ->sculptHistory[0].changes;
    ASSERT_EQ(changes.size(), c.changed->size() + 1);
    EXPECT_EQ(OrganRecordText(changes[0]), "4 4 4 100");
    o.organ->UndoSculpt();
    EXPECT_EQ(o.voxels, before);
    EXPECT_TRUE(o.organ->sculptHistory.empty());
  }
}

TEST(Organ, CarveCentreOutsideClearsTheEdgeVoxelsItReaches) {
  // Every x offset of a cube at x = -5 lands on x = 0; smoothing is clamped to x = 2, so the zeros
  // of plane x = 0 are the carving's own.
  OrganOverVoxels o(8, 8, 8, std::vector<short>(512, 50));
  const double centre[3] = {-5.0, 4.0, 4.0};
  o.organ->Sculpt(centre, 1, 0);
  std::vector<std::string> zeros, firstRecords;
  for (std::uint64_t z = 0; z < 8; ++z)
    for (std::uint64_t y = 0; y < 8; ++y)
      for (std::uint64_t x = 0; x < 8; ++x)
        if (o.At(x, y, z) == 0) zeros.push_back(OrganRecordText({x, y, z, 50}));
  const std::vector<VoxelChange>& changes = o.organ->sculptHistory.at(0).changes;
  for (std::size_t i = 0; i < 9 && i < changes.size(); ++i) firstRecords.push_back(OrganRecordText(changes[i]));
  const std::vector<std::string> expected = {"0 3 3 50", "0 4 3 50", "0 5 3 50", "0 3 4 50", "0 4 4 50",
                                             "0 5 4 50", "0 3 5 50", "0 4 5 50", "0 5 5 50"};
  EXPECT_EQ(zeros, expected);
  EXPECT_EQ(firstRecords, expected);  // repeated positions recorded once, in carving order
  for (std::uint64_t y = 0; y < 8; ++y) EXPECT_EQ(o.At(1, y, 4), 50);
}

TEST(Organ, ThinVolumeIsCarvedWithoutSmoothing) {
  // An extent below 5 leaves no position with its whole neighbourhood inside: only the carving
  // runs, and only voxels that were not 0 are recorded. Clamped positions repeat.
  const struct {
    const char* what;
    double centre[3];
    int radius;
    std::size_t cleared;  // distinct positions the region reaches
  } cases[] = {
      {"cube inside", {2.5, 1.0, 2.0}, 1, 27},
      {"cube over a corner", {0.0, 0.0, 0.0}, 2, 27},  // offsets -2..-1 fall on index 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<short> before(6 * 4 * 6);
    for (std::size_t i = 0; i < before.size(); ++i) before[i] = static_cast<short>(i % 5 == 0 ? 0 : 1000 + i);
    OrganOverVoxels o(6, 4, 6, before);
    o.organ->Sculpt(c.centre, c.radius, 0);
    const std::set<OrganPosition> changed = o.ChangedFrom(before);
    std::size_t zeroBefore = 0, cleared = 0;
    for (std::uint64_t z = 0; z < 6; ++z)
      for (std::uint64_t y = 0; y < 4; ++y)
        for (std::uint64_t x = 0; x < 6; ++x) {
          const auto cx = static_cast<std::int64_t>(c.centre[0]), cy = static_cast<std::int64_t>(c.centre[1]),
                     cz = static_cast<std::int64_t>(c.centre[2]);
          const bool inside = std::llabs(static_cast<std::int64_t>(x) - cx) <= c.radius &&
                              std::llabs(static_cast<std::int64_t>(y) - cy) <= c.radius &&
                              std::llabs(static_cast<std::int64_t>(z) - cz) <= c.radius;
          if (!inside) continue;
          ++cleared;
          EXPECT_EQ(o.At(x, y, z), 0);
          if (before[o.Index(x, y, z)] == 0) ++zeroBefore;
        }
    EXPECT_EQ(cleared, c.cleared);
    EXPECT_EQ(changed.size(), cleared - zeroBefore);
    EXPECT_EQ(o.organ->sculptHistory.at(0).changes.size(), cleared - zeroBefore);
    o.organ->UndoSculpt();
    EXPECT_EQ(o.voxels, before);
  }
}

// Carving operations as the reference takes them: centre, radius, type.
struct OrganCarve {
  double cx, cy, cz;
  int radius, type;
};

// The final voxels and each step's records of the operations, from the reference script.
void OrganCarveReference(const std::vector<short>& voxels, std::uint64_t nx, std::uint64_t ny, std::uint64_t nz,
                         const std::vector<OrganCarve>& carves, std::vector<short>& result,
                         std::vector<std::vector<std::string>>& steps) {
  const rendertest::fs::path dir = orvtest::MakeTempDir("sculpt");
  rendertest::WriteRaw(dir / "in.raw", voxels.data(), static_cast<long long>(voxels.size()));
  std::string args = rendertest::Quote(dir / "in.raw") + " " + std::to_string(nx) + " " + std::to_string(ny) + " " +
                     std::to_string(nz) + " " + rendertest::Quote(dir / "out.raw") + " " +
                     rendertest::Quote(dir / "records.txt");
  for (const OrganCarve& c : carves)
    args += plat::FormatText(" %.17g:%.17g:%.17g:%d:%d", c.cx, c.cy, c.cz, c.radius, c.type);
  std::string output;
  ASSERT_EQ(rendertest::Python("sculpt_reference.py", args, &output), 0) << output;
  result = rendertest::ReadRaw<short>(dir / "out.raw");
  std::istringstream records(orvtest::ReadFile(dir / "records.txt"));
  steps.clear();
  for (std::string line; std::getline(records, line);) {
    if (line == "step")
      steps.emplace_back();
    else if (!steps.empty())
      steps.back().push_back(line);
  }
}

TEST(Organ, CarvingEqualsReferenceAndUndoRestoresEachStep) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  const struct {
    std::uint64_t nx, ny, nz;
    std::vector<OrganCarve> carves;
  } cases[] = {
      {11, 10, 9,
       {{5.5, 4.2, 4.9, 2, 1},     // sphere inside
        {0.3, 9.8, -0.4, 1, 0},    // cube on a corner: clamped carving and smoothing
        {-6.0, 4.0, 4.0, 1, 0},    // centre outside
        {10.9, 0.0, 8.2, 3, 1},    // sphere over two faces
        {5.0, 5.0, 4.0, 0, 0},     // single voxel, partly carved already
        {5.5, 4.2, 4.9, 2, 1}}},   // the first again, over its own result
      {7, 12, 5, {{3.0, 6.0, 2.0, 2, 0}, {6.0, 11.0, 4.0, 1, 1}}},  // an extent of exactly 5
      {6, 4, 7, {{2.0, 2.0, 3.0, 1, 1}}},                         // too thin to smooth
  };
  unsigned seed = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nx << " x " << c.ny << " x " << c.nz);
    std::mt19937 gen(++seed);
    std::uniform_int_distribution<int> value(-300, 2000), zero(0, 9);
    std::vector<short> before(c.nx * c.ny * c.nz);
    for (short& v : before) v = static_cast<short>(zero(gen) == 0 ? 0 : value(gen));

    std::vector<short> expected;
    std::vector<std::vector<std::string>> expectedSteps;
    OrganCarveReference(before, c.nx, c.ny, c.nz, c.carves, expected, expectedSteps);
    ASSERT_EQ(expectedSteps.size(), c.carves.size());

    OrganOverVoxels o(c.nx, c.ny, c.nz, before);
    std::vector<std::vector<short>> snapshots;
    for (const OrganCarve& carve : c.carves) {
      snapshots.push_back(o.voxels);
      const double centre[3] = {carve.cx, carve.cy, carve.cz};
      o.organ->Sculpt(centre, carve.radius, carve.type);
    }
    EXPECT_EQ(o.voxels, expected);
    ASSERT_EQ(o.organ->sculptHistory.size(), c.carves.size());
    for (std::size_t s = 0; s < c.carves.size(); ++s) {
      std::vector<std::string> records;
      for (const VoxelChange& change : o.organ->sculptHistory[s].changes) records.push_back(OrganRecordText(change));
      EXPECT_EQ(records, expectedSteps[s]) << "step " << s;
    }
    // Each undo takes back exactly its step.
    for (std::size_t s = c.carves.size(); s-- > 0;) {
      o.organ->UndoSculpt();
      EXPECT_EQ(o.voxels, snapshots[s]) << "undo of step " << s;
    }
    EXPECT_TRUE(o.organ->sculptHistory.empty());
  }
}

TEST(Organ, MarkingRecordsOnlyChangedMarksAndUndoClearsThem) {
  // Opacity above 0 for values 100..31999. Half the volume is invisible (value 50); two voxels
  // lie outside the table (negative, above it).
  OrganOverVoxels o(10, 10, 10, std::vector<short>(1000, 500));
  for (std::uint64_t z = 0; z < 10; ++z)
    for (std::uint64_t y = 0; y < 10; ++y)
      for (std::uint64_t x = 5; x < 10; ++x) o.At(x, y, z) = 50;
  o.At(4, 5, 4) = -20;
  o.At(3, 5, 5) = 32500;
  std::vector<float> opacity(Organ::kOpacityEntries, 0.0f);
  std::fill(opacity.begin() + 100, opacity.end(), 0.5f);
  o.Mark(4, 4, 5) = 7;    // an airway label
  o.Mark(4, 6, 5) = 163;  // a sculpt mark the ray caster flagged as observed
  o.Mark(3, 4, 5) = Organ::kSculptMark;

  const double centre[3] = {4.0, 5.0, 5.0};
  o.organ->SculptMarked(centre, 2, opacity.data(), 1);
  std::set<OrganPosition> visible;
  for (std::int64_t dz = -2; dz <= 2; ++dz)
    for (std::int64_t dy = -2; dy <= 2; ++dy)
      for (std::int64_t dx = -2; dx <= 2; ++dx) {
        const std::uint64_t x = 4 + dx, y = 5 + dy, z = 5 + dz;
        if (dx * dx + dy * dy + dz * dz <= 4 && x < 5 && !(x == 4 && y == 5 && z == 4) && !(x == 3 && y == 5 && z == 5))
          visible.insert({x, y, z});
      }
  std::set<OrganPosition> marked;
  for (std::uint64_t z = 0; z < 10; ++z)
    for (std::uint64_t y = 0; y < 10; ++y)
      for (std::uint64_t x = 0; x < 10; ++x) {
        if (o.Mark(x, y, z) == Organ::kSculptMark) marked.insert({x, y, z});
      }
  EXPECT_EQ(marked, visible);
  ASSERT_EQ(o.organ->markHistory.size(), 1u);
  const std::vector<VoxelChange>& first = o.organ->markHistory[0].changes;
  EXPECT_EQ(first.size(), visible.size() - 1);  // the voxel already marked 35 is not recorded
  std::set<std::string> recorded;
  for (const VoxelChange& c : first) recorded.insert(OrganRecordText(c));
  EXPECT_EQ(recorded.count("4 4 5 7"), 1u);
  EXPECT_EQ(recorded.count("4 6 5 163"), 1u);
  EXPECT_EQ(o.voxels[o.Index(4, 5, 5)], 500);  // marking never touches voxels

  // The same region again changes nothing and records nothing.
  o.organ->SculptMarked(centre, 2, opacity.data(), 1);
  ASSERT_EQ(o.organ->markHistory.size(), 2u);
  EXPECT_TRUE(o.organ->markHistory[1].changes.empty());
  o.organ->UndoSculptMarked();
  std::set<OrganPosition> still;
  for (const OrganPosition& p : visible)
    if (o.Mark(std::get<0>(p), std::get<1>(p), std::get<2>(p)) == Organ::kSculptMark) still.insert(p);
  EXPECT_EQ(still, visible);
  // Undoing the first clears what it recorded, airway label included; the old 35 stays.
  o.organ->UndoSculptMarked();
  EXPECT_TRUE(o.organ->markHistory.empty());
  std::size_t nonZero = 0;
  for (std::uint64_t i = 0; i < 1000; ++i) nonZero += o.organ->dataMist.pucData[i] != 0;
  EXPECT_EQ(nonZero, 1u);
  EXPECT_EQ(o.Mark(3, 4, 5), Organ::kSculptMark);
  o.organ->UndoSculptMarked();  // empty history: nothing
}

TEST(Organ, OperationsWithoutDataLeaveEverythingAlone) {
  std::vector<float> opacity(Organ::kOpacityEntries, 1.0f);
  const double centre[3] = {1.0, 1.0, 1.0};
  auto organ = std::make_unique<Organ>();  // no volume installed
  organ->Sculpt(centre, 1, 1);
  organ->SculptMarked(centre, 1, opacity.data(), 1);
  organ->UndoSculpt();
  organ->UndoSculptMarked();
  EXPECT_TRUE(organ->sculptHistory.empty());
  EXPECT_TRUE(organ->markHistory.empty());
  OrganDelete(organ);

  OrganOverVoxels o(6, 6, 6, std::vector<short>(216, 300));
  o.organ->SculptMarked(centre, 1, nullptr, 1);  // no opacity table
  EXPECT_TRUE(o.organ->markHistory.empty());
  OrganConsole([&] { o.organ->ResizeMist(6, 6, 5, 1, 1, 1); });  // marks of other extents
  o.organ->SculptMarked(centre, 1, opacity.data(), 1);
  EXPECT_TRUE(o.organ->markHistory.empty());

  // Steps taken after the volume went are dropped without writing, so undo-all loops end.
  o.organ->Sculpt(centre, 1, 0);
  o.organ->Sculpt(centre, 2, 1);
  const std::vector<short> carved = o.voxels;
  o.organ->FreeVolume();
  while (!o.organ->sculptHistory.empty()) o.organ->UndoSculpt();
  EXPECT_EQ(o.voxels, carved);
}

TEST(VolumeView, MadeFromAByteGrid) {
  CByteGrid3D grid;
  ASSERT_TRUE(grid.Resize(4, 3, 2));
  grid.dSpacingX = 0.1;
  grid.dSpacingY = 0.2;
  grid.dSpacingZ = 0.3;
  VolumeView<unsigned char>* view = nullptr;
  MakeVolumeView(grid, view);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->data, grid.pucData);
  EXPECT_EQ(std::make_tuple(view->nx, view->ny, view->nz), std::make_tuple(4u, 3u, 2u));
  EXPECT_EQ(std::make_tuple(view->sx, view->sy, view->sz), std::make_tuple(0.1, 0.2, 0.3));
  // The grid's planes are x * y cells: the view's element order.
  EXPECT_EQ(grid.llPlaneSize, view->nx * view->ny);
  delete view;
  grid.Resize(0, 0, 0);
  MakeVolumeView(grid, view);
  EXPECT_EQ(view->data, nullptr);
  EXPECT_EQ(view->nx | view->ny | view->nz, 0u);
  delete view;
}

TEST(RenderBuffer, AllocatesAFourMebibyteImageAndFreesIt) {
  RenderBuffer buffer;
  int size = 0;
  EXPECT_EQ(OrganConsole([&] { size = buffer.allocBuffer(); }), "allocBuffer is called\n");
  EXPECT_EQ(size, 4194304);
  EXPECT_EQ(buffer.size, 4194304);
  EXPECT_EQ(std::make_pair(buffer.width, buffer.height), std::make_pair(1024, 1024));
  ASSERT_NE(buffer.data, nullptr);
  EXPECT_EQ(buffer.data, buffer.allocation.get());
  buffer.data[4194303] = 1;  // the whole image is there
  EXPECT_EQ(OrganConsole([&] { buffer.allocBuffer(); }), "allocBuffer is called\n");
  EXPECT_EQ(buffer.data, buffer.allocation.get());
  buffer.Free();
  EXPECT_EQ(buffer.data, nullptr);
  EXPECT_EQ(buffer.allocation, nullptr);
  buffer.Free();  // twice is harmless
}

}  // namespace
