/*
 * Fills a list of label and value pairs, with matching numeric fields, from a data set's comment
 * file. The constructor puts placeholders in the slots, and ReadCommentFile then cuts the file
 * into fixed-size blocks in order. The first block goes through ParseAcquisitionText, which looks
 * up tagged entries and records whether slice interval and thickness were given. Those flags
 * decide whether the number at the end of the file is read as well. Rotation steps are turned into
 * text separately.
 */
#include "packageviewer/model/DataSetInfo.h"

#include <cstdint>
#include <cstring>

#include "platform/fs/FileIO.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/ui/core/StringTable.h"

namespace pellar {

namespace {

const plat::ui::NeutralTexts kTexts{
    {141, L"Phys. Filter"},     {142, L"Conv.Filter"},      {145, L"Exp. Time"},
    {147, L"Comments"},         {61205, L"Rotation History"}, {61208, L"Original Angle"},
    {61209, L"Slice Interval"}, {61214, L"Voltage"},        {61215, L"Ampere"},
    {61217, L"Part"},           {61218, L"deg. "},          {61219, L"mm"},
    {61220, L"kV"},             {61221, L"mA"},             {61246, L"uA"},
    {61247, L"Slice Thickness"}, {61253, L"Acquisition Mode"}};

constexpr double kPi = 3.141592653589793;
constexpr std::size_t kShortAcquisitionBlock = 256, kLongAcquisitionBlock = 1024;
constexpr std::size_t kCommentBlock = 512, kRotationBlock = 256, kReservedBlock = 256;

// Drops the unit before parsing, and gives 0 when the value does not start with a number.
double NumberOf(const std::wstring& value) {
  const std::wstring number = CDataSetInfo::NumericPart(value);
  return number.empty() ? 0.0 : plat::ParseDouble(number);
}

// The block's text up to its first zero byte (never past the block), from the ANSI code page.
std::string BlockText(const std::string& block) { return block.substr(0, block.find('\0')); }

std::wstring Mm(double value) { return plat::FormatText(L"%.3f %ls", value, LoadText(61219).c_str()); }

}  // namespace

std::wstring LoadText(unsigned id) {
  std::wstring text;
  plat::ui::LoadString(id, text);
  return text;
}

CDataSetInfo::CDataSetInfo() {
  const unsigned labels[kPairCount] = {61208, 61209, 61214, 61215, 61217, 61247, 145, 61205, 141,
                                       142,   0,     0,     0,     0,     0,     0,     0,   61253};
  const wchar_t* values[kPairCount] = {L"---",      L"----- mm", L"---",      L"---",      L"---",    L"----- mm",
                                       L"----- s",  L"",         L"",         L"",         L"0.000 mm", L"0.000 mm",
                                       L"0.000 mm", L"----- mm", L"----- mm", L"----- mm", L"",        L"Unknown"};
  const wchar_t* axes[kPairCount] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, L"Z",    L"Y",    L"X",    L"Z",    L"Y",    L"X",    nullptr, nullptr};
  // The three tables are parallel and indexed by the pair constants, so a new pair needs an entry
  // at the same place in each. An axis letter wins over a text id, and an id of 0 leaves the label
  // empty.
  for (int i = 0; i < kPairCount; ++i)
    m_pairs.emplace_back(axes[i] ? std::wstring(axes[i]) : labels[i] ? LoadText(labels[i]) : std::wstring(), values[i]);
}

// Entries have the form key:value, separated by '@', with a line break closing the last. In
// "kV:120@mA:5\r\n" the key mA gives "5". An entry with no terminator counts as absent, and an
// absent key looks the same as an empty value.
std::wstring CDataSetInfo::GetTaggedValue(const std::wstring& text, const std::wstring& key) {
  const std::size_t pos = text.find(key + L":");
  if (pos == std::wstring::npos) return {};
  // Stops a key from matching the tail of a longer one, such as FILTER inside RECON_FILTER.
  if (pos > 0 && text[pos - 1] != L'@') return {};
  std::size_t end = text.find(L'@', pos);
  if (end == std::wstring::npos) end = text.find(L"\r\n", pos);
  if (end == std::wstring::npos) return {};
  const std::wstring entry = text.substr(pos, end - pos);
  // Cuts at the first colon only, so colons inside the value survive.
  return entry.substr(entry.find(L':') + 1);
}

