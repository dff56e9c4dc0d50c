// The document's outside partners as interfaces, so that tests put fakes in their place:
// - IDocumentEngine: the rendering engine proxy calls the document makes (CRenderingEngine in the
//   program). LoadVolume answers whether the engine started the load.
// - IHostLink: the host application's link (CNexaInterface in the program, MakeHostLink). Stand-alone,
//   it starts and sends nothing; CStandAloneHostLink is the plain stand-alone link the tests derive
//   their fakes from.
// - IDataClient: the data-management client; the document has one only after ConnectDataService.
// - INamedView: a view that has a name (the views FindViewByName looks at).
// - IRenderedImageView: a view that takes the images it asked the engine for.
// UI thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/bitmaptypes.h"
#include "platform/wintypes.h"
#include "viewer/model/Attitude.h"
#include "viewer/model/VectorText.h"
#include "rendering/volume/Array2D.h"
#include "viewer/model/SlicePlane.h"
#include "viewer/model/VectorText.h"
#include "viewer/shell/MainFrameDocument.h"

class CEngineDocument;
class CSeriesData;
class CLutForMarking;
class IImplantRenderSource;
class CRenderingEngine;

class IDocumentEngine {
 public:
  virtual ~IDocumentEngine() = default;
  virtual BOOL Initialize(CEngineDocument* pDoc) = 0;
  virtual BOOL FinalizeEngine() = 0;
  virtual BOOL ReleaseVolume() = 0;
  virtual BOOL LoadVolume(const std::wstring& strPath, const std::wstring& strStatusID, double dWindowWidth,
                          double dWindowCenter, const std::wstring& strMetaData) = 0;
  virtual void RequestCumulativeFrequencyTable() = 0;
  virtual void Shutdown() = 0;
  // The rendering tables: iSize colours (red-low order) and opacities; the marking table of a segment.
  virtual void SetLUT(const std::uint32_t* prgbLUT, const double* pdAlpha, int iSize) { (void)prgbLUT, (void)pdAlpha, (void)iSize; }
  virtual void SetLUTForMarking(const CLutForMarking& lut, int iSegment) { (void)lut, (void)iSegment; }
  // The airway segmentation in the box of the points (mm, at least six); FALSE when the engine
  // refused it (nothing queued, no event follows). The marking's removal.
  virtual BOOL MakeAirwayMarking(const C3DVectorD& v3ddmmPoi, const C3DVectorD& v3ddRight, const C3DVectorD& v3ddFore,
                                 const C3DVectorD& v3ddUp, const std::vector<C3DVectorD>& vecBoundingPoints,
                                 int iLevelCountMarked, double dmm2MarkMin, double dmm2MarkStep, BOOL bIsFromState) {
    (void)v3ddmmPoi, (void)v3ddRight, (void)v3ddFore, (void)v3ddUp, (void)vecBoundingPoints;
    (void)iLevelCountMarked, (void)dmm2MarkMin, (void)dmm2MarkStep, (void)bIsFromState;
    return FALSE;
  }
  virtual void RemoveAirwayMarking() {}
  // The implant into the rendering library's registry; out of it by identifier (empty: all).
  virtual void LoadImplant(const IImplantRenderSource& implant) { (void)implant; }
  virtual void UnloadImplant(const std::wstring& strUID) { (void)strUID; }
  // Null for a fake.
  virtual CRenderingEngine* GetRenderingEngine() { return nullptr; }
  // The engine's automatic window of the loaded volume (data levels); false, both left alone, when
  // the engine does not answer.
  virtual bool GetAutoGrayScaleAdjustmentParams(double& dWindowCenter, double& dWindowWidth) {
    (void)dWindowCenter, (void)dWindowWidth;
    return false;
  }
};

// The proxy of the program.
std::unique_ptr<IDocumentEngine> MakeRenderingEngine();

// One image file the host is told about.
struct CSliceImageInfo {
  std::wstring strImagePath;
  std::wstring strImageType;
  int iNumber = 0;
  int iWidthPx = 0, iHeightPx = 0;
  double dmmPixelSize = 0, dmmSliceThickness = 0;
  int iWindowWidth = 0, iWindowCenter = 0;
  int iBitDepth = 0;
  BOOL bIsColor = FALSE;
};

// One data set of an export request: its folder, volume and saved viewing states.
struct CDatasetInfo {
  std::wstring strVolumeFolder;
  std::wstring strVolumeID;
  std::vector<std::wstring> statusIDs;
};
using CDatasetMap = std::vector<CDatasetInfo>;

