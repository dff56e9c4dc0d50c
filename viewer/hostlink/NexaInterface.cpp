/*
 * Links the viewer to a host program in both directions: a listener thread takes the host's calls,
 * and a caller object sends the viewer's events as XML records. The host methods on the listener
 * thread answer from a locked copy of the document's state, queue the payload for the
 * user-interface thread, or hand work to that thread and wait for its reply. Posted window
 * messages bring the user-interface thread to those queues. A lock event lets the host hold that
 * thread, and a watch thread ends the link when the host goes. InitializeKwelInterface sets this
 * up, and StopThreads must finish before the link's objects are destroyed.
 */
#include "viewer/hostlink/NexaInterface.h"

#include <QApplication>
#include <QCursor>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cinttypes>
#include <climits>
#include <ctime>
#include <cwchar>
#include <iterator>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "foundation/Version/FileVersion.h"
#include "foundation/Xml/XmlDocument.h"
#include "nodetree/TripleData.h"
#include "platform/fs/FileSystem.h"
#include "platform/sync/NamedMutex.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/RemoteWindows.h"
#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/core/CurveIds.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/document/SellanDocFiles.h"
#include "viewer/model/ObjectDocument.h"
#include "viewer/model/VectorText.h"
#include "viewer/proxy/VoxaReturnValue.h"

namespace {

constexpr const char* kProductChannel = "Orvella";
// The modified flag the host set, for the user-interface thread (first parameter: the flag).
constexpr UINT kMsgApplyModifiedFlag = WM_APP + 0x189;
// Host methods waiting for the user-interface thread.
constexpr UINT kMsgRunUiCalls = WM_APP + 0x18A;
constexpr std::int32_t kE_FAIL = static_cast<std::int32_t>(0x80004005u);
constexpr int kToolModeSelect = 1;
constexpr int kToolModeZrkd = 8;
constexpr WPARAM kZrkdPanel = 266;
// How often the user-interface thread copies the document's state for the listener.
constexpr int kRefreshMs = 250;
// How long a call waits for the host's answer: HKCU "SOFTWARE\Halvex\Orvella\Debug"
// "dwHostReplyTimeoutMs", 60 s when absent (at least 1 ms).
std::chrono::milliseconds HostReplyTimeout() {
  const int iMs = CRegistryEx(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Debug").ReadInt(L"dwHostReplyTimeoutMs", 60000);
  return std::chrono::milliseconds(std::max(1, iMs));
}

enum : UINT {
  IDS_EXPOSURE_DATE = 343,
  IDS_NO_VOLUME = 364,
  IDS_SELECT_PANORAMA = 366,
  IDS_NO_PATIENT = 367,
  IDS_NO_VARNEL_TEMPLATE = 420,
};
const plat::ui::NeutralTexts kHostLinkTexts{
    {IDS_EXPOSURE_DATE, L"Exp. Date"},
    {IDS_NO_VOLUME, L"There is no volume data loaded."},
    {IDS_SELECT_PANORAMA, L"Please select a panorama and at least one cross section before printing."},
    {IDS_NO_PATIENT, L"There is no patient data loaded."},
    {IDS_NO_VARNEL_TEMPLATE, L"No valid varnel template selected."},
};

using plat::ui::Text;

// Plain payload texts are in the thread's code page, so a trip through Narrow can lose characters.
// The fields with "strhexwstr" in their names carry wide text as hexadecimal digits instead.
std::string Narrow(const std::wstring& text) { return plat::WideToCodePage(text, plat::CP_THREAD_ACP); }
std::wstring Wide(const std::string& text) { return plat::CodePageToWide(text, plat::CP_THREAD_ACP); }

CNode ReadRequest(const std::string& strPayload) {
  CXmlBin bin;
  bin.LoadFromText(strPayload);
  return bin.GetNode();
}

// An argument is the attribute "value" of the element at the path, the same shape that SetText
// gives to the answers and events.
std::string Argument(const CNode& request, const std::string& strPath) {
  return request.GetCopyByPath(strPath).GetAttribute("value").GetValue();
}

// An unsigned decimal as strtoull base 10 reads it: blanks, an optional sign, the digits up to the
// first other character; 0 without digits, the top value when it overflows.
std::uint64_t ReadUnsigned64(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool bNegative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) bNegative = text[i++] == '-';
  std::uint64_t value = 0;
  bool bOverflow = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const unsigned digit = static_cast<unsigned>(text[i] - '0');
    // The test comes before the multiplication because unsigned arithmetic wraps without notice.
    // With 1844674407370955161 read so far, a next digit 5 still fits exactly (the limit is
    // 1844674407370955161), while a 6 lowers the limit to 1844674407370955160 and sets the flag.
    // The loop runs on after that, but its value no longer counts.
    if (value > (UINT64_MAX - digit) / 10) bOverflow = true;
    value = value * 10 + digit;
  }
  if (bOverflow) return UINT64_MAX;
  // A minus sign wraps the value as strtoull does: "-1" gives the top value, the same as an
  // overflow.
  return bNegative ? 0 - value : value;
}

// The window a request names; null when the number names no window of this viewer.
// A window of this viewer named by the request; with bOtherProgram also a published window of
// another program of the user's.
HWND RequestWindow(const CNode& request, const std::string& strName, bool bOtherProgram = false) {
  const std::uint64_t value = ReadUnsigned64(Argument(request, strName));
  HWND hWnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
  if (value == 0) return nullptr;
  // The whole "or" is the condition here: a window of this viewer passes by itself, a published
  // window of another program only when the caller allows it. What passes neither test comes back
  // as null, which callers must handle.
  return IsWindow(hWnd) || (bOtherProgram && plat::ui::IsRemoteWindow(hWnd)) ? hWnd : nullptr;
}

double RequestNumber(const CNode& request, const std::string& strPath) {
  return plat::ParseDouble(Argument(request, strPath));
}

// The code is the main result and the text is optional; an empty text is passed on as a null
// pointer. For most methods 0 means accepted, but QueryCanPrint and IsModified put their yes or no
// into the code, so 1 is a "yes" there and not an error.
std::string Answer(std::int32_t iCode, const std::wstring& strError = L"") {
  return VoxaReturnValue(iCode, strError.empty() ? nullptr : strError.c_str()).SaveToString();
}

std::string NodeRecord(const CNode& node) {
  CXmlBin bin;
  bin.SetNodeReplacing(node);
  return bin.SaveToString();
}

// The counterpart of NodeRecord for events built as a CXmlDocument: the text is narrowed to the
// thread's code page and put into the same kind of record.
std::string DocumentRecord(const CXmlDocument& doc) {
  CXmlBin bin;
  bin.SetXmlText(Narrow(doc.GetText()));
  return bin.SaveToString();
}

// An event document: the declaration and the root element.
void StartEventDocument(CXmlDocument& doc, const std::wstring& strRoot) {
  doc.SetText(L"");
  doc.AddNode(XML_NODE_PI, L"xml version='1.0' encoding='SHIFT_JIS'");
  doc.AddElement(strRoot.c_str());
}

// The path is absolute, for example "/OnImagesSaved/strPatientID/@value". The child may itself
// contain a slash: "Image/strFilePath" addresses an element one level deeper.
void SetAt(CXmlDocument& doc, const std::wstring& strRoot, const std::wstring& strChild, const std::wstring& value) {
  doc.SetValue((L"/" + strRoot + L"/" + strChild + L"/@value").c_str(), value.c_str());
}

void SetText(CNode& node, const std::string& strPath, const std::wstring& value) {
  node.GetOrCreatePath(strPath).Attribute("value").AssignValue(Narrow(value));
  node.MarkModified();
}

// A child element after the current one with the value in its attribute "value".
void AddValueElement(CXmlDocument& doc, const wchar_t* pszName, const std::wstring& value) {
  doc.AddElement(pszName);
  doc.SetAttribute(doc.GetCurrentPos(), L"value", value.c_str());
}

// One image description: the element "Image" with its number; each value in a child's "value".
class CImageXml {
 public:
  // The number is set while "Image" is the current element; IntoElement then makes the later Add
  // calls put their elements inside it, so this order matters.
  explicit CImageXml(int iNumber) {
    m_doc.SetText(L"");
    m_doc.AddElement(L"Image");
    m_doc.SetAttributeInt(m_doc.GetCurrentPos(), L"number", iNumber);
    m_doc.IntoElement();
  }
  void Add(const wchar_t* pszName, const std::wstring& value) { AddValueElement(m_doc, pszName, value); }
  std::wstring Text() const { return m_doc.GetText(); }

 private:
  CXmlDocument m_doc;
};

}  // namespace

// --- lock event -------------------------------------------------------------------------------

void CLockEvent::Set() {
  // The event stays set until Reset, so a thread that calls Wait after Set passes at once, and all
  // the threads waiting are released together.
  std::lock_guard<std::mutex> hold(m_lock);
  m_bSet = true;
  m_changed.notify_all();
}

void CLockEvent::Reset() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_bSet = false;
}

bool CLockEvent::IsSet() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_bSet;
}

void CLockEvent::Wait() const {
  std::unique_lock<std::mutex> hold(m_lock);
  // The condition covers both a wakeup without cause and a Set that came before the wait began.
  m_changed.wait(hold, [&] { return m_bSet; });
}

// --- lifecycle --------------------------------------------------------------------------------

std::unique_ptr<IHostLink> MakeHostLink(CSellanDoc* pDoc) { return std::make_unique<CNexaInterface>(pDoc); }

