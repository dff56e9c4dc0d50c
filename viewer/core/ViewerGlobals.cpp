/*
 * Owns the single CViewerGlobals instance, created on first use, and keeps its volume values and
 * parse caches consistent.
 */
#include "viewer/core/ViewerGlobals.h"

#include <algorithm>

#include "foundation/Xml/XmlDocument.h"

void CViewerGlobals::SetVolume(const CVolumeInfo& info, int iBinning) {
  volume = info;
  iSliceBinning = std::max(iBinning, 1);
  // Without a positive voxel size the former scale stays in force. A size of 0.25 mm gives 4
  // voxels per millimetre, so 400 voxels span 100 mm below.
  if (info.m_dVoxelSizeZ > 0) dVoxelsPerMM = 1.0 / info.m_dVoxelSizeZ;
  dLargestExtentMM = std::max({info.m_dXLen, info.m_dYLen, info.m_dZLen}) / dVoxelsPerMM;
}

void CViewerGlobals::ResetVolume() {
  CVolumeInfo fresh;
  fresh.m_dInitialAngleInDegree = volume.m_dInitialAngleInDegree;
  fresh.m_dAntiAliasingAngleInDegree = volume.m_dAntiAliasingAngleInDegree;
  volume = fresh;
}

CViewerGlobals& ViewerGlobals() {
  static CViewerGlobals globals;
  return globals;
}

void ResetViewerGlobals() { ViewerGlobals() = CViewerGlobals(); }

void ParseCached(std::shared_ptr<CXmlDocument>& pParsed, std::wstring& strParsedText, const std::wstring& strText,
                 CXmlDocument& doc) {
  if (!pParsed || strParsedText != strText) {
    // Parsing into a new document first means an exception leaves the cached text and document
    // still matching.
    auto pFresh = std::make_shared<CXmlDocument>();
    pFresh->SetText(strText);
    pParsed = std::move(pFresh);
    strParsedText = strText;
  }
  doc.Assign(*pParsed);
}
