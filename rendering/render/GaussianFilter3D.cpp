#include "rendering/render/GaussianFilter3D.h"

#include <omp.h>

#include <cmath>
#include <vector>

#include "foundation/SmartLog.h"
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

// The team size of a parallel region, for a thread count of 0.
void ResolveThreadCount(int& iThreadCount) {
  if (iThreadCount != 0) return;
#pragma omp parallel
  {
#pragma omp single
    iThreadCount = omp_get_num_threads();
  }
}

// work(z, x) = sum over j of w(j) V(x, y + j, z), j ascending, for the x rows of work index t.
template <class T>
void YPass(const CArray3D<T>& v, int y, int r, const std::vector<double>& w, CArray2D<double>& work, int t, int c) {
  const int zlen = v.ZLen();
  for (int x = v.m_iXMin + t; x <= v.m_iXMax; x += c) {
    double* out = &work(v.m_iZMin, x);
    std::fill_n(out, zlen, 0.0);
    for (int j = -r; j <= r; ++j) {
      const double wj = w[static_cast<std::size_t>(j + r)];
      const T* in = &v(x, y + j, v.m_iZMin);
      for (int k = 0; k < zlen; ++k) out[k] += wj * static_cast<double>(in[k]);
    }
  }
}

// For one inner x: the X pass into line, then the Z pass; out(z) receives the smoothed inner z.
template <class T, class Store>
void XZPass(const CArray2D<double>& work, int x, int r, const std::vector<double>& w, double inv, int zMin, int zMax,
            std::vector<double>& line, Store store) {
  const int zlen = zMax - zMin + 1;
  std::fill_n(line.data(), zlen, 0.0);
  for (int i = -r; i <= r; ++i) {
    const double wi = w[static_cast<std::size_t>(i + r)];
    const double* in = &work(zMin, x + i);
    for (int k = 0; k < zlen; ++k) line[static_cast<std::size_t>(k)] += wi * in[k];
  }
  for (int z = zMin + r; z <= zMax - r; ++z) {
    double sum = 0.0;
    const double* in = line.data() + (z - zMin - r);
    for (int k = 0; k <= 2 * r; ++k) sum += w[static_cast<std::size_t>(k)] * in[k];
    store(z, arraydetail::ConvertElement<T>(sum * inv));
  }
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
  std::vector<CArray2D<double>> work(static_cast<std::size_t>(c));
  std::vector<std::vector<double>> lines(static_cast<std::size_t>(c), std::vector<double>(static_cast<std::size_t>(v.ZLen())));
  for (auto& p : work) p.SetBounds(v.m_iZMin, v.m_iZMax, v.m_iXMin, v.m_iXMax);
#pragma omp parallel for schedule(static)
  for (int t = 0; t < c; ++t) {
    CArray2D<double>& plane = work[static_cast<std::size_t>(t)];
    std::vector<double>& line = lines[static_cast<std::size_t>(t)];
    for (int y = v.m_iYMin + r + t; y <= v.m_iYMax - r; y += c) {
      YPass(copy, y, r, w, plane, 0, 1);
      for (int x = v.m_iXMin + r; x <= v.m_iXMax - r; ++x)
        XZPass<T>(plane, x, r, w, inv, v.m_iZMin, v.m_iZMax, line, [&](int z, T value) { v(x, y, z) = value; });
    }
  }
  return true;
}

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
  CArray3D<T> ring;
  ring.SetBounds(xIn0, xIn1, 0, r, zIn0, zIn1);
  CArray2D<double> work(v.m_iZMin, v.m_iZMax, v.m_iXMin, v.m_iXMax);
  std::vector<std::vector<double>> lines(static_cast<std::size_t>(c), std::vector<double>(static_cast<std::size_t>(v.ZLen())));
  const int n = (v.m_iYMax - r) - (v.m_iYMin + r) + 1;
  const std::size_t zInLen = static_cast<std::size_t>(zIn1 - zIn0 + 1);
  // One team for all steps; the phases of a step are separated by the barriers of the loops.
#pragma omp parallel
  for (int s = 0; s < n; ++s) {
    const int y = v.m_iYMin + r + s;
    const int slot = this->RingIndex(s, r + 1);
    const int back = this->RingIndex(s - r, r + 1);
#pragma omp for schedule(static)
    for (int t = 0; t < c; ++t) YPass(v, y, r, w, work, t, c);
#pragma omp for schedule(static)
    for (int t = 0; t < c; ++t) {
      std::vector<double>& line = lines[static_cast<std::size_t>(t)];
      for (int x = xIn0 + t; x <= xIn1; x += c)
        XZPass<T>(work, x, r, w, inv, v.m_iZMin, v.m_iZMax, line, [&](int z, T value) { ring(x, slot, z) = value; });
    }
    // The plane computed r steps ago goes back; every plane a later Y pass reads is unsmoothed.
    if (s >= r) {
#pragma omp for schedule(static)
      for (int t = 0; t < c; ++t)
        for (int x = xIn0 + t; x <= xIn1; x += c) std::copy_n(&ring(x, back, zIn0), zInLen, &v(x, y - r, zIn0));
    }
  }
  for (int s = n - 1; s >= n - std::min(r, n); --s) this->CopyPlane(v, v.m_iYMin + r + s, ring, this->RingIndex(s, r + 1));
  return true;
}

template class CGaussianFilter3D<short, 1>;
