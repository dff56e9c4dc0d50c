// The frequency-domain enhancement (method "BRQ" and the five pass-band presets): the parameter
// record of one run, the filter on a float image and the two work files of an external run.
//
// In process, ApplyBrqFrequencyFilter pads the centred image by mirroring to the next power of two
// in each direction, transforms it (scaled by dx dy), weights the spectrum by the zero mask, the
// boost band, the cut-off band and the boost plus (each only when its numbers are set), transforms
// back and writes the real parts over the image's own index ranges (clamped to the output range
// when the boost plus ran). Nothing happens when dx or dy is 0.
// Externally (an executable path that names an existing file), the record's 14 numbers go to
// base + ".0" and the image to base + ".1" with base = work folder + "/_BRQ_"; the executable gets
// base as its one argument and overwrites base + ".1" with its result, which is read back when it
// ended with exit code 0 within the time-out (the image stays as it was otherwise).
#pragma once
#include <string>

#include "rendering/volume/Array2D.h"

// The registry key of the BRQ filters' software AE settings.
inline constexpr const wchar_t* kSoftwareAEKey = L"Software\\Halvex\\QVFilter\\SoftwareAE";

struct CBrqFilterParams {
  float m_fXPixelSizeInMm = 0;
  float m_fYPixelSizeInMm = 0;
  float m_fZeroMaskValue = 0;
  float m_fXZeroMaskRadiusInMm = 0;
  float m_fYZeroMaskRadiusInMm = 0;
  float m_fHighLpPerMmMin = 0;
  float m_fHighLpPerMmMax = 0;
  float m_fHighBoostValue = 0;
  float m_fHighBoostLpPerMmMin = 0;
  float m_fHighBoostLpPerMmMax = 0;
  float m_fBoostPlusXInMm = 0;
  float m_fBoostPlusYInMm = 0;
  float m_fOutputMin = 0;
  float m_fOutputMax = 0;
  std::string m_strWorkDirectory;  // UTF-8, the on-disk form

  // The 14 numbers in file order.
  static constexpr float CBrqFilterParams::*kNumbers[14] = {
      &CBrqFilterParams::m_fXPixelSizeInMm,      &CBrqFilterParams::m_fYPixelSizeInMm,
      &CBrqFilterParams::m_fZeroMaskValue,       &CBrqFilterParams::m_fXZeroMaskRadiusInMm,
      &CBrqFilterParams::m_fYZeroMaskRadiusInMm, &CBrqFilterParams::m_fHighLpPerMmMin,
      &CBrqFilterParams::m_fHighLpPerMmMax,      &CBrqFilterParams::m_fHighBoostValue,
      &CBrqFilterParams::m_fHighBoostLpPerMmMin, &CBrqFilterParams::m_fHighBoostLpPerMmMax,
      &CBrqFilterParams::m_fBoostPlusXInMm,      &CBrqFilterParams::m_fBoostPlusYInMm,
      &CBrqFilterParams::m_fOutputMin,           &CBrqFilterParams::m_fOutputMax};
};

// True when an external executable ran and its result was read back.
bool ApplyBrqFrequencyFilter(const CBrqFilterParams& params, CArray2D<float>& image, const std::string& executable,
                             int timeoutMs = 10 * 60 * 1000);
// base + ".0": the 14 numbers, "%g" in the C locale, one a line with CR LF; base + ".1": the image.
void WriteBrqWorkFiles(const CBrqFilterParams& params, const std::string& base, const CArray2D<float>& image);
void ReadBrqResult(const CBrqFilterParams& params, const std::string& base, CArray2D<float>& image);
