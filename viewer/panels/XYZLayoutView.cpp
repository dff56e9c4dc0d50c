/*
 * Runs the tool buttons of the XYZ slice layout and turns clicks into document changes, pop-up
 * menus or commands for the main window. The table kXYZButtons drives creation, placement,
 * tooltips and icons, so the setup code loops over it. OnInitialUpdate has to run first, because
 * UpdateControls returns at once while the buttons have no widgets. Clicks arrive in WindowProc,
 * and a command picked from a menu is offered to OnCmdMsg before it goes to the main window. The
 * document holds the state; the rendering, mouse-mode and cursor handlers change it there and then
 * call UpdateControls to read it back.
 */
#include "viewer/panels/XYZLayoutView.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "foundation/LogSetup.h"
#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "platform/ui/core/RuntimeClass.h"
#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/document/AttitudeLinks.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/panels/CreateMovieDialog.h"
#include "viewer/panels/RavoSettingsView.h"
#include "viewer/shell/ThemeResources.h"

// Lets the framework create the view from its runtime class, which RegisterXYZPanels hands to
// CClassInit.
IMPLEMENT_DYNCREATE(CXYZLayoutView, CBaseFormView)

namespace {

// Dialog units, converted by MapDialogRect at the point of use. Columns step by 33, the button
// width 31 plus a gap of 2, and rows step by 29, the height 27 plus 2, so a new kPlaceCx or
// kPlaceCy needs new steps here.
constexpr int kPlaceX[] = {7, 40, 73, 106, 139};
constexpr int kRowY[] = {7, 36};
constexpr int kPlaceCx = 31, kPlaceCy = 27;

// The button is a pointer to member, so one constant table serves whichever panel instance applies
// it with this->*.
struct XYZLayoutButton {
  CXTPButton CXYZLayoutView::*button;
  UINT id;
  const wchar_t* caption;
  UINT tipId;  // 0: no tooltip
  const wchar_t* tip;
  int row, place;  // with the implant orientation tool
  const wchar_t* themeIcon;
  UINT iconId;  // the program's icon without a theme (0: none)
};

// RAVO, MIPS and RaySum share row 0, place 4, and Sync and Decoup share row 1, place 0;
// UpdateControls shows one button of each of these groups at a time. A new button needs an entry
// here, or it is neither created nor placed nor found by ButtonOf.
const XYZLayoutButton kXYZButtons[] = {
    {&CXYZLayoutView::m_btnPoi, CXYZLayoutView::IDC_POI, L"POI", 0, nullptr, 0, 0, L"StennicWeb_07_Cursor", 0},
    {&CXYZLayoutView::m_btnDepth, CXYZLayoutView::IDC_DEPTH, L"Depth", 0, nullptr, 0, 1, L"StennicWeb_08_Depth", 0},
    {&CXYZLayoutView::m_btnCursor, CXYZLayoutView::IDC_CURSOR, L"Cursor", 471,
     L"Show or hide the XYZ cursors on the Ravo image", 0, 2, L"Voxa_XYZCursorPlaneOnOff", 0},
    {&CXYZLayoutView::m_btnMovie, CXYZLayoutView::IDC_MOVIE, L"Movie", 33194, L"Create Ravo movie", 0, 3,
     L"Ravo_CreateMovie", 0},
    {&CXYZLayoutView::m_btnRavo, CXYZLayoutView::IDC_RAVO, L"RAVO", 1156, L"Show standard Ravo", 0, 4,
     L"Voxa_CategoryMainRavo", 0},
    {&CXYZLayoutView::m_btnMips, CXYZLayoutView::IDC_MIPS, L"MIPS", 1149, L"Show Ravo MIP", 0, 4,
     L"Voxa_CategoryMainMIP", 0},
    {&CXYZLayoutView::m_btnRaySum, CXYZLayoutView::IDC_RAYSUM, L"RaySum", 1155, L"Show Ravo Raysum", 0, 4,
     L"Voxa_CategoryMainRaySum", 0},
    {&CXYZLayoutView::m_btnSync, CXYZLayoutView::IDC_SYNC, L"Sync", 1189, L"Synchronize slices and volume rendering", 1,
     0, L"Ravo_Decouple", 0},
    {&CXYZLayoutView::m_btnDecouple, CXYZLayoutView::IDC_DECOUPLE, L"Decoup", 33184,
     L"Decouple slices and volume rendering", 1, 0, L"Ravo_SyncToSlice", 0},
    {&CXYZLayoutView::m_btnContrast, CXYZLayoutView::IDC_CONTRAST, L"Contrast", 0, nullptr, 1, 0,
     L"StennicWeb_06_ContrastAndBrightness", 0},
    {&CXYZLayoutView::m_btnZRev, CXYZLayoutView::IDC_Z_REV, L"Z Rev.", 33145, L"Reverse the Z direction", 1, 1,
     L"Voxa_GUILayoutZreverse", 460},
    {&CXYZLayoutView::m_btnXRev, CXYZLayoutView::IDC_X_REV, L"X Rev.", 33144, L"Reverse the X direction", 1, 2,
     L"Voxa_GUILayoutXreverse", 458},
    {&CXYZLayoutView::m_btnReorient, CXYZLayoutView::IDC_REORIENT, L"Reorient", 32959, L"Set the volume orientation", 1,
     3, L"Voxa_ResetOrientation", 411},
    {&CXYZLayoutView::m_btnAlign, CXYZLayoutView::IDC_ALIGN, L"Align", 1328,
     L"Align the volume with the currently selected implant", 1, 4, L"Voxa_CategoryImplantAlign", 0},
};

// Menu texts of the panel's pop-up menus (534 rendering method, 535 sync, 540 orientation).
const std::pair<UINT, const wchar_t*> kMenuTexts[] = {
    {33320, L"Volume Rendering"},
    {33321, L"Maximum Intensity Projection"},
    {33322, L"Ray Sum"},
    {33183, L"Synchroni&ze to Slice Images"},
    {33184, L"&Decouple Volume Rendering"},
    {551, L"Original"},
    {552, L"Saved"},
    {553, L"Front"},
    {554, L"Back"},
    {555, L"Top"},
    {556, L"Bottom"},
    {557, L"Left"},
    {558, L"Right"},
};

// The order of the ids in these lists is the order of the entries in the pop-up.
const std::vector<UINT> kRenderingMenu{33320, 33321, 33322};
const std::vector<UINT> kSyncMenu{33183, 33184};
const std::vector<UINT> kOrientationMenu{551, 552, 553, 554, 555, 556, 557, 558};

// The string table's text of the id up to its line break; else the fallback.
std::wstring TextOf(UINT nID, const wchar_t* lpszFallback, bool bTip) {
  std::wstring text;
  if (plat::ui::LoadString(nID, text)) {
    // A table text may hold two parts around a line break: "Align\nAlign the volume" gives "Align"
    // for a caption and "Align the volume" with bTip. Text without a break is used whole in both
    // cases, and an empty part falls through to the fallback.
    const std::size_t br = text.find(L'\n');
    if (br != std::wstring::npos) text = bTip ? text.substr(br + 1) : text.substr(0, br);
    if (!text.empty()) return text;
  }
  return lpszFallback ? lpszFallback : L"";
}

// kMenuTexts wins over the string table, which is asked just for ids not listed there; an id
// unknown to both gives an empty text.
std::wstring MenuText(UINT nID) {
  for (const auto& [id, text] : kMenuTexts)
    if (id == nID) return text;
  return TextOf(nID, L"", false);
}

// Translates a menu command into the document's uiRenderingMethod value, which skips 1. The result
// -1 doubles as the test for "not a rendering command" in OnCmdMsg and OnRenderingMethod.
int MethodOf(UINT nID) { return nID == 33320 ? 0 : nID == 33321 ? 2 : nID == 33322 ? 3 : -1; }

}  // namespace

