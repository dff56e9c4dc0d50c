// CXYZImageData: the record of the XYZ views. The thickness of the base is the Z slab; X and Y have
// their own, unless the thicknesses are linked (bLinkXYZThickness of the key
// SOFTWARE\Halvex\Orvella\Images\XYZ, HKCU over HKLM, TRUE by default, read once by the
// constructor): then every thickness change sets all three and X and Y are written and shown as
// Z. Adds the layout mode of the XYZ layout panel (0 none, 1 contrast, 2 point of interest,
// 3 depth; not persisted) and the volume margins (artifact corrections) top, bottom and side in
// mm, never below 0.
#pragma once
#include "viewer/imagedata/ImageData.h"

class CAxialImageData;

class CXYZImageData : public CImageData {
 public:
  CXYZImageData();
  void Initialize() override;
  void LoadRegistrySettings(plat::HKEY hRoot, const std::wstring& strSubKey) override;
  double SetThickness(double value) override;
  void StoreRegistrySettings(plat::HKEY hRoot, const std::wstring& strSubKey) const override;
  void ReadXML(const std::wstring& strText) override;
  std::wstring WriteXML(const std::wstring& strElement) const override;
  void FillPropertyGrid(CXTPPropertyGridItem* pCategory) override;
  void OnPropertyItemChanged(CXTPPropertyGridItem* pItem) override;
  void CopyFrom(const CXYZImageData& other) { *this = other; }
  // Scale, thickness, interval and ruler of an axial record; X and Y take its thickness.
  void CopyFrom(const CAxialImageData& axial);

  double SetThicknessX(double value);
  double SetThicknessY(double value);
  double GetThicknessX() const { return m_fThicknessX; }
  double GetThicknessY() const { return m_fThicknessY; }
  BOOL IsThicknessLinked() const { return m_bLinkThickness; }
  int GetLayoutMode() const { return m_iLayoutMode; }
  // The button of the active mode sets 0.
  void SetLayoutMode(int iMode) { m_iLayoutMode = iMode == m_iLayoutMode ? 0 : iMode; }
  double GetArtifactCorrectionTop() const { return m_dmmArtifactCorrectionTop; }
  double GetArtifactCorrectionBottom() const { return m_dmmArtifactCorrectionBottom; }
  double GetArtifactCorrectionSide() const { return m_dmmArtifactCorrectionSide; }

 private:
  int m_iLayoutMode = 0;
  float m_fThicknessX = 1.0f;
  float m_fThicknessY = 1.0f;
  BOOL m_bLinkThickness = TRUE;
  double m_dmmArtifactCorrectionTop = 0;
  double m_dmmArtifactCorrectionBottom = 0;
  double m_dmmArtifactCorrectionSide = 0;
};
