/*
 * Turns 16-bit slice images into 32-bit display images, and loads, saves and resets the settings
 * that steer this. Pixels pass through an optional library filter on a copy, then the contrast
 * curve, the scaling to data levels and the density conversion, which are folded into lookup
 * tables. A chain that owns a mutex holds it while it makes an image, reads XML or resets; the
 * helpers called meanwhile must not lock again, since the mutex is not recursive. Views are plain
 * pointers, told of a change only when a caller asks for it.
 */
#include "viewer/imagedata/ImageFilters.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "foundation/Xml/XmlDocument.h"
#include "platform/text/NumberText.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/imagedata/FilterLibrary.h"

namespace {

constexpr char kLogChannelName[] = "Orvella";

// The data level of every 16-bit value: v × 7999 / 65535, truncated (exact in integers).
const std::array<unsigned short, 65536>& DataLevels() {
  // Built once on first use and shared by all chains; the initialisation of a function-local
  // static is thread-safe. The product fits in 32 bits (65535 × 7999 = 524,214,465). 32768 gives
  // 3999 and 65535 gives 7999, the last index of the 8000 levels in Apply16BitLUT.
  static const std::array<unsigned short, 65536> levels = [] {
    std::array<unsigned short, 65536> t{};
    for (unsigned v = 0; v < 65536; ++v) t[v] = static_cast<unsigned short>(v * 7999u / 65535u);
    return t;
  }();
  return levels;
}

// A display pixel from a COLORREF (0x00BBGGRR); the fourth byte 0xFF.
RGBQUAD ColourPixel(COLORREF cr, bool bSwapRedBlue) {
  const BYTE red = static_cast<BYTE>(GetRValue(cr)), green = static_cast<BYTE>(GetGValue(cr)),
             blue = static_cast<BYTE>(GetBValue(cr));
  RGBQUAD q;
  q.rgbBlue = bSwapRedBlue ? red : blue;
  q.rgbGreen = green;
  q.rgbRed = bSwapRedBlue ? blue : red;
  q.rgbReserved = 0xFF;
  return q;
}

bool SamePixel(const RGBQUAD& a, BYTE b, BYTE g, BYTE r, BYTE x) {
  return a.rgbBlue == b && a.rgbGreen == g && a.rgbRed == r && a.rgbReserved == x;
}

}  // namespace

CImageFilters::CImageFilters(BOOL bSynchronous)
    : m_iLogChannel(CSmartLog_::GetLogChannelId(kLogChannelName)), m_bSynchronous(bSynchronous) {
  CSmartLog_ log(m_iLogChannel, L"GqgQ| CImageFilters::CImageFilters(bSynchronous = %d)", bSynchronous);
  if (bSynchronous) m_pLock = std::make_unique<std::mutex>();
}

// Starts without a mutex; CopyFrom then makes a new one if the source is synchronous, because a
// mutex cannot be copied. The copy notifies the same views as the source. The work image is left
// out, since it is refilled whenever it is used.
CImageFilters::CImageFilters(const CImageFilters& other) : CImageFilters(FALSE) {
  CopyFrom(other);
  m_views = other.m_views;
}

CImageFilters& CImageFilters::operator=(const CImageFilters& other) {
  if (this != &other) {
    CopyFrom(other);
    m_views = other.m_views;
  }
  return *this;
}

CImageFilters::~CImageFilters() = default;

// Without a mutex the returned lock owns nothing, so callers need no case of their own. It must be
// kept in a named variable, or the mutex is released at once.
std::unique_lock<std::mutex> CImageFilters::Lock() const {
  return m_pLock ? std::unique_lock<std::mutex>(*m_pLock) : std::unique_lock<std::mutex>();
}

void CImageFilters::CopyFrom(const CImageFilters& other) {
  if (this == &other) return;
  m_bSynchronous = other.m_bSynchronous;
  m_densityConversion = other.m_densityConversion;
  m_filter16 = other.m_filter16;
  m_contrast16 = other.m_contrast16;
  m_bFiltersEnabled = other.m_bFiltersEnabled;
  // The mutex stays for the life of the chain, even when a later copy clears the flag: Lock goes
  // by the mutex, not by the flag.
  if (m_bSynchronous && !m_pLock) m_pLock = std::make_unique<std::mutex>();
}

void CImageFilters::ResetFilterRecords() {
  m_filter16.Reset();
  m_contrast16.Reset();
}

// Switching back on does not restore the earlier filter and curve, because switching off has reset
// them.
void CImageFilters::EnableFilters(BOOL bEnable) {
  m_bFiltersEnabled = bEnable;
  if (!bEnable) ResetFilterRecords();
}