// Decides whether the viewer runs with a host: only a "UserPort" switch with a positive number
// clears m_bStandAlone. "/UserPort:5001" asks for a link, while "/UserPort:0" or no such switch
// leaves the member as it was. No connection is made here; that is left to
// InitializeKwelInterface.
CNexaInterface::CNexaInterface(CSellanDoc* pDoc, std::vector<std::wstring> arguments)
    : m_pStartDocument(pDoc), m_arguments(std::move(arguments)) {
  const CCommandLineParser parser(L"-/", m_arguments);
  if (parser.FindSwitch(L"UserPort") && parser.GetInt(L"UserPort", 0) > 0) m_bStandAlone = 0;
  // The viewer's iAdditionalLog setting: the machine's value, overridden by the user's.
  constexpr const wchar_t* kLogsKey = L"SOFTWARE\\Halvex\\Orvella\\Logs";
  const int iMachine = CRegistryEx(HKEY_LOCAL_MACHINE, kLogsKey).ReadInt(L"iAdditionalLog", 0);
  // Just the lowest bit counts: a setting of 3 logs the requests as they arrived, a setting of 2
  // does not.
  m_bLogRequestsPlain = (CRegistryEx(HKEY_CURRENT_USER, kLogsKey).ReadInt(L"iAdditionalLog", iMachine) & 1) != 0;
}

// The threads have to be finished first, because the watch thread holds a reference to the
// listener object that is destroyed here.
CNexaInterface::~CNexaInterface() {
  StopThreads();
  m_pkwel_caller_on_object.reset();
  m_pkwel_methods_on_object.reset();
}

// Can be called more than once, since each step checks that its object is still there. The order
// matters: the event and the stop flag must be set before the listener is joined. A listener
// thread waiting in RunOnUiThread gives up on the flag; without it, this thread would wait for the
// listener while the listener waits for this thread.
void CNexaInterface::StopThreads() {
  m_lockEvent.Set();
  m_bWatchStop = true;
  if (m_pkwel_methods_on_object) m_pkwel_methods_on_object->JoinThread();
  if (m_pkwel_caller_on_object) m_pkwel_caller_on_object->Disconnect();
  // The thread may already be joined and gone when the host ended the link first, as
  // OnKwelWatchConnectionThreadShutdown does both.
  if (m_pThreadKwelWatchKwelConnection && m_pThreadKwelWatchKwelConnection->joinable())
    m_pThreadKwelWatchKwelConnection->join();
  m_pThreadKwelWatchKwelConnection.reset();
  m_pRefreshTimer.reset();
}

// Prefers the framework's current main window and falls back on the one stored by
// InitializeKwelInterface. Initialize, which runs on the listener thread, reads the stored pointer
// directly.
CWnd* CNexaInterface::MainWindow() const {
  if (CWnd* pMain = AfxGetMainWnd()) return pMain;
  return m_pMainWnd;
}

void CNexaInterface::LoadKwelParams() {
  CSmartLog_ log(m_iLogChannel, L"CNexaInterface::LoadKwelParams");
  const CCommandLineParser parser(L"-/", m_arguments);
  log.LogFormatLineW(L"strCommandLineParams = %ls", parser.GetCommandLine().c_str());
  // A port changes only when its switch is present, so the defaults of CKwelParams otherwise stay.
  // A switch that is present without a number gives 0.
  if (parser.FindSwitch(L"ObjectPort")) m_params.iObjectPort = parser.GetInt(L"ObjectPort", 0);
  if (parser.FindSwitch(L"UserPort")) m_params.iSinkPort = parser.GetInt(L"UserPort", 0);
  log.LogFormatLineW(L"strObjectName       = %s", m_params.strObjectName.c_str());
  log.LogFormatLineW(L"iObjectPort         = %d", m_params.iObjectPort);
  log.LogFormatLineW(L"strSinkIpAddress    = %s", m_params.strSinkIpAddress.c_str());
  log.LogFormatLineW(L"iSinkPort           = %d", m_params.iSinkPort);
  log.LogFormatLineW(L"strSinkIpFilter     = %s", m_params.strSinkIpFilter.c_str());
  log.LogFormatLineW(L"strManagerIpAddress = %s", m_params.strManagerIpAddress.c_str());
  log.LogFormatLineW(L"iManagerPort        = %d", m_params.iManagerPort);
}

// Opens the link in two steps: first the listener for the host's calls, then the connection to the
// host's own port. Returns TRUE also when the viewer stands alone or the link already exists, so
// TRUE does not by itself mean that a host is connected. After a failure both members are null
// again, and a later call can start afresh.
BOOL CNexaInterface::InitializeKwelInterface(CSellanDoc* pDoc) {
  CSmartLog_ log(kProductChannel, L"YYEg| CNexaInterface::InitializeKwelInterface()");
  m_pMainWnd = AfxGetMainWnd();
  if (!m_pMainWnd && pDoc) m_pMainWnd = dynamic_cast<CWnd*>(pDoc->GetMainWindow());
  // The main window is stored before this return because FireSetWindowTitle needs it in a viewer
  // without a host as well.
  if (m_bStandAlone) {
    log.LogFormatLineW(L"kfJA| IsRunningStandalone() returned true");
    return TRUE;
  }
  if (m_pkwel_caller_on_object || m_pkwel_methods_on_object) {
    log.LogFormatLineW(L"E7SB| m_pkwel_caller_on_object  = 0x%p : already initialized", m_pkwel_caller_on_object.get());
    log.LogFormatLineW(L"gftp| m_pkwel_methods_on_object = 0x%p : already initialized", m_pkwel_methods_on_object.get());
    return TRUE;
  }
  LoadKwelParams();
  m_pDocument = pDoc;
  // The document and a first copy of its state must be in place before the listener starts, since
  // a host call can arrive as soon as the port is open.
  RefreshDocumentState();

  // The names registered here are the ones the host calls by, so they are part of the protocol.
  // All of them, and the port, are set before StartThread, so the thread does not run with a
  // half-filled table. Until the move into the member, a failure simply destroys this local
  // object.
  auto pServer = std::make_unique<KWEL3_Methods_On_Object<CNexaInterface>>(this);
  pServer->Register("Initialize", &CNexaInterface::Initialize);
  pServer->Register("LoadVolume", &CNexaInterface::LoadVolume);
  pServer->Register("RefreshVolumeList", &CNexaInterface::RefreshVolumeList);
  pServer->Register("CloseApplication", &CNexaInterface::CloseApplication);
  pServer->Register("SetModifiedFlag", &CNexaInterface::SetModifiedFlag);
  pServer->Register("Lock", &CNexaInterface::Lock);
  pServer->Register("Unlock", &CNexaInterface::Unlock);
  pServer->Register("QueryCanPrint", &CNexaInterface::QueryCanPrint);
  pServer->Register("IsModified", &CNexaInterface::IsModified);
  pServer->Register("CancelOperations", &CNexaInterface::CancelOperations);
  pServer->Register("SetBusy", &CNexaInterface::SetBusy);
  pServer->Register("GetCurrentStateInfo", &CNexaInterface::GetCurrentStateInfo);
  pServer->Register("SaveModified", &CNexaInterface::SaveModified);
  pServer->Register("SendDataToVarnel", &CNexaInterface::SendDataToVarnel);
  pServer->m_iListenPort = m_params.iObjectPort;
  // The thread opens the port in its own time, so the loop below polls until it either listens or
  // has ended. The error text then tells success from failure.
  pServer->StartThread();
  while (!pServer->IsListening() && !pServer->IsEnded()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!pServer->GetErrorText().empty()) {
    log.LogFormatLineErrorW(L"glpV| m_pkwel_methods_on_object->StartListen failed.");
    return FALSE;
  }
  m_pkwel_methods_on_object = std::move(pServer);

  m_pkwel_caller_on_object = std::make_unique<KWEL3_Caller_On_Object>();
  // The reply limit is set before connecting, so it is already in force for the first call to the
  // host.
  m_pkwel_caller_on_object->SetReplyTimeout(HostReplyTimeout());
  if (!m_pkwel_caller_on_object->Connect("localhost", m_params.iSinkPort)) {
    log.LogFormatLineErrorW(L"c2DS| m_pkwel_caller_on_object->Connect failed.");
    m_pkwel_caller_on_object.reset();
    m_pkwel_methods_on_object.reset();
    return FALSE;
  }
  // The flag must be cleared before the thread starts, or a stop left over from an earlier
  // StopThreads would end the new thread at once.
  m_bWatchStop = false;
  m_pThreadKwelWatchKwelConnection = std::make_unique<std::thread>([this] { WatchConnectionThreadProc(); });
  log.LogFormatLineW(L"vdil| m_pThreadKwelWatchKwelConnection = 0X%p", m_pThreadKwelWatchKwelConnection.get());
  // A QTimer needs a Qt application. Without one the state copy is renewed only by the direct
  // calls, such as the one after each request.
  if (QCoreApplication::instance()) {
    m_pRefreshTimer = std::make_unique<QTimer>();
    QObject::connect(m_pRefreshTimer.get(), &QTimer::timeout, [this] { RefreshDocumentState(); });
    m_pRefreshTimer->start(kRefreshMs);
  }
  return TRUE;
}

