// The proxy object, the library binding, the call primitive and the lifecycle commands.
#include "viewer/proxy/RenderingEngine.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/proxy/EngineEventWindow.h"
#include "viewer/proxy/SellanDoc.h"
#include "viewer/proxy/ProxyNodeValues.h"

std::atomic<RavoEForwardProxyFunc> g_pfnRavoEForward{nullptr};
std::atomic<CKwelEventHandlerMap*> g_pEventHandlers{nullptr};

namespace {

// One handler map for the process: the library keeps the callback after a proxy has gone, so the
// map it reaches through g_pEventHandlers is never destroyed.
CKwelEventHandlerMap& ProcessHandlerMap() {
  static CKwelEventHandlerMap& map = *new CKwelEventHandlerMap;
  return map;
}

std::string Narrow(const std::wstring& text) { return plat::ToUtf8(text); }

// The proxy that owns the process's handler map: the one constructed last. An older proxy that
// shuts down or goes leaves the map of its successor alone.
std::atomic<const CRenderingEngine*> g_pCurrentProxy{nullptr};

}  // namespace

// ---- handler map ----

void CKwelEventHandlerMap::Set(CRenderingEngine* pOwner, const std::string& strName, KwelEventHandler pfnHandler) {
  // The map has one owner for all names: each Set replaces it together with the handler, under the
  // exclusive lock, so that a call never sees a handler paired with the wrong proxy.
  std::unique_lock<std::shared_mutex> hold(m_lock);
  m_pOwner = pOwner;
  m_handlers[strName] = pfnHandler;
}

void CKwelEventHandlerMap::Clear() {
  std::unique_lock<std::shared_mutex> hold(m_lock);
  m_handlers.clear();
  m_pOwner = nullptr;
}

std::string CKwelEventHandlerMap::Call(const std::string& strName, const std::string& strText,
                                       EKwelEventSource eSource, bool* pbFound) const {
  // The shared lock is held until the handler has returned, which keeps the owner valid during the
  // call. A handler must therefore not call Set or Clear on this map, since both need the lock
  // exclusively.
  std::shared_lock<std::shared_mutex> hold(m_lock);
  const auto it = m_handlers.find(strName);
  // A name registered with a null handler counts as not found.
  if (pbFound) *pbFound = it != m_handlers.end() && it->second;
  if (it == m_handlers.end() || !it->second) return {};
  return it->second(m_pOwner, strText, eSource);
}

// ---- replies ----

std::string CRenderingEngine::CReply::Value(const std::string& strPath) const {
  return proxynode::Value(node, strPath);
}

CRenderingEngine::CReply CRenderingEngine::DecodeReply(const std::string& strReply) {
  CReply reply;
  if (strReply.empty()) return reply;
  const bool bTriple = reply.bin.LoadFromText(strReply);
  int iParse = -1;
  reply.node = reply.bin.GetNode(&iParse);
  // Both the triple and its node must parse. Otherwise the code stays kNoReply, while bin and node
  // keep whatever could be read, for instance for a log line.
  reply.bReceived = bTriple && iParse == 0;
  if (!reply.bReceived) return reply;
  const std::string code = reply.Value("ulReturnValue");
  char* end = nullptr;
  const unsigned long long value = code.empty() ? 0 : std::strtoull(code.c_str(), &end, 10);
  // Only a complete decimal number up to 0xFFFFFFFF replaces kNoReply. "0" means success; "12x",
  // "4294967296" and a missing value leave a reply that was received but did not succeed. The
  // minus sign is tested separately because strtoull accepts it, so "-0" would otherwise pass as
  // success.
  if (!code.empty() && end && *end == '\0' && code[0] != '-' && value <= 0xFFFFFFFFull)
    reply.ulReturnValue = static_cast<std::uint32_t>(value);
  return reply;
}

// ---- construction ----

CRenderingEngine::CRenderingEngine() : CRenderingEngine(DefaultRavoELibraryPath()) {}

