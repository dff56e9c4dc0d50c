// load_demo_task <folder> [--binning B] [--filter T] [--radius R]
// Loads the CT volume of a task folder with the volume reader (CT_<id>.vol, else the legacy pair
// Volume.0 / Volume.1) and prints the volume description, then loads it again through the
// rendering library (libRavoE.so beside this program) as the viewer does, prints what the
// library's load-finished event reports, and renders an axial slice, a volume rendering and a
// panorama into axial_slice.bmp, volume_rendering.bmp and panorama.bmp beside the task folder.
#include <dlfcn.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/BinaryStorage/CtTaskConstant.h"
#include "nodetree/Node.h"
#include "nodetree/TripleData.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "rendering/frame/RavoEExports.h"
#include "rendering/volume/Array2D.h"
#include "rendering/volume/Bmp.h"
#include "rendering/volume/VolumeSettings.h"
#include "rendering/volume/VolumeShort.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: load_demo_task <folder> [--binning B] [--filter 0|1|2] [--radius R]\n");
  return 2;
}

// Prints whole tens of percent as the load goes.
class CPrintProgress : public CCallBack {
 public:
  bool Progress(double dPercent) override {
    const int tens = static_cast<int>(dPercent / 10.0);
    if (m_bTerminal && tens > m_iLast) {
      m_iLast = tens;
      std::printf("  %3d %%\r", tens * 10);
      std::fflush(stdout);
    }
    return true;
  }

 private:
  int m_iLast = -1;
  bool m_bTerminal = ::isatty(STDOUT_FILENO) != 0;
};

// The task's volume file: CT_0.vol when present, else the first CT_*.vol in name order.
std::wstring FindVolumeFile(const std::wstring& folder) {
  const std::wstring first = plat::JoinPath(folder, L"CT_0.vol");
  if (plat::IsRegularFile(first)) return first;
  for (const auto& e : plat::ListDirectory(folder, L"CT_*.vol"))
    if (!e.isDirectory) return plat::JoinPath(folder, e.name);
  return first;
}

// The rendering library's events, handed over from its job thread: the load's and the first
// rendering-finished event.
std::mutex g_eventLock;
std::condition_variable g_eventArrived;
std::string g_strLoadFinished;
std::string g_strRenderFinished;

std::string OnLibraryEvent(const std::string&, const std::string& text) {
  CXmlBin event;
  event.LoadFromText(text);
  const std::string name = event.GetNode().GetName();
  if (name == "OnLoadVolumeFinished" || name == "OnRenderingFinished") {
    std::lock_guard<std::mutex> lock(g_eventLock);
    (name == "OnLoadVolumeFinished" ? g_strLoadFinished : g_strRenderFinished) = event.m_strData0;
    g_eventArrived.notify_all();
  }
  return "OK";
}

// The text of an event once it has come (empty after ten minutes).
std::string WaitForEvent(const std::string& text) {
  std::unique_lock<std::mutex> lock(g_eventLock);
  g_eventArrived.wait_for(lock, std::chrono::minutes(10), [&] { return !text.empty(); });
  return text;
}

std::string Value(const CNode& node, const std::string& path) {
  return node.GetCopyByPath(path).GetAttribute("value").GetValue();
}

// One command of the library: the parameters as child values, the reply's node.
CNode Command(RavoEForwardProxyFunc forward, const std::string& command,
              const std::vector<std::pair<std::string, std::string>>& params) {
  CNode node(command);
  for (const auto& [name, value] : params) node.GetOrCreatePath(name).Attribute("value").AssignValue(value);
  CXmlBin param;
  param.SetNode(node);
  CXmlBin reply;
  reply.LoadFromText(forward(command, param.SaveToString()));
  return reply.GetNode();
}

