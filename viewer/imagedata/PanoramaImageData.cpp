/*
 * Loads, stores and edits the one setting that a panorama record adds to its base, the ruler
 * scaling. The overrides let the base do its share first, except OnPropertyItemChanged, which
 * keeps its own row from the base.
 */
#include "viewer/imagedata/PanoramaImageData.h"

#include "foundation/Registry/RegistryEx.h"
#include "viewer/imagedata/ImageDataRows.h"

CPanoramaImageData::CPanoramaImageData() { m_dThickness = 8.0; }

void CPanoramaImageData::Initialize() {
  CImageData::Initialize();
  m_dThickness = 8.0;
}

void CPanoramaImageData::LoadRegistrySettings(plat::HKEY hRoot, const std::wstring& strSubKey) {
  CImageData::LoadRegistrySettings(hRoot, strSubKey);
  // hRoot only decides whether the flag is read at all; the value comes from the two fixed roots.
  // With 1 in HKLM and nothing in HKCU the flag becomes TRUE, with 0 in HKCU it becomes FALSE.
  if (!CRegistryEx(hRoot, strSubKey).IsOpen()) return;
  const CRegistryEx machine(HKEY_LOCAL_MACHINE, strSubKey);
  const CRegistryEx user(HKEY_CURRENT_USER, strSubKey);
  const DWORD dwDefault = machine.ReadDWord(L"bScaleRulerToCrossSections", m_bScaleRulerToCrossSections ? 1 : 0);
  m_bScaleRulerToCrossSections = user.ReadDWord(L"bScaleRulerToCrossSections", dwDefault) != 0 ? TRUE : FALSE;
}

void CPanoramaImageData::StoreRegistrySettings(plat::HKEY hRoot, const std::wstring& strSubKey) const {
  CImageData::StoreRegistrySettings(hRoot, strSubKey);
  CRegistryEx(hRoot, strSubKey, 1).WriteInt(L"bScaleRulerToCrossSections", m_bScaleRulerToCrossSections ? 1 : 0);
}

void CPanoramaImageData::FillPropertyGrid(CXTPPropertyGridItem* pCategory) {
  CImageData::FillPropertyGrid(pCategory);
  // The row shows the opposite of the flag, so OnPropertyItemChanged negates the check mark again.
  pCategory->AddChildItem(imagedatarows::CheckRow(imagedatarows::kRulerScaleInMM, !m_bScaleRulerToCrossSections));
}

void CPanoramaImageData::OnPropertyItemChanged(CXTPPropertyGridItem* pItem) {
  if (pItem->GetID() == imagedatarows::kRulerScaleInMM) {
    if (auto* p = dynamic_cast<CXTPPropertyGridItemBool*>(pItem))
      m_bScaleRulerToCrossSections = p->GetBool() ? FALSE : TRUE;
    return;
  }
  CImageData::OnPropertyItemChanged(pItem);
}