// One saved picture the host is told about (the picture and its viewing-state sidecar).
struct CSavedImageInfo {
  std::wstring strImagePath;
  int iType = 0;
  int iWidthPx = 0, iHeightPx = 0;
  double dmmWidth = 0, dmmHeight = 0;
  std::wstring strComments;
  std::wstring strMetadataPath;
};

class IHostLink : public IFrameHostLink {
 public:
  virtual BOOL Start() = 0;
  virtual void FireLoadVolumeFinished(int iResult, const std::wstring& strError, const std::wstring& strVolumePath) = 0;
  // The document opened a data set: stand-alone, the main window's title from the data folder (and
  // the acquisition date when valid); with the link open, the title goes to the host.
  virtual void FireSetWindowTitle(const std::wstring& strDataFolder, const std::wstring& strTitle,
                                  const QDateTime& date) = 0;
  // The reconstruction parameters the host pushed; FALSE when there are none.
  virtual BOOL GetZoomReconstruction() = 0;
  virtual BOOL GetNormalReconstruction() = 0;
  virtual BOOL GetResliceParameters() = 0;
  // Out of stand-alone operation with the database reachable.
  virtual BOOL IsDatabaseAvailable() const = 0;
  // Asks the host to reconstruct around the point (mm); FALSE when the link is closed.
  virtual BOOL FireReconstructVolumeRequest(BOOL bZoom, const C3DVectorD& v3dfmmPOI, const CAttitude& attitude,
                                            BOOL bResetWindow) {
    (void)bZoom, (void)v3dfmmPOI, (void)attitude, (void)bResetWindow;
    return FALSE;
  }

  // Reslice orders to the host: one series to 2-D images; DICOM series along the attitude's axes
  // (records may be absent). Stand-alone, nothing is sent.
  virtual void FireResliceVolumeRequest(const std::wstring& strVolumeID, CAttitude attitude, const CSeriesData& series) {
    (void)strVolumeID, (void)attitude, (void)series;
  }
  virtual void FireResliceVolumeForDICOMRequest(const std::wstring& strVolumeID, CAttitude attitude,
                                                const C3DVectorD& v3DdmmPOIworld, double dmmInterval,
                                                double dmmThickness, double dmmPitch, int bSaveToHDD,
                                                int bExportAsOneSeries, double dmmMaxFOV, CSeriesData* pDataX,
                                                CSeriesData* pDataY, CSeriesData* pDataZ, int bTrim) {
    (void)strVolumeID, (void)attitude, (void)v3DdmmPOIworld, (void)dmmInterval, (void)dmmThickness, (void)dmmPitch;
    (void)bSaveToHDD, (void)bExportAsOneSeries, (void)dmmMaxFOV, (void)pDataX, (void)pDataY, (void)pDataZ, (void)bTrim;
  }

  // A saved picture for the host: the event, and its description (XML text; the plain link answers
  // the path). Stand-alone, nothing is sent.
  virtual void FireImageSaved(const CSavedImageInfo& image, const std::wstring& strPatientID) {
    (void)image, (void)strPatientID;
  }
  virtual std::wstring MakeImageXml(const CSavedImageInfo& image) { return image.strImagePath; }
  // Several saved pictures at once, by their descriptions (MakeImageXml).
  virtual void FireImagesSaved(const std::vector<std::wstring>& images, const std::wstring& strPatientID) {
    (void)images, (void)strPatientID;
  }
  // A picture written into a print job's folder for the host to print (the job folder, the file,
  // its size in pixels, millimetres per pixel, type text, patient, the job's image list XML).
  // Stand-alone, nothing is sent.
  virtual void FireImagesSavedForPrint(const std::wstring& strRootFolder, const std::wstring& strImagePath,
                                       int iWidthPx, int iHeightPx, double dmmPixelSize,
                                       const std::wstring& strImageType, const std::wstring& strPatientID,
                                       const std::wstring& strMetadata) {
    (void)strRootFolder, (void)strImagePath, (void)iWidthPx, (void)iHeightPx, (void)dmmPixelSize;
    (void)strImageType, (void)strPatientID, (void)strMetadata;
  }

