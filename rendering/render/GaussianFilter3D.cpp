#include "rendering/render/GaussianFilter3D.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "foundation/SmartLog.h"
#include "rendering/render/PieceLoop.h"
#include "rendering/volume/Array2D.h"

namespace {

// w[i + r] = exp(-i^2 / (2 sigma^2)) for i = -r..r and the sum of w(i) w(j) w(k) over the cube;
// false when that sum is not positive (a sigma of 0 or NaN gives NaN).
bool MakeKernel(int r, float fSigma, std::vector<double>& w, double& sum) {
  const double sigma = fSigma;
  const double factor = 1.0 / sigma / sigma * 0.5;
  w.assign(static_cast<std::size_t>(2 * r + 1), 0.0);
  for (int i = -r; i <= r; ++i) w[static_cast<std::size_t>(i + r)] = std::exp(-static_cast<double>(i * i) * factor);
  sum = 0.0;
  for (double wi : w)
    for (double wj : w)
      for (double wk : w) sum += wi * wj * wk;
  return sum > 0.0;
}

// The team size a parallel region would have here, for a thread count of 0.
void ResolveThreadCount(int& iThreadCount) {
  if (iThreadCount != 0) return;
  iThreadCount = omp_get_active_level() >= omp_get_max_active_levels() ? 1 : omp_get_max_threads();
}

// Row kernels, built for AVX2 beside the baseline where the compiler can pick at run time; the
// operations and their order per element are the same in both, so are the results.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define ORVELLA_ROW_KERNEL __attribute__((target_clones("avx2", "default"), noinline))
#else
#define ORVELLA_ROW_KERNEL
#endif

// out[k] += w in[k].
ORVELLA_ROW_KERNEL void AddWeightedRow(double* __restrict out, const double* __restrict in, double w, int n) {
  for (int k = 0; k < n; ++k) out[k] += w * in[k];
}
ORVELLA_ROW_KERNEL void AddWeightedShortRow(double* __restrict out, const short* __restrict in, double w, int n) {
  for (int k = 0; k < n; ++k) out[k] += w * static_cast<double>(in[k]);
}
// acc[k] = sum over t ascending of w[t] line[k + t], for n outputs and taps weights.
ORVELLA_ROW_KERNEL void ConvolveRow(double* __restrict acc, const double* __restrict line, const double* w, int taps,
                                    int n) {
  for (int k = 0; k < n; ++k) acc[k] = 0.0;
  for (int t = 0; t < taps; ++t) {
    const double wt = w[t];
    const double* in = line + t;
    for (int k = 0; k < n; ++k) acc[k] += wt * in[k];
  }
}

template <class T>
void AddWeighted(double* out, const T* in, double w, int n) {
  if constexpr (std::is_same_v<T, short>)
    AddWeightedShortRow(out, in, w, n);
  else
    for (int k = 0; k < n; ++k) out[k] += w * static_cast<double>(in[k]);
}

// work(z, x) = sum over j of w(j) V(x, y + j, z), j ascending, for the x rows of work index t;
// plane(y') gives the samples of plane y' (the array's own, or a copy).
template <class T, class Plane>
void YPass(const CArray3D<T>& v, int y, int r, const std::vector<double>& w, CArray2D<double>& work, int t, int c,
           Plane plane) {
  const int zlen = v.ZLen();
  for (int x = v.m_iXMin + t; x <= v.m_iXMax; x += c) {
    double* out = &work(v.m_iZMin, x);
    std::fill_n(out, zlen, 0.0);
    for (int j = -r; j <= r; ++j)
      AddWeighted(out, plane(y + j) + static_cast<long long>(x - v.m_iXMin) * zlen, w[static_cast<std::size_t>(j + r)],
                  zlen);
  }
}

// For one inner x: the X pass into line, then the Z pass; store(z, value) receives the smoothed
// inner z. acc holds at least zlen - 2r values.
template <class T, class Store>
void XZPass(const CArray2D<double>& work, int x, int r, const std::vector<double>& w, double inv, int zMin, int zMax,
            std::vector<double>& line, std::vector<double>& acc, Store store) {
  const int zlen = zMax - zMin + 1;
  std::fill_n(line.data(), zlen, 0.0);
  for (int i = -r; i <= r; ++i)
    AddWeightedRow(line.data(), &work(zMin, x + i), w[static_cast<std::size_t>(i + r)], zlen);
  const int n = zlen - 2 * r;
  ConvolveRow(acc.data(), line.data(), w.data(), 2 * r + 1, n);
  for (int k = 0; k < n; ++k) store(zMin + r + k, arraydetail::ConvertElement<T>(acc[static_cast<std::size_t>(k)] * inv));
}

}  // namespace

