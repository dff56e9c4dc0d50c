/*
 * The view edits and displays the one conversion returned by TheDensityConversion. OnInitialUpdate
 * builds the controls once and records their base rectangles, from which OnSize places them. The
 * button handlers change the conversion or the document's display range first, then the
 * histogram's shown range, and call UpdateLabels last, because the labels are computed from both.
 * Auto, the host range and Reset also notify the main window, while the zoom buttons do not.
 * WMU_UPDATE, which the histogram control posts during a drag, refreshes the labels alone.
 */
#include "packageviewer/windows/HistogramView.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <cmath>

#include "packageviewer/model/DensityConversion.h"
#include "packageviewer/windows/PellarDoc.h"
#include "packageviewer/windows/PellarMessages.h"
#include "platform/text/NumberText.h"
#include "platform/ui/widgets/DialogUnits.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/core/DeferredMessageQueue.h"
#include "viewer/shell/ThemeResources.h"

namespace pellar {

IMPLEMENT_DYNCREATE(CHistogramView, CFormView)

namespace {


constexpr int kHistogramWidth = 158, kHistogramHeight = 215;  // dialog units

using plat::ui::AddDialogControl;

}  // namespace

CHistogramView::CHistogramView() : CFormView(IDD) {}

CHistogramView::~CHistogramView() = default;

void CHistogramView::BuildControls() {
  QWidget* pForm = GetWidget();
  const plat::ui::CDialogUnits units(pForm->font());
  auto add = [&](QWidget* pWidget, int x, int y, int cx, int cy, int kind) {
    // Width and height are differences of converted edges, not converted sizes, so controls that
    // share an edge in dialog units share it in pixels too.
    const QRect r(units.X(x), units.Y(y), units.X(x + cx) - units.X(x), units.Y(y + cy) - units.Y(y));
    pWidget->setGeometry(r);
    pWidget->show();
    m_anchored.push_back({pWidget, r, kind});
  };
  // Created with a placeholder rectangle of one pixel; add then gives it its real place and
  // records it as the growing control.
  m_pHistogram = std::make_unique<CHistogramWnd>(&TheDensityConversion());
  m_pHistogram->Create(this, RECT{0, 0, 1, 1}, IDC_HISTOGRAM);
  add(m_pHistogram->GetWidget(), 7, 7, 145, 121, 0);
  auto label = [&](UINT nID, const char* text, int x, int y, int cx, bool bRight, int kind) {
    auto* pLabel = AddDialogControl<QLabel>(pForm, nID, QString::fromUtf8(text));
    if (bRight) pLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    add(pLabel, x, y, cx, 8, kind);
  };
  label(IDC_SHOWN_MIN, "Min", 7, 129, 40, false, 1);
  label(IDC_SHOWN_MAX, "Max", 112, 129, 40, true, 2);
  // The group box frames the range labels and the zoom buttons, beneath them.
  auto* pRange = AddDialogControl<QGroupBox>(pForm, 1028, QStringLiteral("Range"));
  add(pRange, 7, 140, 145, 50, 1);
  pRange->lower();
  label(1027, "Gray Level:", 14, 153, 44, false, 1);
  label(IDC_GRAY_MIN, "255", 60, 153, 20, true, 1);
  label(1024, "-", 84, 153, 6, false, 1);
  label(IDC_GRAY_MAX, "255", 92, 153, 20, true, 1);
  label(1026, "Data Level:", 14, 171, 44, false, 1);
  label(IDC_DATA_MIN, "255", 60, 171, 20, true, 1);
  label(1025, "-", 84, 171, 6, false, 1);
  label(IDC_DATA_MAX, "255", 92, 171, 20, true, 1);
  const struct {
    UINT id;
    const char* text;
    int x, y;
    void (CHistogramView::*handler)();
  } buttons[] = {{IDC_ZOOM_IN, "+", 122, 152, &CHistogramView::OnZoomIn},
                 {IDC_ZOOM_OUT, "-", 122, 169, &CHistogramView::OnZoomOut},
                 {IDC_AUTO, "Auto", 7, 194, &CHistogramView::OnAuto},
                 {IDC_HOST_RANGE, "Stennic", 57, 194, &CHistogramView::OnHostRange},
                 {IDC_RESET, "Reset", 107, 194, &CHistogramView::OnReset}};
  for (const auto& b : buttons) {
    auto* pButton = AddDialogControl<QPushButton>(pForm, b.id, QString::fromUtf8(b.text));
    const bool bSmall = b.id == IDC_ZOOM_IN || b.id == IDC_ZOOM_OUT;
    add(pButton, b.x, b.y, bSmall ? 25 : 45, 14, 1);
    // The member pointer is copied out of the local table, which no longer exists when the button
    // is clicked.
    const auto handler = b.handler;
    QObject::connect(pButton, &QPushButton::clicked, pForm, [this, handler] { (this->*handler)(); });
  }
  m_baseSize = QSize(units.X(kHistogramWidth), units.Y(kHistogramHeight));
}

// May run more than once: the controls are built the first time only, while colours, shown range,
// layout and labels are set anew each time.
void CHistogramView::OnInitialUpdate() {
  CFormView::OnInitialUpdate();
  if (m_anchored.empty() && GetWidget()) BuildControls();
  // With a theme a black background and grey bars, without one white and black.
  if (IsThemeLoaded())
    m_pHistogram->SetColors(0x000000, 0x808080);
  else
    m_pHistogram->SetColors(0xFFFFFF, 0x000000);
  const CDensityConversion& c = TheDensityConversion();
  m_pHistogram->SetDataRange(c.iLowerDataLimit, c.iUpperDataLimit);
  RECT client{};
  GetClientRect(&client);
  // OnSize does nothing while there are no controls, so a size that arrived earlier has had no
  // effect on them; the current client size is applied here.
  OnSize(0, client.right, client.bottom);
  UpdateLabels();
}

// Each rectangle is computed from its base, never from its current place, so repeated resizing
// adds up no error. For a client 20 pixels wider and 30 higher than the base size, kind 0 grows by
// both, kind 1 moves down 30, and kind 2 moves right 20 and down 30.
void CHistogramView::OnSize(UINT nType, int cx, int cy) {
  CFormView::OnSize(nType, cx, cy);
  if (m_anchored.empty()) return;
  const int dx = cx - m_baseSize.width(), dy = cy - m_baseSize.height();
  for (const Anchored& a : m_anchored) {
    if (!a.pWidget) continue;
    QRect r = a.base;
    // The growing control keeps at least one pixel each way: a base width of 100 gives way by at
    // most 99.
    if (a.kind == 0)
      r.setBottomRight(r.bottomRight() + QPoint(std::max(dx, -r.width() + 1), std::max(dy, -r.height() + 1)));
    else
      r.translate(a.kind == 2 ? dx : 0, dy);
    a.pWidget->setGeometry(r);
  }
}

void CHistogramView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) {
  if (lHint == CPellarDoc::kHintImageProcessing) return;
  CFormView::OnUpdate(pSender, lHint, pHint);
}

