// A parsed tone-curve command: "[prefix:]Name[=value]". Everything up to the first colon is
// dropped; the text before the first "=" is the curve name. A value with a comma sets the two
// linear-window integers; otherwise "Gamma" and "Sigmoid" (exact, case counts) read a decimal and
// any other name reads an integer into the log parameter. Parsing never fails; numbers never go
// through the process locale.
#pragma once
#include <string>

class CAnalysisGammaCommand {
 public:
  CAnalysisGammaCommand() { Reset(); }
  virtual ~CAnalysisGammaCommand() = default;
  CAnalysisGammaCommand(const CAnalysisGammaCommand&) = default;
  CAnalysisGammaCommand& operator=(const CAnalysisGammaCommand&) = default;

  void Reset();
  // Resets the fields, then reads the text.
  void Parse(std::wstring text);

  std::wstring GetName() const { return m_strName; }
  double GetGamma() const { return m_dGamma; }
  double GetSigmoid() const { return m_dSigmoid; }
  int GetLinearLow() const { return m_iLinearLow; }
  int GetLinearHigh() const { return m_iLinearHigh; }
  int GetLog() const { return m_iLog; }

  std::wstring m_strName;
  int m_iLinearHigh;
  int m_iLinearLow;
  int m_iLog;
  double m_dSigmoid;
  double m_dGamma;
};
