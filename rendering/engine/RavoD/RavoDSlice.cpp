// The commands "RenderSlice" and "RenderSlice2" and their shared tail.
#include <cstdint>
#include <string>

#include "foundation/SmartLog.h"
#include "nodetree/Loader.h"
#include "nodetree/NameValue.h"
#include "nodetree/Node.h"
#include "nodetree/TripleData.h"
#include "platform/text/NumberText.h"
#include "rendering/engine/EngineAccess.h"
#include "rendering/engine/RavoD/RavoDRequest.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/frame/RavoDFunctions.h"
#include "rendering/frame/RavoReturnValue.h"
#include "rendering/frame/RenderParams.h"

namespace {

// Text for the log lines only; the geometry itself is passed on as numbers.
std::string VectorLogText(const CVector3D<double>& v) { return v.ToText(", ", "%f"); }

}  // namespace

// Reads the slice from named parameters and leaves the engine lookup, the checks and the rendering
// to CommonRenderSlice, which RenderSlice2 uses as well.
std::string CRavoDFunctions::RenderSlice(const std::string& rstrParam) {
  CSmartLog_ log(m_iLogChannel, L"Rs01| CRavoDFunctions::RenderSlice(rstrParam)");
  CRavoDRequest request(*this, log, rstrParam);
  // Read with Value and not InstanceId, since the id is logged below together with bIsAsync.
  const std::string strInstanceId = request.Value("strInstanceId");
  // A request that does not say gets the asynchronous path; only a value that parses to 0 selects
  // the synchronous one.
  const bool bIsAsync = request.IntValue("bIsAsync", "1") != 0;
  const CVector3D<double> v3ddNormal = ParseVector3D(",", request.Value("Attitude/v3ddNormal"));
  const CVector3D<double> v3ddVertical = ParseVector3D(",", request.Value("Attitude/v3ddVertical"));
  const CVector3D<double> v3ddImageCenter = ParseVector3D(",", request.Value("Attitude/v3ddImageCenter"));
  const int iWidth = request.IntValue("ImageSize/iWidth", "");
  const int iHeight = request.IntValue("ImageSize/iHeight", "");
  const std::uint32_t uiBinning = StringToUnsigned(request.ValueOr("Slice/uiBinning", "0"));
  const double dmmThickness = request.DoubleValue("Slice/dmmThickness", "");
  const double dImagingAreaWidth = request.DoubleValue("Slice/dImagingAreaWidth", "");
  const double dImagingAreaHeight = request.DoubleValue("Slice/dImagingAreaHeight", "");
  const int iInterpolationType = request.IntValue("Slice/iInterpolationType", "1");
  const std::string strUID = request.Value("szUID");
  const std::uint32_t uiAddSliceMarking = StringToUnsigned(request.Value("uiAddSliceMarking"));
  log.PrintfToWide("Rs02| strInstanceId = %s, bIsAsync = %d", strInstanceId.c_str(), bIsAsync ? 1 : 0);
  log.PrintfToWide("Rs03| iWidth = %d, iHeight = %d", iWidth, iHeight);
  log.PrintfToWide("Rs04| v3ddNormal = (%s), v3ddVertical = (%s), v3ddImageCenter = (%s)",
                   VectorLogText(v3ddNormal).c_str(), VectorLogText(v3ddVertical).c_str(),
                   VectorLogText(v3ddImageCenter).c_str());
  // The metadata travels in its saved form. The synchronous path loads it back into the reply, the
  // asynchronous one hands it to the job.
  return CommonRenderSlice(strInstanceId, bIsAsync, v3ddNormal, v3ddVertical, v3ddImageCenter, iWidth, iHeight,
                           uiBinning, dmmThickness, dImagingAreaWidth, dImagingAreaHeight, iInterpolationType,
                           uiAddSliceMarking, strUID, request.EncodedMetaData());
}

// The binary-record form of RenderSlice: the values come from params without default texts, then
// follow the same path through CommonRenderSlice.
std::string CRavoDFunctions::RenderSlice2(const std::string& rstrParam) {
  CSmartLog_ log(m_iLogChannel, L"Rs05| CRavoDFunctions::RenderSlice2(rstrParam)");
  CRenderSliceParams params;
  CLoadFromString loader(rstrParam, 1);
  if (!params.Load(loader)) {
    log.PrintfToWide("Rs06| The record could not be read.");
    // This refusal has a log prefix of its own, Rs07, which sets it apart in the log from the Rs11
    // replies of the shared tail.
    return FinishRavoDReply(*this, log, CRavoReturnValue(-1, "", "", ""), "Rs07| --\r\n");
  }
  // CommonRenderSlice expects the metadata in the saved form that EncodedMetaData gives. A
  // temporary CXmlBin holds the record's text as its third string just to produce that form.
  CXmlBin metaData;
  metaData.m_strData2 = params.m_strMetaData;
  return CommonRenderSlice(params.m_strInstanceId, params.m_bIsAsync, params.m_v3dNormal, params.m_v3dVertical,
                           params.m_v3dCenter, params.m_iWidth, params.m_iHeight, params.m_uiBinning,
                           params.m_dmmThickness, params.m_dImagingAreaWidth, params.m_dImagingAreaHeight,
                           params.m_iInterpolationType, params.m_uiAddSliceMarking, params.m_strUID,
                           metaData.SaveData2ToString());
}

