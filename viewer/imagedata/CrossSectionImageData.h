// CCrossSectionImageData: the record of the cross-section view: interval 2 mm, width and height of
// each section (the smaller of 250 mm and the largest extent; always at least one voxel) and the
// number of image rows the view lays its sections out in (2, not persisted). Besides the base
// element it has the viewing-state element of WriteStateXML / ReadStateXML, whose children may
// stand in any order and change only the fields that are present; in data version 1 the lengths
// carry their value in the attribute "value".
#pragma once
#include "viewer/imagedata/ImageData.h"

class CCrossSectionImageData : public CImageData {
 public:
  CCrossSectionImageData();
  void Initialize() override;
  void LoadRegistrySettings(plat::HKEY hRoot, const std::wstring& strSubKey) override;
  void StoreRegistrySettings(plat::HKEY hRoot, const std::wstring& strSubKey) const override;
  void FillPropertyGrid(CXTPPropertyGridItem* pCategory) override;
  void OnPropertyItemChanged(CXTPPropertyGridItem* pItem) override;
  void CopyFrom(const CCrossSectionImageData& other) { *this = other; }

  std::wstring WriteStateXML(const std::wstring& strElement, BOOL bWithInterval) const;
  void ReadStateXML(const std::wstring& strText, int iDataVersion);
  std::wstring WriteIntervalXML(const std::wstring& strElement) const;

  double GetWidthMM() const { return m_dWidthMM; }
  double GetHeightMM() const { return m_dHeightMM; }
  int GetRows() const { return m_iRows; }
  // Each limited to one voxel .. the largest extent.
  void SetWidthMM(double dWidth);
  void SetHeightMM(double dHeight);
  void SetRows(int iRows) { m_iRows = iRows; }

 private:
  double m_dHeightMM = 250.0;
  double m_dWidthMM = 250.0;
  int m_iRows = 2;
};
