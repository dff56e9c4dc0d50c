/*
 * Edits a document's set of VOIs beside the histogram: a list with names, check marks and two
 * colours, five shape buttons, and edits for width, level and sharpness of the selected VOI. User
 * input arrives in OnCommand, changes the VOI set and ends, where the picture is affected, in
 * RebuildFinal, which has the document apply its lookup table. Changes from outside arrive in
 * OnUpdate, which refills the list and the controls from the set. List row i stands for VOI i
 * throughout, so each change of order or count must reach both. OnInitialUpdate must have run
 * before OnUpdate reacts.
 */
#include "viewer/panels/HistogramColorView.h"

#include <QAbstractButton>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "foundation/SmartLog.h"
#include "platform/text/NumberText.h"
#include "platform/ui/core/StringTable.h"
#include "rendering/voi/VolumeOfInterest.h"
#include "viewer/histogram/DensityConversion.h"
#include "viewer/histogram/Histogram.h"
#include "viewer/model/HounsfieldUnits.h"
#include "viewer/panels/controls/QVXKEditListBox.h"
#include "viewer/shell/ThemeResources.h"

// Lets the framework create the view from its runtime class, which needs the default constructor.
IMPLEMENT_DYNCREATE(CHistogramColorView, CView)

namespace {

// Width at the right edge for the list, the shape buttons and the sharpness controls; the base
// layout gets the rest.
constexpr int kListColumn = 170;

// The shape buttons by curve type: id, caption, tooltip string.
struct ShapeButton {
  UINT nID;
  const wchar_t* caption;
  UINT nTooltip;
  const wchar_t* themeIcon;
  UINT nIcon;  // the program's own icon without a theme
};
// The position in this table is the curve type itself: SetShape stores the index in the VOI and
// PressShape compares with it. Reordering the rows would therefore change the meaning of the
// buttons.
constexpr ShapeButton kShapes[] = {
    {CHistogramColorView::IDC_SHAPE_TR, L"TR", 493, L"Ravo_VOIShapeRightTriangle", 466},
    {CHistogramColorView::IDC_SHAPE_TL, L"TL", 491, L"Ravo_VOIShapeLeftTriangle", 465},
    {CHistogramColorView::IDC_SHAPE_T, L"T", 492, L"Ravo_VOIShapeTrapezoid", 467},
    {CHistogramColorView::IDC_SHAPE_RF, L"RF", 494, L"Ravo_VOIShapeRightSlope", 469},
    {CHistogramColorView::IDC_SHAPE_LF, L"LF", 481, L"Ravo_VOIShapeLeftSlope", 468}};

// The shape texts are found through nTooltip, 260 is the base of default names, and 1410 equals
// IDC_ADD_PRESET, which is used as a string id as well.
const plat::ui::NeutralTexts kHistogramColorTexts{{259, L"VOI"},
                                    {260, L"New VOI"},
                                    {481, L"LEFT UP FAULT"},
                                    {491, L"LEFT UP TRIANGLE"},
                                    {492, L"TRAPEZOID"},
                                    {493, L"RIGHT UP TRIANGLE"},
                                    {494, L"RIGHT UP FAULT"},
                                    {1410, L"Add the current settings to the presets"}};

using plat::ui::Text;

void SetColorTooltip(CWnd& wnd, UINT nStringID) {
  if (QWidget* pWidget = wnd.GetWidget()) pWidget->setToolTip(QString::fromStdWString(Text(nStringID)));
}


}  // namespace

CHistogramColorView::CHistogramColorView() = default;

// An index out of range gives the nearest button: -1 the first, 7 the last.
CXTPButton& CHistogramColorView::GetShapeButton(int iShape) {
  return m_btnShapes[static_cast<std::size_t>(std::clamp(iShape, 0, 4))];
}

int CHistogramColorView::OnCreate() {
  // The base class creates the common controls first; its result is returned unchanged.
  const int result = CHistogramBaseView::OnCreate();
  const RECT none{0, 0, 10, 10};
  m_lut.Create(this, none, IDC_LUT);
  m_listVOI.Create(LBS_NOTIFY | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT, none, this, IDC_VOI_LIST);
  for (std::size_t i = 0; i < m_btnShapes.size(); ++i)
    m_btnShapes[i].Create(kShapes[i].caption, BS_PUSHBUTTON, none, this, kShapes[i].nID);
  m_labelSharpness.Create(L"Sh:", SS_RIGHT, none, this, IDC_LABEL_SHARPNESS);
  m_editSharpness.Create(0, none, this, IDC_SHARPNESS);
  m_spinSharpness.Create(0, none, this, IDC_SPIN_SHARPNESS);
  // Sharpness takes the same way as width and level, so stepping it applies all three edits.
  m_spinSharpness.onStepped = [this] { ApplyEditValues(); };
  InstallEnterKey(m_editSharpness);
  return result;
}

