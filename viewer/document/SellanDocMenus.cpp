// The custom value menus of thickness, interval, visible cross sections and dimensions: made once
// from their defaults, shown as galleries, and given the volume's thickness step. The filter
// presets: their gallery, a new preset from the current settings, and a clicked preset applied.

#include "foundation/SmartLog.h"
#include "platform/text/Text.h"
#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/Wnd.h"
#include "platform/uikit/Gallery.h"
#include "viewer/core/ImageFilterSetNames.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/SellanDoc.h"

namespace {

// Ties a menu's command to the name its entries are stored under.
struct NumberMenu {
  UINT nID;
  const wchar_t* resource;
};
// In the order they are made.
constexpr NumberMenu kNumberMenus[] = {
    {33625, L"Thickness_Axial"},    {33621, L"Thickness_XYZ"}, {33629, L"Thickness_CrossSection"},
    {33627, L"Thickness_Panorama"}, {33634, L"Interval_SLNR"}, {33742, L"Visible_CrossSections"},
};
// The part of the number menus whose steps follow the voxel size; the interval and the visible
// cross sections do not.
constexpr UINT kThicknessMenus[] = {33625, 33621, 33629, 33627};
constexpr UINT kDimensionsMenu = 33637;
constexpr LPARAM kPresetsViewHint = 0x10004000;  // VOLUME | SET

const plat::ui::NeutralTexts kPresetTexts{
    {587, L"Preset"},
};

// The default entries, replaced by the user's saved copy when there is one.
template <class Menu>
void LoadMenu(Menu& menu) {
  // The defaults go in first, so a missing or unreadable user file leaves a usable menu.
  menu.LoadDefault();
  const std::wstring path = menu.GetCustomDataFolderPath();
  // Read into a separate menu and taken over only on success, so a failed load cannot spoil the
  // defaults.
  Menu saved(L"");
  if (!path.empty() && saved.LoadFile(path)) menu.SetEntries(saved.GetEntries());
}

// An edited copy in the menu's place: the gallery stays, the user's file is rewritten.
template <class Menu>
void ReplaceMenu(Menu* pMenu, const Menu& edited) {
  if (!pMenu) return;
  // The assignment below also overwrites the gallery pointer with the one of the edited copy, so
  // it is kept here and put back before the gallery is filled.
  CXTPControlGalleryItems* pItems = pMenu->m_pGalleryItems;
  *pMenu = edited;
  pMenu->m_pGalleryItems = pItems;
  // A menu without a resource name is not saved.
  if (!pMenu->m_strResourceName.empty()) pMenu->Save(pMenu->GetCustomDataFolderPath());
  pMenu->FillGallery(FALSE);
}

}  // namespace

void CSellanDoc::InitCustomMenus(CXTPCommandBars*) {
  // One filled map is enough to stop a second run, which would replace the galleries' items.
  if (!m_numberMenus.empty() || !m_pointMenus.empty()) return;
  CSmartLog_ log(m_iLogChannel, L"CSellanDoc::InitCustomMenus()");
  // The document owns the items through m_menuGalleryItems and the menu holds only a plain pointer
  // to them, so an entry there must live as long as its menu points to it.
  const auto attach = [this](UINT nID, auto& menu, BOOL bNewestFirst = FALSE) {
    auto& pItems = m_menuGalleryItems[nID];
    pItems = std::make_shared<CXTPControlGalleryItems>(nID);
    menu.m_pGalleryItems = pItems.get();
    menu.FillGallery(bNewestFirst);
  };
  for (const NumberMenu& m : kNumberMenus) {
    CCustomMenuDouble& menu = m_numberMenus.emplace(m.nID, CCustomMenuDouble(m.resource)).first->second;
    LoadMenu(menu);
    // The step is set before attach, which fills the gallery. Later changes come through
    // SetValueMenuStep.
    if (std::find(std::begin(kThicknessMenus), std::end(kThicknessMenus), m.nID) != std::end(kThicknessMenus))
      menu.SetThicknessStep(m_dMenuThicknessStep);
    attach(m.nID, menu);
  }
  CCustomMenuPointF& dimensions = m_pointMenus.emplace(kDimensionsMenu, CCustomMenuPointF(L"Dimensions_SLNR")).first->second;
  LoadMenu(dimensions);
  attach(kDimensionsMenu, dimensions);
  // The presets are listed newest first, unlike the value menus.
  attach(kCmdPresetsGallery, m_filterPresets, TRUE);
}