CRenderingEngine::CRenderingEngine(std::wstring strLibraryPath)
    : m_strLibraryPath(std::move(strLibraryPath)), m_mapEventHandlers(ProcessHandlerMap()) {
  m_iLogChannel = CSmartLog_::GetLogChannelId("Orvella");
  {
    const CRegistryEx key(HKEY_CURRENT_USER, L"Software\\Halvex\\RavoE\\Debug");
    // Only the lowest bit decides: 1 and 3 switch it on, 0 and 2 leave it off.
    m_bUseCuda = (key.ReadDWord(L"dwUseCuda", 0) & 1) != 0;
  }
  // Handlers of an earlier proxy go before this one becomes current, so no event reaches the old
  // owner through the map. The map then stays empty until Initialize_ registers the event handler.
  m_mapEventHandlers.Clear();
  g_pCurrentProxy.store(this);
  g_pEventHandlers.store(&m_mapEventHandlers);
  m_pWindow = std::make_unique<CEngineEventWindow>([this](UINT uiMessage, WPARAM wParam, LPARAM lParam) -> LRESULT {
    return uiMessage == WMU_KWELEVENT_RECEIVED ? OnKwelEventReceived(wParam, lParam) : 0;
  });
  CSmartLog_ log(m_iLogChannel, L"CRenderingEngine::CRenderingEngine()");
}

CRenderingEngine::~CRenderingEngine() {
  Shutdown();
  const CRenderingEngine* pMe = this;
  // The exchange succeeds only while this proxy is still the current one. It works on the copy pMe
  // because a failed exchange overwrites its first argument with the value found.
  if (g_pCurrentProxy.compare_exchange_strong(pMe, nullptr)) {
    m_mapEventHandlers.Clear();
    g_pEventHandlers.store(nullptr);
  }
  m_pWindow.reset();
}

std::wstring CRenderingEngine::DefaultRavoELibraryPath() {
  std::filesystem::path program(Narrow(plat::GetModuleFileName()));
  return plat::FromUtf8((program.parent_path() / "libRavoE.so").string());
}

bool CRenderingEngine::IsRenderingLibraryPresent() const {
  std::error_code ec;
  // With the error code the check does not throw when the path cannot be examined; it then counts
  // as absent. A file that exists may still fail to load in Initialize_.
  return std::filesystem::exists(std::filesystem::path(Narrow(m_strLibraryPath)), ec);
}

int CRenderingEngine::ResolutionExponent(int iResolution) {
  int iExponent = 1;
  // p is 2 to the power iExponent throughout, so the loop ends at the first power not below
  // iResolution: 1000 and 1024 both give 10, and anything up to 2, negative numbers included,
  // gives 1. The wide type keeps the doubling from overflowing near the largest int.
  for (long long p = 2; p < iResolution; p *= 2) ++iExponent;
  return iExponent;
}

// Zero and negative times are ignored and the previous limit stays.
void CRenderingEngine::SetEventSpaceTimeout(std::chrono::milliseconds timeout) {
  if (timeout.count() > 0) m_llSpaceTimeoutMs.store(timeout.count());
}

// ---- binding ----

BOOL CRenderingEngine::Initialize_(CEngineDocument* pDoc) {
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.PrintfToWide("8QQE| CRenderingEngine::Initialize_(pDoc = 0x%p)", static_cast<void*>(pDoc));
  m_pDoc = pDoc;
  // A proxy that is already bound only takes the new document and sends InitEngine again; the
  // queue, the handler and the loaded library stay as they are.
  if (m_pLibrary) return InitEngine() ? TRUE : FALSE;

  // The queue and the handler are made ready before the library receives the callback, so an event
  // raised during its initialisation already has somewhere to go.
  m_queueEvents.Reopen();
  m_mapEventHandlers.Set(this, "OnKwelEvent", &CRenderingEngine::QueueKwelEvent);
  log.PrintfToWide("LE3a| KWEL_DLL_Sink started");

  m_pLibrary = new CRavoELibrary;
  const std::string path = Narrow(m_strLibraryPath);
  if (!m_pLibrary->m_hModule) m_pLibrary->m_hModule = plat::LoadLibrary(path);
  if (m_pLibrary->m_hModule)
    m_pLibrary->m_pfnInit = reinterpret_cast<PFN_g_InitFunc>(plat::GetProcAddress(m_pLibrary->m_hModule, "g_InitFunc"));
  if (!m_pLibrary->m_hModule || !m_pLibrary->m_pfnInit) {
    const std::string error = plat::LastLibraryError();
    log.PrintfToWide("sCHM| Connection to %s failed", path.c_str());
    if (!error.empty()) log.PrintfToWide("sCHN| %s", error.c_str());
    delete m_pLibrary;  // a module that was loaded stays loaded
    // Back to unbound, so that a later Initialize_ tries the whole binding again instead of taking
    // the short way above.
    m_pLibrary = nullptr;
    return FALSE;
  }
  RavoEForwardProxyFunc pfnForward = nullptr;
  m_pLibrary->m_pfnInit(&CRenderingEngine::RavoESinkCallback, &pfnForward);
  // If the library left the pointer null, CallRavoE answers with an empty text and InitEngine
  // below fails.
  g_pfnRavoEForward.store(pfnForward);
  log.PrintfToWide("AB33| Connection to %s is established", path.c_str());
  // A failure here leaves the library bound: IsBound stays true although Initialize_ returns
  // FALSE.
  return InitEngine() ? TRUE : FALSE;
}

