// The cumulative histogram job of an engine.
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/GuidString.h"
#include "foundation/SmartLog.h"
#include "rendering/engine/CumulativeFrequencyTableResult.h"
#include "rendering/engine/HistogramAnalysis.h"
#include "rendering/engine/RavoEMainWnd.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/frame/RavoESettings.h"

// Queues the count under a fresh GUID name and returns at once. The name goes out through
// rstrJobName and comes back in the result's m_strThreadId, so a caller can match the two.
int CRavoEngine::MakeCumulativeFrequencyTable(std::string& rstrJobName, const std::string& strEncodedMetaData) {
  CSmartLog_ log(m_iLogChannel, L"Hg01| CRavoEngine::MakeCumulativeFrequencyTable()");
  auto pParams = std::make_unique<CMakeCumulativeFrequencyTableParams>();
  pParams->strThreadId = "MakeCumulativeFrequencyTable" + MakeGuidString();
  pParams->m_strEncodedMetaData = strEncodedMetaData;
  // Copied out before the parameters are moved into the queue.
  rstrJobName = pParams->strThreadId;
  Enqueue(rstrJobName, &CRavoEngine::InsiderMakeCumulativeFrequencyTable, std::move(pParams));
  return 0;
}

// The result object is made before the checks and each return goes through finish, so the window
// hears of failures as well as successes. Parameters of another type leave the thread name and
// metadata empty but do not stop the count.
int CRavoEngine::InsiderMakeCumulativeFrequencyTable(ThreadQueueParam* pvParams) {
  CSmartLog_ log(m_iLogChannel, L"Hg02| CRavoEngine::InsiderMakeCumulativeFrequencyTable(pvParams = %p)",
                 static_cast<void*>(pvParams));
  const auto* pParams = dynamic_cast<CMakeCumulativeFrequencyTableParams*>(pvParams);
  auto pResult = std::make_unique<CCumulativeFrequencyTableResult>();
  if (pParams) {
    pResult->m_strThreadId = pParams->strThreadId;
    pResult->m_strEncodedMetaData = pParams->m_strEncodedMetaData;
  }
  pResult->strInstanceId = m_strInstanceId;
  // The count is reported as the last fifth, 80 to 100, of the volume loading progress. No abort
  // flag is passed here; the job looks at it once, before counting.
  m_progress0.Start(m_pwnd, nullptr, kProgressLoadVolume, 80.0f, 100.0f, m_strInstanceId);
  // Releases the result to the window, which then owns it; with no window the unique_ptr frees it.
  // pResult may be empty afterwards, so finish has to be the last use of it.
  auto finish = [&](int iResult) {
    if (m_pwnd)
      m_pwnd->OnMessageMakeCumulativeFrequencyTableThreadEnd(static_cast<WPARAM>(static_cast<std::uint32_t>(iResult)),
                                                             reinterpret_cast<LPARAM>(pResult.release()));
    return iResult;
  };
  if (pvParams && pvParams->IsAborted()) {
    log.PrintfToWide("Hg03| Already Aborted.");
    return finish(-1);
  }
  // Only a volume that loaded successfully is counted.
  if (!m_bVolumeLoaded) {
    log.PrintfToWide("Hg04| Volume is not yet loaded.");
    return finish(-1);
  }
  pResult->pTable = GetpNewCumulativeFrequencyTable(m_pvssVolumeForSlice->m_ptData, m_pvssVolumeForSlice->m_llCount);
  m_progress0.Report(100.0);
  if (!pResult->pTable) {
    log.PrintfToWide("Hg05| No table was made.");
    return finish(-1);
  }
  log.PrintfToWide("Hg06| %s, metadata of %d bytes", pResult->m_strThreadId.c_str(),
                   static_cast<int>(pResult->m_strEncodedMetaData.size()));
  return finish(0);
}

