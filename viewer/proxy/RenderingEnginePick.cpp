// Point picking and sculpting: the pick sends the view and ray-casting settings of a volume render
// (full image resolution, unscaled light attenuation, nothing of the scene) as a "PickPoint2"
// record or a "PickPoint" node; sculpt and undo are nodes.
#include <cstdlib>

#include "foundation/SmartLog.h"
#include "nodetree/Saver.h"
#include "platform/text/NumberText.h"
#include "rendering/frame/RenderParams.h"
#include "viewer/proxy/RavoView.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/proxy/SellanDoc.h"

namespace {

void SetPickValue(CNode& node, const std::string& path, const std::string& text) {
  node.GetOrCreatePath(path).Attribute("value").AssignValue(text);
}

CVector3Dd PickRecordVector(const C3DVectorD& v) { return CVector3Dd(v.x, v.y, v.z); }

// "x,y,z"; missing components are 0.
C3DVectorD ParsePickVector(const std::string& text) {
  double values[3] = {0, 0, 0};
  std::size_t start = 0;
  for (int i = 0; i < 3 && start <= text.size(); ++i) {
    const std::size_t comma = text.find(',', start);
    const std::string field = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    values[i] = plat::ParseDouble(field);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return {values[0], values[1], values[2]};
}

}  // namespace

C3DVectorD CRenderingEngine::PickPoint(double dcanonX, double dcanonY, int iLayoutTab,
                                       const C3DSlicePlane& crossSection, const CRavoImageData& ravoImage,
                                       short* psVoxelValue) {
  if (!m_pLibrary) return {};
  const CRavoView view = MakeRavoView(crossSection, ravoImage, m_pDoc, iLayoutTab, g_iRavoMinResolutionExponent,
                                      m_bUseCuda, false);
  const DWORD dwNoCNode = m_pDoc ? m_pDoc->m_dwNoCNode : 15;
  CReply reply;
  if (dwNoCNode & 1) {
    CPickPointParams p;
    p.m_dcanonX = dcanonX;
    p.m_dcanonY = dcanonY;
    p.m_v3dPoi = PickRecordVector(view.v3ddPoi);
    p.m_v3dEye = PickRecordVector(view.v3ddEye);
    p.m_v3dUp = PickRecordVector(view.v3ddUp);
    p.m_uiImageResolution = view.uiImageResolution;
    p.m_iBinning = crossSection.iBinning;
    p.m_dCastingStep = ravoImage.dCastingStep;
    p.m_dCastingTerminationValue = ravoImage.dCastingTerminationValue;
    p.m_iProjectionMethod = ravoImage.iProjectionMethod;
    p.m_dZoom = view.dZoom;
    p.m_ddegFovAngle = ravoImage.dFOVAngleDegrees;
    p.m_bLightAttn = ravoImage.bUseLightAttenuation ? 1 : 0;
    p.m_dLightAttn = ravoImage.dLightAttenuation;
    p.m_bSpecular = ravoImage.bUseSpecularReflection ? 1 : 0;
    p.m_dBlendingWeight = ravoImage.dLightBlendingWeight;
    p.m_strInstanceId = m_strRavoEngineInstanceId;
    CSaveToString saver(1);
    p.Save(saver);
    reply = SendRecord("PickPoint2", saver.GetString());
  } else {
    CNode node = NewCommandNode("PickPoint");
    SetPickValue(node, "Attitude/v3ddPoi", RavoVectorText(view.v3ddPoi));
    SetPickValue(node, "Attitude/v3ddEye", RavoVectorText(view.v3ddEye));
    SetPickValue(node, "Attitude/v3ddUp", RavoVectorText(view.v3ddUp));
    SetPickValue(node, "Ravo/uiImageResolution", plat::FormatText("%d", static_cast<int>(view.uiImageResolution)));
    SetPickValue(node, "Ravo/iBinning", plat::FormatText("%d", crossSection.iBinning));
    SetPickValue(node, "Ravo/dCastingStep", plat::FormatText("%g", ravoImage.dCastingStep));
    SetPickValue(node, "Ravo/dCastingTerminationValue", plat::FormatText("%g", ravoImage.dCastingTerminationValue));
    SetPickValue(node, "Ravo/iProjectionMethod", plat::FormatText("%d", ravoImage.iProjectionMethod));
    SetPickValue(node, "Ravo/dZoom", plat::FormatText("%g", view.dZoom));
    SetPickValue(node, "Ravo/ddegFovAngle", plat::FormatText("%g", ravoImage.dFOVAngleDegrees));
    SetPickValue(node, "Ravo/LightAttenuation/bLightAttn", ravoImage.bUseLightAttenuation ? "1" : "0");
    SetPickValue(node, "Ravo/LightAttenuation/dLightAttn", plat::FormatText("%g", ravoImage.dLightAttenuation));
    SetPickValue(node, "Ravo/Specular/bSpecular", ravoImage.bUseSpecularReflection ? "1" : "0");
    SetPickValue(node, "Ravo/dBlendingWeight", plat::FormatText("%g", ravoImage.dLightBlendingWeight));
    SetPickValue(node, "dcanonX", plat::FormatText("%g", dcanonX));
    SetPickValue(node, "dcanonY", plat::FormatText("%g", dcanonY));
    reply = SendNode(node);
  }
  const C3DVectorD point = ParsePickVector(reply.Value("v3ddmctmmPickPoint"));
  if (psVoxelValue)
    *psVoxelValue = static_cast<short>(std::strtol(reply.Value("sVoxelValue").c_str(), nullptr, 10));
  return point;
}

int CRenderingEngine::SculptVolume(const C3DVectorD& rv3ddmctmmSculptCenter, double dmmRadius, int iSculptType) {
  const std::string strCentre = plat::FormatText("%+.2f, %+.2f, %+.2f", rv3ddmctmmSculptCenter.x,
                                                 rv3ddmctmmSculptCenter.y, rv3ddmctmmSculptCenter.z);
  CSmartLog_ log(0);
  log.LogFormatA("bdpB| CRenderingEngine::SculptVolume(rv3ddmctmmSculptCenter = %s, dmmRadius = %f, iSculptType = %d)",
                   strCentre.c_str(), dmmRadius, iSculptType);
  if (!m_pLibrary) return 0;
  CNode node = NewCommandNode("SculptVolume");
  SetPickValue(node, "v3ddmctmmSculptCenter", RavoVectorText(rv3ddmctmmSculptCenter));
  SetPickValue(node, "dmmRadius", plat::FormatText("%g", dmmRadius));
  SetPickValue(node, "iSculptType", plat::FormatText("%d", iSculptType));
  const CReply reply = SendNode(node);
  const std::string strValue = reply.Value("ulReturnValue");
  return static_cast<int>(std::strtoll(strValue.empty() ? "1" : strValue.c_str(), nullptr, 10));
}

BOOL CRenderingEngine::UndoSculptVolume(BOOL bUndoAll) {
  if (!m_pLibrary) return FALSE;
  CNode node = NewCommandNode("UndoSculptVolume");
  SetPickValue(node, "bUndoAll", bUndoAll ? "1" : "0");
  const CReply reply = SendNode(node);
  const std::string strValue = reply.Value("ulReturnValue");
  return std::strtoll(strValue.empty() ? "1" : strValue.c_str(), nullptr, 10) != 0 ? TRUE : FALSE;
}
