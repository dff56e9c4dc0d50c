/*
 * Builds and drives a row of five buttons, and carries out what two of their command groups need.
 * One table of button records feeds both creation and layout, and the menu tables are indexed by
 * the document's active layout tab. A click arrives in WindowProc, which opens a menu or starts
 * the reslice dialog; a chosen menu command comes back through OnCmdMsg, where the XYZ series ids
 * are taken and the rest passed to the base class. Button states are derived afresh from the
 * document in UpdateControls, so nothing about them is remembered here. Reslice settings travel
 * from the document's record to a dialog copy, back into the record and on to the host link.
 */
#include "viewer/panels/FileView.h"

#include <QAbstractButton>
#include <algorithm>
#include <optional>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/core/StringTable.h"
#include "viewer/core/CurveIds.h"
#include "viewer/core/FeatureSet.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/UpdateHints.h"
#include "viewer/recon/widgets/ZRKDResliceDialog.h"
#include "viewer/shell/ThemeResources.h"

IMPLEMENT_DYNCREATE(CFileView, CBaseFormView)

namespace {

// The ids are the control ids of the five buttons (1371 is IDC_DICOM_SAVE), because FileTip looks
// up a button's tooltip under its own id. A new button needs an entry here as well as one in
// kFileButtons.
const plat::ui::NeutralTexts kFileViewTexts{
    {1371, L"Export the volume as a DICOM series"},
    {1148, L"Store the volume as a DICOM series on DICOM server"},
    {1147, L"Reslice the volume for 2D viewer"},
    {1179, L"Save images to the database"},
    {1374, L"Export images"},
};

// Width in dialog units, like the x values in kFileButtons. The last button starts at 139 and is
// 31 wide, so it ends at 170 and leaves 7 units to the right edge, the same margin as on the left.
constexpr int kFileTemplateWidth = 177;
constexpr const wchar_t* kSettingsKey = L"SOFTWARE\\Halvex\\Orvella\\Settings";
// The two ranges are exactly the ids of the first menu in kDicomSaveMenus and kDicomStoreMenus.
// The ids of the other layouts lie outside them, so OnCmdMsg leaves those to the base class; an
// XYZ entry with an id outside the range would go the same way.
constexpr UINT kFirstSaveSeries = 33371, kLastSaveSeries = 33375, kFirstStoreSeries = 33376, kLastStoreSeries = 33380;

using Item = CBaseFormView::ButtonMenuItem;
using Menu = std::vector<Item>;

// The drop-down menus by layout tab (0 XYZ, 1 SLNR, 2 TMJ, 3 airway); empty: none.
const std::array<Menu, 4> kDicomSaveMenus{
    Menu{{33371, L"&X Series..."}, {33372, L"&Y Series..."}, {33373, L"&Z Series..."}, {33374, L"&Axial Series..."},
         {0, nullptr}, {33375, L"&Select..."}},
    Menu{{33381, L"&Axial..."}, {33382, L"&Panorama..."}, {33383, L"Selected &Cross-sections..."}, {0, nullptr},
         {33384, L"&Select..."}},
    Menu{{33395, L"&Axial..."}, {33396, L"&Panorama ( 1 )..."}, {33397, L"Selected &Cross-sections ( 1 )..."},
         {33398, L"&Select..."}, {0, nullptr}, {33399, L"Pa&norama ( 2 )..."},
         {33400, L"Selected &Cross-sections ( 2 )..."}, {33401, L"S&elect..."}},
    Menu{}};
const std::array<Menu, 4> kDicomStoreMenus{
    Menu{{33376, L"&X Series..."}, {33377, L"&Y Series..."}, {33379, L"&Z Series..."}, {33378, L"&Axial Series..."},
         {0, nullptr}, {33380, L"&Select..."}},
    Menu{{33388, L"&Axial..."}, {33389, L"&Panorama..."}, {33390, L"Selected &Cross-sections..."}, {0, nullptr},
         {33391, L"&Select..."}},
    Menu{{33721, L"&Axial..."}, {33402, L"&Panorama ( 1 )..."}, {33403, L"Selected &Cross-sections ( 1 )..."},
         {33404, L"&Select..."}, {0, nullptr}, {33405, L"Pa&norama ( 2 )..."},
         {33406, L"Selected &Cross-sections ( 2 )..."}, {33407, L"S&elect..."}},
    Menu{}};
const Menu kSaveMenu{{57603, L"Current &State...\tCtrl+Shift+S"}, {33731, L"Current &State\tCtrl+S"}};
const std::array<Menu, 4> kExportMenus{
    Menu{{33190, L"Current &State"}, {0, nullptr}, {33208, L"&X Image"}, {33209, L"&Y Image"}, {33210, L"&Z Image"},
         {33211, L"&Volume Rendering"}, {0, nullptr}, {33212, L"XYZ + Volume &Rendering"}},
    Menu{{33190, L"Current &State"}, {0, nullptr}, {33199, L"&Axial"}, {32889, L"&Panorama"},
         {32891, L"Selected &Cross Sections"}},
    Menu{{33190, L"Current &State"}, {0, nullptr}, {33199, L"&Axial"}, {33710, L"&Panorama ( 1 )"},
         {33711, L"Selected &Cross Sections ( 1 )"}, {0, nullptr}, {33713, L"Pa&norama ( 2 )"},
         {33712, L"Selected C&ross Sections ( 2 )"}},
    Menu{{33190, L"Current &State"}, {0, nullptr}, {33754, L"&X Image"}, {33755, L"&Y Image"}, {33756, L"&Z Image"},
         {33757, L"&Volume Rendering"}, {0, nullptr}, {33758, L"All"}}};

// The member pointer lets OnInitialUpdate and OnSize walk the same table. Positions step by 33
// units: 31 for the button and 2 for the gap.
struct FileButton {
  CXTPButton CFileView::*button;
  UINT id;
  const wchar_t* text;
  int x;
  const wchar_t* themeIcon;
  UINT iconId;  // 0: the text stays without a theme
};
const FileButton kFileButtons[] = {
    {&CFileView::m_btnDicomSave, CFileView::IDC_DICOM_SAVE, L"D-HDD", 7, L"Voxa_DicomSave", 0},
    {&CFileView::m_btnDicomStore, CFileView::IDC_DICOM_STORE, L"D-PACS", 40, L"Voxa_DicomStore", 0},
    {&CFileView::m_btnReslice, CFileView::IDC_RESLICE, L"Reslice", 73, L"Voxa_ReSliceSavingTo2D", 0},
    {&CFileView::m_btnSave, CFileView::IDC_SAVE, L"Save", 106, L"Voxa_SavingToDatabase", 380},
    {&CFileView::m_btnExport, CFileView::IDC_EXPORT, L"Export", 139, L"Voxa_SavingToHardDisk", 378},
};

std::wstring FileTip(UINT nID) {
  std::wstring text;
  plat::ui::LoadString(nID, text);
  return text;
}

// HKLM Settings bUseClosestMatchedResliceParameters, read once per process; 1 when missing.
bool UseClosestMatchedResliceParameters() {
  static const bool bUse =
      CRegistryEx(HKEY_LOCAL_MACHINE, kSettingsKey, 0).ReadDWord(L"bUseClosestMatchedResliceParameters", 1) != 0;
  return bUse;
}

// Takes any index: the callers pass -1 when there is no document, and that or an index above 3
// yields the empty menu.
const Menu& MenuOfLayout(const std::array<Menu, 4>& menus, int iLayout) {
  // Static because the function returns a reference, which must outlive the call.
  static const Menu none;
  return iLayout >= 0 && iLayout < 4 ? menus[iLayout] : none;
}

}  // namespace

