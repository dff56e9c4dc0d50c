/*
 * Describes a stack of parallel slices by count and interval and computes where they lie, first in
 * millimetres and then in scaled whole positions. GetPixelPositions builds on GetPositions, and
 * FitRange adjusts the centre offset a caller holds without storing it. The derived record
 * replaces the unconditional setters with ones that consult its value sets, so the sets have to be
 * filled before an interval or thickness can be stored.
 */
#include "viewer/core/SeriesData.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "foundation/Registry/RegistryEx.h"
#include "platform/registry/WinReg.h"

namespace {

constexpr double kSameValue = 1e-6;

std::wstring SliceFolderSetting() {
  CRegistryEx reg(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings");
  const std::wstring strValue = reg.ReadString(L"strSliceFolder", L"");
  if (strValue.empty()) return {};
  return plat::ExpandEnvironmentStrings(strValue);
}

}  // namespace

// During construction of a derived record its value sets do not exist yet, so only the base reset
// may run here; the qualified call spells that out.
CSeriesData::CSeriesData() { CSeriesData::Reset(); }

void CSeriesData::Reset() {
  LoadDefaults();
  m_dInterval = -1.0;
  m_dThickness = -1.0;
  m_dPitch = 1.0;
  m_strSeries.clear();
}

void CSeriesData::LoadDefaults() {
  m_strFolder = SliceFolderSetting();
  m_strComments.clear();
  m_iCount = 0;
  m_strSeries.clear();
}

// The -1.0 start values keep a freshly reset record invalid until an interval and a thickness are
// set.
BOOL CSeriesData::IsValid() const { return m_dInterval > 0 && m_dThickness >= 0; }

BOOL CSeriesData::SetInterval(double dInterval) {
  m_dInterval = dInterval;
  return TRUE;
}

BOOL CSeriesData::SetThickness(double dThickness) {
  m_dThickness = dThickness;
  return TRUE;
}

void CSeriesData::SetFolder(const std::wstring& strFolder) { m_strFolder = strFolder; }
void CSeriesData::SetComments(const std::wstring& strComments) { m_strComments = strComments; }
void CSeriesData::SetCount(int iCount) { m_iCount = iCount; }
void CSeriesData::SetPitch(double dPitch) { m_dPitch = dPitch; }
void CSeriesData::SetSeries(const std::wstring& strSeries) { m_strSeries = strSeries; }

double CSeriesData::FitRange(double& dCenterOffset, double dExtent, BOOL bAllowOutside) {
  if (m_iCount == 0) {
    dCenterOffset = 0;
    return dExtent;
  }
  // The offset is measured from the middle of the extent, so it is converted to a position from
  // its start and back at the end. With 5 slices 2 mm apart, an extent of 20 and an offset of 8,
  // the centre is 18 and the span 8; 18 + 4 passes 20, so the centre becomes 16 and the offset 6.
  double dCenter = dCenterOffset + dExtent / 2;
  const double dSpan = (m_iCount - 1) * m_dInterval;
  if (!bAllowOutside) {
    if (dCenter - dSpan / 2 < 0)
      dCenter = dSpan / 2;
    else if (dCenter + dSpan / 2 > dExtent)
      dCenter = dExtent - dSpan / 2;
  }
  dCenterOffset = dCenter - dExtent / 2;
  return dSpan;
}

void CSeriesData::GetPositions(std::vector<double>& positions, double dCenter) const {
  const int iCount = std::max(m_iCount, 0);
  // With an even count the centre falls on the first slice of the upper half: 4 slices 2 mm apart
  // around 10 lie at 6, 8, 10 and 12.
  const int k = iCount / 2;
  positions.resize(static_cast<std::size_t>(iCount));
  for (int i = 0; i < iCount; ++i) positions[static_cast<std::size_t>(i)] = (i - k) * m_dInterval + dCenter;
}

int CSeriesData::GetPixelPositions(std::vector<std::int32_t>& positions, double dCenter, double dScale) const {
  std::vector<double> mm;
  GetPositions(mm, dCenter);
  positions.resize(mm.size());
  for (std::size_t i = 0; i < mm.size(); ++i) {
    const double v = mm[i] * dScale;
    // Negative values need their own branch to mirror positive ones: 2.5 gives 3 and -2.5 gives
    // -3, where floor(v + 0.5) would give -2.
    positions[i] = static_cast<std::int32_t>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
  }
  return static_cast<int>(positions.size());
}

BOOL CSeriesData::HasValue(const std::set<double>& values, double x) {
  for (const double v : values)
    if (std::fabs(v - x) < kSameValue) return TRUE;
  return FALSE;
}

double CSeriesData::FindNearestValue(const std::set<double>& values, double x) {
  if (values.empty()) return -1.0;
  const double dSmallest = *values.begin();
  // Settles everything up to the smallest value first, so the loop cannot stop at the first
  // element and std::prev stays within the set.
  if (x < dSmallest || std::fabs(x - dSmallest) < kSameValue) return dSmallest;
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (x <= *it) {
      const double a = *it;
      const double b = *std::prev(it);
      return a - x > x - b ? b : a;
    }
  }
  return *values.rbegin();
}

// Plain assignment would overwrite the pitch and series text as well.
void CZRKDResliceData::CopyFrom(const CZRKDResliceData& other) {
  m_setIntervals = other.m_setIntervals;
  m_setThicknesses = other.m_setThicknesses;
  m_dInterval = other.m_dInterval;
  m_dThickness = other.m_dThickness;
  m_strFolder = other.m_strFolder;
  m_strComments = other.m_strComments;
  m_iCount = other.m_iCount;
}

void CZRKDResliceData::Reset() {
  CSeriesData::Reset();
  m_setIntervals.clear();
  m_setThicknesses.clear();
}

// Looks at the allowed values only; the interval and thickness themselves may still be -1.0.
BOOL CZRKDResliceData::IsValid() const { return !m_setIntervals.empty() && !m_setThicknesses.empty(); }

BOOL CZRKDResliceData::SetInterval(double dInterval) {
  // A refused value leaves the former one in place. An accepted one is stored as the caller gave
  // it, not as the set holds it.
  if (!HasValue(m_setIntervals, dInterval)) return FALSE;
  m_dInterval = dInterval;
  return TRUE;
}

BOOL CZRKDResliceData::SetThickness(double dThickness) {
  if (!HasValue(m_setThicknesses, dThickness)) return FALSE;
  m_dThickness = dThickness;
  return TRUE;
}
