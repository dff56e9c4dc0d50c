/*
 * Keeps a decimal number in a line edit: doubles are formatted to m_nDecimals places, and the text
 * is parsed back on request.
 */
#include "viewer/imagedata/widgets/NumEdit.h"

#include <QRegularExpressionValidator>

#include "platform/text/NumberText.h"

CNumEdit::CNumEdit(QWidget* pParent) : QLineEdit(pParent) {
  setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-+]?[0-9]*\\.?[0-9]*")), this));
}

void CNumEdit::SetValue(double dValue) {
  setText(QString::fromStdString(plat::FormatText("%.*f", m_nDecimals, dValue)));
}

// Empty text, a lone sign or trailing characters give false and leave dValue as it was.
bool CNumEdit::GetValue(double& dValue) const {
  const std::string number = text().trimmed().toStdString();
  if (number.empty()) return false;
  char* end = nullptr;
  const double value = plat::ParseDouble(number.c_str(), &end);
  if (end == number.c_str() || *end != '\0') return false;
  dValue = value;
  return true;
}
