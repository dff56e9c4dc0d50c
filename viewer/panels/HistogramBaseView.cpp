/*
 * Runs the common half of a histogram pane: it builds and places the controls, paints the value
 * labels and routes messages, while the virtual ApplyEditValues, UpdateControls and Layout let a
 * derived pane add its own part. Leaving an edit, stepping a spin and pressing Enter end in
 * ApplyEditValues; document changes come back through OnUpdate, which refreshes controls and
 * drawing. A shared list of live panes carries a scroll change from one pane to the others that
 * hold the same document pointer. The controls must exist before Layout places them, and the
 * labels rely on the rectangle that Layout stored.
 */
#include "viewer/panels/HistogramBaseView.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <algorithm>
#include <cmath>

#include "foundation/SmartLog.h"
#include "rendering/voi/VolumeOfInterest.h"
#include "platform/text/NumberText.h"
#include "viewer/core/DeferredMessageQueue.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/histogram/DensityConversion.h"
#include "viewer/histogram/Histogram.h"
#include "viewer/imagedata/ImageFilters.h"
#include "viewer/model/HounsfieldUnits.h"
#include "viewer/panels/SellanDocHistogramLink.h"

namespace {

// Width taken from the right edge of the pane for the edits, spins and slider; the histogram ends
// 4 pixels before it.
constexpr int kRightColumn = 118;
constexpr int kBarHeight = 14;

// The live panes, for linked scrolling and the axis switch.
std::vector<CHistogramBaseView*>& Panes() {
  // Holds raw pointers, so the constructor and destructor must keep it in step with the objects'
  // lifetimes.
  static std::vector<CHistogramBaseView*> panes;
  return panes;
}


// Compares horizontally only, and with strict signs, so boxes that just touch do not overlap: 0 ..
// 10 and 10 .. 20 gives false.
bool Overlap(const RECT& a, const RECT& b) { return a.left < b.right && b.left < a.right; }

// Enter in one of the pane's edits: the pane applies both edits, the edit selects its text.
class CEnterKeyFilter : public QObject {
 public:
  // The edit's widget is the Qt parent and deletes the filter with itself; the pane and the edit
  // are only referenced.
  CEnterKeyFilter(QObject* pParent, CHistogramBaseView* pPane, CEdit* pEdit)
      : QObject(pParent), m_pPane(pPane), m_pEdit(pEdit) {}
  // Returning true consumes the key, so the edit itself does not see Enter; other events pass
  // through. Key_Enter is the key of the number pad.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    m_pPane->ApplyEditValues();
    // Selected after the values are applied, so the next typed digit replaces the whole number.
    m_pEdit->SetSel(0, -1);
    m_pEdit->ScrollCaret();
    return true;
  }

 private:
  CHistogramBaseView* m_pPane;
  CEdit* m_pEdit;
};

}  // namespace

// The base class steps first because the callback reads the edits and would otherwise apply the
// value from before the step.
void CHistogramSpin::OnDeltaPos(NMUPDOWN* pNMUpDown, LRESULT* pResult) {
  CNumSpinCtrl::OnDeltaPos(pNMUpDown, pResult);
  if (onStepped) onStepped();
}

CHistogramBaseView::CHistogramBaseView() { Panes().push_back(this); }

CHistogramBaseView::~CHistogramBaseView() {
  // A document that went first took its collection with it.
  if (m_pOwnedDoc && GetDocument()) m_pOwnedDoc->ObserveFilterChains(&m_chainObserver, false);
  // Without this, PanesOfDocument would go on to dereference a destroyed pane.
  std::erase(Panes(), this);
}

// A pane without a document is left out, as two null pointers would otherwise compare equal. The
// result can contain this pane, so callers skip it themselves.
std::vector<CHistogramBaseView*> CHistogramBaseView::PanesOfDocument() const {
  std::vector<CHistogramBaseView*> panes;
  for (CHistogramBaseView* p : Panes())
    if (p->GetWidget() && p->m_pDoc && p->m_pDoc == m_pDoc) panes.push_back(p);
  return panes;
}

