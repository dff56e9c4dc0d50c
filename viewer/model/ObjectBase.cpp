/*
 * Implements the behaviour that objects share, mostly by going through the virtual getters and
 * setters, so a derived class that overrides a colour accessor changes the commands as well. The
 * line and point colour commands use the same local helpers: a helper works out whether a
 * different colour was picked, and the member then applies it. LoadSettings is the exception and
 * writes the colour fields directly. A counter local to this file numbers objects as they are
 * constructed.
 */
#include "viewer/model/ObjectBase.h"

#include "foundation/SmartLog.h"
#include "platform/registry/WinReg.h"
#include "platform/text/NumberText.h"
#include "platform/ui/core/StringTable.h"
#include "viewer/model/ColorControls.h"
#include "viewer/model/ContextMenu.h"
#include "viewer/model/GuidText.h"
#include "viewer/model/PropertyItem.h"

IMPLEMENT_SERIAL(C3DObjectBase, CObject, 0)

namespace {

int g_iObjectCounter = 0;

const plat::ui::NeutralTexts kObjectTexts{
    {IDS_PROP_DEBUG_UID, L"(Debug) UID"},
    {IDS_PROP_COLOR, L"Color"},
    {IDS_PROP_POINTS_COLOR, L"Points Color"},
};

// Colour values: the native view, else the 32-bit view; false when neither holds the value.
class CObjectBaseRegistry : public CRegistryEx {
 public:
  using CRegistryEx::CRegistryEx;
  // On failure color is left untouched; LoadSettings depends on this to keep the current colour.
  bool ReadColor(const std::wstring& name, COLORREF& color) const {
    DWORD value = 0;
    if (!ReadFourBytes(name, value)) return false;
    color = value;
    return true;
  }
};

}  // namespace

void C3DObjectBase::SetObjectCounter(int value) { g_iObjectCounter = value; }
int C3DObjectBase::GetObjectCounter() { return g_iObjectCounter; }

// The counter is raised before it is formatted, so after SetObjectCounter(7) the next object gets
// the comment "8". The defaulted copy constructor does not come through here: a copy keeps the uid
// and comment of its source and leaves the counter alone.
C3DObjectBase::C3DObjectBase(const std::wstring& strState)
    : strVolumeState(strState),
      szComments(plat::FormatText(L"%d", ++g_iObjectCounter)),
      uid(CreateGuidString()),
      dtDate(COleDateTime::GetCurrentTime()),
      m_iLogChannel(CSmartLog_::GetLogChannelId("Orvella")) {}

void C3DObjectBase::Draw2D(const C3DSlicePlane&, const C2DVectorD&, CDC*, DWORD) {}

BOOL C3DObjectBase::HitTest(const C3DSlicePlane&, const C2DVectorD&, const C2DVectorD&, CDC*) { return FALSE; }

// Copies appearance only; uid, comment, date, lock and visibility stay as they are. The annotation
// reader uses this to apply a tool's template to a new object.
void C3DObjectBase::CopyFrom(const C3DObjectBase* pOther) {
  if (!pOther) return;
  SetLineColor(pOther->GetLineColor());
  SetPointColor(pOther->GetPointColor());
  SetRenderingMethod(pOther->GetRenderingMethod());
}

void C3DObjectBase::FillPropertyGrid(CPropertyGridItem* pCategory) {
  if (!pCategory) return;
  auto item = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Text, IDS_PROP_DEBUG_UID);
  item->SetValue(uid);
  item->SetReadOnly(TRUE);
  item->SetHidden(TRUE);
  // Ownership moves to the category here, so the item has to be fully set up beforehand.
  pCategory->AddChildItem(std::move(item));
}

// FillPropertyGrid above adds no item with either colour id; the cases serve derived classes that
// add such items.
void C3DObjectBase::OnPropertyGridItemChanged(CPropertyGridItem* pItem) {
  if (!pItem || IsLocked()) return;
  switch (pItem->GetID()) {
    case IDS_PROP_COLOR: SetLineColor(pItem->GetColor()); break;
    case IDS_PROP_POINTS_COLOR: SetPointColor(pItem->GetColor()); break;
    default: break;
  }
}

// A category without children is left empty, so a refresh only rebuilds one that was filled
// before. The virtual FillPropertyGrid call brings back the derived class's items too.
void C3DObjectBase::RefreshPropertyGrid(CPropertyGridItem* pCategory) {
  if (!pCategory || !pCategory->HasChilds()) return;
  pCategory->RemoveAllChilds();
  FillPropertyGrid(pCategory);
}

void C3DObjectBase::RefreshExtendedPropertyGrid(CPropertyGridItem* pCategory) {
  if (!pCategory || !pCategory->HasChilds()) return;
  pCategory->RemoveAllChilds();
  FillExtendedPropertyGrid(pCategory);
}

