/*
 * Reduces percentages to whole numbers and hands progress pairs to the main window by a direct
 * call, so a pair needs to live only until that call returns.
 */
#include "rendering/engine/ProgressPercentage.h"

#include <cmath>

#include "rendering/engine/RavoEMainWnd.h"

int WholePercent(float fPercentage) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(fPercentage)) return 0;
  // 1.0e9 is exact in a float and fits in an int, so both clamped casts are defined.
  const float fLimit = 1.0e9f;
  if (fPercentage > fLimit) return static_cast<int>(fLimit);
  if (fPercentage < -fLimit) return -static_cast<int>(fLimit);
  return static_cast<int>(fPercentage);
}

void RaiseProgressEvent(std::int64_t llJobKind, const CProgressPair& pair) {
  if (CRavoEMainWnd* pWnd = g_pRavoEMainWnd.load()) {
    pWnd->OnMessageProgress(static_cast<WPARAM>(llJobKind), reinterpret_cast<LPARAM>(&pair));
  }
}