// A document that was set beforehand wins; m_pOwnedDoc then stays null and the destructor has no
// observer to take back. The link may also come back null, which leaves the pane without a
// document.
void CHistogramBaseView::AttachViewDocument() {
  if (m_pDoc) return;
  m_pOwnedDoc = CreateSellanDocHistogramLink(GetDocument());
  m_pDoc = m_pOwnedDoc.get();
  if (m_pOwnedDoc) m_pOwnedDoc->ObserveFilterChains(&m_chainObserver, true);
}

// True also guarantees a non-null m_pDoc, and callers read the units without a further check on
// the strength of it.
bool CHistogramBaseView::IsCalibrated() const {
  if (!m_pDoc) return false;
  const CHounsfieldUnits& hu = m_pDoc->GetHounsfieldUnits();
  return hu.bEnabled && hu.iReliability > 0;
}

// The result points into the current filter chain and is not owned; it is null without a document
// or chain.
CDensityConversion* CHistogramBaseView::CurrentConversion() const {
  CImageFilters* pChain = m_pDoc ? m_pDoc->GetCurrentImageFilters() : nullptr;
  return pChain ? &pChain->m_densityConversion : nullptr;
}

// Needs the edit's widget, so it must follow the edit's Create; before that it does nothing.
void CHistogramBaseView::InstallEnterKey(CEdit& edit) {
  if (QWidget* pWidget = edit.GetWidget()) pWidget->installEventFilter(new CEnterKeyFilter(pWidget, this, &edit));
}

int CHistogramBaseView::OnCreate() {
  // A placeholder size; Layout gives the controls their real places.
  const RECT none{0, 0, 10, 10};
  m_histogram.Create(this, RECT{0, 0, 100, 100}, IDC_HISTOGRAM);
  m_histogram.ModifyStyle(0, SS_NOTIFY);
  m_labelWidth.Create(L"WW:", SS_RIGHT, none, this, IDC_LABEL_WIDTH);
  m_labelLevel.Create(L"WL:", SS_RIGHT, none, this, IDC_LABEL_LEVEL);
  m_editWidth.Create(0, none, this, IDC_WINDOW_WIDTH);
  m_editLevel.Create(0, none, this, IDC_WINDOW_LEVEL);
  m_spinWidth.Create(0, none, this, IDC_SPIN_WIDTH);
  m_spinLevel.Create(0, none, this, IDC_SPIN_LEVEL);
  InstallEnterKey(m_editWidth);
  InstallEnterKey(m_editLevel);
  m_spinWidth.onStepped = [this] { ApplyEditValues(); };
  m_spinLevel.onStepped = [this] { ApplyEditValues(); };
  m_btnAddPreset.Create(L"Add Preset...", BS_PUSHBUTTON, none, this, IDC_ADD_PRESET);
  m_sliderOpacity.Create(TBS_VERT, none, this, IDC_OPACITY);
  m_sliderOpacity.SetRange(0, 1000);
  m_sliderOpacity.SetPageSize(100);
  // A line step equals a page step: 100 of 1000 positions, or 0.1 of opacity.
  m_sliderOpacity.SetLineSize(m_sliderOpacity.GetPageSize());
  return CView::OnCreate();
}

// In a pane of 400 x 200, left is 282, the histogram spans x 2 .. 278 and y 18 .. 182, and the
// edits start at y 116. The max calls keep the histogram and the slider from turning inside out in
// a very small pane.
void CHistogramBaseView::Layout(int cx, int cy) {
  const int left = cx - kRightColumn;
  const int labelH = 16;
  m_rcHistogram = RECT{2, kBarHeight + 4, std::max(20, left - 4), std::max(kBarHeight + 24, cy - labelH - 2)};
  m_histogram.MoveWindow(m_rcHistogram);
  const int y = cy - 84;
  m_labelWidth.MoveWindow(RECT{left, y, left + 26, y + 20});
  m_editWidth.MoveWindow(RECT{left + 28, y, left + 92, y + 20});
  m_spinWidth.MoveWindow(RECT{left + 92, y, left + 110, y + 20});
  m_labelLevel.MoveWindow(RECT{left, y + 22, left + 26, y + 42});
  m_editLevel.MoveWindow(RECT{left + 28, y + 22, left + 92, y + 42});
  m_spinLevel.MoveWindow(RECT{left + 92, y + 22, left + 110, y + 42});
  m_btnAddPreset.MoveWindow(RECT{left, cy - 18, left + 110, cy});
  m_sliderOpacity.MoveWindow(RECT{cx - 22, 48, cx - 2, std::max(60, cy - 90)});
}

