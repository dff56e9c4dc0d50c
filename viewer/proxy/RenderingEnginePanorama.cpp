// The panorama render call: the panorama plane's geometry and the arch's control points (in volume
// coordinates about the volume centre) as a "RenderPanorama2" record or a "RenderPanorama" node.
// The library always renders a panorama as a job; its image arrives with the rendering-finished
// event, which recognises the plane by the cross-section text.
#include "foundation/SmartLog.h"
#include "nodetree/Saver.h"
#include "platform/text/NumberText.h"
#include "rendering/frame/RenderParams.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/proxy/SellanDoc.h"
#include "viewer/proxy/ProxyNodeValues.h"

namespace {

// Rounded to two decimals for the log only; the request takes its vectors from
// proxynode::VectorText or from the record fields.
std::string LogVector(const CVector3D<double>& v) { return plat::FormatText("%.2f, %.2f, %.2f", v.x, v.y, v.z); }

}  // namespace

// TRUE means that a reply came and carried no error text, not that the image is ready. The
// geometry is worked out once, ahead of the choice between record and node, so both forms describe
// the same panorama.
BOOL CRenderingEngine::RenderPanorama(const C3DSlicePlane& crossSection, const CCurveData& rcurvedataArch) {
  if (!m_pLibrary) return FALSE;
  CSmartLog_ log(m_iLogChannel, L"iTd5| CRenderingEngine::RenderPanorama(crossSection=%ls, rcurvedataArch)",
                 crossSection.szUID.c_str());

  const CVector3D<double> v3ddUp(crossSection.vectVertical.x, crossSection.vectVertical.y, crossSection.vectVertical.z);
  // The plane gives its height in voxels, and the scale turns it into millimetres: 0.2 mm per
  // voxel times 400 voxels gives 80 mm.
  const double dmmImageHeight = crossSection.fMMPerVoxel * crossSection.fHeightVx;
  const double dmmThickness = crossSection.fLayerThickness;
  const int ipixelImageWidth = crossSection.iWidthPx;
  CCardinalSpline3D arch;
  // The centre is half of each volume length, so a length of 512 gives 256. Without a document the
  // origin is used.
  const CVector3D<double> v3ddCenter = m_pDoc ? CVector3D<double>(m_pDoc->m_dXLen / 2, m_pDoc->m_dYLen / 2, m_pDoc->m_dZLen / 2)
                                               : CVector3D<double>(0, 0, 0);
  // Fills arch, whose control points both branches read, so it has to run before them.
  rcurvedataArch.GetSplineInVolume(arch, v3ddCenter);

  CReply reply;
  if (UsesRenderRecords()) {
    CRenderPanoramaParams params;
    params.m_v3dUp = v3ddUp;
    params.m_dmmImageHeight = dmmImageHeight;
    params.m_dmmThickness = dmmThickness;
    params.m_ipixelImageWidth = ipixelImageWidth;
    params.m_arch.m_vecv3ddControlPoints = arch.m_vecv3ddControlPoints;
    params.m_strInstanceId = m_strRavoEngineInstanceId;
    // The plane's text must go along in either form, here as the record's metadata and below as
    // the request's third string, because the finished image is matched to its plane by it.
    params.m_strMetaData = CrossSectionBytes(crossSection);
    // The test spares the formatting of the vector when logging is off; the request itself does
    // not depend on it.
    if (log.IsEnabled()) {
      log.PrintfToWide("yOfw| renderpanoramaparams.m_v3ddUp           = %s", LogVector(v3ddUp).c_str());
      log.PrintfToWide("EdNH| renderpanoramaparams.m_dmmImageHeight   = %f", dmmImageHeight);
      log.PrintfToWide("pWqA| renderpanoramaparams.m_dmmThickness     = %.2f", dmmThickness);
      log.PrintfToWide("i5fb| renderpanoramaparams.m_ipixelImageWidth = %d", ipixelImageWidth);
      log.PrintfToWide("aoZs| KWEL_Call(RenderPanorama2)");
    }
    CSaveToString saver(1);
    params.Save(saver);
    reply = SendRecord("RenderPanorama2", saver.GetString());
  } else {
    CNode root = NewCommandNode("RenderPanorama", false);
    CNode spline("CCardinalSpline3D");
    CNode& points = spline.GetOrCreatePath("ControlPoints");
    // The points are added in the order of the spline, and that order defines the course of the
    // arch.
    for (const CVector3D<double>& point : arch.m_vecv3ddControlPoints) proxynode::AddValue(points, "Point", proxynode::VectorText(point));
    root.AddChild(spline);
    if (log.IsEnabled()) {
      log.PrintfToWide("DMFz| v3ddUp           = %s", LogVector(v3ddUp).c_str());
      log.PrintfToWide("BfDW| dmmThickness     = %f", dmmThickness);
      log.PrintfToWide("dmmImageHeight   = %.2f", dmmImageHeight);
      log.PrintfToWide("84oK| ipixelImageWidth = %d", ipixelImageWidth);
    }
    proxynode::AddValue(root, "strInstanceId", m_strRavoEngineInstanceId);
    proxynode::AddValue(root, "v3ddUp", proxynode::VectorText(v3ddUp));
    proxynode::AddValue(root, "dmmImageHeight", plat::FormatText("%g", dmmImageHeight));
    proxynode::AddValue(root, "dmmThickness", plat::FormatText("%g", dmmThickness));
    proxynode::AddValue(root, "ipixelImageWidth", plat::FormatText("%d", ipixelImageWidth));
    // A fixed value that only the node form carries; the record branch sets no such field.
    proxynode::AddValue(root, "dError", plat::FormatText("%g", 0.1));
    CXmlBin request;
    request.SetNode(root);
    request.m_strData2 = CrossSectionBytes(crossSection);
    if (log.IsEnabled()) log.PrintfToWide("yZN3| KWEL_Call(RenderPanorama)");
    reply = SendCommand("RenderPanorama", request);
  }
  // Without a reply there is no job to wait for, so the method leaves before AwaitAsyncRender.
  if (!reply.bReceived) return FALSE;
  // Handed over before the error text is examined, so this step also runs for a reply that makes
  // the method return FALSE.
  AwaitAsyncRender(reply);
  const std::string strErrorString = reply.Value("strErrorString");
  // Both an empty text and "OK" count as success; any other text is an error.
  return strErrorString.empty() || strErrorString == "OK";
}