// ---- call primitive ----

std::string CRenderingEngine::CallRavoE(const CRavoELibrary* pLibrary, const std::string& strCommand,
                                        const std::string& strPayload) {
  (void)pLibrary;
  // Loaded once, so that the test and the call use the same pointer.
  const RavoEForwardProxyFunc pfnForward = g_pfnRavoEForward.load();
  return pfnForward ? pfnForward(strCommand, strPayload) : std::string();
}

CNode CRenderingEngine::NewCommandNode(const std::string& strCommand, bool bWithInstance) const {
  CNode node(strCommand);
  if (bWithInstance) node.GetOrCreatePath("strInstanceId").Attribute("value").AssignValue(m_strRavoEngineInstanceId);
  return node;
}

CRenderingEngine::CReply CRenderingEngine::SendCommand(const std::string& strCommand, const CXmlBin& request) {
  if (!m_pLibrary) return CReply();
  return DecodeReply(CallRavoE(m_pLibrary, strCommand, request.SaveToString()));
}

CRenderingEngine::CReply CRenderingEngine::SendNode(const CNode& node) {
  CXmlBin request;
  request.SetNode(node);
  // The node's name doubles as the command name, so the command and its payload cannot disagree.
  return SendCommand(node.GetName(), request);
}

// ---- lifecycle commands ----

bool CRenderingEngine::InitEngine() {
  if (!m_pLibrary) return false;
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.PrintfToWide("WtXc| CRenderingEngine::InitEngine()");
  log.PrintfToWide("4ggC| KWEL_Call(InitEngine)");
  // Sent without an instance identifier, because it is this reply that assigns one.
  const CReply reply = SendNode(NewCommandNode("InitEngine", false));
  if (!reply.Succeeded()) {
    log.PrintfToWide("%s", reply.bin.m_strData0.c_str());
    return false;
  }
  if (m_pDoc) {
    CRavoEVersionInfo& v = m_pDoc->m_ravoEVersion;
    // The application name arrives as hexadecimal text, the other version fields as code page
    // text. A child that is missing reads as empty without an error, so the paths must match the
    // reply's names exactly, as with strGetCompanyName.
    v.strAppName = DecodeHexWide(reply.Value("VersionInfo/strhexwstrAppName"));
    v.strFileVersion = plat::CodePageToWide(reply.Value("VersionInfo/strFileVersion"));
    v.strProductVersion = plat::CodePageToWide(reply.Value("VersionInfo/strProductVersion"));
    v.strProductName = plat::CodePageToWide(reply.Value("VersionInfo/strProductName"));
    v.strPrivateBuild = plat::CodePageToWide(reply.Value("VersionInfo/strPrivateBuild"));
    v.strOriginalFilename = plat::CodePageToWide(reply.Value("VersionInfo/strOriginalFilename"));
    v.strCompanyName = plat::CodePageToWide(reply.Value("VersionInfo/strGetCompanyName"));
    v.strBuildDate = plat::CodePageToWide(reply.Value("VersionInfo/strBuildDate"));
    v.strBuildTime = plat::CodePageToWide(reply.Value("VersionInfo/strBuildTime"));
    m_pDoc->m_iMaxCuttingPlane = static_cast<int>(std::strtol(reply.Value("Constants/uiMaxCuttingPlane").c_str(), nullptr, 10));
  }
  const int iMax = static_cast<int>(std::strtol(reply.Value("Constants/uiMaxRavoImageResolution").c_str(), nullptr, 10));
  const int iMin = static_cast<int>(std::strtol(reply.Value("Constants/uiMinRavoImageResolution").c_str(), nullptr, 10));
  // From here on NewCommandNode puts this identifier into each command that carries an instance.
  m_strRavoEngineInstanceId = reply.Value("Constants/strInstanceId");
  log.PrintfToWide("MKFr| m_strRavoEngineInstanceId = %s", m_strRavoEngineInstanceId.c_str());
  // The exponents of the largest and smallest volume-rendering image size.
  ViewerGlobals().iRavoMaxResolutionExponent = ResolutionExponent(iMax);
  // A constant missing from the reply was read as 0 and gives exponent 1; a size of 2048 would
  // give 11.
  ViewerGlobals().iRavoMinResolutionExponent = ResolutionExponent(iMin);
  return true;
}

