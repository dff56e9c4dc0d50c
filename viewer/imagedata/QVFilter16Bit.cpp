#include "viewer/imagedata/QVFilter16Bit.h"

#include <algorithm>
#include <cmath>

#include "foundation/Registry/RegistryEx.h"
#include "platform/text/NumberText.h"
#include "viewer/imagedata/FilterLibrary.h"

namespace {

constexpr const wchar_t* kCommands[] = {
    L"EdgeEmphasis", L"Highpass", L"UltraHighpass", L"HighpassForPanorama", L"Lowpass",
    L"UltraLowpass", L"Median",   L"Emboss",        L"Shadow",              L"GridReduce",
    L"rapid-sharp",  L"rapid-emboss", L"rapid-shadow", L"BRQ",
};

// The library stretches the result of these onto the whole 16-bit range (EdgeEmphasis, the five
// pass-band presets, BRQ), while the display reads the values as the slice's own data levels.
bool StretchesOntoTheWholeRange(int eMethod) { return (eMethod >= 1 && eMethod <= 6) || eMethod == 14; }

// The mean and the spread (population standard deviation) of the image's values.
struct Spread {
  double mean = 0, sd = 0;
};
Spread SpreadOf(const CArray2D<unsigned short>& image) {
  Spread s;
  if (image.m_llCount <= 0) return s;
  double sum = 0;
  for (long long i = 0; i < image.m_llCount; ++i) sum += image.m_ptData[i];
  s.mean = sum / static_cast<double>(image.m_llCount);
  double squares = 0;
  for (long long i = 0; i < image.m_llCount; ++i) squares += (image.m_ptData[i] - s.mean) * (image.m_ptData[i] - s.mean);
  s.sd = std::sqrt(squares / static_cast<double>(image.m_llCount));
  return s;
}

// Maps 0 .. 65535 linearly onto the slice's mean - 3 sd .. mean + 3 sd, rounded to the nearest
// value and kept in 0 .. 65535.
void KeepInSpread(CArray2D<unsigned short>& image, const Spread& s) {
  const double lo = s.mean - 3.0 * s.sd, step = 6.0 * s.sd / 65535.0;
  for (long long i = 0; i < image.m_llCount; ++i)
    image.m_ptData[i] =
        static_cast<unsigned short>(std::clamp(std::floor(lo + image.m_ptData[i] * step + 0.5), 0.0, 65535.0));
}

}  // namespace

void CQVFilter16Bit::SetSharpnessLevel(int iLevel) { iSharpnessLevel = std::clamp(iLevel, 1, 49); }

std::wstring CQVFilter16Bit::GetCommand() const {
  if (eFilterMethod < 1 || eFilterMethod > 14) return {};
  std::wstring command = kCommands[eFilterMethod - 1];
  if (eFilterMethod == 11) command += plat::FormatText(L",%d", iSharpnessLevel);
  return command;
}

int CQVFilter16Bit::ApplyFilter16Bit(CArray2D<unsigned short>& image) const {
  const PFN_FilterFor16bit pfnFilter = GetFilterFor16bit();
  if (!pfnFilter) return 0;
  const std::wstring command = GetCommand();
  if (command.empty()) return 0;
  const Spread before = SpreadOf(image);
  const int result = pfnFilter(command.c_str(), image.XLen(), image.YLen(), image.m_ptData);
  // A stretched result goes back to the slice's own values, so that the window shows it where it
  // shows the slice: on the whole range its mean would lie at data level 4000, white or black in
  // most windows.
  if (result == 0 && StretchesOntoTheWholeRange(eFilterMethod)) KeepInSpread(image, before);
  return result;
}

void CQVFilter16Bit::LoadRegistrySettings(plat::HKEY hRoot, const std::wstring& strSubKey) {
  const CRegistryEx key(hRoot, strSubKey);
  eFilterMethod = static_cast<int>(key.ReadDWord(L"eFilterMethod", static_cast<DWORD>(eFilterMethod)));
  SetSharpnessLevel(static_cast<int>(key.ReadDWord(L"iSharpnessLevel", static_cast<DWORD>(iSharpnessLevel))));
}
