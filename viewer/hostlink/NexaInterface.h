// CNexaInterface: the viewer's end of the command-and-event link to the host imaging application,
// a hidden window of the document.
//
// Stand-alone unless the command line carries a UserPort above 0: then InitializeKwelInterface opens
// the link (method server on ObjectPort, client to the host's UserPort on this machine), and the
// host's methods are answered on the listener thread. Requests that touch windows or the data set
// are queued (at most 500) and carried out on the user-interface thread, one per posted
// WMU_KWELEVENT_RECEIVED, in arrival order. A watch thread polls every 100 ms and ends the link when
// the host closes its connection (status 1) or gives up the user mutex it named (status 2).
//
// The listener thread never touches the document: it reads a copy of the state it needs, which the
// user-interface thread refreshes (at the opening, every 250 ms and after each queued request);
// SetModifiedFlag changes the copy and posts the change to the document.
//
// Events (Fire...) run on the user-interface thread and block it until the host answers (or the
// reply time-out of CallHost passes); stand-alone they send nothing, and FireSetWindowTitle titles
// the main window from the data folder itself.
#pragma once
#include <QDateTime>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nodetree/Node.h"
#include "platform/ui/widgets/Wnd.h"
#include "viewer/document/PatientInformation.h"
#include "viewer/document/DocumentLinks.h"
#include "viewer/hostlink/KwelParams.h"
#include "viewer/hostlink/transport/BrokerTransport.h"
#include "viewer/proxy/StringMessageQueue.h"

class CSellanDoc;
class CVolumeInfo;
class CZRKDData;
class CSeriesData;
class CZRKDResliceData;
class QTimer;

// What the listener thread reads of the document.
struct CHostDocumentState {
  bool bModified = false;
  bool bVolumeLoaded = false;
  bool bHasDataClient = false;
  bool bCanPrint = false;
  std::wstring strPatientID;
};

// A manual-reset event of this process.
class CLockEvent {
 public:
  void Set();
  void Reset();
  bool IsSet() const;
  void Wait() const;

 private:
  mutable std::mutex m_lock;
  mutable std::condition_variable m_changed;
  bool m_bSet = true;  // created set
};

class CNexaInterface : public CWnd, public IHostLink {
 public:
  static constexpr UINT kControlId = 374;
  static constexpr std::size_t kQueueCapacity = 500;

  // The arguments are the process's command line (argument 0 the program).
  explicit CNexaInterface(CSellanDoc* pDoc = nullptr,
                          std::vector<std::wstring> arguments = CCommandLineParser::ReadProcessArguments());
  ~CNexaInterface() override;

  // Opens the link; TRUE stand-alone, when open already and when it opened.
  BOOL InitializeKwelInterface(CSellanDoc* pDoc);
  void LoadKwelParams();
  const CKwelParams& GetParams() const { return m_params; }

  // IHostLink
  bool IsStandAlone() const override { return m_bStandAlone != 0; }
  void Shutdown() override;
  // The host's window went: the method server stops, which closes the host's connection, and the
  // watch thread ends the link as when the host ends (status 1).
  void EndWithHostWindow() override;
  BOOL Start() override { return InitializeKwelInterface(m_pStartDocument); }
  BOOL GetZoomReconstruction() override { return FireRecontructionParameterRequest(1) ? TRUE : FALSE; }
  BOOL GetNormalReconstruction() override { return FireRecontructionParameterRequest(0) ? TRUE : FALSE; }
  BOOL GetResliceParameters() override { return FireResliceParameterRequest() ? TRUE : FALSE; }
  BOOL IsDatabaseAvailable() const override { return !m_bStandAlone && !m_bLocked; }

