/*
 * Fills a table of label and value rows, and the numbers behind some of them, from an acquisition
 * text and a comment file. ParseString cuts the text into items and takes one text until Reset.
 * ReadFile walks through the file's blocks in order, hands the first to ParseString when no text
 * was parsed before, and lets later blocks fill only what the text left open. For this it relies
 * on m_bParsed, on the slice flags and on rows 17 and 18 still being empty. SetExposureDate works
 * on its own row, apart from both sources.
 */
#include "viewer/recon/AncillaryData.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

#include "foundation/SmartLog.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/ui/core/StringTable.h"

namespace {

// No id is 0, so Reset can use 0 for a row without a text of its own here.
enum : UINT {
  IDS_DEGREE_UNIT = 132,
  IDS_ORIGINAL_ANGLE = 188,
  IDS_SLICE_INTERVAL = 189,
  IDS_SLICE_THICKNESS = 190,
  IDS_TUBE_VOLTAGE = 191,
  IDS_TUBE_CURRENT = 192,
  IDS_PART = 193,
  IDS_EXPOSURE_TIME = 194,
  IDS_HISTORY = 195,
  IDS_PHYSICAL_FILTER = 196,
  IDS_CONVOLUTION_FILTER = 197,
  IDS_MM = 199,
  IDS_KV = 200,
  IDS_MA = 201,
  IDS_UA = 202,
  IDS_COMMENTS = 246,
  IDS_EXPOSURE_DATE = 343,
  IDS_CTDIW = 345,
  IDS_DAP = 361,
  IDS_SCAN_RANGE = 363,
  IDS_ACQUISITION_MODE = 737,
};

// The degree text ends in a blank, which stays in the row: an angle of 12.5 shows as "12.5 deg. ".
const plat::ui::NeutralTexts kAncillaryTexts{
    {IDS_DEGREE_UNIT, L"deg. "},
    {IDS_ORIGINAL_ANGLE, L"Original Angle"},
    {IDS_SLICE_INTERVAL, L"Slice Interval"},
    {IDS_SLICE_THICKNESS, L"Slice Thickness"},
    {IDS_TUBE_VOLTAGE, L"Tube Voltage"},
    {IDS_TUBE_CURRENT, L"Tube Current"},
    {IDS_PART, L"Part"},
    {IDS_EXPOSURE_TIME, L"Exp. Time"},
    {IDS_HISTORY, L"History"},
    {IDS_PHYSICAL_FILTER, L"Phys. Filter"},
    {IDS_CONVOLUTION_FILTER, L"Conv. Filter"},
    {IDS_MM, L"mm"},
    {IDS_KV, L"kV"},
    {IDS_MA, L"mA"},
    {IDS_UA, L"uA"},
    {IDS_COMMENTS, L"Comments"},
    {IDS_EXPOSURE_DATE, L"Exp. Date"},
    {IDS_CTDIW, L"CTDIw"},
    {IDS_DAP, L"DAP"},
    {IDS_SCAN_RANGE, L"180deg./360deg."},
    {IDS_ACQUISITION_MODE, L"Acquisition Mode"},
};

using plat::ui::Text;

// "<number> <unit>" with the number in the C locale.
std::wstring WithUnit(const wchar_t* format, double value, UINT nUnit) {
  return plat::FormatText(format, value) + L" " + Text(nUnit);
}

// The value of the item "key:value" of the text. The first "key:" of the text must start the text
// or follow the separator; the item ends at the next separator, else at the next "\r\n" (else it
// is missing). An empty value is missing too.
bool FindItem(const std::wstring& text, const std::wstring& key, wchar_t separator, std::wstring& value) {
  // Only the first match is looked at. In "BODYPART:XkV:5@kV:90" the first "kV:" follows an X, so
  // the item counts as missing although a proper one comes later.
  const std::size_t pos = text.find(key + L":");
  if (pos == std::wstring::npos || (pos != 0 && text[pos - 1] != separator)) return false;
  // With "\n" as separator the second search can find nothing, since "\r\n" contains the
  // separator. A last line without a line break is therefore missing.
  std::size_t end = text.find(separator, pos);
  if (end == std::wstring::npos) end = text.find(L"\r\n", pos);
  if (end == std::wstring::npos) return false;
  std::wstring item = text.substr(pos, end - pos);
  // Lines that end in "\r\n" keep no carriage return in their value.
  if (separator == L'\n' && !item.empty() && item.back() == L'\r') item.pop_back();
  // Cuts at the first colon, which is the one after the key, so further colons stay in the value.
  // An empty value has already overwritten the output when the answer is false; callers must use
  // it only after true.
  value = item.substr(item.find(L':') + 1);
  return !value.empty();
}

// The alternative is tried also when the first key is present but empty: "kV:@VOL:85\r\n" gives
// "85".
bool FindItem(const std::wstring& text, const wchar_t* key, const wchar_t* alternative, std::wstring& value) {
  return FindItem(text, key, L'@', value) || (alternative && FindItem(text, alternative, L'@', value));
}

// The UTF-16LE text of a block up to its first NUL.
std::wstring BlockText(const std::vector<char>& block) {
  std::u16string units;
  // Takes the bytes in pairs; an odd last byte is dropped.
  for (std::size_t i = 0; i + 1 < block.size(); i += 2) {
    // Plain char may be signed, so each byte goes through unsigned char first; otherwise a low
    // byte from 0x80 up would set all the upper bits. The bytes 6B 00 give 0x006B, "k".
    const auto unit = static_cast<char16_t>(static_cast<unsigned char>(block[i]) |
                                            static_cast<unsigned char>(block[i + 1]) << 8);
    if (unit == 0) break;
    units.push_back(unit);
  }
  // A surrogate pair becomes one character.
  std::wstring text;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    // D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate without its partner is
    // copied as it is.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    // Holding a joined pair in one element needs a 32-bit wchar_t.
    text.push_back(static_cast<wchar_t>(c));
  }
  return text;
}

