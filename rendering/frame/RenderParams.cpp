#include "rendering/frame/RenderParams.h"

#include <cstring>
#include <stdexcept>

#include "nodetree/Loader.h"

namespace {

// Field readers of the binary form; a read beyond the text throws std::out_of_range (CLoader).
class CRecordReader {
 public:
  explicit CRecordReader(CLoader& loader) : m_loader(loader) {}

  bool Flag() { return m_loader.ReadBool(); }
  std::int32_t Int() { return m_loader.ReadNamedInt(); }
  std::uint32_t UInt() { return static_cast<std::uint32_t>(m_loader.ReadNamedInt()); }
  std::uint8_t Byte() { return static_cast<std::uint8_t>(m_loader.ReadNamedByte()); }
  double Double() { return m_loader.ReadDouble(); }
  CVector3Dd Vector() { return ReadRawVector(m_loader); }
  std::string Text() { return m_loader.ReadString(); }

  // A list count, refused when the rest of the text cannot hold that many elements of at least
  // the given size.
  std::uint64_t Count(std::size_t minElementBytes) {
    std::uint64_t count = 0;
    m_loader.Read(sizeof count, &count);
    if (count > m_loader.Remaining() / minElementBytes) throw std::out_of_range("list count beyond the record");
    return count;
  }

  CLoader& Loader() { return m_loader; }

