// A parsed filter command: "Method" or "Method,parameters". The text before the first comma names
// the method (compared exactly, case counts); what follows is read only for the methods that take
// parameters: "rapid-sharp" (an integer level), "AdaDRC" (an integer weight in tenths) and the
// key lists of "BRQ", "HDBRQ" and "SDCLAHE" ("Key=value" pieces between commas, a key matched
// exactly, leading blanks allowed before the value only, the last of repeated keys winning, an
// empty value giving 0, anything else skipped). Parsing never fails: fields not set keep their
// defaults. Numbers never go through the process locale.
#pragma once
#include <string>

class CAnalysisFilterCommand {
 public:
  CAnalysisFilterCommand() { Reset(); }
  virtual ~CAnalysisFilterCommand() = default;
  CAnalysisFilterCommand(const CAnalysisFilterCommand&) = default;
  CAnalysisFilterCommand& operator=(const CAnalysisFilterCommand&) = default;

  // Resets the fields, then reads the text.
  void Parse(std::wstring text);
  void Reset();

  std::wstring GetMethod() const { return m_strMethod; }
  int GetLevel() const { return m_iLevel; }

  float m_fXPixelSizeInMm;
  float m_fYPixelSizeInMm;
  float m_fZeroMaskValue;
  float m_fXZeroMaskRadiusInMm;
  float m_fYZeroMaskRadiusInMm;
  float m_fHighLpPerMmMin;
  float m_fHighLpPerMmMax;
  float m_fHighBoostValue;
  float m_fHighBoostLpPerMmMin;
  float m_fHighBoostLpPerMmMax;
  int m_iBoostPlusLevel;
  float m_fYPXStretch;
  float m_fYPXGSRate;
  // Set only by "AdaDRC,<n>"; a bare "AdaDRC" keeps this value.
  float m_fAdaDRCWeight = kDefaultAdaDRCWeight;
  int m_iContextualRegionX;
  int m_iContextualRegionY;
  float m_fContextualRegionXInMm;
  float m_fContextualRegionYInMm;
  int m_iBins;
  float m_fClip;
  int m_iDetectionTargetArea;
  std::wstring m_strMethod;
  int m_iLevel;

  // The weight of an "AdaDRC" command without a parameter text.
  static constexpr float kDefaultAdaDRCWeight = 0.0f;

 private:
  enum KeySet { kBRQ = 1, kHDBRQ = 2, kSDCLAHE = 4 };
  void ParseKeyPairs(const std::wstring& text, int keySet);
};
