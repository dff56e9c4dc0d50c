// CAxialImageData: the record of an axial view; adds whether the view's attitude is locked, kept in
// the viewing state only (the registry holds the base values). A missing or empty bAttitudeLocked
// child reads as locked.
#pragma once
#include "viewer/imagedata/ImageData.h"

class CAxialImageData : public CImageData {
 public:
  void Initialize() override;
  void ReadXML(const std::wstring& strText) override;
  std::wstring WriteXML(const std::wstring& strElement) const override;
  void FillPropertyGrid(CXTPPropertyGridItem* pCategory) override;
  void OnPropertyItemChanged(CXTPPropertyGridItem* pItem) override;
  void CopyFrom(const CAxialImageData& other) { *this = other; }

  BOOL IsAttitudeLocked() const { return m_bAttitudeLocked; }
  void SetAttitudeLocked(BOOL bLocked) { m_bAttitudeLocked = bLocked ? TRUE : FALSE; }

 private:
  BOOL m_bAttitudeLocked = TRUE;
};
