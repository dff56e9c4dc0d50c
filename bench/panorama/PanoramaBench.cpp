// The panorama repaint (Draw: the strips composed in one GL pass, then the overlays) of a 1024 x 512
// image split into 50 and 200 strips of a straight arch, beside the image window's single-texture
// draw of the same image on one plane; both also with a 3D object in the document (an implant that
// draws one depth-tested rectangle), which the panorama draws strip by strip. Offscreen Qt
// platform, Mesa's GL through EGL; the goal is strips at most twice the single draw.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "platform/gl/Gl.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/OverlayCollections.h"
#include "viewer/slices/PanBitmapWnd.h"

namespace {

constexpr int kWidth = 1024, kHeight = 512;

QApplication& App() {
  static int argc = 1;
  static char name[] = "bench_panorama";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return *app;
}

// An implant drawing a rectangle across the middle of the image, tilted through the plane.
class CRectangleImplant : public C3DObjectBase, public IImplantOverlayObject {
 public:
  bool HasModelData() const override { return true; }
  std::vector<std::wstring>& GetLinkedLabelUids() override { return m_labels; }
  void Render(CRenderContext*, COLORREF, BOOL) override {
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glColor3f(1, 0, 0);
    glBegin(GL_QUADS);
    for (const auto& [x, z] : {std::pair{20.0, 20.0}, {80.0, 20.0}, {80.0, 30.0}, {20.0, 30.0}})
      glVertex3d(x, z, -30 + (x - 50) * 0.1);  // GL (x, z, -y)
    glEnd();
  }
  BOOL HitTestBodyAndHandle(const C3DVectorD&, const C3DVectorD&) override { return FALSE; }

 private:
  std::vector<std::wstring> m_labels;
};

// Strips of equal width of a straight arch: the window's own plane, each centred on its columns.
class CStripPanWnd : public CPanBitmapWnd {
 public:
  CStripPanWnd(CSellanDoc* pDoc, int iStrips)
      : CPanBitmapWnd(1002, L"Pan", pDoc, L"SLNR_AAD0DCB2-0987-4228-B129-8B47C11592C2"), m_iStrips(iStrips) {}
  BOOL GetStripPlanes(std::vector<C3DSlicePlane>& planes, std::vector<std::pair<int, int>>& strips) override {
    const C3DSlicePlane& p = m_slicePlane;
    const C3DVectorD horizontal = p.vectVertical.Cross(p.vectNormal).Normalized();
    planes.clear(), strips.clear();
    for (int k = 0; k < m_iStrips; ++k) {
      const int left = k * kWidth / m_iStrips, right = (k + 1) * kWidth / m_iStrips;
      C3DSlicePlane strip = p;
      strip.fWidthVx = right - left;
      strip.vectCenter = p.vectCenter + horizontal * ((left + right) / 2.0 - p.fWidthVx / 2);
      planes.push_back(strip);
      strips.emplace_back(left, right - left);
    }
    return TRUE;
  }
  int m_iStrips;
};

void SetImage(CBitmapWnd& wnd, BOOL bTexture) {
  CArray2D<unsigned short> raw(0, kWidth - 1, 0, kHeight - 1);
  C3DSlicePlane plane;
  plane.fWidthVx = kWidth, plane.fHeightVx = kHeight, plane.fMMPerVoxel = 0.1;
  plane.bHighResolution = bTexture;
  plane.vectNormal = C3DVectorD(0, 1, 0), plane.vectVertical = C3DVectorD(0, 0, 1);
  plane.vectCenter = C3DVectorD(kWidth / 2.0, 300, kHeight / 2.0);
  wnd.AddRawImage(plane, raw, nullptr);
  wnd.m_a2dRGBImage.SetBoundsWithMode(0, kWidth - 1, 0, kHeight - 1, 0);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      wnd.m_a2dRGBImage(x, y) = RGBQUAD{static_cast<BYTE>(128 + 100 * std::sin(x * 0.05)),
                                        static_cast<BYTE>(128 + 100 * std::cos(y * 0.03)), static_cast<BYTE>(x ^ y), 0};
  wnd.m_dAspectRatio = static_cast<double>(kHeight) / kWidth;
  wnd.LayoutImage(kWidth, kHeight, TRUE);
  wnd.m_bShowRulers = FALSE;
}

void Strips(benchmark::State& state) {
  App();
  CSellanDoc doc;
  doc.SetToolMode(1, 0);
  CCurveData& curve = doc.m_splines[L"SLNR_AAD0DCB2-0987-4228-B129-8B47C11592C2"];
  curve.m_dmmMidSagittalLinePos = 40;
  if (state.range(1)) doc.m_implants.AddObject(new CRectangleImplant, TRUE, FALSE);
  CStripPanWnd wnd(&doc, static_cast<int>(state.range(0)));
  if (!wnd.Create(nullptr, CRect(0, 0, kWidth, kHeight), 1002, false)) {
    state.SkipWithError("no window");
    return;
  }
  SetImage(wnd, FALSE);
  wnd.SetLineStyle(3, 2, FALSE);
  wnd.SetLinePosClient(1, kWidth / 3, TRUE, FALSE);
  wnd.SetLinePosClient(2, kHeight / 2, TRUE, FALSE);
  for (int k = 0; k < 12; ++k) wnd.AddStrip(100 + 60 * k, 110 + 60 * k, FALSE);  // selected sections
  QImage target(kWidth, kHeight, QImage::Format_RGB32);
  CDC dc(&target);
  if (wnd.ComposeStrips().isNull()) {
    state.SkipWithError("no GL context");
    return;
  }
  for (auto _ : state) {
    wnd.Draw(&dc, CRect(0, 0, kWidth, kHeight));
    benchmark::DoNotOptimize(target.bits());
  }
  wnd.DestroyWindow();
}

void SingleTexture(benchmark::State& state) {
  App();
  CSellanDoc doc;
  if (state.range(0)) doc.m_implants.AddObject(new CRectangleImplant, TRUE, FALSE);
  CBitmapWnd wnd(1, L"Single", &doc);
  if (!wnd.Create(nullptr, CRect(0, 0, kWidth, kHeight), 1, false)) {
    state.SkipWithError("no window");
    return;
  }
  SetImage(wnd, TRUE);
  wnd.PrepareTextureImage();
  QImage target(kWidth, kHeight, QImage::Format_RGB32);
  CDC dc(&target);
  for (auto _ : state) {
    wnd.Draw(&dc, CRect(0, 0, kWidth, kHeight));
    benchmark::DoNotOptimize(target.bits());
  }
  wnd.DestroyWindow();
}

}  // namespace

// Strips: (strip count, 3D object 0 or 1); SingleTexture: (3D object 0 or 1).
BENCHMARK(Strips)->ArgsProduct({{50, 200}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SingleTexture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