// At a width of 600 the base class lays out 430 pixels and the list column spans 432 .. 598. The
// colour strip takes the histogram's left and right edges, so that a colour stands above the data
// it belongs to.
void CHistogramColorView::Layout(int cx, int cy) {
  CHistogramBaseView::Layout(cx - kListColumn, cy);
  m_lut.MoveWindow(RECT{m_rcHistogram.left, 2, m_rcHistogram.right, 2 + 12});
  const int left = cx - kListColumn + 2, right = cx - 2;
  const int bottom = cy - 48;
  int top = 2;
  // A toolbar that exists takes y 2 .. 24 and pushes the list down; without one the list starts at
  // the top.
  if (CWnd* pBar = m_listVOI.GetToolbar().GetWidget() ? &m_listVOI.GetToolbar() : nullptr) {
    pBar->MoveWindow(RECT{left, 2, right, 24});
    top = 24;
  }
  m_listVOI.MoveWindow(RECT{left, top, right, std::max(top + 20, bottom - 2)});
  // A column 166 pixels wide gives w = 33: the first button spans 432 .. 464 and the next starts
  // at 465, one pixel apart.
  const int w = (right - left) / 5;
  // Screen order from left to right, given as curve types, because the buttons are stored by type.
  constexpr int kOrder[] = {CVOI2::LEFT_UP_FAULT, CVOI2::RIGHT_UP_FAULT, CVOI2::Trapezoid, CVOI2::RightUp,
                            CVOI2::LeftUp};
  for (int slot = 0; slot < 5; ++slot)
    m_btnShapes[static_cast<std::size_t>(kOrder[slot])].MoveWindow(
        RECT{left + slot * w, bottom, left + (slot + 1) * w - 1, bottom + 22});
  m_labelSharpness.MoveWindow(RECT{left, bottom + 24, left + 26, bottom + 44});
  m_editSharpness.MoveWindow(RECT{left + 28, bottom + 24, left + 92, bottom + 44});
  m_spinSharpness.MoveWindow(RECT{left + 92, bottom + 24, left + 110, bottom + 44});
}

CMultiVOI* CHistogramColorView::VOIs() const { return m_pDoc ? &m_pDoc->GetVOIs() : nullptr; }

// False without a document too, so a true result also means that VOIs() is not null.
bool CHistogramColorView::IsValidIndex(int i) const {
  const CMultiVOI* pVois = VOIs();
  return pVois && i >= 0 && static_cast<std::size_t>(i) < pVois->GetCount();
}

// Passes TRUE as a finished slider movement does, unlike the intermediate steps of a drag in
// OnOpacityScroll.
void CHistogramColorView::RebuildFinal() {
  if (m_pDoc) m_pDoc->ApplyVOILut(TRUE, m_pDoc->GetVolumeDisplayType() == 0);
}

// Presses one button and releases the others; -1 matches none and releases all.
void CHistogramColorView::PressShape(int iShape) {
  for (std::size_t i = 0; i < m_btnShapes.size(); ++i)
    m_btnShapes[i].SetChecked(static_cast<int>(i) == iShape ? TRUE : FALSE);
}

// Base "New VOI" with n = 0 gives "New VOI 0". The number is not checked against names already in
// use.
std::wstring CHistogramColorView::DefaultName(const std::wstring& strBase, int n) const {
  return plat::FormatText(L"%ls %d", strBase.c_str(), n);
}

