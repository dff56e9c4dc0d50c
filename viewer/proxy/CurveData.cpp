/*
 * Turns centre-relative control points into absolute millimetres: offset 10 about centre 100 at
 * 0.25 mm gives 27.5.
 */
#include "viewer/proxy/CurveData.h"

void CCurveData::GetSplineInVolume(CSplineSampler& sampler, const CVector3D<double>& v3ddCenter) const {
  sampler.Clear();
  sampler.m_tfAccuracy = 0.1;
  sampler.m_tfTension = 0.5;
  for (const CVector3D<double>& point : m_vecv3ddControlPoints) sampler.m_vecv3ddControlPoints.push_back((point + v3ddCenter) * m_dmmVoxelSize);
}
