// Rebuilding the colour and opacity tables of CT values 0..7999 from 1 to 8 volumes of interest,
// beside VTK building the same kind of tables (a colour ramp and an opacity curve per entry) with
// vtkColorTransferFunction::GetTable and vtkPiecewiseFunction::GetTable(0, 7999, 8000).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "rendering/voi/VolumeOfInterest.h"

#ifdef ORVELLA_BENCH_VTK
#include <vtkColorTransferFunction.h>
#include <vtkNew.h>
#include <vtkPiecewiseFunction.h>
#endif

namespace {

constexpr int kCount = CMultiVOI::kTableSize;

// Entry k of n: windows spread over the CT range, every curve type, overlapping neighbours.
CVOI2 BenchVoi(int k) {
  const int level = 600 + 850 * k;
  return CVOI2(level, 700, 0.4f, k % 5, 0.3f + 0.08f * static_cast<float>(k), 0x0054E0u + 0x1000u * static_cast<unsigned>(k),
               0xFFFFFFu - 0x10u * static_cast<unsigned>(k), L"", k % 3 == 0 ? 0 : 200 * k, 7999);
}

void BM_RebuildTables(benchmark::State& state) {
  CMultiVOI list;
  for (int k = 0; k < state.range(0); ++k) list.Add(BenchVoi(k));
  std::vector<std::uint32_t> colours(kCount);
  std::vector<double> opacities(kCount);
  for (auto _ : state) {
    list.RebuildTables(colours.data(), opacities.data(), kCount);
    benchmark::DoNotOptimize(colours.data());
    benchmark::DoNotOptimize(opacities.data());
  }
}
BENCHMARK(BM_RebuildTables)->DenseRange(1, 8)->Unit(benchmark::kMicrosecond);

#ifdef ORVELLA_BENCH_VTK
// The peer builds its functions from the entries and samples both tables, as one rebuild does.
void BM_VtkTables(benchmark::State& state) {
  std::vector<CVOI2> vois;
  for (int k = 0; k < state.range(0); ++k) vois.push_back(BenchVoi(k));
  std::vector<double> rgb(3 * kCount);
  std::vector<double> alpha(kCount);
  for (auto _ : state) {
    vtkNew<vtkColorTransferFunction> colour;
    vtkNew<vtkPiecewiseFunction> opacity;
    for (const CVOI2& v : vois) {
      const CVOI2::Ranges r = v.GetRanges();
      const std::uint32_t c0 = v.GetColour(0), c1 = v.GetColour(1);
      colour->AddRGBPoint(r.a, (c0 & 0xFF) / 255.0, (c0 >> 8 & 0xFF) / 255.0, (c0 >> 16 & 0xFF) / 255.0);
      colour->AddRGBPoint(r.b, (c1 & 0xFF) / 255.0, (c1 >> 8 & 0xFF) / 255.0, (c1 >> 16 & 0xFF) / 255.0);
      opacity->AddPoint(r.a, 0.0);
      opacity->AddPoint(r.c, v.fOpacity);
      opacity->AddPoint(r.d, v.fOpacity);
      opacity->AddPoint(r.b, 0.0);
    }
    colour->GetTable(0, 7999, kCount, rgb.data());
    opacity->GetTable(0, 7999, kCount, alpha.data());
    benchmark::DoNotOptimize(rgb.data());
    benchmark::DoNotOptimize(alpha.data());
  }
}
BENCHMARK(BM_VtkTables)->DenseRange(1, 8)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
