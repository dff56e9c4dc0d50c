/*
 * Runs the pane as a two-way link between its controls and the density conversion of the current
 * filter chain. UpdateControls and Redraw copy the conversion into the edits, check boxes and grey
 * bar; ApplyEditValues and OnCommand write user input back into it, refresh where the display
 * depends on it, and end with WMU_UPDATE_HISTOGRAM, wParam 1. The conversion is fetched through
 * CurrentConversion at each use and tested for null before it is dereferenced, since the current
 * chain can change between calls. The highlight colours are static members of CDensityConversion,
 * so a colour picked here holds for every conversion.
 */
#include "viewer/panels/HistogramGrayView.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

#include "foundation/SmartLog.h"
#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/Dialog.h"
#include "platform/uikit/ColorDialog.h"
#include "viewer/panels/FilterPresetsView.h"
#include "viewer/panels/FiltersView.h"
#include "viewer/panels/HistogramColorView.h"
#include "viewer/panels/HistogramDocument.h"
#include "viewer/panels/HistogramPanes.h"
#include "viewer/panels/ImageProfileView.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/histogram/DensityConversion.h"
#include "viewer/histogram/Histogram.h"
#include "viewer/imagedata/ImageFilters.h"
#include "viewer/model/HounsfieldUnits.h"

IMPLEMENT_DYNCREATE(CHistogramGrayView, CView)

void RegisterHistogramPanes() {
  // Function-local statics are built on the first call only, so calling this again registers
  // nothing twice. The call must come before a pane is first created by its class name.
  static const CClassInit grayView(RUNTIME_CLASS(CHistogramGrayView));
  static const CClassInit profileView(RUNTIME_CLASS(CImageProfileView));
  static const CClassInit colorView(RUNTIME_CLASS(CHistogramColorView));
  static const CClassInit presetsView(RUNTIME_CLASS(CFilterPresetsView));
  static const CClassInit filtersView(RUNTIME_CLASS(CFiltersView));
}

namespace {

// Pixels kept free at the right edge. The widest control there ends 110 pixels in, which leaves a
// margin of 8.
constexpr int kGrayRightColumn = 118;

// Tooltips: the string-table texts of the controls (the check boxes use strings 219 and 536).
const plat::ui::NeutralTexts kTooltipTexts{
    {1410, L"Add the current settings to the presets"},
    {1094, L"Automatically adjust the contrast"},
    {1078, L"Reset the contrast to default settings"},
    {219, L"Highlight overflow"},
    {536, L"Highlight underflow"},
};

// Does nothing when the control has no widget yet or the string is not found, so it has to run
// after the controls are created.
void SetGrayTooltip(CWnd& wnd, UINT nStringID) {
  std::wstring text;
  if (wnd.GetWidget() && plat::ui::LoadString(nStringID, text)) wnd.GetWidget()->setToolTip(QString::fromStdWString(text));
}


}  // namespace

CHistogramGrayView::CHistogramGrayView() = default;

// An id that matches no case, IDC_LOG among them, yields the Log check box, so the returned
// reference always names a real button.
CButton& CHistogramGrayView::GetButton(UINT nID) {
  switch (nID) {
    case IDC_AUTO: return m_btnAuto;
    case IDC_RESET: return m_btnReset;
    case IDC_OVERFLOW: return m_chkOverflow;
    case IDC_UNDERFLOW: return m_chkUnderflow;
    case IDC_OVERFLOW_COLOR: return m_btnOverflowColor;
    case IDC_UNDERFLOW_COLOR: return m_btnUnderflowColor;
    case IDC_ADD_PRESET: return m_btnAddPreset;
    default: return m_chkLog;
  }
}

int CHistogramGrayView::OnCreate() {
  const int result = CHistogramBaseView::OnCreate();
  // A placeholder: Layout gives each control its real rectangle.
  const RECT none{0, 0, 10, 10};
  m_grayScale.Create(this, none, IDC_GRAY_SCALE);
  m_btnAuto.Create(L"Auto", BS_PUSHBUTTON, none, this, IDC_AUTO);
  m_btnReset.Create(L"Reset", BS_PUSHBUTTON, none, this, IDC_RESET);
  m_chkOverflow.Create(L"Overflow", BS_AUTOCHECKBOX, none, this, IDC_OVERFLOW);
  m_chkUnderflow.Create(L"Underflow", BS_AUTOCHECKBOX, none, this, IDC_UNDERFLOW);
  m_btnOverflowColor.Create(L"O", BS_PUSHBUTTON, none, this, IDC_OVERFLOW_COLOR);
  m_btnUnderflowColor.Create(L"U", BS_PUSHBUTTON, none, this, IDC_UNDERFLOW_COLOR);
  m_chkLog.Create(L"Log", BS_AUTOCHECKBOX, none, this, IDC_LOG);
  return result;
}

