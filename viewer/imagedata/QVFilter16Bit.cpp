#include "viewer/imagedata/QVFilter16Bit.h"

#include <algorithm>

#include "foundation/Registry/RegistryEx.h"
#include "platform/text/NumberText.h"
#include "viewer/imagedata/FilterLibrary.h"

namespace {

constexpr const wchar_t* kCommands[] = {
    L"EdgeEmphasis", L"Highpass", L"UltraHighpass", L"HighpassForPanorama", L"Lowpass",
    L"UltraLowpass", L"Median",   L"Emboss",        L"Shadow",              L"GridReduce",
    L"rapid-sharp",  L"rapid-emboss", L"rapid-shadow", L"BRQ",
};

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
  return pfnFilter(command.c_str(), image.XLen(), image.YLen(), image.m_ptData);
}

void CQVFilter16Bit::LoadRegistrySettings(plat::HKEY hRoot, const std::wstring& strSubKey) {
  const CRegistryEx key(hRoot, strSubKey);
  eFilterMethod = static_cast<int>(key.ReadDWord(L"eFilterMethod", static_cast<DWORD>(eFilterMethod)));
  SetSharpnessLevel(static_cast<int>(key.ReadDWord(L"iSharpnessLevel", static_cast<DWORD>(iSharpnessLevel))));
}
