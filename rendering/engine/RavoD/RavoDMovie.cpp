// The command "CreateMovie": the movie request and the volume-render state written onto the
// engine, the volume image sized to the frame, then the movie job queued.
#include <cstdint>
#include <string>

#include "foundation/SmartLog.h"
#include "geometry/Vector3D.h"
#include "nodetree/Node.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "rendering/engine/EngineAccess.h"
#include "rendering/engine/RavoD/RavoDRequest.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/frame/MovieInfo.h"
#include "rendering/frame/RavoDFunctions.h"
#include "rendering/frame/RavoReturnValue.h"

namespace {

constexpr const char* kMvReplyPrefix = "Rd7F| --\r\n";

std::string MvVectorText(const CVector3D<double>& v) { return v.ToText(", ", "%f"); }

}  // namespace

std::string CRavoDFunctions::CreateMovie(const std::string& rstrParam) {
  CSmartLog_ log(m_iLogChannel, L"Rd70| CRavoDFunctions::CreateMovie(rstrParam)");
  CRavoDRequest request(*this, log, rstrParam);
  CMovieInfo info;
  if (const CNode* pInfo = request.Find("CMovieInfo")) info.FromNode(*pInfo);
  log.PrintfToWide("Rd71| strFilePath = %s, iFramesPerSecond = %d, isecMovieLength = %d, iFrameSize = %d, "
                   "iMovieType = %d, ddegreeAngleStart = %s, ddegreeAngleEnd = %s, uiDynamicCut = %u",
                   plat::WideToCodePage(info.m_wstrFilePath, plat::CP_ACP).c_str(), info.iFramesPerSecond,
                   info.isecMovieLength, info.iFrameSize, info.iMovieType,
                   plat::FormatDouble("%f", info.ddegreeAngleStart).c_str(),
                   plat::FormatDouble("%f", info.ddegreeAngleEnd).c_str(), info.uiDynamicCut);

  const std::string strInstanceId = request.InstanceId();
  const CVector3D<double> v3ddPoi = ParseVector3D(",", request.Value("Attitude/v3ddPoi"));
  const CVector3D<double> v3ddEye = ParseVector3D(",", request.Value("Attitude/v3ddEye"));
  const CVector3D<double> v3ddUp = ParseVector3D(",", request.Value("Attitude/v3ddUp"));
  log.PrintfToWide("Rd72| v3ddPoi = (%s)", MvVectorText(v3ddPoi).c_str());
  log.PrintfToWide("Rd73| v3ddEye = (%s)", MvVectorText(v3ddEye).c_str());
  log.PrintfToWide("Rd74| v3ddUp  = (%s)", MvVectorText(v3ddUp).c_str());
  // Nothing is written for an unknown engine or a camera that the frames could not turn.
  if (!FindRavoEngine(strInstanceId) || !HasViewBasis(log, v3ddPoi, v3ddEye, v3ddUp))
    return FinishRavoDReply(*this, log, CRavoReturnValue(-1, "", "", ""), kMvReplyPrefix);

  // A movie shows the orientation indicator unless the request hides it.
  WriteRavoVolumeValues(request, strInstanceId, log, "1", "0X007F7F7F");
  // Every tube of the request goes to tube 0, so the last one is the tube of the frames; the
  // other scene objects stay as the last render left them.
  int iTubes = 0;
  if (const CNode* pObjects = request.Find("Ravo/Overlay/GeometricObjects")) {
    for (const CNode& child : pObjects->Children()) {
      if (child.GetName() != "CTube2") continue;
      ::SetTube(strInstanceId, 0, child.WriteXmlString());
      ++iTubes;
    }
  }
  log.PrintfToWide("Rd75| tubes = %d", iTubes);
  ::SetViewPoint(strInstanceId, v3ddPoi, v3ddEye, v3ddUp);
  ::SetImageSize(strInstanceId, kImageTypeRavo, info.iFrameSize, info.iFrameSize);

  std::int32_t iFrameCount = 0;
  std::string strJobName;
  const std::int32_t iResult = ::CreateMovie(strInstanceId, info.m_wstrFilePath, info.iFramesPerSecond,
                                             info.isecMovieLength, info.iFrameSize, info.iMovieType,
                                             info.ddegreeAngleStart, info.ddegreeAngleEnd, info.uiDynamicCut,
                                             iFrameCount, strJobName, request.EncodedMetaData());
  log.PrintfToWide("Rd76| iFrameCount = %d, iResult = %d, strThreadId = %s", iFrameCount, iResult,
                   strJobName.c_str());
  return FinishRavoDReply(*this, log, CRavoReturnValue(iResult, "", strJobName, ""), kMvReplyPrefix);
}
