/*
 * Turns a plane through a voxel volume into a grey image. InitCrossSection derives sizes, centre
 * and cylinder from the bound volume, SetPlane fixes the centre and directions, and
 * SetSlopeAndIntercept fixes the value mapping. Both render overloads pass this state through
 * PrepareSampling into two plain structs, which a slab resampler then works from. The mapping
 * depends on the table maximum that InitCrossSection writes, so the window must be set again after
 * the table size changes.
 */
#include "rendering/render/CrossSection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/SmartLog.h"
#include "rendering/render/SlabResampling.h"

// The member initialisers have already run, so the table maximum is 7999 and the slope becomes
// 7999 / 8000 = 0.999875 with intercept 0.
CCrossSection::CCrossSection() { SetSlopeAndIntercept(0, 7999); }

// Leaves the plane, slab step, world lengths, thread count, slope and intercept as they were.
// iTableNum must be above 1, because the output scale divides by iTableNum - 1.
void CCrossSection::InitCrossSection(CVolumeShort<>* pvssVolume, int iTableNum) {
  CSmartLog_ log(m_iLogChannel, L"ZGJ3| CCrossSection::InitCrossSection(pvssVolume = %08x, iTableNum = %d)",
                 static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pvssVolume)), iTableNum);
  m_iImagePixelWidth = 512;
  m_iImagePixelHeight = 512;
  m_pvssVolume = pvssVolume;
  m_fScaleZ = m_fScaleX = m_fScaleY = 1.0f;
  m_iTableNum = iTableNum;
  m_tfTableMax = iTableNum - 1;
  // Stretches the last table position to the 16-bit maximum: 8000 entries give 65535 / 7999, about
  // 8.193 per position.
  m_tfOutputScale = 65535.0 / (iTableNum - 1);
  m_dBinningDivisor = 1.0;
  m_iStopFlag = 0;
  // The settings above are reset even without a volume, while the geometry of an earlier one
  // stays; PrepareSampling tests the pointer before it uses that geometry.
  if (!pvssVolume) return;
  const CVolumeShort<>& v = *pvssVolume;
  m_dAspect = v.m_tfZGridSize / v.m_tfXGridSize;
  // Both bounds are inclusive, hence the + 1.
  m_iVolumeZLen = v.m_iZMax - v.m_iZMin + 1;
  m_iVolumeXLen = v.m_iXMax - v.m_iXMin + 1;
  m_iVolumeYLen = v.m_iYMax - v.m_iYMin + 1;
  // World units are X voxel steps on every axis, so the Y and Z halves are scaled to them.
  const double gx = v.m_tfXGridSize, gy = v.m_tfYGridSize, gz = v.m_tfZGridSize;
  // The halves are cut to integers before scaling. For 300 slices with gz = 1.0 and gx = 0.5, z
  // becomes 150 * 2 = 300 world units.
  m_vec3ddVolumeCenterWorld = {static_cast<double>(m_iVolumeXLen / 2), (m_iVolumeYLen / 2) * gy / gx,
                               (m_iVolumeZLen / 2) * gz / gx};
  // Half the X length in voxel steps: 256 mm at 0.5 mm gives 256, stored squared as 65536 in the
  // same units as the centre.
  const double dHalfWidth = v.m_tfXLen / v.m_tfXGridSize * 0.5;
  m_tfRadius2 = dHalfWidth * dHalfWidth;
  log.PrintfToWide("DYL1| m_dAspect                      = %f", m_dAspect);
  log.PrintfToWide("dEWb| m_pvssVolume->GettfXGridSize() = %f", gx);
  log.PrintfToWide("aaBz| m_pvssVolume->GettfYGridSize() = %f", gy);
  log.PrintfToWide("FmQV| m_pvssVolume->GettfXLen()      = %f", static_cast<double>(v.m_tfXLen));
  log.PrintfToWide("VYE0| m_pvssVolume->GettfYLen()      = %f", static_cast<double>(v.m_tfYLen));
  log.PrintfToWide("9yy3| m_tfRadius2                    = %f", m_tfRadius2);
}

void CCrossSection::SetPlane(const CVector3D<double>& center, const CVector3D<double>& horizontal,
                             const CVector3D<double>& vertical) {
  // Both directions need a non-zero length. They are not made perpendicular to each other, and
  // m_vec3ddPlaneStep is not derived from them, so the caller sets it separately.
  m_vec3ddImageCenterWorld = center;
  m_vec3ddProjectH = horizontal / horizontal.Length();
  m_vec3ddProjectV = vertical / vertical.Length();
}

