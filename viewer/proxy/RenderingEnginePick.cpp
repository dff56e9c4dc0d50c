// Point picking and sculpting: the pick sends the view and ray-casting settings of a volume render
// (full image resolution, unscaled light attenuation, nothing of the scene) as a "PickPoint2"
// record or a "PickPoint" node; sculpt and undo are nodes.
#include <cstdlib>

#include "foundation/SmartLog.h"
#include "nodetree/Saver.h"
#include "platform/text/NumberText.h"
#include "rendering/frame/RenderParams.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/proxy/RavoView.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/proxy/SellanDoc.h"
#include "viewer/proxy/ProxyNodeValues.h"

namespace {

// "x,y,z"; missing components are 0.
C3DVectorD ParsePickVector(const std::string& text) {
  // The zeros remain for components that the text does not reach: "1.5,2" gives 1.5, 2, 0. Text
  // after a third comma is ignored.
  double values[3] = {0, 0, 0};
  std::size_t start = 0;
  for (int i = 0; i < 3 && start <= text.size(); ++i) {
    const std::size_t comma = text.find(',', start);
    const std::string field = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    values[i] = plat::ParseDouble(field);
    // Needed after the last field, because npos + 1 wraps to 0 and the loop would read the first
    // field again: "5" would become 5, 5, 5 instead of 5, 0, 0.
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return {values[0], values[1], values[2]};
}

}  // namespace

// Asks the engine for the volume point under a position in the image and waits for the reply.
// Failure is reported in the return value, with kPickNoHit in all three components, so callers
// must test for it before using the point.
C3DVectorD CRenderingEngine::PickPoint(double dcanonX, double dcanonY, int iLayoutTab,
                                       const C3DSlicePlane& crossSection, const CRavoImageData& ravoImage,
                                       short* psVoxelValue) {
  // Shared by all exits without a hit, so that the voxel value is set to 0 along with the returned
  // marker. The pointer may be null when the caller does not want the value.
  const auto noHit = [psVoxelValue] {
    if (psVoxelValue) *psVoxelValue = 0;
    return C3DVectorD{kPickNoHit, kPickNoHit, kPickNoHit};
  };
  if (!m_pLibrary) return noHit();
  const CRavoView view = MakeRavoView(crossSection, ravoImage, m_pDoc, iLayoutTab, ViewerGlobals().iRavoMinResolutionExponent,
                                      m_bUseCuda, false);
  // Bit 0 selects the record form. The default 15 has that bit set, so without a document the
  // record is used; a value of 14 would select the node.
  const DWORD dwNoCNode = m_pDoc ? m_pDoc->m_dwNoCNode : 15;
  CReply reply;
  if (dwNoCNode & 1) {
    CPickPointParams p;
    p.m_dcanonX = dcanonX;
    p.m_dcanonY = dcanonY;
    proxynode::SetCastingFields(p, view, crossSection, ravoImage);
    // Assigned after SetCastingFields, so the plain attenuation from the image data is what the
    // record finally holds. The node form below sends the same unscaled number.
    p.m_dLightAttn = ravoImage.dLightAttenuation;
    p.m_strInstanceId = m_strRavoEngineInstanceId;
    CSaveToString saver(1);
    p.Save(saver);
    reply = SendRecord("PickPoint2", saver.GetString());
  } else {
    CNode node = NewCommandNode("PickPoint");
    proxynode::SetValue(node, "Attitude/v3ddPoi", proxynode::VectorText(view.v3ddPoi));
    proxynode::SetValue(node, "Attitude/v3ddEye", proxynode::VectorText(view.v3ddEye));
    proxynode::SetValue(node, "Attitude/v3ddUp", proxynode::VectorText(view.v3ddUp));
    // The cast matches the "%d" of the format, which expects an int.
    proxynode::SetValue(node, "Ravo/uiImageResolution", plat::FormatText("%d", static_cast<int>(view.uiImageResolution)));
    proxynode::SetValue(node, "Ravo/iBinning", plat::FormatText("%d", crossSection.iBinning));
    proxynode::SetValue(node, "Ravo/dCastingStep", plat::FormatText("%g", ravoImage.dCastingStep));
    proxynode::SetValue(node, "Ravo/dCastingTerminationValue", plat::FormatText("%g", ravoImage.dCastingTerminationValue));
    proxynode::SetValue(node, "Ravo/iProjectionMethod", plat::FormatText("%d", ravoImage.iProjectionMethod));
    proxynode::SetValue(node, "Ravo/dZoom", plat::FormatText("%g", view.dZoom));
    proxynode::SetValue(node, "Ravo/ddegFovAngle", plat::FormatText("%g", ravoImage.dFOVAngleDegrees));
    proxynode::SetValue(node, "Ravo/LightAttenuation/bLightAttn", ravoImage.bUseLightAttenuation ? "1" : "0");
    proxynode::SetValue(node, "Ravo/LightAttenuation/dLightAttn", plat::FormatText("%g", ravoImage.dLightAttenuation));
    proxynode::SetValue(node, "Ravo/Specular/bSpecular", ravoImage.bUseSpecularReflection ? "1" : "0");
    proxynode::SetValue(node, "Ravo/dBlendingWeight", plat::FormatText("%g", ravoImage.dLightBlendingWeight));
    proxynode::SetValue(node, "dcanonX", plat::FormatText("%g", dcanonX));
    proxynode::SetValue(node, "dcanonY", plat::FormatText("%g", dcanonY));
    reply = SendNode(node);
  }
  // Both forms of the request are answered with the same named values, so the evaluation from here
  // on is shared.
  const std::string strPoint = reply.Value("v3ddmctmmPickPoint");
  if (!reply.Succeeded() || strPoint.empty()) return noHit();
  // The origin alone is a valid hit. It is rejected below only together with the voxel value
  // -32768, the smallest a short can hold; the origin with a value of 120 is returned as a point.
  const C3DVectorD point = ParsePickVector(strPoint);
  const short sValue = static_cast<short>(std::strtol(reply.Value("sVoxelValue").c_str(), nullptr, 10));
  // The engine's answer when it has no rendering volume.
  if (sValue == -32768 && point == C3DVectorD{0, 0, 0}) return noHit();
  if (psVoxelValue) *psVoxelValue = sValue;
  return point;
}

// Returns the engine's ulReturnValue as a number. Without a library the result is 0, and a reply
// that lacks the value counts as 1.
int CRenderingEngine::SculptVolume(const C3DVectorD& rv3ddmctmmSculptCenter, double dmmRadius, int iSculptType) {
  const std::string strCentre = plat::FormatText("%+.2f, %+.2f, %+.2f", rv3ddmctmmSculptCenter.x,
                                                 rv3ddmctmmSculptCenter.y, rv3ddmctmmSculptCenter.z);
  // The call is logged before the library is tested, so an attempt without a library also leaves a
  // trace.
  CSmartLog_ log(0);
  log.LogFormatA("bdpB| CRenderingEngine::SculptVolume(rv3ddmctmmSculptCenter = %s, dmmRadius = %f, iSculptType = %d)",
                   strCentre.c_str(), dmmRadius, iSculptType);
  if (!m_pLibrary) return 0;
  CNode node = NewCommandNode("SculptVolume");
  proxynode::SetValue(node, "v3ddmctmmSculptCenter", proxynode::VectorText(rv3ddmctmmSculptCenter));
  proxynode::SetValue(node, "dmmRadius", plat::FormatText("%g", dmmRadius));
  proxynode::SetValue(node, "iSculptType", plat::FormatText("%d", iSculptType));
  const CReply reply = SendNode(node);
  const std::string strValue = reply.Value("ulReturnValue");
  return static_cast<int>(std::strtoll(strValue.empty() ? "1" : strValue.c_str(), nullptr, 10));
}

// Any nonzero ulReturnValue becomes TRUE and 0 becomes FALSE, unlike the load and movie events,
// where 0 stands for success. bUndoAll is passed on as "1" or "0", whatever nonzero value the
// caller used.
BOOL CRenderingEngine::UndoSculptVolume(BOOL bUndoAll) {
  if (!m_pLibrary) return FALSE;
  CNode node = NewCommandNode("UndoSculptVolume");
  proxynode::SetValue(node, "bUndoAll", bUndoAll ? "1" : "0");
  const CReply reply = SendNode(node);
  const std::string strValue = reply.Value("ulReturnValue");
  // An absent value is replaced by "1" before conversion and so yields TRUE; without that, strtoll
  // would read the empty text as 0 and the result would be FALSE.
  return std::strtoll(strValue.empty() ? "1" : strValue.c_str(), nullptr, 10) != 0 ? TRUE : FALSE;
}
