// CCustomItemChilds: a property-grid row of three numbers x, y, z shown as the value format applied
// to them ("%.3f x %.3f x %.3f"), with three child rows that edit the numbers one by one, each shown
// in the child format ("%.3f"). The row itself has no editor. A child edit stores its number into
// x, y or z, sets the row's text and reports one change to the grid's owner, for the row; the
// child does not report. The child captions are the three given, else "X [mm]", "Y [mm]",
// "Z [mm]". Read-only applies to the row and its children. Numbers are formatted and read in the
// C locale. User-interface thread only.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/uikit/PropertyGrid.h"

// A child row bound to a number of its parent row: shows it in the format; readable text (a
// leading number) is stored and the parent told; it never reports a change itself.
class CBoundNumberChild : public CXTPPropertyGridItemDouble {
 public:
  CBoundNumberChild(const std::wstring& caption, double* pValue, std::wstring format, std::function<void()> onChanged);
  std::wstring GetValue() const override;
  void SetValue(const std::wstring& value) override;
  bool CommitEditor(QWidget* pEditor) override;

 private:
  double* m_pValue;
  std::wstring m_strFormat;
  std::function<void()> m_onChanged;
};

class CCustomItemChilds : public CXTPPropertyGridItem {
 public:
  // One child row: edits x, y or z.
  class CCustomItemChildsPad : public CBoundNumberChild {
   public:
    CCustomItemChildsPad(const std::wstring& caption, CCustomItemChilds* pOwner, double* pValue, std::wstring format);
  };

  CCustomItemChilds(const std::wstring& caption, double x, double y, double z, std::wstring valueFormat,
                    std::wstring childFormat, const std::vector<std::wstring>& childCaptions = {});

  // Stores the numbers and shows them, without a change report.
  virtual void SetValues(double x, double y, double z);
  virtual std::array<double, 3> GetValues() const { return {m_x, m_y, m_z}; }
  // The text is shown as given (not read back into numbers); the children show x, y, z again.
  void SetValue(const std::wstring& value) override;
  void SetReadOnly(bool bReadOnly) override;
  QWidget* CreateEditor(QWidget*) override { return nullptr; }
  // A child's number changed: the row's text follows and the owner hears of the row.
  virtual void OnValueChanged(const std::wstring& value);

  CCustomItemChildsPad* GetPad(int i) const { return m_pads[static_cast<std::size_t>(i)]; }

 private:
  std::wstring FormatValues() const;

  std::wstring m_strFormat;
  std::wstring m_strChildFormat;
  std::array<std::wstring, 3> m_captions;
  std::array<CCustomItemChildsPad*, 3> m_pads{};  // owned by the row as its children
  double m_x, m_y, m_z;
};