CFileView::CFileView() : CBaseFormView(IDD) { CSmartLog_ log(m_iLogChannel, L"CFileView::CFileView()"); }

CFileView::~CFileView() { CSmartLog_ log(m_iLogChannel, L"CFileView::~CFileView()"); }

// Null when the view has no document or one of another class; the callers here test for it.
CSellanDoc* CFileView::GetSellanDoc() const { return dynamic_cast<CSellanDoc*>(GetDocument()); }

// Can run again for the same window: a button is created, styled and listed as a child only while
// it has no widget, and tooltips are set on the first run only. Theme icons are applied on each
// run.
void CFileView::OnInitialUpdate() {
  CBaseFormView::OnInitialUpdate();
  for (const FileButton& b : kFileButtons) {
    CXTPButton& button = this->*b.button;
    if (!button.GetWidget()) {
      button.Create(b.text, BS_PUSHBUTTON, MapDialogRect(b.x, 7, 31, 27), this, b.id);
      if (b.id != IDC_RESLICE) button.SetPushButtonStyle(xtpButtonSplitDropDown);
      m_listChildren.push_back(&button);
    }
    if (QAbstractButton* p = button.GetButton()) {
      if (!m_bRelayToolTip) p->setToolTip(QString::fromStdWString(FileTip(b.id)));
      // Without a theme only Save (380) and Export (378) have a bitmap to fall back on; the other
      // three keep their text.
      if (IsThemeLoaded() || b.iconId) SetButtonThemeIcon(p, b.themeIcon, 48, b.iconId, true);
    }
  }
  m_bRelayToolTip = TRUE;
  // The buttons were created at their template positions, so the layout is run once by hand with
  // the present client size; otherwise they would stay there until the next resize.
  RECT client;
  GetClientRect(&client);
  OnSize(0, client.right, client.bottom);
  UpdateControls();
}

