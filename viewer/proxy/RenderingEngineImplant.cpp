// The implant calls: "LoadImplant" sends an implant's placement element and its surface as binary
// STL, "UnloadImplant" removes one implant or all of them; neither reply is examined.
#include "foundation/SmartLog.h"
#include "geometry/Implant/Stl.h"
#include "platform/text/Text.h"
#include "viewer/core/ImplantModelFile.h"
#include "viewer/model/ImplantRenderSource.h"
#include "viewer/proxy/RenderingEngine.h"

std::wstring CRenderingEngine::LoadImplant(const IImplantRenderSource& implant) {
  if (!m_pLibrary) return L"";
  CSmartLog_ log(m_iLogChannel, L"Ddvj| KWEL_Call(LoadImplant)");

  std::string strStl = implant.GetRawModelBytes();
  if (strStl.empty()) {
    const std::wstring strModelFile = implant.GetModelFilePath();
    strStl = ReadImplantModelFile(strModelFile);
    // A missing, unreadable or undecipherable model: the implant goes without a surface.
    if (strStl.empty()) log.PrintfToWide("Ddvk| No model data: %ls", strModelFile.c_str());
  }
  if (IsAsciiSTL(strStl)) {
    std::vector<CFacet> facets;
    ParseAsciiSTL(strStl, facets);
    strStl = WriteBinarySTL(facets);
  }

  const std::wstring strImplantId = implant.GetImplantId();
  const std::string strId = plat::WideToCodePage(strImplantId, plat::CP_THREAD_ACP);
  CNode node = NewCommandNode("LoadImplant");
  // The library files the implant under the root's strImplantId; the element carries it too.
  node.GetOrCreatePath("strImplantId").Attribute("value").AssignValue(strId);
  node.AddChild(implant.BuildLoadImplantNode());

  CXmlBin request;
  request.SetNode(node);
  if (!strStl.empty()) request.m_strData1 = strStl;
  SendCommand("LoadImplant", request);
  return strImplantId;
}

void CRenderingEngine::UnloadImplant(const std::wstring& lpszUID) {
  if (!m_pLibrary) return;
  CSmartLog_ log(m_iLogChannel, L"HXwS| CRenderingEngine::UnloadImplant(lpszUID = %ls)", lpszUID.c_str());
  CNode node = NewCommandNode("UnloadImplant");
  node.GetOrCreatePath("strImplantId").Attribute("value").AssignValue(plat::WideToCodePage(lpszUID, plat::CP_THREAD_ACP));
  log.PrintfToWide("KWEL_Call(UnloadImplant)");
  SendNode(node);
}
