/*
 * Keeps the report's records in a vector and mirrors them into a Qt item model, so that row i of
 * the model shows record i. Populate and SortBy sort the records first and then rebuild the whole
 * model through FillModel; records and columns added in between wait for the next rebuild. User
 * input comes back through the signals connected in OnCreate: a cell change is written to the
 * record item and then reported, and a selection change updates m_selectionOrder. In those
 * handlers m_bPopulating and m_bProgrammatic tell the code's own changes from the user's. The view
 * and model exist from OnCreate on; columns and records may be added earlier.
 */
#include "platform/uikit/ReportControl.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStandardItemModel>
#include <QTreeView>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cwctype>
#include <vector>

#include "platform/text/NumberText.h"
#include "platform/text/Text.h"

// Creation by class name needs a constructor that can be called without arguments; the item
// classes meet this through the default values of their constructor arguments.
IMPLEMENT_DYNCREATE(CXTPReportRecordItem, CObject)
IMPLEMENT_DYNCREATE(CXTPReportRecordItemText, CXTPReportRecordItem)
IMPLEMENT_DYNCREATE(CXTPReportRecordItemNumber, CXTPReportRecordItem)
IMPLEMENT_DYNCREATE(CXTPReportRecordItemDateTime, CXTPReportRecordItem)
IMPLEMENT_DYNCREATE(CXTPReportRecord, CObject)

namespace {

// Three-way order built from operator< alone: -1, 0 or 1. The sort and the Compare methods rely on
// the sign.
template <class T>
int Order(const T& a, const T& b) {
  // For a = 1 and b = 2 this is 0 - 1 = -1; when neither is less, it is 0.
  return (b < a) - (a < b);
}

// Numbers in order, a value that is no number first (it would otherwise equal every number).
int NumberOrder(double a, double b) {
  // The flags "is a number" are compared instead of the values: NaN against 5 is Order(false,
  // true) = -1, and two NaNs give 0.
  if (std::isnan(a) || std::isnan(b)) return Order(!std::isnan(a), !std::isnan(b));
  return Order(a, b);
}

// The text as a whole number ("-12.5", "3e2"), through the C locale.
bool WholeNumber(const std::wstring& text, double& value) {
  if (text.empty() || std::iswspace(text.front()) || std::iswspace(text.back())) return false;
  bool ok = false;
  value = QString::fromStdWString(text).toDouble(&ok);  // QString reads numbers in the C locale
  return ok && std::isfinite(value);
}

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// A run of a caption: a number (by its value) or the text between numbers (case ignored).
struct SortRun {
  // Tells which of the two fields below counts; the other keeps its default.
  bool bNumber = false;
  double dValue = 0;
  std::wstring text;
};

// The caption cut into runs: a whole number is one run; other text alternates text and unsigned
// numbers ("12", "2.5"), so that "item 9" comes before "item 10".
std::vector<SortRun> SortRuns(const std::wstring& caption) {
  double value = 0;
  // Signs and exponents count only here, when the whole caption is a number: "-5" is one run of
  // value -5, while "-5 m" is cut into "-", 5 and " m".
  if (WholeNumber(caption, value)) return {SortRun{true, value, {}}};
  std::vector<SortRun> runs;
  std::size_t i = 0;
  while (i < caption.size()) {
    // Both branches below move end past at least the character at i, because the test that picks
    // the branch is also their loop's first test. So no run is empty and the loop ends.
    std::size_t end = i;
    SortRun run;
    if (IsDigit(caption[i])) {
      while (end < caption.size() && IsDigit(caption[end])) ++end;
      // A point belongs to the number only when a digit follows, and only one point is taken:
      // "1.2.3" gives the runs 1.2, "." and 3.
      if (end + 1 < caption.size() && caption[end] == L'.' && IsDigit(caption[end + 1]))
        for (++end; end < caption.size() && IsDigit(caption[end]);) ++end;
      run.bNumber = true;
      run.dValue = plat::ParseDouble(caption.substr(i, end - i));
    } else {
      while (end < caption.size() && !IsDigit(caption[end])) ++end;
      for (std::size_t k = i; k < end; ++k) run.text.push_back(static_cast<wchar_t>(std::towlower(caption[k])));
    }
    runs.push_back(std::move(run));
    i = end;
  }
  return runs;
}

// One total order over captions: run by run (numbers before text, numbers by value, text without
// case), a caption that is the start of another first, and captions alike so far by their
// characters.
int CaptionOrder(const std::wstring& a, const std::wstring& b) {
  // An empty caption has no runs and so comes before the others.
  const std::vector<SortRun> ra = SortRuns(a), rb = SortRuns(b);
  for (std::size_t k = 0; k < ra.size() && k < rb.size(); ++k) {
    // The arguments are swapped to put numbers first: a number in a against text in b is
    // Order(false, true) = -1.
    if (const int byKind = Order(rb[k].bNumber, ra[k].bNumber)) return byKind;
    if (const int byRun = ra[k].bNumber ? NumberOrder(ra[k].dValue, rb[k].dValue) : Order(ra[k].text, rb[k].text))
      return byRun;
  }
  // Reached when the shared runs are equal: "a" has one run and "a1" two, so "a" comes first.
  if (const int byCount = Order(ra.size(), rb.size())) return byCount;
  // Captions with equal runs, such as "2" and "2.0" or "Item" and "item", are told apart here, so
  // 0 means the same characters.
  return Order(a, b);
}

// The tree view that writes the empty-list text over an empty list.
class ReportTreeView : public QTreeView {
 public:
  // The view keeps only a pointer to the control's paint manager and reads it at each paint, so a
  // changed text or colour shows at the next repaint. The paint manager must outlive the view.
  ReportTreeView(QWidget* parent, const CXTPReportPaintManager* pm) : QTreeView(parent), m_pm(pm) {}
  std::function<void(int, QPoint)> onDblClick;