void CImageFilters::ResetFilters() {
  const auto lock = Lock();
  m_densityConversion.ResetToFullRange();
  ResetFilterRecords();
}

bool CImageFilters::HasFilterWork() const {
  if (!m_bFiltersEnabled) return false;
  const bool bFilter = GetFilterFor16bit() && m_filter16.eFilterMethod != 0;
  const bool bCurve = GetGammaFor16bit() && m_contrast16.eFilterMethod != 0;
  return bFilter || bCurve;
}

// With only a curve active the image is still copied, but the filter has no command, answers 0 and
// leaves the copy unchanged; the curve itself is applied in Apply16BitLUT. The result refers to
// one of the two arguments, so both must outlive it.
const CArray2D<unsigned short>& CImageFilters::ApplyFilters(const CArray2D<unsigned short>& input,
                                                            CArray2D<unsigned short>& work) const {
  if (!HasFilterWork()) return input;
  work = input;
  // A library that did not filter (busy: 6, bad size: 1) leaves the image as it came.
  if (m_filter16.ApplyFilter16Bit(work) != 0) return input;
  return work;
}

BOOL CImageFilters::Apply16BitLUT(const CArray2D<unsigned short>& input, CArray2D<RGBQUAD>& output,
                                  BOOL bSwapRedBlue) {
  CSmartLog_ log(m_iLogChannel, L"CImageFilters::Apply16BitLUT()");
  output.SetBounds(0, input.m_iXMax - input.m_iXMin, 0, input.m_iYMax - input.m_iYMin);
  const auto lock = Lock();
  const CArray2D<unsigned short>& source = ApplyFilters(input, m_work);

  // The 256 display pixels of the grey levels, with the clipping colours applied in order.
  const CDensityConversion& conversion = m_densityConversion;
  std::array<RGBQUAD, 256> greys;
  for (int g = 0; g < 256; ++g) {
    RGBQUAD q{static_cast<BYTE>(g), static_cast<BYTE>(g), static_cast<BYTE>(g), 0xFF};
    if (conversion.bShowOverflow && SamePixel(q, 0xFF, 0xFF, 0xFF, 0xFF))
      q = ColourPixel(CDensityConversion::crOverflow, bSwapRedBlue);
    // The order shows when both flags are set and the overflow colour is black: white turns black
    // in the first test and takes the underflow colour in this one.
    if (conversion.bShowUnderflow && SamePixel(q, 0, 0, 0, 0xFF))
      q = ColourPixel(CDensityConversion::crUnderflow, bSwapRedBlue);
    greys[static_cast<std::size_t>(g)] = q;
  }
  // The display pixel of every data level, then of every 16-bit value through the curve.
  std::array<RGBQUAD, 8000> levels;
  for (int d = 0; d < 8000; ++d) levels[static_cast<std::size_t>(d)] = greys[conversion.DataToGray(d) & 0xFF];
  const std::array<unsigned short, 65536>& dataLevels = DataLevels();
  const std::vector<unsigned short>& curve = m_contrast16.table;
  // The lookups stay in range as long as the curve has 65536 entries: v is 16 bits wide and the
  // data levels end at 7999.
  const auto pixel = [&](unsigned short v) { return levels[dataLevels[curve[v]]]; };

  const unsigned short* in = source.m_ptData;
  RGBQUAD* out = output.m_ptData;
  const long long count = std::min(source.m_llCount, output.m_llCount);
  // A table of every 16-bit value pays only for images of more pixels than it has entries (the
  // low-resolution images of a drag have fewer).
  constexpr long long kValues = 65536;
  // An image of 256 × 255 = 65280 pixels is converted pixel by pixel, one of 256 × 256 = 65536
  // through the table; the result is the same.
  if (count < kValues) {
    for (long long i = 0; i < count; ++i) out[i] = pixel(in[i]);
    return TRUE;
  }
  std::vector<RGBQUAD> table(kValues);
  for (std::size_t v = 0; v < table.size(); ++v) table[v] = pixel(static_cast<unsigned short>(v));
  for (long long i = 0; i < count; ++i) out[i] = table[in[i]];
  return TRUE;
}

