// The commands "RenderPanorama" (node tree) and "RenderPanorama2" (record): each queues a
// panorama job and replies with its name; the image follows with the job's event. An arch of
// fewer than two control points is refused: the reply carries -1 and an error text, nothing is
// queued.
#include <string>

#include "foundation/SmartLog.h"
#include "geometry/Vector3D.h"
#include "nodetree/Loader.h"
#include "nodetree/Node.h"
#include "rendering/engine/EngineAccess.h"
#include "rendering/engine/PanoramaParams.h"
#include "rendering/engine/RavoD/RavoDRequest.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/frame/RavoDFunctions.h"
#include "rendering/frame/RavoReturnValue.h"
#include "rendering/frame/RenderParams.h"

namespace {

// The reply of a panorama command: the engine's result and the job name; -1 from the engine
// is the short-arch refusal.
CRavoReturnValue PanoramaReply(int iResult, const std::string& strThreadId) {
  return CRavoReturnValue(iResult, iResult == -1 ? kPanoramaShortArchError : "", strThreadId, "");
}

}  // namespace

std::string CRavoDFunctions::RenderPanorama(const std::string& rstrParam) {
  CSmartLog_ log(m_iLogChannel, L"Rp01| CRavoDFunctions::RenderPanorama(rstrParam)");
  CRavoDRequest request(*this, log, rstrParam);
  const std::string strInstanceId = request.InstanceId();
  if (request.Node().GetName() != "RenderPanorama") {
    log.PrintfToWide("Rp02| Invalid root: %s", request.Node().GetName().c_str());
    return FinishRavoDReply(*this, log, CRavoReturnValue(-1, "", "", ""), "Rp03| --\r\n");
  }
  const std::string strArch = request.Node().GetCopyByPath("CCardinalSpline3D").WriteXmlString();
  const CVector3D<double> up = ParseVector3D(",", request.Value("v3ddUp"));
  const double dmmImageHeight = request.DoubleValue("dmmImageHeight", "");
  const double dmmThickness = request.DoubleValue("dmmThickness", "");
  const int ipixelImageWidth = request.IntValue("ipixelImageWidth", "");
  const std::string strMetaData = request.EncodedMetaData();
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  if (!pEngine) return FinishRavoDReply(*this, log, CRavoReturnValue(-1, "", "", ""), "Rp03| --\r\n");
  std::string strThreadId;
  const int iResult = pEngine->RenderPanorama(strArch, up.x, up.y, up.z, dmmImageHeight, dmmThickness,
                                              ipixelImageWidth, strThreadId, strMetaData);
  return FinishRavoDReply(*this, log, PanoramaReply(iResult, strThreadId), "Rp03| --\r\n");
}

std::string CRavoDFunctions::RenderPanorama2(const std::string& rstrParam) {
  CSmartLog_ log(m_iLogChannel, L"Rp04| CRavoDFunctions::RenderPanorama2(rstrParam)");
  CRenderPanoramaParams params;
  CLoadFromString loader(rstrParam, 1);
  if (!params.Load(loader)) {
    log.PrintfToWide("Rp05| The record could not be read.");
    return FinishRavoDReply(*this, log, CRavoReturnValue(-1, "The record could not be read.", "", ""),
                            "Rp06| --\r\n");
  }
  log.PrintfToWide("Rp07| strInstanceId = %s", params.m_strInstanceId.c_str());
  CRavoEngine* pEngine = FindRavoEngine(params.m_strInstanceId);
  if (!pEngine) return FinishRavoDReply(*this, log, CRavoReturnValue(-1, "", "", ""), "Rp06| --\r\n");
  std::string strThreadId;
  const int iResult = pEngine->RenderPanorama2(params, strThreadId);
  return FinishRavoDReply(*this, log, PanoramaReply(iResult, strThreadId), "Rp06| --\r\n");
}
