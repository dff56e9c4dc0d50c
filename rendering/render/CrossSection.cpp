#include "rendering/render/CrossSection.h"

#include "foundation/SmartLog.h"

CCrossSection::CCrossSection() { SetSlopeAndIntercept(0, 7999); }

void CCrossSection::InitCrossSection(CVolumeShort<>* pvssVolume, int iTableNum) {
  m_iImagePixelWidth = 512;
  m_iImagePixelHeight = 512;
  m_pvssVolume = pvssVolume;
  m_fScaleZ = m_fScaleX = m_fScaleY = 1.0f;
  m_iTableNum = iTableNum;
  m_tfTableMax = iTableNum - 1;
  m_tfOutputScale = 65535.0 / (iTableNum - 1);
  m_dBinningDivisor = 1.0;
  m_iStopFlag = 0;
  if (!pvssVolume) return;
  m_dAspect = static_cast<float>(pvssVolume->m_tfZGridSize / pvssVolume->m_tfXGridSize);
  m_iVolumeZLen = pvssVolume->m_iZMax - pvssVolume->m_iZMin + 1;
  m_iVolumeXLen = pvssVolume->m_iXMax - pvssVolume->m_iXMin + 1;
  m_iVolumeYLen = pvssVolume->m_iYMax - pvssVolume->m_iYMin + 1;
  m_vec3ddVolumeCenterWorld = {static_cast<double>(m_iVolumeXLen / 2), static_cast<double>(m_iVolumeYLen / 2),
                               (m_iVolumeZLen / 2) * m_dAspect};
  const double dHalfWidth = pvssVolume->m_tfXLen / pvssVolume->m_tfXGridSize * 0.5;
  m_tfRadius2 = dHalfWidth * dHalfWidth;
}

void CCrossSection::SetPlane(const CVector3D<double>& center, const CVector3D<double>& horizontal,
                             const CVector3D<double>& vertical) {
  m_vec3ddImageCenterWorld = center;
  m_vec3ddProjectH = horizontal / horizontal.Length();
  m_vec3ddProjectV = vertical / vertical.Length();
}

void CCrossSection::SetSlopeAndIntercept(std::int16_t min, std::int16_t max) {
  m_tfSlope = m_tfTableMax / (static_cast<double>(max) - min + 1);
  m_tfIntercept = -min * m_tfSlope;
  CSmartLog_ log(m_iLogChannel, L"cS01| CCrossSection::SetSlopeAndIntercept(%d, %d)", static_cast<int>(min),
                 static_cast<int>(max));
  log.PrintfToWide("cS02| m_tfSlope = %f, m_tfIntercept = %f", m_tfSlope, m_tfIntercept);
}

// Placeholders until the resampling lands.
void CCrossSection::CommonRenderCrossSectionDiagram(CArray2D<unsigned short>*, const short*, int,
                                                    const std::atomic<std::int32_t>*, bool, double) const {}
void CCrossSection::CommonRenderCrossSectionDiagram(CArray2D<unsigned char>*, const unsigned char*, int,
                                                    const std::atomic<std::int32_t>*, bool, double) const {}
