/*
 * Holds the attitude and bounding cuboid for painting airway labels into a volume. SetAttitude
 * stores the axes, SetBoundingPlanes uses them to convert six points, and AddLabelByArea hands the
 * turned axes to AirwayPaintByArea. Axes, Z rotation and voxel size must be in place before
 * SetBoundingPlanes, since it converts at once and later changes do not update its result.
 */
#include "foundation/SmartLog.h"
#include "rendering/render/AirwayLoops.h"

namespace {

std::string DrawVectorText(const CVector3D<double>& v, const char* separator) {
  return v.ToText(separator, "%+.3f");
}

}  // namespace

bool CDrawAirwayOnVolume::SetAttitude(const CVector3D<double>& v3ddvoxPoi, const CVector3D<double>& v3ddRight,
                                      const CVector3D<double>& v3ddFore, const CVector3D<double>& v3ddUp) {
  CSmartLog_ log(0);
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.PrintfToWide("aL40| v3ddvoxPoi = %s", DrawVectorText(v3ddvoxPoi, ", ").c_str());
  log.PrintfToWide("dsoL| v3ddRight  = %s", DrawVectorText(v3ddRight, ", ").c_str());
  log.PrintfToWide("qo41| v3ddFore   = %s", DrawVectorText(v3ddFore, ", ").c_str());
  log.PrintfToWide("KquY| v3ddUp     = %s", DrawVectorText(v3ddUp, ", ").c_str());
  m_v3ddvoxPoi = v3ddvoxPoi;
  m_v3ddRight = v3ddRight;
  m_v3ddFore = v3ddFore;
  m_v3ddUp = v3ddUp;
  return true;
}

bool CDrawAirwayOnVolume::SetBoundingPlanes(const std::vector<CVector3D<double>>& points) {
  CSmartLog_ log(0);
  log.Printf(CSmartLog_::kMessagesOn, "");
  for (std::size_t i = 0; i < points.size(); ++i)
    log.PrintfToWide("1Zxb| CUBOID: BoundingPoint[%d] = %s [mm]", static_cast<int>(i),
                     DrawVectorText(points[i], ",").c_str());
  // Tested after logging, so refused points still appear in the log; the earlier planes stay
  // stored.
  if (points.size() != 6) return false;
  const double s = m_fmmVoxelSize;
  m_vecv3ddvoxBoundingPoints.resize(6);
  for (std::size_t i = 0; i < 6; ++i) {
    const CVector3D<double>& p = points[i];
    // The point's x, y and z are distances along right, fore and up. The point of interest is not
    // added, so the results are offsets: with unit axes, no rotation and 0.5 mm voxels, (10, 0, 0)
    // becomes (20, 0, 0).
    CVector3D<double> m = m_v3ddRight * p.x + m_v3ddFore * p.y + m_v3ddUp * p.z;
    m.RotateAbout(-static_cast<double>(m_fradRotationZ), m_v3ddZAxis);
    m_vecv3ddvoxBoundingPoints[i] = m / s;
  }
  return true;
}

bool CDrawAirwayOnVolume::AddLabelByArea(const std::vector<CSDigest>& digests, CArray3D<unsigned char>& volume) const {
  CSmartLog_ log(0, L"vq05| AddLabelByArea()");
  if (digests.empty()) return false;
  if (m_pCallBack) m_pCallBack->Progress(0.0);
  // Turns a float copy by the same negative angle as the bounding points; the members stay
  // unturned, so repeated calls do not add up.
  auto turned = [&](const CVector3D<double>& v) {
    CVector3D<float> f(v);
    f.RotateAbout(-m_fradRotationZ, CVector3D<float>(m_v3ddZAxis));
    return f;
  };
  // The order is up, fore, right, the reverse of SetAttitude; a swap would still compile.
  AirwayPaintByArea(*this, digests, volume, turned(m_v3ddUp), turned(m_v3ddFore), turned(m_v3ddRight));
  return true;
}
