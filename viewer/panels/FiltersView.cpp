/*
 * Turns slider moves, button clicks and menu choices into edits of the document's current filter
 * chain, and shows the chain's state on the controls. Window messages enter through WindowProc; a
 * menu choice goes on to OnCmdMsg, which looks the command up in two static tables that also
 * supply the menu entries and their check marks. An edit is written to the chain first and
 * announced to the views afterwards, through the chain or its collection. OnInitialUpdate
 * registers an observer with that collection, and the destructor takes it out again. Handlers
 * fetch the chain afresh and do nothing when there is none.
 */
#include "viewer/panels/FiltersView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/ui/core/CmdUI.h"
#include "platform/ui/core/StringTable.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/FilterLibrary.h"
#include "viewer/model/UpdateHints.h"
#include "viewer/panels/presets/EditSharpnessDialog.h"
#include "viewer/shell/ThemeResources.h"

IMPLEMENT_DYNCREATE(CFiltersView, CBaseFormView)

namespace {

// Absent from kAdvanced, so no menu entry is ticked for it; UpdateControls checks "Sharpen"
// instead of "Adv." when the chain holds this method.
constexpr int kQuickSharpening = 11;
constexpr int kAirwayLayout = 3;

// Ties a command to a value of the chain's m_filter16.eFilterMethod. Here text is only tested for
// null: the caption shown comes from LoadString, so changing it in this table alone does not
// change the menu. Entries with a null text are still handled as commands.
struct AdvancedCommand {
  UINT nID;
  int eMethod;
  const wchar_t* text;  // null: not in the menu
};
constexpr AdvancedCommand kAdvanced[] = {
    {33680, 1, L"Edge"},     {33681, 2, L"Hi. Pass"}, {33682, 3, L"UltraHi."}, {33683, 4, nullptr},
    {33684, 5, L"Lo. Pass"}, {33685, 6, L"UltraLo."}, {33686, 0, nullptr},     {33687, 7, L"Median"},
    {33688, 10, nullptr}};

// The method doubles as the submenu number in MenuCommands, and it decides whether dValue is
// compared with and stored in dSigmoid or dGamma.
struct ContrastCommand {
  UINT nID;
  int eMethod;  // 1 sigmoid, 2 gamma
  double dValue;
  const wchar_t* text;
};
constexpr ContrastCommand kContrast[] = {{33691, 1, 3.0, L"Sigmoid 1"},   {33693, 1, 7.0, L"Sigmoid 2"},
                                         {33698, 2, 2.0, L"Gamma 2.00"},  {33700, 2, 1.33, L"Gamma 1.33"},
                                         {33701, 2, 0.67, L"Gamma 0.67"}, {33703, 2, 0.5, L"Gamma 0.50"}};

// Control and command IDs serve as string IDs too: SetTooltip and ShowMenu pass the same number to
// LoadString. A new menu command therefore needs a text under its own ID.
const plat::ui::NeutralTexts kFiltersTexts{{1413, L"Apply advanced filters"}, {1416, L"Apply sharpness filter"},
                                    {1417, L"Gamma"},
                                    {1418, L"Sigmoid"},
                                    {1142, L"Adjust contrast"},
                                    {1141, L"Adjust brightness"},
                                    {33680, L"Edge"},
                                    {33681, L"Hi. Pass"},
                                    {33682, L"UltraHi."},
                                    {33684, L"Lo. Pass"},
                                    {33685, L"UltraLo."},
                                    {33687, L"Median"},
                                    {33691, L"Sigmoid 1"},
                                    {33693, L"Sigmoid 2"},
                                    {33698, L"Gamma 2.00"},
                                    {33700, L"Gamma 1.33"},
                                    {33701, L"Gamma 0.67"},
                                    {33703, L"Gamma 0.50"}};

const AdvancedCommand* FindAdvanced(UINT nID) {
  for (const AdvancedCommand& c : kAdvanced)
    if (c.nID == nID) return &c;
  return nullptr;
}

const ContrastCommand* FindContrast(UINT nID) {
  for (const ContrastCommand& c : kContrast)
    if (c.nID == nID) return &c;
  return nullptr;
}

// Compares only the parameter that belongs to the command's method, so a leftover gamma value
// cannot tick an entry while sigmoid is active. Method 0 matches nothing, as the table holds just
// 1 and 2. The tolerance absorbs rounding in values such as 1.33.
bool Matches(const ContrastCommand& c, const CQVContrastFilter16Bit& contrast) {
  if (contrast.eFilterMethod != c.eMethod) return false;
  const double value = c.eMethod == 1 ? contrast.dSigmoid : contrast.dGamma;
  return std::fabs(value - c.dValue) <= 0.000001;
}

void SetTooltip(CWnd& wnd, UINT nID) {
  std::wstring text;
  if (wnd.GetWidget() && plat::ui::LoadString(nID, text)) wnd.GetWidget()->setToolTip(QString::fromStdWString(text));
}

}  // namespace

