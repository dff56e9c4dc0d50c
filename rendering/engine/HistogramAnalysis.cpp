/*
 * Decides whether the grey values of a volume form two separate peaks, and where to split them.
 * Voxels are counted into a cumulative table, the table gives the threshold that best separates
 * two classes, and the ratio of between-class to within-class variance is compared with a
 * configurable limit. IsDualPeak takes its threshold from all voxels but its class sums from the
 * cylinder's raw values, whereas IsDualPeak2 draws both from one cleaned cylinder table. All table
 * look-ups assume entries for levels 0..7999.
 */
#include "rendering/engine/HistogramAnalysis.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <string>

#include "foundation/SmartLog.h"
#include "platform/text/NumberText.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/frame/RavoESettings.h"

namespace {

// Highest grey level, so a table has 8000 entries; the clamps and the loop bounds here depend on
// it.
constexpr int kLevelMax = 7999;

using Table = CArray1D<std::uint64_t>;

// Frequency of grey level i in a cumulative table; 0 outside the levels.
std::uint64_t Frequency(const Table& table, int i) {
  if (i < 0 || i > kLevelMax) return 0;
  // Level 0 has no predecessor to subtract, so its entry is already its frequency.
  return i == 0 ? table(0) : table(i) - table(i - 1);
}

// The two-class threshold without log lines. Sums of i * f(i) are kept exactly in integers, so one
// pass gives what summing each candidate's classes from scratch gives.
short DualPeakThresholdOf(const Table& table, int a, int b) {
  // Clamping keeps every look-up inside the table. If the band is empty afterwards (a >= b),
  // neither loop runs and the result is 0.
  a = std::clamp(a, 0, kLevelMax);
  b = std::clamp(b, 0, kLevelMax);
  std::uint64_t ullMomentAll = 0;
  // Level a itself is left out here and in both counts below, so the classes cover a + 1..b.
  for (int i = a + 1; i <= b; ++i) ullMomentAll += static_cast<std::uint64_t>(i) * Frequency(table, i);
  // Scores cannot be negative, so the first candidate with two non-empty classes replaces this
  // start value.
  double dBest = -10.0;
  short sThreshold = 0;
  std::uint64_t ullMoment0 = 0;
  for (int t = a + 1; t <= b; ++t) {
    // Moving the candidate up by one shifts level t - 1 from the upper to the lower class. The
    // guard keeps out level a, which belongs to neither.
    if (t - 1 > a) ullMoment0 += static_cast<std::uint64_t>(t - 1) * Frequency(table, t - 1);
    // Example with a = 0, b = 3 and two voxels each at levels 1 and 3: t = 1 has n0 = 0 and is
    // skipped; t = 2 gives n0 = n1 = 2, means 1 and 3 and the score 2 * 2 * 4 = 16; t = 3 scores
    // 16 again and does not replace it, so the threshold is 2.
    const std::uint64_t n0 = table(t - 1) - table(a);
    const std::uint64_t n1 = table(b) - table(t - 1);
    if (n0 == 0 || n1 == 0) continue;
    const double m0 = static_cast<double>(ullMoment0) / static_cast<double>(n0);
    const double m1 = static_cast<double>(ullMomentAll - ullMoment0) / static_cast<double>(n1);
    // The division by (n0 + n1)^2 is left out: that total is the same for every candidate, so the
    // maximum stays where it is.
    const double dScore = static_cast<double>(n0) * static_cast<double>(n1) * ((m0 - m1) * (m0 - m1));
    if (dScore > dBest) {
      dBest = dScore;
      sThreshold = static_cast<short>(t);
    }
  }
  return sThreshold;
}

// Between-class variance N0 N1 (mean0 - mean1)^2 / (N0 + N1)^2 and within-class variance
// (N1 var1 + N0 var0) / (N0 + N1).
void ClassVariances(const double adCount[2], const double pdMean[2], const double pdVariance[2], double& rdB,
                    double& rdW) {
  // With both classes empty the total is 0 and both results become NaN, which the callers'
  // comparison turns into "one peak". With one class empty, B is 0.
  const double dTotal = adCount[0] + adCount[1];
  const double dDiff = pdMean[0] - pdMean[1];
  rdB = adCount[0] * adCount[1] * (dDiff * dDiff) / (dTotal * dTotal);
  rdW = (adCount[1] * pdVariance[1] + adCount[0] * pdVariance[0]) / dTotal;
}

// Mean and variance from a count and the sums of v and v^2; both 0 for an empty class.
void MeanAndVariance(double dCount, double dSum, double dSumSquares, double& rdMean, double& rdVariance) {
  if (dCount == 0) {
    rdMean = 0;
    rdVariance = 0;
    return;
  }
  rdMean = dSum / dCount;
  // Mean of the squares minus the square of the mean: for the values 2 and 4 this is 20 / 2 - 3 *
  // 3 = 1.
  rdVariance = dSumSquares / dCount - rdMean * rdMean;
}

}  // namespace

