// What the rendering engine proxy asks of the viewer's document: the fields the proxy reads and
// writes and the handlers that take its results, as virtual functions. The document implements it;
// tests record it with a subclass. Handlers run on the user-interface thread; the image arrays and
// their buffers are released when a handler returns, so a handler copies what it keeps.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "nodetree/TripleData.h"
#include "platform/bitmaptypes.h"
#include "platform/wintypes.h"
#include "rendering/volume/Array2D.h"
#include "viewer/proxy/PartialSliceCube.h"
#include "viewer/proxy/RavoRenderInputs.h"
#include "viewer/model/ImplantRenderSource.h"
#include "viewer/model/SlicePlane.h"
#include "viewer/model/TubeRenderSource.h"
#include "viewer/proxy/VoiTemplate.h"
#include "viewer/proxy/VolumeFilterSettings.h"
#include "viewer/proxy/VolumeInfo.h"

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

class CEngineDocument {
 public:
  // Reads dwNoCNode (HKCU "SOFTWARE\Halvex\Orvella\Debug", native view then 32-bit view; 15);
  // every attitude starts as EngineDefaultAttitude().
  CEngineDocument();
  virtual ~CEngineDocument() = default;
  CEngineDocument(const CEngineDocument&) = delete;
  CEngineDocument& operator=(const CEngineDocument&) = delete;

  virtual void OnLoadProgress(float fPercent) { (void)fPercent; }
  // A slice, cross-section or panorama image; pMask is null when the result has no marking.
  virtual void OnSliceRendered(const C3DSlicePlane& plane, const CArray2D<unsigned short>& image,
                               const CArray2D<unsigned char>* pMask, const std::wstring& strUID) {
    (void)plane, (void)image, (void)pMask, (void)strUID;
  }
  virtual void OnRavoRendered(const C3DSlicePlane& plane, const CArray2D<RGBQUAD>& image, const std::wstring& strUID) {
    (void)plane, (void)image, (void)strUID;
  }
  // The movie events and their progress: the decoded event, unchanged.
  virtual void OnEngineEvent(const std::string& strName, const CXmlBin& event) { (void)strName, (void)event; }

  // Volume render, pick and movie: what the proxy reads and the handlers it calls.
  // The movie job's progress (fPercent) or, with iErrorCode not 0, its failure code.
  virtual void OnEngineProgress(float fPercent, int iErrorCode) { (void)fPercent, (void)iErrorCode; }
  // The written movie file (empty after a failure) and the settings sent with the request.
  virtual void OnMovieCreated(const std::wstring& strPath, const CRavoMovieData& movie) { (void)strPath, (void)movie; }
  // The density conversion of the image-parameter set of the rendering method.
  virtual CDensityConversion GetConversionForRenderingMethod(unsigned uiRenderingMethod) const {
    (void)uiRenderingMethod;
    return DefaultRenderConversion();
  }
  // fDistanceToEye of attitude record 8 for layout tab 3, else of record 2 (record 1 while
  // RavoUsesMainAttitude()): the zoom of the attitude the 3D window turns and zooms.
  double GetEngineTableValue(int iLayoutTab) const {
    const std::size_t index = iLayoutTab == 3 ? 8 : (RavoUsesMainAttitude() ? 1 : 2);
    return m_attitudes.at(index).fDistanceToEye;
  }
  // Whether the volume rendering follows the slices (attitude record 1) rather than its own (2).
  virtual bool RavoUsesMainAttitude() const { return false; }
  std::array<CAttitude, 9> m_attitudes{};  // EngineDefaultAttitude() until placed
  CCutPlaneCollection m_cutPlanes;
  int m_iSliceBinning = 1;  // binnings of the volume-filter settings
  int m_iRavoBinning = 1;
  COLORREF m_crOrientationIndicator = 0x00FFFFFF;
  bool m_bInteracting = false;  // a window/level, histogram or filter drag is in progress
  // Artefact-correction distances of the XYZ image data (mm).
  double m_dmmArtifactCorrectionTop = 0, m_dmmArtifactCorrectionBottom = 0, m_dmmArtifactCorrectionSide = 0;
  double m_dVoxelSizeZ = 1.0;  // mm, of the loaded volume
  // The scene objects of the volume renderings, each collection in its own order and hidden
  // objects included: partial-slice cubes, nerve-canal tubes and implants.
  std::vector<const IPartialSliceCubeRenderSource*> m_partialSliceCubes;  // not owned
  std::vector<const ITubeRenderSource*> m_tubeOverlays;         // not owned
  std::vector<const IImplantRenderSource*> m_implantOverlays;  // not owned
  // Fills the three scene lists from the document's collections and the artefact-correction
  // distances from its XYZ image data; run before every volume render.
  virtual void CollectSceneObjects() {}
  int m_iActiveLayoutTab = 0;  // the layout tab shown; 3 is the airway layout