CFiltersView::CFiltersView() : CBaseFormView(IDD) {}

CFiltersView::~CFiltersView() {
  // The stored pointer is used only while the view is still attached to a document; without one,
  // unregistering is skipped.
  if (m_pObservedDoc && GetDocument()) m_pObservedDoc->m_imageFilterCollection.UnregisterView(&m_chainObserver);
}

CSellanDoc* CFiltersView::Doc() const { return dynamic_cast<CSellanDoc*>(GetDocument()); }

// Returns null without a document of the expected type or without a current chain; callers must
// test for it. The result is not kept, since the collection may have another current chain later.
CImageFilters* CFiltersView::Chain() const {
  CSellanDoc* pDoc = Doc();
  return pDoc ? pDoc->m_imageFilterCollection.GetCurrent() : nullptr;
}

// Submenu 0 gives the advanced commands that have a text: 33680, 33681, 33682, 33684, 33685 and
// 33687. Other numbers select by contrast method, so 1 gives 33691 and 33693, and an unknown
// number gives an empty list.
std::vector<UINT> CFiltersView::MenuCommands(int iSubmenu) {
  std::vector<UINT> ids;
  if (iSubmenu == 0) {
    for (const AdvancedCommand& c : kAdvanced)
      if (c.text) ids.push_back(c.nID);
  } else {
    for (const ContrastCommand& c : kContrast)
      if (c.eMethod == iSubmenu) ids.push_back(c.nID);
  }
  return ids;
}

UINT CFiltersView::ContrastCommandOf(const CImageFilters& chain) {
  for (const ContrastCommand& c : kContrast)
    if (Matches(c, chain.m_contrast16)) return c.nID;
  return 0;
}

int CFiltersView::OnCreate() {
  const int result = CBaseFormView::OnCreate();
  // Placeholder bounds; Layout sets the real ones once the client size is known.
  const RECT none{0, 0, 10, 10};
  m_btnAdvanced.Create(L"Adv.", BS_PUSHBUTTON, none, this, IDC_ADVANCED);
  m_btnSharpen.Create(L"Sharpen", BS_PUSHBUTTON, none, this, IDC_SHARPEN);
  m_btnGamma.Create(L"Gamma", BS_PUSHBUTTON, none, this, IDC_GAMMA);
  m_btnSigmoid.Create(L"Sig.", BS_PUSHBUTTON, none, this, IDC_SIGMOID);
  m_sliderContrast.Create(0, none, this, IDC_CONTRAST);
  m_sliderBrightness.Create(0, none, this, IDC_BRIGHTNESS);
  m_iconContrast.Create(L"C", SS_CENTER, none, this, IDC_ICON_CONTRAST);
  m_iconBrightness.Create(L"B", SS_CENTER, none, this, IDC_ICON_BRIGHTNESS);
  return result;
}

void CFiltersView::Layout(int cx, int) {
  // Sliders stretch in width between their icons (top left) and the buttons (top right).
  const int buttons = 4 * 52;
  // With cx = 400 the sliders end at 186 and the buttons start at 192, the last one ending at 398.
  // With cx = 200 the lower limits apply: sliders end at 60 and buttons start at 64, so they do
  // not overlap the sliders but run past the right edge.
  const int sliderRight = std::max(60, cx - buttons - 6);
  m_iconContrast.MoveWindow(RECT{4, 4, 28, 28});
  m_sliderContrast.MoveWindow(RECT{30, 4, sliderRight, 28});
  m_iconBrightness.MoveWindow(RECT{4, 32, 28, 56});
  m_sliderBrightness.MoveWindow(RECT{30, 32, sliderRight, 56});
  int x = std::max(sliderRight + 4, cx - buttons);
  for (CXTPButton* pButton : {&m_btnAdvanced, &m_btnSharpen, &m_btnGamma, &m_btnSigmoid}) {
    pButton->MoveWindow(RECT{x, 4, x + 50, 56});
    x += 52;
  }
}

void CFiltersView::OnSize(UINT nType, int cx, int cy) {
  CBaseFormView::OnSize(nType, cx, cy);
  // A size message can arrive before OnCreate has made the controls, and Layout needs them.
  if (m_btnAdvanced.GetWidget()) Layout(cx, cy);
}

