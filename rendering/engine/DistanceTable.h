// The empty-space distance table of the ray caster: a coarse grid of 4 x 4 x 4-voxel blocks, one
// byte per block, x fastest ((n + 3) / 4 cells per axis of the ray caster's voxel record). After a
// build a block with visible voxels holds 0 and every other block its chessboard distance in
// blocks to the nearest block with visible voxels, less one block of margin (0 to 254); the blocks
// of the grid's six faces hold 0.
//
// A voxel of the 16-bit record (x fastest) is visible when 0 <= s <= 31999 and the opacity entry s
// is > 0, or, for any other sample, when its label L (8-bit volume of the same size; none means
// all 0) is not 0 and the marking entry 30000 + L is > 0. Voxels on the record's outer layer
// (index 0 or n - 1 on an axis) never count.
//
// CDistanceTable owns the grid and at most one build thread (lowest priority, best effort).
// StartIfNeeded starts a build when the colour setting's version differs from the built version,
// no build runs and the grid exists; the ready flag is 0 from the start until the build publishes
// its version. Each build works on a copy of the two tables, taken with the version under the
// inputs' tables lock (shared) when there is one: whoever changes the tables holds that lock. The
// volumes are read without a lock and must outlive the build (Wait() joins it). A build waiting
// for the tables lock while Wait() runs ends without publishing, since the waiter may hold the
// lock. Readers on other threads check IsReady() (acquire) before they read the grid; a started
// build rewrites the grid while earlier readers may still be in it unless they hold TryRead().
//
//   CDistanceTable table;
//   table.Resize(nx, ny, nz);                        // each volume load
//   table.StartIfNeeded({voxels, nx, ny, nz, labels, opacity, marking, [&] { return lutVersion; }});
//   if (table.IsReady()) UseCells(table.GetGridView());
//   table.Wait();                                     // before the volume goes away
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <shared_mutex>
#include <thread>
#include <vector>

// The grid's voxel-record view: cell data and the three cell counts.
struct SDistGridView {
  std::uint8_t* pucCells = nullptr;
  int iCellsX = 0, iCellsY = 0, iCellsZ = 0;
};

// The ray caster's 16-bit voxel record, x fastest.
struct SDistVolumeView {
  const short* psVoxels = nullptr;
  int iNx = 0, iNy = 0, iNz = 0;
};

// The job record of the distance thread, reused for every build.
struct SDistDataThreadParam {
  // The colour setting: its current version, its opacity table (32000 entries indexed by sample)
  // and its marking table (indexed by 30000 + label, at least 30256 entries).
  std::function<std::int32_t()> version;
  const float* pfOpacity = nullptr;
  const std::int32_t* piMarking = nullptr;
  std::shared_mutex* pTablesLock = nullptr;   // held by whoever changes the tables; may be null
  const std::atomic<bool>* pbWaited = nullptr;  // set while the owner waits for the thread
  SDistGridView grid;
  SDistVolumeView volume;
  const std::uint8_t* pucLabels = nullptr;  // the label volume, same size as the volume; may be null
  std::atomic<std::int32_t>* piReadyFlag = nullptr;
  std::atomic<std::int32_t>* piVersion = nullptr;  // the built version
  std::atomic<bool>* pbThreadSlot = nullptr;       // true while a distance thread runs
  int iThreadCount = 0;  // threads of the voxel sweep; 0: one per processor
};

// Builds the table once into the grid. Does nothing to a grid with fewer than (n + 3) / 4 cells on
// an axis. The voxel sweep runs on iThreadCount threads (this one and helpers it starts and joins),
// each taking whole z planes of cells; the distance passes run on this thread.
void genDistTable(const SDistDataThreadParam& param);
// The distance thread: builds until a build ends with the version it started with, publishes that
// version, sets the ready flag to 1 and frees the thread slot. Each build reads a copy of the
// tables taken with the version. When the tables lock cannot be had while the owner waits for the
// thread, it frees the slot without publishing. Nothing leaves it by exception.
void ThreadGenDistTable(SDistDataThreadParam* pParam);

// What a build reads, handed to CDistanceTable::StartIfNeeded.
struct SDistTableInputs {
  const short* psVoxels = nullptr;
  int iNx = 0, iNy = 0, iNz = 0;
  const std::uint8_t* pucLabels = nullptr;  // may be null
  const float* pfOpacity = nullptr;
  const std::int32_t* piMarking = nullptr;
  std::function<std::int32_t()> version;  // the colour setting's current version
  std::shared_mutex* pTablesLock = nullptr;  // held by whoever changes the tables; may be null
};

class CDistanceTable {
 public:
  CDistanceTable() = default;
  ~CDistanceTable();  // waits for the thread
  CDistanceTable(const CDistanceTable&) = delete;
  CDistanceTable& operator=(const CDistanceTable&) = delete;

  // Cells for a voxel record of nx x ny x nz voxels ((n + 3) / 4 per axis), all 0. Waits for a
  // running build first. False, with no grid left, when the memory cannot be had.
  bool Resize(int nx, int ny, int nz);
  // Waits for a running build and frees the grid.
  void Free();
  bool HasGrid() const { return !m_cells.empty(); }
  SDistGridView GetGridView() { return m_view; }

  // Starts a build on its own thread when the inputs' version differs from the built version, no
  // build runs, the grid exists and fits the inputs' voxel counts, and the inputs are complete
  // (labels may be null). True when a thread was started.
  bool StartIfNeeded(const SDistTableInputs& inputs);
  // Joins the last build thread, if any.
  void Wait();
  // After the voxels changed: waits for a running build and marks the grid as built for no
  // version, so that the next StartIfNeeded builds it again.
  void Invalidate();

  bool IsRunning() const { return m_bThreadSlot.load(std::memory_order_acquire); }
  bool IsReady() const { return m_iReadyFlag.load(std::memory_order_acquire) == 1; }
  const std::atomic<std::int32_t>& ReadyFlag() const { return m_iReadyFlag; }
  // A reader's hold on the grid: it owns the lock only while no build runs, and the grid is
  // complete when IsReady() is also true under it. A build waits for its readers to let go.
  std::shared_lock<std::shared_mutex> TryRead() { return std::shared_lock<std::shared_mutex>(m_gridLock, std::try_to_lock); }
  // -1 before the first build.
  std::int32_t GetBuiltVersion() const { return m_distDataVersion.load(std::memory_order_acquire); }

 private:
  std::vector<std::uint8_t> m_cells;
  std::shared_mutex m_gridLock;  // held exclusively by a build for its whole run
  SDistGridView m_view;
  SDistDataThreadParam m_param;
  std::thread m_thread;
  std::atomic<bool> m_bThreadSlot{false};
  std::atomic<bool> m_bWaited{false};
  std::atomic<std::int32_t> m_iReadyFlag{0};
  std::atomic<std::int32_t> m_distDataVersion{-1};
};

// Cells per axis of the grid for n voxels.
inline int DistGridCells(int n) { return n > 0 ? (n + 3) / 4 : 0; }