// Returns a table in which entry g is the number of samples with a grey value of at most g, or
// null when there are no samples to read from. A count of 0 with a valid pointer still gives a
// table.
std::unique_ptr<CArray1D<std::uint64_t>> CRavoEngine::GetpNewCumulativeFrequencyTable(const short* psSamples,
                                                                                      long long llCount) {
  CSmartLog_ log(-1, L"Hg07| CRavoEngine::GetpNewCumulativeFrequencyTable()");
  if (!psSamples) return nullptr;
  auto pTable = std::make_unique<CArray1D<std::uint64_t>>(0, 7999);
  log.PrintfToWide("Hg08| Make Complete Freq. Table");
  std::uint64_t* counts = pTable->m_ptData;
  // Values outside 0 to 7999 are counted in the end entries, so no sample is lost and the last
  // entry becomes llCount after the summing. The samples -5, 0, 3 and 9000 give 2 at entry 0, 1 at
  // entry 3 and 1 at entry 7999. Relies on the new array starting at zero.
  for (long long i = 0; i < llCount; ++i) ++counts[std::clamp<int>(psSamples[i], 0, 7999)];
  log.PrintfToWide("Hg09| Integrating");
  // Runs upwards in place, since each entry needs the finished sum below it. The example above
  // becomes 2 from entry 0, 3 from entry 3 and 4 at entry 7999.
  for (int i = 1; i < 8000; ++i) counts[i] += counts[i - 1];
  return pTable;
}

// ---- automatic grey window ------------------------------------------------------------------

namespace {

constexpr int kGreyLow = 5;
constexpr int kGreyHigh = 7994;
constexpr int kGreyBins = 798;
// 7989 / 798, about 10.011 grey values a bin. The cast keeps the fraction; integer division would
// give 10 and shift the upper bins.
constexpr double kGreyBinWidth = (kGreyHigh - kGreyLow) / static_cast<double>(kGreyBins);

// The zeros matter: if GetGrayScaleRange leaves the values alone, fMin equals fMax and
// GreyStatistics takes its fallback.
struct CGreyStatistics {
  float fMin = 0, fMax = 0, fMean = 0, fStdDev = 0;
};

// The bunch statistics of the volume; over every sample when those offer nothing.
CGreyStatistics GreyStatistics(CVolumeShort<>& volume, CSmartLog_& log) {
  CGreyStatistics g;
  volume.GetGrayScaleRange(&g.fMin, &g.fMax, &g.fMean, &g.fStdDev, -1);
  // Equal limits are read as no usable statistics. The count is checked because minmax_element on
  // an empty range returns the end, which must not be dereferenced.
  if (g.fMin == g.fMax && volume.m_llCount > 0) {
    const auto [lo, hi] = std::minmax_element(volume.m_ptData, volume.m_ptData + volume.m_llCount);
    g.fMin = *lo;
    g.fMax = *hi;
    g.fMean = volume.Mean();
    g.fStdDev = static_cast<float>(std::sqrt(volume.Variance()));
  }
  log.PrintfToWide("Ag01| fMin = %f, fMax = %f, fMean = %f, fStdDev = %f", static_cast<double>(g.fMin),
                   static_cast<double>(g.fMax), static_cast<double>(g.fMean), static_cast<double>(g.fStdDev));
  return g;
}

// The lower edge of bin i, cut to a whole number: bin 0 gives 5, and bin 100 gives 5 + 1001.13, so
// 1006.
short GreyOfBin(long long i) { return static_cast<short>(kGreyLow + static_cast<double>(i) * kGreyBinWidth); }

}  // namespace

// Methods 3 and 4 read two values from pfRatios, the pivot first, and fail without them. Any other
// number takes the full range and ignores pfRatios. When this method itself returns -1 the window
// values are left as they were.
int CRavoEngine::AutomaticGrayscaleAdjust(float& rfWindowCenter, float& rfWindowWidth, int iMethod,
                                          const float* pfRatios) {
  CSmartLog_ log(m_iLogChannel, L"Ag02| CRavoEngine::AutomaticGrayscaleAdjust(iMethod = %d)", iMethod);
  if (!m_bVolumeLoaded) {
    log.PrintfToWide("Ag03| No volume is loaded.");
    return -1;
  }
  if (iMethod == 4 || iMethod == 3) {
    if (!pfRatios) return -1;
    return iMethod == 4 ? AutomaticGrayscaleAdjustMethod4(rfWindowCenter, rfWindowWidth, pfRatios[0], pfRatios[1])
                        : AutomaticGrayscaleAdjustMethod3(rfWindowCenter, rfWindowWidth, pfRatios[0], pfRatios[1]);
  }
  return AutomaticGrayscaleAdjustInFullClassicMethod(rfWindowCenter, rfWindowWidth);
}