// Looks every 100 ms for the two ways the link can end: the listener has ended, or the host's
// mutex has become free. In both cases it stores the reason, releases a hold of the user interface
// and posts a message, leaving the clean-up to the user-interface thread. It uses the listener
// object throughout, so that object must outlive it.
void CNexaInterface::WatchConnectionThreadProc() {
  KWEL3_Methods_On_Object_Base& server = *m_pkwel_methods_on_object;
  while (!server.IsEnded() && !m_bWatchStop) {
    const std::wstring strName = server.GetUserMutexName();
    if (!strName.empty()) {
      plat::NamedMutex mutex(strName);
      // The host holds this mutex while it lives, so the attempt normally fails at once; a zero
      // wait keeps the loop turning. Abandoned counts like Acquired, because it means that the
      // owner ended without releasing the mutex. Until the host has given a name there is nothing
      // to try.
      const plat::WaitResult result = mutex.Lock(0);
      if (result == plat::WaitResult::Acquired || result == plat::WaitResult::Abandoned) {
        server.eFinishStatus = KWEL3_Methods_On_Object_Base::eUserMutexAcquired;
        mutex.Unlock();
        m_lockEvent.Set();  // a hold of the user interface ends with the host
        PostMessage(WMU_KWEL_WATCH_THREAD_END, KWEL3_Methods_On_Object_Base::eUserMutexAcquired, 0);
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // With the stop flag set, StopThreads is already ending the link and waiting to join this
  // thread, so no message is posted.
  if (m_bWatchStop) return;
  server.eFinishStatus = KWEL3_Methods_On_Object_Base::eListenerEnded;
  m_lockEvent.Set();
  PostMessage(WMU_KWEL_WATCH_THREAD_END, KWEL3_Methods_On_Object_Base::eListenerEnded, 0);
}

LRESULT CNexaInterface::OnKwelWatchConnectionThreadShutdown(WPARAM wParam, LPARAM) {
  // Posting the message was the thread's last act, so this join is short. It is needed because
  // destroying a std::thread that is still joinable terminates the process.
  if (m_pThreadKwelWatchKwelConnection && m_pThreadKwelWatchKwelConnection->joinable())
    m_pThreadKwelWatchKwelConnection->join();
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.LogFormatLineW(L"MVfO| KWEL3_Methods_On_Object: eFinishStatus = %d", static_cast<int>(wParam));
  m_pThreadKwelWatchKwelConnection.reset();
  Shutdown();
  return 1;
}

// Turns the viewer into one that stands alone. With m_bStandAlone set, the Fire methods send
// nothing more, and FireSetWindowTitle writes the viewer's own title. A second call does nothing.
// The listener and caller objects stay allocated until the destructor, so late users of them still
// find valid pointers.
void CNexaInterface::Shutdown() {
  CSmartLog_ log(m_iLogChannel, L"Xg67| CNexaInterface::Shutdown()");
  log.LogFormatLineW(L"O038| m_bShutdown = %d", m_bShutdown);
  if (m_bShutdown) return;
  m_lockEvent.Set();
  m_bStandAlone = 1;
  m_bShutdown = 1;
  m_pRefreshTimer.reset();
}

// With a running link only the listener is stopped here. The watch thread notices its end,
// releases any hold and posts the message whose handler calls Shutdown. Without a watch thread
// nobody would do that, so Shutdown is called directly.
void CNexaInterface::EndWithHostWindow() {
  CSmartLog_ log(m_iLogChannel, L"CNexaInterface::EndWithHostWindow()");
  if (m_bShutdown) return;
  if (m_pkwel_methods_on_object && m_pThreadKwelWatchKwelConnection)
    m_pkwel_methods_on_object->Stop();
  else
    Shutdown();
}

// Brings the work posted by the listener and watch threads onto the thread that owns this window;
// these handlers may therefore use the document and the widgets.
LRESULT CNexaInterface::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WMU_KWELEVENT_RECEIVED) return OnKwelCommandReceived(wParam, lParam);
  if (message == WMU_KWEL_WATCH_THREAD_END) return OnKwelWatchConnectionThreadShutdown(wParam, lParam);
  if (message == kMsgRunUiCalls) {
    RunUiCalls();
    return 1;
  }
  if (message == kMsgApplyModifiedFlag) {
    // The document takes the flag first and the pending count drops afterwards. If the host sends
    // 1 and then 0, the count is 2; after the first message it is 1, so the refresh still shows
    // the host's latest 0, and only the second message lets the document's own flag through again.
    if (m_pDocument) m_pDocument->SetModifiedFlag(wParam ? TRUE : FALSE);
    {
      std::lock_guard<std::mutex> hold(m_stateLock);
      --m_iPendingModified;
    }
    RefreshDocumentState();
    return 1;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

// --- document state ---------------------------------------------------------------------------

void CNexaInterface::RefreshDocumentState() {
  if (!m_pDocument) return;
  // The document is read into a local object without the lock, and the lock is taken only to hand
  // the result over. The listener thread is thus never kept waiting by CanPrint, and it sees
  // either the old state or the new one, not a mixture.
  CHostDocumentState state;
  state.bModified = m_pDocument->IsModified() != FALSE;
  state.bVolumeLoaded = m_pDocument->m_bVolumeLoaded != FALSE;
  state.bHasDataClient = m_pDocument->HasDataClient();
  state.strPatientID = m_pDocument->m_patientInformation.strPatientID;
  // QueryCanPrint asks the document only with a volume and a patient (CanPrint logs each time).
  state.bCanPrint = state.bVolumeLoaded && !state.strPatientID.empty() && m_pDocument->CanPrint() != FALSE;
  std::lock_guard<std::mutex> hold(m_stateLock);
  // A flag the host set and the document has not taken yet stays as the host set it.
  if (m_iPendingModified > 0) state.bModified = m_state.bModified;
  m_state = std::move(state);
}

// Returns a copy made under the lock, so the caller can test several fields that belong to the
// same moment.
CHostDocumentState CNexaInterface::GetDocumentState() const {
  std::lock_guard<std::mutex> hold(m_stateLock);
  return m_state;
}

// --- requests for the user-interface thread ---------------------------------------------------

void CNexaInterface::QueueRequest(const std::string& strPayload) {
  auto pCopy = std::make_unique<std::string>(strPayload);
  // One message is posted for each request that was queued, and none when the queue refuses it. A
  // refusal is not reported to the caller; SetBusy and InsiderCheckAndQueueVarnel push by
  // themselves because they answer it with an error.
  if (m_queue.Push(pCopy)) PostMessage(WMU_KWELEVENT_RECEIVED, 0, 0);
}

// Takes one request from the queue and carries it out on the user-interface thread. The root
// element's name in the payload selects the action, not the method that queued it, and an unknown
// name does nothing. An empty queue is normal: RunUiCalls may already have emptied it, and the
// messages posted for those requests still arrive.
LRESULT CNexaInterface::OnKwelCommandReceived(WPARAM, LPARAM) {
  std::unique_ptr<std::string> pRequest = m_queue.TryPop();
  if (!pRequest) return 1;
  const CNode request = ReadRequest(*pRequest);
  const std::string& strName = request.GetName();
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.LogFormatLineW(L"strEventHandlerName = %s", strName.c_str());
  CWnd* pMain = MainWindow();
  if (strName == "RefreshVolumeList") {
    if (m_pDocument) m_pDocument->UpdateAllViews(nullptr, UpdateHint::FOLDER, nullptr);
  } else if (strName == "CloseApplication") {
    // Closing goes through the frame's own close, which deals with unsaved data.
    if (QWidget* pWidget = pMain ? pMain->GetWidget() : nullptr) {
      // The close is queued, so it runs after this handler has returned and not in the middle of
      // it. Should the widget be destroyed before then, the QPointer is null and the call does
      // nothing.
      QPointer<QWidget> target(pWidget);
      QMetaObject::invokeMethod(
          pWidget, [target] { if (target) target->close(); }, Qt::QueuedConnection);
    }
  } else if (strName == "Lock") {
    // Lock only disables the main window for input; the thread goes on handling messages. SetBusy,
    // further down, blocks the whole thread.
    if (pMain) pMain->EnableWindow(FALSE);
  } else if (strName == "Unlock") {
    if (pMain) pMain->EnableWindow(TRUE);
  } else if (strName == "CancelOperations") {
    if (m_pDocument) {
      // The mode is tested before SetToolMode replaces it, and the panel message is sent rather
      // than posted, so the panel has been dealt with by the time the select mode is set.
      if (m_pDocument->GetToolMode() == kToolModeZrkd && pMain) pMain->SendMessage(WMU_SHOW_PANEL, kZrkdPanel, 0);
      m_pDocument->SetToolMode(kToolModeSelect, 0);
    }
  } else if (strName == "SetBusy") {
    InsiderWaitOnBusyEvent();
  } else if (strName == "Initialize") {
    InsiderInitialize(*pRequest);
  } else if (strName == "LoadVolume") {
    InsiderLoadVolume(*pRequest);
  } else if (strName == "SendDataToVarnel") {
    InsiderSendDataToVarnel(*pRequest);
  }
  // Renews the copy at once, so the host's next query sees the effect of this request without
  // waiting for the timer.
  RefreshDocumentState();
  return 1;
}

// Blocks the user-interface thread until another thread sets the lock event: the listener on
// SetBusy with 0, or the watch thread when the link ends. Messages posted meanwhile stay in the
// queue until then. If the host has already released the hold before this request is reached, the
// event is set and the wait returns at once.
void CNexaInterface::InsiderWaitOnBusyEvent() {
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  // Override cursors belong to QApplication and are stacked, so the test is kept in a variable and
  // each set is matched by one restore.
  const bool bCursor = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
  if (bCursor) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  log.LogFormatLineW(
      L"About to enter blocking wait state. User *must* call SetBusy(FALSE) in order to unblock the application");
  m_lockEvent.Wait();
  if (bCursor) QApplication::restoreOverrideCursor();
  log.LogFormatLineW(L"Wait for event complete");
}

// --- host methods (listener thread) -----------------------------------------------------------

std::string CNexaInterface::Initialize(const std::string& strPayload) {
  VoxaReturnValue answer(0, nullptr);
  CNode& node = answer.Node();
  CWnd* pMain = m_pMainWnd;
  node.GetOrCreatePath("hwndVoxa").Attribute("value").SetInt64(
      static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(pMain ? pMain->GetSafeHwnd() : nullptr)));
  std::wstring strProgram = plat::GetModuleFileName();
  if (strProgram.size() > 260) strProgram.resize(260);
  SetText(node, "VersionInfo/strAppName", strProgram);
  SetText(node, "VersionInfo/strFileVersion", GetFileVersionText(strProgram));
  SetText(node, "VersionInfo/strProductVersion", GetProductVersionText(strProgram));
  SetText(node, "VersionInfo/strProductName", GetFileVersionInfoString(strProgram, L"ProductName"));
  SetText(node, "VersionInfo/strPrivateBuild", GetFileVersionInfoString(strProgram, L"PrivateBuild"));
  SetText(node, "VersionInfo/strOriginalFilename", GetFileVersionInfoString(strProgram, L"OriginalFilename"));
  SetText(node, "VersionInfo/strGetCompanyName", GetFileVersionInfoString(strProgram, L"CompanyName"));
  node.GetOrCreatePath("VersionInfo/strBuildDate").Attribute("value").AssignValue(__DATE__);
  node.GetOrCreatePath("VersionInfo/strBuildTime").Attribute("value").AssignValue(__TIME__);
  node.GetOrCreatePath("strBusyMutex").Attribute("value").AssignValue(Narrow(CSellanDoc::kBusyEventName));
  answer.SetNodeReplacing(node);
  QueueRequest(strPayload);
  return answer.SaveToString();
}

// Makes the checks that need no document access and refuses a bad request at once. An answer of 0
// says only that the load was queued; InsiderLoadVolume does the work later on the user-interface
// thread.
std::string CNexaInterface::LoadVolume(const std::string& strPayload) {
  CSmartLog_ log(kProductChannel, L"CNexaInterface::LoadVolume()");
  CXmlBin bin;
  bin.LoadFromText(strPayload);
  const CNode request = bin.GetNode();
  const std::string strTaskID = Argument(request, "strCTTaskID");
  const std::wstring strFolder = Wide(Argument(request, "strVolumeFolder"));
  const std::wstring strVolumeID = Wide(Argument(request, "strVolumeID"));
  log.LogFormatLineW(L"Yhzr| strCTTaskID     = %s", strTaskID.c_str());
  log.LogFormatLineW(L"y2Gv| strVolumeFolder = %ls", strFolder.c_str());
  log.LogFormatLineW(L"5Zcl| strVolumeID     = %ls", strVolumeID.c_str());
  // The request carries patient data: it is logged in its private form unless the setting asks
  // for the text as it arrived.
  if (m_bLogRequestsPlain)
    log.LogFormatLineW(L"8iAT| XML(original) = %ls", Wide(bin.m_strData0).c_str());
  else
    log.WritePrivateLine(L"x8B9| XML(cipher) = " + Wide(request.WriteXmlString()), L' ');
  // A task ID is required only when the document works with a data client. The test uses the state
  // copy, because this is the listener thread.
  if (GetDocumentState().bHasDataClient && strTaskID.empty()) {
    log.LogFormatLineErrorW(L"strCtTaskId not provided");
    return Answer(2, L"strCtTaskId not provided");
  }
  // The search on disk happens before queueing, so the host learns of a wrong folder or volume ID
  // in the reply to this very call.
  if (FindDataSetFile(strFolder, strVolumeID, L".svol").empty()) {
    const std::wstring strError = plat::FormatText(L"Unable to find matching volume file for %ls in %ls",
                                                   strVolumeID.c_str(), strFolder.c_str());
    log.LogFormatLineErrorW(L"%ls", strError.c_str());
    return Answer(2, strError);
  }
  QueueRequest(strPayload);
  return Answer(0);
}

std::string CNexaInterface::RefreshVolumeList(const std::string& strPayload) {
  QueueRequest(strPayload);
  return Answer(0);
}

std::string CNexaInterface::CloseApplication(const std::string& strPayload) {
  // The flag is read before the request is queued, because the user-interface thread may start
  // closing right afterwards. The answer 212 is a warning and no refusal: the close is queued in
  // both cases, and the frame then deals with the unsaved data.
  const bool bModified = GetDocumentState().bModified;
  QueueRequest(strPayload);
  return bModified ? Answer(212, L"Unsaved data exists. Requires user intervention") : Answer(0);
}

std::string CNexaInterface::SetModifiedFlag(const std::string& strPayload) {
  CSmartLog_ log(m_iLogChannel, L"CNexaInterface::SetModifiedFlag()");
  CXmlBin bin;
  bin.LoadFromText(strPayload);
  log.LogFormatLineW(L"XML = %s", bin.m_strData0.c_str());
  const bool bSet = StringToInt(Argument(bin.GetNode(), "bSet")) != 0;
  log.LogFormatLineW(L"bSet = %ls", bSet ? L"TRUE" : L"FALSE");
  {
    // The copy changes at once, so an IsModified call that follows directly already gets the
    // host's value although the document has not taken it yet. Flag and count change under one
    // lock, and before the message is posted; otherwise a refresh in between could put the
    // document's old flag back.
    std::lock_guard<std::mutex> hold(m_stateLock);
    m_state.bModified = bSet;
    ++m_iPendingModified;
  }
  // When the message cannot be posted no handler will lower the count, so it is taken back here. A
  // count left above zero would keep every later refresh from showing the document's own flag.
  if (!PostMessage(kMsgApplyModifiedFlag, bSet ? 1 : 0, 0)) {
    std::lock_guard<std::mutex> hold(m_stateLock);
    --m_iPendingModified;
  }
  return Answer(0);
}

// The reply comes back before the window is disabled, as the change itself waits in the queue. The
// same holds for Unlock and CancelOperations.
std::string CNexaInterface::Lock(const std::string& strPayload) {
  QueueRequest(strPayload);
  return Answer(0);
}

std::string CNexaInterface::Unlock(const std::string& strPayload) {
  QueueRequest(strPayload);
  return Answer(0);
}

// Answers from the state copy and gives the first reason that applies: no volume, then no patient,
// then the document's own verdict. The code follows from the reason, 1 with an empty text for "can
// print" and 0 with the text otherwise, so a new reason needs a text that is not empty.
std::string CNexaInterface::QueryCanPrint(const std::string&) {
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  const CHostDocumentState state = GetDocumentState();
  std::wstring strReason;
  if (!state.bVolumeLoaded)
    strReason = Text(IDS_NO_VOLUME);
  else if (state.strPatientID.empty())
    strReason = Text(IDS_NO_PATIENT);
  else if (!state.bCanPrint)
    strReason = Text(IDS_SELECT_PANORAMA);
  const int iCode = strReason.empty() ? 1 : 0;
  log.LogFormatLineW(L"ghfV| Returning (%d): %ls", iCode, strReason.c_str());
  return Answer(iCode, strReason);
}

std::string CNexaInterface::IsModified(const std::string&) {
  const int iModified = GetDocumentState().bModified ? 1 : 0;
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.LogFormatLineW(L"IsModified = %d", iModified);
  return Answer(iModified);
}

std::string CNexaInterface::CancelOperations(const std::string& strPayload) {
  QueueRequest(strPayload);
  return Answer(0);
}

std::string CNexaInterface::SetBusy(const std::string& strPayload) {
  const int bSet = StringToInt(Argument(ReadRequest(strPayload), "bSet"));
  // A release is carried out here on the listener thread. It must not be queued: the thread that
  // would take it from the queue is the one that is blocked.
  if (bSet == 0) {
    m_lockEvent.Set();
    return Answer(0);
  }
  // The reset has to come before the push. Otherwise the user-interface thread could reach the
  // request while the event is still set and pass through without waiting. From this point on,
  // RunOnUiThread also refuses new calls.
  m_lockEvent.Reset();
  auto pCopy = std::make_unique<std::string>(strPayload);
  if (!m_queue.Push(pCopy)) return Answer(-1, L"Unable to add message to queue");
  PostMessage(WMU_KWELEVENT_RECEIVED, 0, 0);
  return Answer(0);
}

// --- host methods carried out on the user-interface thread -----------------------------------

std::string CNexaInterface::RunOnUiThread(std::function<std::string()> work, const std::wstring& strFailure) {
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  if (!m_lockEvent.IsSet()) {
    log.LogFormatLineW(L"The user interface is held: %ls", strFailure.c_str());
    return Answer(kE_FAIL, strFailure);
  }
  // Shared between this function and the list because either side can be done with it first: after
  // a timeout RunUiCalls may still hold the call.
  auto pCall = std::make_shared<CUiCall>();
  pCall->work = std::move(work);
  {
    std::lock_guard<std::mutex> hold(m_uiCallLock);
    m_uiCalls.push_back(pCall);
  }
  if (!PostMessage(kMsgRunUiCalls, 0, 0)) {
    std::lock_guard<std::mutex> hold(m_uiCallLock);
    // The call is taken out again so that a later message does not run work whose caller has
    // already been told that it failed.
    std::erase(m_uiCalls, pCall);
    return Answer(kE_FAIL, strFailure);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kUiCallTimeoutMs);
  std::unique_lock<std::mutex> hold(pCall->lock);
  while (!pCall->bDone) {
    // A SetBusy hold keeps the user-interface thread from the call: give up at once; so does the
    // link's end, whose user-interface thread waits for this thread.
    if (std::chrono::steady_clock::now() >= deadline || !m_lockEvent.IsSet() || m_bWatchStop) {
      // Set while the call's lock is held, and RunUiCalls reads it under the same lock, so a call
      // not yet begun is skipped. Work that is already running goes on to its end, and its reply
      // is then not read.
      pCall->bAbandoned = true;
      log.LogFormatLineErrorW(L"The user interface did not answer: %ls", strFailure.c_str());
      return Answer(kE_FAIL, strFailure);
    }
    // Waits in steps of at most 50 ms because a hold or the end of the link does not signal this
    // condition; the loop has to look for them itself.
    pCall->done.wait_for(hold, std::chrono::milliseconds(50));
  }
  return pCall->strReply;
}

void CNexaInterface::RunUiCalls() {
  // The requests that arrived before the call are carried out first; their own notifications then
  // find nothing to do.
  while (m_queue.GetCount() > 0) OnKwelCommandReceived(0, 0);
  // Runs until the list is empty, so one message can serve several calls, and the messages posted
  // for the others then find nothing left.
  for (;;) {
    std::shared_ptr<CUiCall> pCall;
    {
      std::lock_guard<std::mutex> hold(m_uiCallLock);
      if (m_uiCalls.empty()) return;
      // The call is taken off the list and the list's lock released before the work starts, so the
      // listener thread is not blocked at that lock while the work runs.
      pCall = m_uiCalls.front();
      m_uiCalls.pop_front();
    }
    {
      std::lock_guard<std::mutex> hold(pCall->lock);
      if (pCall->bAbandoned) continue;
    }
    // The work runs without a lock held. The waiting thread can therefore still take the call's
    // lock, notice its time limit and give up.
    std::string strReply = pCall->work();
    std::lock_guard<std::mutex> hold(pCall->lock);
    // Reply and flag are written under the lock and before the signal, so a waiter that sees bDone
    // also sees the complete reply.
    pCall->strReply = std::move(strReply);
    pCall->bDone = true;
    pCall->done.notify_all();
  }
}

std::string CNexaInterface::GetCurrentStateInfo(const std::string&) {
  // This goes to the document itself instead of the state copy, since the copy holds no task,
  // volume or status ID.
  return RunOnUiThread([this] { return InsiderGetCurrentStateInfo(); }, L"The viewer is busy");
}

std::string CNexaInterface::SaveModified(const std::string& strPayload) {
  // The payload is captured by value: after a timeout this function returns while the work may
  // still be running, and a reference would then point to a string that is gone.
  return RunOnUiThread([this, strPayload] { return InsiderSaveModified(strPayload); }, L"Failed to save Voxa state");
}

std::string CNexaInterface::SendDataToVarnel(const std::string& strPayload) {
  // The host waits only for the window check and the queueing. The choice of a template, which
  // depends on the user, happens in a later message, and its result goes out as an event.
  return RunOnUiThread([this, strPayload] { return InsiderCheckAndQueueVarnel(strPayload); }, L"The viewer is busy");
}

// Runs on the user-interface thread through RunOnUiThread. Without a document the IDs are empty
// and bModified is "0", but the call still succeeds with code 0.
std::string CNexaInterface::InsiderGetCurrentStateInfo() {
  VoxaReturnValue answer(0, nullptr);
  CNode& node = answer.Node();
  CSellanDoc* pDoc = m_pDocument;
  SetText(node, "strPatientID", pDoc ? pDoc->m_patientInformation.strPatientID : std::wstring());
  SetText(node, "strCTTaskID", pDoc ? pDoc->m_szCTTaskID : std::wstring());
  SetText(node, "strVolumeID", pDoc ? pDoc->GetVolumeID() : std::wstring());
  SetText(node, "strStatusID", pDoc ? pDoc->GetCurrentStatusUID() : std::wstring());
  node.GetOrCreatePath("bModified").Attribute("value").AssignValue(pDoc && pDoc->IsModified() ? "1" : "0");
  answer.SetNodeReplacing(node);
  return answer.SaveToString();
}

// Joins the status name, an underscore and the local time as year, month, day, weekday in brackets
// and clock time. The weekday's spelling follows the program's LC_TIME. wcsftime returns 0 when
// the text does not fit, and the header then ends with the underscore.
std::wstring CNexaInterface::SaveModifiedHeaderName(const std::wstring& strStatusName, const std::tm& localTime) {
  wchar_t buffer[128] = {};
  const std::size_t n = std::wcsftime(buffer, std::size(buffer), L"%Y/%m/%d(%a)%H:%M:%S", &localTime);
  return strStatusName + L"_" + std::wstring(buffer, n);
}

std::string CNexaInterface::InsiderSaveModified(const std::string& strPayload) {
  CSmartLog_ log(m_iLogChannel, L"CNexaInterface::SaveModified()");
  const std::wstring strStatusName = DecodeHexWide(Argument(ReadRequest(strPayload), "strhexwstrStatusName"));
  const std::time_t now = std::time(nullptr);
  std::tm localTime{};
  localtime_r(&now, &localTime);
  const std::wstring strHeader = SaveModifiedHeaderName(strStatusName, localTime);
  CSellanDoc* pDoc = m_pDocument;
  std::wstring strImagePath;
  const std::wstring strPath =
      pDoc ? DataSetStateFilePath(pDoc->GetVolumeFolder(), pDoc->GetVolumeID()) : std::wstring();
  log.LogFormatLineW(L"strPath = %ls, strHeaderName = %ls", strPath.c_str(), strHeader.c_str());
  // A missing document, a volume without a state path and a failed save all give the host the same
  // error; the log line above shows the path that was used.
  if (!pDoc || strPath.empty() || !pDoc->SaveState(strPath, strHeader, strImagePath)) {
    log.LogFormatLineErrorW(L"Failed to save Voxa state");
    return Answer(kE_FAIL, L"Failed to save Voxa state");
  }
  if (strImagePath.size() > 259) strImagePath.resize(259);  // the host's buffer of 260 characters
  VoxaReturnValue answer(0, nullptr);
  CNode& node = answer.Node();
  // These values are read after SaveState, so whatever the save changed in them is already in the
  // answer.
  SetText(node, "strPatientID", pDoc->m_patientInformation.strPatientID);
  SetText(node, "strCTTaskID", pDoc->m_szCTTaskID);
  SetText(node, "strVolumeID", pDoc->GetVolumeID());
  SetText(node, "strImagePath", strImagePath);
  SetText(node, "strStatusID", pDoc->GetCurrentStatusUID());
  answer.SetNodeReplacing(node);
  // Renews the copy before the reply goes out, so an IsModified call straight after this one
  // reflects the save.
  RefreshDocumentState();
  return answer.SaveToString();
}

// Runs inside RunUiCalls, yet only checks and queues. The request is taken up by a later message,
// after the reply has been handed over, so a dialog shown for it does not use up the host's
// waiting time. The window may belong to another program.
std::string CNexaInterface::InsiderCheckAndQueueVarnel(const std::string& strPayload) {
  if (!RequestWindow(ReadRequest(strPayload), "hwndVarnel", true)) return Answer(6, L"Invalid window handle");
  auto pCopy = std::make_unique<std::string>(strPayload);
  if (!m_queue.Push(pCopy)) return Answer(12, L"Failed to add command to processing queue");
  PostMessage(WMU_KWELEVENT_RECEIVED, 0, 0);
  return Answer(0);
}

// Turns the host's switches into one bit mask and posts it to the main window, followed by the
// message that shows the window with the host's parent. Both are posted to the same window, so the
// features arrive first.
void CNexaInterface::InsiderInitialize(const std::string& strPayload) {
  CSmartLog_ log(m_iLogChannel, L"CNexaInterface::InsiderInitialize()");
  const CNode request = ReadRequest(strPayload);
  const HWND hWndParent = RequestWindow(request, "hwndParent");
  // The position in this table is the bit number, so the order is part of what WMU_ENABLE_FEATURES
  // means and must not change. With bEnableZRKD (position 0) and bEnableDicomSave (position 4) on,
  // the mask is 0x1 | 0x10 = 0x11; a service address adds 0x1000 and makes it 0x1011. The nine
  // switches use bits 0 to 8 and so stay clear of that one.
  static const char* const kSwitches[] = {"bEnableZRKD",         "bEnableImplantPlanning", "bEnableZoomReconstruction",
                                          "bEnableDicomStorage", "bEnableDicomSave",       "bEnableOrvella",
                                          "bEnableSellan",       "bEnableDrawNerveCanal",  "bEnableAirwayDrawing"};
  DWORD dwFeatures = 0;
  for (std::size_t i = 0; i < std::size(kSwitches); ++i)
    if (StringToInt(Argument(request, kSwitches[i])) != 0) dwFeatures |= 1u << i;
  const std::string strUri = Argument(request, "strUriKORVO");
  if (!strUri.empty()) {
    // The bit stays set also when the service is not ready and the client is discarded.
    if (m_pDocument) m_pDocument->ConnectDataService(strUri);
    dwFeatures |= 0x1000;
  }
  log.LogFormatLineW(L"dwFeatures = 0x%X", static_cast<unsigned>(dwFeatures));
  if (CWnd* pMain = MainWindow()) {
    pMain->PostMessage(WMU_ENABLE_FEATURES, 0, static_cast<LPARAM>(dwFeatures));
    pMain->PostMessage(WMU_SHOW_WINDOW_EX, reinterpret_cast<WPARAM>(hWndParent), 0);
  }
}

// Reads the patient's fields in one of two forms. The patient ID decides for the whole record: if
// its hexadecimal form is filled, every field is read from the hexadecimal names, otherwise from
// the older plain names. The two are not mixed, so a current record with an empty field is not
// completed from the older one.
CPatientData CNexaInterface::ReadPatientData(const CNode& request) {
  // Position, current form (hexadecimal UTF-16), older form (ANSI text; empty: none).
  struct CField {
    int iPosition;
    const char* pszCurrent;
    const char* pszOlder;
  };
  // Positions 8 and 13 are filled from no field. Positions 18 and 21 have no older name and keep
  // their initial value when the older form is read.
  static const CField kFields[] = {
      {1, "Name/Alphabet/strhexwstrFamily", "Name/Alphabet/strFamily"},
      {2, "Name/Alphabet/strhexwstrGiven", "Name/Alphabet/strGiven"},
      {3, "Name/Alphabet/strhexwstrMiddle", "Name/Alphabet/strMiddle"},
      {4, "Name/Alphabet/strhexwstrPrefix", "Name/Alphabet/strPrefix"},
      {5, "Name/Alphabet/strhexwstrSuffix", "Name/Alphabet/strSuffix"},
      {6, "Name/Kanji/strhexwstrFamily", "Name/Kanji/strFamily"},
      {7, "Name/Kanji/strhexwstrGiven", "Name/Kanji/strGiven"},
      {9, "Name/Kanji/strhexwstrPrefix", "Name/Kanji/strPrefix"},
      {10, "Name/Kanji/strhexwstrSuffix", "Name/Kanji/strSuffix"},
      {11, "Name/Kana/strhexwstrFamily", "Name/Kana/strFamily"},
      {12, "Name/Kana/strhexwstrGiven", "Name/Kana/strGiven"},
      {14, "Name/Kana/strhexwstrPrefix", "Name/Kana/strPrefix"},
      {15, "Name/Kana/strhexwstrSuffix", "Name/Kana/strSuffix"},
      {16, "strhexwstrSex", "strSex"},
      {17, "strhexwstrDOB", "strDOB"},
      {18, "strhexwstrPatientComments", ""},
      {19, "Contact/Address/strhexwstrPostalCode", "Contact/Address/strPostalCode"},
      {20, "Contact/Address/strhexwstrLine1", "Contact/Address/strLine1"},
      {21, "Contact/Address/strhexwstrLine2", ""},
      {22, "Contact/strhexwstrPhone1", "Contact/strPhone1"},
      {23, "Contact/strhexwstrPhone2", "Contact/strPhone2"},
      {24, "Contact/strhexwstrEmail", "Contact/strEmail"},
      {25, "strhexwstrDoctor", "strDoctor"},
  };
  const auto current = [&](const std::string& strPath) {
    // Through the thread's code page: what it cannot hold becomes its default character.
    return Wide(Narrow(DecodeHexWide(Argument(request, "PatientData/" + strPath))));
  };
  const auto older = [&](const std::string& strPath) { return Wide(Argument(request, "PatientData/" + strPath)); };
  CPatientData data;
  data.strPatientID = current("strhexwstrPatientID");
  const bool bCurrent = !data.strPatientID.empty();
  if (!bCurrent) data.strPatientID = older("strPatientID");
  for (const CField& field : kFields) {
    if (bCurrent)
      data.At(field.iPosition) = current(field.pszCurrent);
    else if (*field.pszOlder)
      data.At(field.iPosition) = older(field.pszOlder);
  }
  return data;
}

// Carries out a load on the user-interface thread. The patient, the slice settings, the flips and
// the scout image flag go into the document before LoadData is called, so the load finds them
// there. The volume file's path is noted before and after to tell a reload of the same volume from
// a change to another.
void CNexaInterface::InsiderLoadVolume(const std::string& strPayload) {
  CSmartLog_ log(m_iLogChannel, L"CNexaInterface::InsiderLoadVolume()");
  CSellanDoc* pDoc = m_pDocument;
  if (!pDoc) return;
  const CNode request = ReadRequest(strPayload);
  const std::wstring strFolder = Wide(Argument(request, "strVolumeFolder"));
  const std::wstring strVolumeID = Wide(Argument(request, "strVolumeID"));
  const std::wstring strCTTaskID = Wide(Argument(request, "strCTTaskID"));
  const std::wstring strStatusID = Wide(Argument(request, "strStatusID"));
  const int bHasScoutImage = StringToInt(Argument(request, "bHasScoutImage"));
  const bool bZInvert = StringToInt(Argument(request, "bCTZInvert")) != 0;
  const bool bXInvert = StringToInt(Argument(request, "bCTXInvert")) != 0;
  double dWindowWidth = RequestNumber(request, "SliceSettings/dWindowWidth");
  const double dWindowCenter = RequestNumber(request, "SliceSettings/dWindowCenter");
  const bool bNegative = StringToInt(Argument(request, "SliceSettings/bNegative")) != 0;
  const double dThickness = RequestNumber(request, "SliceSettings/dThicknessMM");
  C3DVectorD v3dY = ParseVectorTextA(Argument(request, "RotationHistory/v3ddY"));
  C3DVectorD v3dZ = ParseVectorTextA(Argument(request, "RotationHistory/v3ddZ"));

  pDoc->m_patientInformation = ReadPatientData(request);
  pDoc->m_szPatientID = pDoc->m_patientInformation.strPatientID;

  // Without a status ID the registry settings are read again first and the request's thickness and
  // window are applied after them, so the request has the last word. With a status ID neither is
  // applied, and the rotation vectors passed to LoadData are zero.
  if (strStatusID.empty()) {
    pDoc->ReloadRegistrySettings();
    for (const wchar_t* key : {SLNR_CURVE_ID, TMJ1_CURVE_ID})
      if (CPanoramaImageData* pPanorama = pDoc->GetPanoramaImageData(key)) pPanorama->SetThickness(dThickness);
    pDoc->m_xyzImageData.SetThickness(dThickness);
    // The single-precision value of 1e-6.
    constexpr double kLeast = 9.999999974752427e-7;
    // A width and a centre that are both practically zero count as not given, and the window stays
    // as it is. A width of 0 with a centre of 100 is still applied.
    if (std::fabs(dWindowWidth) >= kLeast || std::fabs(dWindowCenter) >= kLeast)
      pDoc->SetWindowRange(pDoc->m_hounsfieldUnits.ToHU(dWindowCenter),
                           pDoc->m_hounsfieldUnits.ToHUWidth(dWindowWidth), FALSE);
  } else {
    v3dY = C3DVectorD(0, 0, 0);
    v3dZ = C3DVectorD(0, 0, 0);
  }
  CAttitude& attitude = pDoc->GetAttitude(1);
  attitude.bZFlipped = bZInvert;
  attitude.bXFlipped = bXInvert;
  pDoc->m_bHasScoutImage = bHasScoutImage;

  const std::wstring strVolumeBefore = FindDataSetFile(pDoc->GetVolumeFolder(), pDoc->GetVolumeID(), L".svol");
  // The negative display is passed to LoadData as the sign of the width: 400 becomes -400. The
  // sign is changed only here because SetWindowRange above takes the width as the request gave it.
  if (bNegative) dWindowWidth = -dWindowWidth;
  const BOOL bLoaded = pDoc->LoadData(strFolder, strVolumeID, strStatusID, strCTTaskID, FALSE, v3dY, v3dZ,
                                      dWindowWidth, dWindowCenter, std::wstring());
  const std::wstring strVolumeAfter = FindDataSetFile(pDoc->GetVolumeFolder(), pDoc->GetVolumeID(), L".svol");
  log.LogFormatLineW(L"LoadData = %d", bLoaded);
  if (strStatusID.empty()) pDoc->ClearAirwayMarking();
  // The markings are rebuilt only when the load succeeded and the same volume file was open
  // before. The test for an empty path is needed because two empty paths would compare as equal.
  // On a first load the earlier path is empty, so nothing is rebuilt.
  if (bLoaded && !strVolumeAfter.empty() && plat::CompareNoCase(strVolumeBefore, strVolumeAfter) == 0)
    pDoc->MakeAirwayMarkingByState();
}

// Does the part of the job that may involve the user. The host was told only that the request was
// queued, so each outcome, including success, ends in FireSendDataToVarnelFinished. The window is
// looked up again because it may have closed while the request waited.
void CNexaInterface::InsiderSendDataToVarnel(const std::string& strPayload) {
  CSmartLog_ log(m_iLogChannel, L"CNexaInterface::InsiderSendDataToVarnel()");
  const HWND hWndVarnel = RequestWindow(ReadRequest(strPayload), "hwndVarnel", true);
  int iCode = 0;
  std::wstring strError;
  if (!hWndVarnel) {
    iCode = 6, strError = L"Invalid window handle";
  } else if (!m_pDocument || !m_pDocument->ChooseVarnelTemplate()) {
    // A missing document gives the same code as a choice that the user cancelled.
    iCode = 63, strError = L"User cancelled";
  } else if (const std::wstring& strTemplate = m_pDocument->m_strPrintTemplatePath;
             strTemplate.empty() || !plat::IsRegularFile(strTemplate)) {
    // This is the one failure that is also shown in the viewer. The message box comes before the
    // event, so the host hears of it once the user has closed the box.
    strError = Text(IDS_NO_VARNEL_TEMPLATE);
    AfxMessageBox(strError, MB_ICONERROR);
    iCode = 2;
  } else {
    // The job goes with the template chosen here.
    m_pDocument->m_strVarnelTemplate = strTemplate;
    m_pDocument->OnVarnel(hWndVarnel);
  }
  log.LogFormatLineW(L"Result = %d %ls", iCode, strError.c_str());
  FireSendDataToVarnelFinished(iCode, strError);
}

void CNexaInterface::FireSendDataToVarnelFinished(int iCode, const std::wstring& strError) {
  if (m_bStandAlone) return;
  CNode node("OnSendDataToVarnelFinished");
  node.GetOrCreatePath("ulReturnValue").Attribute("value").SetUnsignedLong(static_cast<std::uint32_t>(iCode));
  SetText(node, "strErrorString", strError);
  SendEvent(NodeRecord(node));
}

// --- events to the host -----------------------------------------------------------------------

std::string CNexaInterface::CallHost(const std::string& strMethod, const std::string& strPayload) {
  if (!m_pkwel_caller_on_object) return std::string();
  const std::string strReply = m_pkwel_caller_on_object->Call(strMethod, strPayload);
  const std::string strError = m_pkwel_caller_on_object->GetErrorText();
  // The text "Failed" alone could be the host's own reply. It counts as a lost call only when the
  // connection also has an error text.
  if (strReply != "Failed" || strError.empty()) return strReply;
  // The call failed on its connection (no answer in time, the host gone), which is shut now: the
  // call is lost. The loss is logged and shown, and a new connection takes the next call.
  CSmartLog_ log(kProductChannel, L"hL0s| CNexaInterface::CallHost()");
  const std::wstring strLost = plat::FromUtf8(strMethod) + L": " + plat::FromUtf8(strError);
  log.LogFormatLineErrorW(L"hL1s| Lost %ls", strLost.c_str());
  const bool bConnected = m_pkwel_caller_on_object->Connect("localhost", m_params.iSinkPort);
  if (!bConnected)
    log.LogFormatLineErrorW(L"hL2s| %ls", plat::FromUtf8(m_pkwel_caller_on_object->GetErrorText()).c_str());
  // Shown after the attempt to reconnect, so the one box can report both the lost message and
  // whether the link is open again.
  AfxMessageBox(L"The host application did not take a message of the viewer (" + strLost + L")." +
                    (bConnected ? L"" : L"\nThe link to the host application could not be opened again."),
                MB_ICONWARNING);
  return strReply;
}

std::string CNexaInterface::SendEvent(const std::string& strRecord) {
  const std::string strReply = CallHost("OnKwelEvent", strRecord);
  ParseAndDisplayErrors(strReply);
  return strReply;
}

// Reads the code from a reply's "ulReturnValue" and returns it as a signed number. A reply without
// that element, such as the empty one from CallHost, gives 0.
int CNexaInterface::ParseAndDisplayErrors(const std::string& rstrParam) {
  CSmartLog_ log(kProductChannel, L"8CVS| CNexaInterface::ParseAndDisplayErrors(rstrParam)");
  CXmlBin bin;
  bin.LoadFromText(rstrParam);
  log.LogFormatLineW(L"uwMT| XML = \n%s", bin.m_strData0.c_str());
  const CNode reply = bin.GetNode();
  const CNode* pValue = reply.FindChild("ulReturnValue");
  const std::string text = pValue ? pValue->GetAttribute("value").GetValue() : std::string();
  // As strtoul: blanks, an optional sign, digits up to the first other character.
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool bNegative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) bNegative = text[i++] == '-';
  // Capped at 2^32 after each digit in the loop below, so a long number cannot overflow 64 bits
  // and still shows as too large for 32.
  std::uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(text[i] - '0'), 0xFFFFFFFFull + 1);
  std::uint32_t result = value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
  // Negation wraps within 32 bits, so "-1" comes back as -1. An error sent as unsigned
  // "2147500037" likewise becomes -2147467259, which is kE_FAIL.
  if (bNegative) result = 0u - result;
  return static_cast<int>(result);
}