// Skips leading spaces and takes the run of signs, dots and digits: " 12.5 mm" gives "12.5" and
// "mm" gives an empty string. An exponent is cut off, so "1e3" gives "1".
std::wstring CDataSetInfo::NumericPart(const std::wstring& value) {
  std::size_t start = value.find_first_not_of(L' ');
  if (start == std::wstring::npos) return {};
  const std::size_t stop = value.find_first_not_of(L"+-.0123456789", start);
  return value.substr(start, stop == std::wstring::npos ? std::wstring::npos : stop - start);
}

void CDataSetInfo::ParseAcquisitionText(const std::wstring& text) {
  // The first non-empty text wins; later calls change nothing, flags included.
  if (m_bParsed || text.empty()) return;
  // Tries key a, then the alternative key b when a is missing or empty.
  auto first = [&text](const wchar_t* a, const wchar_t* b) {
    std::wstring value = GetTaggedValue(text, a);
    return value.empty() && b ? GetTaggedValue(text, b) : value;
  };
  if (const std::wstring value = first(L"kV", L"VOL"); !value.empty()) {
    m_dVoltage = NumberOf(value);
    m_pairs[kVoltage].second = plat::FormatText(L"%.1f %ls", m_dVoltage, LoadText(61220).c_str());
  }
  const std::wstring cur = GetTaggedValue(text, L"CUR");
  const std::wstring ma = GetTaggedValue(text, L"mA");
  // CUR comes first and carries its own unit, where an m in either case means milliamperes.
  // Otherwise mA is used if it holds a number, then uA. With none of them the value becomes 0.0 in
  // the uA unit.
  if (!cur.empty()) {
    m_dCurrent = NumberOf(cur);
    m_bMilliAmpere = cur.find_first_of(L"mM") != std::wstring::npos;
  } else if (!NumericPart(ma).empty()) {
    m_dCurrent = NumberOf(ma);
    m_bMilliAmpere = true;
  } else {
    m_dCurrent = NumberOf(GetTaggedValue(text, L"uA"));
    m_bMilliAmpere = false;
  }
  m_pairs[kAmpere].second = plat::FormatText(L"%.1f %ls", m_dCurrent, LoadText(m_bMilliAmpere ? 61221 : 61246).c_str());
  if (const std::wstring value = first(L"BODYPART", L"BDYPRT"); !value.empty()) m_pairs[kPart].second = value;
  if (const std::wstring value = first(L"EXPTIME", L"EXPOSURETIME"); !value.empty()) {
    m_dExposureTime = NumberOf(value);
    // Times are kept in seconds, so "500 ms" becomes 0.5.
    if (value.find(L"ms") != std::wstring::npos) m_dExposureTime /= 1000.0;
    m_pairs[kExposureTime].second = plat::FormatText(L"%.1f s", m_dExposureTime);
  }
  if (const std::wstring value = first(L"INITIALANGLE", L"INIAGL"); !value.empty()) {
    m_dInitialAngle = NumberOf(value);
    m_pairs[kOriginalAngle].second = plat::FormatText(L"%.1f %ls", m_dInitialAngle, LoadText(61218).c_str());
  }
  m_pairs[kPhysFilter].second = first(L"FILTER", L"FILTR");
  m_pairs[kConvFilter].second = first(L"RECON_FILTER", L"strReconValue");
  // ReadCommentFile relies on these flags right after this call.
  m_bIntervalGiven = m_bThicknessGiven = false;
  if (const std::wstring value = GetTaggedValue(text, L"SliceInterval"); !value.empty()) {
    m_dSliceInterval = NumberOf(value);
    m_bIntervalGiven = true;
    m_pairs[kSliceInterval].second = Mm(m_dSliceInterval);
  }
  if (const std::wstring value = GetTaggedValue(text, L"SliceThickness"); !value.empty()) {
    m_dSliceThickness = NumberOf(value);
    m_bThicknessGiven = true;
    m_pairs[kSliceThickness].second = Mm(m_dSliceThickness);
  }
  const std::wstring mode = GetTaggedValue(text, L"ACQMODE");
  m_pairs[kAcquisitionMode].second = mode.empty() ? L"Unknown" : mode;
  if (const std::wstring value = GetTaggedValue(text, L"VOLUME_CENTER"); !value.empty()) {
    // "x|y|z": each number as far as it reads.
    double centre[3] = {0, 0, 0};
    std::size_t pos = 0;
    // Missing trailing parts stay 0: "1.5|2" gives 1.5, 2 and 0.
    for (double& c : centre) {
      const std::size_t bar = value.find(L'|', pos);
      c = NumberOf(value.substr(pos, bar == std::wstring::npos ? std::wstring::npos : bar - pos));
      if (bar == std::wstring::npos) break;
      pos = bar + 1;
    }
    m_dCenterX = centre[0], m_dCenterY = centre[1], m_dCenterZ = centre[2];
    m_pairs[kCenterX].second = Mm(m_dCenterX);
    m_pairs[kCenterY].second = Mm(m_dCenterY);
    m_pairs[kCenterZ].second = Mm(m_dCenterZ);
  }
  m_bParsed = true;
}

