// The value menus the slice views share and the selected curve's interval and dimensions.
#include "viewer/slices/SliceValueMenus.h"

#include <algorithm>
#include <any>
#include <cmath>

#include "platform/ui/core/CmdTarget.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/core/StringTable.h"
#include "platform/uikit/Gallery.h"
#include "viewer/core/CurveIds.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/CrossSectionImageData.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/imagedata/PanoramaImageData.h"
#include "viewer/panels/controls/CustomMenu.h"
#include "viewer/panels/controls/CustomValueDialogs.h"
#include "viewer/slices/AxialView.h"
#include "viewer/slices/CrossSectionHints.h"

using namespace xsec;

namespace {

// Gives the texts for the nine string ids the header declares for the "Custom..." dialogs.
// CustomText::Get looks such ids up through plat::ui::Text.
const plat::ui::NeutralTexts kValueMenuTexts{
    {IDS_CUSTOM_THICKNESS, L"Custom Thickness"},
    {IDS_CUSTOMIZE_THICKNESS_MENU, L"Customize Thickness Menu"},
    {IDS_THICKNESS_LABEL, L"Thickness:"},
    {IDS_CUSTOM_INTERVAL, L"Custom Interval"},
    {IDS_CUSTOM_INTERVAL_MENU, L"Custom Interval Menu"},
    {IDS_INTERVAL_LABEL, L"Interval:"},
    {IDS_CUSTOM_VISIBLE, L"Custom Cross Section Visibility"},
    {IDS_CUSTOM_VISIBLE_MENU, L"Custom Cross Section Visibility Menu"},
    {IDS_VISIBLE_LABEL, L"Visible Number:"},
};

// A new interval or size closer than this to the current one counts as unchanged, so choosing the
// current value again does not redraw anything.
constexpr double kValueTolerance = 1e-6;
// The custom commands have ids of their own but edit the menu of the gallery command: 33635 opens
// its dialog over the menu of 33634, and 33639 over that of 33637.
constexpr UINT kIntervalMenu = 33634, kIntervalCustom = 33635, kDimensionsMenu = 33637, kDimensionsCustom = 33639;

// Order counts: the same entries in another order are a change. Both menus' IsEqual must agree, so
// the answer does not depend on which menu comes first.
template <class Menu>
bool SameEntries(const Menu& a, const Menu& b) {
  if (a.GetSize() != b.GetSize()) return false;
  for (int i = 0; i < a.GetSize(); ++i)
    if (a.GetAt(i).strLabel != b.GetAt(i).strLabel || !a.IsEqual(a.GetAt(i).value, b.GetAt(i).value) ||
        !b.IsEqual(a.GetAt(i).value, b.GetAt(i).value))
      return false;
  return true;
}

// The document's first selected arch curve, with its key.
CCurveData* SelectedCurve(CSellanDoc& doc, std::wstring& key) {
  // The order of the keys decides when several curves are selected: SLNR_CURVE_ID comes before the
  // two TMJ ones. Without a selected curve the key is left as it was.
  for (const wchar_t* k : {SLNR_CURVE_ID, TMJ1_CURVE_ID, TMJ2_CURVE_ID})
    if (CCurveData* pCurve = doc.GetCurveData(k); pCurve && pCurve->IsSelected()) {
      key = k;
      return pCurve;
    }
  return nullptr;
}

// Null means either that no curve is selected or that the selected one has no image data, so
// *ppCurve may be set beside a null result. Data that is not null implies a curve, which is why
// callers test only the data.
CCrossSectionImageData* SelectedCurveImageData(CSellanDoc& doc, CCurveData** ppCurve, std::wstring* pKey = nullptr) {
  std::wstring key;
  *ppCurve = SelectedCurve(doc, key);
  if (pKey) *pKey = key;
  return *ppCurve ? doc.GetCrossSectionImageData(key) : nullptr;
}

}  // namespace

// Takes the clicked index as a gallery item id first and reads the pair from that item's payload.
// On FALSE width and height keep the caller's values.
BOOL ClickedMenuPair(CSellanDoc& doc, UINT nID, double& width, double& height) {
  const int index = doc.GetClickedMenuItem(nID);
  CCustomMenuPointF* pMenu = doc.GetPointMenu(nID);
  if (index < 0 || !pMenu) return FALSE;
  if (pMenu->m_pGalleryItems)
    if (const CXTPControlGalleryItem* pItem = pMenu->m_pGalleryItems->FindItem(static_cast<UINT>(index)))
      if (const auto* pValue = std::any_cast<TPOINT<double>>(&pItem->GetPayload())) {
        width = pValue->x;
        height = pValue->y;
        return TRUE;
      }
  // Without a gallery, a matching item or a payload of the right type, the index is taken as a
  // position in the menu, so it has to lie below its size.
  if (index >= pMenu->GetSize()) return FALSE;
  width = pMenu->GetAt(index).value.x;
  height = pMenu->GetAt(index).value.y;
  return TRUE;
}

