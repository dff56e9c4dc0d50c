// The commands "PickPoint", "PickPoint2", "SculptVolume" and "UndoSculptVolume".
#include <cstdint>
#include <string>

#include "foundation/SmartLog.h"
#include "nodetree/Loader.h"
#include "nodetree/NameValue.h"
#include "nodetree/Node.h"
#include "platform/text/NumberText.h"
#include "rendering/engine/EngineAccess.h"
#include "rendering/engine/RavoD/RavoDRequest.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/frame/RavoDFunctions.h"
#include "rendering/frame/RavoReturnValue.h"
#include "rendering/frame/RenderParams.h"

namespace {

// One log prefix for the replies of all four commands, refusals included.
constexpr const char* kScReplyPrefix = "Pk09| --\r\n";

// Log text only, with six decimals: (1, 2, 3) reads "1.000000, 2.000000, 3.000000". The reply's
// own vector is formatted separately with more digits.
std::string ScVectorText(const CVector3D<double>& v) { return v.ToText(", ", "%f"); }

// What a pick request writes onto the engine before the pick.
struct CScPickRequest {
  // PickPoint fills this record from named parameters and PickPoint2 from a binary record, so that
  // ScPick has a single form to work from.
  std::string strInstanceId;
  CVector3D<double> poi, eye, up;
  std::uint32_t uiImageResolution = 0;
  std::int32_t iBinning = 0;
  double dCastingStep = 0;
  double dCastingTerminationValue = 0;
  std::int32_t iRenderingMethod = 0;
  std::int32_t iProjectionMethod = 0;
  double dZoom = 0;
  double ddegFovAngle = 0;
  std::int32_t iLightAttn = 0;
  double dLightAttn = 0;
  std::int32_t iSpecular = 0;
  double dBlendingWeight = 0;
  // These two go to the pick itself; the fields from poi down to dBlendingWeight are engine state
  // written before it.
  double dcanonX = 0;
  double dcanonY = 0;
};

// A reply with a result code and three empty texts. The refusals use it with -1, the sculpt
// commands with whatever the engine returned.
std::string ScReply(const CRavoDFunctions& functions, CSmartLog_& log, std::int32_t iResult) {
  return FinishRavoDReply(functions, log, CRavoReturnValue(iResult, "", "", ""), kScReplyPrefix);
}

// The state written, the pick made and the reply built. A camera whose eye is its point of
// interest, or whose up vector has no length, has no view basis: refused before the engine is
// touched.
std::string ScPick(const CRavoDFunctions& functions, CSmartLog_& log, const CScPickRequest& r) {
  CRavoEngine* pEngine = FindRavoEngine(r.strInstanceId);
  // An unknown instance id is answered with -1 before any state is logged or written.
  if (!pEngine) return ScReply(functions, log, -1);
  log.PrintfToWide("Pk02| v3ddPoi = (%s), v3ddEye = (%s), v3ddUp = (%s)", ScVectorText(r.poi).c_str(),
                   ScVectorText(r.eye).c_str(), ScVectorText(r.up).c_str());
  if (!HasViewBasis(log, r.poi, r.eye, r.up)) return ScReply(functions, log, -1);
  // From here on the request's values replace those of the engine. ScPick does not put the earlier
  // camera, resolution, method, projection or lighting back after the pick.
  pEngine->SetViewPoint(r.poi, r.eye, r.up);
  log.PrintfToWide("Pk04| uiImageResolution = %u, iBinning = %d, dCastingStep = %f, dCastingTerminationValue = %f",
                   r.uiImageResolution, r.iBinning, r.dCastingStep, r.dCastingTerminationValue);
  ::SetRavoImageResolution(r.strInstanceId, r.uiImageResolution, r.iBinning, r.dCastingStep,
                           r.dCastingTerminationValue);
  log.PrintfToWide("Pk05| uiRenderingMethod = %d", r.iRenderingMethod);
  ::SetRavoRenderingMethod(r.strInstanceId, r.iRenderingMethod);
  log.PrintfToWide("Pk06| iProjectionMethod = %d, dZoom = %f, ddegFovAngle = %f, bLightAttn = %d, dLightAttn = %f, "
                   "bSpecular = %d, dBlendingWeight = %f",
                   r.iProjectionMethod, r.dZoom, r.ddegFovAngle, r.iLightAttn, r.dLightAttn, r.iSpecular,
                   r.dBlendingWeight);
  ::SetRavoProjection(r.strInstanceId, r.iProjectionMethod, r.dZoom, r.ddegFovAngle);
  ::SetRavoLighting(r.strInstanceId, r.iLightAttn, r.dLightAttn, r.iSpecular, r.dBlendingWeight);

  log.PrintfToWide("Pk07| dcanonX = %f, dcanonY = %f", r.dcanonX, r.dcanonY);
  double x = 0, y = 0, z = 0;
  // Start values for the pick's outputs: if the call leaves them alone, the reply carries the
  // position 0,0,0 and -32768, the lowest 16-bit value.
  std::int16_t sVoxelValue = -32768;
  ::PickPoint(r.strInstanceId, r.dcanonX, r.dcanonY, x, y, z, sVoxelValue);
  log.PrintfToWide("Pk08| v3ddmctmmPickPoint = (%f, %f, %f), sVoxelValue = %d", x, y, z, sVoxelValue);

  CRavoReturnValue reply(0, "", "", "");
  CNode node = reply.GetNode();
  // Fifteen decimals and bare commas, so 1.5 goes out as 1.500000000000000. This is the same
  // comma-separated form in which the requests' vectors are read.
  node.GetOrCreatePath("v3ddmctmmPickPoint")
      .Attribute("value")
      .AssignValue(plat::FormatText("%.15f,%.15f,%.15f", x, y, z));
  node.GetOrCreatePath("sVoxelValue").Attribute("value").AssignValue(plat::FormatText("%d", sVoxelValue));
  // The two values are set on node, which has to be back in the reply before the reply is logged
  // and saved.
  reply.SetNodeReplacing(node);
  return FinishRavoDReply(functions, log, reply, kScReplyPrefix);
}

}  // namespace

