// The acquisition and comment information of an export: 18 (label, value) pairs as the information
// pane shows them, and the numbers behind them. Filled from an acquisition text ("key:value@..."),
// which either the version-control file's "Attendant" line or the comment file's first block
// supplies (the first one parsed wins), and from the comment file's blocks.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace pellar {

class CDataSetInfo {
 public:
  enum Pair {
    kOriginalAngle, kSliceInterval, kVoltage, kAmpere, kPart, kSliceThickness, kExposureTime,
    kRotationHistory, kPhysFilter, kConvFilter, kCenterZ, kCenterY, kCenterX, kSizeZ, kSizeY, kSizeX,
    kComment, kAcquisitionMode, kPairCount
  };

  CDataSetInfo();

  // Reads the comment file; 1 on success, 0 when it is missing, unreadable, shorter than its blocks
  // up to the flags, or without the interval field that the acquisition text did not give.
  int ReadCommentFile(const std::wstring& path);
  // Fills the acquisition pairs from the text, once; an empty text does nothing.
  void ParseAcquisitionText(const std::wstring& text);
  // The value of the key's first "key:" in the text: it must start the text or follow "@", and runs
  // to the next "@" (or the next CR LF); empty otherwise.
  static std::wstring GetTaggedValue(const std::wstring& text, const std::wstring& key);
  // The leading run of "+-.0123456789" after leading blanks.
  static std::wstring NumericPart(const std::wstring& value);
  // The rotation list ("X0.5:Y1:M:") as shown: each item's letter and its angle in degrees.
  static std::wstring FormatRotationHistory(const std::string& list);

  std::vector<std::pair<std::wstring, std::wstring>> m_pairs;
  double m_dVoltage = 0;
  double m_dCurrent = 0;
  bool m_bMilliAmpere = false;
  double m_dExposureTime = 0;
  double m_dInitialAngle = 0;
  double m_dSliceInterval = 0;
  double m_dSliceThickness = 0;
  double m_dCenterX = 0, m_dCenterY = 0, m_dCenterZ = 0;
  bool m_bXInvert = false;
  bool m_bZInvert = false;
  bool m_bParsed = false;
  bool m_bIntervalGiven = false;
  bool m_bThicknessGiven = false;
};

// A string-table text of the viewer (its built-in English unless a language file has it).
std::wstring LoadText(unsigned id);

}  // namespace pellar
