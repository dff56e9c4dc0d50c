// The main window's event handlers and the raising of events: each handler runs on the job
// thread that calls it, builds the event text from the job's record and passes it to the
// caller's callback before it returns.
#include "rendering/engine/MainWndEvents.h"

#include <cstdint>
#include <exception>
#include <memory>

#include "foundation/SmartLog.h"
#include "rendering/engine/CreateMovieParams.h"
#include "rendering/engine/CumulativeFrequencyTableResult.h"
#include "rendering/engine/EngineAccess.h"
#include "rendering/engine/EventTexts.h"
#include "rendering/engine/LoadVolumeEvent.h"
#include "rendering/engine/LoadVolumeParams.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/engine/MakeAirwayMarkingParams.h"
#include "rendering/engine/ProgressPercentage.h"
#include "rendering/engine/RavoEMainWnd.h"
#include "rendering/engine/RenderedImageInfo.h"
#include "rendering/frame/RavoEApp.h"
#include "rendering/frame/RavoESettings.h"
#include "rendering/volume/Array2D.h"
#include "rendering/volume/Bmp.h"

namespace {

// The casts give the log formats exactly the integer types that %llu and %lld expect, whatever
// types WPARAM and LPARAM are on the platform.
unsigned long long W(WPARAM wParam) { return static_cast<unsigned long long>(wParam); }
long long L(LPARAM lParam) { return static_cast<long long>(lParam); }

// Raises the event through the running library; -1 when the library has no event generator.
int Fire(const CXmlBin& event, bool* pbDelivered) {
  // A missing library object counts as a failed raise and as "not delivered" together. Callers
  // that hand over nothing in the event pass null for pbDelivered and look at the result at most.
  CRavoEApp* pApp = GetRavoEApp();
  if (!pApp) {
    if (pbDelivered) *pbDelivered = false;
    return -1;
  }
  return pApp->FireOnKwelEvent(event.SaveToString(), pbDelivered);
}

void LogEventXml(const CRavoEMainWnd& wnd, CSmartLog_& log, const CXmlBin& event) {
  if (wnd.m_bLogXmlEvents) log.PrintfToWide("Ev09| XML = \n%s", event.m_strData0.c_str());
}

// The undelivered render as a grey bitmap in the debug folder: one byte per pixel, the high byte
// of 16-bit pixels and the first channel of the others.
void SaveUndeliveredImage(CSmartLog_& log, int iWidth, int iHeight, int iBytePerPixel, const unsigned char* pucImage) {
  // The array below takes inclusive upper bounds, so a width or height of 0 would give a range of
  // 0 to -1.
  if (iWidth <= 0 || iHeight <= 0) return;
  try {
    CArray2D<unsigned char> image(0, iWidth - 1, 0, iHeight - 1);
    // Without a buffer or a pixel size nothing is copied, but the bitmap is still created and
    // saved.
    if (pucImage && iBytePerPixel > 0) {
      const std::size_t step = static_cast<std::size_t>(iBytePerPixel);
      // 16-bit pixels are stored low byte first, so offset 1 picks the high byte: 0x1234 lies in
      // memory as 34 12 and gives 12.
      const std::size_t offset = iBytePerPixel == 2 ? 1 : 0;
      // Rows follow each other without padding. Pixel (3, 2) of a 16-bit image 100 wide is read at
      // (2 * 100 + 3) * 2 + 1 = 407. The index is computed in size_t so that large images don't
      // overflow int.
      for (int y = 0; y < iHeight; ++y)
        for (int x = 0; x < iWidth; ++x)
          image(x, y) = pucImage[(static_cast<std::size_t>(y) * static_cast<std::size_t>(iWidth) + x) * step + offset];
    }
    CBmp_<0> bmp;
    bmp.Create(image);
    bmp.Save(GetRavoEDebugFilePath(L"RavoD_ravoerror.bmp"));
  } catch (const std::exception& e) {
    // A failed save must end here: the caller still holds the image buffers as raw pointers and
    // frees them after this call, which an escaping exception would skip.
    log.PrintfToWide("Ev08| Exception: %s", e.what());
  }
}

}  // namespace

// Only logs the call. Neither parameter is used as a pointer, so nothing is taken over from the
// sender.
LRESULT CRavoEMainWnd::OnMessageKwelListenThreadEnd(WPARAM wParam, LPARAM lParam) {
  CSmartLog_ log(m_iLogChannel);
  log.LogFormatA("Ev01| CRavoEMainWnd::OnMessageKwelListenThreadEnd(wParam = %llu, lParam = %lld)", W(wParam),
                 L(lParam));
  return 0;
}