bool CRenderingEngine::SendLifecycleCommand(const char* pszCommand, const char* pszEntry, const char* pszCall,
                                            const char* pszFailure) {
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  // The entry line is logged even when unbound, the call line only when the command is really
  // sent. The texts go through "%s" so that a percent sign in them is not taken as a format.
  log.PrintfToWide("%s", pszEntry);
  if (!m_pLibrary) return false;
  log.PrintfToWide("%s", pszCall);
  const CReply reply = SendNode(NewCommandNode(pszCommand));
  if (!reply.Succeeded()) {
    log.PrintfToWide("%s", pszFailure);
    return false;
  }
  return true;
}

bool CRenderingEngine::FinalizeEngine() {
  return SendLifecycleCommand("FinalizeEngine", "Oad3| CRenderingEngine::FinalizeEngine()",
                              "ilty| KWEL_Call(FinalizeEngine)", "b4qV| Failed to finalize engine.");
}

bool CRenderingEngine::ReleaseVolume() {
  return SendLifecycleCommand("ReleaseVolume", "O4d3| CRenderingEngine::ReleaseVolume()",
                              "iity| KWEL_Call(ReleaseVolume)", "baqV| Failed to release volume.");
}

void CRenderingEngine::CancelJob(const std::string& strThreadId) {
  // The job leaves the awaited set before the command goes out, and even when unbound, so a result
  // that still arrives is no longer treated as awaited.
  m_setAwaitedRenders.erase(strThreadId);
  if (!m_pLibrary) return;
  CNode node = NewCommandNode("CancelJob");
  node.GetOrCreatePath("strThreadId").Attribute("value").AssignValue(strThreadId);
  SendNode(node);  // the reply is not examined
}

void CRenderingEngine::UnloadAllImplants() {
  if (!m_pLibrary) return;
  CNode node = NewCommandNode("UnloadImplant");
  node.GetOrCreatePath("strImplantId").Attribute("value").AssignValue("");
  SendNode(node);
}

void CRenderingEngine::Shutdown() {
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.PrintfToWide("TatY| CRenderingEngine::Shutdown()");
  // The queue first: a job thread waiting for room is released before the engine is released.
  CloseEventQueue();
  // These three need m_pLibrary, so they come before it is deleted, and the instance is finalised
  // last because the other two commands still name it. Their results are ignored: a failed step
  // does not stop the rest. On a second Shutdown the pointer is null and nothing is sent.
  UnloadAllImplants();
  ReleaseVolume();
  FinalizeEngine();
  delete m_pLibrary;  // the module stays loaded and keeps the callback
  m_pLibrary = nullptr;
  // Clear waits for handler calls in progress. With the queue already closed, none of them can
  // still be waiting for room, which would hold up this thread until the time limit.
  if (g_pCurrentProxy.load() == this) m_mapEventHandlers.Clear();
  m_setAwaitedRenders.clear();
}

void CRenderingEngine::CloseEventQueue() {
  // Close hands back the events nobody has taken; no message will dispatch them any more, so their
  // pixel buffers have to be released here.
  for (const auto& pEvent : m_queueEvents.Close()) FreeUndeliveredBuffers(pEvent->strText, pEvent->eSource);
}

// ---- C exports ----

std::size_t g_CallBackwardProxyFunc(const char* pszMethod, const char* pData, std::size_t nDataBytes, char** ppReply) {
  // No exception may leave through the C interface; a failure, a lack of memory included, is
  // answered with 0.
  try {
    const CKwelEventHandlerMap* pMap = g_pEventHandlers.load();
    // A null pData is accepted only together with a length of 0.
    if (!pMap || !pszMethod || !ppReply || (!pData && nDataBytes > 0)) return 0;
    bool bFound = false;
    const std::string data = nDataBytes > 0 ? std::string(pData, nDataBytes) : std::string();
    const std::string reply = pMap->Call(pszMethod, data, EKwelEventSource::Export, &bFound);
    // A missing handler and an empty reply look the same to the caller: 0, with *ppReply
    // untouched. The size must be checked before the pointer is used.
    if (!bFound || reply.empty()) return 0;
    // The array has no terminating zero, so the returned size is its only length. It belongs to
    // the caller, who gives it back through g_DeleteCharArrayOnApp.
    char* pArray = new char[reply.size()];
    std::memcpy(pArray, reply.data(), reply.size());
    *ppReply = pArray;
    return reply.size();
  } catch (...) {
    return 0;
  }
}

// Pairs with the new[] in g_CallBackwardProxyFunc, so that the array is released by the same
// allocator; null does nothing.
void g_DeleteCharArrayOnApp(char* pArray) { delete[] pArray; }
