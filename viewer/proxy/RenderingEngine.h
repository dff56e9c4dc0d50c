// CRenderingEngine: the viewer's side of the rendering library's call protocol. It loads
// libRavoE.so beside the program, hands the library its event callback, creates one engine
// instance and sends every request as a named command whose payload is a binary CXmlBin triple
// (node XML in the first string, a command's extra data in the second and third), decoding each
// reply's node. Events that the library raises on its job threads are copied into a bounded queue
// (capacity 2000) and announced to the user-interface thread by the registered message
// WMU_KWELEVENT_RECEIVED (a Qt event to the proxy's hidden window object); there each one is checked
// against the current engine instance and dispatched to the document (CEngineDocument).
//   Threads: every member runs on the user-interface thread that constructed the proxy, except
//   RavoESinkCallback / QueueKwelEvent (any thread) and the C exports.
//   Replies: an empty or unparsable reply is a failure (CReply::bReceived false, code kNoReply).
//   Pixel buffers: a rendering result's buffers are adopted (handed to the document, then freed)
//   only when the event came through the callback given to the loaded library and its job is one
//   the proxy awaits (AwaitRenderResult); such events that are not delivered have their buffers
//   freed. Addresses in events from anywhere else (g_CallBackwardProxyFunc) are never read or freed.
//   Queue: a library thread that finds it full waits for room, at most SetEventSpaceTimeout (10 s
//   by default), then drops its event. Shutdown closes the queue first (a waiting producer is
//   released at once), then unloads implants, releases the volume, finalises the instance and
//   clears the handler map; the library stays loaded and keeps the callback, whose later events
//   are dropped. Initialize_ after Shutdown binds again and reopens the queue.
//   The volume-load, frequency-table and airway events go to their handlers here (Load, tables
//   and airway); the movie's progress and completion to OnCreateMovieProgress / Finished.
#pragma once
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "geometry/Vector3D.h"
#include "nodetree/Node.h"
#include "nodetree/TripleData.h"
#include "platform/bitmaptypes.h"
#include "platform/wintypes.h"
#include "rendering/frame/RavoEExports.h"
#include "rendering/volume/Array2D.h"
#include "viewer/proxy/AirwayLibraryFrame.h"
#include "viewer/proxy/PendingRenders.h"
#include "viewer/proxy/RavoRenderInputs.h"
#include "viewer/model/SlicePlane.h"
#include "viewer/proxy/StringMessageQueue.h"

class CEngineDocument;
class CLutForMarking;
class CCurveData;
class IImplantRenderSource;
class CRenderingEngine;
class CEngineEventWindow;

// The binding to the loaded library; created and deleted by the proxy.
struct CRavoELibrary {
  void* m_hModule = nullptr;          // dlopen handle; null when not loaded
  PFN_g_InitFunc m_pfnInit = nullptr;  // g_InitFunc; null when not resolved
};

// Where an event text entered the viewer: the callback handed to the loaded library, or the C
// export that any caller in the process can reach.
enum class EKwelEventSource { Library, Export };

// A handler of the map: (owner, event text, source) -> reply text.
using KwelEventHandler = std::string (*)(CRenderingEngine* pOwner, const std::string& strText,
                                         EKwelEventSource eSource);

// The names under which the library (or an outside caller) reaches the viewer. Filled and cleared on
// the user-interface thread, read by library threads: the lock keeps a clear from overtaking a call
// in progress.
class CKwelEventHandlerMap {
 public:
  void Set(CRenderingEngine* pOwner, const std::string& strName, KwelEventHandler pfnHandler);
  // Removes every handler and the owner; waits for calls in progress.
  void Clear();
  // The handler's reply; *pbFound false (empty reply) when the name has none.
  std::string Call(const std::string& strName, const std::string& strText, EKwelEventSource eSource,
                   bool* pbFound = nullptr) const;

 private:
  mutable std::shared_mutex m_lock;
  std::map<std::string, KwelEventHandler> m_handlers;
  CRenderingEngine* m_pOwner = nullptr;
};

// The library's forward function; null until the library is bound (never cleared).
extern std::atomic<RavoEForwardProxyFunc> g_pfnRavoEForward;
// The handler map of the live proxy; null when there is none.
extern std::atomic<CKwelEventHandlerMap*> g_pEventHandlers;