void CFiltersView::OnInitialUpdate() {
  CBaseFormView::OnInitialUpdate();
  // Both ranges are set before UpdateControls places the sliders, so that positions are applied
  // within the final limits. The brightness range is taken from the chain current at this moment,
  // with 7999 as its upper end when there is none.
  m_sliderContrast.SetRange(0, 90);
  const CImageFilters* pChain = Chain();
  m_sliderBrightness.SetRange(0, pChain ? pChain->m_densityConversion.iMaxDataLevel : 7999);
  SetTooltip(m_btnAdvanced, IDC_ADVANCED);
  SetTooltip(m_btnSharpen, IDC_SHARPEN);
  SetTooltip(m_btnGamma, IDC_GAMMA);
  SetTooltip(m_btnSigmoid, IDC_SIGMOID);
  SetTooltip(m_sliderContrast, IDC_CONTRAST);
  SetTooltip(m_sliderBrightness, IDC_BRIGHTNESS);
  m_btnSharpen.SetPushButtonStyle(xtpButtonSplitDropDown);
  if (IsThemeLoaded()) {
    const std::pair<CXTPButton*, const wchar_t*> icons[] = {
        {&m_btnAdvanced, L"additional"}, {&m_btnSharpen, L"sharpen"}, {&m_btnGamma, L"Gamma"}, {&m_btnSigmoid, L"Sigma"}};
    for (const auto& [pButton, name] : icons) {
      const int size = pButton == &m_btnSharpen ? 32 : 48;
      pButton->SetIcon(QSize(size, size), LoadThemeIcon(name, size));
    }
    const std::pair<CStatic*, const wchar_t*> sliderIcons[] = {{&m_iconContrast, L"Voxa_SliderContrast"},
                                                               {&m_iconBrightness, L"Voxa_SliderBrightness"}};
    for (const auto& [pStatic, name] : sliderIcons)
      if (auto* pLabel = qobject_cast<QLabel*>(pStatic->GetWidget())) pLabel->setPixmap(LoadThemeIcon(name, 24).pixmap(24, 24));
  }
  RECT rc;
  GetClientRect(&rc);
  Layout(rc.right, rc.bottom);
  UpdateControls();
  // The test of m_pObservedDoc keeps a repeated initial update from registering the same observer
  // twice.
  if (CSellanDoc* pDoc = Doc(); pDoc && !m_pObservedDoc) {
    pDoc->m_imageFilterCollection.RegisterView(&m_chainObserver);
    m_pObservedDoc = pDoc;
  }
}

void CFiltersView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) {
  // Either bit is enough to refresh, and the hint then ends here: the base class does not see it,
  // even when other bits are set as well.
  if (lHint & (UpdateHint::FILTER_IMAGES | UpdateHint::UPDATE_CONTROLS)) {
    UpdateControls();
    return;
  }
  CBaseFormView::OnUpdate(pSender, lHint, pHint);
}

void CFiltersView::UpdateControls() {
  CSellanDoc* pDoc = Doc();
  CImageFilters* pChain = Chain();
  if (!pDoc || !pDoc->m_bVolumeLoaded || !pChain) {
    EnableControls(FALSE);
    return;
  }
  for (CXTPButton* pButton : {&m_btnAdvanced, &m_btnSharpen, &m_btnGamma, &m_btnSigmoid}) pButton->SetChecked(FALSE);
  const CDensityConversion& conv = pChain->m_densityConversion;
  // Inverse of the formula in OnSliderScroll: a slope of 255 / 7999, about 0.0319, gives atan(1) =
  // 45 degrees. The absolute value lets a falling density line show the same angle as a rising
  // one, and rounding to nearest returns the slider to the position it wrote.
  const double degrees = std::atan(std::fabs(conv.fSlope) * 7999.0 / 255.0) * 180.0 / std::numbers::pi;
  m_sliderContrast.SetPos(std::clamp(static_cast<int>(std::lround(degrees)), 0, 90));
  m_sliderBrightness.SetPos(conv.iDataLevel);
  m_sliderContrast.EnableWindow(TRUE);
  m_sliderBrightness.EnableWindow(TRUE);
  const int eMethod = pChain->m_filter16.eFilterMethod;
  m_btnSharpen.SetChecked(eMethod == kQuickSharpening);
  // Any other active method counts as advanced, including those without a menu entry: 7 checks
  // "Adv.", 11 checks "Sharpen", 0 checks neither.
  m_btnAdvanced.SetChecked(eMethod != 0 && eMethod != kQuickSharpening);
  m_btnSigmoid.SetChecked(pChain->m_contrast16.eFilterMethod == 1);
  m_btnGamma.SetChecked(pChain->m_contrast16.eFilterMethod == 2);
  // The sliders stay enabled when these conditions fail, because they change the density
  // conversion and not the filters.
  const BOOL bButtons =
      IsFilterLibraryAvailable() && pChain->AreFiltersEnabled() && pDoc->GetCurrentLayoutTab() != kAirwayLayout;
  for (CXTPButton* pButton : {&m_btnAdvanced, &m_btnSharpen, &m_btnGamma, &m_btnSigmoid})
    pButton->EnableWindow(bButtons);
}

