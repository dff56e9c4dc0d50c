// CImageData: the display parameters one image view keeps (scale, slab thickness in mm, interval
// between cross-sections in mm, ruler corner 0 hidden .. 4 top right), the base of the axial,
// cross-section, panorama and XYZ records. Each record loads its defaults from a registry key,
// writes them back, reads and writes its element of the viewing state, and fills a property-grid
// category with its rows. Every thickness passes RoundThicknessValue with the voxel size of the
// loaded volume (ViewerGlobals) as the step. Values absent from the registry or the XML keep what
// Initialize set (XML children that are missing read as 0, see ReadXML). User-interface thread
// only, except RoundThicknessValue, which any thread may call.
#pragma once
#include <string>

#include "platform/registry/WinReg.h"
#include "platform/wintypes.h"

#include "viewer/core/ThicknessSteps.h"

class CXTPPropertyGridItem;


class CImageData {
 public:
  CImageData() = default;
  virtual ~CImageData() = default;
  CImageData(const CImageData&) = default;
  CImageData& operator=(const CImageData&) = default;

  // Scale 1, thickness 1 mm, ruler bottom left; the interval stays.
  virtual void Initialize();
  // Initialize, then the values of the key that are present (dInterval at least one voxel).
  virtual void LoadRegistrySettings(plat::HKEY hRoot, const std::wstring& strSubKey);
  // Stores RoundThicknessValue(max(0, value), voxel size) and answers it.
  virtual double SetThickness(double value);
  virtual void StoreRegistrySettings(plat::HKEY hRoot, const std::wstring& strSubKey) const;
  // Enters the first element whatever its name and reads its children in writing order, each
  // looked up after the one read before; a missing child reads as empty text (0, FALSE).
  virtual void ReadXML(const std::wstring& strText);
  // A length of a saved state within one voxel and the volume's largest extent (not a number: one
  // voxel); a thickness within 0 and that extent; a scale within 1 and 4 (missing or not a number: 1).
  static double BoundedLength(double value);
  static double BoundedThickness(double value);
  static double BoundedScale(double value);
  virtual std::wstring WriteXML(const std::wstring& strElement) const;
  // Rows of the settings view; the row's id tells the change.
  virtual void FillPropertyGrid(CXTPPropertyGridItem* pCategory);
  virtual void OnPropertyItemChanged(CXTPPropertyGridItem* pItem);
  // Rebuilds the rows of a category that has rows.
  virtual void RefreshPropertyGrid(CXTPPropertyGridItem* pCategory);

  double GetScale() const { return m_dScale; }
  double GetThickness() const { return m_dThickness; }
  double GetInterval() const { return m_dInterval; }
  int GetRulerPosition() const { return m_iRulerPosition; }
  void SetScale(double dScale) { m_dScale = dScale; }
  // Limited to one voxel .. the largest extent.
  void SetInterval(double dInterval);
  void SetRulerPosition(int iPosition) { m_iRulerPosition = iPosition; }

 protected:
  void CopyBase(const CImageData& other) { *this = other; }
  // The rows of the base in order: thickness, scale, ruler.
  void AddThicknessRow(CXTPPropertyGridItem* pCategory);
  void AddScaleAndRulerRows(CXTPPropertyGridItem* pCategory);

  double m_dScale = 1.0;
  double m_dThickness = 1.0;  // mm
  double m_dInterval = 1.0;   // mm
  int m_iRulerPosition = 1;
};