void CHistogramBaseView::OnSize(UINT nType, int cx, int cy) {
  CView::OnSize(nType, cx, cy);
  // A size can arrive before OnCreate has made the controls; there is nothing to place then.
  if (m_histogram.GetWidget()) Layout(cx, cy);
}

// One text line high, directly under the histogram; the height follows the font selected in the
// given context.
RECT CHistogramBaseView::GetLabelArea(CDC& dc) const {
  const CSize size = dc.GetTextExtent(L"0");
  return RECT{m_rcHistogram.left, m_rcHistogram.bottom, m_rcHistogram.right, m_rcHistogram.bottom + size.cy};
}

// Works in three steps: find the visible data range, convert it to densities if calibrated, then
// place the labels by priority. The first label is kept, the last one yields to it, and the zero
// yields to both.
CHistogramBaseView::Labels CHistogramBaseView::ComputeLabels(CDC& dc) const {
  Labels labels;
  const RECT area = GetLabelArea(dc);
  SCROLLINFO si;
  m_histogram.GetScrollInfo(SB_HORZ, &si, SIF_ALL);
  int first, last;
  // Different limits mean a scrolled view: position 1000 with page 500 shows 1000 .. 1499. With
  // equal limits the full data range is labelled.
  if (si.nMin != si.nMax) {
    first = si.nPos;
    last = si.nPos + static_cast<int>(si.nPage) - 1;
  } else {
    first = m_histogram.GetDataMin();
    last = m_histogram.GetDataMax();
  }
  std::wstring suffix;
  const bool bCalibrated = IsCalibrated();
  if (bCalibrated) {
    const CHounsfieldUnits& hu = m_pDoc->GetHounsfieldUnits();
    first = Round(hu.ToHU(first));
    last = Round(hu.ToHU(last));
    suffix = L" [" + hu.GetUnitText() + L"]";
  }
  labels.first = plat::FormatText(L"%d", first);
  const CSize firstSize = dc.GetTextExtent(labels.first);
  labels.rcFirst = RECT{area.left, area.top, area.left + firstSize.cx, area.bottom};
  const std::wstring last_ = plat::FormatText(L"%d", last) + suffix;
  const CSize lastSize = dc.GetTextExtent(last_);
  const RECT rcLast{area.right - lastSize.cx, area.top, area.right, area.bottom};
  if (Overlap(labels.rcFirst, rcLast)) return labels;
  labels.last = last_;
  labels.rcLast = rcLast;
  // Zero gets a label only strictly inside the range, as in -1024 .. 3071; as an end value it is
  // already written there.
  if (bCalibrated && first < 0 && 0 < last) {
    const CSize zeroSize = dc.GetTextExtent(L"0");
    const int zx = m_rcHistogram.left + m_histogram.GetZeroPoint().x;
    // One pixel is added on each side: a 7 pixel digit centred on x 100 gets the box 96 .. 105.
    const RECT rcZero{zx - zeroSize.cx / 2 - 1, area.top, zx - zeroSize.cx / 2 + zeroSize.cx + 1, area.bottom};
    if (!Overlap(rcZero, labels.rcFirst) && !Overlap(rcZero, labels.rcLast)) {
      labels.zero = L"0";
      labels.rcZero = rcZero;
    }
  }
  return labels;
}

