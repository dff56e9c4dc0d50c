/*
 * Shows the profile of the selected object as a chart with a statistics panel beside it. A
 * selection arrives either through OnUpdate, with the object as hint, or as a WMU_NOTIFY_SELECTED
 * message; both lead to Plot, which empties the pane and hands a line profile to PlotLineProfile
 * and another shape to PlotAreaProfile. Those fill series 0, set the X axis, pass densities to the
 * statistics and then divide the client area anew. SetCursor relies on that order, since it looks
 * up the profile as series 0 and puts its own point after it as series 1.
 */
#include "viewer/panels/ImageProfileView.h"

#include <QAction>
#include <QCursor>
#include <algorithm>
#include <cmath>

#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/DataSource.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/LineProfile.h"
#include "viewer/model/ProfileBase.h"
#include "viewer/model/UpdateHints.h"

IMPLEMENT_DYNCREATE(CImageProfileView, CBaseFormView)

namespace {

// Colour 18 of the paint manager (button text).
constexpr COLORREF kButtonText = RGB(0, 0, 0);

// A profile series' look, and the fixed X range from 0 that the chart zooms and scrolls in.
void StyleProfile(CXTPChartControl& chart, CXTPChartSeries& series, XTPChartSeriesStyle style, double dMaxX) {
  series.m_style = style;
  series.m_bLabelsVisible = false;
  series.m_bMarkersVisible = false;
  series.m_nMarkerSize = 5;
  series.m_bVisible = true;
  CXTPChartAxis& axisX = chart.GetAxisX();
  // With the automatic range off the axis keeps the limits given here, so a cursor point added
  // later does not change them.
  axisX.m_bAutoRange = false;
  axisX.m_dMinValue = 0;
  axisX.m_dMaxValue = dMaxX;
  chart.SetAllowZoom(true);
  chart.SetAllowScroll(true);
}

// Null for a null pointer, for an object that is no profile and for a profile that has no data
// yet, so callers need just one test.
CProfileBase* ProfileOf(CObject* pObject) {
  auto* pProfile = dynamic_cast<CProfileBase*>(pObject);
  return pProfile && pProfile->HasProfile() ? pProfile : nullptr;
}

}  // namespace

// ---- the chart ----

void CQVXKChartControl::OnLButtonDblClk(UINT nFlags, CPoint point) {
  CWnd* pParent = GetParent();
  if (!pParent) return;
  // The structure lives on the stack, which is enough because SendMessage returns after the parent
  // has handled it. Its NMHDR comes first, so the receiver can read the header before it knows the
  // larger type.
  NMCHARTDBLCLK notify;
  notify.hdr.hwndFrom = GetSafeHwnd();
  notify.hdr.idFrom = GetDlgCtrlID();
  notify.hdr.code = NM_DBLCLK;
  notify.nFlags = nFlags;
  notify.pt = point;
  pParent->SendMessage(WM_NOTIFY, GetDlgCtrlID(), reinterpret_cast<LPARAM>(&notify));
}

BOOL CQVXKChartControl::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
  return CXTPChartControl::OnMouseWheel(nFlags, static_cast<short>(-zDelta), pt);
}

// ---- the view ----

CImageProfileView::CImageProfileView() : CBaseFormView(IDD) {}

CImageProfileView::~CImageProfileView() {
  // The comparison leaves the registration alone when another window has taken it over in the
  // meantime. OnDestroy does the same while the window still exists.
  if (GetProfileWindowHandle() == GetSafeHwnd()) SetProfileWindowHandle(nullptr);
}

int CImageProfileView::OnCreate() {
  if (CBaseFormView::OnCreate() == -1) return -1;
  // The statistics panel over its static control.
  if (!m_wndStatistics.Create(this, MapDialogRect(7, 7, 68, 83), IDC_STATISTICS, true)) return -1;
  return 0;
}

CSellanDoc* CImageProfileView::GetSellanDoc() const { return dynamic_cast<CSellanDoc*>(GetDocument()); }

double CImageProfileView::SampleSpacing() const {
  // Falls back to 1.0 without a document or with a size that is not positive, so NearestSample can
  // divide by the result and the X axis keeps a usable scale.
  const CSellanDoc* pDoc = GetSellanDoc();
  const double dSpacing = pDoc ? pDoc->GetVoxelSizeMM() : 1.0;
  return dSpacing > 0 ? dSpacing : 1.0;
}

int CImageProfileView::NearestSample(double dDistance) const {
  // With a spacing of 0.25 a distance of 0.6 gives 2.4 and so sample 2. The result is not limited
  // to the profile: -1 gives -4, which SetCursor rejects.
  return static_cast<int>(std::round(dDistance / SampleSpacing()));
}