// Assigns the fields without calling SetLineColor or SetPointColor, so overrides of those do not
// run on loading.
void C3DObjectBase::LoadSettings(HKEY hRoot, const std::wstring& strSubKey) {
  CObjectBaseRegistry key(hRoot, strSubKey, 0);
  key.ReadColor(L"crLine", crLine);
  key.ReadColor(L"crPoints", crPoints);
  key.Close();
}

void C3DObjectBase::SaveSettings(HKEY hRoot, const std::wstring& strSubKey) {
  CRegistryEx key(hRoot, strSubKey, 1);
  if (!key.IsOpen()) return;
  // The cast keeps the 32 bits, so ReadColor gets the same colour back: RGB(255, 0, 0) is written
  // as 255.
  key.WriteInt(L"crLine", static_cast<int>(GetLineColor()));
  key.WriteInt(L"crPoints", static_cast<int>(GetPointColor()));
  key.Close();
}

namespace {

BOOL ObjectBaseColorSelected(const NMCOLORSELECT* pNotify, LRESULT* pResult, COLORREF current,
                             COLORREF& chosen) {
  // The result is set before the checks, so it is 1 even when FALSE is returned.
  if (pResult) *pResult = 1;
  if (!pNotify || !pNotify->pControl) return FALSE;
  chosen = pNotify->pControl->GetColor();
  return chosen == current ? FALSE : TRUE;
}

BOOL ObjectBaseChooseColor(COLORREF current, COLORREF& chosen) {
  IColorDialogService* pService = GetColorDialogService();
  if (!pService) return FALSE;
  // Starts as the current colour, so a dialog that succeeds without setting a result counts as no
  // change.
  COLORREF result = current;
  if (!pService->DoModal(current, current, 0, result)) return FALSE;
  if (result == current) return FALSE;
  chosen = result;
  return TRUE;
}

void ObjectBaseUpdateColor(CCmdUI* pCmdUI, COLORREF color) {
  if (!pCmdUI) return;
  // Only a colour bar has a control to show the colour in; other command UIs are just enabled.
  if (auto* pBar = dynamic_cast<CColorBarCmdUI*>(pCmdUI))
    if (CColorControl* pControl = pBar->GetControl()) pControl->SetColor(color);
  pCmdUI->Enable(TRUE);
}

}  // namespace

BOOL C3DObjectBase::OnLineColorSelected(const NMCOLORSELECT* pNotify, LRESULT* pResult) {
  COLORREF chosen = 0;
  if (!ObjectBaseColorSelected(pNotify, pResult, GetLineColor(), chosen)) return FALSE;
  SetLineColor(chosen);
  return TRUE;
}

BOOL C3DObjectBase::ChooseLineColor() {
  COLORREF chosen = 0;
  if (!ObjectBaseChooseColor(GetLineColor(), chosen)) return FALSE;
  SetLineColor(chosen);
  return TRUE;
}

void C3DObjectBase::UpdateLineColorControl(CCmdUI* pCmdUI) { ObjectBaseUpdateColor(pCmdUI, GetLineColor()); }
void C3DObjectBase::UpdateLineColorSelector(CCmdUI* pCmdUI) { ObjectBaseUpdateColor(pCmdUI, GetLineColor()); }

BOOL C3DObjectBase::OnPointColorSelected(const NMCOLORSELECT* pNotify, LRESULT* pResult) {
  COLORREF chosen = 0;
  if (!ObjectBaseColorSelected(pNotify, pResult, GetPointColor(), chosen)) return FALSE;
  SetPointColor(chosen);
  return TRUE;
}

BOOL C3DObjectBase::ChoosePointColor() {
  COLORREF chosen = 0;
  if (!ObjectBaseChooseColor(GetPointColor(), chosen)) return FALSE;
  SetPointColor(chosen);
  return TRUE;
}

void C3DObjectBase::UpdatePointColorControl(CCmdUI* pCmdUI) { ObjectBaseUpdateColor(pCmdUI, GetPointColor()); }
void C3DObjectBase::UpdatePointColorSelector(CCmdUI* pCmdUI) { ObjectBaseUpdateColor(pCmdUI, GetPointColor()); }

void C3DObjectBase::UpdateContextMenu(CMenu* pMenu) {
  if (!pMenu || !IsLocked()) return;
  // RemoveMenu takes out one item per call, so the inner loop repeats until the id is gone, in
  // case a menu lists it twice. Nothing here puts items back, so a menu reused for an unlocked
  // object would still lack them.
  for (const UINT id : {ID_OBJECT_DELETE, ID_OBJECT_INCREASE_SIZE, ID_OBJECT_DECREASE_SIZE, ID_OBJECT_COLOR,
                        ID_OBJECT_POINTS_COLOR, ID_OBJECT_TEXT_OUTLINE, ID_OBJECT_FONT})
    while (pMenu->RemoveMenu(id, MF_BYCOMMAND)) {
    }
}