// "R 90.0 M " from "R1.5707963:M:": a letter and the angle in degrees per entry, "M" alone; a line
// break after every third entry that carries an angle there.
std::wstring ProjectionHistory(const std::wstring& text) {
  std::wstring history;
  int count = 0;
  std::size_t begin = 0;
  // An entry counts only once its colon is found, so text after the last colon is dropped:
  // "Q0:left" gives only the Q entry.
  for (std::size_t colon = text.find(L':'); colon != std::wstring::npos; colon = text.find(L':', begin)) {
    const std::wstring entry = text.substr(begin, colon - begin);
    begin = colon + 1;
    // Empty entries, as between two colons in a row, do not move the count of three.
    if (entry.empty()) continue;
    // "M" entries are counted too. In "X0:Y0:M:Z0:" the third entry is an M, which adds no break,
    // and Z as the fourth adds none either.
    ++count;
    if (entry[0] == L'M') {
      history += L"M ";
      continue;
    }
    // The file holds radians: 1.5707963 * 180 / pi prints as 90.0.
    const double degrees = plat::ParseDouble(entry.substr(1)) * 180.0 / std::numbers::pi;
    history += entry.substr(0, 1) + L" " + plat::FormatText(L"%.1lf", degrees) + L" ";
    if (count % 3 == 0) history += L"\n";
  }
  while (!history.empty() && history.back() == L'\n') history.pop_back();
  return history;
}

}  // namespace

// Lets values carry their unit: " 90.5kV" gives 90.5 and "1500ms" gives 1500. Letters end the run,
// so an exponent is not read and "1e3" gives 1.
double LeadingNumber(const std::wstring& value) {
  std::size_t begin = 0;
  while (begin < value.size() && std::iswspace(value[begin])) ++begin;
  // For an empty or blank value begin equals the size, which substr accepts, and the run is empty.
  const std::size_t end = value.find_first_not_of(L"+-.,0123456789", begin);
  return plat::ParseDouble(value.substr(begin, end == std::wstring::npos ? std::wstring::npos : end - begin));
}


CAncillaryData::CAncillaryData() {
  // Reset changes only the status of the date, so the value is set here first.
  m_dtExposureDate = COleDateTime(0.0);
  Reset();
}

