/*
 * Turns a 0/1 airway mask into a row of cross-section digests. SetAttitude stores the three axes,
 * and Measure needs them to carry the two end points along up into the voxel frame. It clips those
 * ends to the mask's slices, derives the number of planes and sizes m_vecCSDigests, which
 * AirwayMeasureSections then works on. Every exit of Measure returns a reference to that member,
 * so the next call overwrites what an earlier caller still refers to.
 */
#include <cmath>
#include <limits>

#include "foundation/SmartLog.h"
#include "rendering/render/AirwayLoops.h"

namespace {

std::string ShapeVectorText(const CVector3D<double>& v) { return v.ToText(", ", "%+.3f"); }

}  // namespace

bool CAirwayShape::SetAttitude(const CVector3D<double>& v3ddRight, const CVector3D<double>& v3ddFore,
                               const CVector3D<double>& v3ddUp) {
  CSmartLog_ log(0, L"lFqz| CAirwayShape::SetAttitude()");
  log.PrintfToWide("zWvM| v3ddRight  = %s", ShapeVectorText(v3ddRight).c_str());
  log.PrintfToWide("SxxV| v3ddFore   = %s", ShapeVectorText(v3ddFore).c_str());
  log.PrintfToWide("PLjC| v3ddUp     = %s", ShapeVectorText(v3ddUp).c_str());
  m_v3ddRight = v3ddRight;
  m_v3ddFore = v3ddFore;
  m_v3ddUp = v3ddUp;
  return true;
}

std::vector<CSDigest>& CAirwayShape::Measure(const CArray3D<short>& mask,
                                             const std::vector<CVector3D<double>>& boundingPoints,
                                             const CArray3D<short>* pSecondVolume, const std::wstring& tiffPath) {
  CSmartLog_ log(0, L"v7rD| CAirwayShape::Measure()");
  if (m_pCallBack) m_pCallBack->Progress(0.0);
  m_vecCSDigests.clear();
  // Points 4 and 5 are read below; with fewer than six the caller gets the list just emptied, not
  // old results.
  if (boundingPoints.size() < 6) return m_vecCSDigests;

  const double s = m_fmmVoxelSize;
  // Attitude millimetres to the voxel frame.
  auto toVoxel = [&](const CVector3D<double>& p) {
    CVector3D<double> m = m_v3ddRight * p.x + m_v3ddFore * p.y + m_v3ddUp * p.z;
    // Undoes the frame relation mm = Rz(theta)(s * v): first turn back by theta, then divide by s.
    m.RotateAbout(-static_cast<double>(m_fradRotationZ), m_v3ddZAxis);
    return m / s;
  };
  const CVector3D<double> q4 = toVoxel(boundingPoints[4]);
  const CVector3D<double> q5 = toVoxel(boundingPoints[5]);
  // Both ends round inwards to whole slices: q4.z = 10.3 gives 11, q5.z = 40.8 gives 40.
  const double zLow = std::max(std::ceil(q4.z), static_cast<double>(mask.m_iZMin));
  const double zHigh = std::min(std::floor(q5.z), static_cast<double>(mask.m_iZMax));

  // Directions are only turned, not divided by the voxel size, so they keep their length.
  auto turned = [&](const CVector3D<double>& v) {
    CVector3D<float> f(v);
    f.RotateAbout(-m_fradRotationZ, CVector3D<float>(m_v3ddZAxis));
    return f;
  };
  const CVector3D<float> right = turned(m_v3ddRight), fore = turned(m_v3ddFore), up = turned(m_v3ddUp);
  const CVector3D<double> upd(up);
  const double hi = upd.Dot(CVector3D<double>(q5.x, q5.y, zHigh));
  const double lo = upd.Dot(CVector3D<double>(q4.x, q4.y, zLow));
  // Both end planes count: hi = 40 and lo = 10 give 31.
  const double planes = std::ceil(hi - lo + 1.0);
  // No plane when the bottom lies at or above the top (or the count is not a number).
  if (!(planes > 0.0)) return m_vecCSDigests;
  if (!(planes <= static_cast<double>(std::numeric_limits<int>::max()))) {
    log.LogFormatLineErrorW(L"CAirwayShape::Measure(): too many planes");
    return m_vecCSDigests;
  }
  // All slots exist before the parallel planes start.
  m_vecCSDigests.resize(static_cast<std::size_t>(planes));

  CAirwayTiff tiff;
  bool writeTiff = false;
  if (!tiffPath.empty()) {
    writeTiff = tiff.OpenToWrite(tiffPath);
    if (!writeTiff) log.LogFormatLineErrorW(L"CAirwayShape::Measure(): cannot open %ls", tiffPath.c_str());
  }
  AirwayMeasureSections(*this, mask, pSecondVolume, static_cast<float>(hi), up, right, fore,
                        writeTiff ? &tiff : nullptr);
  if (writeTiff) tiff.Close();
  return m_vecCSDigests;
}
