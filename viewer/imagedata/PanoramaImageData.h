// CPanoramaImageData: the record of a panorama view (thickness 8 mm by default); adds whether the
// ruler is scaled to the cross-sections, read from the key of HKLM and then of HKCU (HKCU wins)
// and left alone by Initialize.
#pragma once
#include "viewer/imagedata/ImageData.h"

class CPanoramaImageData : public CImageData {
 public:
  CPanoramaImageData();
  void Initialize() override;
  void LoadRegistrySettings(plat::HKEY hRoot, const std::wstring& strSubKey) override;
  void StoreRegistrySettings(plat::HKEY hRoot, const std::wstring& strSubKey) const override;
  void FillPropertyGrid(CXTPPropertyGridItem* pCategory) override;
  void OnPropertyItemChanged(CXTPPropertyGridItem* pItem) override;
  void CopyFrom(const CPanoramaImageData& other) { *this = other; }

  BOOL IsRulerScaledToCrossSections() const { return m_bScaleRulerToCrossSections; }
  void SetRulerScaledToCrossSections(BOOL b) { m_bScaleRulerToCrossSections = b ? TRUE : FALSE; }

 private:
  BOOL m_bScaleRulerToCrossSections = FALSE;
};