// The mirror of the library's C exports: reaches the same handlers as the callback.
extern "C" __attribute__((visibility("default"))) std::size_t g_CallBackwardProxyFunc(const char* pszMethod,
                                                                                     const char* pData,
                                                                                     std::size_t nDataBytes,
                                                                                     char** ppReply);
extern "C" __attribute__((visibility("default"))) void g_DeleteCharArrayOnApp(char* pArray);

class CRenderingEngine {
 public:
  static constexpr std::size_t kEventQueueCapacity = 2000;
  // The reply code of an empty or unparsable reply.
  static constexpr std::uint32_t kNoReply = 0xFFFFFFFFu;

  // A decoded reply.
  struct CReply {
    bool bReceived = false;           // a reply that parsed as a node
    std::uint32_t ulReturnValue = kNoReply;
    CXmlBin bin;                      // the reply triple as received
    CNode node;                       // its node (the empty node "__" when none)
    bool Succeeded() const { return bReceived && ulReturnValue == 0; }
    // The attribute "value" of the child at the path; "" when missing.
    std::string Value(const std::string& strPath) const;
  };

  // Binds libRavoE.so beside the program.
  CRenderingEngine();
  // Binds the library at that path (tests bind the probe library).
  explicit CRenderingEngine(std::wstring strLibraryPath);
  virtual ~CRenderingEngine();
  CRenderingEngine(const CRenderingEngine&) = delete;
  CRenderingEngine& operator=(const CRenderingEngine&) = delete;

  // ---- lifecycle ----
  BOOL Initialize_(CEngineDocument* pDoc);
  bool InitEngine();
  bool FinalizeEngine();
  bool ReleaseVolume();
  void CancelJob(const std::string& strThreadId);
  void Shutdown();  // idempotent

  // ---- call primitive ----
  // The forward function's reply; "" when no forward function is known.
  static std::string CallRavoE(const CRavoELibrary* pLibrary, const std::string& strCommand,
                               const std::string& strPayload);
  // A command node with strInstanceId (bWithInstance) as its first child.
  CNode NewCommandNode(const std::string& strCommand, bool bWithInstance = true) const;
  // Sends the request triple (binary form) when bound and decodes the reply; an unbound proxy sends
  // nothing and gets a reply that was not received.
  CReply SendCommand(const std::string& strCommand, const CXmlBin& request);
  // Node into a triple's first string, then SendCommand.
  CReply SendNode(const CNode& node);
  static CReply DecodeReply(const std::string& strReply);

  std::wstring GetRavoELibraryPath() const { return m_strLibraryPath; }
  bool IsRenderingLibraryPresent() const;
  // Program folder + "libRavoE.so".
  static std::wstring DefaultRavoELibraryPath();
  // E = 1, P = 2; while P < R: P = 2P, E = E + 1.
  static int ResolutionExponent(int iResolution);

  // ---- events ----
  // The callback given to g_InitFunc.
  static std::string RavoESinkCallback(const std::string& strName, const std::string& strText);
  // The handler "OnKwelEvent": copies the text into the queue and posts the message; "OK".
  static std::string QueueKwelEvent(CRenderingEngine* pOwner, const std::string& strText, EKwelEventSource eSource);
  // One posted message: takes one text and dispatches it. 1 handled, 2 foreign instance, 0 nothing
  // taken (queue stopped).
  LRESULT OnKwelEventReceived(WPARAM wParam, LPARAM lParam);
  // Rendering-finished events of jobs the proxy awaits: a render call registers its job here after
  // an asynchronous reply; CancelJob and the arrival of the result remove it. Empty ids are ignored.
  void AwaitRenderResult(const std::string& strThreadId);
  bool IsAwaitingRenderResult(const std::string& strThreadId) const;
  // Whether a render job's result is still to come.
  bool IsAwaitingRenderResults() const { return !m_setAwaitedRenders.empty(); }

  // How long a library thread waits for room in a full queue before its event is dropped (its
  // buffers freed); Shutdown releases it at once. Must be positive.
  void SetEventSpaceTimeout(std::chrono::milliseconds timeout);