// Returns the name of the folder that contains the data folder. "D:/Data/P1/V1/" becomes
// "D:\Data\P1\V1", is cut to "D:\Data\P1" and gives "P1". A path with a single part has no
// containing folder and gives an empty text.
std::wstring CNexaInterface::TitleFolderName(const std::wstring& strDataFolder) {
  std::wstring folder = strDataFolder;
  for (wchar_t& c : folder)
    if (c == L'/') c = L'\\';
  while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  const std::size_t cut = folder.rfind(L'\\');
  if (cut == std::wstring::npos) return L"";
  folder.resize(cut);
  const std::size_t last = folder.rfind(L'\\');
  return last == std::wstring::npos ? folder : folder.substr(last + 1);
}

// Without a host the viewer writes its own title from the program name, the folder and the date.
// With a host only strTitle is sent, and the folder and the date have no effect.
void CNexaInterface::FireSetWindowTitle(const std::wstring& strDataFolder, const std::wstring& strTitle,
                                        const QDateTime& date) {
  std::wstring strDate;
  if (date.isValid()) {
    // The date and time in the user's form (the program's LC_TIME), as the other date texts.
    std::tm tm{};
    // A std::tm counts its years from 1900 and its months from 0, hence the two subtractions.
    tm.tm_year = date.date().year() - 1900, tm.tm_mon = date.date().month() - 1, tm.tm_mday = date.date().day();
    tm.tm_hour = date.time().hour(), tm.tm_min = date.time().minute(), tm.tm_sec = date.time().second();
    tm.tm_isdst = -1;
    wchar_t buffer[128] = {};
    const std::size_t n = std::wcsftime(buffer, std::size(buffer), L"%x %X", &tm);
    strDate = Text(IDS_EXPOSURE_DATE) + L": " + std::wstring(buffer, n);
  }
  if (m_bStandAlone) {
    const CWinApp* pApp = AfxGetApp();
    std::wstring strWindowTitle = (pApp ? pApp->m_pszAppName : std::wstring(L"Orvella")) + L" - " +
                                  TitleFolderName(strDataFolder);
    // An invalid date leaves strDate empty, and the title then ends with the folder name.
    if (!strDate.empty()) strWindowTitle += L" - " + strDate;
    if (CWnd* pMain = MainWindow()) pMain->SetWindowText(strWindowTitle);
    return;
  }
  CNode node("SetWindowTitle");
  SetText(node, "strTitle", strTitle);
  SendEvent(NodeRecord(node));
}

