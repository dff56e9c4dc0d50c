// The document's outside partners as interfaces, so that tests put fakes in their place:
// - IDocumentEngine: the rendering engine proxy calls the document makes (CRenderingEngine in the
//   program). LoadVolume answers whether the engine started the load.
// - IHostLink: the host application's link. Stand-alone, it starts and answers FALSE to every event
//   and request (CStandAloneHostLink).
// - IDataClient: the data-management client; the document has one only after ConnectDataService.
// - INamedView: a view that has a name (the views FindViewByName looks at).
// UI thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/wintypes.h"
#include "viewer/model/Attitude.h"
#include "viewer/model/VectorText.h"
#include "viewer/shell/MainFrameDocument.h"

class CEngineDocument;
class CLutForMarking;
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
  // Null for a fake.
  virtual CRenderingEngine* GetRenderingEngine() { return nullptr; }
};

// The proxy of the program.
std::unique_ptr<IDocumentEngine> MakeRenderingEngine();

class IHostLink : public IFrameHostLink {
 public:
  virtual BOOL Start() = 0;
  virtual BOOL ReportLoadFinished(int iResult, const std::wstring& strError, const std::wstring& strVolumePath) = 0;
  virtual BOOL ReportWindowTitle(const std::wstring& strVolumeID, const std::wstring& strCTTaskID,
                                 const std::wstring& strFolder) = 0;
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
};

class CStandAloneHostLink : public IHostLink {
 public:
  bool IsStandAlone() const override { return true; }
  void Shutdown() override { m_bShutdown = true; }
  BOOL Start() override { return TRUE; }
  BOOL ReportLoadFinished(int, const std::wstring&, const std::wstring&) override { return FALSE; }
  BOOL ReportWindowTitle(const std::wstring&, const std::wstring&, const std::wstring&) override { return FALSE; }
  BOOL GetZoomReconstruction() override { return FALSE; }
  BOOL GetNormalReconstruction() override { return FALSE; }
  BOOL GetResliceParameters() override { return FALSE; }
  BOOL IsDatabaseAvailable() const override { return FALSE; }
  bool m_bShutdown = false;
};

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
