// The image window's full redraw of a 1024 x 1024 picture: a 512 x 512 slice mapped to its display
// image (Apply16BitLUT), the texture image rebuilt for the texture path (the GDI path draws without
// it), then Draw (scaling, rulers, 20 length lines and one pass of the GL objects with one implant)
// on the GDI path (blit, GL scene composited with black transparent) and on the texture path
// (texture tiles on the plane in the GL scene). Goals on 8 cores: under 5 ms (GDI) and 15 ms
// (texture). Beside it the scaling step alone: the window's blit, QPainter::drawImage with smooth
// transform, and cv::resize with linear and area interpolation (one thread each), 512^2 to 1024^2.
// The rate column is Mpixel/s of the output.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <QApplication>
#include <QPainter>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/ImageFilters.h"
#include "viewer/model/Line2D.h"
#include "viewer/model/ObjectCollection.h"
#include "viewer/model/OverlayCollections.h"
#include "viewer/model/RenderContext.h"
#include "viewer/windows/BitmapWnd.h"

namespace {

constexpr int kSlice = 512, kWindow = 1024;

// An implant drawn as a small cylinder from the shared lists.
class CBenchImplant : public C3DObjectBase, public IImplantOverlayObject {
 public:
  bool HasModelData() const override { return true; }
  std::vector<std::wstring>& GetLinkedLabelUids() override { return m_labels; }
  void Render(CRenderContext* pContext, COLORREF, BOOL) override {
    const C3DVectorD c = pContext->GetPlane().GetCenterMM();
    glColor3f(0.9f, 0.8f, 0.2f);
    glPushMatrix();
    glTranslated(c.x, c.z, -c.y);
    glScaled(2, 2, 10);
    glCallList(pContext->GetList(6));
    glPopMatrix();
  }
  BOOL HitTestBodyAndHandle(const C3DVectorD&, const C3DVectorD&) override { return FALSE; }

 private:
  std::vector<std::wstring> m_labels;
};

CArray2D<unsigned short> Slice() {
  CArray2D<unsigned short> image(0, kSlice - 1, 0, kSlice - 1);
  std::mt19937 rng(3);
  std::normal_distribution<double> dist(20000, 9000);
  for (long long i = 0; i < image.m_llCount; ++i) {
    const double v = dist(rng);
    image.m_ptData[i] = static_cast<unsigned short>(v < 0 ? 0 : v > 65535 ? 65535 : v);
  }
  return image;
}

// The document with 20 length lines on the plane and one implant, and its window.
struct CScene {
  CSellanDoc doc;
  CImageFilters chain{FALSE};
  CArray2D<unsigned short> raw = Slice();
  std::unique_ptr<CBitmapWnd> wnd;

  explicit CScene(BOOL bHighResolution) {
    ViewerGlobals().dVoxelsPerMM = 4.0;
    chain.m_densityConversion.SetWindowWidth(4000);
    chain.m_densityConversion.SetWindowLevel(3000);
    wnd = std::make_unique<CBitmapWnd>(1, L"Bench", &doc);
    C3DSlicePlane plane;
    plane.fWidthVx = plane.fHeightVx = kSlice, plane.fMMPerVoxel = 0.25;
    plane.vectNormal = C3DVectorD(0, -1, 0), plane.vectVertical = C3DVectorD(0, 0, 1);
    plane.vectCenter = C3DVectorD(kSlice / 2.0, 0, kSlice / 2.0);
    plane.dDistanceFromEye = 200;
    plane.bHighResolution = bHighResolution;
    wnd->AddRawImage(plane, raw, nullptr);
    wnd->m_dwFlags = WF_ANNOTATIONS | WF_IMPLANTS;
    wnd->m_dAspectRatio = 1.0;
    wnd->OnCreate();
    for (int i = 0; i < 20; ++i) {
      auto* pLine = new CLine2D(plane.vectNormal, plane.GetCenterMM(), L"", L"");
      pLine->AddPoint(wnd->PlaneMMToVolume({-50.0 + 5 * i, -40.0}));
      pLine->AddPoint(wnd->PlaneMMToVolume({-45.0 + 5 * i, 40.0}));
      doc.m_annotations.AddObject(pLine, TRUE, FALSE);
    }
    doc.m_implants.AddObject(new CBenchImplant, TRUE, FALSE);
  }