void CNexaInterface::FireLoadVolumeFinished(int iResult, const std::wstring& strError, const std::wstring& strVolumePath) {
  if (m_bStandAlone) return;
  CNode node("OnLoadVolumeFinished");
  // A negative result travels as its unsigned 32-bit value: -2147467259 is sent as 2147500037.
  // ParseAndDisplayErrors makes the reverse step for the host's replies.
  node.GetOrCreatePath("ulReturnValue").Attribute("value").SetUnsignedLong(static_cast<std::uint32_t>(iResult));
  SetText(node, "strErrorString", strError);
  SetText(node, "strVolumeFilePath", strVolumePath);
  SendEvent(NodeRecord(node));
}

void CNexaInterface::FireMovieSaved(const std::wstring& strPath, const std::wstring& strPatientID,
                                    const std::wstring& strCTTaskID, const std::wstring& strComments) {
  if (m_bStandAlone) return;
  std::wstring strType;
  const std::size_t slash = strPath.find_last_of(L"\\/");
  const std::size_t dot = strPath.rfind(L'.');
  // The dot counts only after the last slash, so "C:\a.b\film" has no type, while
  // "C:\a.b\film.AVI" gives "AVI", which the loop below turns into "avi". That loop changes only
  // the letters A to Z and so does not depend on a locale.
  if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) strType = strPath.substr(dot + 1);
  for (wchar_t& c : strType)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  CNode node("OnMovieSaved");
  SetText(node, "strPatientID", strPatientID);
  SetText(node, "strCTTaskID", strCTTaskID);
  node.GetOrCreatePath("strhexwstrFilePath").Attribute("value").SetHexWide(strPath);
  node.GetOrCreatePath("strhexwstrFileType").Attribute("value").SetHexWide(strType);
  node.GetOrCreatePath("strhexwstrComments").Attribute("value").SetHexWide(strComments);
  SendEvent(NodeRecord(node));
}