void CImageProfileView::OnInitialUpdate() {
  // A repeated call does nothing, so the chart is made and the window registered once. The flag is
  // set before the base call, so a nested call returns here too.
  if (m_bInitialized) return;
  m_bInitialized = TRUE;
  CBaseFormView::OnInitialUpdate();
  // The chart over the slot the dialog template keeps for it.
  if (!m_wndChart.GetWidget()) m_wndChart.Create(this, MapDialogRect(76, 7, 94, 83), IDC_CHART, true);
  // Registered after the chart exists, because a selection message makes the view plot at once.
  SetProfileWindowHandle(GetSafeHwnd());
  // Without a theme the kit's default appearance stays.
  m_wndChart.SetBorderVisible(false);
  m_wndChart.SetTitlesVisible(false);
  UpdateControls();
  CSellanDoc* pDoc = GetSellanDoc();
  // Replays the selection for an object that was active before this pane opened. Without an active
  // object the null hint makes OnUpdate return early.
  OnUpdate(nullptr, UpdateHint::OBJECTS_3D | UpdateHint::SELECTION, pDoc ? pDoc->GetActiveObject() : nullptr);
}

void CImageProfileView::OnDestroy() {
  if (GetProfileWindowHandle() == GetSafeHwnd()) SetProfileWindowHandle(nullptr);
  CBaseFormView::OnDestroy();
}

void CImageProfileView::UpdateControls() {
  const CSellanDoc* pDoc = GetSellanDoc();
  // Just the case without a volume is handled; with one loaded, the current plot stays as it is.
  if (!pDoc || !pDoc->m_bVolumeLoaded) {
    Clear();
    m_wndChart.Redraw();
    if (m_wndStatistics.GetWidget()) m_wndStatistics.Invalidate();
  }
}

void CImageProfileView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) {
  CBaseFormView::OnUpdate(pSender, lHint, pHint);
  // Needs the 3D object bit together with SET or SELECTION, and an object. An object without a
  // profile leaves the earlier plot standing, whereas OnNotifySelected clears it first.
  if (!(lHint & UpdateHint::OBJECTS_3D) || !pHint || !(lHint & (UpdateHint::SET | UpdateHint::SELECTION))) return;
  if (!ProfileOf(pHint)) return;
  Plot(pHint);
}

void CImageProfileView::Plot(CObject* pObject) {
  CProfileBase* pProfile = ProfileOf(pObject);
  if (!pProfile) return;
  // The old series must go first: the new profile has to become series 0, where SetCursor looks
  // for it.
  Clear();
  if (auto* pLine = dynamic_cast<CLineProfile*>(pProfile))
    PlotLineProfile(*pLine);
  else
    PlotAreaProfile(*pProfile);
}

LRESULT CImageProfileView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WMU_NOTIFY_SELECTED) return OnNotifySelected(wParam, lParam);
  if (message == WM_NOTIFY) {
    const auto* pHeader = reinterpret_cast<const NMHDR*>(lParam);
    // Control and code are checked on the plain header before the pointer is read as the larger
    // double click structure.
    if (pHeader && pHeader->idFrom == IDC_CHART && pHeader->code == NM_DBLCLK) {
      OnChartDblClick(*reinterpret_cast<const NMCHARTDBLCLK*>(lParam));
      return 0;
    }
  }
  return CBaseFormView::WindowProc(message, wParam, lParam);
}

// The parameter is zero, a window handle or an object pointer. Zero empties the pane, and IsWindow
// is asked before the value is treated as an object.
LRESULT CImageProfileView::OnNotifySelected(WPARAM wParam, LPARAM /*lParam*/) {
  Clear();
  if (wParam == 0) {
    m_wndChart.Redraw();
    ArrangeControls(TRUE);
    return 0;
  }
  // An image window sends its handle, a profile object itself.
  const auto hWnd = reinterpret_cast<HWND>(wParam);
  if (IsWindow(hWnd)) {
    const CSellanDoc* pDoc = GetSellanDoc();
    // A window whose target offers no image statistics, or a view without a document, leaves the
    // panel empty after the Clear above.
    if (auto* pStatistics = dynamic_cast<IImageStatistics*>(TargetFromHandle(hWnd)); pStatistics && pDoc)
      m_wndStatistics.SetImageStatistics(*pStatistics, pDoc->m_hounsfieldUnits);
    m_wndChart.Redraw();
    ArrangeControls(TRUE);
    return 0;
  }
  if (ProfileOf(reinterpret_cast<CObject*>(wParam)))
    Plot(reinterpret_cast<CObject*>(wParam));
  else
    m_wndChart.Redraw();
  return 0;
}

