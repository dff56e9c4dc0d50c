// CXTPPropertyGridItemSizeF: a property-grid row of a width and a height in millimetres, shown
// "%0.2f x %0.2f", with the child rows "Width" (string 482, id 307) and "Height" (string 484, id
// 483), each "%0.2f". The row's caption is the string of its id (497 "Dimensions"). A child edit
// stores its number, sets the row's text and reports one change for the row; the child does not
// report. Numbers in the C locale. User-interface thread only.
#pragma once
#include <string>
#include <utility>

#include "viewer/panels/controls/CustomItemChilds.h"

class CXTPPropertyGridItemSizeF : public CXTPPropertyGridItem {
 public:
  enum : UINT { IDS_WIDTH = 482, ID_WIDTH = 307, IDS_HEIGHT = 484, ID_HEIGHT = 483 };

  class CCustomItemChildsPadDouble : public CBoundNumberChild {
   public:
    CCustomItemChildsPadDouble(const std::wstring& caption, CXTPPropertyGridItemSizeF* pOwner, double* pValue);
  };

  CXTPPropertyGridItemSizeF(UINT nCaptionID, double dWidth, double dHeight);

  std::pair<double, double> GetSize() const { return {m_dWidth, m_dHeight}; }
  // Stores the size and shows it (no change report).
  void SetSize(double dWidth, double dHeight);
  QWidget* CreateEditor(QWidget*) override { return nullptr; }
  void SetReadOnly(bool bReadOnly) override;
  // A child's number changed: the row's text follows and the owner hears of the row.
  virtual void OnValueChanged(const std::wstring& value);

  CCustomItemChildsPadDouble* GetWidthItem() const { return m_pWidth; }
  CCustomItemChildsPadDouble* GetHeightItem() const { return m_pHeight; }

 private:
  std::wstring FormatSize() const;

  CCustomItemChildsPadDouble* m_pWidth = nullptr;   // owned by the row as its child
  CCustomItemChildsPadDouble* m_pHeight = nullptr;
  double m_dWidth;
  double m_dHeight;
};
