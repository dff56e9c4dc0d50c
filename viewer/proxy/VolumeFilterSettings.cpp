/*
 * Moves the filter type, median radius and binning between the settings object and three outside
 * forms: registry values, an XML element and items of a property grid. Range checks depend on the
 * way in: XML and grid input is clamped for radius and binning, while registry values and the
 * filter type are taken as they come. For the grid, items are added first, then read back or
 * reset, and they are matched by id. The editable flag blocks grid input alone.
 */
#include "viewer/proxy/VolumeFilterSettings.h"

#include <algorithm>
#include <memory>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/Xml/XmlDocument.h"
#include "viewer/model/AnnotationElement.h"
#include "viewer/model/PropertyItem.h"

using namespace plat;

namespace {

constexpr const wchar_t* kMeanText = L"Mean";
constexpr const wchar_t* kMedianText = L"Median";

// An item that remembers the value it was added with.
class CFilterPropertyItem : public CPropertyGridItem {
 public:
  // The default is kept apart from the shown number, so later edits leave it intact for Reset.
  CFilterPropertyItem(UINT nID, long value, long lo, long hi)
      : CPropertyGridItem(Kind::Number, nID), m_default(value) {
    SetRange(lo, hi);
    SetNumber(value);
  }
  void Reset() { SetNumber(m_default); }

 private:
  long m_default;
};

// The enumeration shows the choice's name beside its value.
void ShowFilterName(CPropertyGridItem& item) {
  // A number that is neither filter gets an empty text, which can happen because the filter type
  // is not range-checked on loading.
  item.SetValue(item.GetNumber() == CVolumeFilterSettings::FILTER_MEDIAN ? kMedianText
                : item.GetNumber() == CVolumeFilterSettings::FILTER_MEAN ? kMeanText
                                                                         : L"");
}

}  // namespace

// Out-of-range values move to the nearest limit: 0 becomes 1 and 9 becomes 6.
void CVolumeFilterSettings::SetBinning(int iValue) { iBinning = std::clamp(iValue, 1, 6); }

bool CVolumeFilterSettings::LoadRegistry(const wchar_t* lpszSubKey) {
  if (!lpszSubKey) return true;
  const CRegistryEx key(HKEY_CURRENT_USER, lpszSubKey);
  if (!key.IsOpen()) return false;
  // Each current value is passed as the fallback, so a value absent from the key keeps what the
  // object already holds.
  iBinning = key.ReadInt(L"iBinning", iBinning);
  eFilter = key.ReadInt(L"eFilter", eFilter);
  iMedian = key.ReadInt(L"iMedian", iMedian);
  return true;
}

void CVolumeFilterSettings::SaveRegistry(const wchar_t* lpszSubKey) const {
  if (!lpszSubKey) return;
  CRegistryEx key(HKEY_CURRENT_USER);
  // A key that cannot be created ends the save silently; the caller gets no result to test.
  if (!key.CreateKey(lpszSubKey)) return;
  key.WriteInt(L"iBinning", iBinning);
  key.WriteInt(L"eFilter", eFilter);
  key.WriteInt(L"iMedian", iMedian);
}

void CVolumeFilterSettings::ReadXML(const std::wstring& strText, const wchar_t* lpszElement) {
  if (!lpszElement) return;
  CXmlDocument doc;
  if (!doc.SetText(strText) || !doc.IsValidDocument()) return;
  if (!doc.FindElement((std::wstring(L"//") + lpszElement).c_str())) return;
  const int element = doc.GetCurrentPos();
  auto child = [&](const wchar_t* name) {
    // Going back to the element before each lookup makes the order of the children irrelevant.
    doc.SetPosition(element, 0, 0);
    std::wstring text;
    return FindElementText(doc, name, text) ? ParseElementInt(text) : 0;
  };
  iBinning = 1, eFilter = FILTER_MEAN, iMedian = 2;
  iBinning = std::clamp(child(L"iBinning"), 1, 6);
  // Not clamped: a missing child gives 0, which is neither mean nor median. A missing binning, by
  // contrast, becomes 1 through its clamp.
  eFilter = child(L"eVolumeFilter");
  iMedian = std::clamp(child(L"iVolumeMedian"), 0, 5);
}

std::wstring CVolumeFilterSettings::WriteXML(const wchar_t* lpszElement) const {
  if (!lpszElement) return {};
  CXmlDocument doc;
  doc.AddElement(lpszElement);
  doc.IntoElement();
  doc.AddElementInt(L"iBinning", iBinning);
  doc.AddElementInt(L"eVolumeFilter", eFilter);
  doc.AddElementInt(L"iVolumeMedian", iMedian);
  doc.LeaveElement();
  return doc.GetText();
}

void CVolumeFilterSettings::AddPropertyItems(CPropertyGridItem* pCategory) const {
  if (!pCategory) return;
  // The range runs from median to mean because their numbers are 1 and 2.
  auto filter = std::make_unique<CFilterPropertyItem>(IDS_FILTER_TYPE, eFilter, FILTER_MEDIAN, FILTER_MEAN);
  ShowFilterName(*filter);
  pCategory->AddChildItem(std::move(filter));
  auto median = std::make_unique<CFilterPropertyItem>(IDS_MEDIAN_RADIUS, iMedian, 1, 5);
  median->SetReadOnly(eFilter != FILTER_MEDIAN);
  pCategory->AddChildItem(std::move(median));
  pCategory->AddChildItem(std::make_unique<CFilterPropertyItem>(IDS_BINNING, iBinning, 1, 6));
}

// Passes each item found through OnPropertyItemChanged, so a full read and a single edit follow
// the same limits; an item not in the category leaves its value unchanged.
void CVolumeFilterSettings::ReadPropertyItems(CPropertyGridItem* pCategory) {
  if (!bEditable || !pCategory) return;
  for (UINT nID : {IDS_FILTER_TYPE, IDS_MEDIAN_RADIUS, IDS_BINNING})
    if (const CPropertyGridItem* pItem = pCategory->FindItem(nID)) OnPropertyItemChanged(pItem);
}

void CVolumeFilterSettings::OnPropertyItemChanged(const CPropertyGridItem* pItem) {
  if (!bEditable || !pItem) return;
  const long value = pItem->GetNumber();
  switch (pItem->GetID()) {
    case IDS_FILTER_TYPE:
      eFilter = static_cast<int>(value);
      break;
    case IDS_MEDIAN_RADIUS:
      // Clamping happens on the long before the cast, so a very large number becomes 5 instead of
      // being cut to an arbitrary int.
      iMedian = static_cast<int>(std::clamp(value, 0L, 5L));
      break;
    case IDS_BINNING:
      iBinning = static_cast<int>(std::clamp(value, 1L, 6L));
      break;
    default:
      break;
  }
}

// Restores the grid items alone; being static, it has no settings object to update, and
// ReadPropertyItems can carry the restored numbers over.
void CVolumeFilterSettings::ResetPropertyItems(CPropertyGridItem* pCategory) {
  if (!pCategory) return;
  for (UINT nID : {IDS_FILTER_TYPE, IDS_MEDIAN_RADIUS, IDS_BINNING})
    if (auto* pItem = dynamic_cast<CFilterPropertyItem*>(pCategory->FindItem(nID))) {
      pItem->Reset();
      // The name is separate text, so it is set again after the number changes.
      if (nID == IDS_FILTER_TYPE) ShowFilterName(*pItem);
    }
}