void CFileView::OnSize(UINT nType, int cx, int cy) {
  CBaseFormView::OnSize(nType, cx, cy);
  // The difference between the client width and the template width in pixels. With a template of
  // 310 pixels and a client of 400, each button moves 90 to the right; a narrower client gives a
  // negative shift. The rectangle is worked out from the table each time, so repeated resizing
  // adds up no error.
  const int shift = cx - MapDialogRect(0, 0, kFileTemplateWidth, 0).Width();
  for (const FileButton& b : kFileButtons) {
    CXTPButton& button = this->*b.button;
    // A size message can arrive before OnInitialUpdate has created the buttons.
    if (!button.GetWidget()) continue;
    CRect rect = MapDialogRect(b.x, 7, 31, 27);
    rect.left += shift;
    rect.right += shift;
    button.MoveWindow(rect, TRUE);
  }
}

void CFileView::OnUpdate(CView*, LPARAM lHint, CObject*) {
  CSmartLog_ log(m_iLogChannel, L"CFileView::OnUpdate()");
  if (lHint == 0) {
    InvalidateAll(TRUE);
    return;
  }
  if (lHint & UpdateHint::UPDATE_CONTROLS) UpdateControls();
  if (lHint & UpdateHint::VOLUME) {
    // Without the SET bit the volume is going away and the controls are switched off as a group.
    // UpdateControls has to follow, so that the states it works out per button are the last ones
    // set.
    EnableControls((lHint & UpdateHint::SET) != 0);
    UpdateControls();
  }
}

void CFileView::UpdateControls() {
  CSellanDoc* pDoc = GetSellanDoc();
  // Save stands for all five here, since one loop in OnInitialUpdate creates them; a hint that
  // comes earlier changes nothing.
  if (!pDoc || !m_btnSave.GetWidget()) return;
  const bool bLoaded = pDoc->m_bVolumeLoaded != FALSE;
  const bool bValid = pDoc->GetZRKDResliceData().IsValid() != FALSE;
  const bool bAirway = pDoc->GetCurrentLayoutTab() == 3;
  const DWORD dwFeatures = GetEnabledFeatures();
  // Shared condition of the three reslice buttons. With a loaded volume and a valid record, layout
  // tab 3 still turns them all off.
  const bool bReslice = bLoaded && bValid && !bAirway;
  m_btnExport.EnableWindow(FALSE);
  m_btnSave.EnableWindow(pDoc->CanSaveDataset());
  m_btnDicomSave.EnableWindow(bReslice && (dwFeatures & FEATURE_DICOM_EXPORT) != 0);
  m_btnDicomStore.EnableWindow(bReslice && (dwFeatures & FEATURE_DICOM_STORAGE) != 0);
  m_btnReslice.EnableWindow(bReslice);
}

