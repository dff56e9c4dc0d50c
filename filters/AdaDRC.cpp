/*
 * Flattens a wide-range image by subtracting a weighted, smooth background and stretching what is
 * left to 0..65535. Apply samples the image onto a coarse grid, pads its border and derives a
 * zero-one mask; cells with mask 0 stay out of the medians that follow. The background is a blend
 * of a fixed-radius and an adaptive median, faded to a constant near the border. The output window
 * is measured on the coarse grid, and only then is the background enlarged and subtracted from the
 * full-size image. Element-wise helpers walk raw storage, so their operands must have equal
 * ranges.
 */
#include "filters/AdaDRC.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

using Grid = CArray2D<double>;

// Lower median of the values: element (n - 1) / 2 of the ascending order; 0 for none.
double LowerMedian(std::vector<double>& v) {
  if (v.empty()) return 0.0;
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>((v.size() - 1) / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

Grid SameRanges(const Grid& a) {
  Grid out(a.m_iXMin, a.m_iXMax, a.m_iYMin, a.m_iYMax);
  return out;
}

Grid Scaled(double s, const Grid& a) {
  Grid out = SameRanges(a);
  for (long long i = 0; i < a.m_llCount; ++i) out.m_ptData[i] = s * a.m_ptData[i];
  return out;
}

// a - b over equal ranges.
Grid Difference(const Grid& a, const Grid& b) {
  Grid out = a;
  for (long long i = 0; i < a.m_llCount; ++i) out.m_ptData[i] -= b.m_ptData[i];
  return out;
}

Grid ElementProduct(const Grid& a, const Grid& b) {
  Grid out = a;
  for (long long i = 0; i < a.m_llCount; ++i) out.m_ptData[i] *= b.m_ptData[i];
  return out;
}

double Sum(const Grid& a) {
  double s = 0.0;
  for (long long i = 0; i < a.m_llCount; ++i) s += a.m_ptData[i];
  return s;
}

double Largest(const double* v, long long n) {
  double m = v[0];
  for (long long i = 1; i < n; ++i)
    if (v[i] > m) m = v[i];
  return m;
}

// The window x0..x1, y0..y1 of src as a new array.
Grid Window(const Grid& src, int x0, int x1, int y0, int y1) {
  Grid out(x0, x1, y0, y1);
  for (int y = std::max(y0, src.m_iYMin); y <= std::min(y1, src.m_iYMax); ++y)
    for (int x = std::max(x0, src.m_iXMin); x <= std::min(x1, src.m_iXMax); ++x) out(x, y) = src(x, y);
  return out;
}

// Cuts the radius so that the square window stays inside the array and centred: r = 5 two cells
// from an edge gives 2, and an edge cell gives 0, the cell alone.
int Radius(int r, int x, int y, const Grid& a) {
  return std::min({r, x - a.m_iXMin, a.m_iXMax - x, y - a.m_iYMin, a.m_iYMax - y});
}

}  // namespace

int RoundNearest(double x) {
  if (!(x >= static_cast<double>(INT_MIN) - 0.5 && x <= static_cast<double>(INT_MAX) + 0.5)) return INT_MIN;
  double r = std::floor(x);
  const double rest = x - r;
  // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
  if (rest > 0.5 || (rest == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
  if (r > static_cast<double>(INT_MAX)) return INT_MIN;
  return static_cast<int>(r);
}

// Puts about 75 cells along the shorter side: 2048 pixels give 27.3, so a step of 27. The floor of
// 1 keeps the later divisions by G defined for small images.
int CAdaDRC::GridStep(int width, int height) {
  const int G = RoundNearest(std::min(width, height) / 75.0);
  return G < 1 ? 1 : G;
}

// The factor lies just under a tenth, so the truncation can land one lower than a tenth would: 100
// cells give 9, not 10.
int CAdaDRC::WindowMargin(int count) { return static_cast<int>(count * 0.09999999999999998); }

// Spans mC - 7k sC to mC + 10k sC with k = 0.5 + weight. At weight 0.5 the width is 17 sC, so an
// input equal to mC comes out at 7/17 of 65535, which is 26985.
void CAdaDRC::OutputWindow(double weight, double mC, double sC, double& lo, double& scale) {
  const double k = 0.5 + weight;
  lo = (k * -7.0) * sC + mC;
  scale = 65535.0 / ((k * 10.0 - k * -7.0) * sC);
}

bool CAdaDRC::Apply(CArray2D<double>& image) {
  const Grid I0 = image;
  const int W = I0.XLen(), H = I0.YLen();
  const double w = m_dWeight;

  const int G = GridStep(W, H);
  Grid S(0, W / G, 0, H / G);
  Decimate(G, I0, S);

  Grid P = S, Wt = S;
  PadOutsideField(10, P, Wt);
  Grid M = P;
  ShrinkingMedian(m_iMedianRadius, M);
  Grid K = M;
  MakeFieldMask(M, K);
  // The first median M serves the mask alone; this one starts again from P, now that K can keep
  // outside cells out.
  Grid Mm = P;
  MaskedShrinkingMedian(m_iMedianRadius, K, Mm);

  Grid D = Difference(P, Mm);
  Grid Mc = Mm;
  // Both medians are needed before the loop below turns D and Mc into absolute deviations from
  // them; the next medians then measure spread.
  const double sD = MaskedMedian(D, K), sM = MaskedMedian(Mm, K);
#pragma omp parallel for schedule(static)
  for (int y = D.m_iYMin; y <= D.m_iYMax; ++y)
    for (int x = D.m_iXMin; x <= D.m_iXMax; ++x) {
      D(x, y) = std::fabs(D(x, y) - sD);
      Mc(x, y) = std::fabs(Mc(x, y) - sM);
    }
  const double tolerance = MaskedMedian(D, K) * m_dToleranceFactor;
  const double theta = sM - MaskedMedian(Mc, K) * 2.0;
#pragma omp parallel for schedule(static)
  // Draws values under theta closer to it: with theta 100 and a divisor of 4, 80 becomes 95.
  for (int y = Mm.m_iYMin; y <= Mm.m_iYMax; ++y)
    for (int x = Mm.m_iXMin; x <= Mm.m_iXMax; ++x)
      if (Mm(x, y) < theta) Mm(x, y) = (Mm(x, y) - theta) / m_dLowTailDivisor + theta;
  Grid& Mr = Mm;

  Grid A = P;
  AdaptiveMedian(1, 10, sD, tolerance, Mr, K, A);
#pragma omp parallel for schedule(static)
  for (int y = Mr.m_iYMin; y <= Mr.m_iYMax; ++y)
    for (int x = Mr.m_iXMin; x <= Mr.m_iXMax; ++x) Mr(x, y) = m_dBlend * A(x, y) + (1.0 - m_dBlend) * Mr(x, y);
  const Grid& B = Mr;

  // Border fill: B x Wt + (1 - Wt) x e, e the mean of B weighted by 1 - Wt.
  Grid X = ElementProduct(B, Wt);
  // V takes over the storage of Wt and turns it into 1 - Wt, so X has to be formed first.
  Grid& V = Wt;
  for (long long i = 0; i < V.m_llCount; ++i) V.m_ptData[i] *= -1.0;
  for (long long i = 0; i < V.m_llCount; ++i) V.m_ptData[i] += 1.0;
  const Grid Y = ElementProduct(B, V);
  // Sum(V) is above 0 because the padding puts the top edge at row 2 or further in, which gives
  // row 0 a weight of at most 1/3.
  const double e = Sum(Y) / Sum(V);
  for (long long i = 0; i < V.m_llCount; ++i) V.m_ptData[i] *= e;
  for (long long i = 0; i < X.m_llCount; ++i) X.m_ptData[i] += V.m_ptData[i];
  const Grid& B2 = X;

  const Grid C = Difference(P, Scaled(w, B2));
  const int mx = WindowMargin(C.XLen()), my = WindowMargin(C.YLen());
  const Grid Cw = Window(C, C.m_iXMin + mx, C.m_iXMax - mx, C.m_iYMin + my, C.m_iYMax - my);
  const Grid Kw = Window(K, C.m_iXMin + mx, C.m_iXMax - mx, C.m_iYMin + my, C.m_iYMax - my);
  const double mC = MaskedMedian(Cw, Kw);
  Grid Q = Cw;
  for (long long i = 0; i < Q.m_llCount; ++i) Q.m_ptData[i] -= mC;
  // The root of the median square equals the median absolute deviation: deviations 1, 2 and 9 give
  // 4, then 2.
  Q = ElementProduct(Q, Q);
  const double sC = std::sqrt(MaskedMedian(Q, Kw));

  Grid Bf = SameRanges(I0);
  Interpolate(G, B2, Bf);
  Grid O = Difference(I0, Scaled(w, Bf));
  double lo = 0.0, scale = 0.0;
  OutputWindow(w, mC, sC, lo, scale);
  for (long long i = 0; i < O.m_llCount; ++i) O.m_ptData[i] = (O.m_ptData[i] - lo) * scale;
#pragma omp parallel for schedule(static)
  for (int x = O.m_iXMin; x <= O.m_iXMax; ++x)
    for (int y = O.m_iYMin; y <= O.m_iYMax; ++y) {
      double& v = O(x, y);
      if (v > 65535.0) v = 65535.0;
      if (v < 0.0) v = 0.0;
    }
  image = O;
  return true;
}

// Takes one pixel near the centre of each G by G block, without averaging. With G = 27, cell 2
// reads pixel 13 + 54 = 67; a width of 54 also has cells 0..2, and the clamp moves that last read
// to pixel 53.
void CAdaDRC::Decimate(int G, const CArray2D<double>& src, CArray2D<double>& dst) {
  const int h = G / 2;
#pragma omp parallel for schedule(static)
  for (int j = dst.m_iYMin; j <= dst.m_iYMax; ++j) {
    const long long sy = std::clamp<long long>(h + static_cast<long long>(G) * (j - dst.m_iYMin) + src.m_iYMin,
                                               src.m_iYMin, src.m_iYMax);
    for (int i = dst.m_iXMin; i <= dst.m_iXMax; ++i) {
      const long long sx = std::clamp<long long>(h + static_cast<long long>(G) * (i - dst.m_iXMin) + src.m_iXMin,
                                                 src.m_iXMin, src.m_iXMax);
      dst(i, j) = src(static_cast<int>(sx), static_cast<int>(sy));
    }
  }
}

// Looks for the largest jump between neighbouring row and column sums near each edge, then copies
// the nearest inner cell over everything outside that rectangle. Expects ranges that start at 0
// and reach at least depth.
void CAdaDRC::PadOutsideField(int depth, CArray2D<double>& P, CArray2D<double>& Wt) {
  constexpr int kMargin = 2;
  const int X = P.m_iXMax, Y = P.m_iYMax;
  auto rowSum = [&P](int y) {
    double s = 0.0;
    for (int x = P.m_iXMin; x <= P.m_iXMax; ++x) s += P(x, y);
    return s;
  };
  auto colSum = [&P](int x) {
    double s = 0.0;
    for (int y = P.m_iYMin; y <= P.m_iYMax; ++y) s += P(x, y);
    return s;
  };
  int T = kMargin, Bt = Y - kMargin, L = 0, R = X;
  const double steps = depth - kMargin;
#pragma omp parallel sections
  {
#pragma omp section
    {
      double prev = rowSum(kMargin), best = 0.0, acc = 0.0;
      for (int y = kMargin + 1; y <= depth; ++y) {
        const double r = rowSum(y), d = std::fabs(prev - r);
        acc += d / steps;
        if (d > best) best = d, T = y + 1;
        prev = r;
      }
      // A jump counts only if it is at least three times the mean one: seven of 10 and one of 100
      // average 21.25, so 100 passes 63.75. Otherwise the edge stays at the margin.
      if (best < 3.0 * acc) T = kMargin;
    }
#pragma omp section
    {
      double prev = rowSum(Y - kMargin), best = 0.0, acc = 0.0;
      for (int y = Y - kMargin - 1; y >= Y - depth; --y) {
        const double r = rowSum(y), d = std::fabs(prev - r);
        acc += d / steps;
        if (d > best) best = d, Bt = y - 1;
        prev = r;
      }
      if (best < 3.0 * acc) Bt = Y - kMargin;
    }
#pragma omp section
    {
      // The side edges have no such test, so any change between neighbouring columns moves L
      // inward; equal sums leave it at 0.
      double prev = colSum(0), best = 0.0;
      for (int x = 1; x <= depth; ++x) {
        const double c = colSum(x), d = std::fabs(prev - c);
        if (d > best) best = d, L = x + 1;
        prev = c;
      }
    }
#pragma omp section
    {
      double prev = colSum(X), best = 0.0;
      for (int x = X - 1; x >= X - depth; --x) {
        const double c = colSum(x), d = std::fabs(prev - c);
        if (d > best) best = d, R = x - 1;
        prev = c;
      }
    }
  }
#pragma omp parallel for schedule(static)
  for (int y = P.m_iYMin; y <= P.m_iYMax; ++y)
    for (int x = P.m_iXMin; x <= P.m_iXMax; ++x) {
      const int cx = std::max(std::min(x, R), L), cy = std::max(std::min(y, Bt), T);
      // A cell inside the rectangle is its own source: it is read by other rows, never written.
      if (cx != x || cy != y) P(x, y) = P(cx, cy);
      // The larger of the two axis distances to the rectangle gives weights 1, 2/3, 1/3 and then
      // 0, with which Apply fades the background.
      const int d = std::max(std::abs(x - cx), std::abs(y - cy));
      Wt(x, y) = 1.0 - std::min(d, 3) / 3.0;
    }
}

CArray2D<double> CAdaDRC::ShrinkingMedian(int radius, CArray2D<double>& A) {
  // Rows run in parallel and neighbours need the old values, so reads come from this copy.
  const Grid src = A;
#pragma omp parallel for schedule(static)
  for (int y = A.m_iYMin; y <= A.m_iYMax; ++y) {
    std::vector<double> v;
    for (int x = A.m_iXMin; x <= A.m_iXMax; ++x) {
      const int o = Radius(radius, x, y, src);
      v.clear();
      for (int yy = y - o; yy <= y + o; ++yy)
        for (int xx = x - o; xx <= x + o; ++xx) v.push_back(src(xx, yy));
      A(x, y) = LowerMedian(v);
    }
  }
  return A;
}

CArray2D<double> CAdaDRC::MaskedShrinkingMedian(int radius, CArray2D<double> K, CArray2D<double>& A) {
  const Grid src = A;
#pragma omp parallel for schedule(static)
  for (int y = A.m_iYMin; y <= A.m_iYMax; ++y) {
    std::vector<double> v;
    for (int x = A.m_iXMin; x <= A.m_iXMax; ++x) {
      if (K(x, y) == 0.0) {
        A(x, y) = 0.0;
        continue;
      }
      const int o = Radius(radius, x, y, src);
      v.clear();
      for (int yy = y - o; yy <= y + o; ++yy)
        for (int xx = x - o; xx <= x + o; ++xx)
          if (K(xx, yy) != 0.0) v.push_back(src(xx, yy));
      A(x, y) = LowerMedian(v);
    }
  }
  return A;
}

double CAdaDRC::MaskedMedian(CArray2D<double> V, CArray2D<double> K) {
  std::vector<double> v;
  for (long long i = 0; i < V.m_llCount; ++i)
    if (K.m_ptData[i] != 0.0) v.push_back(V.m_ptData[i]);
  return LowerMedian(v);
}

void CAdaDRC::MakeFieldMask(CArray2D<double> M, CArray2D<double>& K) {
  CArray1D<double> columns(M.m_iXMin, M.m_iXMax), rows(M.m_iYMin, M.m_iYMax);
  MakeColumnMask(M, columns);
  MakeRowMask(M, columns, rows);
  for (int y = M.m_iYMin; y <= M.m_iYMax; ++y)
    for (int x = M.m_iXMin; x <= M.m_iXMax; ++x) K(x, y) = columns(x) * rows(y);
}

void CAdaDRC::MakeColumnMask(CArray2D<double> M, CArray1D<double>& columns) {
  const double step = (M.m_iYMax - M.m_iYMin + 1) / 10.0;
  int rows[9];
  for (int n = 1; n <= 9; ++n) rows[n - 1] = static_cast<int>(std::floor(M.m_iYMin + n * step));
  const double vmax = Largest(M.m_ptData, M.m_llCount);
  CArray1D<double> mean(M.m_iXMin, M.m_iXMax), dev(M.m_iXMin, M.m_iXMax), f(M.m_iXMin, M.m_iXMax);
  bool anyEmpty = false;
  for (int x = M.m_iXMin; x <= M.m_iXMax; ++x) {
    double s = 0.0, d = 0.0;
    for (const int y : rows) s += M(x, y);
    // vmax is the largest value, so this sums how far the column lies below it; a column near the
    // maximum scores low and can end up masked out.
    for (const int y : rows) d += std::fabs(M(x, y) - vmax);
    mean(x) = s / 10.0;
    dev(x) = d / 10.0;
    anyEmpty = anyEmpty || mean(x) == 0.0;
  }
  columns.SetBounds(M.m_iXMin, M.m_iXMax);
  // One column with a mean of exactly 0 switches the method: zero columns are then masked and the
  // deviation test is skipped.
  if (anyEmpty) {
    for (int x = M.m_iXMin; x <= M.m_iXMax; ++x) columns(x) = mean(x) == 0.0 ? 0.0 : 1.0;
    return;
  }
  Median1D(dev, 12, f);
  const double limit = 0.1 * Largest(&dev(dev.m_iXMin), dev.XLen());
  for (int x = M.m_iXMin; x <= M.m_iXMax; ++x) columns(x) = f(x) > limit ? 1.0 : 0.0;
}

void CAdaDRC::MakeRowMask(CArray2D<double> M, CArray1D<double> columns, CArray1D<double>& rows) {
  const double step = (M.m_iXMax - M.m_iXMin + 1) / 80.0;
  int cols[79];
  for (int n = 1; n <= 79; ++n) cols[n - 1] = static_cast<int>(std::floor(M.m_iXMin + n * step));
  rows.SetBounds(M.m_iYMin, M.m_iYMax);
  bool anyEmpty = false;
  for (int y = M.m_iYMin; y <= M.m_iYMax; ++y) {
    double s = 0.0;
    for (const int x : cols) s += columns(x) * M(x, y);
    rows(y) = s / 80.0;
    anyEmpty = anyEmpty || rows(y) == 0.0;
  }
  for (int y = M.m_iYMin; y <= M.m_iYMax; ++y) rows(y) = !anyEmpty || rows(y) != 0.0 ? 1.0 : 0.0;
}

void CAdaDRC::Median1D(CArray1D<double> values, int radius, CArray1D<double>& out) {
  out.SetBounds(values.m_iXMin, values.m_iXMax);
  std::vector<double> v;
  for (int i = values.m_iXMin; i <= values.m_iXMax; ++i) {
    v.clear();
    for (int k = std::max(values.m_iXMin, i - radius); k <= std::min(values.m_iXMax, i + radius); ++k)
      v.push_back(values(k));
    out(i) = LowerMedian(v);
  }
}

CArray2D<double> CAdaDRC::AdaptiveMedian(int rmin, int rmax, double offset, double tolerance, CArray2D<double> Mr,
                                         CArray2D<double> K, CArray2D<double>& A) {
  const Grid src = A;
#pragma omp parallel for schedule(static)
  for (int y = A.m_iYMin; y <= A.m_iYMax; ++y) {
    std::vector<double> list, work;
    for (int x = A.m_iXMin; x <= A.m_iXMax; ++x) {
      if (K(x, y) == 0.0) {
        A(x, y) = 0.0;
        continue;
      }
      // Cleared per cell, not per radius: each larger square is added to the earlier ones, so away
      // from the border radii 1 and 2 give up to 9 + 25 = 34 entries, with the inner nine counted
      // twice.
      list.clear();
      double m = 0.0;
      for (int rho = rmin;; ++rho) {
        const int o = Radius(rho, x, y, src);
        for (int yy = y - o; yy <= y + o; ++yy)
          for (int xx = x - o; xx <= x + o; ++xx)
            if (K(xx, yy) != 0.0) list.push_back(src(xx, yy));
        work = list;
        m = LowerMedian(work);
        // The strict test never holds at tolerance 0, so the radius then grows to rmax.
        if (std::fabs(m - Mr(x, y) - offset) < tolerance || rho + 1 > rmax) break;
      }
      A(x, y) = m;
    }
  }
  return A;
}

void CAdaDRC::Interpolate(int G, const CArray2D<double>& S, CArray2D<double>& Bf) {
  const int h = G / 2;
#pragma omp parallel for schedule(static)
  for (int y = Bf.m_iYMin; y <= Bf.m_iYMax; ++y) {
    // Sample j sits at h + G * j, as in Decimate. With G = 27 and ranges from 0, row 50 gives (50
    // - 13) / 27, so j = 1 and v = 10/27; row 0 keeps j = 0 with v = -13/27 and extrapolates.
    const int j = std::max(0, static_cast<int>(std::floor(static_cast<double>(y - Bf.m_iYMin - h) / G)) + S.m_iYMin);
    const int j1 = std::min(j + 1, S.m_iYMax);
    const double v = static_cast<double>(y - (j - S.m_iYMin) * G - h - Bf.m_iYMin) / G;
    for (int x = Bf.m_iXMin; x <= Bf.m_iXMax; ++x) {
      const int i =
          std::max(0, static_cast<int>(std::floor(static_cast<double>(x - Bf.m_iXMin - h) / G)) + S.m_iXMin);
      const int i1 = std::min(i + 1, S.m_iXMax);
      const double u = static_cast<double>(x - (i - S.m_iXMin) * G - h - Bf.m_iXMin) / G;
      Bf(x, y) = (1 - v) * u * S(i1, j) + (1 - u) * (1 - v) * S(i, j) + (1 - u) * v * S(i, j1) + v * u * S(i1, j1);
    }
  }
}