void CNexaInterface::FireShowScoutImage(const std::wstring& strCTTaskID) {
  if (m_bStandAlone) return;
  CNode node("OnShowScoutImage");
  SetText(node, "strCTTaskID", strCTTaskID);
  SendEvent(NodeRecord(node));
}

void CNexaInterface::FireStatusSaved(const std::wstring& strImagePath, const std::wstring& strStatusID,
                                     const std::wstring& strPatientID, const std::wstring& strVolumeID,
                                     const std::wstring& strCTTaskID) {
  if (m_bStandAlone) return;
  CNode node("OnStatusSaved");
  SetText(node, "strPatientID", strPatientID);
  SetText(node, "strCTTaskID", strCTTaskID);
  SetText(node, "strVolumeID", strVolumeID);
  SetText(node, "strImagePath", strImagePath);
  // The path goes out twice: above in the thread's code page, which may not hold all its
  // characters, and here as hexadecimal wide text, which keeps them.
  node.GetOrCreatePath("strhexwstrImagePath").Attribute("value").SetHexWide(strImagePath);
  SetText(node, "strStatusID", strStatusID);
  SendEvent(NodeRecord(node));
}

// Builds the record as a tree: the two IDs under the root, then one "CTDatasetInfo" for each
// dataset with its folder, its volume ID and one "strStatusID" for each saved state. A dataset
// without states simply has none of these elements.
std::string CNexaInterface::DatasetMapToString(const CDatasetMap& datasets, const std::wstring& strPatientID,
                                               const std::wstring& strCTTaskID, const std::wstring& strRootName) {
  CSmartLog_ log(kProductChannel, L"CNexaInterface::DatasetMapToString()");
  CXmlDocument doc;
  StartEventDocument(doc, strRootName);
  doc.IntoElement();
  AddValueElement(doc, L"strPatientID", strPatientID);
  AddValueElement(doc, L"strCTTaskID", strCTTaskID);
  for (const CDatasetInfo& dataset : datasets) {
    doc.AddElement(L"CTDatasetInfo");
    doc.IntoElement();
    AddValueElement(doc, L"strVolumeFolder", dataset.strVolumeFolder);
    AddValueElement(doc, L"strVolumeID", dataset.strVolumeID);
    for (const std::wstring& strStatusID : dataset.statusIDs) AddValueElement(doc, L"strStatusID", strStatusID);
    // Steps back out of the dataset, so the next "CTDatasetInfo" becomes its neighbour and not its
    // child.
    doc.LeaveElement();
  }
  return DocumentRecord(doc);
}