template <class T, int T_iVer>
bool CGaussianFilter3D<T, T_iVer>::Apply(CArray3D<T>& array) {
  int iThreadCount = 0;
  return Apply(array, iThreadCount);
}

template <class T, int T_iVer>
bool CGaussianFilter3D<T, T_iVer>::Apply(CArray3D<T>& array, int& iThreadCount) {
  CSmartLog_ log(0, L"fVsw| CGaussianFilter3D::Apply(iThreadCount = %d)", iThreadCount);
  log.LogFormatLineW(L"IdMQ| T_iVer      = %d", T_iVer);
  log.LogFormatLineW(L"TcM2| m_iRadius   = %d", m_iRadius);
  log.LogFormatLineW(L"flgo| m_fSigmaLoc = %f", static_cast<double>(m_fSigmaLoc));
  const int r = m_iRadius;
  if (r < 0 || r >= array.XLen() || r >= array.YLen() || r >= array.ZLen() || iThreadCount < 0) return false;
  return T_iVer == 1 ? Apply1(array, iThreadCount) : Apply0(array, iThreadCount);
}

template <class T, int T_iVer>
bool CGaussianFilter3D<T, T_iVer>::Apply0(CArray3D<T>& v, int& iThreadCount) {
  CSmartLog_ log(0, L"wD1C| CGaussianFilter3D::Apply0(iThreadCount = %d)", iThreadCount);
  const int r = m_iRadius;
  std::vector<double> w;
  double sum = 0.0;
  if (r < 0 || iThreadCount < 0 || !MakeKernel(r, m_fSigmaLoc, w, sum)) return false;
  const double inv = 1.0 / sum;
  // Without an inner voxel along some axis nothing changes.
  if (2 * r + 1 > v.XLen() || 2 * r + 1 > v.YLen() || 2 * r + 1 > v.ZLen()) return true;
  ResolveThreadCount(iThreadCount);
  const int c = iThreadCount;
  const CArray3D<T> copy(v);
  const auto plane = [&copy](int y) { return &copy(copy.m_iXMin, y, copy.m_iZMin); };
  const std::size_t zlen = static_cast<std::size_t>(v.ZLen());
  // Every plane is independent: planes go to threads as they come free, without barriers.
  const int y0 = v.m_iYMin + r;
  ForEachPiece(c, v.YLen() - 2 * r, [&](int begin, int end) {
    CArray2D<double> work(v.m_iZMin, v.m_iZMax, v.m_iXMin, v.m_iXMax);
    std::vector<double> line(zlen), acc(zlen);
    for (int y = y0 + begin; y < y0 + end; ++y) {
      YPass(copy, y, r, w, work, 0, 1, plane);
      for (int x = v.m_iXMin + r; x <= v.m_iXMax - r; ++x)
        XZPass<T>(work, x, r, w, inv, v.m_iZMin, v.m_iZMax, line, acc, [&](int z, T value) { v(x, y, z) = value; });
    }
  });
  return true;
}

