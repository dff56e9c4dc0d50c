// The initial look-up table of a load: a volume of interest from the volume's statistics.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "foundation/SmartLog.h"
#include "rendering/engine/HistogramAnalysis.h"
#include "rendering/engine/LoadVolumeParams.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/frame/RavoESettings.h"

namespace {

// The 216 colours of the cube plus 39 black entries.
constexpr int kPaletteSize = 255;
constexpr int kLabelCount = 256;

// Level shift and width in standard deviations for a field of view, from the LUT settings.
struct CWindowRatios {
  double dLevel = 0.0;
  double dWidth = 0.0;
};

// The limits belong to the smaller class: a diameter of exactly 175 is read as large and one of
// exactly 130 as small. Each ratio comes from the registry, with its default when the setting is
// missing.
CWindowRatios ReadWindowRatios(double dDiameter, CSmartLog_& log) {
  auto read = [](const char* name, double dDefault) {
    return ReadRavoESettingDouble(HKEY_CURRENT_USER, kRavoELutKey, name, dDefault);
  };
  CWindowRatios ratios;
  if (dDiameter > 175) {
    log.PrintfToWide("GNAi| dmmVolumeDiameter = %f", dDiameter);
    ratios.dLevel = read("fWindowLevelRatioForHugeFov", 0.0);
    ratios.dWidth = read("fWindowWidthRatioForHugeFov", 0.5);
  } else if (dDiameter > 130) {
    ratios.dLevel = read("fWindowLevelRatioForLargeFov", -0.5);
    // The default is itself a setting: without a width for large fields the one for small fields
    // is used, and 1.0 only when that is missing too.
    ratios.dWidth = read("fWindowWidthRatioForLargeFov", read("fWindowWidthRatioForSmallFov", 1.0));
  } else {
    ratios.dLevel = read("fWindowLevelRatioForSmallFov", 1.2);
    ratios.dWidth = read("fWindowWidthRatioForSmallFov", 1.0);
  }
  return ratios;
}

}  // namespace

int CRavoEngine::GetInitialLutText(std::string& rstrText) const {
  rstrText = m_initialVois.ToXmlText();
  return 0;
}

