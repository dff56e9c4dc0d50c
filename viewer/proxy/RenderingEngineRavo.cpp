// The volume render call: the view from the slice plane, the render parameters of the 3D image
// data and the document (cutting planes, grey window, indicators, artefact-correction cut) as a
// "RenderRavo" record or a "RenderImage" node, and the copy of a synchronous image.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/SmartLog.h"
#include "nodetree/Saver.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "rendering/frame/RenderParams.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/proxy/RavoView.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/proxy/SellanDoc.h"
#include "viewer/proxy/ProxyNodeValues.h"

namespace {

// A distance of the artefact correction counts from the single-precision 1e-6 on.
constexpr double kArtifactDistanceEpsilon = 9.999999974752427e-7;

// Every volume render asks for the airway marking while the document holds its flag: the XYZ
// rendering shows the marked airway as the airway layout's does.
bool ShowsAirwayMarking(const CEngineDocument* pDoc) { return pDoc && pDoc->m_byAirwayMarking != 0; }

}  // namespace

// Turns the slice plane into the camera and picture size that RenderRavo and MakeRenderParamsNode
// share. A null pDoc is allowed: the eye distance then comes from the default attitude and both
// binnings count as 1.
CRavoView MakeRavoView(const C3DSlicePlane& crossSection, const CRavoImageData& ravoImage, const CEngineDocument* pDoc,
                       int iLayoutTab, int iMinResolutionExponent, bool bUseCuda, bool bLowerResolution) {
  CRavoView view;
  view.v3ddPoi = crossSection.vectCenter;
  // The eye sits on the plane's normal through the centre, dDistanceFromEye away, so the view
  // direction is perpendicular to the slice. With a normal of (0, 0, 1), a distance of 500 and the
  // centre at the origin, the eye is at (0, 0, 500).
  view.v3ddEye = {crossSection.vectCenter.x + crossSection.vectNormal.x * crossSection.dDistanceFromEye,
                  crossSection.vectCenter.y + crossSection.vectNormal.y * crossSection.dDistanceFromEye,
                  crossSection.vectCenter.z + crossSection.vectNormal.z * crossSection.dDistanceFromEye};
  view.v3ddUp = crossSection.vectVertical;
  // Each binning step halves both sides: 1024 pixels become 512 at binning 1 and 256 at binning 2.
  // The clamp keeps the shift defined for an int, since shifting 1 by a negative count or by 32 is
  // not.
  const int iShift = std::clamp(crossSection.iBinning, 0, 30);
  view.iWidth = crossSection.iWidthPx / (1 << iShift);
  view.iHeight = crossSection.iHeightPx / (1 << iShift);
  // The quality is an exponent of two. The reduction takes one step off it but stops at the
  // minimum: quality 9 with minimum 7 gives 8, quality 7 stays 7, and a quality below the minimum
  // is raised to it. Rendering method 0 without CUDA keeps the full quality.
  int iExponent = ravoImage.iImageQuality;
  if (bLowerResolution && (ravoImage.uiRenderingMethod != 0 || bUseCuda))
    iExponent = std::max(ravoImage.iImageQuality - 1, iMinResolutionExponent);
  // Exponent 9 asks for 512. The clamp to 31 keeps the shift inside 32 bits.
  view.uiImageResolution = 1u << std::clamp(iExponent, 0, 31);
  const double dEyeDistance = pDoc ? pDoc->GetEngineTableValue(iLayoutTab) : EngineDefaultAttitude().fDistanceToEye;
  // Both binnings are held as doubles so that their quotient keeps its fraction: 1 over 2 is 0.5
  // and doubles the zoom, where an integer division would give 0. A volume binned twice as
  // coarsely as the slices halves the zoom.
  const double dRavoBinning = pDoc ? pDoc->m_iRavoBinning : 1;
  const double dSliceBinning = pDoc ? pDoc->m_iSliceBinning : 1;
  view.dZoom = dEyeDistance / (dRavoBinning / dSliceBinning);
  return view;
}

