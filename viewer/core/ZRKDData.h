// Reconstruction parameters of the CT device for one reconstruction kind (normal or zoom). The
// document owns one record of each kind; the host link fills a record from its reconstruction-
// parameter reply through the operations below, the reconstruction pages show and edit the members,
// and the document's zoom and reconstruct operations read them. Two sizes count as equal when they
// differ by less than 1e-6. Pooled volume-filter parameters are node-tree XML texts in the thread's
// ANSI code page, identified by their attribute "id". UI thread only; nothing throws.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// One voxel-size choice offered by the host.
struct VoxelSizeChoice {
  float fVoxelSize = 0.0f;     // mm
  std::wstring strXmlElement;  // markup of the reply's voxel-parameter element
  std::wstring strText;        // display label, e.g. "%.2fum (%dvoxel)"
};

class CZRKDData {
 public:
  CZRKDData();
  virtual ~CZRKDData() = default;

  // Back to the empty state a new record has.
  void Clear();
  // Appends the set unless its description is listed already.
  void AddVolumeFilterParamSet(const std::wstring& strDesc, const std::wstring& strId);
  // Pools the parameter unless its id is empty or pooled already.
  void AddVolumeFilterParamToSet(const std::wstring& szVolumeFilterParam);
  // Makes the first set of that description current (FALSE, nothing changed, when not listed).
  BOOL SelectVolumeFilterParamSet(const std::wstring& strDesc);
  // The description of the first set with the identifier whose description holds
  // "[FactoryPreset]"; empty when none.
  std::wstring FindFactoryPresetId(const std::wstring& strId) const;
  // The pooled parameters named by the "+"-joined identifier become current, in its order; FALSE
  // (current parameters kept) when any part, an empty one included, is not pooled.
  BOOL SetCurrentVolumeFilterParams(const std::wstring& szVolumeFilterId);
  // Inserts in ascending order; a size within 1e-6 of a listed one is dropped.
  void AddVoxelSize(VoxelSizeChoice choice);
  // Taken as given with advanced features, else only when it equals one of the choices.
  void SetVoxelSize(double dVoxelSize);
  double GetVoxelSize() const { return m_dVoxelSize; }
  // The markup of the choice equal to the current size; empty when none.
  std::wstring GetVoxelSizeXml() const;
  std::int64_t GetMaxMemory() const { return m_i64VolumeHeapSize; }
  // Whether the heap a reconstructed volume needs (100 + D·D·H·4 bytes, D and H the FOV diameter and
  // height in voxels) stays below the limit. A need that is not finite or beyond 64 bits (a voxel size
  // of 0) is not sufficient.
  BOOL IsMemorySufficient(BOOL bIsZoomMode) const;
  // Clamped to 0..360 and truncated toward zero.
  void SetiInitialAngleFor1PiReconstructionInDegree(double fAngle);
  // The FOV diameter in voxels: diameter / voxel size rounded half away from zero, at least 1.
  int GetFOVDiameterVoxels() const;

  std::vector<std::wstring> m_astrFilterDesc;  // descriptions of the volume-filter sets
  std::vector<std::wstring> m_astrFilterId;    // "+"-joined parameter ids of each set, same index
  std::vector<std::string> m_vecVolumeFilterParams;  // pool of single-filter parameters (node XML)
  std::list<VoxelSizeChoice> m_lstVoxelSizes;        // ascending sizes, none within 1e-6
  double m_dVoxelSize = 0.0;
  std::wstring m_strCurrentFilterDesc;
  std::wstring m_strCurrentFilterId;
  std::vector<std::string> m_vecCurrentVolumeFilterParams;  // texts of the current set, in its order
  std::int32_t m_iSliceInterval = 0;
  std::int32_t m_iSliceThickness = 0;
  double m_dmmFovDiameter = 0.0;
  std::wstring m_strCtFolderPath;
  std::wstring m_strAdFolderPath;
  std::int32_t m_iInitialAngleFor1PiReconstructionInDegree = 0;
  double m_dReconstructionAngleOffsetDegree = 0.0;
  BOOL m_bForce1Pi = FALSE;
  double m_dAntiAliasShiftDegree = 0.0;
  BOOL m_bAutoHorizontalShift = FALSE;
  double m_dHorizontalShiftInMm = 0.0;
  std::int64_t m_i64VolumeHeapSize = 0;  // bytes available for a volume
  double m_dmmFovHeightRootVolume = 0.0;
  BOOL m_bIsV380 = FALSE;
  double m_dExtendBottomMagfact = 1.0;
  BOOL m_bEnableFovExtension = TRUE;
  double m_dmmFovDiameterRootVolume = 0.0;
  BOOL m_bEnableAdvancedFeatures = FALSE;
  BOOL m_bExtendBottom = FALSE;
  double m_dmmDefaultXCenter = 0.0;
  double m_dmmDefaultYCenter = 0.0;
  double m_dmmDefaultZCenter = 0.0;
  double m_dmmPanoramaLinePos = -1.0;  // -1: none; only the zoom record's value is used
  double m_dmmDefaultVoxelSize = 0.0;
};