void CHistogramGrayView::Layout(int cx, int cy) {
  CHistogramBaseView::Layout(cx, cy);
  // With cx = 600 the column starts at 482 and its widest controls end at 592. The base Layout has
  // run by now, and the grey bar takes its left and right edges from m_rcHistogram so that both
  // show a level at the same x.
  const int left = cx - kGrayRightColumn;
  m_grayScale.MoveWindow(RECT{m_rcHistogram.left, 2, m_rcHistogram.right, 2 + 12});
  m_chkOverflow.MoveWindow(RECT{left, 2, left + 84, 22});
  m_btnOverflowColor.MoveWindow(RECT{left + 86, 2, left + 110, 22});
  m_chkUnderflow.MoveWindow(RECT{left, 24, left + 84, 44});
  m_btnUnderflowColor.MoveWindow(RECT{left + 86, 24, left + 110, 44});
  const int y = cy - 40;
  m_btnAuto.MoveWindow(RECT{left, y, left + 54, y + 20});
  m_btnReset.MoveWindow(RECT{left + 56, y, left + 110, y + 20});
  m_chkLog.MoveWindow(RECT{left, y - 106, left + 110, y - 86});
}

// Runs its body once; m_bInitialised turns later calls away. The document is attached to the view
// before m_pDoc is handed on to the histogram.
void CHistogramGrayView::OnInitialUpdate() {
  if (m_bInitialised) return;
  AttachViewDocument();
  m_btnAddPreset.ShowWindow(SW_HIDE);
  SetGrayTooltip(m_btnAddPreset, IDC_ADD_PRESET);
  SetGrayTooltip(m_btnAuto, IDC_AUTO);
  SetGrayTooltip(m_btnReset, IDC_RESET);
  SetGrayTooltip(m_chkOverflow, 219);
  SetGrayTooltip(m_chkUnderflow, 536);
  m_histogram.AttachDocument(m_pDoc);
  m_histogram.m_iEditMode = CHistogramWnd::kEditDensity;
  for (CNumEdit* pEdit : {&m_editWidth, &m_editLevel}) pEdit->SetDecimalPlaces(0);
  m_spinWidth.SetRange(0, 1000);
  m_spinLevel.SetRange(0, 1000);
  m_spinWidth.SetBuddy(&m_editWidth);
  m_spinLevel.SetBuddy(&m_editLevel);
  // Starting limits only. UpdateControls, called below, sets the ranges again through
  // SetWindowEditRanges.
  m_editWidth.SetRange(0, 7999);
  m_editLevel.SetRange(0, 7999);
  CHistogramBaseView::OnUpdate(nullptr, UpdateHint::STEPS, nullptr);
  UpdateControls();
  m_bInitialised = true;
  RECT rc;
  GetClientRect(&rc);
  Layout(rc.right, rc.bottom);
}

// A VOLUME hint is dealt with completely here and does not reach the base; every other hint, or a
// VOLUME hint without a document, goes on to the base class.
void CHistogramGrayView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) {
  CSmartLog_ log("Orvella", L"CHistogramGrayView::OnUpdate()");
  if ((lHint & UpdateHint::VOLUME) && m_pDoc) {
    m_histogram.ResetScale(TRUE);
    CDensityConversion* pConv = CurrentConversion();
    if (pConv) {
      // Without the SET flag the window is opened to the full range for the new volume. With it
      // the conversion keeps the window it already has, and only the histogram's data range is
      // brought into line.
      if (!(lHint & UpdateHint::SET)) pConv->ResetToFullRange();
      m_histogram.SetDataRange(pConv->iLowerDataLimit, pConv->iUpperDataLimit);
    }
    UpdateControls();
    Redraw();
    return;
  }
  CHistogramBaseView::OnUpdate(pSender, lHint, pHint);
}

