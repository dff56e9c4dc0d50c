#include "rendering/engine/DistanceTable.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "foundation/SmartLog.h"
#include "platform/sync/ThreadScheduling.h"

namespace {

constexpr const char* kDistLogChannel = "RavoD";
constexpr int kOpacityEntries = 32000;
constexpr int kMarkingBase = 30000;
constexpr int kFreeCell = 255;

// Sets every cell that holds a visible voxel of the inner voxels to 1 (cells start at 0). The
// threads take whole z planes of cells in turn, so no two of them write the same cell.
void MarkVisibleCells(const SDistDataThreadParam& p) {
  const short* voxels = p.volume.psVoxels;
  const std::ptrdiff_t nx = p.volume.iNx, ny = p.volume.iNy;
  const int zLast = p.volume.iNz - 2;
  const std::ptrdiff_t gx = p.grid.iCellsX, gy = p.grid.iCellsY;
  const int gz = p.grid.iCellsZ;
  const float* opacity = p.pfOpacity;
  const std::int32_t* marking = p.piMarking;
  const std::uint8_t* labels = p.pucLabels;
  std::uint8_t* cells = p.grid.pucCells;
  std::atomic<int> nextPlane{0};
  auto sweep = [&] {
    for (int lz; (lz = nextPlane.fetch_add(1, std::memory_order_relaxed)) < gz;) {
      std::uint8_t* plane = cells + lz * gx * gy;
      for (std::ptrdiff_t z = std::max(1, 4 * lz); z <= std::min(zLast, 4 * lz + 3); ++z) {
        for (std::ptrdiff_t y = 1; y <= ny - 2; ++y) {
          const std::ptrdiff_t row = (z * ny + y) * nx;
          std::uint8_t* cellRow = plane + (y >> 2) * gx;
          for (std::ptrdiff_t x = 1; x <= nx - 2; ++x) {
            const auto s = static_cast<unsigned short>(voxels[row + x]);
            bool visible;
            if (s < kOpacityEntries) {
              visible = opacity[s] > 0;
            } else {
              const int label = labels ? labels[row + x] : 0;
              visible = label != 0 && marking[kMarkingBase + label] > 0;
            }
            if (visible) cellRow[x >> 2] = 1;
          }
        }
      }
    }
  };
  int threads = p.iThreadCount > 0 ? p.iThreadCount : static_cast<int>(std::thread::hardware_concurrency());
  threads = std::clamp(threads, 1, std::max(1, gz));
  std::vector<std::thread> helpers;
  for (int i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back(sweep);
    } catch (const std::system_error&) {
      break;  // fewer threads: this one sweeps what is left
    }
  }
  sweep();
  for (std::thread& t : helpers) t.join();
}

// One raster pass of the chessboard transform over the inner cells. dir -1: the forward pass (z, y
// and x ascending) looking back at plane z - 1, row y - 1 and cell x - 1; dir +1: the backward pass
// (descending) looking at plane z + 1, row y + 1 and cell x + 1.
void ChessboardPass(std::uint8_t* cells, int gx, int gy, int gz, int dir) {
  const std::ptrdiff_t sy = gx, sz = static_cast<std::ptrdiff_t>(gx) * gy;
  for (int iz = 1; iz <= gz - 2; ++iz) {
    const int z = dir < 0 ? iz : gz - 1 - iz;
    for (int iy = 1; iy <= gy - 2; ++iy) {
      const int y = dir < 0 ? iy : gy - 1 - iy;
      for (int ix = 1; ix <= gx - 2; ++ix) {
        const int x = dir < 0 ? ix : gx - 1 - ix;
        std::uint8_t* c = cells + x + y * sy + z * sz;
        if (*c == 0) continue;
        int least = kFreeCell;
        const std::uint8_t* plane = c + dir * sz;  // the 9 cells of the neighbouring plane
        for (std::ptrdiff_t dy = -1; dy <= 1; ++dy)
          for (std::ptrdiff_t dx = -1; dx <= 1; ++dx) least = std::min<int>(least, plane[dy * sy + dx]);
        const std::uint8_t* row = c + dir * sy;  // the 3 cells of the neighbouring row
        for (std::ptrdiff_t dx = -1; dx <= 1; ++dx) least = std::min<int>(least, row[dx]);
        least = std::min<int>(least, c[dir]);
        *c = static_cast<std::uint8_t>(std::min({static_cast<int>(*c), least + 1, kFreeCell}));
      }
    }
  }
}

