// The least of the document that the rendering engine proxy calls: the fields the proxy writes and
// the handlers that take its results, as virtual functions, so that tests record them with a
// subclass. Handlers run on the user-interface thread; the image arrays and their buffers are
// released when a handler returns, so a handler copies what it keeps.
#pragma once
#include <string>

#include "nodetree/TripleData.h"
#include "platform/bitmaptypes.h"
#include "platform/wintypes.h"
#include "rendering/volume/Array2D.h"
#include "viewer/proxy/SlicePlane.h"

// The rendering library's version as InitEngine reports it.
struct CRavoEVersionInfo {
  std::wstring strAppName;
  std::wstring strFileVersion;
  std::wstring strProductVersion;
  std::wstring strProductName;
  std::wstring strPrivateBuild;
  std::wstring strOriginalFilename;
  std::wstring strCompanyName;
  std::wstring strBuildDate;
  std::wstring strBuildTime;
};

class CSellanDoc {
 public:
  // Reads dwNoCNode (HKCU "SOFTWARE\Halvex\Orvella\Debug", native view then 32-bit view; 15).
  CSellanDoc();
  virtual ~CSellanDoc() = default;
  CSellanDoc(const CSellanDoc&) = delete;
  CSellanDoc& operator=(const CSellanDoc&) = delete;

  virtual void OnLoadProgress(float fPercent) { (void)fPercent; }
  // A slice, cross-section or panorama image; pMask is null when the result has no marking.
  virtual void OnSliceRendered(const C3DSlicePlane& plane, const CArray2D<unsigned short>& image,
                               const CArray2D<unsigned char>* pMask, const std::wstring& strUID) {
    (void)plane, (void)image, (void)pMask, (void)strUID;
  }
  virtual void OnRavoRendered(const C3DSlicePlane& plane, const CArray2D<RGBQUAD>& image, const std::wstring& strUID) {
    (void)plane, (void)image, (void)strUID;
  }
  // The events whose proxy handlers come with their own calls (volume load, histogram, airway
  // marking and movie events, and their progress): the decoded event, unchanged.
  virtual void OnEngineEvent(const std::string& strName, const CXmlBin& event) { (void)strName, (void)event; }

  CRavoEVersionInfo m_ravoEVersion;
  int m_iMaxCuttingPlane = 0;
  bool m_bRavoImageArrived = false;
  DWORD m_dwNoCNode = 15;
  BYTE m_byAirwayMarking = 0;  // set while an airway marking is requested or shown
  // Voxel counts of the loaded volume; the panorama call centres the arch on their halves.
  double m_dXLen = 0, m_dYLen = 0, m_dZLen = 0;
};
