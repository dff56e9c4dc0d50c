// The exported-data viewer's slice loading (the archive's index, each entry's bytes read from the
// file, checked and decoded in memory, and the histogram of all pixel bytes) on the demo phantom's
// export of 3 x 256 slices of 256^2, beside OpenCV reading the same entries from the same file and
// decoding each with cv::imdecode (without a histogram). One thread; the goal is under 1 s.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "packageviewer/model/PhotoIndex.h"
#include "packageviewer/windows/PellarDoc.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"
#include "tools/demo/DemoExport.h"

namespace {

// The export, made once in a temporary folder that goes at exit.
struct TempExport {
  TempExport() {
    char pattern[] = "/tmp/bench_exportload_XXXXXX";
    const char* made = ::mkdtemp(pattern);
    folder = made ? made : "/tmp/bench_exportload";
    demo::PhantomOptions options;
    options.nx = options.ny = options.nz = 256;
    options.voxel = 100.0 / 256;
    demo::WriteDemoExport(plat::FromUtf8(folder), options);
  }
  ~TempExport() {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }
  std::string folder;
};

std::wstring ExportFolder() {
  static const TempExport made;
  return plat::FromUtf8(made.folder);
}

void BM_PellarLoadSliceArchive(benchmark::State& state) {
  const std::wstring series = plat::JoinPath(ExportFolder(), L"CT_Series");
  pellar::CPellarDoc doc(L"/nonexistent");
  for (auto _ : state) {
    if (doc.LoadSliceArchive(series) != 1) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(doc.m_mapSliceZ.size());
  }
  state.counters["slices"] = static_cast<double>(doc.m_mapSliceX.size() + doc.m_mapSliceY.size() + doc.m_mapSliceZ.size());
}

void BM_OpenCvImdecode(benchmark::State& state) {
  const std::wstring path = plat::JoinPath(ExportFolder(), L"CT_Series/slices.pak");
  for (auto _ : state) {
    std::FILE* file = plat::OpenFileStream(path, "rb");
    std::fseek(file, 0, SEEK_END);
    const auto size = static_cast<std::uint64_t>(std::ftell(file));
    pellar::CPhotoIndex index;
    std::uint64_t dataStart = 0;
    pellar::ArchiveFault fault;
    if (!pellar::ReadArchiveIndex(file, size, index, dataStart, fault)) state.SkipWithError("index");
    std::vector<uchar> bytes;
    std::size_t decoded = 0;
    for (const auto& [key, pEntry] : index.GetEntries()) {
      bytes.resize(static_cast<std::size_t>(pEntry->m_nDataSize));
      plat::ReadFileAt(file, dataStart + static_cast<std::uint64_t>(pEntry->m_nDataOffset), bytes.data(), bytes.size());
      const cv::Mat image = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
      decoded += image.empty() ? 0 : 1;
    }
    std::fclose(file);
    benchmark::DoNotOptimize(decoded);
  }
}

BENCHMARK(BM_PellarLoadSliceArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvImdecode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