void CFiltersView::OnAdvancedFilter(UINT nID) {
  CImageFilters* pChain = Chain();
  const AdvancedCommand* pCommand = FindAdvanced(nID);
  if (!pChain || !pCommand) return;
  int& eMethod = pChain->m_filter16.eFilterMethod;
  // Choosing the active method again stores 0. Command 33686 carries method 0 itself, so it
  // switches the filter off whatever was active.
  eMethod = eMethod == pCommand->eMethod ? 0 : pCommand->eMethod;
  pChain->NotifyViews(TRUE);
}

void CFiltersView::OnContrastFilter(UINT nID) {
  CImageFilters* pChain = Chain();
  const ContrastCommand* pCommand = FindContrast(nID);
  if (!pChain || !pCommand) return;
  CQVContrastFilter16Bit& contrast = pChain->m_contrast16;
  // Must be tested before the fields are changed. Switching off clears only the method and leaves
  // dSigmoid or dGamma as it was; going from Sigmoid 1 to Sigmoid 2 keeps method 1 and replaces
  // 3.0 by 7.0.
  if (Matches(*pCommand, contrast)) {
    contrast.eFilterMethod = 0;
  } else {
    contrast.eFilterMethod = pCommand->eMethod;
    (pCommand->eMethod == 1 ? contrast.dSigmoid : contrast.dGamma) = pCommand->dValue;
  }
  // The lookup table depends on the method and value just stored, so it is refreshed before the
  // views are told to draw with it.
  contrast.UpdateLUT();
  if (CSellanDoc* pDoc = Doc()) pDoc->m_imageFilterCollection.NotifyViews(TRUE);
}

// Expects an ID from one of the two tables: the result of FindContrast is dereferenced without a
// test. OnCmdMsg checks this beforehand, and ShowMenu passes only IDs from MenuCommands.
void CFiltersView::OnUpdateFilterCommand(UINT nID, CCmdUI* pCmdUI) {
  const CImageFilters* pChain = Chain();
  if (!pChain) {
    pCmdUI->Enable(FALSE);
    return;
  }
  pCmdUI->Enable(IsFilterLibraryAvailable() ? TRUE : FALSE);
  bool bTicked;
  if (const AdvancedCommand* pAdvanced = FindAdvanced(nID))
    bTicked = pChain->m_filter16.eFilterMethod == pAdvanced->eMethod;
  else
    bTicked = Matches(*FindContrast(nID), pChain->m_contrast16);
  pCmdUI->SetCheck(bTicked ? 1 : 0);
}

BOOL CFiltersView::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
  const bool bAdvanced = FindAdvanced(nID) != nullptr;
  if (!bAdvanced && !FindContrast(nID)) return CBaseFormView::OnCmdMsg(nID, nCode, pExtra);
  if (nCode == CN_UPDATE_COMMAND_UI) {
    OnUpdateFilterCommand(nID, static_cast<CCmdUI*>(pExtra));
    return TRUE;
  }
  if (nCode != CN_COMMAND) return FALSE;
  // A non-null pExtra makes this a query whether the command has a handler: the flag is set and
  // the filter stays untouched. Execution needs a null pExtra, as ShowMenu passes.
  if (pExtra) {
    *static_cast<bool*>(pExtra) = true;
    return TRUE;
  }
  if (bAdvanced)
    OnAdvancedFilter(nID);
  else
    OnContrastFilter(nID);
  return TRUE;
}

