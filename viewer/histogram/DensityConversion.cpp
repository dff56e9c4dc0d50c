/*
 * Maps data values to grey levels, by a straight line, a logarithm or unchanged, and saves that
 * mapping as XML. The line is held as a pivot (iDataLevel, iGrayLevel) plus fSlope, so window
 * level and width are not stored: the getters work them out from where the line leaves the grey
 * range, and the setters turn them back into a pivot shift or a new slope. The data window must
 * lie inside the data limits, and the setters ignore requests that break this. Whatever changes
 * the window has to refresh the cached logarithm factor that DataToGray reads.
 */
#include "viewer/histogram/DensityConversion.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

#include "foundation/SmartLog.h"
#include "foundation/Xml/XmlDocument.h"
#include "platform/text/NumberText.h"
#include "viewer/core/ViewerGlobals.h"

// Both colours are static, so a ReadXML on one object changes them for all objects. DataToGray
// does not apply them.
COLORREF CDensityConversion::crOverflow = RGB(255, 170, 255);
COLORREF CDensityConversion::crUnderflow = RGB(170, 255, 255);

namespace {

constexpr char kLogChannelName[] = "Orvella";
// Slopes nearer zero than this count as flat. The getters then use the data window itself, because
// LineEnds divides by the slope.
constexpr double kFlatSlope = static_cast<double>(1e-6f);  // the single-precision constant

// Truncation toward zero as the processor converts: NaN and values outside int give INT_MIN.
int Truncate(double value) {
  // The cast is undefined for a value int cannot hold, so the range is tested first. Both
  // comparisons are false for NaN, which therefore also takes the INT_MIN branch.
  return value > -2147483649.0 && value < 2147483648.0 ? static_cast<int>(value) : INT_MIN;
}

// lo + (hi - lo) / 2 with the integer division truncating toward zero, wrapping as int arithmetic.
int Middle(int lo, int hi) {
  const std::int64_t half = (static_cast<std::int64_t>(hi) - lo) / 2;
  return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::int64_t>(lo) + half));
}

// The subtraction is done in 64 bits and then cut to 32, so an extreme span wraps instead of
// overflowing: INT_MAX minus INT_MIN gives -1.
int Difference(int a, int b) {
  return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::int64_t>(a) - b));
}

int Distance(int a, int b) {
  const std::int64_t d = std::llabs(static_cast<std::int64_t>(a) - b);
  return static_cast<int>(static_cast<std::uint32_t>(d));
}

// Parsing stops at the first character that is not part of a number, and empty text gives 0.
int XmlInt(const std::wstring& text) { return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10)); }

}  // namespace

CDensityConversion::CDensityConversion(int nMinGrayLevel, int nMaxGrayLevel, int nLowerDataLimit, int nUpperDataLimit)
    : iLowerDataLimit(nLowerDataLimit),
      iUpperDataLimit(nUpperDataLimit),
      iMinGrayLevel(nMinGrayLevel),
      iMaxGrayLevel(nMaxGrayLevel),
      m_iLogChannel(CSmartLog_::GetLogChannelId(kLogChannelName)) {
  CSmartLog_ log(m_iLogChannel,
                 L"CDensityConversion::CDensityConversion(nMinGrayLevel = %d, nMaxGrayLevel = %d, "
                 L"nLowerDataLimit = %d, nUpperDataLimit = %d)",
                 nMinGrayLevel, nMaxGrayLevel, nLowerDataLimit, nUpperDataLimit);
  // Needs the four limits from the initialiser list, since window, slope and pivot are all derived
  // from them.
  ResetToFullRange();
}

CDensityConversion::CDensityConversion(const CDensityConversion& newDenConv)
    : m_iLogChannel(CSmartLog_::GetLogChannelId(kLogChannelName)) {
  CSmartLog_ log(m_iLogChannel, L"CDensityConversion::CDensityConversion(newDenConv)");
  Assign(newDenConv);
}

CDensityConversion& CDensityConversion::operator=(const CDensityConversion& other) {
  Assign(other);
  return *this;
}

