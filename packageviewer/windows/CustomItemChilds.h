// CCustomItemChilds: a property-grid item holding a position in millimetres (X, Y, Z) as its value
// text "%+07.3f; %+07.3f; %+07.3f;" with three number children "Z (mm)", "Y (mm)" and "X (mm)"
// (CCustomItemChildsPad) through which it is edited; the item itself has no editor. A child's new
// number goes into the parent's double and the parent's text. UI thread only.
#pragma once
#include <string>

#include "platform/uikit/PropertyGrid.h"

namespace pellar {

class CCustomItemChilds : public CXTPPropertyGridItem {
 public:
  class CCustomItemChildsPad : public CXTPPropertyGridItemDouble {
   public:
    CCustomItemChildsPad(const std::wstring& caption, double* pValue, CCustomItemChilds* pParent);
    void SetValue(const std::wstring& value) override;

   private:
    double* m_pValue;
    CCustomItemChilds* m_pOwner;
  };

  CCustomItemChilds(const std::wstring& caption, const double position[3]);

  void SetPosition(const double position[3]);
  void GetPosition(double position[3]) const;
  // The text is the kit's; the children keep the three doubles.
  void SetValue(const std::wstring& value) override;
  void SetReadOnlyAll(bool bReadOnly);
  QWidget* CreateEditor(QWidget*) override { return nullptr; }
  // The value text of a position.
  static std::wstring FormatPosition(const double position[3]);

 private:
  friend class CCustomItemChildsPad;
  void SyncChildren();

  double m_dPosition[3];  // X, Y, Z
  CCustomItemChildsPad* m_pPads[3];  // Z, Y, X as shown
};

}  // namespace pellar
