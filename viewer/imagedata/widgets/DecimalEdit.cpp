/*
 * Shows a double as text with the set number of decimals and parses it back; the validator limits
 * what can be typed.
 */
#include "viewer/imagedata/widgets/DecimalEdit.h"

#include <QRegularExpressionValidator>

#include "platform/text/NumberText.h"

CDecimalEdit::CDecimalEdit(QWidget* pParent) : QLineEdit(pParent) {
  setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-+]?[0-9]*\\.?[0-9]*")), this));
}

void CDecimalEdit::SetValue(double dValue) {
  setText(QString::fromStdString(plat::FormatText("%.*f", m_nDecimals, dValue)));
}

// The validator also accepts "-" or ".", so the entire text must parse here; on failure dValue
// stays unchanged.
bool CDecimalEdit::GetValue(double& dValue) const {
  const std::string number = text().trimmed().toStdString();
  if (number.empty()) return false;
  char* end = nullptr;
  const double value = plat::ParseDouble(number.c_str(), &end);
  if (end == number.c_str() || *end != '\0') return false;
  dValue = value;
  return true;
}