// Runs its body once; later calls return at the flag. The document is attached first because the
// histogram, the list and the colour strip below all read from it.
void CHistogramColorView::OnInitialUpdate() {
  if (m_bInitialised) return;
  AttachViewDocument();
  m_btnAddPreset.ShowWindow(SW_HIDE);
  m_histogram.AttachDocument(m_pDoc);
  // Makes the histogram control edit VOIs.
  m_histogram.m_iEditMode = CHistogramWnd::kEditVOI;
  m_editWidth.SetDecimalPlaces(0);
  m_editLevel.SetDecimalPlaces(0);
  m_editSharpness.SetDecimalPlaces(2);
  m_spinWidth.SetBuddy(&m_editWidth);
  m_spinLevel.SetBuddy(&m_editLevel);
  m_spinSharpness.SetBuddy(&m_editSharpness);
  m_editWidth.SetRange(0, 7999);
  m_editLevel.SetRange(0, 7999);
  m_editSharpness.SetRange(0, 1);
  m_spinWidth.SetRange(0, 7999);
  m_spinLevel.SetRange(0, 7999);
  m_spinSharpness.SetRange(0, 1);
  m_listVOI.SetListEditStyle(259, LBS_XTP_DEFAULT);
  m_listVOI.Initialize();
  m_listVOI.SetItemHeight(0, 20);
  m_listVOI.SetSwatchWidth(20);
  for (std::size_t i = 0; i < m_btnShapes.size(); ++i) {
    SetColorTooltip(m_btnShapes[i], kShapes[i].nTooltip);
    // The caption stays where neither the theme nor the program has the icon.
    if (QAbstractButton* pButton = m_btnShapes[i].GetButton()) {
      SetButtonThemeIcon(pButton, kShapes[i].themeIcon, 16, kShapes[i].nIcon, false);
      if (!pButton->icon().isNull()) pButton->setText(QString());
    }
  }
  if (IsThemeLoaded()) ApplyEditListThemeIcons(m_listVOI, LoadThemeIcon);
  SetColorTooltip(m_btnAddPreset, IDC_ADD_PRESET);
  FillVOIList();
  if (m_pDoc) m_lut.SetColorTable(m_pDoc->GetVOIColors().data(), static_cast<int>(m_pDoc->GetVOIColors().size()));
  m_editSharpness.SetWindowText(L"");
  // Takes over the zoom of panes that already show this document, so the new pane starts at the
  // same view. With several such panes the last one wins.
  if (m_bLinkedScrolling) {
    for (CHistogramBaseView* pPane : PanesOfDocument()) {
      if (pPane == this || !pPane->GetHistogramWnd().GetWidget()) continue;
      SCROLLINFO si{};
      if (!pPane->GetHistogramWnd().GetScrollInfo(SB_HORZ, &si, SIF_ALL)) continue;
      // Equal limits mean that the other pane is not scrolled; it is passed on as a view from
      // position 0 with a page of nMax + 1.
      if (si.nMin == si.nMax) {
        si.nPage = static_cast<UINT>(si.nMax + 1);
        si.nPos = 0;
      }
      m_lut.m_viewRange = si;
      m_histogram.SetScrollInfo(SB_HORZ, si, FALSE);
    }
  }
  UpdateControls();
  m_bInitialised = true;
  RECT rc;
  GetClientRect(&rc);
  Layout(rc.right, rc.bottom);
}

// Tests the hints in a fixed order, and the first match handles the call alone: volume, VOI,
// controls, steps, then the rest. A new volume resets the scale before list, range and controls
// are filled again.
void CHistogramColorView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) {
  if (!m_bInitialised || !m_pDoc) return;
  CSmartLog_ log("Orvella", L"CHistogramColorView::OnUpdate()");
  CDensityConversion* pConv = CurrentConversion();
  if (lHint & UpdateHint::VOLUME) {
    m_histogram.ResetScale(TRUE);
    if (!(lHint & UpdateHint::SET)) {
      if (pConv) {
        pConv->ResetToFullRange();
        m_histogram.SetDataRange(pConv->iLowerDataLimit, pConv->iUpperDataLimit);
      }
      FillVOIList();
    } else if (m_pDoc->GetVOIs().GetCount() == 0) {
      // Every data set starts with one VOI.
      PressShape(CVOI2::Trapezoid);
      // Posted rather than called, so AddVOI runs through OnCommand only after this update has
      // finished.
      PostMessage(WM_COMMAND, MAKEWPARAM(IDC_VOI_LIST, LBN_XTP_NEWITEM),
                  reinterpret_cast<LPARAM>(m_listVOI.GetSafeHwnd()));
    } else {
      FillVOIList();
    }
    if (pConv) m_histogram.SetDataRange(pConv->iLowerDataLimit, pConv->iUpperDataLimit);
    UpdateControls();
    m_lut.SetColorTable(m_pDoc->GetVOIColors().data(), static_cast<int>(m_pDoc->GetVOIColors().size()));
    Redraw();
    return;
  }
  if (lHint & UpdateHint::VOI) {
    // With COLOR set the list is left alone. The hint sent for linked scrolling carries both bits,
    // so scrolling does not rebuild the rows.
    if (!(lHint & UpdateHint::COLOR)) FillVOIList();
    UpdateControls();
    Redraw();
    return;
  }
  if (lHint & UpdateHint::UPDATE_CONTROLS) {
    CHistogramBaseView::OnUpdate(pSender, lHint, pHint);
    if (lHint & UpdateHint::REGENERATE) FillVOIList();
    return;
  }
  if (lHint & UpdateHint::STEPS) {
    // Passes STEPS alone, which strips other bits that the base class would act on.
    CHistogramBaseView::OnUpdate(pSender, UpdateHint::STEPS, pHint);
    m_spinSharpness.SetDelta(static_cast<float>(m_pDoc->GetSharpnessStep()));
    return;
  }
  // A filter hint without one of the bits above is dropped here; the base class would refresh and
  // redraw for it.
  if (!(lHint & UpdateHint::FILTER_IMAGES)) CHistogramBaseView::OnUpdate(pSender, lHint, pHint);
}