void CNexaInterface::FireExportRequest(const CDatasetMap& datasets) {
  if (m_bStandAlone) return;
  // Without a document the event still goes out, with empty IDs.
  const std::wstring strPatientID = m_pDocument ? m_pDocument->m_patientInformation.strPatientID : std::wstring();
  const std::wstring strTaskID = m_pDocument ? m_pDocument->m_szCTTaskID : std::wstring();
  SendEvent(DatasetMapToString(datasets, strPatientID, strTaskID, L"OnExportCTDataRequest"));
}

// Each entry of images is itself a small XML text, as MakeImageXml returns it, and is inserted as
// an element under the root. An empty list sends no event.
void CNexaInterface::FireImagesSaved(const std::vector<std::wstring>& images, const std::wstring& strPatientID) {
  if (m_bStandAlone || images.empty()) return;
  CXmlDocument doc;
  StartEventDocument(doc, L"OnImagesSaved");
  SetAt(doc, L"OnImagesSaved", L"strPatientID", strPatientID);
  // The images belong directly under the root, so the position is moved up from the patient ID
  // before they are added.
  doc.LeaveElement();
  for (const std::wstring& image : images) doc.AddSubDocument(image.c_str(), XML_ADD_AS_CHILD);
  SendEvent(DocumentRecord(doc));
}

