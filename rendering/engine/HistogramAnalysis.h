// Grey-value distribution of a volume: a cleaned cumulative table over the reconstruction cylinder,
// the two-class (Otsu) threshold of a cumulative table, and the two dual-peak tests.
//
// Tables hold grey levels 0..7999: entry i counts the voxels whose value, clamped into 0..7999, is
// at most i; the frequency of i is C[i] - C[i - 1]. X and Y indices of a volume are taken as they
// are (counted from the volume's axis). The band limits sMin, sMax are used for the table look-ups
// after clamping into 0..7999. Nothing is shared between calls; the functions may run on any
// thread. The dual-peak tests read `dSeparationMetricsThreshold` (HKEY_CURRENT_USER,
// Software\Halvex\RavoE\LUT, a text value; 1.8 for IsDualPeak, 2.0 for IsDualPeak2 when absent) and
// report one peak when the separation metric is not a number (a degenerate volume). Index 0 of
// the outputs is the lower class, index 1 the upper one. Logs go to iLogChannel (-1: none).
#pragma once
#include <cstdint>
#include <memory>

#include "rendering/volume/Array1D.h"
#include "rendering/volume/VolumeShort.h"

// Visits the columns of the reconstruction cylinder x^2 + y^2 < dRadius2: row(y) before each Y
// row, then column(psColumn) for every column inside it (ZLen samples from ZMin on).
template <class Row, class Column>
void ForEachCylinderColumn(const CVolumeShort<>& volume, double dRadius2, Row&& row, Column&& column) {
  for (int y = volume.m_iYMin; y <= volume.m_iYMax; ++y) {
    row(y);
    for (int x = volume.m_iXMin; x <= volume.m_iXMax; ++x)
      if (static_cast<double>(static_cast<long long>(x) * x + static_cast<long long>(y) * y) < dRadius2)
        column(&volume(x, y, volume.m_iZMin));
  }
}

// Counts the voxels of the columns x^2 + y^2 <= iRadius^2 (all Z), then clears the frequencies
// below llMinCount, those outside sMin..sMax (only when sMin > 0, resp. sMax < 7999) and every
// non-zero frequency at 1..7998 between two zero ones, and integrates. Null without a volume.
std::unique_ptr<CArray1D<std::uint64_t>> GetpNewCumulativeFrequencyTable2(short sMin, short sMax,
                                                                          const CVolumeShort<>* pVolume,
                                                                          int iRadius, long long llMinCount,
                                                                          int iLogChannel = -1);

// The candidate t in sMaterialDistributionMin + 1 .. sMaterialDistributionMax that maximises
// N0 * N1 * (m0 - m1)^2 (classes below t and from t up within the band; both non-empty; the first
// maximum wins); 0 when no candidate qualifies.
short GetDualPeakThreshold(const CArray1D<std::uint64_t>& table, short sMaterialDistributionMin,
                           short sMaterialDistributionMax, int iLogChannel = -1);

// Threshold from the plain table of all voxels; modes from that table (the later value on ties);
// means and variances of the voxels of the cylinder x^2 + y^2 < ((XMax - XMin) / 2)^2 whose value
// lies in sMin..sMax, split at the threshold. True when B / W reaches the limit.
bool IsDualPeak(const CVolumeShort<>& volume, short sMin, short sMax, short& rsThreshold, short psMode[2],
                double pdMean[2], double pdVariance[2], int iLogChannel = -1);

// Threshold (at least 1) and class statistics (values 1 .. th - 1 and th .. 7999) from the cleaned
// table of the cylinder of radius (XMax - XMin + 1) / 2 with the minimum count voxels / 8000; modes
// are the first value of the largest frequency (0 for an empty lower class, the lower mode for an
// empty upper class). True when B / W reaches the limit.
bool IsDualPeak2(const CVolumeShort<>& volume, short sMin, short sMax, short& rsThreshold, short psMode[2],
                 double pdMean[2], double pdVariance[2], int iLogChannel = -1);
