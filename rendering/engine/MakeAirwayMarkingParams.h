// The airway marking job's record: the request, and the results that the finished event carries.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/Vector3D.h"
#include "rendering/engine/ThreadQueue.h"
#include "rendering/render/AirwayRecords.h"

class CMakeAirwayMarkingParams : public ThreadQueueParam {
 public:
  ~CMakeAirwayMarkingParams() override = default;

  std::string strInstanceId;
  std::string strThreadId;  // the job name
  std::string m_strMetaData;  // the request's third data string, as it came
  CVector3D<double> v3ddRight;
  CVector3D<double> v3ddFore;
  CVector3D<double> v3ddUp;
  CVector3D<double> v3ddmmPoi;
  std::vector<CVector3D<double>> vecBoundingPoints;  // X0, X1, Y0, Y1, Z0, Z1
  std::int32_t iLevelCountMarked = 0;
  double dmm2MarkMin = 0.0;
  double dmm2MarkStep = 0.0;
  // Results.
  float fmm3AirwayVolume = 0.0f;
  std::int16_t asMode0 = 0;
  std::int16_t asMode1 = 0;
  std::uint8_t bIsValidModes = 0;
  std::vector<CSDigest> vecCSDigests;
};