CXYZLayoutView::CXYZLayoutView() : CBaseFormView(IDD) {}

// Gives null without a document and also for a document of another class, so callers test the
// result before using it.
CSellanDoc* CXYZLayoutView::GetSellanDoc() const { return dynamic_cast<CSellanDoc*>(GetDocument()); }

// Null for an id outside the table. WindowProc dereferences the result unchecked, which holds
// because it passes just the RAVO, MIPS and RaySum ids, and these are listed.
CXTPButton* CXYZLayoutView::ButtonOf(UINT nID) {
  for (const XYZLayoutButton& b : kXYZButtons)
    if (b.id == nID) return &(this->*b.button);
  return nullptr;
}

std::pair<int, int> CXYZLayoutView::PlaceOf(UINT nID) const {
  for (const XYZLayoutButton& b : kXYZButtons) {
    if (b.id != nID) continue;
    // Reorient, row 1 and place 3, sits at (106, 36) with the implant tool and at (139, 36)
    // without it. Align would move from place 4 to 5, past the end of kPlaceX, so the index is
    // capped at 4; the button is hidden in that case.
    int place = b.place;
    // Without the implant tool the lower row's buttons after Contrast shift one place right.
    if (!m_bImplantTool && b.row == 1 && nID != IDC_CONTRAST) ++place;
    return {kPlaceX[std::min(place, 4)], kRowY[b.row]};
  }
  return {0, 0};
}

