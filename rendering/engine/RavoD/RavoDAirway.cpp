// The commands "MakeAirwayMarking" and "RemoveAirwayMarking".
#include <string>
#include <vector>

#include "foundation/SmartLog.h"
#include "geometry/Vector3D.h"
#include "rendering/engine/EngineAccess.h"
#include "rendering/engine/RavoD/RavoDRequest.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/frame/RavoDFunctions.h"
#include "rendering/frame/RavoReturnValue.h"

namespace {

std::string AirwayLogText(const CVector3D<double>& v) { return v.ToText(", ", "%f"); }

}  // namespace

std::string CRavoDFunctions::MakeAirwayMarking(const std::string& rstrParam) {
  CSmartLog_ log(m_iLogChannel, L"Rd91| CRavoDFunctions::MakeAirwayMarking(rstrParam)");
  CRavoDRequest request(*this, log, rstrParam);
  const std::string strInstanceId = request.InstanceId();
  // Reads one request field as comma-separated text such as "1,0,0". It captures the request by
  // reference and is used only within this call.
  auto vector = [&](const char* name) { return ParseVector3D(",", request.Value(name)); };
  const CVector3D<double> v3ddmmPoi = vector("v3ddmmPoi");
  const CVector3D<double> v3ddRight = vector("v3ddRight");
  const CVector3D<double> v3ddFore = vector("v3ddFore");
  const CVector3D<double> v3ddUp = vector("v3ddUp");
  log.PrintfToWide("Rd92| v3ddmmPoi = %s", AirwayLogText(v3ddmmPoi).c_str());
  log.PrintfToWide("Rd93| v3ddRight = %s", AirwayLogText(v3ddRight).c_str());
  log.PrintfToWide("Rd94| v3ddFore  = %s", AirwayLogText(v3ddFore).c_str());
  log.PrintfToWide("Rd95| v3ddUp    = %s", AirwayLogText(v3ddUp).c_str());
  std::vector<CVector3D<double>> vecBoundingPoints;
  // The engine gets the six points by position, without their names, so this order must match the
  // X0, X1, Y0, Y1, Z0, Z1 order of the job's record.
  for (const char* name : {"v3ddmmBoundingPointX0", "v3ddmmBoundingPointX1", "v3ddmmBoundingPointY0",
                           "v3ddmmBoundingPointY1", "v3ddmmBoundingPointZ0", "v3ddmmBoundingPointZ1"}) {
    vecBoundingPoints.push_back(vector(name));
    log.PrintfToWide("Rd96| %s       = %s", name, AirwayLogText(vecBoundingPoints.back()).c_str());
  }
  // The last argument is the text used when the request lacks the field: a request with none of
  // the three gets 0 levels, a minimum of 20 and a step of 3.
  const int iLevelCountMarked = request.IntValue("iLevelCountMarked", "0");
  const double dmm2MarkMin = request.DoubleValue("dmm2MarkMin", "20");
  const double dmm2MarkStep = request.DoubleValue("dmm2MarkStep", "3");
  log.PrintfToWide("Rd97| dmm2MarkMin  = %f", dmm2MarkMin);
  log.PrintfToWide("Rd98| dmm2MarkStep = %f", dmm2MarkStep);
  log.PrintfToWide("Rd99| iLevelCountMarked = %d", iLevelCountMarked);
  // The lookup comes after the parsing, so the parameters are logged even for an unknown instance,
  // which is then answered with -1.
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  // The request's third data string goes along as the job's metadata. The measured volume and the
  // other results are not part of this reply; they travel in the job's record to
  // OnMessageMakeAirwayMarkingThreadEnd, which raises the finished event.
  const std::int32_t iResult =
      pEngine ? pEngine->MakeAirwayMarking(v3ddmmPoi, v3ddRight, v3ddFore, v3ddUp, vecBoundingPoints,
                                           iLevelCountMarked, dmm2MarkMin, dmm2MarkStep, request.Data2())
              : -1;
  return FinishRavoDReply(*this, log, CRavoReturnValue(iResult, "", "", ""), "Rd9A| --\r\n");
}

std::string CRavoDFunctions::RemoveAirwayMarking(const std::string& rstrParam) {
  CSmartLog_ log(m_iLogChannel, L"Rd9B| CRavoDFunctions::RemoveAirwayMarking(rstrParam)");
  CRavoDRequest request(*this, log, rstrParam);
  // Runs directly on the engine, with no job and no finished event. The caller gets an empty
  // string in each case, so an unknown instance looks the same as a completed removal.
  if (CRavoEngine* pEngine = FindRavoEngine(request.InstanceId())) pEngine->RemoveAirwayMarking();
  return std::string();
}