// Copies the whole mapping, including the derived m_dLogFactor, so no recalculation is needed. The
// log channel is left out; each constructor obtains its own.
void CDensityConversion::Assign(const CDensityConversion& other) {
  if (this == &other) return;
  iDataLevel = other.iDataLevel;
  iGrayLevel = other.iGrayLevel;
  fSlope = other.fSlope;
  iMinDataLevel = other.iMinDataLevel;
  iMaxDataLevel = other.iMaxDataLevel;
  iLowerDataLimit = other.iLowerDataLimit;
  iUpperDataLimit = other.iUpperDataLimit;
  iMinGrayLevel = other.iMinGrayLevel;
  iMaxGrayLevel = other.iMaxGrayLevel;
  m_dLogFactor = other.m_dLogFactor;
  eConvertMode = other.eConvertMode;
  bShowUnderflow = other.bShowUnderflow;
  bShowOverflow = other.bShowOverflow;
}

// The result is always passed through the grey limits at the end, so the fixed 0 and 65535 of the
// linear mode become iMinGrayLevel and iMaxGrayLevel when the grey range is narrower.
int CDensityConversion::DataToGray(int iData) const {
  int iGray = 0;
  switch (eConvertMode) {
    case 0:
      if (iData < iMinDataLevel)
        iGray = 0;
      else if (iData > iMaxDataLevel)
        iGray = 65535;
      else
        iGray = Truncate((static_cast<double>(iData) - iDataLevel) * fSlope + iGrayLevel + 0.5);
      break;
    case 1: {
      // A zero factor marks a window without a usable logarithm; iGray stays 0 and is only
      // clamped.
      if (m_dLogFactor == 0) break;
      double m = std::max(1.0, static_cast<double>(iMinDataLevel));
      // Data of zero or less skips the division, which keeps the logarithm finite. For a window of
      // 1 to 1000 and a top grey of 255, data 30 gives log(1/30) * (255 / log(1/1000)), about
      // 125.5, hence 125.
      if (iData > 0) m /= iData;
      iGray = Truncate(std::log(m) * m_dLogFactor);
      break;
    }
    case 2:
      iGray = iData;
      break;
    default:
      break;
  }
  if (iGray < iMinGrayLevel) iGray = iMinGrayLevel;
  if (iGray > iMaxGrayLevel) iGray = iMaxGrayLevel;
  return iGray;
}

namespace {

// Where the line leaves the grey range, in data levels.
struct CLineEnds {
  double xLow;
  double xHigh;
};

// Solves grey = base + x * fSlope for both grey limits; callers must rule out a flat slope first.
// Pivot (500, 128), slope 0.25 and greys 0 to 255 give base 3, xLow -12 and xHigh 1008. On a
// falling line xLow is the larger of the two.
CLineEnds LineEnds(const CDensityConversion& c) {
  const double base = c.iGrayLevel - c.iDataLevel * c.fSlope;
  return {(c.iMinGrayLevel - base) / c.fSlope, (c.iMaxGrayLevel - base) / c.fSlope};
}

}  // namespace

// The line's ends are first cut to the data window. In the example at LineEnds, a window of 0 to
// 1000 gives level 500, where the unlimited variant gives 498.
int CDensityConversion::GetWindowLevel() const {
  if (std::fabs(fSlope) < kFlatSlope) return Middle(iMinDataLevel, iMaxDataLevel);
  const CLineEnds ends = LineEnds(*this);
  return Middle(Truncate(std::max<double>(iMinDataLevel, ends.xLow)),
                Truncate(std::min<double>(iMaxDataLevel, ends.xHigh)));
}

int CDensityConversion::GetWindowLevelUnlimited() const {
  if (std::fabs(fSlope) < kFlatSlope) return Middle(iMinDataLevel, iMaxDataLevel);
  const CLineEnds ends = LineEnds(*this);
  return Middle(Truncate(ends.xLow), Truncate(ends.xHigh));
}

int CDensityConversion::GetWindowWidth() const {
  if (std::fabs(fSlope) < kFlatSlope) return Difference(iMaxDataLevel, iMinDataLevel);
  const CLineEnds ends = LineEnds(*this);
  return Distance(Truncate(std::min<double>(iMaxDataLevel, ends.xHigh)),
                  Truncate(std::max<double>(iMinDataLevel, ends.xLow)));
}

// Ignores the data window and caps the width at iUpperDataLimit only. Distance is used because the
// ends swap places when the slope is negative.
int CDensityConversion::GetWindowWidthLimited() const {
  if (std::fabs(fSlope) < kFlatSlope) return Difference(iMaxDataLevel, iMinDataLevel);
  const CLineEnds ends = LineEnds(*this);
  return std::min(Distance(Truncate(ends.xHigh), Truncate(ends.xLow)), iUpperDataLimit);
}