// Fills the caller's node in place and returns that same node. It works out the view again from
// the same inputs as RenderRavo, so the resolution and zoom agree with the picture size sent
// beside it. Movie rendering differs in two points: the number of cutting planes and the
// orientation indicator.
CNode& CRenderingEngine::MakeRenderParamsNode(CNode& node, int iLayoutTab, const C3DSlicePlane& crossSection,
                                              const CRavoImageData& ravoImage,
                                              const CDensityConversion* pDensityConversion, BOOL bForMovie) const {
  const CRavoView view = MakeRavoView(crossSection, ravoImage, m_pDoc, iLayoutTab, ViewerGlobals().iRavoMinResolutionExponent,
                                      m_bUseCuda, true);
  // The caller's conversion wins, then the document's for this rendering method, then the default.
  // RenderRavo always passes one, so the fallbacks serve callers that hand in null.
  const CDensityConversion conversion =
      pDensityConversion ? *pDensityConversion
                         : (m_pDoc ? m_pDoc->GetConversionForRenderingMethod(ravoImage.uiRenderingMethod)
                                   : DefaultRenderConversion());
  node.SetName("Ravo");
  proxynode::SetValue(node, "uiImageResolution", plat::FormatText("%d", static_cast<int>(view.uiImageResolution)));
  proxynode::SetValue(node, "iBinning", plat::FormatText("%d", crossSection.iBinning));
  proxynode::SetValue(node, "dCastingStep", plat::FormatText("%g", ravoImage.dCastingStep));
  proxynode::SetValue(node, "dCastingTerminationValue", plat::FormatText("%g", ravoImage.dCastingTerminationValue));
  proxynode::SetValue(node, "uiRenderingMethod", plat::FormatText("%u", ravoImage.uiRenderingMethod));
  proxynode::SetValue(node, "iProjectionMethod", plat::FormatText("%d", ravoImage.iProjectionMethod));
  proxynode::SetValue(node, "dZoom", plat::FormatText("%g", view.dZoom));
  proxynode::SetValue(node, "ddegFovAngle", plat::FormatText("%g", ravoImage.dFOVAngleDegrees));
  proxynode::SetValue(node, "LightAttenuation/bLightAttn", ravoImage.bUseLightAttenuation ? "1" : "0");
  // The stored attenuation is in millionths: 50 is sent as 5e-05. The record form applies the same
  // factor, and the two have to stay equal for both forms to give the same light.
  proxynode::SetValue(node, "LightAttenuation/dLightAttn", plat::FormatText("%g", ravoImage.dLightAttenuation * 0.000001));
  proxynode::SetValue(node, "Specular/bSpecular", ravoImage.bUseSpecularReflection ? "1" : "0");
  proxynode::SetValue(node, "dBlendingWeight", plat::FormatText("%g", ravoImage.dLightBlendingWeight));

  // Without cutting planes neither the count nor a plane is written to the node.
  if (m_pDoc && !m_pDoc->m_cutPlanes.empty()) {
    const int iCount = static_cast<int>(m_pDoc->m_cutPlanes.size());
    // A movie in cut mode 2 leaves out the last plane of the list: of three planes, Plane0 and
    // Plane1 are sent with a count of 2, and a single plane gives a count of 0. The count and the
    // loop share n, so the number announced matches the planes that follow.
    const int n = bForMovie && ravoImage.eCutMode == 2 ? std::max(iCount - 1, 0) : iCount;
    proxynode::SetValue(node, "Cut/iPlaneCount", plat::FormatText("%d", n));
    for (int i = 0; i < n; ++i) {
      const CCutPlane& plane = m_pDoc->m_cutPlanes[static_cast<std::size_t>(i)];
      proxynode::SetValue(node, plat::FormatText("Cut/Plane%d/v3ddNormal", i), proxynode::VectorText(plane.vNormal));
      proxynode::SetValue(node, plat::FormatText("Cut/Plane%d/v3ddPosition", i), proxynode::VectorText(plane.vPosition));
    }
  }
  proxynode::SetValue(node, "Cut/iCuttingPlaneIsCt", ravoImage.bUseGrayOnCuttingPlane ? "1" : "0");
  proxynode::SetValue(node, "Grayscale/iWindowWidth", plat::FormatText("%d", conversion.GetWindowWidth()));
  proxynode::SetValue(node, "Grayscale/iWindowCenter", plat::FormatText("%d", conversion.GetWindowLevel()));
  // The library reads the negative flag under this name.
  proxynode::SetValue(node, "Grayscale/bIsNegative", conversion.fSlope < 0 ? "1" : "0");
  // A COLORREF holds red in its lowest byte, so 0x00102030 is written as "48,32,16", red first.
  const COLORREF cr = ravoImage.crBackground;
  proxynode::SetValue(node, "Background/BgColor0",
               plat::FormatText("%d,%d,%d", static_cast<int>(cr & 0xFF), static_cast<int>((cr >> 8) & 0xFF),
                                static_cast<int>((cr >> 16) & 0xFF)));
  const bool bAirway = ShowsAirwayMarking(m_pDoc);
  // The flag is an attribute bShow on the Marking/Airway node itself and is written in both
  // states, so the node is present when the marking is off too.
  node.GetOrCreatePath("Marking/Airway").Attribute("bShow").AssignValue(bAirway ? "1" : "0");

  const std::string strIndicators = "Overlay/Indicators/";
  proxynode::SetValue(node, strIndicators + "XYZPlanes/bShow", ravoImage.bShowOverlay ? "1" : "0");
  proxynode::SetValue(node, strIndicators + "XYZPlanes/dAlpha", plat::FormatText("%g", ravoImage.dOverlayOpacity));
  const CAttitude attitude = m_pDoc ? m_pDoc->m_attitudes[1] : EngineDefaultAttitude();
  proxynode::SetValue(node, strIndicators + "XYZPlanes/v3ddPoi", proxynode::VectorText(attitude.v3dpoi));
  proxynode::SetValue(node, strIndicators + "XYZPlanes/v3ddXAxis", proxynode::VectorText(attitude.v3dright));
  proxynode::SetValue(node, strIndicators + "XYZPlanes/v3ddYAxis", proxynode::VectorText(attitude.v3dfore));
  // A movie shows the indicator at its configured position throughout. A still picture shows it
  // just while the user interacts, which OrientationIndicator decides.
  const unsigned uiIndicator = bForMovie ? ravoImage.uiOrientationIndicatorPos
                                         : OrientationIndicator(ravoImage, m_pDoc, crossSection);
  proxynode::SetValue(node, strIndicators + "OrientationIndicator/iShow", plat::FormatText("%u", uiIndicator));
  const COLORREF crIndicator = m_pDoc ? m_pDoc->m_crOrientationIndicator : 0x00FFFFFF;
  proxynode::SetValue(node, strIndicators + "OrientationIndicator/crColor",
               plat::FormatText("0X%08X", static_cast<unsigned>(crIndicator)));
  // The visible scene objects: cubes then tubes, each kind numbered from 0, and the implants.
  CNode& objects = node.GetOrCreatePath("Overlay/GeometricObjects");
  // Both parent nodes are created even when there is no document or nothing visible to put in
  // them.
  CNode& implants = node.GetOrCreatePath("Overlay/Implants");
  if (m_pDoc) {
    // The source's node is copied before it gets its index, because the element is const here and
    // its own node must stay unnumbered. The index moves on just when an element is added, so
    // hidden objects leave no gap: shown, hidden, shown gives 0 and 1.
    const auto addNumbered = [&objects](const CNode& element, int& iIndex) {
      CNode child = element;
      child.Attribute("iIndex").AssignValue(plat::FormatText("%d", iIndex++));
      objects.AddChild(child);
    };
    // The counters are separate, so a cube and a tube can both carry iIndex 0 under the same
    // parent.
    int iCube = 0, iTube = 0;
    for (const IPartialSliceCubeRenderSource* pCube : m_pDoc->m_partialSliceCubes)
      if (pCube && pCube->IsCubeShown()) addNumbered(pCube->GetRenderNode(), iCube);
    for (const ITubeRenderSource* pTube : m_pDoc->m_tubeOverlays)
      if (pTube && pTube->IsTubeShown()) addNumbered(pTube->GetRenderNode(), iTube);
    for (const IImplantRenderSource* pImplant : m_pDoc->m_implantOverlays)
      if (pImplant && pImplant->IsImplantShown()) implants.AddChild(pImplant->BuildLoadImplantNode());
  }
  return node;
}

