// Property-grid rows of the image-data records. A row's id is also the string-table entry of its
// caption. Numbers show three decimals; the scale list holds 100% .. 400% (entry i is scale i + 1),
// the ruler list Hide .. Top Right (entry i is position i). Internal to the image data.
#pragma once
#include <initializer_list>
#include <string>

#include "platform/uikit/PropertyGrid.h"

namespace imagedatarows {

enum : UINT {
  kRulerScaleInMM = 342,
  kAttitudeLocked = 437,
  kDimensions = 497,
  kInterval = 498,
  kThickness = 499,
  kScale = 500,
  kRulerPosition = 529,
  kVolumeMargin = 631,
  kMarginTop = 632,
  kMarginBottom = 633,
  kMarginDiameter = 634,
};

std::wstring Caption(UINT nID);
CXTPPropertyGridItemDouble* NumberRow(UINT nID, double value);
CXTPPropertyGridItemList* ScaleRow(double dScale);
CXTPPropertyGridItemList* RulerRow(int iPosition);
CXTPPropertyGridItemBool* CheckRow(UINT nID, bool bValue);
CXTPPropertyGridItemCategory* CategoryRow(UINT nID);
void RemoveChildren(CXTPPropertyGridItem* pItem);

}  // namespace imagedatarows
