#include "platform/uikit/ReportControl.h"

#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QStandardItemModel>
#include <QTreeView>

IMPLEMENT_DYNCREATE(CXTPReportRecordItem, CObject)
IMPLEMENT_DYNCREATE(CXTPReportRecordItemText, CXTPReportRecordItem)
IMPLEMENT_DYNCREATE(CXTPReportRecord, CObject)

namespace {

// The tree view that writes the empty-list text over an empty list.
class ReportTreeView : public QTreeView {
 public:
  ReportTreeView(QWidget* parent, const CXTPReportPaintManager* pm) : QTreeView(parent), m_pm(pm) {}

 protected:
  void paintEvent(QPaintEvent* e) override {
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

CXTPReportRecordItem* CXTPReportRecord::AddItem(CXTPReportRecordItem* pItem) {
  m_items.emplace_back(pItem);
  return pItem;
}

CXTPReportRecordItem* CXTPReportRecord::GetItem(int i) const {
  if (i < 0 || i >= GetItemCount()) return nullptr;
  return m_items[static_cast<std::size_t>(i)].get();
}

CXTPReportPaintManager::CXTPReportPaintManager()
    : m_clrControlBack(Qt::white), m_clrWindowText(Qt::black), m_strNoItems(L"There are no items to show.") {}

CXTPReportControl::CXTPReportControl() = default;
CXTPReportControl::~CXTPReportControl() = default;

void CXTPReportControl::AddColumn(const std::wstring& caption, int nWidth, ReportColumnKind kind) {
  m_columns.push_back({caption, nWidth, kind});
}

CXTPReportRecord* CXTPReportControl::AddRecord(CXTPReportRecord* pRecord) {
  m_records.emplace_back(pRecord);
  return pRecord;
}

void CXTPReportControl::RemoveAllRecords() { m_records.clear(); }

CXTPReportRecord* CXTPReportControl::GetRecord(int i) const {
  if (i < 0 || i >= GetRecordCount()) return nullptr;
  return m_records[static_cast<std::size_t>(i)].get();
}

int CXTPReportControl::OnCreate() {
  m_pView = new ReportTreeView(GetWidget(), &m_paintManager);
  m_pModel = new QStandardItemModel(m_pView);
  m_pView->setModel(m_pModel);
  m_pView->setRootIsDecorated(false);
  m_pView->setUniformRowHeights(true);
  m_pView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QObject::connect(m_pModel, &QStandardItemModel::itemChanged, m_pView, [this](QStandardItem* item) {
    if (m_bPopulating) return;
    const int row = item->row();
    const int col = item->column();
    CXTPReportRecord* record = GetRecord(row);
    if (!record || col >= GetColumnCount() || m_columns[static_cast<std::size_t>(col)].kind != ReportColumnKind::Check)
      return;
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
  if (m_pView) m_pView->setGeometry(0, 0, cx, cy);
}

void CXTPReportControl::ApplyColours() {
  if (!m_pView) return;
  QPalette pal = m_pView->palette();
  pal.setColor(QPalette::Base, m_paintManager.m_clrControlBack);
  pal.setColor(QPalette::Window, m_paintManager.m_clrControlBack);
  pal.setColor(QPalette::Text, m_paintManager.m_clrWindowText);
  m_pView->setPalette(pal);
  m_pView->viewport()->update();
}

void CXTPReportControl::Populate() {
  if (!m_pModel) return;
  m_bPopulating = true;
  m_pModel->clear();
  m_pModel->setColumnCount(GetColumnCount());
  for (int c = 0; c < GetColumnCount(); ++c)
    m_pModel->setHeaderData(c, Qt::Horizontal, QString::fromStdWString(m_columns[static_cast<std::size_t>(c)].caption));
  for (const auto& record : m_records) {
    QList<QStandardItem*> row;
    for (int c = 0; c < GetColumnCount(); ++c) {
      auto* cell = new QStandardItem;
      cell->setEditable(false);
      const CXTPReportRecordItem* ri = record->GetItem(c);
      const ReportColumnKind kind = m_columns[static_cast<std::size_t>(c)].kind;
      if (ri) {
        if (kind == ReportColumnKind::Icon) {
          if (m_pImageList && ri->GetIconIndex() >= 0) {
            const QImage img = m_pImageList->GetImage(ri->GetIconIndex());
            if (!img.isNull()) cell->setData(QPixmap::fromImage(img), Qt::DecorationRole);
          }
        } else if (kind == ReportColumnKind::Check) {
          cell->setCheckable(true);
          cell->setCheckState(ri->IsChecked() ? Qt::Checked : Qt::Unchecked);
        } else {
          cell->setText(QString::fromStdWString(ri->GetCaption()));
        }
      }
      row.append(cell);
    }
    m_pModel->appendRow(row);
  }
  for (int c = 0; c < GetColumnCount(); ++c) m_pView->setColumnWidth(c, m_columns[static_cast<std::size_t>(c)].width);
  m_bPopulating = false;
  ApplyColours();
}

void CXTPReportControl::RedrawControl() { ApplyColours(); }