 protected:
  void paintEvent(QPaintEvent* e) override {
    // The base class paints first, as its background would otherwise cover the text.
    QTreeView::paintEvent(e);
    if (model() && model()->rowCount() == 0 && !m_pm->m_strNoItems.empty()) {
      QPainter painter(viewport());
      painter.setPen(m_pm->m_clrWindowText);
      painter.drawText(viewport()->rect().adjusted(0, 8, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                       QString::fromStdWString(m_pm->m_strNoItems));
    }
  }

 private:
  const CXTPReportPaintManager* m_pm;
};

}  // namespace

// Base order of items, also used by the derived classes when the other item is of a different
// class. A missing item counts as lower than this one.
int CXTPReportRecordItem::Compare(const CXTPReportRecordItem* pOther) const {
  if (!pOther) return 1;
  // The item's own check-box flag decides here, not the kind of the column; one flagged item of
  // the two is enough.
  if (HasCheckbox() || pOther->HasCheckbox()) return Order(IsChecked(), pOther->IsChecked());
  // Icons are compared only when neither item has a caption; with one caption present the empty
  // one sorts first through CaptionOrder.
  if (m_strText.empty() && pOther->m_strText.empty()) return Order(m_nIcon, pOther->m_nIcon);
  return CaptionOrder(m_strText, pOther->m_strText);
}

// The caption is formatted once, here; sorting uses the unrounded value, so 1.234 and 1.231 stay
// apart even if both show as "1.23".
CXTPReportRecordItemNumber::CXTPReportRecordItemNumber(double dValue, const char* pszFormat)
    : CXTPReportRecordItem(plat::FromUtf8(plat::FormatDouble(pszFormat, dValue))), m_dValue(dValue) {}

int CXTPReportRecordItemNumber::Compare(const CXTPReportRecordItem* pOther) const {
  // A null pOther also fails the cast and is handled by the base method, which returns 1.
  if (const auto* p = dynamic_cast<const CXTPReportRecordItemNumber*>(pOther)) return NumberOrder(m_dValue, p->m_dValue);
  return CXTPReportRecordItem::Compare(pOther);
}

// An invalid date without a text of its own gets an empty caption, so its cell stays blank.
CXTPReportRecordItemDateTime::CXTPReportRecordItemDateTime(const QDateTime& value, const std::wstring& text)
    : CXTPReportRecordItem(text.empty() ? LocaleText(value) : text), m_value(value) {}

std::wstring CXTPReportRecordItemDateTime::LocaleText(const QDateTime& value) {
  if (!value.isValid()) return {};
  const QLocale locale = QLocale::system();
  // The locale's short time with the seconds, without a time zone.
  QString time = locale.timeFormat(QLocale::ShortFormat);
  // The seconds are put in only when the format has none, so they can't appear twice: "h:mm AP"
  // becomes "h:mm:ss AP".
  if (!time.contains(QLatin1Char('s'))) time.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
  return (locale.toString(value.date(), QLocale::ShortFormat) + QStringLiteral(" - ") +
          locale.toString(value.time(), time))
      .toStdWString();
}

int CXTPReportRecordItemDateTime::Compare(const CXTPReportRecordItem* pOther) const {
  if (const auto* p = dynamic_cast<const CXTPReportRecordItemDateTime*>(pOther)) {
    // Items without a date come first.
    if (m_value.isValid() != p->m_value.isValid()) return m_value.isValid() ? 1 : -1;
    // QDateTime compares points in time, so the caption and its format play no part in the order.
    return Order(m_value, p->m_value);
  }
  return CXTPReportRecordItem::Compare(pOther);
}

// The item's position is its column index, so items must be added in column order. The returned
// pointer lives as long as the record.
CXTPReportRecordItem* CXTPReportRecord::AddItem(CXTPReportRecordItem* pItem) {
  m_items.emplace_back(pItem);
  return pItem;
}

CXTPReportRecordItem* CXTPReportRecord::GetItem(int i) const {
  // The negative test has to precede the cast, which would turn -1 into a huge index. A record
  // with fewer items than columns is allowed: sorting and filling both handle the null.
  if (i < 0 || i >= GetItemCount()) return nullptr;
  return m_items[static_cast<std::size_t>(i)].get();
}

CXTPReportPaintManager::CXTPReportPaintManager()
    : m_clrControlBack(Qt::white), m_clrWindowText(Qt::black), m_strNoItems(L"There are no items to show.") {}

CXTPReportControl::CXTPReportControl() = default;
CXTPReportControl::~CXTPReportControl() = default;

void CXTPReportControl::SetFillColumn(int nColumn) { m_nFillColumn = nColumn; }

void CXTPReportControl::AddColumn(const std::wstring& caption, int nWidth, ReportColumnKind kind) {
  m_columns.push_back({caption, nWidth, kind});
}

// The record goes to the end of the vector, so rows already shown still match their records until
// the next sort. Until the next fill there are more records than model rows, which is why the row
// methods check against the model's row count.
CXTPReportRecord* CXTPReportControl::AddRecord(CXTPReportRecord* pRecord) {
  m_records.emplace_back(pRecord);
  return pRecord;
}

// An index out of range is ignored, as in the two setters below. Cells take the flag when
// FillModel next creates them.
void CXTPReportControl::SetColumnEditable(int nColumn, bool bEditable) {
  if (nColumn >= 0 && nColumn < GetColumnCount()) m_columns[static_cast<std::size_t>(nColumn)].editable = bEditable;
}

void CXTPReportControl::SetColumnSortable(int nColumn, bool bSortable) {
  if (nColumn >= 0 && nColumn < GetColumnCount()) m_columns[static_cast<std::size_t>(nColumn)].sortable = bSortable;
}

void CXTPReportControl::SetColumnHeaderImage(int nColumn, int nImage) {
  if (nColumn >= 0 && nColumn < GetColumnCount())
    m_columns[static_cast<std::size_t>(nColumn)].headerImage = nImage;
}

void CXTPReportControl::OnHeaderClicked(int nColumn) {
  if (nColumn < 0 || nColumn >= GetColumnCount() || !m_columns[static_cast<std::size_t>(nColumn)].sortable) {
    // The header moves its sort mark on a click by itself, so a click on a column that doesn't
    // sort must put the mark back to the order in force.
    if (m_pView) m_pView->header()->setSortIndicator(m_nSortColumn, m_bSortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    return;
  }
  // With column 2 sorted ascending, a click on 2 sorts it descending and a click on 3 sorts 3
  // ascending.
  SortBy(nColumn, nColumn == m_nSortColumn ? !m_bSortAscending : true);
}

// Sorts, rebuilds the rows and selects the same records again. Before OnCreate it only sorts the
// records and keeps the setting for Populate.
void CXTPReportControl::SortBy(int nColumn, bool bAscending) {
  m_nSortColumn = nColumn >= 0 && nColumn < GetColumnCount() ? nColumn : -1;
  m_bSortAscending = bAscending;
  // The selection is remembered by record, because row numbers change in the sort and FillModel
  // empties m_selectionOrder. The pointers stay good, since sorting moves the owning pointers and
  // not the records.
  std::vector<const CXTPReportRecord*> selected;
  for (int row : m_selectionOrder) selected.push_back(GetRecord(row));
  SortRecords();
  if (!m_pModel) return;
  FillModel();
  const bool bBefore = m_bProgrammatic;
  m_bProgrammatic = true;
  // Going through the records in their old order of selection rebuilds m_selectionOrder in that
  // order.
  for (const CXTPReportRecord* pRecord : selected)
    for (int row = 0; row < GetRecordCount(); ++row)
      if (GetRecord(row) == pRecord) SetRowSelected(row, true);
  m_bProgrammatic = bBefore;
}

void CXTPReportControl::SortRecords() {
  if (m_nSortColumn < 0) return;
  const int column = m_nSortColumn;
  const bool bAscending = m_bSortAscending;
  // Being stable, the sort leaves records that compare equal in their present order, so sorting by
  // one column and then another keeps the first as the order within ties.
  std::stable_sort(m_records.begin(), m_records.end(), [column, bAscending](const auto& a, const auto& b) {
    const CXTPReportRecordItem* pa = a->GetItem(column);
    const CXTPReportRecordItem* pb = b->GetItem(column);
    int order = 0;
    if (pa && pb)
      order = pa->Compare(pb);
    else
      order = Order(pa != nullptr, pb != nullptr);  // rows without the item first
    // Descending tests for above 0 rather than negating the ascending test; a negation would call
    // equal records less than each other, which std::stable_sort does not allow.
    return bAscending ? order < 0 : order > 0;
  });
}

void CXTPReportControl::RemoveAllRecords() {
  m_records.clear();
  m_selectionOrder.clear();
  // Removing just the rows leaves the column headings and widths in place; the records and their
  // items are already destroyed.
  if (m_pModel) m_pModel->removeRows(0, m_pModel->rowCount());
}

void CXTPReportControl::RemoveRecord(int nRow) {
  if (nRow < 0 || nRow >= GetRecordCount()) return;
  m_records.erase(m_records.begin() + nRow);
  std::erase(m_selectionOrder, nRow);
  for (int& row : m_selectionOrder)
    if (row > nRow) --row;
  // A record added since the last fill has no row yet, and then only the record itself is removed.
  if (m_pModel && nRow < m_pModel->rowCount()) m_pModel->removeRow(nRow);
}

std::vector<int> CXTPReportControl::GetSelectedRows() const { return m_selectionOrder; }

bool CXTPReportControl::IsRowSelected(int nRow) const {
  return std::find(m_selectionOrder.begin(), m_selectionOrder.end(), nRow) != m_selectionOrder.end();
}

// Does not touch m_selectionOrder itself: select() raises selectionChanged at once, and the
// handler from ConnectSelection updates the list. The flag only silences the report to the
// program.
void CXTPReportControl::SetRowSelected(int nRow, bool bSelected) {
  if (!m_pView || !m_pModel || nRow < 0 || nRow >= m_pModel->rowCount()) return;
  const bool bBefore = m_bProgrammatic;
  m_bProgrammatic = true;
  m_pView->selectionModel()->select(m_pModel->index(nRow, 0),
                                    (bSelected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                        QItemSelectionModel::Rows);
  // The earlier value is put back, not false, so that a caller such as SortBy stays silent over
  // its whole loop.
  m_bProgrammatic = bBefore;
}

// Rows are added one by one, and those already selected keep their place: with row 3 of five
// selected first, the order becomes 3, 0, 1, 2, 4.
void CXTPReportControl::SelectAllRows() {
  for (int row = 0; m_pModel && row < m_pModel->rowCount(); ++row) SetRowSelected(row, true);
}

void CXTPReportControl::ClearSelection() {
  const bool bBefore = m_bProgrammatic;
  m_bProgrammatic = true;
  if (m_pView) m_pView->selectionModel()->clearSelection();
  m_selectionOrder.clear();
  m_bProgrammatic = bBefore;
}

int CXTPReportControl::HitTestRow(CPoint point) const {
  if (!m_pView) return -1;
  // The viewport starts below the header, so the point must be shifted: if it starts 25 pixels
  // down, y = 30 becomes 5.
  const QPoint inView = m_pView->viewport()->mapFrom(GetWidget(), QPoint(point.x, point.y));
  const QModelIndex index = m_pView->indexAt(inView);
  return index.isValid() ? index.row() : -1;
}

void CXTPReportControl::EditCell(int nRow, int nColumn, const std::wstring& text) {
  if (!m_pModel || nRow < 0 || nRow >= m_pModel->rowCount() || nColumn < 0 || nColumn >= GetColumnCount()) return;
  // setText raises itemChanged, so the text takes the same path as a user's edit: the handler in
  // OnCreate stores the caption and reports it. Cells that are not editable are left alone.
  if (QStandardItem* cell = m_pModel->item(nRow, nColumn); cell && cell->isEditable())
    cell->setText(QString::fromStdWString(text));
}

// Must run after setModel, which gives the view its selection model. The signal carries only the
// changes, so the handler updates m_selectionOrder step by step.
void CXTPReportControl::ConnectSelection() {
  QObject::connect(m_pView->selectionModel(), &QItemSelectionModel::selectionChanged, m_pView,
                   [this](const QItemSelection& selected, const QItemSelection& deselected) {
                     // The signal lists cells, not rows; column 0 stands for its row, so a row is
                     // handled once.
                     for (const QModelIndex& index : deselected.indexes())
                       if (index.column() == 0) std::erase(m_selectionOrder, index.row());
                     for (const QModelIndex& index : selected.indexes())
                       if (index.column() == 0 && !IsRowSelected(index.row())) m_selectionOrder.push_back(index.row());
                     // The list above is kept up to date for the program's changes too; only this
                     // call is held back.
                     if (m_onSelChanged && !m_bPopulating && !m_bProgrammatic) m_onSelChanged();
                   });
}

int CXTPReportControl::GetNeededWidth() const {
  if (!m_pView) return 0;
  const QHeaderView* pHeader = m_pView->header();
  // Without a chosen column the last one fills, as the view stretches it by default.
  const int fill = m_nFillColumn >= 0 ? m_nFillColumn : GetColumnCount() - 1;
  // The scroll bar's size hint is used so that its room is counted even while it is hidden.
  int width = 2 * m_pView->frameWidth() + m_pView->verticalScrollBar()->sizeHint().width();
  for (int c = 0; c < GetColumnCount(); ++c) {
    const Column& column = m_columns[static_cast<std::size_t>(c)];
    if (c != fill) {
      width += column.width;
      continue;
    }
    // The filling column: its caption whole beside the sort mark a click on it may bring.
    QStyleOptionHeader option;
    option.initFrom(pHeader);
    option.orientation = Qt::Horizontal;
    option.section = c;
    option.text = QString::fromStdWString(column.caption);
    option.fontMetrics = pHeader->fontMetrics();
    // Makes the style reserve room for the mark, though the column may not be sorted now.
    option.sortIndicator = QStyleOptionHeader::SortDown;
    const QSize section = pHeader->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), pHeader);
    width += std::max(pHeader->minimumSectionSize(), section.width());
  }
  return width;
}

CXTPReportRecord* CXTPReportControl::GetRecord(int i) const {
  if (i < 0 || i >= GetRecordCount()) return nullptr;
  return m_records[static_cast<std::size_t>(i)].get();
}

// Builds the view and model and connects their signals. The view is a child of the control's
// widget and the model a child of the view, so Qt deletes them with their parents. The handlers
// capture this, so the control must outlive the view.
int CXTPReportControl::OnCreate() {
  m_pView = new ReportTreeView(GetWidget(), &m_paintManager);
  m_pModel = new QStandardItemModel(m_pView);
  m_pView->setModel(m_pModel);
  m_pView->setRootIsDecorated(false);
  m_pView->setUniformRowHeights(true);
  m_pView->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  m_pView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_pView->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pView->setContextMenuPolicy(Qt::CustomContextMenu);
  // The header reports clicks only when its sections are clickable. The view's own sorting is not
  // turned on: it would reorder the model alone and break the match between rows and records.
  m_pView->header()->setSectionsClickable(true);
  QObject::connect(m_pView->header(), &QHeaderView::sectionClicked, m_pView,
                   [this](int nColumn) { OnHeaderClicked(nColumn); });
  static_cast<ReportTreeView*>(m_pView)->onDblClick = [this](int row, QPoint pt) {
    const QPoint client = m_pView->viewport()->mapTo(GetWidget(), pt);
    if (m_onDblClick) m_onDblClick(row, CPoint(client.x(), client.y()));
  };
  QObject::connect(m_pView, &QWidget::customContextMenuRequested, m_pView, [this](const QPoint& pt) {
    const QModelIndex index = m_pView->indexAt(pt);
    const QPoint screen = m_pView->viewport()->mapToGlobal(pt);
    if (m_onRClick) m_onRClick(index.isValid() ? index.row() : -1, CPoint(screen.x(), screen.y()));
  });
  ConnectSelection();
  QObject::connect(m_pModel, &QStandardItemModel::itemChanged, m_pView, [this](QStandardItem* item) {
    // The signal also comes from FillCell's own writes, which must not be taken for edits.
    if (m_bPopulating) return;
    const int row = item->row();
    const int col = item->column();
    CXTPReportRecord* record = GetRecord(row);
    if (!record || col >= GetColumnCount()) return;
    const Column& column = m_columns[static_cast<std::size_t>(col)];
    if (column.kind == ReportColumnKind::Text && column.editable) {
      CXTPReportRecordItem* ri = record->GetItem(col);
      const std::wstring text = item->text().toStdWString();
      // itemChanged comes for any change of a cell's data, so an unchanged caption ends here
      // without a report.
      if (!ri || ri->GetCaption() == text) return;
      // The item is updated before the handler is called, so the handler reads the new caption.
      // The row keeps its place until the next sort, even in the sorted column.
      ri->SetCaption(text);
      if (m_onValueChanged) m_onValueChanged(record, col);
      return;
    }
    if (column.kind != ReportColumnKind::Check) return;
    if (CXTPReportRecordItem* ri = record->GetItem(col)) {
      const bool checked = item->checkState() == Qt::Checked;
      if (checked == ri->IsChecked()) return;
      ri->SetChecked(checked);
      if (m_onCheckChanged) m_onCheckChanged(record, col);
    }
  });
  RECT rc;
  GetClientRect(&rc);
  m_pView->setGeometry(0, 0, rc.right, rc.bottom);
  m_pView->show();
  return 0;
}

void CXTPReportControl::OnSize(UINT, int cx, int cy) {
  // A size that arrives before OnCreate finds no view; OnCreate takes the client size itself.
  if (m_pView) m_pView->setGeometry(0, 0, cx, cy);
}

// The repaint at the end also brings up a changed empty-list text, which the view reads while
// painting.
void CXTPReportControl::ApplyColours() {
  if (!m_pView) return;
  QPalette pal = m_pView->palette();
  pal.setColor(QPalette::Base, m_paintManager.m_clrControlBack);
  pal.setColor(QPalette::Window, m_paintManager.m_clrControlBack);
  pal.setColor(QPalette::Text, m_paintManager.m_clrWindowText);
  m_pView->setPalette(pal);
  m_pView->viewport()->update();
}

// Does nothing before OnCreate. Unlike SortBy, it does not restore the selection.
void CXTPReportControl::Populate() {
  if (!m_pModel) return;
  SortRecords();
  FillModel();
}

// Rebuilds headings, cells and widths from the columns and records; the caller has sorted the
// records already. m_bPopulating stays set throughout, so the changes are not reported as the
// user's.
void CXTPReportControl::FillModel() {
  m_bPopulating = true;
  // Clearing the model resets the view's selection without a signal, so the list has to be emptied
  // by hand.
  m_selectionOrder.clear();
  // Must come before the headings and cells, which take their pictures from m_icons.
  CacheIcons();
  // This removes the columns and headings along with the rows, which is why they are all set again
  // below.
  m_pModel->clear();
  m_pModel->setColumnCount(GetColumnCount());
  for (int c = 0; c < GetColumnCount(); ++c) {
    const Column& column = m_columns[static_cast<std::size_t>(c)];
    m_pModel->setHeaderData(c, Qt::Horizontal, QString::fromStdWString(column.caption));
    const int n = column.headerImage;
    if (n >= 0 && n < static_cast<int>(m_icons.size()) && !m_icons[static_cast<std::size_t>(n)].isNull())
      m_pModel->setHeaderData(c, Qt::Horizontal, QVariant(m_icons[static_cast<std::size_t>(n)]), Qt::DecorationRole);
  }
  m_pView->header()->setSortIndicatorShown(m_nSortColumn >= 0);
  if (m_nSortColumn >= 0)
    m_pView->header()->setSortIndicator(m_nSortColumn, m_bSortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
  for (const auto& record : m_records) {
    QList<QStandardItem*> row;
    for (int c = 0; c < GetColumnCount(); ++c) {
      // A cell is made even when the record has no item for the column, so that later cells stay
      // under their headings. appendRow hands the cells to the model.
      auto* cell = new QStandardItem;
      const CXTPReportRecordItem* ri = record->GetItem(c);
      const ReportColumnKind kind = m_columns[static_cast<std::size_t>(c)].kind;
      // Qt's items are editable by default, so this has to be set for each cell. A cell without a
      // record item has nowhere to store a caption and stays read-only.
      cell->setEditable(ri && kind == ReportColumnKind::Text && m_columns[static_cast<std::size_t>(c)].editable);
      FillCell(cell, ri, c);
      row.append(cell);
    }
    m_pModel->appendRow(row);
  }
  for (int c = 0; c < GetColumnCount(); ++c) m_pView->setColumnWidth(c, m_columns[static_cast<std::size_t>(c)].width);
  if (m_nFillColumn >= 0 && m_nFillColumn < GetColumnCount()) {
    // Otherwise the last column would stretch as well and share the free width with the chosen
    // one.
    m_pView->header()->setStretchLastSection(false);
    m_pView->header()->setSectionResizeMode(m_nFillColumn, QHeaderView::Stretch);
  }
  m_bPopulating = false;
  ApplyColours();
}

// Writes one item into its cell by the column's kind. Both callers set m_bPopulating first, since
// each write here raises itemChanged.
void CXTPReportControl::FillCell(QStandardItem* cell, const CXTPReportRecordItem* ri, int nColumn) const {
  if (!ri) return;
  const ReportColumnKind kind = m_columns[static_cast<std::size_t>(nColumn)].kind;
  if (kind == ReportColumnKind::Icon) {
    const int n = ri->GetIconIndex();
    const bool bShown = n >= 0 && n < static_cast<int>(m_icons.size()) && !m_icons[static_cast<std::size_t>(n)].isNull();
    // The empty value matters in RefreshRow: it takes away the old picture when the index no
    // longer names one.
    cell->setData(bShown ? QVariant(m_icons[static_cast<std::size_t>(n)]) : QVariant(), Qt::DecorationRole);
  } else if (kind == ReportColumnKind::Check) {
    cell->setCheckable(true);
    cell->setCheckState(ri->IsChecked() ? Qt::Checked : Qt::Unchecked);
  } else {
    cell->setText(QString::fromStdWString(ri->GetCaption()));
  }
}

void CXTPReportControl::CacheIcons() {
  m_icons.clear();
  for (int i = 0; m_pImageList && i < m_pImageList->GetImageCount(); ++i) {
    const QImage img = m_pImageList->GetImage(i);
    // An image that can't be read still takes a place, so that icon index n stays at m_icons[n].
    m_icons.push_back(img.isNull() ? QPixmap() : QPixmap::fromImage(img));
  }
}

// Rewrites the cells in place, so the selection stays and nothing is sorted again. Pictures come
// from the cache of the last fill.
void CXTPReportControl::RefreshRow(int nRow) {
  const CXTPReportRecord* record = GetRecord(nRow);
  if (!record || !m_pModel || nRow >= m_pModel->rowCount()) return;
  m_bPopulating = true;
  for (int c = 0; c < GetColumnCount(); ++c)
    if (QStandardItem* cell = m_pModel->item(nRow, c)) FillCell(cell, record->GetItem(c), c);
  m_bPopulating = false;
}

// Only colours and a repaint: changed items need RefreshRow or Populate to show.
void CXTPReportControl::RedrawControl() { ApplyColours(); }

IMPLEMENT_DYNAMIC(CXTPReportView, CView)

int CXTPReportView::OnCreate() {
  const int result = CView::OnCreate();
  RECT rc;
  GetClientRect(&rc);
  // The report starts at the view's present client size; OnSize below keeps it filling the view
  // afterwards.
  m_wndReport.Create(this, rc, 100, true);
  return result;
}

void CXTPReportView::OnSize(UINT nType, int cx, int cy) {
  CView::OnSize(nType, cx, cy);
  m_wndReport.MoveWindow(CRect(0, 0, cx, cy), TRUE);
}