// In place with little memory: the inner planes are cut into runs that threads take as they come
// free. A run reads the unsmoothed planes within r of it; it keeps every result that a
// neighbouring run may still read (its first and last r planes) and the r most recent ones in
// buffers, writes the others back as soon as its own later planes no longer read them, and the
// kept ones go back once every run is done.
template <class T, int T_iVer>
bool CGaussianFilter3D<T, T_iVer>::Apply1(CArray3D<T>& v, int& iThreadCount) {
  CSmartLog_ log(0, L"mexE| CGaussianFilter3D::Apply1(iThreadCount = %d)", iThreadCount);
  const int r = m_iRadius;
  std::vector<double> w;
  double sum = 0.0;
  if (r < 0 || iThreadCount < 0 || !MakeKernel(r, m_fSigmaLoc, w, sum)) return false;
  const double inv = 1.0 / sum;
  if (2 * r + 1 > v.XLen() || 2 * r + 1 > v.YLen() || 2 * r + 1 > v.ZLen()) return true;
  ResolveThreadCount(iThreadCount);
  const int c = iThreadCount;
  const int xIn0 = v.m_iXMin + r, xIn1 = v.m_iXMax - r;
  const int zIn0 = v.m_iZMin + r, zIn1 = v.m_iZMax - r;
  const int yIn0 = v.m_iYMin + r, yIn1 = v.m_iYMax - r;
  const int n = yIn1 - yIn0 + 1;
  // Runs of at least 2r + 1 planes, where there are enough, twice as many as threads.
  const int runs = std::max(1, std::min(2 * c, n / (2 * r + 1)));
  const std::size_t zInLen = static_cast<std::size_t>(zIn1 - zIn0 + 1);
  const std::size_t zlen = static_cast<std::size_t>(v.ZLen());
  const auto plane = [&v](int y) -> const T* { return &v(v.m_iXMin, y, v.m_iZMin); };
  // Kept planes of each run: the first r results, then a ring of r + 1.
  std::vector<CArray3D<T>> kept(static_cast<std::size_t>(runs));
  const int keep = 2 * r + 1;
  ForEachPiece(c, runs, [&](int begin, int end) {
    CArray2D<double> work(v.m_iZMin, v.m_iZMax, v.m_iXMin, v.m_iXMax);
    std::vector<double> line(zlen), acc(zlen);
    for (int k = begin; k < end; ++k) {
      const int a = yIn0 + static_cast<int>(static_cast<long long>(n) * k / runs);
      const int b = yIn0 + static_cast<int>(static_cast<long long>(n) * (k + 1) / runs) - 1;
      CArray3D<T>& buffer = kept[static_cast<std::size_t>(k)];
      buffer.SetBounds(xIn0, xIn1, 0, keep - 1, zIn0, zIn1);
      // Slot of result y: its own for the first r, else the ring after them.
      const auto slot = [a, r](int y) { return y - a < r ? y - a : r + (y - a - r) % (r + 1); };
      for (int y = a; y <= b; ++y) {
        YPass(v, y, r, w, work, 0, 1, plane);
        const int s = slot(y);
        for (int x = xIn0; x <= xIn1; ++x)
          XZPass<T>(work, x, r, w, inv, v.m_iZMin, v.m_iZMax, line, acc, [&](int z, T value) { buffer(x, s, z) = value; });
        // Plane y - r is read by no later plane of this run, nor by another run, unless it is one
        // of the first r.
        const int back = y - r;
        if (back >= a + r && back <= b - r)
          for (int x = xIn0; x <= xIn1; ++x) std::copy_n(&buffer(x, slot(back), zIn0), zInLen, &v(x, back, zIn0));
      }
    }
  });
  // Every run is done: the kept planes go back.
  ForEachPiece(c, runs, [&](int begin, int end) {
    for (int k = begin; k < end; ++k) {
      const int a = yIn0 + static_cast<int>(static_cast<long long>(n) * k / runs);
      const int b = yIn0 + static_cast<int>(static_cast<long long>(n) * (k + 1) / runs) - 1;
      const CArray3D<T>& buffer = kept[static_cast<std::size_t>(k)];
      const auto slot = [a, r](int y) { return y - a < r ? y - a : r + (y - a - r) % (r + 1); };
      for (int y = a; y <= b; ++y) {
        if (y >= a + r && y <= b - r) continue;  // written during the run
        for (int x = xIn0; x <= xIn1; ++x) std::copy_n(&buffer(x, slot(y), zIn0), zInLen, &v(x, y, zIn0));
      }
    }
  });
  return true;
}

template class CGaussianFilter3D<short, 1>;
