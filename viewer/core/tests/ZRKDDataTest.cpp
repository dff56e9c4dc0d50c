#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "viewer/core/ZRKDData.h"

namespace {

bool SameChoices(const std::list<VoxelSizeChoice>& a, const std::list<VoxelSizeChoice>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.fVoxelSize == y.fVoxelSize && x.strXmlElement == y.strXmlElement && x.strText == y.strText;
  });
}

struct Field {
  const char* name;
  std::function<bool(const CZRKDData&, const CZRKDData&)> same;
};

#define FIELD(m) Field{#m, [](const CZRKDData& a, const CZRKDData& b) { return a.m == b.m; }}

// Every member, in declaration order.
const std::vector<Field> kFields = {
    FIELD(arrVolumeFilterIds),
    FIELD(arrVolumeFilterParams),
    FIELD(vecVolumeFilterParamTexts),
    Field{"lstVoxelSizes",
          [](const CZRKDData& a, const CZRKDData& b) { return SameChoices(a.lstVoxelSizes, b.lstVoxelSizes); }},
    FIELD(dmmVoxelSize),
    FIELD(strCurrentVolumeFilterId),
    FIELD(strCurrentVolumeFilterParam),
    FIELD(vecCurrentFilterParams),
    FIELD(iSliceInterval),
    FIELD(iSliceThickness),
    FIELD(dmmFovDiameter),
    FIELD(strCtFolderPath),
    FIELD(strAdFolderPath),
    FIELD(m_iInitialAngleFor1PiReconstructionInDegree),
    FIELD(dReconstructionAngleOffsetDegree),
    FIELD(bForce1Pi),
    FIELD(dAntiAliasShiftDegree),
    FIELD(bAutoHorizontalShift),
    FIELD(dHorizontalShiftInMm),
    FIELD(i64VolumeHeapSize),
    FIELD(dmmFovHeightRootVolume),
    FIELD(bIsT580),
    FIELD(dExtendBottomMagfact),
    FIELD(bEnableFovExtension),
    FIELD(dmmFovDiameterRootVolume),
    FIELD(bEnableAdvancedFeatures),
    FIELD(bExtendBottom),
    FIELD(dmmDefaultXCenter),
    FIELD(dmmDefaultYCenter),
    FIELD(dmmDefaultZCenter),
    FIELD(dPanoramaCurvePosition),
    FIELD(dmmDefaultVoxelSize),
};

// A record as the host link leaves it after a full reply: every member differs from a new one.
void FillAsFromAReply(CZRKDData& d) {
  d.arrVolumeFilterIds = {L"[FactoryPreset] Standard", L"Sharp"};
  d.arrVolumeFilterParams = {L"f1+f2", L"f3"};
  d.vecVolumeFilterParamTexts = {"<f1/>", "<f2/>", "<f3/>"};
  d.lstVoxelSizes = {{0.08f, L"<VOXEL size='0.08'/>", L"80.00um (1000voxel)"},
                     {0.16f, L"<VOXEL size='0.16'/>", L"160.00um (500voxel)"}};
  d.dmmVoxelSize = 0.16;
  d.strCurrentVolumeFilterId = L"Sharp";
  d.strCurrentVolumeFilterParam = L"f3";
  d.vecCurrentFilterParams = {"<f3/>"};
  d.iSliceInterval = 5;
  d.iSliceThickness = 3;
  d.dmmFovDiameter = 80.0;
  d.strCtFolderPath = L"/data/ct/0001";
  d.strAdFolderPath = L"/data/ad/0001";
  d.m_iInitialAngleFor1PiReconstructionInDegree = 90;
  d.dReconstructionAngleOffsetDegree = 12.5;
  d.bForce1Pi = TRUE;
  d.dAntiAliasShiftDegree = 0.25;
  d.bAutoHorizontalShift = TRUE;
  d.dHorizontalShiftInMm = -1.5;
  d.i64VolumeHeapSize = 6'000'000'000;
  d.dmmFovHeightRootVolume = 100.0;
  d.bIsT580 = TRUE;
  d.dExtendBottomMagfact = 1.2;
  d.bEnableFovExtension = FALSE;
  d.dmmFovDiameterRootVolume = 170.0;
  d.bEnableAdvancedFeatures = TRUE;
  d.bExtendBottom = TRUE;
  d.dmmDefaultXCenter = 1.0;
  d.dmmDefaultYCenter = 2.0;
  d.dmmDefaultZCenter = 3.0;
  d.dPanoramaCurvePosition = 0.5;
  d.dmmDefaultVoxelSize = 0.2;
}

void ExpectSameFieldByField(const CZRKDData& actual, const CZRKDData& expected, const char* what) {
  for (const Field& f : kFields) EXPECT_TRUE(f.same(actual, expected)) << what << ": " << f.name;
}

}  // namespace

TEST(ZRKDData, ResetEqualsANewRecordFieldByField) {
  const CZRKDData fresh;
  CZRKDData record;
  FillAsFromAReply(record);
  for (const Field& f : kFields) ASSERT_FALSE(f.same(record, fresh)) << "fixture leaves " << f.name;

  record.Reset();
  ExpectSameFieldByField(record, fresh, "after one reset");
  record.Reset();
  ExpectSameFieldByField(record, fresh, "after two resets");
  CZRKDData empty;
  empty.Reset();
  ExpectSameFieldByField(empty, fresh, "reset of a new record");
}

TEST(ZRKDData, EmptyStateKeepsItsThreeNonZeroValues) {
  CZRKDData record;
  record.bEnableFovExtension = FALSE;
  record.dExtendBottomMagfact = 0.0;
  record.dPanoramaCurvePosition = 0.0;
  record.Reset();
  EXPECT_EQ(record.bEnableFovExtension, TRUE);
  EXPECT_EQ(record.dExtendBottomMagfact, 1.0);
  EXPECT_EQ(record.dPanoramaCurvePosition, -1.0);
  EXPECT_EQ(record.dmmVoxelSize, 0.0);
  EXPECT_TRUE(record.lstVoxelSizes.empty());
}

TEST(ZRKDData, ResetKeepsTheStorageOfVectorsAndTexts) {
  CZRKDData record;
  FillAsFromAReply(record);
  const auto paramsCapacity = record.vecVolumeFilterParamTexts.capacity();
  const auto currentCapacity = record.vecCurrentFilterParams.capacity();
  const auto pathCapacity = record.strCtFolderPath.capacity();
  record.Reset();
  EXPECT_EQ(record.vecVolumeFilterParamTexts.capacity(), paramsCapacity);
  EXPECT_EQ(record.vecCurrentFilterParams.capacity(), currentCapacity);
  EXPECT_EQ(record.strCtFolderPath.capacity(), pathCapacity);
}