// Gives 0, no indicator, unless the document is in interaction and the plane is not a
// high-resolution one; then the configured position is returned. A null document counts as not
// interacting.
unsigned OrientationIndicator(const CRavoImageData& ravoImage, const CEngineDocument* pDoc,
                              const C3DSlicePlane& crossSection) {
  const bool bInteracting = pDoc && pDoc->m_bInteracting;
  return bInteracting && !crossSection.bHighResolution ? ravoImage.uiOrientationIndicatorPos : 0u;
}

// Appends the cuts that trim the top, bottom and side of the volume, leaving what the vectors
// already hold. Distances are divided by the Z voxel size and rounded to whole voxels, so that
// size must not be zero once a distance is set.
void AddArtifactCorrection(const CEngineDocument& doc, std::vector<CCuttingPlaneRecord>& planes,
                           std::vector<CClippingCylinderRecord>& cylinders) {
  const double V = doc.m_dVoxelSizeZ;
  const double X = doc.m_dXLen, Y = doc.m_dYLen, Z = doc.m_dZLen;
  // The absolute value lets a negative distance count as set. A NaN fails the comparison and
  // counts as not set.
  const auto isSet = [](double d) { return std::fabs(d) >= kArtifactDistanceEpsilon; };
  // The two planes face opposite ways along Z. With a voxel size of 0.25 and Z of 400, a top
  // distance of 10 is 40 voxels and puts the upper plane at 359; a bottom distance of 5 is 20
  // voxels and puts the lower plane at 20.
  if (isSet(doc.m_dmmArtifactCorrectionTop))
    planes.push_back({CVector3Dd(0, 0, 1), CVector3Dd(0, 0, Z - std::round(doc.m_dmmArtifactCorrectionTop / V) - 1)});
  if (isSet(doc.m_dmmArtifactCorrectionBottom))
    planes.push_back({CVector3Dd(0, 0, -1), CVector3Dd(0, 0, std::round(doc.m_dmmArtifactCorrectionBottom / V))});
  if (isSet(doc.m_dmmArtifactCorrectionSide)) {
    CClippingCylinderRecord cylinder;
    // The cylinder stands upright in the middle of the volume, and its radius is half the X length
    // less the side distance. With X of 400 and 40 voxels of correction the radius is 160. The
    // side distance, too, is converted with the Z voxel size.
    cylinder.dRadius = X / 2 - std::round(doc.m_dmmArtifactCorrectionSide / V);
    cylinder.v3dDirection = CVector3Dd(0, 0, 1);
    cylinder.v3dPoint = CVector3Dd(X / 2, Y / 2, 0);
    cylinders.push_back(cylinder);
  }
}

