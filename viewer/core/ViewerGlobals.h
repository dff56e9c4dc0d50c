// Process-wide values of the main viewer that every view reads and the document writes: the
// description of the volume shown, its voxels per millimetre and largest extent, the slice binning,
// the volume-rendering quality exponents, the engine's maximum of cut planes, the last parsed
// viewing-state, density-conversion, filter-series, arch-curve and filter-presets texts and the flags of values read once.
// Before a load the voxel size is 0.125 mm and the largest extent 250 mm. UI thread only; Reset
// restores the start values (tests).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/wintypes.h"
#include "viewer/core/VolumeInfo.h"

class CXmlDocument;

struct CViewerGlobals {
  CVolumeInfo volume;             // the current volume description
  double dVoxelsPerMM = 8.0;      // 1 / voxel size z
  double dLargestExtentMM = 250;  // max(size) / dVoxelsPerMM
  int iSliceBinning = 1;
  int iRavoMinResolutionExponent = 4;
  int iRavoMaxResolutionExponent = 10;
  unsigned nMaxCuttingPlanes = 6;
  // The viewing-state text parsed last and its document (parsed again only for another text).
  std::wstring strStatusParseText;
  std::shared_ptr<CXmlDocument> pStatusParsed;
  // The density-conversion text parsed last and its document.
  std::wstring strDensityParseText;
  std::shared_ptr<CXmlDocument> pDensityParsed;
  // Values read from the registry once per process.
  bool bCoincidenceModifierRead = false;
  // The root folder of the standard implant database's model files, read again while empty.
  std::wstring strImplantDataFolder;
  // bEnablePrecisionThicknessValues: -1 until read, then 0 or 1 (read under a lock, see
  // RoundThicknessValue).
  int iPrecisionThickness = -1;
  // The image-filter series text parsed last and its document.
  std::wstring strFilterSeriesParseText;
  std::shared_ptr<CXmlDocument> pFilterSeriesParsed;
  // The arch curve's text parsed last and its document.
  std::wstring strCurveParseText;
  std::shared_ptr<CXmlDocument> pCurveParsed;
  // The filter-presets text loaded last and its document.
  std::wstring strFilterPresetsParseText;
  std::shared_ptr<CXmlDocument> pFilterPresetsParsed;

  double GetVoxelSizeMM() const { return 1.0 / dVoxelsPerMM; }
  // Publishes a loaded volume: the description, voxels per millimetre and the largest extent.
  void SetVolume(const CVolumeInfo& info, int iBinning);
  // Before a load: sizes 0, slope 1, intercept 0, binning 1, identifiers empty; angles kept.
  void ResetVolume();
};

CViewerGlobals& ViewerGlobals();
void ResetViewerGlobals();

// Gives doc a working copy of the text's parse from one of the caches above: the text is parsed
// again only when it differs from the text parsed last in that cache.
void ParseCached(std::shared_ptr<CXmlDocument>& pParsed, std::wstring& strParsedText, const std::wstring& strText,
                 CXmlDocument& doc);