  // Display mapping, the texture image (only the texture path draws it), layout and the picture.
  void Redraw(QImage& picture) {
    chain.Apply16BitLUT(raw, wnd->m_a2dRGBImage);
    if (wnd->m_slicePlane.bHighResolution) wnd->PrepareTextureImage();
    wnd->LayoutImage(kWindow, kWindow, TRUE);
    CDC dc(&picture);
    wnd->Draw(&dc, CRect(0, 0, kWindow, kWindow));
  }
};

void Rate(benchmark::State& state, int side) {
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(side) * side * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void FullRedraw(benchmark::State& state, BOOL bTexture) {
  CScene scene(bTexture);
  QImage picture(kWindow, kWindow, QImage::Format_RGB32);
  scene.Redraw(picture);  // the GL context and the framebuffer are made once
  if (bTexture && scene.wnd->GetMaxTextureSize() <= 0) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  for (auto _ : state) {
    scene.Redraw(picture);
    benchmark::DoNotOptimize(picture.constBits());
  }
  Rate(state, kWindow);
}

void Redraw_Gdi(benchmark::State& state) { FullRedraw(state, FALSE); }
void Redraw_Texture(benchmark::State& state) { FullRedraw(state, TRUE); }
BENCHMARK(Redraw_Gdi)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Redraw_Texture)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the scaling step alone ----

QImage SourceImage() {
  QImage image(kSlice, kSlice, QImage::Format_RGB32);
  std::mt19937 rng(5);
  for (int y = 0; y < kSlice; ++y) {
    auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = 0; x < kSlice; ++x) line[x] = 0xFF000000u | (rng() & 0xFFFFFFu);
  }
  return image;
}

void Scale_BlitImage(benchmark::State& state) {
  CScene scene(FALSE);
  scene.chain.Apply16BitLUT(scene.raw, scene.wnd->m_a2dRGBImage);
  scene.wnd->LayoutImage(kWindow, kWindow, TRUE);
  QImage picture(kWindow, kWindow, QImage::Format_RGB32);
  CDC dc(&picture);
  for (auto _ : state) {
    scene.wnd->BlitImage(&dc);
    benchmark::DoNotOptimize(picture.constBits());
  }
  Rate(state, kWindow);
}

void Scale_QPainterSmooth(benchmark::State& state) {
  const QImage source = SourceImage();
  QImage picture(kWindow, kWindow, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRect(0, 0, kWindow, kWindow), source);
    painter.end();
    benchmark::DoNotOptimize(picture.constBits());
  }
  Rate(state, kWindow);
}

void Scale_OpenCV(benchmark::State& state, int interpolation) {
  cv::setNumThreads(1);
  QImage source = SourceImage();
  cv::Mat src(kSlice, kSlice, CV_8UC4, source.bits(), static_cast<std::size_t>(source.bytesPerLine())), dst;
  for (auto _ : state) {
    cv::resize(src, dst, cv::Size(kWindow, kWindow), 0, 0, interpolation);
    benchmark::DoNotOptimize(dst.data);
  }
  Rate(state, kWindow);
}

void Scale_OpenCVLinear(benchmark::State& state) { Scale_OpenCV(state, cv::INTER_LINEAR); }
void Scale_OpenCVArea(benchmark::State& state) { Scale_OpenCV(state, cv::INTER_AREA); }
BENCHMARK(Scale_BlitImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Scale_QPainterSmooth)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Scale_OpenCVLinear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Scale_OpenCVArea)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path registry = std::filesystem::temp_directory_path() / "orvella-bench-windowredraw-registry";
  std::filesystem::create_directories(registry);
  ::setenv("HALVEX_REGISTRY_DIR", registry.c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