void CHistogramGrayView::UpdateControls() {
  if (!m_pDoc || !GetWidget()) return;
  const BOOL bEnabled = VolumeHistogram().IsValid() && m_pDoc->IsVolumeLoaded();
  m_grayScale.m_bEnabled = bEnabled;
  for (CWnd* pWnd : std::initializer_list<CWnd*>{&m_btnAuto, &m_btnReset, &m_chkOverflow, &m_chkUnderflow,
                                                 &m_btnOverflowColor, &m_btnUnderflowColor, &m_chkLog, &m_editWidth,
                                                 &m_editLevel, &m_spinWidth, &m_spinLevel, &m_histogram,
                                                 &m_labelWidth, &m_labelLevel, &m_sliderOpacity})
    pWnd->EnableWindow(bEnabled);
  ShowOpacityScale();
  SetWindowEditRanges(bEnabled);
  const bool bCalibrated = IsCalibrated();
  const CHounsfieldUnits& hu = m_pDoc->GetHounsfieldUnits();
  // The preset button depends on the calibration alone, unlike the controls above, which need a
  // valid histogram and a loaded volume.
  m_btnAddPreset.EnableWindow(bCalibrated);
  m_chkLog.SetCheck(m_pDoc->GetHistogramAxis() == 1 ? BST_CHECKED : BST_UNCHECKED);
  m_btnOverflowColor.SetColor(CDensityConversion::crOverflow);
  m_btnUnderflowColor.SetColor(CDensityConversion::crUnderflow);
  if (const CDensityConversion* pConv = CurrentConversion()) {
    m_chkOverflow.SetCheck(pConv->bShowOverflow ? BST_CHECKED : BST_UNCHECKED);
    m_chkUnderflow.SetCheck(pConv->bShowUnderflow ? BST_CHECKED : BST_UNCHECKED);
    if (bCalibrated) {
      // A width is a distance between two densities and a level is a point on the scale, hence the
      // two different conversions.
      m_editWidth.SetValue(static_cast<float>(hu.ToHUWidth(pConv->GetWindowWidthLimited())));
      m_editLevel.SetValue(static_cast<float>(hu.ToHU(pConv->GetWindowLevelUnlimited())));
    } else {
      m_editWidth.SetValue(static_cast<float>(pConv->GetWindowWidthLimited()));
      m_editLevel.SetValue(static_cast<float>(pConv->GetWindowLevelUnlimited()));
    }
  }
  CHistogramBaseView::OnUpdate(nullptr, UpdateHint::STEPS, nullptr);
}

// Takes the edits back into the conversion, first turning densities into data levels while
// calibrated. Only a value that differs is set, and UpdateControls afterwards shows what the
// conversion made of it.
void CHistogramGrayView::ApplyEditValues() {
  CDensityConversion* pConv = CurrentConversion();
  if (!pConv || !m_pDoc) return;
  double w = m_editWidth.GetValue();
  double l = m_editLevel.GetValue();
  if (m_pDoc->IsVolumeLoaded() && IsCalibrated()) {
    // The width as the nearest whole number of data levels: the difference of the rounded ends
    // would make one typed width a level wider or narrower depending on where the level lies.
    const CHounsfieldUnits& hu = m_pDoc->GetHounsfieldUnits();
    // Rounding comes before the integer casts below, which cut toward zero: a converted width of
    // 399.9999 becomes 400 here, where the cast alone would give 399.
    w = Round(hu.FromHUWidth(w));
    l = Round(hu.FromHU(l));
  }
  bool bChanged = false;
  // Compared with the same getters that UpdateControls fills the edits from, so values that still
  // match the conversion count as unchanged and cause neither a redraw nor a message.
  if (std::fabs(pConv->GetWindowWidthLimited() - w) >= 1e-6) {
    pConv->SetWindowWidth(static_cast<int>(w));
    bChanged = true;
  }
  if (std::fabs(pConv->GetWindowLevelUnlimited() - l) >= 1e-6) {
    pConv->SetWindowLevel(static_cast<int>(l));
    bChanged = true;
  }
  if (!bChanged) return;
  UpdateControls();
  Redraw();
  SendMessage(WMU_UPDATE_HISTOGRAM, 1, reinterpret_cast<LPARAM>(pConv));
}

