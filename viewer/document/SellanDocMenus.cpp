// The custom value menus of thickness, interval, visible cross sections and dimensions: made once
// from their defaults, shown as galleries, and given the volume's thickness step.

#include "foundation/SmartLog.h"
#include "platform/uikit/Gallery.h"
#include "viewer/document/SellanDoc.h"

namespace {

struct NumberMenu {
  UINT nID;
  const wchar_t* resource;
};
// In the order they are made.
constexpr NumberMenu kNumberMenus[] = {
    {33625, L"Thickness_Axial"},    {33621, L"Thickness_XYZ"}, {33629, L"Thickness_CrossSection"},
    {33627, L"Thickness_Panorama"}, {33634, L"Interval_SLNR"}, {33742, L"Visible_CrossSections"},
};
constexpr UINT kThicknessMenus[] = {33625, 33621, 33629, 33627};
constexpr UINT kDimensionsMenu = 33637;

// The default entries, replaced by the user's saved copy when there is one.
template <class Menu>
void LoadMenu(Menu& menu) {
  menu.LoadDefault();
  const std::wstring path = menu.GetCustomDataFolderPath();
  Menu saved(L"");
  if (!path.empty() && saved.LoadFile(path)) menu.SetEntries(saved.GetEntries());
}

// An edited copy in the menu's place: the gallery stays, the user's file is rewritten.
template <class Menu>
void ReplaceMenu(Menu* pMenu, const Menu& edited) {
  if (!pMenu) return;
  CXTPControlGalleryItems* pItems = pMenu->m_pGalleryItems;
  *pMenu = edited;
  pMenu->m_pGalleryItems = pItems;
  if (!pMenu->m_strResourceName.empty()) pMenu->Save(pMenu->GetCustomDataFolderPath());
  pMenu->FillGallery(FALSE);
}

}  // namespace

void CSellanDoc::InitCustomMenus(CXTPCommandBars*) {
  if (!m_numberMenus.empty() || !m_pointMenus.empty()) return;
  CSmartLog_ log(m_iLogChannel, L"CSellanDoc::InitCustomMenus()");
  const auto attach = [this](UINT nID, auto& menu) {
    auto& pItems = m_menuGalleryItems[nID];
    pItems = std::make_shared<CXTPControlGalleryItems>(nID);
    menu.m_pGalleryItems = pItems.get();
    menu.FillGallery(FALSE);
  };
  for (const NumberMenu& m : kNumberMenus) {
    CCustomMenuDouble& menu = m_numberMenus.emplace(m.nID, CCustomMenuDouble(m.resource)).first->second;
    LoadMenu(menu);
    if (std::find(std::begin(kThicknessMenus), std::end(kThicknessMenus), m.nID) != std::end(kThicknessMenus))
      menu.SetThicknessStep(m_dMenuThicknessStep);
    attach(m.nID, menu);
  }
  CCustomMenuPointF& dimensions = m_pointMenus.emplace(kDimensionsMenu, CCustomMenuPointF(L"Dimensions_SLNR")).first->second;
  LoadMenu(dimensions);
  attach(kDimensionsMenu, dimensions);
}

void CSellanDoc::SetValueMenuStep(double dVoxelSizeMM) {
  m_dMenuThicknessStep = dVoxelSizeMM;
  for (UINT nID : kThicknessMenus)
    if (CCustomMenuDouble* pMenu = GetNumberMenu(nID)) {
      pMenu->SetThicknessStep(dVoxelSizeMM);
      pMenu->FillGallery(FALSE);
    }
}

double CSellanDoc::GetValueMenuStep(UINT nID) const {
  const auto it = m_numberMenus.find(nID);
  return it == m_numberMenus.end() ? 0.0 : it->second.m_dThicknessStep;
}

CCustomMenuDouble* CSellanDoc::GetNumberMenu(UINT nID) {
  const auto it = m_numberMenus.find(nID);
  return it == m_numberMenus.end() ? nullptr : &it->second;
}

CCustomMenuPointF* CSellanDoc::GetPointMenu(UINT nID) {
  const auto it = m_pointMenus.find(nID);
  return it == m_pointMenus.end() ? nullptr : &it->second;
}

int CSellanDoc::GetClickedMenuItem(UINT nID) const {
  const auto it = m_clickedMenuItems.find(nID);
  return it == m_clickedMenuItems.end() ? -1 : it->second;
}

QWidget* CSellanDoc::CreateCustomMenuGallery(UINT nID) {
  const auto it = m_menuGalleryItems.find(nID);
  if (it == m_menuGalleryItems.end() || !it->second) return nullptr;
  CXTPControlGallery* pGallery = CreateMenuGallery(it->second, nID, GetMaxCustomMenuItems());
  pGallery->SetClickHandler([this, nID](CXTPControlGallery*, CXTPControlGalleryItem* pItem) {
    if (!pItem) return;
    m_clickedMenuItems[nID] = static_cast<int>(pItem->GetID());
    if (m_pMainWnd) m_pMainWnd->OnCmdMsg(nID, CN_COMMAND, nullptr);
  });
  return pGallery;
}

void CSellanDoc::ReplaceNumberMenu(UINT nID, const CCustomMenuDouble& menu) { ReplaceMenu(GetNumberMenu(nID), menu); }

void CSellanDoc::ReplacePointMenu(UINT nID, const CCustomMenuPointF& menu) { ReplaceMenu(GetPointMenu(nID), menu); }
