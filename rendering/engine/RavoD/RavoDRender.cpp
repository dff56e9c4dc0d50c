// The commands "RenderImage" and "RenderRavo" and their shared tail: the render state written onto
// the engine group by group, then the image rendered at once or queued.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SmartLog.h"
#include "foundation/StringUtil.h"
#include "geometry/GeometricObject.h"
#include "nodetree/Loader.h"
#include "nodetree/NameValue.h"
#include "nodetree/Node.h"
#include "nodetree/TripleData.h"
#include "platform/text/NumberText.h"
#include "rendering/engine/EngineAccess.h"
#include "rendering/engine/RavoD/RavoDRequest.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/frame/RavoDFunctions.h"
#include "rendering/frame/RavoReturnValue.h"
#include "rendering/frame/RenderParams.h"

namespace {

// Turns a render request into setter calls on the engine named by its instance id, then has that
// engine draw. A request comes as a node tree, read by path with defaults, or as a record loaded
// whole; both forms check the engine and the camera before the first write, so a refused request
// changes nothing. Both end in CommonRenderImage, which stores size and camera and then queues a
// job or renders at once. The engine keeps its state between requests, so a group that a request
// does not write still holds earlier values. The volume settings are also written from here for
// movies.
constexpr const char* kRiReplyPrefix = "Ri30| --\r\n";
// Tested with a bitwise and, so one slice bit in the image type is enough to choose the slice
// group.
constexpr std::uint32_t kRiSliceTypes = kImageTypeSliceX | kImageTypeSliceY | kImageTypeSliceZ;

std::string RiVectorText(const CVector3D<double>& v) { return v.ToText(", ", "%f"); }

// A reply with a result code but no job name and no image. The commands here use it to refuse a
// request with -1.
std::string RiReply(const CRavoDFunctions& functions, CSmartLog_& log, std::int32_t iResult) {
  return FinishRavoDReply(functions, log, CRavoReturnValue(iResult, "", "", ""), kRiReplyPrefix);
}

}  // namespace