LRESULT CFileView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The high word of wParam is the notification and the low word the control id. A click and the
  // drop-down part are treated alike, so both halves of a split button open the menu.
  if (message == WM_COMMAND && (HIWORD(wParam) == BN_CLICKED || HIWORD(wParam) == XTP_BN_DROPDOWN)) {
    switch (LOWORD(wParam)) {
      case IDC_DICOM_SAVE: OnDicomSaveButton(); return 0;
      case IDC_DICOM_STORE: OnDicomStoreButton(); return 0;
      case IDC_SAVE: OnSaveButton(); return 0;
      case IDC_EXPORT: OnExportButton(); return 0;
      case IDC_RESLICE:
        // Reslice has no menu, so a drop-down notification for it is swallowed.
        if (HIWORD(wParam) == BN_CLICKED) OnReSliceSavingTo2D();
        return 0;
      default: break;
    }
  }
  return CBaseFormView::WindowProc(message, wParam, lParam);
}

void CFileView::OnDicomSaveButton() {
  const CSellanDoc* pDoc = GetSellanDoc();
  ShowButtonMenu(MenuOfLayout(kDicomSaveMenus, pDoc ? pDoc->GetCurrentLayoutTab() : -1), m_btnDicomSave.GetButton());
}

void CFileView::OnDicomStoreButton() {
  const CSellanDoc* pDoc = GetSellanDoc();
  ShowButtonMenu(MenuOfLayout(kDicomStoreMenus, pDoc ? pDoc->GetCurrentLayoutTab() : -1), m_btnDicomStore.GetButton());
}

void CFileView::OnSaveButton() { ShowButtonMenu(kSaveMenu, m_btnSave.GetButton()); }

void CFileView::OnExportButton() {
  const CSellanDoc* pDoc = GetSellanDoc();
  ShowButtonMenu(MenuOfLayout(kExportMenus, pDoc ? pDoc->GetCurrentLayoutTab() : -1), m_btnExport.GetButton());
}

BOOL CFileView::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
  const bool bSave = nID >= kFirstSaveSeries && nID <= kLastSaveSeries;
  const bool bStore = nID >= kFirstStoreSeries && nID <= kLastStoreSeries;
  if (bSave || bStore) {
    if (nCode == CN_COMMAND) {
      // What pExtra points to depends on nCode: a bool for CN_COMMAND, a CCmdUI for the update
      // code. With CN_COMMAND a non-null pointer makes the call a query whether a handler exists,
      // so the flag is set and the command must not run.
      if (pExtra) {
        *static_cast<bool*>(pExtra) = true;
        return TRUE;
      }
      OnCreateSeries(nID);
      return TRUE;
    }
    if (nCode == CN_UPDATE_COMMAND_UI && pExtra) {
      if (bSave)
        OnUpdateDicomSaveSeries(static_cast<CCmdUI*>(pExtra));
      else
        OnUpdateDicomStoreSeries(static_cast<CCmdUI*>(pExtra));
      return TRUE;
    }
  }
  return CBaseFormView::OnCmdMsg(nID, nCode, pExtra);
}

void CFileView::OnCreateSeries(UINT nID) {
  CSellanDoc* pDoc = GetSellanDoc();
  const CRuntimeClass* pClass = CRuntimeClass::FromName("CXYZView");
  auto* pView = pDoc && pClass ? dynamic_cast<CWnd*>(pDoc->GetView(pClass)) : nullptr;
  // Posted, not sent, so the command returns before the view starts on the series. The id travels
  // in wParam and tells the view which series was chosen. Without an XYZ view that has a window
  // the command does nothing.
  if (pView && pView->GetWidget()) pView->PostMessage(WMU_CREATE_SERIES, nID, 0);
}