// Sets the state that depends on the volume first and then lets ShowSelectedVOI narrow it by the
// selection. In reverse order the loop would enable the edits again with no VOI selected.
void CHistogramColorView::UpdateControls() {
  if (!m_pDoc || !GetWidget()) return;
  const BOOL bEnabled = VolumeHistogram().IsValid() && m_pDoc->IsVolumeLoaded();
  m_lut.m_bEnabled = bEnabled;
  for (CWnd* pWnd : std::initializer_list<CWnd*>{&m_lut, &m_editWidth, &m_editLevel, &m_spinWidth, &m_spinLevel,
                                                 &m_labelWidth, &m_labelLevel, &m_histogram, &m_sliderOpacity,
                                                 &m_btnAddPreset})
    pWnd->EnableWindow(bEnabled);
  ShowOpacityScale();
  // Must come before ShowSelectedVOI, which clamps its values to these ranges.
  SetWindowEditRanges(bEnabled);
  // Overrides the loop above: this button depends on calibration.
  m_btnAddPreset.EnableWindow(IsCalibrated());
  m_listVOI.EnableWindow(bEnabled);
  ShowSelectedVOI();
  // The document's steps are read again because their unit depends on calibration and on whether a
  // volume is loaded.
  OnUpdate(nullptr, UpdateHint::STEPS, nullptr);
}

// Clears all fields first, so that no value of the previous VOI remains when nothing is selected
// or the volume is missing.
void CHistogramColorView::ShowSelectedVOI() {
  CMultiVOI* pVois = VOIs();
  if (!pVois || !GetWidget()) return;
  const int sel = pVois->GetSelectedIndex();
  const BOOL bEnabled = IsValidIndex(sel) && VolumeHistogram().IsValid() && m_pDoc->IsVolumeLoaded();
  for (CWnd* pWnd : std::initializer_list<CWnd*>{&m_editWidth, &m_editLevel, &m_spinWidth, &m_spinLevel})
    pWnd->EnableWindow(bEnabled);
  for (CXTPButton& button : m_btnShapes) button.EnableWindow(bEnabled);
  PressShape(-1);
  m_editWidth.SetWindowText(L"");
  m_editLevel.SetWindowText(L"");
  m_editSharpness.SetWindowText(L"");
  if (!bEnabled) {
    for (CWnd* pWnd : std::initializer_list<CWnd*>{&m_editSharpness, &m_spinSharpness, &m_labelSharpness})
      pWnd->EnableWindow(FALSE);
    return;
  }
  const CVOI2& voi = (*pVois)[static_cast<std::size_t>(sel)];
  PressShape(voi.iOpacityCurveType);
  // Only a trapezoid uses sharpness; for the other shapes the field stays empty and disabled.
  const BOOL bTrapezoid = voi.iOpacityCurveType == CVOI2::Trapezoid;
  for (CWnd* pWnd : std::initializer_list<CWnd*>{&m_editSharpness, &m_spinSharpness, &m_labelSharpness})
    pWnd->EnableWindow(bTrapezoid);
  if (bTrapezoid) m_editSharpness.SetValue(voi.fWindowSharpness);
  double level = voi.iWindowLevel, width = voi.iWindowWidth;
  if (IsCalibrated()) {
    const CHounsfieldUnits& hu = m_pDoc->GetHounsfieldUnits();
    level = hu.ToHU(level);
    // Width is a difference and has its own conversion; ToHU is for positions such as the level.
    width = hu.ToHUWidth(width);
  }
  // Limits only what is shown; the VOI keeps its stored values.
  m_editLevel.SetValue(std::clamp(static_cast<float>(level), m_editLevel.GetMin(), m_editLevel.GetMax()));
  m_editWidth.SetValue(std::clamp(static_cast<float>(width), m_editWidth.GetMin(), m_editWidth.GetMax()));
}

