// CQVFilter16Bit: the spatial filter of an image-filter chain, run in place by the filter library's
// 16-bit entry. eFilterMethod 0 is none, 1 .. 14 name the library's commands (GetCommand); any other
// method sends nothing. iSharpnessLevel (1 .. 49) goes with the rapid sharpening (method 11).
#pragma once
#include <string>

#include "platform/registry/WinReg.h"
#include "platform/wintypes.h"
#include "rendering/volume/Array2D.h"

class CQVFilter16Bit {
 public:
  // Limited to 1 .. 49.
  void SetSharpnessLevel(int iLevel);
  // The command text of the method; empty for none or an unknown method.
  std::wstring GetCommand() const;
  // Filters the image's pixels in place; the library's answer, or 0 without a filter entry or
  // command. The result of a method that the library stretches onto the whole 16-bit range
  // (EdgeEmphasis, the pass-band presets, BRQ) is mapped back onto the image's own mean - 3 sd ..
  // mean + 3 sd (population sd), rounded and kept in 0 .. 65535.
  int ApplyFilter16Bit(CArray2D<unsigned short>& image) const;
  // eFilterMethod and iSharpnessLevel (DWORD) of the key; missing values keep theirs.
  void LoadRegistrySettings(plat::HKEY hRoot, const std::wstring& strSubKey);
  void Reset() {
    eFilterMethod = 0;
    iSharpnessLevel = 7;
  }

  int eFilterMethod = 0;
  int iSharpnessLevel = 7;
};
