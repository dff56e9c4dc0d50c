// Loading a 512 x 512 x 400 CT volume file (the dental phantom, 0.2 mm voxels) with the plane
// reader, beside plain sequential reads of the same file: into one buffer of the file's size (what
// a loader that keeps every sample pays, page faults included) and in chunks through one reused
// 16 MB buffer (the file system's limit), the figure to hold the binned loads against. Each run
// reports its peak resident memory (VmHWM, reset before the run) as "peak_MB"; the loads also
// report the size of their output volume as "volume_MB". The file is made in a temporary folder
// (TMPDIR) when the benchmark starts and removed at the end.
//
// Rows with "cold:1" read from the disk: before every iteration, with the timer paused, the file
// is synced and dropped from the page cache (posix_fadvise POSIX_FADV_DONTNEED), and what stayed
// cached is measured with mincore ("cached_pct", the most over the iterations). A drop that
// leaves most of the file cached (a tmpfs TMPDIR) fails the row. Under a virtual machine the
// host may still cache the disk, so "cold" means cold for this system only.
//
// The load rows: binning 1 with the plain copy; the viewer's default loads, binning 1 with the
// 3x3x3 median and binning 2 with the weighted 3x3x3 mean (filter 2); binning 2 with the median of
// radius 0 (every other sample) and of radius 1. The plane reader runs one parallel region per
// load whose threads take tiles of the output in order; on a machine busy with other work compare
// with OMP_NUM_THREADS below the number of idle cores.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/text/NumberText.h"
#include "rendering/volume/VolumeShort.h"
#include "tools/demo/DentalPhantom.h"

namespace {

constexpr int kNX = 512, kNY = 512, kNZ = 400;

struct VolumeFile {
  std::filesystem::path folder;
  std::filesystem::path path;
  long long bytes = 0;
  VolumeFile() {
    folder = std::filesystem::temp_directory_path() / ("bench_volume_" + std::to_string(getpid()));
    demo::PhantomOptions o;
    o.nx = kNX;
    o.ny = kNY;
    o.nz = kNZ;
    o.voxel = 0.2;
    path = std::filesystem::path(demo::WriteDemoTask(folder.wstring(), o, false).front());
    bytes = static_cast<long long>(std::filesystem::file_size(path));
  }
  ~VolumeFile() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

const VolumeFile& File() {
  static VolumeFile file;
  return file;
}

// Peak resident memory of the process since the last reset, in MB.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }
double PeakMemoryMB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return plat::ParseDouble(line.c_str() + 6) / 1024.0;
  return 0.0;
}

// Share of the file's pages in the page cache, in percent.
double CachedPercent(int fd, long long bytes) {
  if (bytes <= 0) return 0.0;
  const auto length = static_cast<std::size_t>(bytes);
  void* map = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return 100.0;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident((length + page - 1) / page);
  double percent = 100.0;
  if (mincore(map, length, resident.data()) == 0) {
    const auto cached = std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) != 0; });
    percent = 100.0 * static_cast<double>(cached) / static_cast<double>(resident.size());
  }
  munmap(map, length);
  return percent;
}

// Writes the file's dirty pages and drops the file from the page cache; returns the share still
// cached, in percent.
double DropFromPageCache(const VolumeFile& f) {
  const int fd = open(f.path.c_str(), O_RDONLY);
  if (fd < 0) return 100.0;
  fsync(fd);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  const double cached = CachedPercent(fd, f.bytes);
  close(fd);
  return cached;
}

// Untimed work before an iteration: the cache drop of a cold row, and the peak-memory reset.
// Returns false, the row failed and the timer left paused, when the drop left most of the file
// cached.
bool PrepareIteration(benchmark::State& state, const VolumeFile& f, bool cold, double& cachedPercent) {
  state.PauseTiming();
  if (cold) {
    const double cached = DropFromPageCache(f);
    cachedPercent = std::max(cachedPercent, cached);
    if (cached > 50.0) {
      state.SkipWithError("the page cache kept the file (tmpfs?); set TMPDIR to a folder on a disk");
      return false;
    }
  }
  ResetPeakMemory();
  state.ResumeTiming();
  return true;
}

