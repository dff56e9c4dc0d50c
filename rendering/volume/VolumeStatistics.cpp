// CVolumeShort: grey-value statistics of the tissue region, convolution weights and the
// Hounsfield coefficients.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "foundation/SmartLog.h"
#include "rendering/volume/VolumeShort.h"

namespace {

// Nearest integer, ties to even.
int Nearest(double q) {
  const double f = std::floor(q);
  const double d = q - f;
  double r = f;
  if (d > 0.5 || (d == 0.5 && std::fmod(f, 2.0) != 0.0)) r = f + 1.0;
  return arraydetail::TruncToInt32(r);
}

// Floor and ceiling of a / b for b > 0.
long long FloorDiv(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
long long CeilDiv(long long a, long long b) { return -FloorDiv(-a, b); }

// Blocks one grey-range walk may visit, and grid rows of the region it may count.
constexpr long long kMaxStatBlocks = 1LL << 24;
constexpr long long kMaxStatRows = 1LL << 22;

// The first index of lo .. hi at which `holds` is true, for a test that turns from false to true
// at most once along the range; hi + 1 when it holds nowhere.
template <class Test>
long long FirstHolding(long long lo, long long hi, Test holds) {
  long long first = hi + 1;
  while (lo <= hi) {
    const long long mid = lo + (hi - lo) / 2;
    if (holds(mid)) {
      first = mid;
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return first;
}

// The sample at index count / 2 of the block's samples sorted ascending, where the block holds
// `inside` and llOutside more samples of the value def.
float BlockMedian(std::vector<float>& inside, long long llOutside, float def) {
  const long long m = (static_cast<long long>(inside.size()) + llOutside) / 2;
  const auto below = std::partition(inside.begin(), inside.end(), [def](float v) { return v < def; });
  const long long nBelow = below - inside.begin();
  if (m < nBelow) {
    std::nth_element(inside.begin(), inside.begin() + m, below);
    return inside[static_cast<std::size_t>(m)];
  }
  if (m < nBelow + llOutside) return def;
  const auto at = inside.begin() + (m - llOutside);
  std::nth_element(below, at, inside.end());
  return *at;
}

}  // namespace

template <class T, class TF>
bool CVolumeShort<T, TF>::GetGrayScaleRange(float* pfMin, float* pfMax, float* pfMean, float* pfStdDev,
                                            int iLogChannel) {
  CSmartLog_ log(iLogChannel, L"vGs1| CVolumeShort::GetGrayScaleRange()");
  *pfMin = *pfMax = *pfMean = *pfStdDev = 0.0f;
  const float g[3] = {m_tfXGridSize, m_tfYGridSize, m_tfZGridSize};
  if (g[0] * g[1] * g[2] == 0.0f) {
    log.LogFormatLineW(L"vGs2| A voxel size is 0: no statistics");
    return false;
  }
  int k[3], n[3], p[3];
  float s[3], b[3], d[3];
  for (int a = 0; a < 3; ++a) {
    k[a] = Nearest(m_tfStatSkipLength / g[a]);
    if (k[a] < 2) k[a] = 1;
    s[a] = static_cast<float>(k[a]) * g[a];
    n[a] = Nearest(m_tfStatSideLength / s[a]);
    b[a] = static_cast<float>(n[a]) * s[a];
    p[a] = Nearest(m_tfStatIntervalLength / g[a]);
    d[a] = static_cast<float>(p[a]) * g[a];
    log.LogFormatLineW(L"vGs3| axis %d: k = %d, s = %f, n = %d, b = %f, p = %d, d = %f", a, k[a],
                       static_cast<double>(s[a]), n[a], static_cast<double>(b[a]), p[a], static_cast<double>(d[a]));
  }
  const float hxy = static_cast<float>(std::sqrt(2.0) * 0.5 * static_cast<double>(std::max(b[0], b[1])));
  const float hz = 0.5f * b[2];
  const float R = m_tfStatRadius - hxy;
  const float z0 = m_tfStatZMin + hz;
  const float z1 = m_tfStatZMax - hz;
  log.LogFormatLineW(L"vGs4| hxy = %f, hz = %f, R = %f, z0 = %f, z1 = %f", static_cast<double>(hxy),
                     static_cast<double>(hz), static_cast<double>(R), static_cast<double>(z0), static_cast<double>(z1));
  // A block without samples on some axis, or a grid without spacing, gives no block.
  if (n[0] < 1 || n[1] < 1 || n[2] < 1 || p[0] < 1 || p[1] < 1 || p[2] < 1) {
    log.LogFormatLineW(L"vGs5| Empty blocks or grid: no statistics");
    return false;
  }
  const long long i1 = Nearest(R / d[0]), j1 = Nearest(R / d[1]);
  const long long k0 = Nearest(z0 / d[2]), k1 = Nearest(z1 / d[2]);
  log.LogFormatLineW(L"vGs6| x index %lld..%lld, y index %lld..%lld, z index %lld..%lld", -i1, i1, -j1, j1, k0, k1);

  // Only blocks that touch the volume are walked: a header's region may reach far beyond it.
  // Samples outside the volume count as the default value without being read, and the blocks
  // wholly outside it are counted, each with the default value as its median.
  if (2 * j1 + 1 > kMaxStatRows) {
    log.LogFormatLineW(L"vGsA| %lld grid rows: too many for a region, no statistics", 2 * j1 + 1);
    return false;
  }
  const float R2 = R * R;
  const auto columnInside = [&](long long i, float cy2) {
    const float cx = static_cast<float>(i) * d[0];
    return cx * cx + cy2 <= R2;
  };
  const auto cz = [&](long long kk) { return static_cast<float>(kk) * d[2]; };
  const auto layerInside = [&](long long kk) { return z0 <= cz(kk) && cz(kk) <= z1; };
  // The layers that pass the z test form one run of k0 .. k1 (k d grows or falls with k).
  const long long kFirst = d[2] > 0.0f ? FirstHolding(k0, k1, [&](long long kk) { return cz(kk) >= z0; })
                                       : FirstHolding(k0, k1, [&](long long kk) { return cz(kk) <= z1; });
  const long long kEnd = d[2] > 0.0f ? FirstHolding(k0, k1, [&](long long kk) { return cz(kk) > z1; })
                                     : FirstHolding(k0, k1, [&](long long kk) { return cz(kk) < z0; });
  const double layers = static_cast<double>(std::max(0LL, kEnd - kFirst));
  // The columns of a row that pass the circle test: |i| up to the last that does.
  double regionBlocks = 0.0;
  for (long long j = -j1; j <= j1 && layers > 0.0; ++j) {
    const float cy = static_cast<float>(j) * d[1];
    const float cy2 = cy * cy;
    const long long reach = FirstHolding(0, i1, [&](long long i) { return !columnInside(i, cy2); }) - 1;
    if (reach >= 0) regionBlocks += static_cast<double>(2 * reach + 1) * layers;
  }

  const int vlo[3] = {this->m_iXMin, this->m_iYMin, this->m_iZMin};
  const int vhi[3] = {this->m_iXMax, this->m_iYMax, this->m_iZMax};
  long long first[3], last[3];
  const long long from[3] = {-i1, -j1, k0}, to[3] = {i1, j1, k1};
  long long llBlocks = 1, llBlockReads = 1;
  for (int a = 0; a < 3; ++a) {
    // Block c covers c p - n/2 .. c p - n/2 + n - 1.
    const long long half = n[a] / 2;
    first[a] = std::max<long long>(from[a], CeilDiv(vlo[a] + half - n[a] + 1, p[a]));
    last[a] = std::min<long long>(to[a], FloorDiv(vhi[a] + half, p[a]));
    llBlocks = std::min(llBlocks * std::max(0LL, last[a] - first[a] + 1), kMaxStatBlocks + 1);
    llBlockReads *= std::min<long long>(n[a], vhi[a] - vlo[a] + 1);
  }
  // A damaged header whose blocks would read the volume many times over gets no statistics.
  const long long llVoxels = std::max(1LL, this->m_llCount);
  if (llBlocks > kMaxStatBlocks || (llBlocks > 0 && llBlockReads > (8 * llVoxels + kMaxStatBlocks) / llBlocks)) {
    log.LogFormatLineW(L"vGs9| %lld blocks of up to %lld samples: too many for the volume, no statistics", llBlocks,
                       llBlockReads);
    return false;
  }

  std::vector<float> medians;
  std::vector<float> block;
  for (long long j = first[1]; j <= last[1]; ++j) {
    const float cy = static_cast<float>(j) * d[1];
    for (long long i = first[0]; i <= last[0]; ++i) {
      if (!columnInside(i, cy * cy)) continue;
      for (long long kk = first[2]; kk <= last[2]; ++kk) {
        if (!layerInside(kk)) continue;
        const long long c[3] = {i, j, kk};
        long long b0[3], b1[3];
        long long llOutside = 1;
        for (int a = 0; a < 3; ++a) {
          const long long start = c[a] * p[a] - n[a] / 2;
          b0[a] = std::max<long long>(start, vlo[a]);
          b1[a] = std::min<long long>(start + n[a] - 1, vhi[a]);
          llOutside *= n[a];
        }
        block.clear();
        for (long long y = b0[1]; y <= b1[1]; ++y)
          for (long long x = b0[0]; x <= b1[0]; ++x)
            for (long long z = b0[2]; z <= b1[2]; ++z)
              block.push_back(
                  static_cast<float>((*this)(static_cast<int>(x), static_cast<int>(y), static_cast<int>(z))));
        llOutside -= static_cast<long long>(block.size());
        medians.push_back(BlockMedian(block, llOutside, static_cast<float>(this->m_tDefault)));
      }
    }
  }
  // Every walked block lies in the region, so the rest of the region's blocks lie outside the volume.
  const double outside = std::max(0.0, regionBlocks - static_cast<double>(medians.size()));
  if (medians.empty() && outside == 0.0) {
    log.LogFormatLineW(L"vGs7| No block inside the statistics region");
    return false;
  }
  const float def = static_cast<float>(this->m_tDefault);
  float sum = 0.0f;
  float lo = medians.empty() ? def : medians.front(), hi = lo;
  for (float v : medians) {
    sum += v;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  if (outside > 0.0) {
    sum += static_cast<float>(outside * def);
    lo = std::min(lo, def);
    hi = std::max(hi, def);
  }
  const float count = static_cast<float>(static_cast<double>(medians.size()) + outside);
  const float mean = sum / count;
  float squares = 0.0f;
  for (float v : medians) squares += (v - mean) * (v - mean);
  const double offset = static_cast<double>(def) - mean;
  squares += static_cast<float>(outside * offset * offset);
  *pfMin = lo;
  *pfMax = hi;
  *pfMean = mean;
  *pfStdDev = std::sqrt(squares / count);
  log.LogFormatLineW(L"vGs8| %zu blocks in the volume, %.0f outside: min = %f, max = %f, mean = %f, stddev = %f",
                     medians.size(), outside, static_cast<double>(*pfMin), static_cast<double>(*pfMax),
                     static_cast<double>(*pfMean), static_cast<double>(*pfStdDev));
  return true;
}

template <class T, class TF>
int CVolumeShort<T, TF>::PrepareConvolutionMatrix(int n) {
  if (n < 0) return 1;
  std::unique_ptr<CArray3D<float>> matrix;
  try {
    matrix = std::make_unique<CArray3D<float>>(n, n, n);
  } catch (const std::string&) {
    return 1;
  } catch (const std::length_error&) {
    return 1;  // ranges no array can hold
  }
  for (int y = -n; y <= n; ++y)
    for (int x = -n; x <= n; ++x)
      for (int z = -n; z <= n; ++z) {
        auto t = [n](int c) { return (c < n && c > -n) ? 2.0f : 1.0f; };
        (*matrix)(x, y, z) = t(x) * t(y) * t(z);
      }
  float sum = 0.0f;
  for (long long i = 0; i < matrix->m_llCount; ++i) sum += matrix->m_ptData[i];
  m_pConvolutionMatrix = std::move(matrix);
  m_tfConvolutionWeightSum = sum;
  return 0;
}

template <class T, class TF>
unsigned int CVolumeShort<T, TF>::GetHuValueReliability() {
  const unsigned int result = !m_bIsHuAvailable ? 0u : m_bIsUserDefinedV2Hu ? 1u : 2u;
  CSmartLog_ log(m_iLogChannel, L"vHr1| CVolumeShort::GetHuValueReliability()");
  log.LogFormatLineW(L"vHr2| m_bIsHuAvailable = %d, m_bIsUserDefinedV2Hu = %d, result = %u", m_bIsHuAvailable ? 1 : 0,
                     m_bIsUserDefinedV2Hu ? 1 : 0, result);
  return result;
}

template <class T, class TF>
double CVolumeShort<T, TF>::MaterialHuSlope() const {
  if (m_bIsUserDefinedV2Hu) return m_tfUserV2HuSlope;
  if (m_bIsHuAvailable) return m_tfSystemV2HuSlope;
  return m_settings.dAForDICOM;
}

template <class T, class TF>
double CVolumeShort<T, TF>::MaterialHuIntercept() const {
  if (m_bIsUserDefinedV2Hu) return m_tfUserV2HuIntercept;
  if (m_bIsHuAvailable) return m_tfSystemV2HuIntercept;
  return m_settings.dBForDICOM;
}

template <class T, class TF>
double CVolumeShort<T, TF>::GetHuSlope() {
  CSmartLog_ log(m_iLogChannel, L"vHs1| CVolumeShort::GetHuSlope()");
  const double material = MaterialHuSlope();
  // Without a relation between material values and stored samples there is no slope.
  const double slope = m_tfF2SSlope != 0 ? material / static_cast<double>(m_tfF2SSlope) : 0.0;
  log.LogFormatLineW(L"vHs2| material slope = %f, m_tfF2SSlope = %f, result = %f", material,
                     static_cast<double>(m_tfF2SSlope), slope);
  return slope;
}

template <class T, class TF>
double CVolumeShort<T, TF>::GetHuIntercept() {
  CSmartLog_ log(m_iLogChannel, L"vHi1| CVolumeShort::GetHuIntercept()");
  const double material = MaterialHuIntercept();
  const double intercept = material - GetHuSlope() * static_cast<double>(m_tfF2SIntercept);
  log.LogFormatLineW(L"vHi2| material intercept = %f, m_tfF2SIntercept = %f, result = %f", material,
                     static_cast<double>(m_tfF2SIntercept), intercept);
  return intercept;
}

template bool CVolumeShort<short, float>::GetGrayScaleRange(float*, float*, float*, float*, int);
template int CVolumeShort<short, float>::PrepareConvolutionMatrix(int);
template unsigned int CVolumeShort<short, float>::GetHuValueReliability();
template double CVolumeShort<short, float>::GetHuSlope();
template double CVolumeShort<short, float>::GetHuIntercept();
template double CVolumeShort<short, float>::MaterialHuSlope() const;
template double CVolumeShort<short, float>::MaterialHuIntercept() const;