  // Events to the host.
  void FireLoadVolumeFinished(int iResult, const std::wstring& strError, const std::wstring& strVolumePath) override;
  void FireSetWindowTitle(const std::wstring& strDataFolder, const std::wstring& strTitle,
                          const QDateTime& date) override;
  void FireExportRequest(const CDatasetMap& datasets) override;
  void FireImagesSaved(const std::vector<std::wstring>& images, const std::wstring& strPatientID);
  void FireImageSaved(const CSavedImageInfo& image, const std::wstring& strPatientID) override;
  void FireImagesSavedForPrint(const std::wstring& strRootFolder, const std::wstring& strImagePath, int iWidthPx,
                               int iHeightPx, double dmmPixelSize, const std::wstring& strImageType,
                               const std::wstring& strPatientID, const std::wstring& strMetadata) override;
  void FireImagesSavedForDICOM(const std::vector<std::wstring>& images, const std::wstring& strPatientID,
                               const std::wstring& strCTTaskID, BOOL bWriteToHDD, const std::wstring& strFolder,
                               const std::wstring& strComments) override;
  void FireMovieSaved(const std::wstring& strPath, const std::wstring& strPatientID, const std::wstring& strCTTaskID,
                      const std::wstring& strComments) override;
  void FireShowScoutImage(const std::wstring& strCTTaskID) override;
  void FireSendDataToVarnelFinished(int iCode, const std::wstring& strError);
  void FireStatusSaved(const std::wstring& strImagePath, const std::wstring& strStatusID,
                       const std::wstring& strPatientID, const std::wstring& strVolumeID,
                       const std::wstring& strCTTaskID) override;
  std::wstring MakeImageXml(const CSavedImageInfo& image) override;

  // Reconstruction and calibration requests (NexaInterfaceRequests.cpp). The parameter request fills
  // the document's record of the mode from the host's reply; 0 when there is none.
  int FireRecontructionParameterRequest(int bZoomParameters);
  bool ParseReconstructionParameters(const std::string& strXml, int bZoomParameters);
  static bool ParseReconstructionParameters(const std::string& strXml, int bZoomParameters, CZRKDData& rRecord,
                                            const CVolumeInfo& volume);
  BOOL FireReconstructVolumeRequest(BOOL bZoomParameters, const C3DVectorD& v3dfmmPOI, const CAttitude& rattitude,
                                    BOOL bResetWWWL) override;
  std::wstring FireSaveV2HuCoefficients(const std::wstring& lpszCTTaskID, const std::wstring& lpszVolumeID,
                                        double dS2HuSlope, double dS2HuIntercept, BOOL bReset) override;
  // Reslice parameters into the document's reslice record (0 when there are none) and reslice orders.
  int FireResliceParameterRequest();
  bool ParseResliceParameters(const std::string& strXml);
  static bool ParseResliceParameters(const std::string& strXml, CZRKDResliceData& rRecord);
  void FireResliceVolumeRequest(const std::wstring& strVolumeID, CAttitude attitude, const CSeriesData& series) override;
  void FireResliceVolumeForDICOMRequest(const std::wstring& lpszVolumeID, CAttitude attitudeVolume,
                                        const C3DVectorD& v3DdmmPOIworld, double dmmInterval, double dmmThickness,
                                        double dmmPitch, int bSaveToHDD, int bExportAsOneSeries, double dmmMaxFOV,
                                        CSeriesData* pDataX, CSeriesData* pDataY, CSeriesData* pDataZ,
                                        int bTrim) override;
  void InsiderFireResliceVolumeRequest(const std::wstring& strVolumeID, const CAttitude& attitude, double dmmInterval,
                                       double dmmThickness, double dmmMeanPitch, int bResliceForDicom, int bWriteToHDD,
                                       int bOneSeries, const std::vector<CSeriesData>& series,
                                       double dmmIntervalForHost, int bTrim);
  // Where the DICOM range multiplier of the settings comes from (1.0 when none is set).
  static void SetDicomRangeMultiplierSource(std::function<double()> source);
  std::wstring MakeSliceImageXml(const CSliceImageInfo& image) override;

  // The host's methods (listener thread): request payload in, answer record out.
  std::string Initialize(const std::string& strPayload);
  std::string LoadVolume(const std::string& strPayload);
  std::string RefreshVolumeList(const std::string& strPayload);
  std::string CloseApplication(const std::string& strPayload);
  std::string SetModifiedFlag(const std::string& strPayload);
  std::string Lock(const std::string& strPayload);
  std::string Unlock(const std::string& strPayload);
  std::string QueryCanPrint(const std::string& strPayload);
  std::string IsModified(const std::string& strPayload);
  std::string CancelOperations(const std::string& strPayload);
  std::string SetBusy(const std::string& strPayload);
  // Carried out on the user-interface thread while the listener waits; E_FAIL during a SetBusy
  // hold or when the user-interface thread has not answered within kUiCallTimeoutMs.
  std::string GetCurrentStateInfo(const std::string& strPayload);
  std::string SaveModified(const std::string& strPayload);
  std::string SendDataToVarnel(const std::string& strPayload);
  static constexpr int kUiCallTimeoutMs = 30000;