// Rebuilds the rows in VOI order, which keeps row and VOI index equal. It also writes to the set:
// a VOI without a name gets a default one, and a set that is not empty but has no selection gets
// index 0.
void CHistogramColorView::FillVOIList() {
  CMultiVOI* pVois = VOIs();
  if (!pVois || !m_listVOI.GetWidget()) return;
  m_listVOI.ResetContent();
  const std::wstring base = Text(260);
  for (std::size_t i = 0; i < pVois->GetCount(); ++i) {
    CVOI2& voi = (*pVois)[i];
    if (voi.strName.empty()) voi.strName = DefaultName(base, static_cast<int>(i));
    const int item = m_listVOI.AddString(voi.strName.c_str());
    m_listVOI.SetCheck(item, voi.bIsEnabled ? 1 : 0);
    m_listVOI.SetFirstColor(item, voi.GetColour(0));
    m_listVOI.SetSecondColor(item, voi.GetColour(1));
  }
  if (pVois->GetCount() > 0 && pVois->GetSelectedIndex() < 0) pVois->SetSelectedIndex(0);
  m_listVOI.SetCurSel(pVois->GetSelectedIndex());
}

// The way back from ShowSelectedVOI: densities become data levels, rounded to whole numbers. If
// the conversion only subtracts 1024, a level of 40 is stored as 1064, while a width of 400 stays
// 400.
void CHistogramColorView::ApplyEditValues() {
  CMultiVOI* pVois = VOIs();
  if (!pVois || !IsValidIndex(pVois->GetSelectedIndex())) return;
  double width = m_editWidth.GetValue(), level = m_editLevel.GetValue();
  if (IsCalibrated()) {
    const CHounsfieldUnits& hu = m_pDoc->GetHounsfieldUnits();
    width = hu.FromHUWidth(width);
    level = hu.FromHU(level);
  }
  CVOI2& voi = (*pVois)[static_cast<std::size_t>(pVois->GetSelectedIndex())];
  voi.iWindowWidth = Round(width);
  voi.iWindowLevel = Round(level);
  voi.fWindowSharpness = std::clamp(m_editSharpness.GetValue(), 0.0f, 1.0f);
  RebuildFinal();
  m_pDoc->SetModifiedFlag(TRUE);
}

// Gives the strip the histogram's current scroll range before repainting, as the colours would
// otherwise stand over the wrong data. The table's address and size are fetched again each time.
void CHistogramColorView::Redraw() {
  CHistogramBaseView::Redraw();
  SCROLLINFO si{};
  if (!m_histogram.GetScrollInfo(SB_HORZ, &si, SIF_ALL)) si = SCROLLINFO{};
  m_lut.m_viewRange = si;
  if (m_pDoc) m_lut.SetColorTable(m_pDoc->GetVOIColors().data(), static_cast<int>(m_pDoc->GetVOIColors().size()));
  m_lut.Invalidate(TRUE);
  m_lut.UpdateWindow();
}

// Inserts at the front of both the set and the list, so row and index keep matching, and selects
// the new entry.
void CHistogramColorView::AddVOI() {
  CMultiVOI* pVois = VOIs();
  if (!pVois) return;
  CVOI2 voi = m_pDoc->MakeDefaultVOI();
  voi.bIsEnabled = true;
  // Uses the count before the insertion: the third VOI gets number 2.
  voi.strName = DefaultName(voi.strName, static_cast<int>(pVois->GetCount()));
  pVois->InsertFront(voi);
  m_listVOI.InsertString(0, voi.strName.c_str());
  m_listVOI.SetCheck(0, 1);
  m_listVOI.SetFirstColor(0, voi.GetColour(0));
  m_listVOI.SetSecondColor(0, voi.GetColour(1));
  pVois->SetSelectedIndex(0);
  m_listVOI.SetCurSel(0);
  RebuildFinal();
}