void CNexaInterface::FireImageSaved(const CSavedImageInfo& image, const std::wstring& strPatientID) {
  FireImagesSaved({MakeImageXml(image)}, strPatientID);
}

void CNexaInterface::FireImagesSavedForPrint(const std::wstring& strRootFolder, const std::wstring& strImagePath,
                                             int iWidthPx, int iHeightPx, double dmmPixelSize,
                                             const std::wstring& strImageType, const std::wstring& strPatientID,
                                             const std::wstring& strMetadata) {
  // An image without width or height is not reported at all.
  if (m_bStandAlone || iWidthPx == 0 || iHeightPx == 0) return;
  const std::wstring root = L"OnImagesSavedForPrint";
  CXmlDocument doc;
  StartEventDocument(doc, root);
  SetAt(doc, root, L"strPatientID", strPatientID);
  SetAt(doc, root, L"strRootFolderForVarnel", strRootFolder);
  if (!strMetadata.empty()) {
    // The metadata is XML of its own and goes in as a child of "strMetadata" rather than as a
    // value. The image values that follow use absolute paths, so they still land under the root's
    // "Image".
    doc.AddElement(L"strMetadata");
    doc.AddSubDocument(strMetadata.c_str(), XML_ADD_AS_CHILD);
  }
  SetAt(doc, root, L"Image/strFilePath", strImagePath);
  SetAt(doc, root, L"Image/strImageFileType", strImageType);
  SetAt(doc, root, L"Image/ipxWidth", plat::FormatText(L"%d", iWidthPx));
  SetAt(doc, root, L"Image/ipxHeight", plat::FormatText(L"%d", iHeightPx));
  // The size in millimetres is the pixel count times the size of one pixel: 1000 pixels of 0.125
  // mm give "125". The format %g keeps six significant digits.
  SetAt(doc, root, L"Image/dmmWidth", plat::FormatText(L"%g", iWidthPx * dmmPixelSize));
  SetAt(doc, root, L"Image/dmmHeight", plat::FormatText(L"%g", iHeightPx * dmmPixelSize));
  SendEvent(DocumentRecord(doc));
}

void CNexaInterface::FireImagesSavedForDICOM(const std::vector<std::wstring>& images, const std::wstring& strPatientID,
                                             const std::wstring& strCTTaskID, BOOL bWriteToHDD,
                                             const std::wstring& strFolder, const std::wstring& strComments) {
  if (m_bStandAlone || images.empty()) return;
  const std::wstring root = L"OnImagesSavedForDICOM";
  CXmlDocument doc;
  StartEventDocument(doc, root);
  SetAt(doc, root, L"strPatientID", strPatientID);
  SetAt(doc, root, L"strCTTaskID", strCTTaskID);
  SetAt(doc, root, L"bWriteToHDD", bWriteToHDD ? L"1" : L"0");
  // Folder and comments are sent as hexadecimal wide text, and their elements are left out
  // altogether when the texts are empty.
  if (!strFolder.empty()) SetAt(doc, root, L"strhexwstrFolder", plat::FromUtf8(WStringToHexText(strFolder)));
  if (!strComments.empty()) SetAt(doc, root, L"strhexwstrComments", plat::FromUtf8(WStringToHexText(strComments)));
  doc.LeaveElement();
  for (const std::wstring& image : images) doc.AddSubDocument(image.c_str(), XML_ADD_AS_CHILD);
  SendEvent(DocumentRecord(doc));
}

std::wstring CNexaInterface::MakeImageXml(const CSavedImageInfo& image) {
  // The attribute "number" carries the image's type here, whereas MakeSliceImageXml puts the
  // image's own number there.
  CImageXml xml(image.iType);
  xml.Add(L"strImagePath", image.strImagePath);
  // The callers give the type text ("CT_X", "CT_OTHER" ...) in strComments, its number in iType.
  xml.Add(L"strImageType", image.strComments);
  xml.Add(L"dmmWidth", plat::FormatText(L"%g", image.dmmWidth));
  xml.Add(L"dmmHeight", plat::FormatText(L"%g", image.dmmHeight));
  xml.Add(L"uipxWidth", plat::FormatText(L"%d", image.iWidthPx));
  xml.Add(L"uipxHeight", plat::FormatText(L"%d", image.iHeightPx));
  xml.Add(L"strMetadataPath", image.strMetadataPath);
  return xml.Text();
}

// Scales a window value from a range of 8000 to the grey levels of the bit depth. For 8 bits, 2000
// gives 2000 * 256 = 512000, plus 4000 and divided by 8000, which is 64. A value of 8000 gives 256
// and is capped at the top level, 255.
unsigned CNexaInterface::WindowValueForBitDepth(int iValue, int iBitDepth) {
  // A depth of 32 is treated like 8 bits, with 256 levels. A depth outside 0 to 32 gives the range
  // 0, and the result is then 0.
  const long long range = iBitDepth == 32 ? 256 : (iBitDepth >= 0 && iBitDepth < 32 ? (1LL << iBitDepth) : 0);
  // MulDiv(value, range, 8000): rounded half away from zero, -1 when the result leaves 32 bits.
  const long long product = static_cast<long long>(iValue) * range;
  // Integer division cuts towards zero, so half the divisor is first added in the direction of the
  // sign. The product cannot overflow, as both factors are at most 2^31 in size.
  long long q = (product >= 0 ? product + 4000 : product - 4000) / 8000;
  if (q > INT_MAX || q < INT_MIN) q = -1;
  const unsigned value = static_cast<unsigned>(static_cast<int>(q));
  const unsigned top = static_cast<unsigned>(range - 1);
  return std::min(value, top);
}

std::wstring CNexaInterface::MakeSliceImageXml(const CSliceImageInfo& image) {
  CImageXml xml(image.iNumber);
  xml.Add(L"strImagePath", image.strImagePath);
  xml.Add(L"strImageType", image.strImageType);
  xml.Add(L"uipxWidth", plat::FormatText(L"%d", image.iWidthPx));
  xml.Add(L"uipxHeight", plat::FormatText(L"%d", image.iHeightPx));
  xml.Add(L"dmmPixelSize", plat::FormatText(L"%g", image.dmmPixelSize));
  xml.Add(L"dmmSliceThickness", plat::FormatText(L"%g", image.dmmSliceThickness));
  // Width and centre are both scaled by the image's own bit depth, which is sent along as
  // "iBitDepth". The same setting therefore gives different numbers for images of different depth:
  // 4000 becomes 128 at 8 bits and 2048 at 12 bits.
  xml.Add(L"uiWindowWidth", plat::FormatText(L"%u", WindowValueForBitDepth(image.iWindowWidth, image.iBitDepth)));
  xml.Add(L"uiWindowCenter", plat::FormatText(L"%u", WindowValueForBitDepth(image.iWindowCenter, image.iBitDepth)));
  xml.Add(L"iBitDepth", plat::FormatText(L"%d", image.iBitDepth));
  xml.Add(L"bIsColor", plat::FormatText(L"%d", image.bIsColor ? 1 : 0));
  return xml.Text();
}