void CCrossSection::SetSlopeAndIntercept(std::int16_t min, std::int16_t max) {
  // The width counts both ends, so min equal to max still gives a width of 1. A window of
  // -1000..999 with maximum 7999 gives slope 7999 / 2000 = 3.9995 and intercept 3999.5; 999 then
  // lands on 7995.0005, just short of the end.
  m_tfSlope = m_tfTableMax / (static_cast<double>(max) - min + 1);
  // min is promoted to int before the negation, so -32768 becomes 32768 without overflow.
  m_tfIntercept = -min * m_tfSlope;
  CSmartLog_ log(m_iLogChannel, L"eTtc| CCrossSection::SetSlopeAndIntercept(tfSlope = %f, tfIntercept = %f)",
                 m_tfSlope, m_tfIntercept);
}

namespace {

// What both forms share: the log lines, the image size and the sampling geometry of the section.
// Per axis, index = world * gx / g(axis): world units are X voxel steps.
template <class Pixel>
bool PrepareSampling(const CCrossSection& cs, CArray2D<Pixel>* pImage, int einterpolateType,
                     const std::atomic<std::int32_t>* piStopFlag, bool bDrawOutsideCylinder,
                     double tfmmLayerThickness, CSlabSampling& s, CSlabRenderContext& ctx) {
  CSmartLog_ log(cs.m_iLogChannel,
                 L"XRlR| CommonRenderCrossSectionDiagram(pa2dusImage, einterpolateType = %d, piStopFlag = 0X%X, "
                 L"bDrawOutsideCylinder = %d, tfmmLayerThickness = %f)",
                 einterpolateType, static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(piStopFlag)),
                 static_cast<int>(bDrawOutsideCylinder), tfmmLayerThickness);
  // Binning lowers the pixel count but not the area covered, so the pitch below grows: 512 pixels
  // with divisor 3 give 170. The lower limit of 1 keeps the pitch division valid.
  const int W = static_cast<int>(std::max(1.0, cs.m_iImagePixelWidth / cs.m_dBinningDivisor));
  const int H = static_cast<int>(std::max(1.0, cs.m_iImagePixelHeight / cs.m_dBinningDivisor));
  const double tfRatioH = cs.m_tfImageWorldHLen / W, tfRatioV = cs.m_tfImageWorldVLen / H;
  // Sized before the volume is tested, so a section without one still yields an image of the
  // expected size.
  pImage->SetBoundsWithMode(0, W - 1, 0, H - 1, 0);
  log.PrintfToWide("umbA| iImagePixelHLen = %d", W);
  log.PrintfToWide("zekL| iImagePixelVLen = %d", H);
  log.PrintfToWide("3qQp| tfImageWorldHLen = %f", cs.m_tfImageWorldHLen);
  log.PrintfToWide("zd0b| tfImageWorldVLen = %f", cs.m_tfImageWorldVLen);
  log.PrintfToWide("cS8B| tfRatioH = %f", tfRatioH);
  log.PrintfToWide("LluH| tfRatioV = %f", tfRatioV);
  const CVolumeShort<>* v = cs.m_pvssVolume;
  if (!v) return false;
  const float gx = v->m_tfXGridSize, gy = v->m_tfYGridSize, gz = v->m_tfZGridSize;
  // The root mean square of the grid sizes, whatever the plane's direction: 0.5, 0.5 and 1.0 give
  // 0.707.
  const double dPeriodH = std::sqrt((gx * gx + gy * gy + gz * gz) / 3.0f);
  // A 5 mm slab at period 0.707 gives 2.5 / 0.707 = 3.5, so K = 3 and seven planes. A slab thinner
  // than two periods gives K = 0, the central plane alone.
  const int K = arraydetail::TruncToInt32(tfmmLayerThickness * 0.5 / dPeriodH);
  // Pixel 0 lies on this corner itself. With a length of 8 over 4 columns the offsets from the
  // centre are -4, -2, 0 and 2, so the centre falls on column W / 2.
  const CVector3D<double> L = cs.m_vec3ddImageCenterWorld - cs.m_vec3ddProjectH * (cs.m_tfImageWorldHLen / 2) -
                              cs.m_vec3ddProjectV * (cs.m_tfImageWorldVLen / 2);
  log.PrintfToWide("YvWR| VolumeSize (%d, %d, %d) [voxel]", cs.m_iVolumeXLen, cs.m_iVolumeYLen, cs.m_iVolumeZLen);
  log.PrintfToWide("5M57| VolumeSize (%f, %f, %f) [mm]", static_cast<double>(v->m_tfXLen),
                   static_cast<double>(v->m_tfYLen), static_cast<double>(v->m_tfZLen));
  log.PrintfToWide("bTgC| tfLayerThickness = %f", tfmmLayerThickness);
  log.PrintfToWide("SyrC| dPeriodH = %f", dPeriodH);
  log.PrintfToWide("jPjQ| iPlaneNumberHalf = %d", K);
  // The vector texts are built only when the log will take them.
  if (log.IsEnabled()) {
    log.PrintfToWide("q5yj| m_vec3ddImageCenterWorld    = (%s)", cs.m_vec3ddImageCenterWorld.ToText(", ", "%f").c_str());
    log.PrintfToWide("u8EB| m_vec3ddProjectH = (%s)", cs.m_vec3ddProjectH.ToText(", ", "%f").c_str());
    log.PrintfToWide("ut3E| m_vec3ddProjectV = (%s)", cs.m_vec3ddProjectV.ToText(", ", "%f").c_str());
    log.PrintfToWide("Hkr3| (tfImageWorldHLen, tfImageWorldVLen = (%f, %f)", cs.m_tfImageWorldHLen,
                     cs.m_tfImageWorldVLen);
    log.PrintfToWide("0nw9| v3dtfWorldImageLeftBottom = (%s)", L.ToText(", ", "%f").c_str());
  }

