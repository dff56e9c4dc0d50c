// Loading a 512 x 512 x 400 CT volume file (the dental phantom, 0.2 mm voxels) with the plane
// reader, beside plain sequential reads of the same file: into one buffer of the file's size (what
// a loader that keeps every sample pays, page faults included) and through one reused 16 MB
// buffer (the file system's limit). Each run reports its peak resident memory (VmHWM, reset
// before the run) as "peak_MB"; the loads also report the size of their output volume as
// "volume_MB". The file is made in a temporary folder when the benchmark starts and removed at
// the end.
//
// The plane reader runs one parallel region per output plane. On a machine busy with other work,
// a team as large as the core count waits for descheduled threads at every plane; compare with
// OMP_NUM_THREADS below the number of idle cores (or OMP_WAIT_POLICY=passive).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0.0;
}

void BM_SequentialRead(benchmark::State& state) {
  const VolumeFile& f = File();
  double peak = 0;
  for (auto _ : state) {
    ResetPeakMemory();
    std::vector<char> buffer(static_cast<std::size_t>(f.bytes));
    FILE* in = std::fopen(f.path.c_str(), "rb");
    std::size_t got = 0;
    for (std::size_t n; in && (n = std::fread(buffer.data() + got, 1, std::min<std::size_t>(16u << 20, buffer.size() - got), in)) > 0;)
      got += n;
    if (in) std::fclose(in);
    if (got != buffer.size()) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buffer.data());
    peak = std::max(peak, PeakMemoryMB());
  }
  state.SetBytesProcessed(state.iterations() * f.bytes);
  state.counters["peak_MB"] = peak;
}

void BM_SequentialReadChunked(benchmark::State& state) {
  const VolumeFile& f = File();
  double peak = 0;
  std::vector<char> buffer(16u << 20);
  for (auto _ : state) {
    ResetPeakMemory();
    FILE* in = std::fopen(f.path.c_str(), "rb");
    long long got = 0;
    for (std::size_t n; in && (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;) got += static_cast<long long>(n);
    if (in) std::fclose(in);
    if (got != f.bytes) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buffer.data());
    peak = std::max(peak, PeakMemoryMB());
  }
  state.SetBytesProcessed(state.iterations() * f.bytes);
  state.counters["peak_MB"] = peak;
}

// Arguments: binning, filter type, median radius.
void BM_LoadVolume(benchmark::State& state) {
  const VolumeFile& f = File();
  const FilterParameters param{static_cast<int>(state.range(0)), static_cast<int>(state.range(2)),
                               static_cast<int>(state.range(1))};
  double peak = 0, volumeMB = 0;
  for (auto _ : state) {
    ResetPeakMemory();
    CVolumeShort<> volume;
    if (volume.LoadZoomedVolumeByXZPlane(f.path.wstring(), param) != 0) state.SkipWithError(volume.m_strError.c_str());
    volumeMB = static_cast<double>(volume.m_llCount) * 2.0 / (1024.0 * 1024.0);
    peak = std::max(peak, PeakMemoryMB());
  }
  state.SetBytesProcessed(state.iterations() * f.bytes);
  state.counters["peak_MB"] = peak;
  state.counters["volume_MB"] = volumeMB;
}

BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SequentialReadChunked)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadVolume)
    ->ArgNames({"binning", "filter", "radius"})
    ->Args({1, 0, 0})
    ->Args({2, 2, 0})
    ->Args({2, 1, 0})
    ->Args({2, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