// The window spans exactly fMin to fMax: 200 and 3200 give centre 1700 and width 3000.
int CRavoEngine::AutomaticGrayscaleAdjustInFullClassicMethod(float& rfWindowCenter, float& rfWindowWidth) {
  CSmartLog_ log(m_iLogChannel, L"Ag04| CRavoEngine::AutomaticGrayscaleAdjustInFullClassicMethod()");
  const CGreyStatistics g = GreyStatistics(*m_pvssVolumeForSlice, log);
  rfWindowCenter = (g.fMin + g.fMax) * 0.5f;
  rfWindowWidth = g.fMax - g.fMin;
  return 0;
}

// Sets the width from the spread of the grey values and places the window so that the mode lies at
// the pivot fraction of it.
int CRavoEngine::AutomaticGrayscaleAdjustMethod3(float& rfWindowCenter, float& rfWindowWidth, float fAutoGsPivotRatio,
                                                 float fAutoGsWidthRatio) {
  CSmartLog_ log(m_iLogChannel, L"Ag05| CRavoEngine::AutomaticGrayscaleAdjustMethod3()");
  CVolumeShort<>& volume = *m_pvssVolumeForSlice;
  const CGreyStatistics g = GreyStatistics(volume, log);
  const short sMode = volume.Mode(kGreyLow, kGreyHigh, kGreyBins);
  rfWindowWidth = g.fStdDev * fAutoGsWidthRatio;
  // The lower edge becomes sMode - pivot * width. With a deviation of 400, width ratio 5, pivot
  // 0.3 and mode 1200, the width is 2000 and the centre 0.2 * 2000 + 1200 = 1600. The window runs
  // from 600 to 2600, with 1200 at 30 percent.
  rfWindowCenter = static_cast<float>((0.5 - static_cast<double>(fAutoGsPivotRatio)) * rfWindowWidth + sMode);
  log.PrintfToWide("Ag06| sMode = %d, fWindowCenter = %f, fWindowWidth = %f", sMode,
                   static_cast<double>(rfWindowCenter), static_cast<double>(rfWindowWidth));
  return 0;
}