  // ---- state ----
  bool IsBound() const { return m_pLibrary != nullptr; }
  const std::string& GetInstanceId() const { return m_strRavoEngineInstanceId; }
  std::size_t GetQueuedEventCount() const { return m_queueEvents.GetCount(); }

  // Slice and panorama renders
  // One 16-bit slice image along the plane. Before sending, superseded jobs of the plane
  // (crossSection.szUID) are cancelled: a high-resolution request cancels all of them, a
  // low-resolution one all but the newest. The request goes as a "RenderSlice2" record when the
  // document's dwNoCNode & 14 (no document: 15), else as a "RenderSlice" node; the plane's
  // CrossSectionStructure text travels with it as UTF-16LE bytes. Asynchronous: the reply's job
  // identifier is awaited (its image comes with the rendering-finished event) and, for a
  // low-resolution request, queued for the plane. Synchronous with pImage: pImage becomes
  // [0, iWidth - 1] x [0, iHeight - 1] and takes a copy of the library's buffer, which the proxy
  // never frees; a reply without an address, with a size of no pixels or beyond the library's
  // 2 MiB buffer leaves pImage untouched. FALSE when unbound (the error line is logged) or when
  // the reply is empty or unparsable; TRUE otherwise, whatever the library answered.
  BOOL RenderSlice(const C3DSlicePlane& crossSection, const wchar_t* lpszSender, BOOL bIsAsync,
                   CArray2D<unsigned short>* pImage);
  // The panorama along the arch: up = the plane's vertical, image height fMMPerVoxel x fHeightVx mm,
  // slab fLayerThickness, width iWidthPx, the arch's points from GetSplineInVolume about the
  // volume centre (the document's voxel counts halved). Record "RenderPanorama2" or node
  // "RenderPanorama" as for slices; always a job, whose identifier is awaited. FALSE unbound
  // (nothing sent or logged), for an empty or unparsable reply, or when strErrorString is other
  // than "" or "OK".
  BOOL RenderPanorama(const C3DSlicePlane& crossSection, const CCurveData& rcurvedataArch);
  const CPendingRenders& GetPendingRenders() const { return m_mapPendingRenders; }

  // Load, tables and airway
  // Queues the load of the volume file with the document's filter settings and initial-VOI
  // template; status, window and metadata travel in the request's third string and come back with
  // "OnLoadVolumeFinished". False when unbound or the file is missing (nothing sent), and when the
  // library refuses the request: the failure path then runs at once (task abandoned, views updated
  // with 0x70, busy state ended).
  bool LoadVolume(const wchar_t* lpszVolumePath, const wchar_t* lpszStatusID, double dWindowWidth,
                  double dWindowCenter, const wchar_t* lpszUnformattedMetaData);
  // Fills a CVolumeInfo from the event and hands it to CEngineDocument::OnVolumeLoaded with the
  // Hounsfield calibration and reliability, the window and whether the initial table was adopted;
  // a failed load abandons the task, updates the views (0x70) and ends the busy state.
  void OnLoadVolumeFinished(const CXmlBin& event);
  // Why the last load failed, as the library said it ("strErrorString" of the refusal or of the
  // finished event); empty after a load that succeeded or when the library named no reason.
  const std::string& GetLoadError() const { return m_strLoadError; }
  // Colours (0x00BBGGRR) and opacities of min(iSize, 8000) levels (a negative size sends none).
  void SetLUT(const std::uint32_t* prgbLUT, const double* pdAlpha, int iSize);
  void SetLUTForMarking(const CLutForMarking& clutForMarking, int iSegment);
  // The library's automatic window for slices, with the parameters under HKCU
  // SOFTWARE\Halvex\Orvella\AutoAdjust\Slice. True (both set) only for a received reply with
  // result 0, an error text "" or "OK" and a width above 0; otherwise both are left unchanged.
  bool GetAutoGrayScaleAdjustmentParams(double& fWindowCenter, double& fWindowWidth);
  // Queues the count of the volume's levels; the table comes with its event. A refusal ends the
  // document's busy state at once.
  void GetCumulativeFrequencyTable();
  void OnMakeCumulativeFrequencyTableFinished(const CXmlBin& event);
  // Starts the airway segmentation in the box (points 0..5 of vecBoundingPoints, at least six);
  // sets the document's airway-marking flag first. False when unbound or given fewer than six
  // points (nothing sent), and when the library refuses: the tool mode returns to select and the
  // busy state ends at once; the caller ends its request.
  bool MakeAirwayMarking(const CVector3D<double>& v3ddmmPoi, const CVector3D<double>& v3ddRight,
                         const CVector3D<double>& v3ddFore, const CVector3D<double>& v3ddUp,
                         std::vector<CVector3D<double>> vecBoundingPoints, int iLevelCountMarked,
                         double dmm2MarkMin, double dmm2MarkStep, bool bIsFromState);
  void OnMakeAirwayMarkingProgress(const CXmlBin& event);
  void OnMakeAirwayMarkingFinished(const CXmlBin& event);
  bool RemoveAirwayMarking();
  // The narrowest of the areas strictly between the first and the last (the first of equal
  // minima); with two areas the second; -1 for fewer than two.
  static int NarrowestSection(const std::vector<float>& vecAreas);
  // The frame of the airway job against the viewer's (AirwayLibraryFrame.h): the slice volume's
  // lower index bounds, the document's voxel counts and z voxel size (voxels as cubes). Without
  // the bounds the volume is taken as centred on index (0, 0, 0).
  CAirwayLibraryFrame AirwayFrame() const;