void CAncillaryData::Reset() {
  // Label ids by row number. Rows 10 to 15 hold 0 and take an axis letter below; row 16 stays
  // without a label until ReadFile gives it one.
  static const UINT kLabels[kRowCount] = {IDS_ORIGINAL_ANGLE, IDS_SLICE_INTERVAL, IDS_TUBE_VOLTAGE, IDS_TUBE_CURRENT,
                                          IDS_PART, IDS_SLICE_THICKNESS, IDS_EXPOSURE_TIME, IDS_HISTORY,
                                          IDS_PHYSICAL_FILTER, IDS_CONVOLUTION_FILTER, 0, 0, 0, 0, 0, 0, 0,
                                          IDS_DAP, IDS_CTDIW, IDS_SCAN_RANGE, IDS_EXPOSURE_DATE,
                                          IDS_ACQUISITION_MODE};
  static const wchar_t* const kAxes[6] = {L"Z", L"Y", L"X", L"Z", L"Y", L"X"};
  const std::wstring dashes = L"----- " + Text(IDS_MM);
  const std::wstring zero = L"0.000 " + Text(IDS_MM);
  for (int row = 0; row < kRowCount; ++row) {
    Row& r = m_arrRows[static_cast<std::size_t>(row)];
    r.first = kLabels[row] ? Text(kLabels[row]) : (row >= 10 && row <= 15 ? kAxes[row - 10] : L"");
    // Rows 7 to 9 and 16 to 20 get no start text afterwards. For 17 and 18 this matters: ReadFile
    // takes an empty value there as "not given by the text".
    r.second.clear();
  }
  for (int row : {0, 2, 3, 4}) SetValue(row, L"---");
  for (int row : {1, 5, 13, 14, 15}) SetValue(row, dashes);
  for (int row : {10, 11, 12}) SetValue(row, zero);
  SetValue(6, L"----- s");
  SetValue(21, L"Unknown");
  m_dTubeVoltage = m_dTubeCurrent = m_dExposureTime = m_dInitialAngle = 0;
  m_bCurrentInMilliAmpere = FALSE;
  m_dtExposureDate.SetStatus(COleDateTime::invalid);
  m_dSliceInterval = m_dSliceThickness = 0;
  m_dVolumeCenterX = m_dVolumeCenterY = m_dVolumeCenterZ = 0;
  m_aiFovSize = {0, 0, 0};
  // Clearing these lets the next text be parsed and lets ReadFile read the slice interval from the
  // file again.
  m_bParsed = m_bSliceIntervalGiven = m_bSliceThicknessGiven = FALSE;
  m_dCommentValue5 = m_dCommentValue4 = 0;
}