  // Movie results for the host: a movie file left where the engine wrote it, and the frames
  // written for DICOM (one description each). Stand-alone, nothing is sent.
  virtual void FireMovieSaved(const std::wstring& strPath, const std::wstring& strPatientID,
                              const std::wstring& strCTTaskID, const std::wstring& strComments) {
    (void)strPath, (void)strPatientID, (void)strCTTaskID, (void)strComments;
  }
  virtual void FireImagesSavedForDICOM(const std::vector<std::wstring>& images, const std::wstring& strPatientID,
                                       const std::wstring& strCTTaskID, BOOL bWriteToHDD, const std::wstring& strFolder,
                                       const std::wstring& strComments) {
    (void)images, (void)strPatientID, (void)strCTTaskID, (void)bWriteToHDD, (void)strFolder, (void)strComments;
  }
  // The description of one slice image (XML text); the plain link answers the path.
  virtual std::wstring MakeSliceImageXml(const CSliceImageInfo& image) { return image.strImagePath; }
  // A saved viewing state with its thumbnail; a changed density calibration to store with the
  // volume. Stand-alone, nothing is sent.
  virtual void FireStatusSaved(const std::wstring& strThumbnailPath, const std::wstring& strStatusUID,
                               const std::wstring& strPatientID, const std::wstring& strVolumeID,
                               const std::wstring& strCTTaskID) {
    (void)strThumbnailPath, (void)strStatusUID, (void)strPatientID, (void)strVolumeID, (void)strCTTaskID;
  }
  // The export of saved states of a volume; the scout image of a CT task.
  virtual void FireExportRequest(const CDatasetMap& datasets) { (void)datasets; }
  virtual void FireShowScoutImage(const std::wstring& strCTTaskID) { (void)strCTTaskID; }
  // A new volume with the user's calibration (stored value to HU); the new volume's identifier, or
  // empty when none was made.
  virtual std::wstring FireSaveV2HuCoefficients(const std::wstring& strCTTaskID, const std::wstring& strVolumeID,
                                                double dSlope, double dIntercept, BOOL bResetRequest) {
    (void)strCTTaskID, (void)strVolumeID, (void)dSlope, (void)dIntercept, (void)bResetRequest;
    return {};
  }
};

class CStandAloneHostLink : public IHostLink {
 public:
  bool IsStandAlone() const override { return true; }
  void Shutdown() override { m_bShutdown = true; }
  void EndWithHostWindow() override { Shutdown(); }
  BOOL Start() override { return TRUE; }
  void FireLoadVolumeFinished(int, const std::wstring&, const std::wstring&) override {}
  void FireSetWindowTitle(const std::wstring&, const std::wstring&, const QDateTime&) override {}
  BOOL GetZoomReconstruction() override { return FALSE; }
  BOOL GetNormalReconstruction() override { return FALSE; }
  BOOL GetResliceParameters() override { return FALSE; }
  BOOL IsDatabaseAvailable() const override { return FALSE; }
  bool m_bShutdown = false;
};

class CSellanDoc;
// The host link of the program for the document (viewer/hostlink).
std::unique_ptr<IHostLink> MakeHostLink(CSellanDoc* pDoc);

class IDataClient {
 public:
  virtual ~IDataClient() = default;
  virtual bool IsReady() const = 0;
  // The task's folder; empty on failure.
  virtual std::wstring OwnCtTaskData(const std::string& strCtTaskId) = 0;
  virtual bool AbandonCtTaskData(const std::string& strCtTaskId) = 0;
};

// The client over the data-management library, application "SLNR".
std::unique_ptr<IDataClient> MakeKorvolinkClient(const std::wstring& strUri);

class INamedView {
 public:
  virtual std::wstring GetViewName() const = 0;

 protected:
  ~INamedView() = default;
};

// A view that asks the rendering engine for images: its id text ("%d" of its number) starts the
// message identifier of every request, and the rendered images come back through the handlers,
// which ignore them unless the view overrides them. The images belong to the caller; a view
// copies what it keeps.
class IRenderedImageView {
 public:
  virtual std::wstring GetViewIdText() const = 0;
  virtual void AddRawData(const C3DSlicePlane& plane, const CArray2D<unsigned short>& image,
                          const CArray2D<unsigned char>* pMask, const std::wstring& strMessageID) {
    (void)plane, (void)image, (void)pMask, (void)strMessageID;
  }
  virtual void AddRavoImage(const C3DSlicePlane& plane, const CArray2D<RGBQUAD>& image,
                            const std::wstring& strMessageID) {
    (void)plane, (void)image, (void)strMessageID;
  }

 protected:
  ~IRenderedImageView() = default;
};