// Writes the volume settings group by group, for RenderImage and CreateMovie alike. A value
// missing from the request is written as its default, so it does not keep what an earlier request
// set. The two orientation arguments are such defaults, given as text because the callers differ:
// RenderImage hides the indicator unless told otherwise, CreateMovie shows it. The caller must
// have checked the engine already. No mark flags are set here; a caller whose flags should affect
// the rendering method must set them first.
void WriteRavoVolumeValues(const CRavoDRequest& request, const std::string& strInstanceId, CSmartLog_& log,
                           const char* pszOrientationShow, const char* pszOrientationColor) {
  const std::uint32_t uiImageResolution = StringToUnsigned(request.ValueOr("Ravo/uiImageResolution", "256"));
  const int iBinning = request.IntValue("Ravo/iBinning", "0");
  const double dCastingStep = request.DoubleValue("Ravo/dCastingStep", "1");
  const double dCastingTerminationValue = request.DoubleValue("Ravo/dCastingTerminationValue", "0.1");
  log.PrintfToWide("Ri10| uiImageResolution = %u, iBinning = %d, dCastingStep = %f, dCastingTerminationValue = %f",
                   uiImageResolution, iBinning, dCastingStep, dCastingTerminationValue);
  ::SetRavoImageResolution(strInstanceId, uiImageResolution, iBinning, dCastingStep, dCastingTerminationValue);

  const std::uint32_t uiRenderingMethod = StringToUnsigned(request.ValueOr("Ravo/uiRenderingMethod", "0"));
  log.PrintfToWide("Ri11| uiRenderingMethod = %u", uiRenderingMethod);
  ::SetRavoRenderingMethod(strInstanceId, static_cast<std::int32_t>(uiRenderingMethod));

  const int iProjectionMethod = request.IntValue("Ravo/iProjectionMethod", "0");
  const double dZoom = request.DoubleValue("Ravo/dZoom", "2000");
  const double ddegFovAngle = request.DoubleValue("Ravo/ddegFovAngle", "80");
  log.PrintfToWide("Ri12| iProjectionMethod = %d, dZoom = %f, ddegFovAngle = %f", iProjectionMethod, dZoom,
                   ddegFovAngle);
  ::SetRavoProjection(strInstanceId, iProjectionMethod, dZoom, ddegFovAngle);

  const int bLightAttn = request.IntValue("Ravo/LightAttenuation/bLightAttn", "0");
  const double dLightAttn = request.DoubleValue("Ravo/LightAttenuation/dLightAttn", "0");
  const int bSpecular = request.IntValue("Ravo/Specular/bSpecular", "0");
  const double dBlendingWeight = request.DoubleValue("Ravo/dBlendingWeight", "0.8");
  log.PrintfToWide("Ri13| bLightAttn = %d, dLightAttn = %f, bSpecular = %d, dBlendingWeight = %f", bLightAttn,
                   dLightAttn, bSpecular, dBlendingWeight);
  ::SetRavoLighting(strInstanceId, bLightAttn, dLightAttn, bSpecular, dBlendingWeight);

  // The defaults describe a window from 0 to 2100: centre 1050, half a width of 1050 to each side.
  // The setter takes the centre before the width, the reverse of the order in which they are read
  // and logged here; swapping them would still compile, since both are int.
  const int iWindowWidth = request.IntValue("Ravo/Grayscale/iWindowWidth", "2100");
  const int iWindowCenter = request.IntValue("Ravo/Grayscale/iWindowCenter", "1050");
  const int bIsNegative = request.IntValue("Ravo/Grayscale/bIsNegative", "0");
  log.PrintfToWide("Ri14| iWindowWidth = %d, iWindowCenter = %d, bIsNegative = %d", iWindowWidth, iWindowCenter,
                   bIsNegative);
  ::SetCrossSectionSlopeAndIntercept(strInstanceId, kImageTypeRavo, iWindowCenter, iWindowWidth, bIsNegative);

  // Planes 0, 1, ... up to the count; the first missing plane node ends the list.
  const int iPlaneCount = request.IntValue("Ravo/Cut/iPlaneCount", "");
  // Flat array for the engine, six doubles per plane: the normal's x, y, z, then the point's x, y,
  // z. RenderRavo builds the same layout, so a change to one must be made to the other.
  std::vector<double> vecPlanes;
  // Without a Cut node the list stays empty, and the setter is still called, with a count of 0 and
  // a null pointer. A count of zero or less gives the same result, as the loop then makes no pass.
  if (const CNode* pCut = request.Find("Ravo/Cut")) {
    for (int i = 0; i < iPlaneCount; ++i) {
      const CNode* pPlane = pCut->FindChild(plat::FormatText("Plane%d", i));
      // Stopping here keeps the planes without gaps. With iPlaneCount 3 but only Plane0 and Plane2
      // present, the loop ends at i = 1 and just Plane0 is used.
      if (!pPlane) break;
      const CVector3D<double> normal = ParseVector3D(",", pPlane->GetCopyByPath("v3ddNormal").GetAttribute("value"));
      const CVector3D<double> point = ParseVector3D(",", pPlane->GetCopyByPath("v3ddPosition").GetAttribute("value"));
      vecPlanes.insert(vecPlanes.end(), {normal.x, normal.y, normal.z, point.x, point.y, point.z});
    }
  }
  const int iCuttingPlaneIsCt = request.IntValue("Ravo/Cut/iCuttingPlaneIsCt", "0");
  // The engine gets the number of planes read, not the number the request claims, so it is never
  // told of more planes than the array holds. The division is exact because values are added six
  // at a time: 12 doubles give 2 planes.
  const int iPlanesFound = static_cast<int>(vecPlanes.size() / 6);
  log.PrintfToWide("Ri15| iPlaneCount = %d, planes found = %d, iCuttingPlaneIsCt = %d", iPlaneCount, iPlanesFound,
                   iCuttingPlaneIsCt);
  ::SetRavoCuttingPlanes(strInstanceId, iPlanesFound, iPlanesFound > 0 ? vecPlanes.data() : nullptr,
                         iCuttingPlaneIsCt);

  // Exactly three fields; only the low byte of each counts.
  std::vector<std::string> vecColor;
  SplitString(vecColor, request.ValueOr("Ravo/Background/BgColor0", "0,0,0"), ",");
  // Cuts surplus fields and fills missing ones with zero, so the three index accesses below stay
  // in range. For example "255,128" becomes 255, 128, 0.
  vecColor.resize(3, "0");
  // The cast wraps modulo 256 and does not clamp: 300 becomes 44 and -1 becomes 255.
  const auto ucRed = static_cast<unsigned char>(StringToInt(vecColor[0]));
  const auto ucGreen = static_cast<unsigned char>(StringToInt(vecColor[1]));
  const auto ucBlue = static_cast<unsigned char>(StringToInt(vecColor[2]));
  log.PrintfToWide("Ri16| BgColor0 = (%d, %d, %d)", ucRed, ucGreen, ucBlue);
  ::SetRavoBackgroundColor(strInstanceId, ucRed, ucGreen, ucBlue);

  const std::string strIndicators = "Ravo/Overlay/Indicators/";
  const int iShowXyzPlanes = request.IntValue(strIndicators + "XYZPlanes/bShow", "0");
  const double dAlpha = request.DoubleValue(strIndicators + "XYZPlanes/dAlpha", "0.5");
  const CVector3D<double> v3ddPlanesPoi =
      ParseVector3D(",", request.ValueOr(strIndicators + "XYZPlanes/v3ddPoi", "0,0,0"));
  // The default axes are the unit x and y vectors, so a request that names no axes gets planes
  // aligned with the coordinate system.
  const CVector3D<double> v3ddXAxis =
      ParseVector3D(",", request.ValueOr(strIndicators + "XYZPlanes/v3ddXAxis", "1,0,0"));
  const CVector3D<double> v3ddYAxis =
      ParseVector3D(",", request.ValueOr(strIndicators + "XYZPlanes/v3ddYAxis", "0,1,0"));
  const int iShowOrientation = request.IntValue(strIndicators + "OrientationIndicator/iShow", pszOrientationShow);
  // The defaults passed in are hexadecimal texts such as 0X7F7F7F00, so this value has a parser of
  // its own instead of the StringToUnsigned used for the other unsigned values.
  const std::uint32_t crColor = ParseUnsignedAutoBase(
      request.ValueOr(strIndicators + "OrientationIndicator/crColor", pszOrientationColor).c_str());
  log.PrintfToWide("Ri17| XYZPlanes: bShow = %d, dAlpha = %f, v3ddPoi = (%s), v3ddXAxis = (%s), v3ddYAxis = (%s)",
                   iShowXyzPlanes, dAlpha, RiVectorText(v3ddPlanesPoi).c_str(), RiVectorText(v3ddXAxis).c_str(),
                   RiVectorText(v3ddYAxis).c_str());
  log.PrintfToWide("Ri18| OrientationIndicator: iShow = %d, crColor = 0X%08X", iShowOrientation, crColor);
  ::SetRavoIndicators(strInstanceId, v3ddPlanesPoi, v3ddXAxis, v3ddYAxis, dAlpha, iShowXyzPlanes, iShowOrientation,
                      crColor);
}