// Untimed work after an iteration: the peak memory since the reset (nothing after an error).
void FinishIteration(benchmark::State& state, double& peak) {
  if (state.error_occurred()) return;
  state.PauseTiming();
  peak = std::max(peak, PeakMemoryMB());
  state.ResumeTiming();
}

void SetCacheCounters(benchmark::State& state, bool cold, double cachedPercent) {
  if (cold) state.counters["cached_pct"] = cachedPercent;
}

void BM_SequentialRead(benchmark::State& state) {
  const VolumeFile& f = File();
  double peak = 0, cached = 0;
  for (auto _ : state) {
    if (!PrepareIteration(state, f, false, cached)) break;
    std::vector<char> buffer(static_cast<std::size_t>(f.bytes));
    FILE* in = std::fopen(f.path.c_str(), "rb");
    std::size_t got = 0;
    for (std::size_t n; in && (n = std::fread(buffer.data() + got, 1, std::min<std::size_t>(16u << 20, buffer.size() - got), in)) > 0;)
      got += n;
    if (in) std::fclose(in);
    if (got != buffer.size()) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buffer.data());
    FinishIteration(state, peak);
  }
  state.SetBytesProcessed(state.iterations() * f.bytes);
  state.counters["peak_MB"] = peak;
}

// Argument: cold.
void BM_SequentialReadChunked(benchmark::State& state) {
  const VolumeFile& f = File();
  const bool cold = state.range(0) != 0;
  double peak = 0, cached = 0;
  std::vector<char> buffer(16u << 20);
  for (auto _ : state) {
    if (!PrepareIteration(state, f, cold, cached)) break;
    FILE* in = std::fopen(f.path.c_str(), "rb");
    long long got = 0;
    for (std::size_t n; in && (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;) got += static_cast<long long>(n);
    if (in) std::fclose(in);
    if (got != f.bytes) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buffer.data());
    FinishIteration(state, peak);
  }
  state.SetBytesProcessed(state.iterations() * f.bytes);
  state.counters["peak_MB"] = peak;
  SetCacheCounters(state, cold, cached);
}

// Arguments: binning, filter type, median radius, cold.
void BM_LoadVolume(benchmark::State& state) {
  const VolumeFile& f = File();
  const FilterParameters param{static_cast<int>(state.range(0)), static_cast<int>(state.range(2)),
                               static_cast<int>(state.range(1))};
  const bool cold = state.range(3) != 0;
  double peak = 0, volumeMB = 0, cached = 0;
  for (auto _ : state) {
    if (!PrepareIteration(state, f, cold, cached)) break;
    CVolumeShort<> volume;
    if (volume.LoadZoomedVolumeByXZPlane(f.path.wstring(), param) != 0) {
      state.SkipWithError(volume.m_strError.c_str());
      break;
    }
    volumeMB = static_cast<double>(volume.m_llCount) * 2.0 / (1024.0 * 1024.0);
    FinishIteration(state, peak);
  }
  state.SetBytesProcessed(state.iterations() * f.bytes);
  state.counters["peak_MB"] = peak;
  state.counters["volume_MB"] = volumeMB;
  SetCacheCounters(state, cold, cached);
}

BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SequentialReadChunked)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadVolume)
    ->ArgNames({"binning", "filter", "radius", "cold"})
    ->Args({1, 0, 0, 0})
    ->Args({1, 1, 1, 0})
    ->Args({2, 2, 0, 0})
    ->Args({2, 1, 0, 0})
    ->Args({2, 1, 1, 0})
    ->Args({1, 0, 0, 1})
    ->Args({2, 2, 0, 1})
    ->Args({2, 1, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