 private:
  CLoader& m_loader;
};

// Smallest elements of the lists: a plane is two vectors, a cylinder a double and two vectors,
// an implant an empty identifier and its 230 bytes, a cuboid five vectors and a display-list
// switch, a tube its two counts, two colours and two doubles.
constexpr std::size_t kPlaneBytes = 48;
constexpr std::size_t kCylinderBytes = 56;
constexpr std::size_t kImplantBytes = 4 + 230;
constexpr std::size_t kCuboidBytes = 125;
constexpr std::size_t kTubeBytes = 32;

// Binary records only; false for a text-form loader or a record that ends early.
template <class Body>
bool ReadRecord(CLoader& loader, Body body) {
  if (!loader.IsBinary()) return false;
  try {
    CRecordReader reader(loader);
    body(reader);
    return true;
  } catch (const std::out_of_range&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

}  // namespace

void COverlaySwitch::Load(COpenGLDisplayList& displayList, CLoader& loader) { displayList.LoadRecord(loader); }

void COverlaySwitch::FromNode(COpenGLDisplayList& displayList, const CNode& node) { displayList.FromNode(node); }

bool CRenderRavoParams::Load(CLoader& loader) {
  return ReadRecord(loader, [this](CRecordReader& r) {
    m_bIsAsync = r.Flag();
    m_iWidth = r.Int();
    m_iHeight = r.Int();
    m_v3dPoi = r.Vector();
    m_v3dEye = r.Vector();
    m_v3dUp = r.Vector();
    m_uiImageResolution = r.UInt();
    m_iBinning = r.Int();
    m_dCastingStep = r.Double();
    m_dCastingTerminationValue = r.Double();
    m_uiRenderingMethod = r.UInt();
    m_iProjectionMethod = r.Int();
    m_dZoom = r.Double();
    m_ddegFovAngle = r.Double();
    m_bLightAttn = r.Int();
    m_dLightAttn = r.Double();
    m_bSpecular = r.Int();
    m_dBlendingWeight = r.Double();
    m_iWindowWidth = r.Int();
    m_iWindowCenter = r.Int();
    m_bIsNegative = r.Flag();
    m_iPlaneCount = r.Int();
    m_ucBackgroundColorR = r.Byte();
    m_ucBackgroundColorG = r.Byte();
    m_ucBackgroundColorB = r.Byte();
    m_iShowXYZPlanes = r.Int();
    m_dAlpha = r.Double();
    m_v3dXYZPlanesPoint = r.Vector();
    m_v3dXYZPlanesXAxis = r.Vector();
    m_v3dXYZPlanesYAxis = r.Vector();
    m_iShowOrientationIndicator = r.Int();
    m_crOrientationIndicatorColor = r.UInt();
    m_iCuttingPlaneIsCt = r.Int();
    m_uiMarkFlags = r.UInt();
    for (std::uint64_t n = r.Count(kPlaneBytes); n > 0; --n) {
      CCuttingPlaneRecord plane;
      plane.v3dNormal = r.Vector();
      plane.v3dPoint = r.Vector();
      m_vecCuttingPlanes.push_back(plane);
    }
    for (std::uint64_t n = r.Count(kCylinderBytes); n > 0; --n) {
      CClippingCylinderRecord cylinder;
      cylinder.dRadius = r.Double();
      cylinder.v3dDirection = r.Vector();
      cylinder.v3dPoint = r.Vector();
      m_vecCylinders.push_back(cylinder);
    }
    for (std::uint64_t n = r.Count(kImplantBytes); n > 0; --n) {
      ImplantPlacementRecord implant;
      implant.strImplantId = r.Text();
      implant.implant.LoadRecord(r.Loader());
      m_vecImplants.push_back(std::move(implant));
    }
    for (std::uint64_t n = r.Count(kCuboidBytes); n > 0; --n) {
      CCuboid<double> cuboid;
      const CVector3Dd maxCorner = r.Vector();
      const CVector3Dd minCorner = r.Vector();
      cuboid.SetCorners(maxCorner, minCorner);
      cuboid.LoadPlacementRecord(r.Loader());
      COverlaySwitch::Load(cuboid, r.Loader());
      m_vecCuboids.push_back(std::move(cuboid));
    }
    for (std::uint64_t n = r.Count(kTubeBytes); n > 0; --n) {
      CTube2 tube;
      tube.LoadRecord(r.Loader());
      m_vecTubes.push_back(std::move(tube));
    }
    m_strInstanceId = r.Text();
    m_strMetaData = r.Text();
  });
}

bool CPickPointParams::Load(CLoader& loader) {
  return ReadRecord(loader, [this](CRecordReader& r) {
    m_dcanonX = r.Double();
    m_dcanonY = r.Double();
    m_v3dPoi = r.Vector();
    m_v3dEye = r.Vector();
    m_v3dUp = r.Vector();
    m_uiImageResolution = r.UInt();
    m_iBinning = r.Int();
    m_dCastingStep = r.Double();
    m_dCastingTerminationValue = r.Double();
    m_iProjectionMethod = r.Int();
    m_dZoom = r.Double();
    m_ddegFovAngle = r.Double();
    m_bLightAttn = r.Int();
    m_dLightAttn = r.Double();
    m_bSpecular = r.Int();
    m_dBlendingWeight = r.Double();
    m_strInstanceId = r.Text();
    m_strMetaData = r.Text();
  });
}

bool CRenderSliceParams::Load(CLoader& loader) {
  return ReadRecord(loader, [this](CRecordReader& r) {
    m_bIsAsync = r.Flag();
    m_v3dNormal = r.Vector();
    m_v3dVertical = r.Vector();
    m_v3dCenter = r.Vector();
    m_iWidth = r.Int();
    m_iHeight = r.Int();
    m_uiBinning = r.UInt();
    m_dmmThickness = r.Double();
    m_dImagingAreaWidth = r.Double();
    m_dImagingAreaHeight = r.Double();
    m_iInterpolationType = r.Int();
    m_uiAddSliceMarking = r.UInt();
    m_strUID = r.Text();
    m_strInstanceId = r.Text();
    m_strMetaData = r.Text();
  });
}

bool CRenderPanoramaParams::Load(CLoader& loader) {
  return ReadRecord(loader, [this](CRecordReader& r) {
    m_v3dUp = r.Vector();
    m_dmmImageHeight = r.Double();
    m_dmmThickness = r.Double();
    m_ipixelImageWidth = r.Int();
    const std::uint32_t points = r.UInt();
    if (points > r.Loader().Remaining() / 24) throw std::out_of_range("arch points beyond the record");
    for (std::uint32_t i = 0; i < points; ++i) m_arch.m_vecv3ddControlPoints.push_back(r.Vector());
    m_strInstanceId = r.Text();
    m_strMetaData = r.Text();
  });
}
