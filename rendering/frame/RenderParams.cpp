/*
 * Translates the parameter records of four render commands to and from a flat field sequence. Load
 * runs a list of typed reads through CRecordReader inside ReadRecord, which turns running out of
 * data into a false result; Save issues the matching writes through CRecordWriter. Nothing in the
 * binary form identifies a field, so the order and width of the calls in a Load and its Save are
 * the format itself. A field added, moved or resized in one must be changed in the other, and both
 * ends must agree on it.
 */
#include "rendering/frame/RenderParams.h"

#include <cstring>
#include <stdexcept>

#include "nodetree/Loader.h"
#include "nodetree/Saver.h"

namespace {

// Field readers of the binary form; a read beyond the text throws std::out_of_range (CLoader).
class CRecordReader {
 public:
  explicit CRecordReader(CLoader& loader) : m_loader(loader) {}

  bool Flag() { return m_loader.ReadBool(); }
  std::int32_t Int() { return m_loader.ReadNamedInt(); }
  // Read as a signed integer and converted back, which keeps the bit pattern: 0xFFFFFFFF arrives
  // as -1 and becomes 4294967295.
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
    // Dividing the remaining bytes, instead of multiplying the count, cannot overflow on a huge
    // count. With 100 bytes left after the count and 48-byte planes, 2 is accepted and 3 is
    // refused before an element is read.
    if (count > m_loader.Remaining() / minElementBytes) throw std::out_of_range("list count beyond the record");
    return count;
  }

  CLoader& Loader() { return m_loader; }

 private:
  CLoader& m_loader;
};

// Field writers of Save: named values carry their name in the text form, vectors are always 24
// raw bytes.
class CRecordWriter {
 public:
  explicit CRecordWriter(CSaver& saver) : m_saver(saver) {}

  void Flag(const char* name, bool value) { Named(name, [&] { m_saver.WriteBool(value); }); }
  void Int(const char* name, std::int32_t value) { Named(name, [&] { m_saver.WriteInt(value); }); }
  void UInt(const char* name, std::uint32_t value) { Named(name, [&] { m_saver.WriteUnsigned(value); }); }
  // The orientation indicator's colour is written this way and read back with UInt, so in the
  // binary form it must stay 4 bytes wide.
  void ULong(const char* name, std::uint32_t value) { Named(name, [&] { m_saver.WriteULong(value); }); }
  void Byte(const char* name, std::uint8_t value) { Named(name, [&] { m_saver.WriteByte(value); }); }
  void Double(const char* name, double value) { Named(name, [&] { m_saver.WriteDouble(value); }); }
  void UInt64(const char* name, std::uint64_t value) { Named(name, [&] { m_saver.WriteUInt64(value); }); }
  void Text(const char* name, const std::string& value) { Named(name, [&] { m_saver.WriteString(value); }); }
  void Vector(const CVector3Dd& v) {
    // Gathered into one array so that a single write puts x, y and z out as 24 contiguous bytes,
    // without a field name even in the text form.
    const double xyz[3] = {v.x, v.y, v.z};
    m_saver.Write(sizeof xyz, xyz);
  }
  // The two closing texts; an empty one is replaced by its fixed text.
  void Closing(const std::string& instanceId, const char* noInstanceId, const std::string& metaData) {
    // The substitution is not undone by Load: a record saved with empty metadata comes back
    // holding the fixed text, so a reader cannot recognise missing metadata by an empty string.
    Text("m_strInstanceId", instanceId.empty() ? std::string(noInstanceId) : instanceId);
    Text("m_strMetaData", metaData.empty() ? std::string("RavoEMethodParamDummy") : metaData);
  }

  // Five bytes in the binary form, colour before flag. COverlaySwitch::Load takes them back for
  // cuboids.
  void Switch(const COpenGLDisplayList& displayList) {
    UInt("m_uirgbaColor", displayList.GetColor());
    Flag("m_bShow", displayList.IsVisible());
  }
  void Placement(const CGeometricObject<double>& object) {
    Vector(object.v3dtfPosition);
    Vector(object.v3dtfMainDirection);
    Vector(object.v3dtfSubDirection);
  }

 private:
  template <class Value>
  void Named(const char* name, Value value) {
    // The value is written between the two calls so that the saver can frame it with its name; the
    // callable must therefore write exactly one value.
    m_saver.BeginField(name);
    value();
    m_saver.EndField();
  }