// Asks for the host's database on top of the feature, volume and record tests of UpdateControls. A
// D-HDD or D-PACS button can therefore be enabled while its series entries are greyed. No host
// link counts as no database.
bool CFileView::CanUseSeriesCommand(DWORD dwFeature) const {
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc || !(GetEnabledFeatures() & dwFeature) || !pDoc->m_bVolumeLoaded) return false;
  const auto* pLink = dynamic_cast<const IHostLink*>(pDoc->GetHostLink());
  return pLink && pLink->IsDatabaseAvailable() && pDoc->GetZRKDResliceData().IsValid();
}

void CFileView::OnUpdateDicomSaveSeries(CCmdUI* pCmdUI) { pCmdUI->Enable(CanUseSeriesCommand(FEATURE_DICOM_EXPORT)); }

void CFileView::OnUpdateDicomStoreSeries(CCmdUI* pCmdUI) {
  pCmdUI->Enable(CanUseSeriesCommand(FEATURE_DICOM_STORAGE));
}

// Runs the dialog on a copy, so that Cancel leaves the document's record as it was. The width
// handed to the dialog covers the longest side: 400 x 400 x 300 voxels of size 0.2 give 80.
void CFileView::OnReSliceSavingTo2D() {
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc) return;
  // 1. The full width: the largest voxel count times the voxel size.
  const double dmmWidth = std::max({pDoc->m_dXLen, pDoc->m_dYLen, pDoc->m_dZLen}) * pDoc->m_dVoxelSizeZ;
  // 2. The dialog on a copy of the document's record: the Z axis, the full range.
  CZRKDResliceDialog dialog(this, dmmWidth, dmmWidth, 3);
  CZRKDResliceData& record = pDoc->GetZRKDResliceData();
  dialog.m_data.CopyFrom(record);
  dialog.m_bAxisZ = TRUE;
  dialog.m_data.SetCount(0);
  // 3. The allowed thickness nearest to the active layout's thickness.
  if (UseClosestMatchedResliceParameters()) {
    // The XYZ thickness is the starting value; layouts 1 and 2 replace it with that of their own
    // curve. The lookup uses find, since operator[] would insert an entry for a curve that is
    // missing.
    double dThickness = pDoc->m_xyzImageData.GetThickness();
    const int iLayout = pDoc->GetCurrentLayoutTab();
    const wchar_t* key = iLayout == 1 ? SLNR_CURVE_ID : iLayout == 2 ? TMJ1_CURVE_ID : nullptr;
    if (key) {
      const auto it = pDoc->m_axialImageData.find(key);
      if (it != pDoc->m_axialImageData.end()) dThickness = it->second.GetThickness();
    }
    // A negative result leaves the thickness copied from the record in place.
    const double dNearest = CSeriesData::FindNearestValue(dialog.m_data.m_setThicknesses, dThickness);
    if (dNearest >= 0) dialog.m_data.SetThickness(dNearest);
  }
  // 4. and 5.
  if (dialog.DoModal() != IDOK) return;
  CRegistryEx reg(HKEY_CURRENT_USER, kSettingsKey, 1);
  // Must come before SetFolder(L"") below, which blanks the folder; the user's choice is kept in
  // the registry and does not go out with the request.
  reg.WriteStringValue(L"strSliceFolder", dialog.m_data.m_strFolder);
  dialog.m_data.SetFolder(L"");
  dialog.m_data.SetSeries(L"Z");
  record.CopyFrom(dialog.m_data);
  record.SetFolder(L"");
  record.SetSeries(L"Z");
  if (auto* pLink = dynamic_cast<IHostLink*>(pDoc->GetHostLink()))
    pLink->FireResliceVolumeRequest(pDoc->m_szVolumeID, pDoc->GetAttitude(1), record);
  // Comes after the request, which is handed this same record. It also runs when there is no host
  // link, so the chosen values do not linger in the document.
  record.LoadDefaults();
}