void CDensityConversion::ResetToFullRange() {
  eConvertMode = 0;
  bShowUnderflow = false;
  bShowOverflow = false;
  iMinDataLevel = iLowerDataLimit;
  iMaxDataLevel = iUpperDataLimit;
  const double dDataSpan = static_cast<double>(iUpperDataLimit) - iLowerDataLimit;
  fSlope = dDataSpan != 0 ? (static_cast<double>(iMaxGrayLevel) - iMinGrayLevel) / dDataSpan : 0.0;
  // Half the span, not the centre: limits 0 to 4095 give 2048. If the result falls outside the
  // limits, the pivot keeps its previous value; the grey pivot follows the same rule.
  const std::int64_t data = (static_cast<std::int64_t>(iUpperDataLimit) - iLowerDataLimit + 1) / 2;
  if (data >= iLowerDataLimit && data <= iUpperDataLimit) iDataLevel = static_cast<int>(data);
  const std::int64_t gray = (static_cast<std::int64_t>(iMaxGrayLevel) - iMinGrayLevel + 1) / 2;
  if (gray >= iMinGrayLevel && gray <= iMaxGrayLevel) iGrayLevel = static_cast<int>(gray);
  UpdateLogFactor();
}

// Turns the line about the pivot until it passes through pt, with x as data and y as grey. A point
// straight above or below the pivot would need an infinite slope and is ignored.
void CDensityConversion::SetSlopeThroughPoint(const POINT& pt) {
  if (pt.x == iDataLevel) return;
  const double dGray = static_cast<double>(static_cast<std::int64_t>(pt.y) - iGrayLevel);
  const double dData = static_cast<double>(static_cast<std::int64_t>(pt.x) - iDataLevel);
  fSlope = dGray / dData;
}

void CDensityConversion::SetPivot(int iData, int iGray) {
  // Each coordinate is checked separately, so one out of range keeps its current value while the
  // other still moves.
  if (iData < iMinDataLevel || iData > iMaxDataLevel) iData = iDataLevel;
  if (iGray < iMinGrayLevel || iGray > iMaxGrayLevel) iGray = iGrayLevel;
  iDataLevel = iData;
  iGrayLevel = iGray;
}

void CDensityConversion::SetMinDataLevel(int iValue) {
  // The new minimum is compared with the current maximum, so order matters when both move. To go
  // from 0..100 to 200..300, set the maximum first; otherwise 200 is refused.
  if (iValue < iLowerDataLimit || iValue >= iMaxDataLevel) return;
  iMinDataLevel = iValue;
  // Keeps the pivot inside the window. The slope is unchanged, so the line shifts along with it.
  if (iDataLevel < iValue) iDataLevel = iValue;
  UpdateLogFactor();
}

void CDensityConversion::SetMaxDataLevel(int iValue) {
  if (iValue > iUpperDataLimit || iValue <= iMinDataLevel) return;
  iMaxDataLevel = iValue;
  if (iDataLevel > iValue) iDataLevel = iValue;
  UpdateLogFactor();
}

void CDensityConversion::SetWindowLevel(int iLevel) {
  iLevel = std::clamp(iLevel, -8000, 16000);
  // Shifts the pivot by the difference between wanted and current level, which moves the whole
  // line without changing its width. With pivot 500 and level 498, asking for 600 gives pivot 602.
  const std::int64_t pivot =
      std::clamp<std::int64_t>(static_cast<std::int64_t>(iDataLevel) + iLevel - GetWindowLevelUnlimited(), 0, 8000);
  if (pivot < iMinDataLevel || pivot > iMaxDataLevel) return;
  iDataLevel = static_cast<int>(pivot);
}

void CDensityConversion::SetWindowWidth(int iWidth) {
  iWidth = std::clamp(iWidth, 1, 8000);
  // A width of at least 1 avoids dividing by zero. Width 1020 with a top grey of 255 gives slope
  // 0.25; a falling line stays falling.
  const double dSpan = static_cast<double>(iMaxGrayLevel) / iWidth;
  fSlope = fSlope < 0 ? -dSpan : dSpan;
}

void CDensityConversion::UpdateLogFactor() {
  // The logarithm is 0, infinite or undefined for such a window: the logarithmic mode then gives 0.
  const double dLog = std::log(std::max(1.0, static_cast<double>(iMinDataLevel)) / iMaxDataLevel);
  // Scales the logarithm so that iMaxDataLevel reaches iMaxGrayLevel. The factor is negative, as
  // is the logarithm of a ratio below 1, so their product is a positive grey.
  m_dLogFactor = iMaxDataLevel > 1 && std::isfinite(dLog) && dLog != 0 ? iMaxGrayLevel / dLog : 0.0;
}