// Hidden buttons are moved as well, so one that UpdateControls shows later is already in its
// place. FALSE asks for no repaint per move.
void CXYZLayoutView::PlaceButtons() {
  for (const XYZLayoutButton& b : kXYZButtons) {
    const auto [x, y] = PlaceOf(b.id);
    (this->*b.button).MoveWindow(MapDialogRect(x, y, kPlaceCx, kPlaceCy), FALSE);
  }
}

void CXYZLayoutView::OnInitialUpdate() {
  CBaseFormView::OnInitialUpdate();
  for (const XYZLayoutButton& b : kXYZButtons) {
    CXTPButton& button = this->*b.button;
    // A repeated initial update keeps the existing widgets and goes on to refresh their tooltips
    // and icons.
    if (!button.GetWidget()) {
      const auto [x, y] = PlaceOf(b.id);
      button.Create(b.caption, BS_PUSHBUTTON, MapDialogRect(x, y, kPlaceCx, kPlaceCy), this, b.id);
    }
    QAbstractButton* p = button.GetButton();
    if (!p) continue;
    if (b.tipId) p->setToolTip(QString::fromStdWString(TextOf(b.tipId, b.tip, true)));
    if (IsThemeLoaded()) SetButtonThemeIcon(p, b.themeIcon, 48, b.iconId, false);
  }
  // These two buttons show an icon alone, so the table captions used at creation are cleared.
  m_btnZRev.SetWindowText(L"");
  m_btnXRev.SetWindowText(L"");
  // Reorient gets its icon whether or not a theme is loaded, in size 32 instead of the 48 set in
  // the loop.
  if (QAbstractButton* p = m_btnReorient.GetButton()) {
    SetButtonThemeIcon(p, L"Voxa_RavoReorient", 32, 411, false);
    if (!p->icon().isNull()) p->setText(QString());  // the caption only stands in for a missing icon
  }
  // The split style adds an arrow part whose click reaches WindowProc as XTP_BN_DROPDOWN.
  m_btnReorient.SetPushButtonStyle(xtpButtonSplitDropDown);

  const CRegistryEx settings(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings");
  // UpdateControls does not show or hide Contrast, POI, Depth or Align, so a button hidden by
  // these switches stays hidden through later updates.
  if (!settings.ReadBool(L"bEnableContrastTool", false)) m_btnContrast.ShowWindow(SW_HIDE);
  if (!settings.ReadBool(L"bEnablePOITool", false)) m_btnPoi.ShowWindow(SW_HIDE);
  if (!settings.ReadBool(L"bEnableDepthTool", false)) m_btnDepth.ShowWindow(SW_HIDE);
  // The buttons were created with the default of m_bImplantTool. The switch has to be read before
  // PlaceButtons, because PlaceOf depends on it.
  m_bImplantTool = settings.ReadBool(L"bEnableImplantOrientationTool", true);
  if (!m_bImplantTool) m_btnAlign.ShowWindow(SW_HIDE);
  PlaceButtons();
  UpdateControls();
}

// The argument is ignored: the enabled state is worked out from the document alone. Without a
// document the tab counts as -1 and nothing is loaded, so the whole panel is disabled.
void CXYZLayoutView::EnableControls(BOOL) {
  CSellanDoc* pDoc = GetSellanDoc();
  const bool bLoaded = pDoc && pDoc->m_bVolumeLoaded;
  const int iTab = pDoc ? pDoc->GetCurrentLayoutTab() : -1;
  const bool bXYZ = bLoaded && iTab == 0;
  const bool bXYZOrAirway = bLoaded && (iTab == 0 || iTab == 3);
  // A job id that is not empty blocks Movie, while the other buttons stay usable.
  const bool bMovieJob = pDoc && !pDoc->m_strCurrentJobId.empty();
  for (CXTPButton* p : {&m_btnZRev, &m_btnXRev, &m_btnCursor, &m_btnContrast}) p->EnableWindow(bXYZOrAirway);
  for (CXTPButton* p : {&m_btnReorient, &m_btnAlign, &m_btnRavo, &m_btnMips, &m_btnRaySum, &m_btnSync, &m_btnDecouple,
                        &m_btnPoi, &m_btnDepth})
    p->EnableWindow(bXYZ);
  m_btnMovie.EnableWindow(bXYZ && !bMovieJob);
}

void CXYZLayoutView::UpdateControls() {
  CSellanDoc* pDoc = GetSellanDoc();
  // m_btnZRev stands for the whole set here, since OnInitialUpdate creates the buttons together.
  // An update that comes before that is dropped, and OnInitialUpdate makes up for it with its own
  // call at the end.
  if (!AfxGetMainWnd() || !pDoc || !m_btnZRev.GetWidget()) return;
  EnableControls(TRUE);
  // Without a theme the icon itself shows the flip state, for example 461 when Z is flipped and
  // 460 when not. With a theme the icons set in OnInitialUpdate stay.
  if (!IsThemeLoaded()) {
    const CAttitude& slices = pDoc->GetAttitude(1);
    SetButtonThemeIcon(m_btnZRev.GetButton(), L"", 32, slices.bZFlipped ? 461 : 460, true);
    SetButtonThemeIcon(m_btnXRev.GetButton(), L"", 32, slices.bXFlipped ? 459 : 458, true);
  }
  const unsigned uiMethod = pDoc->m_ravoImageData.uiRenderingMethod;
  // For another method value the three buttons are left as they were, so their shared place does
  // not become empty.
  if (uiMethod == 0 || uiMethod == 2 || uiMethod == 3) {
    m_btnRavo.ShowWindow(uiMethod == 0 ? SW_SHOW : SW_HIDE);
    m_btnMips.ShowWindow(uiMethod == 2 ? SW_SHOW : SW_HIDE);
    m_btnRaySum.ShowWindow(uiMethod == 3 ? SW_SHOW : SW_HIDE);
  }
  // The visible button offers the change, not the state: while the rendering is synchronized,
  // Decoup is shown.
  m_btnDecouple.ShowWindow(pDoc->m_bSyncRavo ? SW_SHOW : SW_HIDE);
  m_btnSync.ShowWindow(pDoc->m_bSyncRavo ? SW_HIDE : SW_SHOW);
  const int iTab = pDoc->GetCurrentLayoutTab();
  const int iMode = pDoc->m_xyzImageData.GetLayoutMode();
  m_btnContrast.SetChecked((iTab == 0 || iTab == 3) && iMode == 1);
  m_btnPoi.SetChecked(iTab == 0 && iMode == 2);
  m_btnDepth.SetChecked(iTab == 0 && iMode == 3);
}

void CXYZLayoutView::ToggleMouseMode(int iMode) {
  // UpdateControls reads the mode back from the document, so the check marks follow what
  // SetLayoutMode stored, not iMode.
  if (CSellanDoc* pDoc = GetSellanDoc()) pDoc->m_xyzImageData.SetLayoutMode(iMode);
  UpdateControls();
}

BOOL CXYZLayoutView::OnRenderingMethod(UINT nID) {
  const int iMethod = MethodOf(nID);
  // FALSE tells the caller that the command is still unhandled. A rendering id returns TRUE even
  // without a document, which keeps PopupCommands from sending it on to the main window.
  if (iMethod < 0) return FALSE;
  if (CSellanDoc* pDoc = GetSellanDoc()) pDoc->SetXYZFilterSetKind(static_cast<unsigned>(iMethod), TRUE, TRUE);
  UpdateControls();
  return TRUE;
}

BOOL CXYZLayoutView::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
  if (MethodOf(nID) >= 0) {
    if (nCode == CN_UPDATE_COMMAND_UI) {
      const CSellanDoc* pDoc = GetSellanDoc();
      static_cast<CCmdUI*>(pExtra)->SetRadio(pDoc && static_cast<int>(pDoc->m_ravoImageData.uiRenderingMethod) == MethodOf(nID));
      return TRUE;
    }
    if (nCode == CN_COMMAND) {
      // In MFC command routing a null pExtra means "run the command"; otherwise the router is
      // asking whether a handler exists, so the flag is set and nothing is executed.
      if (!pExtra) return OnRenderingMethod(nID);
      *static_cast<bool*>(pExtra) = true;
      return TRUE;
    }
  }
  return CBaseFormView::OnCmdMsg(nID, nCode, pExtra);
}