  CSaver& m_saver;
};

// Smallest elements of the lists: a plane is two vectors, a cylinder a double and two vectors,
// an implant an empty identifier and its 230 bytes, a cuboid five vectors and a display-list
// switch, a tube its two counts, two colours and two doubles.
constexpr std::size_t kPlaneBytes = 48;
constexpr std::size_t kCylinderBytes = 56;
// The 230 bytes follow from Save: two axes 48, handle mode 4, placement 72, switch 5, three handle
// doubles 24, handle placement 72 and handle switch 5. The 4 is the length of an empty identifier.
constexpr std::size_t kImplantBytes = 4 + 230;
constexpr std::size_t kCuboidBytes = 125;
// A lower bound for a tube without points; in Save each control point adds 24 bytes and each
// radius 8. It must not exceed the true minimum, or valid short lists would be refused.
constexpr std::size_t kTubeBytes = 32;

// Binary records only; false for a text-form loader or a record that ends early.
template <class Body>
bool ReadRecord(CLoader& loader, Body body) {
  // The text form is refused before anything is read, so the record stays untouched in that case.
  if (!loader.IsBinary()) return false;
  try {
    CRecordReader reader(loader);
    body(reader);
    return true;
  } catch (const std::out_of_range&) {
    // Fields assigned before the failure keep their new values, so the caller must discard the
    // record when the result is false.
    return false;
  } catch (const std::length_error&) {
    // Standard strings and vectors throw this when asked to grow beyond their maximum size; it
    // counts as a damaged record too.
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
    // Four bytes despite the name, as is m_bSpecular. Reading either with Flag would take one byte
    // and shift all later fields by three.
    m_bLightAttn = r.Int();
    m_dLightAttn = r.Double();
    m_bSpecular = r.Int();
    m_dBlendingWeight = r.Double();
    m_iWindowWidth = r.Int();
    m_iWindowCenter = r.Int();
    m_bIsNegative = r.Flag();
    // An ordinary field that does not control the plane list below, which has its own 64-bit
    // count.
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
    // The fixed part before this count takes 269 bytes. Elements are appended, so loading into a
    // record that already holds lists would keep the old elements in front of the new ones.
    for (std::uint64_t n = r.Count(kPlaneBytes); n > 0; --n) {
      // The element is filled completely before it is appended, so a record that ends in the
      // middle of a plane leaves no half-read plane in the list.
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
      // Two separate statements fix the order, maximum first. With both reads as arguments of
      // SetCorners the compiler could evaluate them in either order and swap the corners.
      const CVector3Dd maxCorner = r.Vector();
      const CVector3Dd minCorner = r.Vector();
      cuboid.SetCorners(maxCorner, minCorner);
      cuboid.LoadPlacementRecord(r.Loader());
      COverlaySwitch::Load(cuboid, r.Loader());
      m_vecCuboids.push_back(std::move(cuboid));
    }
    for (std::uint64_t n = r.Count(kTubeBytes); n > 0; --n) {
      CTube2 tube;
      // The tube reads its own two counts, so kTubeBytes covers only its smallest form here.
      tube.LoadRecord(r.Loader());
      m_vecTubes.push_back(std::move(tube));
    }
    m_strInstanceId = r.Text();
    m_strMetaData = r.Text();
  });
}

bool CPickPointParams::Load(CLoader& loader) {
  // The camera fields resemble those of CRenderRavoParams, but there is no asynchronous flag, no
  // image size and no rendering method between the termination value and the projection method.
  // The two sequences cannot be exchanged.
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
    // Unsigned here, while the volume and pick records hold a signed binning; the width is 4 bytes
    // in all three.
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
    // This count is 32 bits wide, so Count, which takes 8 bytes, cannot be used and the same check
    // is made by hand: with 72 bytes left, 3 points pass and 4 are refused.
    if (points > r.Loader().Remaining() / 24) throw std::out_of_range("arch points beyond the record");
    for (std::uint32_t i = 0; i < points; ++i) m_arch.m_vecv3ddControlPoints.push_back(r.Vector());
    m_strInstanceId = r.Text();
    m_strMetaData = r.Text();
  });
}

// ---------------------------------------------------------------------------------------------
// Writing