void SelectMenuGalleryPair(CSellanDoc& doc, CCmdUI* pCmdUI, double width, double height) {
  pCmdUI->Enable(TRUE);
  const CCustomMenuPointF* pMenu = doc.GetPointMenu(pCmdUI->m_nID);
  CXTPControlGalleryItems* pItems = pMenu ? pMenu->m_pGalleryItems : nullptr;
  if (!pItems) return;
  // Stays -1 when no item matches, so that no item is left checked for a value the menu does not
  // hold.
  int selected = -1;
  for (int i = 0; i < pItems->GetItemCount() && selected < 0; ++i) {
    // The pointer form of any_cast gives null for a payload of another type instead of throwing,
    // so such items are passed over.
    const auto* pValue = std::any_cast<TPOINT<double>>(&pItems->GetItem(i)->GetPayload());
    if (pValue && pMenu->IsEqual(*pValue, TPOINT<double>{width, height})) selected = i;
  }
  pItems->SetSelectedItem(selected);
}

// The literal text wins when there is one; the string id is used only with a null pointer.
std::wstring CustomText::Get() const { return pText ? std::wstring(pText) : plat::ui::Text(nStringID); }

// value goes in as the number first shown and comes back changed only on OK.
BOOL AskCustomNumber(CWnd* pParent, CSellanDoc& doc, UINT nMenuID, const CustomNumberTexts& texts, double& value) {
  CCustomDoubleDialog dialog(pParent);
  dialog.m_strTitle = texts.title.Get();
  dialog.m_strEditTitle = texts.editTitle.Get();
  dialog.m_strLabel = texts.label.Get();
  dialog.m_nDecimalPlaces = texts.places;
  dialog.m_dMin = texts.dMin;
  dialog.m_strUnit = texts.unit;
  dialog.m_nOddEven = texts.nOddEven;
  dialog.m_dValue = value;
  CCustomMenuDouble* pMenu = doc.GetNumberMenu(nMenuID);
  // The dialog works on its own menu object, so the document's menu stays as it is until
  // ReplaceNumberMenu below.
  if (pMenu) dialog.m_menu = *pMenu;
  const bool bOK = dialog.DoModal() == IDOK;
  // The menu's edits hold whether the value was taken or not.
  if (pMenu && !SameEntries(*pMenu, dialog.m_menu)) doc.ReplaceNumberMenu(nMenuID, dialog.m_menu);
  if (!bOK) return FALSE;
  value = dialog.m_dValue;
  return TRUE;
}

BOOL AskCustomSize(CWnd* pParent, CSellanDoc& doc, UINT nMenuID, double& width, double& height) {
  CCustomPointDialog dialog(pParent);
  dialog.m_ptValue = {width, height};
  CCustomMenuPointF* pMenu = doc.GetPointMenu(nMenuID);
  if (pMenu) dialog.m_menu = *pMenu;
  const bool bOK = dialog.DoModal() == IDOK;
  // As in AskCustomNumber, edits to the menu are kept on Cancel too, so this comes before the
  // return.
  if (pMenu && !SameEntries(*pMenu, dialog.m_menu)) doc.ReplacePointMenu(nMenuID, dialog.m_menu);
  if (!bOK) return FALSE;
  width = dialog.m_ptValue.x;
  height = dialog.m_ptValue.y;
  return TRUE;
}

BOOL SetSelectedCurveInterval(CSellanDoc& doc, double value) {
  CCurveData* pCurve = nullptr;
  std::wstring key;
  CCrossSectionImageData* pData = SelectedCurveImageData(doc, &pCurve, &key);
  if (!pData || std::fabs(value - pData->GetInterval()) < kValueTolerance) return FALSE;
  // The voxel size is the floor: with voxels of 0.2 mm a request for 0.1 is stored as 0.2.
  pData->SetInterval(std::max(ViewerGlobals().GetVoxelSizeMM(), value));
  // A curve that is not calculated yet only stores the interval; there are no planes to recompute
  // or redraw.
  if (pCurve->m_bCalculated) {
    // Must follow SetInterval, since the planes are computed from the image data that now holds
    // the new spacing. Without panorama data this step is skipped.
    if (CPanoramaImageData* pPanorama = doc.GetPanoramaImageData(key)) pCurve->CalculateVectors(*pData, *pPanorama);
    // An empty list clears the selection, which was made among the planes of the old spacing.
    pCurve->SetSelectedCrossSections(nullptr, 0, TRUE);
    pCurve->NotifyViews(nullptr, SPLINE | REGENERATE | RENDER | XSECTION, WPARAM(0));
  }
  doc.UpdateAllViews(nullptr, UPDATE_CONTROLS, nullptr);
  return TRUE;
}

