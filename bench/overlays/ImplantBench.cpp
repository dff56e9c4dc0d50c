// Implant drawing over a slice: CImplantOverlay::Render of the filled cross-section (type 1) for 1,
// 10 and 50 custom implants cut by an axial plane in a 1024 x 1024 window (Mesa llvmpipe through EGL;
// the goal is under 5 ms for 10 implants), and the two mask steps of every section picture,
// ExtractOutline and DilateMask (radius 1), beside OpenCV's morphologyEx (erosion with a cross and
// a subtraction for the outline, a 3 x 3 dilation) on 1024^2 masks of scattered discs.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "platform/gl/Gl.h"
#include "platform/gl/GlOffscreen.h"
#include "platform/system/SystemInfo.h"
#include "viewer/model/SlicePlane.h"
#include "viewer/overlays/ImplantOverlay.h"

namespace {

constexpr int kSide = 1024;

CStencilImage Discs() {
  CStencilImage mask(kSide, kSide);
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> centre(0, kSide - 1), radius(4, 40);
  for (int n = 0; n < 120; ++n) {
    const int cx = centre(rng), cy = centre(rng), r = radius(rng);
    for (int y = std::max(0, cy - r); y < std::min(kSide, cy + r + 1); ++y)
      for (int x = std::max(0, cx - r); x < std::min(kSide, cx + r + 1); ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) mask.At(x, y) = 1;
  }
  return mask;
}

void Rate(benchmark::State& state) {
  state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(kSide) * kSide * 1e-6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

void OursOutline(benchmark::State& state) {
  const CStencilImage mask = Discs();
  CStencilImage outline;
  for (auto _ : state) {
    COpenGLStencilUtil::ExtractOutline(mask, outline);
    benchmark::DoNotOptimize(outline.pixels.data());
  }
  Rate(state);
}

void OpenCvOutline(benchmark::State& state) {
  const CStencilImage mask = Discs();
  const cv::Mat source(kSide, kSide, CV_8U, const_cast<std::uint8_t*>(mask.pixels.data()));
  const cv::Mat cross = cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3));
  cv::Mat eroded, outline;
  for (auto _ : state) {
    cv::morphologyEx(source, eroded, cv::MORPH_ERODE, cross, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                     cv::Scalar(255));
    cv::subtract(source, eroded, outline);
    benchmark::DoNotOptimize(outline.data);
  }
  Rate(state);
}

void OursDilate(benchmark::State& state) {
  const CStencilImage mask = Discs();
  CStencilImage image;
  for (auto _ : state) {
    state.PauseTiming();
    image = mask;
    state.ResumeTiming();
    COpenGLStencilUtil::DilateMask(image, 1);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  Rate(state);
}

void OpenCvDilate(benchmark::State& state) {
  const CStencilImage mask = Discs();
  const cv::Mat source(kSide, kSide, CV_8U, const_cast<std::uint8_t*>(mask.pixels.data()));
  const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
  cv::Mat dilated;
  for (auto _ : state) {
    cv::morphologyEx(source, dilated, cv::MORPH_DILATE, square);
    benchmark::DoNotOptimize(dilated.data);
  }
  Rate(state);
}

void RenderFilledSections(benchmark::State& state) {
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  // The viewer keeps its freed heap across frames; so does the bench.
  plat::KeepHeapAcrossFrames();
  plat::GlOffscreenTarget target;
  if (!target.Create(kSide, kSide) || !target.MakeCurrent()) {
    state.SkipWithError("no off-screen OpenGL context");
    return;
  }
  glViewport(0, 0, kSide, kSide);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-50, 50, -50, 50, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotated(90, 1, 0, 0);
  const int count = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<CImplantOverlay>> implants;
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> place(-40, 40);
  for (int i = 0; i < count; ++i) {
    auto implant = std::make_unique<CImplantOverlay>();
    implant->SetCustomManufacturer(4, 3.5, 2, 10, L"Bench", L"");
    implant->LoadModelMesh();
    implant->SetAxis(C3DVectorD(0, 0.2, 1), C3DVectorD(1, 0, 0));
    implant->MoveTo(place(rng), place(rng), 0);
    implants.push_back(std::move(implant));
  }
  C3DSlicePlane plane;
  plane.vectNormal = C3DVectorD(0, 0, 1);
  plane.vectVertical = C3DVectorD(0, 1, 0);
  plane.vectCenter = C3DVectorD(0, 0, 0);
  plane.fMMPerVoxel = 1;
  // The window's clear before each frame is the window's work, finished outside the timing; the
  // drawing of the implants is timed up to the end of its rasterisation.
  for (auto _ : state) {
    state.PauseTiming();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glFinish();
    state.ResumeTiming();
    for (auto& implant : implants) implant->Render(&plane, 1, TRUE);
    glFinish();
  }
  state.counters["implants"] = count;
}

}  // namespace

BENCHMARK(OursOutline)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenCvOutline)->Unit(benchmark::kMicrosecond);
BENCHMARK(OursDilate)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenCvDilate)->Unit(benchmark::kMicrosecond);
BENCHMARK(RenderFilledSections)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
