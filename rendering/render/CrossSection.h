// A plane through the CT volume turned into a 2D image: the plane, the image size in pixels and in
// volume units, the slab, the reconstruction cylinder and the mapping of sample values to display
// table positions. The engine keeps four (slices X, Y, Z and the panorama); jobs work on copies.
#pragma once
#include <atomic>
#include <cstdint>

#include "geometry/Vector3D.h"
#include "rendering/volume/Array2D.h"
#include "rendering/volume/VolumeShort.h"

class CCrossSection {
 public:
  // No volume, log channel -1, the window 0..7999.
  CCrossSection();

  // Binds the section to a volume: geometry, cylinder and a table of iTableNum entries. World
  // units are X voxel steps on every axis; the volume centre is (Xn/2, (Yn/2)*gy/gx, (Zn/2)*gz/gx)
  // with integer halves, its x and y the centre of the reconstruction cylinder.
  void InitCrossSection(CVolumeShort<>* pvssVolume, int iTableNum);
  // Centre unchanged; horizontal and vertical each divided by its length.
  void SetPlane(const CVector3D<double>& center, const CVector3D<double>& horizontal,
                const CVector3D<double>& vertical);
  // Maps min to table position 0 and max to about the last position; a falling window (min above
  // max) gives a negative slope. Logs both values.
  void SetSlopeAndIntercept(std::int16_t min, std::int16_t max);

  // Resamples the plane into the image, which is re-dimensioned and zero-filled first. The 16-bit
  // form reads the signed CT samples (einterpolateType 0 nearest voxel, 1 trilinear, any other an
  // all-zero image) and maps the slab mean through the value window; the 8-bit form reads a byte
  // volume of the same layout, nearest voxel. Rows begun while *piStopFlag is non-zero stay 0 (a
  // null flag never stops). Pixel (c, r) samples world position corner + r*V*pitchV + c*H*pitchH
  // and the planes -K..K steps of m_vec3ddPlaneStep around it, K = thickness / 2 / mean grid size;
  // a world coordinate maps to voxel index world * gx / g(axis). Runs on m_iThreadCount threads
  // (at least one); the result does not depend on the count.
  void CommonRenderCrossSectionDiagram(CArray2D<unsigned short>* pa2dusImage, const short* pVolumeSamples,
                                       int einterpolateType, const std::atomic<std::int32_t>* piStopFlag,
                                       bool bDrawOutsideCylinder, double tfmmLayerThickness) const;
  void CommonRenderCrossSectionDiagram(CArray2D<unsigned char>* pa2ducImage, const unsigned char* pVolumeSamples,
                                       int einterpolateType, const std::atomic<std::int32_t>* piStopFlag,
                                       bool bDrawOutsideCylinder, double tfmmLayerThickness) const;

  CVolumeShort<>* m_pvssVolume = nullptr;  // not owned
  double m_dmmLayerThickness = 0;
  CVector3D<double> m_vec3ddPlaneStep;
  CVector3D<double> m_vec3ddImageCenterWorld;
  CVector3D<double> m_vec3ddProjectH;
  CVector3D<double> m_vec3ddProjectV;
  CVector3D<double> m_vec3ddVolumeCenterWorld;
  double m_dAspect = 1.0;
  double m_dBinningDivisor = 1.0;
  int m_iThreadCount = 1;
  double m_tfImageWorldHLen = 0;
  double m_tfImageWorldVLen = 0;
  int m_iTableNum = 8000;
  int m_iImagePixelWidth = 512;
  int m_iImagePixelHeight = 512;
  int m_iVolumeZLen = 0;
  int m_iVolumeXLen = 0;
  int m_iVolumeYLen = 0;
  int m_iStopFlag = 0;
  double m_tfSlope = 0;
  double m_tfIntercept = 0;
  double m_tfRadius2 = 0;
  int m_iLogChannel = -1;
  double m_tfTableMax = 7999;
  double m_tfOutputScale = 65535.0 / 7999.0;
  float m_fScaleZ = 1.0f;
  float m_fScaleX = 1.0f;
  float m_fScaleY = 1.0f;
};
