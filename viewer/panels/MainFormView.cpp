/*
 * Runs two button panels, each from a constant table that drives creation, tips, icons, anchoring
 * and click handling. OnInitialUpdate builds the buttons, UpdateControls sets their state from the
 * document, the main window or the shortcut bar, and WindowProc turns a click into a command or a
 * category change. The buttons hold no state of their own that counts: what they show is taken
 * from those sources at each update. The search for a scout image is shared by layout, state and
 * click handling, with its yes or no answer kept for the process.
 */
#include "viewer/panels/MainFormView.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDir>
#include <QUrl>
#include <optional>

#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"
#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/Control.h"
#include "platform/ui/widgets/WinApp.h"
#include "platform/uikit/ShortcutBar.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/panels/DataView.h"
#include "viewer/panels/FileView.h"
#include "viewer/panels/InformationView.h"
#include "viewer/panels/SellanFrame.h"
#include "viewer/slices/TMJFrame.h"
#include "viewer/shell/MainFrame.h"
#include "viewer/shell/ThemeResources.h"

IMPLEMENT_DYNCREATE(CMainFormView, CBaseFormView)
IMPLEMENT_DYNCREATE(CPanelSwitcherView, CBaseFormView)

namespace {

// Has an entry for every id that Tip is asked for in this file: four commands, the scout tip 33297
// and the four categories.
const plat::ui::NeutralTexts kMainFormTexts{
    {32775, L"Show or hide the positioning cursors"}, {33018, L"View the histogram window"},
    {33029, L"Scale images to the window or show as 1:1"}, {32795, L"Magnify region"},
    {33297, L"Show the scout image"}, {266, L"Main"}, {316, L"Reconstruction"}, {431, L"Data"}, {305, L"Settings"},
};

// Keeps only what follows the last line break: "Show cursors\nCursors" gives "Cursors". A text
// without a break is returned whole.
std::wstring Tip(UINT nID) {
  std::wstring text;
  plat::ui::LoadString(nID, text);
  return text.substr(text.rfind(L'\n') == std::wstring::npos ? 0 : text.rfind(L'\n') + 1);
}

std::wstring g_programFolderForTest;
// Empty means that the folder has not been searched yet, which differs from a search that found
// nothing.
std::optional<bool> g_hasScoutImage;

// The member pointer ties a row to its button, so the loops below need no code per button.
struct MainButton {
  CButton CMainFormView::*button;
  UINT id;
  const wchar_t* text;
  int x;
  UINT command;  // 0: the scout image
  const wchar_t* themeIcon;
  UINT iconId;
};
// Positions are in dialog units, 33 apart with a width of 31, which leaves a gap of 2.
const MainButton kMainButtons[] = {
    {&CMainFormView::m_btnCursors, CMainFormView::IDC_CURSORS, L"Cursors", 7, 32775, L"Voxa_ImageInfoXYZCursor", 372},
    {&CMainFormView::m_btnHistogram, CMainFormView::IDC_HISTOGRAM, L"Histo.", 40, 33018, L"Voxa_GUILayoutHistogram", 407},
    {&CMainFormView::m_btnScale, CMainFormView::IDC_SCALE, L"1:1", 73, 33029, L"Voxa_GUIScale1to1", 408},
    {&CMainFormView::m_btnMagnify, CMainFormView::IDC_MAGNIFY, L"Magnify", 106, 32795, L"Voxa_AnnotationToolMagnify", 374},
    {&CMainFormView::m_btnScout, CMainFormView::IDC_SCOUT, L"Scout", 139, 0, L"Voxa_CallScout", 0},
};

struct SwitchButton {
  UINT id;
  const wchar_t* text;
  int x;
  UINT category;
  const wchar_t* themeIcon;
};
// The rows must stay in the order of m_buttons, since both are read by the same index and
// UpdateControls relies on Main being 0 and Recon 1.
const SwitchButton kSwitchButtons[] = {
    {CPanelSwitcherView::IDC_MAIN, L"Main", 5, 266, L"Voxa_CategoryMain"},
    {CPanelSwitcherView::IDC_RECON, L"Recon", 47, 316, L"Voxa_CategoryZRKD"},
    {CPanelSwitcherView::IDC_DATA, L"Data", 89, 431, L"Voxa_CategoryData"},
    {CPanelSwitcherView::IDC_SETTING, L"Setting", 131, 305, L"Voxa_GUILayoutToolbox"},
};

// Qt ignores setChecked on a button that is not checkable, so that is set first. From then on a
// click toggles the button by itself, until the next UpdateControls puts back the real state.
void SetPressed(CButton& button, bool bPressed) {
  if (QAbstractButton* p = button.GetButton()) {
    p->setCheckable(true);
    p->setChecked(bPressed);
  }
}

bool IsClick(UINT message, WPARAM wParam) { return message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED; }

}  // namespace