  s.piStopFlag = piStopFlag;
  s.dScaleX = cs.m_fScaleX;
  // Undoes the scaling of the volume centre: with gx = 0.5 and gz = 1.0, world z 300 returns to
  // slice 150.
  s.dScaleY = static_cast<double>(gx) / gy * cs.m_fScaleY;
  s.dScaleZ = static_cast<double>(gx) / gz * cs.m_fScaleZ;
  s.dYDivisor = 1.0;
  s.v3ddColumnStep = cs.m_vec3ddProjectH * tfRatioH;
  s.v3ddRowStep = cs.m_vec3ddProjectV * tfRatioV;
  // Used as stored, without normalising; left at zero, the planes of a slab would coincide.
  s.v3ddSlabStep = cs.m_vec3ddPlaneStep;
  s.v3dtfWorldImageLeftBottom = L;
  s.iPlaneNumberHalf = K;
  s.iXCount = cs.m_iVolumeXLen;
  s.iYCount = cs.m_iVolumeYLen;
  s.iZCount = cs.m_iVolumeZLen;
  s.iImagePixelVLen = H;
  s.iImagePixelHLen = W;
  s.bDrawOutsideCylinder = bDrawOutsideCylinder;
  ctx.dFovCentreX = cs.m_vec3ddVolumeCenterWorld.x;
  ctx.dFovCentreY = cs.m_vec3ddVolumeCenterWorld.y;
  ctx.dFovRadius2 = cs.m_tfRadius2;
  ctx.iVolumeZLen = cs.m_iVolumeZLen;
  ctx.iVolumeXLen = cs.m_iVolumeXLen;
  ctx.dOutputA = cs.m_tfSlope;
  ctx.dOutputB = cs.m_tfIntercept;
  ctx.dOutputC = cs.m_tfOutputScale;
  ctx.iThreadCount = std::max(cs.m_iThreadCount, 1);
  return true;
}

}  // namespace

// Geometry comes from the bound volume but samples from the pointer, so the buffer must have that
// volume's dimensions and layout.
void CCrossSection::CommonRenderCrossSectionDiagram(CArray2D<unsigned short>* pa2dusImage, const short* pVolumeSamples,
                                                    int einterpolateType, const std::atomic<std::int32_t>* piStopFlag,
                                                    bool bDrawOutsideCylinder, double tfmmLayerThickness) const {
  CSlabSampling s;
  CSlabRenderContext ctx;
  // PrepareSampling must come before the sample test, because it also sizes and clears the image
  // that is left behind on an early return.
  if (!PrepareSampling(*this, pa2dusImage, einterpolateType, piStopFlag, bDrawOutsideCylinder, tfmmLayerThickness, s,
                       ctx) ||
      !pVolumeSamples)
    return;
  if (einterpolateType == 0)
    ResamplePanoramaSlabNearest(s, *pa2dusImage, pVolumeSamples, ctx);
  else if (einterpolateType == 1)
    ResamplePanoramaSlabTrilinear(s, *pa2dusImage, pVolumeSamples, ctx);
}

void CCrossSection::CommonRenderCrossSectionDiagram(CArray2D<unsigned char>* pa2ducImage,
                                                    const unsigned char* pVolumeSamples, int /*einterpolateType*/,
                                                    const std::atomic<std::int32_t>* piStopFlag,
                                                    bool bDrawOutsideCylinder, double tfmmLayerThickness) const {
  CSlabSampling s;
  CSlabRenderContext ctx;
  // The interpolation type only reaches a log line in PrepareSampling, so 0 is passed for the
  // argument this form ignores.
  if (!PrepareSampling(*this, pa2ducImage, 0, piStopFlag, bDrawOutsideCylinder, tfmmLayerThickness, s, ctx) ||
      !pVolumeSamples)
    return;
  ResampleCrossSectionSlab(s, *pa2ducImage, pVolumeSamples, ctx);
}