// Second half of a deletion in the list. The index comes from the notification sent before it, as
// the list's current row may be a different one by now.
void CHistogramColorView::OnListDeleted() {
  CMultiVOI* pVois = VOIs();
  const int index = m_iPendingDelete;
  // Cleared at once, so a later notification cannot reuse the old index.
  m_iPendingDelete = -1;
  if (!pVois || !pVois->RemoveAt(index)) return;
  const int count = static_cast<int>(pVois->GetCount());
  // The next VOI moves into the gap. After removing index 2 of three, the count is 2 and index 1
  // is selected; after the last VOI is gone it is -1.
  pVois->SetSelectedIndex(index < count ? index : count - 1);
  m_listVOI.SetCurSel(pVois->GetSelectedIndex());
  ShowSelectedVOI();
  RebuildFinal();
}

// Follows a move made in the list, so it changes only the set and leaves the rows alone. The
// target index is not tested here; the result of Exchange decides whether anything happened.
void CHistogramColorView::MoveByList(int iDelta) {
  CMultiVOI* pVois = VOIs();
  if (!pVois) return;
  const int i = pVois->GetSelectedIndex();
  const int j = i + iDelta;
  if (!IsValidIndex(i) || !pVois->Exchange(i, j)) return;
  pVois->SetSelectedIndex(j);
  Redraw();
  RebuildFinal();
}

// For moves by command, where the rows still have the old order: the VOI hint without COLOR
// refills them. The selection is set first because FillVOIList reads it. Callers must have checked
// that there is a set.
void CHistogramColorView::AfterCommandMove(int iSelection) {
  VOIs()->SetSelectedIndex(iSelection);
  OnUpdate(nullptr, UpdateHint::VOI, nullptr);
  RebuildFinal();
}

void CHistogramColorView::MoveUp() {
  CMultiVOI* pVois = VOIs();
  const int i = pVois ? pVois->GetSelectedIndex() : -1;
  // i > 0 rules out both a missing selection and a VOI that is already first.
  if (i > 0 && pVois->Exchange(i, i - 1)) AfterCommandMove(i - 1);
}

void CHistogramColorView::MoveDown() {
  CMultiVOI* pVois = VOIs();
  const int i = pVois ? pVois->GetSelectedIndex() : -1;
  if (IsValidIndex(i) && pVois->Exchange(i, i + 1)) AfterCommandMove(i + 1);
}

void CHistogramColorView::MoveToTop() {
  CMultiVOI* pVois = VOIs();
  if (!pVois) return;
  const int n = static_cast<int>(pVois->GetCount());
  const int i = pVois->GetSelectedIndex();
  // Leaves early when there is nothing to move: fewer than two VOIs, no selection, or the selected
  // one already first.
  if (n < 2 || i <= 0 || i >= n) return;
  pVois->Exchange(i, 0);
  if (i > 1 && n > 2) pVois->Exchange(i, 1);
  AfterCommandMove(0);
}

void CHistogramColorView::MoveToBottom() {
  CMultiVOI* pVois = VOIs();
  if (!pVois) return;
  const int last = static_cast<int>(pVois->GetCount()) - 1;
  const int i = pVois->GetSelectedIndex();
  // An empty set gives last = -1, so this returns for any index.
  if (i < 0 || i >= last) return;
  pVois->Exchange(i, last);
  if (last > 1 && i < last - 1) pVois->Exchange(i, last - 1);
  AfterCommandMove(last);
}

// Removes from the set first and then rebuilds the rows from it, unlike OnListDeleted, where the
// row went first.
void CHistogramColorView::DeleteSelected() {
  CMultiVOI* pVois = VOIs();
  if (!pVois || !pVois->RemoveAt(pVois->GetSelectedIndex())) return;
  FillVOIList();
  ShowSelectedVOI();
  RebuildFinal();
}

// Rebuilds only when the type changes, but sets the buttons in either case, so that a click on the
// active shape leaves it pressed.
void CHistogramColorView::SetShape(int iShape) {
  CMultiVOI* pVois = VOIs();
  if (!pVois || !IsValidIndex(pVois->GetSelectedIndex())) return;
  CVOI2& voi = (*pVois)[static_cast<std::size_t>(pVois->GetSelectedIndex())];
  if (voi.iOpacityCurveType != iShape) {
    voi.iOpacityCurveType = iShape;
    RebuildFinal();
  }
  PressShape(iShape);
}