void CRenderRavoParams::Save(CSaver& saver) const {
  // The writes below mirror Load one for one, including the choice between Flag, Byte and Int,
  // which decides how many bytes a field takes.
  CRecordWriter w(saver);
  w.Flag("m_bIsAsync", m_bIsAsync);
  w.Int("m_iWidth", m_iWidth);
  w.Int("m_iHeight", m_iHeight);
  w.Vector(m_v3dPoi);
  w.Vector(m_v3dEye);
  w.Vector(m_v3dUp);
  w.UInt("m_uiImageResolution", m_uiImageResolution);
  w.Int("m_iBinning", m_iBinning);
  w.Double("m_dCastingStep", m_dCastingStep);
  w.Double("m_dCastingTerminationValue", m_dCastingTerminationValue);
  w.UInt("m_uiRenderingMethod", m_uiRenderingMethod);
  w.Int("m_iProjectionMethod", m_iProjectionMethod);
  w.Double("m_dZoom", m_dZoom);
  w.Double("m_ddegFovAngle", m_ddegFovAngle);
  w.Int("m_bLightAttn", m_bLightAttn);
  w.Double("m_dLightAttn", m_dLightAttn);
  w.Int("m_bSpecular", m_bSpecular);
  w.Double("m_dBlendingWeight", m_dBlendingWeight);
  w.Int("m_iWindowWidth", m_iWindowWidth);
  w.Int("m_iWindowCenter", m_iWindowCenter);
  w.Flag("m_bIsNegative", m_bIsNegative);
  w.Int("m_iPlaneCount", m_iPlaneCount);
  w.Byte("m_ucBackgroundColorR", m_ucBackgroundColorR);
  w.Byte("m_ucBackgroundColorG", m_ucBackgroundColorG);
  w.Byte("m_ucBackgroundColorB", m_ucBackgroundColorB);
  w.Int("m_iShowXYZPlanes", m_iShowXYZPlanes);
  w.Double("m_dAlpha", m_dAlpha);
  w.Vector(m_v3dXYZPlanesPoint);
  w.Vector(m_v3dXYZPlanesXAxis);
  w.Vector(m_v3dXYZPlanesYAxis);
  w.Int("m_iShowOrientationIndicator", m_iShowOrientationIndicator);
  w.ULong("m_crOrientationIndicatorColor", m_crOrientationIndicatorColor);
  w.Int("m_iCuttingPlaneIsCt", m_iCuttingPlaneIsCt);
  w.UInt("m_uiMarkFlags", m_uiMarkFlags);

  // Written as 64 bits to match CRecordReader::Count; a 32-bit count would make Load take the
  // first bytes of the first plane as part of it.
  w.UInt64("uiCutPlaneCount", m_vecCuttingPlanes.size());
  for (const CCuttingPlaneRecord& plane : m_vecCuttingPlanes) {
    w.Vector(plane.v3dNormal);
    w.Vector(plane.v3dPoint);
  }
  w.UInt64("uiCylinderCount", m_vecCylinders.size());
  for (const CClippingCylinderRecord& cylinder : m_vecCylinders) {
    // The name is a fixed text in which the index is not filled in, so all cylinders carry the
    // same name in the text form.
    w.Double("m_vecCutCylinders[iP].m_dRadius", cylinder.dRadius);
    w.Vector(cylinder.v3dDirection);
    w.Vector(cylinder.v3dPoint);
  }
  w.UInt64("uiImplantCount", m_vecImplants.size());
  for (const ImplantPlacementRecord& element : m_vecImplants) {
    const CImplant& implant = element.implant;
    w.Text("strImplantId", element.strImplantId);
    w.Vector(implant.v3dtfMainAxis);
    w.Vector(implant.v3dtfSubAxis);
    w.Int("iHandleMode", implant.iHandleMode);
    w.Placement(implant);
    w.Switch(implant);
    // The handle's maximum comes before its minimum, then the radius. The handle has its own
    // placement and switch after those of the implant, so the two groups must not be merged.
    w.Double("dMaxMainAxis", implant.m_handle.GetMaxMainAxis());
    w.Double("dMinMainAxis", implant.m_handle.GetMinMainAxis());
    w.Double("dRadius", implant.m_handle.GetRadius());
    w.Placement(implant.m_handle);
    w.Switch(implant.m_handle);
  }
  // Cuboid corners in the order Load reads them: maximum, then minimum.
  w.UInt64("uiCuboidCount", m_vecCuboids.size());
  for (const CCuboid<double>& cuboid : m_vecCuboids) {
    w.Vector(cuboid.v3dtfMaxCorner);
    w.Vector(cuboid.v3dtfMinCorner);
    w.Placement(cuboid);
    w.Switch(cuboid);
  }
  w.UInt64("uiTubeCount", m_vecTubes.size());
  for (const CTube2& tube : m_vecTubes) {
    const auto& points = tube.m_controlCurve.Points();
    // Points and radii each have their own 32-bit count and are written as two separate runs, so
    // the format does not require the two lists to be equally long.
    w.Int("iCount", static_cast<std::int32_t>(points.size()));
    for (const auto& point : points) w.Vector(CVector3Dd(point));
    w.Int("iControlPointCount", static_cast<std::int32_t>(tube.vecdRadius.size()));
    for (double radius : tube.vecdRadius) w.Double("tfRadius", radius);
    w.ULong("m_dwColorControlPoint", tube.m_dwColorControlPoint);
    w.ULong("m_dwColorOther", tube.m_dwColorOther);
    w.Double("m_tfAccuracy", tube.m_tfAccuracy);
    w.Double("m_tfTension", tube.m_tfTension);
  }
  w.Closing(m_strInstanceId, "InstanceID not defined.", m_strMetaData);
}

