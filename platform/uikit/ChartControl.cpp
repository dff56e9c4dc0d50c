/*
 * Draws a model of series and axes with Qt Charts. Edits to the model reach the picture when
 * Redraw replaces the Qt series and axes, works out the ranges and has ReadVisibleRanges copy the
 * result back into the model; zooming ends in the same copy. The view passes double clicks and the
 * wheel to the CWnd. The QChart lives only as long as the view, so methods test m_pChart before
 * they use it.
 */
#include "platform/uikit/ChartControl.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPen>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>

#include "platform/ui/widgets/WndWidget.h"

namespace {

QColor ColorOf(COLORREF cr, int alpha = 255) { return QColor(GetRValue(cr), GetGValue(cr), GetBValue(cr), alpha); }

// Qt's chart view with the window's double clicks and wheel handed to the CWnd.
class CChartView : public QChartView {
 public:
  CChartView(CWnd* pWnd, QChart* pChart, QWidget* pParent) : QChartView(pChart, pParent), m_pWnd(pWnd) {
    setRenderHint(QPainter::Antialiasing, false);
  }
  ~CChartView() override {
    // Tells the CWnd that its widget is going, also when Qt deletes the view together with a
    // parent widget.
    if (m_pWnd) plat::ui::WndEvents::Gone(*m_pWnd);
  }

 protected:
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (m_pWnd) plat::ui::WndEvents::MouseDoubleClick(*m_pWnd, *e);
  }
  // The base class is not called, so the wheel goes to the CWnd instead of scrolling the view.
  void wheelEvent(QWheelEvent* e) override {
    if (m_pWnd) plat::ui::WndEvents::Wheel(*m_pWnd, *e);
  }

 private:
  CWnd* m_pWnd;
};

}  // namespace

CXTPChartControl::CXTPChartControl() = default;

// Destroys the window here, while m_pChart still exists, because the view's destroyed connection
// writes to that member.
CXTPChartControl::~CXTPChartControl() { DestroyWindow(); }

QWidget* CXTPChartControl::CreateWidget(QWidget* pParent) {
  m_pChart = new QChart();
  m_pChart->legend()->hide();
  m_pChart->setBackgroundRoundness(0);
  m_pChart->setMargins(QMargins(2, 2, 2, 2));
  auto* pView = new CChartView(this, m_pChart, pParent);
  pView->setFrameShape(QFrame::Box);
  // The chart dies with the view, so the pointer is cleared; Redraw and the wheel handler then do
  // nothing.
  QObject::connect(pView, &QObject::destroyed, [this] { m_pChart = nullptr; });
  return pView;
}

// The series is held by a unique_ptr, so the returned pointer stays valid when more series are
// added and the vector grows. It ends with the removal of that series or with the control.
CXTPChartSeries* CXTPChartControl::AddSeries(const std::wstring& strName) {
  m_series.push_back(std::make_unique<CXTPChartSeries>());
  m_series.back()->m_strName = strName;
  return m_series.back().get();
}

CXTPChartSeries* CXTPChartControl::GetSeries(int nIndex) const {
  return nIndex >= 0 && nIndex < GetSeriesCount() ? m_series[static_cast<std::size_t>(nIndex)].get() : nullptr;
}

// Ignores an index out of range. Later series move down by one, and pointers to the removed one
// dangle.
void CXTPChartControl::RemoveSeries(int nIndex) {
  if (nIndex >= 0 && nIndex < GetSeriesCount()) m_series.erase(m_series.begin() + nIndex);
}

void CXTPChartControl::RemoveAllSeries() { m_series.clear(); }

void CXTPChartControl::SetTitlesVisible(bool bVisible) {
  m_bTitlesVisible = bVisible;
  if (m_pChart && !bVisible) m_pChart->setTitle(QString());
}

void CXTPChartControl::SetBorderVisible(bool bVisible) {
  if (auto* pView = qobject_cast<QChartView*>(GetWidget())) pView->setFrameShape(bVisible ? QFrame::Box : QFrame::NoFrame);
}

void CXTPChartControl::SetBackgroundColor(COLORREF cr) {
  m_crBackground = cr;
  if (m_pChart) m_pChart->setBackgroundBrush(ColorOf(cr));
}