LRESULT CHistogramView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WMU_UPDATE && message != 0) {
    UpdateLabels();
    return 1;
  }
  return CFormView::WindowProc(message, wParam, lParam);
}

// Labels are looked up by object name, which is the id in decimal; an id without a label gives an
// empty string.
std::wstring CHistogramView::GetLabel(UINT nID) const {
  const QLabel* pLabel = GetWidget() ? GetWidget()->findChild<QLabel*>(QString::number(nID)) : nullptr;
  return pLabel ? pLabel->text().toStdWString() : std::wstring();
}

void CHistogramView::UpdateLabels() {
  if (!m_pHistogram) return;
  const CDensityConversion& c = TheDensityConversion();
  auto set = [this](UINT nID, int value) {
    if (QLabel* pLabel = GetWidget()->findChild<QLabel*>(QString::number(nID)))
      pLabel->setText(QString::fromStdWString(plat::FormatText(L"%d", value)));
  };
  set(IDC_SHOWN_MIN, m_pHistogram->iMinShown);
  set(IDC_SHOWN_MAX, m_pHistogram->iMaxShown);
  // The curve is grey = fSlope * data - b, so grey 0 lies at b / fSlope and the grey just past the
  // maximum at (b + iMaxGrayLevel + 1) / fSlope. With slope 2, data level 100, grey level 128 and
  // maximum 255, t is 200, b is 72 and the range is 36 to 164.
  const int t = static_cast<int>(c.iDataLevel * c.fSlope);
  const int b = t - c.iGrayLevel;
  // A flat curve crosses no grey limit, so the whole data window counts; the test also avoids a
  // division by zero.
  int lo = c.fSlope != 0 ? static_cast<int>(b / c.fSlope) : c.iMinDataLevel;
  int hi = c.fSlope != 0 ? static_cast<int>((b + c.iMaxGrayLevel + 1) / c.fSlope) : c.iMaxDataLevel;
  // A negative slope yields the ends in reverse: slope -1 with the same levels gives 228 and -28.
  // They are ordered before being clipped to the data window.
  if (hi < lo) std::swap(lo, hi);
  lo = std::max(lo, c.iMinDataLevel);
  hi = std::min(hi, c.iMaxDataLevel);
  set(IDC_DATA_MIN, lo);
  set(IDC_DATA_MAX, hi);
  // Read at the clipped ends, so the grey labels show what the data window really reaches. A
  // falling curve has its higher grey at lo, hence the min and max below.
  const int g1 = c.DataToGray(lo), g2 = c.DataToGray(hi);
  set(IDC_GRAY_MIN, std::min(g1, g2));
  set(IDC_GRAY_MAX, std::max(g1, g2));
}

