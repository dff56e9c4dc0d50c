// CAncillaryData: the acquisition information of the loaded volume as 22 label/value rows (tube
// voltage and current, part, angles, dose indicators, exposure time and date, filters, slice
// interval and thickness, acquisition mode, volume centre, comment, projection history) and the
// numbers behind some of them.
// - ParseString takes an acquisition text ("key:value" items separated by "@", normally ended by
//   "\r\n") once: a second text is ignored until Reset.
// - ReadFile reads the comment file's fixed blocks (UTF-16LE texts, each up to its first NUL); a
//   missing or short file answers FALSE and keeps what the blocks before it set.
// - Numbers are read and written in the C locale; only the exposure date follows the user's locale.
// The table always holds 22 rows, so every getter succeeds. UI thread only.
#pragma once
#include <array>
#include <string>
#include <utility>

#include "platform/wintypes.h"
#include "viewer/model/OleDateTime.h"

// The longest leading run of "+-.,0123456789" after white space, read as a decimal number in the C
// locale (a comma ends it); 0 for none.
double LeadingNumber(const std::wstring& value);

class CAncillaryData {
 public:
  static constexpr int kRowCount = 22;
  using Row = std::pair<std::wstring, std::wstring>;  // label, value

  CAncillaryData();

  // Every member and row back to its start value (the row labels, "----- mm" and "0.000 mm" texts);
  // the exposure date becomes invalid.
  void Reset();
  // Parses the acquisition text when none was parsed yet and the text is not empty.
  void ParseString(const std::wstring& strData);
  // Reads the comment file; TRUE when every block up to the end was read.
  BOOL ReadFile(const std::wstring& strPath);
  // Row 20 shows the date ("%x %X") when it is valid, else nothing.
  void SetExposureDate(const COleDateTime& dt);

  std::wstring GetOriginalAngleText() const { return Value(0); }
  std::wstring GetOriginalAngleLabel() const { return Label(0); }
  std::wstring GetSliceIntervalText() const { return Value(1); }
  std::wstring GetSliceIntervalLabel() const { return Label(1); }
  std::wstring GetTubeVoltageText() const { return Value(2); }
  std::wstring GetTubeVoltageLabel() const { return Label(2); }
  std::wstring GetTubeCurrentText() const { return Value(3); }
  std::wstring GetTubeCurrentLabel() const { return Label(3); }
  std::wstring GetPartText() const { return Value(4); }
  std::wstring GetPartLabel() const { return Label(4); }
  std::wstring GetSliceThicknessText() const { return Value(5); }
  std::wstring GetSliceThicknessLabel() const { return Label(5); }
  std::wstring GetExposureTimeText() const { return Value(6); }
  std::wstring GetExposureTimeLabel() const { return Label(6); }
  std::wstring GetHistoryText() const { return Value(7); }
  std::wstring GetHistoryLabel() const { return Label(7); }
  std::wstring GetPhysicalFilterText() const { return Value(8); }
  std::wstring GetPhysicalFilterLabel() const { return Label(8); }
  std::wstring GetConvolutionFilterText() const { return Value(9); }
  std::wstring GetConvolutionFilterLabel() const { return Label(9); }
  std::wstring GetEntry16Text() const { return Value(16); }
  std::wstring GetEntry16Label() const { return Label(16); }
  std::wstring GetDAPText() const { return Value(17); }
  std::wstring GetDAPLabel() const { return Label(17); }
  std::wstring GetCTDIwText() const { return Value(18); }
  std::wstring GetCTDIwLabel() const { return Label(18); }
  std::wstring GetScanRangeText() const { return Value(19); }
  std::wstring GetScanRangeLabel() const { return Label(19); }
  std::wstring GetExposureDateText() const { return Value(20); }
  std::wstring GetExposureDateLabel() const { return Label(20); }
  std::wstring GetAcquisitionModeText() const { return Value(21); }
  std::wstring GetAcquisitionModeLabel() const { return Label(21); }

  int m_iLogChannel = 0;
  std::array<Row, kRowCount> m_arrRows;
  double m_dTubeVoltage = 0;
  double m_dTubeCurrent = 0;  // mA when m_bCurrentInMilliAmpere, else uA
  BOOL m_bCurrentInMilliAmpere = FALSE;
  double m_dExposureTime = 0;  // s
  COleDateTime m_dtExposureDate;
  double m_dInitialAngle = 0;  // degrees
  double m_dSliceInterval = 0, m_dSliceThickness = 0;  // mm
  double m_dVolumeCenterX = 0, m_dVolumeCenterY = 0, m_dVolumeCenterZ = 0;  // mm
  std::array<int, 3> m_aiFovSize{};
  int m_iCommentFlag0 = 0, m_iCommentFlag1 = 0;  // 0/1 and 0/2: X and Z reversed
  BOOL m_bParsed = FALSE;
  BOOL m_bSliceIntervalGiven = FALSE, m_bSliceThicknessGiven = FALSE;
  double m_dCommentValue5 = 0, m_dCommentValue4 = 0;  // exported window width and centre

 private:
  std::wstring Value(int row) const { return m_arrRows[static_cast<std::size_t>(row)].second; }
  std::wstring Label(int row) const { return m_arrRows[static_cast<std::size_t>(row)].first; }
  void SetValue(int row, std::wstring value) { m_arrRows[static_cast<std::size_t>(row)].second = std::move(value); }
};
