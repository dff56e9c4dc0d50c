// load_demo_task <folder> [--binning B] [--filter T] [--radius R]
// Loads the CT volume of a task folder with the volume reader (CT_<id>.vol, else the legacy pair
// Volume.0 / Volume.1) and prints the volume description.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fs/FileSystem.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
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
  return 0;
}