LRESULT CRavoEMainWnd::OnMessageRenderingThreadEnd(WPARAM wParam, LPARAM lParam) {
  CSmartLog_ log(m_iLogChannel);
  log.LogFormatA("Ev02| CRavoEMainWnd::OnMessageRenderingThreadEnd(wParam = %llu, lParam = %lld)", W(wParam),
                 L(lParam));
  // The handler owns the record from here on, and each return path frees it. The sender must have
  // made it with new and must not touch it afterwards.
  std::unique_ptr<RenderedImageInfo> pInfo(reinterpret_cast<RenderedImageInfo*>(lParam));
  if (!pInfo) {
    log.PrintfToWide("Ev03| pimageInfo = 0");
    return 0;
  }
  // The event has to be built while the record still exists, because the reset below deletes it.
  const CXmlBin event = MakeRenderingFinishedEvent(*pInfo);
  // The buffers pass to the receiver; the record goes now.
  const int iWidth = pInfo->iWidth;
  const int iHeight = pInfo->iHeight;
  const int iBytePerPixel = pInfo->iBytePerPixel;
  // After the reset these copies are the handler's only hold on the two image buffers, which have
  // to outlive the record for the saving and freeing below.
  unsigned char* pucImage = pInfo->pucImage;
  unsigned char* pucImage2 = pInfo->pucImage2;
  pInfo.reset();
  LogEventXml(*this, log, event);
  // Two outcomes are kept apart: the result of Fire decides whether the picture is saved,
  // bDelivered decides who frees the buffers. With no library object Fire gives -1 and false, so
  // the picture is written and both buffers are deleted here.
  bool bDelivered = false;
  if (Fire(event, &bDelivered) != 0) {
    log.PrintfToWide("Ev04| FireOnKwelEvent failed. Saving image to file.");
    // Comes before the deletes below because it reads pucImage.
    SaveUndeliveredImage(log, iWidth, iHeight, iBytePerPixel, pucImage);
  }
  // Nobody took the buffers over.
  if (!bDelivered) {
    // Both buffers must come from new[]. A null pointer is harmless here, so a render with no
    // second image needs no test.
    delete[] pucImage;
    delete[] pucImage2;
  }
  return 0;
}

LRESULT CRavoEMainWnd::OnMessageProgress(WPARAM wParam, LPARAM lParam) {
  // The pair is only borrowed: RaiseProgressEvent passes the address of the reporter's own member.
  // It must not be deleted here, unlike the records of the thread-end handlers.
  const auto* pPair = reinterpret_cast<const CProgressPair*>(lParam);
  if (!pPair) return -1;
  // wParam carries the job kind, cast back to the 64-bit type it had in RaiseProgressEvent. The
  // result of Fire is dropped, so a progress event that can't be raised doesn't disturb the job.
  Fire(MakeProgressEvent(static_cast<std::int64_t>(wParam), *pPair), nullptr);
  return 0;
}

LRESULT CRavoEMainWnd::OnMessageMakeCumulativeFrequencyTableThreadEnd(WPARAM wParam, LPARAM lParam) {
  CSmartLog_ log(m_iLogChannel);
  log.LogFormatA("Ev05| CRavoEMainWnd::OnMessageMakeCumulativeFrequencyTableThreadEnd(wParam = %llu, lParam = %lld)",
                 W(wParam), L(lParam));
  // Takes the result over from the job, so it is freed on return whether or not the event could be
  // raised.
  std::unique_ptr<CCumulativeFrequencyTableResult> pResult(reinterpret_cast<CCumulativeFrequencyTableResult*>(lParam));
  if (!pResult) return 0;
  Fire(MakeCumulativeFrequencyTableFinishedEvent(wParam, *pResult), nullptr);
  return 0;
}

LRESULT CRavoEMainWnd::OnMessageMakeAirwayMarkingThreadEnd(WPARAM wParam, LPARAM lParam) {
  // Raised through the library's main window, whichever window it is called on.
  const CRavoEMainWnd* pWnd = g_pRavoEMainWnd.load();
  // The pointer is loaded once and kept, so that the log channel and the XML logging flag below
  // come from the same window. Without a registered main window the object the handler was called
  // on serves instead.
  if (!pWnd) pWnd = this;
  CSmartLog_ log(pWnd->m_iLogChannel);
  log.LogFormatA("Ev06| CRavoEMainWnd::OnMessageMakeAirwayMarkingThreadEnd(wParam = %llu, lParam = %lld)", W(wParam),
                 L(lParam));
  // Owned from here. A null record ends the handler with 0 and no event.
  std::unique_ptr<CMakeAirwayMarkingParams> pRecord(reinterpret_cast<CMakeAirwayMarkingParams*>(lParam));
  if (!pRecord) return 0;
  const CXmlBin event = MakeAirwayMarkingFinishedEvent(wParam, *pRecord);
  LogEventXml(*pWnd, log, event);
  Fire(event, nullptr);
  return 0;
}