// The steps depend on their order: counting, minimum count, band, isolated levels, integration.
// Isolated levels are sought after the other clearings so that levels left alone by them go too,
// and integration comes last because the clearings work on plain frequencies.
std::unique_ptr<CArray1D<std::uint64_t>> GetpNewCumulativeFrequencyTable2(short sMin, short sMax,
                                                                          const CVolumeShort<>* pVolume,
                                                                          int iRadius, long long llMinCount,
                                                                          int iLogChannel) {
  CSmartLog_ log(iLogChannel, L"GGbO| CRavoEngine::GetpNewCumulativeFrequencyTable()");
  log.PrintfToWide("yDbS| Make Complete Freq. Table");
  if (!pVolume) return nullptr;
  const CVolumeShort<>& volume = *pVolume;
  auto pTable = std::make_unique<Table>(0, kLevelMax);
  // The table starts at level 0, so f[i] is the entry of level i. It holds plain frequencies until
  // the final loop makes them cumulative.
  std::uint64_t* f = pTable->m_ptData;
  const long long llRadius2 = static_cast<long long>(iRadius) * iRadius;
  const int iZLen = volume.ZLen();
  for (int y = volume.m_iYMin; y <= volume.m_iYMax; ++y)
    for (int x = volume.m_iXMin; x <= volume.m_iXMax; ++x) {
      // The rim counts as inside: with radius 5 the column (3, 4) has 25 and is kept, while
      // ForEachCylinderColumn leaves out a column exactly on its limit.
      if (static_cast<long long>(x) * x + static_cast<long long>(y) * y > llRadius2) continue;
      const short* psColumn = &volume(x, y, volume.m_iZMin);
      // Values outside the levels are counted at the ends, -5 at level 0 and 9000 at level 7999.
      for (int k = 0; k < iZLen; ++k) ++f[std::clamp<int>(psColumn[k], 0, kLevelMax)];
    }
  // A minimum of 0 or less switches this step off, which also keeps a negative value from becoming
  // a huge unsigned one.
  if (llMinCount > 0)
    for (int i = 0; i <= kLevelMax; ++i)
      if (f[i] < static_cast<std::uint64_t>(llMinCount)) f[i] = 0;
  // The upper bound is capped at 8000, so an sMin above the levels clears the whole table without
  // running past it.
  if (sMin > 0)
    for (int i = 0; i < std::min<int>(sMin, kLevelMax + 1); ++i) f[i] = 0;
  // For a negative sMax the start is held at 0, and the whole table is cleared.
  if (sMax < kLevelMax)
    for (int i = std::max(sMax + 1, 0); i <= kLevelMax; ++i) f[i] = 0;
  // Levels 0 and 7999 lack a neighbour and are left alone. Clearing in place does not cascade,
  // since a level is cleared only when the next one is already zero: 0, 5, 0 loses its 5, but 0,
  // 5, 3, 0 stays.
  for (int i = 1; i < kLevelMax; ++i)
    if (f[i - 1] == 0 && f[i + 1] == 0 && f[i] != 0) {
      log.PrintfToWide("LBxY| iI = %d, uiM = %8d", i, static_cast<int>(f[i]));
      f[i] = 0;
    }
  log.PrintfToWide("ayee| Integrating");
  // Runs upwards so that f[i - 1] is already a running total: 2, 0, 3 becomes 2, 2, 5.
  for (int i = 1; i <= kLevelMax; ++i) f[i] += f[i - 1];
  return pTable;
}

