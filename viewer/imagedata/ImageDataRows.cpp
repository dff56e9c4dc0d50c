/*
 * Builds the grid rows that the image-data records add to their categories. Each builder looks up
 * the caption by the row's id, creates the item and stamps it with the same id, which the change
 * handler later switches on. List rows translate a stored value into an entry index, with -1 when
 * no entry fits.
 */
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

// Returns the concrete item type, so a caller can go on to set things such as limits without a
// cast.
template <class Item>
Item* WithId(Item* pItem, UINT nID) {
  pItem->SetID(nID);
  return pItem;
}

CXTPPropertyGridItemDouble* NumberRow(UINT nID, double value) {
  return WithId(new CXTPPropertyGridItemDouble(Caption(nID), value, 3), nID);
}

CXTPPropertyGridItemList* ScaleRow(double dScale) {
  // Rounds to the nearest whole scale before shifting to a zero-based index: 2.0 and 2.4 both give
  // 1, "200%", while 0.3 gives -1.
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

CXTPPropertyGridItemCategory* CategoryRow(UINT nID) {
  return WithId(new CXTPPropertyGridItemCategory(Caption(nID)), nID);
}

void RemoveChildren(CXTPPropertyGridItem* pItem) { pItem->RemoveChildItems(); }


}  // namespace imagedatarows
