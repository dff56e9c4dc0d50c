// An implant as the proxy reads it, with the fields set directly.
#pragma once
#include <string>

#include "platform/text/Text.h"
#include "viewer/model/ImplantRenderSource.h"

// Hands the proxy whatever a test has put in the public fields; only the load node is assembled on
// request, from m_geometry and the current identifier.
class CFakeRenderedImplant : public IImplantRenderSource {
 public:
  std::wstring GetImplantId() const override { return m_strId; }
  bool IsImplantShown() const override { return m_bVisible; }
  CNode BuildLoadImplantNode() const override {
    CNode element = m_geometry;
    // Name and identifier are set here, so they hold whatever node a test assigned to m_geometry.
    element.SetName("CImplant");
    element.Attribute("strImplantId").AssignValue(plat::WideToCodePage(m_strId, plat::CP_THREAD_ACP));
    return element;
  }
  // Refers to the member itself, so it is valid only while this object lives.
  const CImplant& GetImplantSolid() const override { return m_implant; }
  const std::string& GetRawModelBytes() const override { return m_strRawStl; }
  std::wstring GetModelFilePath() const override { return m_strModelFile; }

  std::wstring m_strId;
  bool m_bVisible = true;
  CNode m_geometry{"CImplant"};
  CImplant m_implant;
  std::string m_strRawStl;
  std::wstring m_strModelFile;
};