void CHistogramGrayView::Redraw() {
  CHistogramBaseView::Redraw();
  if (const CDensityConversion* pConv = CurrentConversion()) {
    m_grayScale.m_iWindowWidth = std::max(0, pConv->GetWindowWidth());
    m_grayScale.m_iWindowCenter = pConv->GetWindowLevel();
    // A falling conversion line shows high densities dark, so the bar is drawn inverted.
    m_grayScale.m_bInverted = pConv->fSlope < 0;
    m_grayScale.m_bShowOverflow = pConv->bShowOverflow;
    m_grayScale.m_bShowUnderflow = pConv->bShowUnderflow;
    m_grayScale.m_crUnderflow = CDensityConversion::crUnderflow;
    m_grayScale.m_crOverflow = CDensityConversion::crOverflow;
  }
  // The bar takes over the histogram's scroll range, page and position to cover the same levels.
  // If the query fails it gets a default structure instead of a partly filled one.
  SCROLLINFO si{};
  if (!m_histogram.GetScrollInfo(SB_HORZ, &si, SIF_ALL)) si = SCROLLINFO{};
  m_grayScale.m_viewRange = si;
  m_grayScale.Build(FALSE);
  m_grayScale.Invalidate(TRUE);
  m_grayScale.UpdateWindow();
}

void CHistogramGrayView::SendFinalUpdate() {
  SendMessage(WMU_UPDATE_HISTOGRAM, 1, reinterpret_cast<LPARAM>(CurrentConversion()));
}

void CHistogramGrayView::OnColorPicked(UINT nID, COLORREF color) {
  const CDensityConversion* pConv = CurrentConversion();
  if (nID == IDC_OVERFLOW_COLOR) {
    CDensityConversion::crOverflow = color;
    m_btnOverflowColor.SetColor(color);
    // The colour is visible only while its highlight is on, so with the highlight off it is stored
    // without sending an update.
    if (pConv && pConv->bShowOverflow) SendFinalUpdate();
  } else if (nID == IDC_UNDERFLOW_COLOR) {
    CDensityConversion::crUnderflow = color;
    m_btnUnderflowColor.SetColor(color);
    if (pConv && pConv->bShowUnderflow) SendFinalUpdate();
  }
}

// The base class gets first refusal, and TRUE means the command was handled. Of the rest only
// button clicks count.
BOOL CHistogramGrayView::OnCommand(UINT nID, UINT nCode) {
  if (CHistogramBaseView::OnCommand(nID, nCode)) return TRUE;
  if (nCode != BN_CLICKED || !m_pDoc) return FALSE;
  CDensityConversion* pConv = CurrentConversion();
  switch (nID) {
    case IDC_AUTO:
      m_pDoc->AutoAdjustContrast(pConv);
      UpdateControls();
      Redraw();
      SendFinalUpdate();
      return TRUE;
    case IDC_RESET:
      if (pConv) {
        pConv->ResetToFullRange();
        // The histogram's data range is read from the conversion after the reset, so it follows
        // the limits then in force.
        m_histogram.SetDataRange(pConv->iLowerDataLimit, pConv->iUpperDataLimit);
      }
      UpdateControls();
      Redraw();
      SendFinalUpdate();
      return TRUE;
    case IDC_OVERFLOW:
      // The check box flips itself on a click, and the flag is flipped along with it instead of
      // being read from the box. UpdateControls sets the box from the flag, which keeps the two in
      // step.
      if (pConv) pConv->bShowOverflow = !pConv->bShowOverflow;
      SendFinalUpdate();
      return TRUE;
    case IDC_UNDERFLOW:
      if (pConv) pConv->bShowUnderflow = !pConv->bShowUnderflow;
      SendFinalUpdate();
      return TRUE;
    case IDC_ADD_PRESET:
      m_pDoc->AddFilterPreset(TRUE, FALSE, this);
      return TRUE;
    case IDC_LOG:
      m_pDoc->SetHistogramAxis(m_chkLog.GetCheck() == BST_CHECKED ? 1 : 0);
      // The axis belongs to the document, so all its histogram panes are told, after the new axis
      // is stored. The conversion is untouched, so no final update is sent.
      for (CHistogramBaseView* pPane : PanesOfDocument()) pPane->SendMessage(WMU_UPDATE, 0, kHintHistogramPanes);
      return TRUE;
    case IDC_OVERFLOW_COLOR:
    case IDC_UNDERFLOW_COLOR: {
      const COLORREF current = nID == IDC_OVERFLOW_COLOR ? CDensityConversion::crOverflow : CDensityConversion::crUnderflow;
      CXTPColorDialog dialog(current, current, CPS_XTP_SHOWHEXVALUE, this);
      // Cancelling the dialog leaves the colour as it was.
      if (dialog.DoModal() == IDOK) OnColorPicked(nID, dialog.GetColor());
      return TRUE;
    }
    default:
      return FALSE;
  }
}
