/*
 * Reads and writes an axial view's thickness, scale, ruler position and attitude lock as one XML
 * element, and offers the lock in the property grid. ReadXML and WriteXML must use the same child
 * names, or a saved value is lost on loading. Grid changes that don't concern the lock go on to
 * the base class.
 */
#include "viewer/imagedata/AxialImageData.h"

#include "viewer/core/ViewerGlobals.h"
#include "viewer/imagedata/ImageDataRows.h"
#include "viewer/imagedata/ImageDataXml.h"

void CAxialImageData::Initialize() {
  CImageData::Initialize();
  m_bAttitudeLocked = TRUE;
}

void CAxialImageData::ReadXML(const std::wstring& strText) {
  imagedataxml::CChildReader reader(strText);
  // The thickness is bounded first and rounded second, so the rounding, which takes the voxel
  // size, works on a value that is already in range.
  m_dThickness =
      RoundThicknessValue(BoundedThickness(reader.NextDouble(L"fThickness")), ViewerGlobals().GetVoxelSizeMM());
  m_dScale = BoundedScale(reader.NextDouble(L"fImageScale"));
  m_iRulerPosition = static_cast<int>(reader.NextInt(L"enumRulerPosition"));
  const std::wstring locked = reader.Next(L"bAttitudeLocked");
  m_bAttitudeLocked = locked.empty() || imagedataxml::IsTrueText(locked) ? TRUE : FALSE;
}

std::wstring CAxialImageData::WriteXML(const std::wstring& strElement) const {
  imagedataxml::CElementWriter writer(strElement);
  writer.AddDouble(L"fThickness", m_dThickness);
  writer.AddDouble(L"fImageScale", m_dScale);
  writer.AddInt(L"enumRulerPosition", m_iRulerPosition);
  writer.AddBool(L"bAttitudeLocked", m_bAttitudeLocked);
  return writer.Text();
}

void CAxialImageData::FillPropertyGrid(CXTPPropertyGridItem* pCategory) {
  CImageData::FillPropertyGrid(pCategory);
  pCategory->AddChildItem(imagedatarows::CheckRow(imagedatarows::kAttitudeLocked, m_bAttitudeLocked != FALSE));
}

void CAxialImageData::OnPropertyItemChanged(CXTPPropertyGridItem* pItem) {
  if (pItem->GetID() == imagedatarows::kAttitudeLocked) {
    if (auto* p = dynamic_cast<CXTPPropertyGridItemBool*>(pItem)) m_bAttitudeLocked = p->GetBool() ? TRUE : FALSE;
    return;
  }
  CImageData::OnPropertyItemChanged(pItem);
}
