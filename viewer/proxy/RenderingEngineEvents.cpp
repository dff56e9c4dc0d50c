// The engine's events: the callback, the bounded hand-over to the user-interface thread, the
// dispatch by event name and the delivery of rendered images.
#include <chrono>
#include <cstdlib>
#include <memory>

#include "foundation/SmartLog.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/proxy/EngineEventWindow.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/proxy/SellanDoc.h"
#include "viewer/proxy/ProxyNodeValues.h"

namespace {

// Text that is not a number gives 0, which for an address means that there is no buffer.
long long ToInt64(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }
int ToInt(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

// A buffer the library allocated with array new for the receiver of an event.
using CLibraryBuffer = std::unique_ptr<unsigned char[]>;

// Makes the caller the owner of the buffer. Address 0 gives an empty owner that frees nothing. The
// address must be one the library handed over and nobody has taken yet, or the buffer would be
// freed twice.
CLibraryBuffer TakeAddress(long long llAddress) {
  return CLibraryBuffer(reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(llAddress)));
}

}  // namespace

// ---- library threads ----

std::string CRenderingEngine::RavoESinkCallback(const std::string& strName, const std::string& strText) {
  const CKwelEventHandlerMap* pMap = g_pEventHandlers.load();
  // Stays false when there is no handler map, so the buffers are freed in that case too.
  bool bFound = false;
  std::string reply = pMap ? pMap->Call(strName, strText, EKwelEventSource::Library, &bFound) : std::string();
  // The library hands its buffers over with the text: nobody takes them now.
  if (!bFound) FreeUndeliveredBuffers(strText, EKwelEventSource::Library);
  return reply;
}

// Hands an event from a library thread to the user-interface thread, waiting if the queue is full.
// The reply is "OK" on every path, so the sender cannot tell a dropped event from a queued one. An
// event that is not queued has its buffers freed here.
std::string CRenderingEngine::QueueKwelEvent(CRenderingEngine* pOwner, const std::string& strText,
                                             EKwelEventSource eSource) {
  if (!pOwner) {
    FreeUndeliveredBuffers(strText, eSource);
    return "OK";
  }
  auto pEvent = std::make_unique<CQueuedEvent>();
  pEvent->strText = strText;
  pEvent->eSource = eSource;
  CMessageQueue<CQueuedEvent>& queue = pOwner->m_queueEvents;
  bool bPushed = queue.Push(pEvent);
  if (!bPushed && !queue.IsClosing()) {
    // Full: wait for room, for the stop, or until the time-out. Several waiting producers may wake
    // for one free place, so a producer that loses the race waits again.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(pOwner->m_llSpaceTimeoutMs.load());
    while (!bPushed) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // The cast cuts off fractions, so less than one millisecond left already counts as expired.
      if (left.count() <= 0) break;
      if (queue.WaitForSpace(left) != CMessageQueue<CQueuedEvent>::EWait::Space) break;
      bPushed = queue.Push(pEvent);
      if (!bPushed && queue.IsClosing()) break;
    }
  }
  // The message is posted only after the push, so that its handler finds the event. A failed push
  // leaves pEvent with its owner here, and the other branch relies on that to read the text.
  if (bPushed)
    pOwner->m_pWindow->PostMessage(WMU_KWELEVENT_RECEIVED, 0, 0);
  else
    FreeUndeliveredBuffers(pEvent->strText, pEvent->eSource);
  return "OK";
}

// Only events from the library carry addresses that may be freed. Text that does not load as XML
// yields no addresses, and nothing is freed.
void CRenderingEngine::FreeUndeliveredBuffers(const std::string& strText, EKwelEventSource eSource) {
  if (eSource != EKwelEventSource::Library) return;
  CXmlBin event;
  if (!event.LoadFromText(strText)) return;
  FreeUndeliveredBuffers(event.GetNode(), eSource);
}

void CRenderingEngine::FreeUndeliveredBuffers(const CNode& node, EKwelEventSource eSource) {
  if (eSource != EKwelEventSource::Library || node.GetName() != "OnRenderingFinished") return;
  // The returned owner is a temporary: it frees the buffer at the end of the statement.
  TakeAddress(ToInt64(proxynode::Value(node, "pucImage")));
  TakeAddress(ToInt64(proxynode::Value(node, "pucImage2")));
}

// ---- user-interface thread ----

void CRenderingEngine::AwaitRenderResult(const std::string& strThreadId) {
  // The id must be registered before its result is handled, or OnRenderingFinished drops an image
  // passed by address. Empty ids are ignored, and an id added twice counts once.
  if (!strThreadId.empty()) m_setAwaitedRenders.insert(strThreadId);
}