  // Volume render, pick, sculpt, implants and movie
  // One colour volume rendering (RGBQUAD pixels) seen from vectCenter + vectNormal x
  // dDistanceFromEye towards vectCenter, up = vectVertical, image (iWidthPx, iHeightPx) >>
  // iBinning. Superseded jobs of the plane are cancelled as for slices. The request goes as a
  // "RenderRavo" record when the document's dwNoCNode has bit 0 (no document: 15), else as a
  // "RenderImage" node (MakeRenderParamsNode); with no density conversion the document's one for the
  // rendering method is taken (no document: the default window). Asynchronous: the job identifier
  // of a low-resolution request is queued for the plane, every job's result is awaited.
  // The document's visible implants, tubes and partial-slice cubes travel with the request (the
  // record sends no cubes while the airway layout is active). Synchronous with pImage: pImage
  // becomes [0, iWidth - 1] x [0, iHeight - 1] with a copy of the library's buffer, which holds the
  // image asked for; a reply without an address or pixels, or naming a wider or higher image than
  // was asked for, leaves pImage untouched. FALSE with nothing sent or logged when unbound, or for
  // an asynchronous request while m_bHoldRavoImages is set; TRUE otherwise, whatever the library
  // answered.
  BOOL RenderRavo(int iLayoutTab, const C3DSlicePlane& crossSection, const CRavoImageData& ravoImage,
                  const CDensityConversion* pDensityConversion, BOOL bIsAsync, CArray2D<RGBQUAD>* pImage);
  // Fills node (named "Ravo") with the render parameters; bForMovie sends the orientation indicator
  // always and, in cut mode 2, leaves out the last cutting plane. Overlay/GeometricObjects holds the
  // elements of the visible cubes, then of the visible tubes, each with "iIndex" counting its kind
  // from 0; Overlay/Implants the visible implants' elements with their "strImplantId".
  CNode& MakeRenderParamsNode(CNode& node, int iLayoutTab, const C3DSlicePlane& crossSection,
                              const CRavoImageData& ravoImage, const CDensityConversion* pDensityConversion,
                              BOOL bForMovie) const;
  // The volume point (mm, volume coordinates) under the normalised pixel (dcanonX, dcanonY) of the
  // rendering of that view: record "PickPoint2" (dwNoCNode bit 0) or node "PickPoint". The library's
  // no-hit point (kPickNoHit each) is passed on. A pick that did not happen is no hit too, with
  // *psVoxelValue 0: unbound, a failed or empty reply, or the library's answer without a rendering
  // volume (the origin with -32768).
  static constexpr double kPickNoHit = -99999999.0;
  C3DVectorD PickPoint(double dcanonX, double dcanonY, int iLayoutTab, const C3DSlicePlane& crossSection,
                       const CRavoImageData& ravoImage, short* psVoxelValue);
  // Removes a sphere (iSculptType != 0) or a cube of half-side dmmRadius around the centre (mm) from
  // the rendering volume: the reply's ulReturnValue as signed (1 when missing, 0 when unbound; the
  // call line is logged on channel 0 either way).
  int SculptVolume(const C3DVectorD& rv3ddmctmmSculptCenter, double dmmRadius, int iSculptType);
  // Takes back the last sculpt or all of them: ulReturnValue != 0 (TRUE when missing; FALSE unbound).
  BOOL UndoSculptVolume(BOOL bUndoAll);
  // Starts the rotation movie job ("CreateMovie") into ~RavoMovie_<local time>.avi of the program's
  // temporary folder: the job identifier; "" when unbound or refused.
  std::string CreateRavoMovie(int iLayoutTab, const CRavoMovieData& movie, const C3DSlicePlane& crossSection,
                              const CRavoImageData& ravoImage);
  void OnCreateMovieProgress(const CXmlBin& event);
  void OnCreateMovieFinished(const CXmlBin& event);
  // The movie's temporary file for the local time (what CreateRavoMovie names).
  static std::wstring RavoMovieFilePath(const std::tm& localTime);
  // Sends the implant's placement element and surface (the cached STL bytes, else the model file,
  // an enciphered ".dat" model deciphered; ASCII STL converted to binary) as "LoadImplant", empties
  // the cache and returns the identifier; "" with nothing sent when unbound. A model that cannot be
  // read or deciphered is sent as no surface. The reply is not examined.
  std::wstring LoadImplant(const IImplantRenderSource& implant);
  // "UnloadImplant" of the identifier; an empty one removes every implant. Nothing when unbound.
  void UnloadImplant(const std::wstring& lpszUID);