void CXTPChartControl::Redraw() {
  if (!m_pChart) return;
  m_pChart->removeAllSeries();
  // removeAxis hands the axis back to the caller, who must delete it. axes() returns a list of its
  // own, so the chart can lose axes during the loop.
  for (QAbstractAxis* pAxis : m_pChart->axes()) {
    m_pChart->removeAxis(pAxis);
    delete pAxis;
  }
  auto* pX = new QValueAxis();
  auto* pY = new QValueAxis();
  m_pChart->addAxis(pX, Qt::AlignBottom);
  m_pChart->addAxis(pY, Qt::AlignLeft);
  // These limits stay when no visible series has a point. The first point replaces them instead of
  // being merged, so values from 5 to 9 give 5 to 9 and not 0 to 9.
  double xmin = 0, xmax = 1, ymin = 0, ymax = 1;
  bool bAny = false;
  for (const auto& pSeries : m_series) {
    if (!pSeries->m_bVisible) continue;
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(pSeries->m_points.size()));
    for (const CXTPChartSeries::Point& p : pSeries->m_points) {
      points.append(QPointF(p.x, p.y));
      xmin = bAny ? std::min(xmin, p.x) : p.x;
      xmax = bAny ? std::max(xmax, p.x) : p.x;
      ymin = bAny ? std::min(ymin, p.y) : p.y;
      ymax = bAny ? std::max(ymax, p.y) : p.y;
      bAny = true;
    }
    auto* pLine = new QLineSeries();
    pLine->replace(points);
    QXYSeries* pLabelled = pLine;
    QAbstractSeries* pShown = pLine;
    auto* pArea = pSeries->m_style == XTPChartSeriesStyle::kArea ? new QAreaSeries(pLine) : nullptr;
    if (pArea) {
      // An area series does not own its boundary line. As its child, the line is deleted with it
      // when the next Redraw removes the series.
      pLine->setParent(pArea);
      pShown = pArea;
    }
    pLabelled->setPointsVisible(pSeries->m_bMarkersVisible);
    pLabelled->setMarkerSize(pSeries->m_nMarkerSize);
    pLabelled->setPointLabelsVisible(pSeries->m_bLabelsVisible);
    pLabelled->setPointLabelsColor(ColorOf(pSeries->m_crLabelText));
    pLabelled->setPointLabelsFormat(QStringLiteral("@yPoint"));
    pShown->setName(QString::fromStdWString(pSeries->m_strName));
    // The series must be in the chart before it can be attached to the axes, which were added
    // above.
    m_pChart->addSeries(pShown);
    pShown->attachAxis(pX);
    pShown->attachAxis(pY);
    if (pArea) {
      // The chart's theme colours the series when it is added: the fill takes the transparency,
      // and the outline stays opaque and one pixel wide, so that a bar narrower than a pixel (a
      // histogram of thousands of levels) still shows.
      const QColor colour = pArea->color();
      QColor fill = colour;
      fill.setAlpha(std::clamp(pSeries->m_nTransparency, 0, 255));
      pArea->setColor(fill);
      QPen outline(colour);
      outline.setCosmetic(true);
      outline.setWidth(1);
      pArea->setPen(outline);
    }
  }
  // A single value would leave a range of no width, so it is widened by one: values that all equal
  // 4 give 4 to 5.
  if (ymin == ymax) ymax = ymin + 1;
  if (xmin == xmax) xmax = xmin + 1;
  pX->setRange(m_axisX.m_bAutoRange ? xmin : m_axisX.m_dMinValue, m_axisX.m_bAutoRange ? xmax : m_axisX.m_dMaxValue);
  // An automatic range keeps a twentieth of the values' span free above the largest.
  const double yLow = std::min(0.0, ymin);
  // Values from 2 to 10 give an axis from 0 to 10.5, and values from -10 to 10 give -10 to 11. A
  // fixed range is used as it stands.
  pY->setRange(m_axisY.m_bAutoRange ? yLow : m_axisY.m_dMinValue,
               m_axisY.m_bAutoRange ? ymax + (ymax - yLow) / 20 : m_axisY.m_dMaxValue);
  pX->setVisible(m_axisX.m_bVisible);
  pY->setVisible(m_axisY.m_bVisible);
  pX->setLabelFormat(QStringLiteral("%g"));
  pY->setLabelFormat(QStringLiteral("%g"));
  ReadVisibleRanges();
}

void CXTPChartControl::ReadVisibleRanges() {
  if (!m_pChart) return;
  for (QAbstractAxis* pAxis : m_pChart->axes()) {
    auto* pValue = qobject_cast<QValueAxis*>(pAxis);
    if (!pValue) continue;
    // The orientation tells the two axes apart, so the order in which the chart lists them does
    // not matter.
    CXTPChartAxis& axis = pValue->orientation() == Qt::Horizontal ? m_axisX : m_axisY;
    axis.m_dViewMin = pValue->min();
    axis.m_dViewMax = pValue->max();
  }
}

CRect CXTPChartControl::GetPlotRect() const {
  auto* pView = qobject_cast<QChartView*>(GetWidget());
  if (!pView || !m_pChart) return CRect();
  const QRect r = pView->mapFromScene(m_pChart->plotArea()).boundingRect();
  // CRect's right and bottom edges are exclusive, while QRect::right() is the last pixel inside.
  // Left plus width is used for that reason: a plot at 20 with width 100 ends at 120, not 119.
  return CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

QWidget* CXTPChartControl::GetMouseWidget() const {
  auto* pView = qobject_cast<QChartView*>(GetWidget());
  return pView ? pView->viewport() : nullptr;
}

// Asks for a series in the chart as well as a plot area, so a chart is not laid out before a
// Redraw has added a visible series.
BOOL CXTPChartControl::IsLaidOut() const {
  const CRect r = GetPlotRect();
  return !r.IsRectEmpty() && m_pChart && !m_pChart->series().isEmpty();
}

BOOL CXTPChartControl::OnMouseWheel(UINT /*nFlags*/, short zDelta, CPoint /*pt*/) {
  if (!m_bAllowZoom || !m_pChart || zDelta == 0) return FALSE;
  // Only the sign of the turn counts: -120 and -240 both zoom by 0.8. The factors are reciprocal
  // (1.25 x 0.8 = 1), so one turn in and one out restore the scale.
  m_pChart->zoom(zDelta > 0 ? 1.25 : 0.8);
  ReadVisibleRanges();
  return TRUE;
}