// Gathers the pick from named parameters, with a default for each rendering value that may be left
// out, and hands it to ScPick, which does the checks and the work.
std::string CRavoDFunctions::PickPoint(const std::string& rstrParam) {
  CSmartLog_ log(m_iLogChannel, L"Pk01| CRavoDFunctions::PickPoint(rstrParam)");
  CRavoDRequest request(*this, log, rstrParam);
  CScPickRequest r;
  r.strInstanceId = request.InstanceId();
  r.poi = ParseVector3D(",", request.Value("Attitude/v3ddPoi"));
  r.eye = ParseVector3D(",", request.Value("Attitude/v3ddEye"));
  r.up = ParseVector3D(",", request.Value("Attitude/v3ddUp"));
  // The default is a text and goes through the same parser as a received value: without the
  // parameter, "256" is parsed to 256.
  r.uiImageResolution = StringToUnsigned(request.ValueOr("Ravo/uiImageResolution", "256"));
  r.iBinning = request.IntValue("Ravo/iBinning", "0");
  r.dCastingStep = request.DoubleValue("Ravo/dCastingStep", "1");
  r.dCastingTerminationValue = request.DoubleValue("Ravo/dCastingTerminationValue", "0.1");
  // Read as an unsigned number but kept signed, the form in which it is logged and handed to the
  // setter.
  r.iRenderingMethod = static_cast<std::int32_t>(StringToUnsigned(request.ValueOr("Ravo/uiRenderingMethod", "0")));
  r.iProjectionMethod = request.IntValue("Ravo/iProjectionMethod", "0");
  r.dZoom = request.DoubleValue("Ravo/dZoom", "2000");
  r.ddegFovAngle = request.DoubleValue("Ravo/ddegFovAngle", "80");
  r.iLightAttn = request.IntValue("Ravo/LightAttenuation/bLightAttn", "0");
  r.dLightAttn = request.DoubleValue("Ravo/LightAttenuation/dLightAttn", "0");
  r.iSpecular = request.IntValue("Ravo/Specular/bSpecular", "0");
  r.dBlendingWeight = request.DoubleValue("Ravo/dBlendingWeight", "0.8");
  // The pick position has an empty default, which reads as 0: a request without dcanonX and
  // dcanonY picks at (0, 0).
  r.dcanonX = request.DoubleValue("dcanonX", "");
  r.dcanonY = request.DoubleValue("dcanonY", "");
  return ScPick(*this, log, r);
}