void CFiltersView::OnSliderScroll(CSliderCtrl& slider, UINT nCode) {
  CSellanDoc* pDoc = Doc();
  CImageFilters* pChain = Chain();
  if (!pDoc || !pChain) return;
  CDensityConversion& conv = pChain->m_densityConversion;
  const int pos = slider.GetPos();
  if (&slider == &m_sliderContrast) {
    // The tangent grows without bound towards 90 degrees, so the end position sets a window width
    // instead. Below it, 45 gives a slope of 255 / 7999 and 0 gives a flat line.
    if (pos >= 90)
      conv.SetWindowWidth(1);
    else
      conv.fSlope = 255.0 * std::tan(pos * std::numbers::pi / 180.0) / 7999.0;
  } else {
    conv.SetPivot(pos, conv.iGrayLevel);
  }
  // The interaction flag is set before the notification, so views that redraw in response already
  // see whether the drag goes on. Other scroll codes only store the value; the views are told once
  // an end code arrives.
  if (nCode == TB_THUMBTRACK) {
    pDoc->CEngineDocument::m_bInteracting = true;
    pDoc->m_imageFilterCollection.NotifyViews(FALSE);
  } else if (nCode == TB_THUMBPOSITION || nCode == TB_ENDTRACK) {
    pDoc->CEngineDocument::m_bInteracting = false;
    pDoc->m_imageFilterCollection.NotifyViews(TRUE);
  }
}

void CFiltersView::ToggleSharpening() {
  CImageFilters* pChain = Chain();
  if (!pChain) return;
  int& eMethod = pChain->m_filter16.eFilterMethod;
  // Shares one field with the advanced filters, so the two exclude each other: with Median (7)
  // active this stores 11, and a second click stores 0 without bringing Median back.
  eMethod = eMethod == kQuickSharpening ? 0 : kQuickSharpening;
  pChain->NotifyViews(TRUE);
}

void CFiltersView::OpenSharpnessEditor() {
  CImageFilters* pChain = Chain();
  if (!pChain) return;
  // The editor deletes itself when it closes.
  auto* pEditor = new CEditSharpnessDialog(pChain, this);
  m_btnSharpen.GetWindowRect(&pEditor->m_rcButton);
  // An editor whose window was not created never closes and so would never delete itself; only in
  // that case is it deleted here. The button rectangle is handed over before creation.
  if (!pEditor->CreateModeless()) delete pEditor;
}

void CFiltersView::ShowMenu(int iSubmenu, CXTPButton& button) {
  QWidget* pButton = button.GetWidget();
  if (!pButton) return;
  QMenu menu(pButton);
  for (UINT nID : MenuCommands(iSubmenu)) {
    std::wstring text;
    plat::ui::LoadString(nID, text);
    QAction* pAction = menu.addAction(QString::fromStdWString(text));
    pAction->setData(nID);
    CCmdUI ui(nID);
    // Asks the same handler that serves command updates, so menu and command state agree. A state
    // the handler left unset counts as enabled and unticked.
    OnUpdateFilterCommand(nID, &ui);
    pAction->setEnabled(ui.m_enabled.value_or(true));
    pAction->setCheckable(true);
    pAction->setChecked(ui.m_check.value_or(0) != 0);
  }
  // Blocks until the menu closes and returns null when it is dismissed without a choice. The menu
  // is a local object, so the chosen action must be read before the function returns.
  const QAction* pChosen = menu.exec(pButton->mapToGlobal(pButton->rect().bottomLeft()));
  if (pChosen) OnCmdMsg(pChosen->data().toUInt(), CN_COMMAND, nullptr);
}

LRESULT CFiltersView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The sender of this message passes the hint bits in lParam; they take the same path as a
  // document update.
  if (message == WMU_UPDATE) {
    OnUpdate(nullptr, lParam, nullptr);
    return 0;
  }
  if (message == WM_HSCROLL) {
    // The sliders are told apart by window handle. A scroll message from another source is
    // consumed without effect.
    if (lParam == reinterpret_cast<LPARAM>(m_sliderContrast.GetSafeHwnd()))
      OnSliderScroll(m_sliderContrast, LOWORD(wParam));
    else if (lParam == reinterpret_cast<LPARAM>(m_sliderBrightness.GetSafeHwnd()))
      OnSliderScroll(m_sliderBrightness, LOWORD(wParam));
    return 0;
  }
  if (message == WM_COMMAND) {
    const UINT nID = LOWORD(wParam), nCode = HIWORD(wParam);
    // The arrow part of the split button has its own notification code, so opening the editor does
    // not toggle the sharpening.
    if (nID == IDC_SHARPEN && nCode == XTP_BN_DROPDOWN) {
      OpenSharpnessEditor();
      return 0;
    }
    if (nCode == BN_CLICKED) {
      switch (nID) {
        case IDC_SHARPEN: ToggleSharpening(); return 0;
        case IDC_ADVANCED: ShowMenu(0, m_btnAdvanced); return 0;
        case IDC_SIGMOID: ShowMenu(1, m_btnSigmoid); return 0;
        case IDC_GAMMA: ShowMenu(2, m_btnGamma); return 0;
        default: break;
      }
    }
  }
  return CBaseFormView::WindowProc(message, wParam, lParam);
}