void CHistogramBaseView::OnPaint() {
  CPaintDC dc(this);
  RECT client;
  GetClientRect(&client);
  dc.FillSolidRect(client, RGB(240, 240, 240));
  const bool bActive = VolumeHistogram().IsValid() && m_histogram.IsWindowEnabled();
  dc.SetTextColor(bActive ? RGB(0, 0, 0) : RGB(109, 109, 109));
  dc.SetBkMode(TRANSPARENT);
  Labels labels = ComputeLabels(dc);
  const UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOCLIP;
  dc.DrawText(labels.first, labels.rcFirst, format | DT_LEFT);
  if (!labels.last.empty()) dc.DrawText(labels.last, labels.rcLast, format | DT_RIGHT);
  if (!labels.zero.empty()) dc.DrawText(labels.zero, labels.rcZero, format | DT_CENTER);
}

// Both calls are needed: the control draws the histogram, but the labels belong to the pane's own
// surface.
void CHistogramBaseView::Redraw() {
  m_histogram.Redraw();
  Invalidate(TRUE);
}

void CHistogramBaseView::SetSpinSteps() {
  if (!m_pDoc) return;
  float widthStep = static_cast<float>(m_pDoc->GetWindowWidthStep());
  float levelStep = static_cast<float>(m_pDoc->GetWindowLevelStep());
  if (m_pDoc->IsVolumeLoaded() && IsCalibrated()) {
    const CHounsfieldUnits& hu = m_pDoc->GetHounsfieldUnits();
    auto density = [&hu](float step) {
      // A zero step stays zero instead of being raised to the minimum of 1.
      if (step == 0.0f) return 0.0f;
      const float magnitude = std::max(1.0f, static_cast<float>(hu.ToHUWidth(step)));
      return step < 0.0f ? -magnitude : magnitude;
    };
    widthStep = density(widthStep);
    levelStep = density(levelStep);
  }
  m_spinWidth.SetDelta(widthStep);
  m_spinLevel.SetDelta(levelStep);
}

// If data levels 0 and 7999 convert to -1024 and 6975, width runs 0 .. 7999 and level -1024 ..
// 6975. Width is a difference, so its range starts at 0 whatever the offset.
void CHistogramBaseView::SetWindowEditRanges(BOOL bEnabled) {
  if (bEnabled && IsCalibrated()) {
    const CHounsfieldUnits& hu = m_pDoc->GetHounsfieldUnits();
    const double d0 = hu.ToHU(0), d1 = hu.ToHU(7999);
    m_editWidth.SetRange(0, static_cast<float>(d1 - d0));
    m_editLevel.SetRange(static_cast<float>(d0), static_cast<float>(d1));
    // A top density of 0 or below has no logarithm: whole numbers then.
    const int decimals = d1 > 0.0 ? std::max(0, 3 - static_cast<int>(std::floor(std::log10(d1)))) : 0;
    m_editWidth.SetDecimalPlaces(decimals);
    m_editLevel.SetDecimalPlaces(decimals);
  } else {
    m_editWidth.SetRange(0, 7999);
    m_editLevel.SetRange(0, 7999);
    m_editWidth.SetDecimalPlaces(0);
    m_editLevel.SetDecimalPlaces(0);
  }
}

void CHistogramBaseView::OnUpdate(CView*, LPARAM lHint, CObject*) {
  CSmartLog_ log("Orvella", L"CHistogramBaseView::OnUpdate()");
  if (lHint == 0) {
    Invalidate(TRUE);
    return;
  }
  // Returns at once, so other bits that come with this hint are not looked at.
  if (lHint & UpdateHint::FILTER_IMAGES) {
    UpdateControls();
    Redraw();
    return;
  }
  if ((lHint & UpdateHint::UPDATE_CONTROLS) && m_bInitialised) {
    // Must be read before UpdateControls, which may change the state it is compared with.
    const BOOL bWasEnabled = m_histogram.IsWindowEnabled();
    UpdateControls();
    if ((lHint & UpdateHint::RENDER) || bWasEnabled != m_histogram.IsWindowEnabled())
      Redraw();
    else
      Invalidate(TRUE);
  }
  if (lHint & UpdateHint::STEPS) SetSpinSteps();
}

