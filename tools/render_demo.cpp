// render_demo [<output folder>]
// The rendering road of the viewer without its windows: makes the demo CT task in
// <output folder>/task when it is missing, loads it through the rendering engine proxy (the
// library libRavoE.so beside this program), and writes an axial slice, a panorama along the demo
// arch and a 3D rendering as axial_slice.png, panorama.png and volume_rendering.png into the
// output folder (default: build/demo, the folder "demo" beside the program's folder), printing
// each path. Exit code 0 when all three were written; 1 with the reason on standard error when the
// task cannot be made, the load fails (the library's reason) or an image is missing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QImage>

#include "platform/text/Text.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/imagedata/CurveDocument.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/proxy/SellanDoc.h"

namespace {

// The demo task's size: the whole phantom at half a millimetre.
demo::PhantomOptions DemoOptions() {
  demo::PhantomOptions options;
  options.nx = 200;
  options.ny = 200;
  options.nz = 150;
  options.voxel = 0.5;
  return options;
}

class CDemoDoc : public CEngineDocument {
 public:
  // The proxy's two ends of a load: the volume, or the views told that the load failed.
  void OnVolumeLoaded(const CVolumeInfo& info, const std::wstring& strStatusID, const std::wstring& strMetaData,
                      double dHUSlope, double dHUIntercept, int iHUReliability, double dWindowWidth,
                      double dWindowCenter, bool bInformNexa, bool bInitialLutAdopted) override {
    CEngineDocument::OnVolumeLoaded(info, strStatusID, strMetaData, dHUSlope, dHUIntercept, iHUReliability,
                                    dWindowWidth, dWindowCenter, bInformNexa, bInitialLutAdopted);
    loadEnded = true;
  }
  void UpdateAllViews(void* pSender, LPARAM lHint, void* pHint) override {
    (void)pSender, (void)pHint;
    if (lHint == kLoadFailedHint) loadEnded = loadFailed = true;
  }
  void OnSliceRendered(const C3DSlicePlane& plane, const CArray2D<unsigned short>& image,
                       const CArray2D<unsigned char>* pMask, const std::wstring& strUID) override {
    (void)plane, (void)pMask;
    if (strUID == L"DemoPanorama") panorama = image;  // a copy: the buffer goes when this returns
  }
  CArray2D<unsigned short> panorama;
  bool loadEnded = false;
  bool loadFailed = false;
  static constexpr LPARAM kLoadFailedHint = 0x70;
};

bool Pump(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Grey image of 16-bit samples stretched from their smallest to their largest value; row 0 of
// the samples is the bottom row.
QImage GreyImage(const CArray2D<unsigned short>& image) {
  const int w = image.m_iXMax - image.m_iXMin + 1, h = image.m_iYMax - image.m_iYMin + 1;
  QImage out(w, h, QImage::Format_Grayscale8);
  if (w <= 0 || h <= 0) return QImage();
  // The window from the 2nd to the 99.8th percentile: air and a few bright voxels do not flatten it.
  std::vector<unsigned short> sorted(image.m_ptData, image.m_ptData + image.m_llCount);
  std::sort(sorted.begin(), sorted.end());
  const int low = sorted[sorted.size() * 2 / 100], high = sorted[sorted.size() * 998 / 1000];
  const double range = std::max(1, high - low);
  for (int y = 0; y < h; ++y) {
    uchar* line = out.scanLine(h - 1 - y);
    for (int x = 0; x < w; ++x)
      line[x] = static_cast<uchar>(
          std::clamp(255.0 * (image(image.m_iXMin + x, image.m_iYMin + y) - low) / range + 0.5, 0.0, 255.0));
  }
  return out;
}

QImage ColourImage(const CArray2D<RGBQUAD>& image) {
  const int w = image.m_iXMax - image.m_iXMin + 1, h = image.m_iYMax - image.m_iYMin + 1;
  if (w <= 0 || h <= 0) return QImage();
  QImage out(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(h - 1 - y));
    for (int x = 0; x < w; ++x) {
      const RGBQUAD& q = image(image.m_iXMin + x, image.m_iYMin + y);
      line[x] = qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
  }
  return out;
}

bool Save(const QImage& image, const std::filesystem::path& path) {
  if (image.isNull() || !image.save(QString::fromStdString(path.string()), "PNG")) {
    std::fprintf(stderr, "render_demo: could not write %s\n", path.string().c_str());
    return false;
  }
  std::printf("%s\n", path.string().c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
  const std::filesystem::path out = argc > 1 ? std::filesystem::path(argv[1]) : program.parent_path().parent_path() / "demo";
  const std::filesystem::path taskFolder = out / "task";
  const std::filesystem::path volume = taskFolder / "CT_0.vol";
  const demo::PhantomOptions options = DemoOptions();
  std::error_code ec;
  if (!std::filesystem::exists(volume, ec)) {
    try {
      demo::WriteDemoTask(taskFolder.wstring(), options, false);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "render_demo: the demo task could not be made in %s: %s\n", taskFolder.string().c_str(),
                   e.what());
      return 1;
    }
  }
  if (!std::filesystem::exists(volume, ec)) {
    std::fprintf(stderr, "render_demo: the demo task could not be made in %s\n", taskFolder.string().c_str());
    return 1;
  }

  CDemoDoc doc;
  CRenderingEngine engine;
  if (!engine.Initialize_(&doc)) {
    std::fprintf(stderr, "render_demo: the rendering library could not be bound\n");
    return 1;
  }
  const bool queued = engine.LoadVolume(volume.wstring().c_str(), L"demo", 4000, 1000, L"");
  if (!queued || !Pump([&] { return doc.loadEnded; }) || doc.loadFailed) {
    const std::string& reason = engine.GetLoadError();
    std::fprintf(stderr, "render_demo: the volume %s was not loaded: %s\n", volume.string().c_str(),
                 !reason.empty()          ? reason.c_str()
                 : !queued || doc.loadEnded ? "the rendering library named no reason"
                                            : "no answer from the rendering library");
    engine.Shutdown();
    return 1;
  }
  const double nx = doc.m_dXLen, ny = doc.m_dYLen, nz = doc.m_dZLen;
  // Millimetres to voxels of the loaded volume (a task made elsewhere may have another grid).
  const double voxel = doc.m_dVoxelSizeZ > 0 ? doc.m_dVoxelSizeZ : options.voxel;
  bool ok = true;

  // Axial slice through the lower teeth.
  const demo::CDentalPhantom phantom(options);
  std::vector<demo::CDentalPhantom::Tooth> lower;
  for (const auto& tooth : phantom.Teeth())
    if (!tooth.upper) lower.push_back(tooth);
  std::sort(lower.begin(), lower.end(), [](const auto& a, const auto& b) { return a.u < b.u; });
  const double zTeeth = lower.empty() ? nz / 2 : (lower.front().cej + lower.front().apex) / 2 / voxel;
  C3DSlicePlane axial;
  axial.vectNormal = {0, 0, 1};
  axial.vectVertical = {0, 1, 0};
  axial.vectCenter = {nx / 2, ny / 2, zTeeth};
  axial.iWidthPx = static_cast<int>(nx);
  axial.iHeightPx = static_cast<int>(ny);
  axial.fWidthVx = nx;
  axial.fHeightVx = ny;
  axial.fLayerThickness = voxel;
  axial.szUID = L"DemoAxial";
  CArray2D<unsigned short> slice;
  ok &= engine.RenderSlice(axial, L"render_demo", FALSE, &slice) && Save(GreyImage(slice), out / "axial_slice.png");

  // Panorama along the lower arch through the teeth centres (millimetres), drawn on an axial
  // attitude in the volume's own frame.
  struct DemoCurveDocument : ICurveDocument {
    double voxelSize = 1;
    CVector3D<double> size;
    double GetVoxelSize() const override { return voxelSize; }
    CVector3D<double> GetVolumeSize() const override { return size; }
    int GetBinningHigh() const override { return 0; }
    CCrossSectionImageData* GetCrossSectionImageData(const std::wstring&) override { return nullptr; }
    CPanoramaImageData* GetPanoramaImageData(const std::wstring&) override { return nullptr; }
    BOOL IsPanoramaAnnotationOnPlane(const C3DSlicePlane&) const override { return FALSE; }
  } curveDocument;
  curveDocument.voxelSize = voxel;
  curveDocument.size = {nx, ny, nz};
  CAttitude axialAttitude;
  axialAttitude.v3dup = {0, 0, 1};
  axialAttitude.v3dfore = {0, 1, 0};
  axialAttitude.UpdateRight();
  axialAttitude.v3dvolumeCenter = curveDocument.size / 2.0;
  axialAttitude.v3dcuboid = curveDocument.size;
  CCurveData arch(0.5, &curveDocument, L"DemoArch");
  arch.SetAttitude(&axialAttitude);
  const CVector3D<double> centreMM = curveDocument.size / 2.0 * voxel;
  for (std::size_t i = 0; i < lower.size(); i += 2)
    arch.AddPoint({lower[i].x + centreMM.x, lower[i].y + centreMM.y, zTeeth * voxel});
  if (!lower.empty()) arch.AddPoint({lower.back().x + centreMM.x, lower.back().y + centreMM.y, zTeeth * voxel});
  C3DSlicePlane pano;
  pano.vectVertical = {0, 0, 1};
  pano.vectCenter = {nx / 2, ny / 2, zTeeth};
  pano.fMMPerVoxel = voxel;
  pano.fHeightVx = nz * 0.6;
  pano.iWidthPx = 320;
  pano.iHeightPx = static_cast<int>(nz * 0.6);
  pano.fLayerThickness = 6;
  pano.szUID = L"DemoPanorama";
  ok &= engine.RenderPanorama(pano, arch) && Pump([&] { return doc.panorama.m_llCount > 1; }) &&
        Save(GreyImage(doc.panorama), out / "panorama.png");

  // The 3D rendering from the front.
  C3DSlicePlane front;
  front.vectNormal = {0, -1, 0};
  front.vectVertical = {0, 0, 1};
  front.vectCenter = {nx / 2, ny / 2, nz / 2};
  front.dDistanceFromEye = 4 * nx;
  front.iWidthPx = 512;
  front.iHeightPx = 512;
  front.szUID = L"DemoRavo";
  CRavoImageData ravo;
  ravo.iImageQuality = 9;
  ravo.dFOVAngleDegrees = 30;
  CArray2D<RGBQUAD> rendering;
  // The first picture after a load may be cast before the ray caster's set-up is complete.
  ok &= engine.RenderRavo(0, front, ravo, nullptr, FALSE, &rendering) &&
        engine.RenderRavo(0, front, ravo, nullptr, FALSE, &rendering) &&
        Save(ColourImage(rendering), out / "volume_rendering.png");

  engine.Shutdown();
  return ok ? 0 : 1;
}