// The step is stored as well as handed out, so menus made after the volume was loaded still get it
// from InitCustomMenus.
void CSellanDoc::SetValueMenuStep(double dVoxelSizeMM) {
  m_dMenuThicknessStep = dVoxelSizeMM;
  for (UINT nID : kThicknessMenus)
    if (CCustomMenuDouble* pMenu = GetNumberMenu(nID)) {
      pMenu->SetThicknessStep(dVoxelSizeMM);
      pMenu->FillGallery(FALSE);
    }
}

// A menu that does not exist gives 0.0.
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

// Gives -1 until an item of that menu has been clicked, so 0 remains a valid item.
int CSellanDoc::GetClickedMenuItem(UINT nID) const {
  const auto it = m_clickedMenuItems.find(nID);
  return it == m_clickedMenuItems.end() ? -1 : it->second;
}

// Makes a new gallery control over the shared items, so several controls can show the same menu.
// Null means that InitCustomMenus has made no items for the command.
QWidget* CSellanDoc::CreateCustomMenuGallery(UINT nID) {
  const auto it = m_menuGalleryItems.find(nID);
  if (it == m_menuGalleryItems.end() || !it->second) return nullptr;
  CXTPControlGallery* pGallery = CreateMenuGallery(it->second, nID, GetMaxCustomMenuItems());
  if (nID == kCmdPresetsGallery) {
    pGallery->SetClickHandler(
        [this](CXTPControlGallery* pControl, CXTPControlGalleryItem* pItem) { OnGalleryDataset(pControl, pItem); });
    return pGallery;
  }
  pGallery->SetClickHandler([this, nID](CXTPControlGallery*, CXTPControlGalleryItem* pItem) {
    if (!pItem) return;
    // Stored before the command is sent, so that its handler can ask GetClickedMenuItem which
    // entry was meant.
    m_clickedMenuItems[nID] = static_cast<int>(pItem->GetID());
    if (m_pMainWnd) m_pMainWnd->OnCmdMsg(nID, CN_COMMAND, nullptr);
  });
  return pGallery;
}

// The same gallery for a popup menu, with click handlers that also call onClick. An empty onClick
// is allowed.
QWidget* CSellanDoc::CreatePopupMenuGallery(UINT nID, std::function<void()> onClick) {
  // The cast holds because CreateCustomMenuGallery returns a CXTPControlGallery or null.
  auto* pGallery = static_cast<CXTPControlGallery*>(CreateCustomMenuGallery(nID));
  if (!pGallery) return nullptr;
  if (nID == kCmdPresetsGallery) {
    // A clicked preset is applied as from the menu bar's gallery; the menu closes.
    pGallery->SetClickHandler([this, onClick](CXTPControlGallery* pControl, CXTPControlGalleryItem* pItem) {
      if (onClick) onClick();
      OnGalleryDataset(pControl, pItem);
    });
    return pGallery;
  }
  // Unlike the menu bar's gallery this sends no command: the item is recorded first, and acting on
  // it is left to onClick.
  pGallery->SetClickHandler([this, nID, onClick](CXTPControlGallery*, CXTPControlGalleryItem* pItem) {
    if (!pItem) return;
    m_clickedMenuItems[nID] = static_cast<int>(pItem->GetID());
    if (onClick) onClick();
  });
  return pGallery;
}

// An unknown command does nothing, as ReplaceMenu returns on a null menu.
void CSellanDoc::ReplaceNumberMenu(UINT nID, const CCustomMenuDouble& menu) { ReplaceMenu(GetNumberMenu(nID), menu); }

void CSellanDoc::ReplacePointMenu(UINT nID, const CCustomMenuPointF& menu) { ReplaceMenu(GetPointMenu(nID), menu); }

// ---- filter presets ----