void CAncillaryData::ParseString(const std::wstring& strData) {
  CSmartLog_ log(m_iLogChannel, L"oiRS| CAncillaryData::ParseString(lpszData = %ls)", strData.c_str());
  // An empty text does not count as parsed, so a later text or the comment file can still supply
  // the items.
  if (m_bParsed || strData.empty()) return;
  std::wstring value;
  if (FindItem(strData, L"kV", L"VOL", value)) {
    m_dTubeVoltage = LeadingNumber(value);
    SetValue(2, WithUnit(L"%.1f", m_dTubeVoltage, IDS_KV));
  }
  // "CUR" wins over "mA", and "mA" over "uA". Only "CUR" needs its unit taken from the value; the
  // other two keys name it themselves.
  if (FindItem(strData, L"CUR", nullptr, value)) {
    // An m in either case means milliampere: "5.0mA" does, "500" and "500uA" do not.
    m_bCurrentInMilliAmpere = value.find_first_of(L"mM") != std::wstring::npos ? TRUE : FALSE;
    m_dTubeCurrent = LeadingNumber(value);
  } else if (FindItem(strData, L"mA", nullptr, value)) {
    m_bCurrentInMilliAmpere = TRUE;
    m_dTubeCurrent = LeadingNumber(value);
  } else {
    m_bCurrentInMilliAmpere = FALSE;
    m_dTubeCurrent = FindItem(strData, L"uA", nullptr, value) ? LeadingNumber(value) : 0;
  }
  // Written even when no current item was found, so the row changes from "---" to "0.0 uA".
  SetValue(3, WithUnit(L"%.1f", m_dTubeCurrent, m_bCurrentInMilliAmpere ? IDS_MA : IDS_UA));
  if (FindItem(strData, L"BODYPART", L"BDYPRT", value)) SetValue(4, value);
  if (FindItem(strData, L"PRJAGL", nullptr, value)) SetValue(19, value);
  if (FindItem(strData, L"CTDIw", nullptr, value)) SetValue(18, value);
  if (FindItem(strData, L"DAP", nullptr, value)) SetValue(17, value);
  if (FindItem(strData, L"EXPTIME", L"EXPOSURETIME", value)) {
    m_dExposureTime = LeadingNumber(value);
    // Without "ms" the number is taken as seconds; "1500ms" becomes 1.5.
    if (value.find(L"ms") != std::wstring::npos) m_dExposureTime /= 1000;
    SetValue(6, plat::FormatText(L"%.1f s", m_dExposureTime));
  }
  if (FindItem(strData, L"INITIALANGLE", L"INIAGL", value)) {
    m_dInitialAngle = LeadingNumber(value);
    SetValue(0, plat::FormatText(L"%.1f", m_dInitialAngle) + L" " + Text(IDS_DEGREE_UNIT));
  }
  // "FILTER:" is also the end of "RECON_FILTER:". When that item comes first, the match follows an
  // underscore and fails, and row 8 stays empty unless "FILTR" is there.
  SetValue(8, FindItem(strData, L"FILTER", L"FILTR", value) ? value : L"");
  SetValue(9, FindItem(strData, L"RECON_FILTER", L"strReconValue", value) ? value : L"");
  // The flag, not the number, tells ReadFile that the interval is known, so a given 0 counts too.
  if (FindItem(strData, L"SliceInterval", nullptr, value)) {
    m_bSliceIntervalGiven = TRUE;
    m_dSliceInterval = LeadingNumber(value);
    SetValue(1, WithUnit(L"%.3f", m_dSliceInterval, IDS_MM));
  }
  if (FindItem(strData, L"SliceThickness", nullptr, value)) {
    m_bSliceThicknessGiven = TRUE;
    m_dSliceThickness = LeadingNumber(value);
    SetValue(5, WithUnit(L"%.3f", m_dSliceThickness, IDS_MM));
  }
  SetValue(21, FindItem(strData, L"ACQMODE", nullptr, value) ? value : L"Unknown");
  if (FindItem(strData, L"VOLUME_CENTER", nullptr, value)) {
    // "x|y|z": the numbers up to the first that does not scan are taken.
    double* const targets[3] = {&m_dVolumeCenterX, &m_dVolumeCenterY, &m_dVolumeCenterZ};
    const wchar_t* p = value.c_str();
    for (int i = 0; i < 3; ++i) {
      if (i > 0) {
        if (*p != L'|') break;
        ++p;
      }
      wchar_t* end = nullptr;
      const double number = plat::ParseDouble(p, &end);
      // For "1|x|3" X becomes 1, then nothing scans at "x" and the loop ends, so Y and Z keep
      // their earlier values.
      if (end == p) break;
      *targets[i] = number;
      p = end;
    }
    // The text lists x, y, z but the rows run Z, Y, X, matching the labels from Reset. All three
    // rows are written even if the scan stopped early.
    SetValue(10, WithUnit(L"%.3f", m_dVolumeCenterZ, IDS_MM));
    SetValue(11, WithUnit(L"%.3f", m_dVolumeCenterY, IDS_MM));
    SetValue(12, WithUnit(L"%.3f", m_dVolumeCenterX, IDS_MM));
  }
  // Set even when no item was recognised; the text still counts as the one that was taken.
  m_bParsed = TRUE;
}