short GetDualPeakThreshold(const CArray1D<std::uint64_t>& table, short sMaterialDistributionMin,
                           short sMaterialDistributionMax, int iLogChannel) {
  CSmartLog_ log(iLogChannel,
                 L"yBkR| GetDualPeakThreshold(sMaterialDistributionMin = %d, sMaterialDistributionMax = %d)",
                 static_cast<int>(sMaterialDistributionMin), static_cast<int>(sMaterialDistributionMax));
  const short sThreshold = DualPeakThresholdOf(table, sMaterialDistributionMin, sMaterialDistributionMax);
  log.PrintfToWide("0eA8| sThreshold  = %d", static_cast<int>(sThreshold));
  return sThreshold;
}

bool IsDualPeak(const CVolumeShort<>& volume, short sMin, short sMax, short& rsThreshold, short psMode[2],
                double pdMean[2], double pdVariance[2], int iLogChannel) {
  CSmartLog_ log(iLogChannel, L"Ib3n| CRavoEngine::IsDualPeak()");
  short sThreshold = 0;
  short asMode[2] = {0, 0};
  {
    const auto pTable = CRavoEngine::GetpNewCumulativeFrequencyTable(volume.m_ptData, volume.m_llCount);
    // Without a table the threshold and both modes stay 0, and the class sums below still run with
    // that threshold.
    if (pTable) {
      sThreshold = DualPeakThresholdOf(*pTable, sMin, sMax);
      // The most frequent level of from..to, the later one on ties; `from` when the range is empty.
      auto modeOf = [&](int from, int to) {
        int iMode = from;
        std::uint64_t ullMax = 0;
        for (int i = std::max(from, 0); i <= std::min(to, kLevelMax); ++i) {
          const std::uint64_t f = Frequency(*pTable, i);
          // Because ullMax starts at 0 and ties are accepted, a range without any voxels yields
          // its last level.
          if (f >= ullMax) {
            ullMax = f;
            iMode = i;
          }
        }
        return static_cast<short>(iMode);
      };
      // Starts above sMin because the threshold search leaves that level out of both classes. With
      // threshold 0 the range is empty and the mode is sMin + 1.
      asMode[0] = modeOf(sMin + 1, sThreshold - 1);
      asMode[1] = modeOf(sThreshold, sMax);
    }
  }
  log.PrintfToWide("mcpF| sThreshold  = %d", static_cast<int>(sThreshold));

  // Class sums over the reconstruction cylinder.
  const double dRadius = (volume.m_iXMax - volume.m_iXMin) * 0.5;
  // For X from -256 to 255 the radius is 255.5, half a voxel less than the 256 IsDualPeak2 uses.
  const double dRadius2 = dRadius * dRadius;
  long long allCount[2] = {0, 0};
  long long allSum[2] = {0, 0};
  long long allSumSquares[2] = {0, 0};
  const int iZLen = volume.ZLen();
  ForEachCylinderColumn(volume, dRadius2, [](int) {}, [&](const short* psColumn) {
    for (int k = 0; k < iZLen; ++k) {
      const long long v = psColumn[k];
      // Raw values are tested, not clamped ones, and both limits are inside, so sMin counts here
      // although the threshold search skipped it.
      if (v < sMin || v > sMax) continue;
      const int c = v < sThreshold ? 0 : 1;
      ++allCount[c];
      allSum[c] += v;
      allSumSquares[c] += v * v;
    }
  });
  double adCount[2], adMean[2], adVariance[2];
  for (int c = 0; c < 2; ++c) {
    adCount[c] = static_cast<double>(allCount[c]);
    MeanAndVariance(adCount[c], static_cast<double>(allSum[c]), static_cast<double>(allSumSquares[c]), adMean[c],
                    adVariance[c]);
  }
  double dB = 0, dW = 0;
  ClassVariances(adCount, adMean, adVariance, dB, dW);
  const double dT = dB + dW;
  log.PrintfToWide("ID44| dVarianceB = %f", dB);
  log.PrintfToWide("ID45| dVarianceW = %f", dW);
  log.PrintfToWide("ID46| dVarianceT = %f ( = %f ^ 2)", dT, std::sqrt(dT));
  log.PrintfToWide("2cKj| V_T-(V_B+V_W) = %f", dT - (dB + dW));
  for (int c = 0; c < 2; ++c) {
    log.PrintfToWide("9qSJ| psMode    [%d] = %d", c, static_cast<int>(asMode[c]));
    log.PrintfToWide("fyh8| pdMean    [%d] = %f", c, adMean[c]);
    log.PrintfToWide("pF1A| pdVariance[%d] = %f (= %f ^ 2)", c, adVariance[c], std::sqrt(adVariance[c]));
  }
  // Two classes without any spread give W = 0 and an infinite metric, which passes the limit; if B
  // is 0 as well, the result is NaN.
  const double dMetric = dB / dW;
  log.PrintfToWide("cdFv| dSeparationMetrics = %f", dMetric);
  const double dLimit = ReadRavoESettingDouble(HKEY_CURRENT_USER, kRavoELutKey, "dSeparationMetricsThreshold", 1.8);
  log.PrintfToWide("9UPk| dSeparationMetricsThreshold = %f", dLimit);
  // A metric that is not a number (a degenerate volume) fails the comparison: one peak.
  const bool bIsDualPeak = dMetric >= dLimit;
  log.PrintfToWide("yp5E| bIsDualPeak = %d", bIsDualPeak ? 1 : 0);

  // The outputs are written whatever the verdict, so a caller gets the statistics for a single
  // peak too.
  rsThreshold = sThreshold;
  for (int c = 0; c < 2; ++c) {
    psMode[c] = asMode[c];
    pdMean[c] = adMean[c];
    pdVariance[c] = adVariance[c];
  }
  return bIsDualPeak;
}