bool CRenderingEngine::IsAwaitingRenderResult(const std::string& strThreadId) const {
  return m_setAwaitedRenders.count(strThreadId) != 0;
}

// Takes one event from the queue per message; the message parameters are only logged. Returns 0
// when the queue is empty, 2 for an event of another engine instance, and 1 otherwise, even for an
// unknown event name.
LRESULT CRenderingEngine::OnKwelEventReceived(WPARAM wParam, LPARAM lParam) {
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.PrintfToWide("CRenderingEngine::OnKwelEventReceived(wParam = %d, lParam = %d)", static_cast<int>(wParam),
                   static_cast<int>(lParam));
  // A message posted before a Shutdown (or before the queue reopened) finds nothing to take.
  const std::unique_ptr<CQueuedEvent> pEvent = m_queueEvents.TryPop();
  if (!pEvent) return 0;
  CXmlBin event;
  event.LoadFromText(pEvent->strText);
  const CNode node = event.GetNode();
  // The reference points into node, so node must stay a named local for as long as strName is
  // used.
  const std::string& strName = node.GetName();

  const std::string strInstanceId = proxynode::Value(node, "strInstanceId");
  if (strInstanceId != m_strRavoEngineInstanceId) {
    log.PrintfToWide("E9Zz| Unknown Instance ID: %s", strInstanceId.c_str());
    log.PrintfToWide("MtvD| strEventHandlerName = %s", strName.c_str());
    // OnRenderingFinished is not reached for a foreign instance, so its two duties are done here:
    // the id stops being awaited and the buffers are freed.
    if (strName == "OnRenderingFinished") m_setAwaitedRenders.erase(proxynode::Value(node, "strThreadId"));
    FreeUndeliveredBuffers(node, pEvent->eSource);
    return 2;
  }

  if (strName == "OnRenderingFinished") {
    OnRenderingFinished(event, pEvent->eSource);
  } else if (strName == "OnProgress") {
    // Progress events share one name and are told apart by the job id. An id not listed here is
    // ignored without a log line.
    const std::string strJobId = proxynode::Value(node, "strJobId");
    if (strJobId == "LoadVolume") {
      if (m_pDoc) m_pDoc->OnLoadProgress(static_cast<float>(plat::ParseDouble(proxynode::Value(node, "fPercentage"))));
    } else if (strJobId == "MakeAirwayMarking") {
      OnMakeAirwayMarkingProgress(event);
    } else if (strJobId == "CreateMovie") {
      OnCreateMovieProgress(event);
    }
  } else if (strName == "OnEventQuitRequest") {
    log.PrintfToWide("EW9S| CRenderingEngine::OnEventQuitRequest(rxmlbin)");
    Shutdown();
  } else if (strName == "OnLoadVolumeFinished") {
    OnLoadVolumeFinished(event);
  } else if (strName == "OnMakeCumulativeFrequencyTableFinished") {
    OnMakeCumulativeFrequencyTableFinished(event);
  } else if (strName == "OnMakeAirwayMarkingFinished") {
    OnMakeAirwayMarkingFinished(event);
  } else if (strName == "OnCreatingMovieFinished") {
    OnCreateMovieFinished(event);
  } else {
    log.PrintfToWide("Unknown KWEL Event");
  }
  return 1;
}