// Each block is read from where the last one ended, so the order of the reads is the file's
// layout. A failed read returns at once and leaves what was already stored.
BOOL CAncillaryData::ReadFile(const std::wstring& strPath) {
  if (!plat::IsRegularFile(strPath)) return FALSE;
  std::ifstream file(std::filesystem::path(plat::ToUtf8(strPath)), std::ios::binary);
  if (!file) return FALSE;
  std::error_code ec;
  const auto size = std::filesystem::file_size(std::filesystem::path(plat::ToUtf8(strPath)), ec);
  // Succeeds only when all n bytes were there; a partly read block is not used.
  auto readBlock = [&file](std::size_t n, std::vector<char>& block) {
    block.assign(n, 0);
    return static_cast<bool>(file.read(block.data(), static_cast<std::streamsize>(n)));
  };
  std::vector<char> block;
  // file_size answers the largest value on failure, so the error is checked first; otherwise a
  // failed query would choose the 1024-byte block.
  if (!readBlock(!ec && size >= 1792 ? 1024 : 256, block)) return FALSE;
  // The block is read even if its text is not wanted, because the read moves the file on to the
  // comment.
  if (!m_bParsed) ParseString(BlockText(block));

  if (!readBlock(512, block)) return FALSE;
  const std::wstring comment = BlockText(block);
  std::wstring value;
  // The comment's items stand on lines of their own, and a dose value from the acquisition text is
  // not replaced.
  if (m_arrRows[18].second.empty() && FindItem(comment, L"CTDIw", L'\n', value)) SetValue(18, value);
  if (m_arrRows[17].second.empty() && FindItem(comment, L"DAP", L'\n', value)) SetValue(17, value);
  // Only the part before the first "~" is shown; without one the row gets its label and an empty
  // value.
  const std::size_t tilde = comment.find(L'~');
  m_arrRows[16] = {Text(IDS_COMMENTS), tilde == std::wstring::npos ? L"" : comment.substr(0, tilde)};

  if (!readBlock(256, block)) return FALSE;
  if (const std::wstring history = BlockText(block); !history.empty()) SetValue(7, ProjectionHistory(history));

  if (!readBlock(256, block)) return FALSE;
  m_dCommentValue4 = plat::ParseDouble(BlockText(block));
  if (!readBlock(256, block)) return FALSE;
  m_dCommentValue5 = plat::ParseDouble(BlockText(block));

  if (!readBlock(4, block)) return FALSE;
  const unsigned flags = static_cast<unsigned char>(block[0]);
  m_iCommentFlag0 = static_cast<int>(flags & 1u);
  // Keeps the bit in place, so the result is 0 or 2 and not 0 or 1. A byte of 3 sets the flags to
  // 1 and 2.
  m_iCommentFlag1 = static_cast<int>(flags & 2u);

  // The last block is needed only when no text gave the interval; otherwise the file may end after
  // the flags.
  if (!m_bSliceIntervalGiven) {
    if (!readBlock(4, block)) return FALSE;
    // These four bytes are one-byte characters, not UTF-16: "0250" is 250, divided by 1000 gives
    // 0.25 mm.
    m_dSliceInterval = LeadingNumber(std::wstring(block.begin(), std::find(block.begin(), block.end(), '\0'))) / 1000;
    SetValue(1, WithUnit(L"%.3f", m_dSliceInterval, IDS_MM));
    // The thickness follows the interval only when the interval came from this block. With an
    // interval from the text, a missing thickness keeps its dashes.
    if (!m_bSliceThicknessGiven) {
      m_dSliceThickness = m_dSliceInterval;
      SetValue(5, Value(1));
    }
  }
  return TRUE;
}

void CAncillaryData::SetExposureDate(const COleDateTime& dt) {
  m_dtExposureDate = dt;
  // The date is stored before this check, so an invalid one replaces a valid one and clears the
  // row.
  if (dt.GetStatus() != COleDateTime::valid) {
    SetValue(20, L"");
    return;
  }
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0: March 2021 is 121 and 2.
  tm.tm_year = dt.GetYear() - 1900, tm.tm_mon = dt.GetMonth() - 1, tm.tm_mday = dt.GetDay();
  tm.tm_hour = dt.GetHour(), tm.tm_min = dt.GetMinute(), tm.tm_sec = dt.GetSecond();
  tm.tm_isdst = -1;
  wchar_t buffer[128] = {};
  // wcsftime answers 0 when the text does not fit, and the row is then empty.
  const std::size_t n = std::wcsftime(buffer, std::size(buffer), L"%x %X", &tm);
  SetValue(20, std::wstring(buffer, n));
}