// Makes no Redraw call itself; UpdateControls and the branches of OnNotifySelected that plot
// nothing do so afterwards.
void CImageProfileView::Clear() {
  m_wndStatistics.Clear();
  m_wndChart.RemoveAllSeries();
  m_wndChart.SetTitlesVisible(false);
}

void CImageProfileView::PlotLineProfile(CLineProfile& profile) {
  const std::vector<std::uint32_t>& values = profile.GetProfileData();
  if (values.empty()) return;
  const double dSpacing = SampleSpacing();
  CXTPChartSeries* pSeries = m_wndChart.AddSeries(L"");
  pSeries->m_points.reserve(values.size());
  // Starting from the first sample needs the test for an empty profile above.
  double dMin = values.front(), dMax = values.front();
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double v = values[i];
    pSeries->m_points.push_back({static_cast<double>(i) * dSpacing, v});
    dMin = std::min(dMin, v);
    dMax = std::max(dMax, v);
  }
  // The axis first, so that the cursor is placed against the range it will be shown in.
  StyleProfile(m_wndChart, *pSeries, XTPChartSeriesStyle::kLine, static_cast<double>(values.size()) * dSpacing);
  m_wndChart.Redraw();
  SetCursor(NearestSample(profile.GetProfileCursor()));
  // The samples are grey levels; the pane shows densities.
  if (const CSellanDoc* pDoc = GetSellanDoc()) {
    const CHounsfieldUnits& hu = pDoc->m_hounsfieldUnits;
    m_wndStatistics.SetLineProfile(hu.ToHU(dMin), hu.ToHU(dMax), profile, hu);
  }
  // Comes after the statistics are set, because the panel's own size decides where the chart
  // begins.
  ArrangeControls(TRUE);
}

// The index of a count is its grey level. For the counts 0, 3, 7, 7, 0 the lowest level held is 1,
// the highest 3 and the peak 2, since the strict comparison keeps the first of equal counts. If
// the counts are all zero, the three levels are 0.
void CImageProfileView::PlotAreaProfile(CProfileBase& shape) {
  const std::vector<std::uint32_t>& counts = shape.GetProfileData();
  if (counts.empty()) return;
  CXTPChartSeries* pSeries = m_wndChart.AddSeries(L"");
  pSeries->m_points.reserve(counts.size());
  std::size_t nPeak = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    pSeries->m_points.push_back({static_cast<double>(i), static_cast<double>(counts[i])});
    if (counts[i] > counts[nPeak]) nPeak = i;
  }
  StyleProfile(m_wndChart, *pSeries, XTPChartSeriesStyle::kArea, static_cast<double>(counts.size() - 1));
  pSeries->m_nTransparency = 165;
  m_wndChart.GetAxisY().m_bVisible = true;
  m_wndChart.Redraw();
  // The densities of the lowest and highest grey level the shape holds and of its most frequent one.
  const auto first = std::find_if(counts.begin(), counts.end(), [](std::uint32_t n) { return n != 0; });
  const auto last = std::find_if(counts.rbegin(), counts.rend(), [](std::uint32_t n) { return n != 0; });
  const double dFirst = first == counts.end() ? 0.0 : static_cast<double>(first - counts.begin());
  // Turns the reverse iterator back into a forward index: with 5 counts and the hit one step from
  // the end, 5 - 1 - 1 gives 3.
  const double dLast = last == counts.rend() ? 0.0 : static_cast<double>(counts.rend() - last - 1);
  if (const CSellanDoc* pDoc = GetSellanDoc()) {
    const CHounsfieldUnits& hu = pDoc->m_hounsfieldUnits;
    m_wndStatistics.SetAreaProfile(hu.ToHU(dFirst), hu.ToHU(dLast), hu.ToHU(static_cast<double>(nPeak)), shape, hu);
  }
  ArrangeControls(TRUE);
}

void CImageProfileView::SetCursor(int nIndex) {
  // Drops the old cursor point before a new one is placed. An index out of range, or a point
  // outside the view, therefore leaves the chart without a cursor.
  if (m_wndChart.GetSeriesCount() > 1) m_wndChart.RemoveSeries(1);
  const CXTPChartSeries* pProfile = m_wndChart.GetSeries(0);
  if (pProfile && nIndex >= 0 && static_cast<std::size_t>(nIndex) < pProfile->m_points.size()) {
    const CXTPChartSeries::Point p = pProfile->m_points[static_cast<std::size_t>(nIndex)];
    const CXTPChartAxis& x = m_wndChart.GetAxisX();
    const CXTPChartAxis& y = m_wndChart.GetAxisY();
    // A point exactly on the edge gets no marker, such as the sample at x = 0 when the view starts
    // at 0.
    if (p.x > x.m_dViewMin && p.x < x.m_dViewMax && p.y > y.m_dViewMin && p.y < y.m_dViewMax) {
      CXTPChartSeries* pCursor = m_wndChart.AddSeries(L"");
      pCursor->m_points.push_back(p);
      pCursor->m_bMarkersVisible = true;
      pCursor->m_nMarkerSize = 8;
      pCursor->m_bLabelsVisible = true;
      pCursor->m_crLabelText = kButtonText;
    }
  }
  m_wndChart.Redraw();
}