// Each item is a letter, an angle in radians and a colon; M stands alone without an angle.
// "X1.5708:M:" becomes "X 90.0 M ". Text after the last colon is dropped.
std::wstring CDataSetInfo::FormatRotationHistory(const std::string& list) {
  std::wstring result;
  std::size_t pos = 0;
  int item = 0;
  while (pos < list.size()) {
    const std::size_t colon = list.find(':', pos + 1);
    if (colon == std::string::npos) break;
    ++item;
    const char letter = list[pos];
    if (letter == 'M') {
      result += L"M ";
    } else {
      const double degrees = plat::ParseDouble(list.substr(pos + 1, colon - pos - 1)) * 180.0 / kPi;
      result += plat::FormatText(L"%lc %.1lf ", static_cast<wint_t>(static_cast<unsigned char>(letter)), degrees);
      // M items count towards the three but never add a break themselves, so a line can run longer
      // when its third item is an M.
      if (item % 3 == 0) result += L"\r\n";
    }
    pos = colon + 1;
  }
  while (!result.empty() && (result.back() == L'\n' || result.back() == L'\r')) result.pop_back();
  return result;
}

// Returns 1 when all needed blocks were present, else 0. Fields filled before a late failure keep
// their new values.
int CDataSetInfo::ReadCommentFile(const std::wstring& path) {
  std::string bytes;
  if (!plat::ReadWholeFile(path, bytes)) return 0;
  std::size_t pos = 0;
  auto block = [&](std::size_t size, std::string& out) {
    // pos never exceeds the size, so this subtraction cannot wrap, whereas a block is taken whole
    // or not at all.
    if (bytes.size() - pos < size) return false;
    out = bytes.substr(pos, size);
    pos += size;
    return true;
  };
  std::string acquisition, comment, rotation, reserved, flags;
  // The total size selects the layout. With the closing interval included, the short form adds up
  // to 1544 bytes and the long one to 2312.
  const std::size_t acquisitionSize = bytes.size() > 1791 ? kLongAcquisitionBlock : kShortAcquisitionBlock;
  // Both reserved blocks are read just to move pos on to the flags.
  if (!block(acquisitionSize, acquisition) || !block(kCommentBlock, comment) || !block(kRotationBlock, rotation) ||
      !block(kReservedBlock, reserved) || !block(kReservedBlock, reserved) || !block(4, flags))
    return 0;
  ParseAcquisitionText(plat::CodePageToWide(BlockText(acquisition), plat::CP_ACP));
  const std::string commentText = BlockText(comment);
  // Only text before a '~' counts as a comment; without one the comment is empty.
  const std::size_t tilde = commentText.find('~');
  m_pairs[kComment].first = LoadText(147);
  m_pairs[kComment].second =
      tilde == std::string::npos ? std::wstring() : plat::CodePageToWide(commentText.substr(0, tilde), plat::CP_ACP);
  const std::string rotationText = BlockText(rotation);
  if (!rotationText.empty()) m_pairs[kRotationHistory].second = FormatRotationHistory(rotationText);
  std::uint32_t flagBits = 0;
  std::memcpy(&flagBits, flags.data(), 4);
  m_bXInvert = (flagBits & 1) != 0;
  m_bZInvert = (flagBits & 2) != 0;
  // The closing interval block is required only when the tagged text had no SliceInterval.
  if (m_bIntervalGiven) return 1;

  std::string interval;
  if (!block(4, interval)) return 0;
  // The stored number is in thousandths of a millimetre, so "2500" shows as 2.500.
  m_dSliceInterval = plat::ParseDouble(BlockText(interval)) / 1000.0;
  m_pairs[kSliceInterval].second = Mm(m_dSliceInterval);
  // Without a thickness of its own, the data set takes the interval as its thickness.
  if (!m_bThicknessGiven) {
    m_dSliceThickness = m_dSliceInterval;
    m_pairs[kSliceThickness].second = m_pairs[kSliceInterval].second;
  }
  return 1;
}

}  // namespace pellar