// The record form's counterpart of the object nodes in MakeRenderParamsNode: it skips null and
// hidden entries in the same way, but hands over solids in vectors, without index numbers.
void AddSceneObjects(const CEngineDocument& doc, CRenderRavoParams& params) {
  for (const IImplantRenderSource* pImplant : doc.m_implantOverlays)
    if (pImplant && pImplant->IsImplantShown())
      params.m_vecImplants.push_back(
          {plat::WideToCodePage(pImplant->GetImplantId(), plat::CP_THREAD_ACP), pImplant->GetImplantSolid()});
  // The airway layout shows no partial-slice cubes.
  if (doc.m_iActiveLayoutTab != 3)
    for (const IPartialSliceCubeRenderSource* pCube : doc.m_partialSliceCubes)
      if (pCube && pCube->IsCubeShown()) params.m_vecCuboids.push_back(pCube->GetCuboid());
  for (const ITubeRenderSource* pTube : doc.m_tubeOverlays)
    if (pTube && pTube->IsTubeShown()) params.m_vecTubes.push_back(pTube->GetTubeSolid());
}

// Renders the volume picture in four steps: pending work for the same slice UID is superseded, the
// request is built as a record or a node, it is sent, and the reply is then either awaited as a
// job or copied into pImage. TRUE means that the call was carried through, not that pImage was
// filled: a missing reply or a refused image also returns TRUE.
BOOL CRenderingEngine::RenderRavo(int iLayoutTab, const C3DSlicePlane& crossSection, const CRavoImageData& ravoImage,
                                  const CDensityConversion* pDensityConversion, BOOL bIsAsync,
                                  CArray2D<RGBQUAD>* pImage) {
  // The hold stops asynchronous renders alone; a synchronous caller still gets its picture.
  if (!m_pLibrary || (m_bHoldRavoImages && bIsAsync)) return FALSE;
  // Has to run before the request is built, since both forms read the document's cubes, tubes and
  // implants from here on.
  if (m_pDoc) m_pDoc->CollectSceneObjects();
  const BOOL bHighRes = crossSection.bHighResolution;
  CSmartLog_ log(m_iLogChannel, L"htuK| CRenderingEngine::RenderRavo(crossSection=%ls, pRavoImage = 0x%p, bIsHighRes = %d)",
                 crossSection.szUID.c_str(), static_cast<const void*>(&ravoImage), bHighRes);

  // Runs before the new request is sent. The new job's id is added after the reply, so the
  // cancelling callback cannot be given the job started below.
  m_mapPendingRenders.Supersede(crossSection.szUID, bHighRes != 0,
                                [this](const std::string& strThreadId) { CancelJob(strThreadId); });

  // Resolved once here so that both request forms use the same grey window; the node form passes
  // it on to MakeRenderParamsNode.
  const CDensityConversion conversion =
      pDensityConversion ? *pDensityConversion
                         : (m_pDoc ? m_pDoc->GetConversionForRenderingMethod(ravoImage.uiRenderingMethod)
                                   : DefaultRenderConversion());
  const CRavoView view = MakeRavoView(crossSection, ravoImage, m_pDoc, iLayoutTab, ViewerGlobals().iRavoMinResolutionExponent,
                                      m_bUseCuda, true);
  // Bit 0 selects the record for volume renders, while slices go by bits 1 to 3 in
  // UsesRenderRecords. A value of 14 therefore sends volumes as nodes and slices as records.
  // Without a document, 15 selects records for both.
  const DWORD dwNoCNode = m_pDoc ? m_pDoc->m_dwNoCNode : 15;
  CReply reply;
  if (dwNoCNode & 1) {
    CRenderRavoParams p;
    p.m_bIsAsync = bIsAsync != 0;
    p.m_iWidth = view.iWidth;
    p.m_iHeight = view.iHeight;
    proxynode::SetCastingFields(p, view, crossSection, ravoImage);
    p.m_uiRenderingMethod = ravoImage.uiRenderingMethod;
    p.m_dLightAttn = ravoImage.dLightAttenuation * 0.000001;
    p.m_iWindowWidth = conversion.GetWindowWidth();
    p.m_iWindowCenter = conversion.GetWindowLevel();
    p.m_bIsNegative = conversion.fSlope < 0;
    const std::size_t nPlanes = m_pDoc ? m_pDoc->m_cutPlanes.size() : 0;
    // With no cutting plane in the document, the count is still 1 when grey values are wanted on
    // the cutting plane, and 0 otherwise.
    p.m_iPlaneCount = nPlanes != 0 ? static_cast<std::int32_t>(nPlanes) : (ravoImage.bUseGrayOnCuttingPlane ? 1 : 0);
    const COLORREF cr = ravoImage.crBackground;
    p.m_ucBackgroundColorR = static_cast<std::uint8_t>(cr & 0xFF);
    p.m_ucBackgroundColorG = static_cast<std::uint8_t>((cr >> 8) & 0xFF);
    p.m_ucBackgroundColorB = static_cast<std::uint8_t>((cr >> 16) & 0xFF);
    p.m_iShowXYZPlanes = ravoImage.bShowOverlay ? 1 : 0;
    p.m_dAlpha = ravoImage.dOverlayOpacity;
    // Layout tab 3 takes its reference planes from attitude 7, the other tabs from attitude 1.
    const CAttitude attitude = m_pDoc ? m_pDoc->m_attitudes[iLayoutTab == 3 ? 7 : 1] : EngineDefaultAttitude();
    p.m_v3dXYZPlanesPoint = proxynode::RecordVector(attitude.v3dpoi);
    p.m_v3dXYZPlanesXAxis = proxynode::RecordVector(attitude.v3dright);
    p.m_v3dXYZPlanesYAxis = proxynode::RecordVector(attitude.v3dfore);
    p.m_iShowOrientationIndicator = static_cast<std::int32_t>(OrientationIndicator(ravoImage, m_pDoc, crossSection));
    p.m_crOrientationIndicatorColor = m_pDoc ? m_pDoc->m_crOrientationIndicator : 0x00FFFFFF;
    p.m_iCuttingPlaneIsCt = ravoImage.bUseGrayOnCuttingPlane ? 1 : 0;
    p.m_uiMarkFlags = ShowsAirwayMarking(m_pDoc) ? 1 : 0;
    if (m_pDoc) {
      // The document's own planes go in first; AddArtifactCorrection then appends its planes to
      // the same list, and its cylinder to a list of its own.
      for (const CCutPlane& plane : m_pDoc->m_cutPlanes)
        p.m_vecCuttingPlanes.push_back({proxynode::RecordVector(plane.vNormal), proxynode::RecordVector(plane.vPosition)});
      AddArtifactCorrection(*m_pDoc, p.m_vecCuttingPlanes, p.m_vecCylinders);
      AddSceneObjects(*m_pDoc, p);
    }
    p.m_strInstanceId = m_strRavoEngineInstanceId;
    // The whole cross-section travels with the request as text, so the rendering-finished handler
    // can tell which slice plane a result belongs to.
    p.m_strMetaData = CrossSectionBytes(crossSection);
    CSaveToString saver(1);
    p.Save(saver);
    reply = SendRecord("RenderRavo", saver.GetString());
  } else {
    CNode node = NewCommandNode("RenderImage");
    proxynode::SetValue(node, "bIsAsync", bIsAsync ? "1" : "0");
    proxynode::SetValue(node, "uiImageType", "1");
    proxynode::SetValue(node, "ImageSize/iWidth", plat::FormatText("%d", view.iWidth));
    proxynode::SetValue(node, "ImageSize/iHeight", plat::FormatText("%d", view.iHeight));
    proxynode::SetValue(node, "Attitude/v3ddPoi", proxynode::VectorText(view.v3ddPoi));
    proxynode::SetValue(node, "Attitude/v3ddEye", proxynode::VectorText(view.v3ddEye));
    proxynode::SetValue(node, "Attitude/v3ddUp", proxynode::VectorText(view.v3ddUp));
    CNode ravo("Ravo");
    // The resolved conversion is passed and the movie flag is off, so every cutting plane of the
    // document is written.
    MakeRenderParamsNode(ravo, iLayoutTab, crossSection, ravoImage, &conversion, FALSE);
    node.AddChild(ravo);
    CXmlBin request;
    request.SetNode(node);
    // UTF-16LE as in the record form: the rendering-finished handler reads it so.
    request.m_strData2 = CrossSectionBytes(crossSection);
    reply = SendCommand("RenderImage", request);
  }

  if (bIsAsync) {
    // Low-resolution jobs alone are recorded as pending, and just when a reply named one.
    // Supersede finds them here when the next render of the same UID begins.
    if (!bHighRes && reply.bReceived) m_mapPendingRenders.Add(crossSection.szUID, reply.Value("strThreadId"));
    // A high-resolution result is awaited too: only awaited results are delivered.
    AwaitAsyncRender(reply);
    return TRUE;
  }
  // A synchronous call without a target or without a reply ends here and leaves the image as it
  // was.
  if (!pImage || !reply.bReceived) return TRUE;
  // The values arrive as decimal text. A missing or non-numeric one parses to 0, which the next
  // check turns away. The address is that of a buffer in this process, so it can be read directly.
  const long long llWidth = std::strtoll(reply.Value("iWidth").c_str(), nullptr, 10);
  const long long llHeight = std::strtoll(reply.Value("iHeight").c_str(), nullptr, 10);
  const long long llAddress = std::strtoll(reply.Value("pucImage").c_str(), nullptr, 10);
  if (llAddress == 0 || llWidth <= 0 || llHeight <= 0) {
    log.PrintfToWide("htuL| No image in the reply: iWidth = %lld, iHeight = %lld, pucImage = %s", llWidth, llHeight,
                     llAddress == 0 ? "0" : "set");
    return TRUE;
  }
  // The library's result holds the image asked for: a reply naming more pixels is refused.
  if (llWidth > view.iWidth || llHeight > view.iHeight) {
    log.PrintfToWide("htuM| The reply's image %lld x %lld exceeds the %d x %d asked for.", llWidth, llHeight,
                     view.iWidth, view.iHeight);
    return TRUE;
  }
  // The bounds are inclusive: a 640 by 480 image runs from 0 to 639 and from 0 to 479.
  pImage->SetBoundsWithMode(0, static_cast<int>(llWidth) - 1, 0, static_cast<int>(llHeight) - 1, 0);
  const long long llPixels = llWidth * llHeight;
  // The copy takes its length from the reply, so the array must really hold that many elements:
  // 640 by 480 needs 307200, which is 1228800 bytes at four bytes a pixel.
  if (!pImage->m_ptData || pImage->m_llCount < llPixels) {
    log.PrintfToWide("htuN| No room for %lld pixels.", llPixels);
    return TRUE;
  }
  // The library's buffer: read, never freed.
  std::memcpy(pImage->m_ptData, reinterpret_cast<const void*>(static_cast<std::intptr_t>(llAddress)),
              static_cast<std::size_t>(llPixels) * sizeof(RGBQUAD));
  return TRUE;
}