BOOL CSellanDoc::NewFilterPreset(BOOL bSlice, BOOL bRavo, CWnd* pParent, BOOL bNotify) {
  CSmartLog_ log(m_iLogChannel, L"CSellanDoc::NewFilterPreset(bSlice = %d, bRavo = %d, bNotify = %d)", bSlice, bRavo,
                 bNotify);
  if (!m_pFilterPresetPrompt) return FALSE;
  std::wstring strLabel;
  plat::ui::LoadString(587, strLabel);
  if (!m_pFilterPresetPrompt->AskFilterPreset(strLabel, bSlice, bRavo, pParent)) return FALSE;

  // Copies: building converts their windows.
  std::unique_ptr<CImageFilters> pSlice, pRavo;
  // Filled only outside rendering methods 2 and 3, which store a second filter chain instead of
  // the VOIs.
  std::unique_ptr<CMultiVOI> pVois;
  std::wstring strRavoKey;
  // A null chain stays null, so a failed lookup passes through as a missing part.
  const auto copyOf = [](const CImageFilters* pChain) {
    return pChain ? std::make_unique<CImageFilters>(*pChain) : nullptr;
  };
  CImageFilters* pCurrent = m_imageFilterCollection.GetCurrent();
  const unsigned uiKind = m_ravoImageData.uiRenderingMethod;
  if (uiKind == 2 || uiKind == 3) {
    const std::wstring strKey = uiKind == 2 ? RAVO_MIPS_IMAGE_FILTERS : RAVO_RAYSUM_IMAGE_FILTERS;
    // The current set may be the ravo one itself. The slice part then comes from the XYZ set, as
    // it also does when no set is current; otherwise one chain would be stored for both parts.
    std::wstring strSliceKey = pCurrent ? m_imageFilterCollection.FindKey(pCurrent) : std::wstring();
    if (strSliceKey.empty() || strSliceKey == strKey) strSliceKey = XYZ_IMAGE_FILTERS;
    if (bSlice) pSlice = copyOf(m_imageFilterCollection.Lookup(strSliceKey));
    // The key is recorded only when a copy was made, so a key never goes without its chain.
    if (bRavo && (pRavo = copyOf(m_imageFilterCollection.Lookup(strKey)))) strRavoKey = strKey;
  } else {
    if (bSlice) pSlice = copyOf(pCurrent);
    if (bRavo) pVois = std::make_unique<CMultiVOI>(m_vois);
  }
  const std::wstring strPreset = CCustomFilterPresets::BuildPresetXml(m_hounsfieldUnits, strLabel, pSlice.get(),
                                                                      pRavo.get(), strRavoKey, pVois.get());
  if (strPreset.empty()) return FALSE;
  m_filterPresets.AddItem(strLabel, strPreset);
  // Saved at once, before the gallery is filled again, so the file already holds the preset when
  // it appears.
  m_filterPresets.SaveUserFile();
  m_filterPresets.FillGallery(TRUE);
  // Only an open presets view is told.
  if (bNotify)
    if (auto* pView = dynamic_cast<CCmdTarget*>(FindViewOfClassName("CFilterPresetsView")))
      pView->SendMessage(WMU_UPDATE, 0, kPresetsViewHint);
  return TRUE;
}

void CSellanDoc::OnNewFilterPreset() {
  NewFilterPreset(TRUE, TRUE, dynamic_cast<CWnd*>(m_pMainWnd), TRUE);
}

void CSellanDoc::OnGalleryDataset(CXTPControlGallery*, CXTPControlGalleryItem* pItem) {
  CSmartLog_ log(m_iLogChannel, L"68lR| CSellanDoc::OnGalleryDataset()");
  // The pointer form of any_cast gives null for a payload of another type instead of throwing, so
  // a missing item and a foreign one end in the same early return.
  const auto* pPreset = pItem ? std::any_cast<std::wstring>(&pItem->GetPayload()) : nullptr;
  if (!pPreset) {
    log.PrintfToWide("Unable to get the active document or the element clicked");
    return;
  }
  log.PrintfToWide("Found a valid preset.\nMenu item: %d, Label: %s", static_cast<int>(pItem->GetID()),
                   plat::ToUtf8(pItem->GetCaption()).c_str());
  ApplyFilterPreset(*pPreset, TRUE);
}