BOOL SetSelectedCurveDimensions(CSellanDoc& doc, double width, double height) {
  CCurveData* pCurve = nullptr;
  CCrossSectionImageData* pData = SelectedCurveImageData(doc, &pCurve);
  // Both sides must be unchanged for an early return; a change of the width alone goes through.
  if (!pData ||
      (std::fabs(width - pData->GetWidthMM()) < kValueTolerance && std::fabs(height - pData->GetHeightMM()) < kValueTolerance))
    return FALSE;
  const double voxel = ViewerGlobals().GetVoxelSizeMM();
  pData->SetWidthMM(std::max(voxel, width));
  pData->SetHeightMM(std::max(voxel, height));
  // Unlike a new interval, a new size leaves the planes where they are, so there is no
  // CalculateVectors and no REGENERATE here.
  if (pCurve->m_bCalculated) {
    pCurve->SetSelectedCrossSections(nullptr, 0, TRUE);
    pCurve->NotifyViews(nullptr, SPLINE | RENDER | XSECTION, WPARAM(0));
  }
  doc.UpdateAllViews(nullptr, UPDATE_CONTROLS, nullptr);
  return TRUE;
}

// The type behind pExtra depends on nCode: a CCmdUI for an update, a bool for a command query, and
// null when the command is to run.
BOOL RouteCrossSectionValueCommand(CWnd* pParent, CSellanDoc* pDoc, UINT nID, int nCode, void* pExtra) {
  if (nID != kIntervalMenu && nID != kIntervalCustom && nID != kDimensionsMenu && nID != kDimensionsCustom)
    return FALSE;
  if (!pDoc) return FALSE;
  CCurveData* pCurve = nullptr;
  CCrossSectionImageData* pData = SelectedCurveImageData(*pDoc, &pCurve);
  if (nCode == CN_UPDATE_COMMAND_UI) {
    auto* pCmdUI = static_cast<CCmdUI*>(pExtra);
    if (!pCmdUI) return FALSE;
    if (!pData)
      pCmdUI->Enable(FALSE);
    else if (nID == kIntervalMenu)
      SelectMenuGalleryValue(*pDoc, pCmdUI, pData->GetInterval());
    else if (nID == kDimensionsMenu)
      SelectMenuGalleryPair(*pDoc, pCmdUI, pData->GetWidthMM(), pData->GetHeightMM());
    else
      pCmdUI->Enable(TRUE);
    return TRUE;
  }
  if (nCode != CN_COMMAND) return FALSE;
  // With a pointer the caller only asks whether the command has a handler. The answer is yes even
  // without a selected curve, and nothing is run.
  if (pExtra) {
    *static_cast<bool*>(pExtra) = true;
    return TRUE;
  }
  // Without a curve there is nothing to change, but the command still counts as handled so that it
  // is not routed further.
  if (!pData) return TRUE;
  // The current values seed the dialogs and are overwritten only when a new value was taken.
  double value = pData->GetInterval(), width = pData->GetWidthMM(), height = pData->GetHeightMM();
  switch (nID) {
    case kIntervalMenu:
      if (ClickedMenuValue(*pDoc, nID, value)) SetSelectedCurveInterval(*pDoc, value);
      break;
    case kIntervalCustom:
      if (AskCustomNumber(pParent, *pDoc, kIntervalMenu,
                          {IDS_CUSTOM_INTERVAL, IDS_CUSTOM_INTERVAL_MENU, IDS_INTERVAL_LABEL}, value))
        SetSelectedCurveInterval(*pDoc, value);
      break;
    case kDimensionsMenu:
      if (ClickedMenuPair(*pDoc, nID, width, height)) SetSelectedCurveDimensions(*pDoc, width, height);
      break;
    // Only the custom dimensions command can arrive here, as the test at the top lets no other id
    // through.
    default:
      if (AskCustomSize(pParent, *pDoc, kDimensionsMenu, width, height))
        SetSelectedCurveDimensions(*pDoc, width, height);
      break;
  }
  return TRUE;
}