// Delivers one rendered image, whose pixels come either by address or inside the event. The local
// owners free buffers passed by address on every return, so pucFirst and pucSecond must not be
// kept beyond this call.
void CRenderingEngine::OnRenderingFinished(const CXmlBin& event, EKwelEventSource eSource) {
  CSmartLog_ log(m_iLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.PrintfToWide("nhWA| CRenderingEngine::OnRenderingFinished(rxmlbin)");
  const CNode node = event.GetNode();
  const int iBytePerPixel = ToInt(proxynode::Value(node, "iBytePerPixel"));
  const int iBytePerPixel2 = ToInt(proxynode::Value(node, "iBytePerPixel2"));
  const int iHeight = ToInt(proxynode::Value(node, "iHeight"));
  const int iWidth = ToInt(proxynode::Value(node, "iWidth"));
  const unsigned long ulImageType = std::strtoul(proxynode::Value(node, "ulImageType").c_str(), nullptr, 10);
  const long long llImage = ToInt64(proxynode::Value(node, "pucImage"));
  const long long llImage2 = ToInt64(proxynode::Value(node, "pucImage2"));
  const std::string strThreadId = proxynode::Value(node, "strThreadId");
  // Buffers by address: taken over only from the loaded library for an awaited job; an address
  // from anywhere else is neither read nor freed.
  const bool bFromLibrary = eSource == EKwelEventSource::Library;
  // The erase both tests and consumes the id, so a second result with the same id is no longer
  // awaited. Because the source is tested first, an event from elsewhere cannot use up an awaited
  // id.
  const bool bAwaited = bFromLibrary && m_setAwaitedRenders.erase(strThreadId) != 0;
  CLibraryBuffer pImage, pImage2;
  // Events without any address skip this check and go on even when their id is not awaited.
  if (llImage != 0 || llImage2 != 0) {
    if (bFromLibrary) {
      pImage = TakeAddress(llImage);
      pImage2 = TakeAddress(llImage2);
    }
    if (!bFromLibrary || !bAwaited || llImage == 0) {
      log.PrintfToWide("nhWB| Result of %s not taken (awaited = %d, from the library = %d)", strThreadId.c_str(),
                       bAwaited ? 1 : 0, bFromLibrary ? 1 : 0);
      return;  // the buffers taken above go now
    }
  }
  // A second pixel size of 0 is valid and means that there is no second image.
  if (iWidth <= 0 || iHeight <= 0 || iBytePerPixel <= 0 || iBytePerPixel2 < 0) return;
  // Widened before multiplying: 50000 x 50000 pixels would overflow a 32-bit int.
  const long long llPixels = static_cast<long long>(iWidth) * iHeight;

  unsigned char* pucFirst = pImage.get();
  unsigned char* pucSecond = pImage2.get();
  long long llMemory = 0;  // unchecked for buffers by address
  if (!pImage) {
    // The pixels travel in the event's second string, the second image behind the first.
    log.PrintfToWide("rz5y| ");
    const std::string& data = event.m_strData1;
    const long long llFirst = llPixels * iBytePerPixel;
    const long long llSecond = llPixels * iBytePerPixel2;
    // For 512 x 512 pixels with 2 bytes and a second image of 1 byte, the first needs 524288 bytes
    // and both need 786432. Data shorter than the first figure is dropped; between the two, only
    // the first image is used.
    if (static_cast<long long>(data.size()) < llFirst) return;
    pucFirst = reinterpret_cast<unsigned char*>(const_cast<char*>(data.data()));
    llMemory = static_cast<long long>(data.size());
    if (iBytePerPixel2 > 0 && static_cast<long long>(data.size()) >= llFirst + llSecond) pucSecond = pucFirst + llFirst;
  }

  C3DSlicePlane plane;
  const std::string& strPlane = event.m_strData2;
  // Rounds the length down to whole 16-bit units: 7 bytes are read as 6.
  plane.ReadXML(plat::FromUtf16LEBytes(strPlane.data(), strPlane.size() / 2 * 2));
  // Set after ReadXML, so that the size of the delivered image overrides any size in the plane's
  // XML.
  plane.iWidthPx = iWidth;
  plane.iHeightPx = iHeight;
  if (!m_pDoc) return;

  // While images are held, a result of type 1 falls through to the slice path, where one with 4
  // bytes per pixel is dropped, and m_bRavoImageArrived is not set.
  if (ulImageType == 1 && !m_bHoldRavoImages) {
    if (iBytePerPixel == 4) {
      CArray2D<RGBQUAD> image;
      image.SetBounds(0, iWidth - 1, 0, iHeight - 1, reinterpret_cast<RGBQUAD*>(pucFirst), llMemory);
      m_pDoc->OnRavoRendered(plane, image, plane.szUID);
    }
    // Set for any pixel size, even when no image was passed on.
    m_pDoc->m_bRavoImageArrived = true;
    return;
  }
  // The slice path handles 16-bit samples only.
  if (iBytePerPixel != 2) return;
  CArray2D<unsigned short> image;
  image.SetBounds(0, iWidth - 1, 0, iHeight - 1, reinterpret_cast<unsigned short*>(pucFirst), llPixels * 2);
  CArray2D<unsigned char> mask;  // one zero sample
  if (pucSecond && iBytePerPixel2 > 0)
    mask.SetBounds(0, iWidth - 1, 0, iHeight - 1, pucSecond, llPixels * iBytePerPixel2);
  // Whether a mask is passed depends on the declared pixel size, not on pucSecond: if a second
  // image was declared but did not arrive, the document gets the default mask instead of null.
  m_pDoc->OnSliceRendered(plane, image, iBytePerPixel2 != 0 ? &mask : nullptr, plane.szUID);
}