std::wstring CDensityConversion::WriteXML() const {
  CXmlDocument doc;
  doc.AddElement(L"DensityConversion");
  const auto d = [](int value) { return plat::FormatText(L"%d", value); };
  // The order must match the lookups in ReadXML, which search forward only. The logarithm factor
  // is not written because loading recalculates it.
  const std::pair<const wchar_t*, std::wstring> children[] = {
      {L"iLowerDataLimit", d(iLowerDataLimit)},
      {L"iUpperDataLimit", d(iUpperDataLimit)},
      {L"iMinDataLevel", d(iMinDataLevel)},
      {L"iMaxDataLevel", d(iMaxDataLevel)},
      {L"iMinGrayLevel", d(iMinGrayLevel)},
      {L"iMaxGrayLevel", d(iMaxGrayLevel)},
      {L"iGrayLevel", d(iGrayLevel)},
      {L"iDataLevel", d(iDataLevel)},
      {L"fSlope", plat::FormatText(L"%g", fSlope)},
      {L"eConvertMode", d(eConvertMode)},
      {L"bShowOverflow", d(bShowOverflow ? 1 : 0)},
      {L"bShowUnderflow", d(bShowUnderflow ? 1 : 0)},
      {L"crOverflow", d(static_cast<int>(crOverflow))},
      {L"crUnderflow", d(static_cast<int>(crUnderflow))},
  };
  for (const auto& [name, value] : children) doc.AddElement(name, value.c_str(), XML_ADD_AS_CHILD);
  return doc.GetText();
}

void CDensityConversion::ReadXML(const std::wstring& strText) {
  // Runs before parsing, so text without a DensityConversion element leaves the full range of the
  // current limits.
  ResetToFullRange();
  CViewerGlobals& globals = ViewerGlobals();
  CXmlDocument doc;
  ParseCached(globals.pDensityParsed, globals.strDensityParseText, strText, doc);
  if (!doc.FindElement(L"DensityConversion")) return;
  doc.IntoElement();
  // Each child is looked up after the one found before; a missing child reads as empty text.
  const auto child = [&doc](const wchar_t* name, bool* pFound = nullptr) {
    const int parent = doc.GetParentPos(), current = doc.GetCurrentPos();
    const bool bFound = doc.FindElement(name);
    if (pFound) *pFound = bFound;
    if (bFound) return doc.GetNodeText(doc.GetCurrentPos());
    // Returns to the last child found, so that a missing one does not disturb the lookups after
    // it.
    doc.SetPosition(parent, current, 0);
    return std::wstring();
  };
  iLowerDataLimit = XmlInt(child(L"iLowerDataLimit"));
  iUpperDataLimit = XmlInt(child(L"iUpperDataLimit"));
  iMinDataLevel = XmlInt(child(L"iMinDataLevel"));
  iMaxDataLevel = XmlInt(child(L"iMaxDataLevel"));
  iMinGrayLevel = XmlInt(child(L"iMinGrayLevel"));
  iMaxGrayLevel = XmlInt(child(L"iMaxGrayLevel"));
  iGrayLevel = XmlInt(child(L"iGrayLevel"));
  iDataLevel = XmlInt(child(L"iDataLevel"));
  fSlope = plat::ParseDouble(child(L"fSlope"));
  eConvertMode = XmlInt(child(L"eConvertMode"));
  bShowOverflow = XmlInt(child(L"bShowOverflow")) != 0;
  bShowUnderflow = XmlInt(child(L"bShowUnderflow")) != 0;
  bool bFound = false;
  const std::wstring strOverflow = child(L"crOverflow", &bFound);
  // Replaced only when present, since a missing child would otherwise turn the shared colour into
  // 0. The numeric fields above do become 0 in that case.
  if (bFound) crOverflow = static_cast<COLORREF>(XmlInt(strOverflow));
  const std::wstring strUnderflow = child(L"crUnderflow", &bFound);
  if (bFound) crUnderflow = static_cast<COLORREF>(XmlInt(strUnderflow));
  // Has to come last: the fields were stored directly, not through the setters, and the factor
  // depends on the loaded window and iMaxGrayLevel.
  UpdateLogFactor();
}
