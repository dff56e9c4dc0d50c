/*
 * Holds the settings of one image view and moves them between the registry, XML text and
 * property-grid rows. Thickness is rounded to voxel steps on each way in, whether it comes from
 * the registry, XML or an edited row. FillPropertyGrid gives each row an id, and
 * OnPropertyItemChanged uses that id to choose the field to update. The XML helpers at the end
 * keep a position inside the element, so children must be read in the order WriteXML wrote them.
 */
#include "viewer/imagedata/ImageData.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "foundation/Registry/RegistryEx.h"
#include "platform/text/NumberText.h"
#include "platform/uikit/PropertyGrid.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/imagedata/ImageDataRows.h"
#include "viewer/imagedata/ImageDataXml.h"

// ---- CImageData ----

void CImageData::Initialize() {
  m_dScale = 1.0;
  m_dThickness = 1.0;
  m_iRulerPosition = 1;
}

double CImageData::SetThickness(double value) {
  // With 0.0 as the first argument, std::max turns a value that is not a number into 0 as well as
  // a negative one.
  m_dThickness = RoundThicknessValue(std::max(0.0, value), ViewerGlobals().GetVoxelSizeMM());
  return m_dThickness;
}

void CImageData::SetInterval(double dInterval) {
  const CViewerGlobals& g = ViewerGlobals();
  // The voxel size is applied last and so wins over the extent: with an extent of 0 and a voxel of
  // 0.2, a request for 5 becomes 0 and then 0.2.
  m_dInterval = std::max(std::min(dInterval, g.dLargestExtentMM), g.GetVoxelSizeMM());
}

void CImageData::LoadRegistrySettings(plat::HKEY hRoot, const std::wstring& strSubKey) {
  Initialize();
  const CRegistryEx key(hRoot, strSubKey);
  if (!key.IsOpen()) return;
  // The current value serves as the default, so an absent entry keeps what Initialize set. The
  // call is virtual, so a derived record's own SetThickness applies here too.
  SetThickness(static_cast<float>(key.GetDouble(L"fThickness", static_cast<float>(m_dThickness))));
  m_dScale = key.GetDouble(L"dScale", m_dScale);
  // Initialize leaves the interval alone, so without an entry the previous interval stays, raised
  // to one voxel if it was smaller.
  m_dInterval = std::max(key.GetDouble(L"dInterval", m_dInterval), ViewerGlobals().GetVoxelSizeMM());
  m_iRulerPosition = static_cast<int>(key.ReadDWord(L"enumRulerPosition", static_cast<DWORD>(m_iRulerPosition)));
}

void CImageData::StoreRegistrySettings(plat::HKEY hRoot, const std::wstring& strSubKey) const {
  CRegistryEx key(hRoot, strSubKey, 1);
  key.WriteFloat(L"fThickness", static_cast<float>(m_dThickness));
  key.WriteDouble(L"dScale", m_dScale);
  key.WriteDouble(L"dInterval", m_dInterval);
  key.WriteInt(L"enumRulerPosition", m_iRulerPosition);
}

// Not-a-number is handled first because std::clamp would pass it through. The inner max keeps the
// upper bound from falling below the lower one, which std::clamp does not allow: with a voxel of
// 0.2 and an extent of 0, every length becomes 0.2.
double CImageData::BoundedLength(double value) {
  const double voxel = ViewerGlobals().GetVoxelSizeMM();
  if (std::isnan(value)) return voxel;
  return std::clamp(value, voxel, std::max(voxel, ViewerGlobals().dLargestExtentMM));
}

double CImageData::BoundedThickness(double value) {
  if (std::isnan(value)) return 0;
  return std::clamp(value, 0.0, std::max(0.0, ViewerGlobals().dLargestExtentMM));
}

double CImageData::BoundedScale(double value) {
  if (std::isnan(value)) return 1;
  return std::clamp(value, 1.0, 4.0);
}

// The three reads follow the order of WriteXML, since each lookup starts after the child found
// before. A missing scale reads as 0 and is raised to 1. The interval is not part of this element
// and keeps its value.
void CImageData::ReadXML(const std::wstring& strText) {
  imagedataxml::CChildReader reader(strText);
  m_dThickness =
      RoundThicknessValue(BoundedThickness(reader.NextDouble(L"fThickness")), ViewerGlobals().GetVoxelSizeMM());
  m_dScale = BoundedScale(reader.NextDouble(L"fImageScale"));
  m_iRulerPosition = static_cast<int>(reader.NextInt(L"enumRulerPosition"));
}