// A 16-bit image as an 8-bit grey bitmap, the 1st to the 99th percentile of its non-zero values
// stretched over 0..255. False when nothing could be written.
bool SaveGreyBitmap(const unsigned short* pusPixels, int iWidth, int iHeight, const std::wstring& path) {
  if (!pusPixels || iWidth <= 0 || iHeight <= 0) return false;
  const std::size_t n = static_cast<std::size_t>(iWidth) * static_cast<std::size_t>(iHeight);
  std::vector<unsigned short> sorted;
  for (std::size_t i = 0; i < n; ++i)
    if (pusPixels[i] != 0) sorted.push_back(pusPixels[i]);
  std::sort(sorted.begin(), sorted.end());
  const double lo = sorted.empty() ? 0.0 : sorted[sorted.size() / 100];
  const double hi = sorted.empty() ? 1.0 : sorted[sorted.size() - 1 - sorted.size() / 100];
  CArray2D<unsigned char> grey(0, iWidth - 1, 0, iHeight - 1);
  for (std::size_t i = 0; i < n; ++i) {
    const double v = (pusPixels[i] - lo) / std::max(1.0, hi - lo) * 255.0;
    grey.m_ptData[i] = static_cast<unsigned char>(std::clamp(v, 0.0, 255.0));
  }
  CBmp_<0> bmp;
  bmp.Create(grey);
  return bmp.Save(path);
}