void CPickPointParams::Save(CSaver& saver) const {
  // In the binary form the fields before the closing texts take 156 bytes: the two co-ordinates
  // 16, the three vectors 72 and the remaining numbers 68.
  CRecordWriter w(saver);
  w.Double("m_dcanonX", m_dcanonX);
  w.Double("m_dcanonY", m_dcanonY);
  w.Vector(m_v3dPoi);
  w.Vector(m_v3dEye);
  w.Vector(m_v3dUp);
  w.UInt("m_uiImageResolution", m_uiImageResolution);
  w.Int("m_iBinning", m_iBinning);
  w.Double("m_dCastingStep", m_dCastingStep);
  w.Double("m_dCastingTerminationValue", m_dCastingTerminationValue);
  w.Int("m_iProjectionMethod", m_iProjectionMethod);
  w.Double("m_dZoom", m_dZoom);
  w.Double("m_ddegFovAngle", m_ddegFovAngle);
  w.Int("m_bLightAttn", m_bLightAttn);
  w.Double("m_dLightAttn", m_dLightAttn);
  w.Int("m_bSpecular", m_bSpecular);
  w.Double("m_dBlendingWeight", m_dBlendingWeight);
  w.Closing(m_strInstanceId, "InstanceData Undefined", m_strMetaData);
}

void CRenderSliceParams::Save(CSaver& saver) const {
  CRecordWriter w(saver);
  w.Flag("m_bIsAsync", m_bIsAsync);
  w.Vector(m_v3dNormal);
  w.Vector(m_v3dVertical);
  w.Vector(m_v3dCenter);
  w.Int("m_iWidth", m_iWidth);
  w.Int("m_iHeight", m_iHeight);
  w.UInt("m_uiBinning", m_uiBinning);
  w.Double("m_dmmThickness", m_dmmThickness);
  w.Double("m_dImagingAreaWidth", m_dImagingAreaWidth);
  w.Double("m_dImagingAreaHeight", m_dImagingAreaHeight);
  w.Int("m_iInterpolationType", m_iInterpolationType);
  w.UInt("m_uiAddSliceMarking", m_uiAddSliceMarking);
  // Written as it stands, even when empty; only the two closing texts are replaced.
  w.Text("m_strUID", m_strUID);
  w.Closing(m_strInstanceId, "InstanceId not defined", m_strMetaData);
}

void CRenderPanoramaParams::Save(CSaver& saver) const {
  CRecordWriter w(saver);
  w.Vector(m_v3dUp);
  w.Double("m_dmmImageHeight", m_dmmImageHeight);
  w.Double("m_dmmThickness", m_dmmThickness);
  w.Int("m_ipixelImageWidth", m_ipixelImageWidth);
  // Narrowed to the 32 bits that Load expects. The count follows 44 bytes of fixed fields, so with
  // 10 points the closing texts start at byte 288 of the record.
  w.UInt("uiPointCount", static_cast<std::uint32_t>(m_arch.m_vecv3ddControlPoints.size()));
  for (const CVector3Dd& point : m_arch.m_vecv3ddControlPoints) w.Vector(point);
  w.Closing(m_strInstanceId, "InstanceId not defined", m_strMetaData);
}