void CImageFilters::ReadXML(const std::wstring& strText) {
  const auto lock = Lock();
  CXmlDocument doc;
  doc.SetText(strText);
  if (!doc.FindElement(L"FILTER")) return;
  doc.IntoElement();
  const int parent = doc.GetParentPos(), current = doc.GetCurrentPos();
  const auto child = [&](const wchar_t* name, std::wstring& markup) {
    // Going back to the start before each search lets the children come in any order; a missing
    // one leaves its settings as they were.
    doc.SetPosition(parent, current, 0);
    if (!doc.FindElement(name)) return false;
    markup = doc.GetElementMarkup(doc.GetCurrentPos());
    return true;
  };
  std::wstring markup;
  if (child(L"DensityConversion", markup)) {
    m_densityConversion.ReadXML(markup);
    m_densityConversion.SetMinDataLevel(m_densityConversion.iMinDataLevel);
    m_densityConversion.SetMaxDataLevel(m_densityConversion.iMaxDataLevel);
  }
  if (child(L"CQVFilter16Bit", markup)) {
    CXmlDocument filter;
    if (filter.SetText(markup) && filter.IsValidDocument() && filter.FindElement(L"CQVFilter16Bit")) {
      filter.IntoElement();
      const int fp = filter.GetParentPos(), fc = filter.GetCurrentPos();
      if (filter.FindElement(L"eFilterMethod"))
        m_filter16.eFilterMethod = static_cast<int>(std::wcstol(filter.GetNodeText(filter.GetCurrentPos()).c_str(), nullptr, 10));
      filter.SetPosition(fp, fc, 0);
      // The setter limits the level, so 60 becomes 49, and text that is no number, read as 0,
      // becomes 1.
      if (filter.FindElement(L"iSharpnessLevel"))
        m_filter16.SetSharpnessLevel(
            static_cast<int>(std::wcstol(filter.GetNodeText(filter.GetCurrentPos()).c_str(), nullptr, 10)));
    }
  }
  if (child(L"CQVContrastFilter16Bit", markup)) m_contrast16.ReadXML(markup);
  // Comes last because the lines above may have loaded a filter and a curve: a disabled chain
  // drops them again but keeps the density conversion just read.
  if (!m_bFiltersEnabled) ResetFilterRecords();
}

std::wstring CImageFilters::WriteXML() const {
  CXmlDocument doc;
  doc.AddElement(L"FILTER");
  doc.AddSubDocument(m_densityConversion.WriteXML().c_str(), XML_ADD_AS_CHILD);
  doc.AddElement(L"Applied8BitFilters", L"0", XML_ADD_AS_CHILD);
  const auto element = [&doc](const wchar_t* name, std::initializer_list<std::pair<const wchar_t*, std::wstring>> children) {
    CXmlDocument sub;
    sub.AddElement(name);
    for (const auto& [child, value] : children) sub.AddElement(child, value.c_str(), XML_ADD_AS_CHILD);
    doc.AddSubDocument(sub.GetText().c_str(), XML_ADD_AS_CHILD);
  };
  element(L"CQVFilter16Bit", {{L"eFilterMethod", plat::FormatText(L"%d", m_filter16.eFilterMethod)},
                              {L"iSharpnessLevel", plat::FormatText(L"%d", m_filter16.iSharpnessLevel)}});
  // %g keeps six significant digits, so a gamma of 1.2345678 is saved as 1.23457.
  element(L"CQVContrastFilter16Bit", {{L"eFilterMethod", plat::FormatText(L"%d", m_contrast16.eFilterMethod)},
                                      {L"dGamma", plat::FormatText(L"%g", m_contrast16.dGamma)},
                                      {L"dSigmoid", plat::FormatText(L"%g", m_contrast16.dSigmoid)}});
  return doc.GetText();
}

void CImageFilters::LoadRegistrySettings(plat::HKEY hRoot, const std::wstring& strSubKey) {
  m_filter16.LoadRegistrySettings(hRoot, strSubKey + L"\\CQVFilter16Bit");
  const CRegistryEx key(hRoot, strSubKey + L"\\CQVContrastFilter16Bit");
  m_contrast16.eFilterMethod =
      static_cast<int>(key.ReadDWord(L"eFilterMethod", static_cast<DWORD>(m_contrast16.eFilterMethod)));
  m_contrast16.dGamma = key.GetDouble(L"dGamma", m_contrast16.dGamma);
  m_contrast16.dSigmoid = key.GetDouble(L"dSigmoid", m_contrast16.dSigmoid);
}

void CImageFilters::SendUpdateToViews(LPARAM lHint, BOOL bAll) const {
  // The loop walks m_views itself, so no view may be added or removed while one handles the
  // message, and a view must be removed before it is destroyed.
  for (IImageFilterView* pView : m_views)
    if (bAll || pView->IsWindowVisible()) pView->SendMessage(WMU_UPDATE, 0, lHint);
}

void CImageFilters::NotifyViews(BOOL bAll) const {
  SendUpdateToViews(bAll ? kFilterUpdateAll : kFilterUpdateVisible, bAll);
}