bool IsDualPeak2(const CVolumeShort<>& volume, short sMin, short sMax, short& rsThreshold, short psMode[2],
                 double pdMean[2], double pdVariance[2], int iLogChannel) {
  CSmartLog_ log(iLogChannel,
                 L"Ib45| CRavoEngine::IsDualPeak2(sMaterialDistributionMin = %d, sMaterialDistributionMax = %d)",
                 static_cast<int>(sMin), static_cast<int>(sMax));
  const int iRadius = (volume.m_iXMax - volume.m_iXMin + 1) / 2;
  // The average number of voxels per level if they were spread evenly over 8000 levels: 512^3 =
  // 134217728 voxels give 16777. Rarer levels are cleared.
  const auto llMinCount = static_cast<long long>(std::trunc(static_cast<double>(volume.m_llCount) / 8000.0));
  const auto pTable = GetpNewCumulativeFrequencyTable2(sMin, sMax, &volume, iRadius, llMinCount, iLogChannel);
  // The table is null only for a null volume, and here the address of a reference is passed.
  const Table& table = *pTable;
  int iThreshold = GetDualPeakThreshold(table, sMin, sMax, iLogChannel);
  // A threshold of 0 means that no candidate qualified. Raising it to 1 keeps table(iThreshold -
  // 1) at a valid index and leaves the lower class empty.
  if (iThreshold < 1) iThreshold = 1;

  // Class 0: levels 1 .. th - 1; class 1: th .. 7999.
  const std::uint64_t aullCount[2] = {table(iThreshold - 1) - table(0), table(kLevelMax) - table(iThreshold - 1)};
  const int aiFrom[2] = {1, iThreshold};
  const int aiTo[2] = {iThreshold - 1, kLevelMax};
  int aiMode[2] = {0, 0};
  double adCount[2], adMean[2], adVariance[2];
  for (int c = 0; c < 2; ++c) {
    std::uint64_t ullSum = 0, ullSumSquares = 0, ullMax = 0;
    int iMode = -1;
    for (int i = aiFrom[c]; i <= aiTo[c]; ++i) {
      const std::uint64_t f = Frequency(table, i);
      const auto ull = static_cast<std::uint64_t>(i);
      ullSum += ull * f;
      // The sums stay exact integers; with levels up to 7999 the squares fit into 64 bits for some
      // 2.8e11 voxels.
      ullSumSquares += ull * ull * f;
      // The strict comparison keeps the first of equal maxima and leaves iMode at -1 when all
      // frequencies are zero.
      if (f > ullMax) {
        ullMax = f;
        iMode = i;
      }
    }
    // The upper class can fall back on the lower mode because c = 0 is handled first.
    aiMode[c] = iMode >= 0 ? iMode : (c == 0 ? 0 : aiMode[0]);
    adCount[c] = static_cast<double>(aullCount[c]);
    MeanAndVariance(adCount[c], static_cast<double>(ullSum), static_cast<double>(ullSumSquares), adMean[c],
                    adVariance[c]);
  }
  double dB = 0, dW = 0;
  ClassVariances(adCount, adMean, adVariance, dB, dW);
  const double dT = dB + dW;
  log.PrintfToWide("hYun| dVarianceB = %f", dB);
  log.PrintfToWide("tqjP| dVarianceW = %f", dW);
  log.PrintfToWide("f7Ge| dVarianceT = %f ( = %f ^ 2)", dT, std::sqrt(dT));
  log.PrintfToWide("UBKM| ui64Count[0] = %" PRId64, static_cast<std::int64_t>(aullCount[0]));
  log.PrintfToWide("p7sf| ui64Count[1] = %" PRId64, static_cast<std::int64_t>(aullCount[1]));
  const std::uint64_t ullFreqAtThreshold = Frequency(table, iThreshold);
  for (int c = 0; c < 2; ++c)
    log.PrintfToWide("Uh49| aui64Freq    [%d] = %d", c,
                     static_cast<int>(static_cast<std::int64_t>(Frequency(table, aiMode[c])) -
                                      static_cast<std::int64_t>(ullFreqAtThreshold)));
  double adOffset[2];
  for (int c = 0; c < 2; ++c) {
    // An empty class has variance 0, so this division gives NaN or infinity; the offsets are only
    // logged.
    adOffset[c] = (aiMode[c] - adMean[c]) / std::sqrt(adVariance[c]);
    log.PrintfToWide("pM2r| psMode    [%d] = %d", c, aiMode[c]);
    log.PrintfToWide("Pzq2| pdMean    [%d] = %f", c, adMean[c]);
    log.PrintfToWide("dPdI| pdVariance[%d] = %f (= %f ^ 2)", c, adVariance[c], std::sqrt(adVariance[c]));
    log.PrintfToWide("cMmG| (Mode-Mean)/SD[%d] = %+f", c, adOffset[c]);
  }
  const double dMetric = dB / dW;
  log.PrintfToWide("Jb9Q| dSeparationMetrics = %f", dMetric);
  const double dLimit = ReadRavoESettingDouble(HKEY_CURRENT_USER, kRavoELutKey, "dSeparationMetricsThreshold", 2.0);
  log.PrintfToWide("iUh2| dSeparationMetricsThreshold = %f", dLimit);
  const bool bIsDualPeak = dMetric >= dLimit;
  log.PrintfToWide("nc5n| bIsDualPeak = %d", bIsDualPeak ? 1 : 0);
  // This check and the offset check go to the log; the returned verdict rests on the metric alone.
  const bool bCheckFrequency = ullFreqAtThreshold != Frequency(table, aiMode[0]) &&
                               ullFreqAtThreshold != Frequency(table, aiMode[1]);
  log.PrintfToWide("Ua31| Check Frequency : %d", bCheckFrequency ? 1 : 0);
  log.PrintfToWide("y2L1| Check Offset    : %d", adOffset[1] < 1 && adOffset[0] < 1 ? 1 : 0);

  rsThreshold = static_cast<short>(iThreshold);
  for (int c = 0; c < 2; ++c) {
    psMode[c] = static_cast<short>(aiMode[c]);
    pdMean[c] = adMean[c];
    pdVariance[c] = adVariance[c];
  }
  return bIsDualPeak;
}