  // User-interface thread.
  LRESULT OnKwelCommandReceived(WPARAM wParam, LPARAM lParam);
  LRESULT OnKwelWatchConnectionThreadShutdown(WPARAM wParam, LPARAM lParam);
  void InsiderWaitOnBusyEvent();
  void InsiderInitialize(const std::string& strPayload);
  void InsiderLoadVolume(const std::string& strPayload);
  void InsiderSendDataToVarnel(const std::string& strPayload);
  // The document's patient data from a LoadVolume request (the current form unless its patient ID
  // is empty, else the older form), each text through the thread's code page.
  static CPatientData ReadPatientData(const CNode& request);
  // SaveModified's header name: the status name, '_' and the time as "%Y/%m/%d(%a)%H:%M:%S".
  static std::wstring SaveModifiedHeaderName(const std::wstring& strStatusName, const std::tm& localTime);
  void RefreshDocumentState();

  // The host's reply to an event: its ulReturnValue (0 when empty or missing).
  static int ParseAndDisplayErrors(const std::string& rstrParam);
  static std::string DatasetMapToString(const CDatasetMap& datasets, const std::wstring& strPatientID,
                                        const std::wstring& strCTTaskID, const std::wstring& strRootName);
  // The name of the folder that holds the data folder ("D:\Data\Task1\Vol" gives "Task1").
  static std::wstring TitleFolderName(const std::wstring& strDataFolder);
  // A window value on the viewer's 8000-step scale for the bit depth.
  static unsigned WindowValueForBitDepth(int iValue, int iBitDepth);

  // KWEL3_Caller_On_Object::Call when the client exists, else an empty reply. A call that fails on
  // its connection (the host's answer later than HKCU "SOFTWARE\Halvex\Orvella\Debug"
  // "dwHostReplyTimeoutMs", 60 s by default; the host gone) is lost: the loss is logged and shown,
  // and the client connects again for the next call.
  std::string CallHost(const std::string& strMethod, const std::string& strPayload);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Read by tests and the document.
  CHostDocumentState GetDocumentState() const;
  const CLockEvent& GetLockEvent() const { return m_lockEvent; }
  std::size_t GetQueuedCount() const { return m_queue.GetCount(); }
  bool HasServer() const { return m_pkwel_methods_on_object != nullptr; }
  bool HasClient() const { return m_pkwel_caller_on_object != nullptr; }
  int GetServerPort() const { return m_pkwel_methods_on_object ? m_pkwel_methods_on_object->GetBoundPort() : 0; }
  int m_bShutdown = 0;

 private:
  void QueueRequest(const std::string& strPayload);
  // One host method carried out on the user-interface thread.
  struct CUiCall {
    std::function<std::string()> work;
    std::mutex lock;
    std::condition_variable done;
    bool bDone = false, bAbandoned = false;
    std::string strReply;
  };
  std::string RunOnUiThread(std::function<std::string()> work, const std::wstring& strFailure);
  void RunUiCalls();
  std::string InsiderGetCurrentStateInfo();
  std::string InsiderSaveModified(const std::string& strPayload);
  std::string InsiderCheckAndQueueVarnel(const std::string& strPayload);
  std::string SendEvent(const std::string& strRecord);
  void StopThreads();
  CWnd* MainWindow() const;
  void WatchConnectionThreadProc();

  int m_iLogChannel = -1;
  CWnd* m_pMainWnd = nullptr;
  CSellanDoc* m_pDocument = nullptr;
  CSellanDoc* m_pStartDocument = nullptr;
  std::vector<std::wstring> m_arguments;
  CKwelParams m_params;
  std::unique_ptr<std::thread> m_pThreadKwelWatchKwelConnection;
  std::unique_ptr<KWEL3_Caller_On_Object> m_pkwel_caller_on_object;
  std::unique_ptr<KWEL3_Methods_On_Object<CNexaInterface>> m_pkwel_methods_on_object;
  CStringMessageQueue m_queue{kQueueCapacity};
  std::atomic<int> m_bStandAlone{1};
  bool m_bLogRequestsPlain = false;  // bit 0 of iAdditionalLog: LoadVolume requests logged as they arrived
  std::atomic<int> m_bLocked{0};  // nothing sets it
  CLockEvent m_lockEvent;
  std::atomic<bool> m_bWatchStop{false};
  mutable std::mutex m_stateLock;
  CHostDocumentState m_state;
  int m_iPendingModified = 0;  // posted modified-flag changes still to carry out
  std::unique_ptr<QTimer> m_pRefreshTimer;
  std::mutex m_uiCallLock;
  std::deque<std::shared_ptr<CUiCall>> m_uiCalls;
};