void ZeroBorderFaces(std::uint8_t* cells, int gx, int gy, int gz) {
  std::size_t i = 0;
  for (int z = 0; z < gz; ++z)
    for (int y = 0; y < gy; ++y)
      for (int x = 0; x < gx; ++x, ++i)
        if (x == 0 || x == gx - 1 || y == 0 || y == gy - 1 || z == 0 || z == gz - 1) cells[i] = 0;
}

void LowerThisThreadPriority() {
  // Best effort: nice 19 (the lowest priority) for this thread alone; a refusal leaves it as it is.
  // Helper threads it starts inherit it.
  plat::SetThreadNice(19);
}

}  // namespace

void genDistTable(const SDistDataThreadParam& param) {
  CSmartLog_ log(kDistLogChannel, L"Dt01| genDistTable(SDistDataThreadParam)");
  const SDistGridView& g = param.grid;
  const SDistVolumeView& v = param.volume;
  if (!g.pucCells || g.iCellsX < DistGridCells(v.iNx) || g.iCellsY < DistGridCells(v.iNy) ||
      g.iCellsZ < DistGridCells(v.iNz) || g.iCellsX <= 0 || g.iCellsY <= 0 || g.iCellsZ <= 0) {
    log.PrintfToWide("Dt02| no grid for %d x %d x %d voxels", v.iNx, v.iNy, v.iNz);
    return;
  }
  const std::size_t count = static_cast<std::size_t>(g.iCellsX) * g.iCellsY * g.iCellsZ;
  std::uint8_t* cells = g.pucCells;
  std::fill(cells, cells + count, std::uint8_t{0});
  if (v.psVoxels && param.pfOpacity && param.piMarking) MarkVisibleCells(param);
  // Cells with visible voxels become 0, free cells start at the largest distance.
  for (std::size_t i = 0; i < count; ++i) cells[i] = cells[i] ? 0 : kFreeCell;
  ChessboardPass(cells, g.iCellsX, g.iCellsY, g.iCellsZ, -1);
  ChessboardPass(cells, g.iCellsX, g.iCellsY, g.iCellsZ, +1);
  ZeroBorderFaces(cells, g.iCellsX, g.iCellsY, g.iCellsZ);
  // One cell of safety margin.
  for (std::size_t i = 0; i < count; ++i) cells[i] = cells[i] < 2 ? 0 : static_cast<std::uint8_t>(cells[i] - 1);
}