// The message carries the address of the shared conversion, not a copy, so its receiver finds the
// state at the time of handling.
void CHistogramView::PostHistogramChanged() {
  // The main window, also when the pane floats in a window of its own.
  PostDeferredMessage(AfxGetMainWnd(), WMU_UPDATE_HISTOGRAM, 0, reinterpret_cast<LPARAM>(&TheDensityConversion()));
}

// Halves the number of shown values, down to 64. From 0 to 255 with data level 100, h is 128 and
// the axis becomes 36 to 163, then 68 to 131; the next press would give 32 and is ignored.
void CHistogramView::OnZoomIn() {
  CDensityConversion& c = TheDensityConversion();
  const int w = m_pHistogram->iMaxShown - m_pHistogram->iMinShown + 1, h = w / 2;
  if (h < 64) return;
  if (h < 256) {
    // This is the left end that puts the data level in the middle; a negative one is replaced by
    // 0, which shifts the range and keeps its length.
    const int centre = c.iDataLevel - h / 2;
    const int from = centre >= 0 ? centre : 0;
    c.SetUpperDataLimit(255);
    m_pHistogram->SetDataRange(from, from + h - 1);
  } else {
    // Axes that still hold 256 values or more after halving start at 0 and are not centred: 0 to
    // 1023 becomes 0 to 511, and the upper limit follows.
    c.SetUpperDataLimit(h - 1);
    m_pHistogram->SetDataRange(0, h - 1);
  }
  UpdateLabels();
}

void CHistogramView::OnZoomOut() {
  CDensityConversion& c = TheDensityConversion();
  // Twice the number of shown values: 68 to 131 holds 64, so n is 128 and, with data level 100,
  // the axis becomes 36 to 163. An axis of more than 128 values is left alone.
  const int n = 2 * (m_pHistogram->iMaxShown - m_pHistogram->iMinShown) + 2;
  if (n > 256) return;
  c.SetUpperDataLimit(255);
  if (n < 256) {
    const int centre = c.iDataLevel - n / 2;
    const int from = centre >= 0 ? centre : 0;
    m_pHistogram->SetDataRange(from, from + n - 1);
  } else {
    m_pHistogram->SetDataRange(0, 255);
  }
  UpdateLabels();
}

// The shown range stays, so a repaint is enough and the bar scale need not be computed again.
void CHistogramView::OnAuto() {
  TheDensityConversion().ApplyAutoWindow();
  m_pHistogram->Invalidate(TRUE);
  PostHistogramChanged();
  UpdateLabels();
}

// Differs from OnReset only in the ApplyDisplayRange call after the reset. The limits are read
// after both calls, so the axis shows what the document has set.
void CHistogramView::OnHostRange() {
  if (auto* pDoc = dynamic_cast<CPellarDoc*>(GetDocument())) {
    pDoc->ResetDisplayRange(false);
    pDoc->ApplyDisplayRange(false);
  }
  const CDensityConversion& c = TheDensityConversion();
  m_pHistogram->SetDataRange(c.iLowerDataLimit, c.iUpperDataLimit);
  PostHistogramChanged();
  UpdateLabels();
}

void CHistogramView::OnReset() {
  if (auto* pDoc = dynamic_cast<CPellarDoc*>(GetDocument())) pDoc->ResetDisplayRange(false);
  const CDensityConversion& c = TheDensityConversion();
  m_pHistogram->SetDataRange(c.iLowerDataLimit, c.iUpperDataLimit);
  PostHistogramChanged();
  UpdateLabels();
}

}  // namespace pellar
