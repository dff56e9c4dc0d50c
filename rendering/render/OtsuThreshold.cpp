/*
 * Picks a two-class split from a histogram, then measures both classes on the raw elements. The
 * search works in bin numbers on running counts, and the bin k it settles on fixes the threshold
 * and bounds the scans for the two modes. The second pass compares elements with the threshold
 * already rounded to float, so it has to follow the search.
 */
#include "rendering/render/OtsuThreshold.h"

#include <vector>

double OtsuThresholdCore(const CArrayBase<float>& array, float lo, float hi, int n, float& threshold,
                         float afModes[2], double adMeans[2], double adVariances[2], double adSpreads[2]) {
  const std::vector<long long> c = array.CumulativeHistogram(lo, hi, n);
  const int bins = static_cast<int>(c.size());
  auto count = [&](int j) { return c[static_cast<std::size_t>(j)] - (j > 0 ? c[static_cast<std::size_t>(j - 1)] : 0); };
  // Bins per unit; a bin's value is its lower edge.
  const double e = static_cast<double>(n) / (static_cast<double>(hi) - static_cast<double>(lo));
  // With lo 0, hi 100 and n 50, e is 0.5 and bin 10 stands for 20. An empty range or n below 1
  // gives lo, so e is not used as a divisor then.
  auto value = [&](int j) { return j == 0 || !(hi > lo) || n < 1 ? static_cast<double>(lo) : j / e + lo; };

  int k = 0;
  double best = -10.0;
  for (int i = 1; i < bins; ++i) {
    // Lower class is bins 1..i-1, upper class i..bins-1; at i = 1 the lower one is empty and the
    // split is skipped.
    const long long w0 = c[static_cast<std::size_t>(i - 1)] - c[0];
    const long long w1 = c[static_cast<std::size_t>(bins - 1)] - c[static_cast<std::size_t>(i - 1)];
    if (w0 <= 0 || w1 <= 0) continue;
    // Sums of integer products: exact in double whatever the order.
    double s0 = 0.0, s1 = 0.0;
    for (int j = 1; j < i; ++j) s0 += static_cast<double>(j) * static_cast<double>(count(j));
    for (int j = i; j < bins; ++j) s1 += static_cast<double>(j) * static_cast<double>(count(j));
    const double m0 = s0 / static_cast<double>(w0);
    const double m1 = s1 / static_cast<double>(w1);
    const double sum = static_cast<double>(w0 + w1);
    const double criterion = static_cast<double>(w0) * static_cast<double>(w1) * (m0 - m1) * (m0 - m1) / (sum * sum);
    // Strict, so the first of equal splits wins: counts 0, 4, 0, 0, 4 score 2.25 at i = 2, 3 and
    // 4, and k becomes 2.
    if (criterion > best) {
      best = criterion;
      k = i;
    }
  }

  int lowerMode = 1;
  if (k > 1) {
    long long most = -1;
    // On a tie >= keeps the highest bin.
    for (int j = 1; j < k; ++j)
      if (count(j) >= most) most = count(j), lowerMode = j;
  }
  int upperMode = k;
  long long most = -1;
  for (int j = k; j < bins; ++j)
    if (count(j) >= most) most = count(j), upperMode = j;
  afModes[0] = static_cast<float>(value(lowerMode));
  afModes[1] = static_cast<float>(value(upperMode));
  threshold = static_cast<float>(value(k));

  long long nc[2] = {0, 0};
  double sv[2] = {0.0, 0.0}, sq[2] = {0.0, 0.0};
  for (long long i = 0; i < array.m_llCount; ++i) {
    const float v = array.m_ptData[i];
    // Written as a negation so that NaN is skipped too.
    if (!(v >= lo && v <= hi)) continue;
    const int cls = v < threshold ? 0 : 1;
    ++nc[cls];
    sv[cls] += static_cast<double>(v);
    sq[cls] += static_cast<double>(v) * static_cast<double>(v);
  }
  for (int cls = 0; cls < 2; ++cls) {
    adMeans[cls] = nc[cls] ? sv[cls] / static_cast<double>(nc[cls]) : 0.0;
    // Mean of squares minus squared mean; an empty class gives 0.
    adVariances[cls] = nc[cls] ? sq[cls] / static_cast<double>(nc[cls]) - adMeans[cls] * adMeans[cls] : 0.0;
  }
  const double n0 = static_cast<double>(nc[0]), n1 = static_cast<double>(nc[1]);
  const double d = adMeans[0] - adMeans[1];
  adSpreads[0] = n0 * n1 * d * d / ((n0 + n1) * (n0 + n1));
  adSpreads[1] = (n0 * adVariances[0] + n1 * adVariances[1]) / (n0 + n1);
  return adSpreads[0] / adSpreads[1];
}
