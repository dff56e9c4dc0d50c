// CQVContrastFilter16Bit: the contrast curve of an image-filter chain, a 65536-entry table that maps
// a 16-bit value to a 16-bit value. Method 0 is the identity, 1 a sigmoid of steepness dSigmoid, 2
// a gamma curve with the exponent 1 / dGamma; the filter library's gamma entry computes the curve
// from the description text ("Sigmoid=%.1f", "Gamma=%.2f"; empty for other methods, which gives the
// identity in the library). Without the gamma entry the table is left as it is.
#pragma once
#include <string>
#include <vector>

class CQVContrastFilter16Bit {
 public:
  CQVContrastFilter16Bit();
  std::wstring GetDescription() const;
  // Recomputes the table from the method (see above).
  void UpdateLUT();
  // Reads eFilterMethod, dGamma and dSigmoid of a "CQVContrastFilter16Bit" element (each when
  // present), then recomputes the table.
  void ReadXML(const std::wstring& strText);
  // Method 0, gamma 2, sigmoid 3, identity table.
  void Reset();

  int eFilterMethod = 0;
  double dGamma = 2.0;
  double dSigmoid = 3.0;
  std::vector<unsigned short> table;  // 65536 entries
};