void CImageProfileView::OnChartDblClick(const NMCHARTDBLCLK& notify) {
  CSellanDoc* pDoc = GetSellanDoc();
  auto* pLine = pDoc ? dynamic_cast<CLineProfile*>(pDoc->GetActiveObject()) : nullptr;
  if (!pLine || !m_wndChart.IsLaidOut()) return;
  const CRect plot = m_wndChart.GetPlotRect();
  const CXTPChartAxis& axisX = m_wndChart.GetAxisX();
  double dPosition = -1;
  if (plot.PtInRect(notify.pt) && plot.Width() > 0)
    dPosition = static_cast<double>(notify.pt.x - plot.left) / plot.Width() * (axisX.m_dViewMax - axisX.m_dViewMin) +
                axisX.m_dViewMin;
  // A click that does not move the cursor stops here, including a second one outside the plot
  // while the position is already -1.
  if (std::fabs(dPosition - pLine->GetProfileCursor()) < static_cast<double>(9.99999997e-7f)) return;
  pLine->SetProfileCursor(dPosition);
  SetCursor(NearestSample(dPosition));
  // OnUpdate plots nothing for a hint of 0, so this chart is not rebuilt; its cursor was moved by
  // the line above.
  pDoc->UpdateAllViews(nullptr, 0, nullptr);
}

void CImageProfileView::ArrangeControls(BOOL bRedraw) {
  CRect client;
  GetClientRect(&client);
  ArrangeControlsToSize(client.Width(), client.Height(), bRedraw);
}

void CImageProfileView::ArrangeControlsToSize(int cx, int cy, BOOL bRedraw) {
  if (cx <= 0 || cy <= 0 || !m_wndStatistics.GetWidget()) return;
  SIZE size{};
  m_wndStatistics.CalcSize(size);
  // The panel gets the width it asks for, up to the whole client area. At 800 wide and 250 asked
  // for, it spans 0 to 250 and the chart 249 to 800, sharing one pixel column.
  const int nWidth = std::min<int>(size.cx, cx);
  m_wndStatistics.MoveWindow(RECT{0, 0, nWidth, cy}, bRedraw);
  if (m_wndChart.GetWidget()) m_wndChart.MoveWindow(RECT{nWidth - 1, 0, cx, cy}, bRedraw);
  if (bRedraw) {
    m_wndStatistics.Invalidate();
    Invalidate(FALSE);
  }
}

void CImageProfileView::OnSize(UINT nType, int cx, int cy) {
  CBaseFormView::OnSize(nType, cx, cy);
  ArrangeControlsToSize(cx, cy, FALSE);
}

void CImageProfileView::OnContextMenu(CWnd* /*pWnd*/, CPoint pos) {
  std::wstring text;
  if (!plat::ui::LoadString(ID_COPY_STATISTICS, text)) text = L"&Copy Statistics";
  QMenu menu;
  QAction* pCopy = menu.addAction(QString::fromStdWString(text));
  pCopy->setData(ID_COPY_STATISTICS);
  const CSellanDoc* pDoc = GetSellanDoc();
  // Copying needs both statistics lines and a loaded volume.
  pCopy->setEnabled(!m_wndStatistics.GetLines().empty() && pDoc && pDoc->m_bVolumeLoaded);
  UINT nCommand = 0;
  if (m_runContextMenu) {
    nCommand = m_runContextMenu(menu, pos);
  } else if (QAction* pChosen = menu.exec(QPoint(pos.x, pos.y))) {
    nCommand = pChosen->data().toUInt();
  }
  // Tested again because a replaced menu run may answer the command although its entry is
  // disabled.
  if (nCommand == ID_COPY_STATISTICS && pCopy->isEnabled()) OnCopyStatistics();
}

void CImageProfileView::OnCopyStatistics() {
  std::wstring text;
  // Each line gets a break, and the loop below takes those at the end off again: A and B become
  // "A\r\nB". Empty lines at the end vanish with them.
  for (const std::wstring& line : m_wndStatistics.GetLines()) text += line + L"\r\n";
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n')) text.pop_back();
  CDataSource source;
  source.CacheText(text);
  source.SetClipboard();
}