// ---- CMainFormView ----

CMainFormView::CMainFormView() : CBaseFormView(IDD) {}

std::wstring CMainFormView::FindScoutImage() {
  std::wstring folder = g_programFolderForTest;
  if (folder.empty()) {
    const std::wstring program = plat::GetModuleFileName();
    folder = program.empty() ? L"./" : plat::FromUtf8(std::filesystem::path(plat::ToUtf8(program)).parent_path().string());
  }
  // The path climbs two levels from the program's folder: D:/Viewer/bin/x64 leads to
  // D:/Viewer/ScoutImage. Sorting by name decides which file counts as the first.
  const QDir dir(QString::fromStdWString(folder + L"/../../ScoutImage"));
  const QStringList files = dir.entryList({QStringLiteral("*.bmp")}, QDir::Files, QDir::Name);
  return files.isEmpty() ? std::wstring() : dir.absoluteFilePath(files.first()).toStdWString();
}

bool CMainFormView::HasScoutImage() {
  // A negative answer is kept as well, so an image added while the program runs does not bring the
  // button back.
  if (!g_hasScoutImage) g_hasScoutImage = !FindScoutImage().empty();
  return *g_hasScoutImage;
}

void CMainFormView::SetProgramFolderForTest(const std::wstring& strFolder) {
  g_programFolderForTest = strFolder;
  g_hasScoutImage.reset();
}

void CMainFormView::OnInitialUpdate() {
  CBaseFormView::OnInitialUpdate();
  for (const MainButton& b : kMainButtons) {
    CButton& button = this->*b.button;
    // A button that already has its widget is not created again, so a repeated call is harmless
    // here.
    if (!button.GetWidget()) button.Create(b.text, BS_PUSHBUTTON, MapDialogRect(b.x, 7, 31, 27), this, b.id);
    if (QAbstractButton* p = button.GetButton()) {
      p->setToolTip(QString::fromStdWString(Tip(b.command ? b.command : 33297)));
      // Without a theme, a row whose iconId is 0 gets no icon and keeps its text. Of these rows
      // that is the scout button.
      if (IsThemeLoaded() || b.iconId) SetButtonThemeIcon(p, b.themeIcon, 32, b.iconId, true);
    }
  }
  if (!HasScoutImage()) {
    // The four others move one place to the right; the scout button goes.
    const int shift = MapDialogRect(139, 0, 0, 0).left - MapDialogRect(106, 0, 0, 0).left;
    // Each rectangle is worked out from the template position and not from the current one, so
    // shifts cannot add up. The shift is 139 - 106 = 33 units in pixels: Cursors goes from 7 to
    // 40, and Magnify takes the scout's place at 139.
    for (const MainButton& b : kMainButtons) {
      if (b.id == IDC_SCOUT) continue;
      CRect rect = MapDialogRect(b.x, 7, 31, 27);
      rect.left += shift;
      rect.right += shift;
      (this->*b.button).MoveWindow(rect, FALSE);
    }
    m_btnScout.ShowWindow(SW_HIDE);
  }
  UpdateControls();
  // The buttons keep their size and their distance to the top-right corner of the template
  // (177 x 41 dialog units).
  SetTemplateSize(177, 41);
  for (const MainButton& b : kMainButtons) AnchorControl(b.id, 1.0, 0.0, 1.0, 0.0);
}

void CMainFormView::UpdateControls() {
  CWnd* pMain = AfxGetMainWnd();
  auto* pDoc = dynamic_cast<CSellanDoc*>(GetDocument());
  // Without a document of this type the buttons keep the state they had.
  if (!pDoc) return;
  const BOOL bLoaded = pDoc->m_bVolumeLoaded;
  for (const MainButton& b : kMainButtons) (this->*b.button).EnableWindow(bLoaded);
  // The main window is asked for the histogram's state, and only the answer 101 shows the button
  // pressed. Without a main window it is shown released.
  SetPressed(m_btnHistogram, pMain && pMain->SendMessage(WMU_QUERY_VIEW_STATE, 4, 0) == 101);
  SetPressed(m_btnMagnify, pDoc->m_iToolMode == 6);
  SetPressed(m_btnScale, pDoc->m_bFixedScale);
  // The update also writes to the document, so its flag agrees with the cached answer. The next
  // line then narrows what the loop above set for the scout button.
  pDoc->m_bHasScoutImage = HasScoutImage() ? TRUE : FALSE;
  m_btnScout.EnableWindow(bLoaded && pDoc->m_bHasScoutImage);
}