 private:
  bool UsesRenderRecords() const;
  static std::string CrossSectionBytes(const C3DSlicePlane& crossSection);
  // A record payload sent as it is, the reply decoded; nothing sent when unbound.
  CReply SendRecord(const std::string& strCommand, const std::string& strRecord);
  // Registers the job identifier of a received asynchronous reply with AwaitRenderResult.
  void AwaitAsyncRender(const CReply& reply);

  // Outstanding asynchronous render jobs per requesting plane.
  CPendingRenders m_mapPendingRenders;

 public:

  int m_iLogChannel = -1;
  bool m_bUseCuda = false;
  // Set by the filter-presets view while it renders thumbnails: volume renderings are not delivered.
  bool m_bHoldRavoImages = false;

 private:
  struct CQueuedEvent {
    std::string strText;
    EKwelEventSource eSource = EKwelEventSource::Export;
  };

  void Construct();
  void OpenLibrary();
  void OnRenderingFinished(const CXmlBin& event, EKwelEventSource eSource);
  // Frees the pixel buffers of a rendering result that came from the library and is not delivered.
  static void FreeUndeliveredBuffers(const std::string& strText, EKwelEventSource eSource);
  static void FreeUndeliveredBuffers(const CNode& node, EKwelEventSource eSource);
  void CloseEventQueue();
  void UnloadAllImplants();
  // FinalizeEngine / ReleaseVolume.
  bool SendLifecycleCommand(const char* pszCommand, const char* pszEntry, const char* pszCall, const char* pszFailure);

  std::wstring m_strLibraryPath;
  std::string m_strRavoEngineInstanceId;
  CEngineDocument* m_pDoc = nullptr;
  CRavoELibrary* m_pLibrary = nullptr;
  CKwelEventHandlerMap& m_mapEventHandlers;  // the process's map (outlives the proxy)
  CMessageQueue<CQueuedEvent> m_queueEvents{kEventQueueCapacity};
  std::atomic<std::int64_t> m_llSpaceTimeoutMs{10000};
  std::set<std::string> m_setAwaitedRenders;
  std::string m_strLoadError;
  // The loaded slice volume's first indices (none known: its centre is index (0, 0, 0)).
  std::optional<CVector3D<double>> m_optSliceLowerBounds;
  std::unique_ptr<CEngineEventWindow> m_pWindow;
};
