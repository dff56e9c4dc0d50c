/*
 * Keeps a table and its level range in step: each method here that replaces one replaces the other
 * as well. Construction runs through Initialize into Reset, so a new object already has a defined,
 * empty table.
 */
#include "viewer/histogram/Histogram.h"

#include <algorithm>
#include <cstring>

#include "foundation/SmartLog.h"

CHistogram::CHistogram(const char* szLogChannelName)
    : m_iLogChannel(CSmartLog_::GetLogChannelId(szLogChannelName ? szLogChannelName : "")) {
  Initialize();
}

CHistogram& CHistogram::operator=(const CHistogram& other) {
  Assign(other);
  return *this;
}

void CHistogram::Assign(const CHistogram& other) {
  if (this == &other) return;
  sMinLevel = other.sMinLevel;
  sMaxLevel = other.sMaxLevel;
  m_arrCounts = other.m_arrCounts;
}

void CHistogram::Initialize() {
  CSmartLog_ log(m_iLogChannel, L"rKb1| CHistogram::Initialize()");
  Reset();
}

void CHistogram::Reset() {
  sMinLevel = 0;
  sMaxLevel = 0;
  m_arrCounts.SetBounds(0, 1);
  std::fill_n(m_arrCounts.m_ptData, m_arrCounts.m_llCount, std::uint64_t{0});
}

void CHistogram::SetCounts(const void* pCounts, int nLength, short sMin, short sMax) {
  sMinLevel = sMin;
  sMaxLevel = sMax;
  const int nBytes = std::max(nLength, 0);
  m_arrCounts.SetBounds(0, nBytes);
  std::fill_n(m_arrCounts.m_ptData, m_arrCounts.m_llCount, std::uint64_t{0});
  // nBytes is both the upper bound of the table and the byte count of the copy: 24 bytes give
  // entries 0 .. 24, of which the copy fills the first three, eight bytes each.
  if (pCounts && nBytes > 0) std::memcpy(m_arrCounts.m_ptData, pCounts, static_cast<std::size_t>(nBytes));
}

bool CHistogram::IsValid() const { return m_arrCounts.XLen() >= 2 && sMaxLevel > 0; }

CHistogram& VolumeHistogram() {
  static CHistogram histogram("Orvella");
  return histogram;
}