LRESULT CMainFormView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsClick(message, wParam)) return CBaseFormView::WindowProc(message, wParam, lParam);
  const UINT id = LOWORD(wParam);
  if (id == IDC_SCOUT) {
    // The folder is searched again at the click, not taken from the cache, because the path is
    // needed and the file may have gone since. In that case the click does nothing.
    const std::wstring image = FindScoutImage();
    if (!image.empty()) QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdWString(image)));
    return 0;
  }
  // The main window's result is passed back. A click with an unknown id, or without a main window,
  // ends here with 0 and does not reach the base class.
  for (const MainButton& b : kMainButtons)
    if (b.id == id && b.command)
      if (CWnd* pMain = AfxGetMainWnd()) return pMain->SendMessage(WM_COMMAND, b.command, 0);
  return 0;
}

// ---- CPanelSwitcherView ----

CPanelSwitcherView::CPanelSwitcherView() : CBaseFormView(IDD) {}

// A bar set in m_pShortcutBar goes first. Otherwise the result is null unless the main window is a
// CMainFrame, so callers must check it.
CXTPShortcutBar* CPanelSwitcherView::ShortcutBar() const {
  if (m_pShortcutBar) return m_pShortcutBar;
  auto* pFrame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
  return pFrame ? static_cast<CXTPShortcutBar*>(pFrame->GetShortcutBar()) : nullptr;
}

void CPanelSwitcherView::OnInitialUpdate() {
  CBaseFormView::OnInitialUpdate();
  for (std::size_t i = 0; i < m_buttons.size(); ++i) {
    const SwitchButton& b = kSwitchButtons[i];
    if (!m_buttons[i].GetWidget()) m_buttons[i].Create(b.text, BS_PUSHBUTTON, MapDialogRect(b.x, 2, 38, 19), this, b.id);
    if (QAbstractButton* p = m_buttons[i].GetButton()) {
      p->setToolTip(QString::fromStdWString(Tip(b.category)));
      if (IsThemeLoaded()) SetButtonThemeIcon(p, b.themeIcon, 32, 0, true);
    }
  }
  SetTemplateSize(174, 23);
  UpdateControls();
  for (const SwitchButton& b : kSwitchButtons) AnchorControl(b.id, 1.0, 0.0, 1.0, 0.0);
}

void CPanelSwitcherView::UpdateControls() {
  CXTPShortcutBar* pBar = ShortcutBar();
  if (!pBar) return;
  // Runs once, and only when a bar exists, because the flag is cleared after the check above. Main
  // moves from x 5 to Recon's 47, next to Data at 89, and is anchored again at its new place.
  if (m_bFirstUpdate) {
    m_buttons[1].ShowWindow(SW_HIDE);
    m_buttons[0].MoveWindow(MapDialogRect(kSwitchButtons[1].x, 2, 38, 19), TRUE);
    AnchorControl(kSwitchButtons[0].id, 1.0, 0.0, 1.0, 0.0);
    m_bFirstUpdate = false;
  }
  const CXTPShortcutBarItem* pSelected = pBar->GetSelectedItem();
  // With nothing selected, the pressed states stay as they are.
  if (!pSelected) return;
  for (std::size_t i = 0; i < m_buttons.size(); ++i)
    SetPressed(m_buttons[i], static_cast<UINT>(pSelected->GetID()) == kSwitchButtons[i].category);
}

LRESULT CPanelSwitcherView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsClick(message, wParam)) return CBaseFormView::WindowProc(message, wParam, lParam);
  for (const SwitchButton& b : kSwitchButtons) {
    if (b.id != LOWORD(wParam)) continue;
    if (CXTPShortcutBar* pBar = ShortcutBar())
      if (CXTPShortcutBarItem* pItem = pBar->FindItem(static_cast<int>(b.category))) pBar->SelectItem(pItem);
    // The null sender means that no view is left out, this one included. The notice goes out even
    // if the bar or the category was not found.
    if (CDocument* pDoc = GetDocument()) pDoc->UpdateAllViews(nullptr, 0x8000, nullptr);
  }
  return 0;
}

void RegisterMainPanels() {
  // Being local statics, these registrations are made at the first call and last until the program
  // ends; later calls do not repeat them. The call must come before a pane asks for one of these
  // classes by name.
  static const CClassInit mainFormView(RUNTIME_CLASS(CMainFormView));
  static const CClassInit panelSwitcher(RUNTIME_CLASS(CPanelSwitcherView));
  static const CClassInit informationView(RUNTIME_CLASS(CInformationView));
  static const CClassInit dataView(RUNTIME_CLASS(CDataView));
  static const CClassInit fileView(RUNTIME_CLASS(CFileView));
  RegisterSellanFrame();
  RegisterTMJFrame();
}