// Without a document only the controls are refreshed. Otherwise the main window is notified too,
// with the conversion as a raw pointer in lParam, which may be null.
LRESULT CHistogramBaseView::OnUpdateHistogram(WPARAM wParam, LPARAM) {
  UpdateControls();
  if (!m_pDoc) return 1;
  m_pDoc->SetModifiedFlag(TRUE);
  PostDeferredMessage(m_pDoc->GetMainWnd(), WMU_UPDATE_HISTOGRAM, wParam, reinterpret_cast<LPARAM>(CurrentConversion()));
  return 1;
}

// wParam carries the address of the sender's SCROLLINFO, or 0 when there is nothing to share. This
// pane is refreshed first, then the same range goes to the other panes.
LRESULT CHistogramBaseView::OnUpdateScrollInfo(WPARAM wParam, LPARAM lParam) {
  if (lParam != 0) return 0;
  Redraw();
  UpdateControls();
  if (!m_bLinkedScrolling || !wParam) return 0;
  // Copied up front, so the loop does not depend on the sender's structure while other panes
  // handle their messages.
  const SCROLLINFO si = *reinterpret_cast<const SCROLLINFO*>(wParam);
  for (CHistogramBaseView* pPane : PanesOfDocument()) {
    if (pPane == this || !pPane->m_histogram.GetWidget()) continue;
    pPane->m_histogram.SetScrollInfo(SB_HORZ, si, FALSE);
    pPane->SendMessage(WMU_UPDATE, 0, kHintHistogramPanes);
  }
  return 0;
}

void CHistogramBaseView::OnOpacityScroll(UINT nCode) {
  if (!m_pDoc) return;
  // Position 0 is full opacity, 250 gives 0.75 and 1000 gives 0.
  const float scale = std::clamp(1.0f - static_cast<float>(m_sliderOpacity.GetPos()) / 1000.0f, 0.0f, 1.0f);
  m_pDoc->GetVOIs().SetOpacityFactor(scale);
  // Only releasing the thumb or ending the tracking counts as final; the steps of a drag in
  // between pass FALSE.
  const BOOL bFinal = nCode == TB_THUMBPOSITION || nCode == TB_ENDTRACK;
  m_pDoc->ApplyVOILut(bFinal, m_pDoc->GetVolumeDisplayType() == 0);
}

// The inverse of OnOpacityScroll: a factor of 0.75 puts the slider at 250. Fractions round up,
// towards less opacity.
void CHistogramBaseView::ShowOpacityScale() {
  if (!m_pDoc) return;
  const double position = std::min((1.0 - m_pDoc->GetVOIs().GetOpacityFactor()) * 1000.0, 1000.0);
  m_sliderOpacity.SetPos(static_cast<int>(std::ceil(position)));
}

BOOL CHistogramBaseView::OnCommand(UINT nID, UINT nCode) {
  if ((nID == IDC_WINDOW_WIDTH || nID == IDC_WINDOW_LEVEL) && nCode == EN_KILLFOCUS) {
    ApplyEditValues();
    return TRUE;
  }
  return FALSE;
}

// Messages not taken here go to CView, including a WM_COMMAND that OnCommand declined.
LRESULT CHistogramBaseView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WMU_UPDATE_CONTROLS) {
    UpdateControls();
    return 1;
  }
  if (message == WMU_UPDATE_HISTOGRAM) return OnUpdateHistogram(wParam, lParam);
  if (message == WMU_UPDATE_SCROLLINFO) return OnUpdateScrollInfo(wParam, lParam);
  if (message == WMU_UPDATE) {
    OnUpdate(nullptr, lParam, nullptr);
    return 0;
  }
  if (message == WM_COMMAND && OnCommand(LOWORD(wParam), HIWORD(wParam))) return 0;
  // lParam holds the handle of the scrolling control; scrolls from elsewhere are left to the base
  // class.
  if (message == WM_VSCROLL && lParam == reinterpret_cast<LPARAM>(m_sliderOpacity.GetSafeHwnd())) {
    OnOpacityScroll(LOWORD(wParam));
    return 0;
  }
  return CView::WindowProc(message, wParam, lParam);
}
