/*
 * Holds the interval and size of cross-sections and moves them between the registry, XML and the
 * property grid. Sizes from the setters, the grid and the registry pass through LimitToVolume,
 * which depends on the viewer globals, while lengths from XML pass through BoundedLength. The
 * registry methods add only width and height to what the base class handles. WriteStateXML and
 * ReadStateXML have to agree on their child names.
 */
#include "viewer/imagedata/CrossSectionImageData.h"

#include <algorithm>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/Xml/XmlDocument.h"
#include "platform/text/NumberText.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/imagedata/ImageDataRows.h"
#include "viewer/imagedata/ImageDataXml.h"
#include "viewer/panels/controls/XTPPropertyGridItemSizeF.h"

namespace {

// The lower limit is applied last, so it wins if the two conflict. With a largest extent of 160 mm
// and voxels of 0.125 mm, 250 becomes 160 and 0 becomes 0.125; with an extent of 0 the result is
// 0.125.
double LimitToVolume(double value) {
  const CViewerGlobals& g = ViewerGlobals();
  return std::max(std::min(value, g.dLargestExtentMM), g.GetVoxelSizeMM());
}

}  // namespace

// Inside a constructor the virtual call runs this class's own Initialize, which replaces the 250
// mm member defaults by values that respect the largest extent.
CCrossSectionImageData::CCrossSectionImageData() { Initialize(); }

void CCrossSectionImageData::Initialize() {
  CImageData::Initialize();
  m_dInterval = 2.0;
  m_dWidthMM = m_dHeightMM = std::min(250.0, ViewerGlobals().dLargestExtentMM);
  m_iRows = 2;
}

void CCrossSectionImageData::SetWidthMM(double dWidth) { m_dWidthMM = LimitToVolume(dWidth); }
void CCrossSectionImageData::SetHeightMM(double dHeight) { m_dHeightMM = LimitToVolume(dHeight); }

void CCrossSectionImageData::LoadRegistrySettings(plat::HKEY hRoot, const std::wstring& strSubKey) {
  CImageData::LoadRegistrySettings(hRoot, strSubKey);
  const CRegistryEx key(hRoot, strSubKey);
  if (!key.IsOpen()) return;
  // The present width is the default for a missing entry, so such an entry keeps it, though still
  // limited to the volume.
  m_dWidthMM = LimitToVolume(key.GetDouble(L"dWidthMM", m_dWidthMM));
  m_dHeightMM = LimitToVolume(key.GetDouble(L"dHeightMM", m_dHeightMM));
}

void CCrossSectionImageData::StoreRegistrySettings(plat::HKEY hRoot, const std::wstring& strSubKey) const {
  CImageData::StoreRegistrySettings(hRoot, strSubKey);
  CRegistryEx key(hRoot, strSubKey, 1);
  key.WriteDouble(L"dWidthMM", m_dWidthMM);
  key.WriteDouble(L"dHeightMM", m_dHeightMM);
}

std::wstring CCrossSectionImageData::WriteStateXML(const std::wstring& strElement, BOOL bWithInterval) const {
  imagedataxml::CElementWriter writer(strElement);
  writer.AddDouble(L"fHeight", m_dHeightMM);
  writer.AddDouble(L"fWidth", m_dWidthMM);
  if (bWithInterval) writer.AddDouble(L"fInterval", m_dInterval);
  writer.AddDouble(L"fThickness", m_dThickness);
  writer.AddDouble(L"fImageScale", m_dScale);
  writer.AddInt(L"enumRulerPosition", m_iRulerPosition);
  return writer.Text();
}

std::wstring CCrossSectionImageData::WriteIntervalXML(const std::wstring& strElement) const {
  imagedataxml::CElementWriter writer(strElement);
  writer.AddDouble(L"fInterval", m_dInterval);
  return writer.Text();
}

void CCrossSectionImageData::ReadStateXML(const std::wstring& strText, int iDataVersion) {
  CXmlDocument doc;
  // Text that doesn't parse or has no root element leaves the whole record as it was.
  if (!doc.SetText(strText) || !doc.FindElement(nullptr) || !doc.IntoElement()) return;
  const int parent = doc.GetParentPos(), current = doc.GetCurrentPos();
  // Each child is looked up from the first child; lengths of version 1 sit in the attribute.
  const auto child = [&](const wchar_t* name, bool bAttribute, std::wstring& text) {
    doc.SetPosition(parent, current, 0);
    if (!doc.FindElement(name)) return false;
    text = bAttribute ? doc.GetAttribute(doc.GetCurrentPos(), L"value") : doc.GetNodeText(doc.GetCurrentPos());
    return true;
  };
  const bool bAttribute = iDataVersion == 1;
  std::wstring text;
  if (child(L"fHeight", bAttribute, text)) m_dHeightMM = BoundedLength(plat::ParseDouble(text));
  if (child(L"fWidth", bAttribute, text)) m_dWidthMM = BoundedLength(plat::ParseDouble(text));
  if (child(L"fInterval", bAttribute, text)) m_dInterval = BoundedLength(plat::ParseDouble(text));
  if (child(L"fThickness", bAttribute, text)) SetThickness(BoundedThickness(plat::ParseDouble(text)));
  // A missing scale is set to 1.0, whereas the other fields keep their value when their child is
  // missing. Scale and ruler position are taken from the node text in every data version.
  m_dScale = child(L"fImageScale", false, text) ? BoundedScale(plat::ParseDouble(text)) : 1.0;
  if (child(L"enumRulerPosition", false, text))
    m_iRulerPosition = static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
}

void CCrossSectionImageData::FillPropertyGrid(CXTPPropertyGridItem* pCategory) {
  CImageData::FillPropertyGrid(pCategory);
  pCategory->AddChildItem(new CXTPPropertyGridItemSizeF(imagedatarows::kDimensions, m_dWidthMM, m_dHeightMM));
  pCategory->AddChildItem(imagedatarows::NumberRow(imagedatarows::kInterval, m_dInterval));
}

void CCrossSectionImageData::OnPropertyItemChanged(CXTPPropertyGridItem* pItem) {
  switch (pItem->GetID()) {
    case imagedatarows::kDimensions:
      if (auto* p = dynamic_cast<CXTPPropertyGridItemSizeF*>(pItem)) {
        const auto [dWidth, dHeight] = p->GetSize();
        SetWidthMM(dWidth);
        SetHeightMM(dHeight);
        // The limited values go back into the row, so the grid shows what was stored and not what
        // was typed.
        p->SetSize(m_dWidthMM, m_dHeightMM);
      }
      return;
    case imagedatarows::kInterval:
      if (auto* p = dynamic_cast<CXTPPropertyGridItemDouble*>(pItem)) {
        SetInterval(p->GetDouble());
        p->SetDouble(m_dInterval);
      }
      return;
    default:
      CImageData::OnPropertyItemChanged(pItem);
  }
}