// Checks the engine and its volume, sets the view, then either starts a job and replies with its
// thread id or renders at once and replies with the image's address. Both refusals come before the
// first write to the engine.
std::string CRavoDFunctions::CommonRenderSlice(const std::string& strInstanceId, bool bIsAsync,
                                               const CVector3D<double>& v3ddNormal,
                                               const CVector3D<double>& v3ddVertical,
                                               const CVector3D<double>& v3ddImageCenter, int iWidth, int iHeight,
                                               std::uint32_t uiBinning, double dmmThickness, double dImagingAreaWidth,
                                               double dImagingAreaHeight, int iInterpolationType,
                                               std::uint32_t uiAddSliceMarking, const std::string& /*strUID*/,
                                               const std::string& strBinaryPart) {
  CSmartLog_ log(m_iLogChannel, L"Rs10| CRavoDFunctions::CommonRenderSlice()");
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  if (!pEngine) return FinishRavoDReply(*this, log, CRavoReturnValue(-1, "", "", ""), "Rs11| --\r\n");
  // The geometry is brought into the volume's frame with its index ranges and angles: without a
  // volume there is nothing to render, and the engine is left as it is.
  if (!pEngine->IsVolumeLoaded()) {
    log.PrintfToWide("Rs12| Volume is not yet loaded.");
    return FinishRavoDReply(*this, log, CRavoReturnValue(-1, "", "", ""), "Rs11| --\r\n");
  }
  pEngine->m_aCrossSection[0].SetSlopeAndIntercept(0, 8000);
  // The slice centre is the point of interest and the eye sits one normal away: centre (10, 20,
  // 30) with normal (0, 0, 1) puts the eye at (10, 20, 31), so the view runs against the normal.
  // SetViewPoint uses the volume's rotation and index bounds, which is why the volume check has to
  // come first.
  pEngine->SetViewPoint(v3ddImageCenter, v3ddImageCenter + v3ddNormal, v3ddVertical);

  // The asynchronous reply holds only the start result and the thread id, not an image. The caller
  // needs that id to match the later result to this request.
  if (bIsAsync) {
    std::string strThreadId;
    const int iResult = pEngine->RenderSlice_Async(uiBinning, dmmThickness, dImagingAreaWidth, dImagingAreaHeight,
                                                   iWidth, iHeight, v3ddNormal, v3ddVertical, v3ddImageCenter,
                                                   iInterpolationType, uiAddSliceMarking, strThreadId, strBinaryPart);
    log.PrintfToWide("Rs13| iResult = %d, strThreadId = %s", iResult, strThreadId.c_str());
    return FinishRavoDReply(*this, log, CRavoReturnValue(iResult, "", strThreadId, ""), "Rs11| --\r\n");
  }

  // Receives the rendered image from the synchronous call. It stays null if the call does not set
  // it, and nothing in this method frees it.
  unsigned char* pucImage = nullptr;
  const unsigned char* pucImage2 = nullptr;  // the synchronous path makes no marking image
  int iRenderedWidth = 0, iRenderedHeight = 0, iBytePerPixel = 0;
  const int iBytePerPixel2 = 0;
  std::uint32_t ulElapsedTime = 0;
  const int iResult = pEngine->RenderSlice_Sync(uiBinning, dmmThickness, dImagingAreaWidth, dImagingAreaHeight,
                                                iWidth, iHeight, v3ddNormal, v3ddVertical, v3ddImageCenter,
                                                iInterpolationType, uiAddSliceMarking, pucImage, iRenderedWidth,
                                                iRenderedHeight, iBytePerPixel, ulElapsedTime);
  log.PrintfToWide("Rs14| iResult = %d", iResult);
  CRavoReturnValue reply(iResult, "", "", "");
  // After a failed render the reply carries the code alone: no metadata, sizes or image address.
  if (iResult == 0) {
    // Turns the saved form back into the reply's third string, so the caller gets its metadata
    // returned with the image.
    reply.LoadData2FromString(strBinaryPart);
    CNode node = reply.GetNode();
    // The requested size, not the rendered one.
    node.GetOrCreatePath("iWidth").Attribute("value").SetInt(iWidth);
    node.GetOrCreatePath("iHeight").Attribute("value").SetInt(iHeight);
    node.GetOrCreatePath("iBytePerPixel").Attribute("value").SetInt(iBytePerPixel);
    // No marking image is made here, so its bytes per pixel and its address below are both sent as
    // 0.
    node.GetOrCreatePath("iBytePerPixel2").Attribute("value").SetInt(iBytePerPixel2);
    node.GetOrCreatePath("ulElapsedTime").Attribute("value").SetUnsignedLong(ulElapsedTime);
    // The pixels are not copied into the reply. It carries their address as a 64-bit integer,
    // which has a meaning only within this process.
    node.GetOrCreatePath("pucImage").Attribute("value").SetInt64(reinterpret_cast<std::intptr_t>(pucImage));
    node.GetOrCreatePath("pucImage2").Attribute("value").SetInt64(reinterpret_cast<std::intptr_t>(pucImage2));
    // Without this step before the save, the values set on node might not be in the reply that
    // goes out.
    reply.SetNodeReplacing(node);
  }
  return FinishRavoDReply(*this, log, reply, "Rs11| --\r\n");
}