// Renders an axial slice through the middle of the loaded volume (synchronously) and a panorama
// along a dental arch (as a job), as the viewer asks for them, and saves both as bitmaps beside
// the task folder.
void RenderDemoImages(RavoEForwardProxyFunc forward, const std::string& id, const CNode& loaded,
                      const std::wstring& taskFolder) {
  const auto number = [&](const char* path) { return plat::ParseDouble(Value(loaded, path)); };
  const double nx = number("VolumeInfo/iXLen"), ny = number("VolumeInfo/iYLen"), nz = number("VolumeInfo/iZLen");
  const double gx = number("VolumeInfo/dVoxelSizeX"), gz = number("VolumeInfo/dVoxelSizeZ");
  const std::wstring outFolder = plat::FolderOf(taskFolder);
  const auto vec = [](double x, double y, double z) { return plat::FormatText("%.15f,%.15f,%.15f", x, y, z); };
  // The viewer's frame is the volume's turned by its angles about the z axis through its centre:
  // the demo geometry below is laid out in the volume's frame and turned into the viewer's.
  const double theta = (number("VolumeInfo/fAntiAliasingAngleInDegree") + number("VolumeInfo/dInitialAngleInDegree")) *
                       3.14159265358979 / 180.0;
  const auto turn = [&](double x, double y, double& rx, double& ry) {
    rx = x * std::cos(theta) - y * std::sin(theta);
    ry = x * std::sin(theta) + y * std::cos(theta);
  };
  double vx = 0, vy = 0;
  turn(0, -1, vx, vy);  // the front of the face up in the axial image

  // Axial: the plane z = const through the volume's centre, 512 x 512 pixels over the whole X-Y extent.
  const CNode slice = Command(forward, "RenderSlice",
                              {{"strInstanceId", id},
                               {"bIsAsync", "0"},
                               {"Attitude/v3ddNormal", vec(0, 0, 1)},
                               {"Attitude/v3ddVertical", vec(vx, vy, 0)},
                               {"Attitude/v3ddImageCenter", vec(nx / 2, ny / 2, nz / 2)},
                               {"ImageSize/iWidth", "512"},
                               {"ImageSize/iHeight", "512"},
                               {"Slice/dmmThickness", plat::FormatText("%g", 1.0)},
                               {"Slice/dImagingAreaWidth", plat::FormatText("%g", nx)},
                               {"Slice/dImagingAreaHeight", plat::FormatText("%g", ny)}});
  if (Value(slice, "ulReturnValue") == "0") {
    const auto* pus = reinterpret_cast<const unsigned short*>(
        static_cast<std::uintptr_t>(std::strtoull(Value(slice, "pucImage").c_str(), nullptr, 10)));
    const std::wstring path = plat::JoinPath(outFolder, L"axial_slice.bmp");
    const bool saved = SaveGreyBitmap(pus, 512, 512, path);
    std::printf("Axial slice:       512 x 512 pixels, slab 1 mm, %s ms%s%s\n", Value(slice, "ulElapsedTime").c_str(),
                saved ? ", saved to " : " (not saved)", saved ? plat::ToNativePath(path).c_str() : "");
  } else {
    std::printf("Axial slice:       refused (%s)\n", Value(slice, "ulReturnValue").c_str());
  }

  // Volume rendering: the initial look-up table of the load, seen from the front of the face in a
  // parallel view that holds the whole field of view, 512 x 512 pixels.
  // First the viewer's marking table: no label is shown (the load leaves label 0 opaque red).
  CNode marking("SetLUTForMarking");
  marking.GetOrCreatePath("strInstanceId").Attribute("value").AssignValue(id);
  marking.GetOrCreatePath("iVersion").Attribute("value").AssignValue("1");
  marking.GetOrCreatePath("iSegment").Attribute("value").AssignValue("0");
  CXmlBin markingParam;
  markingParam.SetNode(marking);
  markingParam.m_strData1.assign(256 * (4 + 8), '\0');  // 256 colours, then 256 opacities
  forward("SetLUTForMarking", markingParam.SaveToString());
  double fx = 0, fy = 0;
  turn(0, -1, fx, fy);
  const double reach = 3.0 * std::max({nx, ny, nz});
  const CNode volume = Command(
      forward, "RenderImage",
      {{"strInstanceId", id},
       {"bIsAsync", "0"},
       {"uiImageType", "1"},
       {"ImageSize/iWidth", "512"},
       {"ImageSize/iHeight", "512"},
       {"Attitude/v3ddPoi", vec(nx / 2, ny / 2, nz / 2)},
       {"Attitude/v3ddEye", vec(nx / 2 + reach * fx, ny / 2 + reach * fy, nz / 2)},
       {"Attitude/v3ddUp", vec(0, 0, 1)},
       {"Ravo/uiImageResolution", "512"},
       {"Ravo/iProjectionMethod", "1"},
       {"Ravo/ddegFovAngle", "80"},
       {"Ravo/dZoom", plat::FormatText("%.6f", 0.6 * std::max(nx, nz) / std::tan(40.0 * 3.14159265358979 / 180.0))}});
  if (Value(volume, "ulReturnValue") == "0") {
    const int w = std::atoi(Value(volume, "iWidth").c_str()), h = std::atoi(Value(volume, "iHeight").c_str());
    const auto* puc = reinterpret_cast<const unsigned char*>(
        static_cast<std::uintptr_t>(std::strtoull(Value(volume, "pucImage").c_str(), nullptr, 10)));
    // Bottom-up BGRA pixels, as a 24-bit bitmap stores its rows.
    CBmp24_<0> bmp;
    bmp.Create(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c)
          bmp.Pixels()[static_cast<std::size_t>(y) * static_cast<std::size_t>(bmp.m_iStride) + 3 * x + c] =
              puc[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + x) * 4 + c];
    const std::wstring path = plat::JoinPath(outFolder, L"volume_rendering.bmp");
    const bool saved = bmp.Save(plat::ToNativePath(path));
    std::printf("Volume rendering:  %d x %d pixels, %s ms%s%s\n", w, h, Value(volume, "ulElapsedTime").c_str(),
                saved ? ", saved to " : " (not saved)", saved ? plat::ToNativePath(path).c_str() : "");
  } else {
    std::printf("Volume rendering:  refused (%s)\n", Value(volume, "ulReturnValue").c_str());
  }

  // Panorama: half an ellipse in front of the field of view's centre, opening toward the back (+y),
  // at mid height; the image 600 pixels wide and 90 % of the volume high, a 5 mm slab.
  CNode request("RenderPanorama");
  request.GetOrCreatePath("strInstanceId").Attribute("value").AssignValue(id);
  CNode& points = request.GetOrCreatePath("CCardinalSpline3D/ControlPoints");
  const double cx = nx * gx / 2, cy = ny * gx / 2, z = nz * gz / 2;
  const double a = std::min(27.0, 0.4 * nx * gx), b = std::min(42.0, 0.45 * ny * gx);
  for (int i = 0; i <= 8; ++i) {
    const double angle = (i / 8.0 - 0.5) * 3.14159265358979;
    CNode point("Point");
    double px = 0, py = 0;
    turn(a * std::sin(angle), 0.25 * b - b * std::cos(angle), px, py);
    point.Attribute("value").AssignValue(vec(cx + px, cy + py, z));
    points.AddChild(point);
  }
  request.GetOrCreatePath("v3ddUp").Attribute("value").AssignValue(vec(0, 0, 1));
  request.GetOrCreatePath("dmmImageHeight").Attribute("value").AssignValue(plat::FormatText("%g", 0.9 * nz * gz));
  request.GetOrCreatePath("dmmThickness").Attribute("value").AssignValue("5");
  request.GetOrCreatePath("ipixelImageWidth").Attribute("value").AssignValue("600");
  CXmlBin param;
  param.SetNode(request);
  CXmlBin reply;
  reply.LoadFromText(forward("RenderPanorama", param.SaveToString()));
  if (Value(reply.GetNode(), "ulReturnValue") != "0") {
    std::printf("Panorama:          refused (%s)\n", Value(reply.GetNode(), "strErrorString").c_str());
    return;
  }
  std::istringstream in(WaitForEvent(g_strRenderFinished));
  const CNode event(in);
  const int w = std::atoi(Value(event, "iWidth").c_str()), h = std::atoi(Value(event, "iHeight").c_str());
  auto* pus = reinterpret_cast<unsigned short*>(
      static_cast<std::uintptr_t>(std::strtoull(Value(event, "pucImage").c_str(), nullptr, 10)));
  const std::wstring path = plat::JoinPath(outFolder, L"panorama.bmp");
  const bool saved = SaveGreyBitmap(pus, w, h, path);
  delete[] reinterpret_cast<unsigned char*>(pus);  // the event's buffer is the receiver's
  std::printf("Panorama:          %d x %d pixels along a %s, slab 5 mm, %s ms%s%s\n", w, h, "demo arch",
              Value(event, "ulElapsedTime").c_str(), saved ? ", saved to " : " (not saved)",
              saved ? plat::ToNativePath(path).c_str() : "");
}