LRESULT CRavoEMainWnd::OnMessageCreateMovieThreadEnd(WPARAM wParam, LPARAM lParam) {
  CSmartLog_ log(m_iLogChannel);
  log.LogFormatA("Ev07| CRavoEMainWnd::OnMessageCreateMovieThreadEnd(wParam = %llu, lParam = %lld)", W(wParam),
                 L(lParam));
  // Taking ownership here is what lets NotifyCreateMovieThreadEnd pass the record on without
  // deleting it itself.
  std::unique_ptr<CCreateMovieParams> pRecord(reinterpret_cast<CCreateMovieParams*>(lParam));
  if (!pRecord) return 0;
  const CXmlBin event = MakeCreatingMovieFinishedEvent(wParam, *pRecord);
  LogEventXml(*this, log, event);
  Fire(event, nullptr);
  return 0;
}

LRESULT NotifyCreateMovieThreadEnd(WPARAM wParam, LPARAM lParam) {
  // Exactly one side frees the record: the handler when there is a main window, the delete below
  // when there is none. Adding a delete to the first path would free it twice.
  if (CRavoEMainWnd* pWnd = g_pRavoEMainWnd.load()) return pWnd->OnMessageCreateMovieThreadEnd(wParam, lParam);
  delete reinterpret_cast<CCreateMovieParams*>(lParam);
  return 0;
}

LRESULT CRavoEMainWnd::OnMessageLoadVolumeThreadEnd(WPARAM wParam, LPARAM lParam) {
  CSmartLog_ log(m_iLogChannel);
  log.LogFormatA("Ev20| CRavoEMainWnd::OnMessageLoadVolumeThreadEnd(wParam = %llu, lParam = %lld)", W(wParam),
                 L(lParam));
  // The record lives until the reset after the event is built, or until an early return.
  std::unique_ptr<CLoadVolumeParams> pRecord(reinterpret_cast<CLoadVolumeParams*>(lParam));
  if (!pRecord) return 0;
  CLoadedVolumeDescription description;
  // Stays null unless wParam is 0 and the engine was found. For any other wParam the event is
  // built from the record and wParam alone, without a volume description.
  const CLoadedVolumeDescription* pDescription = nullptr;
  if (wParam == 0) {
    // The engine is found by the identifier in the record. When none is found the handler returns
    // 1 and raises no event, and the record is still freed.
    CRavoEngine* pEngine = FindRavoEngine(pRecord->strInstanceId);
    log.PrintfToWide("Ev21| strInstanceId = %s, pRavoEngine = %p", pRecord->strInstanceId.c_str(),
                     static_cast<void*>(pEngine));
    if (!pEngine) {
      log.PrintfToWide("Ev22| pRavoEngine = 0");
      return 1;
    }
    // Describes the slice volume by copying its numbers, so the description doesn't refer back to
    // the engine's data.
    const CVolumeShort<>& slice = *pEngine->m_pvssVolumeForSlice;
    // The bounds are inclusive, hence the + 1: a range of 0 to 511 gives a length of 512.
    description.iXLen = slice.m_iXMax - slice.m_iXMin + 1;
    description.iYLen = slice.m_iYMax - slice.m_iYMin + 1;
    description.iZLen = slice.m_iZMax - slice.m_iZMin + 1;
    description.iOriginalXLen = slice.m_iOriginalXLen;
    description.iOriginalYLen = slice.m_iOriginalYLen;
    description.iOriginalZLen = slice.m_iOriginalZLen;
    description.iXMin = slice.m_iXMin;
    description.iYMin = slice.m_iYMin;
    description.iZMin = slice.m_iZMin;
    description.fVoxelSizeX = slice.m_tfXGridSize;
    description.fVoxelSizeY = slice.m_tfYGridSize;
    description.fVoxelSizeZ = slice.m_tfZGridSize;
    CRavoVolumeInfo& info = description.info;
    pEngine->GetVolumeInfo(info);
    log.PrintfToWide("Ev23| fCTValueMin = %f, fCTValueMax = %f", static_cast<double>(info.fCTValueMin),
                     static_cast<double>(info.fCTValueMax));
    // The conversion is linear, so the intercept alone is the HU of stored value 0. With slope 1
    // and intercept -1000 the line shows -1000 and 6999.
    log.PrintfToWide("Ev24| HU of the stored values 0 and 7999: %f, %f", info.dS2HuIntercept,
                     info.dS2HuSlope * 7999 + info.dS2HuIntercept);
    pEngine->GetInitialLutText(description.strInitialLutXml);
    // Set last, once every part of the description, the initial LUT text included, has been filled
    // in.
    pDescription = &description;
  }
  const CXmlBin event = MakeLoadVolumeFinishedEvent(wParam, *pRecord, pDescription);
  // The record is gone before the callback runs, so nothing below may read pRecord.
  pRecord.reset();
  LogEventXml(*this, log, event);
  // A failed raise is only logged; the handler still returns 0. The value 1 is kept for the
  // missing engine.
  if (Fire(event, nullptr) != 0) log.PrintfToWide("Ev25| OnMessageLoadVolumeThreadEnd failed to send KWEL EVENT");
  return 0;
}