  // Volume load, tables and airway: what the proxy reads and the handlers it calls.
  // The data-management client releases the CT task the document owned while loading.
  virtual void AbandonCurrentCTTaskData() {}
  virtual void UpdateAllViews(void* pSender, LPARAM lHint, void* pHint) { (void)pSender, (void)lHint, (void)pHint; }
  // The busy state (the busy event): set while a load or an airway marking runs.
  virtual void SetBusy(bool bBusy) { m_bBusy = bBusy; }
  // Re-sends the document's two 8000-entry tables (SetLUT).
  virtual void SendMarkingLUTToEngine() {}
  // Rebuilds the marking table and sends it (SetLUTForMarking, segment 0).
  virtual void UpdateRavoLUTForMarking() {}
  // The binning warning (requested, reported); true when the user asked not to see it again.
  virtual bool ShowBinningChangedWarning(int iRequested, int iReported) { (void)iRequested, (void)iReported; return false; }
  // The loaded volume; this stub keeps its voxel counts and z voxel size.
  virtual void OnVolumeLoaded(const CVolumeInfo& info, const std::wstring& strStatusID, const std::wstring& strMetaData,
                              double dHUSlope, double dHUIntercept, int iHUReliability, double dWindowWidth,
                              double dWindowCenter, bool bInformNexa, bool bInitialLutAdopted) {
    (void)strStatusID, (void)strMetaData, (void)dHUSlope, (void)dHUIntercept, (void)iHUReliability;
    (void)dWindowWidth, (void)dWindowCenter, (void)bInformNexa, (void)bInitialLutAdopted;
    m_dXLen = info.m_dXLen, m_dYLen = info.m_dYLen, m_dZLen = info.m_dZLen;
    m_dVoxelSizeZ = info.m_dVoxelSizeZ;
  }
  // The cumulative frequency table: nBytes / 8 counts of the levels sMinLevel..sMaxLevel.
  virtual void OnHistogramLoaded(const std::uint64_t* pCounts, std::size_t nBytes, short sMinLevel, short sMaxLevel) {
    (void)pCounts, (void)nBytes, (void)sMinLevel, (void)sMaxLevel;
  }
  virtual void OnAirwayMarkingProgress(float fPercentage, int iReserved) { (void)fPercentage, (void)iReserved; }
  virtual void SetToolMode(int iMode, int iReserved) { (void)iMode, (void)iReserved; }
  // The airway is marked: the airway views start at the point (voxels); pasMode is null when the
  // library found no valid modes.
  virtual void OnAirwayMarked(const C3DVectorD& v3dfvoxPointInitial, const short* pasMode, int iModeCount) {
    (void)v3dfvoxPointInitial, (void)pasMode, (void)iModeCount;
  }
  virtual void OnAirwayMarkingFailed() {}
  CVolumeFilterSettings m_filterSlice;  // SOFTWARE\Halvex\Orvella\Slice
  CVolumeFilterSettings m_filterRavo;   // SOFTWARE\Halvex\Orvella\Volume
  CVOITemplate m_voiInitial;
  std::size_t m_nVOICount = 0;  // entries of the document's list of volumes of interest
  std::wstring m_strInitialLut;  // the initial look-up table's node text
  float m_fAirwayVolume = 0;     // mm3
  bool m_bBusy = false;

  CRavoEVersionInfo m_ravoEVersion;
  int m_iMaxCuttingPlane = 0;
  bool m_bRavoImageArrived = false;
  DWORD m_dwNoCNode = 15;
  BYTE m_byAirwayMarking = 0;  // set while an airway marking is requested or shown
  // Voxel counts of the loaded volume; the panorama call centres the arch on their halves.
  double m_dXLen = 0, m_dYLen = 0, m_dZLen = 0;
};