namespace {

// The volume group of a "RenderImage" request. The mark flags come first: the rendering method's
// 0-to-6 rule then follows this request's airway marking, not the one of the request before.
void RiWriteVolumeState(const CRavoDRequest& request, const std::string& strInstanceId, CSmartLog_& log) {
  // Here bShow is an attribute of the Airway node itself, while the plane vectors above sit in the
  // "value" attribute of child nodes. A missing node, a missing attribute and a zero all give
  // flags of 0, which are still written, so marking from an earlier request does not carry over.
  const CNode* pAirway = request.Find("Ravo/Marking/Airway");
  const CNameValue* pShow = pAirway ? pAirway->FindAttribute("bShow") : nullptr;
  const std::uint32_t uiMarkFlags = pShow && StringToInt(pShow->GetValue()) != 0 ? 1u : 0u;
  ::SetShowMarkFlags(strInstanceId, uiMarkFlags);
  WriteRavoVolumeValues(request, strInstanceId, log, "0", "0X7F7F7F00");

  // Scene objects: every tube hidden and the cuboids cleared, then those of the request set in
  // document order, numbered per kind from 0.
  ::HideAllTubes(strInstanceId);
  ::ClearCuboids(strInstanceId);
  // Each kind has its own counter, so the index does not depend on how the kinds are mixed:
  // CTube2, CCuboid, CTube2 become tube 0, cuboid 0 and tube 1. Children with other names use up
  // no number.
  std::uint32_t uiTube = 0, uiCuboid = 0;
  if (const CNode* pObjects = request.Find("Ravo/Overlay/GeometricObjects")) {
    for (const CNode& child : pObjects->Children()) {
      if (child.GetName() == "CTube2") {
        ::SetTube(strInstanceId, uiTube++, child.WriteXmlString());
      } else if (child.GetName() == "CCuboid") {
        ::SetCuboid(strInstanceId, uiCuboid++, child.WriteXmlString());
      }
    }
  }
  log.PrintfToWide("Ri25| tubes = %u, cuboids = %u", uiTube, uiCuboid);
  // Implants: all hidden, then those named shown (an element without an identifier hides all).
  ::SetImplant(strInstanceId, "", "Hide All Implants");
  if (const CNode* pImplants = request.Find("Ravo/Overlay/Implants")) {
    for (const CNode& child : pImplants->Children()) {
      if (child.GetName() != "CImplant") continue;
      ::SetImplant(strInstanceId, child.GetAttribute("strImplantId").GetValue(), child.WriteXmlString());
    }
  }
}

// The slice group: the slices' settings of the request's type, and the grey range 0 to 8000.
void RiWriteSliceState(const CRavoDRequest& request, const std::string& strInstanceId, std::uint32_t uiImageType,
                       CSmartLog_& log) {
  // Unlike the volume group, this one takes no grey window from the request: the centre of 4000
  // and width of 8000 are fixed. The image type goes to both setters unchanged, with whatever
  // slice bits the request set.
  const std::uint32_t uiBinning = StringToUnsigned(request.ValueOr("Slice/uiBinning", "0"));
  const double dmmThickness = request.DoubleValue("Slice/dmmThickness", "");
  const double dImagingAreaWidth = request.DoubleValue("Slice/dImagingAreaWidth", "");
  const double dImagingAreaHeight = request.DoubleValue("Slice/dImagingAreaHeight", "");
  log.PrintfToWide("Ri20| uiBinning = %u, dmmThickness = %f, dImagingAreaWidth = %f, dImagingAreaHeight = %f",
                   uiBinning, dmmThickness, dImagingAreaWidth, dImagingAreaHeight);
  ::SetSliceParameters(strInstanceId, uiImageType, uiBinning, dmmThickness, dImagingAreaWidth, dImagingAreaHeight);
  ::SetCrossSectionSlopeAndIntercept(strInstanceId, uiImageType, 4000, 8000, 0);
}

}  // namespace

