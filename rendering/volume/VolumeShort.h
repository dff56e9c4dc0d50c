// The rendering library's 16-bit CT volume: a CArray3D<short> with the header values of its file.
//
// Two file forms are read:
//  - the current volume file "CT_<id>.vol": a version text, a node-tree XML header and the samples
//    as the binary block of a CArray3D<short> (LoadZoomedVolumeByXZPlane);
//  - the legacy pair "Volume.0" (CSV header) and "Volume.1" (float samples) in one folder
//    (LoadLegacyVolumeByXZPlane).
// Both read the file plane by plane (planes of constant y), optionally binning and filtering while
// they go, and convert every value to the stored range m_tsSMin..m_tsSMax; m_tfF2SSlope and
// m_tfF2SIntercept record the mapping from material value to stored sample.
//
//   CVolumeShort<> volume(ReadVolumeSettings());          // registry settings, read once
//   volume.m_pProgress = &progress;                       // optional; may ask to stop
//   int rc = volume.LoadZoomedVolumeByXZPlane(L"/data/task/CT_0.vol", {2, 0, 2});
//   // rc 0 loaded, 1 file or header failed, 2 samples failed or stopped; m_strError tells why
//   double hu = volume.GetHuSlope() * volume(x, y, z) + volume.GetHuIntercept();
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/BinaryStorage/CsvStream.h"
#include "foundation/BinaryStorage/ifstreamBinary.h"
#include "rendering/volume/AdditionalVolumeInfo.h"
#include "rendering/volume/Array2D.h"
#include "rendering/volume/Array3D.h"
#include "rendering/volume/CallBack.h"
#include "rendering/volume/VolumeSettings.h"

// Load parameters of a volume: binning factor, median radius and filter type (0 none, 1 median,
// 2 mean over the binning cube).
struct FilterParameters {
  std::int32_t iBinning = 1;
  std::int32_t iRadius = 0;
  std::int32_t iFilterType = 0;
};

// Binning actually applied for a record: iBinning for types 1 and 2, 1 for type 0, 0 (refused by
// the plane reader) for any other type.
int EffectiveBinning(const FilterParameters& filterParam);

// Output index range of one axis of a binned read: (min + margin) / B .. (max - margin) / B, each
// quotient in single precision and truncated toward zero.
void BinnedRange(int iMin, int iMax, int iMargin, int iBinning, int& iOutMin, int& iOutMax);

template <class T = short, class TF = float>
class CVolumeShort : public CArray3D<T> {
 public:
  static_assert(sizeof(T) == 2, "16-bit samples");
  using CArray3D<T>::m_tDefault;

  // The settings of the loads and the Hounsfield queries (the defaults unless given).
  explicit CVolumeShort(const CVolumeSettings& settings = {});
  ~CVolumeShort() override;
  CVolumeShort(const CVolumeShort&) = delete;
  CVolumeShort& operator=(const CVolumeShort&) = delete;

  // The samples and every header value of another volume, in storage of its own; the settings,
  // the progress callback and the log channel stay this volume's.
  void CopyFrom(const CVolumeShort& from);

  // For the next load and the Hounsfield queries.
  void SetSettings(const CVolumeSettings& settings) { m_settings = settings; }
  const CVolumeSettings& GetSettings() const { return m_settings; }

  // ---- current volume file ----
  int LoadZoomedVolumeByXZPlane(const std::wstring& rwstrFullPathVolumeFileName,
                                FilterParameters filterparametersFilterParam);
  // The reader proper on a stream at the start of the file; closes the stream.
  int InsiderLoadZoomedVolumeByXZPlane(CifstreamBinary_<0>& rifstreambinaryIn,
                                       FilterParameters filterparametersFilterParam);

  // ---- legacy pair ----
  // rwstrFullPathVolumeDirName: the folder holding Volume.0 and Volume.1.
  int LoadLegacyVolumeByXZPlane(const std::wstring& rwstrFullPathVolumeDirName,
                                FilterParameters filterparametersFilterParam);
  int InsiderLoadLegacyVolumeByXYZPlane(CifstreamCsv_<0>& rifstreamcsvHeader, CifstreamBinary_<0>& rifstreambinaryIn,
                                        FilterParameters filterparametersFilterParam);

