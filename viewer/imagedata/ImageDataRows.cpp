#include "viewer/imagedata/ImageDataRows.h"

#include <cmath>

#include "platform/text/NumberText.h"
#include "platform/ui/core/StringTable.h"

namespace imagedatarows {

namespace {

const plat::ui::NeutralTexts kRowTexts{
    {kThickness, L"Thickness [mm]"},
    {kScale, L"Scale"},
    {kRulerPosition, L"Ruler Position"},
    {kAttitudeLocked, L"Attitude Locked"},
    {kRulerScaleInMM, L"Ruler Scale in mm"},
    {kDimensions, L"Dimensions"},
    {kInterval, L"Interval"},
    {kVolumeMargin, L"Volume Margin"},
    {kMarginTop, L"Top [mm]"},
    {kMarginBottom, L"Bottom [mm]"},
    {kMarginDiameter, L"Diameter [mm]"},
};

}  // namespace

std::wstring Caption(UINT nID) {
  std::wstring text;
  plat::ui::LoadString(nID, text);
  return text;
}

template <class Item>
Item* WithId(Item* pItem, UINT nID) {
  pItem->SetID(nID);
  return pItem;
}

CXTPPropertyGridItemDouble* NumberRow(UINT nID, double value) {
  return WithId(new CXTPPropertyGridItemDouble(Caption(nID), value, 3), nID);
}

CXTPPropertyGridItemList* ScaleRow(double dScale) {
  const int iSelected = static_cast<int>(std::lround(dScale)) - 1;
  return WithId(new CXTPPropertyGridItemList(Caption(kScale), {L"100%", L"200%", L"300%", L"400%"},
                                             iSelected >= 0 && iSelected < 4 ? iSelected : -1),
                kScale);
}

CXTPPropertyGridItemList* RulerRow(int iPosition) {
  return WithId(new CXTPPropertyGridItemList(Caption(kRulerPosition),
                                             {L"Hide", L"Bottom Left", L"Bottom Right", L"Top Left", L"Top Right"},
                                             iPosition >= 0 && iPosition <= 4 ? iPosition : -1),
                kRulerPosition);
}

CXTPPropertyGridItemBool* CheckRow(UINT nID, bool bValue) {
  return WithId(new CXTPPropertyGridItemBool(Caption(nID), bValue), nID);
}

CMultiNumberItem* MultiNumberRow(UINT nID, std::initializer_list<std::pair<const wchar_t*, double>> values) {
  return WithId(new CMultiNumberItem(Caption(nID), values), nID);
}

CXTPPropertyGridItemCategory* CategoryRow(UINT nID) {
  return WithId(new CXTPPropertyGridItemCategory(Caption(nID)), nID);
}

void RemoveChildren(CXTPPropertyGridItem* pItem) { pItem->RemoveChildItems(); }

CMultiNumberItem::CMultiNumberItem(const std::wstring& caption,
                                   std::initializer_list<std::pair<const wchar_t*, double>> values)
    : CXTPPropertyGridItem(caption) {
  for (const auto& [name, value] : values) AddChildItem(new CXTPPropertyGridItemDouble(name, value, 3));
}

double CMultiNumberItem::GetNumber(int i) const {
  return static_cast<const CXTPPropertyGridItemDouble*>(GetChild(i))->GetDouble();
}

void CMultiNumberItem::SetNumber(int i, double value) {
  static_cast<CXTPPropertyGridItemDouble*>(GetChild(i))->SetDouble(value);
}

std::wstring CMultiNumberItem::GetValue() const {
  std::wstring text;
  for (int i = 0; i < GetChildCount(); ++i) {
    if (i) text += L" x ";
    text += plat::FormatText(L"%.3f", GetNumber(i));
  }
  return text;
}

void CMultiNumberItem::SetValue(const std::wstring& value) {
  std::vector<double> numbers;
  const wchar_t* p = value.c_str();
  for (;;) {
    wchar_t* end = nullptr;
    const double d = plat::ParseDouble(p, &end);
    if (end == p) return;
    numbers.push_back(d);
    while (*end == L' ') ++end;
    if (*end == L'\0') break;
    if (*end != L'x') return;
    p = end + 1;
  }
  if (static_cast<int>(numbers.size()) != GetChildCount()) return;
  for (int i = 0; i < GetChildCount(); ++i) SetNumber(i, numbers[static_cast<std::size_t>(i)]);
  Changed();
}

}  // namespace imagedatarows