// Runs a node-tree request: reads it, checks it, writes the state group of its image type and
// hands over to CommonRenderImage. Size and camera are not written here, since the shared tail
// does that for both groups.
std::string CRavoDFunctions::RenderImage(const std::string& rstrParam) {
  CSmartLog_ log(m_iLogChannel, L"Ri01| CRavoDFunctions::RenderImage(rstrParam)");
  CRavoDRequest request(*this, log, rstrParam);
  // A request that does not say is queued; rendering at once needs an explicit 0.
  const bool bIsAsync = request.IntValue("bIsAsync", "1") != 0;
  const std::uint32_t uiImageType = StringToUnsigned(request.Value("uiImageType"));
  const std::string strInstanceId = request.Value("strInstanceId");
  log.PrintfToWide("Ri03| bIsAsync = %d, uiImageType = %u, strInstanceId = %s", bIsAsync ? 1 : 0, uiImageType,
                   strInstanceId.c_str());
  const int iWidth = request.IntValue("ImageSize/iWidth", "");
  const int iHeight = request.IntValue("ImageSize/iHeight", "");
  const CVector3D<double> v3ddPoi = ParseVector3D(",", request.Value("Attitude/v3ddPoi"));
  const CVector3D<double> v3ddEye = ParseVector3D(",", request.Value("Attitude/v3ddEye"));
  const CVector3D<double> v3ddUp = ParseVector3D(",", request.Value("Attitude/v3ddUp"));
  log.PrintfToWide("Ri04| iWidth = %d, iHeight = %d", iWidth, iHeight);
  log.PrintfToWide("Ri05| v3ddPoi = (%s), v3ddEye = (%s), v3ddUp = (%s)", RiVectorText(v3ddPoi).c_str(),
                   RiVectorText(v3ddEye).c_str(), RiVectorText(v3ddUp).c_str());
  // This check has to stay ahead of the group writers below. They change the engine piece by piece
  // with no way back, so a refusal after them would leave it with half of a rejected request.
  if (!FindRavoEngine(strInstanceId) || !HasViewBasis(log, v3ddPoi, v3ddEye, v3ddUp))
    return RiReply(*this, log, -1);

  // A request writes only the group of its image type; the other group stays as it was.
  if (uiImageType & kImageTypeRavo) {
    // The volume bit wins: a type that combines it with slice bits writes the volume group and
    // leaves the slice settings alone. A type with neither kind of bit writes no group and still
    // goes on to CommonRenderImage.
    RiWriteVolumeState(request, strInstanceId, log);
  } else if (uiImageType & kRiSliceTypes) {
    RiWriteSliceState(request, strInstanceId, uiImageType, log);
  }
  return CommonRenderImage(strInstanceId, bIsAsync, uiImageType, iWidth, iHeight, v3ddPoi, v3ddEye, v3ddUp,
                           request.EncodedMetaData());
}