// Finds a lower edge and a mode, then stretches the window so that it starts at the edge and has
// the mode at the pivot fraction. Larger volumes try the two peaks of DualPeakModes first; the
// histogram search serves the rest and those without two peaks.
int CRavoEngine::AutomaticGrayscaleAdjustMethod4(float& rfWindowCenter, float& rfWindowWidth, float fAutoGsPivotRatio,
                                                 float fAutoGsWindowLowerBoundaryThreshold) {
  CSmartLog_ log(m_iLogChannel, L"Ag07| CRavoEngine::AutomaticGrayscaleAdjustMethod4()");
  CVolumeShort<>& volume = *m_pvssVolumeForSlice;
  // Voxel steps times grid size: indices 0 to 399 at 0.2 give 79.8, enough for the two-peak test.
  const double dmmVolumeDiameter = (volume.m_iXMax - volume.m_iXMin) * static_cast<double>(volume.m_tfXGridSize);
  short sLower = 0, sModeValue = 0;
  bool bUseDualPeakMethod = false;
  if (dmmVolumeDiameter >= 70.0) {
    short asMode[2] = {0, 0};
    bUseDualPeakMethod = DualPeakModes(asMode, log);
    if (bUseDualPeakMethod) {
      sLower = asMode[0];
      sModeValue = asMode[1];
    }
  }
  log.PrintfToWide("Ag08| dmmVolumeDiameter = %f, bUseDualPeakMethod = %d", dmmVolumeDiameter,
                   bUseDualPeakMethod ? 1 : 0);
  if (!bUseDualPeakMethod) {
    std::vector<long long> c = volume.Histogram(kGreyLow, kGreyHigh, kGreyBins);
    const long long n = kGreyBins;
    // An empty first bin cannot win as the mode, and it guarantees that the downward walk below
    // ends for a threshold of zero or more.
    c[0] = 0;
    for (long long i = 1; i <= n - 2; ++i) {
      const long long a = (c[i - 1] + c[i + 1]) / 2;
      // Flattens lone spikes that would pass for the mode. With neighbours 100 and 140 the mean is
      // 120: a count of 1300 gives 130 and is replaced by 120, while 1209 gives 120 after integer
      // division and stays. The left neighbour has already been through this step.
      if (c[i] / 10 > a) c[i] = a;
    }
    c[n - 1] = 0;
    long long m = 0;
    for (long long i = 1; i < n; ++i)
      if (c[i] > c[m]) m = i;
    const long long M = c[m];
    const short sMode = GreyOfBin(m);
    const auto limit = static_cast<long long>(static_cast<float>(M) * fAutoGsWindowLowerBoundaryThreshold);
    long long k = m;
    long long smallest = M;
    // Walks down from the mode to the first bin at or below the limit, with k on the smallest
    // count so far. With M = 1000 and a threshold of 0.25 the limit is 250; counts of 1000, 600,
    // 400 and 240 stop it three bins below the mode.
    for (long long j = m; j >= 0; --j) {
      if (c[j] < smallest) {
        smallest = c[j];
        k = j;
      }
      if (c[j] <= limit) break;
    }
    const short sLowerBoundary = GreyOfBin(k);
    log.PrintfToWide("Ag09| sMode = %d, sLowerBoundary = %d", sMode, sLowerBoundary);
    sLower = sLowerBoundary;
    sModeValue = sMode;
  }
  // The pivot ratio must not be zero. A lower edge of 400, a mode of 1200 and a pivot of 0.4 give
  // width 2000 and centre 1400, so the window runs from 400 to 2400.
  rfWindowWidth = static_cast<float>(static_cast<short>(sModeValue - sLower)) / fAutoGsPivotRatio;
  rfWindowCenter = rfWindowWidth * 0.5f + sLower;
  log.PrintfToWide("Ag10| fWindowCenter = %f, fWindowWidth = %f", static_cast<double>(rfWindowCenter),
                   static_cast<double>(rfWindowWidth));
  return 0;
}

// Runs the two-peak test chosen by a per-user registry setting, read anew on each call. Method 4
// uses asMode[0] as the lower edge and asMode[1] as the mode, and just when this returns true.
bool CRavoEngine::DualPeakModes(short asMode[2], CSmartLog_& log) {
  const DWORD dwRevision =
      ReadRavoESettingDword(HKEY_CURRENT_USER, L"Software\\Halvex\\RavoE\\LUT", "iIsDualPeakRevision", 2);
  short sThreshold = 0;
  double adMean[2] = {0, 0}, adVariance[2] = {0, 0};
  const CVolumeShort<>& volume = *m_pvssVolumeForSlice;
  // The value 1 selects IsDualPeak; any other value, not just 2, goes to IsDualPeak2.
  const bool bDualPeak =
      dwRevision == 1
          ? IsDualPeak(volume, kGreyLow, kGreyHigh, sThreshold, asMode, adMean, adVariance, m_iLogChannel)
          : IsDualPeak2(volume, kGreyLow, kGreyHigh, sThreshold, asMode, adMean, adVariance, m_iLogChannel);
  log.PrintfToWide("Ag11| iIsDualPeakRevision = %u, bDualPeak = %d, sThreshold = %d", static_cast<unsigned>(dwRevision),
                   bDualPeak ? 1 : 0, sThreshold);
  for (int c = 0; c < 2; ++c)
    log.PrintfToWide("Ag12| class %d: asMode = %d, adMean = %f, adVariance = %f", c, asMode[c], adMean[c],
                     adVariance[c]);
  return bDualPeak;
}
