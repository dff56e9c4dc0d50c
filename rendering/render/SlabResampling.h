// Thick multi-planar resampling: each output pixel is the mean of 2n+1 volume samples taken along
// the slab direction through the pixel's world position, at -n..n slab steps (n = 0 samples the
// pixel's own position). One loop over an 8-bit volume for cross-section diagrams, two over the
// 16-bit volume for panoramas (nearest sample and trilinear). Tiles of rows go in turn to the
// threads of a pool limited to the thread count; each tile is worked in its own rounding mode (to
// nearest for the nearest-sample loops, toward minus infinity for the trilinear one), the thread's
// previous mode restored after it.
#pragma once
#include <atomic>

#include "geometry/Vector3D.h"
#include "rendering/volume/Array2D.h"

// What the loops read of the drawing code's render context.
struct CSlabRenderContext {
  double dFovCentreX = 0.0;  // field-of-view circle (the reconstructed cylinder), world x and y
  double dFovCentreY = 0.0;
  double dFovRadius2 = 0.0;  // squared radius
  int iVolumeZLen = 0;       // sample (x, y, z) lies at z + (x + y * XLen) * ZLen
  int iVolumeXLen = 0;
  double dOutputA = 1.0;     // panorama pixel = ((mean * a) + b) * c
  double dOutputB = 0.0;
  double dOutputC = 1.0;
  int iThreadCount = 0;      // threads of the loop; 0 for OpenMP's default count
};

// The geometry of one image. World position of pixel (row r, column c) = origin + r * row step +
// c * column step; a sample's voxel indices are z * zScale, x * xScale, (y / yDivisor) * yScale.
struct CSlabSampling {
  const std::atomic<int>* piStopFlag = nullptr;  // rows started while it is non-zero are skipped; may be null
  double dScaleY = 1.0;
  double dScaleX = 1.0;
  double dScaleZ = 1.0;
  double dYDivisor = 1.0;
  CVector3D<double> v3ddColumnStep;
  CVector3D<double> v3ddRowStep;
  CVector3D<double> v3ddSlabStep;
  CVector3D<double> v3dtfWorldImageLeftBottom;  // world position of pixel (0, 0)
  int iPlaneNumberHalf = 0;                     // n
  int iYCount = 0;                              // valid voxel indices 0..count-1
  int iXCount = 0;
  int iZCount = 0;
  int iImagePixelVLen = 0;  // rows; row 0 is the bottom row
  int iImagePixelHLen = 0;  // columns; pixel (c, r) at c + r * columns
  bool bDrawOutsideCylinder = false;  // also draw pixels outside the field of view
};

// A pixel keeps its previous value when it lies outside the field of view (unless drawing outside
// is asked for) or when none of its samples falls inside the volume. Images holding fewer than
// rows * columns elements are left alone.

// 8-bit samples, nearest voxel: pixel = mean, clamped to 0..255, truncated.
void ResampleCrossSectionSlab(const CSlabSampling& sampling, CArray2D<unsigned char>& image,
                              const unsigned char* pVolumeSamples, const CSlabRenderContext& context);
// 16-bit samples, nearest voxel: pixel = ((mean * a) + b) * c, clamped to 0..65535, truncated.
void ResamplePanoramaSlabNearest(const CSlabSampling& sampling, CArray2D<unsigned short>& image,
                                 const short* pVolumeSamples, const CSlabRenderContext& context);
// 16-bit samples, trilinear: positions from one voxel before the first up to the last voxel of
// each axis count, the missing neighbours replaced by the edge voxel.
void ResamplePanoramaSlabTrilinear(const CSlabSampling& sampling, CArray2D<unsigned short>& image,
                                   const short* pVolumeSamples, const CSlabRenderContext& context);

// Whether the loops may use the processor's vector forms (on by default). Their images equal the
// one-pixel-at-a-time forms' bit for bit; turning them off serves comparisons.
void SetSlabVectorLoops(bool bEnabled);