// Runs a record request, which is always a volume image. It writes the same groups as
// WriteRavoVolumeValues, under the same log codes, but takes the values straight from the loaded
// record with no defaults filled in here. It also sets clipping cylinders, which RenderImage does
// not touch, so cylinders set here are not cleared by a later RenderImage request.
std::string CRavoDFunctions::RenderRavo(const std::string& rstrParam) {
  CSmartLog_ log(m_iLogChannel, L"Ri06| CRavoDFunctions::RenderRavo(rstrParam)");
  CRenderRavoParams p;
  CLoadFromString loader(rstrParam, 1);
  if (!p.Load(loader)) {
    log.PrintfToWide("Ri07| The record could not be read.");
    return RiReply(*this, log, -1);
  }
  // A reference into p, valid for the whole method because p lives until the return.
  const std::string& id = p.m_strInstanceId;
  // The lookup result is not tested until after the log lines, so that a refused request still
  // leaves its id and camera in the log. Nothing may use pEngine before that test.
  CRavoEngine* pEngine = FindRavoEngine(id);
  log.PrintfToWide("Ri08| strInstanceId = %s, bIsAsync = %d, iWidth = %d, iHeight = %d", id.c_str(),
                   p.m_bIsAsync ? 1 : 0, p.m_iWidth, p.m_iHeight);
  log.PrintfToWide("Ri05| v3ddPoi = (%s), v3ddEye = (%s), v3ddUp = (%s)", RiVectorText(p.m_v3dPoi).c_str(),
                   RiVectorText(p.m_v3dEye).c_str(), RiVectorText(p.m_v3dUp).c_str());
  if (!pEngine || !HasViewBasis(log, p.m_v3dPoi, p.m_v3dEye, p.m_v3dUp)) return RiReply(*this, log, -1);

  log.PrintfToWide("Ri10| uiImageResolution = %u, iBinning = %d, dCastingStep = %f, dCastingTerminationValue = %f",
                   p.m_uiImageResolution, p.m_iBinning, p.m_dCastingStep, p.m_dCastingTerminationValue);
  ::SetRavoImageResolution(id, p.m_uiImageResolution, p.m_iBinning, p.m_dCastingStep, p.m_dCastingTerminationValue);
  // The mark flags before the method, whose 0-to-6 rule reads them.
  pEngine->SetShowMarkFlags(p.m_uiMarkFlags);
  log.PrintfToWide("Ri11| uiRenderingMethod = %u", p.m_uiRenderingMethod);
  ::SetRavoRenderingMethod(id, static_cast<std::int32_t>(p.m_uiRenderingMethod));
  log.PrintfToWide("Ri12| iProjectionMethod = %d, dZoom = %f, ddegFovAngle = %f", p.m_iProjectionMethod, p.m_dZoom,
                   p.m_ddegFovAngle);
  ::SetRavoProjection(id, p.m_iProjectionMethod, p.m_dZoom, p.m_ddegFovAngle);
  log.PrintfToWide("Ri13| bLightAttn = %d, dLightAttn = %f, bSpecular = %d, dBlendingWeight = %f", p.m_bLightAttn,
                   p.m_dLightAttn, p.m_bSpecular, p.m_dBlendingWeight);
  ::SetRavoLighting(id, p.m_bLightAttn, p.m_dLightAttn, p.m_bSpecular, p.m_dBlendingWeight);
  log.PrintfToWide("Ri14| iWindowWidth = %d, iWindowCenter = %d, bIsNegative = %d", p.m_iWindowWidth,
                   p.m_iWindowCenter, p.m_bIsNegative ? 1 : 0);
  ::SetCrossSectionSlopeAndIntercept(id, kImageTypeRavo, p.m_iWindowCenter, p.m_iWindowWidth, p.m_bIsNegative ? 1 : 0);
  log.PrintfToWide("Ri16| BgColor0 = (%d, %d, %d)", p.m_ucBackgroundColorR, p.m_ucBackgroundColorG,
                   p.m_ucBackgroundColorB);
  ::SetRavoBackgroundColor(id, p.m_ucBackgroundColorR, p.m_ucBackgroundColorG, p.m_ucBackgroundColorB);
  log.PrintfToWide("Ri17| XYZPlanes: bShow = %d, dAlpha = %f, v3ddPoi = (%s), v3ddXAxis = (%s), v3ddYAxis = (%s)",
                   p.m_iShowXYZPlanes, p.m_dAlpha, RiVectorText(p.m_v3dXYZPlanesPoint).c_str(),
                   RiVectorText(p.m_v3dXYZPlanesXAxis).c_str(), RiVectorText(p.m_v3dXYZPlanesYAxis).c_str());
  log.PrintfToWide("Ri18| OrientationIndicator: iShow = %d, crColor = 0X%08X", p.m_iShowOrientationIndicator,
                   p.m_crOrientationIndicatorColor);
  ::SetRavoIndicators(id, p.m_v3dXYZPlanesPoint, p.m_v3dXYZPlanesXAxis, p.m_v3dXYZPlanesYAxis, p.m_dAlpha,
                      p.m_iShowXYZPlanes, p.m_iShowOrientationIndicator, p.m_crOrientationIndicatorColor);
  ::SetImageSize(id, kImageTypeRavo, p.m_iWidth, p.m_iHeight);
  // CommonRenderImage stores the same size and camera again from the same fields of p. Anything
  // that alters them must therefore change p itself before this point, or the later call overrides
  // it.
  pEngine->SetViewPoint(p.m_v3dPoi, p.m_v3dEye, p.m_v3dUp);

  // Six doubles per plane, normal first and then point, as in WriteRavoVolumeValues. The record
  // holds a real list, so its size is the count and there is no gap to look for.
  std::vector<double> vecPlanes;
  for (const CCuttingPlaneRecord& plane : p.m_vecCuttingPlanes)
    vecPlanes.insert(vecPlanes.end(), {plane.v3dNormal.x, plane.v3dNormal.y, plane.v3dNormal.z, plane.v3dPoint.x,
                                       plane.v3dPoint.y, plane.v3dPoint.z});
  const int iPlanes = static_cast<int>(p.m_vecCuttingPlanes.size());
  log.PrintfToWide("Ri15| planes = %d, iCuttingPlaneIsCt = %d", iPlanes, p.m_iCuttingPlaneIsCt);
  pEngine->SetCuttingPlanes(iPlanes, iPlanes > 0 ? vecPlanes.data() : nullptr, p.m_iCuttingPlaneIsCt);

  // Seven doubles per cylinder: radius, then direction, then a point. With two cylinders the array
  // holds 14 values and the second radius is at index 7.
  std::vector<double> vecCylinders;
  for (const CClippingCylinderRecord& c : p.m_vecCylinders)
    vecCylinders.insert(vecCylinders.end(), {c.dRadius, c.v3dDirection.x, c.v3dDirection.y, c.v3dDirection.z,
                                             c.v3dPoint.x, c.v3dPoint.y, c.v3dPoint.z});
  const int iCylinders = static_cast<int>(p.m_vecCylinders.size());
  log.PrintfToWide("Ri19| cylinders = %d", iCylinders);
  // Called for an empty list too, with 0 and a null pointer, so that the engine is told about a
  // record without cylinders.
  pEngine->SetCylinders(iCylinders, iCylinders > 0 ? vecCylinders.data() : nullptr);

  // Scene objects: the record's implants, cuboids and tubes replace those shown before.
  pEngine->SetImplant("", "Hide All Implants");
  // Has to follow the call that hides all implants; in the reverse order the record's own implants
  // would be hidden. The tubes below depend on the same order.
  pEngine->SetImplant2(&p.m_vecImplants);
  pEngine->CopyCuboids(p.m_vecCuboids);
  pEngine->HideAllTubes();
  pEngine->SetTube2(&p.m_vecTubes);
  // The sizes are cast because %d expects an int, while size() returns a wider unsigned type on
  // 64-bit platforms.
  log.PrintfToWide("Ri24| implants = %d, cuboids = %d, tubes = %d", static_cast<int>(p.m_vecImplants.size()),
                   static_cast<int>(p.m_vecCuboids.size()), static_cast<int>(p.m_vecTubes.size()));

  // The record carries its metadata plain, but CommonRenderImage expects the encoded form that
  // RenderImage gets from EncodedMetaData and that LoadData2FromString reads back. This temporary
  // object does the encoding.
  CXmlBin metaData;
  metaData.m_strData2 = p.m_strMetaData;
  return CommonRenderImage(id, p.m_bIsAsync, kImageTypeRavo, p.m_iWidth, p.m_iHeight, p.m_v3dPoi, p.m_v3dEye,
                           p.m_v3dUp, metaData.SaveData2ToString());
}