void CXYZLayoutView::PopupCommands(const std::vector<UINT>& commands, CXTPButton& button, UINT checked) {
  QAbstractButton* pButton = button.GetButton();
  if (!pButton) return;
  // exec blocks until the menu closes, so the menu can live on the stack; its destructor removes
  // it from the button, its parent.
  QMenu menu(pButton);
  for (const UINT id : commands) {
    QAction* pAction = menu.addAction(QString::fromStdWString(MenuText(id)));
    pAction->setData(id);
    // With checked 0 the entries carry no check marks at all.
    if (checked) {
      pAction->setCheckable(true);
      pAction->setChecked(id == checked);
    }
  }
  const QAction* pChosen = menu.exec(pButton->mapToGlobal(pButton->rect().bottomLeft()));
  if (!pChosen) return;
  const UINT id = pChosen->data().toUInt();
  // The rendering commands end here through OnRenderingMethod. A command that neither this panel
  // nor its base class handles goes to the main window.
  if (OnCmdMsg(id, CN_COMMAND, nullptr)) return;
  if (CWnd* pMain = AfxGetMainWnd()) pMain->SendMessage(WM_COMMAND, id, 0);
}

void CXYZLayoutView::OnBnClickedButtonCreateMovie() {
  CSmartLog_ log(m_iLogChannel, L"CXYZLayoutView::OnBnClickedButtonCreateMovie()");
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc) return;
  const IFrameHostLink* pLink = pDoc->GetHostLink();
  CCreateMovieDialog dialog(this, pLink && !pLink->IsStandAlone() ? TRUE : FALSE);
  // The dialog edits its own copy, so cancelling leaves the document's settings untouched.
  dialog.m_movieData.Assign(pDoc->m_movieSettings);
  if (dialog.DoModal() != IDOK) return;
  log.LogFormatLineW(L"IDOK received. Copying movie data:\n%ls", dialog.m_movieData.WriteXML().c_str());
  // SendMessage returns after the command has been handled, so the settings must be in the
  // document before it is sent.
  pDoc->m_movieSettings.Assign(dialog.m_movieData);
  log.LogFormatLineW(L"Sending ID_RAVO_MOVIE_CREATE to main window");
  if (CWnd* pMain = AfxGetMainWnd()) pMain->SendMessage(WM_COMMAND, ID_RAVO_MOVIE_CREATE, 0);
}