  // ---- plane reader ----
  // Reads the sample block (S = short for the current file, float for the legacy pair) from
  // llFirstSample, bins and filters it into this array and converts it to stored samples. A 16-bit
  // value s stands for the material value tfA * s + tfB. False when it failed or was stopped.
  // Reads the stream's file with positional reads on the threads of one OpenMP region;
  // m_pProgress hears of each output plane in order, on the calling thread. After a stop the
  // planes not reported hold the conversion of 0; after a failure the samples read so far stay
  // unconverted (as far as the file still holds them) and the rest are 0.
  template <class S>
  bool InsiderLoadVolumeByXZPlanes(int iXMin, int iXMax, int iYMin, int iYMax, int iZMin, int iZMax,
                                   CifstreamBinary_<0>& rifstreambinaryIn, long long llFirstSample,
                                   FilterParameters filterparametersFilterParam, int iBinning, int iRadius,
                                   TF tfA, TF tfB);

  // ---- statistics, convolution weights, Hounsfield coefficients ----
  // Minimum, maximum, mean and standard deviation of the block medians of the statistics region;
  // only blocks that touch the volume count (their samples outside it take the default value).
  // False (all four 0) when the voxel size is 0, no such block lies inside the region, or its
  // blocks would read the volume more than eight times over (a damaged header).
  bool GetGrayScaleRange(float* pfMin, float* pfMax, float* pfMean, float* pfStdDev, int iLogChannel);
  // Trapezoid weights over -n..n on each axis into m_pConvolutionMatrix; 0 built, 1 refused.
  int PrepareConvolutionMatrix(int n);
  // 0 no valid calibration, 1 user-defined coefficients, 2 the system's.
  unsigned int GetHuValueReliability();
  // HU = GetHuSlope() * stored sample + GetHuIntercept().
  double GetHuSlope();
  double GetHuIntercept();

  std::string m_strError;
  TF m_tfStatRadius = 0, m_tfStatZMax = 0, m_tfStatZMin = 0;
  TF m_tfStatSkipLength = 0, m_tfStatSideLength = 0, m_tfStatIntervalLength = 0;
  TF m_tfXGridSize = 0, m_tfYGridSize = 0, m_tfZGridSize = 0;  // of the binned volume
  TF m_tfXLen = 0, m_tfYLen = 0, m_tfZLen = 0;
  TF m_tfFMax = 0, m_tfFMin = 0;  // material values of the extreme file samples
  T m_tsSMax = 7000, m_tsSMin = 0;  // range of the stored samples
  TF m_tfF2SSlope = 0, m_tfF2SIntercept = 0;  // material value -> stored sample
  TF m_tfAntiAliasAngleInDegree = 45.0f;
  TF m_tfAntiAliasAngleInRadian = 0;
  TF m_tfInitialAngleInRadian = 0;  // view angle of the task, set by the load
  CAdditionalVolumeInfo m_additionalInfo;
  std::unique_ptr<CArray3D<float>> m_pConvolutionMatrix;
  TF m_tfConvolutionWeightSum = 0;
  int m_iLogChannel = -1;
  CCallBack* m_pProgress = nullptr;  // not owned
  TF m_tfTransSlopeV2Z = 0, m_tfTransInterceptV2Z = 0;  // legacy float sample -> 16-bit value
  double m_tfSystemV2HuSlope = 1.0, m_tfSystemV2HuIntercept = 0.0;
  double m_tfUserV2HuSlope = 1.0, m_tfUserV2HuIntercept = 0.0;
  bool m_bIsHuAvailable = false, m_bIsUserDefinedV2Hu = false;
  std::int32_t m_iOriginalXLen = 0, m_iOriginalYLen = 0, m_iOriginalZLen = 0;

 private:
  template <class Read>
  void ReadGeometryValues(Read&& read, int iBinning);
  // Material slope and intercept to Hounsfield units in force (user, system or the settings).
  double MaterialHuSlope() const;
  double MaterialHuIntercept() const;

  CVolumeSettings m_settings;
};

extern template class CVolumeShort<short, float>;