void ThreadGenDistTable(SDistDataThreadParam* pParam) {
  CSmartLog_ log(kDistLogChannel, L"Dt03| ThreadGenDistTable(SDistDataThreadParam)");
  try {
    // The builds read a copy of the tables, taken with the version while nobody changes them.
    std::vector<float> opacity;
    std::vector<std::int32_t> marking;
    SDistDataThreadParam copy = *pParam;
    const auto snapshot = [&](std::int32_t& version) {
      std::shared_lock<std::shared_mutex> lock;
      if (pParam->pTablesLock) {
        lock = std::shared_lock<std::shared_mutex>(*pParam->pTablesLock, std::defer_lock);
        // The owner may hold the lock while it waits for this thread.
        while (!lock.try_lock()) {
          if (pParam->pbWaited && pParam->pbWaited->load(std::memory_order_acquire)) return false;
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
      }
      version = pParam->version();
      opacity.assign(pParam->pfOpacity, pParam->pfOpacity + kOpacityEntries);
      marking.assign(pParam->piMarking, pParam->piMarking + kMarkingBase + 256);
      return true;
    };
    std::int32_t v = 0;
    bool bRead = snapshot(v);
    copy.pfOpacity = opacity.data();
    copy.piMarking = marking.data();
    while (bRead) {
      genDistTable(copy);
      std::int32_t now = 0;
      bRead = snapshot(now);
      if (bRead && now == v) break;
      v = now;
    }
    if (bRead) {
      pParam->piVersion->store(v, std::memory_order_release);
      log.PrintfToWide("Dt04| ThreadGenDistTable : new alphatableversion = %d", v);
      pParam->piReadyFlag->store(1, std::memory_order_release);
    } else {
      log.PrintfToWide("Dt07| ThreadGenDistTable : the tables could not be read; nothing published");
    }
  } catch (const std::exception& e) {
    log.PrintfToWide("Dt05| ThreadGenDistTable : stopped: %s", e.what());
  } catch (...) {
    log.PrintfToWide("Dt06| ThreadGenDistTable : stopped by an unknown error");
  }
  pParam->pbThreadSlot->store(false, std::memory_order_release);
}

CDistanceTable::~CDistanceTable() { Wait(); }

bool CDistanceTable::Resize(int nx, int ny, int nz) {
  Wait();
  const int gx = DistGridCells(nx), gy = DistGridCells(ny), gz = DistGridCells(nz);
  try {
    m_cells.assign(static_cast<std::size_t>(gx) * gy * gz, std::uint8_t{0});
  } catch (const std::bad_alloc&) {
    Free();
    return false;
  } catch (const std::length_error&) {
    Free();
    return false;
  }
  m_view = m_cells.empty() ? SDistGridView{} : SDistGridView{m_cells.data(), gx, gy, gz};
  return true;
}

void CDistanceTable::Free() {
  Wait();
  std::vector<std::uint8_t>().swap(m_cells);
  m_view = {};
}

bool CDistanceTable::StartIfNeeded(const SDistTableInputs& in) {
  if (IsRunning() || !HasGrid()) return false;
  if (!in.psVoxels || !in.pfOpacity || !in.piMarking || !in.version) return false;
  if (DistGridCells(in.iNx) != m_view.iCellsX || DistGridCells(in.iNy) != m_view.iCellsY ||
      DistGridCells(in.iNz) != m_view.iCellsZ)
    return false;
  if (in.version() == GetBuiltVersion()) return false;
  Wait();  // the last thread has ended; release it before the record is reused
  m_iReadyFlag.store(0, std::memory_order_release);
  m_param.version = in.version;
  m_param.pfOpacity = in.pfOpacity;
  m_param.piMarking = in.piMarking;
  m_param.pTablesLock = in.pTablesLock;
  m_param.pbWaited = &m_bWaited;
  m_param.grid = m_view;
  m_param.volume = {in.psVoxels, in.iNx, in.iNy, in.iNz};
  m_param.pucLabels = in.pucLabels;
  m_param.piReadyFlag = &m_iReadyFlag;
  m_param.piVersion = &m_distDataVersion;
  m_param.pbThreadSlot = &m_bThreadSlot;
  m_bThreadSlot.store(true, std::memory_order_release);
  try {
    m_thread = std::thread([this, p = &m_param] {
      LowerThisThreadPriority();
      std::unique_lock<std::shared_mutex> writing(m_gridLock);
      ThreadGenDistTable(p);
    });
  } catch (const std::system_error&) {
    m_bThreadSlot.store(false, std::memory_order_release);
    return false;
  }
  return true;
}

void CDistanceTable::Invalidate() {
  Wait();
  m_iReadyFlag.store(0, std::memory_order_release);
  m_distDataVersion.store(-1, std::memory_order_release);
}

void CDistanceTable::Wait() {
  if (!m_thread.joinable()) return;
  m_bWaited.store(true, std::memory_order_release);
  m_thread.join();
  m_bWaited.store(false, std::memory_order_release);
}
