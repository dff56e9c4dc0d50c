/*
 * Answers questions about the document's stored image data and filter chains, and remembers the
 * density calibration. The lookups by key search without creating an entry and return a pointer
 * into the document's own container, or null. The density conversion getters instead fall back
 * step by step, so their callers get an object in any case.
 */
#include "viewer/document/SellanDoc.h"

#include "foundation/SmartLog.h"
#include "viewer/core/ImageFilterSetNames.h"
#include "viewer/core/ViewerGlobals.h"

void CSellanDoc::RememberDensityCalibration() {
  CSmartLog_ log(m_iLogChannel, L"CSellanDoc::RememberDensityCalibration()");
  // Filled only while empty, so repeated calls keep the first calibration. The two copies are
  // tested apart, so one can be emptied and taken anew without the other.
  if (m_strHounsfieldSnapshot.empty()) m_strHounsfieldSnapshot = m_hounsfieldUnits.WriteXML();
  // What SaveModifiedHU compares with when a measurement window closes.
  if (m_strHUBaseline.empty()) m_strHUBaseline = m_hounsfieldUnits.WriteXML();
}

// ---- arch curves and their image data ----

CVector3D<double> CSellanDoc::GetVolumeSize() const {
  const CVolumeInfo& volume = ViewerGlobals().volume;
  return CVector3D<double>(volume.m_dXLen, volume.m_dYLen, volume.m_dZLen);
}

CCrossSectionImageData* CSellanDoc::GetCrossSectionImageData(const std::wstring& strKey) {
  const auto it = m_crossSectionImageData.find(strKey);
  return it == m_crossSectionImageData.end() ? nullptr : &it->second;
}

CPanoramaImageData* CSellanDoc::GetPanoramaImageData(const std::wstring& strKey) {
  const auto it = m_panoramaImageData.find(strKey);
  return it == m_panoramaImageData.end() ? nullptr : &it->second;
}

CAxialImageData* CSellanDoc::GetAxialImageData(const std::wstring& strKey) {
  const auto it = m_axialImageData.find(strKey);
  return it == m_axialImageData.end() ? nullptr : &it->second;
}

BOOL CSellanDoc::IsPanoramaAnnotationOnPlane(const C3DSlicePlane& plane) const {
  // Objects that are not a CAnnotationBase are passed over.
  for (const C3DObjectBase* pObject : m_panoramaAnnotations.GetObjects())
    if (const auto* pAnnotation = dynamic_cast<const CAnnotationBase*>(pObject))
      if (plane.ContainsPlane(pAnnotation->v3DdPlaneNormal, pAnnotation->v3DdPlanePoint)) return TRUE;
  return FALSE;
}

// ---- filter chains ----

CDensityConversion& CSellanDoc::GetCurrentDensityConversion() {
  CImageFilters* pChain = m_imageFilterCollection.GetCurrent();
  if (!pChain) pChain = m_imageFilterCollection.Lookup(XYZ_IMAGE_FILTERS);
  // Returned by reference: a change goes into the chain found or, when there is none, into the
  // document's spare object.
  return pChain ? pChain->m_densityConversion : m_spareDensityConversion;
}

CDensityConversion CSellanDoc::GetConversionForRenderingMethod(unsigned uiRenderingMethod) const {
  // Goes by the rendering method and not by the current chain; any value but 2 and 3 takes the XYZ
  // chain.
  const wchar_t* key = uiRenderingMethod == 2   ? RAVO_MIPS_IMAGE_FILTERS
                       : uiRenderingMethod == 3 ? RAVO_RAYSUM_IMAGE_FILTERS
                                                : XYZ_IMAGE_FILTERS;
  const CImageFilters* pChain = m_imageFilterCollection.Lookup(key);
  return pChain ? pChain->m_densityConversion : DefaultRenderConversion();
}