// A name does not affect the picture, so the document is marked modified without a rebuild.
void CHistogramColorView::OnRenamed() {
  CMultiVOI* pVois = VOIs();
  int item = m_listVOI.GetCurrentIndex();
  // Falls back to the selected row when the list reports no current one.
  if (item < 0) item = m_listVOI.GetCurSel();
  if (!pVois || !IsValidIndex(item)) return;
  std::wstring name;
  m_listVOI.GetText(item, name);
  (*pVois)[static_cast<std::size_t>(item)].strName = name;
  m_pDoc->SetModifiedFlag(TRUE);
}

// Copies both colours and the check mark from the row, whichever of them changed.
void CHistogramColorView::OnItemChanged() {
  CMultiVOI* pVois = VOIs();
  const int item = m_listVOI.GetCurSel();
  if (!pVois || !IsValidIndex(item)) return;
  CVOI2& voi = (*pVois)[static_cast<std::size_t>(item)];
  voi.SetColour(0, m_listVOI.GetFirstColor(item));
  voi.SetColour(1, m_listVOI.GetSecondColor(item));
  voi.bIsEnabled = m_listVOI.GetCheck(item) > 0;
  m_pDoc->SetModifiedFlag(TRUE);
  RebuildFinal();
}

void CHistogramColorView::OnSelectionChanged() {
  CMultiVOI* pVois = VOIs();
  if (!pVois) return;
  const int item = m_listVOI.GetCurSel();
  // Ends the call when the set already has this selection, as after code here has set both itself.
  if (item == pVois->GetSelectedIndex()) return;
  // A row without a matching VOI is stored as -1, which ShowSelectedVOI treats as no selection.
  pVois->SetSelectedIndex(IsValidIndex(item) ? item : -1);
  ShowSelectedVOI();
  Redraw();
}

// Sharpness and the base class's edits come first, then list notifications, shape buttons and menu
// commands. FALSE sends the command on to the base window procedure.
BOOL CHistogramColorView::OnCommand(UINT nID, UINT nCode) {
  if (nID == IDC_SHARPNESS && nCode == EN_KILLFOCUS) {
    ApplyEditValues();
    return TRUE;
  }
  if (CHistogramBaseView::OnCommand(nID, nCode)) return TRUE;
  if (!m_pDoc) return FALSE;
  if (nID == IDC_VOI_LIST) {
    switch (nCode) {
      case LBN_XTP_NEWITEM: AddVOI(); return TRUE;
      // The row must be noted now, before the list removes it; OnListDeleted uses it afterwards.
      case LBN_XTP_PREDELETEITEM: m_iPendingDelete = m_listVOI.GetCurSel(); return TRUE;
      case LBN_XTP_DELETEITEM: OnListDeleted(); return TRUE;
      case LBN_XTP_MOVEITEMUP: MoveByList(-1); return TRUE;
      case LBN_XTP_MOVEITEMDOWN: MoveByList(+1); return TRUE;
      case LBN_XTP_LABELEDITEND: OnRenamed(); return TRUE;
      case CLBN_CHKCHANGE: OnItemChanged(); return TRUE;
      case LBN_SELCHANGE: OnSelectionChanged(); return TRUE;
      default: return FALSE;
    }
  }
  for (std::size_t i = 0; i < m_btnShapes.size(); ++i)
    if (nID == kShapes[i].nID && nCode == BN_CLICKED) {
      SetShape(static_cast<int>(i));
      return TRUE;
    }
  // Menu commands carry code 0; other notifications must not trigger the commands below.
  if (nCode != 0 && nCode != BN_CLICKED) return FALSE;
  switch (nID) {
    case ID_VOI_TO_TOP: MoveToTop(); return TRUE;
    case ID_VOI_TO_BOTTOM: MoveToBottom(); return TRUE;
    case ID_VOI_UP: MoveUp(); return TRUE;
    case ID_VOI_DOWN: MoveDown(); return TRUE;
    case ID_VOI_DELETE: DeleteSelected(); return TRUE;
    case IDC_ADD_PRESET: m_pDoc->AddFilterPreset(FALSE, TRUE, this); return TRUE;
    default: return FALSE;
  }
}
