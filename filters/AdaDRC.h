// Adaptive dynamic-range compression of a grey image, all in double precision.
// Apply estimates a robust background on a coarse grid (step G = min(W, H) / 75 rounded half to
// even, at least 1; cells outside the field rectangle found near the grid edges are padded, empty
// columns and rows or columns close to the image maximum are masked out), subtracts m_dWeight times
// that background and maps mC - 7k sC .. mC + 10k sC (k = 0.5 + weight, mC and sC the masked
// median and median absolute deviation of the central grid window) linearly onto 0 .. 65535.
// Every result element lies in 0 .. 65535 or is NaN (a zero spread). The grid loops run on
// OpenMP's default thread count; results do not depend on it. Grids need at least 12 x 12 cells
// (images of 11 x 11 pixels and more); the caller keeps smaller images away.
#pragma once
#include "rendering/volume/Array1D.h"
#include "rendering/volume/Array2D.h"

// x rounded to the nearest integer, halves to the even one; the thread's rounding mode is left
// alone. Values outside the int range give INT_MIN, as the processor's conversion does.
int RoundNearest(double x);

class CAdaDRC {
 public:
  explicit CAdaDRC(double weight) : m_dWeight(weight) {}
  virtual ~CAdaDRC() = default;

  virtual bool Apply(CArray2D<double>& image);

  // The grid step of an image of w x h pixels, and the margin of the central window of a grid
  // axis of count cells.
  static int GridStep(int width, int height);
  static int WindowMargin(int count);
  // The output mapping (value - lo) x scale for weight w and the window statistics mC, sC.
  static void OutputWindow(double weight, double mC, double sC, double& lo, double& scale);

  static void Decimate(int G, const CArray2D<double>& src, CArray2D<double>& dst);
  static void PadOutsideField(int depth, CArray2D<double>& grid, CArray2D<double>& weight);
  static CArray2D<double> ShrinkingMedian(int radius, CArray2D<double>& image);
  static void MakeFieldMask(CArray2D<double> image, CArray2D<double>& mask);
  static void MakeColumnMask(CArray2D<double> image, CArray1D<double>& columns);
  static void MakeRowMask(CArray2D<double> image, CArray1D<double> columns, CArray1D<double>& rows);
  static void Median1D(CArray1D<double> values, int radius, CArray1D<double>& out);
  static CArray2D<double> MaskedShrinkingMedian(int radius, CArray2D<double> mask, CArray2D<double>& image);
  static double MaskedMedian(CArray2D<double> values, CArray2D<double> mask);
  static CArray2D<double> AdaptiveMedian(int rmin, int rmax, double offset, double tolerance,
                                         CArray2D<double> reference, CArray2D<double> mask, CArray2D<double>& image);
  static void Interpolate(int G, const CArray2D<double>& grid, CArray2D<double>& full);

 private:
  const double m_dWeight;
  const double m_dBlend = 0.5;
  const double m_dLowTailDivisor = 5.0;
  const double m_dToleranceFactor = 5.0;
  const int m_iMedianRadius = 10;
};