// Loads the task through libRavoE.so as the viewer does; 0 when the load succeeded.
int LoadThroughLibrary(const std::wstring& file, const FilterParameters& param) {
  const std::string library = plat::ToNativePath(plat::JoinPath(plat::FolderOf(plat::GetModuleFileName()), L"libRavoE.so"));
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  const auto init = handle ? reinterpret_cast<PFN_g_InitFunc>(::dlsym(handle, "g_InitFunc")) : nullptr;
  if (!init) {
    std::fprintf(stderr, "load_demo_task: cannot load %s\n", library.c_str());
    return 1;
  }
  RavoEForwardProxyFunc forward = nullptr;
  init(&OnLibraryEvent, &forward);
  const CNode engine = Command(forward, "InitEngine", {});
  const std::string id = Value(engine, "Constants/strInstanceId");
  std::printf("\nRendering library: %s %s, engine %s\n", Value(engine, "VersionInfo/strProductName").c_str(),
              Value(engine, "VersionInfo/strFileVersion").c_str(), id.c_str());
  const auto start = std::chrono::steady_clock::now();
  const CNode queued = Command(forward, "LoadVolume",
                               {{"strInstanceId", id},
                                {"strhexwstrFullPathNameVolume", WStringToHexText(file)},
                                {"iBinning", std::to_string(param.iBinning)},
                                {"iFilterType", std::to_string(param.iFilterType)},
                                {"iRadius", std::to_string(param.iRadius)}});
  if (Value(queued, "ulReturnValue") != "0") {
    std::fprintf(stderr, "load_demo_task: LoadVolume refused: %s\n", Value(queued, "strErrorString").c_str());
    return 1;
  }
  const std::string text = WaitForEvent(g_strLoadFinished);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::istringstream in(text);
  const CNode event(in);
  const bool ok = Value(event, "ulReturnValue") == "0";
  std::printf("Load job:          %s, %s in %.2f s\n", Value(queued, "strThreadId").c_str(),
              ok ? "finished" : "failed", seconds);
  if (!ok) {
    const std::string reason = Value(event, "strErrorString");
    std::fprintf(stderr, "load_demo_task: the rendering library did not load the volume: %s\n",
                 reason.empty() ? "no reason given" : reason.c_str());
  }
  if (ok) {
    std::printf("Volume:            %s x %s x %s samples of %s x %s x %s mm, binning %s%s\n",
                Value(event, "VolumeInfo/iXLen").c_str(), Value(event, "VolumeInfo/iYLen").c_str(),
                Value(event, "VolumeInfo/iZLen").c_str(), Value(event, "VolumeInfo/dVoxelSizeX").c_str(),
                Value(event, "VolumeInfo/dVoxelSizeY").c_str(), Value(event, "VolumeInfo/dVoxelSizeZ").c_str(),
                Value(event, "VolumeInfo/iBinning").c_str(),
                Value(event, "VolumeInfo/bBinningChanged") == "1" ? " (raised to fit into memory)" : "");
    std::printf("Modality:          %s, view angle %s degrees%s\n", Value(event, "DataType/strModality").c_str(),
                Value(event, "VolumeInfo/dInitialAngleInDegree").c_str(),
                Value(event, "VolumeInfo/bIsStitchedVolume") == "1" ? ", stitched" : "");
    const double slope = plat::ParseDouble(Value(event, "VolumeInfo/fS2HuSlope").c_str());
    const double intercept = plat::ParseDouble(Value(event, "VolumeInfo/fS2HuIntercept").c_str());
    std::printf("HU coefficients:   HU = %.6f * stored %c %.3f\n", slope, intercept < 0 ? '-' : '+',
                std::abs(intercept));
    std::printf("Initial 3D window: level %s, width %s (CT values 0..7999, opacity curve %s)\n",
                Value(event, "InitialLut/CMultiVOI/CVOI2/iWindowLevel").c_str(),
                Value(event, "InitialLut/CMultiVOI/CVOI2/iWindowWidth").c_str(),
                Value(event, "InitialLut/CMultiVOI/CVOI2/iOpacityCurveType").c_str());
    RenderDemoImages(forward, id, event, plat::FolderOf(file));
  }
  Command(forward, "ReleaseVolume", {{"strInstanceId", id}});
  Command(forward, "FinalizeEngine", {{"strInstanceId", id}});
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') return Usage();
  const plat::ClassicLocaleScope numberText;  // the report in the C locale's number form
  FilterParameters param{1, 0, 0};
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const int value = std::atoi(argv[++i]);
    if (arg == "--binning")
      param.iBinning = value;
    else if (arg == "--filter")
      param.iFilterType = value;
    else if (arg == "--radius")
      param.iRadius = value;
    else
      return Usage();
  }
  const std::wstring folder = plat::WithoutTrailingSeparator(plat::FullPath(plat::FromNativePath(argv[1])));
  const std::wstring file = FindVolumeFile(folder);
  const bool legacy = !plat::IsRegularFile(file) && plat::FileNameOf(file) == L"CT_0.vol" &&
                      plat::IsRegularFile(plat::JoinPath(folder, L"Volume.0")) &&
                      plat::IsRegularFile(plat::JoinPath(folder, L"Volume.1"));
  CVolumeShort<> volume(ReadVolumeSettings());  // the user's settings, read once before the load
  CPrintProgress progress;
  volume.m_pProgress = &progress;
  const auto start = std::chrono::steady_clock::now();
  const int rc = legacy ? volume.LoadLegacyVolumeByXZPlane(folder, param) : volume.LoadZoomedVolumeByXZPlane(file, param);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (::isatty(STDOUT_FILENO)) std::printf("        \r");
  const std::string shown = plat::ToNativePath(legacy ? plat::JoinPath(folder, L"Volume.0 / Volume.1") : file);
  if (rc != 0) {
    std::fprintf(stderr, "load_demo_task: cannot load %s (result %d): %s\n", shown.c_str(), rc,
                 volume.m_strError.c_str());
    return 1;
  }
  unsigned short lo = 0, hi = 0;
  volume.FindMinMax16(lo, hi);
  const double slope = volume.GetHuSlope();
  const double intercept = volume.GetHuIntercept();
  const unsigned reliability = volume.GetHuValueReliability();
  float gMin = 0, gMax = 0, gMean = 0, gSd = 0;
  const bool haveStats = volume.GetGrayScaleRange(&gMin, &gMax, &gMean, &gSd, -1);
  static const char* const kReliability[] = {"no calibration", "user-defined", "system"};

  std::printf("Volume file:       %s%s\n", shown.c_str(), legacy ? " (legacy pair)" : "");
  std::printf("Loaded in:         %.2f s (binning %d, filter %d, radius %d)\n", seconds, param.iBinning,
              param.iFilterType, param.iRadius);
  std::printf("Samples:           %d x %d x %d (x %d..%d, y %d..%d, z %d..%d)\n", volume.XLen(), volume.YLen(),
              volume.ZLen(), volume.m_iXMin, volume.m_iXMax, volume.m_iYMin, volume.m_iYMax, volume.m_iZMin,
              volume.m_iZMax);
  std::printf("File samples:      %d x %d x %d\n", volume.m_iOriginalXLen, volume.m_iOriginalYLen,
              volume.m_iOriginalZLen);
  std::printf("Voxel size:        %g x %g x %g mm\n", volume.m_tfXGridSize, volume.m_tfYGridSize, volume.m_tfZGridSize);
  std::printf("Extent:            %g x %g x %g mm\n", volume.m_tfXLen, volume.m_tfYLen, volume.m_tfZLen);
  std::printf("Stored values:     %d..%d (allowed %d..%d)\n", static_cast<short>(lo), static_cast<short>(hi),
              volume.m_tsSMin, volume.m_tsSMax);
  std::printf("Hounsfield units:  %.1f..%.1f\n", slope * static_cast<short>(lo) + intercept,
              slope * static_cast<short>(hi) + intercept);
  std::printf("Material range:    %g..%g (F2S slope %g, intercept %g)\n", volume.m_tfFMin, volume.m_tfFMax,
              volume.m_tfF2SSlope, volume.m_tfF2SIntercept);
  std::printf("HU coefficients:   HU = %.6f * stored %c %.3f (%s)\n", slope, intercept < 0 ? '-' : '+',
              std::abs(intercept), kReliability[reliability]);
  if (haveStats)
    std::printf("Grey statistics:   min %g, max %g, mean %g, sd %g (stored values; mean %.1f HU)\n", gMin, gMax,
                gMean, gSd, slope * gMean + intercept);
  else
    std::printf("Grey statistics:   none (no block in the statistics region)\n");
  std::printf("Anti-aliasing:     %g degrees\n", volume.m_tfAntiAliasAngleInDegree);
  if (volume.m_additionalInfo.m_bIsValid)
    std::printf("Acquisition:       %s, reconstruction %s, %g mA, %g kV\n",
                volume.m_additionalInfo.m_strAcquisitionModeId.c_str(),
                volume.m_additionalInfo.m_strReconstructionFilterId.c_str(), volume.m_additionalInfo.m_tfmaTubeCurrent,
                volume.m_additionalInfo.m_tfkvTubeVoltage);

  CCtTaskConstant status(true);
  if (status.ReadFromDirectory(folder))
    std::printf("CT task:           %s, patient %s, %s (%s)\n", status.CtTaskId.c_str(), status.PatientID.c_str(),
                status.ImageDateTime.c_str(), status.CtStatus.c_str());
  return LoadThroughLibrary(legacy ? plat::JoinPath(folder, L"Volume.0") : file, param);
}