// The shared tail of both commands: stores size and camera, then queues the job or renders at
// once. The metadata in strBinaryPart travels with the job in the first case and is unpacked into
// the reply in the second. Engine and camera are checked again here, so the method does not rely
// on its callers for that.
std::string CRavoDFunctions::CommonRenderImage(const std::string& strInstanceId, bool bIsAsync,
                                               std::uint32_t uiImageType, int iWidth, int iHeight,
                                               const CVector3D<double>& v3ddPoi, const CVector3D<double>& v3ddEye,
                                               const CVector3D<double>& v3ddUp, const std::string& strBinaryPart) {
  CSmartLog_ log(m_iLogChannel, L"Ri21| CRavoDFunctions::CommonRenderImage()");
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  if (!pEngine || !HasViewBasis(log, v3ddPoi, v3ddEye, v3ddUp)) return RiReply(*this, log, -1);
  // Only a single-bit type stores a size; the result of any other is of no interest.
  ::SetImageSize(strInstanceId, uiImageType, iWidth, iHeight);
  // Neither render call below takes a size or a camera; they work from what the engine has stored.
  // Both must therefore be set before either branch.
  pEngine->SetViewPoint(v3ddPoi, v3ddEye, v3ddUp);

  if (bIsAsync) {
    std::string strJobName;
    // The engine fills in the job name, and its result goes into the reply unchanged. The reply to
    // a queued request has no image values, just the name by which the job can be recognised.
    const int iResult = pEngine->RenderImages(uiImageType, strJobName, strBinaryPart);
    log.PrintfToWide("Ri22| iResult = %d, strThreadId = %s", iResult, strJobName.c_str());
    return FinishRavoDReply(*this, log, CRavoReturnValue(iResult, "", strJobName, ""), kRiReplyPrefix);
  }

  // Output arguments of the synchronous render, preset to null and zero. They are read only when
  // the result is 0.
  unsigned char* pucImage = nullptr;
  std::int32_t iRenderedWidth = 0, iRenderedHeight = 0, iBytePerPixel = 0;
  std::uint32_t ulElapsedTime = 0;
  const std::int32_t iResult = ::RenderImage_Sync(strInstanceId, uiImageType, pucImage, iRenderedWidth,
                                                  iRenderedHeight, iBytePerPixel, ulElapsedTime);
  log.PrintfToWide("Ri23| iResult = %d", iResult);
  CRavoReturnValue reply(iResult, "", "", "");
  // Only 0 counts as success. Any other result gives a reply with the code alone, without
  // metadata, size or image address.
  if (iResult == 0) {
    reply.LoadData2FromString(strBinaryPart);
    // This is a separate CNode object, so the values set below reach the reply through
    // SetNodeReplacing at the end; without that call they would be lost.
    CNode node = reply.GetNode();
    // The reply reports the size the render returned, not the size requested, so a reader of the
    // pixels should go by these values.
    node.GetOrCreatePath("iWidth").Attribute("value").SetInt(iRenderedWidth);
    node.GetOrCreatePath("iHeight").Attribute("value").SetInt(iRenderedHeight);
    node.GetOrCreatePath("iBytePerPixel").Attribute("value").SetInt(iBytePerPixel);
    node.GetOrCreatePath("ulImageType").Attribute("value").SetUnsigned(uiImageType);
    node.GetOrCreatePath("ulElapsedTime").Attribute("value").SetUnsignedLong(ulElapsedTime);
    // The pixels are not part of the reply, just their address as a 64-bit integer. It has meaning
    // only within this process and only while the buffer exists; this method neither copies nor
    // frees it.
    node.GetOrCreatePath("pucImage").Attribute("value").SetInt64(reinterpret_cast<std::intptr_t>(pucImage));
    reply.SetNodeReplacing(node);
  }
  return FinishRavoDReply(*this, log, reply, kRiReplyPrefix);
}