// Runs once the slice volume is read. The value range inside the cylinder bounds the statistics,
// these give level and width, and the resulting volume of interest is painted into the look-up
// table, followed by the label colours and the palette.
void CRavoEngine::SetupInitialLut(const CInitialLutDescription& description) {
  CSmartLog_ log(m_iLogChannel, L"2L2c| CRavoEngine::SetupInitialLut()");
  const CVolumeShort<>& volume = *m_pvssVolumeForSlice;
  log.PrintfToWide("un2c| Volume Size: %d. %d. %d", volume.XLen(), volume.YLen(), volume.ZLen());
  log.PrintfToWide("Mpf3| Voxel Size: %f, %f, %f", static_cast<double>(volume.m_tfXGridSize),
                   static_cast<double>(volume.m_tfYGridSize), static_cast<double>(volume.m_tfZGridSize));

  // The look the request asks for, or the defaults.
  CVOI2 voi;
  float fOpacity = 1.0f;
  float fSharpness = 0.5f;
  // The sign of the opacity is the switch: 0 is still a requested look, while a negative value
  // ignores the other fields of the description.
  if (description.fOpacity >= 0) {
    voi.strName = description.wstrName;
    voi.iOpacityCurveType = description.iOpacityCurveType;
    fOpacity = description.fOpacity;
    fSharpness = description.fWindowSharpness;
    voi.SetColour(0, description.dwBaseColor);
    voi.SetColour(1, description.dwSecondColor);
  } else {
    voi.iOpacityCurveType = CVOI2::RIGHT_UP_FAULT;
    voi.SetColour(0, ReadRavoESettingDword(HKEY_CURRENT_USER, kRavoELutKey, "dwBaseColor", 0xFFFFC0));
    voi.SetColour(1, 0xFFFFFF);
  }

  const double dDiameter = (volume.m_iXMax - volume.m_iXMin) * static_cast<double>(volume.m_tfXGridSize);
  log.PrintfToWide("B0Xx| dmmVolumeDiameter = %f", dDiameter);
  const CWindowRatios ratios = ReadWindowRatios(dDiameter, log);
  log.PrintfToWide("UjX3| dNSigmaShift = %f", ratios.dLevel);
  log.PrintfToWide("ZRj4| dNSigmaWidth = %f", ratios.dWidth);

  m_progress0.Start(m_pwnd, m_progress0.m_piAbort, kProgressLoadVolume, 60.0f, 80.0f, m_strInstanceId);
  const double dRows = volume.m_iYMax - volume.m_iYMin + 1;
  // Stays below 1, as dRows counts the last row too. The first pass reports 0 to 25 percent, the
  // second 25 to 100.
  auto rowShare = [&](int y) { return (y - volume.m_iYMin) / dRows; };
  const double dRadius = (volume.m_iXMax - volume.m_iXMin) * 0.5;
  const int iZLen = volume.ZLen();

  // CT range inside the reconstruction cylinder.
  short sMin = 32767;
  short sMax = -32768;
  ForEachCylinderColumn(
      volume, dRadius * dRadius, [&](int y) { m_progress0.Report(rowShare(y) * 100 * 0.25); },
      [&](const short* psColumn) {
        const auto [pMin, pMax] = std::minmax_element(psColumn, psColumn + iZLen);
        sMin = std::min(sMin, *pMin);
        sMax = std::max(sMax, *pMax);
      });
  log.PrintfToWide("Y4HC| sMin = %d", static_cast<int>(sMin));
  log.PrintfToWide("QVEE| sMax = %d", static_cast<int>(sMax));
  const double dSpan = static_cast<double>(sMax) - sMin;
  // Trims the ends of the range. With sMin = -1000 and sMax = 5000 the span is 6000: the low bound
  // -880 is raised to 0 and the high bound is 4400.
  const int iLo = static_cast<int>(std::max(0.0, sMin + 0.02 * dSpan));
  const int iHi = static_cast<int>(std::min(7999.0, sMin + 0.9 * dSpan));

  short sThreshold = 0;
  short asMode[2] = {0, 0};
  double adMean[2] = {0, 0};
  double adVariance[2] = {0, 0};
  const bool bDualPeak = IsDualPeak(volume, static_cast<short>(iLo), static_cast<short>(iHi), sThreshold, asMode,
                                    adMean, adVariance, m_iLogChannel);
  double dSigma = 0.0;
  int iLevel = 0;
  // With two peaks the threshold between them is the level and the second variance gives the
  // width; the level ratio is not used.
  if (bDualPeak) {
    iLevel = sThreshold;
    dSigma = std::sqrt(std::max(0.0, adVariance[1]));
  } else {
    // The kept values lie in 0 to 7999, so the squares fit an integer sum. Cubes reach about
    // 5.1e11, and some twenty million of them would overflow 64 bits, hence the double.
    long long llCount = 0;
    long long llSum = 0;
    long long llSumSquares = 0;
    double dSumCubes = 0.0;
    ForEachCylinderColumn(
        volume, dRadius * dRadius, [&](int y) { m_progress0.Report(25 + 75 * rowShare(y)); },
        [&](const short* psColumn) {
          for (int k = 0; k < iZLen; ++k) {
            const long long v = psColumn[k];
            if (v < iLo || v > iHi) continue;
            ++llCount;
            llSum += v;
            llSumSquares += v * v;
            dSumCubes += static_cast<double>(v * v) * static_cast<double>(v);
          }
        });
    double dMean = 0.0;
    double dSkew = 0.0;
    // With no value in range the mean and the deviation stay 0, so the width becomes 0 and the
    // level is the mode alone.
    if (llCount > 0) {
      const auto n = static_cast<double>(llCount);
      dMean = static_cast<double>(llSum) / n;
      const double dMeanSquare = static_cast<double>(llSumSquares) / n;
      dSigma = std::sqrt(std::max(0.0, dMeanSquare - dMean * dMean));
      // Third central moment from the raw ones. The values 1, 1, 4 have mean 2, mean square 6 and
      // mean cube 22: 22 - 36 + 16 = 2. The skewness made from it is only logged.
      const double dThirdMoment = dSumCubes / n - 3 * dMean * dMeanSquare + 2 * dMean * dMean * dMean;
      dSkew = dThirdMoment / (dSigma * dSigma * dSigma);
    }
    log.PrintfToWide("w6TR| Calculating dMode");
    const double dMode = volume.Mode(kCtTableEntries * 0.02, kCtTableEntries * 0.9, 100);
    log.PrintfToWide("TMmN| Volume Stat: Mean        = %f", dMean);
    log.PrintfToWide("TMmo| Volume Stat: Stddev      = %f", dSigma);
    log.PrintfToWide("TMmp| Volume Stat: dSkew       = %f", dSkew);
    log.PrintfToWide("TMmq| Volume Stat: dSkew^(1/3) = %f", std::cbrt(dSkew));
    log.PrintfToWide("TMmr| Volume Stat: dMode       = %f", dMode);
    // With a deviation of 400, a mode of 1000 and a level ratio of -0.5 the level is 800.
    iLevel = static_cast<int>(dSigma * ratios.dLevel + dMode);
  }

  voi.iWindowLevel = iLevel;
  voi.iWindowWidth = static_cast<int>(dSigma * ratios.dWidth);
  voi.iCtValueMin = 0;
  voi.iCtValueMax = kCtTableEntries - 1;
  voi.fOpacity = std::clamp(fOpacity, 0.0f, 1.0f);
  voi.fWindowSharpness = std::clamp(fSharpness, 0.0f, 1.0f);
  voi.bIsEnabled = true;
  m_initialVois.InsertFront(voi);

  // The tables are filled before the render lock is taken, so a render waits only for the copying.
  std::vector<std::uint32_t> colours(kCtTableEntries, 0);
  std::vector<double> opacities(kCtTableEntries, 0.0);
  m_initialVois.FillColours(colours, 0, kCtTableEntries - 1);
  m_initialVois.FillOpacities(opacities.data(), kCtTableEntries, 0, kCtTableEntries - 1, kInitialOpacityFactor);

  // An exclusive hold on the shared mutex, kept to the end of the method, so that no reader of the
  // lock sees a table with only some of its parts written. The table is fetched after StepVersion,
  // so the writes go to the one current after the step.
  std::lock_guard<std::shared_mutex> lock(m_lockRender);
  m_rgbSetting.StepVersion();
  CRavoLut& lut = m_rgbSetting.CurrentLut();
  for (int k = 0; k < kCtTableEntries; ++k) {
    const std::uint32_t c = colours[static_cast<std::size_t>(k)];
    // Red is the low byte: 0xFFFFC0 gives red 192 / 255 and full green and blue.
    const double rgb[3] = {(c & 0xFF) / 255.0, (c >> 8 & 0xFF) / 255.0, (c >> 16 & 0xFF) / 255.0};
    lut.SetRange(k, k, rgb, rgb, opacities[static_cast<std::size_t>(k)]);
  }

  // Label colours: hues 0 to 240 degrees for labels 0..200, black above.
  std::printf("CRavoEngine::SetupInitialLut()\n");
  for (int l = 0; l < kLabelCount; ++l) {
    float afRgb[3] = {0.0f, 0.0f, 0.0f};
    // Label 100 gets hue 120.
    if (l <= 200) HueToRgb(static_cast<float>(l) * 1.2f, afRgb[0], afRgb[1], afRgb[2]);
    const double rgb[3] = {afRgb[0], afRgb[1], afRgb[2]};
    lut.SetRange(CRavoLutBank::kFirstLabelEntry + l, CRavoLutBank::kFirstLabelEntry + l, rgb, rgb, 1.0);
  }
  // Then a 6 x 6 x 6 colour cube from white down, the rest of the palette black.
  std::printf("CRavoEngine::SetupInitialLut()\n");
  for (int i = 0; i < kPaletteSize; ++i) {
    double rgb[3] = {0.0, 0.0, 0.0};
    if (i < 216) {
      // The index written in base 6, red as the highest digit. Entry 43 has the digits 1, 1, 1 and
      // so the grey 204 / 255; entry 215 is black.
      const int aiStep[3] = {i / 36, i / 6 % 6, i % 6};
      for (int k = 0; k < 3; ++k) rgb[k] = (255 - 51 * aiStep[k]) / 255.0;
    }
    const int iEntry = CRavoLutBank::kFirstLabelEntry + kLabelCount + i;
    lut.SetRange(iEntry, iEntry, rgb, rgb, 1.0);
  }
}
