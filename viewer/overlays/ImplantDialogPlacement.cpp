/*
 * Connects the document, which knows implants only as C3DObjectBase, with the concrete
 * CImplantOverlay. Methods that take an existing object first downcast it with AsImplant and then
 * forward to the overlay; an object of another type makes them do nothing or return false, null,
 * zero or an empty string. RunImplantDialog shows the modal settings dialog, and LoadFavourites
 * pairs the stored favourite identifiers with captions from the custom database or the library.
 */
#include "viewer/overlays/ImplantDialogPlacement.h"

#include <algorithm>

#include "viewer/document/SellanDoc.h"
#include "viewer/overlays/ImplantDisplayText.h"
#include "viewer/overlays/ImplantLibraryFiles.h"
#include "viewer/overlays/ImplantOverlay.h"
#include "viewer/overlays/ImplantSettingsDialog.h"

namespace {

// The pointer form of dynamic_cast gives null for another type instead of throwing, and the
// callers test for that.
CImplantOverlay* AsImplant(C3DObjectBase& object) { return dynamic_cast<CImplantOverlay*>(&object); }
const CImplantOverlay* AsImplant(const C3DObjectBase& object) { return dynamic_cast<const CImplantOverlay*>(&object); }

}  // namespace

// The leading :: is needed because the member IsCustomImplant, which takes an object, hides the
// free function that takes an identifier. The free function loads the database file on each call,
// so avoid calling this in a tight loop.
bool CImplantDialogPlacement::IsCustomImplantModel(const std::wstring& uid) { return ::IsCustomImplant(uid); }

std::wstring CImplantDialogPlacement::GetCustomImplantDatabasePath() { return ::GetCustomImplantDatabasePath(TRUE); }

std::unique_ptr<C3DObjectBase> CImplantDialogPlacement::CreateImplant(const std::wstring& strVolumeState) {
  auto pImplant = std::make_unique<CImplantOverlay>();
  pImplant->strVolumeState = strVolumeState;
  return pImplant;
}

// Copies through the concrete type, so the overlay's own members are copied too and not just the
// base part. The caller owns the result, which is null for an object that is not an implant
// overlay.
std::unique_ptr<C3DObjectBase> CImplantDialogPlacement::CopyImplant(const C3DObjectBase& implant) {
  const CImplantOverlay* pSource = AsImplant(implant);
  if (!pSource) return nullptr;
  return std::make_unique<CImplantOverlay>(*pSource);
}

bool CImplantDialogPlacement::LoadParametricModel(C3DObjectBase& implant, const std::wstring& strDatabasePath,
                                                  const std::wstring& uid) {
  CImplantOverlay* p = AsImplant(implant);
  return p && p->LoadParametricModel(strDatabasePath, uid);
}

bool CImplantDialogPlacement::LoadLibraryModel(C3DObjectBase& implant, const std::wstring& strDatabasePath,
                                               const std::wstring& uid) {
  CImplantOverlay* p = AsImplant(implant);
  return p && p->LoadLibraryModel(strDatabasePath, uid);
}

void CImplantDialogPlacement::LoadModelMesh(C3DObjectBase& implant) {
  if (CImplantOverlay* p = AsImplant(implant)) p->LoadModelMesh();
}

COLORREF CImplantDialogPlacement::GetImplantColor(const C3DObjectBase& implant) {
  const CImplantOverlay* p = AsImplant(implant);
  return p ? p->m_implant.GetImplantColor() : 0;
}

void CImplantDialogPlacement::SetImplantColor(C3DObjectBase& implant, COLORREF color) {
  // Forces the top byte to 0xFF whatever the caller passes: 0x00123456 is stored as 0xFF123456.
  if (CImplantOverlay* p = AsImplant(implant)) p->m_implant.SetImplantColor(color | 0xFF000000u);
}

void CImplantDialogPlacement::SetPosition(C3DObjectBase& implant, const C3DVectorD& position) {
  if (CImplantOverlay* p = AsImplant(implant)) p->MoveTo(position);
}

void CImplantDialogPlacement::SetAxes(C3DObjectBase& implant, const C3DVectorD& main, const C3DVectorD& sub) {
  if (CImplantOverlay* p = AsImplant(implant)) p->SetAxis(main, sub);
}

bool CImplantDialogPlacement::IsCustomImplant(const C3DObjectBase& implant) {
  const CImplantOverlay* p = AsImplant(implant);
  return p && p->m_bCustom;
}

std::wstring CImplantDialogPlacement::GetModelName(const C3DObjectBase& implant) {
  const CImplantOverlay* p = AsImplant(implant);
  return p ? p->m_strModelName : std::wstring();
}

// A null pImplant, or one of another type, opens the dialog without a current implant. Returns
// true only when the dialog ends with OK.
bool CImplantDialogPlacement::RunImplantDialog(CSellanDoc& doc, const C3DVectorD& main, const C3DVectorD& sub,
                                               const C3DVectorD& position, C3DObjectBase* pImplant,
                                               bool& bFavouritesChanged) {
  CImplantOverlay* pCurrent = pImplant ? AsImplant(*pImplant) : nullptr;
  CImplantSettingsDialog dialog(&doc, main, sub, position, pCurrent, m_pMainWnd);
  if (m_pMainWnd && m_pMainWnd->GetWidget()) {
    RECT rc{};
    m_pMainWnd->GetWindowRect(&rc);
    // The right and top edges of the window rectangle make the requested point its top right
    // corner. Without a main window no position is requested.
    dialog.SetRequestedPosition(rc.right, rc.top);
  }
  const INT_PTR result = dialog.DoModal();
  // Read whatever the result, so a caller must look at bFavouritesChanged after a cancelled dialog
  // as well.
  bFavouritesChanged = dialog.HaveFavouritesChanged();
  return result == IDOK;
}

CCmdTarget* CImplantDialogPlacement::GetMainWindow() { return m_pMainWnd; }

std::vector<ImplantFavourite> CImplantDialogPlacement::LoadFavourites() {
  std::vector<std::wstring> uids;
  LoadFavouriteImplants(uids);
  const CCustomImplantDatabase custom;
  std::vector<ImplantFavourite> favourites;
  for (const std::wstring& uid : uids) {
    // The caption starts as the identifier itself, so a favourite found in neither database still
    // appears in the list, in its stored place.
    ImplantFavourite favourite{uid, uid};
    const auto it = std::find(custom.m_astrModelUID.begin(), custom.m_astrModelUID.end(), uid);
    if (it != custom.m_astrModelUID.end()) {
      // The position found among the identifiers also indexes the captions, because Reload adds
      // one entry to both arrays for each implant.
      favourite.strCaption = custom.m_astrDisplayText[static_cast<std::size_t>(it - custom.m_astrModelUID.begin())];
    } else if (CImplantOverlay implant; implant.LoadLibraryModel(CSellanDoc::GetImplantDatabasePath(), uid)) {
      favourite.strCaption = FormatImplantDisplayText(&implant);
    }
    favourites.push_back(std::move(favourite));
  }
  return favourites;
}