LRESULT CXYZLayoutView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_COMMAND || (HIWORD(wParam) != BN_CLICKED && HIWORD(wParam) != XTP_BN_DROPDOWN))
    return CBaseFormView::WindowProc(message, wParam, lParam);
  const UINT id = LOWORD(wParam);
  // The arrow notification is consumed for other ids too, though just Reorient has a menu to open.
  if (HIWORD(wParam) == XTP_BN_DROPDOWN) {
    if (id == IDC_REORIENT) PopupCommands(kOrientationMenu, m_btnReorient, 0);
    return 0;
  }
  CSellanDoc* pDoc = GetSellanDoc();
  const auto toMain = [](UINT nCommand) {
    if (CWnd* pMain = AfxGetMainWnd()) pMain->SendMessage(WM_COMMAND, nCommand, 0);
  };
  switch (id) {
    case IDC_Z_REV: toMain(33145); break;
    case IDC_X_REV: toMain(33144); break;
    case IDC_DECOUPLE: toMain(33184); break;
    case IDC_REORIENT: PopupCommands(kOrientationMenu, m_btnReorient, 0); break;
    case IDC_ALIGN:
      if (pDoc)
        pDoc->AlignVolumeToImplant(dynamic_cast<const IImplantAxes*>(pDoc->m_implants.GetSelected()), FALSE);
      break;
    case IDC_RAVO:
    case IDC_MIPS:
    case IDC_RAYSUM: {
      const unsigned uiMethod = pDoc ? pDoc->m_ravoImageData.uiRenderingMethod : 0;
      // The current method becomes the checked entry: 2 checks 33321, 3 checks 33322, and other
      // values, or no document, check 33320.
      PopupCommands(kRenderingMenu, *ButtonOf(id), uiMethod == 2 ? 33321u : uiMethod == 3 ? 33322u : 33320u);
      break;
    }
    case IDC_SYNC:
      PopupCommands(kSyncMenu, m_btnSync, 0);
      // Runs after the menu has closed, even when nothing was chosen.
      InvalidateAll(TRUE);
      break;
    case IDC_CURSOR:
      if (pDoc) {
        pDoc->m_ravoImageData.bShowOverlay = !pDoc->m_ravoImageData.bShowOverlay;
        UpdateControls();
        // A null sender leaves no view out, so the views repaint with the new overlay flag.
        pDoc->UpdateAllViews(nullptr, 0x88, nullptr);
      }
      break;
    case IDC_MOVIE: OnBnClickedButtonCreateMovie(); break;
    case IDC_CONTRAST: ToggleMouseMode(1); break;
    case IDC_POI: ToggleMouseMode(2); break;
    case IDC_DEPTH: ToggleMouseMode(3); break;
    default: return CBaseFormView::WindowProc(message, wParam, lParam);
  }
  return 0;
}

void RegisterXYZPanels() {
  // Function-local statics are constructed on the first call; later calls do nothing.
  static const CClassInit xyzLayoutView(RUNTIME_CLASS(CXYZLayoutView));
  static const CClassInit ravoSettingsView(RUNTIME_CLASS(CRavoSettingsView));
}
