// CVolumeFilterSettings: how the rendering library smooths and bins a loaded volume (slices or
// volume rendering): the filter (2 mean, 1 median), the median radius and the binning factor.
// Equality compares those three only; the editable flag says whether values are taken from the
// property grid. The registry form reads without range checks; the XML form clamps binning to 1..6
// and the median to 0..5 on reading. UI thread only.
#pragma once
#include <string>

#include "platform/registry/WinReg.h"

class CPropertyGridItem;

class CVolumeFilterSettings {
 public:
  enum : int { FILTER_MEDIAN = 1, FILTER_MEAN = 2 };
  // Property items, their ids being the string numbers of their captions.
  enum : unsigned { IDS_FILTER_TYPE = 317, IDS_MEDIAN_RADIUS = 318, IDS_BINNING = 460 };

  CVolumeFilterSettings() = default;
  CVolumeFilterSettings(int eFilterValue, int iBinningValue, int iMedianValue)
      : eFilter(eFilterValue), iBinning(iBinningValue), iMedian(iMedianValue) {}
  virtual ~CVolumeFilterSettings() = default;
  CVolumeFilterSettings(const CVolumeFilterSettings&) = default;
  CVolumeFilterSettings& operator=(const CVolumeFilterSettings&) = default;

  void Assign(const CVolumeFilterSettings& other) { *this = other; }
  bool IsEqual(const CVolumeFilterSettings& other) const {
    return iBinning == other.iBinning && eFilter == other.eFilter && iMedian == other.iMedian;
  }
  void SetBinning(int iValue);

  // HKCU subkey; true when the key opens in either view (a null key: true, nothing read).
  bool LoadRegistry(const wchar_t* lpszSubKey);
  void SaveRegistry(const wchar_t* lpszSubKey) const;
  // Finds "//name" in the text: the three values start from 1/2/2 and take the element's
  // children (a missing or non-numeric child is 0 before the clamps). A text without the element
  // changes nothing.
  void ReadXML(const std::wstring& strText, const wchar_t* lpszElement);
  std::wstring WriteXML(const wchar_t* lpszElement) const;

  // Filter type, median radius (read-only unless the median filter) and binning under the
  // category, each with its value recorded as the item's default.
  virtual void AddPropertyItems(CPropertyGridItem* pCategory) const;
  void ReadPropertyItems(CPropertyGridItem* pCategory);
  void OnPropertyItemChanged(const CPropertyGridItem* pItem);
  static void ResetPropertyItems(CPropertyGridItem* pCategory);

  int eFilter = FILTER_MEAN;
  int iBinning = 1;
  int iMedian = 2;
  bool bEditable = true;
};