std::wstring CImageData::WriteXML(const std::wstring& strElement) const {
  imagedataxml::CElementWriter writer(strElement);
  writer.AddDouble(L"fThickness", m_dThickness);
  writer.AddDouble(L"fImageScale", m_dScale);
  writer.AddInt(L"enumRulerPosition", m_iRulerPosition);
  return writer.Text();
}

void CImageData::AddThicknessRow(CXTPPropertyGridItem* pCategory) {
  // The thickness runs from 0 to the largest extent of the volume in whole millimetres.
  CXTPPropertyGridItemDouble* pRow = imagedatarows::NumberRow(imagedatarows::kThickness, m_dThickness);
  pRow->SetLimits(0.0, std::floor(ViewerGlobals().dLargestExtentMM));
  pCategory->AddChildItem(pRow);
}

void CImageData::AddScaleAndRulerRows(CXTPPropertyGridItem* pCategory) {
  pCategory->AddChildItem(imagedatarows::ScaleRow(m_dScale));
  pCategory->AddChildItem(imagedatarows::RulerRow(m_iRulerPosition));
}

void CImageData::FillPropertyGrid(CXTPPropertyGridItem* pCategory) {
  AddThicknessRow(pCategory);
  AddScaleAndRulerRows(pCategory);
}

void CImageData::OnPropertyItemChanged(CXTPPropertyGridItem* pItem) {
  switch (pItem->GetID()) {
    case imagedatarows::kThickness:
      // The rounded result goes back into the row, so the grid shows the thickness that was stored
      // and not the one typed.
      if (auto* p = dynamic_cast<CXTPPropertyGridItemDouble*>(pItem)) p->SetDouble(SetThickness(p->GetDouble()));
      break;
    case imagedatarows::kScale:
      if (auto* p = dynamic_cast<CXTPPropertyGridItemList*>(pItem))
        if (p->GetSelected() >= 0) m_dScale = p->GetSelected() + 1;
      break;
    case imagedatarows::kRulerPosition:
      if (auto* p = dynamic_cast<CXTPPropertyGridItemList*>(pItem))
        if (p->GetSelected() >= 0) m_iRulerPosition = p->GetSelected();
      break;
    default:
      break;
  }
}

void CImageData::RefreshPropertyGrid(CXTPPropertyGridItem* pCategory) {
  // A category without rows has not been filled yet and stays empty.
  if (!pCategory || pCategory->GetChildCount() == 0) return;
  imagedatarows::RemoveChildren(pCategory);
  // Virtual, so a derived record gets its own set of rows back.
  FillPropertyGrid(pCategory);
}

// ---- element text ----

namespace imagedataxml {

void CElementWriter::AddDouble(const wchar_t* name, double value) { Add(name, plat::FormatText(L"%g", value)); }
void CElementWriter::AddInt(const wchar_t* name, long long value) { Add(name, plat::FormatText(L"%lld", value)); }

CChildReader::CChildReader(const std::wstring& strText) {
  // Each step needs the one before it. If any fails, m_bEntered stays false and every later read
  // gives empty text.
  m_bEntered = m_doc.SetText(strText) && m_doc.FindElement(nullptr) && m_doc.IntoElement();
}

std::wstring CChildReader::Next(const wchar_t* name, bool* pFound) {
  if (pFound) *pFound = false;
  if (!m_bEntered) return {};
  const int parent = m_doc.GetParentPos(), current = m_doc.GetCurrentPos();
  if (m_doc.FindElement(name)) {
    if (pFound) *pFound = true;
    return m_doc.GetNodeText(m_doc.GetCurrentPos());
  }
  // A failed search must not lose the place, or the children after it would be missed. If
  // fImageScale is absent, the reader returns to fThickness and still finds enumRulerPosition.
  m_doc.SetPosition(parent, current, 0);
  return {};
}

double CChildReader::NextDouble(const wchar_t* name, bool* pFound) { return plat::ParseDouble(Next(name, pFound)); }

long long CChildReader::NextInt(const wchar_t* name, bool* pFound) {
  return std::wcstoll(Next(name, pFound).c_str(), nullptr, 10);
}

bool CChildReader::NextBool(const wchar_t* name, bool* pFound) { return IsTrueText(Next(name, pFound)); }

// The length check comes first, so the loop can index four characters. Only a to z are
// upper-cased, independent of the locale: "True" passes, while "1" or "TRUE " does not.
bool IsTrueText(const std::wstring& text) {
  if (text.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    const wchar_t c = text[i] >= L'a' && text[i] <= L'z' ? static_cast<wchar_t>(text[i] - 32) : text[i];
    if (c != L"TRUE"[i]) return false;
  }
  return true;
}

}  // namespace imagedataxml
