// CDecimalEdit: a one-line edit of a decimal number shown with a fixed number of decimals. Text is
// written and read in the C locale ('.' as the decimal point) whatever the process locale; typing
// is limited to digits, one sign and one point.
#pragma once
#include <QLineEdit>

class CDecimalEdit : public QLineEdit {
 public:
  explicit CDecimalEdit(QWidget* pParent = nullptr);
  void SetDecimals(int nDecimals) { m_nDecimals = nDecimals; }
  int GetDecimals() const { return m_nDecimals; }
  void SetValue(double dValue);
  // FALSE when the text is not a number.
  bool GetValue(double& dValue) const;

 private:
  int m_nDecimals = 2;
};