// Does the same as PickPoint for a caller that sends a binary record instead of named parameters.
// There are no defaults here: the values are those in params after the load.
std::string CRavoDFunctions::PickPoint2(const std::string& rstrParam) {
  CSmartLog_ log(m_iLogChannel, L"Pk10| CRavoDFunctions::PickPoint2(rstrParam)");
  CPickPointParams params;
  CLoadFromString loader(rstrParam, 1);
  // A record that cannot be read is answered with -1 before an engine is looked up, so no engine
  // state changes.
  if (!params.Load(loader)) {
    log.PrintfToWide("Pk11| The record could not be read.");
    return ScReply(*this, log, -1);
  }
  CScPickRequest r;
  r.strInstanceId = params.m_strInstanceId;
  r.poi = params.m_v3dPoi;
  r.eye = params.m_v3dEye;
  r.up = params.m_v3dUp;
  r.uiImageResolution = params.m_uiImageResolution;
  r.iBinning = params.m_iBinning;
  r.dCastingStep = params.m_dCastingStep;
  r.dCastingTerminationValue = params.m_dCastingTerminationValue;
  r.iRenderingMethod = 0;  // the record has none
  r.iProjectionMethod = params.m_iProjectionMethod;
  r.dZoom = params.m_dZoom;
  r.ddegFovAngle = params.m_ddegFovAngle;
  r.iLightAttn = params.m_bLightAttn;
  r.dLightAttn = params.m_dLightAttn;
  r.iSpecular = params.m_bSpecular;
  r.dBlendingWeight = params.m_dBlendingWeight;
  r.dcanonX = params.m_dcanonX;
  r.dcanonY = params.m_dcanonY;
  // PickPoint gets its id logged by InstanceId. No CRavoDRequest is made on this path, so the id
  // is logged here.
  log.PrintfToWide("Pk12| strInstanceId = %s", r.strInstanceId.c_str());
  return ScPick(*this, log, r);
}

// Reads a centre, a radius and a type, and passes them to the engine of the named instance. The
// engine's own result becomes the result code of the reply.
std::string CRavoDFunctions::SculptVolume(const std::string& rstrParam) {
  CSmartLog_ log(m_iLogChannel, L"Sc01| CRavoDFunctions::SculptVolume(rstrParam)");
  CRavoDRequest request(*this, log, rstrParam);
  const std::string strInstanceId = request.InstanceId();
  const CVector3D<double> centre = ParseVector3D(",", request.Value("v3ddmctmmSculptCenter"));
  // The default is empty, so a missing radius reads as 0 and is passed on as such.
  const double dmmRadius = request.DoubleValue("dmmRadius", "");
  const int iSculptType = request.IntValue("iSculptType", "");
  log.PrintfToWide("Sc02| v3ddmctmmSculptCenter = (%s), dmmRadius = %f, iSculptType = %d",
                   ScVectorText(centre).c_str(), dmmRadius, iSculptType);
  // Looked up after the log line, so the request's values are on record even when the instance is
  // unknown.
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  return ScReply(*this, log,
                 pEngine ? pEngine->SculptVolume(centre.x, centre.y, centre.z, dmmRadius, iSculptType) : -1);
}

std::string CRavoDFunctions::UndoSculptVolume(const std::string& rstrParam) {
  CSmartLog_ log(m_iLogChannel, L"Sc03| CRavoDFunctions::UndoSculptVolume(rstrParam)");
  CRavoDRequest request(*this, log, rstrParam);
  const std::string strInstanceId = request.InstanceId();
  // An integer other than 0 counts as true, so "2" also asks for undoing everything; a missing
  // parameter means false.
  const bool bUndoAll = request.IntValue("bUndoAll", "0") != 0;
  log.PrintfToWide("Sc04| bUndoAll = %d", bUndoAll ? 1 : 0);
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  // As in SculptVolume, -1 stands for an unknown instance; otherwise the code is the engine's own.
  return ScReply(*this, log, pEngine ? pEngine->UndoSculptVolume(bUndoAll) : -1);
}
