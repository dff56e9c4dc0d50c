/*
 * Splits a tone-curve text into a name and its parameters, starting from Reset so that parameters
 * the text does not give hold their defaults.
 */
#include "filters/AnalysisGammaCommand.h"

#include "filters/CommandNumbers.h"

void CAnalysisGammaCommand::Reset() {
  m_strName.clear();
  m_iLinearHigh = -1;
  m_iLinearLow = -1;
  m_iLog = 1;
  m_dSigmoid = -1.0;
  m_dGamma = -1.0;
}

void CAnalysisGammaCommand::Parse(std::wstring text) {
  Reset();
  const std::size_t colon = text.find(L':');
  if (colon != std::wstring::npos) text.erase(0, colon + 1);
  const std::size_t eq = text.find(L'=');
  if (eq == std::wstring::npos) {
    m_strName = text;
    return;
  }
  m_strName = text.substr(0, eq);
  const std::wstring value = text.substr(eq + 1);
  const std::size_t comma = value.find(L',');
  // The comma is tested before the name, so "Gamma=1,2" sets the window and leaves gamma at -1.
  // "Linear=100,4000" gives low 100 and high 4000.
  if (comma != std::wstring::npos) {
    m_iLinearLow = quillon::ReadInteger(value.substr(0, comma));
    m_iLinearHigh = quillon::ReadInteger(value.substr(comma + 1));
  } else if (m_strName == L"Gamma") {
    m_dGamma = quillon::ReadDecimal(value);
  } else if (m_strName == L"Sigmoid") {
    m_dSigmoid = quillon::ReadDecimal(value);
  } else {
    m_iLog = quillon::ReadInteger(value);
  }
}
